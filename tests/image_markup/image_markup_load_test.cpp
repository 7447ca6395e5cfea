// Loading a picture into the markup document: the accepted formats and sizes, the
// refusals with their toasts, and where the bytes come from.

#include "image_markup_fixture.h"

#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <malloc.h>

#include <gtest/gtest.h>

using namespace markuptest;

namespace {

// Opening with WriteOnly truncates, so a name used twice holds the later bytes. The QFile closes
// and flushes as it leaves scope, so the bytes are on disk before the caller gets the path.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = testenv::testRoot() + QStringLiteral("/pictures/") + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A PNG signature and header chunk claiming a size; nothing after it decodes.
QByteArray pngHeader(quint32 width, quint32 height)
{
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    // The lengths are given by hand because the literals hold zero bytes, at which a plain C
    // string would end. 0x0d announces 13 bytes of header data: 4 for the width, 4 for the height
    // and the 5 added below.
    b += QByteArray("\0\0\0\x0dIHDR", 8);
    char size[8];
    // PNG numbers are big-endian whatever the host is: 5000 is 0x1388 and is written as 00 00 13
    // 88.
    qToBigEndian(width, size);
    qToBigEndian(height, size + 4);
    b += QByteArray(size, 8);
    b += QByteArray("\x08\x02\0\0\0", 5);
    // Zeros stand in the place of the chunk's CRC. The whole array is 8 + 8 + 8 + 5 + 4 = 33
    // bytes.
    b += QByteArray(4, '\0');
    return b;
}

QByteArray gifHeader()
{
    // The "GIF89a" signature is what should identify the format; the bytes after it hold no frame
    // to decode.
    QByteArray b("GIF89a", 6);
    b += QByteArray("\x0a\0\x0a\0\x80\0\0", 7);
    b += QByteArray(16, '\0');
    return b;
}

QByteArray webpHeader()
{
    // The 16 counts the four-byte groups "RIFF", the size, "WEBP" and "VP8L". Without it the array
    // would end at the first zero inside the size.
    QByteArray b("RIFF\x20\0\0\0WEBPVP8L", 16);
    b += QByteArray(20, '\0');
    return b;
}

class ImageMarkupLoadTest : public ::testing::Test {
protected:
    struct Outcome {
        bool loaded = false;
        QStringList toasts;
        QSize size;
    };

