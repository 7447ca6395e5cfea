// Grid lines as painted: device-pixel snapping at ratios 1 and 2, the dot spacing, and
// only the rows that cross the painted area.

#include "pages/book/highlights/grid_line_painter.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The device rows of column `x` that hold any ink, as (first, count) runs.
QList<QPair<int, int>> gridInkRuns(const QImage &image, int x)
{
    QList<QPair<int, int>> runs;
    // pixel() counts in device pixels whatever the image's ratio is, so `x` and the returned rows
    // are device coordinates too.
    for (int y = 0; y < image.height(); ++y) {
        if (qAlpha(image.pixel(x, y)) == 0) continue;
        // A row directly below the last run extends it; any other starts a new one. Ink on rows
        // 30, 31 and 60 gives (30, 2) and (60, 1).
        if (!runs.isEmpty() && runs.back().first + runs.back().second == y) ++runs.back().second;
        else runs.append({y, 1});
    }
    return runs;
}

// Paints in logical coordinates on an image of logical size times ratio: 60 by 100 at ratio 2
// becomes 120 by 200 pixels. Without `visible` the painter gets no restriction to an area.
QImage gridPaint(const GridLineRows &rows, QSize logical, std::optional<QRectF> visible = std::nullopt)
{
    const qreal r = rows.devicePixelRatio;
    QImage image(int(logical.width() * r), int(logical.height() * r), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(r);
    // A new QImage holds undefined pixels, and the tests take any alpha above zero for ink.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    GridLinePainter grid;
    grid.paint(painter, QRectF(QPointF(0, 0), QSizeF(logical)), rows, visible);
    return image;
}

// The row height of 30.3 puts the unsnapped lines between pixels, so missing snapping would show
// as blurred edges. Opaque black makes alpha 255 mean a fully covered pixel.
GridLineRows gridRowsOf(qreal stroke, qreal ratio, GridLinePattern pattern = GridLinePattern::solid)
{
    GridLineRows rows;
    rows.enabled = true;
    rows.rowHeight = 30.3;
    rows.lineOffset = 30.3;
    rows.color = QColor::fromRgba(0xFF000000);
    rows.strokeWidth = stroke;
    rows.pattern = pattern;
    rows.devicePixelRatio = ratio;
    return rows;
}

TEST(GridLinePainting, LinesSitOnWholeDevicePixels)
{
    struct Case {
        const char *name;
        qreal stroke;
        qreal ratio;
        int deviceRows; // ink rows of one line, all fully opaque
    };
    const QList<Case> cases = {
        {"1.0 at ratio 1: one pixel on a half-pixel centre", 1.0, 1, 1},
        {"1.75 at ratio 1: two pixels", 1.75, 1, 2},
        {"1.0 at ratio 2: two device pixels", 1.0, 2, 2},
        {"1.75 at ratio 2: four device pixels", 1.75, 2, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = gridPaint(gridRowsOf(c.stroke, c.ratio), QSize(60, 100));
        const auto runs = gridInkRuns(image, int(30 * c.ratio));
        // A fourth line would be at 121.2, below the 100-high surface.
        ASSERT_EQ(runs.size(), 3); // rows at 30.3, 60.6 and 90.9
        for (const auto &[first, count] : runs) {
            EXPECT_EQ(count, c.deviceRows);
            // Partly covered pixels would show here as a lower alpha, or above as extra rows in
            // the run.
            for (int y = first; y < first + count; ++y) EXPECT_EQ(qAlpha(image.pixel(int(30 * c.ratio), y)), 255) << y;
        }
        // The width is scaled and then rounded to whole device pixels: 1.75 at ratio 1 gives 2,
        // and at ratio 2 it is 3.5 and gives 4.
        EXPECT_EQ(GridLinePainter::deviceStrokeWidth(c.stroke, c.ratio), c.deviceRows);
    }
    // The snapped centres: odd strokes on a pixel's middle, even ones on a boundary.
    EXPECT_DOUBLE_EQ(GridLinePainter::snapY(30.3, 1, 1), 30.5);
    // The stroke is given in device pixels. 30.3 at ratio 2 is 60.6, whose nearest boundary is 61,
    // or 30.5 logical; 30.1 is 60.2 and goes to 60, or 30.0.
    EXPECT_DOUBLE_EQ(GridLinePainter::snapY(30.3, 4, 2), 30.5);
    EXPECT_DOUBLE_EQ(GridLinePainter::snapY(30.1, 2, 2), 30.0);
}

TEST(GridLinePainting, DotsAndDashes)
{
    // 1.0 at ratio 2 paints dots 1 wide every 4; bold (1.75 → 2.0) every 6.
    const qreal thin = GridLinePainter::deviceStrokeWidth(1.0, 2) / 2.0;
    const qreal bold = GridLinePainter::deviceStrokeWidth(1.75, 2) / 2.0;
    EXPECT_DOUBLE_EQ(thin, 1.0);
    EXPECT_DOUBLE_EQ(bold, 2.0);
    const auto thinDots = GridLinePainter::dotCentres(20, 0, thin);
    ASSERT_GE(thinDots.size(), 2);
    // The first centre lies half a dot in, so the dot begins exactly at the left edge.
    EXPECT_DOUBLE_EQ(thinDots[0].x(), 0.5);
    EXPECT_DOUBLE_EQ(thinDots[1].x() - thinDots[0].x(), 4);
    const auto boldDots = GridLinePainter::dotCentres(20, 0, bold);
    EXPECT_DOUBLE_EQ(boldDots[0].x(), 1);
    EXPECT_DOUBLE_EQ(boldDots[1].x() - boldDots[0].x(), 6);
    // The bold centres are 1, 7, 13 and 19. The last dot covers 18 to 20 and so ends on the edge
    // without crossing it.
    EXPECT_LE(boldDots.back().x(), 20 - 1);

    // Painted: ink comes and goes along a dotted or dashed row, never along a solid one.
    for (GridLinePattern pattern :
         {GridLinePattern::solid, GridLinePattern::longDash, GridLinePattern::shortDash, GridLinePattern::dotted}) {
        SCOPED_TRACE(int(pattern));
        const QImage image = gridPaint(gridRowsOf(1.0, 2, pattern), QSize(60, 40));
        // Only the line at 30.3 fits in 40. Were there no ink in this column, value(0) would give
        // row 0, and the count below would stay at zero and fail.
        const int y = gridInkRuns(image, 1).value(0).first; // the first dash and dot start at x 0
        int inked = 0;
        for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        if (pattern == GridLinePattern::solid) EXPECT_EQ(inked, image.width());
        else EXPECT_LT(inked, image.width() * 3 / 4);
        EXPECT_GT(inked, 0);
    }
}

// Records where rows are blitted.
class GridRecordingEngine final : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from replacing calls with emulated ones, so the engine
    // sees what the painter asked for.
    GridRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
        // One entry for each image drawn, holding the top of its target rectangle.
        tops.append(r.top());
    }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { ++others; }
    Type type() const override { return QPaintEngine::User; }
    QList<qreal> tops;
    int others = 0;
};

