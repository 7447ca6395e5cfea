// The frame cache: a pan by whole pixels moves the last frame and paints the uncovered
// strips, and the result matches a frame painted afresh; every other change paints
// afresh. Texts drawn from the text image cache.

#include "mind_map_engine/rendering/frame_cache.h"
#include "mind_map_engine/rendering/render_text.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace mind_map;

namespace {

// A root with main nodes and sub nodes carrying tags, a link and a collapsed branch, so
// that branches, boxes, texts, pills, marks and indicators cross the view's edges.
MindMapData cachedMap()
{
    std::vector<NodePtr> mains;
    for (int m = 0; m < 6; ++m) {
        std::vector<NodePtr> subs;
        for (int s = 0; s < 4; ++s) {
            NodeFields fields;
            if (s == 1) fields.tags = {TagData{QStringLiteral("伏笔"), {}, {}, {}}};
            if (s == 2) fields.hyperLink = QStringLiteral("https://example.com");
            if (s == 3) {
                fields.expanded = false;
                fields.children = {NodeData::create(QStringLiteral("藏"))};
            }
            subs.push_back(NodeData::create(QStringLiteral("分支%1-%2").arg(m).arg(s), std::move(fields)));
        }
        NodeFields fields;
        fields.children = std::move(subs);
        mains.push_back(NodeData::create(QStringLiteral("主题%1").arg(m), std::move(fields)));
    }
    NodeFields fields;
    fields.children = std::move(mains);
    MindMapData data;
    data.nodeData = NodeData::create(QStringLiteral("中心主题"), std::move(fields));
    return data;
}

MindMapPainter cachedPainter()
{
    MindMapPainter painter;
    painter.data = cachedMap();
    LayoutEngine engine;
    painter.nodeLayouts = std::make_shared<const LayoutResult>(
        engine.calculateLayout(painter.data.nodeData, painter.data.theme, painter.data.direction));
    painter.nodeImages = std::make_shared<const NodeImages>();
    const QRectF root = painter.nodeLayouts->find(painter.data.nodeData->id)->bounds();
    painter.transform = QTransform::fromTranslate(200 - root.center().x(), 150 - root.center().y());
    return painter;
}

const QSize kView(400, 300);

QImage freshFrame(const MindMapPainter &painter)
{
    QImage image(kView, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter canvas(&image);
    painter.paint(canvas, QSizeF(kView));
    return image;
}

// The largest difference of one colour channel between two images, where it is, and how
// many pixels differ.
struct Difference {
    int largest = 0;
    QPoint at;
    int pixels = 0;
};

Difference differenceOf(const QImage &a, const QImage &b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int channel = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.pixels += channel > 0;
            if (channel > d.largest) {
                d.largest = channel;
                d.at = QPoint(x, y);
            }
        }
    return d;
}

} // namespace

