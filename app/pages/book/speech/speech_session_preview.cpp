// Voice previews: a short sentence in a voice before the author chooses it. A preview
// interrupts reading; when it ends a session that was reading or paused is left paused
// at its sentence.

#include "pages/book/speech/speech_session.h"

#include "data/speech/speech_download.h"
#include "pages/book/speech/speech_preview.h"
#include "platform/audio/audio_player.h"
#include "utils/state_error.h"

#include <QFile>

namespace {

// Three minutes, the longest a preview may play before playBytes gives up with an error.
constexpr qint64 kPlaybackWaitMs = 180'000;

} // namespace

// The empty check comes first, so a package without a hash cannot match an empty constant. The
// voice must also be one of the four listed speakers.
bool SpeechSession::hasBundledPreview(const SpeechPackageEntity &package, const SpeechVoiceEntity &voice)
{
    static const QList<qint64> speakers = {3, 7, 58, 72};
    return !kBundledPreviewSha256.isEmpty() && package.sha256 == kBundledPreviewSha256 &&
           speakers.contains(voice.speakerId);
}

// Any one source is enough. These are the same three that previewLocal tries, in the same order.
bool SpeechSession::canPreviewLocal(const SpeechPackageEntity &package, const SpeechVoiceEntity &voice) const
{
    return !voice.previewUrl.isEmpty() || hasBundledPreview(package, voice) || isInstalled(package.sha256);
}

// Shared first half of both previews. The two pointers refer to locals of the calling coroutine,
// which stay alive because the caller awaits this task. If started stays false, a newer action
// took over and the caller must leave the session's state alone.
QCoro::Task<> SpeechSession::beginPreview(QString id, bool local, quint64 *previewRun, bool *started)
{
    auto self = shared_from_this();
    *started = false;
    // A running preview also sets active, so without the previewing test it would count as
    // reading. The || keeps what an earlier preview noted when a second one interrupts it.
    rememberedReading = rememberedReading || (active && !previewing);
    rememberedPaused = rememberedPaused || paused;
    if (!co_await reset(false)) co_return;
    // The authorisation can end while reset is awaited, so it is checked again before any preview
    // state is set.
    requireAuthorized();
    *previewRun = ++run;
    previewing = true;
    active = true;
    previewVoiceId = id;
    if (local) preparing = true;
    changed();
    *started = true;
}

