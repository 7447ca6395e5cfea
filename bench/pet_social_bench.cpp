// The wardrobe's grid and the friends list, beside their targets:
//   the wardrobe grid of 132 items: tiles, metrics and layout at the panel's width  ≤ 8 ms
//   a friends list of 500 over 25 pages of 20: appending the last page (the list's
//   reply applied, the rows built and laid out, the layout requests it posted
//   delivered)                                                                       ≤ 3 ms
//     (…MeetingAgain: the same page also brings back the third friend, renamed)
//     (cpu_ms: CPU time per iteration; the benchmark's time column is wall time)

#include "core/async.h"
#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/friends/pet_social_list_logic.h"
#include "pages/pet/art/pet_outfits.h"
#include "pages/pet/wardrobe/pet_wardrobe_rules.h"
#include "pages/pet/friends/pet_friends_panel.h"
#include "pages/pet/wardrobe/pet_wardrobe_panel.h"

#include <QApplication>
#include <QEventLoop>
#include <QLayout>
#include <QScrollArea>
#include <QTimer>

#include "pet_bench_support.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

using SocialBenchCoordinator = petbench::StillCoordinator;

void socialSettle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// 132 head outfits of every status: owned, equipped, for points, short of points,
// writing-exclusive, with and without gift notes, some names too long for their tile.
// The catalogue's head pieces are used over and over, so every tile has its picture.
PetHomeEntity wardrobeBenchHome()
{
    PetHomeEntity home;
    home.status = QStringLiteral("healthy");
    home.pet.hatchedAt = 1700000000000;
    home.serverTime = home.pet.hatchedAt + 9 * 86400000LL;
    home.gold = 300;
    QStringList heads;
    for (const QString &code : PetOutfits::codes())
        if (PetOutfits::slotOf(code) == QLatin1String("head")) heads << code;
    const char *names[] = {"墨香贝雷帽", "雪绒小帽", "月牙发夹", "竹叶头巾", "一顶非常非常非常长名字的节日小帽子", "花环"};
    for (int i = 0; i < 132; ++i) {
        PetOutfitEntity o;
        o.code = heads[i % heads.size()];
        o.name = QString::fromUtf8(names[i % 6]);
        o.slot = QStringLiteral("head");
        o.theme = QStringLiteral("paper");
        o.owned = i % 4 == 0;
        o.equipped = i == 0;
        o.available = true;
        o.priceGold = 60 + 40 * (i % 9);
        if (i % 11 == 3) o.unlockHint = QStringLiteral("连续写作 2 周解锁");
        home.outfits << o;
        if (i % 7 == 2) {
            PetKeepsakeRewardEntity reward;
            reward.code = o.code;
            reward.requirement = QStringLiteral("连续写作 %1 天，每天 500 字以上").arg(3 + i % 5);
            home.keepsakeRewards << reward;
        }
    }
    return home;
}

void BM_PetWardrobeGrid132(benchmark::State &state)
{
    const PetHomeEntity home = wardrobeBenchHome();
    double cpu = 0;
    int columns = 0;
    qsizetype built = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<QWidget>();
        window->resize(416, 720);
        const QList<PetWardrobeTile> tiles = petwardrobe::outfitTiles(home, QStringLiteral("head"), {}, true);
        state.ResumeTiming();
        const double c0 = petbench::processCpuMs();
        auto *grid = new PetWardrobeGrid(tiles, [](const PetWardrobeTile &) {}, [](const PetWardrobeTile &) {},
                                         [](QWidget *, const PetWardrobeTile &) {}, window.get());
        // The panel's body width (the wardrobe's 18-px margins on a 416-px panel).
        grid->setGeometry(18, 0, 380, grid->heightForWidth(380));
        if (grid->layout()) grid->layout()->activate();
        cpu += petbench::processCpuMs() - c0;
        state.PauseTiming();
        columns = grid->metrics().columns;
        built = grid->tiles().size();
        // What the event loop does between two openings: the posted layout requests and
        // deletions go, so they do not pile up over the iterations.
        window.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpu / state.iterations();
    state.counters["columns"] = columns;
    state.counters["items"] = double(built);
}
BENCHMARK(BM_PetWardrobeGrid132)->Unit(benchmark::kMillisecond)->UseRealTime();

// Page `page` (from 1) of 500 friends, 20 a page. With `meetAgain` the last page brings
// the list's third friend back, renamed, in place of its third entry.
core::Json friendsPage(int page, bool meetAgain = false)
{
    core::Json list = core::Json::array();
    for (int i = 0; i < PetSocialListLogic::kPageSize; ++i) {
        const int n = (page - 1) * PetSocialListLogic::kPageSize + i + 1;
        list.push_back(core::Json{{"userId", 1000 + n},
                                  {"nick", QStringLiteral("好友%1号").arg(n).toStdString()},
                                  {"open", n % 3 != 0},
                                  {"petName", n % 2 ? "墨团" : "小青"}});
    }
    if (meetAgain && page == 25) list[2] = core::Json{{"userId", 1003}, {"nick", "改了名的好友"}, {"open", true}, {"petName", "墨团"}};
    return core::Json{{"list", list}, {"total", 500}};
}

void petFriendsAppendPage(benchmark::State &state, bool meetAgain)
{
    SocialBenchCoordinator coordinator;
    PetHomeEntity home;
    home.status = QStringLiteral("healthy");
    home.pet.hatchedAt = 1700000000000;
    home.social.freeDailyLimit = 2;
    coordinator.value = home;
    PetFriendsPanel::Services services;
    services.list.coordinator = &coordinator;
    services.list.session = [] { return qint64(1); };
    services.list.fetch = [meetAgain](bool, int page, QString, std::shared_ptr<CancelToken>) -> QCoro::Task<core::Json> {
        co_return friendsPage(page, meetAgain);
    };
    services.toast = [](const QString &) {};
    double cpu = 0;
    double loadCpu = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QWidget window;
        window.resize(416, 640);
        auto *panel = new PetFriendsPanel([](qint64) {}, services, &window);
        panel->setGeometry(0, 0, 416, 640);
        window.show();
        const auto idle = [panel] {
            while (panel->logic().loading()) QCoreApplication::processEvents();
        };
        socialSettle(0);
        idle();
        for (int page = 2; page <= 24; ++page) {
            core::spawnDetached(panel->logic().load(true), QStringLiteral("bench"));
            idle();
        }
        if (panel->layout()) panel->layout()->activate();
        // What the event loop has done by the time the author scrolls to "查看更多".
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        const double c0 = petbench::processCpuMs();
        core::spawnDetached(panel->logic().load(true), QStringLiteral("bench"));
        idle();
        loadCpu += petbench::processCpuMs() - c0;
        // What the event loop does next: the layout requests the new rows posted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (panel->scrollArea()->widget() && panel->scrollArea()->widget()->layout())
            panel->scrollArea()->widget()->layout()->activate();
        cpu += petbench::processCpuMs() - c0;
        state.PauseTiming();
        rows = panel->rows().size();
        delete panel;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpu / state.iterations();
    state.counters["rows"] = double(rows);
    state.counters["load_cpu_ms"] = loadCpu / state.iterations();
}

void BM_PetFriendsAppendPage(benchmark::State &state)
{
    petFriendsAppendPage(state, false);
}
BENCHMARK(BM_PetFriendsAppendPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// The same page when it also changes a row near the top (a friend met again).
void BM_PetFriendsAppendPageMeetingAgain(benchmark::State &state)
{
    petFriendsAppendPage(state, true);
}
BENCHMARK(BM_PetFriendsAppendPageMeetingAgain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

} // namespace
