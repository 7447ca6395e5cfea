// Node sizes and placement of the layout engine, with a fixed-advance measurer (every
// character half the font size wide, lines one and a half font sizes high) and once
// with the real text layout and a CJK font.

#include "mind_map_engine/layout/layout_engine.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

#include <cmath>

using namespace mind_map;

namespace {

// Wraps by character count alone, so the expected sizes in these tests can be worked out by hand
// and don't depend on the fonts installed.
class FixedAdvanceMeasurer : public TextMeasurer {
public:
    TextBlock measure(const QString &text, const MeasureFont &font, double maxWidth) const override
    {
        ++calls;
        const double advance = font.size / 2;
        const double lineHeight = font.size * 1.5;
        // At least one character fits on a line, whatever the limit. A limit of 0 therefore still
        // gives a layout, and the division below never has a zero divisor. With 94 of width and an
        // advance of 7, 13.4 rounds down to 13.
        const qsizetype perLine = std::max<qsizetype>(1, static_cast<qsizetype>(std::floor(maxWidth / advance)));
        const qsizetype length = text.size();
        // Rounds up, and counts empty text as one line so that it keeps a height. 100 characters
        // at 13 a line give 112 / 13, so 8 lines.
        const qsizetype lines = std::max<qsizetype>(1, (length + perLine - 1) / perLine);
        // What is left after the full lines: 100 - 7 × 13 = 9 characters. Empty text has to be
        // singled out, though its one line still counts towards the height.
        const qsizetype last = length == 0 ? 0 : length - (lines - 1) * perLine;
        TextBlock block;
        // Wrapped text reports the width of a full line, here 13 × 7 = 91, and unwrapped text its
        // own length.
        block.width = static_cast<double>(lines > 1 ? perLine : length) * advance;
        block.lastLineWidth = static_cast<double>(last) * advance;
        block.lastLineHeight = lineHeight;
        block.height = static_cast<double>(lines) * lineHeight;
        return block;
    }
    // Mutable because measure() is const. The cache test reads it to tell a measured node from a
    // remembered one.
    mutable int calls = 0;
};

// Replaces the id that the node was created with, so that a test can look up its layout by a known
// name. This is done before the node joins a tree, since nodes are treated as immutable from then
// on.
NodePtr layoutNode(const QString &id, const QString &topic, NodeFields fields = {})
{
    auto node = std::const_pointer_cast<NodeData>(NodeData::create(topic, std::move(fields)));
    node->id = id;
    return node;
}

NodePtr layoutRoot(std::vector<NodePtr> children)
{
    NodeFields fields;
    fields.children = std::move(children);
    return layoutNode(QStringLiteral("root"), QStringLiteral("根"), std::move(fields));
}

// With no direction the choice of side is left to the engine. The topic is the same single
// character for all such nodes, so they differ by id and direction and not by size.
NodePtr sided(const QString &id, std::optional<LayoutDirection> direction)
{
    NodeFields fields;
    fields.direction = direction;
    return layoutNode(id, QStringLiteral("子"), std::move(fields));
}

} // namespace

class LayoutEngineTest : public ::testing::Test {
protected:
    // Declared before the engine, which is given its address: members are built in this order and
    // destroyed in reverse. GoogleTest makes a new fixture for each test, so the call count starts
    // at zero and the engine is new.
    FixedAdvanceMeasurer measurer;
    LayoutEngine engine{&measurer};
    const MindMapTheme &theme = MindMapTheme::light();

    // The size of a node two levels down (padding 3 on every side in the light theme).
    QSizeF deepSize(const NodePtr &node, std::optional<double> limit = {})
    {
        // The limit covers the whole box, paddings included: a limit of 26 leaves 20 for the
        // content.
        return engine.measureNodeSize(node, theme, 2, limit);
    }
};

