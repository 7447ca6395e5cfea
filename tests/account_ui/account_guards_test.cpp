// The guards of account-bound screens: request checks, the reload decision, the page
// binding against the real account session, router and tab scopes, the account state
// watcher and the guest login tip.

#include "account_ui_support.h"

#include "core/route_observer.h"
#include "core/router.h"
#include "data/account/account_refresh_controller.h"
#include "data/account/account_request_guard.h"
#include "event/app_events.h"
#include "event/token_invalid_event.h"
#include "pages/account/login_dialog.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/account/account_refresh_scope.h"
#include "widget/account/account_state_watcher.h"
#include "widget/account/guest_login_tip.h"
#include "widget/sync/sync_feedback_actions.h"

#include <QStackedWidget>
#include <QVBoxLayout>

using accountui::AccountUiTest;

namespace {

// ---- AccountRequestGuard ------------------------------------------------------------

TEST(AccountRequestGuardTable, ChecksHoldOnlyForTheSessionAndNewestRequestTheyStartedIn)
{
    // The two facts the guard reads through its callbacks. A row changes them between start() and
    // the check, so a check passes or fails by their values at the time it is called.
    struct World {
        qint64 session = 1;
        bool ready = true;
    };
    // Each row starts requests, changes the world and says which checks still pass.
    struct Row {
        const char *name;
        // Returns each check with the answer expected of it. The loop calls the checks only after
        // the row has ended, so they are judged against the world as the row left it.
        std::function<QList<std::pair<AccountRequestGuard::Check, bool>>(AccountRequestGuard &, World &)> run;
    };
    const Row rows[] = {
        {"a request before a logout answered after it",
         [](AccountRequestGuard &g, World &w) {
             // This check belongs to session 1 and is called when the session is 2, so it fails.
             // The one started after the change belongs to session 2 and passes.
             auto before = g.start();
             w.session = 2; // the logout raised the generation
             return QList<std::pair<AccountRequestGuard::Check, bool>>{{before, false}, {g.start(), true}};
         }},
        {"two requests of one key: only the newer passes",
         [](AccountRequestGuard &g, World &) {
             auto older = g.start(QStringLiteral("userInfo"));
             auto newer = g.start(QStringLiteral("userInfo"));
             return QList<std::pair<AccountRequestGuard::Check, bool>>{{older, false}, {newer, true}};
         }},
        {"a keyless request beside keyed ones, and keys apart",
         [](AccountRequestGuard &g, World &) {
             auto keyless = g.start();
             auto other = g.start(QStringLiteral("feed"));
             // These two starts compete only with each other. "Newest" is counted per key, so
             // neither the request under "feed" nor the keyless one is outdated by them.
             g.start(QStringLiteral("userInfo"));
             g.start(QStringLiteral("userInfo"));
             return QList<std::pair<AccountRequestGuard::Check, bool>>{{keyless, true}, {other, true}};
         }},
        {"ready false at start never passes",
         [](AccountRequestGuard &g, World &w) {
             // The session stays 1 and ready is true again when the check is called, so the
             // failure can only come from the state remembered at the start.
             w.ready = false;
             auto early = g.start();
             w.ready = true;
             return QList<std::pair<AccountRequestGuard::Check, bool>>{{early, false}, {g.start(), true}};
         }},
        {"not ready now fails until ready again",
         [](AccountRequestGuard &g, World &w) {
             auto check = g.start();
             w.ready = false;
             // Called here and kept as a bool, because by the time the loop runs the checks ready
             // is true again. The lambda below wraps the bool to fit the Check type.
             const bool whileChanging = check();
             w.ready = true;
             return QList<std::pair<AccountRequestGuard::Check, bool>>{
                 {[whileChanging] { return whileChanging; }, false}, {check, true}};
         }},
        {"invalidate drops every earlier check and restarts the keys",
         [](AccountRequestGuard &g, World &) {
             auto keyed = g.start(QStringLiteral("userInfo"));
             auto keyless = g.start();
             // Session and readiness do not change in this row, so the two failures come from
             // invalidate() alone. The guard stays usable: the same key passes again at once.
             g.invalidate();
             return QList<std::pair<AccountRequestGuard::Check, bool>>{
                 {keyed, false}, {keyless, false}, {g.start(QStringLiteral("userInfo")), true}};
         }},
        {"dispose drops everything for good",
         [](AccountRequestGuard &g, World &) {
             auto check = g.start();
             // In contrast to invalidate(), a request started afterwards fails as well.
             g.dispose();
             return QList<std::pair<AccountRequestGuard::Check, bool>>{{check, false}, {g.start(), false}};
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new world for each row, so a raised session or a false ready does not carry over. Both
        // callbacks share ownership of it.
        auto world = std::make_shared<World>();
        AccountRequestGuard guard([world] { return world->session; }, [world] { return world->ready; });
        const auto checks = row.run(guard, *world);
        for (int i = 0; i < checks.size(); ++i) EXPECT_EQ(checks[i].first(), checks[i].second) << "check " << i;
    }

    // A check that outlives its guard answers false.
    AccountRequestGuard::Check orphan;
    {
        AccountRequestGuard guard([] { return qint64(1); }, [] { return true; });
        // Both callbacks return constants, so when the answer turns from true to false below, the
        // only cause left is the end of the guard.
        orphan = guard.start(QStringLiteral("k"));
        EXPECT_TRUE(orphan());
    }
    EXPECT_FALSE(orphan());
}

// ---- AccountRefreshController -------------------------------------------------------

TEST(AccountRefreshControllerTable, ReloadsOnceWhenResumedActiveAndOwed)
{
    // The steps run on a new controller, then both callback counts are compared. `pending` tells
    // whether a reload is still owed at the end.
    struct Row {
        const char *name;
        bool resumedAtStart;
        std::function<void(AccountRefreshController &)> steps;
        int invalidations;
        int refreshes;
        bool pending;
    };
    const Row rows[] = {
        {"a ready page reloads nothing on its first frame", true, [](auto &c) { c.setActive(true); }, 0, 0, false},
        {"an unready page reloads once ready and visible", false,
         [](auto &c) {
             // A controller that does not start resumed already owes one reload. Being active is
             // not enough to pay it; the first resume() does, and the second finds nothing owed,
             // so the count stays at 1.
             c.setActive(true);
             c.resume();
             c.resume();
         },
         0, 1, false},
        {"suspend drops at once, reload waits for resume", true,
         [](auto &c) {
             // The data is dropped even though the page is visible, but no reload runs while
             // suspended: one invalidation, no refresh, still pending.
             c.setActive(true);
             c.suspend();
         },
         1, 0, true},
        {"hidden: resume owes the reload until shown", true,
         [](auto &c) {
             // No setActive() here: a new controller counts as hidden until told otherwise, so
             // resume() leaves the reload owed.
             c.suspend();
             c.resume();
         },
         1, 0, true},
        {"hidden then shown twice reloads once", true,
         [](auto &c) {
             // suspend() drops once and resume() reloads nothing because the page is hidden. The
             // first setActive(true) pays the debt, and the second finds none, which gives 1 and
             // 1.
             c.suspend();
             c.resume();
             c.setActive(true);
             c.setActive(false);
             c.setActive(true);
         },
         1, 1, false},
        {"invalidate while visible reloads at once", true,
         [](auto &c) {
             c.setActive(true);
             // invalidate() does not end the resumed state, so the drop and the reload both happen
             // within this call and nothing stays owed.
             c.invalidate();
         },
         1, 1, false},
        {"disposed does nothing", false,
         [](auto &c) {
             // Disposed before anything else, the controller ignores all three later calls. The
             // reload owed from the start is neither run nor cleared, so pending stays true.
             c.dispose();
             c.setActive(true);
             c.resume();
             c.invalidate();
         },
         0, 0, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        int invalidations = 0;
        int refreshes = 0;
        AccountRefreshController controller([&] { ++invalidations; }, [&] { ++refreshes; }, row.resumedAtStart);
        row.steps(controller);
        EXPECT_EQ(invalidations, row.invalidations);
        EXPECT_EQ(refreshes, row.refreshes);
        EXPECT_EQ(controller.isPending(), row.pending);
    }
}

// ---- AccountRefreshBinding ------------------------------------------------------------

// An account-bound page that counts what the binding asks of it.
class CountingPage : public QWidget {
public:
    explicit CountingPage(bool needsAccountData = false, QWidget *parent = nullptr) : QWidget(parent)
    {
        // The callbacks capture the page, so they must not run once it is gone. With
        // needsAccountData set, the reload waits for the account's data and not just for the
        // session.
        binding = new AccountRefreshBinding(this, {.onAccountInvalidated = [this] { ++invalidated; },
                                                   .onAccountRefresh = [this] { ++refreshed; },
                                                   .refreshNeedsAccountData = needsAccountData,
                                                   .onRebuild = [this] { ++rebuilt; }});
    }
    AccountRefreshBinding *binding = nullptr;
    // Separate counters, so that a test can tell a plain rebuild from dropped data and from a
    // reload.
    int invalidated = 0;
    int refreshed = 0;
    int rebuilt = 0;
};

// Users 7 and 8 start with the same community role, so a switch between them changes the account
// but not the role.
class AccountRefreshBindingTest : public AccountUiTest {
protected:
    void SetUp() override
    {
        AccountUiTest::SetUp();
        addUser(7, QStringLiteral("青山"));
        addUser(8, QStringLiteral("远帆"));
        accounts->setUserField(7, "communityRole", "member");
        accounts->setUserField(8, "communityRole", "member");
    }

    // Two tabs as the main page lays them out: each page under its own scope.
    void buildTabs()
    {
        stack = new QStackedWidget(page);
        stack->setGeometry(0, 0, 800, 600);
        shelf = new CountingPage;
        community = new CountingPage;
        // The active flags must match the stack, which shows the first page added: shelf active,
        // community not.
        shelfScope = new AccountRefreshScope(shelf, true);
        communityScope = new AccountRefreshScope(community, false);
        stack->addWidget(shelfScope);
        stack->addWidget(communityScope);
        stack->show();
        // Moves no time but delivers posted events. A page counts as active only after its first
        // frame, so the tests need this before they look at isActive().
        advance(0);
    }
    void selectTab(int index)
    {
        // The scopes are told explicitly, as the test does not rely on the stack to pass on which
        // page is current. The pages' reactions are delivered by advance(0).
        shelfScope->setActive(index == 0);
        communityScope->setActive(index == 1);
        stack->setCurrentIndex(index);
        advance(0);
    }
    // A login that lets the test look in before the guest merge ends.
    core::Completer<void> loginHoldingMerge(qint64 userId)
    {
        // The hold has to be in place before the login starts, or the merge could run through. The
        // caller must complete the returned gate, because TearDown waits for the guest migration.
        core::Completer<void> gate = hooks.hold(QStringLiteral("migrate"));
        const QString token = accounts->issueToken(userId);
        EXPECT_TRUE(testenv::await(account->saveToken(token, account->beginLoginAttempt())).has_value());
        // The account is passed as a parameter and not captured: a coroutine keeps its parameters
        // in its own frame, while the captures would die with this temporary lambda. It runs
        // detached so that the test can go on while the merge is held.
        core::spawnDetached([](std::shared_ptr<Account> a) -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> updating = a->updateUserInfo(true);
            co_await updating;
        }(account),
                            QStringLiteral("test.login"));
        // Waits for the session and the user only. Waiting for accountDataReady() here would time
        // out, since the merge is still held.
        EXPECT_TRUE(pumpUntil([this] { return account->sessionReady() && account->user().has_value(); }));
        advance(0);
        return gate;
    }

    QStackedWidget *stack = nullptr;
    CountingPage *shelf = nullptr;
    CountingPage *community = nullptr;
    AccountRefreshScope *shelfScope = nullptr;
    AccountRefreshScope *communityScope = nullptr;
};

TEST_F(AccountRefreshBindingTest, AnAccountSwitchClearsAHiddenTabAtOnceAndReloadsItOnceWhenShown)
{
    login(7);
    buildTabs();
    EXPECT_TRUE(shelf->binding->isActive());
    EXPECT_FALSE(community->binding->isActive());
    EXPECT_EQ(community->refreshed, 0);
    // Started from the hidden tab: being hidden does not make a request fail, only the account
    // change below does.
    auto staleRequest = community->binding->accountRequest(QStringLiteral("feed"));
    EXPECT_TRUE(staleRequest());

    login(8);
    advance(0);
    // Both dropped their data the moment the account changed; only the visible tab reloaded.
    EXPECT_GE(community->invalidated, 1);
    // The drops are checked as "at least one", while the reloads below are exact: a second drop
    // costs nothing, a second reload would be a repeated request.
    EXPECT_GE(shelf->invalidated, 1);
    EXPECT_EQ(shelf->refreshed, 1);
    EXPECT_EQ(community->refreshed, 0);
    EXPECT_TRUE(community->binding->accountRefreshPending());
    // No newer "feed" request was started in between, so this failure comes from the account
    // change and not from the key.
    EXPECT_FALSE(staleRequest());

    // Showing the tab pays its owed reload. Going away and coming back afterwards must leave both
    // counts at 1.
    selectTab(1);
    EXPECT_EQ(community->refreshed, 1);
    selectTab(0);
    selectTab(1);
    EXPECT_EQ(community->refreshed, 1);
    EXPECT_EQ(shelf->refreshed, 1);
    // The request is started and checked in one expression: the key that failed for the earlier
    // account works for the new one.
    EXPECT_TRUE(community->binding->accountRequest(QStringLiteral("feed"))());
}

TEST_F(AccountRefreshBindingTest, TheSameCommunityRoleRebuildsWithoutReloadingANewOneReloads)
{
    login(7);
    buildTabs();
    // Building the tabs may already have caused rebuilds, so the test compares with this value and
    // not with zero.
    const int rebuiltBefore = shelf->rebuilt;
    // The service still answers "member", so the page is rebuilt but keeps its data.
    drive(account->refreshUserInfo());
    advance(0);
    EXPECT_GT(shelf->rebuilt, rebuiltBefore);
    EXPECT_EQ(shelf->invalidated, 0);
    EXPECT_EQ(shelf->refreshed, 0);

    // Only the role changes here; the account and its session stay the same. That alone must cause
    // exactly one drop and one reload.
    accounts->setUserField(7, "communityRole", "moderator");
    drive(account->refreshUserInfo());
    advance(0);
    EXPECT_EQ(shelf->invalidated, 1);
    EXPECT_EQ(shelf->refreshed, 1);
    // The hidden tab drops too and owes its reload.
    EXPECT_EQ(community->invalidated, 1);
    EXPECT_EQ(community->refreshed, 0);
    selectTab(1);
    EXPECT_EQ(community->refreshed, 1);
}

TEST_F(AccountRefreshBindingTest, TheDataWaitingHostWaitsForTheGuestMergeToEnd)
{
    // The two pages differ only in the flag that makes a reload wait for account data. Neither
    // lies under a scope or a route, so both are active after their first frame.
    auto *statistics = new CountingPage(true, page);
    auto *plain = new CountingPage(false, page);
    statistics->show();
    plain->show();
    advance(0);

    core::Completer<void> gate = loginHoldingMerge(7);
    // The session is ready but the guest's data is still being merged.
    EXPECT_TRUE(account->sessionReady());
    EXPECT_FALSE(account->accountDataReady());
    // The session is enough for the plain page, which has reloaded already. The other one still
    // owes its reload.
    EXPECT_EQ(plain->refreshed, 1);
    EXPECT_EQ(statistics->refreshed, 0);
    EXPECT_FALSE(statistics->binding->accountDataReady());

    gate.complete();
    // Completing the gate only lets the merge go on. The data becomes ready some turns later, so
    // the event loop has to run until then.
    ASSERT_TRUE(pumpUntil([this] { return account->accountDataReady(); }));
    advance(0);
    EXPECT_EQ(statistics->refreshed, 1);
    EXPECT_TRUE(statistics->binding->accountDataReady());
    // The end of the merge must not make the plain page reload a second time.
    EXPECT_EQ(plain->refreshed, 1);
}

TEST_F(AccountRefreshBindingTest, APageWithoutScopeIsActiveWhileItsRouteIsNotCovered)
{
    auto *router = new core::Router(page);
    router->setGeometry(0, 0, 800, 600);
    // Filled in by the route's builder, so it stays null until the router has built the first
    // route.
    CountingPage *home = nullptr;
    router->addRoute(QStringLiteral("/"), {[&home](const QVariant &) -> QWidget * {
                                              home = new CountingPage;
                                              return home;
                                          },
                                          0});
    router->addRoute(QStringLiteral("/bookEditor"), {[](const QVariant &) -> QWidget * { return new QWidget; }, 0});
    // Attached before the initial route is set, so that this route is observed too. The test
    // detaches the observer at its end, before the fixture takes the widgets down.
    core::appRouteObserver().attach(router);
    router->setInitialRoute(QStringLiteral("/"));
    router->show();
    advance(0);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->binding->route(), QStringLiteral("/"));
    EXPECT_TRUE(home->binding->isActive());

    // The push is awaited in a detached coroutine, so the test goes on while the editor covers the
    // home page. The router is a parameter because captures would not outlive the temporary
    // lambda.
    core::spawnDetached([](core::Router *r) -> QCoro::Task<> {
        QCoro::Task<QVariant> pushing = r->push(QStringLiteral("/bookEditor"));
        co_await pushing;
    }(router),
                        QStringLiteral("test.push"));
    advance(0);
    EXPECT_FALSE(home->binding->isActive());

    // Covered while the account changes: dropped at once, reloaded when uncovered.
    login(7);
    advance(0);
    EXPECT_GE(home->invalidated, 1);
    EXPECT_EQ(home->refreshed, 0);
    // Uncovering the page makes it active again, which pays the one reload owed since the login.
    router->pop();
    advance(0);
    EXPECT_TRUE(home->binding->isActive());
    EXPECT_EQ(home->refreshed, 1);

    // A dialog's content lies in no route and under no scope: active.
    auto *dialogContent = new CountingPage(false, page);
    dialogContent->show();
    advance(0);
    EXPECT_TRUE(dialogContent->binding->isActive());
    EXPECT_TRUE(dialogContent->binding->route().isEmpty());
    core::appRouteObserver().detach();
}

TEST_F(AccountRefreshBindingTest, ReadyEventsOfAnEarlierSessionAndAGoneHostChangeNothing)
{
    login(7);
    auto *p = new CountingPage(false, page);
    p->show();
    advance(0);
    // The event alone suspends the page, although the account itself did not change. A matching
    // ready event has to follow before it resumes.
    eventBus.fire(AccountSessionChangedEvent(account->sessionGeneration()));
    advance(0);
    EXPECT_FALSE(p->binding->controller().isResumed());
    // One generation too low: a late event of the session before. If it resumed the page, the page
    // would reload before its current session is ready.
    eventBus.fire(AccountSessionReadyEvent(account->sessionGeneration() - 1));
    advance(0);
    EXPECT_FALSE(p->binding->controller().isResumed());
    EXPECT_EQ(p->refreshed, 0);
    // With the current generation the page resumes and, being visible, reloads once.
    eventBus.fire(AccountSessionReadyEvent(account->sessionGeneration()));
    advance(0);
    EXPECT_EQ(p->refreshed, 1);

    // Taken before the page is deleted, because the check must outlive both the page and its
    // binding and then answer false.
    auto check = p->binding->accountRequest();
    delete p;
    EXPECT_FALSE(check());
    eventBus.fire(AccountSessionChangedEvent(account->sessionGeneration()));
    advance(0); // nothing of the page is touched any more
}

TEST_F(AccountRefreshBindingTest, APageMovedUnderAnotherScopeFollowsThatScope)
{
    auto *loose = new CountingPage(false, page);
    loose->show();
    EXPECT_FALSE(loose->binding->isActive()); // not before its first frame
    advance(0);
    EXPECT_TRUE(loose->binding->isActive());

    // The main page wraps it into a tab that is not selected.
    auto *scope = new AccountRefreshScope(loose, false, page);
    scope->show();
    advance(0);
    EXPECT_FALSE(loose->binding->isScopeActive());
    EXPECT_FALSE(loose->binding->isActive());
    // The binding follows later changes of the scope too, not just the state found when the page
    // was moved.
    scope->setActive(true);
    advance(0);
    EXPECT_TRUE(loose->binding->isActive());
}

// ---- AccountStateWatcher --------------------------------------------------------------

TEST_F(AccountRefreshBindingTest, TheStateWatcherFollowsTheFiveAccountEventsOnly)
{
    auto *owner = new QWidget(page);
    QStringList calls;
    // The callbacks write to a local list. The watcher is tied to the owner widget, and deleting
    // that ends the calls.
    new AccountStateWatcher(owner, [&] { calls << QStringLiteral("rebuild"); }, [&] { calls << QStringLiteral("changed"); });
    eventBus.fire(AccountSessionRestoredEvent(1, 7));
    eventBus.fire(TokenInvalidEvent(account->sessionGeneration()));
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::finished));
    // Delivers whatever is queued before the list is checked, so that an empty list means the
    // three events were ignored and not merely still waiting.
    advance(0);
    EXPECT_TRUE(calls.isEmpty());
    eventBus.fire(AccountSessionChangedEvent(1));
    eventBus.fire(AccountSessionReadyEvent(1));
    eventBus.fire(LoginSuccessEvent());
    eventBus.fire(LogoutSuccessEvent());
    eventBus.fire(UserInfoUpdatedEvent());
    advance(0);
    // Five events with two callbacks each give 10 calls. The order matters as well: "changed"
    // comes before "rebuild", so state is updated before it is drawn.
    EXPECT_EQ(calls.size(), 10);
    EXPECT_EQ(calls.mid(0, 2), (QStringList{QStringLiteral("changed"), QStringLiteral("rebuild")}));
    delete owner;
    eventBus.fire(UserInfoUpdatedEvent());
    advance(0);
    // The event fired after the owner was deleted adds nothing, so the count stays at 10.
    EXPECT_EQ(calls.size(), 10);
}

