// The check that runs every second: guest content while logged out, unsynced and
// conflicted data of the logged-in user, on real database files and virtual time.

#include "sync_state_support.h"

#include "data/local/local_data_progress.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_sync.h"
#include "event/app_events.h"

using synctest::EventCounter;
using synctest::SyncStateTest;

namespace {

// Both helpers write to the database of whoever is logged in at that moment, so a test calls login
// or logout first to choose where the rows land.
class LocalDataCheck : public SyncStateTest {
protected:
    // In the current database: a book waiting for upload, with a chapter in conflict.
    void seedUnsyncedBookWithConflict()
    {
        exec(QStringLiteral("INSERT INTO book(id, name, dirty) VALUES('b1', '书', 1)"));
        exec(QStringLiteral("INSERT INTO book_chapter(id, bookId, title, conflict) VALUES('c1', 'b1', '章', 1)"));
    }

    // Goes through TBBook instead of raw SQL. The id is built from the name, so two calls with one
    // name would ask for the same id twice.
    void createBook(const QString &name)
    {
        BookEntity book;
        book.id = QStringLiteral("book-") + name;
        book.name = name;
        testenv::await(TBBook(WriterSession::capture()).createBook(book));
    }
};

} // namespace

// Follows one value through a check, a login, the session event and a logout. hasGuestContent() is
// what callers see and guestContent() what the engine stored; the two can differ between a login
// and its event.
TEST_F(LocalDataCheck, GuestContentTurnsOnWithinATickOfTheFirstBookAndALoginClearsItAtOnce)
{
    EventCounter<GuestContentChangedEvent> changes;
    // The bare call creates the engine before the clock moves. Without it the first tick() would
    // advance time with no check there to start.
    engine();
    tick();
    EXPECT_FALSE(engine().hasGuestContent());
    EXPECT_EQ(engine().guestContentSession(), neighbours->sessionGeneration());

    createBook(QStringLiteral("长安十二时辰"));
    EXPECT_FALSE(engine().hasGuestContent());
    tick();
    EXPECT_TRUE(engine().hasGuestContent());
    EXPECT_EQ(changes.count(), 1);
    tick();
    tick();
    EXPECT_EQ(changes.count(), 1) << "an unchanged value is announced once";

    // A login hides it at once, before any check, and the session change clears it.
    neighbours->account->login(7, QStringLiteral("token-7"));
    // The account was switched directly and not through the fixture's login(), which would also
    // fire the event and leave no moment to look in between.
    EXPECT_FALSE(engine().hasGuestContent());
    eventBus.fire(AccountSessionChangedEvent(neighbours->sessionGeneration()));
    deliver();
    EXPECT_FALSE(engine().guestContent());
    EXPECT_EQ(changes.count(), 2);

    // Back to the guest: the stored value belongs to an older generation until the
    // next check has looked again.
    logout();
    EXPECT_FALSE(engine().hasGuestContent());
    tick();
    EXPECT_TRUE(engine().hasGuestContent());
}

// Each case empties both tables and adds at most one row, so the result rests on that row alone. A
// deletedAt other than 0 takes a row out of the count, and so does expunged 1.
TEST_F(LocalDataCheck, GuestContentCountsOnlyLiveBooksAndMemos)
{
    struct Case {
        const char *name;
        const char *rows;
        bool expected;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"live book", "INSERT INTO book(id, name, deletedAt, expunged) VALUES('b1', '书', 0, 0)", true},
        {"book in the trash", "INSERT INTO book(id, name, deletedAt, expunged) VALUES('b1', '书', 1767574800000, 0)",
         false},
        {"erased book", "INSERT INTO book(id, name, deletedAt, expunged) VALUES('b1', '书', 0, 1)", false},
        {"live memo", "INSERT INTO memo_note(id, title, deletedAt, expunged) VALUES('m1', '备忘', 0, 0)", true},
        {"memo in the trash", "INSERT INTO memo_note(id, title, deletedAt, expunged) VALUES('m1', '备忘', 5, 0)", false},
    };
    engine();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM book"));
        exec(QStringLiteral("DELETE FROM memo_note"));
        if (*c.rows) exec(QString::fromUtf8(c.rows));
        tick();
        EXPECT_EQ(engine().hasGuestContent(), c.expected);
    }
}

