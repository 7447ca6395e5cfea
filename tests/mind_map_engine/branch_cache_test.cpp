// The branch cache: a painter that keeps branches between frames paints, after any change
// of the map, its layout, theme, opacities, zoom or sub-pixel offset, exactly what a
// painter with a cache of its own paints; its kept pictures land where the lines drawn one
// by one would; an unchanged view repaints to the same pixels; and a zoom under way is
// drawn line by line until it rests.

#include "mind_map_engine/rendering/branch_renderer.h"
#include "mind_map_engine/rendering/mind_map_painter.h"
#include "mind_map_engine/rendering/render_text.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace mind_map;

namespace {

const QSize kBranchCacheView(420, 320);

// A root with main nodes fanning out both ways and sub nodes below them, so that
// branches of several colours cross the view's edges; one main node has a colour of its own.
MindMapData branchCacheMap(int mains = 6)
{
    std::vector<NodePtr> mainNodes;
    for (int m = 0; m < mains; ++m) {
        std::vector<NodePtr> subs;
        for (int s = 0; s < 4; ++s) subs.push_back(NodeData::create(QStringLiteral("分支%1-%2").arg(m).arg(s)));
        NodeFields fields;
        fields.children = std::move(subs);
        if (m == 2) fields.branchColor = 0xFF2E7D32u;
        mainNodes.push_back(NodeData::create(QStringLiteral("主题%1").arg(m), std::move(fields)));
    }
    NodeFields fields;
    fields.children = std::move(mainNodes);
    MindMapData data;
    data.nodeData = NodeData::create(QStringLiteral("中心主题"), std::move(fields));
    return data;
}

void branchCacheLayOut(MindMapPainter &painter)
{
    LayoutEngine engine;
    painter.nodeLayouts = std::make_shared<const LayoutResult>(
        engine.calculateLayout(painter.data.nodeData, painter.data.theme, painter.data.direction));
}

MindMapPainter branchCachePainter()
{
    MindMapPainter painter;
    painter.data = branchCacheMap();
    branchCacheLayOut(painter);
    painter.nodeImages = std::make_shared<const NodeImages>();
    const QRectF root = painter.nodeLayouts->find(painter.data.nodeData->id)->bounds();
    painter.transform = QTransform::fromTranslate(210 - root.center().x(), 160 - root.center().y());
    return painter;
}

QImage branchCacheFrame(const MindMapPainter &painter)
{
    QImage image(kBranchCacheView, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter canvas(&image);
    painter.paint(canvas, QSizeF(kBranchCacheView));
    return image;
}

// The same painter with a cache of its own, warmed the same way (two frames: the second
// is the one a kept cache would have made pictures on).
QImage branchCacheFreshFrame(MindMapPainter painter, int frames)
{
    painter.branchCache = std::make_shared<BranchGeometryCache>();
    QImage image;
    for (int i = 0; i < frames; ++i) image = branchCacheFrame(painter);
    return image;
}

int branchCacheLargestDifference(const QImage &a, const QImage &b, QPoint *at = nullptr)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int channel = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (channel > largest) {
                largest = channel;
                if (at) *at = QPoint(x, y);
            }
        }
    return largest;
}

} // namespace

TEST(BranchGeometryCache, AChangeAfterKeptFramesPaintsWhatAFreshCachePaints)
{
    struct Step {
        const char *name;
        std::function<void(MindMapPainter &)> change;
    };
    const auto pan = [](double dx, double dy) {
        return [dx, dy](MindMapPainter &p) { p.transform = p.transform * QTransform::fromTranslate(dx, dy); };
    };
    const Step steps[] = {
        {"a main node's colour (a new tree, the same layout object)",
         [](MindMapPainter &p) {
             NodeChanges recolour;
             recolour.branchColor = 0xFFC62828u;
             const NodePtr main = p.data.nodeData->children[0]->copyWith(recolour);
             p.data.nodeData = p.data.nodeData->updateChild(main->id, main);
         }},
        {"a main node removed and laid out again",
         [](MindMapPainter &p) {
             p.data.nodeData = p.data.nodeData->removeChild(p.data.nodeData->children[1]->id);
             branchCacheLayOut(p);
         }},
        {"the same tree laid out again with more room between nodes",
         [](MindMapPainter &p) {
             ThemeVariables wider = p.data.theme.variables();
             wider.nodeGapX += 24;
             wider.nodeGapY += 10;
             const MindMapTheme spaced(p.data.theme.name(), p.data.theme.palette(), wider);
             LayoutEngine engine;
             p.nodeLayouts = std::make_shared<const LayoutResult>(
                 engine.calculateLayout(p.data.nodeData, spaced, p.data.direction));
         }},
        {"another palette",
         [](MindMapPainter &p) {
             std::vector<Argb> palette = p.data.theme.palette();
             std::reverse(palette.begin(), palette.end());
             p.data.theme = MindMapTheme(QStringLiteral("reversed"), palette, p.data.theme.variables());
         }},
        {"faded branches",
         [](MindMapPainter &p) {
             QHash<QString, double> faded;
             for (const NodePtr &main : p.data.nodeData->children) faded.insert(main->id, 0.3);
             p.nodeOpacities = std::make_shared<const QHash<QString, double>>(faded);
         }},
        {"zoomed in",
         [](MindMapPainter &p) {
             p.transform = p.transform * QTransform::fromTranslate(-210, -160).scale(1.7, 1.7).translate(210, 160);
         }},
        {"zoomed out", [](MindMapPainter &p) { p.transform = p.transform * QTransform::fromScale(0.4, 0.4); }},
        {"a third of a pixel across", pan(1.0 / 3, 0)},
        {"half a pixel down", pan(0, 0.5)},
        {"focus on a main node",
         [](MindMapPainter &p) {
             p.isFocusMode = true;
             p.focusedNodeId = p.data.nodeData->children[2]->id;
         }},
    };
    MindMapPainter painter = branchCachePainter();
    painter.branchCache = std::make_shared<BranchGeometryCache>();
    for (const Step &step : steps) {
        // Three frames before the change: lines, then pictures made, then pictures copied.
        for (int i = 0; i < 3; ++i) branchCacheFrame(painter);
        step.change(painter);
        const QImage kept = branchCacheFrame(painter);
        QPoint at;
        EXPECT_EQ(branchCacheLargestDifference(kept, branchCacheFreshFrame(painter, 1), &at), 0)
            << step.name << " at " << at.x() << "," << at.y();
        // And on the next frame, with pictures made from the new drawing.
        EXPECT_EQ(branchCacheLargestDifference(branchCacheFrame(painter), branchCacheFreshFrame(painter, 2), &at), 0)
            << step.name << " (second frame) at " << at.x() << "," << at.y();
    }
}

