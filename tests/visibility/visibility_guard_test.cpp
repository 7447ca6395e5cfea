// Pages that close themselves off when what they show is hidden or gone, on the
// logged-in account's real database file, with real widgets offscreen: when they check,
// that pending text lands before they close, what a failed save or an account switch
// does, the route back, overlapping checks; and the list pages' refresh.

#include "visibility_screen_support.h"

#include "core/clock.h"
#include "core/router.h"
#include "data/local/content_visibility_preferences.h"
#include "data/sync/content_visibility_policy.h"
#include "utils/pending_save_util.h"
#include "widget/visibility/content_visibility_guard.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using visibilitytest::VisibilityScreenTest;

namespace {

// Puts a ContentVisibilityGuard into the test window, changes the stored settings or fires events
// on the bus, and pumps until the guard has reacted. The helper guard() swaps the guard's query
// for one that counts and then asks the real policy, so tests can tell "closed off" from "closed
// off without asking". Answers arrive asynchronously, so a test settles the first check before it
// takes a count or changes anything. Pending saves are registered under the fixture's address and
// read locals of the test body, which ties them to the running test.
const QString kGuardedBook = QStringLiteral("book");
const QString kGuardedGroup = QStringLiteral("book_group");

class VisibilityGuard : public VisibilityScreenTest {
protected:
    // The registered saves hold references to locals of the test body, which are gone by now. They
    // are unregistered before the base class pumps the event loop once more.
    void TearDown() override
    {
        PendingSaveUtil::unregister(this);
        VisibilityScreenTest::TearDown();
    }

    // A guard around an editable child, shown in the window; its checks counted.
    ContentVisibilityGuard *guard(const QString &type, const QString &id)
    {
        auto *page = new QWidget;
        host->setPage(page);
        auto *column = new QVBoxLayout(page);
        field = new QLineEdit;
        auto *g = new ContentVisibilityGuard(type, id, field);
        // The counter goes in before the page is shown and before any event is pumped.
        countQueries(g);
        column->addWidget(g);
        page->show();
        return g;
    }
    void countQueries(ContentVisibilityGuard *g)
    {
        // Counts when the check asks, not when the answer comes, so a check whose answer is later
        // dropped still counts. The lambda is no coroutine itself; it hands the policy's task
        // straight back.
        g->logic()->query = [this](QString type, QString id) {
            ++queries;
            return ContentVisibilityPolicy::isVisible(std::move(type), std::move(id));
        };
    }
    // Lets the running checks answer.
    void settle(ContentVisibilityGuard *g)
    {
        // isReady() also becomes true after a failed check, so this works for targets that end in
        // an error. The second pump runs whatever the answer left queued. The guard must stay
        // alive throughout.
        pump([g] { return g->logic()->isReady(); });
        pump();
    }
    // The row is written first, so the check that the notification sets off reads the new value.
    void hideThroughTheStore(const QString &type, const QString &id)
    {
        setHidden(type, id, true);
        ContentVisibilityPreferences::notify(true);
    }

    QLineEdit *field = nullptr;
    // Runs on through the whole test; compare it with a copy taken just before the step under
    // test.
    int queries = 0;
};

} // namespace

TEST_F(VisibilityGuard, AHiddenBookShownWithShowHiddenClosesOffOnlyAfterItsPendingSave)
{
    addBook(QStringLiteral("b"));
    setHidden(kGuardedBook, QStringLiteral("b"), true);
    // The book's own setting stays hidden throughout. The switch alone makes it visible here, so
    // turning the switch off later is enough to close the page.
    run(ContentVisibilityPreferences::setShowHidden(true));

    ContentVisibilityGuard *g = guard(kGuardedBook, QStringLiteral("b"));
    EXPECT_FALSE(g->showsChild()) << "closed off until the first answer";
    EXPECT_FALSE(g->logic()->isReady());
    settle(g);
    ASSERT_TRUE(g->showsChild());
    // Gives the field the focus, so that the last check of this test has something to lose.
    field->setFocus();
    pump();

    // The save sees the page still open; the page closes off only once it has finished.
    QStringList steps;
    PendingSaveUtil::registerSave(this, [&]() -> QCoro::Task<> {
        steps << (g->showsChild() ? QStringLiteral("save while open") : QStringLiteral("save after closing"));
        // The delay keeps the save unfinished for 200 ms of virtual time. A guard that did not
        // wait for it would close in that gap, and "closed off" would come before "saved" in the
        // list.
        QCoro::Task<> slow = core::Scheduler::instance().delay(200);
        co_await std::move(slow);
        steps << QStringLiteral("saved");
    });
    run(ContentVisibilityPreferences::setShowHidden(false));
    ASSERT_TRUE(pump([&] { return !g->showsChild(); }));
    steps << QStringLiteral("closed off");
    EXPECT_EQ(steps, (QStringList{QStringLiteral("save while open"), QStringLiteral("saved"), QStringLiteral("closed off")}));
    EXPECT_TRUE(g->logic()->isReady());
    EXPECT_TRUE(g->logic()->error().isEmpty());
    EXPECT_FALSE(field->hasFocus()) << "the keyboard focus leaves the hidden page";
}

