// Sync bookkeeping: the last sync usn, the first full pull and the feature flags.

#include "db_test_support.h"

#include "data/local/mapper/tb_feature_sync_state.h"
#include "data/local/mapper/tb_sync.h"
#include "test_env.h"
#include "virtual_time.h"

using dbtest::run;

TEST(TBSync, LastSyncUsnRowIsCreatedOnceAndUpdated)
{
    // The account set-up comes first in each test here, and no account is logged in, so the
    // mappers work without a login.
    dbtest::installAccount();
    auto time = testenv::VirtualTime::install();
    const TBSync sync(dbtest::unscoped());
    // Reading also creates the row when none exists, with usn 0. The second read must find that
    // row instead of adding another, which the total of 1 confirms.
    EXPECT_EQ(run(sync.findLastSyncUsn()), 0);
    EXPECT_EQ(run(sync.findLastSyncUsn()), 0);
    EXPECT_EQ(run(sync.getTotalRow()), 1);
    run(sync.updateSyncUsn(250));
    EXPECT_EQ(run(sync.findLastSyncUsn()), 250);
    const auto rows = run(sync.rawQuery(QStringLiteral("SELECT createdAt, updatedAt FROM book_sync")));
    ASSERT_EQ(rows.size(), 1u);
    // Updating the usn stamps updatedAt from the virtual clock and leaves createdAt null, so the
    // time can be compared exactly.
    EXPECT_TRUE(rows[0].value(0).isNull());
    EXPECT_EQ(rows[0].value(1).toInt64(), time->nowMs());
}

TEST(TBSync, InitialPullStartsFromTheLowestStoredUsnAndResumes)
{
    dbtest::installAccount();
    const TBSync sync(dbtest::unscoped());
    // No positive usn anywhere: the service's usn.
    EXPECT_EQ(run(sync.prepareInitialPull(500)), 500);
    // Completing the pull clears the stored start. Without this step the next prepare would resume
    // from 500 and never look at the rows inserted below.
    run(sync.completeInitialPull());

    run(sync.rawInsert(QStringLiteral("INSERT INTO book(id, name, usn) VALUES ('b', 'n', 300)")));
    run(sync.rawInsert(QStringLiteral("INSERT INTO book_chapter(id, bookId, title, usn) VALUES ('c', 'b', 't', 0)")));
    run(sync.rawInsert(QStringLiteral("INSERT INTO memo_note(id, usn) VALUES ('m', 120)")));
    // A volume's usn stored as text still counts as a number.
    run(sync.rawInsert(QStringLiteral("INSERT INTO book_volume(id, bookId, title, usn) VALUES ('v', 'b', 't', '80')")));
    // The candidates are 300, 0, 120 and '80'. The 0 is skipped because it is not positive, and 80
    // is the lowest of the rest and below the service's 500. Compared as text, '80' would sort
    // after '120'.
    EXPECT_EQ(run(sync.prepareInitialPull(500)), 80);
    // An interrupted pull resumes from the stored usn, whatever the service says now.
    EXPECT_EQ(run(sync.prepareInitialPull(900)), 80);
    run(sync.completeInitialPull());
    run(sync.rawDelete(QStringLiteral("DELETE FROM book_volume")));
    // With the volume gone the lowest stored usn is 120, and the following call keeps it although
    // the service now says 50.
    EXPECT_EQ(run(sync.prepareInitialPull(900)), 120);
    EXPECT_EQ(run(sync.prepareInitialPull(50)), 120);
    run(sync.completeInitialPull());
    // Once nothing is left to resume, the service's 50 wins because it is below the lowest local
    // usn, 120.
    EXPECT_EQ(run(sync.prepareInitialPull(50)), 50);
}

TEST(TBFeatureSyncState, InitialisedOnlyWhenStoredAsOne)
{
    dbtest::installAccount();
    const TBFeatureSyncState state(dbtest::unscoped());
    EXPECT_FALSE(run(state.isInitialized(QStringLiteral("memo"))));
    // This creates the row that the updates in the loop need; without it they would change
    // nothing.
    run(state.markInitialized(QStringLiteral("memo")));
    EXPECT_TRUE(run(state.isInitialized(QStringLiteral("memo"))));
    // These are SQL literals put into the statement as they stand, so the quotes make yes a text
    // value while NULL is a real null.
    for (const char *stored : {"0", "NULL", "'yes'", "2"}) {
        run(state.rawUpdate(QStringLiteral("UPDATE feature_sync_state SET initialized=%1 WHERE feature='memo'")
                                .arg(QString::fromUtf8(stored))));
        EXPECT_FALSE(run(state.isInitialized(QStringLiteral("memo")))) << stored;
    }
}

TEST(TBSync, FinalBookkeepingInOneTransactionIsAllOrNothing)
{
    dbtest::installAccount();
    // A failure after some of the steps leaves none of them stored.
    const bool committed = run(TBBase::runTransaction([](WriterTransaction txn) -> QCoro::Task<void> {
        const TBSync sync(txn);
        const TBFeatureSyncState features(txn);
        auto a = sync.updateSyncUsn(777);
        co_await a;
        auto b = features.markInitialized(QStringLiteral("character"));
        co_await b;
        // Both writes have finished by now, so only a rollback can remove them. The exception does
        // not reach the caller: runTransaction turns it into false.
        throw std::runtime_error("网络中断");
    }, {.session = dbtest::unscoped()}));
    EXPECT_FALSE(committed);
    EXPECT_EQ(run(TBSync(dbtest::unscoped()).findLastSyncUsn()), 0);
    EXPECT_FALSE(run(TBFeatureSyncState(dbtest::unscoped()).isInitialized(QStringLiteral("character"))));
    // The same usn written by a body that ends normally is kept, which shows that the throw above
    // was what discarded it.
    EXPECT_TRUE(run(TBBase::runTransaction([](WriterTransaction txn) -> QCoro::Task<void> {
        const TBSync sync(txn);
        auto a = sync.updateSyncUsn(777);
        co_await a;
    }, {.session = dbtest::unscoped()})));
    EXPECT_EQ(run(TBSync(dbtest::unscoped()).findLastSyncUsn()), 777);
}
