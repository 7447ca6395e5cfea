// The relation graph's projection: valid records, cast and neighbour order, the whole
// graph walked group by group or one focus with its relations, and the cut into batches.

#include "relation_graph_support.h"

#include "pages/book/characters/relation_graph/character_relation_graph_projection.h"

#include <gtest/gtest.h>

using namespace relationgraph;

namespace {

// One row of the table: the arguments for build, then what it must return. The defaults of the
// expected part describe an empty result, so a row names only the fields that differ, and its
// designated initialisers must follow the order of declaration.
struct ProjectionCase {
    const char *name;
    QList<BookCharacterEntity> characters{};
    QList<BookCharacterRelationEntity> relations{};
    QString focus{};
    int batchIndex = 0;
    // expected
    QStringList shownCharacters{};
    QStringList shownRelations{};
    // The relations of the whole graph or of the focus before the cut into batches. No row here is
    // large enough to split, so this list and shownRelations agree.
    QStringList scopeRelations{};
    // Characters without a valid relation in the whole graph, whatever the focus: focusing d when
    // only a and b are related still gives c, d and e, the focus included.
    QStringList unrelated{};
    QString effectiveFocus{};
    int effectiveBatch = 0;
    int batchCount = 1;
    // Counts the characters that take part in the scope: five characters without relations give 0,
    // a focus without relations gives 1.
    int scopeCharacters = 0;
};

// Valid apart from deletedAt, so the deletion mark alone decides the outcome. The id doubles as
// the name.
BookCharacterEntity deletedCharacter(const QString &id, qint64 sort)
{
    BookCharacterEntity c = graphCharacter(id, id, sort);
    c.deletedAt = 5;
    return c;
}

BookCharacterEntity expungedCharacter(const QString &id, qint64 sort)
{
    BookCharacterEntity c = graphCharacter(id, id, sort);
    c.expunged = 1;
    return c;
}

BookCharacterRelationEntity deletedRelation(const QString &id, const QString &a, const QString &b)
{
    BookCharacterRelationEntity r = graphRelation(id, a, b);
    r.deletedAt = 9;
    return r;
}

BookCharacterRelationEntity expungedRelation(const QString &id, const QString &a, const QString &b)
{
    BookCharacterRelationEntity r = graphRelation(id, a, b);
    r.expunged = 1;
    return r;
}

QList<BookCharacterEntity> fiveCharacters()
{
    // Given out of order: cast order is sort, then creation time, then id.
    return {graphCharacter("e", "e", 5), graphCharacter("c", "c", 3), graphCharacter("a", "a", 1), graphCharacter("d", "d", 4),
            graphCharacter("b", "b", 2)};
}

} // namespace

