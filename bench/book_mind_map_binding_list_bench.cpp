// The binding dialog's target list over a large book: 10,000 chapters in 50 volumes and
// 2,000 outlines (12,000 targets).
// Target: one search keystroke (new rows filtered from the catalogue and laid out) < 8 ms,
// also when the query matches every chapter, and also the first one, which makes the
// search texts (BM_BindingListSearchIndexBuild + a keystroke).

#include "pages/book/mind_maps/dialogs/book_mind_map_binding_target_list.h"

#include <QListView>

#include <benchmark/benchmark.h>

namespace {

std::shared_ptr<const MindMapBindingCatalog> bindingBenchCatalog()
{
    static const auto catalog = [] {
        BookEntity book;
        book.id = QStringLiteral("b1");
        book.name = QStringLiteral("长夜行");
        auto make = [](const QString &id, const QString &title, qint64 type, const QString &volumeId) {
            auto c = std::make_shared<ChapterEntity>();
            c->id = id;
            c->bookId = QStringLiteral("b1");
            c->title = title;
            c->type = type;
            c->volumeId = volumeId;
            return c;
        };
        for (int v = 0; v < 50; ++v) {
            auto volume = std::make_shared<VolumeEntity>();
            volume->id = QStringLiteral("v%1").arg(v);
            volume->bookId = book.id;
            volume->title = QStringLiteral("第%1卷 风起").arg(v + 1);
            for (int n = 0; n < 200; ++n)
                volume->chapterList << make(QStringLiteral("c%1-%2").arg(v).arg(n),
                                            QStringLiteral("第%1章 夜雨灯前%2").arg(v * 200 + n + 1).arg(n % 13), 0,
                                            volume->id);
            book.volumeList << volume;
        }
        for (int i = 0; i < 2000; ++i)
            book.outlineList << make(QStringLiteral("o%1").arg(i), QStringLiteral("设定笔记%1").arg(i), 1 + i % 6, {});
        return std::make_shared<const MindMapBindingCatalog>(MindMapBindingCatalog::fromBook(book));
    }();
    return catalog;
}

void runKeystrokes(benchmark::State &state, const QString &shorter, const QString &longer)
{
    BookMindMapBindingTargetList::Inputs inputs{.catalog = bindingBenchCatalog(),
                                                .kind = MindMapBindingTargetKind::chapter,
                                                .searchText = {},
                                                .selectedTargetId = QStringLiteral("c25-100"),
                                                .onSelected = {}};
    BookMindMapBindingTargetList list(inputs);
    list.resize(560, 300);
    list.show();
    int i = 0;
    for (auto _ : state) {
        // One more character typed, then taken back.
        inputs.searchText = (i++ % 2) ? shorter : longer;
        list.setInputs(inputs);
        benchmark::DoNotOptimize(list.model()->rowCount());
    }
    if (bindingBenchCatalog()->chapterCount() != 10000 || bindingBenchCatalog()->outlineCount() != 2000)
        state.SkipWithError("unexpected catalogue");
}

// "夜雨" / "夜雨灯": every chapter matches, 10,000 flat rows.
void BM_BindingListSearchKeystrokeMatchingAll(benchmark::State &state)
{
    runKeystrokes(state, QStringLiteral("夜雨"), QStringLiteral("夜雨灯"));
}
BENCHMARK(BM_BindingListSearchKeystrokeMatchingAll)->Unit(benchmark::kMillisecond);

// "第12" / "第123": a few hundred matches.
void BM_BindingListSearchKeystrokeNarrowing(benchmark::State &state)
{
    runKeystrokes(state, QStringLiteral("第12"), QStringLiteral("第123"));
}
BENCHMARK(BM_BindingListSearchKeystrokeNarrowing)->Unit(benchmark::kMillisecond);

// Clearing the search: back to the grouped view (one group expanded).
void BM_BindingListSearchCleared(benchmark::State &state)
{
    runKeystrokes(state, QString(), QStringLiteral("第1"));
}
BENCHMARK(BM_BindingListSearchCleared)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The first search of a dialog also makes the search texts of all 12,000 targets.
void BM_BindingListSearchIndexBuild(benchmark::State &state)
{
    const auto catalog = bindingBenchCatalog();
    for (auto _ : state) {
        const auto index = BookMindMapBindingSearchIndex::build(*catalog);
        benchmark::DoNotOptimize(index.chapters.size());
    }
}
BENCHMARK(BM_BindingListSearchIndexBuild)->Unit(benchmark::kMillisecond);

} // namespace
