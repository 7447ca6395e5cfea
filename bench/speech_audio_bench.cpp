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
