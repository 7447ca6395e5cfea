// Geometry of arrows, summaries and branches (no pixels), and a few pixel probes of what
// they draw on an image.

#include "mind_map_engine/rendering/arrow_renderer.h"
#include "mind_map_engine/rendering/branch_renderer.h"
#include "mind_map_engine/rendering/summary_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

using namespace mind_map;

namespace {

NodeLayout rendererBox(double x, double y, double w, double h)
{
    return {QPointF(x, y), QSizeF(w, h)};
}

void expectPoint(QPointF got, QPointF want)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-9);
    EXPECT_NEAR(got.y(), want.y(), 1e-9);
}

ArrowData rendererArrow(QPointF delta1 = {}, QPointF delta2 = {}, std::optional<ArrowStyle> style = {})
{
    ArrowData arrow;
    arrow.id = QStringLiteral("arrow");
    arrow.fromNodeId = QStringLiteral("a");
    arrow.toNodeId = QStringLiteral("b");
    arrow.delta1 = delta1;
    arrow.delta2 = delta2;
    arrow.style = std::move(style);
    return arrow;
}

LayoutResult twoBoxes(const NodeLayout &a, const NodeLayout &b)
{
    LayoutResult layouts;
    layouts.insert(QStringLiteral("a"), a);
    layouts.insert(QStringLiteral("b"), b);
    return layouts;
}

NodePtr rendererNode(const QString &id, std::vector<NodePtr> children = {}, bool expanded = true,
                     std::optional<LayoutDirection> direction = {})
{
    NodeFields fields;
    fields.children = std::move(children);
    fields.expanded = expanded;
    fields.direction = direction;
    auto node = std::const_pointer_cast<NodeData>(NodeData::create(id, std::move(fields)));
    node->id = id;
    return node;
}

double drawnLength(const std::vector<QPolygonF> &stretches)
{
    double length = 0;
    for (const QPolygonF &stretch : stretches)
        for (qsizetype i = 1; i < stretch.size(); ++i) length += QLineF(stretch[i - 1], stretch[i]).length();
    return length;
}

} // namespace

TEST(ArrowGeometry, EdgePointsLeaveTheBoxTowardsThePoint)
{
    const QRectF box(-50, -25, 100, 50); // centre (0, 0), slope of the corners 0.5
    const struct {
        QPointF towards;
        QPointF edge;
    } cases[] = {
        {{0, -100}, {0, -25}},   // straight above
        {{0, 100}, {0, 25}},     // straight below
        {{200, 0}, {50, 0}},     // right edge
        {{-200, 0}, {-50, 0}},   // left edge
        {{200, -50}, {50, -12.5}},
        {{100, -100}, {25, -25}}, // steep: through the top
        {{-100, 100}, {-25, 25}}, // steep: through the bottom
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.towards.x() << "," << c.towards.y());
        expectPoint(ArrowRenderer::calculateEdgePoint(box, c.towards), c.edge);
    }
}

TEST(ArrowGeometry, DefaultDeltasFollowDistanceAndDirection)
{
    const NodeLayout a = rendererBox(0, 0, 80, 40);
    // close together: both controls loop 200 to the right (or left when the target is left)
    auto [near1, near2] = ArrowUtils::calculateDefaultDeltas(a, rendererBox(100, 0, 80, 40));
    expectPoint(near1, {200, 0});
    expectPoint(near2, {200, 0});
    std::tie(near1, near2) = ArrowUtils::calculateDefaultDeltas(a, rendererBox(-100, 0, 80, 40));
    expectPoint(near1, {-200, 0});
    // level and 400 apart: k = 120 out of each side
    const auto [level1, level2] = ArrowUtils::calculateDefaultDeltas(a, rendererBox(410, 0, 60, 40));
    expectPoint(level1, {40 + 120, 0});
    expectPoint(level2, {-(30 + 120), 0});
    // straight above each other, 300 apart: vertical, k = 90
    const auto [up1, up2] = ArrowUtils::calculateDefaultDeltas(a, rendererBox(0, 300, 80, 40));
    expectPoint(up1, {0, 20 + 90});
    expectPoint(up2, {0, -(20 + 90)});
    // diagonal: along the angle, 0.7 k further out on both axes
    const auto [diag1, diag2] = ArrowUtils::calculateDefaultDeltas(a, rendererBox(300, 300, 80, 40));
    const double k = std::min(0.3 * std::hypot(300, 300), 200.0);
    expectPoint(diag1, {40 * std::cos(M_PI / 4) + 0.7 * k, 20 * std::sin(M_PI / 4) + 0.7 * k});
    expectPoint(diag2, {-40 * std::cos(M_PI / 4) - 0.7 * k, -20 * std::sin(M_PI / 4) - 0.7 * k});
}

