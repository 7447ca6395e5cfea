/*
 * Implements the audio player over a QMediaPlayer and its QAudioOutput, and lets a test or caller
 * replace it through a factory. Loading a source is a coroutine waiting on a completer that the
 * media status or error signal settles; outside a load, the same signals become the completed and
 * error notifications. Once disposed, the shared state ignores signals and the controls do
 * nothing.
 */
#include "platform/audio/qt_audio_player.h"

#include "core/async.h"
#include "core/singletons.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include <stdexcept>

namespace {

std::function<std::unique_ptr<AudioPlayer>()> &audioPlayerFactorySlot()
{
    static std::function<std::unique_ptr<AudioPlayer>()> factory;
    // Registered once, on first use. The reset empties the slot, so create() goes back to the Qt
    // player.
    static const bool registered = core::registerSingletonReset([] { audioPlayerFactorySlot() = nullptr; });
    Q_UNUSED(registered);
    return factory;
}

} // namespace

std::unique_ptr<AudioPlayer> AudioPlayer::create()
{
    if (const auto &factory = audioPlayerFactorySlot()) return factory();
    return std::make_unique<QtAudioPlayer>();
}

void AudioPlayer::setFactory(Factory factory)
{
    audioPlayerFactorySlot() = std::move(factory);
}

struct QtAudioPlayer::Parts {
    // Declared before the player, so it is destroyed after the player that uses it.
    std::unique_ptr<QAudioOutput> output;
    std::unique_ptr<QMediaPlayer> player;
    // The load in flight: completed by the media status, failed by an error.
    std::optional<core::Completer<void>> loading;
    // After dispose() both pointers above are null, so the methods test this flag before touching
    // them.
    bool disposed = false;
};

QtAudioPlayer::QtAudioPlayer() : m_parts(std::make_shared<Parts>())
{
    m_parts->output = std::make_unique<QAudioOutput>();
    m_parts->player = std::make_unique<QMediaPlayer>();
    m_parts->player->setAudioOutput(m_parts->output.get());

    QMediaPlayer *player = m_parts->player.get();
    // Weak, because Parts owns the player and a strong capture in the player's own connection
    // would keep both alive forever.
    std::weak_ptr<Parts> weak = m_parts;
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [this, weak](QMediaPlayer::MediaStatus s) {
        const auto parts = weak.lock();
        if (!parts || parts->disposed) return;
        if (parts->loading && (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia)) {
            auto loading = *parts->loading;
            // Emptied before completing, so a waiter that begins another load at once does not
            // have its new completer wiped here.
            parts->loading.reset();
            loading.complete();
        } else if (s == QMediaPlayer::InvalidMedia && parts->loading) {
            auto loading = *parts->loading;
            parts->loading.reset();
            loading.fail(std::make_exception_ptr(std::runtime_error("音频文件无法播放")));
        } else if (s == QMediaPlayer::EndOfMedia) {
            notifyCompleted();
        }
    });
    QObject::connect(player, &QMediaPlayer::errorOccurred, player, [this, weak](QMediaPlayer::Error, const QString &text) {
        const auto parts = weak.lock();
        if (!parts || parts->disposed) return;
        const QString message = text.isEmpty() ? QStringLiteral("音频播放失败") : text;
        // An error during a load belongs to the waiting setSource() and is thrown there; the error
        // handler hears only of later ones.
        if (parts->loading) {
            auto loading = *parts->loading;
            parts->loading.reset();
            loading.fail(std::make_exception_ptr(std::runtime_error(message.toStdString())));
            return;
        }
        notifyError(message);
    });
}

QtAudioPlayer::~QtAudioPlayer()
{
    m_parts->disposed = true;
    if (m_parts->loading) m_parts->loading->fail(std::make_exception_ptr(std::runtime_error("播放器已释放")));
}

// Returns once the media is loaded and throws if it can't be, if a newer call replaces it, or if
// the player is disposed meanwhile.
QCoro::Task<> QtAudioPlayer::setSource(QString path)
{
    auto parts = m_parts;
    if (parts->disposed) throw std::runtime_error("播放器已释放");
    if (parts->loading) parts->loading->fail(std::make_exception_ptr(std::runtime_error("音频加载被新的文件取代")));
    core::Completer<void> loading;
    // Stored before the source is set, since the signals may fire inside that call.
    parts->loading = loading;
    parts->player->setSource(QUrl::fromLocalFile(path));
    // A source that Qt settles at once (an unreadable path) has already answered.
    const auto status = parts->player->mediaStatus();
    // If a signal has already settled the load, the slot is empty and nothing is completed twice.
    if (parts->loading && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)) {
        parts->loading.reset();
        loading.complete();
    }
    co_await loading;
}

qint64 QtAudioPlayer::durationMs() const
{
    return m_parts->disposed ? 0 : m_parts->player->duration();
}

void QtAudioPlayer::setVolume(double volume)
{
    if (!m_parts->disposed) m_parts->output->setVolume(float(volume));
}

void QtAudioPlayer::setPlaybackRate(double rate)
{
    if (!m_parts->disposed) m_parts->player->setPlaybackRate(rate);
}

void QtAudioPlayer::seekToStart()
{
    if (!m_parts->disposed) m_parts->player->setPosition(0);
}

void QtAudioPlayer::play()
{
    if (!m_parts->disposed) m_parts->player->play();
}

void QtAudioPlayer::stop()
{
    if (!m_parts->disposed) m_parts->player->stop();
}

QCoro::Task<> QtAudioPlayer::dispose()
{
    auto parts = m_parts;
    if (parts->disposed) co_return;
    // Set first, so signals raised by stop() below are ignored; a second dispose() returns at
    // once.
    parts->disposed = true;
    if (parts->loading) {
        auto loading = *parts->loading;
        parts->loading.reset();
        loading.fail(std::make_exception_ptr(std::runtime_error("播放器已释放")));
    }
    parts->player->stop();
    parts->player->disconnect();
    // Deleted on a later turn: a GStreamer callback may still be queued for it.
    parts->player.release()->deleteLater();
    // Queued after the player, so the output outlives it here too.
    parts->output.release()->deleteLater();
    co_return;
}
