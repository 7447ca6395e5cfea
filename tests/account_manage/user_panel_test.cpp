// The user panel below the avatar against the fake service: what it shows, where each
// row leads while the click's session is still current, its own user refresh and the
// logout.

#include "account_security/security_support.h"

#include "await.h"

#include "fake_service/fake_invite.h"
#include "fake_service/fake_reminders.h"

#include "data/reminder/personal_reminder_controller.h"
#include "event/app_events.h"
#include "pages/account/account_form_hooks.h"
#include "pages/account/manage/edit_account_dialog.h"
#include "pages/account/profile/edit_user_dialog.h"
#include "pages/main/user_panel/user_info_dialog.h"
#include "pages/main/user_panel/user_panel_actions.h"
#include "pages/points/points_mall_dialog.h"
#include "widget/reminder/personal_reminder_menu_item.h"
#include "widget/user/user_nickname.h"

#include <QLabel>
#include <QTest>

using security::SecurityTest;

namespace {

// One string serves showing, looking up and waiting for the panel, so the helpers and the tests
// ask about the same dialog.
const QString kPanelTag = QString::fromLatin1(UserInfoDialog::kTag);

// Builds on SecurityTest with two accounts, fakes for reminders and invitations, an anchor widget,
// and a log of the requests to open the messages. Tests call login and, where counts matter,
// pendingTasks first, then openPanel, clickRow and panelGone in that order.
class UserPanelTest : public SecurityTest {
protected:
    void SetUp() override
    {
        // The base goes first: the lines below use the service, the accounts and the page it
        // provides.
        SecurityTest::SetUp();
        reminders = std::make_unique<fake::ReminderService>(*service, *accounts);
        invite = std::make_unique<fake::InviteService>(*service, *accounts);
        accounts->addAccount(QStringLiteral("13800000017"), QStringLiteral("pw-7-Secret"),
                             {{"id", 17}, {"nick", "远山"}, {"mobile", "13800000017"}, {"gold", 1200}});
        accounts->addAccount(QStringLiteral("13800000018"), QStringLiteral("pw-8-Secret"), {{"id", 18}, {"nick", "近水"}});
        // Three user and two system messages; the panel shows their sum, 5.
        reminders->setCounts(17, {{"user", 3}, {"system", 2}});
        // The page is the Qt parent and deletes the anchor, so the fixture keeps a plain pointer.
        anchor = new QWidget(page);
        anchor->setGeometry(20, 20, 64, 64);
        anchor->show();
        // Stores the generation carried by the event, not just a count, so a test can tell which
        // session the request was made for.
        m_requests = eventBus.on<CircleMessagesRequestedEvent>(
            [this](const CircleMessagesRequestedEvent &e) { messageRequests << e.generation; });
    }

    void TearDown() override
    {
        // The handler captures this, so its subscription is replaced by an empty one before the
        // base teardown starts.
        m_requests = {};
        SecurityTest::TearDown();
    }

    // Replaces the user's tasks with count unfinished ones (0 of 1 done) and brings them into the
    // reminder controller. A count of 0 leaves the user without tasks.
    void pendingTasks(qint64 userId, int count)
    {
        // Without this, tasks from an earlier call would add up and a later count would be too
        // high.
        reminders->clearTasks(userId);
        for (int i = 0; i < count; ++i)
            reminders->addTask(userId, {{"taskName", QStringLiteral("任务%1").arg(i).toStdString()}, {"taskType", "1"},
                                        {"count", 1}, {"currentCount", 0}, {"redDotRemind", true}});
        // The controller is a shared instance, so it is refreshed and awaited here; a panel opened
        // afterwards starts from the new count.
        testenv::await(PersonalReminderController::instance().refreshTasks(true));
        settle();
    }

    // The result can be null, hence the ASSERT_NE in the callers. It points into the dialog and
    // must not be used once the panel has closed.
    UserPanel *openPanel()
    {
        UserInfoDialog{.anchor = anchor}.show();
        advance(300);
        return dialogContent<UserPanel>(kPanelTag);
    }

