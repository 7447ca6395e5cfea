// The mind-map push against the fake service over loopback.
//
// BM_PushLargeMindMaps: 100 dirty maps of 1 MiB each (documents of about 2,300 nodes
// with Chinese topics and a built-in marker on every node, so each map is read and
// checked for stale markers) pushed by the step: marker check, batching (3 maps a batch,
// 34 batches, counter "batches"), compression and acknowledgement. Targets: under 20 s;
// no stall of the UI thread's event loop over 16 ms (a 1 ms heartbeat; counter
// "maxStallMs"; "idleMaxStallMs" is the same heartbeat on an idle loop, what the machine's
// load alone costs). The fake service runs in a thread of its own, so its inflating and
// parsing is not counted as the app's stall.

#include "bench_support.h"
#include "bench_sync_service.h"
#include "sync_neighbours_double.h"

#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_records.h"

#include "data/http/http_settings.h"
#include "data/local/account_session_source.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_push_mind_maps.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/hive_util.h"

#include "core/json/json.h"

#include <QCoreApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr qint64 kMindMapPushBenchUser = 7;
constexpr int kMindMapPushBenchMaps = 100;
constexpr qsizetype kMindMapPushBenchBytes = 1'048'576;

using bench::runTask;

struct MindMapPushBenchWorld {
    ~MindMapPushBenchWorld()
    {
        if (!service) return;
        service->quit();
        service->wait();
    }
    std::unique_ptr<bench::SyncServiceThread> service;
    std::shared_ptr<testenv::SyncNeighboursDouble> neighbours = std::make_shared<testenv::SyncNeighboursDouble>();
};

// A document of about kMindMapPushBenchBytes UTF-8 bytes: nodes with varied Chinese
// topics (so that it does not compress to nothing), each marked as the main line.
QString mindMapPushBenchDocument(int map)
{
    quint32 seed = 2166136261u ^ quint32(map);
    const core::Json tag = core::Json::array(
        {core::Json{{"text", "主线"}, {"className", "vrek-node-marker:builtin:mainline"}}});
    core::Json children = core::Json::array();
    qsizetype bytes = 0;
    for (int n = 1; bytes < kMindMapPushBenchBytes - 600; ++n) {
        QString topic = QStringLiteral("第%1个节点：").arg(n);
        for (int c = 0; c < 140; ++c) {
            seed = seed * 1664525u + 1013904223u;
            topic += QChar(char16_t(0x4E00 + (seed >> 8) % 0x5000));
        }
        core::Json node{{"id", QStringLiteral("m%1n%2").arg(map).arg(n).toStdString()},
                        {"topic", topic.toStdString()},
                        {"tags", tag},
                        {"style", core::Json{{"color", "#23556B"}, {"background", "#DFEFF5"}, {"fontWeight", 600}}}};
        bytes += qsizetype(node.dump().size()) + 1;
        children.push_back(std::move(node));
    }
    const core::Json root{{"id", "root"}, {"topic", "人物关系"}, {"children", children}};
    return QString::fromStdString(core::Json{{"schemaVersion", 1}, {"data", core::Json{{"nodeData", root}}}}.dump());
}

MindMapPushBenchWorld &mindMapPushBenchWorld()
{
    static MindMapPushBenchWorld world;
    if (world.service) return world;
    world.service = std::make_unique<bench::SyncServiceThread>();
    world.service->start();
    world.service->waitReady();
    runTask(HiveUtil::init());
    runTask(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), world.service->baseUrl()));
    AccountSessionSource::install(world.neighbours->account);
    SyncUtil::installNeighbours(world.neighbours);
    SyncUtil::installRunSteps(SyncRunSteps::production());
    SyncUtil::setToastPresenter([](const QString &) {});
    world.neighbours->account->login(kMindMapPushBenchUser, QStringLiteral("token-%1").arg(kMindMapPushBenchUser));
    eventBus.fire(AccountSessionChangedEvent(world.neighbours->account->sessionGeneration()));
    QCoreApplication::processEvents();

    bench::runSql(QStringLiteral("INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                                 "VALUES('book1','','长篇',0,1,0,0,1,1,0)"));
    for (int m = 0; m < kMindMapPushBenchMaps; ++m)
        bench::runSql(QStringLiteral("INSERT INTO book_mind_map(id,bookId,title,documentJson,sort,usn,dirty,expunged,"
                                     "createdAt,updatedAt,deletedAt) VALUES(?,'book1',?,?,?,0,1,0,1,1,0)"),
                      core::sqlArgs(QStringLiteral("map%1").arg(m, 3, 10, QLatin1Char('0')),
                                    QStringLiteral("导图%1").arg(m), mindMapPushBenchDocument(m), m));
    return world;
}

qint64 mindMapPushBenchCount(const QString &sql)
{
    const core::SqlRows rows = runTask(TBBase(WriterSession::capture()).rawQuery(sql));
    return rows.empty() ? -1 : rows.front().value(0).toInt64();
}

void BM_PushLargeMindMaps(benchmark::State &state)
{
    MindMapPushBenchWorld &world = mindMapPushBenchWorld();
    qint64 maxStall = 0;
    qsizetype batches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::runSql(QStringLiteral("UPDATE book_mind_map SET dirty=1"));
        qsizetype before = 0;
        world.service->inService(
            [&before](fake::Service &, fake::SyncRecords &records) { before = records.mindMapPushSizes().size(); });
        const std::shared_ptr<SyncUtil> engine = SyncUtil::instancePtr();
        state.ResumeTiming();
        bench::UiStallProbe probe;
        const bool pushed = runTask(SyncPushMindMaps::_pushMindMap(engine, WriterSession::capture()));
        maxStall = std::max(maxStall, probe.stop());
        state.PauseTiming();
        if (!pushed) state.SkipWithError("the push failed");
        if (mindMapPushBenchCount(QStringLiteral("SELECT COUNT(*) FROM book_mind_map WHERE dirty=1")) != 0)
            state.SkipWithError("maps are left dirty");
        world.service->inService([&batches, before](fake::Service &, fake::SyncRecords &records) {
            batches = records.mindMapPushSizes().size() - before;
        });
        state.ResumeTiming();
    }
    // The same heartbeat on an idle loop for comparison: on a shared, loaded machine the
    // thread is sometimes not scheduled for a while, whatever it runs.
    bench::UiStallProbe idle;
    QEventLoop waiting;
    QTimer::singleShot(3000, &waiting, &QEventLoop::quit);
    waiting.exec();
    state.counters["idleMaxStallMs"] = double(idle.stop());
    state.counters["batches"] = double(batches);
    state.counters["maxStallMs"] = double(maxStall);
    state.counters["docBytes"] = double(mindMapPushBenchCount(
        QStringLiteral("SELECT MIN(LENGTH(CAST(documentJson AS BLOB))) FROM book_mind_map")));
}
BENCHMARK(BM_PushLargeMindMaps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
