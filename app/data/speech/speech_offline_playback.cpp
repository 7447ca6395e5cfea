/*
 * Runs one read-aloud pass over the clips of a SpeechAudioBuffer, alternating two platform
 * players. SpeechOfflinePlayback::play() starts run() once; run() has prepareClip() take a clip,
 * write it as a WAV into a temporary folder and load it into the idle player while the other one
 * sounds. PreparedSpeechPlayer turns a player's end and error callbacks into an awaitable play(),
 * with a time limit. Cancelling sets a flag that run() and prepareClip() test after their waits,
 * and closing the players wakes a clip that is still playing. The folder goes last, after the
 * players are closed and the pending preparation has ended.
 */
#include "data/speech/speech_offline_playback.h"

#include "core/clock.h"
#include "utils/file_util.h"
#include "utils/log_util.h"
#include "vrek_onnxruntime/speech_error.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

// ---------------------------------------------------------------------------
// PreparedSpeechPlayer

struct PreparedSpeechPlayer::State {
    std::unique_ptr<AudioPlayer> player;
    // Set while play() waits for its clip; a report that arrives when it is empty is ignored.
    std::optional<core::Completer<void>> completion;
    QString file;
    bool closed = false;
    std::optional<core::Completer<void>> closing;

    // Ends the clip that is playing, if one is.
    void complete(std::exception_ptr error = {})
    {
        if (!completion) return;
        // The completer is taken out before it is finished, so a second report for the same clip
        // finds nothing to end.
        auto done = *completion;
        completion.reset();
        if (error) done.fail(error);
        else done.complete();
    }
};

PreparedSpeechPlayer::PreparedSpeechPlayer(std::unique_ptr<AudioPlayer> player) : m_state(std::make_shared<State>())
{
    m_state->player = std::move(player);
    // The state owns the player and the player holds these handlers; a shared pointer in them
    // would form a cycle and keep both alive.
    std::weak_ptr<State> weak = m_state;
    // The player reports from inside its own signal; the waiting run resumes on a later
    // turn, so it may dispose of this player without pulling it from under the report.
    m_state->player->setCompletedHandler([weak] {
        core::Scheduler::instance().post([weak] {
            if (auto state = weak.lock()) state->complete();
        });
    });
    m_state->player->setErrorHandler([weak](const QString &message) {
        // The error object is built now because the message is a reference that need not outlive
        // this call, while the posted part runs later.
        const auto error = std::make_exception_ptr(vrek::SpeechError::state(message));
        core::Scheduler::instance().post([weak, error] {
            if (auto state = weak.lock()) state->complete(error);
        });
    });
}

PreparedSpeechPlayer::~PreparedSpeechPlayer()
{
    if (!m_state->player) return;
    // A coroutine still under way may hold the state, and so the player, longer than this object
    // lives; without handlers it reports nothing more.
    m_state->player->setCompletedHandler({});
    m_state->player->setErrorHandler({});
}

bool PreparedSpeechPlayer::isClosed() const { return m_state->closed; }
QString PreparedSpeechPlayer::file() const { return m_state->file; }

QString PreparedSpeechPlayer::timeoutMessage()
{
    return QStringLiteral("朗读播放超时");
}

QCoro::Task<> PreparedSpeechPlayer::prepare(QString file)
{
    // The local copy keeps the player alive across the wait even if this object is destroyed
    // meanwhile.
    auto state = m_state;
    if (state->closed) co_return;
    const QString previous = state->file;
    state->file = file;
    auto loading = state->player->setSource(file);
    co_await std::move(loading);
    // The old file is removed after the new source has loaded, so it is not taken away while still
    // the player's source. If loading throws, it stays until run() deletes the whole folder.
    if (!previous.isEmpty() && previous != file) QFile::remove(previous);
}

