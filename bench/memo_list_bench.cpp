// The memo page's note list and its trash, on a seeded writer database.
//
// - Sectioning 5,000 notes of 100 groups (50 pinned, edit times over 400 days, date
//   grouping on) into the list and painting its first screen: target at most 50 ms.
// - Emptying a trash of 1,000 notes holding 3,000 images, one erase (one commit) per
//   note as the page does it: target under 2 s.
//
// Reported: wall time, the UI thread's CPU time and the process's CPU time.

#include "bench_support.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/tb_base.h"
#include "data/local/writer_session.h"
#include "pages/memo/memo_note_list_view.h"
#include "pages/memo/memo_page.h"
#include "utils/hive_util.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

namespace {

using bench::runTask;

// A constant rather than the clock, used both for the seeded edit times and as the view's current
// time, so notes fall into the same date sections on every run.
constexpr qint64 kNow = 1765958400000; // a fixed "today"

// Fills the database once per process. The benchmark is registered with two arguments and calls
// this for each, and a second insert would repeat the same ids.
void seedList()
{
    static bool done = false;
    if (done) return;
    done = true;
    if (!HiveUtil::isOpen()) runTask(HiveUtil::init());
    bench::runSql(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<99) "
        "INSERT INTO memo_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
        "SELECT printf('lg%d', i), printf('分组%d', i), i, 0, 0, 0, 1, 1, 0 FROM n"));
    // Each note is 7,000 seconds older than the one before, so note 4999 lies about 405 days back.
    // The remainder by 100 puts 50 notes in each group, and notes 0 to 49 get the pin values 1 to
    // 50 while the rest get 0.
    bench::runSql(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<4999) "
        "INSERT INTO memo_note(id,groupId,title,contentDelta,plainText,pinnedAt,usn,dirty,expunged,createdAt,"
        "updatedAt,deletedAt) "
        "SELECT printf('ln%d', i), printf('lg%d', i % 100), printf('笔记%d', i), "
        "'[{\"insert\":\"今天写了一段关于主角的素材\\n\"}]', '今天写了一段关于主角的素材，后面还有很多很多的内容', "
        "CASE WHEN i < 50 THEN i + 1 ELSE 0 END, 0, 1, 0, ?1 - i * 7000000, ?1 - i * 7000000, 0 FROM n"),
                  core::sqlArgs(kNow));
}

