// The database time of one content-visibility page, on a writer database that
// already holds 20,000 settings (books hidden across years of use) and a content
// sync cursor:
//   - applying a downloaded page of 100 settings (a third new, a third replacing
//     clean rows, a third meeting pending local changes), with the cursor saved and
//     the content cursor walked, in one transaction;
//   - acknowledging an uploaded page of 100 pending rows, in one transaction.
//
// Target: each under 20 ms, so a page never holds the database thread the editor
// saves on for longer than a frame or two. The requests themselves are not measured.
// The content sync's cursor sits just below each page, as its own pull leaves it, so
// the walk over the page's usns is part of the time. A last control gives the fixed
// cost of committing one small transaction on this machine.

#include "bench_support.h"
#include "core/sqlite/sql_value.h"
#include "data/local/mapper/tb_content_visibility.h"
#include "data/local/tb_base.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

constexpr int kStoredSettings = 20000;
constexpr int kPage = 100;

using bench::runTask;

void seedVisibility()
{
    static bool done = false;
    if (done) return;
    done = true;
    const bool ok = runTask(TBBase::runTransaction([](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const QString settings = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO content_visibility(targetType,targetId,hidden,usn,updatedAt,expunged,dirty,localRevision) "
            "SELECT 'book',printf('book%05d',i),i%2,i+1,1700000000000,0,0,1 FROM n");
        co_await db.rawInsert(settings, core::sqlArgs(kStoredSettings - 1));
        co_await db.rawInsert(QStringLiteral("INSERT INTO book_sync(lastSyncUsn) VALUES(?)"),
                              core::sqlArgs(kStoredSettings));
    }, {.session = WriterSession::capture()}));
    if (!ok) throw std::runtime_error("seeding failed");
}

// Page `round` of cloud settings, above every usn stored so far.
QList<ContentVisibilityEntity> cloudPage(qint64 round)
{
    QList<ContentVisibilityEntity> page;
    const qint64 base = kStoredSettings + round * kPage;
    for (int i = 0; i < kPage; ++i) {
        ContentVisibilityEntity e;
        e.targetType = QStringLiteral("book");
        // Ids of new settings, of stored clean rows and of rows made pending below.
        e.targetId = i % 3 == 0 ? QStringLiteral("new%1_%2").arg(round).arg(i)
                                : QStringLiteral("book%1").arg((round * kPage + i) % kStoredSettings, 5, 10, QLatin1Char('0'));
        e.hidden = (round + i) % 2;
        e.usn = base + i + 1;
        e.updatedAt = 1700000000000 + e.usn;
        page.append(e);
    }
    return page;
}

// The content sync has reached the usn just below the page, as its own pull would
// have left it: only the page's settings lie above the content cursor.
void contentCursorBelow(const QList<ContentVisibilityEntity> &page)
{
    const TBBase db(WriterSession::capture());
    runTask(db.rawUpdate(QStringLiteral("UPDATE book_sync SET lastSyncUsn=?"), core::sqlArgs(page.first().usn - 1)));
}

void makePending(const QList<ContentVisibilityEntity> &rows)
{
    const bool ok = runTask(TBBase::runTransaction([&rows](WriterTransaction txn) -> QCoro::Task<void> {
        const TBContentVisibility mapper(txn);
        for (const ContentVisibilityEntity &row : rows)
            if (!row.targetId.startsWith(QStringLiteral("new")))
                co_await mapper.setHidden(row.targetType, row.targetId, row.hidden == 0);
    }, {.session = WriterSession::capture()}));
    if (!ok) throw std::runtime_error("pending rows failed");
}

// Rounds go on across the benchmark's runs, so no page is ever applied twice.
qint64 &visibilityBenchRound()
{
    static qint64 round = 0;
    return round;
}

void BM_ApplyDownloadPage(benchmark::State &state)
{
    seedVisibility();
    for (auto _ : state) {
        state.PauseTiming();
        const QList<ContentVisibilityEntity> page = cloudPage(++visibilityBenchRound());
        makePending(page.mid(0, kPage / 3));
        contentCursorBelow(page);
        state.ResumeTiming();
        const bool ok = runTask(TBBase::runTransaction([&page](WriterTransaction txn) -> QCoro::Task<void> {
            const TBContentVisibility mapper(txn);
            co_await mapper.applyCloudPage(page);
            co_await mapper.saveCursor(page.last().usn, false);
            co_await mapper.advanceContentSyncUsn();
        }, {.session = WriterSession::capture()}));
        if (!ok) state.SkipWithError("the page did not commit");
    }
}
BENCHMARK(BM_ApplyDownloadPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AcknowledgeUploadPage(benchmark::State &state)
{
    seedVisibility();
    for (auto _ : state) {
        state.PauseTiming();
        QList<ContentVisibilityEntity> page = cloudPage(++visibilityBenchRound());
        for (ContentVisibilityEntity &e : page)
            if (e.targetId.startsWith(QStringLiteral("new"))) e.targetId.replace(QStringLiteral("new"), QStringLiteral("up"));
        // Every row of the page pending, as the upload read them.
        const bool seeded = runTask(TBBase::runTransaction([&page](WriterTransaction txn) -> QCoro::Task<void> {
            const TBContentVisibility mapper(txn);
            for (const ContentVisibilityEntity &row : page) co_await mapper.setHidden(row.targetType, row.targetId, true);
        }, {.session = WriterSession::capture()}));
        QList<ContentVisibilityEntity> sent = runTask(TBContentVisibility(WriterSession::capture()).pending(false));
        if (!seeded || sent.size() != kPage) {
            state.SkipWithError("the pending rows are not as planned");
            break;
        }
        contentCursorBelow(page);
        QList<ContentVisibilityReceipt> receipts;
        for (qsizetype i = 0; i < sent.size(); ++i) {
            ContentVisibilityEntity answer = sent[i];
            answer.usn = page[i].usn;
            receipts.append({sent[i], answer, QStringLiteral("ok")});
        }
        state.ResumeTiming();
        const bool ok = runTask(TBBase::runTransaction([&receipts](WriterTransaction txn) -> QCoro::Task<void> {
            const TBContentVisibility mapper(txn);
            co_await mapper.acknowledgePage(receipts);
            co_await mapper.advanceContentSyncUsn();
        }, {.session = WriterSession::capture()}));
        if (!ok) state.SkipWithError("the acknowledgement did not commit");
    }
}
BENCHMARK(BM_AcknowledgeUploadPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Control: one transaction that changes one setting, for the fixed cost of a commit
// (its sync to disk) on this machine.
void BM_OneSettingTransaction(benchmark::State &state)
{
    seedVisibility();
    qint64 n = 0;
    for (auto _ : state) {
        const bool ok = runTask(TBBase::runTransaction([&n](WriterTransaction txn) -> QCoro::Task<void> {
            const TBContentVisibility mapper(txn);
            co_await mapper.saveCursor(++n, false);
        }, {.session = WriterSession::capture()}));
        if (!ok) state.SkipWithError("the transaction did not commit");
    }
}
BENCHMARK(BM_OneSettingTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