// The readiness flags are asked at each read, so a switch shows at once without a tick. A raised
// generation needs a new check, because the stored value was found under the older one.
TEST_F(LocalDataCheck, GuestContentNeedsAReadySessionInTheCurrentGeneration)
{
    createBook(QStringLiteral("书"));
    engine();
    tick();
    ASSERT_TRUE(engine().hasGuestContent());
    neighbours->accountDataReady = false;
    EXPECT_FALSE(engine().hasGuestContent());
    neighbours->accountDataReady = true;
    neighbours->sessionReady = false;
    EXPECT_FALSE(engine().hasGuestContent());
    neighbours->sessionReady = true;
    neighbours->account->raiseGeneration();
    EXPECT_FALSE(engine().hasGuestContent());
    tick();
    EXPECT_TRUE(engine().hasGuestContent());
}

// Walks TBSync::syncedTables(), so a table added there is tested here as well. One dirty row turns
// the flag on and clearing it turns the flag off, two events per table: after the third table the
// count must be 6.
TEST_F(LocalDataCheck, DirtyFollowsEverySyncedTableAndPendingVisibilityOncePerChange)
{
    login(1);
    EventCounter<DirtyDataUpdateEvent> dirtyEvents;
    engine();
    tick();
    EXPECT_FALSE(engine().isExistsDirty());
    EXPECT_EQ(dirtyEvents.count(), 0);

    int expectedEvents = 0;
    for (const QString &table : TBSync::syncedTables()) {
        SCOPED_TRACE(table.toStdString());
        exec(QStringLiteral("INSERT INTO %1(id, dirty) VALUES('row-1', 1)").arg(table));
        tick();
        EXPECT_TRUE(engine().isExistsDirty());
        tick();
        exec(QStringLiteral("UPDATE %1 SET dirty=0").arg(table));
        tick();
        EXPECT_FALSE(engine().isExistsDirty());
        expectedEvents += 2;
        EXPECT_EQ(dirtyEvents.count(), expectedEvents);
    }

    // A visibility change waiting for upload counts; one the service refused does not.
    exec(QStringLiteral("INSERT INTO content_visibility(targetType, targetId, hidden, dirty) VALUES('book', 'b1', 1, 2)"));
    tick();
    // Here 2 marks the refused change and 1, set below, the waiting one, so the flag must follow
    // the value 1 and not just any value other than 0.
    EXPECT_FALSE(engine().isExistsDirty());
    exec(QStringLiteral("UPDATE content_visibility SET dirty=1"));
    tick();
    EXPECT_TRUE(engine().isExistsDirty());
    EXPECT_EQ(dirtyEvents.count(), expectedEvents + 1);
}

// The chapter goes in with conflict 0, so it is the UPDATE that turns the flag on. Three ticks
// then see the same conflict and must announce it once.
TEST_F(LocalDataCheck, ConflictFollowsTheChapterTableAndFiresOncePerChange)
{
    login(1);
    EventCounter<ConflictDataUpdateEvent> conflictEvents;
    engine();
    exec(QStringLiteral("INSERT INTO book_chapter(id, bookId, title, conflict, dirty) VALUES('c1', 'b1', '第一章', 0, 0)"));
    tick();
    EXPECT_FALSE(engine().isExistsConflict());
    exec(QStringLiteral("UPDATE book_chapter SET conflict=1"));
    tick();
    tick();
    tick();
    EXPECT_TRUE(engine().isExistsConflict());
    EXPECT_EQ(conflictEvents.count(), 1);
    exec(QStringLiteral("UPDATE book_chapter SET conflict=0"));
    tick();
    EXPECT_FALSE(engine().isExistsConflict());
    EXPECT_EQ(conflictEvents.count(), 2);
}

// The rows are seeded while user 1 is logged in and lie in that user's database. After the logout
// the check finds none of them until the second login.
TEST_F(LocalDataCheck, ALoginBringsTheAccountsFlagsWithinATickAndALogoutClearsThem)
{
    login(1);
    seedUnsyncedBookWithConflict();
    logout();
    EventCounter<DirtyDataUpdateEvent> dirtyEvents;
    EventCounter<ConflictDataUpdateEvent> conflictEvents;
    engine();
    tick();
    EXPECT_FALSE(engine().isExistsDirty());

    login(1);
    tick();
    EXPECT_TRUE(engine().isExistsDirty());
    EXPECT_TRUE(engine().isExistsConflict());
    EXPECT_EQ(dirtyEvents.count(), 1);
    EXPECT_EQ(conflictEvents.count(), 1);

    logout();
    tick();
    EXPECT_FALSE(engine().isExistsDirty());
    EXPECT_FALSE(engine().isExistsConflict());
    EXPECT_EQ(dirtyEvents.count(), 2);
    EXPECT_EQ(conflictEvents.count(), 2);
}

