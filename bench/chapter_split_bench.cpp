// Chapter split: the analysis of a chapter at the two-million-unit limit, the word-count
// search for 999 points, adding and removing a point on such a chapter with the
// catalogue redrawn, the preview opening a 200,000-unit part and scrolling through a
// 2,000,000-unit chapter, and the one-transaction write of 1,000 parts into a volume of
// 2,000 chapters with 100 foreshadows anchored in the split chapter.
//
// Targets: analyse 2 M units < 300 ms; 999 word-count points < 20 ms; a point added or
// removed with the catalogue redrawn < 30 ms on the UI thread; a 200 k-unit part opened
// in the preview < 100 ms; a scrolling frame of the preview of a 2 M-unit chapter
// < 16 ms; the write of 1,000 parts < 2 s (its CPU time is the whole process's: the
// database work runs on the database thread).

#include "bench_support.h"
#include "data/chapter_split/chapter_split_writer.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_chapter.h"
#include "pages/book/split/chapter_split_catalog.h"
#include "pages/book/split/chapter_split_commit.h"
#include "pages/book/split/chapter_split_logic.h"
#include "pages/book/split/chapter_split_preview.h"
#include "utils/character/foreshadow_anchor.h"
#include "utils/chapter_split/chapter_split_engine.h"
#include "utils/hive_util.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <optional>
#include <memory>

