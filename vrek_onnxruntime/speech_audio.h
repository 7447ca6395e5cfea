#pragma once

// The WAV operations of synthesised speech: reading a WAV's layout, its play time,
// cutting long silence at both ends and evening out the loudness. Malformed input never
// fails: the transforms hand it back unchanged and the duration is absent. Stateless;
// any thread.

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vrek {

class SpeechAudio {
public:
    static constexpr int kSampleRate = 24000;

    struct WaveLayout {
        int format = 0;
        int channels = 0;
        qint64 sampleRate = 0;
        qint64 byteRate = 0;
        int bitsPerSample = 0;
        qint64 dataOffset = 0; // of the first sample
        qint64 dataLength = 0; // bytes of the "data" chunk
    };
    struct Range {
        qint64 start = 0;
        qint64 end = 0;
        bool operator==(const Range &) const = default;
    };

    // The layout of a RIFF/WAVE file, or nothing when it is not one (a chunk running past
    // the end included). Offsets are 64-bit: a 0xFFFFFFFF chunk size cannot wrap.
    static std::optional<WaveLayout> readWave(const QByteArray &bytes);
    // Play time in microseconds of a PCM WAV; nothing for anything else or no samples.
    static std::optional<qint64> duration(const QByteArray &bytes);
    // The samples to keep: long leading silence cut to 0.08 s, long trailing silence to
    // 0.22 s. Everything silent: all of it.
    static Range boundaryRange(qint64 count, qint64 sampleRate, const std::function<bool(qint64 index)> &isSilent);
    // Float samples at 24 kHz without long boundary silence: a view of the same samples.
    static std::span<const float> trimSamples(std::span<const float> samples);
    // A mono 16-bit WAV without long boundary silence (the input itself when nothing is cut).
    static QByteArray trimBoundarySilence(const QByteArray &bytes);
    // Loudness to an RMS of a tenth of full scale, the peak kept under 0.89 of it and the
    // gain under 4; the input itself when nothing changes.
    static QByteArray normalize(const QByteArray &bytes);
    static QByteArray prepareForPlayback(const QByteArray &bytes) { return normalize(trimBoundarySilence(bytes)); }
    // One mono 16-bit 24 kHz WAV of the chunks back to back (each sample clamped to
    // -1 … 1, NaN as 1, scaled by 32,767 and rounded half away from zero).
    static QByteArray writeWave(const std::vector<std::span<const float>> &chunks);
};

} // namespace vrek
