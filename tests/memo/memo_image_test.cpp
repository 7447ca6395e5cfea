// Storing a picked picture as a memo asset: the format it is stored in, which pictures
// are re-encoded, repaired or refused, and that the record describes the file on disk.

#include "memo_test_support.h"

#include "images/image_fixtures.h"
#include "test_env.h"

#include "data/memo/memo_image_util.h"
#include "utils/argument_error.h"
#include "utils/file_util.h"
#include "utils/image/image_compress_util.h"
#include "utils/image/image_validation_util.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace imagefixtures;
using namespace memotest;

namespace {

// Writes generated pictures under the test root, hands them to MemoImageUtil::savePickedImage and
// compares the returned record with the file found in the sandbox. memoPicked makes the input,
// memoStoreOutcome turns success or refusal into one comparable string, and memoStoredFiles lists
// what ended up in a note's folder. Tests that list the folder count whatever lies there, so it
// has to be empty when they start. The last test stores nothing and feeds hand-written paths to
// ownLocalPath.
const QString kMemoImageNote = QStringLiteral("note_1");

QString memoPicked(const QString &name, const QByteArray &bytes)
{
    return writeFile(testenv::testRoot() + QStringLiteral("/picked/") + name, bytes);
}

// "ok" or the text of the refusal.
QString memoStoreOutcome(const QString &path, MemoAssetEntity *stored = nullptr, const QString &noteId = kMemoImageNote)
{
    // Three exception types count as a refusal, and their text becomes the result. Any other
    // exception leaves this function and fails the test, so an unexpected error is not mistaken
    // for a refusal.
    try {
        MemoAssetEntity asset = run(MemoImageUtil::savePickedImage(path, noteId));
        if (stored) *stored = asset;
        return QStringLiteral("ok");
    } catch (const ImageValidationException &e) {
        return e.message();
    } catch (const ImagePreparationError &e) {
        return e.message();
    } catch (const ArgumentError &e) {
        return e.message();
    }
}

QStringList memoStoredFiles(const QString &noteId = kMemoImageNote)
{
    return QDir(FileUtil::absolutePathFromSandBox(QStringLiteral("memo/") + noteId)).entryList(QDir::Files);
}

// The scan data of a JPEG cut after a byte that is not FF: its end marker is missing.
QByteArray memoCutJpeg()
{
    // The search starts a quarter of the file size into the scan data, so some picture data
    // survives the cut. Stopping four bytes short of the end keeps whole[i + 1] in range and drops
    // the closing marker. If no byte fits, the result is empty.
    const QByteArray whole = jpeg(96, 64, 95, 7);
    for (qsizetype i = scanDataStart(whole) + whole.size() / 4; i < whole.size() - 4; ++i)
        if (uchar(whole[i]) != 0xFF && uchar(whole[i + 1]) != 0xD9) return whole.left(i + 1);
    return {};
}

} // namespace

