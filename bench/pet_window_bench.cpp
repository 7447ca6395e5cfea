// The pet's window observer in front of the author, beside its target:
//   60 s of virtual time with the window in front: the one-second ticks (a reading of
//   the window each, its answer on a later turn)   < 1 ms per simulated second
//     (cpu_ms_per_s: CPU time; wall_ms_per_s: wall time)

#include "fake_window_state_source.h"
#include "virtual_time.h"

#include "pages/pet/floating/pet_window_observer.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void BM_PetWindowObserverTicksInFront(benchmark::State &state)
{
    auto vt = testenv::VirtualTime::install();
    FakeWindowStateSource source;
    int published = 0;
    PetWindowObserver observer([&](bool, bool) { ++published; });
    QCoro::Task<> started = observer.start();
    vt->advance(0);
    constexpr int kSeconds = 60;
    double cpu = 0, wall = 0;
    const int readsBefore = source.reads;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double c0 = cpuMs();
        vt->advance(kSeconds * 1000);
        cpu += cpuMs() - c0;
        wall += timer.nsecsElapsed() / 1e6;
    }
    const double seconds = double(kSeconds) * state.iterations();
    state.counters["cpu_ms_per_s"] = cpu / seconds;
    state.counters["wall_ms_per_s"] = wall / seconds;
    state.counters["reads_per_s"] = (source.reads - readsBefore) / seconds;
    state.counters["published"] = published;
    core::Clock::setInstance(nullptr);
    core::Scheduler::setInstance(nullptr);
}
BENCHMARK(BM_PetWindowObserverTicksInFront)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
