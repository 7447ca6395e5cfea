// A guest logs in from the editor's title row ("备份数据到云端"): the editor saves every
// pane before the login dialog opens, and after a login leaves for the bookshelf of the
// new account; closed without one, the author writes on where the caret was.

#include "editor_page_fixture.h"
#include "restored_account.h"

#include "willing_kiosk.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "pages/book/bars/editor_guest_login.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "widget/account/guest_login_tip.h"
#include "widget/app_jump_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/sync/sync_feedback_actions.h"

using namespace editorpage;

namespace {

// Each test taps the tip, waits for the dialog under the flow's tag, ends it with or without a
// token saved, and pumps until isRunning() turns false. The outcome is read from openedTags,
// homes, tabs and the page's recorded neighbours.
class EditorGuestLoginTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        // A guest: the account layer is ready and nobody is logged in.
        account = Account::instancePtr();
        // The store is swapped before the cache is loaded; the two assertions below pin the guest
        // state the tests start from. A fatal failure in SetUp makes googletest skip the test
        // body.
        account->setTokenStore(std::make_shared<testenv::MemoryTokenStore>());
        run(account->loadCache());
        ASSERT_TRUE(account->sessionReady());
        ASSERT_FALSE(account->isLogin());
        // The login dialog as a plain dialog under the flow's tag.
        SyncFeedbackActions::setLoginDialogOpener([this](const QString &tag) {
            openedTags << tag;
            CustomAlertDialog{.title = QStringLiteral("登录"), .tag = tag}.show();
        });
        m_home = eventBus.on<BookshelfHomeRequestedEvent>([this](const BookshelfHomeRequestedEvent &) { ++homes; });
        m_tabs = eventBus.on<MainPageTabSwitchEvent>([this](const MainPageTabSwitchEvent &e) { tabs << e.index; });
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                  QStringLiteral("开头。"), -1, 1));
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        // 1000 ms is twice the save throttle's half second, so a save scheduled while the page
        // opened falls due here and not in the middle of a test.
        advance(1000);
    }
    void TearDown() override
    {
        // The opener captures this fixture, so it is cleared before the fixture is destroyed; a
        // later login request would otherwise call into a dead object.
        SyncFeedbackActions::setLoginDialogOpener({});
        EditorPageTest::TearDown();
    }

    // The object name narrows the search and the cast drops a widget of another class under the
    // same name. Null when the page has no tip.
    GuestLoginTip *tip() const
    {
        for (QWidget *w : page->findChildren<QWidget *>(QStringLiteral("guestLoginTip")))
            if (auto *t = dynamic_cast<GuestLoginTip *>(w)) return t;
        return nullptr;
    }
    static QString dialogTag() { return QString::fromLatin1(EditorGuestLogin::kDialogTag); }
    // Typed into the body just now, inside the save throttle's half second: not stored
    // unless someone flushes.
    QString typeUnsaved()
    {
        paneView()->focusBody();
        pump();
        // 5 and 11 are the lengths of the two texts, so the offset passed is the end of the text
        // each time. No time is advanced between the edits: even if the first were stored at once,
        // the second still falls inside the throttle.
        tab()->bodyController().setText(QStringLiteral("登录前写的"), 5);
        pump();
        tab()->bodyController().setText(QStringLiteral("登录前写的，刚写的一句"), 11);
        pump();
        return tab()->bodyController().text();
    }
    std::shared_ptr<EditorTopBarLogic> topBar() const { return Get::find<EditorTopBarLogic>(); }

    std::shared_ptr<Account> account;
    QStringList openedTags;
    int homes = 0;
    QList<int> tabs;
    // Declared after homes and tabs: members are destroyed in reverse order, so the subscriptions
    // go before the counters their handlers write to.
    EventSubscription m_home;
    EventSubscription m_tabs;
};

TEST_F(EditorGuestLoginTest, EveryPaneIsSavedBeforeTheDialogAndALoginLeavesForTheBookshelf)
{
    GuestLoginTip *guestTip = tip();
    ASSERT_NE(guestTip, nullptr);
    ASSERT_TRUE(guestTip->isVisibleTo(page));
    const QString typed = typeUnsaved();
    // Without this check the comparison after the tap would also pass if the text had already been
    // stored and the flow had saved nothing.
    ASSERT_NE(storedChapter(QStringLiteral("c1"))->content, typed);

    guestTip->handleTap();
    ASSERT_TRUE(pump([&] { return DialogLayer::isShowing(dialogTag()); }));
    EXPECT_EQ(openedTags, QStringList{dialogTag()});
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, typed) << "saved before the dialog opened";
    EXPECT_TRUE(EditorGuestLogin::isRunning());
    EXPECT_EQ(topBar()->pauseCount(), 1) << "writing time waits";
    EXPECT_FALSE(paneView()->hasBodyFocus());
    // A second tap while the flow runs opens nothing.
    run(EditorGuestLogin::open(QPointer<QWidget>(guestTip)));
    EXPECT_EQ(openedTags.size(), 1);

    // The author logs in: the session changes, the dialog closes.
    ASSERT_TRUE(run(account->saveToken(QStringLiteral("token-7"), account->beginLoginAttempt())).has_value());
    run(DialogLayer::dismiss(dialogTag()));
    ASSERT_TRUE(pump([&] { return !EditorGuestLogin::isRunning(); }));
    EXPECT_EQ(neighbours->backs, 1);
    EXPECT_EQ(neighbours->route, QStringLiteral("/"));
    EXPECT_EQ(homes, 1);
    EXPECT_EQ(tabs, QList<int>{0});
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, typed);
}

