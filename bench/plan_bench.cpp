// The writing plan over five years of writing statistics: 100,000 statistic rows (about
// 55 save batches a day) and a running monthly plan, seen on the last evening of a
// 31-day month, when the cycle sum covers the most rows.
//
// Targets: loadSnapshot under 5 ms; save under 3 ms of UI-thread time (the "CPU" column:
// the benchmark thread is the UI thread; the database work runs on the database
// thread and shows only in "Time").

#include "bench_support.h"
#include "core/clock.h"
#include "data/local/code_word_plan_repository.h"
#include "data/local/tb_base.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr int kRows = 100000;
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr qint64 kFiveYearsMs = 5 * 365 * kDayMs;

// A wall clock the benchmark sets.
class SetClock final : public core::Clock {
public:
    explicit SetClock(qint64 ms) : m_ms(ms) {}
    qint64 nowMs() const override { return m_ms; }
    qint64 monotonicMs() const override { return m_ms; }
    void set(qint64 ms) { m_ms = ms; }

private:
    qint64 m_ms;
};

std::shared_ptr<SetClock> clock()
{
    static const auto instance = [] {
        const qint64 evening = QDateTime(QDate(2026, 1, 31), QTime(22, 0)).toMSecsSinceEpoch();
        auto c = std::make_shared<SetClock>(evening);
        core::Clock::setInstance(c);
        return c;
    }();
    return instance;
}

void seed()
{
    static bool done = false;
    if (done) return;
    done = true;
    const qint64 end = clock()->nowMs();
    const bool ok = bench::runTask(TBBase::runTransaction([end](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const QString rows = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_statistic(id,inputSeconds,timingVersion,sessionSeconds,idleSeconds,inputWordCount,"
            "totalInputWordCount,usn,dirty,createdAt,updatedAt) "
            "SELECT printf('stat%06d',i),30,1,60,10,40+i%50,60+i%50,i,0,?-i*?,?-i*? FROM n");
        const qint64 step = kFiveYearsMs / kRows;
        co_await db.rawInsert(rows, core::sqlArgs(kRows - 1, end, step, end, step));
    }, TBTransactionOptions{false, WriterSession::capture()}));
    if (!ok) throw std::runtime_error("seeding failed");
    bench::runTask(CodeWordPlanRepository().save(1, 1, 2, 2000));
}

void BM_LoadSnapshot(benchmark::State &state)
{
    seed();
    for (auto _ : state) {
        const CodeWordPlanSnapshot snapshot = bench::runTask(CodeWordPlanRepository().loadSnapshot());
        if (!snapshot.plan() || snapshot.cycleWords() <= 0) state.SkipWithError("no plan or no words");
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_LoadSnapshot)->Unit(benchmark::kMillisecond);

// A change on the day the running revision started: one revision changed in place.
void BM_SaveSameDay(benchmark::State &state)
{
    seed();
    qint64 daily = 1000;
    for (auto _ : state) {
        const CodeWordPlanEntity saved = bench::runTask(CodeWordPlanRepository().save(1, 1, 2, ++daily));
        benchmark::DoNotOptimize(saved);
    }
}
BENCHMARK(BM_SaveSameDay)->Unit(benchmark::kMillisecond);

// A change on a later day: the running revision ends yesterday and the next begins.
void BM_SaveNextDay(benchmark::State &state)
{
    seed();
    for (auto _ : state) {
        clock()->set(clock()->nowMs() + kDayMs);
        const CodeWordPlanEntity saved = bench::runTask(CodeWordPlanRepository().save(1, 1, 1, 3000));
        benchmark::DoNotOptimize(saved);
    }
}
BENCHMARK(BM_SaveNextDay)->Unit(benchmark::kMillisecond);

} // namespace