TEST_F(VisibilityGuard, ABookWhoseGroupIsHiddenClosesOffButAFailedSaveKeepsIt)
{
    addGroup(QStringLiteral("g"));
    // The book has no setting of its own; the group is what hides it.
    addBook(QStringLiteral("b"), QStringLiteral("g"));
    ContentVisibilityGuard *g = guard(kGuardedBook, QStringLiteral("b"));
    settle(g);
    ASSERT_TRUE(g->showsChild());

    bool failing = true;
    PendingSaveUtil::registerSave(this, [&]() -> QCoro::Task<> {
        // Thrown inside the coroutine, so the exception travels in the task and surfaces where the
        // save is awaited, not where it is started.
        if (failing) throw std::runtime_error("磁盘已满");
        co_return;
    });
    hideThroughTheStore(kGuardedGroup, QStringLiteral("g"));
    // Waits for the error because the child staying visible would look the same before the check
    // has even run.
    ASSERT_TRUE(pump([&] { return !g->logic()->error().isEmpty(); }));
    EXPECT_TRUE(g->showsChild()) << "nothing is lost: the page stays";
    // The page shows a fixed text; the exception's own message does not appear in it.
    EXPECT_EQ(g->logic()->error(), QStringLiteral("保存或读取失败，点击重试"));
    EXPECT_EQ(log->matching(QStringLiteral("检查内容显隐失败：")).size(), 1);

    failing = false;
    // The stored settings have not changed since the failure. Another notification is enough to
    // repeat the check, and this time the save goes through.
    ContentVisibilityPreferences::notify(true);
    ASSERT_TRUE(pump([&] { return !g->showsChild(); }));
    EXPECT_TRUE(g->logic()->error().isEmpty());

    // Unhiding the group brings the page back.
    setHidden(kGuardedGroup, QStringLiteral("g"), false);
    ContentVisibilityPreferences::notify(true);
    ASSERT_TRUE(pump([&] { return g->showsChild(); }));
}

TEST_F(VisibilityGuard, ItChecksOnEachEventThatMayChangeTheDisplay)
{
    addBook(QStringLiteral("b"));
    ContentVisibilityGuard *g = guard(kGuardedBook, QStringLiteral("b"));
    settle(g);
    ASSERT_TRUE(g->showsChild());

    const struct {
        const char *what;
        std::function<void()> fire;
        // How many queries the event must add: 1 for a recheck, 0 for an event the guard ignores.
        int more;
    } events[] = {
        {"a display change", [] { eventBus.fire(ContentVisibilityChangedEvent(true)); }, 1},
        {"a change that shows nothing new", [] { eventBus.fire(ContentVisibilityChangedEvent(false)); }, 0},
        {"a finished sync", [] { eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::finished)); }, 1},
        {"a sync still running", [] { eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::syncing)); }, 0},
    };
    for (const auto &e : events) {
        SCOPED_TRACE(e.what);
        // Taken anew for each row, so a wrong count in one row does not spill into the next.
        const int before = queries;
        e.fire();
        pump();
        EXPECT_EQ(queries, before + e.more);
    }

    // A new target is checked at once.
    addBook(QStringLiteral("gone"), QString(), true);
    // No event is fired here; setting the target has to start the check by itself.
    g->setTarget(kGuardedBook, QStringLiteral("gone"));
    ASSERT_TRUE(pump([&] { return !g->showsChild(); }));

    // Once closed, it asks nothing more.
    const int before = queries;
    // The counting lambda belongs to the fixture, which outlives the guard, so a stray query after
    // this would still be counted.
    delete g;
    pump();
    eventBus.fire(ContentVisibilityChangedEvent(true));
    pump();
    EXPECT_EQ(queries, before);
}

TEST_F(VisibilityGuard, AfterAnAccountSwitchItStaysClosedOffWithoutAsking)
{
    addBook(QStringLiteral("b"));
    ContentVisibilityGuard *g = guard(kGuardedBook, QStringLiteral("b"));
    settle(g);
    ASSERT_TRUE(g->showsChild());
    const int before = queries;

    // The fixture logs in as user 7; this moves to user 8, who has a database of its own.
    switchTo(8);
    ASSERT_TRUE(pump([&] { return !g->showsChild(); }));
    EXPECT_EQ(queries, before) << "another account's database is never asked about this book";

    // The same event added one query in the test above; after the switch it must add none.
    eventBus.fire(ContentVisibilityChangedEvent(true));
    pump();
    EXPECT_FALSE(g->showsChild());
    EXPECT_EQ(queries, before);
}

TEST_F(VisibilityGuard, AnEmptyIdShowsTheChildWithoutAsking)
{
    ContentVisibilityGuard *g = guard(kGuardedBook, QString());
    // Checked before any pumping: without an id there is no answer to wait for, so the child is
    // open from the start.
    EXPECT_TRUE(g->showsChild());
    eventBus.fire(ContentVisibilityChangedEvent(true));
    pump();
    EXPECT_TRUE(g->showsChild());
    EXPECT_EQ(queries, 0);
}

