/*
 * Plays a list of web addresses with QMediaPlayer, each fetched through a VideoHttpRelay owned by
 * the player. open() swaps the addresses for local ones, starts the first and waits on m_opening,
 * which the media status and error handlers settle. After that the same handlers report errors by
 * signal and move on to the next entry when one ends. VideoPlayerLayer::create() hands out this
 * player unless a factory has been put in the slot.
 */
#include "platform/video/video_player.h"

#include "core/async.h"
#include "core/singletons.h"
#include "platform/video/video_http_relay.h"
#include "utils/log_util.h"

#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

#include <optional>
#include <stdexcept>

namespace {

VideoPlayerLayer::Factory &factorySlot()
{
    static VideoPlayerLayer::Factory factory;
    // Runs once, with the first use of the slot, and registers a reset that empties it again.
    static const bool registered = core::registerSingletonReset([] { factorySlot() = nullptr; });
    Q_UNUSED(registered);
    return factory;
}

// Qt Multimedia over GStreamer: frames arrive in a video sink (no window of its own),
// are turned into images on the media thread's signal and shown by the UI. Each address
// goes through the loopback relay, which adds the address's headers.
class QtVideoPlayer final : public VideoPlayer {
public:
    // The player, sink, audio output and relay are all children of this object and are deleted
    // with it.
    explicit QtVideoPlayer(const VideoPlayerConfig &config) : m_title(config.title)
    {
        m_player = new QMediaPlayer(this);
        m_sink = new QVideoSink(this);
        m_audio = new QAudioOutput(this);
        m_player->setVideoOutput(m_sink);
        m_player->setAudioOutput(m_audio);
        m_relay = new VideoHttpRelay(this);
        m_relay->setBufferBytes(config.bufferBytes);
        connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            // An invalid frame is skipped, so frame() keeps the last good picture.
            if (m_disposed || !frame.isValid()) return;
            m_frame = frame.toImage();
            emit frameChanged();
        });
        // Any of the three loaded states completes a waiting open(). stateChanged goes out last,
        // after next() has moved the index, so a listener reads the new entry from currentIndex().
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (m_disposed) return;
            if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
                || status == QMediaPlayer::BufferingMedia)
                finishOpen({});
            else if (status == QMediaPlayer::InvalidMedia)
                fail(QStringLiteral("无法播放该视频"));
            else if (status == QMediaPlayer::EndOfMedia)
                next();
            emit stateChanged();
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
            if (m_disposed) return;
            fail(text.isEmpty() ? QStringLiteral("视频播放失败") : text);
        });
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { emit stateChanged(); });
        connect(m_player, &QMediaPlayer::positionChanged, this, [this] { emit stateChanged(); });
        connect(m_player, &QMediaPlayer::durationChanged, this, [this] { emit stateChanged(); });
    }

    // Fails an open() that still waits and stops playback while the child objects still exist;
    // after an earlier dispose() it does nothing.
    ~QtVideoPlayer() override { dispose(); }

    QCoro::Task<> open(QList<VideoMedia> playlist) override
    {
        if (playlist.isEmpty()) throw std::runtime_error("empty playlist");
        // All addresses are checked before anything changes, so one bad entry throws and leaves
        // the present playlist as it was.
        for (const VideoMedia &media : playlist)
            if (!VideoPlayerLayer::isPlayableUrl(media.url)) throw std::runtime_error("unsupported media address");
        m_playlist.clear();
        for (const VideoMedia &media : playlist) {
            const QUrl local = m_relay->expose(media.url, media.headers);
            if (local.isEmpty()) throw std::runtime_error("media relay unavailable");
            m_playlist.append(local);
        }
        m_index = 0;
        // Set before setSource(), so that a status or error arriving during that call finds
        // something to settle.
        m_opening = core::Completer<void>();
        // The coroutine waits on its own copy, because finishOpen(), fail() and dispose() empty
        // m_opening before the wait is over. Copies share one completion, so settling one wakes
        // this one.
        const core::Completer<void> opening = *m_opening;
        m_player->setSource(m_playlist.first());
        m_player->play();
        co_await opening;
    }

    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    bool isPlaying() const override { return m_player->playbackState() == QMediaPlayer::PlayingState; }
    void seek(qint64 positionMs) override { m_player->setPosition(positionMs); }
    qint64 position() const override { return m_player->position(); }
    qint64 duration() const override { return m_player->duration(); }
    bool isBuffering() const override
    {
        const auto status = m_player->mediaStatus();
        // BufferingMedia is not counted: in that state Qt still has enough data to go on playing.
        return status == QMediaPlayer::LoadingMedia || status == QMediaPlayer::StalledMedia;
    }
    double volume() const override { return m_audio->volume(); }
    void setVolume(double volume) override
    {
        m_audio->setVolume(float(volume));
        // The audio output's volume signal is not connected above, so listeners are told here.
        emit stateChanged();
    }
    QImage frame() const override { return m_frame; }
    int currentIndex() const override { return m_index; }

    void dispose() override
    {
        if (m_disposed) return;
        // Set before stop() and setSource(), whose signals would otherwise reach the frame, status
        // and error handlers of a player being closed.
        m_disposed = true;
        // Without this a caller still waiting in open() would never resume.
        if (m_opening) m_opening->fail(std::make_exception_ptr(std::runtime_error("player closed")));
        m_opening.reset();
        m_player->stop();
        m_player->setSource(QUrl());
        // Comes after the source is dropped, so the back end has let go of the local addresses
        // before they stop working. The relay does not listen again afterwards.
        m_relay->clear();
    }

