// What the author does with visibility, on the logged-in account's real database file:
// whether a target is visible now, hiding and unhiding with their toasts, the
// show-hidden switch, the retry of refused changes, and the menu items that offer them.

#include "visibility_screen_support.h"

#include "settled_sync_neighbours.h"

#include "data/local/content_visibility_preferences.h"
#include "data/sync/content_visibility_policy.h"
#include "data/sync/content_visibility_sync.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_util.h"
#include "utils/argument_error.h"
#include "utils/pending_save_util.h"
#include "widget/accessible_info.h"
#include "widget/visibility/content_visibility_actions.h"
#include "widget/visibility/content_visibility_marks.h"
#include "widget/visibility/content_visibility_menus.h"

#include "core/clock.h"

#include <QAbstractButton>
#include <QTest>

using visibilitytest::VisibilityScreenTest;
using Faults = fake::SyncStore;

namespace {

const QString kBook = QStringLiteral("book");
const QString kGroup = QStringLiteral("book_group");
const QString kMemo = QStringLiteral("memo_note");

// Adds to the screen fixture the helpers for acting on visibility and for reading menus and
// dialogs back from the dialog layer. One fixture object serves one test, so `startedRuns` begins
// empty each time.
class VisibilityActions : public VisibilityScreenTest {
protected:
    void TearDown() override
    {
        // Goes before the base teardown: the saves registered by tests capture locals of the test
        // body by reference, and those are gone by now, so nothing may call them any more.
        PendingSaveUtil::unregister(this);
        VisibilityScreenTest::TearDown();
    }

    bool visible(const QString &type, const QString &id)
    {
        // `run` drives the task to its end and hands back its result; an exception from the policy
        // comes out here too, which the unsupported-type check relies on.
        return run(ContentVisibilityPolicy::isVisible(type, id));
    }
    bool setHiddenThroughAction(const QString &type, const QStringList &ids, bool hidden)
    {
        const bool ok = run(ContentVisibilityActions::setHidden(type, ids, hidden));
        // Lets what the action queued be delivered before the caller looks at toasts or events.
        pump();
        return ok;
    }
    void trash(const QString &bookId)
    {
        // Sets the trash mark directly in the table, so no visibility row or event comes from it.
        // The book row itself stays.
        exec(QStringLiteral("UPDATE book SET deletedAt=5 WHERE id='%1'").arg(bookId));
    }
    qint64 rowCount() { return queryInt(QStringLiteral("SELECT COUNT(*) FROM content_visibility")); }
    // Toasts queue behind each other: waits until `message` is the one shown.
    bool toastShows(const QString &message)
    {
        // The wait may run out, so the text is compared once more below: on failure that prints
        // the toast actually shown instead of a bare false.
        const bool shown = pump([&] { return toastText() == message; });
        EXPECT_EQ(toastText(), message);
        return shown;
    }

    // The sync engine, quiet (no visibility sync of its own), recording the runs it is
    // asked to start.
    SyncUtil &quietEngine()
    {
        auto neighbours = std::make_shared<testenv::SettledSyncNeighbours>();
        neighbours->account->login(kUser, QStringLiteral("token-7"));
        SyncUtil::installNeighbours(neighbours);
        SyncUtil &engine = SyncUtil::instance();
        // Replaces the start of a run with a note of its trigger, so a test can count the
        // requested runs without one touching the rows it is checking.
        engine.setRunStarter([this](SyncTriggerSource trigger) { startedRuns << trigger; });
        return engine;
    }

