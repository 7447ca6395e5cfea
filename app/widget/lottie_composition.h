#pragma once

// A vector animation of the application's assets ("assets/anim/sync.json") drawn into
// an image. The file is read on a later turn of the event loop, so a view must be
// ready for it to arrive after it has started wanting to play (`onLoaded`). Playing
// renders on the scheduler's frames and only when the frame number changes; a reset
// rests on frame 0. The view that owns it paints `image()` and repaints on `onFrame`.
//
// rlottie stays behind this class: no other header includes it.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include "core/clock.h"

#include <functional>
#include <memory>

class LottieComposition {
public:
    static constexpr qint64 kFrameIntervalMs = 16;

    struct Params {
        QString assetPath;       // "assets/anim/sync.json"
        double width = 18;       // device-independent pixels; the height follows the file
        double opacity = 1.0;
        double devicePixelRatio = 1.0;
    };

    // Nothing runs after `context` is destroyed.
    LottieComposition(Params params, const QObject *context);
    ~LottieComposition();
    LottieComposition(const LottieComposition &) = delete;
    LottieComposition &operator=(const LottieComposition &) = delete;

    const Params &params() const { return m_params; }
    // Loads another file (the appearance changed); playing goes on with it.
    void setAssetPath(const QString &assetPath);
    void setOpacity(double opacity);

    // The file was read and understood.
    bool isLoaded() const;
    // A file that could not be read or parsed: the image stays empty.
    bool failed() const { return m_failed; }
    // The length of one pass; 0 until loaded.
    qint64 durationMs() const;
    int totalFrames() const;

    // Plays from frame 0 over and over, one pass every `periodMs`.
    void repeat(qint64 periodMs);
    // Stops and shows frame 0.
    void reset();
    // Stops and shows `frame` (clamped to the file's frames); drawn only when it changes.
    void seek(int frame);
    bool isRunning() const { return m_timer.isActive(); }
    int currentFrame() const { return m_frame; }
    // How many frames were drawn so far (a frame is drawn only when it changes).
    int renderCount() const { return m_renders; }

    // The current frame at `width` × the file's aspect, premultiplied ARGB.
    const QImage &image() const { return m_image; }
    QSizeF logicalSize() const;

    // After the file arrived, with its duration (0 when it could not be read).
    std::function<void(qint64 durationMs)> onLoaded;
    // After a new frame was drawn.
    std::function<void()> onFrame;

    // A parsed file (opaque; shared by the compositions showing the same file).
    struct Model;

private:
    void load();
    void tick();
    void render(int frame, bool force);

    Params m_params;
    QPointer<const QObject> m_context;
    std::shared_ptr<Model> m_model;
    bool m_failed = false;
    quint64 m_loadSerial = 0;
    int m_frame = -1;
    int m_renders = 0;
    qint64 m_period = 0;
    qint64 m_startedAt = 0;
    QImage m_image;
    // Work posted by this object checks it is still alive.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    core::TimerHandle m_timer;
};
