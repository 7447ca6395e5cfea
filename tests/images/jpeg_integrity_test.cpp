// Repair of JPEG data cut off inside its picture data, in memory and on disk.

#include "image_fixtures.h"

#include "await.h"
#include "test_env.h"
#include "uikit/ui_fixture.h"
#include "utils/file_util.h"
#include "utils/format_error.h"
#include "utils/image/image_validation_util.h"
#include "utils/image/jpeg_integrity_util.h"

#include <gtest/gtest.h>

using namespace imagefixtures;

namespace {

// A noisy JPEG whose scan data holds stuffed FF 00 pairs.
QByteArray noisyScanJpeg()
{
    return jpeg(96, 64, 95, 7);
}

// Cut `jpeg` in its scan data right after an FF byte (when `afterFf`) or after a
// byte that is not FF.
QByteArray cutInsideScan(const QByteArray &jpeg, bool afterFf)
{
    const qsizetype start = scanDataStart(jpeg);
    for (qsizetype i = start + jpeg.size() / 4; i < jpeg.size() - 4; ++i) {
        const bool isFf = uchar(jpeg[i]) == 0xFF;
        if (isFf == afterFf && uchar(jpeg[i + 1]) != 0xD9) return jpeg.left(i + 1);
    }
    return {};
}

QString repairFailureOf(const QByteArray &bytes)
{
    try {
        JpegIntegrityUtil::repairBytesNow(bytes);
    } catch (const FormatError &e) {
        return e.message();
    }
    return QStringLiteral("no failure");
}

} // namespace

TEST(JpegIntegrity, RepairsCutDataAndRefusesBrokenStructure)
{
    const QByteArray sound = noisyScanJpeg();
    ASSERT_TRUE(JpegIntegrityUtil::endsWithEoi(sound));

    const QByteArray cut = cutInsideScan(sound, false);
    ASSERT_FALSE(cut.isEmpty());
    const QByteArray repaired = JpegIntegrityUtil::repairBytesNow(cut);
    EXPECT_EQ(repaired, cut + QByteArray::fromHex("FFD9"));
    EXPECT_TRUE(ImageValidationUtil::validateNow(repaired).has_value());

    const QByteArray cutAfterFf = cutInsideScan(sound, true);
    ASSERT_EQ(uchar(cutAfterFf.back()), 0xFF);
    EXPECT_EQ(JpegIntegrityUtil::repairBytesNow(cutAfterFf), cutAfterFf + QByteArray::fromHex("D9"));

    // Sound data, and data that is not JPEG, come back as the very same buffer.
    for (const QByteArray &same : {sound, png(4, 4), QByteArray(), QByteArray::fromHex("FF")}) {
        const QByteArray out = JpegIntegrityUtil::repairBytesNow(same);
        EXPECT_TRUE(out.isSharedWith(same) || same.isEmpty());
        EXPECT_EQ(out, same);
    }
    // Already terminated: returned untouched without a scan, even when broken inside.
    const QByteArray brokenButTerminated = QByteArray::fromHex("FFD8FFD8") + QByteArray::fromHex("FFD9");
    EXPECT_TRUE(JpegIntegrityUtil::repairBytesNow(brokenButTerminated).isSharedWith(brokenButTerminated));

    struct Broken {
        const char *name;
        QByteArray bytes;
        QString message;
    };
    QByteArray stray = cut;
    stray.insert(2, QByteArray::fromHex("FFD8"));
    QByteArray straySecond = cut;
    straySecond.insert(2, QByteArray::fromHex("FF00"));
    const QList<Broken> broken = {
        {"stray start marker", stray, QStringLiteral("JPEG标记损坏")},
        {"stuffed byte outside a scan", straySecond, QStringLiteral("JPEG标记损坏")},
        {"no scan", jpegHeader({segment(0xE0, QByteArray("JFIF\0", 5)), segment(0xC0, sofPayload(8, 8))}, false),
         QStringLiteral("JPEG缺少图像数据")},
        {"scan before a frame", jpegHeader({segment(0xDA, QByteArray(10, 1))}, false) + QByteArray(20, 3),
         QStringLiteral("JPEG缺少图像数据")},
        {"cut inside a segment", sound.left(10), QStringLiteral("JPEG数据段不完整")},
        {"segment length 0", jpegHeader({}, false) + QByteArray::fromHex("FFE00000"), QStringLiteral("JPEG数据段不完整")},
        {"segment length 1", jpegHeader({}, false) + QByteArray::fromHex("FFE00001"), QStringLiteral("JPEG数据段不完整")},
        {"segment length past the end", jpegHeader({}, false) + QByteArray::fromHex("FFE0FFFF00"),
         QStringLiteral("JPEG数据段不完整")},
        {"ends on fill bytes", jpegHeader({}, false) + QByteArray::fromHex("FFFFFF"), QStringLiteral("JPEG标记不完整")},
        {"garbage instead of a marker", jpegHeader({}, false) + QByteArray("xyz"), QStringLiteral("JPEG标记损坏")},
    };
    for (const auto &b : broken) EXPECT_EQ(repairFailureOf(b.bytes), b.message) << b.name;

    // The end marker inside the data (not at the end) means there is nothing to repair.
    const QByteArray trailing = sound + QByteArray("trailing");
    EXPECT_TRUE(JpegIntegrityUtil::hasEndMarker(trailing));
    EXPECT_TRUE(JpegIntegrityUtil::repairBytesNow(trailing).isSharedWith(trailing));
}