    // A failed ASSERT leaves just this helper, not the calling test, which then goes on and fails
    // at its next wait.
    void clickRow(UserPanel *panel, const QString &label)
    {
        QWidget *row = panel->row(label);
        ASSERT_NE(row, nullptr) << label.toStdString();
        click(row);
    }

    // Closing takes time after a click, so this pumps until the tag is no longer shown and returns
    // false if that does not happen.
    bool panelGone()
    {
        return pumpUntil([] { return !DialogLayer::isShowing(kPanelTag); });
    }

    std::unique_ptr<fake::ReminderService> reminders;
    std::unique_ptr<fake::InviteService> invite;
    QWidget *anchor = nullptr;
    QList<qint64> messageRequests;

private:
    EventSubscription m_requests;
};

} // namespace

TEST_F(UserPanelTest, ShowsWhoIsLoggedInAndTheReminders)
{
    login(17);
    pendingTasks(17, 2);
    UserPanel *panel = openPanel();
    ASSERT_NE(panel, nullptr);
    // The message count arrives after the panel has opened, so the checks below wait for 3 + 2 =
    // 5.
    ASSERT_TRUE(pumpUntil([panel] { return panel->messagesRow()->count() == 5; }));
    EXPECT_EQ(panel->width(), UserPanel::kWidth);
    EXPECT_EQ(panel->idText(), QStringLiteral("17"));
    EXPECT_EQ(panel->nickname()->text(), QStringLiteral("远山"));
    EXPECT_EQ(panel->messagesRow()->accessibleName(), QStringLiteral("我的消息，5条未读消息"));
    EXPECT_EQ(panel->pointsRow()->count(), 2);
    // The name joins two sources: the 2 pending tasks from the reminders and the 1200 gold of the
    // account.
    EXPECT_EQ(panel->pointsRow()->accessibleName(), QStringLiteral("我的积分，2项待完成任务，1200积分"));
    const QStringList labels = {QStringLiteral("ID"), QStringLiteral("昵称"), QStringLiteral("我的消息"),
                                QStringLiteral("我的积分"), QStringLiteral("宠物小院"), QStringLiteral("邀请有礼"),
                                QStringLiteral("编辑资料"), QStringLiteral("账号管理"), QStringLiteral("退出登录")};
    for (const QString &label : labels) {
        QWidget *row = panel->row(label);
        ASSERT_NE(row, nullptr) << label.toStdString();
        EXPECT_EQ(row->height(), 40) << label.toStdString();
        // The first two rows just show data. Comparing the two booleans also fails when one of
        // those gets the hand cursor, not just when another row lacks it.
        const bool clickable = label != QStringLiteral("ID") && label != QStringLiteral("昵称");
        EXPECT_EQ(row->cursor().shape() == Qt::PointingHandCursor, clickable) << label.toStdString();
    }
    // The id can be selected and copied.
    auto *id = panel->findChild<QLabel *>(QStringLiteral("userPanelId"));
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(id->textInteractionFlags() & Qt::TextSelectableByMouse);
    // A hovered row takes the separator colour.
    auto *pet = static_cast<UserPanelRow *>(panel->row(QStringLiteral("宠物小院")));
    QTest::mouseMove(pet);
    // The enter event is sent straight to the row, so the hover state does not depend on the
    // platform reporting the mouse move.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(pet, &enter);
    EXPECT_TRUE(pet->isHovered());
}

TEST_F(UserPanelTest, OpeningItTwiceShowsOne)
{
    login(17);
    UserPanel *first = openPanel();
    ASSERT_NE(first, nullptr);
    UserInfoDialog{.anchor = anchor}.show();
    advance(300);
    // The same pointer means that the second show neither replaced nor rebuilt the panel.
    EXPECT_EQ(dialogContent<UserPanel>(kPanelTag), first);
    // The lookup by tag returns a single panel and could hide a second one, so the open dialogs
    // are counted by content type.
    int panels = 0;
    for (const DialogHandle &open : DialogLayer::dialogs()) panels += dynamic_cast<UserPanel *>(open.content()) ? 1 : 0;
    EXPECT_EQ(panels, 1);
}

