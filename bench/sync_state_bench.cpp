// The sync engine's checks that run every second, on a seeded writer database: 200
// books and 20,000 chapters of 3,000 characters each, all synced (nothing dirty, no
// conflict), which is the slowest case: no EXISTS can stop early.
//
// Target: one whole local-data check (dirty, then conflict) under 50 ms, so that the
// database thread the editor saves on spends at most 5 % of every second on it. The
// UI thread only awaits the result and is not measured here.
//
// Both columns sit behind the chapter text, so without an index each check reads every
// chapter's text pages. The writer file gets partial indexes on the pending rows at
// open; the last two runs drop them (from this benchmark's file only) to show the cost
// of a file without them.

#include "bench_support.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_util.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

constexpr int kBooks = 200;
constexpr int kChapters = 20000;
constexpr int kChapterChars = 3000;

using bench::runTask;

void seed()
{
    static bool done = false;
    if (done) return;
    done = true;
    const bool ok = runTask(TBBase::runTransaction([&](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const QString books = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('book%03d',i),'',printf('第%d本书',i),i,i,0,0,1700000000000,1700000000000,0 FROM n");
        co_await db.rawInsert(books, core::sqlArgs(kBooks - 1));
        const QString chapters = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_chapter(id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,sort,usn,"
            "conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('chap%05d',i), printf('book%03d',i%?), '', printf('第%d章',i), "
            "replace(hex(zeroblob(?)),'00','字'), -1, ?, 0, i, i, 0, 0, 0, 1700000000000, 1700000000000, 0 FROM n");
        co_await db.rawInsert(chapters, core::sqlArgs(kChapters - 1, kBooks, kChapterChars, kChapterChars));
    }, {.session = WriterSession::capture()}));
    if (!ok) throw std::runtime_error("seeding failed");
}

void BM_DirtyCheck(benchmark::State &state)
{
    seed();
    SyncUtil &engine = SyncUtil::instance();
    for (auto _ : state) {
        const bool dirty = runTask(engine.checkExistsDirtyData(WriterSession::capture()));
        if (dirty) state.SkipWithError("nothing should be dirty");
    }
}
BENCHMARK(BM_DirtyCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConflictCheck(benchmark::State &state)
{
    seed();
    SyncUtil &engine = SyncUtil::instance();
    for (auto _ : state) {
        const bool conflict = runTask(engine.checkExistsConflictData(WriterSession::capture()));
        if (conflict) state.SkipWithError("nothing should be in conflict");
    }
}
BENCHMARK(BM_ConflictCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GuestContentCheck(benchmark::State &state)
{
    seed();
    SyncUtil &engine = SyncUtil::instance();
    for (auto _ : state) runTask(engine._checkGuestContent(WriterSession::capture()));
}
BENCHMARK(BM_GuestContentCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void dropChapterPendingIndexes()
{
    static bool done = false;
    if (done) return;
    done = true;
    const TBBase db(WriterSession::capture());
    runTask(db.rawUpdate(QStringLiteral("DROP INDEX IF EXISTS idx_book_chapter_dirty_pending")));
    runTask(db.rawUpdate(QStringLiteral("DROP INDEX IF EXISTS idx_book_chapter_conflict_pending")));
}

void BM_DirtyCheckWithoutPendingIndexes(benchmark::State &state)
{
    seed();
    dropChapterPendingIndexes();
    SyncUtil &engine = SyncUtil::instance();
    for (auto _ : state) benchmark::DoNotOptimize(runTask(engine.checkExistsDirtyData(WriterSession::capture())));
}
BENCHMARK(BM_DirtyCheckWithoutPendingIndexes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConflictCheckWithoutPendingIndexes(benchmark::State &state)
{
    seed();
    dropChapterPendingIndexes();
    SyncUtil &engine = SyncUtil::instance();
    for (auto _ : state) benchmark::DoNotOptimize(runTask(engine.checkExistsConflictData(WriterSession::capture())));
}
BENCHMARK(BM_ConflictCheckWithoutPendingIndexes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
