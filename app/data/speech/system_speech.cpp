/*
 * Drives a text-to-speech plugin from coroutines: the plugin's event callbacks end the wait that
 * speak() is in. Everything shares one State, which running coroutines hold and the callbacks only
 * watch, so it can outlive the SystemSpeech. speak() first waits for the newest stop, then
 * registers its utterance as the current one. stop() takes that utterance away, ends it without an
 * error and queues behind earlier stops. While a stop waits for its event, end events count for
 * the stop and not for an utterance.
 */
#include "data/speech/system_speech.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/host_channel.h"
#include "platform/tts/espeak_tts_plugin.h"

#include <algorithm>

namespace {

const QString kSystemSpeechChannel = QStringLiteral("com.sorvantine.app/system_speech");

// A wait that ran out; turned into the caller's own message.
class SystemSpeechWaitTimedOut : public std::runtime_error {
public:
    SystemSpeechWaitTimedOut() : std::runtime_error("timed out") {}
};

// Awaits `task` for at most `ms`; the task runs on unobserved after a time-out.
template<typename T>
QCoro::Task<T> systemSpeechWithin(QCoro::Task<T> task, qint64 ms)
{
    core::Completer<T> result;
    // Takes its arguments as parameters instead of captures: after a time-out this function
    // returns and the lambda object is gone, while the coroutine still runs and writes to its own
    // copy of the completer.
    auto forward = [](QCoro::Task<T> inner, core::Completer<T> out) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out.complete();
            } else {
                T value = co_await std::move(inner);
                out.complete(std::move(value));
            }
        } catch (...) {
            out.fail(std::current_exception());
        }
    };
    auto forwarding = forward(std::move(task), result);
    core::spawnDetached(std::move(forwarding), QStringLiteral("SystemSpeech.wait"));
    core::TimerHandle timer = core::Scheduler::instance().after(ms, [result]() mutable {
        result.fail(std::make_exception_ptr(SystemSpeechWaitTimedOut()));
    });
    if constexpr (std::is_void_v<T>) {
        co_await result;
    } else {
        T value = co_await result;
        co_return value;
    }
}

// A bool counts as it is, a number only when it is 1, so 0 and 2 are no. Text is refused even when
// it reads "1", and an empty QVariant does not convert and is no.
bool systemSpeechAnsweredYes(const QVariant &answer)
{
    if (answer.typeId() == QMetaType::Bool) return answer.toBool();
    bool ok = false;
    const qlonglong number = answer.toLongLong(&ok);
    return ok && answer.typeId() != QMetaType::QString && number == 1;
}

// One running speak(). The callbacks, the start timer and stop() all end it through finish(),
// where the first outcome stands and later ones are ignored. `started` keeps an end event that
// arrives before this utterance has begun from ending it.
struct SystemUtterance {
    core::Completer<void> done;
    bool started = false;
    core::TimerHandle startTimer;

    void finish(std::exception_ptr error = {})
    {
        if (done.isCompleted()) return;
        if (error) done.fail(error);
        else done.complete();
    }
};

} // namespace

struct SystemSpeech::State {
    std::shared_ptr<SystemTtsPlugin> plugin;
    QSet<QString> rejected;
    std::shared_ptr<SystemUtterance> current;
    std::shared_ptr<core::Completer<void>> pendingStop;
    core::Completer<void> stopTail;
    core::MethodChannel channel{kSystemSpeechChannel};

    bool acknowledgeStop()
    {
        if (!pendingStop) return false;
        pendingStop->complete();
        return true;
    }
};

