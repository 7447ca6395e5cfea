// The markup editor's geometry as tables: crop frame drags, ratios and clamping, the
// whole pixels a frame crops, layers after a crop or turns, and the label sizes.

#include "pages/circle/image_markup/image_markup_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace imagemarkup;
using Mode = ImageMarkupCropDragMode;

namespace {

// Checks the markup geometry by feeding fixed numbers to free functions and comparing the results,
// with no window and no state shared between tests. Frames are written by their four edges through
// ltrb(), since the four-number QRectF constructor takes a width and height instead, and
// expectRect() compares them edge by edge. The functions that crop or turn layers change the lists
// passed to them, so those tests look at their own lists after the call. Coordinates are image
// pixels, except in the view mapping test, which also uses viewport positions.
QRectF ltrb(double l, double t, double r, double b)
{
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// The tolerance absorbs floating-point error from scaling and centring. A mismatch is reported
// with the row's text and does not stop the test, so the remaining rows of a table still run.
void expectRect(const QRectF &actual, const QRectF &expected, const char *what)
{
    EXPECT_NEAR(actual.left(), expected.left(), 1e-9) << what;
    EXPECT_NEAR(actual.top(), expected.top(), 1e-9) << what;
    EXPECT_NEAR(actual.right(), expected.right(), 1e-9) << what;
    EXPECT_NEAR(actual.bottom(), expected.bottom(), 1e-9) << what;
}

// The drag is the difference between the two pointer positions, applied to the starting frame. In
// the first row the corner goes to (50, 20), which gives absolute sizes of 50 and 80, and both are
// raised to 90. In the 1:1 row that moves the left edge from 100 to 50, the width becomes 350, so
// the top goes to 400 − 350 = 50 whatever the pointer did vertically.
TEST(ImageMarkupGeometry, CropDragsFollowTheEdgeRules)
{
    const QSizeF image(1000, 800);
    struct Case {
        const char *what;
        QRectF start;
        QPointF from;
        QPointF to;
        Mode mode;
        std::optional<double> ratio;
        QRectF expected;
    };
    const Case cases[] = {
        {"bottom-right inwards stops at 90 x 90", ltrb(100, 100, 500, 500), {500, 500}, {50, 20},
         Mode::rightBottom, std::nullopt, ltrb(100, 100, 190, 190)},
        {"top-left inwards past the minimum pushes the 90 x 90 frame", ltrb(100, 100, 500, 500), {100, 100},
         {450, 460}, Mode::leftTop, std::nullopt, ltrb(450, 460, 540, 550)},
        {"a move past the right edge keeps the size and comes back inside", ltrb(100, 100, 500, 500), {300, 300},
         {1300, 300}, Mode::move, std::nullopt, ltrb(600, 100, 1000, 500)},
        {"an edge pulled beyond the image keeps the frame at most the image", ltrb(100, 100, 500, 500), {500, 500},
         {1400, 1400}, Mode::rightBottom, std::nullopt, ltrb(0, 0, 1000, 800)},
        {"1:1, a vertical-only drag of the bottom-right corner changes nothing", ltrb(100, 100, 400, 400),
         {400, 400}, {400, 600}, Mode::rightBottom, 1.0, ltrb(100, 100, 400, 400)},
        {"1:1, the width decides and the opposite corner stays", ltrb(100, 100, 400, 400), {100, 100}, {50, 300},
         Mode::leftTop, 1.0, ltrb(50, 50, 400, 400)},
        {"inside out: the left and top stay, the sizes become absolute", ltrb(300, 300, 500, 500), {500, 500},
         {50, 500}, Mode::rightBottom, std::nullopt, ltrb(300, 300, 550, 500)},
    };
    for (const Case &c : cases) {
        expectRect(updatedCropRect(c.start, c.from, c.to, c.mode, c.ratio, image), c.expected, c.what);
    }
}

TEST(ImageMarkupGeometry, CropHandlesDefaultFrameAndRatios)
{
    const QSizeF image(1000, 1000);
    const QRectF frame = defaultCropRect(image, std::nullopt);
    expectRect(frame, ltrb(90, 90, 910, 910), "0.82 of the image, centred");
    // The allowed area is 820 × 410, and a square has to fit its smaller side. That gives 410 ×
    // 410 around the centre (500, 250), so the frame runs from 295 to 705 and from 45 to 455.
    expectRect(defaultCropRect(QSizeF(1000, 500), 1.0), ltrb(295, 45, 705, 455), "ratio fitted to the height");

    // The grab radius is max(0.035 * 1000, 36) = 36; corners first.
    EXPECT_EQ(hitCropDragMode({90 + 25, 90 + 25}, frame, image), Mode::leftTop);
    // This point is exactly 36 from the corner, so the radius itself still counts as a hit. The
    // point (905, 905) further down lies inside the frame as well, which shows that corners are
    // tried before a move.
    EXPECT_EQ(hitCropDragMode({910, 90 + 36}, frame, image), Mode::rightTop);
    EXPECT_EQ(hitCropDragMode({90, 910}, frame, image), Mode::leftBottom);
    EXPECT_EQ(hitCropDragMode({905, 905}, frame, image), Mode::rightBottom);
    EXPECT_EQ(hitCropDragMode({500, 500}, frame, image), Mode::move);
    EXPECT_EQ(hitCropDragMode({50, 500}, frame, image), Mode::none) << "away from the frame and its corners";

    // The width of 820 is kept and the height follows as 820 × 9 / 16 = 461.25, around the same
    // centre.
    const QRectF wide = cropRectForRatio(ltrb(90, 90, 910, 910), 16.0 / 9.0, image);
    EXPECT_NEAR(wide.width(), 820, 1e-9);
    EXPECT_NEAR(wide.height(), 461.25, 1e-9);
    EXPECT_NEAR(wide.center().x(), 500, 1e-9);
    EXPECT_NEAR(wide.center().y(), 500, 1e-9);
    expectRect(cropRectForRatio(frame, std::nullopt, image), frame, "free leaves the frame");

    // The first pair differs by about 0.00007 and the second by about 0.0017, so the tolerance
    // lies between them. No ratio equals no ratio, but it does not equal a number.
    EXPECT_TRUE(imageMarkupSameRatio(4.0 / 3.0, 1.3334));
    EXPECT_FALSE(imageMarkupSameRatio(4.0 / 3.0, 1.335));
    EXPECT_TRUE(imageMarkupSameRatio(std::nullopt, std::nullopt));
    EXPECT_FALSE(imageMarkupSameRatio(1.0, std::nullopt));
}

// Each of these images has a side shorter than the 90 pixel minimum, so the minimum has to give
// way to the image. Every drag mode is tried with far and near targets, with and without a ratio,
// and the frame must stay inside with a size above zero.
TEST(ImageMarkupGeometry, ASmallImageKeepsItsFrameInside)
{
    for (const QSizeF image : {QSizeF(40, 40), QSizeF(40, 300), QSizeF(500, 12)}) {
        const QRectF start = defaultCropRect(image, std::nullopt);
        for (const Mode mode : {Mode::move, Mode::leftTop, Mode::rightTop, Mode::leftBottom, Mode::rightBottom}) {
            for (const QPointF to : {QPointF(-500, -500), QPointF(900, 900), QPointF(1, 1)}) {
                for (const std::optional<double> ratio : {std::optional<double>(), std::optional<double>(1.0)}) {
                    const QRectF r = updatedCropRect(start, start.center(), to, mode, ratio, image);
                    EXPECT_GE(r.left(), 0);
                    EXPECT_GE(r.top(), 0);
                    EXPECT_LE(r.right(), image.width() + 1e-9);
                    EXPECT_LE(r.bottom(), image.height() + 1e-9);
                    EXPECT_GT(r.width(), 0);
                    EXPECT_GT(r.height(), 0);
                }
            }
        }
        const QRectF ratioFrame = cropRectForRatio(start, 16.0 / 9.0, image);
        EXPECT_LE(ratioFrame.right(), image.width() + 1e-9);
        EXPECT_LE(ratioFrame.bottom(), image.height() + 1e-9);
        EXPECT_GE(ratioFrame.left(), 0);
        EXPECT_GE(ratioFrame.top(), 0);
    }
}

// The size is rounded from the frame's own width and height, not from its rounded edges. In the
// first row the height 100.2 becomes 100, while rounding the edges 20.4 and 120.6 would give 101.
// In the third row x 999.6 rounds to 1000, past the last column, so it is held at 999 with one
// column left.
TEST(ImageMarkupGeometry, FramesCropWholePixelsRoundedHalfAwayFromZero)
{
    struct Case {
        QRectF frame;
        QSize pixels;
        QRect expected;
    };
    const Case cases[] = {
        {ltrb(10.5, 20.4, 110.5, 120.6), {1000, 1000}, QRect(11, 20, 100, 100)},
        {ltrb(0, 0, 1000, 800), {1000, 800}, QRect(0, 0, 1000, 800)},
        {ltrb(999.6, 10, 1100, 20), {1000, 800}, QRect(999, 10, 1, 10)},
        {ltrb(-3, -3, 0.2, 0.2), {50, 50}, QRect(0, 0, 3, 3)},
    };
    for (const Case &c : cases) EXPECT_EQ(cropPixelRect(c.frame, c.pixels), c.expected) << c.frame.left();
}

TEST(ImageMarkupGeometry, LayersFollowACrop)
{
    const QColor red(232, 77, 91);
    QList<ImageMarkupDrawStroke> strokes{
        {{{10, 10}, {20, 20}}, red, 7},                // wholly outside
        {{{10, 10}, {150, 150}}, red, 7},               // one point inside
        {{{50, 150}, {150, 150}, {300, 150}}, red, 7}, // crosses in and out
    };
    QList<ImageMarkupDrawStroke> mosaic{{{{110, 110}, {120, 130}}, red, 26}};
    QList<ImageMarkupTextLayer> labels{
        {QStringLiteral("远"), {1500, 100}, red, 40, 200},   // beyond the right edge: gone
        {QStringLiteral("左"), {50, 150}, red, 40, 1200},    // 50 left of the crop: kept at x 0
        {QStringLiteral("宽"), {1050, 150}, red, 40, 300},   // 300 wide at 950 in a 960 crop
        {QStringLiteral("上"), {300, 10}, red, 40, 200},     // 90 above: gone
    };
    // Positions are shifted by the crop's origin, so (150, 150) becomes (50, 50). The second
    // stroke is left with a single point and is removed. The label at 1050 moves to 950 with 10
    // pixels of room, ends up 20 wide, and is pulled back to 960 − 20 = 940 to fit.
    transformLayersAfterCrop(strokes, mosaic, labels, QRect(100, 100, 960, 700));
    ASSERT_EQ(strokes.size(), 1);
    EXPECT_EQ(strokes[0].points, (QList<QPointF>{{50, 50}, {200, 50}})) << "points outside are dropped, not clipped";
    ASSERT_EQ(mosaic.size(), 1);
    EXPECT_EQ(mosaic[0].points, (QList<QPointF>{{10, 10}, {20, 30}}));
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0].text, QStringLiteral("左"));
    EXPECT_EQ(labels[0].offset, QPointF(0, 50));
    EXPECT_EQ(labels[0].width, 1010);
    EXPECT_EQ(labels[1].text, QStringLiteral("宽"));
    EXPECT_EQ(labels[1].width, 20);
    EXPECT_EQ(labels[1].offset, QPointF(940, 50));
}