TEST_F(UserPanelTest, ThePointsOpenTasksWhileSomeArePending)
{
    struct Case {
        int pending;
        PointsMallTab tab;
    };
    // With no task pending the row leads to the exchange tab, with two pending to the tasks tab.
    const QList<Case> cases = {{0, PointsMallTab::exchange}, {2, PointsMallTab::tasks}};
    login(17);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pending);
        // The tasks must be in place before the click, because the tab depends on them.
        pendingTasks(17, c.pending);
        UserPanel *panel = openPanel();
        ASSERT_NE(panel, nullptr);
        clickRow(panel, QStringLiteral("我的积分"));
        ASSERT_TRUE(panelGone());
        ASSERT_TRUE(pumpUntil([] { return DialogLayer::isShowing(QString::fromLatin1(PointsMallDialog::kTag)); }));
        auto *mall = dialogContent<PointsMallContent>(QString::fromLatin1(PointsMallDialog::kTag));
        ASSERT_NE(mall, nullptr);
        EXPECT_EQ(mall->logic()->tab(), c.tab);
        // Leaves no dialog behind, so the next case starts without the mall open.
        drive(DialogLayer::dismissAll(false));
    }
}

// A click's action runs after the panel has closed, which leaves time for the session to end. Each
// row is tried with and without a logout in that gap; after a logout nothing may open, no event
// may be sent and no toast may appear.
TEST_F(UserPanelTest, RowsActOnlyForTheSessionOfTheClick)
{
    struct Case {
        const char *name;
        QString row;
        bool logoutBetween;
        int messageRequests;
    };
    const QList<Case> cases = {
        {"messages", QStringLiteral("我的消息"), false, 1},
        {"messages after a logout", QStringLiteral("我的消息"), true, 0},
        {"the pet", QStringLiteral("宠物小院"), false, 0},
        {"the pet after a logout", QStringLiteral("宠物小院"), true, 0},
        {"the invitations", QStringLiteral("邀请有礼"), false, 0},
        {"the invitations after a logout", QStringLiteral("邀请有礼"), true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messageRequests.clear();
        // Half of the cases end logged out, so each round logs in again and then reads the
        // generation of that session.
        login(17);
        const qint64 generation = account->sessionGeneration();
        toasts.clear();
        UserPanel *panel = openPanel();
        ASSERT_NE(panel, nullptr);
        clickRow(panel, c.row);
        // The logout comes after the click but before the wait for the panel to close, so the
        // pending action meets a changed session.
        if (c.logoutBetween) drive(account->clear());
        ASSERT_TRUE(panelGone());
        // Gives a late action the chance to run; otherwise the checks for nothing happening could
        // pass too early.
        settle();
        deliver();
        EXPECT_EQ(messageRequests.size(), c.messageRequests);
        if (!messageRequests.isEmpty()) EXPECT_EQ(messageRequests.first(), generation);
        // Both dialogs are checked in each round, so a row that opens the wrong one fails too.
        EXPECT_EQ(DialogLayer::isShowing(QStringLiteral("pet.root")),
                  c.row == QStringLiteral("宠物小院") && !c.logoutBetween);
        EXPECT_EQ(DialogLayer::isShowing(QStringLiteral("invite_dialog")),
                  c.row == QStringLiteral("邀请有礼") && !c.logoutBetween);
        advance(3000); // every toast has had its turn
        EXPECT_EQ(toasts, QStringList{});
        drive(DialogLayer::dismissAll(false));
    }
}

TEST_F(UserPanelTest, TheAccountEntriesOpenTheirDialogs)
{
    login(17);
    UserPanel *panel = openPanel();
    ASSERT_NE(panel, nullptr);
    clickRow(panel, QStringLiteral("账号管理"));
    ASSERT_TRUE(panelGone());
    EXPECT_TRUE(pumpUntil([] { return DialogLayer::isShowing(QString::fromLatin1(EditAccountDialog::kTag)); }));
    drive(DialogLayer::dismissAll(false));

    // The first panel closed with its click, so the second entry needs a new one.
    panel = openPanel();
    ASSERT_NE(panel, nullptr);
    clickRow(panel, QStringLiteral("编辑资料"));
    ASSERT_TRUE(panelGone());
    EXPECT_TRUE(pumpUntil([] { return DialogLayer::isShowing(QString::fromLatin1(EditUserDialog::kTag)); }));
    drive(DialogLayer::dismissAll(false));
}

TEST_F(UserPanelTest, ItRefreshesTheUserAndClosesWhenTheAccountChanges)
{
    login(17);
    // Changes the service's copy after the login, so the new name can reach the panel only through
    // its own refresh.
    accounts->setUserField(17, "nick", "远山新名");
    UserPanel *panel = openPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(pumpUntil([panel] { return panel->refreshRebuilds() == 1; }));
    EXPECT_EQ(panel->nickname()->text(), QStringLiteral("远山新名"));

    // Another login closes it.
    login(18);
    EXPECT_TRUE(panelGone());
}

TEST_F(UserPanelTest, AUserReplyFromBeforeAnAccountChangeDoesNotRebuild)
{
    login(17);
    // The panel on its own, so that it outlives the account change.
    accounts->options.holdUserInfo = true;
    // The request made by this panel is held back by the option set above, and the wait ends once
    // its reply is parked.
    auto *panel = new UserPanel(page);
    ASSERT_TRUE(pumpUntil([this] { return !service->heldReplies().isEmpty(); }));
    const auto held = service->heldReplies().last();
    // Kept so that the late answer can be built for the old session's request after the account
    // has changed.
    const fake::Request request = held->request();
    // Holding ends before the next login, so the new session's requests are answered normally.
    accounts->options.holdUserInfo = false;
    login(18);
    settle();
    // The new session's own refresh may have rebuilt it; the old answer must not.
    const int before = panel->refreshRebuilds();
    const QString shown = panel->nickname()->text();
    held->release(accounts->userInfoReply(request));
    settle();
    EXPECT_EQ(panel->refreshRebuilds(), before);
    EXPECT_EQ(panel->nickname()->text(), shown);
    // Shows that the panel had already left the first user's name; otherwise the unchanged text
    // would prove nothing.
    EXPECT_NE(shown, QStringLiteral("远山"));
    delete panel;
}

// The logout first has to write the pending saves. If that fails, the session stays, no logout
// event is sent and the failure toast appears instead.
TEST_F(UserPanelTest, LoggingOut)
{
    struct Case {
        const char *name;
        bool flushFails;
        QStringList toasts;
        int events;
        bool loggedIn;
    };
    const QList<Case> cases = {
        {"done", false, {QString::fromUtf8(UserPanelActions::kLoggedOut)}, 1, false},
        {"the pending saves cannot be written", true, {QString::fromUtf8(UserPanelActions::kLogoutFailed)}, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        login(17);
        hooks.failing = c.flushFails ? QStringList{QStringLiteral("flush")} : QStringList{};
        // Cleared after the login, so the round counts just what the logout causes.
        toasts.clear();
        logoutEvents = 0;
        UserPanel *panel = openPanel();
        ASSERT_NE(panel, nullptr);
        clickRow(panel, QStringLiteral("退出登录"));
        ASSERT_TRUE(panelGone());
        // Both outcomes end in a toast, which makes it the common sign that the attempt is over.
        ASSERT_TRUE(pumpUntil([&] { return !toasts.isEmpty(); }));
        settle();
        deliver();
        EXPECT_EQ(toasts, c.toasts);
        EXPECT_EQ(logoutEvents, c.events);
        EXPECT_EQ(account->isLogin(), c.loggedIn);
        // The last case leaves the failure switched on, which must not reach the teardown.
        hooks.failing.clear();
    }
}

TEST_F(UserPanelTest, Screens)
{
    login(17);
    pendingTasks(17, 2);
    for (bool dark : {false, true}) {
        setDark(dark);
        UserPanel *panel = openPanel();
        ASSERT_NE(panel, nullptr);
        // The picture is taken once the message count is in, so it does not depend on timing.
        ASSERT_TRUE(pumpUntil([panel] { return panel->messagesRow()->count() == 5; }));
        shoot(QStringLiteral("user_panel"));
        drive(DialogLayer::dismissAll(false));
    }
}
