// Header reading, budgets and bounding boxes on generated pictures.

#include "image_fixtures.h"

#include "await.h"
#include "test_env.h"
#include "utils/image/image_compress_util.h"
#include "utils/image/image_header_reader.h"

#include <gtest/gtest.h>

using namespace imagefixtures;

namespace {

// A row whose `expected` is empty demands that the reader return nothing. That differs from
// metadata of 0 × 0, which says the format was recognised but its size could not be read. `name`
// only labels failures.
struct ImageHeaderCase {
    const char *name;
    QByteArray bytes;
    std::optional<ImageFileMetadata> expected;
};

// `w` and `h` are the sides as stored in the file, before any turn. The default orientation of 1
// is also what a row expects when the EXIF value is absent or ignored.
ImageFileMetadata headerMeta(ImageFileFormat f, qint64 w, qint64 h, int orientation = 1)
{
    return {.format = f, .storedWidth = w, .storedHeight = h, .orientation = orientation};
}

// The EXIF segment stands before the frame header, so the reader has to remember the orientation
// until it finds the size in a later segment.
QByteArray exifHeaderJpeg(int width, int height, const ExifParams &exif)
{
    return jpegHeader({segment(0xE1, exifPayload(exif)), segment(0xC0, sofPayload(width, height))});
}

} // namespace

