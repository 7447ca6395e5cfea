// The relation graph's painter: pixels probed on an offscreen image, the repaint and
// semantics decisions, the accessibility buttons, and a 40-character batch rendered
// into build/shots/ in both themes for a person to look at.

#include "relation_graph_support.h"

#include "await.h"
#include "pages/book/characters/relation_graph/character_relation_graph_painter.h"
#include "pages/book/characters/relation_graph/character_relation_graph_projection.h"
#include "utils/theme_util.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

using namespace relationgraph;

namespace {

constexpr int kProbeScale = 4; // a 1.25 wide line covers whole pixels at this scale

// Two boxes joined by a straight line. B's name is blank, so it must appear as unnamed. With
// labels, only edge 1 gets a box; its anchor at x = 183 is the box's centre, 160 + 46 / 2.
CharacterRelationGraphLayout::Shared pairLayout(bool withLabels)
{
    auto layout = std::make_shared<CharacterRelationGraphLayout>();
    layout->size = QSizeF(400, 200);
    layout->nodes = {{graphCharacter("a", "甲"), QRectF(56, 56, 72, 42)}, {graphCharacter("b", " "), QRectF(228, 56, 72, 42)}};
    layout->indexNodes();
    CharacterGraphRelation r;
    r.relation = graphRelation("r1", "a", "b", "师父", "徒弟");
    r.edges[0] = {"a", "b", {{128, 77}, {228, 77}}, "师父", std::nullopt, std::nullopt, std::nullopt};
    r.edges[1] = {"b", "a", {{228, 77}, {128, 77}}, "徒弟", std::nullopt, std::nullopt, std::nullopt};
    if (withLabels) {
        r.edges[1].labelRect = QRectF(160, 88, 46, 19.2);
        r.edges[1].labelDirection = QPointF(-1, 0);
        r.edges[1].labelAnchor = QPointF(183, 77);
    }
    layout->relations = {r};
    return layout;
}

// A layout with a line and no boxes, so a probed pixel can only come from the path or its
// arrowheads. The path is taken by value and reversed in place after edge 0 has its copy;
// reversing first would swap the two directions.
CharacterRelationGraphLayout::Shared pathLayout(QList<QPointF> path)
{
    auto layout = std::make_shared<CharacterRelationGraphLayout>();
    layout->size = QSizeF(300, 120);
    CharacterGraphRelation r;
    r.relation = graphRelation("r", "a", "b");
    r.edges[0].path = path;
    std::reverse(path.begin(), path.end());
    r.edges[1].path = path;
    layout->relations = {r};
    return layout;
}

CharacterRelationGraphPainter::Params probeParams(CharacterRelationGraphLayout::Shared layout)
{
    CharacterRelationGraphPainter::Params p;
    p.layout = std::move(layout);
    p.backgroundColor = Qt::white;
    p.nameColor = Qt::black;
    p.lineColor = Qt::black;
    p.measure = fixedGraphText;
    return p;
}

// Paints in canvas units onto an image four times as large, so the 400 by 200 layout becomes 1600
// by 800 pixels. The image is filled first because a new QImage holds undefined pixels, and the
// painter is ended before the image is handed on.
QImage paintScaled(const CharacterRelationGraphPainter &painter)
{
    const QSizeF size = painter.params().layout->size * kProbeScale;
    QImage image(size.toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(kProbeScale, kProbeScale);
    painter.paint(p);
    p.end();
    return image;
}

// Takes canvas units and rounds to the nearest pixel: (92, 55.5) becomes (368, 222).
QColor graphPixel(const QImage &image, QPointF canvasPoint)
{
    return image.pixelColor((canvasPoint * kProbeScale).toPoint());
}

// A tolerance of 3 per channel absorbs rounding when translucent colours are blended.
void expectColour(const QColor &got, int r, int g, int b)
{
    EXPECT_NEAR(got.red(), r, 3);
    EXPECT_NEAR(got.green(), g, 3);
    EXPECT_NEAR(got.blue(), b, 3);
}

} // namespace

TEST(RelationGraphPainter, PixelProbes)
{
    auto params = probeParams(pairLayout(false));
    params.focusCharacterId = QStringLiteral("a");
    const QImage lively = paintScaled(CharacterRelationGraphPainter(params));
    // The line at 0.68 over white; the focused border in the accent at 0.9; the other
    // border in the fallback tint at 0.58.
    expectColour(graphPixel(lively, {178, 77}), 82, 82, 82);
    expectColour(graphPixel(lively, {92, 55.5}), 26, 163, 255);
    expectColour(graphPixel(lively, {264, 55.6}), 107, 107, 107);

    // Without interaction the colours stay and only the opacity falls: 173 is black at 0.32 for
    // the line, 184 is black at 0.28 for the border. The focused border drops to 0.28 too, so it
    // then differs from the other one by colour alone.
    params.interactive = false;
    const QImage faded = paintScaled(CharacterRelationGraphPainter(params));
    expectColour(graphPixel(faded, {178, 77}), 173, 173, 173);
    expectColour(graphPixel(faded, {92, 55.5}), 184, 226, 255);
    expectColour(graphPixel(faded, {264, 55.6}), 184, 184, 184);

    // A highlight colour tints the border; its alpha byte does not count.
    auto tinted = probeParams(pairLayout(false));
    auto layout = std::make_shared<CharacterRelationGraphLayout>(*tinted.layout);
    layout->nodes[1].character.highlightColor = QStringLiteral("#80FF0000");
    tinted.layout = layout;
    // Pure red at 0.58 over white gives 255 * 0.42 = 107 in green and blue. Had the alpha byte of
    // 80 counted too, they would be near 181.
    expectColour(graphPixel(paintScaled(CharacterRelationGraphPainter(tinted)), {264, 55.6}), 255, 107, 107);

    // An arrowhead is drawn only when the last segment is at least 1 long.
    const QImage shortEnd = paintScaled(CharacterRelationGraphPainter(probeParams(pathLayout({{20, 50}, {200, 50}, {200, 50.5}}))));
    // The last segment is 0.5 long. The three probes in this block share one offset from their
    // arrow tip, 3.5 back and 1.5 aside: here from (200, 50.5), then from (20, 50), and for the
    // longer end from (200, 52). White here and dark there therefore depends on the arrowhead
    // alone.
    EXPECT_GT(graphPixel(shortEnd, {201.5, 47}).red(), 250);
    EXPECT_LT(graphPixel(shortEnd, {23.5, 48.5}).red(), 200); // the other end's barb
    const QImage longEnd = paintScaled(CharacterRelationGraphPainter(probeParams(pathLayout({{20, 50}, {200, 50}, {200, 52}}))));
    EXPECT_LT(graphPixel(longEnd, {201.5, 48.5}).red(), 200);

    // A relation without a route draws nothing.
    const QImage noRoute = paintScaled(CharacterRelationGraphPainter(probeParams(pathLayout({}))));
    QImage blank(noRoute.size(), QImage::Format_ARGB32);
    blank.fill(Qt::white);
    // The layout has no boxes either, so the image has to equal an untouched white one pixel for
    // pixel.
    EXPECT_EQ(noRoute, blank);
}

// A tint is read as hexadecimal digits with or without the leading #. Eight digits lose their
// first two, and since QColor's comparison includes alpha, the result has to be fully opaque.
// Anything else gives the fallback, including colour names such as "red", which QColor itself
// would accept.
TEST(RelationGraphPainter, TintsOfHighlightColours)
{
    const QColor fallback(10, 20, 30);
    struct Case {
        const char *text;
        QColor tint;
    };
    const Case cases[] = {
        {"#FF0000", QColor(255, 0, 0)}, {"FF0000", QColor(255, 0, 0)},  {"80FF0000", QColor(255, 0, 0)},
        {"#5B8FF9", QColor(0x5B, 0x8F, 0xF9)}, {"", fallback}, {"#", fallback}, {"red", fallback},
        {"#12 34", fallback}, {"0x12", fallback},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CharacterRelationGraphPainter::tintOf(QString::fromUtf8(c.text), fallback), c.tint);
    }
}

