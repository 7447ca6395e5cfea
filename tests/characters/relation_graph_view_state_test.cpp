// The relation graph view's layout update step with fixed viewport sizes: rebuild,
// refresh or keep; the transform kept steady across rebuilds, resizes and returns to a
// remembered view; fit and focus requests; the first placement.

#include "relation_graph_support.h"

#include "pages/book/characters/relation_graph/character_relation_graph_view_state.h"

#include <gtest/gtest.h>

using namespace relationgraph;

namespace {

CharacterGraphViewInputs graphViewInputs(int characters, const QString &focus = {}, int batch = 0, qint64 generation = 1)
{
    CharacterGraphViewInputs in;
    for (int i = 0; i < characters; ++i) {
        in.characters.append(graphCharacter(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("角色%1").arg(i)));
        if (i > 0) in.relations.append(graphRelation(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')),
                                                     in.characters[(i - 1) / 2].id, in.characters[i].id, "师父", "徒弟"));
    }
    in.focusCharacterId = focus;
    in.viewKey = focus + QStringLiteral(":") + QString::number(batch);
    in.loadGeneration = generation;
    return in;
}

QPointF graphScreenOf(const CharacterRelationGraphViewState &state, const QString &id)
{
    return state.transform().map(state.layout()->node(id)->rect.center());
}

void expectNear(QPointF a, QPointF b)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-6);
    EXPECT_NEAR(a.y(), b.y(), 1e-6);
}

} // namespace

TEST(RelationGraphViewState, RefreshRebuildAndResize)
{
    CharacterRelationGraphViewState state(fixedGraphText);
    const QSizeF viewport(900, 700);
    CharacterGraphViewInputs in = graphViewInputs(5);
    state.update(in, 1, {}, viewport);
    ASSERT_TRUE(state.layout());
    EXPECT_EQ(state.lastChange(), CharacterRelationGraphViewState::LayoutChange::Rebuilt);
    const auto first = state.layout();
    const int firstKey = state.viewerKey();

    // Nothing changed: the same layout object, the same transform, no new viewer key.
    state.update(in, 1, {}, viewport);
    EXPECT_EQ(state.layout(), first);
    EXPECT_EQ(state.viewerKey(), firstKey);

    // The author panned; a new colour only refreshes the records.
    const QTransform panned = state.transform() * QTransform::fromTranslate(-40, 25);
    state.setTransform(panned);
    in.characters[2].highlightColor = QStringLiteral("#FF0000");
    in.loadGeneration = 2;
    state.update(in, 1, {}, viewport);
    EXPECT_EQ(state.lastChange(), CharacterRelationGraphViewState::LayoutChange::Refreshed);
    EXPECT_NE(state.layout(), first);
    EXPECT_EQ(graphRectsOf(*state.layout()), graphRectsOf(*first));
    EXPECT_EQ(state.layout()->node("c02")->character.highlightColor, QStringLiteral("#FF0000"));
    EXPECT_EQ(state.transform(), panned);
    EXPECT_EQ(state.viewerKey(), firstKey);

    // A rename rebuilds with the old boxes: nothing moves on the screen.
    const QPointF before = graphScreenOf(state, "c01");
    in.characters[3].name = QStringLiteral("新名字");
    state.update(in, 1, {}, viewport);
    EXPECT_EQ(state.lastChange(), CharacterRelationGraphViewState::LayoutChange::Rebuilt);
    expectNear(graphScreenOf(state, "c01"), before);
    EXPECT_EQ(state.layout()->node("c03")->rect.center(), first->node("c03")->rect.center());
    EXPECT_GT(state.viewerKey(), firstKey);

    // A resize alone moves the picture by half the change.
    const QTransform sized = state.transform();
    const int keyBeforeResize = state.viewerKey();
    state.update(in, 1, {}, QSizeF(1100, 600));
    EXPECT_EQ(state.lastChange(), CharacterRelationGraphViewState::LayoutChange::Kept);
    EXPECT_EQ(state.transform(), sized * QTransform::fromTranslate(100, -50));
    EXPECT_EQ(state.viewerKey(), keyBeforeResize);
}