TEST_F(LayoutEngineTest, LoneRootAndCollapsedNodes)
{
    const LayoutResult lone = engine.calculateLayout(layoutRoot({}), theme, LayoutDirection::side);
    ASSERT_EQ(lone.size(), 1u);
    // one character of 12.5 and 37.5 high, inside paddings of 30 and 10
    EXPECT_EQ(*lone.find(QStringLiteral("root")), (NodeLayout{QPointF(0, 0), QSizeF(72.5, 57.5)}));

    // The collapsed node itself is still placed, but its child gets no entry at all, which leaves
    // the root and this node.
    NodeFields closed;
    closed.expanded = false;
    closed.children = {layoutNode(QStringLiteral("hidden"), QStringLiteral("藏"))};
    const LayoutResult result = engine.calculateLayout(
        layoutRoot({layoutNode(QStringLiteral("closed"), QStringLiteral("合"), closed)}), theme, LayoutDirection::right);
    EXPECT_TRUE(result.contains(QStringLiteral("closed")));
    EXPECT_FALSE(result.contains(QStringLiteral("hidden")));
    EXPECT_EQ(result.size(), 2u);
}

TEST_F(LayoutEngineTest, FirstLevelSides)
{
    struct Case {
        LayoutDirection direction;
        // The side each child asks for, in child order, next to the direction of the whole map
        // above.
        std::vector<std::optional<LayoutDirection>> own;
        std::vector<bool> onLeft;
    };
    const auto L = LayoutDirection::left;
    const auto R = LayoutDirection::right;
    const auto S = LayoutDirection::side;
    const std::optional<LayoutDirection> none;
    // A map direction of left or right overrides what the children ask for. Under side, a child's
    // own left or right is kept, while unset and side are both left to the engine. In the second
    // case two children hold the left, so the free one goes right; in the third the right holds
    // two, so it goes left.
    const std::vector<Case> cases = {
        {S, {none, none, none, none, none}, {false, true, false, true, false}},
        {S, {L, L, none}, {true, true, false}},
        {S, {S, R, none}, {false, false, true}},
        {L, {R, R, none}, {true, true, true}},
        {R, {L, L, none}, {false, false, false}},
    };
    for (const Case &c : cases) {
        std::vector<NodePtr> children;
        for (std::size_t i = 0; i < c.own.size(); ++i) children.push_back(sided(QString::number(i), c.own[i]));
        const LayoutResult result = engine.calculateLayout(layoutRoot(children), theme, c.direction);
        const NodeLayout root = *result.find(QStringLiteral("root"));
        for (std::size_t i = 0; i < c.own.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "case " << (&c - cases.data()) << " child " << i);
            // The root's left edge is at x = 0, so a left child ends at -mainGapX and its own
            // width must be subtracted to get its position.
            const NodeLayout child = *result.find(QString::number(i));
            // one gap away from the root on its side
            if (c.onLeft[i]) EXPECT_EQ(child.position.x(), -theme.variables().mainGapX - child.size.width());
            else EXPECT_EQ(child.position.x(), root.size.width() + theme.variables().mainGapX);
        }
        // entry order: the root, then the left side, then the right side
        std::vector<QString> order;
        for (const auto &entry : result.entries()) order.push_back(entry.first);
        // For the first case this gives root, 1, 3, 0, 2, 4: within a side the children keep their
        // order.
        std::vector<QString> expected{QStringLiteral("root")};
        for (bool left : {true, false})
            for (std::size_t i = 0; i < c.own.size(); ++i)
                if (c.onLeft[i] == left) expected.push_back(QString::number(i));
        EXPECT_EQ(order, expected);
    }
}