TEST(ArrowGeometry, VerticalArrowLeavesBottomMiddleAndEntersTopMiddle)
{
    const LayoutResult layouts = twoBoxes(rendererBox(0, 0, 80, 40), rendererBox(0, 300, 80, 40));
    const auto g = ArrowRenderer::computeArrowGeometry(rendererArrow(), layouts);
    ASSERT_TRUE(g);
    expectPoint(g->start, {40, 40});
    expectPoint(g->end, {40, 300});
    // an end node without a layout: no geometry, no bounds, no label box
    ArrowData hidden = rendererArrow();
    hidden.toNodeId = QStringLiteral("gone");
    EXPECT_FALSE(ArrowRenderer::computeArrowGeometry(hidden, layouts));
    EXPECT_FALSE(ArrowRenderer::getArrowBounds(hidden, layouts, MindMapTheme::light()));
    EXPECT_FALSE(ArrowRenderer::getArrowLabelBounds(hidden, layouts, MindMapTheme::light()));
}

TEST(ArrowGeometry, BoundsLabelBoxAndArrowheads)
{
    const LayoutResult layouts = twoBoxes(rendererBox(0, 0, 50, 20), rendererBox(300, 0, 50, 20));
    const MindMapTheme &theme = MindMapTheme::light();
    // a control point far below: the bounds reach 14 past it, or half the width + 2 when wider
    ArrowData arrow = rendererArrow(QPointF(0, 500), QPointF(-100, 0));
    auto bounds = ArrowRenderer::getArrowBounds(arrow, layouts, theme);
    ASSERT_TRUE(bounds);
    EXPECT_DOUBLE_EQ(bounds->bottom(), 10 + 500 + 14);
    arrow.style = ArrowStyle{.strokeWidth = 32};
    bounds = ArrowRenderer::getArrowBounds(arrow, layouts, theme);
    EXPECT_DOUBLE_EQ(bounds->bottom(), 10 + 500 + 18);

    // no label: a box 24 + 12 wide centred on the middle of the curve, for the label editor
    const ArrowData straight = rendererArrow(QPointF(100, 0), QPointF(-100, 0));
    const auto g = ArrowRenderer::computeArrowGeometry(straight, layouts);
    const QPointF middle = ArrowUtils::calculateBezierPoint(g->start, g->control1, g->control2, g->end, 0.5);
    const auto empty = ArrowRenderer::getArrowLabelBounds(straight, layouts, theme);
    ASSERT_TRUE(empty);
    EXPECT_DOUBLE_EQ(empty->width(), 36);
    expectPoint(empty->center(), middle);
    const auto typed = ArrowRenderer::getArrowLabelBounds(straight, layouts, theme, QStringLiteral("伏笔回收"));
    EXPECT_GT(typed->width(), 36);
    expectPoint(typed->center(), middle);

    // a control point on the end itself: no arrowhead there
    EXPECT_FALSE(ArrowRenderer::calculateArrowWingPoints(QPointF(5, 5), QPointF(5, 5)));
    const auto wings = ArrowRenderer::calculateArrowWingPoints(QPointF(0, 0), QPointF(100, 0));
    ASSERT_TRUE(wings);
    expectPoint(wings->first, {100 - 12 * std::cos(M_PI / 6), 12 * std::sin(M_PI / 6)});
    expectPoint(wings->second, {100 - 12 * std::cos(M_PI / 6), -12 * std::sin(M_PI / 6)});
}

TEST(ArrowGeometry, DashesAreWalkedAlongTheCurve)
{
    QPainterPath line(QPointF(0, 0));
    line.lineTo(100, 0);
    const struct {
        std::vector<double> pattern;
        std::size_t stretches;
        double drawn;
    } cases[] = {
        {{6, 4}, 10, 60},
        {{10}, 5, 50},                // one entry: on and off alike
        {{6, 0, 4}, 10, 50},          // a zero entry takes its turn without length: 6 and 4 drawn, then 6 and 4 skipped
        {{0, -3}, 1, 100},            // no positive entry: solid
        {{NAN, 5, 5}, 10, 50},        // not a number counts as zero
        {{1e-9, 1e-9}, 1, 100},       // too fine to see or to walk: solid
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern.size() << " entries, first " << c.pattern[0]);
        const auto stretches = ArrowRenderer::dashStretches(line, c.pattern);
        EXPECT_EQ(stretches.size(), c.stretches);
        EXPECT_NEAR(drawnLength(stretches), c.drawn, 1e-6);
    }
    // on a curve the dashes keep their length along it
    QPainterPath curve(QPointF(0, 0));
    curve.cubicTo(QPointF(100, 200), QPointF(200, -200), QPointF(300, 0));
    for (const QPolygonF &dash : ArrowRenderer::dashStretches(curve, {6, 4})) {
        double length = 0;
        for (qsizetype i = 1; i < dash.size(); ++i) length += QLineF(dash[i - 1], dash[i]).length();
        EXPECT_LE(length, 6 + 1e-6);
    }
}