// ---- GuestLoginTip ----------------------------------------------------------------------

class GuestLoginTipTest : public AccountUiTest {
protected:
    void SetUp() override
    {
        AccountUiTest::SetUp();
        // Counts each opening and then shows the real dialog, so tests can check both. It captures
        // this fixture, which is why each test installs its own.
        SyncFeedbackActions::setLoginDialogOpener([this](const QString &tag) {
            ++opened;
            LoginDialog::show(tag);
        });
    }
    int opened = 0;
};

TEST_F(GuestLoginTipTest, TwoQuickClicksOpenOneLoginDialog)
{
    // The empty second argument means no action of the caller's, so a click goes to the login
    // dialog opener installed in SetUp.
    auto *tip = new GuestLoginTip(QString::fromUtf8(GuestLoginTip::kStandardText), {}, page);
    tip->adjustSize();
    tip->show();
    EXPECT_GE(tip->height(), 26);
    EXPECT_EQ(GuestLoginTip::textFont().pixelSize(), 12);
    EXPECT_EQ(GuestLoginTip::textFont().weight(), QFont::DemiBold);
    EXPECT_TRUE(GuestLoginTip::textFont().underline());
    EXPECT_GT(GuestLoginTip::textSize().width(), 0);

    ASSERT_TRUE(GuestLoginTip::visible());
    // Nothing is advanced between the two clicks, so the second arrives while the first opening is
    // still under way and must be dropped.
    click(tip);
    click(tip);
    advance(0);
    EXPECT_EQ(opened, 1);
    // The tip counts as opening for as long as the dialog is on screen, not just until it has
    // appeared.
    EXPECT_TRUE(tip->isOpening());
    EXPECT_EQ(DialogLayer::dialogs().size(), 1);
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(LoginDialog::kAccountTag)));

    // Closed again: the next click opens it anew.
    drive(DialogLayer::dismiss(QString::fromLatin1(LoginDialog::kAccountTag)));
    // The tip learns of the closing through its waiting task, so events are delivered before the
    // flag is checked.
    advance(0);
    EXPECT_FALSE(tip->isOpening());
    click(tip);
    advance(0);
    EXPECT_EQ(opened, 2);
}

