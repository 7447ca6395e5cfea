// Seeded mutations of valid pictures through every reader of untrusted bytes: the
// header readers, the JPEG marker scan and repair, and validation. Nothing may crash
// or read outside the data (the suite also runs under AddressSanitizer), and the
// answers keep their invariants.

#include "image_fixtures.h"

#include "utils/format_error.h"
#include "utils/image/image_compress_util.h"
#include "utils/image/image_validation_util.h"
#include "utils/image/jpeg_integrity_util.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace imagefixtures;

namespace {

// Decoders complain loudly about damaged data; the complaints are the point here.
class QuietImageDecoders {
public:
    // The message handler is global to the process, so Qt messages from any code are dropped while
    // this object lives. The old handler is kept for the destructor.
    QuietImageDecoders() { m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {}); }
    // Runs on every way out of a test, including the early return of a failed ASSERT, so later
    // tests get their messages back.
    ~QuietImageDecoders() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous;
};

struct FuzzCounts {
    int inputs = 0;
    int repaired = 0;
    int valid = 0;
};

// Passes one input through each reader. FormatError is an accepted answer from the two marker
// functions only; anything thrown by the metadata reader or the validation escapes and fails the
// test.
void fuzzAllReaders(const QByteArray &bytes, FuzzCounts &counts)
{
    ++counts.inputs;
    if (const auto m = ImageCompressUtil::readImageMetadata(bytes)) {
        EXPECT_GE(m->storedWidth, 0);
        EXPECT_GE(m->storedHeight, 0);
        EXPECT_GE(m->orientation, 1);
        EXPECT_LE(m->orientation, 8);
    }
    try {
        // The answer is ignored, since damaged input has no expected one; the call only has to
        // return or throw FormatError.
        JpegIntegrityUtil::hasEndMarker(bytes);
    } catch (const FormatError &) {
    }
    try {
        const QByteArray out = JpegIntegrityUtil::repairBytesNow(bytes);
        // A result sharing the input's buffer means nothing was changed. A new buffer may differ
        // only by an appended end marker: both bytes, or D9 alone, which completes a marker when
        // the data ends in 0xFF.
        if (!out.isSharedWith(bytes)) {
            ++counts.repaired;
            EXPECT_TRUE(out == bytes + QByteArray::fromHex("FFD9") || out == bytes + QByteArray::fromHex("D9"));
        }
    } catch (const FormatError &) {
    }
    if (ImageValidationUtil::validateNow(bytes)) ++counts.valid;
}

// Overwrites in place and never grows the array, so at + 1 must be a valid index. Writing detaches
// the copy, which leaves the base it came from intact.
void setBe16(QByteArray &b, qsizetype at, quint32 v)
{
    b[at] = char((v >> 8) & 0xFF);
    b[at + 1] = char(v & 0xFF);
}

void setBe32(QByteArray &b, qsizetype at, quint32 v)
{
    setBe16(b, at, v >> 16);
    setBe16(b, at + 2, v & 0xFFFF);
}

// RIFF stores sizes low byte first: 0xFFFF becomes FF FF 00 00.
void setLe32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int k = 0; k < 4; ++k) b[at + k] = char((v >> (8 * k)) & 0xFF);
}

// Every segment length field of a JPEG (up to the scan).
QList<qsizetype> jpegLengthFields(const QByteArray &jpeg)
{
    QList<qsizetype> at;
    qsizetype i = 2;
    while (i + 4 <= jpeg.size() && uchar(jpeg[i]) == 0xFF) {
        at << i + 2;
        const uchar marker = uchar(jpeg[i + 1]);
        // The scan header's own length is already recorded; entropy-coded data follows it, with no
        // length fields to step along.
        if (marker == 0xDA) break;
        i += 2 + ((uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]));
    }
    return at;
}

// Every chunk length field of a PNG.
QList<qsizetype> pngLengthFields(const QByteArray &png)
{
    QList<qsizetype> at;
    // Skips the 8-byte PNG signature.
    qsizetype i = 8;
    while (i + 8 <= png.size()) {
        at << i;
        const quint32 length = (quint32(uchar(png[i])) << 24) | (uchar(png[i + 1]) << 16) | (uchar(png[i + 2]) << 8)
            | uchar(png[i + 3]);
        // The length covers the chunk data only; the 12 are length, type and CRC at 4 bytes each.
        // The 13-byte IHDR at 8 leads to the next chunk at 33.
        i += 12 + qsizetype(length);
    }
    return at;
}

