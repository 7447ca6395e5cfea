// The local work of the book push and of a conflict decision, on a real database file.
//
// BM_AckBookPush: the service acknowledged 1,000 dirty books (a large bookshelf after
// a long offline stretch); every row is re-read, compared with what was sent and
// written back, 50 rows at a time, in one transaction. Target: under 250 ms.
//
// BM_KeepLocalForAllConflicts: 200 chapters of 3,000 characters are in conflict and the
// author keeps the local text of all of them: the chapters are read, each is re-read
// and written inside one transaction, the 200 cloud copies are dropped. Target: under
// 250 ms. (The follow-up sync finds nobody logged in and stops at once.)
//
// BM_CommitControl: one transaction that changes one book: what a commit costs here.

#include "bench_support.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_chapter_conflict.h"
#include "data/sync/sync_engine_neighbours.h"
#include "data/sync/sync_push_groups_books.h"
#include "data/sync/sync_util.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

constexpr int kBooks = 1000;
constexpr int kConflicts = 200;
constexpr int kChapterChars = 3000;

using bench::runTask;

// Nobody logged in, nothing to flush: the engine's neighbours without the account.
class PushBooksBenchNeighbours final : public SyncEngineNeighbours {
public:
    bool isLogin() const override { return false; }
    std::optional<qint64> userId() const override { return std::nullopt; }
    qint64 sessionGeneration() const override { return 1; }
    bool isSessionReady() const override { return true; }
    bool isAccountDataReady() const override { return true; }
    bool canSyncAccountData() const override { return false; }
    QCoro::Task<void> flushPendingSaves() override { co_return; }
    void startContentVisibilitySync() override {}
    QCoro::Task<ContentVisibilityRunOutcome> runContentVisibilitySync(bool) override
    {
        co_return ContentVisibilityRunOutcome{true, {}};
    }
};


void seedBooks()
{
    static bool done = false;
    if (done) return;
    done = true;
    bench::runSql(QStringLiteral(
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                          "INSERT INTO book(id,groupId,recentChapterId,cover,coverPreset,mindMapMarkerJson,name,author,"
                          "tag,quickInput,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                          "SELECT printf('book%05d',i), '', '', printf('sorv/covers/%d',i), 'book_cover_01', '', "
                          "printf('第%d本书',i), '作者', '简介', '', i, i+1, 1, 0, 1700000000000, 1700000000000, 0 "
                          "FROM n"),
                      core::sqlArgs(kBooks - 1));
}

void BM_AckBookPush(benchmark::State &state)
{
    seedBooks();
    const SyncPushKind kind = SyncPushGroupsBooks::bookKind(nullptr);
    qint64 usn = 100000;
    for (auto _ : state) {
        state.PauseTiming();
        bench::runSql(QStringLiteral("UPDATE book SET dirty=1"));
        BookListFilter dirty;
        dirty.isDirty = true;
        const QList<BookEntityPtr> books = runTask(TBBook(WriterSession::capture()).findBookList(dirty));
        QList<core::Json> payloads;
        core::Json acks = core::Json::object();
        for (const BookEntityPtr &book : books) {
            core::Json payload = book->toJson();
            payload["userId"] = 7;
            acks[book->id.value().toStdString()] = ++usn;
            payloads.append(std::move(payload));
        }
        if (payloads.size() != kBooks) state.SkipWithError("the books are not there");
        state.ResumeTiming();
        const bool ok = runTask(kind.acknowledge(payloads, acks, WriterSession::capture()));
        if (!ok) state.SkipWithError("the acknowledgement did not commit");
    }
}
BENCHMARK(BM_AckBookPush)->Unit(benchmark::kMillisecond)->UseRealTime();

void seedConflicts()
{
    bench::runSql(QStringLiteral("DELETE FROM book_chapter"));
    bench::runSql(QStringLiteral("DELETE FROM book_chapter_conflict"));
    for (const char *table : {"book_chapter", "book_chapter_conflict"}) {
        const bool local = QLatin1String(table) == QLatin1String("book_chapter");
        bench::runSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                                         "INSERT INTO %1(id,bookId,volumeId,title,content,lastInputPosition,wordCount,"
                                         "type,sort,usn,conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
                                         "SELECT printf('chap%05d',i), 'book00000', '', printf('第%d章',i), "
                                         "replace(hex(zeroblob(?)),'00',?), -1, ?, 0, i, 9, ?, ?, 0, 1700000000000, "
                                         "1700000000000, 0 FROM n")
                              .arg(QLatin1String(table)),
                          core::sqlArgs(kConflicts - 1, kChapterChars, local ? QStringLiteral("本") : QStringLiteral("云"),
                                        kChapterChars, local ? 1 : 0, local ? 1 : 0));
    }
}

void BM_KeepLocalForAllConflicts(benchmark::State &state)
{
    SyncUtil::installNeighbours(std::make_shared<PushBooksBenchNeighbours>());
    for (auto _ : state) {
        state.PauseTiming();
        seedConflicts();
        state.ResumeTiming();
        const ChapterConflictResolutionResult result = runTask(ChapterConflictResolutionUtil::_resolve(true));
        if (result.status != ChapterConflictResolutionStatus::resolved) state.SkipWithError("not resolved");
    }
}
BENCHMARK(BM_KeepLocalForAllConflicts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CommitControl(benchmark::State &state)
{
    seedBooks();
    qint64 usn = 900000;
    for (auto _ : state) {
        bench::runSql(QStringLiteral("UPDATE book SET usn=?, dirty=0 WHERE id='book00000'"), core::sqlArgs(++usn));
    }
}
BENCHMARK(BM_CommitControl)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
