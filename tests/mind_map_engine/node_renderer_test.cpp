// Node rendering: the look by depth, the small parts' rectangles, the image flow, edit
// ranges, and pixel probes of boxes, layers and images.

#include "mind_map_engine/rendering/node_renderer.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace mind_map;

namespace {

// The fields are taken by value, so a test can pass the same NodeFields again, change it in
// between and leave earlier nodes as they were.
NodePtr drawnNode(const QString &topic, NodeFields fields = {})
{
    return NodeData::create(topic, std::move(fields));
}

// Draws one node without a transform, so layout coordinates are pixel coordinates in the 400 × 200
// image. The white ground is what the colour checks blend against, with 255 in each channel.
QImage paintNode(const NodeData &node, const NodeLayout &layout, int depth, double opacity, bool selected,
                 const NodeImages &images = {})
{
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    NodeRenderer::drawNode(painter, node, layout, MindMapTheme::light(), selected, depth, opacity, images,
                           std::nullopt, true, true);
    // Painting has to be finished before the image is handed back, since the painter refers to the
    // local image.
    painter.end();
    return image;
}

// One channel of source-over blending: 0 over 255 at alpha 0.4 gives 153.
int blend(int colour, int background, double alpha)
{
    return qRound(colour * alpha + background * (1 - alpha));
}

} // namespace