TEST(BranchGeometryCache, KeptPicturesLandWhereLinesDrawnOneByOneWould)
{
    MindMapPainter painter = branchCachePainter();
    MindMapPainter uncached = painter;
    painter.branchCache = std::make_shared<BranchGeometryCache>();
    const std::pair<const char *, QTransform> views[] = {
        {"as laid out", painter.transform},
        {"a whole-pixel pan", painter.transform * QTransform::fromTranslate(-37, 21)},
        {"a fractional offset", painter.transform * QTransform::fromTranslate(0.25, -0.75)},
        {"zoomed out", painter.transform * QTransform::fromScale(0.6, 0.6)},
    };
    for (const auto &[name, transform] : views) {
        painter.transform = transform;
        uncached.transform = transform;
        const QImage lines = branchCacheFrame(uncached);
        QImage first;
        for (int frame = 0; frame < 3; ++frame) {
            // A picture is the branch drawn over nothing and then copied: the blend rounds
            // differently by a level or two, while one a pixel out differs by far more.
            const QImage kept = branchCacheFrame(painter);
            QPoint at;
            EXPECT_LE(branchCacheLargestDifference(kept, lines, &at), 3)
                << name << ", frame " << frame << " at " << at.x() << "," << at.y();
            // An unchanged view repaints to the same pixels, from its first frame on.
            if (frame == 0) first = kept;
            else EXPECT_TRUE(kept == first) << name << ", frame " << frame;
        }
    }
    // The tree was gathered once: pans, offsets and zooms kept its curves.
    EXPECT_EQ(painter.branchCache->builds(), 1);
}

TEST(BranchGeometryCache, AZoomUnderWayIsDrawnLineByLineAndPicturedOnceItRests)
{
    MindMapPainter painter = branchCachePainter();
    MindMapPainter uncached = painter;
    painter.branchCache = std::make_shared<BranchGeometryCache>();
    for (int i = 0; i < 2; ++i) branchCacheFrame(painter);
    const QTransform start = painter.transform;
    for (int frame = 1; frame <= 6; ++frame) {
        painter.transform = uncached.transform = start * QTransform::fromScale(1 + 0.07 * frame, 1 + 0.07 * frame);
        const QImage kept = branchCacheFrame(painter);
        // The first frame of the zoom follows a scale that rested: it is pictured.
        if (frame > 1) EXPECT_TRUE(kept == branchCacheFrame(uncached)) << "zoom frame " << frame;
    }
    const QImage resting = branchCacheFrame(painter);
    EXPECT_LE(branchCacheLargestDifference(resting, branchCacheFrame(uncached)), 3);
    EXPECT_TRUE(branchCacheFrame(painter) == resting);
}

TEST(BranchGeometryCache, AViewOnAHighDensityScreenKeepsSharpPictures)
{
    MindMapPainter painter = branchCachePainter();
    MindMapPainter uncached = painter;
    painter.branchCache = std::make_shared<BranchGeometryCache>();
    const auto frameAt2x = [](const MindMapPainter &p) {
        QImage image(kBranchCacheView * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        QPainter canvas(&image);
        p.paint(canvas, QSizeF(kBranchCacheView));
        return image;
    };
    const QImage lines = frameAt2x(uncached);
    for (int frame = 0; frame < 3; ++frame) {
        QPoint at;
        EXPECT_LE(branchCacheLargestDifference(frameAt2x(painter), lines, &at), 3)
            << "frame " << frame << " at " << at.x() << "," << at.y();
    }
}