    static QStringList titles(const QList<CustomPopoverMenuItem> &items)
    {
        QStringList out;
        for (const CustomPopoverMenuItem &item : items) out << item.title;
        return out;
    }
    // The rows of the open popover menus and their buttons, by their labels.
    static QList<QWidget *> shownRows()
    {
        // Recognises a row by its accessible role and a non-empty accessible name, not by its
        // widget class. Dialogs without content are skipped, and the result follows the order of
        // the open dialogs.
        QList<QWidget *> rows;
        for (const DialogHandle &h : DialogLayer::dialogs()) {
            if (!h.content()) continue;
            for (QWidget *w : h.content()->findChildren<QWidget *>())
                if (AccessibleInfo::role(w) == QAccessible::Button && !w->accessibleName().isEmpty()) rows << w;
        }
        return rows;
    }
    static QStringList shownRowTitles()
    {
        QStringList out;
        for (QWidget *w : shownRows()) out << w->accessibleName();
        return out;
    }
    // Searches the open dialogs for the first button with exactly this text and returns null if
    // there is none, so callers assert on it before clicking.
    static QAbstractButton *dialogButton(const QString &text)
    {
        for (const DialogHandle &h : DialogLayer::dialogs()) {
            if (!h.content()) continue;
            for (auto *button : h.content()->findChildren<QAbstractButton *>())
                if (button->text() == text) return button;
        }
        return nullptr;
    }

    QList<SyncTriggerSource> startedRuns;
};

} // namespace

TEST_F(VisibilityActions, WhatCountsAsVisibleUnderEachSwitch)
{
    // Each id names its situation: hidden by its own row, hidden through its group, in a hidden
    // group that was erased, erased itself, in the trash, or with a row that no longer counts.
    addGroup(QStringLiteral("g"));
    addGroup(QStringLiteral("hiddenGroup"));
    addGroup(QStringLiteral("erasedGroup"), true);
    addBook(QStringLiteral("plain"));
    addBook(QStringLiteral("own"));
    addBook(QStringLiteral("viaGroup"), QStringLiteral("hiddenGroup"));
    addBook(QStringLiteral("inErasedHiddenGroup"), QStringLiteral("erasedGroup"));
    addBook(QStringLiteral("erased"), QString(), true);
    addBook(QStringLiteral("trashed"));
    addBook(QStringLiteral("voidRow"));
    addMemo(QStringLiteral("note"));
    addMemo(QStringLiteral("hiddenNote"));
    trash(QStringLiteral("trashed"));
    setHidden(kBook, QStringLiteral("own"), true);
    setHidden(kGroup, QStringLiteral("hiddenGroup"), true);
    setHidden(kGroup, QStringLiteral("erasedGroup"), true);
    // A row exists but says not hidden, so the trashed book is judged on being in the trash alone;
    // the table expects it to stay visible.
    setHidden(kBook, QStringLiteral("trashed"), false);
    setHidden(kMemo, QStringLiteral("hiddenNote"), true);
    setHidden(kBook, QStringLiteral("voidRow"), true);
    // The row still has hidden=1, but an expunged row has no effect: the table expects "voidRow"
    // to be visible under both switches.
    exec(QStringLiteral("UPDATE content_visibility SET expunged=1 WHERE targetId='voidRow'"));

    // Showing hidden items brings back what is hidden, not what is gone. "viaGroup" has no row of
    // its own and is false, then true, because of its group; "erased" and "missing" are false both
    // times. "inErasedHiddenGroup" is true both times, since an erased group no longer hides its
    // books.
    const struct {
        const char *type;
        const char *id;
        bool hiddenOff; // visible with show-hidden off
        bool hiddenOn;  // visible with show-hidden on (books) / on (memos)
    } cases[] = {
        {"book", "plain", true, true},
        {"book", "own", false, true},
        {"book", "viaGroup", false, true},
        {"book", "inErasedHiddenGroup", true, true},
        {"book", "erased", false, false},
        {"book", "missing", false, false},
        {"book", "trashed", true, true},
        {"book", "voidRow", true, true},
        {"book_group", "g", true, true},
        {"book_group", "hiddenGroup", false, true},
        {"book_group", "erasedGroup", false, false},
        {"memo_note", "note", true, true},
        {"memo_note", "hiddenNote", false, true},
    };
    for (const bool on : {false, true}) {
        // The second argument picks the scope: false for books and groups, true for memos. Both
        // are set alike, so that one table serves all types.
        run(ContentVisibilityPreferences::setShowHidden(on, false));
        run(ContentVisibilityPreferences::setShowHidden(on, true));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.type) + " " + c.id + (on ? " shown" : " left out"));
            EXPECT_EQ(visible(QString::fromUtf8(c.type), QString::fromUtf8(c.id)), on ? c.hiddenOn : c.hiddenOff);
        }
    }

    // Each switch counts for its own scope only.
    run(ContentVisibilityPreferences::setShowHidden(false, false));
    // The loop ended with both switches on and only the books' one was turned off just above, so
    // the hidden memo still shows while the hidden book does not.
    EXPECT_TRUE(visible(kMemo, QStringLiteral("hiddenNote")));
    EXPECT_FALSE(visible(kBook, QStringLiteral("own")));

    try {
        visible(QStringLiteral("chapter"), QStringLiteral("c1"));
        // Reached only if the policy did not throw; without it a silent answer for an unknown type
        // would pass the test.
        ADD_FAILURE() << "an unsupported type must be refused";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("不支持的显隐类型"));
    }
}

