// The WAV operations of synthesised speech on WAVs built here, byte by byte.

#include "vrek_onnxruntime/speech_audio.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using vrek::SpeechAudio;

// Writes the bytes in file order whatever the byte order of the host.
QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le16(quint16 v)
{
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}

// A mono 16-bit WAV; `extraBefore` goes between the format and the data chunk.
QByteArray wav(const std::vector<qint16> &samples, int rate = 24000, const QByteArray &extraBefore = {},
               const QByteArray &after = {})
{
    QByteArray data;
    for (const qint16 s : samples) data += le16(quint16(s));
    // The format chunk is 16 bytes: PCM, one channel, the rate, the bytes per second, 2 bytes per
    // frame and 16 bits. Without `extraBefore` the samples start at byte 44.
    QByteArray body = QByteArray("WAVEfmt ") + le32(16) + le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) +
                      le16(16) + extraBefore + "data" + le32(data.size()) + data + after;
    // The RIFF size counts everything after its own field, `after` included, so it is the file
    // size less 8.
    return "RIFF" + le32(body.size()) + body;
}

// The loud part alternates between -level and +level, starting with the negative one. Its rms and
// its peak both equal `level`, and with no leading silence sample 1 is positive, which the
// normalising test reads.
std::vector<qint16> speechWithSilence(int leading, int loud, int trailing, qint16 level = 8000)
{
    std::vector<qint16> out(size_t(leading), 0);
    for (int i = 0; i < loud; ++i) out.push_back(i % 2 ? level : qint16(-level));
    out.insert(out.end(), size_t(trailing), qint16(31)); // below the silence threshold
    return out;
}

// Only for waves that readWave() accepts, since the result is used without a check.
qint64 sampleCount(const QByteArray &bytes)
{
    return SpeechAudio::readWave(bytes)->dataLength / 2;
}

TEST(SpeechAudio, TrimsLongBoundarySilenceOnly)
{
    struct Case {
        double leadingSeconds;
        double trailingSeconds;
        int keptLeading;
        int keptTrailing;
    };
    // Short silence is kept whole and longer silence is cut to a fixed rest. At the start 0.16 s
    // (3840 samples) stays, while 0.2 s (4800) becomes 1920, or 0.08 s. At the end 0.45 s (10800)
    // stays, while 1 s becomes 5280, or 0.22 s.
    const Case cases[] = {
        {0.1, 0.0, 2400, 0}, {0.2, 0.0, 1920, 0}, {0.16, 0.0, 3840, 0}, {0.0, 0.4, 0, 9600},
        {0.0, 1.0, 0, 5280}, {0.0, 0.45, 0, 10800}, {1.0, 1.0, 1920, 5280},
    };
    for (const Case &c : cases) {
        // Rounded, because a product such as 0.16 * 24000 need not be exact in binary and a plain
        // cast could lose a sample.
        const int leading = int(std::lround(c.leadingSeconds * 24000));
        const int trailing = int(std::lround(c.trailingSeconds * 24000));
        const QByteArray input = wav(speechWithSilence(leading, 2000, trailing));
        const QByteArray trimmed = SpeechAudio::trimBoundarySilence(input);
        EXPECT_EQ(sampleCount(trimmed), c.keptLeading + 2000 + c.keptTrailing) << c.leadingSeconds << " " << c.trailingSeconds;
        EXPECT_EQ(qFromLittleEndian<quint32>(trimmed.constData() + 4), quint32(trimmed.size() - 8));
        // The addresses are compared, not the bytes: an implicitly shared QByteArray keeps its
        // buffer until something detaches it.
        if (c.keptLeading == leading && c.keptTrailing == trailing)
            EXPECT_EQ(trimmed.constData(), input.constData()) << "unchanged input is handed back";

        // The float path keeps the same range as a view of the same samples.
        std::vector<float> floats;
        for (const qint16 s : speechWithSilence(leading, 2000, trailing)) floats.push_back(float(s) / 32767.0f);
        const auto view = SpeechAudio::trimSamples(floats);
        EXPECT_EQ(qint64(view.size()), c.keptLeading + 2000 + c.keptTrailing);
        // The view starts inside the caller's buffer, without a copy. For 4800 leading samples
        // with 1920 kept it begins at sample 2880.
        EXPECT_EQ(view.data(), floats.data() + (leading - c.keptLeading));
    }
    // All silent: unchanged; a NaN sample is not silence.
    const QByteArray silent = wav(std::vector<qint16>(48000, 5));
    EXPECT_EQ(SpeechAudio::trimBoundarySilence(silent), silent);
    std::vector<float> withNan(30000, 0.0f);
    withNan[20000] = std::numeric_limits<float>::quiet_NaN();
    // The NaN at 20000 ends the leading silence, so 20000 - 1920 = 18080 samples go. The 9999
    // zeros after it are fewer than 10800 and stay.
    EXPECT_EQ(SpeechAudio::trimSamples(withNan).size(), size_t(30000 - 18080));
}

TEST(SpeechAudio, TrimKeepsTheChunksAroundTheData)
{
    const QByteArray list = QByteArray("LIST") + le32(3) + "abc" + QByteArray(1, '\0'); // odd size, one pad byte
    const QByteArray tail = QByteArray("note") + le32(2) + "zz";
    // The LIST chunk takes 12 bytes with its pad, which moves the samples from byte 44 to 56.
    // Trimming therefore has to find the data chunk and cannot assume a fixed header.
    const QByteArray input = wav(speechWithSilence(10000, 100, 0), 24000, list, tail);
    const QByteArray trimmed = SpeechAudio::trimBoundarySilence(input);
    ASSERT_EQ(sampleCount(trimmed), 1920 + 100);
    EXPECT_TRUE(trimmed.contains("LIST"));
    EXPECT_TRUE(trimmed.endsWith(tail));
    EXPECT_TRUE(SpeechAudio::readWave(trimmed).has_value());
}

