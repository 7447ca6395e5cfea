// The orphan memo repairs before the memo push against the fake service over loopback
// (the service in a thread of its own): the cloud holds 2,000 memo groups and 2,000 memo
// notes; this machine holds 200 dirty notes whose groups are missing here (half of the
// groups live in the cloud) and 200 images whose notes are missing here (half of the
// notes live in the cloud).
//
// BM_OrphanMemoRepairs: both orphan steps, from fresh local rows each time. Targets:
// under 2 s; each step reads its cloud list once, 21 requests for 2,000 rows in pages
// of 100 (counters "groupRequests" and "noteRequests"), instead of one read per parent.
// The rows each step decided are written in one transaction (two commits a pass; they
// were 400, one per row, which made the wall time follow the disk's sync latency).

#include "memo_sync_bench_world.h"

#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_records.h"

#include "data/http/http_settings.h"
#include "data/local/account_session_source.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_repair_memos.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/hive_util.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr qint64 kMemoBenchUser = 7;
constexpr int kMemoBenchCloudRows = 2000;
constexpr int kMemoBenchOrphans = 200;

using bench::runTask;

// The cloud's rows, put into the fake service in its own thread.
void memoBenchSeedCloud(fake::SyncRecords &records)
{
    for (int i = 0; i < kMemoBenchCloudRows; ++i) {
        const std::string group = QStringLiteral("cloud-group-%1").arg(i).toStdString();
        const std::string note = QStringLiteral("cloud-note-%1").arg(i).toStdString();
        records.put(kMemoBenchUser, QStringLiteral("memoGroup"),
                    {{"id", group}, {"name", "云端分组"}, {"sort", i}, {"dirty", 0}, {"expunged", 0},
                     {"createdAt", 1}, {"updatedAt", 1}, {"deletedAt", 0}});
        records.put(kMemoBenchUser, QStringLiteral("memoNote"),
                    {{"id", note}, {"groupId", ""}, {"title", "云端条目"}, {"contentDelta", "[]"},
                     {"plainText", "云端正文"}, {"pinnedAt", 0}, {"dirty", 0}, {"expunged", 0}, {"createdAt", 1},
                     {"updatedAt", 1}, {"deletedAt", 0}});
    }
}

bench::MemoSyncBenchWorld &memoBenchWorld()
{
    return bench::memoSyncBenchWorld(kMemoBenchUser, memoBenchSeedCloud);
}

// Fresh orphans: every other parent lives in the cloud (an even index), the rest nowhere.
void memoBenchSeedOrphans()
{
    for (const char *table : {"memo_group", "memo_note", "memo_asset"})
        bench::runSql(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
    bench::runSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                                 "INSERT INTO memo_note(id,groupId,title,contentDelta,plainText,pinnedAt,usn,dirty,"
                                 "expunged,createdAt,updatedAt,deletedAt) SELECT printf('orphan-note-%d',i), "
                                 "CASE WHEN i%2=0 THEN printf('cloud-group-%d',i*7) ELSE printf('lost-group-%d',i) END, "
                                 "'条目','[]','正文',0,0,1,0,1,1,0 FROM n"),
                  core::sqlArgs(kMemoBenchOrphans - 1));
    bench::runSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                                 "INSERT INTO memo_asset(id,noteId,qiniuKey,localPath,mimeType,sizeBytes,sha256,width,"
                                 "height,status,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                                 "SELECT printf('orphan-asset-%d',i), "
                                 "CASE WHEN i%2=0 THEN printf('cloud-note-%d',i*7) ELSE printf('lost-note-%d',i) END, "
                                 "'memo/key','','image/png',10,'',1,1,1,5,1,0,1,1,0 FROM n"),
                  core::sqlArgs(kMemoBenchOrphans - 1));
}

void BM_OrphanMemoRepairs(benchmark::State &state)
{
    bench::MemoSyncBenchWorld &world = memoBenchWorld();
    int groupRequests = 0;
    int noteRequests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        memoBenchSeedOrphans();
        const std::shared_ptr<SyncUtil> engine = SyncUtil::instancePtr();
        const int groupsBefore = world.service->pullCount(QStringLiteral("memoGroup"));
        const int notesBefore = world.service->pullCount(QStringLiteral("memoNote"));
        state.ResumeTiming();
        const int notes = runTask(SyncRepairMemos::_repairOrphanMemoNotesBeforePush(engine, WriterSession::capture()));
        const int images = runTask(SyncRepairMemos::_repairOrphanMemoAssetsBeforePush(engine, WriterSession::capture()));
        state.PauseTiming();
        groupRequests = world.service->pullCount(QStringLiteral("memoGroup")) - groupsBefore;
        noteRequests = world.service->pullCount(QStringLiteral("memoNote")) - notesBefore;
        if (notes != kMemoBenchOrphans / 2 || images != kMemoBenchOrphans / 2)
            throw std::runtime_error("the orphans were not repaired as expected");
        state.ResumeTiming();
    }
    state.counters["groupRequests"] = groupRequests;
    state.counters["noteRequests"] = noteRequests;
}
BENCHMARK(BM_OrphanMemoRepairs)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// The same with the process's CPU time (the database thread and the fake service's too).
BENCHMARK(BM_OrphanMemoRepairs)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
