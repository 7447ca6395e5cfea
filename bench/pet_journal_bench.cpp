// The courtyard journal, beside its targets:
//   a page of 20 memories appended to a journal of 1,000 shown ones            ≤ 3 ms
//   a memory row painting its cached still (row text included)                 ≤ 200 µs
//   one scrolled frame of a journal of 200 and of 1,000 memories, painted       < 16 ms (60 fps)
//     (cpu_ms / cpu_us: CPU time per iteration; the benchmark's time column is wall time)

#include "core/async.h"
#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/journal/pet_journal_logic.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/journal/pet_journal_panel.h"
#include "pages/pet/journal/pet_journal_views.h"
#include "pages/pet/kit/pet_scene_kit.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "pet_bench_support.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

struct JournalBenchCoordinator final : petbench::StillCoordinator {
    JournalBenchCoordinator() { catalog = true; }
};

core::Json benchMemory(qint64 id)
{
    return core::Json{{"id", id},
                      {"key", "memory:" + std::to_string(id)},
                      {"title", "一起写下的第 " + std::to_string(id) + " 篇"},
                      {"caption", "那天窗外的灯一盏一盏亮起来。"},
                      {"occurredAt", 1767574800000LL - id * 3600000LL},
                      {"assetVersion", "quillo-v02"},
                      {"art", "idle"}};
}

// A journal panel over a scene whose pages answer at once: page n holds memories
// n*20 … n*20+19 and always has a further page.
struct JournalRig {
    JournalBenchCoordinator coordinator;
    std::shared_ptr<PetSceneLogic> scene;
    std::shared_ptr<PetJournalLogic> logic;
    QWidget window;
    PetJournalPanel *panel = nullptr;

    JournalRig()
    {
        PetHomeEntity home;
        home.status = QStringLiteral("healthy");
        home.pet.hatchedAt = 1700000000000;
        home.weeklyWriting.available = true;
        coordinator.value = home;
        PetSceneLogic::Services services;
        services.coordinator = &coordinator;
        services.sessionGeneration = [] { return qint64(0); };
        services.userId = [] { return std::optional<qint64>(); };
        services.closeSession = [] {};
        scene = PetSceneLogic::create(PetDialogSession::create(), services);
        PetJournalLogic::Services journal;
        journal.coordinator = &coordinator;
        journal.session = [] { return qint64(0); };
        journal.fetch = [](core::Json query, std::shared_ptr<CancelToken>) -> QCoro::Task<core::Json> {
            const std::string cursor = query.value("cursor", std::string());
            const qint64 page = cursor.empty() ? 0 : std::stoll(cursor);
            core::Json list = core::Json::array();
            for (qint64 i = 0; i < 20; ++i) list.push_back(benchMemory(page * 20 + i + 1));
            co_return core::Json{{"list", list},
                                 {"progress", core::Json::object()},
                                 {"snapshot", 99},
                                 {"nextCursor", std::to_string(page + 1)},
                                 {"hasMore", true}};
        };
        logic = PetJournalLogic::create(journal);
        // The rows' still is composed once and then drawn from the cache.
        PetMemoryEntity sample = PetMemoryEntity::fromJson(benchMemory(1));
        QPixmap still(PetMemoryTile::kArtSide, PetMemoryTile::kArtSide);
        still.fill(Qt::transparent);
        {
            QPainter p(&still);
            p.setBrush(QColor(0x48, 0x75, 0x52));
            p.drawEllipse(8, 8, 48, 48);
        }
        PetMemoryStill::putCached(PetMemoryStill::keyFor(sample, PetMemoryTile::kArtSide, qApp->devicePixelRatio()),
                                  still);
        window.resize(440, 720);
        PetJournalPanel::Inputs inputs;
        inputs.logic = logic;
        panel = new PetJournalPanel(scene, inputs, &window);
        panel->setGeometry(0, 0, 440, 720);
        window.show();
    }
    ~JournalRig()
    {
        delete panel;
        scene->dispose();
    }
    // Runs a load to its end (its steps resume on the event loop).
    void run(bool more)
    {
        core::spawnDetached(logic->load(more), QStringLiteral("bench"));
        while (logic->loading()) QCoreApplication::processEvents();
        // What the event loop does between frames: the replaced footer goes.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void loadPages(int pages)
    {
        // The panel's own first load, after its first frame.
        settle(50);
        run(false);
        for (int i = 1; i < pages; ++i) run(true);
        settle(50);
    }
    static void settle(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

void BM_PetJournalAppendPageTo1000(benchmark::State &state)
{
    JournalRig rig;
    rig.loadPages(50);
    double cpu = 0;
    rig.window.setUpdatesEnabled(false);
    for (auto _ : state) {
        // The append itself: the logic reads the page, the rows are built and placed (the
        // frames that show them are BM_PetJournalScrollFrame's).
        const double c0 = petbench::processCpuMs();
        rig.run(true);
        if (QLayout *layout = rig.panel->scrollArea()->widget()->layout()) layout->activate();
        cpu += petbench::processCpuMs() - c0;
    }
    rig.window.setUpdatesEnabled(true);
    state.counters["cpu_ms"] = cpu / state.iterations();
    state.counters["rows"] = rig.panel->rows().size();
}
BENCHMARK(BM_PetJournalAppendPageTo1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

void BM_PetMemoryTilePaintsCachedStill(benchmark::State &state)
{
    JournalRig rig;
    PetMemoryTile tile(PetMemoryEntity::fromJson(benchMemory(1)), [] {});
    tile.resize(400, 84);
    tile.show();
    if (tile.layout()) tile.layout()->activate();
    QImage target(QSize(400, 84), QImage::Format_ARGB32_Premultiplied);
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = petbench::processCpuMs();
        QPainter p(&target);
        tile.render(&p);
        p.end();
        cpu += petbench::processCpuMs() - c0;
    }
    state.counters["cpu_us"] = cpu * 1000.0 / state.iterations();
    state.counters["cached"] = tile.stillCached() ? 1 : 0;
}
BENCHMARK(BM_PetMemoryTilePaintsCachedStill)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PetJournalScrollFrame(benchmark::State &state)
{
    JournalRig rig;
    rig.loadPages(int(state.range(0)) / 20);
    QScrollBar *bar = rig.panel->scrollArea()->verticalScrollBar();
    QImage target(QSize(440, 720), QImage::Format_ARGB32_Premultiplied);
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = petbench::processCpuMs();
        bar->setValue(bar->value() + 37 > bar->maximum() ? 0 : bar->value() + 37);
        QPainter p(&target);
        rig.window.render(&p);
        p.end();
        cpu += petbench::processCpuMs() - c0;
    }
    state.counters["cpu_ms"] = cpu / state.iterations();
    state.counters["rows"] = rig.panel->rows().size();
}
BENCHMARK(BM_PetJournalScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(200)->Arg(1000);

} // namespace
