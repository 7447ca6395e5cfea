// Preparing a picked picture for upload: which pictures keep their bytes, which are
// re-encoded, which are refused, and what is left on disk.

#include "image_fixtures.h"

#include "await.h"
#include "test_env.h"
#include "utils/file_util.h"
#include "utils/image/image_compress_util.h"
#include "utils/hive_util.h"
#include "utils/image/image_decode.h"
#include "utils/image/image_validation_util.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace imagefixtures;

namespace {

// Sources go to a folder of their own, apart from `circle_images`, so that listing the prepared
// folder does not count them. The returned path is what the preparation receives.
QString pickedSource(const QString &name, const QByteArray &bytes)
{
    return writeFile(testenv::testRoot() + QStringLiteral("/picked/") + name, bytes);
}

// Turns success and refusal into one string, so a table column can hold either. `prepared` is
// written on success and stays as the caller left it on refusal. Exceptions other than
// `ImagePreparationError` pass through and fail the test.
QString preparationOutcome(const QString &path, PreparedImageFile *prepared = nullptr)
{
    try {
        PreparedImageFile p = testenv::await(
            ImageCompressUtil::preparePickedImageForUpload(path, QStringLiteral("circle"), QStringLiteral("circle_images")));
        if (prepared) *prepared = p;
        return QStringLiteral("ok");
    } catch (const ImagePreparationError &e) {
        return e.message();
    }
}

// A folder that was never created lists as empty too, so this works whether or not a preparation
// got as far as creating it.
QStringList leftInPreparedFolder()
{
    const QString dir = FileUtil::absolutePathFromSandBox(QStringLiteral("circle_images"), DirectoryType::temporary);
    return QDir(dir).entryList(QDir::Files);
}

} // namespace

