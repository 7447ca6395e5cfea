// The relation graph's geometry: box sizes, the fresh layout and the reuse of previous
// boxes, the obstacle router and its queue, label placement and hit testing, all with a
// fixed text measurer.

#include "relation_graph_support.h"

#include "pages/book/characters/relation_graph/character_relation_graph_routing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace relationgraph;

namespace {

// The call's parentheses keep a braced point list together inside the EXPECT macros, which would
// otherwise split it at its commas.
QList<QPointF> graphPoints(std::initializer_list<QPointF> list) { return QList<QPointF>(list); }

// Compares each unordered pair once, so 40 nodes take 780 checks. Starting j at i + 1 also keeps a
// box from being compared with itself, which would count as an overlap.
bool boxesOverlap(const QList<CharacterGraphNode> &nodes)
{
    for (int i = 0; i < nodes.size(); ++i) {
        for (int j = i + 1; j < nodes.size(); ++j) {
            if (characterGraphRectsOverlap(nodes[i].rect, nodes[j].rect)) return true;
        }
    }
    return false;
}

// A hand-made layout: A and B side by side with one relation between them.
CharacterRelationGraphLayout handLayout()
{
    CharacterRelationGraphLayout layout;
    layout.size = QSizeF(400, 200);
    layout.nodes = {{graphCharacter("a", "甲"), QRectF(56, 56, 72, 42)}, {graphCharacter("b", "乙"), QRectF(228, 56, 72, 42)}};
    // Runs after nodes is filled, because the index is made from the list as it stands.
    layout.indexNodes();
    CharacterGraphRelation r;
    r.relation = graphRelation("r1", "a", "b", "师父", "徒弟");
    // The path joins the middle of A's right side (56 + 72 = 128, 56 + 42 / 2 = 77) to the middle
    // of B's left side. The label box starts at y = 40, which is 16 above the boxes, so the bounds
    // test can tell whether labels are counted.
    r.edges[0] = {"a", "b", graphPoints({{128, 77}, {228, 77}}), "师父", QRectF(150, 40, 40, 20), QPointF(1, 0),
                  QPointF(170, 77)};
    // The way back is the same line reversed. It has a label text but no label box, the state of a
    // label that found no place.
    r.edges[1] = {"b", "a", graphPoints({{228, 77}, {128, 77}}), "徒弟", std::nullopt, std::nullopt, std::nullopt};
    layout.relations = {r};
    return layout;
}

} // namespace

