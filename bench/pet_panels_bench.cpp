// The courtyard's panels, beside their targets:
//   a shop tab of 100 goods in two columns, built, laid out and first painted   ≤ 8 ms
//   switching between two open panels of the stack (care ⇄ backpack), painted    ≤ 16 ms
//     (cpu_ms: CPU time per iteration; the benchmark's time column is wall time)

#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/panels/pet_scene_panel.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/panels/pet_item_list.h"
#include "pages/pet/panels/pet_item_panels.h"
#include "pages/pet/kit/pet_scene_kit.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QTimer>

#include "pet_bench_support.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

struct PanelsBenchCoordinator final : petbench::StillCoordinator {
    PanelsBenchCoordinator() { catalog = true; }
};

// Supplies the scene and its data only; each benchmark builds its own widgets. Those must be
// declared after the rig, so that they are destroyed before its destructor disposes of the scene.
struct PanelsRig {
    PanelsBenchCoordinator coordinator;
    std::shared_ptr<PetSceneLogic> scene;

    PanelsRig()
    {
        PetHomeEntity home;
        home.status = QStringLiteral("healthy");
        home.pet.hatchedAt = 1700000000000;
        home.serverTime = home.pet.hatchedAt + 9 * 86400000LL;
        home.pet.name = QStringLiteral("小墨");
        home.pet.satiety = 40;
        home.gold = 5000;
        const char *names[] = {"墨香小饼", "细碎米饼", "竹叶饭团", "松软燕麦", "花香酥"};
        // The values cycle with different periods, so neighbouring goods differ. For i = 8 the
        // item has id 9, the fourth name, effect 18, price 28, stock 0 and quantity 3.
        for (int i = 0; i < 100; ++i) {
            PetItemEntity item;
            item.id = i + 1;
            item.itemType = QStringLiteral("pet_food");
            item.name = QString::fromUtf8(names[i % 5]);
            item.effectValue = 10 + i % 40;
            item.priceGold = 20 + i;
            // Runs from -1 to 5: i = 0 gives -1, i = 1 gives 0 and i = 6 gives 5, then it starts
            // over.
            item.stock = i % 7 - 1;
            item.quantity = 1 + i % 3;
            home.goods << item;
            // The first twelve goods are also in the inventory, with the same ids 1 to 12.
            if (i < 12) home.inventory << item;
        }
        coordinator.value = home;
        PetSceneLogic::Services services;
        services.coordinator = &coordinator;
        services.sessionGeneration = [] { return qint64(0); };
        services.userId = [] { return std::optional<qint64>(); };
        services.closeSession = [] {};
        scene = PetSceneLogic::create(PetDialogSession::create(), services);
    }
    ~PanelsRig() { scene->dispose(); }
    static void settle(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

// Activates the layout first, so pending geometry is applied before the render. The painter ends
// when the function returns, so a CPU reading taken after the call includes finishing it.
void paintInto(QWidget &widget, QImage &target)
{
    if (widget.layout()) widget.layout()->activate();
    QPainter p(&target);
    widget.render(&p);
}

void BM_PetShopTab100Goods(benchmark::State &state)
{
    PanelsRig rig;
    // Allocated once outside the loop, so the image's own cost stays out of the figures.
    QImage target(QSize(440, 688), QImage::Format_ARGB32_Premultiplied);
    double cpu = 0;
    int columns = 0;
    for (auto _ : state) {
        const double c0 = petbench::processCpuMs();
        // A new window and shop on every iteration, so each one pays for construction, layout and
        // first paint instead of repainting a panel that already exists.
        auto window = std::make_unique<QWidget>();
        window->resize(440, 688);
        auto *shop = new PetShopPanel(rig.scene, nullptr, window.get());
        shop->setGeometry(0, 0, 440, 688);
        window->show();
        paintInto(*window, target);
        // Taken before the timer pauses, so both the CPU figure and the wall time leave out the
        // teardown.
        cpu += petbench::processCpuMs() - c0;
        state.PauseTiming();
        // Must be read before the window is reset, because the window owns the shop. It stays 0 if
        // the panel has no list.
        columns = shop->list() ? shop->list()->columns() : 0;
        // Closed and its posted events delivered untimed, as the event loop would between two
        // openings: otherwise they pile up over the iterations and every later widget's
        // construction and deletion walks the whole pile.
        window.reset();
        QCoreApplication::sendPostedEvents();
        // Deferred deletions need this call of their own: outside a running event loop, the
        // general call above does not deliver them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpu / state.iterations();
    // Lets a reader check that the two-column layout named in the target is what was measured.
    state.counters["columns"] = columns;
}
BENCHMARK(BM_PetShopTab100Goods)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PetPanelSwitch(benchmark::State &state)
{
    PanelsRig rig;
    QWidget window;
    window.resize(440, 720);
    auto state0 = std::make_shared<PetPanelStackState>();
    state0->panel = PetScenePanel::care;
    auto *surface = new PetInlineSurface(new PetPanelStack(rig.scene, state0), &window);
    surface->setGeometry(0, 0, 440, 720);
    window.show();
    // Gives the event loop 200 ms, so the first show is over before the switches are timed.
    PanelsRig::settle(200);
    auto *stack = dynamic_cast<PetPanelStack *>(state0->view.data());
    QImage target(QSize(440, 720), QImage::Format_ARGB32_Premultiplied);
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = petbench::processCpuMs();
        // Starts on care, so the first iteration opens the backpack and the next goes back. The
        // choice follows the panel now open rather than a counter, and cpu_ms averages the two
        // directions together.
        if (stack->panel() == PetScenePanel::care) stack->open(PetScenePanel::backpack);
        else stack->back();
        paintInto(window, target);
        cpu += petbench::processCpuMs() - c0;
        state.PauseTiming();
        // Widgets that a switch left for deferred deletion are destroyed here, untimed, so they do
        // not pile up over the iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpu / state.iterations();
}
BENCHMARK(BM_PetPanelSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
