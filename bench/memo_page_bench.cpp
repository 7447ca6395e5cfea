// The memo page on a seeded writer database.
//
// - Persisting a note of 100 KB after a one-character edit: target at most 10 ms of the
//   UI thread's CPU time (the statement itself runs on the database thread).
// - Reading the list of 5,000 notes in 100 groups: target at most 80 ms.
//
// Reported: wall time, the UI thread's CPU time and the process's CPU time; on a shared
// machine the CPU times are the page's own work.

#include "bench_support.h"
#include "data/local/tb_base.h"
#include "pages/memo/memo_page.h"
#include "richtext/rich_text_controller.h"
#include "utils/hive_util.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <stdexcept>

namespace {

using bench::runTask;

void seedMemoPageNotes()
{
    static bool done = false;
    if (done) return;
    done = true;
    if (!HiveUtil::isOpen()) runTask(HiveUtil::init());
    bench::runSql(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<99) "
        "INSERT INTO memo_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
        "SELECT printf('g%d', i), printf('分组%d', i), i, 0, 0, 0, 1, 1, 0 FROM n"));
    bench::runSql(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<4999) "
        "INSERT INTO memo_note(id,groupId,title,contentDelta,plainText,pinnedAt,usn,dirty,expunged,createdAt,"
        "updatedAt,deletedAt) "
        "SELECT printf('n%d', i), printf('g%d', i % 100), printf('笔记%d', i), "
        "'[{\"insert\":\"今天写了一段关于主角的素材\\n\"}]', '今天写了一段关于主角的素材', 0, 0, 1, 0, 1, "
        "1700000000000 + i * 1000, 0 FROM n"));
    // One note of about 100 KB: 3,400 lines of 10 characters.
    bench::runSql(QStringLiteral(
        "INSERT INTO memo_note(id,groupId,title,contentDelta,plainText,pinnedAt,usn,dirty,expunged,createdAt,"
        "updatedAt,deletedAt) VALUES('big','','大笔记','[{\"insert\":\"' || "
        "replace(hex(zeroblob(3400)),'00','一段很长的正文内容\\n') || '\"}]', '', 0, 0, 1, 0, 1, 1, 0)"));
}

void BM_MemoPagePersistLargeNote(benchmark::State &state)
{
    seedMemoPageNotes();
    MemoPage page([] {});
    runTask(page.loadData());
    runTask(page.selectNote(QStringLiteral("big")));
    if (!page.state().current) {
        state.SkipWithError("the note did not open");
        return;
    }
    double uiCpuMs = 0;
    double processCpuMs = 0;
    for (auto _ : state) {
        page.controller()->replace(0, 0, QStringLiteral("字"));
        const qint64 ui = bench::threadCpuNs();
        const qint64 process = bench::processCpuNs();
        runTask(page.flushMemoBeforeTransition());
        uiCpuMs += (bench::threadCpuNs() - ui) / 1e6;
        processCpuMs += (bench::processCpuNs() - process) / 1e6;
    }
    state.counters["ui_cpu_ms"] = benchmark::Counter(uiCpuMs, benchmark::Counter::kAvgIterations);
    state.counters["process_cpu_ms"] = benchmark::Counter(processCpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MemoPagePersistLargeNote)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_MemoPageLoadData(benchmark::State &state)
{
    seedMemoPageNotes();
    MemoPage page([] {});
    QCoreApplication::processEvents();
    double uiCpuMs = 0;
    double processCpuMs = 0;
    for (auto _ : state) {
        const qint64 ui = bench::threadCpuNs();
        const qint64 process = bench::processCpuNs();
        runTask(page.loadData());
        uiCpuMs += (bench::threadCpuNs() - ui) / 1e6;
        processCpuMs += (bench::processCpuNs() - process) / 1e6;
    }
    if (page.state().notes.size() != 5001) state.SkipWithError("unexpected note count");
    state.counters["ui_cpu_ms"] = benchmark::Counter(uiCpuMs, benchmark::Counter::kAvgIterations);
    state.counters["process_cpu_ms"] = benchmark::Counter(processCpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MemoPageLoadData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
