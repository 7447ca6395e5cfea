// Painting the markup document, probed pixel by pixel on small fixtures: the mosaic only
// where it was brushed and under strokes and labels, stroke widths on screen and in the
// export, the selection marks and the crop overlay only on screen.

#include "image_markup_fixture.h"

#include "pages/circle/image_markup/image_markup_painting.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace imagemarkup;
using namespace markuptest;

namespace {

QImage paintCanvas(const ImageMarkupCanvasPainter &painter, QSize size)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    QPainter p(&out);
    painter.paint(p, QSizeF(size));
    p.end();
    return out;
}

// Pixels in row `y` of `image` whose colour is `color` (within a small tolerance).
int runOf(const QImage &image, int y, QColor color, int tolerance = 8)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance
            && std::abs(c.blue() - color.blue()) <= tolerance)
            ++count;
    }
    return count;
}

TEST(ImageMarkupPainting, MosaicShowsOnlyInsideTheBrushedPathAndUnderMarks)
{
    // Left half red, right half blue: the mosaic block on the seam is their mix.
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    QPainter fill(&image);
    fill.fillRect(QRect(120, 0, 120, 240), QColor(0, 0, 255));
    fill.end();
    const QImage mosaic = ImageMarkupDocument::buildMosaicImage(image);
    ASSERT_EQ(mosaic.size(), QSize(10, 10));

    const QList<ImageMarkupDrawStroke> brushed{{{{20, 120}, {220, 120}}, Qt::white, 40}};
    const QList<ImageMarkupDrawStroke> pen{{{{110, 20}, {110, 220}}, QColor(52, 199, 89), 7}};
    const QImage out = renderMarkedUpImage(image, mosaic, pen, brushed, {});
    ASSERT_EQ(out.size(), image.size());

    EXPECT_EQ(QColor(out.pixel(60, 20)), QColor(255, 0, 0)) << "outside the path the image is untouched";
    EXPECT_EQ(QColor(out.pixel(180, 220)), QColor(0, 0, 255));
    // The block x 120..143 lies wholly in the blue half; the seam block 96..119 is red.
    EXPECT_EQ(QColor(out.pixel(130, 120)), QColor(mosaic.pixel(5, 5))) << "inside: the block's colour";
    const QColor seam = QColor(out.pixel(121, 110));
    EXPECT_EQ(seam, QColor(mosaic.pixel(5, 4))) << "hard-edged blocks: no smoothing between them";
    EXPECT_EQ(QColor(out.pixel(110, 120)), QColor(52, 199, 89)) << "the pen stroke stays above the mosaic";

    // A mosaic on a fine pattern: inside the path, every pixel of a block is one colour.
    const QImage fine = pattern(240, 240);
    const QImage fineOut = renderMarkedUpImage(fine, ImageMarkupDocument::buildMosaicImage(fine), {}, brushed, {});
    for (int x = 48; x < 72; ++x) EXPECT_EQ(fineOut.pixel(x, 115), fineOut.pixel(48, 105));
    EXPECT_EQ(fineOut.pixel(60, 40), fine.pixel(60, 40));
}

TEST(ImageMarkupPainting, StrokeWidthsScaleOnScreenAndNotInTheExport)
{
    const QImage image = flat(100, 100, Qt::black);
    // A vertical line on a pixel boundary, to measure the horizontal run across.
    const QList<ImageMarkupDrawStroke> vertical{{{{50.5, 10}, {50.5, 90}}, Qt::white, 7}};
    const QImage exported = renderMarkedUpImage(image, {}, vertical, {}, {});
    EXPECT_EQ(runOf(exported, 50, Qt::white, 60), 7);

    ImageMarkupCanvasPainter painter;
    painter.image = image;
    painter.imageSize = QSizeF(100, 100);
    painter.strokes = vertical;
    const QImage screen = paintCanvas(painter, QSize(300, 300));
    EXPECT_EQ(runOf(screen, 150, Qt::white, 60), 21) << "7 image pixels at scale 3";

    // A one-point stroke draws nothing, nor does an unfinished mosaic stroke without a copy.
    painter.strokes = {{{{50, 50}}, Qt::white, 7}};
    painter.currentStroke = ImageMarkupDrawStroke{{{10, 10}}, Qt::white, 7};
    EXPECT_EQ(runOf(paintCanvas(painter, QSize(300, 300)), 150, Qt::white, 60), 0);
}

TEST(ImageMarkupPainting, SelectionMarksAndCropOverlayStayOffTheExport)
{
    const QImage image = flat(200, 120, QColor(40, 40, 40));
    const QList<ImageMarkupTextLayer> labels{{QStringLiteral("你好 👋"), {20, 30}, QColor(255, 200, 61), 28, 150}};

    ImageMarkupCanvasPainter painter;
    painter.image = image;
    painter.imageSize = QSizeF(200, 120);
    painter.textLayers = labels;
    const QImage plain = paintCanvas(painter, QSize(200, 120));
    EXPECT_EQ(pixels(plain), pixels(renderMarkedUpImage(image, {}, {}, {}, labels)))
        << "the screen at scale 1 is the export";

    painter.selectedTextIndex = 0;
    const QImage selected = paintCanvas(painter, QSize(200, 120));
    const double height = buildTextLayerPainter(labels[0], 1).height();
    ASSERT_GT(height, 20);
    // The handle: a white disc on the middle of the right edge.
    EXPECT_GT(QColor(selected.pixel(170, 30 + int(height / 2))).lightness(), 200);
    EXPECT_NE(pixels(selected), pixels(plain));

    painter.selectedTextIndex.reset();
    painter.cropRect = QRectF(50, 20, 100, 80);
    const QImage cropped = paintCanvas(painter, QSize(200, 120));
    EXPECT_LT(QColor(cropped.pixel(10, 110)).lightness(), QColor(plain.pixel(10, 110)).lightness())
        << "outside the frame is dimmed";
    EXPECT_EQ(cropped.pixel(100, 90), plain.pixel(100, 90)) << "inside is not";
    EXPECT_EQ(QColor(cropped.pixel(60, 20)), QColor(Qt::white)) << "the corner mark";
}

TEST(ImageMarkupPainting, LabelsWrapAtTheirWidthAndAreCached)
{
    ImageMarkupTextPainter::clearCache();
    const ImageMarkupTextLayer narrow{QStringLiteral("一二三四五六七八九十"), {0, 0}, Qt::white, 30, 100};
    const auto one = buildTextLayerPainter(narrow, 1);
    const auto wide = buildTextLayerPainter(narrow.copyWith(std::nullopt, 400), 1);
    EXPECT_LE(one.size().width(), 100);
    EXPECT_GT(one.height(), 2.5 * wide.height()) << "ten characters of 30 wrap at 100 into several lines";
    EXPECT_EQ(ImageMarkupTextPainter::cacheSize(), 2);
    buildTextLayerPainter(narrow, 1);
    EXPECT_EQ(ImageMarkupTextPainter::cacheSize(), 2);
    const auto scaled = buildTextLayerPainter(narrow, 2);
    EXPECT_NEAR(scaled.height(), 2 * one.height(), 8);
}

} // namespace