TEST(ImageHeader, ReadsEveryFormatAndItsPitfalls)
{
    QByteArray vp8NoStartCode = webp(40, 30);
    // The edits by offset below hold only if the first chunk directly after the 12-byte RIFF
    // header is the plain lossy one. An encoder that wrote an extended file would put other data
    // at byte 23, so the chunk name is checked first.
    ASSERT_EQ(vp8NoStartCode.mid(12, 4), QByteArray("VP8 "));
    // Twelve bytes of RIFF header, eight of chunk header and three of frame tag put the first byte
    // of the VP8 start code at offset 23.
    vp8NoStartCode[23] = 0;
    QByteArray unknownChunk = webp(40, 30);
    // The new name has the same four bytes of length, so the container and its sizes stay valid
    // and nothing but the chunk type is unknown.
    unknownChunk.replace(12, 4, "ABCD");
    QByteArray vp8lBadSignature = webp(40, 30, true);
    ASSERT_EQ(vp8lBadSignature.mid(12, 4), QByteArray("VP8L"));
    // A VP8L payload begins at 12 + 8 = 20 with its signature byte. Clearing it leaves the size
    // bits behind it intact, so the reader must refuse them because of the signature alone.
    vp8lBadSignature[20] = 0;
    // Two frame headers: the later one counts.
    const QByteArray twoFrames = jpegHeader({segment(0xC0, sofPayload(10, 20)), segment(0xC2, sofPayload(640, 480))});
    // A DHT (C4) segment is not a frame header even though it sits in the C0…CF range.
    const QByteArray dhtOnly = jpegHeader({segment(0xC4, sofPayload(99, 99))});
    // Fill bytes before a marker are skipped.
    QByteArray filled = jpegHeader({});
    // Offset 2 is right after the start-of-image marker. Two extra FF bytes precede the real
    // marker FF C0, and the length 000B is 11: two bytes for the length itself and nine for the
    // payload.
    filled.insert(2, QByteArray::fromHex("FFFFFFC0") + QByteArray::fromHex("000B") + sofPayload(12, 34));
    // A frame header beyond a start of scan is never reached.
    const QByteArray afterScan = jpegHeader({segment(0xDA, QByteArray(6, 0)), segment(0xC0, sofPayload(5, 5))});

    // The truncated rows each stop one byte before the size fields end: PNG needs bytes 16 to 23,
    // GIF 6 to 9 and lossy WebP 26 to 29. In the EXIF rows a bad directory, type or count costs
    // only the orientation, not the size. The offset 0xFFFFFFF0 lies so near the 32-bit limit that
    // adding 16 to it in 32 bits would wrap to 0.
    const QList<ImageHeaderCase> cases = {
        {"jpeg", jpeg(64, 48), headerMeta(ImageFileFormat::jpeg, 64, 48)},
        {"exif 6 turns 4000x3000", exifHeaderJpeg(4000, 3000, {.orientation = 6}), headerMeta(ImageFileFormat::jpeg, 4000, 3000, 6)},
        {"exif 3 big-endian", exifHeaderJpeg(400, 300, {.orientation = 3, .littleEndian = false}),
         headerMeta(ImageFileFormat::jpeg, 400, 300, 3)},
        {"exif orientation 0 ignored", exifHeaderJpeg(400, 300, {.orientation = 0}), headerMeta(ImageFileFormat::jpeg, 400, 300)},
        {"exif orientation 9 ignored", exifHeaderJpeg(400, 300, {.orientation = 9}), headerMeta(ImageFileFormat::jpeg, 400, 300)},
        {"exif directory past the end", exifHeaderJpeg(400, 300, {.orientation = 6, .directoryOffset = 0xFFFFFFF0}),
         headerMeta(ImageFileFormat::jpeg, 400, 300)},
        {"exif huge entry count", exifHeaderJpeg(400, 300, {.orientation = 8, .entryCount = 0xFFFF}),
         headerMeta(ImageFileFormat::jpeg, 400, 300, 8)},
        {"exif wrong type", exifHeaderJpeg(400, 300, {.orientation = 6, .type = 4}), headerMeta(ImageFileFormat::jpeg, 400, 300)},
        {"exif zero count", exifHeaderJpeg(400, 300, {.orientation = 6, .count = 0}), headerMeta(ImageFileFormat::jpeg, 400, 300)},
        {"two frame headers", twoFrames, headerMeta(ImageFileFormat::jpeg, 640, 480)},
        {"fill bytes", filled, headerMeta(ImageFileFormat::jpeg, 12, 34)},
        {"no frame header", dhtOnly, std::nullopt},
        {"frame after scan", afterScan, std::nullopt},
        {"png", png(1000, 30), headerMeta(ImageFileFormat::png, 1000, 30)},
        {"gif", gif(7, 5), headerMeta(ImageFileFormat::gif, 7, 5)},
        {"webp lossy", webp(40, 30), headerMeta(ImageFileFormat::webp, 40, 30)},
        {"webp lossless", webp(40, 30, true), headerMeta(ImageFileFormat::webp, 40, 30)},
        {"webp extended", encode(picture(33, 17, 1, true), "webp", 50), headerMeta(ImageFileFormat::webp, 33, 17)},
        {"webp unknown chunk", unknownChunk, headerMeta(ImageFileFormat::webp, 0, 0)},
        {"webp vp8 without start code", vp8NoStartCode, headerMeta(ImageFileFormat::webp, 0, 0)},
        {"webp vp8l bad signature", vp8lBadSignature, headerMeta(ImageFileFormat::webp, 0, 0)},
        {"bmp", bmp(10, 10), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
        {"png too short", png(10, 10).left(23), std::nullopt},
        {"gif too short", gif(10, 10).left(9), std::nullopt},
        {"webp too short", webp(10, 10).left(29), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = ImageCompressUtil::readImageMetadata(c.bytes);
        // This has to be an ASSERT: when one side is empty and the other is not, the dereference
        // of `expected` below would be invalid. The first such mismatch therefore ends the test
        // and later rows do not run.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
    // The table compares metadata with metadata; this checks the size derived from it. Orientation
    // 6 is a quarter turn, so 4000 × 3000 as stored is reported as 3000 × 4000.
    const auto turned = ImageCompressUtil::readImageMetadata(exifHeaderJpeg(4000, 3000, {.orientation = 6}));
    EXPECT_EQ(turned->size(), (ImagePixelSize{3000, 4000}));
}

TEST(ImageHeader, DerivedValuesAndNames)
{
    // `width` and `height` are the sides as displayed, after the orientation is applied, and may
    // be swapped against the stored ones inside `m`.
    struct Case {
        ImageFileMetadata m;
        qint64 width;
        qint64 height;
        bool isLong;
    };
    // Long means height over width of at least 4, measured on the displayed sides. Orientation 5
    // swaps 2000 × 500 into 500 × 2000, which gives 4.0, while orientation 4 keeps the sides and
    // gives 0.25. An unread size of 0 × 0 must not count as long.
    const QList<Case> cases = {
        {headerMeta(ImageFileFormat::jpeg, 500, 2000), 500, 2000, true},   // exactly 4.0
        {headerMeta(ImageFileFormat::png, 1000, 3000), 1000, 3000, false}, // 3.0
        {headerMeta(ImageFileFormat::jpeg, 2000, 500, 5), 500, 2000, true},
        {headerMeta(ImageFileFormat::jpeg, 2000, 500, 4), 2000, 500, false},
        {headerMeta(ImageFileFormat::webp, 0, 0), 0, 0, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.m.width(), c.width);
        EXPECT_EQ(c.m.height(), c.height);
        EXPECT_EQ(c.m.isLongImage(), c.isLong);
    }
    EXPECT_EQ(imageFileFormatText(ImageFileFormat::webp), QStringLiteral("ImageFileFormat.webp"));
    EXPECT_EQ(imageFileFormatExtension(ImageFileFormat::jpeg), QStringLiteral("jpg"));
    // An unknown format still yields a usable extension and shares `jpg` with JPEG, so the
    // extension cannot be mapped back to the format.
    EXPECT_EQ(imageFileFormatExtension(ImageFileFormat::unknown), QStringLiteral("jpg"));
    EXPECT_EQ(imageFileFormatExtension(ImageFileFormat::gif), QStringLiteral("gif"));
}

TEST(ImageHeader, BudgetsAndBoundingBoxes)
{
    struct Budget {
        ImagePixelSize size;
        bool editor;
        bool compression;
    };
    // Two limits apply together, one on the pixel count and one on each side, and both are
    // inclusive. 16385 × 100 is a mere 1,638,500 pixels and fails on its side alone. A zero or
    // negative side is outside both budgets even though its product is small.
    const QList<Budget> budgets = {
        {{6000, 4000}, true, true},     // 24,000,000 exactly
        {{6001, 4000}, false, true},
        {{8000, 6000}, false, true},    // 48,000,000 exactly
        {{8001, 6000}, false, false},
        {{16384, 100}, true, true},
        {{16385, 100}, false, false},
        {{0, 100}, false, false},
        {{100, -1}, false, false},
    };
    for (const auto &b : budgets) {
        EXPECT_EQ(ImageCompressUtil::isWithinDesktopEditorBudget(b.size), b.editor) << b.size.width << "x" << b.size.height;
        EXPECT_EQ(ImageCompressUtil::isWithinDesktopCompressionBudget(b.size), b.compression)
            << b.size.width << "x" << b.size.height;
    }

    // An empty maximum leaves that direction unbounded. An empty `expected` means that no resizing
    // applies, either because the picture already fits or because its size is unusable.
    struct Bounds {
        std::optional<ImagePixelSize> size;
        std::optional<qint64> maxWidth;
        std::optional<qint64> maxHeight;
        std::optional<ImagePixelSize> expected;
    };
    // The smaller of the two ratios scales both sides: 4000 × 3000 within 1600 gives 0.4 against
    // 0.533, hence 1600 × 1200. For 31000 × 1000 the ratio 30000 / 31000 turns 1000 into 967.7,
    // rounded to 968. A maximum of 0 acts as no bound, and a picture that fits is not enlarged.
    const QList<Bounds> bounds = {
        {ImagePixelSize{4000, 3000}, 1600, 1600, ImagePixelSize{1600, 1200}},
        {ImagePixelSize{1000, 800}, 1600, 1600, std::nullopt},
        {ImagePixelSize{31000, 1000}, 30000, 30000, ImagePixelSize{30000, 968}},
        {ImagePixelSize{30000, 1000}, 30000, 30000, std::nullopt},
        {ImagePixelSize{3000, 1}, 1000, std::nullopt, ImagePixelSize{1000, 1}}, // never below 1
        {ImagePixelSize{1000, 4000}, std::nullopt, 1000, ImagePixelSize{250, 1000}},
        {ImagePixelSize{1000, 4000}, 0, 0, std::nullopt},
        {ImagePixelSize{3, 3}, 2, 2, ImagePixelSize{2, 2}}, // 2.0 exactly
        {ImagePixelSize{5, 3}, 2, std::nullopt, ImagePixelSize{2, 1}}, // 1.2 rounds down
        {ImagePixelSize{5, 5}, 3, std::nullopt, ImagePixelSize{3, 3}},
        {ImagePixelSize{4, 5}, 2, std::nullopt, ImagePixelSize{2, 3}}, // 2.5 rounds away from zero
        {std::nullopt, 10, 10, std::nullopt},
        {ImagePixelSize{0, 10}, 1, 1, std::nullopt},
    };
    for (const auto &b : bounds) {
        const auto got = ImageCompressUtil::targetSizeForMaxBounds(b.size, b.maxWidth, b.maxHeight);
        ASSERT_EQ(got.has_value(), b.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *b.expected) << got->width << "x" << got->height;
        }
    }
}

TEST(ImageHeader, FileMetadataReadsTheFirstMebibyteOnly)
{
    const QString dir = testenv::testRoot() + QStringLiteral("/pictures");
    const QByteArray small = jpeg(64, 48);
    // Twenty APP2 segments of 64 KiB push the frame header past the first MiB.
    QList<QByteArray> padding;
    // A segment's 16-bit length counts its own two bytes, so 65533 is the largest payload
    // possible. With the marker each segment takes 65537 bytes, and twenty make 1,310,740, beyond
    // 1,048,576.
    for (int k = 0; k < 20; ++k) padding << segment(0xE2, QByteArray(65533, char(k)));
    const QByteArray pushed = withSegmentsAfterSoi(small, padding);
    // Were the read limit ever raised above this size, the check on the far file would no longer
    // test the limit; this line makes that visible.
    ASSERT_GT(pushed.size(), ImageCompressUtil::kHeaderReadLimit);

    EXPECT_TRUE(ImageCompressUtil::readImageMetadata(pushed).has_value()); // the whole data has it
    const QString far = writeFile(dir + QStringLiteral("/far.jpg"), pushed);
    // The same bytes were readable in memory just above, so an empty result here comes from the
    // limit on what is read from disk.
    EXPECT_FALSE(testenv::await(ImageCompressUtil::readImageFileMetadata(far)).has_value());
    const QString near = writeFile(dir + QStringLiteral("/near.jpg"), small);
    EXPECT_EQ(testenv::await(ImageCompressUtil::readImageFileMetadata(near)), headerMeta(ImageFileFormat::jpeg, 64, 48));
    const QString empty = writeFile(dir + QStringLiteral("/empty.jpg"), QByteArray());
    // An empty path, a missing file, an empty file and a directory all end in an empty result that
    // can be awaited, not in an exception.
    for (const QString &path : {QString(), dir + QStringLiteral("/missing.jpg"), empty, dir})
        EXPECT_FALSE(testenv::await(ImageCompressUtil::readImageFileMetadata(path)).has_value()) << path.toStdString();
}

TEST(ImageHeader, SizeFallsBackToDecoding)
{
    // The table above shows that BMP yields no metadata, so this size can only come from the
    // decoder.
    EXPECT_EQ(ImageCompressUtil::readImageSize(bmp(13, 7)), (ImagePixelSize{13, 7}));
    EXPECT_EQ(ImageCompressUtil::readImageSize(png(5, 9)), (ImagePixelSize{5, 9}));
    EXPECT_FALSE(ImageCompressUtil::readImageSize(QByteArray()).has_value());
    EXPECT_FALSE(ImageCompressUtil::readImageSize(QByteArray("not a picture at all")).has_value());
}