SystemSpeech::SystemSpeech(std::shared_ptr<SystemTtsPlugin> plugin) : m_state(std::make_shared<State>())
{
    m_state->plugin = plugin ? std::move(plugin) : std::make_shared<EspeakTtsPlugin>();
    m_state->stopTail.complete();
    // The state owns the plugin and the plugin keeps the callbacks, so a strong pointer here would
    // be a cycle that keeps both alive.
    std::weak_ptr<State> weak = m_state;
    SystemTtsPlugin::Callbacks callbacks;
    callbacks.started = [weak] {
        auto state = weak.lock();
        if (!state || !state->current) return;
        state->current->started = true;
        state->current->startTimer.cancel();
    };
    callbacks.completed = [weak] {
        auto state = weak.lock();
        if (!state || state->acknowledgeStop()) return;
        if (auto current = state->current; current && current->started) current->finish();
    };
    auto interrupted = [weak] {
        auto state = weak.lock();
        if (!state || state->acknowledgeStop()) return;
        if (auto current = state->current; current && current->started)
            current->finish(std::make_exception_ptr(SystemSpeechInterrupted()));
    };
    callbacks.paused = interrupted;
    callbacks.cancelled = interrupted;
    // Unlike the end events, an error counts without `started`, because a voice can fail before it
    // begins to speak.
    callbacks.error = [weak](const QString &) {
        auto state = weak.lock();
        if (!state) return;
        if (auto current = state->current)
            current->finish(std::make_exception_ptr(
                SystemSpeechUnavailable(QStringLiteral("此系统音色暂时无法朗读，请选择其他音色"))));
    };
    m_state->plugin->setCallbacks(std::move(callbacks));
}

SystemSpeech::~SystemSpeech()
{
    m_state->plugin->setCallbacks({});
}

const QSet<QString> &SystemSpeech::rejected() const { return m_state->rejected; }
bool SystemSpeech::isSpeaking() const { return bool(m_state->current); }

QCoro::Task<QList<SystemSpeechVoice>> SystemSpeech::voices()
{
    auto state = m_state;
    auto call = state->channel.invokeMethod(QStringLiteral("getAvailableVoices"));
    QVariant reply;
    try {
        auto waiting = systemSpeechWithin(std::move(call), kVoicesTimeoutMs);
        reply = co_await std::move(waiting);
    } catch (const SystemSpeechWaitTimedOut &) {
        throw SystemSpeechUnavailable(QStringLiteral("系统音色列表读取超时"));
    }
    // The rejected set is read after the wait, so a voice rejected meanwhile is left out too.
    co_return SystemSpeechVoice::available(reply, state->rejected);
}

void SystemSpeech::reject(const SystemSpeechVoice &voice)
{
    m_state->rejected.insert(voice.canonicalId());
    const auto identifier = voice.fields().constFind(QStringLiteral("identifier"));
    const QVariant argument = identifier == voice.fields().constEnd() ? QVariant() : QVariant(*identifier);
    // Errors are swallowed: the voice stays rejected here whether or not the host could be told.
    auto tell = [](core::MethodChannel channel, QVariant argument) -> QCoro::Task<> {
        try {
            auto call = channel.invokeMethod(QStringLiteral("invalidateVoice"), argument);
            co_await std::move(call);
        } catch (...) {
        }
    };
    auto telling = tell(m_state->channel, argument);
    core::spawnDetached(std::move(telling), QStringLiteral("SystemSpeech.reject"));
}

QCoro::Task<> SystemSpeech::select(SystemSpeechVoice voice, double speed)
{
    auto state = m_state;
    const QString refused = QStringLiteral("此系统音色无法启用，请选择其他音色");
    QVariantMap fields;
    for (auto it = voice.fields().constBegin(); it != voice.fields().constEnd(); ++it) fields.insert(it.key(), it.value());
    QVariant answer;
    try {
        auto setting = state->plugin->setVoice(fields);
        answer = co_await std::move(setting);
    } catch (const core::PlatformException &) {
        throw SystemSpeechUnavailable(refused);
    }
    // Checked before volume and rate, so a refused voice changes neither.
    if (!systemSpeechAnsweredYes(answer)) throw SystemSpeechUnavailable(refused);
    auto volume = state->plugin->setVolume(1.0);
    co_await std::move(volume);
    // Reading speed 1.0 is rate 0.5 and 2.0 is rate 1.0; a speed of 3.0 gives 1.5 and is held at
    // 1.0, and 0.1 gives 0.05 and is raised to 0.1.
    auto rate = state->plugin->setSpeechRate(std::clamp(speed * 0.5, 0.1, 1.0));
    co_await std::move(rate);
}

