// The settings store: what 10,000 writes and 10,000 reads cost on the UI thread, and
// how long until the writes are on disk. Reads must not touch the disk at all.

#include "utils/hive_util.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kCount = 10000;

const std::vector<QString> &keys()
{
    static const std::vector<QString> list = [] {
        std::vector<QString> out;
        out.reserve(kCount);
        for (int i = 0; i < kCount; ++i) out.push_back(QStringLiteral("bench.key.%1").arg(i));
        return out;
    }();
    return list;
}

void openOnce()
{
    static const bool opened = [] {
        QCoro::waitFor(HiveUtil::init());
        return true;
    }();
    Q_UNUSED(opened);
}

} // namespace

// Issuing the writes: what the UI thread pays before it can go on.
static void BM_HiveIssue10kWrites(benchmark::State &state)
{
    openOnce();
    HiveUtil hive;
    qint64 round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < kCount; ++i) hive.setInt(keys()[size_t(i)], round + i);
        state.PauseTiming();
        QCoro::waitFor(HiveUtil::flush());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HiveIssue10kWrites)->Unit(benchmark::kMillisecond);

// Issuing the writes and waiting until all of them are committed.
static void BM_HiveCommit10kWrites(benchmark::State &state)
{
    openOnce();
    HiveUtil hive;
    qint64 round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < kCount; ++i) hive.setInt(keys()[size_t(i)], round * 7 + i);
        QCoro::waitFor(HiveUtil::flush());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HiveCommit10kWrites)->Unit(benchmark::kMillisecond);

// One write awaited at a time, as a settings screen does: one commit each.
static void BM_HiveAwaitEachWrite(benchmark::State &state)
{
    openOnce();
    HiveUtil hive;
    qint64 n = 0;
    for (auto _ : state) QCoro::waitFor(hive.setInt(QStringLiteral("keyboardSoundVolume"), ++n));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HiveAwaitEachWrite)->Unit(benchmark::kMicrosecond);

// 10,000 reads, from memory only.
static void BM_HiveRead10k(benchmark::State &state)
{
    openOnce();
    HiveUtil hive;
    for (int i = 0; i < kCount; ++i) hive.setInt(keys()[size_t(i)], i);
    QCoro::waitFor(HiveUtil::flush());
    const quint64 before = HiveUtil::diskStatementCount();
    for (auto _ : state) {
        qint64 sum = 0;
        for (int i = 0; i < kCount; ++i) sum += hive.getInt(keys()[size_t(i)]);
        benchmark::DoNotOptimize(sum);
    }
    if (HiveUtil::diskStatementCount() != before) state.SkipWithError("a read reached the disk");
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HiveRead10k)->Unit(benchmark::kMicrosecond);
