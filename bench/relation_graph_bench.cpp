// The relation graph at the sizes the relation dialog meets. Targets (2-core reference):
// projecting a book of 2,000 characters and 5,000 relations < 5 ms; building the layout
// of a full batch (40 characters, 140 relations) of which 30 relations need a routed
// detour < 40 ms; the dialog's relation list showing 400 relations of 200 characters
// (every row measured at its width, and the first paint) < 10 ms; a repaint of a full
// batch, as each frame of a drag or a zoom makes, < 8 ms; the view showing a new picture
// of a full batch (a resize, a fit, a new batch) holds the UI thread < 4 ms (CPU time is
// the UI thread's: the picture is drawn on a worker).

#include "pages/book/characters/relation_graph/book_character_relation_graph.h"
#include "pages/book/characters/relation_graph/character_relation_graph_layout.h"
#include "pages/book/characters/relation_graph/character_relation_graph_painter.h"
#include "pages/book/characters/relation_graph/character_relation_graph_projection.h"
#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "utils/theme_util.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

BookCharacterEntity graphBenchCharacter(int i)
{
    static const QString names = QStringLiteral("林远苏晴陈风李云王山张月赵雪周明吴清郑宁孙安钱星冯辰沈夜韩青杨竹");
    BookCharacterEntity c;
    c.id = QStringLiteral("character-%1").arg(i, 5, 10, QLatin1Char('0'));
    c.bookId = QStringLiteral("book");
    c.name = names.mid((i * 2) % (names.size() - 3), 2 + i % 3);
    c.sort = i % 97;
    c.createdAt = 1700000000000 + i;
    c.highlightColor = QStringLiteral("#5B8FF9");
    return c;
}

BookCharacterRelationEntity graphBenchRelation(int i, const QString &a, const QString &b)
{
    BookCharacterRelationEntity r;
    r.id = QStringLiteral("relation-%1").arg(i, 5, 10, QLatin1Char('0'));
    r.bookId = QStringLiteral("book");
    r.characterAId = a;
    r.characterBId = b;
    r.aToBLabel = QStringLiteral("师父");
    r.bToALabel = i % 3 ? QStringLiteral("徒弟") : QString();
    return r;
}

void BM_RelationGraphProjection(benchmark::State &state)
{
    QRandomGenerator random(17);
    QList<BookCharacterEntity> cast;
    for (int i = 0; i < 2000; ++i) cast.append(graphBenchCharacter(i));
    QList<BookCharacterRelationEntity> relations;
    for (int i = 0; i < 5000; ++i) {
        const int a = int(random.bounded(2000));
        int b = int(random.bounded(2000));
        if (b == a) b = (a + 1) % 2000;
        relations.append(graphBenchRelation(i, cast[a].id, cast[b].id));
    }
    const QString focus = state.range(0) ? cast[5].id : QString();
    int batches = 0;
    for (auto _ : state) {
        const auto projection = CharacterRelationGraphProjection::build(cast, relations, focus, 3);
        batches = projection.batchCount;
        benchmark::DoNotOptimize(projection.characters.size());
    }
    state.counters["batches"] = batches;
}
BENCHMARK(BM_RelationGraphProjection)->Arg(0)->Arg(1)->ArgName("focus")->Unit(benchmark::kMillisecond);

// 40 characters on an 8 × 5 grid of kept boxes: neighbours across, down and diagonally
// joined by straight lines, and 30 relations that skip over the box between them.
void BM_RelationGraphBuildWithDetours(benchmark::State &state)
{
    QList<BookCharacterEntity> cast;
    QHash<QString, QRectF> previous;
    for (int i = 0; i < 40; ++i) {
        cast.append(graphBenchCharacter(i));
        const int row = i / 8, column = i % 8;
        previous.insert(cast.back().id, QRectF(56 + column * 190, 56 + row * 130, 90, 42));
    }
    const auto at = [&](int row, int column) { return cast[row * 8 + column].id; };
    QList<BookCharacterRelationEntity> relations;
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column + 2 < 8; ++column) {
            relations.append(graphBenchRelation(int(relations.size()), at(row, column), at(row, column + 2)));
        }
    }
    QList<std::pair<QString, QString>> straight;
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 8; ++column) {
            if (column + 1 < 8) straight.append({at(row, column), at(row, column + 1)});
            if (row + 1 < 5) straight.append({at(row, column), at(row + 1, column)});
            if (row + 1 < 5 && column + 1 < 8) straight.append({at(row, column), at(row + 1, column + 1)});
            if (row + 1 < 5 && column > 0) straight.append({at(row, column), at(row + 1, column - 1)});
        }
    }
    for (int i = 0; relations.size() < 140; ++i) {
        relations.append(graphBenchRelation(int(relations.size()), straight[i].first, straight[i].second));
    }
    int detours = 0, labels = 0;
    for (auto _ : state) {
        const auto layout = CharacterRelationGraphLayout::build(cast, relations, 1, {}, {}, previous);
        detours = 0;
        labels = 0;
        for (const CharacterGraphRelation &r : layout->relations) {
            detours += r.edges[0].path.size() > 2 ? 1 : 0;
            labels += (r.edges[0].labelRect ? 1 : 0) + (r.edges[1].labelRect ? 1 : 0);
        }
        benchmark::DoNotOptimize(layout->size);
    }
    state.counters["detours"] = detours;
    state.counters["labels"] = labels;
}
BENCHMARK(BM_RelationGraphBuildWithDetours)->Unit(benchmark::kMillisecond);