// The pictures are tiny because one test runs every reader on every prefix of each base. The alpha
// channel gives the extended WebP its separate alpha data, and the JPEG's EXIF segment gives the
// metadata reader an orientation to parse.
QList<QPair<const char *, QByteArray>> fuzzBases()
{
    const QByteArray exifJpeg =
        withSegmentsAfterSoi(jpeg(24, 16, 90, 5), {segment(0xE1, exifPayload({.orientation = 6}))});
    return {
        {"png", png(24, 16)},
        {"gif", gif(12, 8, 2)},
        {"webp lossy", webp(24, 16)},
        {"webp lossless", webp(24, 16, true)},
        {"webp extended", encode(picture(24, 16, 3, true), "webp", 50)},
        {"jpeg", exifJpeg},
    };
}

} // namespace

TEST(ImageFuzz, TruncationAtEveryLength)
{
    QuietImageDecoders quiet;
    for (const auto &[name, base] : fuzzBases()) {
        SCOPED_TRACE(name);
        FuzzCounts counts;
        // n runs up to and including the full size, so the last input is the undamaged file.
        for (qsizetype n = 0; n <= base.size(); ++n) fuzzAllReaders(base.left(n), counts);
        EXPECT_GE(counts.valid, 1); // the whole file at least
    }
}

TEST(ImageFuzz, SeededBitFlips)
{
    QuietImageDecoders quiet;
    // A fixed seed repeats the same damage on each run. All bases draw from this one generator, so
    // changing a base's size or the number of rounds also changes the damage done to the bases
    // after it.
    QRandomGenerator random(20260105);
    for (const auto &[name, base] : fuzzBases()) {
        SCOPED_TRACE(name);
        FuzzCounts counts;
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes = base;
            const int flips = 1 + int(random.bounded(4));
            for (int f = 0; f < flips; ++f) {
                const qsizetype at = qsizetype(random.bounded(quint32(bytes.size())));
                // Flips one bit; hitting the same bit twice restores it, so a round can leave the
                // bytes unchanged.
                bytes[at] = char(uchar(bytes[at]) ^ (1u << random.bounded(8)));
            }
            fuzzAllReaders(bytes, counts);
            // The same damage, cut short at a random length.
            fuzzAllReaders(bytes.left(qsizetype(random.bounded(quint32(bytes.size())))), counts);
        }
        // 400 rounds with two inputs each, the flipped bytes and their shortened copy.
        EXPECT_EQ(counts.inputs, 800);
    }
}