TEST_F(VisibilityActions, AnIdTheSyncReplacedIsAskedUnderItsNewId)
{
    addBook(QStringLiteral("new"));
    EXPECT_FALSE(visible(kBook, QStringLiteral("old"))) << "no repair yet: the old id names no book";
    EXPECT_EQ(ContentVisibilityPolicy::resolveId(kBook, QStringLiteral("old")), QStringLiteral("old"));

    // Created only now, so the first two checks see the state before a repair has been published.
    SyncUtil &engine = quietEngine();
    SyncIdentityRepairResult::Replacements books;
    books.insert(QStringLiteral("old"), QStringLiteral("new"));
    // Publishes the map old -> new for books under the session captured here. From then on the
    // policy translates the id first and then judges the book it leads to.
    run(engine._publishIdentityRepair(SyncIdentityRepairResult({{QStringLiteral("book"), books}}),
                                      WriterSession::capture()));
    EXPECT_EQ(ContentVisibilityPolicy::resolveId(kBook, QStringLiteral("old")), QStringLiteral("new"));
    EXPECT_TRUE(visible(kBook, QStringLiteral("old")));
    // The row is written for the new id only; asking for "old" must find it through the
    // replacement.
    setHidden(kBook, QStringLiteral("new"), true);
    EXPECT_FALSE(visible(kBook, QStringLiteral("old")));
    EXPECT_EQ(ContentVisibilityPolicy::resolveId(kGroup, QStringLiteral("old")), QStringLiteral("old"))
        << "a group is repaired under its own kind";
}

TEST_F(VisibilityActions, HidingSkipsTrashedAndErasedItemsAndSaysWhatHappened)
{
    addBook(QStringLiteral("live"));
    addBook(QStringLiteral("binned"));
    addBook(QStringLiteral("binned2"));
    addBook(QStringLiteral("erased"), QString(), true);
    trash(QStringLiteral("binned"));
    trash(QStringLiteral("binned2"));

    // Three ids lead to one row: "binned" is in the trash and is skipped, and the second "live" is
    // a duplicate. One usable item is enough for the action to succeed.
    EXPECT_TRUE(setHiddenThroughAction(kBook, {QStringLiteral("live"), QStringLiteral("binned"), QStringLiteral("live")}, true));
    EXPECT_TRUE(toastShows(QStringLiteral("已隐藏")));
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(rowOf(kBook, QStringLiteral("live")).hidden, 1);
    EXPECT_EQ(visibilityEvents, QList<bool>{true}) << "lists and guards are told once";

    // Removes the earlier toast, so the next check cannot be met by an old message or held up
    // behind it.
    clearDialogs();
    // None of the three can be hidden, so the action returns false and names the reason instead of
    // reporting success; the row count stays at 1.
    EXPECT_FALSE(setHiddenThroughAction(kBook, {QStringLiteral("binned"), QStringLiteral("binned2"), QStringLiteral("erased")}, true));
    EXPECT_TRUE(toastShows(QStringLiteral("项目已删除或不可用")));
    EXPECT_EQ(rowCount(), 1);

    // A group in the trash is no group: only erased ones are skipped.
    addGroup(QStringLiteral("g"));
    clearDialogs();
    EXPECT_TRUE(setHiddenThroughAction(kGroup, {QStringLiteral("g")}, true));
    EXPECT_FALSE(visible(kGroup, QStringLiteral("g")));

    clearDialogs();
    // Unhiding goes through the same action with the flag turned round, and "live" counts as
    // visible again.
    EXPECT_TRUE(setHiddenThroughAction(kBook, {QStringLiteral("live")}, false));
    EXPECT_TRUE(toastShows(QStringLiteral("已取消隐藏")));
    EXPECT_TRUE(visible(kBook, QStringLiteral("live")));

    // Nothing to do, and an unknown type: nothing written, told as not saved.
    EXPECT_FALSE(setHiddenThroughAction(kBook, {}, true));
    clearDialogs();
    EXPECT_FALSE(setHiddenThroughAction(QStringLiteral("chapter"), {QStringLiteral("live")}, true));
    EXPECT_TRUE(toastShows(QStringLiteral("显隐设置未保存，请先同步后重试")));
    // Exactly one entry: the unknown type is logged as a failure, while the empty list before it
    // returned false without such an entry.
    EXPECT_EQ(log->matching(QStringLiteral("内容显隐设置失败：")).size(), 1);
}

