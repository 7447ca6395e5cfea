/*
 * Turns a "synthesize" call into a rendering on the engine's worker and answers with the collected
 * samples. The chunk handler appends to a shared buffer, and the empty last chunk posts `finish`
 * to the main thread, which sends the reply. m_running holds the stop flag of each rendering that
 * has not finished; "stopSynthesis" and the destructor set them all, and `finish` removes its own.
 */
#include "system_speech/system_speech_synthesis.h"

#include "system_speech/espeak_engine.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace host {

SystemSpeechSynthesis::SystemSpeechSynthesis() = default;

SystemSpeechSynthesis::~SystemSpeechSynthesis()
{
    // The handlers share these flags, so they stay valid after the set is destroyed.
    for (const auto &stop : m_running) stop->store(true);
}

int SystemSpeechSynthesis::wordsPerMinute(double rate)
{
    if (!std::isfinite(rate)) rate = 0.5;
    // Rate 1.0 gives 350 words; 0.1 would give 35 and is raised to 80; 2.0 would give 700 and is
    // cut to 450.
    return std::clamp(int(std::lround(175.0 * (rate / 0.5))), 80, 450);
}

bool SystemSpeechSynthesis::handleMethodCall(const channel::MethodCall &call, const channel::Reply &reply)
{
    if (call.method == QLatin1String("synthesize")) {
        if (call.arguments.typeId() != QMetaType::QVariantMap) {
            reply.error(QStringLiteral("invalid_argument"), QStringLiteral("朗读参数无效"));
            return true;
        }
        synthesize(call.arguments.toMap(), reply);
        return true;
    }
    if (call.method == QLatin1String("stopSynthesis")) {
        // The flags stay in the set until each rendering's own `finish` runs, so this reply does
        // not wait for the stopped renderings to answer.
        for (const auto &stop : m_running) stop->store(true);
        reply.success();
        return true;
    }
    return false;
}

void SystemSpeechSynthesis::synthesize(const QVariantMap &arguments, const channel::Reply &reply)
{
    const QString identifier = arguments.value(QStringLiteral("identifier")).toString();
    const QString text = arguments.value(QStringLiteral("text")).toString();
    bool rateOk = false;
    bool volumeOk = false;
    const double rate = arguments.value(QStringLiteral("rate")).toDouble(&rateOk);
    const double volume = arguments.value(QStringLiteral("volume")).toDouble(&volumeOk);
    if (identifier.isEmpty()) {
        reply.error(QStringLiteral("invalid_argument"), QStringLiteral("朗读参数无效"));
        return;
    }
    auto &engine = EspeakEngine::instance();
    // Asked once: the question waits for the worker, which may be busy rendering later.
    if (m_sampleRate == 0) m_sampleRate = engine.sampleRate();
    const int sampleRate = m_sampleRate;
    // A rate of 0 leaves m_sampleRate at 0, so the next request asks the engine again.
    if (sampleRate <= 0) {
        reply.error(QStringLiteral("unavailable"), QStringLiteral("系统朗读不可用"));
        return;
    }

    // Filled on the worker thread; read on the main thread once the last chunk came.
    struct Collected {
        std::mutex mutex;
        QByteArray pcm;
    };
    auto collected = std::make_shared<Collected>();
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_running.insert(stop);
    QPointer<QObject> context(&m_context);
    auto finish = [this, context, collected, stop, sampleRate, reply] {
        // `this` may be used only after this check: m_context is a member, so a null pointer means
        // the whole object is gone.
        if (!context) return;
        m_running.erase(stop);
        QByteArray pcm;
        {
            std::lock_guard lock(collected->mutex);
            pcm = std::move(collected->pcm);
        }
        QVariantMap answer;
        answer.insert(QStringLiteral("sampleRate"), sampleRate);
        answer.insert(QStringLiteral("pcm"), pcm);
        answer.insert(QStringLiteral("stopped"), stop->load());
        reply.success(answer);
    };
    // The engine takes a factor: plugin rate 1.0 becomes 350 / 175 = 2.0, and a missing or
    // unreadable rate becomes 1.0.
    const double speed = double(wordsPerMinute(rateOk ? rate : 0.5)) / 175.0;
    engine.renderAsync(
        identifier, text, speed, volumeOk ? volume : 1.0,
        [collected, stop, finish](const qint16 *samples, int count) {
            if (count > 0 && samples) {
                std::lock_guard lock(collected->mutex);
                // Two bytes per mono sample: 100 samples add 200 bytes.
                collected->pcm.append(reinterpret_cast<const char *>(samples), qsizetype(count) * 2);
            }
            if (count == 0) {
                // The context is only looked at on the main thread, where it lives.
                QMetaObject::invokeMethod(QCoreApplication::instance(), finish, Qt::QueuedConnection);
                return true;
            }
            // Tested after the append, so a stopped answer still contains the chunk that was just
            // delivered.
            return !stop->load();
        },
        stop);
}

} // namespace host