TEST_F(LayoutEngineTest, SiblingsAreCentredOnTheirParentInTheirBands)
{
    NodeFields parentFields;
    parentFields.children = {layoutNode(QStringLiteral("a"), QStringLiteral("一")),
                             layoutNode(QStringLiteral("b"), QStringLiteral("二"))};
    const NodePtr parent = layoutNode(QStringLiteral("p"), QStringLiteral("父"), parentFields);
    const LayoutResult result = engine.calculateLayout(layoutRoot({parent}), theme, LayoutDirection::right);
    const NodeLayout p = *result.find(QStringLiteral("p"));
    const NodeLayout a = *result.find(QStringLiteral("a"));
    const NodeLayout b = *result.find(QStringLiteral("b"));
    // Below the first level the engine leaves 12 more than the theme's gap between siblings, and
    // twice the theme's horizontal gap between parent and child.
    const double gapY = theme.variables().nodeGapY + 12;
    EXPECT_EQ(a.position.x(), p.position.x() + p.size.width() + 2 * theme.variables().nodeGapX);
    EXPECT_EQ(b.position.y() - a.position.y(), a.size.height() + gapY);
    // The middle of the span from the top of a to the bottom of b must be the parent's middle.
    // Halving may round, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ((a.position.y() + b.position.y() + b.size.height()) / 2, p.position.y() + p.size.height() / 2);
    // the root's single child is level with it
    const NodeLayout root = *result.find(QStringLiteral("root"));
    EXPECT_DOUBLE_EQ(p.position.y() + p.size.height() / 2, root.size.height() / 2);
}