TEST(ImagePreparation, KeepsReencodesOrRefuses)
{
    // The frame header lies beyond the first MiB: no metadata, so it is re-encoded.
    QList<QByteArray> padding;
    // Each segment takes 65537 bytes with its marker and length, so seventeen make 1,114,129, just
    // past the 1,048,576 bytes searched for a header.
    for (int k = 0; k < 17; ++k) padding << segment(0xE2, QByteArray(65533, char(k)));
    const QByteArray farHeader = withSegmentsAfterSoi(jpeg(120, 80), padding);
    QByteArray unknownWebp = webp(40, 30);
    unknownWebp.replace(12, 4, "ABCD");

    // `extension`, `fallback`, `sameBytes` and `size` are read only for rows whose outcome is
    // "ok"; refused rows fill them with blanks.
    struct Case {
        const char *name;
        QString file;
        QString outcome;
        QString extension;
        bool fallback;
        bool sameBytes;
        ImagePixelSize size;
    };
    // PNG, GIF, WebP and long JPEG keep their bytes; an ordinary JPEG, or a picture without
    // metadata that can still be decoded, becomes a new JPEG. The `pickedSource` calls run while
    // the list is built, so the source files exist before the first row is tried.
    const QList<Case> cases = {
        {"plain jpeg re-encoded", pickedSource("a.jpg", jpeg(640, 480, 100)), "ok", "jpg", false, false, {640, 480}},
        {"png kept", pickedSource("b.png", png(1000, 3000)), "ok", "png", false, true, {1000, 3000}},
        {"long jpeg kept", pickedSource("c.jpg", jpeg(500, 2000)), "ok", "jpg", false, true, {500, 2000}},
        {"gif kept", pickedSource("d.gif", gif(16, 12, 3)), "ok", "gif", false, true, {16, 12}},
        {"webp kept", pickedSource("e.webp", webp(64, 48)), "ok", "webp", false, true, {64, 48}},
        {"bmp re-encoded", pickedSource("f.bmp", bmp(50, 40)), "ok", "jpg", false, false, {50, 40}},
        {"frame header past 1 MiB re-encoded", pickedSource("g.jpg", farHeader), "ok", "jpg", false, false, {120, 80}},
        {"not a picture", pickedSource("h.bmp", QByteArray(500, 'x')), ImageCompressUtil::unrecognisedText(), "", false, false, {}},
        {"webp of unknown chunk kept but damaged", pickedSource("i.webp", unknownWebp), ImageCompressUtil::damagedText(), "", false, false, {}},
        {"empty", pickedSource("j.jpg", QByteArray()), ImageCompressUtil::readFailedText(), "", false, false, {}},
        {"missing", testenv::testRoot() + QStringLiteral("/picked/none.jpg"), ImageCompressUtil::readFailedText(), "", false, false, {}},
        {"no path", QString(), ImageCompressUtil::readFailedText(), "", false, false, {}},
        {"31000 wide", pickedSource("k.jpg", jpegHeader({segment(0xC0, sofPayload(31000, 1000))})),
         ImageCompressUtil::tooLargeText(), "", false, false, {}},
        {"png 31000 high", pickedSource("l.png", [] {
             QByteArray b = png(10, 10);
             // The PNG height is a big-endian number in bytes 20 to 23: 0x7918 is 30976 + 24 =
             // 31000. The header checksum is not renewed, so a decoder would reject the data.
             // Getting the "too large" text shows that the size is judged from the header before
             // anything is decoded.
             b[20] = 0; b[21] = 0; b[22] = char(0x79); b[23] = char(0x18); // 31000
             return b;
         }()),
         ImageCompressUtil::tooLargeText(), "", false, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PreparedImageFile prepared;
        ASSERT_EQ(preparationOutcome(c.file, &prepared), c.outcome);
        // For a refused row `prepared` still holds its defaults, so there is no file to look at.
        if (c.outcome != QStringLiteral("ok")) continue;
        const QFileInfo info(prepared.file);
        EXPECT_TRUE(info.isFile());
        // The suffix follows the bytes written, not the picked name: `f.bmp` ends up as a `jpg`.
        EXPECT_EQ(info.suffix(), c.extension);
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("circle_")));
        EXPECT_EQ(prepared.relativePath, QStringLiteral("circle_images/") + info.fileName());
        // The relative path has to lead back to the very same file through the sandbox lookup,
        // since both are handed out as the address of one copy.
        EXPECT_EQ(FileUtil::absolutePathFromSandBox(prepared.relativePath, DirectoryType::temporary), prepared.file);
        EXPECT_EQ(prepared.isUncompressedFallback, c.fallback);
        EXPECT_EQ(prepared.metadata.size(), c.size);
        // Compares two truths: whether the copy equals the source, and whether it was meant to. A
        // re-encoded row fails if its bytes come back unchanged.
        EXPECT_EQ(readFile(prepared.file) == readFile(c.file), c.sameBytes);
        // The copy is decoded again from disk, so a size that is right in the metadata but wrong
        // in the pixels would show up here.
        const auto valid = ImageValidationUtil::validateNow(readFile(prepared.file));
        ASSERT_TRUE(valid.has_value());
        EXPECT_EQ(QSize(valid->width, valid->height), QSize(c.size.width, c.size.height));
        // Successful copies are removed row by row, so whatever the folder still holds after the
        // loop was left by a refused attempt.
        QFile::remove(prepared.file);
    }
    // Failed attempts leave nothing behind.
    EXPECT_EQ(leftInPreparedFolder(), QStringList());
    // An empty relative path resolves to the temporary root itself. On it the group must have no
    // read bit and others neither read nor execute, so that other accounts cannot list the
    // pictures waiting there.
    const QString dir = FileUtil::absolutePathFromSandBox(QString(), DirectoryType::temporary);
    EXPECT_EQ(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
}

TEST(ImagePreparation, BeyondTheCompressionBudgetTheSourceIsKept)
{
    // 20000 × 1000 (grey, to stay small): within 30000 but beyond 16384 a side.
    QImage wide(20000, 1000, QImage::Format_Grayscale8);
    // The picture has 20,000,000 pixels, well inside the pixel budget of 48,000,000, so its side
    // of 20000 is what rules out compression. It is wide, not long, so without that limit it would
    // be re-encoded.
    wide.fill(120);
    const QString path = pickedSource("wide.jpg", encode(wide, "jpeg", 50));
    PreparedImageFile prepared;
    ASSERT_EQ(preparationOutcome(path, &prepared), QStringLiteral("ok"));
    // This flag tells a source kept because it could not be compressed from one kept by rule, such
    // as a PNG, where it stays false.
    EXPECT_TRUE(prepared.isUncompressedFallback);
    EXPECT_EQ(QFileInfo(prepared.file).suffix(), QStringLiteral("jpg"));
    EXPECT_EQ(readFile(prepared.file), readFile(path));
    EXPECT_EQ(prepared.metadata.size(), (ImagePixelSize{20000, 1000}));
}