    // Each call builds a new document and recorder, so toasts and pictures of one case cannot leak
    // into the next. `file` and `key` are passed on as they are, so a test can give either or
    // both.
    Outcome load(std::optional<QString> file, const QString &key = {})
    {
        auto recorder = std::make_shared<Recorder>();
        ImageMarkupDocument::Hooks hooks;
        // The hook holds the recorder by shared pointer, so it stays valid for as long as the
        // document keeps the hook.
        hooks.toast = [recorder](const QString &t) { recorder->toasts << t; };
        auto doc = ImageMarkupDocument::create(std::move(hooks));
        Outcome out;
        out.loaded = testenv::await(doc->loadImage(file, key));
        out.toasts = recorder->toasts;
        out.size = doc->state().sourceImage.size();
        // Checked for every load in this file: `loading` is cleared by a success and stays set
        // after a refusal or failure.
        EXPECT_EQ(doc->state().loading, !out.loaded);
        return out;
    }
};

TEST_F(ImageMarkupLoadTest, AcceptsStillJpegAndPngWithinTheBudget)
{
    const QString tooLarge = QStringLiteral("该图片尺寸较大，可直接发布；为避免编辑时闪退，当前暂不支持编辑原图");
    const QString unsupported = QStringLiteral("动图或 WebP 图片可直接发布，暂不支持编辑");
    const QString failed = QStringLiteral("图片加载失败");
    struct Case {
        const char *name;
        QByteArray bytes;
        bool loads;
        QString toast;
        QSize size;
    };
    // The names play no part in the verdicts. 5000 × 5000 is 25,000,000 pixels and is too many;
    // 16385 × 10 is only 163,850 but has a side over 16384. broken.png claims a harmless 100 ×
    // 100, so it gets past the size check and fails for want of picture data.
    const Case cases[] = {
        {"photo.jpg", encoded(pattern(64, 48), "jpeg", 90), true, {}, {64, 48}},
        {"shot.png", encoded(pattern(33, 70), "png"), true, {}, {33, 70}},
        {"huge.png", pngHeader(5000, 5000), false, tooLarge, {}},
        {"wide.png", encoded(flat(16385, 10, Qt::gray), "png"), false, tooLarge, {}},
        {"still.gif", gifHeader(), false, unsupported, {}},
        {"photo.webp", webpHeader(), false, unsupported, {}},
        {"notes.png", QByteArray("just some text, not a picture"), false, failed, {}},
        {"empty.png", QByteArray(), false, failed, {}},
        {"zero.png", pngHeader(0, 10), false, failed, {}},
        {"broken.png", pngHeader(100, 100), false, failed, {}},
    };
    for (const Case &c : cases) {
        const Outcome out = load(writeFile(QString::fromLatin1(c.name), c.bytes));
        EXPECT_EQ(out.loaded, c.loads) << c.name;
        // An empty `toast` means that no toast at all may appear, which differs from a list
        // holding one empty string.
        EXPECT_EQ(out.toasts, c.toast.isEmpty() ? QStringList() : QStringList{c.toast}) << c.name;
        // A null QImage reports 0 × 0, while the `{}` in the table makes a QSize of -1 × -1, so
        // refused cases are compared with an explicit QSize(0, 0).
        EXPECT_EQ(out.size, c.loads ? c.size : QSize(0, 0)) << c.name;
    }
}

// Picks one number out of the process status: for "VmRSS:" a line such as "VmRSS:   51200 kB"
// gives 51200. A file that can't be opened or a field that isn't there gives 0, which the caller
// takes as "not measured".
qint64 markupStatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').front().toLongLong();
    return 0;
}

// `bytes` followed by nothing up to `length` (a sparse file: quick to make, costly to read).
QString writeLongFile(const QString &name, const QByteArray &bytes, qint64 length)
{
    const QString path = writeFile(name, bytes);
    QFile f(path);
    // The resize works by path on the file that writeFile has already closed, and keeps the bytes
    // at its start.
    EXPECT_TRUE(f.resize(length)) << name.toStdString();
    return path;
}

// Two of the files are 1 GiB long (1 << 30), so reading one whole would lift the process's peak
// memory far beyond the 32 MiB allowed below. The third is one byte over the file cap, the
// shortest length that must be refused.
TEST_F(ImageMarkupLoadTest, TheHeaderDecidesBeforeTheFileIsReadWhole)
{
    const QString tooLarge = QStringLiteral("该图片尺寸较大，可直接发布；为避免编辑时闪退，当前暂不支持编辑原图");
    const QString unsupported = QStringLiteral("动图或 WebP 图片可直接发布，暂不支持编辑");
    struct Case {
        const char *name;
        QByteArray head;
        qint64 length;
        QString toast;
    };
    const Case cases[] = {
        {"huge-header.png", pngHeader(5000, 5000), qint64(1) << 30, tooLarge},
        {"long.gif", gifHeader(), qint64(1) << 30, unsupported},
        // A small picture in a file longer than any picture of the budget.
        {"padded.png", encoded(pattern(20, 10), "png"), ImageMarkupDocument::kMaxSourceFileBytes + 1, tooLarge},
    };
    // Hands freed heap back to the kernel first. Otherwise a large read could reuse those pages
    // and hardly show as growth.
    malloc_trim(0);
    // On Linux, writing 5 here resets the peak (VmHWM) to the present resident size. Without that,
    // a peak left by an earlier test would be counted against this one.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    // QFile buffers the write, so the close is what sends the byte to the kernel. It has to come
    // before the baseline is read.
    clear.close();
    const qint64 before = markupStatusKiB("VmRSS:");
    for (const Case &c : cases) {
        const Outcome out = load(writeLongFile(QString::fromLatin1(c.name), c.head, c.length));
        EXPECT_FALSE(out.loaded) << c.name;
        EXPECT_EQ(out.toasts, QStringList{c.toast}) << c.name;
        // Each long file is removed as soon as its case is done, so they don't pile up in the test
        // folder.
        QFile::remove(testenv::testRoot() + QStringLiteral("/pictures/") + QString::fromLatin1(c.name));
    }
    // Read before the last load below, whose decoding is not part of the measurement.
    const qint64 peak = markupStatusKiB("VmHWM:");
#if !defined(__SANITIZE_ADDRESS__)
    // Both values are in KiB, so 32 * 1024 is 32 MiB. The check is skipped where the peak could
    // not be reset or a field could not be read.
    if (peakReset && before > 0 && peak > 0) EXPECT_LT(peak - before, 32 * 1024) << "peak growth in KiB";
#else
    // AddressSanitizer adds shadow memory and holds freed blocks back, so resident size would say
    // little about the loader.
    Q_UNUSED(peakReset);
    Q_UNUSED(before);
    Q_UNUSED(peak);
#endif
    // The same small picture in a file within the cap loads.
    const Outcome padded = load(writeLongFile(QStringLiteral("padded-ok.png"), encoded(pattern(20, 10), "png"), 4 << 20));
    // Zeros after the end of the PNG data do no harm, so it was the length alone that turned
    // padded.png away.
    EXPECT_TRUE(padded.loaded);
    EXPECT_EQ(padded.size, QSize(20, 10));
}