TEST_F(EditorGuestLoginTest, ClosedWithoutALoginTheAuthorWritesOnWhereTheCaretWas)
{
    typeUnsaved();
    // Focus has to be in the body beforehand, or finding it there at the end would not show that
    // the flow gave it back.
    ASSERT_TRUE(paneView()->hasBodyFocus());
    tip()->handleTap();
    ASSERT_TRUE(pump([&] { return DialogLayer::isShowing(dialogTag()); }));
    run(DialogLayer::dismiss(dialogTag()));
    ASSERT_TRUE(pump([&] { return !EditorGuestLogin::isRunning(); }));
    EXPECT_EQ(neighbours->backs, 0);
    EXPECT_EQ(homes, 0);
    EXPECT_TRUE(paneView()->hasBodyFocus());
    // The pause taken while the dialog was open is released again, so the count returns from 1 to
    // 0.
    EXPECT_EQ(topBar()->pauseCount(), 0);
    EXPECT_TRUE(showsChapter(QStringLiteral("c1")));
}

TEST_F(EditorGuestLoginTest, AFailedSaveKeepsTheDialogShut)
{
    // RAISE(ABORT) makes SQLite fail the update and undo its changes. The trigger is created after
    // the page has loaded and before typing, and it refuses only updates of c1.
    run(TBBase(session()).rawUpdate(QStringLiteral(
        "CREATE TRIGGER refuse_c1 BEFORE UPDATE ON book_chapter WHEN NEW.id='c1' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    const QString typed = typeUnsaved();
    tip()->handleTap();
    ASSERT_TRUE(pump([&] { return !EditorGuestLogin::isRunning(); }));
    EXPECT_TRUE(openedTags.isEmpty());
    EXPECT_FALSE(DialogLayer::isShowing(dialogTag()));
    EXPECT_TRUE(logs.contains(QStringLiteral("编辑器登录前保存失败：")));
    EXPECT_TRUE(pump([&] {
        // Each poll moves the clock by 50 ms, so a toast that depends on timers can appear while
        // the test waits.
        advance(50);
        return toastText() == QStringLiteral("保存失败，请稍后重试登录");
    }));
    EXPECT_EQ(tab()->bodyController().text(), typed);
    EXPECT_EQ(neighbours->backs, 0);
}

TEST_F(EditorGuestLoginTest, ALoginFromTheLockedEditorEndsTheLockBeforeLeaving)
{
    auto kiosk = std::make_shared<testenv::WillingKiosk>();
    core::DesktopKioskModePlatform::setInstance(kiosk);
    topBar()->startLock(LockAppModel{LockAppType::wordCount, 500});
    ASSERT_TRUE(pump([&] { return topBar()->canSwitchBook(); }));

    tip()->handleTap();
    ASSERT_TRUE(pump([&] { return DialogLayer::isShowing(dialogTag()); }));
    ASSERT_TRUE(run(account->saveToken(QStringLiteral("token-7"), account->beginLoginAttempt())).has_value());
    run(DialogLayer::dismiss(dialogTag()));
    ASSERT_TRUE(pump([&] { return !EditorGuestLogin::isRunning(); }));
    EXPECT_FALSE(topBar()->isInKioskMode());
    // Comparing the whole list also catches a second disable or a wrong order, which
    // isInKioskMode() alone would not show.
    EXPECT_EQ(kiosk->calls, (QStringList{QStringLiteral("enable"), QStringLiteral("disable")}));
    EXPECT_TRUE(logs.contains(QStringLiteral("小黑屋清理开始 reason=guest_login")));
    EXPECT_EQ(neighbours->backs, 1);
    EXPECT_EQ(homes, 1);
    core::DesktopKioskModePlatform::setInstance(nullptr);
}

TEST_F(EditorGuestLoginTest, AnotherRouteOverTheEditorWhenTheDialogClosesKeepsEverythingWhereItIs)
{
    typeUnsaved();
    ASSERT_TRUE(paneView()->hasBodyFocus());
    tip()->handleTap();
    ASSERT_TRUE(pump([&] { return DialogLayer::isShowing(dialogTag()); }));
    neighbours->route = QStringLiteral("/other");
    // The login succeeds here as in the first test, so the changed route is what holds back the
    // navigation.
    ASSERT_TRUE(run(account->saveToken(QStringLiteral("token-7"), account->beginLoginAttempt())).has_value());
    run(DialogLayer::dismiss(dialogTag()));
    ASSERT_TRUE(pump([&] { return !EditorGuestLogin::isRunning(); }));
    EXPECT_EQ(neighbours->backs, 0) << "nothing is navigated";
    EXPECT_EQ(homes, 0);
    EXPECT_FALSE(paneView()->hasBodyFocus()) << "the focus is not given back under another route";
    // Writing time resumes even though the focus is not restored; otherwise the count would stay
    // at 1 after the flow ended.
    EXPECT_EQ(topBar()->pauseCount(), 0);
}

} // namespace