QCoro::Task<> PreparedSpeechPlayer::play(qint64 durationUs)
{
    auto state = m_state;
    if (state->closed) co_return;
    core::Completer<void> completion;
    // Stored before the player starts, so that even an immediate report finds the completer to
    // finish.
    state->completion = completion;
    // Microseconds are rounded up to milliseconds, then the grace is added: 2,500,001 us gives
    // 2501 ms, and with 30,000 ms of grace a limit of 32,501 ms.
    const qint64 limitMs = (durationUs + 999) / 1000 + kEndGraceMs;
    core::TimerHandle timeout = core::Scheduler::instance().after(limitMs, [completion]() mutable {
        completion.fail(std::make_exception_ptr(vrek::SpeechError::state(timeoutMessage())));
    });
    std::exception_ptr failure;
    try {
        state->player->play();
        co_await completion;
    } catch (...) {
        failure = std::current_exception();
    }
    timeout.cancel();
    if (state->completion && !state->completion->isCompleted()) {
        // Still this clip's (nothing else plays on this player meanwhile).
        state->completion.reset();
    }
    completion.complete();
    if (failure) {
        // After a timeout the clip may still be sounding, so it is stopped before the error
        // travels on to run().
        state->player->stop();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> PreparedSpeechPlayer::close()
{
    auto state = m_state;
    if (!state->closing) {
        // The completer must exist before doClose() starts, because doClose() finishes it at its
        // end. It is never reset, which is how later calls join the first.
        state->closing = core::Completer<void>();
        auto closing = doClose(state);
        core::spawnDetached(std::move(closing), QStringLiteral("PreparedSpeechPlayer.close"));
    }
    const auto closing = *state->closing;
    co_await closing;
}

// Works on the shared state alone, so closing can finish after the PreparedSpeechPlayer itself is
// gone.
QCoro::Task<> PreparedSpeechPlayer::doClose(std::shared_ptr<State> state)
{
    state->closed = true;
    // A clip under way ends without an error here, so run() wakes from play() and sees that it was
    // cancelled instead of waiting for the time limit.
    state->complete();
    try {
        auto disposing = state->player->dispose();
        // A failure to dispose is dropped so that the completer below is still finished; otherwise
        // those awaiting close() would wait for ever.
        co_await std::move(disposing);
    } catch (...) {
    }
    state->player->setCompletedHandler({});
    state->player->setErrorHandler({});
    state->closing->complete();
}

// ---------------------------------------------------------------------------
// SpeechOfflinePlayback

namespace {

qint64 playbackNowMs()
{
    return core::Clock::instance().monotonicMs();
}

QString playbackRatioText(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

std::shared_ptr<SpeechOfflinePlayback> SpeechOfflinePlayback::create(Options options)
{
    return std::make_shared<SpeechOfflinePlayback>(std::move(options));
}

SpeechOfflinePlayback::SpeechOfflinePlayback(Options options) : m_options(std::move(options))
{
    if (m_options.directory.isEmpty()) m_options.directory = FileUtil::directoryPath(DirectoryType::temporary);
    // A policy passed in is shared with its giver, who then sees the underruns counted here;
    // without one the run gets fresh statistics.
    if (!m_options.policy) m_options.policy = std::make_shared<SpeechBufferPolicy>();
    if (!m_options.playerFactory) m_options.playerFactory = [] { return AudioPlayer::create(); };
}

SpeechOfflinePlayback::~SpeechOfflinePlayback() = default;

bool SpeechOfflinePlayback::isActive() const
{
    // Without an isActive callback the run counts as wanted until it is cancelled. Cancellation is
    // final, as nothing clears the flag.
    return !m_cancelled && (!m_options.isActive || m_options.isActive());
}

SpeechAudioBuffer &SpeechOfflinePlayback::buffer()
{
    if (!m_buffer) {
        // The playback owns the buffer, so the callback holds it weakly to avoid a cycle.
        // weak_from_this() works because create() has already put the object in a shared_ptr,
        // which would not hold inside the constructor.
        std::weak_ptr<SpeechOfflinePlayback> weak = weak_from_this();
        auto onReady = [weak](int index, qint64 waitUs, qint64 durationUs) {
            auto self = weak.lock();
            if (!self || !self->m_buffer) return;
            LogUtil::d(QStringLiteral("[speech] audioReady index=%1 waitMs=%2 audioMs=%3 aheadMs=%4")
                           .arg(index)
                           .arg(waitUs / 1000)
                           .arg(durationUs / 1000)
                           .arg(self->m_buffer->queuedDurationUs() / 1000));
        };
        m_buffer = SpeechAudioBuffer::create(m_options.count, std::move(onReady), m_options.policy, m_options.load,
                                             m_options.startIndex);
    }
    return *m_buffer;
}

QCoro::Task<> SpeechOfflinePlayback::play()
{
    auto self = shared_from_this();
    if (!m_playing) {
        m_playing = core::Completer<void>();
        auto done = *m_playing;
        // The playback and completer are passed as parameters, not captured: parameters are kept
        // in the coroutine's frame, while captures would die with the lambda at the end of this
        // block. Running detached, the run goes on even if the caller stops waiting.
        auto running = [](std::shared_ptr<SpeechOfflinePlayback> playback, core::Completer<void> done) -> QCoro::Task<> {
            try {
                auto run = playback->run();
                co_await std::move(run);
                done.complete();
            } catch (...) {
                done.fail(std::current_exception());
            }
        };
        auto task = running(self, done);
        core::spawnDetached(std::move(task), QStringLiteral("SpeechOfflinePlayback.play"));
    }
    const auto playing = *m_playing;
    co_await playing;
}

void SpeechOfflinePlayback::cancel()
{
    m_cancelled = true;
    if (m_buffer) m_buffer->cancel();
}

QCoro::Task<> SpeechOfflinePlayback::stop()
{
    auto self = shared_from_this();
    cancel();
    // Closing the players ends the clip that sounds, which lets run() reach its clean-up; waiting
    // for play() first would last until that clip had finished.
    auto disposing = disposePlayers();
    co_await std::move(disposing);
    if (m_playing) {
        try {
            const auto playing = *m_playing;
            co_await playing;
        } catch (...) {
        }
    }
}

QCoro::Task<> SpeechOfflinePlayback::disposePlayers()
{
    auto self = shared_from_this();
    // Both stop() and the end of run() come here. The first to arrive closes the players, and the
    // other waits for the same completer.
    if (!m_disposing) {
        m_disposing = core::Completer<void>();
        auto done = *m_disposing;
        // Both at once.
        std::optional<QCoro::Task<>> closing[2];
        for (int i = 0; i < 2; ++i)
            if (m_players[i]) closing[i].emplace(m_players[i]->close());
        for (auto &task : closing)
            if (task) co_await std::move(*task);
        done.complete();
    }
    const auto disposing = *m_disposing;
    co_await disposing;
}

QCoro::Task<std::optional<SpeechOfflinePlayback::Clip>> SpeechOfflinePlayback::prepareClip(PreparedSpeechPlayer *player)
{
    auto self = shared_from_this();
    // Noted before the wait and cleared after it, so run() can tell a clip delayed by an empty
    // buffer from one delayed by writing or loading.
    m_waitingOnEmpty = buffer().isEmpty();
    auto taking = buffer().take();
    std::optional<SpeechBufferedAudio> audio = co_await std::move(taking);
    m_waitingOnEmpty = false;
    // An empty result ends the loop in run(), whether the sentences ran out or the run is no
    // longer wanted. The activity test is repeated after each step that takes time.
    if (!isActive() || !audio) co_return std::nullopt;

    const qint64 startedMs = playbackNowMs();
    const QString path = m_tempDirectory + QLatin1Char('/') + QString::number(audio->index) + QStringLiteral(".wav");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(audio->bytes) != audio->bytes.size()) {
        throw vrek::SpeechError::fileSystem(QStringLiteral("无法写入朗读音频"));
    }
    // Closing flushes what QFile still buffers, so the player reads a complete file.
    file.close();
    if (!isActive()) co_return std::nullopt;

    auto loading = player->prepare(path);
    co_await std::move(loading);
    if (!isActive()) co_return std::nullopt;

    const qint64 elapsedMs = playbackNowMs() - startedMs;
    if (elapsedMs >= 100)
        LogUtil::d(QStringLiteral("[speech] load index=%1 elapsedMs=%2").arg(audio->index).arg(elapsedMs));
    co_return Clip{audio->index, audio->durationUs, player};
}

QCoro::Task<> SpeechOfflinePlayback::run()
{
    auto self = shared_from_this();
    if (!isActive()) co_return;
    const qint64 startedMs = playbackNowMs();
    auto &policy = *m_options.policy;
    // Clean-up has to await, and C++ forbids co_await inside a catch block, so the first failure
    // is kept here and rethrown at the very end.
    std::exception_ptr failure;
    std::optional<core::Completer<std::optional<Clip>>> next;

    try {
        m_players[0] = std::make_unique<PreparedSpeechPlayer>(m_options.playerFactory());
        m_players[1] = std::make_unique<PreparedSpeechPlayer>(m_options.playerFactory());
        if (m_options.onWaiting) m_options.onWaiting(m_options.startIndex);

        QByteArray pattern = QFile::encodeName(QDir(m_options.directory).filePath(QStringLiteral("vrek-speech-buffer-XXXXXX")));
        // mkdtemp replaces the XXXXXX in place, hence the writable byte array in the file system's
        // encoding. The parent folder has to exist first, which the order of the two tests
        // ensures.
        if (!QDir().mkpath(m_options.directory) || !::mkdtemp(pattern.data()))
            throw vrek::SpeechError::fileSystem(QStringLiteral("无法创建朗读临时目录"));
        m_tempDirectory = QFile::decodeName(pattern);

        if (isActive()) {
            auto warming = buffer().warmUp();
            co_await std::move(warming);
            auto first = prepareClip(m_players[0].get());
            std::optional<Clip> clip = co_await std::move(first);
            if (isActive() && clip) {
                LogUtil::i(QStringLiteral("[speech] ready startupMs=%1 aheadMs=%2")
                               .arg(playbackNowMs() - startedMs)
                               .arg((buffer().queuedDurationUs() + clip->durationUs) / 1000));
            }
            int current = 0;
            while (!m_cancelled) {
                if (!isActive() || !clip) break;
                const int other = 1 - current;
                // A new completer for every round. It is declared outside the try block so that
                // the clean-up can still wait for a preparation that outlives the loop.
                next = core::Completer<std::optional<Clip>>();
                {
                    auto preparing = [](std::shared_ptr<SpeechOfflinePlayback> playback, PreparedSpeechPlayer *player,
                                        core::Completer<std::optional<Clip>> result) -> QCoro::Task<> {
                        try {
                            auto task = playback->prepareClip(player);
                            std::optional<Clip> prepared = co_await std::move(task);
                            result.complete(prepared);
                        } catch (...) {
                            result.fail(std::current_exception());
                        }
                    };
                    auto task = preparing(self, m_players[other].get(), *next);
                    core::spawnDetached(std::move(task), QStringLiteral("SpeechOfflinePlayback.prepare"));
                }

                if (m_options.onPlaying) m_options.onPlaying(clip->index);
                auto playing = clip->player->play(clip->durationUs);
                co_await std::move(playing);
                if (!isActive()) break;

                // Read before waiting for the next clip, since prepareClip() clears the flag as
                // soon as audio arrives.
                const bool underrun = !next->isCompleted() && m_waitingOnEmpty;
                const qint64 waitStartedMs = playbackNowMs();
                // The last sentence announces no wait: with a count of 10, index 9 gives 10 < 10,
                // which is false.
                if (!next->isCompleted() && clip->index + 1 < m_options.count && m_options.onWaiting)
                    m_options.onWaiting(clip->index + 1);
                const auto pending = *next;
                // A failed preparation throws here, so an error in synthesising the next sentence
                // surfaces after the current one has been heard in full.
                clip = co_await pending;
                const qint64 waitedMs = playbackNowMs() - waitStartedMs;
                if (isActive() && clip && waitedMs >= 200) {
                    // A gap of 250 ms counts as an underrun if the buffer was empty, and is
                    // otherwise just logged as a slow player; one of 150 ms is neither.
                    if (underrun) {
                        policy.addUnderrun();
                        LogUtil::i(QStringLiteral("[speech] rebuffer totalWaitMs=%1 aheadMs=%2 rtf=%3")
                                       .arg(waitedMs)
                                       .arg((buffer().queuedDurationUs() + clip->durationUs) / 1000)
                                       .arg(playbackRatioText(policy.realtimeRatio())));
                    } else {
                        LogUtil::i(QStringLiteral("[speech] playerWait index=%1 elapsedMs=%2").arg(clip->index).arg(waitedMs));
                    }
                }
                current = other;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    LogUtil::i(QStringLiteral("[speech] end segments=%1 synthMs=%2 audioMs=%3 underruns=%4 rtf=%5")
                   .arg(policy.segments())
                   .arg(policy.synthesisTotalUs() / 1000)
                   .arg(policy.audioTotalUs() / 1000)
                   .arg(policy.underruns())
                   .arg(playbackRatioText(policy.realtimeRatio())));
    // Also done after a normal end, to stop a preparation still waiting on the buffer;
    // isCancelled() is therefore true once this point has passed.
    cancel();
    {
        auto disposing = disposePlayers();
        co_await std::move(disposing);
    }
    // The preparation may still be writing into the folder, so it must end before the folder is
    // deleted. Its error is ignored, as the one to report is already in failure.
    if (next) {
        try {
            const auto pending = *next;
            co_await pending;
        } catch (...) {
        }
    }
    // The test matters: a QDir with an empty path means the working directory, which would then be
    // deleted.
    if (!m_tempDirectory.isEmpty()) QDir(m_tempDirectory).removeRecursively();
    if (failure) std::rethrow_exception(failure);
}