TEST(ImageFuzz, LengthsCountsAndOffsets)
{
    QuietImageDecoders quiet;
    FuzzCounts counts;
    // 0 and 1 are below the smallest legal JPEG length, 2, as the field counts itself; 0xFFFF
    // points far past the end of this small file.
    const QList<quint32> lengths = {0, 1, 0xFFFF};

    const QByteArray jpegBase =
        withSegmentsAfterSoi(jpeg(24, 16, 90, 5), {segment(0xE1, exifPayload({.orientation = 3}))});
    for (const qsizetype at : jpegLengthFields(jpegBase)) {
        for (const quint32 v : lengths) {
            QByteArray bytes = jpegBase;
            setBe16(bytes, at, v);
            fuzzAllReaders(bytes, counts);
            // The cut comes after the field is set, because a late field may lie outside the first
            // half.
            fuzzAllReaders(bytes.left(bytes.size() / 2), counts);
        }
    }

    const QByteArray pngBase = png(24, 16);
    for (const qsizetype at : pngLengthFields(pngBase)) {
        // 0x7FFFFFFF is the largest length PNG allows; 0xFFFFFFFF turns negative if it is read as
        // a signed 32-bit number.
        for (const quint32 v : {0u, 1u, 0xFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            QByteArray bytes = pngBase;
            setBe32(bytes, at, v);
            fuzzAllReaders(bytes, counts);
        }
    }

    for (const QByteArray &webpBase : {webp(24, 16), webp(24, 16, true), encode(picture(24, 16, 3, true), "webp", 50)}) {
        for (const qsizetype at : {qsizetype(4), qsizetype(16)}) { // RIFF size, first chunk size
            for (const quint32 v : {0u, 1u, 0xFFFFu, 0xFFFFFFFFu}) {
                QByteArray bytes = webpBase;
                setLe32(bytes, at, v);
                fuzzAllReaders(bytes, counts);
            }
        }
    }

    const QByteArray gifBase = gif(12, 8, 2);
    // Offset 13 is where the palette starts, after the 6-byte signature and the 7-byte screen
    // descriptor. Everything from there to the trailer is overwritten one byte at a time.
    for (qsizetype at = 13; at < gifBase.size(); ++at) {
        for (const quint32 v : {0u, 1u, 0xFFu}) {
            QByteArray bytes = gifBase;
            bytes[at] = char(v);
            fuzzAllReaders(bytes, counts);
        }
    }

    // EXIF directories past the end, huge entry counts, orientations out of range.
    for (const quint32 offset : {0u, 7u, 8u, 30u, 0xFFFFu, 0x7FFFFFFFu, 0xFFFFFFF7u, 0xFFFFFFFFu}) {
        for (const quint16 entries : {quint16(0), quint16(1), quint16(0x7FFF), quint16(0xFFFF)}) {
            for (const int orientation : {0, 1, 6, 8, 9, 0xFFFF}) {
                for (const bool little : {true, false}) {
                    const QByteArray app1 = segment(0xE1, exifPayload({.orientation = orientation,
                                                                        .littleEndian = little,
                                                                        .directoryOffset = offset,
                                                                        .entryCount = entries}));
                    // The rest of the JPEG stays intact, so metadata must be found however broken
                    // the directory is.
                    const QByteArray bytes = withSegmentsAfterSoi(jpeg(16, 8), {app1});
                    const auto m = ImageCompressUtil::readImageMetadata(bytes);
                    ASSERT_TRUE(m.has_value());
                    // Only offset 8 reaches the directory that was written. A huge entry count
                    // does no harm, since the orientation is the first entry: offset 8, 0xFFFF
                    // entries and orientation 6 must give 6, while offset 30 or orientation 9 must
                    // fall back to 1.
                    const bool readable = offset == 8 && entries >= 1 && orientation >= 1 && orientation <= 8;
                    EXPECT_EQ(m->orientation, readable ? orientation : 1)
                        << offset << " " << entries << " " << orientation;
                    // The payload cut at every length inside the segment.
                    for (qsizetype cut = 4; cut < app1.size(); cut += 3) {
                        QByteArray shortApp = app1.left(cut);
                        // Makes the length match the shortened segment, so the EXIF data ends
                        // early while the JPEG structure stays consistent. A cut at 10 gives
                        // length 8 and leaves just the 6-byte Exif prefix.
                        setBe16(shortApp, 2, quint32(cut - 2));
                        fuzzAllReaders(withSegmentsAfterSoi(jpeg(16, 8), {shortApp}), counts);
                    }
                }
            }
        }
    }

    // APP segments chained past 1 MiB, the chain cut anywhere.
    QList<QByteArray> chain;
    // 65533 is the largest payload a segment can carry, making each one 65537 bytes and all 18
    // together 1179666, above 1048576. The 0xFF filling looks like marker prefixes to a reader
    // that strays into a payload.
    for (int k = 0; k < 18; ++k) chain << segment(0xE0 + (k % 16), QByteArray(65533, char(0xFF)));
    const QByteArray chained = withSegmentsAfterSoi(jpeg(16, 8), chain);
    fuzzAllReaders(chained, counts);
    fuzzAllReaders(chained.left(ImageCompressUtil::kHeaderReadLimit), counts);
    QRandomGenerator random(7);
    for (int k = 0; k < 20; ++k) fuzzAllReaders(chained.left(qsizetype(random.bounded(quint32(chained.size())))), counts);
    // Guards against the loops above running empty, for instance when a length-field list comes
    // back without entries.
    EXPECT_GT(counts.inputs, 1000);
}