// Where two records share the id x1, the later one replaces the first, so b loses its only
// relation and becomes unrelated; y precedes x1 because c comes before d in the cast. In the row
// of ignored relations b ends unrelated too, since its links are deleted, expunged, lack an id or
// lead to the deleted c. Ids compare as text, which puts m10 before m2.
TEST(RelationGraphProjection, TableOfGraphShapes)
{
    // The order of relations comes from a walk, the order of characters from the cast. In the
    // whole graph row the walk starts at a, takes r2 to c, then r1 from c to d, and only
    // afterwards turns to the separate pair b and e for r3, while the characters are still listed
    // a to e. With focus c, neighbour a comes before e, so r5 leads; r1 and r9 both reach e and go
    // by id. r4 does not touch c and is left out, yet it keeps b off the unrelated list.
    const QList<ProjectionCase> cases = {
        {.name = "no characters", .effectiveBatch = 0, .batchCount = 1},
        {.name = "characters but no relations",
         .characters = fiveCharacters(),
         .unrelated = {"a", "b", "c", "d", "e"}},
        {.name = "whole graph walks each connected group in turn",
         .characters = fiveCharacters(),
         .relations = {graphRelation("r1", "c", "d"), graphRelation("r2", "a", "c"), graphRelation("r3", "b", "e")},
         .shownCharacters = {"a", "b", "c", "d", "e"},
         .shownRelations = {"r2", "r1", "r3"},
         .scopeRelations = {"r2", "r1", "r3"},
         .scopeCharacters = 5},
        {.name = "a focus that names no character shows the whole graph",
         .characters = fiveCharacters(),
         .relations = {graphRelation("r1", "a", "b")},
         .focus = "zz",
         .shownCharacters = {"a", "b"},
         .shownRelations = {"r1"},
         .scopeRelations = {"r1"},
         .unrelated = {"c", "d", "e"},
         .scopeCharacters = 2},
        {.name = "a deleted focus shows the whole graph",
         .characters = {graphCharacter("a", "a", 1), graphCharacter("b", "b", 2), deletedCharacter("x", 3)},
         .relations = {graphRelation("r1", "a", "b")},
         .focus = "x",
         .shownCharacters = {"a", "b"},
         .shownRelations = {"r1"},
         .scopeRelations = {"r1"},
         .scopeCharacters = 2},
        {.name = "an expunged focus shows the whole graph",
         .characters = {graphCharacter("a", "a", 1), graphCharacter("b", "b", 2), expungedCharacter("x", 3)},
         .relations = {graphRelation("r1", "a", "b")},
         .focus = "x",
         .shownCharacters = {"a", "b"},
         .shownRelations = {"r1"},
         .scopeRelations = {"r1"},
         .scopeCharacters = 2},
        {.name = "a focus without relations stands alone",
         .characters = fiveCharacters(),
         .relations = {graphRelation("r1", "a", "b")},
         .focus = "d",
         .shownCharacters = {"d"},
         .unrelated = {"c", "d", "e"},
         .effectiveFocus = "d",
         .scopeCharacters = 1},
        {.name = "a focus takes its relations in neighbour order",
         .characters = fiveCharacters(),
         .relations = {graphRelation("r9", "c", "e"), graphRelation("r1", "e", "c"), graphRelation("r5", "c", "a"),
                       graphRelation("r4", "a", "b")},
         .focus = "c",
         .shownCharacters = {"a", "c", "e"},
         .shownRelations = {"r5", "r1", "r9"},
         .scopeRelations = {"r5", "r1", "r9"},
         .unrelated = {"d"},
         .effectiveFocus = "c",
         .scopeCharacters = 3},
        {.name = "a later record with the same relation id takes the first one's place",
         .characters = fiveCharacters(),
         .relations = {graphRelation("x1", "a", "b", "旧"), graphRelation("y", "a", "c"), graphRelation("x1", "a", "d", "新")},
         .focus = "a",
         .shownCharacters = {"a", "c", "d"},
         .shownRelations = {"y", "x1"},
         .scopeRelations = {"y", "x1"},
         .unrelated = {"b", "e"},
         .effectiveFocus = "a",
         .scopeCharacters = 3},
        {.name = "self, dangling, deleted and expunged relations are ignored",
         .characters = {graphCharacter("a", "a", 1), graphCharacter("b", "b", 2), deletedCharacter("c", 3),
                        graphCharacter("d", "d", 4)},
         .relations = {graphRelation("s", "a", "a"), graphRelation("dg", "a", "zz"), deletedRelation("dl", "a", "b"),
                       expungedRelation("ex", "b", "a"), graphRelation("tc", "b", "c"), graphRelation("ok", "a", "d"),
                       graphRelation("", "a", "b")},
         .shownCharacters = {"a", "d"},
         .shownRelations = {"ok"},
         .scopeRelations = {"ok"},
         .unrelated = {"b"},
         .scopeCharacters = 2},
        {.name = "equal sort and creation time fall back to the id",
         .characters = {graphCharacter("m2", "m2", 1, 7), graphCharacter("m10", "m10", 1, 7), graphCharacter("m1", "m1", 1, 7)},
         .unrelated = {"m1", "m10", "m2"}},
    };
    for (const ProjectionCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = CharacterRelationGraphProjection::build(c.characters, c.relations, c.focus, c.batchIndex);
        EXPECT_EQ(graphIdsOf(p.characters), c.shownCharacters);
        EXPECT_EQ(graphIdsOf(p.relations), c.shownRelations);
        EXPECT_EQ(graphIdsOf(p.scopeRelations), c.scopeRelations);
        EXPECT_EQ(graphIdsOf(p.unrelatedCharacters), c.unrelated);
        EXPECT_EQ(p.focusCharacterId, c.effectiveFocus);
        EXPECT_EQ(p.batchIndex, c.effectiveBatch);
        EXPECT_EQ(p.batchCount, c.batchCount);
        EXPECT_EQ(p.scopeCharacterCount, c.scopeCharacters);
        EXPECT_EQ(p.scopeRelationCount, c.scopeRelations.size());
    }
    // The replacing record is the one kept.
    const auto p = CharacterRelationGraphProjection::build(
        fiveCharacters(), {graphRelation("x1", "a", "b", "旧"), graphRelation("x1", "a", "d", "新")}, "a", 0);
    // Stops the test if the list is empty, as the next line indexes element 0.
    ASSERT_EQ(p.relations.size(), 1);
    EXPECT_EQ(p.relations[0].aToBLabel, QStringLiteral("新"));
}