// The fixed measurer gives 12 per character and a box adds 28 to the text width, with 72 by 42 as
// the minimum. One character needs 12 + 28 = 40 and is raised to 72, while six need 100 and pass
// it. The text is cut at 166, so the widest box possible is 166 + 28 = 194.
TEST(RelationGraphGeometry, BoxSizesAndNames)
{
    struct Case {
        const char *name;
        QString characterName;
        QSizeF size;
        QString shown;
    };
    const Case cases[] = {
        {"short name keeps the minimum box", "甲", {72, 42}, "甲"},
        {"blank name is shown as unnamed", " \t ", {5 * 12 + 28, 42}, "未命名角色"},
        {"name with a byte-order mark is trimmed", QStringLiteral("\uFEFF林远 "), {72, 42}, "林远"},
        {"six units fill past the minimum", "一二三四五六", {6 * 12 + 28, 42}, "一二三四五六"},
        {"long name is cut at 166", QString(30, QChar(0x6797)), {13 * 12 + 28, 42}, QString(12, QChar(0x6797)) + "…"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BookCharacterEntity who = graphCharacter("x", c.characterName);
        EXPECT_EQ(CharacterRelationGraphLayout::boxSize(who, 1, {}, fixedGraphText), c.size);
        // Uses the same cut width as the box, so the text checked here is the one the box was
        // sized for. Of the 30 characters in the long name, 13 places of 12 fit into 166; the
        // ellipsis takes one, twelve characters stay, and the box is 13 * 12 + 28 = 184 wide.
        EXPECT_EQ(fixedGraphText(characterGraphName(who), 1, {}, 166, false).text, c.shown);
        EXPECT_LE(c.size.width(), 194);
    }
    // A larger text scale grows the height past the minimum as well.
    EXPECT_EQ(CharacterRelationGraphLayout::boxSize(graphCharacter("x", "甲"), 2, {}, fixedGraphText),
              QSizeF(72, 13 * 2 * 1.2 + 20));
}

TEST(RelationGraphGeometry, EmptyLayoutAndBounds)
{
    const auto empty = buildGraphFixed({}, {graphRelation("r", "a", "b")});
    // Both sides are shared pointers, so this asks for the very same object and not merely for one
    // with equal contents.
    EXPECT_EQ(empty, CharacterRelationGraphLayout::empty());
    EXPECT_EQ(empty->size, QSizeF(1, 1));
    EXPECT_TRUE(empty->nodes.isEmpty());
    EXPECT_TRUE(empty->relations.isEmpty());
    EXPECT_EQ(empty->hubCharacterId, QString());
    // With no boxes, paths or labels to enclose, the bounds fall back to the canvas, which is 1 by
    // 1 and so never has a zero side.
    EXPECT_EQ(empty->contentBounds(), QRectF(0, 0, 1, 1));
    EXPECT_TRUE(empty->hitTest({0, 0}, 8).isEmpty());

    const CharacterRelationGraphLayout hand = handLayout();
    // Boxes, the first-edge path and the placed label (which reaches above the boxes).
    EXPECT_EQ(hand.contentBounds(), QRectF(QPointF(56, 40), QPointF(300, 98)));
    // The union takes the smallest left and top and the largest right and bottom: left -3 and
    // bottom 21 come from the second box, top 10 and right 15 from the first.
    EXPECT_EQ(characterGraphBounds({QRectF(10, 10, 5, 5), QRectF(-3, 20, 1, 1)}), QRectF(QPointF(-3, 10), QPointF(15, 21)));
}

TEST(RelationGraphLayout, FirstLayoutsOfSmallCasts)
{
    // One character: the box at the margin, the canvas the box plus both margins.
    const auto one = buildGraphFixed({graphCharacter("a", "一二三四五六")}, {});
    ASSERT_EQ(one->nodes.size(), 1);
    EXPECT_EQ(one->nodes[0].rect, QRectF(56, 56, 100, 42));
    EXPECT_EQ(one->size, QSizeF(100 + 112, 42 + 112));
    EXPECT_EQ(one->hubCharacterId, QStringLiteral("a"));
    const auto roomy = buildGraphFixed({graphCharacter("a", "一二三四五六")}, {}, {}, QSizeF(500, 120));
    // The requested size is a minimum for each axis on its own. The width grows from 212 to 500,
    // while the height stays at 42 + 112 = 154 because 120 would cut the margins.
    EXPECT_EQ(roomy->size, QSizeF(500, 154));

    // Three unrelated characters: packed in rows 420 wide.
    const auto three = buildGraphFixed({graphCharacter("c"), graphCharacter("a"), graphCharacter("b")}, {});
    ASSERT_EQ(three->nodes.size(), 3);
    // The cast was passed as c, a, b. Nodes come out in id order, so the order of the input does
    // not decide where a box lands.
    EXPECT_EQ(graphIdsOf(QList<BookCharacterEntity>{three->nodes[0].character, three->nodes[1].character,
                                               three->nodes[2].character}),
              (QStringList{"a", "b", "c"}));
    EXPECT_EQ(three->nodes[0].rect, QRectF(56, 56, 72, 42));
    EXPECT_EQ(three->nodes[1].rect, QRectF(228, 56, 72, 42));
    // Boxes stand 100 apart, so the second starts at 56 + 72 + 100 = 228. A third in that row
    // would start at 400 and end at 472, past 420, so it opens a new row at 98 + 100 = 198.
    EXPECT_EQ(three->nodes[2].rect, QRectF(56, 198, 72, 42));
    EXPECT_EQ(three->size, QSizeF(300 + 56, 240 + 56));
}

// Runs each shape through the same checks: which relations survive, who becomes the hub, that
// boxes stay apart and inside the margins, and that a second build gives the same geometry. The
// hub is the character with the most distinct neighbours, and a tie goes to the lowest id: in
// "disconnected parts" d has two neighbours and the others at most one, while with no relations at
// all a wins.
TEST(RelationGraphLayout, GraphShapesLayOutDeterministicallyWithoutOverlaps)
{
    struct Shape {
        const char *name;
        QList<BookCharacterEntity> characters;
        QList<BookCharacterRelationEntity> relations;
        qsizetype relationCount;
        QString hub;
    };
    QList<BookCharacterEntity> many;
    QList<BookCharacterRelationEntity> manyRelations;
    for (int i = 0; i < 40; ++i) {
        many.append(graphCharacter(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("角色%1").arg(i)));
        // i * 7 is a multiple of i, so the remainder is 0 and each of these 39 relations leads to
        // m00. That makes m00 the clear hub with 39 neighbours.
        if (i > 0) manyRelations.append(graphRelation(QStringLiteral("r%1").arg(i), many[i].id, many[(i * 7) % i].id, "友"));
        // Adds 37 links between characters two places apart, from m03 to m01 up to m39 to m37.
        // None of them touches m00, and a character other than m00 has at most three neighbours.
        // The empty first label leaves one direction without text.
        if (i > 2) manyRelations.append(graphRelation(QStringLiteral("s%1").arg(i), many[i].id, many[i - 2].id, "", "敌"));
    }
    const QList<Shape> shapes = {
        {"one node", {graphCharacter("a")}, {}, 0, "a"},
        {"self relation is left out", {graphCharacter("a"), graphCharacter("b")}, {graphRelation("r", "a", "a")}, 0, "a"},
        {"parallel relations count one neighbour",
         {graphCharacter("a"), graphCharacter("b"), graphCharacter("c")},
         {graphRelation("r1", "b", "c"), graphRelation("r2", "b", "c"), graphRelation("r3", "a", "b")},
         3,
         "b"},
        {"disconnected parts",
         {graphCharacter("a"), graphCharacter("b"), graphCharacter("c"), graphCharacter("d"), graphCharacter("e")},
         {graphRelation("r1", "a", "b"), graphRelation("r2", "c", "d"), graphRelation("r3", "d", "e")},
         3,
         "d"},
        {"relation to a character outside the batch is left out",
         {graphCharacter("a"), graphCharacter("b")},
         {graphRelation("r1", "a", "b"), graphRelation("r2", "a", "zz")},
         1,
         "a"},
        {"many nodes", many, manyRelations, manyRelations.size(), "m00"},
    };
    for (const Shape &s : shapes) {
        SCOPED_TRACE(s.name);
        const auto first = buildGraphFixed(s.characters, s.relations);
        const auto again = buildGraphFixed(s.characters, s.relations);
        EXPECT_EQ(first->relations.size(), s.relationCount);
        EXPECT_EQ(first->hubCharacterId, s.hub);
        // Characters without a relation keep their node, so the node count follows the cast and
        // not the relations.
        EXPECT_EQ(first->nodes.size(), s.characters.size());
        EXPECT_FALSE(boxesOverlap(first->nodes));
        for (const CharacterGraphNode &node : first->nodes) {
            EXPECT_GE(node.rect.left(), 56);
            EXPECT_GE(node.rect.top(), 56);
            // The far side needs the same margin of 56 as the near side, so the canvas has to
            // reach at least 56 past the outermost box.
            EXPECT_LE(node.rect.right() + 56, first->size.width());
            EXPECT_LE(node.rect.bottom() + 56, first->size.height());
        }
        // An ASSERT, since comparing paths is pointless once the boxes they connect differ.
        ASSERT_EQ(graphRectsOf(*again), graphRectsOf(*first));
        for (int r = 0; r < first->relations.size(); ++r) {
            const CharacterGraphRelation &rel = first->relations[r];
            EXPECT_EQ(rel.edges[0].path, again->relations[r].edges[0].path);
            EXPECT_EQ(rel.edges[0].labelRect, again->relations[r].edges[0].labelRect);
            // Both directions share one line. Edge 0 runs from character A to B, and edge 1 must
            // hold the same points backwards, so that its arrow and its label fractions start from
            // B.
            QList<QPointF> reversed = rel.edges[0].path;
            std::reverse(reversed.begin(), reversed.end());
            EXPECT_EQ(rel.edges[1].path, reversed);
            EXPECT_EQ(rel.edges[0].fromId, rel.relation.characterAId);
            EXPECT_EQ(rel.edges[1].fromId, rel.relation.characterBId);
            if (r > 0) {
                // Relations are ordered by id as text, where r10 comes before r2. Later relations
                // win ties in hit testing, so this order has to be stable.
                EXPECT_LE(first->relations[r - 1].relation.id, rel.relation.id);
            }
        }
    }
}

TEST(RelationGraphLayout, PreviousBoxesAreKeptOrPlacedNearby)
{
    // A renamed character's box changes size around its old centre; the others stay.
    const QList<BookCharacterEntity> cast{graphCharacter("a", "甲"), graphCharacter("b", "乙的旧名字啊"), graphCharacter("c", "丙")};
    const QList<BookCharacterRelationEntity> links{graphRelation("r1", "a", "b"), graphRelation("r2", "b", "c")};
    const auto before = buildGraphFixed(cast, links);
    QList<BookCharacterEntity> renamed = cast;
    renamed[1].name = QStringLiteral("乙的新名");
    // The old boxes and the old canvas size go back in. A box is reused by character id, and only
    // its size is recomputed from the new name.
    const auto after = buildGraphFixed(renamed, links, graphRectsOf(*before), before->size);
    const auto oldRects = graphRectsOf(*before), newRects = graphRectsOf(*after);
    EXPECT_EQ(newRects["a"], oldRects["a"]);
    EXPECT_EQ(newRects["c"], oldRects["c"]);
    // Six characters become four, so the width drops from 100 to 76. Keeping the centre means each
    // side moves in by 12; keeping the left edge would shift the centre by 12.
    EXPECT_EQ(newRects["b"].center(), oldRects["b"].center());
    EXPECT_EQ(oldRects["b"].width(), 6 * 12 + 28);
    EXPECT_EQ(newRects["b"].width(), 4 * 12 + 28);
    // The old size was passed as the minimum, so the canvas can't shrink when a box gets narrower.
    EXPECT_GE(after->size.width(), before->size.width());

    // A new character with two placed neighbours lands between them.
    const QHash<QString, QRectF> twoApart{{"a", QRectF(56, 56, 72, 42)}, {"b", QRectF(352, 56, 72, 42)}};
    const auto between = buildGraphFixed({graphCharacter("a"), graphCharacter("b"), graphCharacter("n")},
                                    {graphRelation("r1", "a", "n"), graphRelation("r2", "n", "b")}, twoApart);
    ASSERT_EQ(between->nodes.size(), 3);
    EXPECT_EQ(between->nodes[2].character.id, QStringLiteral("n")); // kept first, then placed
    // The centres of a and b are (92, 77) and (388, 77), and their mean is (240, 77). The new box
    // then spans 204 to 276 and leaves 76 free on both sides, so the spot needs no further search.
    EXPECT_EQ(between->nodes[2].rect.center(), QPointF(240, 77));

    // A previous box above the margin is not kept: the character moves near its old centre.
    const auto moved = buildGraphFixed({graphCharacter("a"), graphCharacter("b")}, {}, {{"a", QRectF(100, 40, 72, 42)},
                                                                           {"b", QRectF(400, 300, 72, 42)}});
    const auto movedRects = graphRectsOf(*moved);
    EXPECT_EQ(movedRects["b"], QRectF(400, 300, 72, 42));
    // The old top of 40 lies inside the margin of 56. The x of the old box is kept and the box
    // goes down to 158, so its centre moves from (136, 61) to (136, 179).
    EXPECT_EQ(movedRects["a"], QRectF(100, 158, 72, 42));
    // b was kept and a had to be placed anew, so b comes first although a sorts before it. Code
    // that needs a certain character should look it up by id and not by position.
    EXPECT_EQ(moved->nodes[0].character.id, QStringLiteral("b"));

    // Two crowding boxes: the one later in id order moves to a free grid position.
    const auto crowded = buildGraphFixed({graphCharacter("a"), graphCharacter("b")}, {},
                                    {{"a", QRectF(56, 56, 72, 42)}, {"b", QRectF(100, 56, 72, 42)}});
    const auto crowdedRects = graphRectsOf(*crowded);
    EXPECT_EQ(crowdedRects["a"], QRectF(56, 56, 72, 42));
    // Inflating both boxes by 30 asks for 60 of free space between them on at least one axis,
    // which is stricter than merely not overlapping. Before, they shared the strip from x = 100 to
    // 128.
    EXPECT_FALSE(characterGraphRectsOverlap(characterGraphInflate(crowdedRects["a"], 30),
                                            characterGraphInflate(crowdedRects["b"], 30)));
}

// A change that touches neither names, labels nor the set of relations need not lay out again. The
// entities are swapped in a new layout object and the boxes, paths and labels are carried over.
TEST(RelationGraphLayout, RefreshEntitiesKeepsTheGeometry)
{
    const QList<BookCharacterEntity> cast{graphCharacter("a", "甲"), graphCharacter("b", "乙")};
    const QList<BookCharacterRelationEntity> links{graphRelation("r1", "a", "b", "师父", "徒弟")};
    const auto layout = buildGraphFixed(cast, links);
    QList<BookCharacterEntity> recoloured = cast;
    recoloured[0].highlightColor = QStringLiteral("#FF0000");
    QList<BookCharacterRelationEntity> described = links;
    described[0].description = QStringLiteral("新的说明");
    const auto fresh = layout->refreshEntities(recoloured, described);
    // Compares pointers: the refreshed layout has to be a new object, because the painter decides
    // whether to repaint by the identity of the layout. The old one stays as it was for whoever
    // still holds it.
    EXPECT_NE(fresh, layout);
    EXPECT_EQ(graphRectsOf(*fresh), graphRectsOf(*layout));
    EXPECT_EQ(fresh->size, layout->size);
    EXPECT_EQ(fresh->hubCharacterId, layout->hubCharacterId);
    EXPECT_EQ(fresh->node("a")->character.highlightColor, QStringLiteral("#FF0000"));
    EXPECT_EQ(fresh->relations[0].relation.description, QStringLiteral("新的说明"));
    for (int e = 0; e < 2; ++e) {
        EXPECT_EQ(fresh->relations[0].edges[e].path, layout->relations[0].edges[e].path);
        EXPECT_EQ(fresh->relations[0].edges[e].labelRect, layout->relations[0].edges[e].labelRect);
        EXPECT_EQ(fresh->relations[0].edges[e].labelAnchor, layout->relations[0].edges[e].labelAnchor);
    }
}

// Three situations between the same two boxes: a free line, a blocker between them, and a target
// that can't be reached. A new router is built after each change to the nodes, since a router
// describes the obstacles it was constructed with.
TEST(RelationGraphRouting, StraightDetouredAndClosedInRoutes)
{
    QList<CharacterGraphNode> nodes{{graphCharacter("a"), QRectF(QPointF(56, 56), QPointF(128, 98))},
                                    {graphCharacter("b"), QRectF(QPointF(228, 56), QPointF(300, 98))}};
    {
        const CharacterGraphObstacleRouter router(nodes, QSizeF(356, 154));
        // With nothing in between, the route is the straight segment between the facing sides, and
        // swapping the ends gives the same two points in reverse.
        EXPECT_EQ(router.route(0, 1), graphPoints({{128, 77}, {228, 77}}));
        EXPECT_EQ(router.route(1, 0), graphPoints({{228, 77}, {128, 77}}));
    }
    // A blocker across the segment: a detour 14 off it, bending at every inner point.
    nodes.append({graphCharacter("c"), QRectF(QPointF(160, 40), QPointF(196, 120))});
    {
        const CharacterGraphObstacleRouter router(nodes, QSizeF(400, 300));
        const QList<QPointF> path = router.route(0, 1);
        // Going round a box with horizontal and vertical segments takes at least two bends, which
        // with both ends makes four points.
        ASSERT_GE(path.size(), 4);
        // The middles of A's four sides. A detour may leave by any of them, so the test does not
        // fix which one is chosen.
        const QList<QPointF> sides{{56, 77}, {92, 56}, {128, 77}, {92, 98}};
        const QList<QPointF> sidesB{{228, 77}, {264, 56}, {300, 77}, {264, 98}};
        EXPECT_TRUE(sides.contains(path.front()));
        EXPECT_TRUE(sidesB.contains(path.back()));
        // The blocker grown by the clearance of 14, less a tiny amount, so that a segment running
        // exactly along the outline does not count as crossing it through rounding.
        const QRectF keepOut = characterGraphInflate(nodes[2].rect, 14 - 1e-6);
        for (int i = 1; i < path.size(); ++i) {
            EXPECT_TRUE(path[i].x() == path[i - 1].x() || path[i].y() == path[i - 1].y()) << i;
            EXPECT_FALSE(characterGraphSegmentIntersectsRect(path[i - 1], path[i], keepOut)) << i;
        }
        for (int i = 1; i + 1 < path.size(); ++i) {
            // The cross product of the incoming and the outgoing step is zero when the path goes
            // straight on or turns back on itself. Such a point would be redundant, so each inner
            // point must give another value.
            const QPointF in = path[i] - path[i - 1], out = path[i + 1] - path[i];
            EXPECT_NE(in.x() * out.y() - in.y() * out.x(), 0) << "point " << i << " is not a bend";
        }
        // The detour touches the blocker's inflated outline.
        bool touches = false;
        // The blocker spans y = 40 to 120, so its outline at clearance 14 lies at 26 and 134. A
        // shortest detour has to run along one of the two; staying farther away would be a
        // needless loop.
        for (const QPointF &p : path) touches |= std::abs(p.y() - 26) < 1e-9 || std::abs(p.y() - 134) < 1e-9;
        EXPECT_TRUE(touches);
    }
    // B closed in by a box around it: no route.
    nodes[2].rect = QRectF(QPointF(200, 30), QPointF(340, 130));
    {
        const CharacterGraphObstacleRouter router(nodes, QSizeF(400, 300));
        // An empty path stands for "no route". Bounds, hit testing and painting all have to accept
        // it.
        EXPECT_TRUE(router.route(0, 1).isEmpty());
    }
}

TEST(RelationGraphRouting, QueueKeepsItsOwnTieRules)
{
    // A plain priority queue may hand equal priorities out in any order; the route
    // between equal-length detours depends on this one.
    CharacterGraphMinQueue queue;
    queue.add(1, 5, 0);
    queue.add(2, 5, 0);
    queue.add(3, 5, 0);
    queue.add(4, 1, 0);
    QList<int> order;
    while (!queue.isEmpty()) order.append(queue.removeFirst().index);
    // Four entries of 5, 5, 5 and 1 show the rule. In a binary heap that swaps only for a strictly
    // smaller priority, 4 rises past 2 and 1 to the top, leaving 4, 1, 3, 2. Removing 4 puts the
    // last entry, 2, on top, and it stays there because its children are equal. Then 3 takes its
    // place in the same way, and 1 comes last.
    EXPECT_EQ(order, (QList<int>{4, 2, 3, 1}));

    CharacterGraphMinQueue mixed;
    const double priorities[] = {7, 3, 9, 3, 1, 8, 3};
    for (int i = 0; i < 7; ++i) mixed.add(i, priorities[i], i);
    QList<double> out;
    while (!mixed.isEmpty()) out.append(mixed.removeFirst().priority);
    // Checks only that priorities never fall, with the value 3 present three times; the order
    // among those equals is left to the check above.
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
}

// Borders are the point of the segment cases: running along a side or touching a corner is not a
// crossing. The router depends on that, since its detours run along the outlines of inflated
// boxes.
TEST(RelationGraphRouting, GeometryHelpers)
{
    const QRectF box(QPointF(0, 0), QPointF(10, 10));
    struct SegmentCase {
        const char *name;
        QPointF a, b;
        bool crosses;
    };
    const SegmentCase segments[] = {
        {"through the middle", {-5, 5}, {15, 5}, true},
        {"along the top side", {-5, 0}, {15, 0}, false},
        {"touching a corner", {-5, -5}, {0, 0}, false},
        {"ending inside", {5, -5}, {5, 5}, true},
        {"wholly inside", {2, 2}, {3, 3}, true},
        {"passing beside", {11, -5}, {11, 15}, false},
        {"a point inside", {5, 5}, {5, 5}, true},
    };
    for (const SegmentCase &s : segments) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(characterGraphSegmentIntersectsRect(s.a, s.b, box), s.crosses);
    }
    // The target is the centre itself, so there is no direction to follow; the middle of the right
    // side is the fallback.
    EXPECT_EQ(characterGraphExitPoint(box, {5, 5}), QPointF(10, 5));
    EXPECT_EQ(characterGraphExitPoint(box, {5, -100}), QPointF(5, 0));
    // The ray from (5, 5) to (25, 25) is a diagonal and meets both sides at once, in the corner.
    EXPECT_EQ(characterGraphExitPoint(box, {25, 25}), QPointF(10, 10));
    EXPECT_DOUBLE_EQ(characterGraphDistanceToSegment({5, 3}, {0, 0}, {10, 0}), 3);
    // The foot of the perpendicular would lie past the end of the segment, so the distance is
    // taken to (10, 0): 3 across and 4 down give 5.
    EXPECT_DOUBLE_EQ(characterGraphDistanceToSegment({13, 4}, {0, 0}, {10, 0}), 5);
    // A segment of zero length is treated as a point, which avoids a division by its length.
    EXPECT_DOUBLE_EQ(characterGraphDistanceToSegment({3, 4}, {0, 0}, {0, 0}), 5);
    const auto [mid, dir] = characterGraphSamplePath(graphPoints({{0, 0}, {10, 0}, {10, 10}}), 0.75);
    // The path is 20 long, so 0.75 means 15 along it: 10 use up the first segment and 5 go into
    // the second, whose direction is returned.
    EXPECT_EQ(mid, QPointF(10, 5));
    EXPECT_EQ(dir, QPointF(0, 1));
    const auto [end, endDir] = characterGraphSamplePath(graphPoints({{0, 0}, {0, 0}}), 0.5);
    EXPECT_EQ(end, QPointF(0, 0));
    // A path without length has no direction, so a unit vector to the right stands in and callers
    // never receive a zero vector.
    EXPECT_EQ(endDir, QPointF(1, 0));
}

