// A friend's courtyard and the gift panel, beside their targets:
//   a full repaint at 440 × 720 with both pets animating, pixel ratio 1   ≤ 6 ms
//   the same at pixel ratio 2                                             ≤ 14 ms
//   the gift panel with 60 backpack items built, laid out and first painted ≤ 8 ms
//     (cpu_ms: CPU time per iteration; the benchmark's time column is wall time)

#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/visit/pet_gift_dialog.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/visit/pet_visit_logic.h"
#include "pages/pet/courtyard/pet_scene_stage.h"
#include "pages/pet/visit/pet_visit_courtyard.h"

#include "core/async.h"

#include <QApplication>
#include <QLayout>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "pet_bench_support.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

// Times repaints of a friend's courtyard and the opening of the gift panel, with fixed answers
// standing in for the live services. VisitRig builds a shown window over the page logic, loads the
// visit and starts play before the repaint loop begins, so that set-up stays out of the figures.
// The gift panel needs no logic and gets a new window on each iteration. Both paths take their own
// CPU readings and publish averages as counters beside the wall time.
class VisitBenchCoordinator final : public petbench::StillCoordinator {
public:
    QCoro::Task<std::optional<PetActionFeedbackEntity>> act(QString action, core::Json) override
    {
        PetActionFeedbackEntity f;
        f.action = action;
        f.mood = 2;
        f.targetMood = 2;
        co_return f;
    }
};

// Serves both the rig's fetch and the gift panel, so the two kinds of benchmark see the same
// friend. The allowance names the same three item types that the panel benchmark puts in the
// backpack.
PetVisitEntity benchVisit()
{
    PetVisitEntity v;
    v.friendEntity.userId = 11;
    v.friendEntity.nick = QStringLiteral("远山");
    v.friendEntity.petName = QStringLiteral("墨团");
    v.friendEntity.status = QStringLiteral("healthy");
    v.friendEntity.assetVersion = QStringLiteral("quillo-v02");
    v.friendEntity.nest.code = QStringLiteral("lamplit-book");
    v.friendEntity.health = 80;
    v.friendEntity.satiety = 64;
    v.friendEntity.mood = 72;
    v.serverTime = 1767574800000;
    v.visitDone = true;
    v.canFeed = true;
    v.freeFeeds = 1;
    v.feedAmount = 8;
    v.canPlay = true;
    v.canGift = true;
    v.giftsRemaining = 1;
    v.giftAllowance = {{QStringLiteral("pet_food"), 70}, {QStringLiteral("pet_toy"), 28}, {QStringLiteral("pet_medicine"), 30}};
    return v;
}

// Runs a nested event loop for the given time, so timers and queued work on this thread go on; a
// plain sleep would hold them up.
void visitSettle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Members are destroyed in reverse order: the window first, then this reference to the logic, and
// last the coordinator, to which the logic's services hold a raw pointer.
struct VisitRig {
    VisitBenchCoordinator coordinator;
    std::shared_ptr<PetVisitLogic> logic;
    QWidget window;

    VisitRig()
    {
        PetHomeEntity home;
        home.status = QStringLiteral("healthy");
        home.pet.hatchedAt = 1700000000000;
        home.pet.name = QStringLiteral("小墨");
        home.assetVersion = QStringLiteral("quillo-v02");
        coordinator.value = home;
        PetVisitLogic::Services s;
        s.coordinator = &coordinator;
        s.sessionGeneration = [] { return qint64(0); };
        s.fetch = [](qint64, std::shared_ptr<CancelToken>) -> QCoro::Task<PetVisitEntity> { co_return benchVisit(); };
        s.toast = [](const QString &) {};
        logic = PetVisitLogic::create(11, s);
        window.resize(440, 720);
        // Created before the page, so it lies beneath it among the window's children; the window
        // owns both.
        auto *backdrop = new PetSceneBackground(false, &window);
        backdrop->setGeometry(0, 0, 440, 720);
        auto *page = new PetVisitCourtyard(logic, [] {}, &window);
        page->setGeometry(0, 0, 440, 720);
        window.show();
        // The refresh is detached, so the wait after it is what gives the visit time to load
        // before play() starts.
        core::spawnDetached(logic->refresh(), QStringLiteral("bench"));
        visitSettle(300);
        // Playing together: both pets on the stage, the reaction clip running.
        core::spawnDetached(logic->play(), QStringLiteral("bench"));
        // The repaint loop runs no event loop of its own, so steps driven by timers get only as
        // far as this wait takes them.
        visitSettle(1500);
    }
    // The body runs before any member is destroyed, so the logic is disposed while the window and
    // the coordinator still exist.
    ~VisitRig() { logic->dispose(); }
};