TEST_F(VisibilityGuard, TheLastCheckStartedWins)
{
    addBook(QStringLiteral("b"));
    setHidden(kGuardedBook, QStringLiteral("b"), true);
    ContentVisibilityGuard *g = guard(kGuardedBook, QStringLiteral("b"));
    settle(g);
    ASSERT_FALSE(g->showsChild());

    // The first of two checks answers "visible", late; the second "hidden", at once.
    int calls = 0;
    // Replaces the counting query. The arguments are taken by value because the coroutine goes on
    // after its caller has returned.
    g->logic()->query = [&calls](QString type, QString id) -> QCoro::Task<bool> {
        if (++calls == 1) {
            QCoro::Task<> slow = core::Scheduler::instance().delay(500);
            co_await std::move(slow);
            co_return true;
        }
        QCoro::Task<bool> asking = ContentVisibilityPolicy::isVisible(type, id);
        const bool answer = co_await std::move(asking);
        co_return answer;
    };
    g->logic()->check();
    g->logic()->check();
    pump([&] { return calls == 2; });
    // Keeps pumping so that the 500 ms delay can run out. Stopping earlier would pass merely
    // because the late "visible" had not arrived yet.
    for (int i = 0; i < 60; ++i) pump();
    EXPECT_FALSE(g->showsChild()) << "the older answer is dropped";
    // One check from opening the page plus the two started here.
    EXPECT_EQ(g->logic()->checkSequence(), 3);
}

TEST_F(VisibilityGuard, BackToTheListPopsOnlyTheTopRoute)
{
    addBook(QStringLiteral("b"), QString(), true);
    auto *router = new core::Router;
    ContentVisibilityGuard *g = nullptr;
    router->addRoute(QStringLiteral("/"), {[](const QVariant &) { return new QWidget; }, 0});
    router->addRoute(QStringLiteral("/guarded"), {[&g](const QVariant &) -> QWidget * {
                                                      g = new ContentVisibilityGuard(kGuardedBook, QStringLiteral("b"),
                                                                                     new QLabel(QStringLiteral("页面")));
                                                      return g;
                                                  },
                                                  0});
    router->addRoute(QStringLiteral("/above"), {[](const QVariant &) { return new QWidget; }, 0});
    host->setPage(router);
    router->setInitialRoute(QStringLiteral("/"));
    auto guarded = router->push(QStringLiteral("/guarded"));
    // The route's builder sets the pointer, so this also shows that push() builds the page before
    // it returns.
    ASSERT_TRUE(g);
    settle(g);
    ASSERT_FALSE(g->showsChild());

    auto above = router->push(QStringLiteral("/above"));
    pump();
    // The guard now lies under another route. Popping here would take away the page above it, so
    // the stack must stay as it is.
    g->activateAction();
    pump();
    EXPECT_EQ(router->stack(), (QStringList{QStringLiteral("/"), QStringLiteral("/guarded"), QStringLiteral("/above")}));

    router->pop();
    pump();
    // A real click on the closed-off page's action.
    QWidget *closedOff = g->closedOffPage();
    // The point lies 14 pixels below the page's centre, on the action text; it has to follow if
    // that layout moves.
    QTest::mouseClick(closedOff, Qt::LeftButton, {}, QPoint(closedOff->width() / 2, closedOff->height() / 2 + 14));
    pump();
    EXPECT_EQ(router->stack(), QStringList{QStringLiteral("/")});
}

TEST_F(VisibilityGuard, AnUnsupportedTargetShowsTheErrorAndClickingItAsksAgain)
{
    ContentVisibilityGuard *g = guard(QStringLiteral("chapter"), QStringLiteral("c"));
    settle(g);
    EXPECT_FALSE(g->showsChild());
    EXPECT_EQ(g->logic()->error(), QStringLiteral("保存或读取失败，点击重试"));
    const int before = queries;
    // The same call that went back to the list in the test above asks again here, because the
    // guard holds an error.
    g->activateAction();
    pump();
    EXPECT_EQ(queries, before + 1);
}

TEST_F(VisibilityGuard, ListPagesRefreshWhileTheyExist)
{
    int plain = 0;
    int afterSync = 0;
    auto *page = new QWidget;
    auto *other = new QWidget;
    // No pointer is kept: the refresh is tied to the page and ends when the page is deleted.
    new ContentVisibilityRefresh(page, [&plain] { ++plain; }, false);
    auto *withSync = new ContentVisibilityRefresh(other, [&afterSync] { ++afterSync; }, true);
    EXPECT_TRUE(withSync->reloadsAfterSync());

    eventBus.fire(ContentVisibilityChangedEvent(true));
    eventBus.fire(ContentVisibilityChangedEvent(false));
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::finished));
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::error));
    deliver();
    // Of the four events the plain page reacts to the real display change alone, giving 1. The
    // other page adds the finished sync, giving 2; the failed sync and the empty change add
    // nothing.
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(afterSync, 2);

    delete page;
    delete other;
    eventBus.fire(ContentVisibilityChangedEvent(true));
    deliver();
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(afterSync, 2);
}