TEST(JpegIntegrity, AsyncRepairOfBytes)
{
    const QByteArray sound = noisyScanJpeg();
    EXPECT_TRUE(testenv::await(JpegIntegrityUtil::repairBytes(sound)).isSharedWith(sound));
    const QByteArray cut = cutInsideScan(sound, false);
    EXPECT_EQ(testenv::await(JpegIntegrityUtil::repairBytes(cut)), cut + QByteArray::fromHex("FFD9"));
    QByteArray stray = cut;
    stray.insert(2, QByteArray::fromHex("FFD8"));
    EXPECT_THROW(testenv::await(JpegIntegrityUtil::repairBytes(stray)), FormatError);
}

TEST(JpegIntegrity, FileRepairAppendsOnceAndReadsLittle)
{
    const QString dir = testenv::testRoot() + QStringLiteral("/files");
    const QByteArray sound = noisyScanJpeg();
    const QByteArray cut = cutInsideScan(sound, false);

    // Sound, foreign and tiny files: no repair, at most 4 bytes read.
    const QList<QPair<QString, QByteArray>> untouched = {
        {QStringLiteral("sound.jpg"), sound},
        {QStringLiteral("picture.png"), png(8, 8)},
        {QStringLiteral("one.jpg"), QByteArray::fromHex("FF")},
        {QStringLiteral("ended.jpg"), QByteArray::fromHex("FFD8FFD9")},
    };
    for (const auto &[name, bytes] : untouched) {
        const QString path = writeFile(dir + QLatin1Char('/') + name, bytes);
        const quint64 before = JpegIntegrityUtil::bytesReadFromDisk();
        EXPECT_FALSE(testenv::await(JpegIntegrityUtil::repairFile(path))) << name.toStdString();
        EXPECT_LE(JpegIntegrityUtil::bytesReadFromDisk() - before, 4u) << name.toStdString();
        EXPECT_EQ(readFile(path), bytes);
    }

    // Two calls at once on one path share one repair: one append, one answer.
    const QString path = writeFile(dir + QStringLiteral("/cut.jpg"), cut);
    std::optional<bool> first;
    std::optional<bool> second;
    auto run = [](QString p, std::optional<bool> *out) -> QCoro::Task<> {
        *out = co_await JpegIntegrityUtil::repairFile(p);
    };
    auto a = run(path, &first);
    EXPECT_TRUE(JpegIntegrityUtil::isRepairRunning(path));
    auto b = run(dir + QStringLiteral("/../files/cut.jpg"), &second);
    testenv::await(std::move(a));
    testenv::await(std::move(b));
    EXPECT_EQ(first, std::optional<bool>(true));
    EXPECT_EQ(second, std::optional<bool>(true));
    EXPECT_FALSE(JpegIntegrityUtil::isRepairRunning(path));
    EXPECT_EQ(readFile(path), cut + QByteArray::fromHex("FFD9"));
    // Repaired once; the next call finds it sound.
    EXPECT_FALSE(testenv::await(JpegIntegrityUtil::repairFile(path)));

    // A broken file fails and stays as it is.
    QByteArray stray = cut;
    stray.insert(2, QByteArray::fromHex("FFD8"));
    const QString broken = writeFile(dir + QStringLiteral("/broken.jpg"), stray);
    EXPECT_THROW(testenv::await(JpegIntegrityUtil::repairFile(broken)), FormatError);
    EXPECT_EQ(readFile(broken), stray);
    EXPECT_FALSE(JpegIntegrityUtil::isRepairRunning(broken));

    EXPECT_THROW(testenv::await(JpegIntegrityUtil::repairFile(dir + QStringLiteral("/missing.jpg"))), FileSystemError);
    // A start marker and nothing else is a JPEG without picture data.
    const QString bare = writeFile(dir + QStringLiteral("/bare.jpg"), QByteArray::fromHex("FFD8"));
    EXPECT_THROW(testenv::await(JpegIntegrityUtil::repairFile(bare)), FormatError);
}