TEST(ImageMarkupGeometry, FourQuarterTurnsRestoreTheLayers)
{
    const QList<ImageMarkupDrawStroke> strokes{{{{1, 2}, {30, 40}, {599, 3}}, Qt::white, 7}};
    const QList<ImageMarkupDrawStroke> mosaic{{{{100, 5}, {7, 390}}, Qt::white, 26}};
    const QList<ImageMarkupTextLayer> labels{{QStringLiteral("字"), {250, 100}, Qt::white, 28, 150}};
    auto s = strokes;
    auto m = mosaic;
    auto l = labels;
    QSizeF size(600, 400);
    // The height passed in is the one before the turn. With 400 the point (1, 2) becomes (398, 1),
    // and the later turns take it to (599, 398), (2, 599) and back to (1, 2).
    rotateLayersRight(s, m, l, size.height());
    EXPECT_EQ(s[0].points[0], QPointF(398, 1)) << "(x, y) becomes (H - y, x)";
    EXPECT_EQ(l[0].offset, QPointF(300, 250));
    for (int turn = 1; turn < 4; ++turn) {
        // Each turn swaps the sides, so the height alternates between 400 and 600. Whole-number
        // coordinates make the round trip exact, which is why the lists can be compared with plain
        // equality.
        size.transpose();
        rotateLayersRight(s, m, l, size.height());
    }
    EXPECT_EQ(s, strokes);
    EXPECT_EQ(m, mosaic);
    EXPECT_EQ(l, labels);
}

