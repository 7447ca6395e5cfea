// The program's QR encoder as the credential draws it, read back with zbar, and the
// posters' codes unchanged by the shared encoder.

#include "test_env.h"

#include "pages/youth/rights/youth_qr_code.h"
#include "widget/poster/poster_kit.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>
#include <qrencode.h>
#include <zbar.h>

namespace {

using namespace zbar;

// Returns the text of each QR code zbar finds, or an empty list when there is none or the scan
// fails. The picture is reduced to a tightly packed 8-bit grey buffer first.
QStringList youthReadQr(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    // QImage pads each scan line to a multiple of four bytes, while zbar expects width times
    // height bytes without gaps. A 150-pixel line takes 152 bytes in the QImage, so lines are
    // copied one by one at their real width.
    for (int y = 0; y < grey.height(); ++y) pixels.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    // ZBAR_NONE addresses all symbologies at once. Everything is switched off first and QR back on
    // after it; in the other order QR would end up off too.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t *img = zbar_image_create();
    zbar_image_set_format(img, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(img, unsigned(grey.width()), unsigned(grey.height()));
    // Without a cleanup handler zbar does not free the buffer, so pixels stays the owner and has
    // to live until the image is destroyed.
    zbar_image_set_data(img, pixels.constData(), unsigned(pixels.size()), nullptr);
    QStringList texts;
    // The scan gives the number of symbols, 0 for none and a negative number for an error, so only
    // a positive result is walked.
    if (zbar_scan_image(scanner, img) > 0)
        for (const zbar_symbol_t *s = zbar_image_first_symbol(img); s; s = zbar_symbol_next(s))
            texts << QString::fromUtf8(zbar_symbol_get_data(s));
    zbar_image_destroy(img);
    zbar_image_scanner_destroy(scanner);
    return texts;
}

// The poster's drawing as it was before the encoder moved, for the byte comparison.
void posterQrAsBefore(QPainter &p, const QRectF &square, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest version that holds the text at level M. The
    // result is allocated by the library and released with QRcode_free below.
    QRcode *code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    ASSERT_NE(code, nullptr);
    p.save();
    p.fillRect(square, Qt::white);
    const int n = code->width;
    // The 8 extra modules are the quiet zone, four on each side. With 21 modules a 166-wide square
    // gives m = 166 / 29, about 5.72, and the first module starts about 22.9 from the left edge.
    const double m = square.width() / (n + 8);
    const double originX = square.left() + (square.width() - (n + 8) * m) / 2;
    const double originY = square.top() + (square.height() - (n + 8) * m) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Only the lowest bit of a module byte says dark or light; the others are the encoder's own
    // marks. Each square is drawn 0.2 larger than its cell, so neighbours overlap and leave no
    // hairline between them.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (code->data[r * n + c] & 1)
                p.drawRect(QRectF(originX + (c + 4) * m, originY + (r + 4) * m, m + 0.2, m + 0.2));
    p.restore();
    QRcode_free(code);
}

} // namespace

TEST(YouthQrTest, TheCredentialCodeReadsBackAtBothSizes)
{
    // Mixed ASCII, digits alone and multi-byte UTF-8 each go through the encoder, and a separate
    // decoder must return the same text.
    const QStringList payloads = {QStringLiteral("youth-right:1001:3f9a7c21-Ab"), QStringLiteral("12345678"),
                                  QStringLiteral("青年之家核销凭证：天河青年空间 2026")};
    for (const QString &payload : payloads) {
        for (const int size : {220, 120}) {
            QWidget holder;
            // The widget counts as shown and gets laid out, but no window appears on the screen.
            holder.setAttribute(Qt::WA_DontShowOnScreen);
            // With the code moved to (20, 20), this leaves 20 pixels around it: 260 for a 220
            // code, 160 for a 120 one.
            holder.resize(size + 40, size + 40);
            auto *code = new YouthQrCode(payload, size, Qt::black, Qt::white, &holder);
            code->move(20, 20);
            holder.show();
            ASSERT_TRUE(code->hasCode());
            EXPECT_EQ(code->size(), QSize(size, size));
            EXPECT_EQ(code->accessibleName(), QStringLiteral("核销二维码"));
            // A light surround, as on the panel.
            QImage shot(holder.size(), QImage::Format_RGB32);
            shot.fill(Qt::white);
            QPainter p(&shot);
            holder.render(&p);
            // Painting has to end before the picture is read.
            p.end();
            EXPECT_EQ(youthReadQr(shot), QStringList{payload}) << payload.toStdString() << " at " << size;
        }
    }
    // Digits take the numeric mode: a smaller code than the same text as bytes.
    const QString digits = QStringLiteral("12345678901234567890123456789012345678901234");
    // Numeric mode packs three digits into 10 bits. These 44 digits take 147 bits, against 352 as
    // bytes, enough to need a lower version.
    EXPECT_LT(QrEncoder::encodeText(digits).version, QrEncoder::encodeBytes(digits).version);
}

TEST(YouthQrTest, AnEmptyPayloadDrawsNothingAndClearingForgetsTheCode)
{
    QWidget holder;
    auto *empty = new YouthQrCode(QString(), 220, Qt::black, Qt::white, &holder);
    EXPECT_FALSE(empty->hasCode());
    // A zero size hint means a layout reserves no room for a code that is not there.
    EXPECT_EQ(empty->sizeHint(), QSize(0, 0));

    auto *code = new YouthQrCode(QStringLiteral("youth-right:7"), 220, Qt::black, Qt::white, &holder);
    ASSERT_TRUE(code->hasCode());
    code->clear();
    EXPECT_FALSE(code->hasCode());
    // Clearing must drop the modules themselves as well as the flag, since the payload could be
    // read back from them.
    EXPECT_TRUE(code->matrix().modules.empty());

    EXPECT_EQ(YouthBackupCode::spaced(QStringLiteral("12345678")), QStringLiteral("1 2 3 4 5 6 7 8"));
    EXPECT_EQ(YouthBackupCode::spaced(QString()), QString());
    QString secret = QStringLiteral("88481001");
    // A QString copy shares its buffer until one side changes, so the first wipe meets data that
    // has two owners.
    QString shared = secret;
    youthWipe(shared);
    youthWipe(secret);
    EXPECT_TRUE(secret.isEmpty());
}

TEST(YouthQrTest, ThePostersCodeIsByteForByteAsBefore)
{
    for (const QString &text : {QStringLiteral("https://sorvantine.example/invite?code=AB12CD"),
                                QStringLiteral("https://sorvantine.example/download"), QStringLiteral("邀请你一起写作")}) {
        QImage before(600, 600, QImage::Format_ARGB32_Premultiplied);
        QImage after(600, 600, QImage::Format_ARGB32_Premultiplied);
        before.fill(Qt::transparent);
        after.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the images are compared. The 166 square
            // never divides evenly by n + 8, so module edges fall between pixels and a change in
            // the arithmetic shows up in the antialiased edges.
            QPainter p(&before);
            posterQrAsBefore(p, QRectF(37, 41, 166, 166), text);
        }
        {
            QPainter p(&after);
            PosterKit::drawQr(p, QRectF(37, 41, 166, 166), text);
        }
        EXPECT_EQ(before, after) << text.toStdString();
        // The temporary UTF-8 array lives until the end of this statement, long enough for the
        // encoder to read it.
        QRcode *raw = QRcode_encodeString8bit(text.toUtf8().constData(), 0, QR_ECLEVEL_M);
        EXPECT_EQ(PosterKit::qrVersion(text), raw->version);
        QRcode_free(raw);
    }
}
