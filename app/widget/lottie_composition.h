#pragma once

// A vector animation of the application's assets ("assets/anim/sync.json") drawn into
// an image. The file is read on a later turn of the event loop, so a view must be
// ready for it to arrive after it has started wanting to play (`onLoaded`). Playing
// renders on the scheduler's frames and only when the frame number changes; a reset
// rests on frame 0. The view that owns it paints `image()` and repaints on `onFrame`.
//
// A document can also come as bytes (the pet's composed animations): `parseDocument`
// reads it where it is called (a worker thread) and a composition made from the parsed
// document draws it at a progress instead of from a file.
//
// rlottie stays behind this class: no other header includes it.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include "core/clock.h"

#include <functional>
#include <memory>

struct LottieDocument;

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
    // Shows a document parsed by `parseDocument` (params.assetPath is not used); frame 0
    // is drawn at once.
    LottieComposition(std::shared_ptr<const LottieDocument> document, Params params);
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

    // Shows the frame at `progress` (0..1) of the document's frames:
    // min(total − 1, ⌊progress · total⌋) after its first frame; drawn only when it changes.
    void showProgress(double progress);
    // Draws at another width or pixel ratio from now on (the current frame is drawn again).
    void resize(double width, double devicePixelRatio);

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

    // Parses a document given as bytes, its pictures inline as data addresses; the
    // player keeps no cache of it. Safe on any thread; throws std::runtime_error when the
    // bytes are not a document it can play.
    static std::shared_ptr<const LottieDocument> parseDocument(const QByteArray &json, const QString &key);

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

// A document parsed from bytes, shared by every composition that shows it.
struct LottieDocument {
    std::shared_ptr<LottieComposition::Model> model;
    qint64 durationMs = 0;
    int totalFrames = 0;
    QSize size; // the document's own canvas
};