TEST(ArrowDrawing, DefaultDashesSolidPatternsAndOpacity)
{
    const LayoutResult layouts = twoBoxes(rendererBox(0, 0, 50, 20), rendererBox(300, 0, 50, 20));
    const MindMapTheme &theme = MindMapTheme::light();
    const QColor accent = QColor::fromRgba(theme.variables().accentColor);
    auto draw = [&](const ArrowData &arrow) {
        QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        ArrowRenderer::drawArrow(painter, arrow, layouts, theme);
        painter.end();
        return image;
    };
    // the line runs along y = 10 from x 50 to x 300; dashes 6 on, 4 off from x 50
    const QImage dashed = draw(rendererArrow(QPointF(100, 0), QPointF(-100, 0)));
    EXPECT_EQ(dashed.pixelColor(53, 10), accent);
    EXPECT_EQ(dashed.pixelColor(58, 10), QColor(Qt::white));
    EXPECT_EQ(dashed.pixelColor(63, 10), accent);

    const QImage solid = draw(rendererArrow(QPointF(100, 0), QPointF(-100, 0), ArrowStyle{.dashPattern = std::vector<double>{}}));
    EXPECT_EQ(solid.pixelColor(58, 10), accent);

    // a half-transparent stroke colour without an opacity is drawn fully opaque
    const ArrowStyle halfAlpha{.strokeColor = 0x80FF0000, .dashPattern = std::vector<double>{}};
    EXPECT_EQ(draw(rendererArrow(QPointF(100, 0), QPointF(-100, 0), halfAlpha)).pixelColor(150, 10), QColor(Qt::red));
    ArrowStyle faint = halfAlpha;
    faint.opacity = 0.3;
    const QColor blended = draw(rendererArrow(QPointF(100, 0), QPointF(-100, 0), faint)).pixelColor(150, 10);
    EXPECT_EQ(blended.red(), 255);
    EXPECT_NEAR(blended.green(), 255 * 0.7, 2);
}

TEST(ArrowDrawing, SelectedArrowIsDrawnLastOverItsHighlight)
{
    const LayoutResult layouts = twoBoxes(rendererBox(0, 0, 50, 20), rendererBox(300, 0, 50, 20));
    const MindMapTheme &theme = MindMapTheme::light();
    ArrowData red = rendererArrow(QPointF(100, 0), QPointF(-100, 0), ArrowStyle{.strokeColor = 0xFFFF0000, .dashPattern = std::vector<double>{}});
    red.id = QStringLiteral("red");
    ArrowData blue = red;
    blue.id = QStringLiteral("blue");
    blue.style->strokeColor = 0xFF0000FF;
    auto centre = [&](const std::optional<QString> &selected) {
        QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        ArrowRenderer::drawAllArrows(painter, {red, blue}, layouts, theme, selected);
        painter.end();
        return std::pair{image.pixelColor(150, 10), image.pixelColor(150, 7)};
    };
    EXPECT_EQ(centre(std::nullopt).first, QColor(Qt::blue)); // list order: blue over red
    const auto [line, halo] = centre(QStringLiteral("red"));
    EXPECT_EQ(line, QColor(Qt::red));                       // the selected one comes last
    EXPECT_NE(halo, QColor(Qt::white));                     // over its wide highlight
}