// Repainting and rebuilding the accessibility nodes are decided separately. What changes the
// picture changes both; a change of callbacks leaves the pixels alone but must rebuild the nodes,
// which would otherwise go on calling the old ones.
TEST(RelationGraphPainter, RepaintAndSemanticsDecisions)
{
    const auto layout = pairLayout(true);
    int owner = 0, otherOwner = 0;
    auto base = probeParams(layout);
    // Two std::function objects can't be compared with each other, so the address of an owner
    // stands for the identity of the callbacks. The value of the int does not matter.
    base.callbackOwner = &owner;
    // Set in the base so that removing it is a real change in the last case.
    base.onActivateCharacter = [](const QString &) {};
    const CharacterRelationGraphPainter old(base);
    struct Case {
        const char *name;
        std::function<void(CharacterRelationGraphPainter::Params &)> change;
        bool repaint;
        bool semantics;
    };
    const Case cases[] = {
        {"nothing changes", [](auto &) {}, false, false},
        {"a new layout object", [&](auto &p) { p.layout = layout->refreshEntities({}, {}); }, true, true},
        {"background", [](auto &p) { p.backgroundColor = Qt::gray; }, true, true},
        {"name colour", [](auto &p) { p.nameColor = Qt::red; }, true, true},
        {"line colour", [](auto &p) { p.lineColor = Qt::red; }, true, true},
        {"accent", [](auto &p) { p.accentColor = Qt::green; }, true, true},
        {"focus", [](auto &p) { p.focusCharacterId = QStringLiteral("a"); }, true, true},
        {"text scale", [](auto &p) { p.textScale = 1.2; }, true, true},
        {"font family", [](auto &p) { p.fontFamily = QStringLiteral("LXGW WenKai"); }, true, true},
        {"interactive", [](auto &p) { p.interactive = false; }, true, true},
        {"only the callbacks' owner", [&](auto &p) { p.callbackOwner = &otherOwner; }, false, true},
        {"a callback removed", [](auto &p) { p.onActivateCharacter = nullptr; }, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy of the base, so changes do not add up.
        auto params = base;
        c.change(params);
        const CharacterRelationGraphPainter fresh(params);
        EXPECT_EQ(fresh.shouldRepaint(old), c.repaint);
        EXPECT_EQ(fresh.shouldRebuildSemantics(old), c.semantics);
    }
}

TEST(RelationGraphPainter, AccessibilityListsNodesThenLabels)
{
    QStringList activated;
    auto params = probeParams(pairLayout(true));
    params.focusCharacterId = QStringLiteral("a");
    params.onActivateCharacter = [&](const QString &id) { activated << QStringLiteral("character ") + id; };
    params.onActivateRelation = [&](const BookCharacterRelationEntity &r) { activated << QStringLiteral("relation ") + r.id; };

    const auto nodes = CharacterRelationGraphPainter(params).semantics();
    // Two characters and one label. Edge 0 has a label text but no box, so it gets no entry.
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(nodes[0].key, QStringLiteral("character:a"));
    EXPECT_EQ(nodes[0].label, QStringLiteral("角色：甲"));
    EXPECT_TRUE(nodes[0].selected);
    EXPECT_EQ(nodes[1].key, QStringLiteral("character:b"));
    EXPECT_EQ(nodes[1].label, QStringLiteral("角色：未命名角色"));
    EXPECT_FALSE(nodes[1].selected);
    // The key ends in the index of the edge, which keeps the two labels of one relation apart.
    EXPECT_EQ(nodes[2].key, QStringLiteral("relation:r1:1"));
    EXPECT_EQ(nodes[2].label, QStringLiteral("未命名角色 对 甲 的称谓：徒弟"));
    EXPECT_EQ(nodes[2].rect, QRectF(160, 88, 46, 19.2));

    QWidget host;
    host.resize(400, 200);
    CharacterGraphAccessibleChildren children;
    // Stands for the host's shift from canvas to widget coordinates: A's box at (56, 56) ends up
    // at (66, 76) in the widget, and the accessible rectangle is that position in screen
    // coordinates.
    const auto offset = [](const QRectF &r) { return r.translated(10, 20); };
    children.rebuild(&host, nodes, offset);
    ASSERT_EQ(children.count(), 3);
    CharacterGraphAccessibleButton *first = children.at(0);
    EXPECT_EQ(first->key(), QStringLiteral("character:a"));
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("角色：甲"));
    EXPECT_EQ(first->role(), QAccessible::Button);
    EXPECT_FALSE(first->state().disabled);
    EXPECT_TRUE(first->state().selected);
    EXPECT_EQ(first->rect(), QRect(host.mapToGlobal(QPoint(66, 76)), QSize(72, 42)));
    EXPECT_EQ(first->parent(), QAccessible::queryAccessibleInterface(&host));
    EXPECT_EQ(children.indexOf(children.at(2)), 2);
    auto *press = first->actionInterface();
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    press->doAction(QAccessibleActionInterface::pressAction());
    children.at(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(activated, (QStringList{"character a", "relation r1"}));

    // Not interactive: disabled buttons without actions.
    params.interactive = false;
    // The children are fetched again with at() after this call; first and press belong to the
    // earlier set and are not used any more.
    children.rebuild(&host, CharacterRelationGraphPainter(params).semantics(), offset);
    ASSERT_EQ(children.count(), 3);
    for (int i = 0; i < children.count(); ++i) {
        EXPECT_TRUE(children.at(i)->state().disabled);
        EXPECT_TRUE(children.at(i)->actionInterface()->actionNames().isEmpty());
        // A press on a disabled button has to be ignored, so the list must still hold the two
        // earlier entries afterwards.
        children.at(i)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(activated.size(), 2);
}

TEST(RelationGraphPainter, FortyCharacterBatchShots)
{
    static const QString names = QStringLiteral("林远苏晴陈风李云王山张月赵雪周明吴清郑宁孙安钱星冯辰沈夜韩青杨竹朱白秦墨许秋何霜吕寒施江");
    static const QStringList colours{"#5B8FF9", "#F6BD16", "", "#E8684A", "#6DC8EC", "not a colour", "#9270CA"};
    static const QStringList titles{"师父", "徒弟", "挚友", "宿敌", "兄长", "", "表妹", "未婚妻的远房表哥"};
    QList<BookCharacterEntity> cast;
    for (int i = 0; i < 46; ++i) {
        // Names are two characters each and there are 22 of them, so they repeat: i = 23 gives the
        // same name as i = 1. The ids have a leading zero and stay unique. Each ninth name is made
        // longer to show wide boxes.
        BookCharacterEntity c = graphCharacter(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')),
                                          names.mid((2 * i) % names.size(), 2) + (i % 9 == 0 ? QStringLiteral("·长名字的角色") : QString()),
                                          i);
        c.highlightColor = colours[i % colours.size()];
        cast.append(c);
    }
    // A blank name, which must be drawn as the unnamed placeholder. It belongs to the character
    // that most of the relations below lead to.
    cast[3].name = QStringLiteral("  ");
    QList<BookCharacterRelationEntity> relations;
    for (int i = 1; i < 46; ++i) {
        // Gives two centres: c01 to c07 are joined to c00, and from i = 8 on, (i * 7 + 3) % i is
        // 3, so the rest are joined to c03.
        const int other = i < 8 ? 0 : (i * 7 + 3) % i;
        if (i % 5 == 0) relations.append(graphRelation(QStringLiteral("q%1").arg(i), cast[i - 1].id, cast[i].id, "同门"));
        // The two titles are three places apart in the list, so the directions differ. One of them
        // is empty when i % 8 is 5 or 2, which leaves a line with a single label.
        relations.append(graphRelation(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), cast[other].id, cast[i].id,
                                  titles[i % titles.size()], titles[(i + 3) % titles.size()]));
    }
    const auto projection = CharacterRelationGraphProjection::build(cast, relations, {}, 0);
    // The projection cuts the 46 characters to a batch of 40 and passes on the relations to be
    // laid out with it.
    ASSERT_EQ(projection.characters.size(), 40);
    // The fixed measurer is not used here, so sizes depend on the fonts at hand. That is why only
    // counts are asserted and the picture is left to the eye.
    const auto layout = CharacterRelationGraphLayout::build(projection.characters, projection.relations, 1, {}, {}, {});
    ASSERT_EQ(layout->nodes.size(), 40);

    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (bool dark : {false, true}) {
        // The switch is a toggle, so it is called only when the current theme is not the wanted
        // one. It is awaited before any colour below is read.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        CharacterRelationGraphPainter::Params params;
        params.layout = layout;
        params.backgroundColor = ThemeUtil::pageBgColor();
        params.nameColor = ThemeUtil::titleColor();
        params.lineColor = ThemeUtil::mutedTextColor();
        params.focusCharacterId = layout->hubCharacterId;
        QImage image(layout->size.toSize(), QImage::Format_ARGB32);
        image.fill(ThemeUtil::pageBgColor());
        QPainter p(&image);
        CharacterRelationGraphPainter(params).paint(p);
        p.end();
        const QString path = dir + QStringLiteral("/relation_graph_batch_%1.png").arg(dark ? "dark" : "light");
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
    // Returns to the light theme, since the loop ends in the dark one and the setting outlives
    // this test.
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
}