TEST(ImagePreparation, CutJpegIsRepairedInTheCopy)
{
    // A long JPEG (kept as it is) that was cut inside its picture data.
    const QByteArray whole = jpeg(200, 900, 95, 3);
    // At 200 × 900 the ratio is 4.5, so the file takes the path that keeps bytes. The headers sit
    // at the front, so dropping the last quarter removes picture data and the end marker but
    // leaves the size readable.
    const QByteArray cut = whole.left(whole.size() * 3 / 4);
    const QString path = pickedSource("cut.jpg", cut);
    PreparedImageFile prepared;
    ASSERT_EQ(preparationOutcome(path, &prepared), QStringLiteral("ok"));
    const QByteArray copy = readFile(prepared.file);
    // The repair may only append: the copy ends with the end-of-image marker FF D9, and everything
    // before the cut is still the source byte for byte.
    EXPECT_TRUE(copy.endsWith(QByteArray::fromHex("FFD9")));
    EXPECT_EQ(copy.left(cut.size()), cut);
    EXPECT_EQ(readFile(path), cut); // the user's own file is never touched
}

TEST(ImagePreparation, CompressionHonoursBoundsAndOrientation)
{
    const QByteArray big = jpeg(400, 300);
    // 160 / 400 = 0.4 is smaller than 160 / 300, so the width decides and 300 becomes 120.
    const auto bounded = testenv::await(ImageCompressUtil::tryCompressJpgInQueue(big, {.maxWidth = 160, .maxHeight = 160}));
    ASSERT_TRUE(bounded.has_value());
    EXPECT_EQ(ImageCompressUtil::readImageMetadata(*bounded)->size(), (ImagePixelSize{160, 120}));

    // A BMP has no header reader: the worker measures it after decoding.
    const auto bmpBounded = testenv::await(ImageCompressUtil::tryCompressJpgInQueue(bmp(300, 100), {.maxWidth = 150}));
    ASSERT_TRUE(bmpBounded.has_value());
    // With a width bound alone, 150 / 300 = 0.5 also scales the height, from 100 to 50.
    EXPECT_EQ(ImageCompressUtil::readImageMetadata(*bmpBounded)->size(), (ImagePixelSize{150, 50}));

    // Orientation 6: the re-encoded picture stands upright, without an orientation.
    const QByteArray turned = withSegmentsAfterSoi(jpeg(80, 40), {segment(0xE1, exifPayload({.orientation = 6}))});
    // Confirms that the source really is read as turned. Without this, an orientation lost in the
    // fixture would be mistaken for a fault of the compression.
    ASSERT_EQ(ImageCompressUtil::readImageMetadata(turned)->size(), (ImagePixelSize{40, 80}));
    const auto upright = testenv::await(ImageCompressUtil::tryCompressJpgInQueue(turned));
    ASSERT_TRUE(upright.has_value());
    const auto uprightMeta = ImageCompressUtil::readImageMetadata(*upright);
    // The stored side is compared, not the displayed one, to show that the pixels themselves were
    // turned. Had the orientation been carried over as well, viewers would turn the picture a
    // second time.
    EXPECT_EQ(uprightMeta->storedWidth, 40);
    EXPECT_EQ(uprightMeta->orientation, 1);

    // Transparent parts become white, not black.
    QImage clear(8, 8, QImage::Format_ARGB32);
    // `Qt::transparent` is black with zero alpha, so merely dropping the alpha channel, which JPEG
    // lacks, would give a grey value of 0.
    clear.fill(Qt::transparent);
    const auto flat = testenv::await(ImageCompressUtil::tryCompressJpgInQueue(encode(clear, "png")));
    ASSERT_TRUE(flat.has_value());
    // White is 255; the margin down to 240 leaves room for JPEG loss.
    EXPECT_GT(qGray(QImage::fromData(*flat).pixel(4, 4)), 240);

    // Here failure is an empty result, unlike the preparation, which throws.
    EXPECT_FALSE(testenv::await(ImageCompressUtil::tryCompressJpgInQueue(QByteArray())).has_value());
    EXPECT_FALSE(testenv::await(ImageCompressUtil::tryCompressJpgInQueue(QByteArray("garbage"))).has_value());
}

