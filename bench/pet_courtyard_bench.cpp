// The own courtyard over its backdrop, beside its targets:
//   a full repaint at 440 × 720, pixel ratio 1                         ≤ 6 ms
//   the same at pixel ratio 2                                          ≤ 14 ms
//   CPU while it animates (breeze, pet, nest) for 10 s of wall time    ≤ 15 % of one core
//     (cpu_ms: CPU time per paint; the benchmark's time column is wall time)

#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/courtyard/pet_courtyard.h"
#include "pages/pet/courtyard/pet_scene_stage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "pet_bench_support.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

using BenchCoordinator = petbench::StillCoordinator;

// Holds the courtyard and its backdrop in a shown 440 × 720 window, fed by a fixed home record.
// Members are destroyed in reverse order, so the window and its child widgets go first, then this
// rig's hold on the scene, and the coordinator, which the scene's services point to, goes last.
struct CourtyardRig {
    BenchCoordinator coordinator;
    std::shared_ptr<PetSceneLogic> scene;
    QWidget window;
    PetSceneBackground *backdrop = nullptr;

    explicit CourtyardRig(bool animate)
    {
        PetHomeEntity home;
        home.status = QStringLiteral("healthy");
        home.pet.hatchedAt = 1700000000000;
        // Nine days after hatching, in milliseconds: 9 × 86,400,000 = 777,600,000. Both times are
        // constants, so the record is the same on every run.
        home.serverTime = home.pet.hatchedAt + 9 * 86400000LL;
        home.pet.name = QStringLiteral("小墨");
        home.assetVersion = QStringLiteral("quillo-v02");
        home.todayCareWords = 320;
        home.weeklyWriting.available = true;
        home.returnGreeting = QStringLiteral("欢迎回来");
        coordinator.value = home;
        PetSceneLogic::Services services;
        services.coordinator = &coordinator;
        services.sessionGeneration = [] { return qint64(0); };
        services.userId = [] { return std::optional<qint64>(); };
        services.closeSession = [] {};
        scene = PetSceneLogic::create(PetDialogSession::create(), services);
        window.resize(440, 720);
        backdrop = new PetSceneBackground(animate, &window);
        backdrop->setGeometry(0, 0, 440, 720);
        // Created after the backdrop with the same parent and geometry, so it stacks above it; the
        // window owns both.
        auto *courtyard = new PetCourtyard(scene, [] {}, [] {}, &window);
        courtyard->setGeometry(0, 0, 440, 720);
        window.show();
        // Lets the event loop run for 1.5 s after the show, so start-up work falls before the
        // measured loops.
        settle(1500);
    }
    ~CourtyardRig() { scene->dispose(); }
    // Runs a nested event loop rather than sleeping, so timers, posted events and repaints go on
    // during the wait.
    static void settle(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

void courtyardRepaint(benchmark::State &state, qreal ratio)
{
    CourtyardRig rig(false);
    // The image grows with the ratio while the painter keeps logical coordinates: ratio 2 gives
    // 880 × 1440 pixels for the same 440 × 720 window.
    QImage target(QSize(440, 720) * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = petbench::processCpuMs();
        QPainter p(&target);
        rig.window.render(&p);
        // Ended before the second CPU reading, so finishing the painter counts as part of the
        // paint.
        p.end();
        cpu += petbench::processCpuMs() - c0;
    }
    state.counters["cpu_ms"] = cpu / state.iterations();
}

void BM_PetCourtyardRepaintRatio1(benchmark::State &state)
{
    courtyardRepaint(state, 1);
}
BENCHMARK(BM_PetCourtyardRepaintRatio1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PetCourtyardRepaintRatio2(benchmark::State &state)
{
    courtyardRepaint(state, 2);
}
BENCHMARK(BM_PetCourtyardRepaintRatio2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PetCourtyardAnimating10s(benchmark::State &state)
{
    CourtyardRig rig(true);
    double share = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double c0 = petbench::processCpuMs();
        CourtyardRig::settle(10000);
        // CPU milliseconds over wall milliseconds: 1,200 ms of CPU in 10,000 ms gives 0.12,
        // reported as 12 %. It is assigned, not summed, which fits the single iteration registered
        // below.
        share = (petbench::processCpuMs() - c0) / double(wall.elapsed());
    }
    state.counters["cpu_share_pct"] = share * 100;
    // Read after the run, to tell a low share with the breeze running from one where it had
    // stopped.
    state.counters["breeze_running"] = rig.backdrop->breezeRunning() ? 1 : 0;
}
BENCHMARK(BM_PetCourtyardAnimating10s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