TEST_F(VisibilityActions, EveryChangeIsPendingWithARaisedRevisionAndNoRefusal)
{
    addBook(QStringLiteral("b"));
    ASSERT_TRUE(setHiddenThroughAction(kBook, {QStringLiteral("b")}, true));
    ContentVisibilityEntity first = rowOf(kBook, QStringLiteral("b"));
    EXPECT_EQ(first.dirty, 1);
    EXPECT_EQ(first.localRevision, 1);

    // Puts the row into the state of a refused change: dirty=2 with an error text, as opposed to
    // dirty=1 for a change waiting to be sent.
    exec(QStringLiteral("UPDATE content_visibility SET dirty=2,syncError='forbidden'"));
    ASSERT_TRUE(setHiddenThroughAction(kBook, {QStringLiteral("b")}, false));
    const ContentVisibilityEntity second = rowOf(kBook, QStringLiteral("b"));
    EXPECT_EQ(second.hidden, 0);
    // The new change takes the row from refused (2) back to pending (1), and the revision goes
    // from 1 to 2, so this state can be told from the earlier one.
    EXPECT_EQ(second.dirty, 1);
    EXPECT_EQ(second.localRevision, 2);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM content_visibility WHERE syncError=''")), 1);
}

TEST_F(VisibilityActions, PendingTextIsSavedFirstAndAFailedSaveWritesNothing)
{
    addBook(QStringLiteral("b"));
    QStringList steps;
    bool failing = false;
    // Notes how many visibility rows exist at the moment of saving. "rows=0" therefore proves the
    // order: had the action written first, the text would read "rows=1".
    PendingSaveUtil::registerSave(this, [&]() -> QCoro::Task<> {
        steps << QStringLiteral("save rows=%1").arg(rowCount());
        if (failing) throw std::runtime_error("磁盘已满");
        co_return;
    });
    ASSERT_TRUE(setHiddenThroughAction(kBook, {QStringLiteral("b")}, true));
    EXPECT_EQ(steps, QStringList{QStringLiteral("save rows=0")}) << "the save comes before the write";

    failing = true;
    clearDialogs();
    // The save throws before the action reaches its write, so the row keeps hidden=1 and revision
    // 1 from the first call, and the user is told that nothing was saved.
    EXPECT_FALSE(setHiddenThroughAction(kBook, {QStringLiteral("b")}, false));
    EXPECT_EQ(rowOf(kBook, QStringLiteral("b")).hidden, 1);
    EXPECT_EQ(rowOf(kBook, QStringLiteral("b")).localRevision, 1);
    EXPECT_TRUE(toastShows(QStringLiteral("显隐设置未保存，请先同步后重试")));
}

TEST_F(VisibilityActions, LoggedOutNothingIsWrittenAndNothingSaid)
{
    addBook(QStringLiteral("b"));
    run(account->clear());
    // Lets the logout reach its listeners before the action is tried.
    deliver();
    clearDialogs();
    // Unlike the failures above, this one is silent: the action returns false and shows no toast.
    // Telling a guest to log in is left to the menu items, as the next test checks.
    EXPECT_FALSE(setHiddenThroughAction(kBook, {QStringLiteral("b")}, true));
    EXPECT_EQ(toastText(), QString());

    // The guest's database holds no visibility row either.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM content_visibility")), 0);
    // The switch does not flip for nobody.
    run(ContentVisibilityActions::toggleDisplay(false));
    EXPECT_FALSE(ContentVisibilityPreferences::showHidden(false));
}