TEST(ImageValidation, EveryFrameAndTheAllocationCap)
{
    const auto animated = testenv::await(ImageValidationUtil::validateBytes(gif(20, 10, 4)));
    // The result lists frame count, then height, then width. A GIF of 20 × 10 with four frames is
    // therefore {4, 10, 20}; swapping the last two is an easy slip.
    EXPECT_EQ(animated, (ImageValidationResult{4, 10, 20}));
    const auto still = testenv::await(ImageValidationUtil::validateBytes(png(30, 20)));
    EXPECT_EQ(still, (ImageValidationResult{1, 20, 30}));
    // The size reported matches the header's oriented size.
    const QByteArray turned = withSegmentsAfterSoi(jpeg(80, 40), {segment(0xE1, exifPayload({.orientation = 6}))});
    EXPECT_EQ(testenv::await(ImageValidationUtil::validateBytes(turned)), (ImageValidationResult{1, 80, 40}));

    // Pictures cut off anywhere fail (JPEG aside: its decoder fills a cut picture in,
    // which is why JPEG data is repaired rather than refused).
    const QList<QByteArray> whole = {gif(20, 10, 3), png(40, 30), webp(40, 30), webp(40, 30, true)};
    for (const QByteArray &bytes : whole) {
        // The first cut takes off the last 30 bytes, the second half of the file. The first
        // matters because the header and most pixels are still there, so only decoding to the end
        // can notice the loss.
        for (const qsizetype cut : {bytes.size() - 30, bytes.size() / 2}) {
            EXPECT_THROW(testenv::await(ImageValidationUtil::validateBytes(bytes.left(cut))), ImageValidationException)
                << bytes.left(4).toStdString() << " cut at " << cut;
        }
    }
    EXPECT_THROW(testenv::await(ImageValidationUtil::validateBytes(QByteArray())), ImageValidationException);
    EXPECT_THROW(testenv::await(ImageValidationUtil::validateFile(testenv::testRoot() + QStringLiteral("/none.png"))),
                 ImageValidationException);

    // The decode allocation cap is a setting: a picture that would need more memory to
    // decode than it allows fails like a damaged one (BMP has no scaled decoding).
    testenv::await(HiveUtil::init());
    const QByteArray square = bmp(1000, 1000); // 4 MB decoded
    // The picture passes before the cap is lowered, so the failure that follows is caused by the
    // setting and not by the picture.
    EXPECT_EQ(testenv::await(ImageValidationUtil::validateBytes(square)).width, 1000);
    testenv::await(HiveUtil().setInt(QString::fromLatin1(imagedecode::kAllocationLimitKey), 1));
    // A plain EXPECT_THROW would not show the message, and the message is the point: the user
    // reads the same text as for a damaged file.
    try {
        testenv::await(ImageValidationUtil::validateBytes(square));
        FAIL() << "a picture beyond the allocation cap passed";
    } catch (const ImageValidationException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("图片文件不完整或已损坏，请重新选择"));
    }
    // Qt keeps one allocation limit, in megabytes, for the whole process. The setting has to
    // arrive there, because that is what its image readers obey.
    EXPECT_EQ(QImageReader::allocationLimit(), 1);
    testenv::await(HiveUtil().remove(QString::fromLatin1(imagedecode::kAllocationLimitKey)));
    // The limit is looked at after another validation has run; by then the removed key must have
    // brought the default back without a restart.
    EXPECT_EQ(testenv::await(ImageValidationUtil::validateBytes(square)).height, 1000);
    EXPECT_EQ(QImageReader::allocationLimit(), imagedecode::kDefaultAllocationLimitMb);
    // The setting may lower the cap, never raise it past the toolkit's own default.
    testenv::await(HiveUtil().setInt(QString::fromLatin1(imagedecode::kAllocationLimitKey), 4096));
    EXPECT_EQ(testenv::await(ImageValidationUtil::validateBytes(square)).height, 1000);
    // The stored 4096 is cut to 128 and not passed on.
    EXPECT_EQ(QImageReader::allocationLimit(), 128);
    // The settings store outlives this test, so the key is removed lest later decoding in the same
    // process run under it.
    testenv::await(HiveUtil().remove(QString::fromLatin1(imagedecode::kAllocationLimitKey)));
}