TEST(ImageMarkupGeometry, ViewMappingIgnoresPointsOffTheImage)
{
    const QSizeF image(1200, 800);
    // The image is fitted whole and centred: the scale is 900 / 1200 = 0.75, so it is 600 high
    // with 150 above and below. Mapping back divides by that scale, so (450, 450) gives 450 / 0.75
    // = 600 and 300 / 0.75 = 400.
    const QRectF r = imageRectForViewport(QSizeF(900, 900), image);
    EXPECT_EQ(r, QRectF(0, 150, 900, 600));
    EXPECT_EQ(imageRectForViewport(QSizeF(300, 200), QSizeF(30, 30)), QRectF(50, 0, 200, 200)) << "scaled up too";
    EXPECT_EQ(imageRectForViewport(QSizeF(300, 200), QSizeF(0, 0)), QRectF(0, 0, 300, 200));
    EXPECT_EQ(toImagePoint({450, 450}, r, image), QPointF(600, 400));
    EXPECT_EQ(toImagePoint({0, 150}, r, image), QPointF(0, 0));
    EXPECT_FALSE(toImagePoint({900, 450}, r, image)) << "the right edge is outside";
    EXPECT_FALSE(toImagePoint({450, 100}, r, image)) << "the black margin";
    // A rectangle without width has no scale to divide by, so the result is empty and not a point.
    EXPECT_FALSE(toImagePoint({450, 450}, QRectF(0, 0, 0, 10), image));
}