TEST(SummaryGeometry, BracketBesideTheCoveredSubtrees)
{
    const MindMapTheme &theme = MindMapTheme::light();
    const double gap = theme.variables().nodeGapX;
    // root with four main nodes on the right, 60 apart; the third has a collapsed child
    const NodePtr hiddenChild = rendererNode(QStringLiteral("hidden"));
    const NodePtr root = rendererNode(QStringLiteral("root"),
                                      {rendererNode(QStringLiteral("c0")), rendererNode(QStringLiteral("c1")),
                                       rendererNode(QStringLiteral("c2"), {hiddenChild}, false),
                                       rendererNode(QStringLiteral("c3"), {rendererNode(QStringLiteral("g"))})});
    LayoutResult layouts;
    layouts.insert(QStringLiteral("root"), rendererBox(0, 100, 100, 40));
    for (int i = 0; i < 4; ++i) layouts.insert(QStringLiteral("c%1").arg(i), rendererBox(200, i * 60.0, 80, 30));
    layouts.insert(QStringLiteral("g"), rendererBox(340, 200, 60, 20)); // below c3, sticking out right and down

    SummaryData summary;
    summary.id = QStringLiteral("s");
    summary.parentNodeId = QStringLiteral("root");
    summary.startIndex = 1;
    summary.endIndex = 3;
    auto g = SummaryRenderer::resolveGeometry(summary, root, layouts, 0, false, theme);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->isRightSide);
    EXPECT_DOUBLE_EQ(g->top, 60 - 10 + 20);               // c1's wrapper top (10 out) + 20
    EXPECT_DOUBLE_EQ(g->bottom, 200 + 20 + 6 - 20);       // g's wrapper bottom (6 out) − 20
    EXPECT_DOUBLE_EQ(g->right, 340 + 60 + gap);           // g's wrapper right
    EXPECT_DOUBLE_EQ(g->midY, (g->top + g->bottom) / 2);
    const auto bounds = SummaryRenderer::getSummaryBounds(summary, root, layouts, 0, false, theme);
    EXPECT_DOUBLE_EQ(bounds->left(), g->right - 12);
    EXPECT_DOUBLE_EQ(bounds->right(), g->right + 220);

    // the same run under a main node: sub-node wrappers (6 out), and 10 lower
    const auto lower = SummaryRenderer::resolveGeometry(summary, root, layouts, 1, true, theme);
    EXPECT_DOUBLE_EQ(lower->top, 60 - 6 + 20 + 10);
    EXPECT_DOUBLE_EQ(lower->bottom, 200 + 20 + 6 - 20 + 10);

    // one child: inset 10; a collapsed child covers only its own wrapper
    summary.startIndex = summary.endIndex = 2;
    g = SummaryRenderer::resolveGeometry(summary, root, layouts, 0, false, theme);
    ASSERT_TRUE(g);
    EXPECT_DOUBLE_EQ(g->top, 120 - 10 + 10);
    EXPECT_DOUBLE_EQ(g->bottom, 150 + 10 - 10);
    EXPECT_DOUBLE_EQ(g->right, 280 + 10);

    // invalid ranges and hidden children draw nothing
    for (const auto &[start, end] : std::vector<std::pair<long long, long long>>{{0, 4}, {2, 1}, {-1, 0}}) {
        summary.startIndex = start;
        summary.endIndex = end;
        EXPECT_FALSE(SummaryRenderer::resolveGeometry(summary, root, layouts, 0, false, theme)) << start << ".." << end;
    }
    LayoutResult partial;
    partial.insert(QStringLiteral("root"), rendererBox(0, 100, 100, 40));
    summary.startIndex = 0;
    summary.endIndex = 1;
    EXPECT_FALSE(SummaryRenderer::resolveGeometry(summary, root, partial, 0, false, theme));

    // an empty label edit box is 64 plus the topic padding wide, beside the bracket
    summary.startIndex = 1;
    summary.endIndex = 3;
    g = SummaryRenderer::resolveGeometry(summary, root, layouts, 0, false, theme);
    const EdgeInsets &padding = theme.variables().topicPadding;
    const auto label = SummaryRenderer::getSummaryLabelBounds(summary, root, layouts, theme, QString(), 0, false);
    EXPECT_DOUBLE_EQ(label->width(), 64 + padding.left + padding.right);
    EXPECT_DOUBLE_EQ(label->left(), g->right + 20);
    EXPECT_DOUBLE_EQ(label->center().y(), g->midY);
    // a long label wraps within 200 less the padding
    const auto longLabel = SummaryRenderer::getSummaryLabelBounds(
        summary, root, layouts, theme, QStringLiteral("这一段写的是主角离开小镇之后的三次抉择与代价"), 0, false);
    EXPECT_LE(longLabel->width(), 200);
    EXPECT_GT(longLabel->height(), label->height());
}

