// The memo search over 20,000 notes whose bodies are 2 KB deltas, on a seeded writer
// database: a keyword no note holds (the pre-filter reads every live note and finds
// none) and a keyword every note holds (the first page of 30: one window of 60
// candidates, matched off the UI thread).
//
// Targets: no-hit search at most 250 ms, first page at most 50 ms. Reported: wall time
// and the process's CPU time (the database thread and the matching worker included);
// on a shared machine the CPU time is the search's own work.

#include "bench_support.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/tb_base.h"
#include "data/memo/memo_search.h"
#include "utils/hive_util.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

#include <sys/resource.h>

namespace {

constexpr int kMemoBenchNotes = 20000;
// One sentence of 14 characters (42 UTF-8 bytes), 48 times: a 2 KB delta.
constexpr int kMemoBenchSentences = 48;

using bench::runTask;

double memoBenchProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void seedMemoNotes()
{
    static bool done = false;
    if (done) return;
    done = true;
    // The visibility switch of the candidate query is read from the settings store.
    if (!HiveUtil::isOpen()) runTask(HiveUtil::init());
    const bool ok = runTask(TBBase::runTransaction([](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const QString groups = QStringLiteral(
            "INSERT INTO memo_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "VALUES('g1','素材库',1,0,0,0,1,1,0),('g2','人物',2,0,0,0,1,1,0)");
        co_await db.rawInsert(groups);
        const QString notes = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?), "
            "t(i, body) AS (SELECT i, printf('第%d条：', i) || replace(hex(zeroblob(?)),'00','今天写了一段关于主角的素材，') "
            "FROM n) "
            "INSERT INTO memo_note(id,groupId,title,contentDelta,plainText,pinnedAt,usn,dirty,expunged,createdAt,"
            "updatedAt,deletedAt) "
            "SELECT lower(hex(randomblob(16))), CASE i % 3 WHEN 0 THEN '' WHEN 1 THEN 'g1' ELSE 'g2' END, "
            "printf('笔记%d', i), '[{\"insert\":\"' || body || '\\n\"}]', body, 0, 0, 1, 0, 1700000000000 + i, "
            "1700000000000 + i * 1000, 0 FROM t");
        co_await db.rawInsert(notes, core::sqlArgs(kMemoBenchNotes - 1, kMemoBenchSentences));
    }, {.session = WriterSession::capture()}));
    if (!ok) throw std::runtime_error("seeding failed");
}

void runMemoSearch(benchmark::State &state, const QString &keyword, qsizetype expected)
{
    seedMemoNotes();
    const MemoSearchRepository repository(WriterSession::capture());
    double cpuMs = 0;
    for (auto _ : state) {
        const double start = memoBenchProcessCpuMs();
        const MemoSearchPage page = runTask(repository.search(std::nullopt, [] { return true; }, keyword, 30));
        cpuMs += memoBenchProcessCpuMs() - start;
        if (page.results.size() != expected) state.SkipWithError("unexpected result count");
    }
    state.counters["process_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

void BM_MemoSearchNoHit(benchmark::State &state)
{
    runMemoSearch(state, QStringLiteral("不存在的词"), 0);
}
BENCHMARK(BM_MemoSearchNoHit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoSearchFirstPage(benchmark::State &state)
{
    runMemoSearch(state, QStringLiteral("主角"), 30);
}
BENCHMARK(BM_MemoSearchFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plans of the candidate query, printed once: the first window walks the search
// index in order, a later one seeks to its cursor.
void BM_MemoSearchPlan(benchmark::State &state)
{
    seedMemoNotes();
    const TBBase db(WriterSession::capture());
    QString plan;
    for (auto _ : state) {
        plan.clear();
        for (const bool afterCursor : {false, true}) {
            const QString sql = TBMemoNote::searchCandidatesSql(afterCursor, ContentVisibilityPreferences::memos());
            core::SqlArgs args = core::sqlArgs(QStringLiteral("主角"), QStringLiteral("主角"));
            if (afterCursor) {
                args.push_back(qint64(-1700010000000));
                args.push_back(qint64(-1700010000000));
                args.push_back(QStringLiteral("0"));
            }
            args.push_back(TBMemoNote::kSearchPageSize);
            const auto rows = runTask(db.rawQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, std::move(args)));
            plan += afterCursor ? QStringLiteral("| after a cursor: ") : QStringLiteral("first: ");
            for (const auto &row : rows) plan += row.value(3).toString() + QStringLiteral("; ");
        }
    }
    state.SetLabel(plan.toStdString());
}
BENCHMARK(BM_MemoSearchPlan)->Iterations(1);

} // namespace
