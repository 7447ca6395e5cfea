#pragma once

// The video player layer: one player per video on screen, decoding off the UI thread and
// handing finished frames to the UI thread as images (no window or GL surface of its
// own, so it draws into any widget and works offscreen). A player opens one media or a
// playlist (played in order from the first), each address with the HTTP headers it
// needs; only http and https addresses are opened. Failures arrive as error texts.
//
// Tests put a fake factory in place (VideoPlayerLayer::setFactoryForTesting).

#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

struct VideoMedia {
    QUrl url;
    QList<QPair<QString, QString>> headers;
    bool operator==(const VideoMedia &) const = default;
};

struct VideoPlayerConfig {
    QString title;
    // Bytes of media held ahead of the playing position.
    qint64 bufferBytes = 32 * 1024 * 1024;
};

class VideoPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoPlayer() override = default;

    // Opens the playlist (at least one entry) and starts playing the first entry; completes
    // once it is opened. Throws when an address is not http or https.
    virtual QCoro::Task<> open(QList<VideoMedia> playlist) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual bool isBuffering() const = 0;
    // 0..1.
    virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;
    // The latest decoded frame (null before the first).
    virtual QImage frame() const = 0;
    // The playlist entry playing now.
    virtual int currentIndex() const = 0;
    // Stops, lets go of the decoder and the network; the object may be deleted afterwards.
    virtual void dispose() = 0;

signals:
    void frameChanged();
    // Playing, paused, buffering, position or duration changed.
    void stateChanged();
    void errorOccurred(const QString &message);
};

class VideoPlayerLayer {
public:
    using Factory = std::function<std::unique_ptr<VideoPlayer>(const VideoPlayerConfig &)>;

    // Asks the platform's media back end once, when the first player is made: false
    // (with a log line) when it is missing; players then fail to open.
    static bool initialize();

    static std::unique_ptr<VideoPlayer> create(const VideoPlayerConfig &config);
    // Whether an address may be opened: http or https with a host.
    static bool isPlayableUrl(const QUrl &url);
    static void setFactoryForTesting(Factory factory);
};