TEST(SummaryGeometry, SideOfANonRootParentFollowsItsDirection)
{
    const MindMapTheme &theme = MindMapTheme::light();
    const NodePtr parent = rendererNode(QStringLiteral("p"), {rendererNode(QStringLiteral("x"))}, true,
                                        LayoutDirection::left);
    LayoutResult layouts;
    layouts.insert(QStringLiteral("p"), rendererBox(0, 0, 80, 30));
    layouts.insert(QStringLiteral("x"), rendererBox(200, 0, 80, 30)); // right of the parent, yet
    SummaryData summary;
    summary.parentNodeId = QStringLiteral("p");
    EXPECT_FALSE(SummaryRenderer::resolveGeometry(summary, parent, layouts, 1, true, theme)->isRightSide);
    // the root's direction does not count: the middle of the run decides
    EXPECT_TRUE(SummaryRenderer::resolveGeometry(summary, parent, layouts, 0, false, theme)->isRightSide);
}

TEST(BranchGeometry, PaletteIndexCurvesAndUnderlines)
{
    const MindMapTheme &theme = MindMapTheme::light();
    const auto &palette = theme.palette();
    // the root's third child uses entry 2, that child's second child entry 2 + 1
    EXPECT_EQ(BranchRenderer::branchColour(theme, 2, std::nullopt), palette[2]);
    EXPECT_EQ(BranchRenderer::branchColour(theme, 3, std::nullopt), palette[3]);
    EXPECT_EQ(BranchRenderer::branchColour(theme, int(palette.size()) + 1, std::nullopt), palette[1]);
    EXPECT_EQ(BranchRenderer::branchColour(theme, 2, 0xFF123456u), 0xFF123456u);
    const MindMapTheme empty(QStringLiteral("empty"), {}, ThemeVariables::light());
    EXPECT_EQ(BranchRenderer::branchColour(empty, 2, std::nullopt), palette[2]); // the light palette

    const double g = theme.variables().nodeGapX;
    const NodeLayout root = rendererBox(0, 0, 100, 40);
    const NodeLayout main = rendererBox(200, 100, 80, 30);
    // main curve: from inside the root, a quadratic to the main node's near edge
    const QPainterPath mainPath = BranchRenderer::branchPath(root, main, theme, 200, false, true);
    const double offset = 100.0 / 10 + (1 - 95.0 / 200) * 0.25 * 50;
    expectPoint(mainPath.elementAt(0), {50 + offset, 20});
    expectPoint(mainPath.currentPosition(), {200, 115});

    // sub curve of a main node's child on its left
    const NodeLayout leftChild = rendererBox(0, 200, 60, 20);
    const QPainterPath left = BranchRenderer::branchPath(main, leftChild, theme, 200, true, false);
    expectPoint(left.elementAt(0), {200 + g, 115});
    expectPoint(left.currentPosition(), {0 + g - g, 200 + 20 + 6});

    // a deeper child's curve starts where its parent's underline ends
    const NodeLayout sub = rendererBox(320, 150, 60, 20);
    const NodeLayout deeper = rendererBox(450, 190, 60, 20);
    const QPainterPath underline = BranchRenderer::branchPath(main, sub, theme, 200, true, false);
    const QPainterPath next = BranchRenderer::branchPath(sub, deeper, theme, 200, false, false);
    expectPoint(underline.currentPosition(), {380, 176});
    expectPoint(next.elementAt(0), underline.currentPosition());
    expectPoint(next.currentPosition(), {510, 216});

    LayoutResult none;
    EXPECT_EQ(BranchRenderer::containerHeight(none), 1);
}

TEST(BranchDrawing, OpacityFadesTheBranchAndHiddenChildrenAreSkipped)
{
    const MindMapTheme &theme = MindMapTheme::light();
    const NodePtr root = rendererNode(QStringLiteral("root"),
                                      {rendererNode(QStringLiteral("a")), rendererNode(QStringLiteral("hidden"))});
    LayoutResult layouts;
    layouts.insert(QStringLiteral("root"), rendererBox(0, 0, 100, 40));
    layouts.insert(QStringLiteral("a"), rendererBox(200, 5, 80, 30)); // level: a straight line y = 20
    auto probe = [&](double opacity) {
        QImage image(300, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        BranchRenderer::drawNodeBranches(painter, root, layouts, theme, 0, {{QStringLiteral("a"), opacity}});
        painter.end();
        return image.pixelColor(150, 20);
    };
    const QColor full = QColor::fromRgba(theme.palette()[0]);
    EXPECT_EQ(probe(1), full);
    const QColor faded = probe(0.4);
    EXPECT_NEAR(faded.red(), 255 - 0.4 * (255 - full.red()), 2);
    EXPECT_NEAR(faded.blue(), 255 - 0.4 * (255 - full.blue()), 2);
}