private:
    void finishOpen(const QString &)
    {
        // Loaded and buffered states come repeatedly, also for later playlist entries; only the
        // first one after open() finds a completer.
        if (!m_opening) return;
        auto opening = *m_opening;
        // Emptied before completing, since the waiter may resume at once and call back into the
        // player.
        m_opening.reset();
        opening.complete();
    }

    // A failure goes to one place: as an exception out of open() while that waits, otherwise as
    // errorOccurred.
    void fail(const QString &message)
    {
        if (m_opening) {
            auto opening = *m_opening;
            m_opening.reset();
            opening.fail(std::make_exception_ptr(std::runtime_error(message.toStdString())));
            return;
        }
        emit errorOccurred(message);
    }

    void next()
    {
        // With three entries the index goes 0, 1, 2; at 2 the test is 3 >= 3, so the list ends
        // there without repeating.
        if (m_index + 1 >= m_playlist.size()) return;
        ++m_index;
        m_player->setSource(m_playlist.at(m_index));
        m_player->play();
    }

    QString m_title;
    QMediaPlayer *m_player = nullptr;
    QVideoSink *m_sink = nullptr;
    QAudioOutput *m_audio = nullptr;
    VideoHttpRelay *m_relay = nullptr;
    QList<QUrl> m_playlist;
    int m_index = 0;
    QImage m_frame;
    // Has a value only while open() is waiting.
    std::optional<core::Completer<void>> m_opening;
    bool m_disposed = false;
};

} // namespace

// A missing back end is only logged: create() does not look at the answer and still makes a
// player.
bool VideoPlayerLayer::initialize()
{
    // The media back end answers for the formats it can read; without one nothing plays.
    QMediaFormat format;
    const bool available = !format.supportedFileFormats(QMediaFormat::Decode).isEmpty();
    if (!available) LogUtil::w(QStringLiteral("视频播放组件不可用：没有可用的媒体解码器"));
    return available;
}

std::unique_ptr<VideoPlayer> VideoPlayerLayer::create(const VideoPlayerConfig &config)
{
    // Comes before the probe, so a player from a test factory never loads the multimedia
    // framework.
    if (const Factory &factory = factorySlot()) return factory(config);
    // The back end is asked once, by the first player: asking loads and scans the whole
    // multimedia framework (60-100 ms on the UI thread), which start-up does not wait for.
    static const bool probed = initialize();
    Q_UNUSED(probed);
    return std::make_unique<QtVideoPlayer>(config);
}

// The same rule as the relay's isWeb(). Keep the two alike: an address passed here but refused
// there would make open() throw "media relay unavailable".
bool VideoPlayerLayer::isPlayableUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void VideoPlayerLayer::setFactoryForTesting(Factory factory)
{
    // An empty factory tests as false in create(), so passing one brings the real player back.
    factorySlot() = std::move(factory);
}