TEST(ImageMarkupGeometry, LabelSizesFollowTheImage)
{
    const QSizeF image(1200, 800);
    const double font = newTextFontSize(image);
    EXPECT_EQ(font, 40);
    EXPECT_EQ(minTextLayerWidth(image, font), 180);
    // At x 100 there is room for the full default of 696. At x 1000 just 200 pixels remain to the
    // edge, and the width is cut to that.
    EXPECT_DOUBLE_EQ(defaultTextLayerWidth(image, {100, 100}, font), 696);
    EXPECT_DOUBLE_EQ(defaultTextLayerWidth(image, {1000, 100}, font), 200);
    EXPECT_EQ(clampTextOffset(image, {1000, 100}, 200), QPointF(1000, 100));
    EXPECT_EQ(newTextFontSize(QSizeF(100, 100)), 28);
    EXPECT_EQ(minTextLayerWidth(QSizeF(100, 300), 28), 100) << "never wider than the image";

    const ImageMarkupTextLayer layer{QStringLiteral("字"), {1000, 100}, Qt::white, 40, 200};
    EXPECT_EQ(clampTextLayerWidth(image, layer, 50), 180) << "the minimum width";
    EXPECT_EQ(clampTextLayerWidth(image, layer, 900), 200) << "the image's right edge";
    // The label starts at 1100 with 100 pixels left to the edge, less than the minimum of 180, so
    // the two limits conflict and the minimum is kept.
    const ImageMarkupTextLayer nearEdge{QStringLiteral("字"), {1100, 100}, Qt::white, 40, 180};
    EXPECT_EQ(clampTextLayerWidth(image, nearEdge, 900), 180) << "the minimum wins over the edge";
    EXPECT_EQ(clampTextOffset(image, {-30, 900}, 200), QPointF(0, 780));
    EXPECT_EQ(clampTextOffset(image, {1100, -5}, 200), QPointF(1000, 0));
    EXPECT_EQ(textResizeHandleRadius(28), 18);
    // The radius grows with the font, 100 × 0.45 = 45. For a font of 28 the same factor would give
    // 12.6, so the lower bound of 18 applies.
    EXPECT_DOUBLE_EQ(textResizeHandleRadius(100), 45);
}

} // namespace