// A guest sees "隐藏书籍" and "显示隐藏" like everyone: a tap tells them to log in
// instead of doing nothing without a word.
TEST_F(VisibilityActions, AGuestTappingAVisibilityEntryIsToldToLogIn)
{
    addBook(QStringLiteral("b"));
    run(account->clear());
    deliver();
    const QString login = QString::fromUtf8(ContentVisibilityMenus::kLoginFirst);
    // Covers the entries for a single book, for both display switches and for a batch, built after
    // the logout. Each item is tapped in turn, so a new entry in one of these menus is checked as
    // well.
    const QList<QList<CustomPopoverMenuItem>> menus = {
        ContentVisibilityMenus::target(false, QStringLiteral("b"), QString(), kBook),
        ContentVisibilityMenus::display(false),
        ContentVisibilityMenus::display(true),
        ContentVisibilityMenus::batch(kBook, {QStringLiteral("b")}),
    };
    for (const auto &menu : menus) {
        for (const CustomPopoverMenuItem &item : menu) {
            SCOPED_TRACE(item.title.toStdString());
            // All items give the same message, so the toast of the previous one has to go first;
            // otherwise it would satisfy the wait for this one.
            clearDialogs();
            item.onTap();
            EXPECT_TRUE(pump([&] { return toastText() == login; }));
        }
    }
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM content_visibility")), 0);
    EXPECT_FALSE(ContentVisibilityPreferences::showHidden(false));
}

TEST_F(VisibilityActions, TwoQuickShowHiddenSwitchesFlipOnce)
{
    // The first switch waits in its save; the second tap comes meanwhile.
    bool released = false;
    // Holds the save open until `released` is set, checking every 16 ms of scheduler time. This
    // keeps the first switch in progress for as long as the test needs.
    PendingSaveUtil::registerSave(this, [&]() -> QCoro::Task<> {
        while (!released) {
            QCoro::Task<> tick = core::Scheduler::instance().delay(16);
            co_await std::move(tick);
        }
    });
    bool firstDone = false;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine, so it is
    // kept in a named local that outlasts the suspended task.
    auto firstBody = [&firstDone]() -> QCoro::Task<> {
        QCoro::Task<> toggling = ContentVisibilityActions::toggleDisplay(false);
        co_await std::move(toggling);
        firstDone = true;
    };
    // The task is kept but not awaited: the test has to go on while the first switch is stuck in
    // its save.
    QCoro::Task<> first = firstBody();
    pump([] { return ContentVisibilityActions::isTogglingDisplay(); });
    EXPECT_TRUE(ContentVisibilityActions::isTogglingDisplay());
    // Must come back although the save is still blocked. A second switch that waited as well could
    // not finish, because `released` is set only on the next line.
    run(ContentVisibilityActions::toggleDisplay(false));
    released = true;
    ASSERT_TRUE(pump([&] { return firstDone; }));
    // The switch started off, so one flip leaves it on; had the second tap counted too, it would
    // be off again.
    EXPECT_TRUE(ContentVisibilityPreferences::showHidden(false));
    EXPECT_FALSE(ContentVisibilityActions::isTogglingDisplay());
    EXPECT_FALSE(ContentVisibilityPreferences::showHidden(true)) << "the memos' switch is its own";

    // A later tap flips it back; a failed save keeps it and says so.
    run(ContentVisibilityActions::toggleDisplay(false));
    // The blocking save is still registered here but returns at once, since `released` is already
    // true.
    EXPECT_FALSE(ContentVisibilityPreferences::showHidden(false));
    PendingSaveUtil::registerSave(this, []() -> QCoro::Task<> {
        throw std::runtime_error("磁盘已满");
        // Never reached, but it makes the lambda a coroutine, so the exception is carried by the
        // task instead of being thrown by the call itself.
        co_return;
    });
    clearDialogs();
    run(ContentVisibilityActions::toggleDisplay(true));
    pump();
    EXPECT_FALSE(ContentVisibilityPreferences::showHidden(true));
    EXPECT_TRUE(toastShows(QStringLiteral("内容尚未保存，请稍后重试")));
    EXPECT_EQ(log->matching(QStringLiteral("切换显隐失败：")).size(), 1);
}

