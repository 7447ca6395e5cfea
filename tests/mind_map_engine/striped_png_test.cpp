// The striped PNG encoder: whatever the size and the number of stripes, a PNG reader
// decodes exactly the pixels that went in.

#include "mind_map_engine/rendering/striped_png.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

using namespace mind_map;

namespace {

// Flat areas (as a map has), a gradient and noise, so every filter byte and run length
// is met.
QImage patternImage(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(250, 248, 240));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 120, 200), 2));
    painter.drawEllipse(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(2, 2, -2, -2));
    painter.end();
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); y += 3)
        for (int x = y % 5; x < size.width(); x += 7) image.setPixel(x, y, random.generate() | 0xFF000000u);
    return image;
}

} // namespace

TEST(MindMapStripedPng, DecodesToTheSamePixels)
{
    struct Case {
        QSize size;
        int stripes;
        QImage::Format format;
    };
    const Case cases[] = {
        {{1, 1}, 0, QImage::Format_RGB32},
        {{7, 63}, 4, QImage::Format_RGB32},     // fewer rows than one stripe takes
        {{300, 64}, 2, QImage::Format_RGB32},
        {{129, 65}, 8, QImage::Format_RGB32},
        {{257, 1000}, 3, QImage::Format_RGB32},
        {{640, 2001}, 0, QImage::Format_RGB32}, // one stripe per thread
        {{100, 200}, 5, QImage::Format_ARGB32_Premultiplied},
    };
    for (const Case &c : cases) {
        const QImage source = patternImage(c.size, quint32(c.size.width() * 31 + c.size.height()))
                                  .convertToFormat(c.format);
        const QByteArray png = encodeStripedPng(source, c.stripes);
        ASSERT_FALSE(png.isEmpty()) << c.size.width() << "x" << c.size.height();
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(png, "PNG")) << c.size.width() << "x" << c.size.height();
        EXPECT_FALSE(decoded.hasAlphaChannel());
        EXPECT_TRUE(decoded.convertToFormat(QImage::Format_RGB32) == source.convertToFormat(QImage::Format_RGB32))
            << c.size.width() << "x" << c.size.height() << " in " << c.stripes;
    }
}

TEST(MindMapStripedPng, EmptyImageGivesNothing)
{
    EXPECT_TRUE(encodeStripedPng(QImage()).isEmpty());
}