TEST(MemoImage, StoresEachPictureInTheFormItKeeps)
{
    // Kept in variables because the same bytes are written to disk and later compared with the
    // stored file.
    const QByteArray gifBytes = gif(16, 12, 2);
    const QByteArray pngBytes = png(40, 30);
    const QByteArray webpBytes = webp(20, 10);
    const QByteArray jpegBytes = jpeg(64, 48, 60);
    struct Case {
        const char *name;
        QString file;
        const char *extension;
        const char *mimeType;
        QByteArray sameBytes; // empty: re-encoded
        qint64 width;
        qint64 height;
    };
    // The extension and type follow the content, not the picked name: GIF bytes in a.JPG are
    // stored as .gif with image/gif.
    const Case cases[] = {
        {"gif named .JPG", memoPicked("a.JPG", gifBytes), "gif", "image/gif", gifBytes, 16, 12},
        {"png kept", memoPicked("b.png", pngBytes), "png", "image/png", pngBytes, 40, 30},
        {"webp named .jpeg", memoPicked("c.jpeg", webpBytes), "webp", "image/webp", webpBytes, 20, 10},
        {"jpeg always re-encoded", memoPicked("d.jpg", jpegBytes), "jpg", "image/jpeg", {}, 64, 48},
        {"unknown header .bmp re-encoded", memoPicked("e.bmp", bmp(50, 40)), "jpg", "image/jpeg", {}, 50, 40},
        {"truncated jpeg repaired", memoPicked("f.jpg", memoCutJpeg()), "jpg", "image/jpeg", {}, 96, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoAssetEntity asset;
        // A failed ASSERT ends the whole test, so the checks below never read a record that was
        // not filled.
        ASSERT_EQ(memoStoreOutcome(c.file, &asset), QStringLiteral("ok"));
        EXPECT_EQ(asset.noteId, kMemoImageNote);
        EXPECT_EQ(asset.localPath,
                  QStringLiteral("memo/") + kMemoImageNote + QLatin1Char('/') + asset.id + QLatin1Char('.') + c.extension);
        EXPECT_EQ(asset.mimeType, QString::fromLatin1(c.mimeType));
        const QByteArray stored = readFile(FileUtil::absolutePathFromSandBox(asset.localPath));
        // A re-encoded picture has no fixed bytes to compare with, so its format is read back from
        // the file instead.
        if (!c.sameBytes.isEmpty()) EXPECT_EQ(stored, c.sameBytes);
        else EXPECT_EQ(ImageCompressUtil::readImageMetadata(stored)->format, ImageFileFormat::jpeg);
        // Size and hash are taken from the stored file. For a re-encoded picture they therefore
        // differ from those of the picked one, and a record filled before encoding would fail
        // here.
        EXPECT_EQ(asset.sizeBytes, stored.size());
        EXPECT_EQ(asset.sha256, QString::fromLatin1(QCryptographicHash::hash(stored, QCryptographicHash::Sha256).toHex()));
        EXPECT_EQ(asset.width, c.width);
        EXPECT_EQ(asset.height, c.height);
        // The rest is for the caller and the sync engine.
        EXPECT_EQ(asset.status, 0);
        EXPECT_TRUE(asset.qiniuKey.isEmpty());
        EXPECT_EQ(asset.createdAt, 0);
        EXPECT_EQ(MemoImageUtil::ownLocalPath(asset), std::optional<QString>(asset.localPath));
    }
    // One file per case: no two pictures shared an id and overwrote each other, and no temporary
    // file was left beside them.
    EXPECT_EQ(memoStoredFiles().size(), std::size(cases));
}

TEST(MemoImage, AnExifTurnedJpegIsStoredUpright)
{
    // Stored 24 × 16 with its top-left corner red; orientation 6 shows it 16 × 24 with the
    // red corner at the top right.
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) image.setPixelColor(x, y, Qt::red);
    // The EXIF segment goes in after encoding, so the pixels stay unturned and the tag alone asks
    // for the rotation.
    const QByteArray turned =
        withSegmentsAfterSoi(encode(image, "JPEG", 95), {segment(0xE1, exifPayload({.orientation = 6}))});
    MemoAssetEntity asset;
    ASSERT_EQ(memoStoreOutcome(memoPicked("turned.jpg", turned), &asset), QStringLiteral("ok"));
    EXPECT_EQ(asset.width, 16);
    EXPECT_EQ(asset.height, 24);
    const QByteArray stored = readFile(FileUtil::absolutePathFromSandBox(asset.localPath));
    const auto metadata = ImageCompressUtil::readImageMetadata(stored);
    ASSERT_TRUE(metadata.has_value());
    // Orientation must be back to 1 once the pixels are turned, or a viewer that honours the tag
    // would turn them a second time.
    EXPECT_EQ(metadata->orientation, 1);
    EXPECT_EQ(metadata->storedWidth, 16);
    const QImage upright = QImage::fromData(stored);
    // Turning clockwise moves stored (x, y) to (15 - y, x), so the red block lands on columns 8 to
    // 15 of rows 0 to 7. Pixel (12, 3) comes from stored (3, 3), which is red, and (3, 3) from
    // stored (3, 12), which is white. JPEG is lossy, hence thresholds instead of exact colours.
    EXPECT_GT(upright.pixelColor(12, 3).red(), 200);
    EXPECT_LT(upright.pixelColor(12, 3).green(), 80);
    EXPECT_GT(upright.pixelColor(3, 3).green(), 200);
}