TEST_F(GuestLoginTipTest, TheCallersActionRunsOnceAtATimeAndAFailureEndsTheOpening)
{
    // Holds the caller's action open. The action refers to this variable and not to a copy, so
    // replacing it below affects the next run.
    core::Completer<void> running;
    int actions = 0;
    auto *tip = new GuestLoginTip(QStringLiteral("登录后，可备份数据到云端"),
                                  [&]() -> QCoro::Task<> {
                                      ++actions;
                                      co_await running;
                                  },
                                  page);
    tip->adjustSize();
    tip->show();
    click(tip);
    click(tip);
    // The action has run up to its co_await within the first click, without advance(). The second
    // click finds it unfinished and starts nothing.
    EXPECT_EQ(actions, 1);
    // Ends the waiting action with an exception. The tip has to clear its flag on this path too,
    // or it would ignore every later click.
    running.fail(std::make_exception_ptr(std::runtime_error("open failed")));
    advance(0);
    EXPECT_FALSE(tip->isOpening());
    // A new gate, completed in advance, so the second run ends without waiting.
    running = {};
    running.complete();
    click(tip);
    advance(0);
    EXPECT_EQ(actions, 2);
    // A tip with its own action never uses the login dialog opener.
    EXPECT_EQ(opened, 0);
}

TEST_F(GuestLoginTipTest, ALoggedInUserSeesNoTipAndAClickDoesNothing)
{
    auto *tip = new GuestLoginTip(QString::fromUtf8(GuestLoginTip::kStandardText), {}, page);
    tip->adjustSize();
    tip->show();
    EXPECT_TRUE(tip->isVisible());

    addUser(7, QStringLiteral("青山"));
    login(7);
    advance(0);
    // The static visible() tells whether tips are wanted at all, and the existing tip hides itself
    // to match, without its owner's help.
    EXPECT_FALSE(GuestLoginTip::visible());
    EXPECT_FALSE(tip->isVisible());
    // Even a click that reaches it (shown by its owner) opens nothing.
    tip->show();
    click(tip);
    advance(0);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(tip->isOpening());

    // Clearing the account makes the user a guest again, and the same tip comes back by itself.
    drive(account->clear());
    advance(0);
    EXPECT_TRUE(GuestLoginTip::visible());
    EXPECT_TRUE(tip->isVisible());
}

} // namespace