// Puts a user switch between the start of a check and the return of its database results. If the
// result were stored without looking at the session again, user 1's rows would show up as user 2's
// state.
TEST_F(LocalDataCheck, AUserChangeWhileTheCheckWaitsStoresNothing)
{
    // User 1 has unsynced and conflicted data; user 2 has none.
    login(1);
    seedUnsyncedBookWithConflict();
    EventCounter<DirtyDataUpdateEvent> dirtyEvents;
    engine();

    // The check starts for user 1 and waits on its database; user 2 logs in meanwhile.
    vt->advance(SyncUtil::kLocalDataCheckIntervalMs);
    // Guards the test itself: had the check already ended, the switch would come too late to test
    // anything.
    ASSERT_TRUE(engine().isCheckingLocalData());
    // The account changes without its event, so the check has to notice the new session by itself.
    neighbours->account->login(2, QStringLiteral("token-2"));
    finishCheck();
    EXPECT_FALSE(engine().isExistsDirty());
    EXPECT_FALSE(engine().isExistsConflict());
    EXPECT_EQ(dirtyEvents.count(), 0);

    eventBus.fire(AccountSessionChangedEvent(neighbours->sessionGeneration()));
    tick();
    EXPECT_FALSE(engine().isExistsDirty());

    // The same check for user 1 again does store user 1's state.
    login(1);
    tick();
    EXPECT_TRUE(engine().isExistsDirty());
    EXPECT_EQ(dirtyEvents.count(), 1);
}

// The dirty book stays in the database throughout, so the block alone keeps the flag down. Lifting
// it lets the next tick find the book: a blocked check is put off, not lost.
TEST_F(LocalDataCheck, NothingIsCheckedUntilTheAccountsDataMayBeOpenedAndSynced)
{
    login(1);
    exec(QStringLiteral("INSERT INTO book(id, name, dirty) VALUES('b1', '书', 1)"));
    engine();
    struct Case {
        const char *name;
        std::function<void()> block;
        std::function<void()> unblock;
    };
    const Case cases[] = {
        {"account data not ready", [&] { neighbours->accountDataReady = false; },
         [&] { neighbours->accountDataReady = true; }},
        {"session not ready", [&] { neighbours->sessionReady = false; }, [&] { neighbours->sessionReady = true; }},
        {"local-data progress", [] { LocalDataProgress::setCurrent(LocalDataProgress::make(QStringLiteral("正在整理本机数据"), QStringLiteral("正在保存并检查游客数据库"))); },
         [] { LocalDataProgress::clear(); }},
        {"sync not allowed", [&] { neighbours->syncAllowed = false; }, [&] { neighbours->syncAllowed = true; }},
        {"guest merge running", [&] { neighbours->guestMergeRunning = true; },
         [&] { neighbours->guestMergeRunning = false; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.block();
        tick();
        EXPECT_FALSE(engine().isExistsDirty());
        c.unblock();
        tick();
        EXPECT_TRUE(engine().isExistsDirty());
        // Set back by hand, since the row is still dirty: otherwise the next case would start with
        // the flag up and its first expectation would fail.
        engine().setIsExistsDirty(false);
    }
}

// Renaming a table away makes the check fail while the dirty book is still there. The flag must
// not be set from half a result, and three failing ticks must leave one log line.
TEST_F(LocalDataCheck, AFailingCheckIsLoggedOnceAndTheNextTickTriesAgain)
{
    synctest::LogLines log;
    login(1);
    exec(QStringLiteral("INSERT INTO book(id, name, dirty) VALUES('b1', '书', 1)"));
    exec(QStringLiteral("ALTER TABLE content_visibility RENAME TO content_visibility_aside"));
    engine();
    tick();
    tick();
    tick();
    EXPECT_FALSE(engine().isExistsDirty());
    EXPECT_EQ(log.matching(QStringLiteral("检查本地同步状态失败: ")).size(), 1);

    exec(QStringLiteral("ALTER TABLE content_visibility_aside RENAME TO content_visibility"));
    tick();
    EXPECT_TRUE(engine().isExistsDirty());
}