TEST(MemoImage, RefusesDamagedLargeAndMisplacedPictures)
{
    QByteArray damagedPng = png(40, 30);
    // Bytes of the compressed data changed: its checksum no longer holds.
    for (qsizetype i = damagedPng.size() - 40; i < damagedPng.size() - 20; ++i) damagedPng[i] = char(~damagedPng[i]);
    // A valid small PNG with the full limit appended exceeds the limit by its own size. Its header
    // is intact, so the size is what gets it refused.
    QByteArray oversized = png(8, 8);
    oversized.append(QByteArray(MemoImageUtil::kMaxPickedImageBytes, '\0'));
    struct Case {
        const char *name;
        QString file;
        QString noteId;
        QString outcome;
    };
    // The JPEG here loses its frame header and with it the dimensions, unlike the one cut in its
    // scan data, which is repaired. The two bad note ids come with valid pictures, so the id alone
    // causes the refusal.
    const Case cases[] = {
        {"damaged png", memoPicked("a.png", damagedPng), kMemoImageNote, ImageValidationException::text()},
        {"not a picture named .bmp", memoPicked("b.bmp", QByteArray(600, 'x')), kMemoImageNote,
         ImageValidationException::text()},
        {"jpeg cut before its frame", memoPicked("c.jpg", jpeg(30, 20).left(12)), kMemoImageNote,
         ImageValidationException::text()},
        {"over 20 MiB", memoPicked("d.png", oversized), kMemoImageNote, MemoImageUtil::tooLargeText()},
        {"missing file", testenv::testRoot() + QStringLiteral("/picked/none.png"), kMemoImageNote,
         ImageCompressUtil::readFailedText()},
        {"note id that climbs", memoPicked("e.png", png(4, 4)), QStringLiteral("../x"),
         QStringLiteral("备忘录标识无效")},
        {"note id of a sub folder", memoPicked("f.png", png(4, 4)), QStringLiteral("a/b"),
         QStringLiteral("备忘录标识无效")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(memoStoreOutcome(c.file, nullptr, c.noteId), c.outcome);
    }
    // A refusal must leave no partial file behind. The list is also empty when the folder was
    // never created.
    EXPECT_TRUE(memoStoredFiles().isEmpty());
    EXPECT_FALSE(QDir(FileUtil::absolutePathFromSandBox(QStringLiteral("memo"))).exists(QStringLiteral("x")));
}

TEST(MemoImage, OnlyTheAssetsOwnPathIsTrusted)
{
    MemoAssetEntity asset;
    asset.id = QStringLiteral("a1");
    asset.noteId = QStringLiteral("n1");
    struct Case {
        const char *path;
        bool own;
    };
    // The accepted form is exactly memo/<noteId>/<id> plus one of the four stored extensions. A
    // doubled or trailing slash is refused even where it could lead to the same file, and .bmp is
    // refused because such pictures are stored as .jpg.
    const Case cases[] = {
        {"memo/n1/a1.png", true},   {"memo/n1/a1.jpg", true},    {"memo/n1/a1.gif", true},
        {"memo/n1/a1.webp", true},  {"memo/n1/a1.bmp", false},   {"memo/n2/a1.png", false},
        {"memo/n1/a2.png", false},  {"../x", false},             {"memo/n1/../n2/a1.png", false},
        {"/memo/n1/a1.png", false}, {"memo/n1/a1.png/", false},  {"memo//n1/a1.png", false},
        {"", false},
    };
    for (const Case &c : cases) {
        asset.localPath = QString::fromUtf8(c.path);
        EXPECT_EQ(MemoImageUtil::ownLocalPath(asset).has_value(), c.own) << c.path;
    }
    // Ids that may not stand in a path make every path foreign.
    asset.noteId = QStringLiteral("..");
    // This path does match the pattern built from noteId "..", so comparing text is not enough:
    // the ids themselves have to be checked.
    asset.localPath = QStringLiteral("memo/../a1.png");
    EXPECT_FALSE(MemoImageUtil::ownLocalPath(asset).has_value());
    // 64 characters is the longest accepted id, so 64 and 65 test both sides of the limit.
    EXPECT_FALSE(MemoImageUtil::isSafeId(QString(65, QLatin1Char('a'))));
    EXPECT_TRUE(MemoImageUtil::isSafeId(QString(64, QLatin1Char('a'))));
    EXPECT_FALSE(MemoImageUtil::isSafeId(QStringLiteral("笔记")));
}