TEST(RelationGraphLabels, PlacementRules)
{
    // Only the side with a label gets a box, on opposite sides of the line.
    const auto oneSided = buildGraphFixed({graphCharacter("a"), graphCharacter("b")}, {graphRelation("r", "a", "b", "", "徒弟")});
    ASSERT_EQ(oneSided->relations.size(), 1);
    EXPECT_FALSE(oneSided->relations[0].edges[0].labelRect);
    ASSERT_TRUE(oneSided->relations[0].edges[1].labelRect);
    // Two characters of 12 plus 22 of padding, 46 in all. An absent label leaves the optional
    // empty instead of giving a box without text.
    EXPECT_EQ(oneSided->relations[0].edges[1].labelRect->width(), 2 * 12 + 22);

    const auto twoSided = buildGraphFixed({graphCharacter("a"), graphCharacter("b")}, {graphRelation("r", "a", "b", "师父", "徒弟")});
    const auto &edges = twoSided->relations[0].edges;
    ASSERT_TRUE(edges[0].labelRect && edges[1].labelRect);
    ASSERT_EQ(edges[0].path.size(), 2);
    const QPointF along = *edges[0].labelDirection;
    // The sign of the cross product tells on which side of the line a label's centre lies. Both
    // labels are measured against edge 0's direction; each against its own would flip the sign for
    // one of them, as the two directions are opposite.
    const auto side = [&](const CharacterGraphEdge &e) {
        const QPointF off = e.labelRect->center() - *e.labelAnchor;
        return along.x() * off.y() - along.y() * off.x() > 0;
    };
    EXPECT_NE(side(edges[0]), side(edges[1]));
    EXPECT_FALSE(characterGraphRectsOverlap(*edges[0].labelRect, *edges[1].labelRect));
    EXPECT_EQ(*edges[0].labelDirection, -*edges[1].labelDirection);

    // A long label is cut: its box is at most 154 wide.
    const auto longLabel =
        buildGraphFixed({graphCharacter("a"), graphCharacter("b")}, {graphRelation("r", "a", "b", QString(40, QChar(0x5e08)))});
    ASSERT_TRUE(longLabel->relations[0].edges[0].labelRect);
    // Uncut, 40 characters would need 40 * 12 + 22 = 502. The limit of 154 leaves 132 for the
    // text, which is eleven characters of 12.
    EXPECT_LE(longLabel->relations[0].edges[0].labelRect->width(), 154);

    // Near the canvas border no fraction fits.
    QList<CharacterGraphRelation> edgeRelations(1);
    edgeRelations[0].relation = graphRelation("r", "a", "b", "师父", "徒弟");
    edgeRelations[0].edges[0] = {"a", "b", graphPoints({{10, 2}, {200, 2}}), "师父", {}, {}, {}};
    edgeRelations[0].edges[1] = {"b", "a", graphPoints({{200, 2}, {10, 2}}), "徒弟", {}, {}, {}};
    // Fills in the labels of the relations passed to it, in place. The line runs only 2 below the
    // top of a canvas 20 high, so neither side has room, and both the box and the anchor stay
    // unset.
    placeCharacterGraphLabels(edgeRelations, {}, 1, {}, QSizeF(210, 20), fixedGraphText);
    EXPECT_FALSE(edgeRelations[0].edges[0].labelRect);
    EXPECT_FALSE(edgeRelations[0].edges[1].labelRect);
    EXPECT_FALSE(edgeRelations[0].edges[0].labelAnchor);

    // A second relation between the same pair shares the line; its labels avoid the
    // first's and take the middle of the line (on a short line they would find no place).
    const QHash<QString, QRectF> farApart{{"a", QRectF(56, 56, 72, 42)}, {"b", QRectF(556, 56, 72, 42)}};
    const auto pair = buildGraphFixed({graphCharacter("a"), graphCharacter("b")},
                                      {graphRelation("r1", "a", "b", "师父", "徒弟"), graphRelation("r2", "a", "b", "义父", "义子")},
                                      farApart);
    ASSERT_EQ(pair->relations.size(), 2);
    EXPECT_EQ(pair->relations[0].edges[0].path, pair->relations[1].edges[0].path);
    EXPECT_EQ(pair->relations[0].edges[0].path, graphPoints({{128, 77}, {556, 77}}));
    QList<QRectF> boxes;
    for (const auto &r : pair->relations) {
        for (const auto &e : r.edges) {
            if (e.labelRect) boxes.append(*e.labelRect);
        }
    }
    // All four labels must have found a place, otherwise the pairwise check below would pass with
    // fewer boxes.
    ASSERT_EQ(boxes.size(), 4);
    for (int i = 0; i < boxes.size(); ++i) {
        for (int j = i + 1; j < boxes.size(); ++j) {
            // Inflating one of the two by 6 asks for a gap of 6 between labels, not just for
            // separate boxes.
            EXPECT_FALSE(characterGraphRectsOverlap(boxes[i], characterGraphInflate(boxes[j], 6))) << i << "," << j;
        }
    }
    // The line is 556 - 128 = 428 long. A fraction counts from the start of its own edge, so 0.72
    // puts one label at x = 436.16 and the other at 247.84, each nearer the character its arrow
    // points to.
    EXPECT_EQ(*pair->relations[0].edges[0].labelAnchor, QPointF(128 + 428 * 0.72, 77));
    EXPECT_EQ(*pair->relations[0].edges[1].labelAnchor, QPointF(556 - 428 * 0.72, 77));
    // Half of 428 is 214, so both labels of the second relation are anchored at x = 342. They can
    // share that point because they lie on opposite sides of the line.
    EXPECT_EQ(*pair->relations[1].edges[0].labelAnchor, QPointF(128 + 428 * 0.5, 77));
    EXPECT_EQ(*pair->relations[1].edges[1].labelAnchor, QPointF(556 - 428 * 0.5, 77));
}