// A full batch: 40 characters joined into one tree, then 140 relations in all.
std::pair<QList<BookCharacterEntity>, QList<BookCharacterRelationEntity>> graphBenchFullBatch()
{
    QRandomGenerator random(29);
    QList<BookCharacterEntity> cast;
    for (int i = 0; i < 40; ++i) cast.append(graphBenchCharacter(i));
    QList<BookCharacterRelationEntity> relations;
    for (int i = 1; i < 40; ++i) relations.append(graphBenchRelation(i, cast[i].id, cast[int(random.bounded(i))].id));
    while (relations.size() < 140) {
        const int a = int(random.bounded(40)), b = int(random.bounded(40));
        if (a != b) relations.append(graphBenchRelation(int(relations.size()) + 100, cast[a].id, cast[b].id));
    }
    return {cast, relations};
}

// A first layout of a full batch: the force simulation and grid snap, then routing.
void BM_RelationGraphBuildFresh(benchmark::State &state)
{
    const auto [cast, relations] = graphBenchFullBatch();
    int detours = 0;
    for (auto _ : state) {
        const auto layout = CharacterRelationGraphLayout::build(cast, relations, 1, {}, {}, {});
        detours = 0;
        for (const CharacterGraphRelation &r : layout->relations) detours += r.edges[0].path.size() > 2 ? 1 : 0;
        benchmark::DoNotOptimize(layout->size);
    }
    state.counters["detours"] = detours;
}
BENCHMARK(BM_RelationGraphBuildFresh)->Unit(benchmark::kMillisecond);

// The relation list as the dialog shows it when its relations arrive: 200 characters and
// 400 relations, the list at the management pane's width, measured and painted once.
void BM_RelationListShown(benchmark::State &state)
{
    QRandomGenerator random(31);
    QList<BookCharacterEntity> cast;
    for (int i = 0; i < 200; ++i) cast.append(graphBenchCharacter(i));
    QList<BookCharacterRelationEntity> relations;
    for (int i = 0; i < 400; ++i) {
        const int a = int(random.bounded(200));
        int b = int(random.bounded(200));
        if (b == a) b = (a + 1) % 200;
        relations.append(graphBenchRelation(i, cast[a].id, cast[b].id));
    }
    ThemeUtil::applyTheme(); // the program's palette, font and style sheet
    QImage image(420, 620, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        BookCharacterRelationListPanel panel;
        panel.resize(420, 620);
        panel.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        panel.setParams({.characters = cast, .relations = relations, .focusCharacterId = {}});
        panel.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_RelationListShown)->Unit(benchmark::kMillisecond);

// A full batch drawn at the scale a fit gives it: the first paint of a painter (it
// measures and lays out every name and label) and a repaint of the same painter.
void BM_RelationGraphPaint(benchmark::State &state)
{
    const auto [cast, relations] = graphBenchFullBatch();
    CharacterRelationGraphPainter::Params params;
    params.layout = CharacterRelationGraphLayout::build(cast, relations, 1, {}, {}, {});
    params.backgroundColor = Qt::white;
    params.nameColor = Qt::black;
    params.lineColor = Qt::gray;
    QImage image(560, 420, QImage::Format_ARGB32_Premultiplied);
    const double scale = std::min(560 / params.layout->size.width(), 420 / params.layout->size.height());
    const bool repaint = state.range(0) != 0;
    auto painter = std::make_unique<CharacterRelationGraphPainter>(params);
    for (auto _ : state) {
        if (!repaint) painter = std::make_unique<CharacterRelationGraphPainter>(params);
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        p.setTransform(QTransform::fromScale(scale, scale));
        painter->paint(p);
    }
}
BENCHMARK(BM_RelationGraphPaint)->Arg(0)->Arg(1)->ArgName("repaint")->Unit(benchmark::kMillisecond);

// The view of a full batch resized by a pixel, which fits it anew, then painted: the
// picture is new each time (names and labels laid out and drawn again). Arg 1 paints at
// once, before a worker may have begun (the paint then draws it itself); arg 0 paints
// 3 ms later, as the window paints what lies beneath and around the view first (the
// wait is a sleep, so it adds to the wall time only).
void BM_RelationGraphViewNewPicture(benchmark::State &state)
{
    const auto [cast, relations] = graphBenchFullBatch();
    ThemeUtil::applyTheme();
    BookCharacterRelationGraph view;
    view.resize(560, 420);
    view.show();
    BookCharacterRelationGraph::Inputs inputs;
    inputs.view.characters = cast;
    inputs.view.relations = relations;
    inputs.view.viewKey = QStringLiteral(":0");
    view.setInputs(inputs);
    QImage image(562, 422, QImage::Format_ARGB32_Premultiplied);
    const bool atOnce = state.range(0) != 0;
    int i = 0;
    for (auto _ : state) {
        view.resize(560 + (++i % 2), 420);
        QCoreApplication::sendPostedEvents();
        if (!atOnce) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        view.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_RelationGraphViewNewPicture)->Arg(0)->Arg(1)->ArgName("atOnce")->Unit(benchmark::kMillisecond);

} // namespace