TEST_F(LayoutEngineTest, WidthsAndLimits)
{
    struct Case {
        const char *name;
        std::optional<double> fixedWidth;
        std::optional<double> limit;
        QString topic;
        QSizeF size;
    };
    const QString longText(100, QChar(u'字'));
    const std::vector<Case> cases = {
        // 14 × 35 caps a fixed width of 1000
        {"fixed 1000", 1000, {}, QStringLiteral("短"), QSizeF(490, 21 + 6)},
        // a fixed width of 100 whatever the text (94 of content: 13 characters a line, 8 lines)
        {"fixed 100", 100, {}, longText, QSizeF(100, 8 * 21 + 6)},
        // a limit of 0 uses every break: one character a line
        {"limit 0", {}, 0, QStringLiteral("三个字"), QSizeF(7 + 6, 3 * 21 + 6)},
        // nonsense fixed widths and font sizes count as unset
        {"fixed NaN", std::nan(""), {}, QStringLiteral("短"), QSizeF(7 + 6, 21 + 6)},
        {"fixed -5", -5, {}, QStringLiteral("短"), QSizeF(7 + 6, 21 + 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NodeFields fields;
        // Without a fixed width the node has no style, and the theme's own font size applies.
        if (c.fixedWidth) fields.style = NodeStyle{.fontSize = 14, .width = c.fixedWidth};
        EXPECT_EQ(deepSize(layoutNode(QStringLiteral("n"), c.topic, fields), c.limit), c.size);
    }
    // Unusable font sizes fall back to 14: one character is 7 wide and 21 high, and the paddings
    // add 6 each way.
    for (double badFont : {0.0, -3.0, std::nan(""), double(INFINITY)}) {
        NodeFields fields;
        fields.style = NodeStyle{.fontSize = badFont};
        EXPECT_EQ(deepSize(layoutNode(QStringLiteral("n"), QStringLiteral("短"), fields)), QSizeF(13, 27)) << badFont;
    }
}

TEST_F(LayoutEngineTest, IconsTagsImagesAndBadges)
{
    NodeFields icons;
    icons.icons = {QStringLiteral("⭐")};
    const NodePtr withIcon = layoutNode(QStringLiteral("i"), QStringLiteral("ab"), icons);
    // fitting: text 14 + icon 7 + 5 on one line
    EXPECT_EQ(deepSize(withIcon), QSizeF(14 + 12 + 6, 21 + 6));
    // content limit 20: 14 + 12 does not fit, the icons take a line of their own
    EXPECT_EQ(deepSize(withIcon, 26), QSizeF(14 + 6, 2 * 21 + 6));

    NodeFields tags;
    tags.tags = {TagData{QStringLiteral("abc")}, TagData{QStringLiteral("def")}, TagData{QStringLiteral("ghi")}};
    // each tag 18 + 12 = 30 wide; content limit 70: rows [30, 30] and [30], widest 56
    EXPECT_EQ(deepSize(layoutNode(QStringLiteral("t"), QStringLiteral("a"), tags), 76), QSizeF(56 + 6, 21 + 2 * 21.6 + 6));

    // The first row is 100 + 8 + 50 = 158 wide. The third image counts as 100 wide and would pass
    // 200, so it starts a second row. Each row adds its tallest image plus 8, which is 108.
    NodeFields images;
    images.images = {ImageData{QStringLiteral("a"), 100, 100}, ImageData{QStringLiteral("b"), 50, 40},
                     ImageData{QStringLiteral("c"), std::nan(""), -1}};
    // content limit 200: [100, 50] then [100 × 100 for the unusable size]
    EXPECT_EQ(deepSize(layoutNode(QStringLiteral("m"), QStringLiteral("a"), images), 206),
              QSizeF(158 + 6, 21 + 108 + 108 + 6));

    NodeFields bound;
    const NodePtr plain = layoutNode(QStringLiteral("b"), QStringLiteral("a"), bound);
    NodeChanges bind;
    bind.binding = NodeBindingData{QStringLiteral("chapter"), QStringLiteral("t"), QStringLiteral("第一章"), false};
    // A copy is a new object, so the size remembered for the plain node is not used for it.
    const NodePtr withBinding = plain->copyWith(bind);
    const QSizeF before = deepSize(plain);
    const QSizeF after = deepSize(withBinding);
    EXPECT_EQ(after.height(), before.height() + 24);
    // A lower bound for the badge's three-character title, 36.5 in all, well above the 13 that the
    // one-letter topic needs.
    EXPECT_GE(after.width(), 3 * 5.5 + 14 + 6);
}

TEST_F(LayoutEngineTest, MeasuringCacheFollowsImmutableNodes)
{
    std::vector<NodePtr> children;
    for (int i = 0; i < 20; ++i) children.push_back(sided(QString::number(i), std::nullopt));
    const NodePtr root = layoutRoot(children);
    const LayoutResult first = engine.calculateLayout(root, theme, LayoutDirection::side);
    const int coldCalls = measurer.calls;
    const LayoutResult warm = engine.calculateLayout(root, theme, LayoutDirection::side);
    // Laying out the same node objects again must not measure anything.
    EXPECT_EQ(measurer.calls, coldCalls);
    EXPECT_EQ(warm.entries(), first.entries());

    // an edited child is a new object and is measured again; the others are not
    NodeChanges longer;
    longer.topic = QStringLiteral("长了许多的主题");
    // The update returns a new root and leaves the old one as it was; the 19 untouched children
    // are shared between both trees.
    const NodePtr edited = root->updateChild(QStringLiteral("3"), root->children[3]->copyWith(longer));
    const LayoutResult after = engine.calculateLayout(edited, theme, LayoutDirection::side);
    EXPECT_GT(measurer.calls, coldCalls);
    // Room for two calls: the edited child and the root rebuilt around it. Measuring a sibling
    // again would go over this.
    EXPECT_LE(measurer.calls, coldCalls + 2);
    EXPECT_GT(after.find(QStringLiteral("3"))->size.width(), first.find(QStringLiteral("3"))->size.width());
}

TEST(LayoutEngineRealText, ChineseTopicWrapsWithTheCjkFont)
{
    const QString family = QStringLiteral("Noto Sans CJK SC");
    // Another font could have other advances and line heights, so the test is skipped rather than
    // run on a substitute.
    if (!QFontDatabase::families().contains(family)) GTEST_SKIP() << "Noto Sans CJK SC is not installed";
    LayoutEngine engine;
    NodeFields fields;
    fields.style = NodeStyle{.fontSize = 14, .fontFamily = family};
    const NodePtr node = NodeData::create(QStringLiteral("林晚在雨夜里推开了旧书店的门"), fields);
    const QSizeF wide = engine.measureNodeSize(node, MindMapTheme::light(), 2);
    // fourteen ideographs of about one em each on one line
    EXPECT_NEAR(wide.width(), 14 * 14 + 6, 14);
    EXPECT_GT(wide.height(), 14);
    const QSizeF narrow = engine.measureNodeSize(node, MindMapTheme::light(), 2, 80);
    EXPECT_LE(narrow.width(), 80);
    // Taking off the paddings of 6 leaves the height of one line. At a limit of 80, 74 remain for
    // the text, about five ideographs a line, so it must take at least two lines.
    EXPECT_GE(narrow.height(), 2 * (wide.height() - 6));
}