TEST(RelationGraphHitTest, TableOfTaps)
{
    CharacterRelationGraphLayout layout = handLayout();
    // A label box that reaches into A's box, and a second relation on the same line.
    CharacterGraphRelation second = layout.relations[0];
    second.relation = graphRelation("r2", "a", "b", "义父");
    second.edges[0].labelRect = QRectF(100, 60, 40, 20);
    second.edges[1].labelRect = std::nullopt;
    layout.relations.append(second);

    struct Tap {
        const char *name;
        QPointF at;
        double tolerance;
        QString character;
        QString relationId;
    };
    // The order of precedence is boxes, then labels, then lines. Box borders are half open, with
    // left inside but right and bottom outside. Labels reach 3 past their box: r1's ends at x =
    // 190, so 192 still hits. A line needs a distance strictly below the tolerance: y = 85 is
    // exactly 8 from y = 77, so tolerance 8 misses and 8.0001 hits.
    const Tap taps[] = {
        {"a box beats a label over it", {110, 65}, 8, "a", {}},
        {"a label beats a nearer line", {139, 79}, 8, {}, "r2"},
        {"a label inflated by 3", {192, 45}, 8, {}, "r1"},
        {"left border of a box is inside", {56, 60}, 0.5, "a", {}},
        {"right border of a box is outside", {128, 90}, 0.5, {}, {}},
        {"bottom border of a box is outside", {80, 98}, 0.5, {}, {}},
        {"exactly the tolerance is no hit", {200, 85}, 8, {}, {}},
        {"just inside the tolerance", {200, 85}, 8.0001, {}, "r2"},
        {"the later relation wins a tie", {210, 80}, 8, {}, "r2"},
        {"far away", {20, 180}, 8, {}, {}},
    };
    for (const Tap &t : taps) {
        SCOPED_TRACE(t.name);
        const auto hit = layout.hitTest(t.at, t.tolerance);
        EXPECT_EQ(hit.characterId, t.character);
        EXPECT_EQ(hit.relation ? hit.relation->id : QString(), t.relationId);
    }

    // A relation without a route is neither hit nor bounded.
    layout.relations[0].edges[0].path.clear();
    layout.relations[0].edges[1].path.clear();
    layout.relations.removeLast();
    layout.relations[0].edges[0].labelRect = std::nullopt;
    // The middle of the former line, which would be a hit at distance 0 if the path were still
    // there.
    EXPECT_TRUE(layout.hitTest({178, 77}, 8).isEmpty());
    EXPECT_EQ(layout.contentBounds(), QRectF(QPointF(56, 56), QPointF(300, 98)));
}