QCoro::Task<> SpeechSession::previewSystem(SystemSpeechVoice voice)
{
    auto self = shared_from_this();
    requireAuthorized();
    quint64 mine = 0;
    bool started = false;
    co_await beginPreview(systemVoiceId(voice), false, &mine, &started);
    if (!started) co_return;
    // C++ does not allow co_await inside a catch handler, so the failure is stored and the cleanup
    // runs after it.
    std::exception_ptr failure;
    try {
        co_await systemSpeech->select(voice, speed);
        if (!valid(mine)) {
            // valid can be false while run is still this preview's number. The preview then still
            // owns the state and has to end itself; under a newer number it must not touch it.
            if (run == mine) co_await finishPreview();
            co_return;
        }
        // The weak pointer lets the speech code keep this test without keeping the session alive.
        std::weak_ptr<SpeechSession> weak = self;
        co_await systemSpeech->speak(kPreviewSentence, [weak, mine] {
            auto s = weak.lock();
            return s && s->valid(mine);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (run == mine) co_await finishPreview();
        co_return;
    }
    if (!valid(mine)) {
        if (run == mine) co_await finishPreview();
        co_return;
    }
    bool unavailable = false;
    try {
        std::rethrow_exception(failure);
    } catch (const SystemSpeechUnavailable &) {
        unavailable = true;
    } catch (...) {
    }
    // Only a voice reported as unavailable is discarded. Any other error leaves it in place, and
    // both kinds reach the caller through the rethrow below.
    if (unavailable) co_await discardSystemVoice(voice);
    if (run == mine) co_await finishPreview();
    std::rethrow_exception(failure);
}

QCoro::Task<> SpeechSession::previewLocal(SpeechPackageEntity package, SpeechVoiceEntity voice)
{
    auto self = shared_from_this();
    requireAuthorized();
    // Thrown before beginPreview, so a refused preview does not interrupt the reading.
    if (!canPreviewLocal(package, voice)) throw StateError(QStringLiteral("请下载此音色包后试听"));
    quint64 mine = 0;
    bool started = false;
    co_await beginPreview(localVoiceId(package, voice), true, &mine, &started);
    if (!started) co_return;
    std::weak_ptr<SpeechSession> weak = self;
    auto stillWanted = [weak, mine] {
        auto s = weak.lock();
        return s && s->valid(mine);
    };
    std::exception_ptr failure;
    try {
        QByteArray audio;
        bool prepared = false;
        if (!voice.previewUrl.isEmpty()) {
            audio = co_await services().fetchPreview(voice.previewUrl, stillWanted);
        } else if (hasBundledPreview(package, voice)) {
            audio = services().bundledPreview(voice.speakerId);
        } else {
            // Checked again because the package may have been removed during the awaits since
            // canPreviewLocal.
            if (!isInstalled(package.sha256))
                throw StateError(QStringLiteral("此音色暂未配置本地试听，请下载后试听"));
            audio = co_await synthesize(download->directory(package.sha256), kPreviewSentence, int(voice.speakerId),
                                        stillWanted, speed);
            // Synthesised audio skips the normalising step in playBytes; fetched and bundled audio
            // goes through it.
            prepared = true;
        }
        preparing = false;
        changed();
        if (valid(mine)) co_await playBytes(audio, mine, prepared);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!valid(mine)) co_return;
        if (run == mine) co_await finishPreview();
        std::rethrow_exception(failure);
    }
    if (run == mine) co_await finishPreview();
}

// Without a running preview this does nothing, so it cannot turn reading into a pause.
QCoro::Task<> SpeechSession::stopPreview()
{
    if (previewing) co_await finishPreview();
}

QCoro::Task<> SpeechSession::finishPreview()
{
    auto self = shared_from_this();
    // Read before the await, so nothing that happens during reset can change the decision.
    const bool resume = rememberedReading || rememberedPaused;
    if (co_await reset(false)) {
        paused = resume;
        changed();
    }
}

QCoro::Task<> SpeechSession::playBytes(QByteArray bytes, quint64 forRun, bool prepared)
{
    auto self = shared_from_this();
    if (!prepared) bytes = co_await services().normalize(bytes);
    if (!valid(forRun)) co_return;
    // User, run and sentence index keep the names of different runs apart: user 12, run 5, index 3
    // gives vrek-speech-12-5-3.wav.
    const QString path = cacheDirectory + QStringLiteral("/vrek-speech-") + QString::number(catalog.userId) +
                         QLatin1Char('-') + QString::number(forRun) + QLatin1Char('-') + QString::number(index) +
                         QStringLiteral(".wav");
    {
        // The inner scope closes the file, and so flushes it, before the player opens the path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw StateError(QStringLiteral("试听文件写入失败，请检查可用空间"));
    }
    if (!valid(forRun)) {
        QFile::remove(path);
        co_return;
    }
    std::exception_ptr failure;
    try {
        playbackEnd.emplace();
        auto end = *playbackEnd;
        co_await player->setSource(path);
        player->play();
        // Fails the same completer that is awaited below, so a player that never reports an end
        // cannot block the preview for good.
        auto timer = core::Scheduler::instance().after(kPlaybackWaitMs, [end]() mutable {
            end.fail(std::make_exception_ptr(StateError(QStringLiteral("试听播放超时"))));
        });
        co_await end;
    } catch (...) {
        failure = std::current_exception();
    }
    // Outside the try block, so the file goes away after a failed playback as well as a finished
    // one.
    QFile::remove(path);
    if (failure) std::rethrow_exception(failure);
}