TEST_F(VisibilityActions, RetryRequeuesRefusedRowsButKeepsAChangeMadeSinceTheyWereRead)
{
    quietEngine();
    for (const char *id : {"a", "b", "c"}) addBook(QString::fromUtf8(id));
    setHidden(kBook, QStringLiteral("a"), true);
    setHidden(kBook, QStringLiteral("b"), true);
    setHidden(kBook, QStringLiteral("c"), true);
    // Three rows in two states: "a" and "b" are refused, "c" is made clean by the next statement.
    // The read below must therefore return two rows.
    exec(QStringLiteral("UPDATE content_visibility SET dirty=2,syncError='conflict' WHERE targetId IN ('a','b')"));
    exec(QStringLiteral("UPDATE content_visibility SET dirty=0 WHERE targetId='c'"));

    // Read, then the author changes "b" before the rows are written again.
    const QList<ContentVisibilityEntity> read = run(TBContentVisibility(WriterSession::capture()).pending(true));
    ASSERT_EQ(read.size(), 2);
    // Raises "b" to revision 2 while `read` still holds it as it was, hidden and at revision 1.
    // Writing that copy back would undo the author's unhide.
    setHidden(kBook, QStringLiteral("b"), false);
    // Drops the events of the setup, so that the last check sees only the one sent by the requeue.
    visibilityEvents.clear();
    run(ContentVisibilityActions::_requeue(account->sessionGeneration(), read));
    deliver();

    const ContentVisibilityEntity a = rowOf(kBook, QStringLiteral("a"));
    EXPECT_EQ(a.hidden, 1);
    EXPECT_EQ(a.dirty, 1);
    // Requeuing counts as a new change, so the revision goes from 1 to 2 although the hidden flag
    // keeps its value.
    EXPECT_EQ(a.localRevision, 2);
    const ContentVisibilityEntity b = rowOf(kBook, QStringLiteral("b"));
    EXPECT_EQ(b.hidden, 0) << "the newer change stays";
    // The 2 comes from the author's own change; a requeue of this row as well would have made it
    // 3.
    EXPECT_EQ(b.localRevision, 2);
    EXPECT_EQ(rowOf(kBook, QStringLiteral("c")).dirty, 0) << "a clean row was never read";
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM content_visibility WHERE syncError<>''")), 0);
    // One run for the whole retry, not one per row, and marked as asked for by the user.
    EXPECT_EQ(startedRuns, QList<SyncTriggerSource>{SyncTriggerSource::manual});
    EXPECT_EQ(visibilityEvents, QList<bool>{true});
}

TEST_F(VisibilityActions, RetryAsksFirstAndRunsOnlyOnConfirmation)
{
    quietEngine();
    addBook(QStringLiteral("a"));
    setHidden(kBook, QStringLiteral("a"), true);
    exec(QStringLiteral("UPDATE content_visibility SET dirty=2,syncError='forbidden'"));

    // Only opens the question. The rest depends on a button, so the test pumps events instead of
    // waiting for a result.
    ContentVisibilityActions::retry();
    pump();
    ASSERT_TRUE(DialogLayer::isShowing(QStringLiteral("content-visibility-retry")));
    ASSERT_TRUE(dialogButton(QStringLiteral("取消")));
    QTest::mouseClick(dialogButton(QStringLiteral("取消")), Qt::LeftButton);
    pump();
    EXPECT_FALSE(DialogLayer::isShowing(QStringLiteral("content-visibility-retry")));
    // Cancelling leaves the row refused, and no run is requested.
    EXPECT_EQ(rowOf(kBook, QStringLiteral("a")).dirty, 2);
    EXPECT_TRUE(startedRuns.isEmpty());

    ContentVisibilityActions::retry();
    pump();
    ASSERT_TRUE(dialogButton(QStringLiteral("确定")));
    QTest::mouseClick(dialogButton(QStringLiteral("确定")), Qt::LeftButton);
    // The run is requested after the rows have been written again, so waiting for it also makes
    // the dirty check below reliable.
    ASSERT_TRUE(pump([&] { return !startedRuns.isEmpty(); }));
    EXPECT_EQ(rowOf(kBook, QStringLiteral("a")).dirty, 1);
    EXPECT_EQ(startedRuns, QList<SyncTriggerSource>{SyncTriggerSource::manual});

    // Confirmed after an account switch: nothing happens in the new session.
    exec(QStringLiteral("UPDATE content_visibility SET dirty=2,syncError='forbidden'"));
    // The session is noted before the account switch, as a dialog opened under the old account
    // would have done. Confirming with that outdated number must do nothing.
    const qint64 before = account->sessionGeneration();
    switchTo(8);
    run(ContentVisibilityActions::_retryConfirmed(before));
    // Still the single run from the confirmed retry above.
    EXPECT_EQ(startedRuns.size(), 1);
}

