/*
 * Parses WAV bytes, trims silence at both ends, evens out loudness and builds a WAV from float
 * samples. readWave locates the chunks for duration, trimBoundarySilence and normalize, which
 * index the byte array by the offsets it returns, so its bounds checks cover their reads too. The
 * byte and float trimmers share one range search and differ in how they judge a sample silent.
 * Trimming comes before normalizing in prepareForPlayback, so cut silence does not lower the RMS
 * that sets the gain.
 */
#include "vrek_onnxruntime/speech_audio.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vrek {

namespace {

quint32 speechU32(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 speechU16(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// Round half away from zero without the library call or a branch on the sign (the hot
// loops of a 10 s WAV). `x` is already within the 16-bit range.
inline qint16 speechRoundHalfAway(double x)
{
    // The cast to int truncates toward zero, so adding a half with the sign of x turns 2.5 into 3
    // and -2.5 into -3.
    return qint16(int(x + std::copysign(0.5, x)));
}

bool speechTagIs(const QByteArray &bytes, qint64 at, const char *tag)
{
    return std::memcmp(bytes.constData() + at, tag, 4) == 0;
}

} // namespace

std::optional<SpeechAudio::WaveLayout> SpeechAudio::readWave(const QByteArray &bytes)
{
    const qint64 size = bytes.size();
    if (size < 44 || !speechTagIs(bytes, 0, "RIFF") || !speechTagIs(bytes, 8, "WAVE")) return std::nullopt;
    WaveLayout layout;
    bool sawFormat = false;
    bool sawData = false;
    qint64 at = 12;
    while (size - at >= 8) {
        const qint64 chunkSize = speechU32(bytes, at + 4);
        const qint64 body = at + 8;
        if (body + chunkSize > size) return std::nullopt;
        // The fields read here end at byte 16 of the body, so a shorter chunk is skipped like an
        // unknown one.
        if (speechTagIs(bytes, at, "fmt ") && chunkSize >= 16) {
            layout.format = speechU16(bytes, body);
            layout.channels = speechU16(bytes, body + 2);
            layout.sampleRate = speechU32(bytes, body + 4);
            layout.byteRate = speechU32(bytes, body + 8);
            layout.bitsPerSample = speechU16(bytes, body + 14);
            sawFormat = true;
        } else if (speechTagIs(bytes, at, "data")) {
            layout.dataOffset = body;
            layout.dataLength = chunkSize;
            sawData = true;
        }
        // Chunks are padded to an even length: a 5-byte chunk advances by 6. If the last pad byte
        // is absent, `at` passes size by one and the signed loop test goes negative, which ends
        // the loop.
        at = body + chunkSize + (chunkSize & 1);
    }
    if (!sawFormat || !sawData) return std::nullopt;
    return layout;
}

std::optional<qint64> SpeechAudio::duration(const QByteArray &bytes)
{
    const auto layout = readWave(bytes);
    if (!layout || layout->format != 1 || layout->byteRate <= 0 || layout->dataLength == 0) return std::nullopt;
    // Multiplying first keeps the fraction: 12,000 bytes at 48,000 bytes per second give 250,000.
    // dataLength comes from a 32-bit field, so the product fits in 64 bits.
    return layout->dataLength * 1000000 / layout->byteRate;
}

namespace {

// The kept range for any silence test; a template so the per-sample test inlines.
template<typename Silent>
SpeechAudio::Range speechBoundaryRange(qint64 count, qint64 sampleRate, const Silent &isSilent)
{
    qint64 first = 0;
    while (first < count && isSilent(first)) ++first;
    if (first >= count) return {0, count};
    qint64 last = first;
    for (qint64 i = count - 1; i > first; --i)
        if (!isSilent(i)) {
            last = i;
            break;
        }
    const double rate = double(sampleRate);
    // The threshold is larger than what is kept, so short pauses stay whole. At 24,000 Hz, first =
    // 5000 exceeds 3840 and start becomes 5000 - 1920 = 3080, while first = 3000 leaves start at
    // 0.
    const qint64 start = double(first) > 0.16 * rate ? qint64(std::floor(double(first) - 0.08 * rate)) : 0;
    qint64 end = count;
    // `end` is exclusive, hence the + 1. At 24,000 Hz with count 70,000 and last 50,000, the
    // 19,999 silent samples exceed 10,800, so end is 50,000 + 5280 + 1 = 55,281.
    if (double(count - last - 1) > 0.45 * rate) end = std::min(count, last + qint64(std::ceil(0.22 * rate)) + 1);
    return {start, end};
}

} // namespace

SpeechAudio::Range SpeechAudio::boundaryRange(qint64 count, qint64 sampleRate,
                                              const std::function<bool(qint64 index)> &isSilent)
{
    return speechBoundaryRange(count, sampleRate, isSilent);
}

std::span<const float> SpeechAudio::trimSamples(std::span<const float> samples)
{
    // The float form of the limit 32 used on 16-bit samples, since writeWave scales by 32,767.
    const float threshold = 32.0f / 32767.0f;
    const Range range = speechBoundaryRange(qint64(samples.size()), kSampleRate, [&samples, threshold](qint64 i) {
        return std::fabs(samples[size_t(i)]) < threshold; // NaN compares false: not silent
    });
    if (range.start == 0 && range.end == qint64(samples.size())) return samples;
    // The result points into the caller's samples, which must outlive it.
    return samples.subspan(size_t(range.start), size_t(range.end - range.start));
}

QByteArray SpeechAudio::trimBoundarySilence(const QByteArray &bytes)
{
    const auto layout = readWave(bytes);
    // With one channel a sample index is also a time step, which the range search relies on; an
    // even data length means whole samples and no pad byte.
    if (!layout || layout->format != 1 || layout->channels != 1 || layout->bitsPerSample != 16 || layout->sampleRate < 1 ||
        (layout->dataLength & 1))
        return bytes;
    const qint64 count = layout->dataLength / 2;
    const char *data = bytes.constData() + layout->dataOffset;
    const Range range = speechBoundaryRange(count, layout->sampleRate, [data](qint64 i) {
        return std::abs(int(qFromLittleEndian<qint16>(data + i * 2))) < 32;
    });
    if (range.start == 0 && range.end == count) return bytes;
    const qint64 dataEnd = layout->dataOffset + layout->dataLength;
    QByteArray out;
    out.reserve(bytes.size() - (count - (range.end - range.start)) * 2);
    out.append(bytes.constData(), layout->dataOffset);
    out.append(data + range.start * 2, (range.end - range.start) * 2);
    out.append(bytes.constData() + dataEnd, bytes.size() - dataEnd);
    // Both size fields must follow the cut: the RIFF size at byte 4, which leaves out the first 8
    // bytes, and the data size in the 4 bytes just before the samples.
    qToLittleEndian<quint32>(quint32(out.size() - 8), out.data() + 4);
    qToLittleEndian<quint32>(quint32((range.end - range.start) * 2), out.data() + layout->dataOffset - 4);
    return out;
}

QByteArray SpeechAudio::normalize(const QByteArray &bytes)
{
    const auto layout = readWave(bytes);
    if (!layout || layout->format != 1 || layout->bitsPerSample != 16 || layout->dataLength < 2 || (layout->dataLength & 1))
        return bytes;
    const qint64 count = layout->dataLength / 2;
    const char *data = bytes.constData() + layout->dataOffset;
    int peak = 0;
    quint64 energy = 0; // exact: 2^30 per sample leaves room for 2^34 samples
    for (qint64 i = 0; i < count; ++i) {
        const int sample = qFromLittleEndian<qint16>(data + i * 2);
        peak = std::max(peak, std::abs(sample));
        energy += quint64(qint64(sample) * sample);
    }
    // Pure silence has no RMS or peak to divide by.
    if (peak == 0 || energy == 0) return bytes;
    const double rms = std::sqrt(double(energy) / double(count));
    // The smallest limit wins, and it can be below 1 for loud input. With an RMS of 1638.4 and a
    // peak of 20,000 the candidates are 2.0, about 1.458 and 4.0, so the peak decides.
    const double gain = std::min({0.1 / (rms / 32768.0), 29162.63 / double(peak), 4.0});
    if (std::fabs(gain - 1.0) < 0.001) return bytes;
    QByteArray out = bytes; // a copy: the input is never changed
    char *target = out.data() + layout->dataOffset;
    for (qint64 i = 0; i < count; ++i) {
        const double scaled = double(qFromLittleEndian<qint16>(data + i * 2)) * gain;
        qToLittleEndian<qint16>(speechRoundHalfAway(std::min(std::max(scaled, -32768.0), 32767.0)), target + i * 2);
    }
    return out;
}

QByteArray SpeechAudio::writeWave(const std::vector<std::span<const float>> &chunks)
{
    qint64 total = 0;
    for (const auto &chunk : chunks) total += qint64(chunk.size());
    const qint64 dataSize = total * 2;
    // Can start uninitialized because the 44 header bytes and two bytes per sample fill it
    // completely.
    QByteArray out(44 + dataSize, Qt::Uninitialized);
    char *p = out.data();
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(quint32(36 + dataSize), p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint32>(kSampleRate, p + 24);
    qToLittleEndian<quint32>(kSampleRate * 2, p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(dataSize), p + 40);
    char *sample = p + 44;
    for (const auto &chunk : chunks)
        for (const float value : chunk) {
            const double clamped = value != value ? 1.0 : std::clamp(double(value), -1.0, 1.0); // NaN as 1
            qToLittleEndian<qint16>(speechRoundHalfAway(clamped * 32767.0), sample);
            sample += 2;
        }
    return out;
}

} // namespace vrek