class GridRecordingDevice final : public QPaintDevice {
public:
    // paintEngine() is const but hands out a writable pointer, which is why the engine is mutable.
    QPaintEngine *paintEngine() const override { return &engine; }
    mutable GridRecordingEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 800;
        case PdmHeight: return 20000;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // Qt reads the ratio from this metric as a scaled integer, so the bare scale factor stands
        // for a ratio of 1.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }
};

TEST(GridLinePainting, OnlyTheRowsCrossingTheAreaAreDrawn)
{
    GridLineRows rows = gridRowsOf(1.0, 1, GridLinePattern::shortDash);
    rows.rowHeight = 30;
    rows.lineOffset = 27;
    struct Case {
        const char *name;
        QRectF visible;
        QList<qreal> ys; // snapped centres
    };
    const QList<Case> cases = {
        {"the first rows", QRectF(0, 0, 800, 60), {27.5, 57.5}},
        {"a band deep in a long chapter", QRectF(0, 9000, 800, 61), {9027.5, 9057.5}},
        {"a line just above the area still reaches into it", QRectF(0, 9028, 800, 10), {9027.5}},
        {"an area between two lines", QRectF(0, 9030, 800, 20), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GridLinePainter::rowPositions(rows, QRectF(0, 0, 800, 20000), c.visible), c.ys);
        GridRecordingDevice device;
        {
            QPainter painter(&device);
            GridLinePainter grid;
            grid.paint(painter, QRectF(0, 0, 800, 20000), rows, c.visible);
        }
        // Each row has to arrive as exactly one image and none as a polygon, whatever the height
        // of the surface.
        EXPECT_EQ(device.engine.tops.size(), c.ys.size());
        EXPECT_EQ(device.engine.others, 0);
    }
    // Nothing while disabled, without a row height, or past the surface's bottom.
    EXPECT_TRUE(GridLinePainter::rowPositions({}, QRectF(0, 0, 800, 600), QRectF(0, 0, 800, 600)).isEmpty());
    rows.rowHeight = 0;
    EXPECT_TRUE(GridLinePainter::rowPositions(rows, QRectF(0, 0, 800, 600), QRectF(0, 0, 800, 600)).isEmpty());
    rows.rowHeight = 30;
    // The visible area reaches to 600 but the surface ends at 60, so only the lines at 27 and 57
    // remain.
    EXPECT_EQ(GridLinePainter::rowPositions(rows, QRectF(0, 0, 800, 60), QRectF(0, 0, 800, 600)).size(), 2);
}

TEST(GridLinePainting, TheRowStripIsRenderedOncePerLook)
{
    GridLinePainter grid;
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    GridLineRows rows = gridRowsOf(1.0, 1, GridLinePattern::dotted);
    grid.paint(painter, QRectF(0, 0, 200, 200), rows);
    // The painted area is not part of the look, so this call reuses the strip of the first one.
    grid.paint(painter, QRectF(0, 0, 200, 200), rows, QRectF(0, 50, 200, 50));
    EXPECT_EQ(grid.stripRenders(), 1);
    // Colour is part of the look, so the strip has to be rendered again; otherwise the old colour
    // would still be painted.
    rows.color = Qt::red;
    grid.paint(painter, QRectF(0, 0, 200, 200), rows);
    EXPECT_EQ(grid.stripRenders(), 2);
}

} // namespace
