// Audio processing of synthesised speech, beside its target:
//   WAV assembly + boundary trim + loudness normalisation of 10 s at 24 kHz   < 3 ms
// The 10 s arrive as three chunks (as three sentence pieces would), with silence at
// both ends long enough to be cut.

#include "vrek_onnxruntime/speech_audio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> speechAudioBenchChunk(int samples, int seed)
{
    std::vector<float> out(size_t(samples), 0.0f);
    for (int i = 6000; i < samples - 14000; ++i)
        out[size_t(i)] = 0.2f * float(std::sin(0.03 * i * (1 + seed)) * std::sin(0.0007 * i));
    return out;
}

void BM_SpeechWaveAssembleTrimNormalise10s(benchmark::State &state)
{
    const std::vector<float> a = speechAudioBenchChunk(80000, 1);
    const std::vector<float> b = speechAudioBenchChunk(80000, 2);
    const std::vector<float> c = speechAudioBenchChunk(80000, 3);
    for (auto _ : state) {
        std::vector<std::span<const float>> chunks = {vrek::SpeechAudio::trimSamples(a), vrek::SpeechAudio::trimSamples(b),
                                                      vrek::SpeechAudio::trimSamples(c)};
        QByteArray wav = vrek::SpeechAudio::prepareForPlayback(vrek::SpeechAudio::writeWave(chunks));
        benchmark::DoNotOptimize(wav.constData());
    }
    state.counters["target_ms"] = 3;
}
BENCHMARK(BM_SpeechWaveAssembleTrimNormalise10s)->Unit(benchmark::kMillisecond);

} // namespace

#include "core/serial_worker.h"

#include <QEventLoop>

namespace {

// A job through the speech engine's own worker thread and its answer back on this
// thread, without any work in between:   < 1 ms
void BM_SerialWorkerRoundTrip(benchmark::State &state)
{
    core::SerialWorker worker(QStringLiteral("bench-worker"));
    for (auto _ : state) {
        bool done = false;
        QEventLoop loop;
        auto body = [](core::SerialWorker *w, bool *done, QEventLoop *loop) -> QCoro::Task<> {
            auto job = w->run<int>([] { return 1; });
            co_await std::move(job);
            *done = true;
            loop->quit();
        }(&worker, &done, &loop);
        if (!done) loop.exec();
    }
    state.counters["target_ms"] = 1;
}
BENCHMARK(BM_SerialWorkerRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
