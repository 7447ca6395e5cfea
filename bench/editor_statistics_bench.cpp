// The editor's writing statistics on the UI thread.
//
//   recordInput of one typed character (count, day bucket, pet merge, input window,
//   lock feed, eligibility check)                               mean < 5 µs per keystroke
//   a checkpoint save of one batch with its pet events (300 keystrokes, 12 events):
//   UI-thread CPU time over the whole
//   save (the database work runs on its own thread)             p99 < 1 ms
//
// The keystroke's time is the benchmark's time per iteration (target_ns beside it); p50_ms, p99_ms (UI-thread CPU per checkpoint),
// wall_p99_ms, target_ms.

#include "bench_support.h"

#include "core/locator.h"
#include "data/local/writer_session.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"
#include "pages/book/bars/editor_top_bar_logic.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The controllers as the editor page registers them: statistics, then the top bar that
// the typing feeds.
std::shared_ptr<EditorBottomBarLogic> statisticsBenchBar(EditorBottomBarLogic::Collaborators collaborators = {})
{
    if (!Get::isRegistered<EditorTopBarLogic>()) Get::put(std::make_shared<EditorTopBarLogic>());
    if (Get::isRegistered<EditorBottomBarLogic>()) Get::remove<EditorBottomBarLogic>();
    auto bar = Get::put(std::make_shared<EditorBottomBarLogic>(std::move(collaborators)));
    bar->setSessionEligibilityCheck([] { return true; });
    bar->onReady();
    return bar;
}

void BM_RecordInputPerKeystroke(benchmark::State &state)
{
    EditorBottomBarLogic::Collaborators c;
    int captured = 0;
    c.petCapture = [&captured] {
        PetWritingEventEntity e;
        e.eventId = QStringLiteral("pet");
        e.offsetMillis = ++captured * 50; // a keystroke every 50 ms: windows merge
        return std::optional<PetWritingEventEntity>(e);
    };
    auto bar = statisticsBenchBar(std::move(c));
    const QString key = QStringLiteral("字");
    for (auto _ : state) bar->recordInput(key, true);
    state.counters["target_ns"] = 5000;
    Get::remove<EditorBottomBarLogic>();
}
BENCHMARK(BM_RecordInputPerKeystroke)->Unit(benchmark::kNanosecond);

void BM_CheckpointUiThreadTime(benchmark::State &state)
{
    EditorBottomBarLogic::Collaborators c;
    int captured = 0;
    c.petCapture = [&captured] {
        PetWritingEventEntity e;
        e.eventId = QStringLiteral("pet%1").arg(++captured);
        e.offsetMillis = captured * 200; // 25 keystrokes per 5 s window
        return std::optional<PetWritingEventEntity>(e);
    };
    auto bar = statisticsBenchBar(std::move(c));
    // The database opens (and its tables are made) with the first save, as when the
    // editor opens; checkpoints measure the saves after that.
    for (int warm = 0; warm < 5; ++warm) {
        bar->recordInput(QStringLiteral("字"), true);
        bench::runTask(bar->saveStatistic());
    }
    std::vector<double> cpu;
    std::vector<double> wall;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A checkpoint's worth of writing: a few hundred keystrokes.
        for (int i = 0; i < 300; ++i) bar->recordInput(QStringLiteral("字"), true);
        ++round;
        state.ResumeTiming();
        QElapsedTimer w;
        w.start();
        const qint64 before = bench::threadCpuNs();
        bench::runTask(bar->saveStatistic());
        cpu.push_back(double(bench::threadCpuNs() - before) / 1e6);
        wall.push_back(double(w.nsecsElapsed()) / 1e6);
    }
    state.counters["p50_ms"] = bench::percentile(cpu, 0.5);
    state.counters["p99_ms"] = bench::percentile(cpu, 0.99);
    state.counters["wall_p99_ms"] = bench::percentile(wall, 0.99);
    state.counters["target_ms"] = 1;
    state.counters["rounds"] = round;
    Get::remove<EditorBottomBarLogic>();
}
BENCHMARK(BM_CheckpointUiThreadTime)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
