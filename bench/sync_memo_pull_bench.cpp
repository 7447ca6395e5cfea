// The memo note pull against the fake service over loopback (the service in a thread of
// its own): the cloud holds 2,000 notes of about 5 KB each; this machine holds 10 of
// them with unpushed changes of their own, so 10 cloud copies are made, each with one
// image row copied from the cloud's image list.
//
// BM_MemoNotePull: the whole pull from 0, from fresh local rows each time. Targets: under
// 5 s; each batch's transaction under 500 ms (counter "maxBatchMs": the longest gap
// between two batches' success events, so it also holds that page's request and its
// conflict preparation: an upper bound). Counters "copies" (10) and "requests".

#include "memo_sync_bench_world.h"

#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_records.h"

#include "data/http/http_settings.h"
#include "data/local/account_session_source.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_pull_memo_notes.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/hive_util.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr qint64 kMemoPullUser = 7;
constexpr int kMemoPullNotes = 2000;
constexpr int kMemoPullConflicts = 10;
constexpr int kMemoPullTextBytes = 5 * 1024;

using bench::runTask;

QString memoPullNoteId(int i)
{
    return QStringLiteral("note-%1").arg(i, 4, 10, QLatin1Char('0'));
}

// A document of about 5 KB; the conflicting notes' documents hold one image.
std::string memoPullDocument(int i)
{
    nlohmann::ordered_json ops = nlohmann::ordered_json::array();
    ops.push_back({{"insert", std::string(kMemoPullTextBytes, 'x') + "云端正文\n"}});
    if (i < kMemoPullConflicts)
        ops.push_back({{"insert", {{"image", "memo-image://image-" + std::to_string(i)}}}});
    return ops.dump();
}

// The cloud's rows, put into the fake service in its own thread.
void memoPullSeedCloud(fake::SyncRecords &records)
{
    for (int i = 0; i < kMemoPullConflicts; ++i)
        records.put(kMemoPullUser, QStringLiteral("memoAsset"),
                    {{"id", "image-" + std::to_string(i)}, {"noteId", memoPullNoteId(i).toStdString()},
                     {"qiniuKey", "memo/key-" + std::to_string(i)}, {"mimeType", "image/png"}, {"sizeBytes", 10},
                     {"sha256", ""}, {"width", 1}, {"height", 1}, {"status", 1}, {"dirty", 0}, {"expunged", 0},
                     {"createdAt", 1}, {"updatedAt", 1}, {"deletedAt", 0}});
    for (int i = 0; i < kMemoPullNotes; ++i)
        records.put(kMemoPullUser, QStringLiteral("memoNote"),
                    {{"id", memoPullNoteId(i).toStdString()}, {"groupId", ""}, {"title", "云端条目"},
                     {"contentDelta", memoPullDocument(i)}, {"plainText", "云端正文"}, {"pinnedAt", 0},
                     {"dirty", 0}, {"expunged", 0}, {"createdAt", 1}, {"updatedAt", 1741035960000},
                     {"deletedAt", 0}});
}

bench::MemoSyncBenchWorld &memoPullWorld()
{
    return bench::memoSyncBenchWorld(kMemoPullUser, memoPullSeedCloud);
}

// Fresh local rows: the conflicting notes, dirty, with an older usn and their own title.
void memoPullSeedLocal()
{
    for (const char *table : {"memo_group", "memo_note", "memo_asset"})
        bench::runSql(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
    bench::runSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                                 "INSERT INTO memo_note(id,groupId,title,contentDelta,plainText,pinnedAt,usn,dirty,"
                                 "expunged,createdAt,updatedAt,deletedAt) SELECT printf('note-%04d',i), '', '本地改过', "
                                 "'[]','本地正文',0,1,1,0,1,1,0 FROM n"),
                  core::sqlArgs(kMemoPullConflicts - 1));
}

void BM_MemoNotePull(benchmark::State &state)
{
    bench::MemoSyncBenchWorld &world = memoPullWorld();
    qint64 maxBatchMs = 0;
    qint64 copies = 0;
    int requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        memoPullSeedLocal();
        const std::shared_ptr<SyncUtil> engine = SyncUtil::instancePtr();
        const int before = world.service->pullCount(QStringLiteral("memoNote"));
        QElapsedTimer sinceLast;
        qint64 longest = 0;
        const EventSubscription batches = eventBus.on<SyncStateUpdateEvent>([&](const SyncStateUpdateEvent &event) {
            if (event.syncDataCategory != std::optional<SyncDataCategory>(SyncDataCategory::memoNote)) return;
            longest = std::max(longest, sinceLast.restart());
        });
        state.ResumeTiming();
        sinceLast.start();
        const bool pulled = runTask(SyncPullMemoNotes::pullMemoNote(engine, 0, false, WriterSession::capture()));
        state.PauseTiming();
        if (!pulled) throw std::runtime_error("the pull failed");
        requests = world.service->pullCount(QStringLiteral("memoNote")) - before;
        maxBatchMs = std::max(maxBatchMs, longest);
        const core::SqlRows rows = runTask(TBBase(WriterSession::capture())
                                               .rawQuery(QStringLiteral("SELECT COUNT(*) FROM memo_note WHERE usn=0")));
        copies = rows.front().value(0).toInt64();
        if (copies != kMemoPullConflicts) throw std::runtime_error("the conflicts were not kept as copies");
        state.ResumeTiming();
    }
    state.counters["maxBatchMs"] = double(maxBatchMs);
    state.counters["copies"] = double(copies);
    state.counters["requests"] = requests;
}
BENCHMARK(BM_MemoNotePull)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// The same with the process's CPU time (the database thread and the fake service's too).
BENCHMARK(BM_MemoNotePull)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
