// The main page's duties: the start-up gate with the app lock, the delayed work, tab
// switches, the notice red dot, the expired login, hot keys and the window's close.

#include "main_page_fixture.h"

#include "data/account/token_store.h"
#include "data/book_io/book_archive_exporter.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/writer_session.h"
#include "event/token_invalid_event.h"
#include "fake_window_state_source.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/overflow_tooltip_text.h"

#include <QAbstractButton>
#include <QLabel>

namespace mainpagetest {
namespace {

using J = nlohmann::ordered_json;

// Drives the main page's logic without building the page: each test starts it against a recorder
// of the calls it makes, moves the event loop with settle() or time with advance(), and compares
// the counts and texts recorded. What a test sets on the recorder before startLogic(), such as a
// lock, decides what the start does. Later input comes as events on the shared bus, as menu calls
// or as close requests. Tests that count changes or calls settle first, then clear the record or
// take a baseline, so the start's own work is not counted.
class MainPageLogicTest : public MainPageFixture {};

// One row of the start-up table: the first four flags set the scene, the last three are what must
// hold once the first frame has passed. The rows are filled by position, so the order of the
// fields matters.
struct StartupGateCase {
    const char *name;
    bool loggedIn;
    AppLockType lock;
    bool lockStored;
    // Runs a whole first creation before the one under test, to show that the lock belongs to the
    // process and not to the page.
    bool secondCreation;
    // Right after the first frame.
    int lockDialogs;
    // How often the stored lock is wiped. It is 1 just for the row that is logged out with a lock
    // still stored, where no dialog may appear.
    int lockClears;
    // Also steers the test: a true value makes it go through the password step before it expects
    // the start-up tasks.
    bool pendingAfterFrame;
};

// Runs the one test body below for each row of the table at the end of the suite.
class MainPageStartupGateTest : public MainPageFixture, public ::testing::WithParamInterface<StartupGateCase> {};

// Each row follows the same path: start, check before the first frame, settle, check the lock,
// enter the password if one is pending, then expect every start-up task exactly once.
TEST_P(MainPageStartupGateTest, TheStartupTasksRunOnceAndOnlyAfterTheLock)
{
    const StartupGateCase &c = GetParam();
    if (c.loggedIn) logIn();
    // The first-creation flag is static, so starting and closing one logic here is enough to turn
    // it off for the next.
    if (c.secondCreation) {
        // The first creation passes its lock; the page is then built again.
        neighbours->lockType = c.lock;
        auto first = startLogic();
        settle();
        // The callback is set when the dialog is asked for, so this must hold before it can be
        // called.
        ASSERT_TRUE(neighbours->lockSuccess);
        neighbours->lockSuccess();
        first->close();
        // A fresh recorder drops the first run's dialog, tasks and hot keys. Otherwise the counts
        // of 1 and the single "register" expected below would include the first creation's.
        neighbours = std::make_shared<RecordingMainPageNeighbours>();
    }
    neighbours->lockType = c.lock;
    neighbours->lockStored = c.lockStored;

    // Has to be read before startLogic(), which turns the flag off, as the check after it shows.
    EXPECT_EQ(MainPageLogic::isFirstCreation(), !c.secondCreation);
    EXPECT_FALSE(MainPageLogic::isAppLockPending());
    logic = startLogic();
    EXPECT_FALSE(MainPageLogic::isFirstCreation());
    // Pending is already true here even for rows without a lock. It means that the lock question
    // is still undecided, and settling then clears it where no password is needed.
    EXPECT_EQ(MainPageLogic::isAppLockPending(), !c.secondCreation) << "pending from the first creation on";
    EXPECT_EQ(neighbours->startupTaskCount(), 0) << "nothing before the first frame";
    // Lets the first frame pass. The lock is looked at then, and the tasks run at once when
    // nothing holds them back.
    settle();
    EXPECT_EQ(neighbours->lockDialogs, c.lockDialogs);
    EXPECT_EQ(neighbours->lockClears, c.lockClears);
    EXPECT_EQ(MainPageLogic::isAppLockPending(), c.pendingAfterFrame);
    // The hot keys and the device check are not held back by the lock.
    EXPECT_EQ(neighbours->hotKeys, QStringList{QStringLiteral("register")});
    EXPECT_EQ(neighbours->count(QStringLiteral("deviceCheck")), 1);
    // With a digit lock, for example, one dialog is open and pending stays true. Waiting out the
    // longest delay must not let the tasks through; the password must.
    if (c.pendingAfterFrame) {
        EXPECT_EQ(neighbours->startupTaskCount(), 0) << "no start-up task before the password";
        advance(MainPageLogic::kDailyBackupDelayMs);
        EXPECT_EQ(neighbours->startupTaskCount(), 0);
        EXPECT_EQ(neighbours->count(QStringLiteral("versionCheck")), 1) << "the delayed work is not held back";
        ASSERT_TRUE(neighbours->lockSuccess);
        neighbours->lockSuccess();
        // A second success must change nothing: the task counts below still have to be 1.
        neighbours->lockSuccess();
        EXPECT_FALSE(MainPageLogic::isAppLockPending());
    }
    settle();
    // Reached by both paths, with and without a password, so these counts cover tasks that are
    // lost as well as tasks that run twice.
    EXPECT_EQ(neighbours->count(QStringLiteral("restoreGuestMigration")), 1);
    EXPECT_EQ(neighbours->count(QStringLiteral("launchPromotion")), 1);
    EXPECT_EQ(neighbours->count(QStringLiteral("refreshUserInfo")), 1);
    EXPECT_TRUE(logic->startupTasksRan());
}

// After the name, the values are logged in, lock type, lock stored, second creation, dialogs,
// clears and pending. The last row has a lock and a login like the first, yet expects 0 dialogs
// because an earlier creation already passed it. The lambda turns the name into the test's name,
// so names must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainPageStartupGateTest,
    ::testing::Values(StartupGateCase{"LoggedInWithADigitLock", true, AppLockType::digit, true, false, 1, 0, true},
                      StartupGateCase{"LoggedInWithAGestureLock", true, AppLockType::gesture, true, false, 1, 0, true},
                      StartupGateCase{"LoggedInWithoutALock", true, AppLockType::none, false, false, 0, 0, false},
                      StartupGateCase{"LoggedOutWithALockStillStored", false, AppLockType::digit, true, false, 0, 1, false},
                      StartupGateCase{"LoggedOutWithoutALock", false, AppLockType::none, false, false, 0, 0, false},
                      StartupGateCase{"ASecondCreationWithALock", true, AppLockType::digit, true, true, 0, 0, false}),
    [](const ::testing::TestParamInfo<StartupGateCase> &info) { return std::string(info.param.name); });

// The counterpart of the logged-out row above: there a stored lock is cleared once, here the login
// state is unknown and clearing it would drop the lock of someone who may well be logged in.
TEST_F(MainPageLogicTest, ATokenStoreThatDidNotAnswerKeepsTheLockAndAsksForIt)
{
    // A login is stored, but the secret service does not answer at start-up: the run
    // starts as a guest that does not know whether a login is stored.
    struct SilentStore final : TokenStore {
        QString kind() const override { return QStringLiteral("keychain"); }
        QCoro::Task<QString> read() override
        {
            // The co_return after the throw is never reached, but it makes this function a
            // coroutine. The exception is then kept in the task and comes out where the task is
            // awaited, not at the call.
            throw TokenStoreUnavailable(QStringLiteral("no reply in time"), true);
            co_return QString();
        }
        QCoro::Task<> write(QString) override { co_return; }
    };
    // A cached user without a readable token must not count as a login, which the checks after
    // loadCache() confirm.
    testenv::await(HiveUtil().setString(QString::fromLatin1(Account::kUserKey), QStringLiteral(R"({"id":7,"nick":"青山作者"})")));
    const std::shared_ptr<Account> account = Account::instancePtr();
    // Must be in place before loadCache(), which is what reads the token.
    account->setTokenStore(std::make_shared<SilentStore>());
    testenv::await(account->loadCache());
    EXPECT_FALSE(account->isLogin());
    EXPECT_TRUE(account->isTokenUnknown());

    neighbours->lockType = AppLockType::digit;
    neighbours->lockStored = true;
    logic = startLogic();
    settle();
    EXPECT_EQ(neighbours->lockClears, 0) << "the stored lock stays";
    EXPECT_EQ(neighbours->lockDialogs, 1) << "and asks as at any start";
    EXPECT_TRUE(MainPageLogic::isAppLockPending());
    ASSERT_TRUE(neighbours->lockSuccess);
    // Once unlocked, the start goes on as usual although the token is still unknown.
    neighbours->lockSuccess();
    settle();
    EXPECT_TRUE(logic->startupTasksRan());
}

// Both delays count from the start, and closing the logic in between must not cancel the backup.
TEST_F(MainPageLogicTest, TheDelayedWorkRunsAtTwoAndTenSecondsEvenAfterThePageWent)
{
    logic = startLogic();
    // Stopping one millisecond short and then adding it pins the exact moment: 0 checks before, 1
    // after.
    advance(MainPageLogic::kVersionCheckDelayMs - 1);
    EXPECT_EQ(neighbours->count(QStringLiteral("versionCheck")), 0);
    advance(1);
    EXPECT_EQ(neighbours->count(QStringLiteral("versionCheck")), 1);
    EXPECT_EQ(neighbours->count(QStringLiteral("dailyBackup")), 0);
    // Going away unregisters the hot keys; the backup still runs: it is process-wide.
    logic->close();
    // A full backup delay on top of the time already spent, so the backup's moment is certainly
    // passed. The version check must still be at 1, as it does not repeat.
    advance(MainPageLogic::kDailyBackupDelayMs);
    EXPECT_EQ(neighbours->count(QStringLiteral("dailyBackup")), 1);
    EXPECT_EQ(neighbours->count(QStringLiteral("versionCheck")), 1);
    // "unregister" marks the call and "unregistered" its later end, so the list also shows that
    // the unregistering was carried through after close().
    EXPECT_EQ(neighbours->hotKeys, (QStringList{QStringLiteral("register"), QStringLiteral("unregister"),
                                                QStringLiteral("unregistered")}));
}

// Uses the real backup with a failing writer, and so reads the toast on screen instead of the
// recorder's list.
TEST_F(MainPageLogicTest, TheDailyBackupTellsTheAuthorWhenABookCouldNotBeWritten)
{
    // A guest's book, and an archive writer that fails (a full disk, say).
    struct FailingArchiveWriter : BookArchiveExporter {
        QCoro::Task<QString> encode(BookEntity, WriterSession, int) override
        {
            // As with the token store above, the unreachable co_return makes the failure surface
            // at the await, as a real writer's would.
            throw std::runtime_error("no space left on device");
            co_return QString();
        }
    };
    BookArchiveExporter::install(std::make_shared<FailingArchiveWriter>());
    // The installed writer is shared by the whole process. Restoring it in a destructor also
    // covers an early exit, for example by an exception from the database call.
    struct RestoreWriter {
        ~RestoreWriter() { BookArchiveExporter::install(nullptr); }
    } restoreWriter;
    BookEntity book;
    book.id = QStringLiteral("b1");
    book.name = QStringLiteral("长夜");
    // Nobody has logged in, so the captured session is the guest's, and the book is stored under
    // it before the backup looks for books.
    testenv::await(TBBook(WriterSession::capture()).createBook(book));
    // The qualified name skips the recorder's override, which would just count the call, and runs
    // the base class's backup. One book fails, so the toast says 1.
    neighbours->MainPageNeighbours::runDailyBackup();
    EXPECT_TRUE(until([] { return toastText() == QStringLiteral("自动备份：备份失败，共1本"); })) << toastText().toStdString();
}

// An index out of range or equal to the current tab must neither move the tab nor report a change.
TEST_F(MainPageLogicTest, ATabSwitchEventShowsOnlyAValidOtherTab)
{
    logic = startLogic();
    settle();
    int changes = 0;
    // Set after settling, so changes reported during the start are not counted.
    logic->onChanged = [&] { ++changes; };
    struct Case {
        int index;
        int expectedTab;
    };
    // The tab starts at 0, so 6, 7, -1 and 0 do nothing. Then 3 counts once although it is sent
    // twice, 5 counts, and the last 0 counts because the tab is now 5: three changes in all.
    const QList<Case> cases = {{6, 0}, {7, 0}, {-1, 0}, {0, 0}, {3, 3}, {3, 3}, {5, 5}, {0, 0}};
    int expectedChanges = 0;
    int shown = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        eventBus.fire(MainPageTabSwitchEvent(c.index));
        settle();
        EXPECT_EQ(logic->currentTab(), c.expectedTab);
        // Compares with the tab shown before this case, so it has to run before shown is updated.
        if (c.expectedTab != shown) ++expectedChanges;
        shown = c.expectedTab;
        EXPECT_EQ(changes, expectedChanges);
    }
}