TEST_F(VisibilityActions, TheItemMenuOffersTheRightFirstEntryAndRetryOnlyAfterARefusal)
{
    // The item's own state decides first: a hidden book offers to unhide whether or not its group
    // hides it too. Inheritance matters only for a book that is not hidden itself, which can then
    // be hidden on its own as well.
    const struct {
        bool hidden;
        const char *type;
        bool inherited;
        const char *first;
    } cases[] = {
        {true, "book", false, "取消隐藏"},   {true, "book", true, "取消隐藏"},
        {false, "book", true, "单独隐藏"},   {false, "book", false, "隐藏书籍"},
        {false, "book_group", false, "隐藏分组"}, {true, "book_group", false, "取消隐藏"},
        {false, "memo_note", false, "隐藏条目"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.hidden ? " hidden" : "") + (c.inherited ? " inherited" : ""));
        const auto plain = ContentVisibilityMenus::target(c.hidden, QStringLiteral("x"), QString(),
                                                          QString::fromUtf8(c.type), c.inherited);
        EXPECT_EQ(titles(plain), QStringList{QString::fromUtf8(c.first)});
        // Same item, but now with a sync error: the first entry stays as it was and the retry is
        // added after it.
        const auto refused = ContentVisibilityMenus::target(c.hidden, QStringLiteral("x"), QStringLiteral("conflict"),
                                                            QString::fromUtf8(c.type), c.inherited);
        EXPECT_EQ(titles(refused), (QStringList{QString::fromUtf8(c.first), QStringLiteral("重试显隐")}));
    }
    const auto batch = ContentVisibilityMenus::batch(kBook, {QStringLiteral("a")});
    EXPECT_EQ(titles(batch), (QStringList{QStringLiteral("隐藏所选"), QStringLiteral("取消隐藏")}));
}

TEST_F(VisibilityActions, UnhidingABookStillHiddenByItsGroupSaysSo)
{
    addGroup(QStringLiteral("g"));
    addBook(QStringLiteral("b"), QStringLiteral("g"));
    setHidden(kGroup, QStringLiteral("g"), true);
    // The book is now hidden twice, by its own row and by its group, so removing one of the two
    // does not bring it back.
    setHidden(kBook, QStringLiteral("b"), true);

    // The last argument tells the menu that the group hides the book as well; it leads to the
    // longer toast when the item is tapped.
    const auto items = ContentVisibilityMenus::target(true, QStringLiteral("b"), QString(), kBook, true);
    ASSERT_FALSE(items.isEmpty());
    items.first().onTap();
    ASSERT_TRUE(pump([] { return toastText() == QStringLiteral("已取消单本隐藏，仍随分组隐藏"); }));
    // The book's own row was really changed, even though the book stays out of sight.
    EXPECT_EQ(rowOf(kBook, QStringLiteral("b")).hidden, 0);
    EXPECT_FALSE(visible(kBook, QStringLiteral("b"))) << "the book stays out of the list with its group";

    // A plain unhide of a book whose group is not hidden says only that.
    addBook(QStringLiteral("free"));
    setHidden(kBook, QStringLiteral("free"), true);
    clearDialogs();
    ContentVisibilityMenus::target(true, QStringLiteral("free"), QString(), kBook, false).first().onTap();
    ASSERT_TRUE(pump([] { return toastText() == QStringLiteral("已取消隐藏"); }));
    EXPECT_TRUE(visible(kBook, QStringLiteral("free")));
}

