// Writing back the service's acknowledgement of one chapter upload batch: 100 chapters
// of about 9 KB of text each (3,000 Chinese characters), among 5,000 other chapters.
//
// Target: one acknowledgement under 50 ms, the whole of it: reading the 100 rows back,
// comparing each with what was sent, writing usn and dirty, and the commit. The UI
// thread only awaits it; the comparison's JSON work runs on it and is counted here too.
//
// The second run acknowledges deletions (tombstones sent with their text emptied): the
// rows are compared without their text and removed. The control commits a transaction
// that changes one row of the same batch: what the disk's commit costs by itself.

#include "bench_support.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_upload_ack.h"
#include "entity/book/chapter_entity.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

constexpr int kBatch = 100;
constexpr int kOtherChapters = 5000;
constexpr int kChapterChars = 3000;

using bench::runTask;

void seedChapters()
{
    static bool done = false;
    if (done) return;
    done = true;
    const bool ok = runTask(TBBase::runTransaction([&](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const QString chapters = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_chapter(id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,sort,usn,"
            "conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('chap%05d',i), 'book1', '', printf('第%d章',i), "
            "replace(hex(zeroblob(?)),'00','字'), -1, ?, 0, i, i+1, 0, 0, 0, 1700000000000, 1700000000000, 0 FROM n");
        co_await db.rawInsert(chapters, core::sqlArgs(kBatch + kOtherChapters - 1, kChapterChars, kChapterChars));
    }, {.session = WriterSession::capture()}));
    if (!ok) throw std::runtime_error("seeding failed");
}

core::Json chapterPayload(const core::Json &row)
{
    return ChapterEntity::fromJson(row).toJson();
}

// Marks the batch dirty again (and, for deletions, as tombstones) and gives the
// payloads as the push would send them.
QList<core::Json> prepareBatch(bool deletions)
{
    const TBBase db(WriterSession::capture());
    if (deletions) {
        // Re-create the tombstones the previous iteration removed.
        runTask(db.rawUpdate(QStringLiteral("DELETE FROM book_chapter WHERE id < 'chap00100'")));
        runTask(db.rawInsert(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                           "INSERT INTO book_chapter(id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,"
                           "sort,usn,conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
                           "SELECT printf('chap%05d',i), 'book1', '', printf('第%d章',i), "
                           "replace(hex(zeroblob(?)),'00','字'), -1, ?, 0, i, i+1, 0, 1, 1, 1700000000000, "
                           "1700000000000, 1700000001000 FROM n"),
            core::sqlArgs(kBatch - 1, kChapterChars, kChapterChars)));
    } else {
        runTask(db.rawUpdate(QStringLiteral("UPDATE book_chapter SET dirty=1 WHERE id < 'chap00100'")));
    }
    const core::SqlRows rows =
        runTask(db.rawQuery(QStringLiteral("SELECT * FROM book_chapter WHERE id < 'chap00100' ORDER BY id")));
    QList<core::Json> payloads;
    for (const core::SqlRow &row : rows) {
        core::Json payload = chapterPayload(row.toJson());
        payload["userId"] = 7;
        if (deletions) {
            payload["content"] = "";
            payload["wordCount"] = 0;
        }
        payloads.append(std::move(payload));
    }
    return payloads;
}

void runAcknowledgements(benchmark::State &state, bool deletions)
{
    seedChapters();
    qint64 usn = 100000;
    SyncUploadAck::Options options;
    options.deletedPayloadFields = {QStringLiteral("content"), QStringLiteral("wordCount")};
    for (auto _ : state) {
        state.PauseTiming();
        const QList<core::Json> payloads = prepareBatch(deletions);
        if (payloads.size() != kBatch) state.SkipWithError("the batch is not there");
        core::Json acks = core::Json::object();
        for (const core::Json &payload : payloads) acks[payload["id"].get<std::string>()] = ++usn;
        state.ResumeTiming();
        const bool ok = runTask(SyncUploadAck::apply(chapterPayload, payloads, QStringLiteral("book_chapter"), acks,
                                                     options, WriterSession::capture()));
        if (!ok) state.SkipWithError("the acknowledgement did not commit");
    }
}

void BM_CommitControl(benchmark::State &state)
{
    seedChapters();
    qint64 usn = 900000;
    for (auto _ : state) {
        state.PauseTiming();
        prepareBatch(false);
        state.ResumeTiming();
        const bool ok = runTask(TBBase::runTransaction(
            [&usn](WriterTransaction txn) -> QCoro::Task<void> {
                const TBBase db(txn);
                QCoro::Task<qint64> writing = db.rawUpdate(
                    QStringLiteral("UPDATE book_chapter SET usn=?, dirty=0 WHERE id='chap00000'"), core::sqlArgs(++usn));
                co_await writing;
            },
            {.session = WriterSession::capture()}));
        if (!ok) state.SkipWithError("the control did not commit");
    }
}
BENCHMARK(BM_CommitControl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AckChapterBatch(benchmark::State &state)
{
    runAcknowledgements(state, false);
}
BENCHMARK(BM_AckChapterBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AckChapterDeletionBatch(benchmark::State &state)
{
    runAcknowledgements(state, true);
}
BENCHMARK(BM_AckChapterDeletionBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
