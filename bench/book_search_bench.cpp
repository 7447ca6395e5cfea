// The book searches over 30 million characters in 10,000 chapters (one long serial of
// 3,000 characters a chapter, with 20 volumes), on a seeded writer database with a warm
// cache:
// - the global search: a keyword no chapter holds (every table scanned to its end) and
//   the first page of 30 for a keyword every chapter holds;
// - the side bar's full-book search: the first search (every text read into the
//   snapshot and scanned) and each next keystroke (only changed texts re-read).
//
// Targets: no-hit global scan at most 400 ms, its first page at most 50 ms; the panel's
// first search at most 600 ms, a next keystroke at most 60 ms; no turn of the event loop
// held up longer than 8 ms meanwhile (counter max_loop_gap_ms). Reported: wall time, the
// process's CPU time (process_cpu_ms) and, apart, the CPU of every thread but the calling
// one (work_cpu_ms: the database thread and the workers). The gap probe is a zero timer
// that keeps the calling thread busy for the whole wall time, so the process figure holds
// the wall time once more and only work_cpu_ms is the search's own CPU.

#include "bench_support.h"
#include "data/search/book_search.h"
#include "data/search/book_text_snapshot.h"
#include "utils/hive_util.h"

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <stdexcept>

#include <sys/resource.h>

namespace {

constexpr int kBookBenchChapters = 10000;
constexpr int kBookBenchVolumes = 20;
// 300 sentences of 10 characters: 3,000 characters a chapter.
constexpr int kBookBenchSentences = 300;

using bench::runTask;

double bookBenchCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double bookBenchThreadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void seedBookBench()
{
    static bool done = false;
    if (done) return;
    done = true;
    if (!HiveUtil::isOpen()) runTask(HiveUtil::init());
    const bool ok = runTask(TBBase::runTransaction([](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        co_await db.rawInsert(QStringLiteral(
            "INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "VALUES('serial','','长篇连载',1,1,0,0,1700000000000,1700000000000,0)"));
        const QString volumes = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_volume(id,bookId,title,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('vol%02d',i),'serial',printf('第%d卷',i+1),i+1,0,0,0,1700000000000,1700000000000+i,0 FROM n");
        co_await db.rawInsert(volumes, core::sqlArgs(kBookBenchVolumes - 1));
        const QString chapters = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_chapter(id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,sort,usn,"
            "conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('chap%05d',i),'serial',printf('vol%02d',i/?),printf('第%d章',i+1),"
            "replace(hex(zeroblob(?)),'00','夜色里主角推开了门。'),-1,?,0,i+1,0,0,0,0,1700000000000,"
            "1700000000000+i*1000,0 FROM n");
        co_await db.rawInsert(chapters, core::sqlArgs(kBookBenchChapters - 1, kBookBenchChapters / kBookBenchVolumes,
                                                      kBookBenchSentences, kBookBenchSentences * 10));
    }, {.session = WriterSession::capture()}));
    if (!ok) throw std::runtime_error("seeding failed");
}

// Runs `task` while a zero timer measures the longest time the event loop was held up.
template<typename T>
T runMeasuringGaps(QCoro::Task<T> task, double &maxGapMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        maxGapMs = std::max(maxGapMs, (now - last) / 1e6);
        last = now;
    });
    ticker.start();
    T value = runTask(std::move(task));
    ticker.stop();
    return value;
}

void runGlobal(benchmark::State &state, const QString &keyword, qsizetype expected)
{
    seedBookBench();
    const BookSearchRepository repository(WriterSession::capture());
    double cpuMs = 0;
    double callerCpuMs = 0;
    double maxGapMs = 0;
    for (auto _ : state) {
        const double start = bookBenchCpuMs();
        const double callerStart = bookBenchThreadCpuMs();
        const BookSearchPage page = runMeasuringGaps(
            repository.search(std::nullopt, [] { return true; }, keyword, 30), maxGapMs);
        cpuMs += bookBenchCpuMs() - start;
        callerCpuMs += bookBenchThreadCpuMs() - callerStart;
        if (page.results.size() != expected) state.SkipWithError("unexpected result count");
    }
    state.counters["process_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["work_cpu_ms"] = benchmark::Counter(cpuMs - callerCpuMs, benchmark::Counter::kAvgIterations);
    state.counters["max_loop_gap_ms"] = maxGapMs;
}

void BM_BookSearchGlobalNoHit(benchmark::State &state)
{
    runGlobal(state, QStringLiteral("不存在的词"), 0);
}
BENCHMARK(BM_BookSearchGlobalNoHit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BookSearchGlobalFirstPage(benchmark::State &state)
{
    runGlobal(state, QStringLiteral("主角"), 30);
}
BENCHMARK(BM_BookSearchGlobalFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The panel's search: refresh the snapshot, then scan it on a worker.
QCoro::Task<int> bookBenchPanelSearch(std::shared_ptr<BookTextSnapshot> snapshot, QString keyword)
{
    QCoro::Task<bool> refreshing = snapshot->refresh(WriterSession::capture(), QStringLiteral("serial"));
    co_await std::move(refreshing);
    const BookTextEntries entries = snapshot->entries();
    QList<BookTextHit> hits;
    auto scan = [entries, keyword, &hits] { hits = scanBookTexts(*entries, keyword); };
    QCoro::Task<void> scanning = core::runInWorker(std::move(scan));
    co_await std::move(scanning);
    co_return int(hits.size());
}

void runPanel(benchmark::State &state, bool warm)
{
    seedBookBench();
    double cpuMs = 0;
    double callerCpuMs = 0;
    double maxGapMs = 0;
    auto snapshot = std::make_shared<BookTextSnapshot>();
    if (warm) runTask(bookBenchPanelSearch(snapshot, QStringLiteral("主")));
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            snapshot = std::make_shared<BookTextSnapshot>();
            state.ResumeTiming();
        }
        const double start = bookBenchCpuMs();
        const double callerStart = bookBenchThreadCpuMs();
        const int hits = runMeasuringGaps(bookBenchPanelSearch(snapshot, QStringLiteral("主角推")), maxGapMs);
        cpuMs += bookBenchCpuMs() - start;
        callerCpuMs += bookBenchThreadCpuMs() - callerStart;
        if (hits != kBookBenchChapters) state.SkipWithError("unexpected hit count");
    }
    state.counters["process_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["work_cpu_ms"] = benchmark::Counter(cpuMs - callerCpuMs, benchmark::Counter::kAvgIterations);
    state.counters["max_loop_gap_ms"] = maxGapMs;
}

void BM_BookFullSearchFirst(benchmark::State &state)
{
    runPanel(state, false);
}
BENCHMARK(BM_BookFullSearchFirst)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BookFullSearchNextKeystroke(benchmark::State &state)
{
    runPanel(state, true);
}
BENCHMARK(BM_BookFullSearchNextKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