TEST_F(VisibilityActions, TheDisplayMenuFollowsTheSwitchAndOffersRetryWhileChangesAreBlocked)
{
    auto menu = ContentVisibilityMenus::display(false);
    ASSERT_EQ(titles(menu), QStringList{QStringLiteral("显示隐藏")});
    EXPECT_EQ(menu.first().icon, QStringLiteral("assets/svgs/eye_close.svg"));
    EXPECT_EQ(menu.first().toggled, std::optional<bool>(false));

    // The tap starts the work without waiting for it, so the test pumps until the preference has
    // changed.
    menu.first().onTap();
    ASSERT_TRUE(pump([] { return ContentVisibilityPreferences::showHidden(false); }));
    // Built again, because the items carry the icon and the toggle state from the moment they were
    // made.
    menu = ContentVisibilityMenus::display(false);
    EXPECT_EQ(menu.first().icon, QStringLiteral("assets/svgs/eye_open.svg"));
    EXPECT_EQ(menu.first().toggled, std::optional<bool>(true));
    // The memos' menu reads its own switch, which the tap on the books' entry left off.
    EXPECT_EQ(ContentVisibilityMenus::display(true).first().toggled, std::optional<bool>(false));

    // A sync that leaves a refused change blocks it: retry is offered.
    addBook(QStringLiteral("refused"));
    setHidden(kBook, QStringLiteral("refused"), true);
    // Makes the fake server refuse this one target, so the sync that follows leaves a real refused
    // change instead of one written by SQL.
    store->setTarget(kUser, kBook, QStringLiteral("refused"), Faults::Target::forbidden);
    sync(true);
    ASSERT_TRUE(ContentVisibilitySync::hasBlockedChanges());
    EXPECT_EQ(titles(ContentVisibilityMenus::display(false)),
              (QStringList{QStringLiteral("显示隐藏"), QStringLiteral("重试显隐")}));
    // The refused change belongs to a book, yet the memo menu offers the retry too: blocked
    // changes are not split by scope here.
    EXPECT_EQ(titles(ContentVisibilityMenus::display(true)),
              (QStringList{QStringLiteral("显示隐藏"), QStringLiteral("重试显隐")}));
}

TEST_F(VisibilityActions, TheBatchButtonReactsOnlyWithASelection)
{
    addBook(QStringLiteral("a"));
    addBook(QStringLiteral("b"));
    auto *page = new QWidget;
    host->setPage(page);
    auto *button = new ContentVisibilityBatchButton(kBook, {}, page);
    // The page has no layout, so the button is given its place and size by hand; without a proper
    // area the simulated clicks would have nothing to hit.
    button->setGeometry(400, 60, button->sizeHint().width(), button->sizeHint().height());
    button->show();
    pump();
    EXPECT_FALSE(button->isActive());
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    // Clicked although inactive: the missing menu must come from the button itself and not merely
    // from the look of its cursor.
    QTest::mouseClick(button, Qt::LeftButton);
    pump();
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty()) << "nothing selected: no menu";

    // Setting the ids is enough to activate the existing button; the cursor changes at once, with
    // no event processing in between.
    button->setSelectedIds({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(button, Qt::LeftButton);
    pump();
    EXPECT_EQ(shownRowTitles(), (QStringList{QStringLiteral("隐藏所选"), QStringLiteral("取消隐藏")}));
    // The first row is the one that hides, as the titles just checked confirm.
    QWidget *hideRow = shownRows().first();
    QTest::mouseClick(hideRow, Qt::LeftButton);
    // The action runs on after the click, so the test waits for the row of the last selected id
    // before it reads both.
    ASSERT_TRUE(pump([&] { return row(kBook, QStringLiteral("b")).has_value(); }));
    EXPECT_EQ(rowOf(kBook, QStringLiteral("a")).hidden, 1);
    EXPECT_EQ(rowOf(kBook, QStringLiteral("b")).hidden, 1);
}