void visitRepaint(benchmark::State &state, qreal ratio)
{
    VisitRig rig;
    // At ratio 2 the image has 880 × 1440 pixels, four times as many as at ratio 1, while the
    // device pixel ratio keeps the painter's coordinates at 440 × 720.
    QImage target(QSize(440, 720) * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = petbench::processCpuMs();
        QPainter p(&target);
        rig.window.render(&p);
        // Ended by hand so that closing the painter falls before the CPU reading; the destructor
        // would run only after it.
        p.end();
        cpu += petbench::processCpuMs() - c0;
    }
    state.counters["cpu_ms"] = cpu / state.iterations();
    // Read once after the loop, so figures taken without the duo state show a 0.
    state.counters["duo"] = rig.logic->duo() ? 1 : 0;
}

void BM_PetVisitRepaintRatio1(benchmark::State &state)
{
    visitRepaint(state, 1);
}
BENCHMARK(BM_PetVisitRepaintRatio1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PetVisitRepaintRatio2(benchmark::State &state)
{
    visitRepaint(state, 2);
}
BENCHMARK(BM_PetVisitRepaintRatio2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The painter is closed on return, so the caller's next CPU reading includes all of the painting.
void paintInto(QWidget &window, QImage &target)
{
    QPainter p(&target);
    window.render(&p);
}

void BM_PetGiftPanel60Items(benchmark::State &state)
{
    QList<PetItemEntity> items;
    const char *types[] = {"pet_food", "pet_toy", "pet_medicine"};
    for (int i = 0; i < 60; ++i) {
        PetItemEntity item;
        item.id = 100 + i;
        item.itemType = QString::fromLatin1(types[i % 3]);
        item.name = QStringLiteral("道具%1").arg(i);
        // Cycles from 5 to 24: item 19 gets 24 and item 20 gets 5 again. No single effect exceeds
        // 28, the smallest number in the visit's allowance.
        item.effectValue = 5 + i % 20;
        item.quantity = 2;
        item.giftableQuantity = 1;
        items << item;
    }
    const PetVisitEntity visit = benchVisit();
    double cpu = 0, build = 0, layout = 0;
    int offered = 0;
    QImage target(QSize(416, 600), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const double c0 = petbench::processCpuMs();
        auto window = std::make_unique<QWidget>();
        window->resize(416, 600);
        auto *choices = new PetGiftChoices(visit, items, [](const PetGiftQuote &) {}, window.get());
        choices->setGeometry(0, 0, 416, 600);
        const double c1 = petbench::processCpuMs();
        window->show();
        // No event loop runs here, so the posted layout requests are delivered by hand; otherwise
        // they would not count in the layout span, which also includes show().
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const double c2 = petbench::processCpuMs();
        paintInto(*window, target);
        offered = choices->tiles().size();
        cpu += petbench::processCpuMs() - c0;
        build += c1 - c0;
        layout += c2 - c1;
        // Taking the panel down is not part of opening it.
        state.PauseTiming();
        window.reset();
        // Deletions put off with deleteLater() would otherwise wait for an event loop and pile up
        // across iterations.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpu / state.iterations();
    state.counters["offered"] = offered;
    // What cpu_ms holds beyond build_ms and layout_ms is the first paint and the tile count: with
    // 6, 2 and 3 ms, that leaves 1 ms.
    state.counters["build_ms"] = build / state.iterations();
    state.counters["layout_ms"] = layout / state.iterations();
}
BENCHMARK(BM_PetGiftPanel60Items)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