TEST(RelationGraphViewState, RememberedViewsComeBack)
{
    CharacterRelationGraphViewState state(fixedGraphText);
    const QSizeF viewport(900, 700);
    const CharacterGraphViewInputs whole = graphViewInputs(7);
    state.update(whole, 1, {}, viewport);
    const QTransform custom = QTransform(1.5, 0, 0, 1.5, -120, 30);
    state.setTransform(custom);

    CharacterGraphViewInputs focused = graphViewInputs(7, "c01");
    focused.characters = {whole.characters[0], whole.characters[1], whole.characters[3], whole.characters[4]};
    focused.relations = {whole.relations[0], whole.relations[2], whole.relations[3]};
    const QPointF tapped = state.transform().map(state.layout()->node("c01")->rect.center());
    state.update(focused, 1, {}, viewport);
    EXPECT_EQ(state.snapshotKeys(), QStringList{":0"});
    // Going to the focus keeps the tapped character where it was.
    expectNear(graphScreenOf(state, "c01"), tapped);

    // Back to the whole graph, in a window 100 wider: the remembered transform, shifted by half.
    state.update(whole, 1, {}, QSizeF(1000, 700));
    EXPECT_EQ(state.transform(), custom * QTransform::fromTranslate(50, 0));
    EXPECT_EQ(state.lastChange(), CharacterRelationGraphViewState::LayoutChange::Refreshed);
    EXPECT_EQ(state.snapshotKeys(), QStringList{"c01:0"});

    // A 17th remembered view drops the oldest.
    for (int i = 1; i <= 17; ++i) state.update(graphViewInputs(7, {}, i), 1, {}, viewport);
    const QStringList keys = state.snapshotKeys();
    EXPECT_EQ(keys.size(), CharacterRelationGraphViewState::kMaxSnapshots);
    EXPECT_FALSE(keys.contains("c01:0"));
    EXPECT_FALSE(keys.contains(":0"));
    EXPECT_EQ(keys.front(), QStringLiteral(":1"));
    EXPECT_EQ(keys.back(), QStringLiteral(":16"));
}

TEST(RelationGraphViewState, RequestsAndFirstPlacement)
{
    const QSizeF small(300, 200);
    CharacterRelationGraphViewState state(fixedGraphText);
    const CharacterGraphViewInputs many = graphViewInputs(20);
    state.update(many, 1, {}, small);
    // Too large to fit at 85 %: shown at 85 % around the hub.
    EXPECT_DOUBLE_EQ(CharacterRelationGraphViewState::largestScale(state.transform()), 0.85);
    expectNear(graphScreenOf(state, state.layout()->hubCharacterId), QPointF(150, 100));

    // A focus request for a character outside the batch waits.
    state.requestFocus(QStringLiteral("c25"));
    const QTransform waiting = state.transform();
    const int key = state.viewerKey();
    state.update(many, 1, {}, small);
    EXPECT_EQ(state.pendingFocusRequest(), QStringLiteral("c25"));
    EXPECT_EQ(state.transform(), waiting);
    EXPECT_EQ(state.viewerKey(), key);
    state.update(graphViewInputs(26, {}, 1), 1, {}, small);
    EXPECT_TRUE(state.pendingFocusRequest().isEmpty());
    expectNear(graphScreenOf(state, "c25"), QPointF(150, 100));
    EXPECT_DOUBLE_EQ(CharacterRelationGraphViewState::largestScale(state.transform()), 1.0);

    // A fit request shows the content bounds plus 56 at the scale that fits, never above 100 %.
    state.requestFit();
    state.update(graphViewInputs(26, {}, 1), 1, {}, small);
    const QRectF content = characterGraphInflate(state.layout()->contentBounds(), 56);
    const double fit = std::min({small.width() / content.width(), small.height() / content.height(), 1.0});
    EXPECT_DOUBLE_EQ(CharacterRelationGraphViewState::largestScale(state.transform()), fit);
    expectNear(state.transform().map(content.center()), QPointF(150, 100));

    // A small graph in a large window fits at 100 % at most, centred on its content.
    CharacterRelationGraphViewState roomy(fixedGraphText);
    roomy.update(graphViewInputs(2), 1, {}, QSizeF(1200, 900));
    EXPECT_DOUBLE_EQ(CharacterRelationGraphViewState::largestScale(roomy.transform()), 1.0);
    expectNear(roomy.transform().map(characterGraphInflate(roomy.layout()->contentBounds(), 56).center()),
               QPointF(600, 450));
}