TEST_F(ImageMarkupLoadTest, TheLargestBudgetedPictureLoads)
{
    // 16384 × 1464 is 23,986,176 pixels, with the long side exactly at the limit that 16385 breaks
    // above. One flat colour compresses well, which keeps the file itself small.
    const Outcome out = load(writeFile(QStringLiteral("long.png"), encoded(flat(16384, 1464, Qt::darkCyan), "png")));
    EXPECT_TRUE(out.loaded);
    EXPECT_EQ(out.size, QSize(16384, 1464));
}

TEST_F(ImageMarkupLoadTest, AFileWinsOverAKeyAndABlankKeyFails)
{
    const QString file = writeFile(QStringLiteral("a.png"), encoded(pattern(20, 10), "png"));
    // Nothing is set up to serve this key, so a success shows that the file was used.
    EXPECT_TRUE(load(file, QStringLiteral("https://127.0.0.1:9/never.png")).loaded);
    // A key of spaces counts as no key, and fails with the same toast as a path that does not
    // exist.
    const Outcome blank = load(std::nullopt, QStringLiteral("   "));
    EXPECT_FALSE(blank.loaded);
    EXPECT_EQ(blank.toasts, QStringList{QStringLiteral("图片加载失败")});
    const Outcome missing = load(testenv::testRoot() + QStringLiteral("/nowhere.png"));
    EXPECT_FALSE(missing.loaded);
    EXPECT_EQ(missing.toasts, QStringList{QStringLiteral("图片加载失败")});
}

TEST_F(ImageMarkupLoadTest, ExifOrientationIsAppliedOnLoad)
{
    // A JPEG stored 40 × 20 with orientation 6 (a quarter turn): edited as 20 × 40.
    QByteArray jpeg = encoded(pattern(40, 20), "jpeg", 90);
    // The explicit 32 keeps the zero bytes; the literal would otherwise end right after "Exif".
    QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 32);
    QByteArray app1("\xff\xe1", 2);
    // A JPEG segment's length counts its own two bytes but not the marker: 32 + 2 = 34, appended
    // high byte first as 00 22.
    const quint16 length = quint16(exif.size() + 2);
    app1.append(char(length >> 8)).append(char(length & 0xff)).append(exif);
    // Offset 2 is just behind the start-of-image marker, which has to stay first in the file.
    jpeg.insert(2, app1);
    const Outcome out = load(writeFile(QStringLiteral("turned.jpg"), jpeg));
    EXPECT_TRUE(out.loaded);
    EXPECT_EQ(out.size, QSize(20, 40));
}

} // namespace