void BM_MemoListSectionAndFirstPaint(benchmark::State &state)
{
    seedList();
    const QList<MemoNoteEntity> notes =
        runTask(TBMemoNote(WriterSession::capture()).findMemoNoteList(MemoNoteFilter{.isDeleted = false}));
    // Any other undeleted note in the database would change the workload, so the run stops here
    // instead of reporting a figure for a different list.
    if (notes.size() != 5000) {
        state.SkipWithError("unexpected note count");
        return;
    }
    MemoListDisplay display;
    // Argument 0 measures the plain list, 1 the gallery display.
    display.gallery = state.range(0) == 1;
    QImage target(300, 800, QImage::Format_ARGB32_Premultiplied);
    double uiCpuMs = 0;
    double processCpuMs = 0;
    qint64 generation = 0;
    for (auto _ : state) {
        MemoNoteListView view;
        view.resize(300, 800);
        // The copy shares its data with the unsorted list until the sort writes to it. Each round
        // therefore sorts from the same starting order, and the deep copy is paid inside the CPU
        // interval.
        QList<MemoNoteEntity> sorted = notes;
        // The CPU clocks start after the view is built and are read before it is destroyed,
        // whereas the wall time covers both.
        const qint64 ui = bench::threadCpuNs();
        const qint64 process = bench::processCpuNs();
        MemoPageState::sortNoteList(sorted);
        // The generation number goes up before every call, so no two rounds hand over content
        // under the same number.
        view.setContent(sorted, display, true, kNow, ++generation);
        QPainter painter(&target);
        view.render(&painter);
        painter.end();
        uiCpuMs += (bench::threadCpuNs() - ui) / 1e6;
        processCpuMs += (bench::processCpuNs() - process) / 1e6;
    }
    // The sums are divided by the number of iterations: 300 ms over 10 rounds is reported as 30.
    state.counters["ui_cpu_ms"] = benchmark::Counter(uiCpuMs, benchmark::Counter::kAvgIterations);
    state.counters["process_cpu_ms"] = benchmark::Counter(processCpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MemoListSectionAndFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A ready guest account.
MemoPageEnvironment benchEnvironment()
{
    MemoPageEnvironment environment;
    environment.canOpenLocalContent = [] { return true; };
    environment.sessionGeneration = [] { return qint64(0); };
    environment.isSyncing = [] { return false; };
    environment.isSessionReady = [] { return true; };
    return environment;
}

// Adds 1,000 deleted notes with three images each. The round number is part of every id, as in
// t2_0, which keeps one round's rows apart from another's. Even notes get usn 7 and odd ones 0, so
// both kinds are in the trash.
void seedTrash(int round)
{
    if (!HiveUtil::isOpen()) runTask(HiveUtil::init());
    bench::runSql(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<999) "
        "INSERT INTO memo_note(id,groupId,title,contentDelta,plainText,pinnedAt,usn,dirty,expunged,createdAt,"
        "updatedAt,deletedAt) "
        "SELECT printf('t%d_%d', ?1, i), '', printf('回收%d', i), '[{\"insert\":\"旧内容\\n\"}]', '旧内容', 0, "
        "CASE WHEN i % 2 = 0 THEN 7 ELSE 0 END, 0, 0, 1, 1, ?2 FROM n"),
                  core::sqlArgs(round, QDateTime::currentMSecsSinceEpoch()));
    // Integer division shares out the images: 0, 1 and 2 go to note 0, and 2997 to 2999 go to note
    // 999.
    bench::runSql(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<2999) "
        "INSERT INTO memo_asset(id,noteId,qiniuKey,localPath,mimeType,sizeBytes,sha256,width,height,status,usn,dirty,"
        "expunged,createdAt,updatedAt,deletedAt) "
        "SELECT printf('a%d_%d', ?1, i), printf('t%d_%d', ?1, i / 3), '', '', 'image/jpeg', 1000, '', 10, 10, 1, 3, 0, "
        "0, 1, 1, 0 FROM n"),
                  core::sqlArgs(round));
}

void BM_MemoEmptyTrash(benchmark::State &state)
{
    double uiCpuMs = 0;
    double processCpuMs = 0;
    int round = 0;
    for (auto _ : state) {
        // Seeding, building the page and loading the trash happen with the timer stopped, leaving
        // the emptying as the main timed work.
        state.PauseTiming();
        seedTrash(++round);
        MemoPage page([] {}, nullptr, benchEnvironment());
        runTask(page.enterTrashMode());
        // Taken before the cleaning, which empties this list; the check afterwards needs it to
        // tell an emptied trash from one that was never filled.
        const qsizetype listed = page.state().notes.size();
        state.ResumeTiming();
        const qint64 ui = bench::threadCpuNs();
        const qint64 process = bench::processCpuNs();
        runTask(page.cleanTrash());
        uiCpuMs += (bench::threadCpuNs() - ui) / 1e6;
        processCpuMs += (bench::processCpuNs() - process) / 1e6;
        state.PauseTiming();
        if (listed != 1000 || !page.state().notes.isEmpty()) state.SkipWithError("the trash was not emptied");
        // Pause and resume must pair up before the next round pauses again. The page is destroyed
        // after this line, so its teardown counts towards the wall time but not the CPU figures.
        state.ResumeTiming();
    }
    state.counters["ui_cpu_ms"] = benchmark::Counter(uiCpuMs, benchmark::Counter::kAvgIterations);
    state.counters["process_cpu_ms"] = benchmark::Counter(processCpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MemoEmptyTrash)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