TEST(NodeRenderer, LookByDepthAndStyle)
{
    const MindMapTheme &theme = MindMapTheme::light();
    const ThemeVariables &v = theme.variables();
    const NodePtr plain = drawnNode(QStringLiteral("主题"));
    const struct {
        int depth;
        Argb colour;
        double size;
        int weight;
    } cases[] = {{0, v.rootColor, 25, 700}, {1, v.mainColor, 16, 400}, {2, v.color, 14, 400}, {5, v.color, 14, 400}};
    // The node has no style of its own, so the theme and the depth alone decide. Depths 2 and 5
    // must agree: below the main nodes the look no longer changes.
    for (const auto &c : cases) {
        const TopicTextStyle style = NodeRenderer::resolveTopicTextStyle(*plain, theme, c.depth);
        EXPECT_EQ(style.color, QColor::fromRgba(c.colour)) << c.depth;
        EXPECT_EQ(style.fontSize, c.size) << c.depth;
        EXPECT_EQ(style.fontWeight, c.weight) << c.depth;
    }
    NodeFields fields;
    fields.style = NodeStyle{.fontSize = 20, .fontFamily = QStringLiteral("LXGW WenKai"), .color = 0xFF112233,
                             .fontWeight = 600, .textDecoration = TextDecoration::lineThrough};
    // Depth 0 is the strict case: without a style it would give size 25 and weight 700, so 20 and
    // 600 show that the node's own style wins over the root look.
    const TopicTextStyle styled = NodeRenderer::resolveTopicTextStyle(*drawnNode(QStringLiteral("x"), fields), theme, 0);
    EXPECT_EQ(styled.color, QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(styled.fontSize, 20);
    EXPECT_EQ(styled.fontWeight, 600);
    EXPECT_TRUE(styled.font().strikeOut());
    EXPECT_EQ(styled.font().family(), QStringLiteral("LXGW WenKai"));
}

TEST(NodeRenderer, ExpandIndicatorLinkMarkAndBadgeRectangles)
{
    const MindMapTheme &theme = MindMapTheme::light();
    const double g = theme.variables().nodeGapX;
    NodeFields parentFields;
    parentFields.children = {drawnNode(QStringLiteral("子"))};
    const NodePtr parent = drawnNode(QStringLiteral("父"), parentFields);
    // The box spans x 100 to 180 and y 50 to 80, with its middle at y 65; the expected positions
    // below follow from these edges.
    const NodeLayout layout{QPointF(100, 50), QSizeF(80, 30)};
    const struct {
        int depth;
        bool left;
        QPointF centre;
    } cases[] = {
        {1, false, {181, 65}}, {1, true, {99, 65}}, {2, false, {180 + g - 14, 86}}, {3, true, {100 - g + 14, 86}},
    };
    // At depth 1 the indicator's centre lies 1 outside the side edge at mid height: 180 + 1 = 181
    // or 100 − 1 = 99. Deeper down it lies g − 14 beyond the edge and 6 below the bottom, 80 + 6 =
    // 86.
    for (const auto &c : cases) {
        const auto bounds = NodeRenderer::getExpandIndicatorBounds(*parent, layout, theme, c.depth, c.left);
        ASSERT_TRUE(bounds) << c.depth;
        EXPECT_EQ(bounds->size(), QSizeF(18, 18));
        EXPECT_EQ(bounds->center(), c.centre) << c.depth << (c.left ? " left" : " right");
    }
    // The root gets no indicator although it has a child, and a node without children gets none at
    // depth 1.
    EXPECT_FALSE(NodeRenderer::getExpandIndicatorBounds(*parent, layout, theme, 0, false));
    EXPECT_FALSE(NodeRenderer::getExpandIndicatorBounds(*drawnNode(QStringLiteral("叶")), layout, theme, 1, false));
    // without a side given, the node's own direction decides
    NodeFields leftFields = parentFields;
    leftFields.direction = LayoutDirection::left;
    EXPECT_EQ(NodeRenderer::getExpandIndicatorBounds(*drawnNode(QStringLiteral("左"), leftFields), layout, theme, 1,
                                                     std::nullopt)->center(),
              QPointF(99, 65));

    // link mark beside the box, vertically centred; none for an empty link
    NodeFields linked;
    linked.hyperLink = QStringLiteral("https://example.com");
    const auto mark = NodeRenderer::getHyperlinkIndicatorBounds(*drawnNode(QStringLiteral("链"), linked), layout, 2, false);
    ASSERT_TRUE(mark);
    // The gap between box and mark is 4 on either side: 180 + 4 = 184 on the right, 100 − 4 = 96
    // for the mark's right edge on the left.
    EXPECT_DOUBLE_EQ(mark->left(), 184);
    EXPECT_DOUBLE_EQ(mark->center().y(), 65);
    const auto leftMark = NodeRenderer::getHyperlinkIndicatorBounds(*drawnNode(QStringLiteral("链"), linked), layout, 2, true);
    EXPECT_DOUBLE_EQ(leftMark->right(), 96);
    linked.hyperLink = QString();
    EXPECT_FALSE(NodeRenderer::getHyperlinkIndicatorBounds(*drawnNode(QStringLiteral("链"), linked), layout, 2, false));

    // badge: along the bottom inside the padding, as wide as its label + 14 at most
    auto bound = std::const_pointer_cast<NodeData>(drawnNode(QStringLiteral("绑定")));
    bound->binding = NodeBindingData{QStringLiteral("chapter"), QStringLiteral("c1"), QStringLiteral("第一章"), false};
    const NodeLayout tall{QPointF(0, 0), QSizeF(300, 80)};
    const auto badge = NodeRenderer::getBindingBadgeBounds(*bound, tall, theme, 1);
    ASSERT_TRUE(badge);
    // 25 is the horizontal and 8 the vertical padding at depth 1, so a badge 20 high starts at 52
    // in a box 80 high.
    EXPECT_DOUBLE_EQ(badge->left(), 25);
    EXPECT_DOUBLE_EQ(badge->top(), 80 - 8 - 20);
    EXPECT_DOUBLE_EQ(badge->height(), 20);
    // The label's width depends on the font in use, so only limits are checked: more than the 14
    // added to the label, less than the 300 − 2 × 25 = 250 available.
    EXPECT_GT(badge->width(), 14);
    EXPECT_LT(badge->width(), 250);
    const NodeLayout narrow{QPointF(0, 0), QSizeF(60, 80)};
    EXPECT_DOUBLE_EQ(NodeRenderer::getBindingBadgeBounds(*bound, narrow, theme, 1)->width(), 10); // 60 − 2 × 25
    EXPECT_FALSE(NodeRenderer::getBindingBadgeBounds(*parent, tall, theme, 1));
}

TEST(NodeRenderer, ImageFlowRangesAndCounts)
{
    const std::vector<ImageData> three(3, ImageData{QStringLiteral("u"), 100, 60, BoxFit::contain});
    // Two images and the gap of 8 take 208 of the 250. A third would reach 316, so it wraps to y =
    // 60 + 8 = 68. The height also counts a gap of 8 after the last row, but an empty list has
    // height 0.
    const ImageFlow flow = NodeRenderer::layoutImages(three, 250);
    ASSERT_EQ(flow.rects.size(), 3u);
    EXPECT_EQ(flow.rects[0], QRectF(0, 0, 100, 60));
    EXPECT_EQ(flow.rects[1], QRectF(108, 0, 100, 60));
    EXPECT_EQ(flow.rects[2], QRectF(0, 68, 100, 60));
    EXPECT_DOUBLE_EQ(flow.height, 68 + 60 + 8);
    EXPECT_EQ(NodeRenderer::layoutImages(three, 0).rects[2].x(), 216); // no limit: one row
    EXPECT_EQ(NodeRenderer::layoutImages({}, 250).height, 0);

    const struct {
        std::optional<TextRange> range;
        std::optional<std::pair<int, int>> normal;
    } ranges[] = {
        {std::nullopt, std::nullopt},
        {TextRange{3, 3}, std::nullopt},
        {TextRange{-1, 2}, std::nullopt},
        {TextRange{1, 3}, std::pair{1, 3}},
        {TextRange{2, 100}, std::pair{2, 5}}, // past the end: clamped
        {TextRange{4, 2}, std::nullopt},
        {TextRange{7, 9}, std::nullopt},      // wholly past the end
    };
    // The text length is 5. Only the end is clamped: a negative start or a reversed range is
    // refused, neither moved to 0 nor swapped.
    for (const auto &r : ranges) EXPECT_EQ(NodeRenderer::normalizedTextRange(r.range, 5), r.normal);

    EXPECT_EQ(NodeRenderer::collapsedCountText(7), QStringLiteral("7"));
    EXPECT_EQ(NodeRenderer::collapsedCountText(12), QStringLiteral("12"));
    EXPECT_EQ(NodeRenderer::collapsedCountText(99), QStringLiteral("99"));
    EXPECT_EQ(NodeRenderer::collapsedCountText(150), QStringLiteral("99+"));
}

TEST(NodeRenderer, BoxesLayersAndImagesInPixels)
{
    const ThemeVariables &v = MindMapTheme::light().variables();
    // The topic is empty so that no glyph can cover a probed pixel. The box spans (50, 50) to
    // (250, 130), with its middle at (150, 90).
    const NodePtr root = drawnNode(QString());
    const NodeLayout layout{QPointF(50, 50), QSizeF(200, 80)};
    const QColor fill = QColor::fromRgba(v.rootBgColor);
    // the root fills its box; at opacity 0.4 the whole node fades as one
    EXPECT_EQ(paintNode(*root, layout, 0, 1, false).pixelColor(150, 90), fill);
    const QColor faded = paintNode(*root, layout, 0, 0.4, false).pixelColor(150, 90);
    EXPECT_NEAR(faded.red(), blend(fill.red(), 255, 0.4), 2);
    EXPECT_NEAR(faded.green(), blend(fill.green(), 255, 0.4), 2);
    // selection ring 4 outside the box
    EXPECT_EQ(paintNode(*root, layout, 0, 1, true).pixelColor(150, 46), QColor::fromRgba(v.selectedColor));
    EXPECT_EQ(paintNode(*root, layout, 0, 1, false).pixelColor(150, 46), QColor(Qt::white));
    // a sub node has no fill; a fully transparent background draws none even on the root
    EXPECT_EQ(paintNode(*root, layout, 2, 1, false).pixelColor(150, 90), QColor(Qt::white));
    NodeFields clear;
    // The alpha is 0 but the red is full, so a background drawn without its alpha would show as
    // red, and a fall back to the theme as the root fill.
    clear.style = NodeStyle{.background = 0x00FF0000};
    EXPECT_EQ(paintNode(*drawnNode(QString(), clear), layout, 0, 1, false).pixelColor(150, 90), QColor(Qt::white));

    // an image not loaded yet shows the placeholder in its stored size; loaded, the image
    NodeFields pictured;
    pictured.images = {ImageData{QStringLiteral("data:image/png;base64,AAAA"), 120, 40, BoxFit::fill}};
    const NodePtr withImage = drawnNode(QString(), pictured);
    const NodeLayout sub{QPointF(20, 20), QSizeF(200, 100)};
    const QPointF inside(20 + 3 + 60, 20 + 3 + 20); // the middle of the image's box
    // The probe is moved off the middle to (113, 53), still inside the image's box, which spans
    // (23, 23) to (143, 63).
    const QColor placeholder = paintNode(*withImage, sub, 2, 1, false).pixelColor(inside.toPoint() + QPoint(30, 10));
    EXPECT_NEAR(placeholder.red(), blend(qRed(v.bgColor), 255, 0.3), 2);
    // A square source tells the fits apart: fill stretches it over 120 × 40, while contain would
    // cover only x 63 to 103 and leave the probe at x 113 without red.
    QImage red(10, 10, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    // The loaded image is looked up by the url stored in the node, so the key must be the same
    // string.
    const QImage loaded = paintNode(*withImage, sub, 2, 1, false, {{pictured.images[0].url, red}});
    EXPECT_EQ(loaded.pixelColor(inside.toPoint() + QPoint(30, 10)), QColor(Qt::red));
    // x = 148 is 5 beyond the image's right edge at 143, yet still inside the node's box.
    EXPECT_EQ(loaded.pixelColor(20 + 3 + 125, 20 + 3 + 20), QColor(Qt::white)); // clipped to its box
}
