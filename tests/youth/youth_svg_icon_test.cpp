// The venue type icon: drawn only for sane text, never reading files it names, and
// parsed once per text.

#include "test_env.h"

#include "pages/youth/kit/youth_svg_icon.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

int countPixels(const QImage &image, const std::function<bool(QColor)> &match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixelColor(x, y))) ++n;
    return n;
}

// The limits leave room for slight colour shifts from scaling or blending: pure red (255, 0, 0)
// matches, while a half-dark (128, 0, 0) does not.
bool isRed(QColor c)
{
    return c.alpha() > 0 && c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// Goes straight to the Qt renderer, past YouthSvgIcon, to show what a text draws by itself. The
// fill is needed because a new QImage holds undefined pixels.
QImage renderPlain(const QByteArray &svg)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter p(&image);
    renderer.render(&p);
    return image;
}

// The view box equals the 40 × 40 canvas, so one unit is one pixel. %1 stands in both spellings of
// an image link, once self-closed and once with a child element, and %2 in a use link. Only #dot
// points inside the document.
const char *kSvgImageFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 40 40\">"
    "<defs><rect id=\"dot\" width=\"4\" height=\"4\"/></defs>"
    "<image x=\"0\" y=\"0\" width=\"40\" height=\"40\" xlink:href=\"%1\"/>"
    "<image x=\"0\" y=\"0\" width=\"40\" height=\"40\" href=\"%1\"><title>x</title></image>"
    "<use xlink:href=\"#dot\" fill=\"#00ff00\"/>"
    "<use xlink:href=\"%2\"/>"
    "</svg>";

} // namespace

TEST(YouthSvgIconTest, AnImageNamingALocalFileDrawsNothingOfIt)
{
    // Deletes its folder when it goes out of scope, so it has to outlive all the rendering below.
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("red.png"));
    QImage red(40, 40, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(png));
    // Both markers are filled in one call, so a percent sign in the path is not taken for a
    // marker. The path goes in plain for the images and as a file URL for the use element.
    const QString svg = QString::fromLatin1(kSvgImageFixture).arg(png, QUrl::fromLocalFile(png).toString());

    // The fixture is meaningful: left alone, the renderer reads the file.
    const int unsafeRed = countPixels(renderPlain(svg.toUtf8()), isRed);
    const QByteArray clean = YouthSvgIcon::sanitize(svg);
    // An empty result would pass the checks for absent text below without proving anything.
    ASSERT_FALSE(clean.isEmpty());
    EXPECT_FALSE(clean.contains("red.png")) << clean.toStdString();
    EXPECT_FALSE(clean.contains("<image"));
    EXPECT_TRUE(clean.contains("xlink:href=\"#dot\""));
    const QImage drawn = renderPlain(clean);
    EXPECT_EQ(countPixels(drawn, isRed), 0);
    // The fragment reference still draws.
    EXPECT_GT(countPixels(drawn, [](QColor c) { return c.alpha() > 0 && c.green() > 200; }), 0);
    // Only logged, because a renderer that never loads files is no failure. In that case the
    // missing red pixels say little, and the checks on the text carry the test.
    if (unsafeRed == 0) GTEST_LOG_(INFO) << "this renderer does not read <image> files at all";

    // Tinted through the icon, only the green dot's 4 × 4 is drawn (in the tint).
    QImage tinted(40, 40, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are counted.
        QPainter p(&tinted);
        YouthSvgIcon::paint(p, QRectF(0, 0, 40, 40), svg, QColor(0, 0x99, 0xff));
    }
    EXPECT_EQ(countPixels(tinted, isRed), 0);
    EXPECT_GT(countPixels(tinted, [](QColor c) { return c.alpha() > 0; }), 0);
    // The dot covers 16 pixels; 36 is 6 × 6, which allows a soft edge of one pixel on every side.
    EXPECT_LE(countPixels(tinted, [](QColor c) { return c.alpha() > 0; }), 36);
}

TEST(YouthSvgIconTest, OnlySaneTextIsDrawnAndEachTextIsParsedOnce)
{
    const QString square = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\"/></svg>");
    struct Case {
        QString text;
        bool drawable;
    };
    // Goes in at index 5, right after "<svg ", where extra spaces are legal XML and trimming
    // cannot remove them. The text then has exactly 23,999 characters, and one more space crosses
    // the limit.
    const QString padding(23999 - square.size(), QLatin1Char(' '));
    const QList<Case> cases = {
        {QString(), false},
        {QStringLiteral("   \n "), false},
        {square, true},
        {square + QString(23999 - square.size(), QLatin1Char('\n')), true},  // trimmed back to the icon
        {QString(square).insert(5, padding), true},                          // 23,999 characters
        {QString(square).insert(5, padding + QLatin1Char(' ')), false},      // 24,000 characters
    };
    for (const Case &c : cases) {
        EXPECT_EQ(YouthSvgIcon::isDrawable(c.text), c.drawable) << c.text.size();
        QWidget holder;
        // The holder owns the icon and is never shown, so visibility is asked relative to it.
        auto *icon = new YouthSvgIcon(c.text, 18, Qt::black, &holder);
        EXPECT_EQ(icon->hasIcon(), c.drawable) << c.text.size();
        EXPECT_EQ(icon->isVisibleTo(&holder), c.drawable) << c.text.size();
    }

    // Unreadable XML draws nothing.
    EXPECT_TRUE(YouthSvgIcon::sanitize(QStringLiteral("<svg><rect></svg>")).isEmpty());
    EXPECT_TRUE(YouthSvgIcon::sanitize(QStringLiteral("not xml")).isEmpty());

    // Texts no earlier run of this process has drawn (the cache lives as long as it).
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The changed width and the comment with the fresh id make a text that is still drawable but
    // not yet cached.
    const QString once = QString(square)
                             .replace(QStringLiteral("10\" height"), QStringLiteral("9\" height"))
                             .replace(QStringLiteral("</svg>"), QStringLiteral("<!-- %1 --></svg>").arg(fresh));
    // Never closed, so it cannot be parsed; the id makes it new as well.
    const QString broken = QStringLiteral("<svg><broken ") + fresh;
    // The counter covers the whole process, so only the difference from here on means anything.
    const int before = YouthSvgIcon::parseCount();
    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    for (int i = 0; i < 5; ++i) YouthSvgIcon::paint(p, QRectF(0, 0, 18, 18), once, Qt::black);
    EXPECT_EQ(YouthSvgIcon::parseCount(), before + 1);
    YouthSvgIcon::paint(p, QRectF(0, 0, 18, 18), broken, Qt::black);
    YouthSvgIcon::paint(p, QRectF(0, 0, 18, 18), broken, Qt::black);
    // Two attempts at the broken text add one parse: a failure is remembered like a success and
    // not tried again on each paint.
    EXPECT_EQ(YouthSvgIcon::parseCount(), before + 2);
}
