// Merging a guest's working copy into an account, on real database files: 50,000
// chapter history rows and 500,000 replay steps copied row by row with a read-back of
// each row, in one transaction of the account. Target: at least 10,000 rows/s.
//
// Beside it, the working copy's rows read in pages of 20 by rowid (what the merge
// does) and by OFFSET (what it did): OFFSET pages step over every row before them,
// so their cost grows with the square of the table.

#include "bench_support.h"
#include "core/sqlite/sql_value.h"
#include "data/local/guest_migration/guest_migration_copy.h"
#include "data/local/local_data_progress.h"
#include "data/local/writer_db.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <limits>

namespace {

using bench::runTask;

// Builds guest databases from generated SQL, then times a full merge into an empty account and two
// ways of paging through the replay steps. The fill statements go to a helper that deletes the old
// file, opens a new one and runs them; the benchmarks work on the open database it returns. They
// reuse the same file numbers, so each closes its databases before the next deletes those files.
constexpr int kGuestBenchHistory = 50000;
constexpr int kGuestBenchReplaySteps = 500000;
constexpr int kGuestBenchPagingRows = 50000;
constexpr qint64 kGuestBenchCopyFile = 950;
constexpr qint64 kGuestBenchAccountFile = 951;

// The recursive query counts from 1 up to the limit and inserts one row per number. Its first row
// comes before the limit is tested, so a count of 0 still gives one history row. With 50,000
// history rows the remainder spreads them over 500 chapter ids, 100 each. The space after the
// percent sign matters: QString::arg() would take "%50" for a place marker.
QStringList guestBenchFillSql(int history, int steps)
{
    QStringList sql;
    sql << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                          "INSERT INTO book_chapter_history(chapterId,title,content,wordCount,createdAt,updatedAt) "
                          "SELECT 'c'||(i % 500),'第'||i||'章','%2',120,i,i FROM n")
               .arg(history)
               .arg(QStringLiteral("夜雨落在窗前，她停下笔。").repeated(10));
    sql << QStringLiteral("INSERT INTO book_chapter_replay(id,chapterId,createdAt,updatedAt,baseline,reason,stepCount,"
                          "wordCount,byteCount) VALUES('seg1','c1',1,1,x'00010203','auto',0,0,4)");
    sql << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                          "INSERT INTO book_chapter_replay_step(segmentId,sequence,createdAt,payload,byteCount) "
                          "SELECT 'seg'||(i % 200),i,i,'{\"op\":\"insert\",\"at\":'||i||',\"text\":\"字\"}',40 FROM n")
               .arg(steps);
    return sql;
}

std::shared_ptr<core::SqliteDatabase> guestBenchFreshFile(qint64 file, const QStringList &fill)
{
    const QString path = WriterDB::databasePath(file);
    // SQLite could apply a journal or WAL left by an earlier run to the new file, so they go too,
    // before the database is opened. No connection to this file may still be open.
    for (const QString suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal")}) QFile::remove(path + suffix);
    auto db = runTask(WriterDB::_initDB(file));
    if (!fill.isEmpty()) runTask(db->executeBatch(fill));
    return db;
}

void BM_GuestMergeHistoryAndReplay(benchmark::State &state)
{
    auto copy = guestBenchFreshFile(kGuestBenchCopyFile, guestBenchFillSql(kGuestBenchHistory, kGuestBenchReplaySteps));
    // The 1 is the single replay segment the fill adds: 50,000 + 1 + 500,000 = 550,001 rows.
    const qint64 rows = kGuestBenchHistory + 1 + kGuestBenchReplaySteps;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round needs an empty account, made while the clock is stopped; the guest copy is
        // filled once and serves all rounds.
        auto account = guestBenchFreshFile(kGuestBenchAccountFile, {});
        state.ResumeTiming();
        GuestMigrationCopy::Progress progress = [](const QString &table, qint64 done, qint64 total) {
            LocalDataProgress::setCurrent(
                LocalDataProgress::make(QStringLiteral("正在合并游客数据"), table, done, total));
        };
        runTask(GuestMigrationCopy::copy(copy, account, QStringLiteral("bench-%1").arg(++round), progress,
                                         QStringLiteral("hash"), 1));
        state.PauseTiming();
        const auto counted = runTask(account->query(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_step")));
        if (counted.front().value(0).toInt64() != kGuestBenchReplaySteps) state.SkipWithError("rows missing");
        runTask(account->close());
        state.ResumeTiming();
    }
    LocalDataProgress::clear();
    runTask(copy->close());
    state.counters["rows"] = double(rows);
    // The library multiplies by the iterations and divides by wall time: two merges in 40 s would
    // show about 27,500 rows/s.
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["target_rows_per_s"] = 10000;
}
BENCHMARK(BM_GuestMergeHistoryAndReplay)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

// Reads every replay step of a 50,000-step copy in pages of 20.
void guestBenchReadPages(benchmark::State &state, bool byRowid)
{
    auto copy = guestBenchFreshFile(kGuestBenchCopyFile, guestBenchFillSql(0, kGuestBenchPagingRows));
    for (auto _ : state) {
        qint64 read = 0;
        // The lowest possible start lets the first page begin at the smallest rowid.
        qint64 after = std::numeric_limits<qint64>::min();
        while (true) {
            core::SqlRows rows;
            if (byRowid) {
                rows = runTask(copy->query(QStringLiteral("SELECT rowid, * FROM book_chapter_replay_step WHERE rowid > ? "
                                                          "ORDER BY rowid LIMIT 20"),
                                           core::sqlArgs(after)));
                // Column 0 is the rowid, selected first for this purpose; the last one on the page
                // is where the next page starts.
                if (!rows.empty()) after = rows.back().value(0).toInt64();
            } else {
                // The count read so far doubles as the offset. The last full page starts at
                // 49,980, and the 2,500 full pages together step over about 62 million rows.
                rows = runTask(copy->query(
                    QStringLiteral("SELECT * FROM book_chapter_replay_step ORDER BY rowid LIMIT 20 OFFSET ?"),
                    core::sqlArgs(read)));
            }
            // 50,000 divides evenly by 20, so one extra, empty query ends the loop, and its cost
            // is timed as well.
            if (rows.empty()) break;
            read += qint64(rows.size());
        }
        if (read != kGuestBenchPagingRows) state.SkipWithError("rows missing");
    }
    runTask(copy->close());
    state.counters["rows_per_s"] =
        benchmark::Counter(double(kGuestBenchPagingRows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GuestCopyPagesByRowid(benchmark::State &state)
{
    guestBenchReadPages(state, true);
}
BENCHMARK(BM_GuestCopyPagesByRowid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_GuestCopyPagesByOffset(benchmark::State &state)
{
    guestBenchReadPages(state, false);
}
BENCHMARK(BM_GuestCopyPagesByOffset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