QCoro::Task<> SystemSpeech::speak(QString text, std::function<bool()> stillValid)
{
    auto state = m_state;
    {
        const auto tail = state->stopTail;
        co_await tail;
    }
    // The caller may have moved on during that wait. Returning here looks to it like a finished
    // text, without an error.
    if (stillValid && !stillValid()) co_return;

    auto utterance = std::make_shared<SystemUtterance>();
    state->current = utterance;
    // The utterance holds the timer handle, so the timer must not hold the utterance in turn.
    std::weak_ptr<SystemUtterance> weakUtterance = utterance;
    utterance->startTimer = core::Scheduler::instance().after(kStartTimeoutMs, [weakUtterance] {
        if (auto u = weakUtterance.lock())
            u->finish(std::make_exception_ptr(
                SystemSpeechUnavailable(QStringLiteral("此系统音色未能开始朗读，请选择其他音色"))));
    });

    std::exception_ptr failure;
    try {
        auto speaking = systemSpeechWithin(state->plugin->speak(text), kStartTimeoutMs);
        const QVariant answer = co_await std::move(speaking);
        if (!systemSpeechAnsweredYes(answer)) throw SystemSpeechUnavailable(QStringLiteral("系统音色启动失败，请选择其他音色"));
        auto ending = systemSpeechWithin(utterance->done.future(), kSpeakTimeoutMs);
        co_await std::move(ending);
    } catch (const SystemSpeechWaitTimedOut &) {
        failure = std::make_exception_ptr(SystemSpeechUnavailable(QStringLiteral("系统音色响应超时，请选择其他音色")));
    } catch (...) {
        failure = std::current_exception();
    }
    utterance->startTimer.cancel();
    // stop() may have taken this utterance away and a newer speak() put its own there, which must
    // stay.
    if (state->current == utterance) state->current.reset();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> SystemSpeech::stop()
{
    auto state = m_state;
    bool unfinished = false;
    if (auto taken = std::exchange(state->current, nullptr)) {
        taken->startTimer.cancel();
        // Read before finish(), which completes `done` and would make this false every time.
        unfinished = !taken->done.isCompleted();
        taken->finish();
    }
    core::Completer<void> tail;
    const core::Completer<void> previous = state->stopTail;
    // Each stop waits for the tail it found and leaves its own for the next, so of stops A, B and
    // C, C starts when B has ended.
    state->stopTail = tail;

    auto action = [](std::shared_ptr<State> state, core::Completer<void> previous, bool unfinished,
                     core::Completer<void> tail) -> QCoro::Task<> {
        try {
            co_await previous;
        } catch (...) {
        }
        std::shared_ptr<core::Completer<void>> mine;
        if (unfinished) mine = std::make_shared<core::Completer<void>>();
        // Set before the plugin is told to stop, because its event can arrive before the stop call
        // answers. For an utterance that had already ended this is null, and no event is awaited.
        state->pendingStop = mine;
        try {
            auto stopping = systemSpeechWithin(state->plugin->stop(), kStopTimeoutMs);
            co_await std::move(stopping);
            if (mine) {
                try {
                    // A plugin that sends no event costs at most 400 ms here, so one stop takes
                    // about 2000 + 400 = 2400 ms at most once its turn comes.
                    auto acknowledged = systemSpeechWithin(mine->future(), kStopAcknowledgeMs);
                    co_await std::move(acknowledged);
                } catch (...) {
                }
            }
        } catch (...) {
        }
        // Cleared before the tail completes: a speak() waiting on the tail could otherwise lose
        // its end event to this stop.
        if (state->pendingStop == mine) state->pendingStop.reset();
        tail.complete();
    };
    auto running = action(state, previous, unfinished, tail);
    core::spawnDetached(std::move(running), QStringLiteral("SystemSpeech.stop"));
    co_await tail;
}
