// The floating pet over a page, beside its targets:
//   CPU while it animates for 10 s of wall time                  ≤ 2 % of one core
//   CPU in edge mode (a poster frame; only the 250 ms poll runs)   near 0
//     (cpu_share_pct: process CPU time ÷ wall time over the run)

#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/logics/pet_coordinator_api.h"
#include "pages/pet/widgets/pet_floating_entry.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

double floatingCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

class FloatingCoordinator final : public PetCoordinatorApi {
public:
    std::optional<PetHomeEntity> value;
    QString mode = QStringLiteral("shown");
    bool ready() const override { return true; }
    const std::optional<PetHomeEntity> &home() const override { return value; }
    bool loading() const override { return false; }
    bool acting() const override { return false; }
    bool stale() const override { return false; }
    QString error() const override { return {}; }
    bool hasPendingAction() const override { return false; }
    QString clockNotice() const override { return {}; }
    QString overlayMode() const override { return mode; }
    QCoro::Task<bool> refresh() override { co_return true; }
    QCoro::Task<std::optional<PetActionFeedbackEntity>> act(QString, core::Json) override { co_return std::nullopt; }
    PetChangeNotifier::Subscription listen(std::function<void()> listener) override
    {
        return changes.listen(std::move(listener));
    }
    PetChangeNotifier changes;
};

void floatingRun(benchmark::State &state, const QString &mode)
{
    FloatingCoordinator coordinator;
    PetHomeEntity home;
    home.status = QStringLiteral("healthy");
    home.pet.hatchedAt = 1700000000000;
    home.assetVersion = QStringLiteral("quillo-v02");
    coordinator.value = home;
    coordinator.mode = mode;
    QWidget window;
    window.resize(1200, 800);
    auto *scope = new PetOverlayScope(new QWidget, &window, &coordinator);
    scope->setGeometry(0, 0, 1200, 800);
    window.show();
    scope->entry()->setWindowFacts({[] { return true; }, [] { return true; }});
    auto settle = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    settle(1500); // the art loads
    double share = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double c0 = floatingCpuMs();
        settle(10000);
        share = (floatingCpuMs() - c0) / double(wall.elapsed());
    }
    state.counters["cpu_share_pct"] = share * 100;
}

void BM_PetFloatingAnimating10s(benchmark::State &state)
{
    floatingRun(state, QStringLiteral("shown"));
}
BENCHMARK(BM_PetFloatingAnimating10s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PetFloatingEdge10s(benchmark::State &state)
{
    floatingRun(state, QStringLiteral("edge"));
}
BENCHMARK(BM_PetFloatingEdge10s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