namespace {

using bench::runTask;

// A chapter at the length limit: a heading line every `linesPerHeading` paragraphs of
// about 35 units each (none when 0), filled up to exactly 2,000,000 units.
const QString &twoMillionUnits(int linesPerHeading)
{
    static std::map<int, QString> texts;
    auto found = texts.find(linesPerHeading);
    if (found != texts.end()) return found->second;
    QString t;
    t.reserve(ChapterSplitEngine::kMaxTextLength);
    const int limit = ChapterSplitEngine::kMaxTextLength - 200;
    int chapter = 1;
    while (t.size() < limit) {
        if (linesPerHeading > 0) t += QStringLiteral("第%1章 夜雨\n").arg(chapter++);
        for (int i = 0; (linesPerHeading == 0 || i < linesPerHeading) && t.size() < limit; ++i)
            t += QStringLiteral("\u3000\u3000夜色渐深，城南的灯火一盏盏亮起来，他握紧了手中那封没有署名的信。\n");
    }
    while (t.size() < ChapterSplitEngine::kMaxTextLength) t += u'字';
    return texts.emplace(linesPerHeading, std::move(t)).first->second;
}

// About 480 parts of 4,200 units: a long serial pasted as one chapter, under the limit
// of 1,000 parts so points can still be added.
constexpr int kLinesPerPart = 120;
// Ten parts of 200,000 units.
constexpr int kLinesPer200kPart = 5700;

std::shared_ptr<ChapterSplitLogic> loadedLogic(const QString &content)
{
    ChapterEntity chapter;
    chapter.id = QStringLiteral("c1");
    chapter.bookId = QStringLiteral("b1");
    chapter.title = QStringLiteral("原章");
    chapter.content = content;
    auto logic = ChapterSplitLogic::create(chapter);
    runTask(logic->loaded());
    return logic;
}

QAbstractScrollArea *previewList(ChapterSplitPreview &preview)
{
    return preview.body()->findChild<QAbstractScrollArea *>();
}

void BM_Analyze2MUnits(benchmark::State &state)
{
    const QString &text = twoMillionUnits(kLinesPerPart);
    for (auto _ : state) {
        ChapterSplitDocument document = ChapterSplitEngine::analyze(text);
        benchmark::DoNotOptimize(document.headings.size());
    }
}
BENCHMARK(BM_Analyze2MUnits)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_WordBoundaries999Points(benchmark::State &state)
{
    QString text;
    for (int i = 0; i < 1000; ++i) text += QString(100, QChar(u'字')) + u'\n';
    const ChapterSplitDocument document = ChapterSplitEngine::analyze(text);
    for (auto _ : state) {
        const QList<int> points = ChapterSplitEngine::wordBoundaries(document, 100);
        if (points.size() != 999) state.SkipWithError("not 999 points");
        benchmark::DoNotOptimize(points.size());
    }
}
BENCHMARK(BM_WordBoundaries999Points)->Unit(benchmark::kMillisecond);

// The same search on a chapter at the length limit, the target chosen so it yields close
// to 999 points.
void BM_WordBoundariesOn2MUnits(benchmark::State &state)
{
    const ChapterSplitDocument document = ChapterSplitEngine::analyze(twoMillionUnits(0));
    const int target = int((document.totalWordCount() + 998) / 999) + 1;
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<int> points = ChapterSplitEngine::wordBoundaries(document, target);
        found = points.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["points"] = double(found);
    state.counters["target_words"] = target;
}
BENCHMARK(BM_WordBoundariesOn2MUnits)->Unit(benchmark::kMillisecond);

// On the UI thread: a point added and removed again, each change rebuilding the segments
// and preview cuts and the catalogue repainting its rows; with argument 1 the preview
// beside it follows the selection too, as in the dialog. One iteration is two changes
// (the addition and the removal).
void BM_AddOrRemovePointOn2MUnits(benchmark::State &state)
{
    const bool withPreview = state.range(0) != 0;
    auto logic = loadedLogic(twoMillionUnits(kLinesPerPart));
    ChapterSplitCatalog catalog(logic);
    catalog.resize(ChapterSplitCatalog::kWidth, 800);
    catalog.setExpanded(true);
    catalog.show();
    std::unique_ptr<ChapterSplitPreview> preview;
    if (withPreview) {
        preview = std::make_unique<ChapterSplitPreview>(logic);
        preview->resize(760, 820);
        preview->show();
    }
    QCoreApplication::processEvents();
    // A paragraph start in the middle that is not a heading.
    const ChapterSplitDocument &document = *logic->document();
    int line = int(document.lineStarts.size() / 2 + 1);
    while (document.headings.contains(document.lineStarts[line])) ++line;
    const int offset = document.lineStarts[line];
    const qsizetype partsBefore = logic->segments().size();
    for (auto _ : state) {
        logic->addBoundary(offset);
        catalog.list()->viewport()->repaint();
        if (preview) previewList(*preview)->viewport()->repaint();
        int index = -1;
        for (int i = 0; i < logic->segments().size(); ++i) {
            if (logic->segments()[i].start == offset) index = i;
        }
        if (index < 0) {
            state.SkipWithError("the point was not added");
            break;
        }
        logic->removeBoundary(index);
        catalog.list()->viewport()->repaint();
        if (preview) previewList(*preview)->viewport()->repaint();
    }
    if (logic->segments().size() != partsBefore) state.SkipWithError("the point was not removed");
    state.counters["parts"] = double(partsBefore);
    state.SetItemsProcessed(state.iterations() * 2);
    logic->dispose();
}
BENCHMARK(BM_AddOrRemovePointOn2MUnits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// On the UI thread: the preview switching to another part of 200,000 units, its pieces
// listed and measured and the first screen painted.
void BM_OpenPreviewPart200k(benchmark::State &state)
{
    auto logic = loadedLogic(twoMillionUnits(kLinesPer200kPart));
    const qsizetype parts = logic->segments().size();
    if (parts < 2) {
        state.SkipWithError("no parts to switch between");
        return;
    }
    ChapterSplitPreview preview(logic);
    preview.resize(760, 820);
    preview.show();
    QCoreApplication::processEvents();
    // The full parts only (the last one holds what is left over).
    QList<int> full;
    for (int i = 0; i < parts; ++i) {
        const ChapterSplitSegment &s = logic->segments()[i];
        if (s.end - s.start >= 190000) full.append(i);
    }
    int next = 1;
    qint64 units = 0;
    for (auto _ : state) {
        const int index = full[next % full.size()];
        logic->select(index);
        previewList(preview)->viewport()->repaint();
        const ChapterSplitSegment &shown = logic->segments()[index];
        units += shown.end - shown.start;
        ++next;
    }
    state.counters["part_units"] = benchmark::Counter(double(units), benchmark::Counter::kAvgIterations);
    state.counters["parts"] = double(parts);
    logic->dispose();
}
BENCHMARK(BM_OpenPreviewPart200k)->Unit(benchmark::kMillisecond)->Iterations(20);

// On the UI thread: one scrolling frame (three wheel lines) through the preview of a
// 2,000,000-unit chapter without headings, shown as a single part; the time the preview
// took to open it and to follow a narrower window are counters beside.
void BM_ScrollPreview2MUnits(benchmark::State &state)
{
    auto logic = loadedLogic(twoMillionUnits(0));
    QElapsedTimer opening;
    opening.start();
    const qint64 openCpu0 = bench::threadCpuNs();
    ChapterSplitPreview preview(logic);
    preview.resize(760, 820);
    preview.show();
    QAbstractScrollArea *list = previewList(preview);
    list->viewport()->repaint();
    const double openMs = double(opening.nsecsElapsed()) / 1e6;
    const double openCpuMs = double(bench::threadCpuNs() - openCpu0) / 1e6;
    QCoreApplication::processEvents();
    QScrollBar *bar = list->verticalScrollBar();
    if (bar->maximum() <= 0) {
        state.SkipWithError("nothing to scroll");
        return;
    }
    const int step = 3 * bar->singleStep();
    int value = 0;
    for (auto _ : state) {
        value += step;
        if (value > bar->maximum()) value = 0;
        bar->setValue(value);
        list->viewport()->repaint();
    }
    state.counters["open_ms"] = openMs;
    state.counters["open_cpu_ms"] = openCpuMs;
    // A narrower window: what the resize itself holds the UI thread for (the rest of the
    // text is measured in slices posted after it).
    QElapsedTimer resizing;
    resizing.start();
    const qint64 resizeCpu0 = bench::threadCpuNs();
    preview.resize(700, 820);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    list->viewport()->repaint();
    state.counters["resize_ms"] = double(resizing.nsecsElapsed()) / 1e6;
    state.counters["resize_cpu_ms"] = double(bench::threadCpuNs() - resizeCpu0) / 1e6;
    state.counters["pieces"] = double(preview.body()->pieces().size());
    logic->dispose();
}
BENCHMARK(BM_ScrollPreview2MUnits)->Unit(benchmark::kMillisecond)->Iterations(300);

// Argument 0: the writer's transaction alone; 1: the whole save the dialog runs (the
// editor flushed, the book's chapters guarded, the write, the editor brought up to
// date), with the longest stall of the UI thread's loop meanwhile.
void BM_Write1000PartsAmong2000Siblings(benchmark::State &state)
{
    const bool throughCommit = state.range(0) != 0;
    qint64 maxStallMs = 0;
    static bool initialised = false;
    if (!initialised) {
        initialised = true;
        runTask(HiveUtil::init());
    }
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("第%1节 雨\n\u3000\u3000夜色渐深，城南的灯火亮起，伏笔%1在此。\n").arg(i + 1);
    const auto document = std::make_shared<const ChapterSplitDocument>(ChapterSplitEngine::analyze(text));
    const QList<ChapterSplitSegment> segments = ChapterSplitEngine::segments(
        *document, ChapterSplitEngine::headingBoundaries(*document), true, ChapterSplitMode::headings,
        QStringLiteral("原章"), 1);
    for (auto _ : state) {
        state.PauseTiming();
        bench::runSql(QStringLiteral("DELETE FROM book_chapter"));
        bench::runSql(QStringLiteral("DELETE FROM book_chapter_history"));
        bench::runSql(QStringLiteral("DELETE FROM book_foreshadow"));
        bench::runSql(QStringLiteral("DELETE FROM book"));
        BookEntity book;
        book.id = QStringLiteral("b1");
        book.name = QStringLiteral("长夜");
        runTask(TBBook(WriterSession::capture()).createBook(book));
        bench::runSql(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO book_chapter(id, bookId, volumeId, title, content, wordCount, type, sort, usn, conflict, dirty, "
            "expunged, createdAt, updatedAt, deletedAt) SELECT 's' || i, 'b1', '', '第' || i || '章', '正文。', 3, 0, "
            "CASE WHEN i <= 1000 THEN i ELSE i + 1 END, 0, 0, 0, 0, 1, 1, 0 FROM n"));
        ChapterEntity chapter;
        chapter.id = QStringLiteral("split");
        chapter.bookId = QStringLiteral("b1");
        chapter.title = QStringLiteral("原章");
        chapter.content = text;
        chapter.sort = 1001;
        runTask(TBChapter(WriterSession::capture()).createChapter(chapter));
        for (int f = 0; f < 100; ++f) {
            const QString needle = QStringLiteral("伏笔%1在此").arg(f * 10 + 1);
            const int at = int(text.indexOf(needle + QStringLiteral("。")));
            const auto anchor = *ForeshadowAnchorSnapshot::fromSelection(text, at, at + int(needle.size()));
            BookForeshadowEntity e;
            e.id = QStringLiteral("f%1").arg(f);
            e.bookId = QStringLiteral("b1");
            e.title = needle;
            e.status = 1;
            e.plantChapterId = QStringLiteral("split");
            e.plantText = anchor.text;
            e.plantOffsetHint = anchor.offset;
            e.plantPrefix = anchor.prefix;
            e.plantSuffix = anchor.suffix;
            runTask(TBBookForeshadow(WriterSession::capture()).createForeshadow(e));
        }
        const ChapterEntity stored = *runTask(TBChapter(WriterSession::capture()).findChapter(QStringLiteral("split")));
        state.ResumeTiming();
        std::optional<bench::UiStallProbe> probe;
        if (throughCommit) probe.emplace();
        const ChapterSplitWriteResult result =
            throughCommit ? runTask(ChapterSplitCommit::run(document, segments, stored))
                          : runTask(ChapterSplitWriter::writeInTransaction(1000, [] {}, document, stored, segments));
        if (probe) maxStallMs = std::max(maxStallMs, probe->stop());
        if (result.sorts.size() != 2000) state.SkipWithError("unexpected renumbering");
    }
    if (throughCommit) state.counters["ui_stall_ms"] = double(maxStallMs);
    // The last write moved the anchors of every foreshadow planted after the first part.
    const QList<BookForeshadowEntity> foreshadows =
        runTask(TBBookForeshadow(WriterSession::capture()).findForeshadowList(QStringLiteral("b1")));
    int moved = 0;
    for (const BookForeshadowEntity &f : foreshadows) moved += f.plantChapterId != QStringLiteral("split") ? 1 : 0;
    if (moved != 99) state.SkipWithError("foreshadows not moved into their parts");
    state.counters["foreshadows_moved"] = moved;
}
// Process CPU time: the transaction runs on the database thread.
BENCHMARK(BM_Write1000PartsAmong2000Siblings)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();

} // namespace