// Covers the three kinds of entry in turn: one that needs a login, web pages, and plain tabs. The
// listener checks that a switch event goes out just when the tab really changes.
TEST_F(MainPageLogicTest, MenuEntriesSwitchTabsOpenTheLoginOrTheBrowser)
{
    logic = startLogic();
    settle();
    QList<int> fired;
    EventSubscription listen = eventBus.on<MainPageTabSwitchEvent>([&](const MainPageTabSwitchEvent &e) { fired << e.index; });
    // The start already made a device check, so later checks are measured against this number.
    const int deviceChecks = neighbours->count(QStringLiteral("deviceCheck"));

    // Logged out, the writing rooms ask for a login, say why, and the tab stays.
    logic->selectMenuEntry(MainPageLogic::kSpellingTab);
    settle();
    EXPECT_EQ(logic->currentTab(), 0);
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("account-login")));
    EXPECT_EQ(neighbours->toasts, QStringList{QString::fromUtf8(MainPageLogic::kSpellingLoginToast)});
    EXPECT_TRUE(fired.isEmpty());
    // The login dialog and its toast are removed so that the next steps start clean; the toast
    // checked further down is then at index 0.
    testenv::await(DialogLayer::dismissAll(false));
    neighbours->toasts.clear();

    // The web pages open in the browser; the tab stays. A stored address wins over the
    // build's; an address that is no web page is refused.
    testenv::await(HiveUtil().setString(QStringLiteral("writersGroupUrl"), QStringLiteral("https://group.example.com/join")));
    // No address is stored for the news yet, so it opens the default one, while the writers' group
    // opens the stored one.
    logic->selectMenuEntry(MainPageLogic::kIndustryNewsEntry);
    logic->selectMenuEntry(MainPageLogic::kWritersGroupEntry);
    EXPECT_EQ(opened, (QStringList{MainPageLogic::industryNewsUrl(), QStringLiteral("https://group.example.com/join")}));
    // The same entry worked a moment ago, so the stored file address alone is what makes it fail:
    // the list stays at 2 and a toast appears.
    testenv::await(HiveUtil().setString(QStringLiteral("industryNewsUrl"), QStringLiteral("file:///etc/passwd")));
    logic->selectMenuEntry(MainPageLogic::kIndustryNewsEntry);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(neighbours->toasts.value(0), QStringLiteral("跳转链接错误"));
    EXPECT_EQ(logic->currentTab(), 0);
    EXPECT_EQ(neighbours->count(QStringLiteral("deviceCheck")), deviceChecks);

    // A tab: switch, tell everyone, check the device.
    logic->selectMenuEntry(MainPageLogic::kStatisticTab);
    settle();
    EXPECT_EQ(logic->currentTab(), 1);
    EXPECT_EQ(fired, QList<int>{1});
    EXPECT_EQ(neighbours->count(QStringLiteral("deviceCheck")), deviceChecks + 1);

    // The entry refused at the top now switches, so the events read 1 and then 2.
    logIn();
    logic->selectMenuEntry(MainPageLogic::kSpellingTab);
    settle();
    EXPECT_EQ(logic->currentTab(), 2);
    EXPECT_EQ(fired, (QList<int>{1, 2}));
}