TEST(MindMapFrameCache, WholePixelPansReuseTheFrameAndMatchAFreshOne)
{
    struct Step {
        const char *name;
        std::function<void(MindMapPainter &)> change;
        bool reused;
    };
    const auto pan = [](double dx, double dy) {
        return [dx, dy](MindMapPainter &p) { p.transform = p.transform * QTransform::fromTranslate(dx, dy); };
    };
    const Step steps[] = {
        {"first frame", [](MindMapPainter &) {}, false},
        {"nothing changed", [](MindMapPainter &) {}, true},
        {"right and down", pan(7, 3), true},
        {"left and up", pan(-13, -11), true},
        {"only up", pan(0, -40), true},
        {"only left, far", pan(-150, 0), true},
        {"half a pixel", pan(0.5, 0), false},
        {"back by half a pixel", pan(-0.5, 0), false},
        {"wider than the view", pan(500, 0), false},
        {"zoom", [](MindMapPainter &p) { p.transform = p.transform * QTransform::fromScale(0.5, 0.5); }, false},
        {"pan after the zoom", pan(9, -4), true},
        {"selection", [](MindMapPainter &p) {
             p.selectedNodeIds = std::make_shared<const QSet<QString>>(QSet<QString>{p.data.nodeData->id});
         }, false},
        {"hover", [](MindMapPainter &p) { p.hoveredExpandNodeId = p.data.nodeData->children[0]->id; }, false},
        {"rubber band only (an overlay)", [](MindMapPainter &p) { p.selectionRect = QRectF(10, 10, 80, 60); }, true},
        {"pan with the rubber band", pan(-3, 8), true},
    };
    MindMapPainter painter = cachedPainter();
    MindMapFrameCache cache;
    QImage image(kView, QImage::Format_ARGB32_Premultiplied);
    for (const Step &step : steps) {
        step.change(painter);
        image.fill(Qt::black);
        {
            QPainter canvas(&image);
            cache.paint(canvas, painter, kView, Qt::white);
        }
        EXPECT_EQ(cache.lastFrameReused(), step.reused) << step.name;
        const QImage fresh = freshFrame(painter);
        const Difference d = differenceOf(image, fresh);
        // Qt's rasteriser clips an antialiased line where a strip ends, which moves the
        // line's coverage there by a few of 255 levels; anything missing, misplaced or
        // painted twice differs by far more.
        EXPECT_LE(d.largest, 4) << step.name << " at " << d.at.x() << "," << d.at.y() << " in " << d.pixels;
    }
}

TEST(MindMapFrameCache, ShiftMovesPixelsAgainstEveryDirection)
{
    struct Case {
        QPoint shift;
        QPoint from; // a marked pixel
        QPoint to;   // where it lands
    };
    const Case cases[] = {
        {{2, 1}, {3, 3}, {5, 4}}, {{-2, 1}, {3, 3}, {1, 4}}, {{2, -1}, {3, 3}, {5, 2}}, {{-3, -2}, {4, 4}, {1, 2}},
        {{0, 0}, {3, 3}, {3, 3}},
    };
    for (const Case &c : cases) {
        QImage image(8, 6, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        image.setPixel(c.from, qRgb(255, 0, 0));
        shiftImagePixels(image, c.shift);
        EXPECT_EQ(image.pixel(c.to), qRgb(255, 0, 0)) << c.shift.x() << "," << c.shift.y();
        int red = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) red += image.pixel(x, y) == qRgb(255, 0, 0);
        // The marked pixel once, plus its old place when nothing covered it.
        EXPECT_LE(red, 2);
    }
}

TEST(MindMapTextImage, MeasuresAsTheLaidOutTextAndDrawsItsInk)
{
    const QFont font = renderFont(14, 400);
    struct Case {
        QString text;
        double maxWidth;
        double zoom;
    };
    const Case cases[] = {
        {QStringLiteral("中心主题"), -1, 1},
        {QStringLiteral("一段很长的主题文字会被折成几行来显示"), 60, 1},
        {QStringLiteral("放大"), -1, 2.3},
        {QString(500, QChar(u'林')), 490, 5}, // too large for the cache: drawn directly
        {QString(), -1, 1},
    };
    for (const Case &c : cases) {
        QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(c.zoom, c.zoom);
        const PaintedText cached(c.text, font, Qt::black, painter, c.maxWidth);
        const RenderText direct(c.text, font, c.maxWidth);
        EXPECT_DOUBLE_EQ(cached.width(), direct.width()) << c.text.toStdString();
        EXPECT_DOUBLE_EQ(cached.height(), direct.height()) << c.text.toStdString();
        EXPECT_EQ(cached.lineCount(), direct.lineCount()) << c.text.toStdString();
        cached.draw(painter, QPointF(10.3, 20.6));
        painter.end();
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; ++y)
            for (int x = 0; x < image.width() && !ink; ++x) ink = image.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_EQ(ink, !c.text.isEmpty()) << c.text.toStdString();
    }
}