TEST(SpeechAudio, NormalizesTowardsATenthOfFullScale)
{
    // All zero: unchanged.
    const QByteArray zero = wav(std::vector<qint16>(1000, 0));
    EXPECT_EQ(SpeechAudio::normalize(zero).constData(), zero.constData());
    // Quiet speech is raised, by at most four times.
    const QByteArray quiet = wav(speechWithSilence(0, 1000, 0, 100));
    // The rms is 100, so reaching about 3277 would take a gain of nearly 33. The limit of four
    // gives 400.
    const QByteArray raised = SpeechAudio::normalize(quiet);
    const auto layout = SpeechAudio::readWave(raised);
    EXPECT_EQ(qFromLittleEndian<qint16>(raised.constData() + layout->dataOffset + 2), 400);
    EXPECT_EQ(qFromLittleEndian<qint16>(quiet.constData() + layout->dataOffset + 2), 100) << "the input is not changed";
    // Full scale is lowered to the peak limit.
    std::vector<qint16> spike = speechWithSilence(0, 1000, 0, 500);
    // The rms is now about 1150, which alone would ask for a gain near 2.8 and push the peak far
    // past full scale. The peak limit decides instead: 0.89 * 32767 = 29162.6, and the bounds
    // below allow either rounding.
    spike[1] = 32767; // a full-scale peak in otherwise quiet speech
    const QByteArray loud = wav(spike);
    const QByteArray lowered = SpeechAudio::normalize(loud);
    // The offset from the quiet wave still fits, because both headers have the same layout.
    const qint16 peak = qFromLittleEndian<qint16>(lowered.constData() + layout->dataOffset + 2);
    EXPECT_LE(peak, 29163);
    EXPECT_GE(peak, 29162);
    // At the target already (rms 3277 with a peak under the limit): unchanged.
    const QByteArray atTarget = wav(speechWithSilence(0, 1000, 0, 3277));
    EXPECT_EQ(SpeechAudio::normalize(atTarget).constData(), atTarget.constData());
}

TEST(SpeechAudio, ReadsOnlyWellFormedWaves)
{
    const QByteArray good = wav(std::vector<qint16>(24000, 1));
    // Durations are in microseconds: 24000 samples at 24000 Hz make 1000000.
    EXPECT_EQ(SpeechAudio::duration(good), std::optional<qint64>(1000000));
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    QByteArray truncated = good;
    truncated.chop(2);
    QByteArray hugeChunk = wav({1, 2, 3});
    // Added to an offset of 20 in 32 bits, this size would wrap round to 19, so the bounds test
    // must not overflow.
    hugeChunk.replace(16, 4, le32(0xFFFFFFFFu)); // the format chunk claims 4 GiB
    QByteArray noRiff = good;
    noRiff.replace(0, 4, "RIFX");
    // The case without a data chunk is 48 bytes long, more than the 44 of a plain header, so it is
    // the search for the chunk that fails and not a minimum length.
    const Case bad[] = {
        {"data runs past the end", truncated},
        {"0xFFFFFFFF chunk size", hugeChunk},
        {"not RIFF", noRiff},
        {"too short", good.left(43)},
        {"no data chunk", QByteArray("RIFF") + le32(40) + "WAVEfmt " + le32(16) + QByteArray(16, '\1') + "junk" + le32(4) + "abcd"},
        {"no samples", wav({})},
    };
    // A wave that cannot be read has no duration, and both editing functions return its bytes as
    // they came.
    for (const Case &c : bad) {
        EXPECT_EQ(SpeechAudio::duration(c.bytes), std::nullopt) << c.what;
        EXPECT_EQ(SpeechAudio::trimBoundarySilence(c.bytes), c.bytes) << c.what;
        EXPECT_EQ(SpeechAudio::normalize(c.bytes), c.bytes) << c.what;
    }
    // An odd-sized chunk before the data is skipped with its pad byte.
    const QByteArray padded = wav({1, 2}, 24000, QByteArray("odd ") + le32(1) + "x" + QByteArray(1, '\0'));
    ASSERT_TRUE(SpeechAudio::readWave(padded).has_value());
    EXPECT_EQ(SpeechAudio::readWave(padded)->dataLength, 4);
}

TEST(SpeechAudio, WritesChunksBackToBackAsOneWave)
{
    const std::vector<float> a = {0.0f, 0.5f, -0.5f};
    const std::vector<float> b = {2.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()};
    const std::vector<float> c = {-0.25f};
    // Samples are clamped to -1..1, scaled by 32767 and rounded: 0.5 gives 16383.5 and so 16384,
    // and -2.0 gives -32767, not -32768. A NaN comes out as 32767.
    const QByteArray out = SpeechAudio::writeWave({a, b, c});
    ASSERT_EQ(out.size(), 44 + 2 * 7);
    // Integer division: 7 samples last 291.67 microseconds and are reported as 291.
    EXPECT_EQ(SpeechAudio::duration(out), std::optional<qint64>(7 * 1000000 / 24000));
    const auto layout = SpeechAudio::readWave(out);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->sampleRate, 24000);
    EXPECT_EQ(layout->byteRate, 48000);
    std::vector<qint16> samples;
    for (int i = 0; i < 7; ++i) samples.push_back(qFromLittleEndian<qint16>(out.constData() + 44 + i * 2));
    EXPECT_EQ(samples, (std::vector<qint16>{0, 16384, -16384, 32767, -32767, 32767, -8192}));
}

} // namespace