// The cases share one logic and run in order, because the failure case needs a dot that is already
// on to show that it is kept.
TEST_F(MainPageLogicTest, TheNoticeDotComparesTheIdsInOrderWithTheSeenOnes)
{
    // The seen ids are stored as one comma-separated text in list order. The ids 12, 9, 7 match
    // it, while 9, 12, 7 do not, although the set is the same.
    testenv::await(HiveUtil().setString(QStringLiteral("NoticeIdsKey"), QStringLiteral("12,9,7")));
    logic = startLogic();
    settle();
    struct Case {
        const char *name;
        fake::Reply reply;
        bool dot;
        QString toast;
    };
    const auto page = [](const J &list) { return fake::Reply::envelope(200, QStringLiteral("ok"), noticePage(list)); };
    // The empty list turns the dot off, and the shorter list after it turns it on again. So an
    // update does not replace the seen ids: 12, 9 is still compared with 12, 9, 7.
    const QList<Case> cases = {
        {"the same ids in the same order", page(J{{{"id", 12}}, {{"id", 9}}, {{"id", 7}}}), false, {}},
        {"another order", page(J{{{"id", 9}}, {{"id", 12}}, {{"id", 7}}}), true, {}},
        {"a failure keeps the dot", fake::Reply::envelope(500, QStringLiteral("通知服务繁忙")), true, QStringLiteral("通知服务繁忙")},
        {"one more", page(J{{{"id", 13}}, {{"id", 12}}, {{"id", 9}}, {{"id", 7}}}), true, {}},
        {"an empty list", page(J::array()), false, {}},
        {"one fewer", page(J{{{"id", 12}}, {{"id", 9}}}), true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->route("POST", "/app/notice/list", c.reply);
        // Taken right before the update, so that exactly one new request can be demanded whatever
        // was sent earlier.
        const auto before = service->requests().size();
        bool done = false;
        // The lambda captures nothing and takes its values as parameters, which are copied into
        // the coroutine. Captures would live in the temporary lambda, gone once this statement
        // ends while the coroutine may still be waiting.
        core::spawnDetached([](std::shared_ptr<MainPageLogic> l, bool *flag) -> QCoro::Task<> {
            QCoro::Task<> updating = l->updateNoticeRedDot();
            co_await std::move(updating);
            *flag = true;
        }(logic, &done), QStringLiteral("notice dot test"));
        ASSERT_TRUE(until([&] { return done; }));
        ASSERT_EQ(service->requests().size(), before + 1);
        // An ordered JSON value compares its keys in order too, so this fixes the order of the
        // fields in the body as well as their values.
        EXPECT_EQ(J::parse(service->requests().last().rawBody.toStdString()),
                  (J{{"page", 1}, {"pageSize", 100}, {"order", "DESC"}}));
        EXPECT_EQ(logic->noticeRedDot(), c.dot);
        if (!c.toast.isEmpty()) EXPECT_EQ(neighbours->toasts.last(), c.toast);
    }
    // Opening the notices turns the dot off.
    logic->noticesOpened();
    EXPECT_FALSE(logic->noticeRedDot());
}

// An event carries the generation of the session it speaks of, and the logic acts on it just when
// that is the current session and someone is logged in.
TEST_F(MainPageLogicTest, AnExpiredLoginToastsAndLogsOutOncePerSession)
{
    logIn();
    logic = startLogic();
    settle();
    int logouts = 0;
    EventSubscription listen = eventBus.on<LogoutSuccessEvent>([&](const LogoutSuccessEvent &) { ++logouts; });
    // Kept from before the logout, to play the late event of the old session at the end.
    const qint64 generation = Account::instance().sessionGeneration();

    // An event of another session is ignored without a word.
    eventBus.fire(TokenInvalidEvent(generation + 1));
    settle();
    EXPECT_TRUE(Account::instance().isLogin());
    EXPECT_TRUE(neighbours->toasts.isEmpty());

    // Two events of the current session: one toast, one logout, back on the main route.
    neighbours->route = QStringLiteral("/bookEditor");
    eventBus.fire(TokenInvalidEvent(generation));
    // Fired without settling in between, so it arrives before the first one's logout has been
    // waited for.
    eventBus.fire(TokenInvalidEvent(generation));
    // Waits for both the logout and the end of the handling, since the return to the main page is
    // part of the same work.
    ASSERT_TRUE(until([&] { return !Account::instance().isLogin() && !logic->isHandlingTokenInvalid(); }));
    settle();
    EXPECT_EQ(neighbours->toasts, QStringList{QStringLiteral("登录失效，请重新登录")});
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(neighbours->returnsToMain, 1);
    EXPECT_FALSE(Account::instance().user().has_value());

    // Logged out already: nothing to do.
    eventBus.fire(TokenInvalidEvent(Account::instance().sessionGeneration()));
    settle();
    EXPECT_EQ(neighbours->toasts.size(), 1);
    EXPECT_EQ(logouts, 1);

    // A late event of the expired session after a new login is ignored.
    logIn();
    ASSERT_TRUE(Account::instance().isLogin());
    // The last step depends on this: a new login must have a higher generation, or the old event
    // would hit the new session.
    ASSERT_GT(Account::instance().sessionGeneration(), generation);
    eventBus.fire(TokenInvalidEvent(generation));
    settle();
    EXPECT_TRUE(Account::instance().isLogin());
    EXPECT_EQ(neighbours->toasts.size(), 1);
    EXPECT_EQ(logouts, 1);
}

// The recorder's unregistering takes time to end, which makes a registration that does not wait
// for it visible in the list.
TEST_F(MainPageLogicTest, AHotKeyChangeUnregistersBeforeRegisteringAgain)
{
    logic = startLogic();
    settle();
    // Drops the registration made at the start.
    neighbours->hotKeys.clear();
    eventBus.fire(HotKeyChangedEvent{});
    // Settling runs what is ready but does not bring the unregistering to its end; advancing the
    // time does.
    settle();
    EXPECT_EQ(neighbours->hotKeys, QStringList{QStringLiteral("unregister")}) << "registering waits for the unregistering";
    advance(100);
    EXPECT_EQ(neighbours->hotKeys, (QStringList{QStringLiteral("unregister"), QStringLiteral("unregistered"),
                                                QStringLiteral("register")}));

    // Two changes at once: the second re-registration starts after the first ended.
    neighbours->hotKeys.clear();
    eventBus.fire(HotKeyChangedEvent{});
    eventBus.fire(HotKeyChangedEvent{});
    settle();
    advance(100);
    // A second wait is needed because the second unregistering does not begin until the first
    // round has registered.
    advance(100);
    EXPECT_EQ(neighbours->hotKeys, (QStringList{QStringLiteral("unregister"), QStringLiteral("unregistered"),
                                                QStringLiteral("register"), QStringLiteral("unregister"),
                                                QStringLiteral("unregistered"), QStringLiteral("register")}));
}

// The numbers in the steps are running totals, not the increase of each step.
TEST_F(MainPageLogicTest, RestoringOrFocusingTheWindowAsksTheRoomChannelToReconnect)
{
    // Created before the logic starts, so that the logic finds this source when it begins to
    // listen.
    FakeWindowStateSource windowState;
    logic = startLogic();
    settle();
    int changes = 0;
    logic->onChanged = [&] { ++changes; };
    struct Step {
        const char *name;
        std::function<void()> act;
        int reconnects;
        int changes;
    };
    // Focus counts on the change from lost to gained, so a repeated focus leaves the total at 1.
    // Restoring takes it from 1 to 3, once for the restore and once for the focus that comes with
    // it, but reports a single change. A state that cannot be read changes nothing.
    const QList<Step> steps = {
        {"focus lost", [&] { windowState.setForeground(false); }, 0, 0},
        {"focused: reconnect and rebuild", [&] { windowState.setForeground(true); }, 1, 1},
        {"focused again without losing it", [&] { windowState.setForeground(true); }, 1, 1},
        {"minimised", [&] { windowState.setMinimized(true); }, 1, 1},
        {"restored and focused", [&] { windowState.setMinimized(false); }, 3, 2},
        {"an unreadable state", [&] { windowState.failReads = true; windowState.setForeground(false); }, 3, 2},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settle();
        EXPECT_EQ(neighbours->reconnects, step.reconnects);
        EXPECT_EQ(changes, step.changes);
    }
    // Gone: no longer listening.
    windowState.failReads = false;
    logic->close();
    windowState.setForeground(false);
    // Losing and regaining focus added a reconnect in the steps above; now the total stays at 3.
    windowState.setForeground(true);
    EXPECT_EQ(neighbours->reconnects, 3);
}

// The close request on the main route.
class MainPageCloseTest : public MainPageFixture {
protected:
    // Started detached because the request may stay open on a dialog or a held save, and the test
    // has to act meanwhile.
    void requestClose()
    {
        core::spawnDetached(logic->handleWindowCloseRequest(), QStringLiteral("close test"));
        settle();
    }
    // Finds the open alert by its object name. With none open it returns an empty handle, whose
    // content is null, which the helpers below check for.
    static DialogHandle alert()
    {
        for (const DialogHandle &d : DialogLayer::dialogs())
            if (d.content() && d.content()->objectName() == QLatin1String("customAlertDialog")) return d;
        return {};
    }
    // Collects title, message and button texts in one list. The message is joined from its wrapped
    // lines without a separator, so it has to be compared with text whose line breaks are removed.
    static QStringList alertTexts()
    {
        QStringList texts;
        if (QWidget *content = alert().content())
            for (QWidget *w : content->findChildren<QWidget *>()) {
                if (auto *title = dynamic_cast<OverflowTooltipText *>(w)) texts << title->text();
                else if (auto *message = dynamic_cast<ParagraphWidget *>(w)) texts << message->shownLines().join(QString());
                else if (auto *button = dynamic_cast<QAbstractButton *>(w)) texts << button->text();
            }
        return texts;
    }
    // A failed check leaves just this helper and not the calling test, so the caller's own checks
    // still run.
    static void press(const QString &text)
    {
        QWidget *content = alert().content();
        ASSERT_NE(content, nullptr);
        for (auto *button : content->findChildren<QAbstractButton *>())
            if (button->text() == text) {
                button->click();
                // Leaves at once, as the click may close the dialog that owns the remaining
                // buttons.
                return;
            }
        FAIL() << "no button " << text.toStdString();
    }
};

// The chapters are saved even when nothing waits for upload, and no question is asked.
TEST_F(MainPageCloseTest, WithoutUnsyncedDataTheWindowClosesAtOnce)
{
    logic = startLogic();
    settle();
    requestClose();
    EXPECT_EQ(neighbours->flushes, 1);
    EXPECT_EQ(neighbours->destroys, 1);
    EXPECT_FALSE(alert().isOpen());
}

TEST_F(MainPageCloseTest, WithUnsyncedDataTheAuthorChoosesToCloseOrSync)
{
    logic = startLogic();
    settle();
    neighbours->dirty = true;
    requestClose();
    // Gives the dialog time to open before its texts are read.
    advance(300);
    ASSERT_TRUE(alert().isOpen());
    const QStringList texts = alertTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("温馨提示")));
    EXPECT_TRUE(texts.contains(QString::fromUtf8(MainPageLogic::kCloseText).remove(QLatin1Char('\n'))));
    EXPECT_TRUE(texts.contains(QStringLiteral("直接关闭")));
    EXPECT_TRUE(texts.contains(QStringLiteral("同步云端")));
    EXPECT_EQ(neighbours->destroys, 0);

    // "同步云端" starts a sync and leaves the window open.
    press(QStringLiteral("同步云端"));
    advance(300);
    EXPECT_EQ(neighbours->syncStarts, 1);
    EXPECT_EQ(neighbours->destroys, 0);
    EXPECT_FALSE(alert().isOpen());
    // If this stayed true, the next request would be ignored and the window could no longer be
    // closed.
    EXPECT_FALSE(logic->isHandlingClose());

    // Asked again, "直接关闭" closes.
    requestClose();
    advance(300);
    press(QStringLiteral("直接关闭"));
    advance(300);
    EXPECT_EQ(neighbours->destroys, 1);
    // Still 1 from the earlier choice: closing directly starts no sync.
    EXPECT_EQ(neighbours->syncStarts, 1);
}

