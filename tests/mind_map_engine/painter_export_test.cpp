// The frame painter (pixel probes, repaint and accessibility rules, accessibility labels),
// the map bounds and the PNG export.

#include "mind_map_engine/rendering/image_exporter.h"
#include "mind_map_engine/rendering/map_bounds.h"
#include "mind_map_engine/rendering/mind_map_painter.h"
#include "mind_map_engine/rendering/render_text.h"

#include <gtest/gtest.h>

#include <QHashSeed>
#include <QPainter>

#include <cstring>

using namespace mind_map;

namespace {

NodePtr paintedNode(const QString &id, std::vector<NodePtr> children = {}, std::optional<Argb> background = {},
                    bool expanded = true)
{
    NodeFields fields;
    fields.children = std::move(children);
    fields.expanded = expanded;
    if (background) fields.style = NodeStyle{.background = background};
    auto node = std::const_pointer_cast<NodeData>(NodeData::create(QStringLiteral("节点") + id, std::move(fields)));
    node->id = id;
    return node;
}

// root — a (red) — b — c (focusable three levels down, with a child d)
MindMapData paintedMap()
{
    MindMapData data;
    const NodePtr c = paintedNode(QStringLiteral("c"), {paintedNode(QStringLiteral("d"))});
    const NodePtr b = paintedNode(QStringLiteral("b"), {c});
    data.nodeData = paintedNode(QStringLiteral("root"), {paintedNode(QStringLiteral("a"), {b}, 0xFFFF0000)});
    return data;
}

MindMapPainter painterFor(const MindMapData &data, const NodePtr &layoutRoot)
{
    MindMapPainter painter;
    painter.data = data;
    LayoutEngine engine;
    painter.nodeLayouts = std::make_shared<const LayoutResult>(
        engine.calculateLayout(layoutRoot, data.theme, data.direction));
    painter.nodeImages = std::make_shared<const NodeImages>();
    // the layout's top-left corner at (100, 100) of the view
    QRectF all;
    for (const auto &[id, layout] : painter.nodeLayouts->entries()) all = all.united(layout.bounds());
    painter.transform = QTransform::fromTranslate(100 - all.left(), 100 - all.top());
    return painter;
}

QImage paintFrame(const MindMapPainter &painter)
{
    QImage image(900, 500, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter canvas(&image);
    painter.paint(canvas, image.size());
    canvas.end();
    return image;
}

QPoint centreOf(const MindMapPainter &painter, const QString &id)
{
    return painter.transform.map(painter.nodeLayouts->find(id)->bounds().center()).toPoint() + QPoint(0, 8);
}

} // namespace

TEST(MindMapPainter, OpacityLayerAndSelectedNodesAtFull)
{
    const MindMapData data = paintedMap();
    MindMapPainter painter = painterFor(data, data.nodeData);
    painter.nodeOpacities = std::make_shared<const QHash<QString, double>>(QHash<QString, double>{{"a", 0.4}});
    // probe the red fill just inside the main node's left edge, clear of its text
    const QRectF a = painter.transform.mapRect(painter.nodeLayouts->find(QStringLiteral("a"))->bounds());
    const QPoint probe(int(a.left()) + 6, int(a.center().y()));
    const QColor faded = paintFrame(painter).pixelColor(probe);
    EXPECT_EQ(faded.red(), 255);
    EXPECT_NEAR(faded.green(), 255 * 0.6, 3);
    painter.selectedNodeIds = std::make_shared<const QSet<QString>>(QSet<QString>{QStringLiteral("a")});
    EXPECT_EQ(paintFrame(painter).pixelColor(probe), QColor(Qt::red));
}

TEST(MindMapPainter, FocusModeDrawsTheFocusedNodeAsRootAndTheBanner)
{
    const MindMapData data = paintedMap();
    const NodePtr focused = MindMapPainter::findNode(data.nodeData, QStringLiteral("c"));
    MindMapPainter painter = painterFor(data, focused);
    painter.isFocusMode = true;
    painter.focusedNodeId = QStringLiteral("c");
    EXPECT_EQ(painter.drawingRoot(), focused);
    const QImage frame = paintFrame(painter);
    const QRectF c = painter.transform.mapRect(painter.nodeLayouts->find(QStringLiteral("c"))->bounds());
    const QColor rootFill = QColor::fromRgba(data.theme.variables().rootBgColor);
    EXPECT_EQ(frame.pixelColor(int(c.left()) + 6, int(c.center().y())), rootFill); // drawn with the root look
    const QColor banner = frame.pixelColor(4, 4);
    const QColor accent = QColor::fromRgba(data.theme.variables().accentColor);
    EXPECT_NEAR(banner.red(), qRound(accent.red() * 0.9 + 255 * 0.1), 2);
    EXPECT_NEAR(banner.blue(), qRound(accent.blue() * 0.9 + 255 * 0.1), 2);
    EXPECT_EQ(frame.pixelColor(4, 40), QColor(Qt::white)); // the band is 32 high

    // a focused id that no longer exists draws from the document root
    painter.focusedNodeId = QStringLiteral("gone");
    EXPECT_EQ(painter.drawingRoot(), data.nodeData);
    EXPECT_EQ(MindMapStrings::zh().focusModeTitle(MindMapStrings::zh().nodeNameFallback),
              QStringLiteral("聚焦模式: 未知节点"));
}

TEST(MindMapPainter, EmptyLayoutsPaintOnlyTheOverlays)
{
    MindMapPainter painter;
    painter.data = paintedMap();
    painter.nodeLayouts = std::make_shared<const LayoutResult>();
    painter.selectionRect = QRectF(10, 10, 50, 50);
    const QImage frame = paintFrame(painter);
    EXPECT_NE(frame.pixelColor(30, 30), QColor(Qt::white)); // the rubber band
    EXPECT_EQ(frame.pixelColor(300, 250), QColor(Qt::white));
}

TEST(MindMapPainter, RepaintAndAccessibilityRules)
{
    const MindMapData data = paintedMap();
    const MindMapPainter old = painterFor(data, data.nodeData);
    const struct {
        const char *change;
        std::function<void(MindMapPainter &)> apply;
        bool repaint;
        bool rebuild;
    } cases[] = {
        {"nothing", [](MindMapPainter &) {}, false, false},
        {"zoom", [](MindMapPainter &p) { p.transform.scale(2, 2); }, true, true},
        {"an equal document copy", [&](MindMapPainter &p) { p.data = MindMapData(data); }, false, false},
        {"an edited document", [&](MindMapPainter &p) { p.data = data.copyWith(paintedNode(QStringLiteral("root"))); }, true, true},
        {"equal layouts, new object", [](MindMapPainter &p) { p.nodeLayouts = std::make_shared<const LayoutResult>(*p.nodeLayouts); }, true, true},
        {"images, new object", [](MindMapPainter &p) { p.nodeImages = std::make_shared<const NodeImages>(); }, true, false},
        {"selection, new object", [](MindMapPainter &p) { p.selectedNodeIds = std::make_shared<const QSet<QString>>(); }, true, true},
        {"hover", [](MindMapPainter &p) { p.hoveredExpandNodeId = QStringLiteral("a"); }, true, false},
        {"composing range", [](MindMapPainter &p) { p.editingComposingRange = TextRange{0, 1}; }, true, false},
        {"strings", [](MindMapPainter &p) { p.strings = &MindMapStrings::en(); }, true, true},
        {"indicators off", [](MindMapPainter &p) { p.showExpandIndicators = false; }, true, false},
    };
    for (const auto &c : cases) {
        MindMapPainter next = old;
        c.apply(next);
        EXPECT_EQ(next.shouldRepaint(old), c.repaint) << c.change;
        EXPECT_EQ(next.shouldRebuildSemantics(old), c.rebuild) << c.change;
    }
}

TEST(MindMapPainter, AccessibilityNodesLabelsAndActions)
{
    MindMapData data;
    NodeFields tagged;
    tagged.tags = {TagData{QStringLiteral(" A "), {}, {}, {}}, TagData{QStringLiteral("   "), {}, {}, {}}};
    auto blank = std::const_pointer_cast<NodeData>(NodeData::create(QStringLiteral("  "), tagged));
    blank->id = QStringLiteral("blank");
    NodeFields twoTags;
    twoTags.tags = {TagData{QStringLiteral("伏笔"), {}, {}, {}}, TagData{QStringLiteral("主线"), {}, {}, {}}};
    auto named = std::const_pointer_cast<NodeData>(NodeData::create(QStringLiteral(" 林晚 "), twoTags));
    named->id = QStringLiteral("named");
    const NodePtr collapsed = paintedNode(QStringLiteral("closed"), {paintedNode(QStringLiteral("inside"))}, {}, false);
    data.nodeData = paintedNode(QStringLiteral("root"), {blank, named, collapsed});
    MindMapPainter painter = painterFor(data, data.nodeData);
    painter.selectedNodeIds = std::make_shared<const QSet<QString>>(QSet<QString>{QStringLiteral("named")});
    QStringList tapped;
    painter.onSemanticsTapNode = [&](const QString &id) { tapped << id; };

    const auto nodes = painter.semanticsNodes(QSizeF(900, 500));
    ASSERT_EQ(nodes.size(), 4u); // the collapsed node's child is not visited
    EXPECT_EQ(nodes[0].key, QStringLiteral("mind-map-node-root"));
    EXPECT_EQ(nodes[1].label, QStringLiteral("新节点，标签 A"));
    EXPECT_EQ(nodes[2].label, QStringLiteral("林晚，标签 伏笔、主线"));
    EXPECT_TRUE(nodes[2].selected);
    EXPECT_FALSE(nodes[1].selected);
    EXPECT_TRUE(nodes[1].enabled);
    EXPECT_FALSE(nodes[1].onLongPress);
    nodes[3].onTap();
    EXPECT_EQ(tapped, QStringList{QStringLiteral("closed")});
}

// Branches of different colours cross near the root, so the order their colours are
// stacked in shows in the picture. That order must come neither from the process's hash
// seed (the same map would export another picture on another run) nor from which
// branches a clipped paint takes in (a band of an export, a strip a panned frame uncovers):
// where two such paints meet, edges stacked the other way round would show as a seam.
// Each round stands for another run of the program: hashes made from then on are salted
// with a new seed. Clipped, the rows of the clip are those of the whole paint, bar a few
// levels on edges that cross the clip's border.
TEST(MindMapPainter, BranchesStackInOneOrderWhateverTheHashSeedAndTheClip)
{
    std::vector<NodePtr> children;
    for (int i = 0; i < 40; ++i)
        children.push_back(paintedNode(QString::number(i), {paintedNode(QStringLiteral("leaf%1").arg(i))}));
    MindMapData data;
    data.nodeData = paintedNode(QStringLiteral("root"), std::move(children));
    MindMapPainter painter = painterFor(data, data.nodeData);
    painter.showExpandIndicators = false;
    QRectF all;
    for (const auto &[id, layout] : painter.nodeLayouts->entries()) all = all.united(layout.bounds());
    // Zoomed far out, where neighbouring branches run close together (and the topics are
    // bars, quick to draw).
    painter.transform = QTransform::fromScale(0.25, 0.25).translate(16 - all.left(), 16 - all.top());
    const QSize size = (all.size() / 4 + QSizeF(8, 8)).toSize();
    const auto paintMap = [&](const QRect &clip) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter canvas(&image);
        if (!clip.isNull()) canvas.setClipRect(clip);
        painter.paint(canvas, QSizeF(size));
        canvas.end();
        return image;
    };
    // The lower part of the map, where the branches to the lower main nodes run side by
    // side: taken from there, their colours come up in another order than from the top.
    const QRect lower(0, size.height() * 5 / 8, size.width(), size.height() - size.height() * 5 / 8);
    QImage first;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QHashSeed::resetRandomGlobalSeed();
        const QImage whole = paintMap(QRect());
        if (round == 0) first = whole;
        EXPECT_TRUE(whole == first) << "the branches were stacked in another order";
        const QImage clipped = paintMap(lower);
        int maxDelta = 0;
        for (int y = lower.top(); y <= lower.bottom(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(clipped.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(whole.constScanLine(y));
            for (int x = 0; x < size.width(); ++x)
                maxDelta = std::max({maxDelta, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                     std::abs(qBlue(a[x]) - qBlue(b[x]))});
        }
        EXPECT_LE(maxDelta, 8) << "the clipped paint stacked the branches in another order";
    }
}

TEST(MindMapBounds, NodesMarksArrowsAndSummaries)
{
    MindMapData data;
    data.nodeData = paintedNode(QStringLiteral("root"), {paintedNode(QStringLiteral("a"), {paintedNode(QStringLiteral("b"))}, {}, false)});
    EXPECT_EQ(calculateMindMapBounds(data, LayoutResult()), QRectF());
    LayoutResult layouts;
    layouts.insert(QStringLiteral("root"), {QPointF(0, 0), QSizeF(100, 40)});
    layouts.insert(QStringLiteral("a"), {QPointF(200, 0), QSizeF(80, 40)});
    // the collapsed node's indicator (18 square at x 281, enlarged by 2) reaches 292, then 2 more
    EXPECT_DOUBLE_EQ(calculateMindMapBounds(data, layouts).right(), 281 + 9 + 2 + 2);
    EXPECT_DOUBLE_EQ(calculateMindMapBounds(data, layouts, false).right(), 280 + 2);
    // an arrow whose control point lies far below: 14 + 2 + 2 beyond it
    ArrowData arrow;
    arrow.fromNodeId = QStringLiteral("root");
    arrow.toNodeId = QStringLiteral("a");
    arrow.delta1 = QPointF(0, 600);
    arrow.delta2 = QPointF(0, 1);
    data.arrows = {arrow};
    EXPECT_DOUBLE_EQ(calculateMindMapBounds(data, layouts).bottom(), 20 + 600 + 18);
}

TEST(MindMapImageExport, PixelSizesAndRefusals)
{
    const struct {
        QSizeF bounds;
        int width;
        int height;
    } cases[] = {{{1000, 500}, 2096, 1096}, {{6000, 3000}, 6900, 3477}};
    for (const auto &c : cases) {
        MindMapImageLayout out;
        MindMapImageExporter::sizeFor(QRectF(QPointF(-10, 5), c.bounds), out);
        EXPECT_EQ(out.pixelWidth, c.width);
        EXPECT_EQ(out.pixelHeight, c.height);
    }
    MindMapImageLayout out;
    MindMapImageExporter::sizeFor(QRectF(0, 0, 1000, 500), out);
    EXPECT_DOUBLE_EQ(out.scale, 2);
    EXPECT_THROW(MindMapImageExporter::sizeFor(QRectF(0, 0, 5000, 5000), out), MindMapImageTooLargeException);
    EXPECT_THROW(MindMapImageExporter::sizeFor(QRectF(0, 0, 0, 500), out), MindMapImageInvalidSizeException);
    EXPECT_THROW(MindMapImageExporter::sizeFor(QRectF(0, 0, INFINITY, 500), out), MindMapImageInvalidSizeException);
}

TEST(MindMapImageExport, CollapsedSubtreesExportExpandedAndImagesMustBeReady)
{
    MindMapData data;
    NodeFields pictured;
    pictured.images = {ImageData{QStringLiteral("img://cover"), 40, 30, BoxFit::fill}};
    auto hidden = std::const_pointer_cast<NodeData>(NodeData::create(QStringLiteral("藏"), pictured));
    hidden->id = QStringLiteral("hidden");
    data.nodeData = paintedNode(QStringLiteral("root"), {paintedNode(QStringLiteral("a"), {hidden}, {}, false)});
    // a translucent background is exported opaque
    ThemeVariables variables = ThemeVariables::light();
    variables.bgColor = 0x40FF0000;
    data.theme = MindMapTheme(QStringLiteral("t"), MindMapTheme::light().palette(), variables);

    const MindMapImageLayout measured = MindMapImageExporter::measure(data);
    EXPECT_TRUE(measured.layouts->contains(QStringLiteral("hidden")));
    EXPECT_EQ(measured.bounds, calculateMindMapBounds(measured.data, *measured.layouts, false));

    // the hidden node's image is not loaded: refused before any work starts
    EXPECT_THROW(MindMapImageExporter::encode(data, {}, MindMapStrings::zh()), MindMapImageNotReadyException);
    QImage cover(8, 6, QImage::Format_ARGB32_Premultiplied);
    cover.fill(Qt::blue);
    QFuture<QByteArray> future =
        MindMapImageExporter::encode(data, {{QStringLiteral("img://cover"), cover}}, MindMapStrings::zh());
    const QByteArray png = future.result();
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
    EXPECT_EQ(decoded.size(), QSize(measured.pixelWidth, measured.pixelHeight));
    EXPECT_EQ(decoded.pixelColor(1, 1), QColor(255, 0, 0));
    // the collapsed child's image is in the picture, fitted to its stored size
    const QTransform toPixels = QTransform::fromTranslate(
        (measured.pixelWidth - measured.bounds.width() * measured.scale) / 2 - measured.bounds.left() * measured.scale,
        (measured.pixelHeight - measured.bounds.height() * measured.scale) / 2 - measured.bounds.top() * measured.scale)
        .scale(measured.scale, measured.scale);
    const QRectF box = measured.layouts->find(QStringLiteral("hidden"))->bounds();
    const EdgeInsets pad = variables.topicPadding;
    const QPointF imageMiddle(box.left() + pad.left + 20, box.top() + pad.top + 15);
    EXPECT_EQ(decoded.pixelColor(toPixels.map(imageMiddle).toPoint()), QColor(Qt::blue));
}

// A map tall enough to be painted in bands side by side gives the picture one painter
// makes: no seam, no node lost at a band's edge, no text drawn twice. A shape that crosses
// a band's edge is rasterised by Qt's clipping path, which may blend its edge pixels a few
// levels differently; anything missing or doubled would differ by far more.
TEST(MindMapImageExport, ATallMapPaintedInBandsEqualsOnePainter)
{
    std::vector<NodePtr> children;
    for (int i = 0; i < 60; ++i)
        children.push_back(paintedNode(QString::number(i), {paintedNode(QStringLiteral("leaf%1").arg(i))},
                                       i % 3 == 0 ? std::optional<Argb>(0xFF3366CC) : std::nullopt));
    MindMapData data;
    data.nodeData = paintedNode(QStringLiteral("root"), std::move(children));
    const MindMapImageLayout measured = MindMapImageExporter::measure(data);
    ASSERT_GE(measured.pixelHeight, 2048); // at least two bands wherever two threads run
    const MindMapStrings strings = MindMapStrings::zh();
    const QImage banded = MindMapImageExporter::render(measured, {}, strings);

    QImage single(measured.pixelWidth, measured.pixelHeight, QImage::Format_RGB32);
    QColor background = QColor::fromRgba(measured.data.theme.variables().bgColor);
    background.setAlpha(255);
    single.fill(background);
    MindMapPainter painter;
    painter.data = measured.data;
    painter.nodeImages = std::make_shared<const NodeImages>();
    painter.nodeLayouts = measured.layouts;
    painter.strings = &strings;
    painter.transform = QTransform::fromTranslate(
                            (measured.pixelWidth - measured.bounds.width() * measured.scale) / 2
                                - measured.bounds.left() * measured.scale,
                            (measured.pixelHeight - measured.bounds.height() * measured.scale) / 2
                                - measured.bounds.top() * measured.scale)
                            .scale(measured.scale, measured.scale);
    painter.showExpandIndicators = false;
    {
        const TextImageCacheSuspension directText;
        QPainter canvas(&single);
        painter.paint(canvas, QSizeF(single.size()));
    }
    ASSERT_EQ(banded.size(), single.size());
    int maxDelta = 0;
    qint64 differing = 0;
    for (int y = 0; y < single.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(banded.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(single.constScanLine(y));
        for (int x = 0; x < single.width(); ++x) {
            if (a[x] == b[x]) continue;
            ++differing;
            maxDelta = std::max({maxDelta, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                 std::abs(qBlue(a[x]) - qBlue(b[x]))});
        }
    }
    EXPECT_LE(maxDelta, 8) << differing << " pixels differ";
    EXPECT_LT(differing, qint64(single.width()) * 8) << "more than a few edge pixels differ";
}
