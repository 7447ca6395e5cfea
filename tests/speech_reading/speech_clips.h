#pragma once

// WAV clips of a given length and a scripted synthesis for the read-aloud machinery.

#include "core/async.h"
#include "core/clock.h"
#include "vrek_onnxruntime/speech_audio.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <stdexcept>
#include <vector>

namespace speechtest {

// The text of a failure, for comparisons.
inline QString messageOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("?");
    }
}

// A 24 kHz mono 16-bit WAV that plays `ms` milliseconds (a quiet tone).
inline QByteArray wavOfMs(qint64 ms)
{
    std::vector<float> samples(size_t(ms * vrek::SpeechAudio::kSampleRate / 1000), 0.01f);
    return vrek::SpeechAudio::writeWave({std::span<const float>(samples)});
}

// Synthesises sentence i after `delayMs` of virtual time into a clip of `clipMs`; an index
// in `failAt` fails with "合成失败 <i>". Calls are recorded in order.
struct ScriptedSynthesis {
    qint64 delayMs = 100;
    qint64 clipMs = 1000;
    QHash<int, qint64> clipMsAt; // per-index length
    QList<int> failAt;
    QList<int> calls;

    QCoro::Task<QByteArray> load(int index)
    {
        calls.append(index);
        const qint64 delay = delayMs;
        const bool fail = failAt.contains(index);
        const qint64 length = clipMsAt.value(index, clipMs);
        auto waiting = core::Scheduler::instance().delay(delay);
        co_await std::move(waiting);
        if (fail) throw std::runtime_error(QStringLiteral("合成失败 %1").arg(index).toStdString());
        co_return wavOfMs(length);
    }
};

} // namespace speechtest