TEST_F(MainPageCloseTest, ASecondRequestWhileOneIsHandledIsIgnoredAndAFailureKeepsTheWindowOpen)
{
    logic = startLogic();
    settle();
    // Holds the save open, so the first request is still being handled when the second comes.
    neighbours->flushGate = core::Completer<void>();
    neighbours->flushError = QStringLiteral("章节保存失败，请稍后重试");
    requestClose();
    requestClose();
    EXPECT_EQ(neighbours->flushes, 1) << "the second request is ignored";
    // Lets the held save end, now with the error set above: the window stays, its text is shown as
    // a toast, and the handling flag is released.
    neighbours->flushGate->complete();
    settle();
    EXPECT_EQ(neighbours->destroys, 0);
    EXPECT_EQ(neighbours->toasts, QStringList{QStringLiteral("章节保存失败，请稍后重试")});
    EXPECT_FALSE(logic->isHandlingClose());

    // Once the saves go through, the next request closes.
    neighbours->flushGate.reset();
    neighbours->flushError.clear();
    requestClose();
    EXPECT_EQ(neighbours->destroys, 1);

    // Off the main route the page does not decide.
    neighbours->route = QStringLiteral("/bookEditor");
    requestClose();
    // The two saves are the failed one and the good one; the request from the editor's route added
    // neither a save nor a close.
    EXPECT_EQ(neighbours->flushes, 2);
    EXPECT_EQ(neighbours->destroys, 1);
}

} // namespace
} // namespace mainpagetest