// The focus takes one place in each batch: 39 neighbours and f make 40 characters, the remaining
// 21 and f make 22. The scope counts f once, giving 61.
TEST(RelationGraphProjection, FocusWithSixtyNeighboursSplitsIntoBatchesOfThirtyNineAndTwentyOne)
{
    QList<BookCharacterEntity> cast{graphCharacter("f", "焦点", 0)};
    QList<BookCharacterRelationEntity> relations;
    for (int i = 0; i < 60; ++i) {
        const QString id = QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'));
        // n59 gets sort 1 and n00 gets 60, so the first batch runs from n59 down to n21 and the
        // second starts at n20; ordering by id would begin with n00. f has sort 0 and stays in
        // front of them.
        cast.append(graphCharacter(id, id, 60 - i)); // cast order runs against the ids
        relations.append(graphRelation(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), "f", id));
    }
    struct BatchCase {
        int requested;
        int effective;
        qsizetype characters;
        qsizetype relations;
        QString firstNeighbour;
    };
    // Requests outside the range are clamped: -4 gives batch 0 and 9 gives the last batch, 1.
    for (const BatchCase &b : {BatchCase{0, 0, 40, 39, "n59"}, BatchCase{1, 1, 22, 21, "n20"},
                               BatchCase{-4, 0, 40, 39, "n59"}, BatchCase{9, 1, 22, 21, "n20"}}) {
        SCOPED_TRACE(b.requested);
        const auto p = CharacterRelationGraphProjection::build(cast, relations, "f", b.requested);
        EXPECT_EQ(p.batchCount, 2);
        EXPECT_EQ(p.batchIndex, b.effective);
        EXPECT_EQ(p.characters.size(), b.characters);
        EXPECT_EQ(p.relations.size(), b.relations);
        EXPECT_EQ(p.characters.front().id, QStringLiteral("f")); // the focus is in every batch
        EXPECT_EQ(p.characters[1].id, b.firstNeighbour);
        EXPECT_EQ(p.scopeCharacterCount, 61);
        EXPECT_EQ(p.scopeRelationCount, 60);
        // End A is f in every record, and f was checked above, so only end B needs looking up.
        for (const auto &r : p.relations) EXPECT_TRUE(graphIdsOf(p.characters).contains(r.characterBId));
    }
}

// Only 30 characters take part, fewer than the 40 in a batch of the test above, so here the number
// of relations closes the first batch, at 140.
TEST(RelationGraphProjection, TwoHundredRelationsAmongThirtyCharactersCloseAfterOneHundredForty)
{
    QList<BookCharacterEntity> cast;
    for (int i = 0; i < 30; ++i) cast.append(graphCharacter(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), {}, i));
    QList<BookCharacterRelationEntity> relations;
    // Pairs with i < j give no self relation and no pair twice. Rows 0 to 6 hold 29 + 28 + ... +
    // 23 = 182 relations, so 200 is reached within row 7. Row 0 links c00 to the other 29, which
    // already brings all 30 characters into the scope.
    for (int i = 0; i < 30 && relations.size() < 200; ++i) {
        for (int j = i + 1; j < 30 && relations.size() < 200; ++j) {
            relations.append(graphRelation(QStringLiteral("r%1").arg(relations.size(), 3, 10, QLatin1Char('0')), cast[i].id,
                                      cast[j].id));
        }
    }
    const auto first = CharacterRelationGraphProjection::build(cast, relations, {}, 0);
    const auto second = CharacterRelationGraphProjection::build(cast, relations, {}, 1);
    EXPECT_EQ(first.batchCount, 2);
    EXPECT_EQ(first.relations.size(), 140);
    EXPECT_EQ(second.relations.size(), 60);
    EXPECT_EQ(first.scopeRelationCount, 200);
    EXPECT_EQ(first.scopeCharacterCount, 30);
    EXPECT_EQ(first.scopeRelations.mid(140).size(), 60);
    // The second batch must continue the scope list right at index 140, in the same order.
    EXPECT_EQ(graphIdsOf(second.relations), graphIdsOf(first.scopeRelations.mid(140)));
    // Both ends of every relation of a batch are characters of that batch.
    for (const auto *p : {&first, &second}) {
        const QStringList shown = graphIdsOf(p->characters);
        for (const auto &r : p->relations) {
            EXPECT_TRUE(shown.contains(r.characterAId) && shown.contains(r.characterBId)) << r.id.toStdString();
        }
    }
}
