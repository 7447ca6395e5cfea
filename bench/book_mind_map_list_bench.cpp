// The catalogue's mind-map list with 500 maps of 60 nodes each: the first paint (only the
// rows on screen have their summaries computed) and a reload of the same rows, whose
// summaries come from the cache.
//
// Targets: first paint < 50 ms; cached reload < 10 ms.

#include "pages/book/mind_maps/book_mind_map_list_logic.h"
#include "pages/book/mind_maps/book_mind_map_list_widget.h"

#include <QImage>
#include <QListView>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// Builds one fixed set of rows and times how long a list view takes to lay out and draw them. The
// view struct ties logic, model, delegate and an off-screen image together, and its paint step
// feeds the rows in, lays them out and renders. One benchmark makes a new view each round, so its
// logic starts afresh; the other keeps a single view, so later rounds reuse what the first paint
// left in the logic.
QList<BookMindMapEntity> listBenchRows()
{
    QList<BookMindMapEntity> rows;
    for (int m = 0; m < 500; ++m) {
        QString nodes;
        // 59 children plus the root make 60 nodes; the comma is skipped at i = 0 to keep the array
        // valid JSON.
        for (int i = 0; i < 59; ++i)
            nodes += (i ? QStringLiteral(",") : QString())
                     + QStringLiteral(R"({"id":"n%1","topic":"第%1个分支：人物与线索的安排"})").arg(i);
        BookMindMapEntity row;
        row.id = QStringLiteral("m%1").arg(m);
        row.bookId = QStringLiteral("b1");
        row.title = QStringLiteral("第%1张脑图：人物关系与伏笔").arg(m + 1);
        row.sort = m;
        row.updatedAt = 1'700'000'000'000 + m;
        row.documentJson = QStringLiteral(R"({"schemaVersion":1,"template":"blank","style":"minimal","data":{"nodeData":{"id":"root","topic":"主线","children":[%1]},"direction":"side"}})")
                               .arg(nodes);
        rows.append(row);
    }
    return rows;
}

struct ListBenchView {
    std::shared_ptr<BookMindMapListLogic> logic = std::make_shared<BookMindMapListLogic>(QStringLiteral("b1"), false);
    QListView view;
    // Must stay declared after logic and view, since members initialise in declaration order and
    // this one uses both.
    BookMindMapListModel *model = new BookMindMapListModel(logic, &view);
    QImage canvas{300, 800, QImage::Format_ARGB32_Premultiplied};

    ListBenchView()
    {
        model->selectedId = [] { return std::optional<QString>(QStringLiteral("m0")); };
        view.setModel(model);
        view.setItemDelegate(new BookMindMapRowDelegate(&view));
        view.setUniformItemSizes(true);
        view.resize(300, 800);
    }
    void paint(const QList<BookMindMapEntity> &rows)
    {
        model->setItems(rows);
        // Lays out at once, so the layout cost falls inside the timed paint.
        view.doItemsLayout();
        QPainter painter(&canvas);
        view.render(&painter);
    }
};

void BM_MindMapListFirstPaint(benchmark::State &state)
{
    const QList<BookMindMapEntity> rows = listBenchRows();
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<ListBenchView>();
        state.ResumeTiming();
        bench->paint(rows);
        // Reading the counter and destroying the view stay off the clock.
        state.PauseTiming();
        state.counters["summaries"] = double(bench->logic->cachedSummaries());
        bench.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MindMapListFirstPaint)->Unit(benchmark::kMillisecond);

void BM_MindMapListCachedReload(benchmark::State &state)
{
    const QList<BookMindMapEntity> rows = listBenchRows();
    ListBenchView bench;
    // Untimed paint that fills the cache before the loop.
    bench.paint(rows);
    for (auto _ : state) bench.paint(rows);
    state.counters["summaries"] = double(bench.logic->cachedSummaries());
}
BENCHMARK(BM_MindMapListCachedReload)->Unit(benchmark::kMillisecond);

} // namespace
