// Friends' invitations: one at a time, never twice, withdrawn ones gone (also before they
// arrive), held while the user is in a room or behind the app lock and shown within a
// second after, forgotten on logout; accepting joins through the confirmation, whose
// "暂不加入" keeps the invitation; coming back to the window shows the next at once;
// the countdown; no token in any log line.

#include "spelling/spelling_room_fixture.h"

#include "fake_service/fake_room_forms.h"
#include "fake_window_state_source.h"
#include "log_capture.h"

#include "pages/spelling/invitations/spelling_invitation_dialog.h"
#include "pages/spelling/invitations/room_invitation_logic.h"
#include "utils/log_util.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QLabel>

namespace spellingtest {
namespace {

QCoro::Task<std::optional<QString>> invitationRefusal()
{
    co_return QStringLiteral("当前无法加入该房间");
}

class RoomInvitationTest : public SpellingRoomFixture {
protected:
    void SetUp() override
    {
        SpellingRoomFixture::SetUp();
        forms = std::make_unique<fake::RoomFormService>(*service, *accounts, *rooms);
        RoomInvitationLogic::Hooks &hooks = RoomInvitationLogic::hooks();
        hooks.openDialog = [this](const RoomInvitationEntity &invitation) { shown << invitation.inviteNo.value_or(QString()); };
        hooks.closeDialog = [this] { ++closes; };
        hooks.isAppLockPending = [this] { return appLocked; };
        invitations = RoomInvitationLogic::registerGlobal();
    }
    void TearDown() override
    {
        invitations.reset();
        forms.reset();
        SpellingRoomFixture::TearDown();
    }

    Json invitation(const QString &number, qint64 roomId = 600, std::optional<qint64> expiresInMs = 60'000)
    {
        Json body{{"inviteToken", ("tok-" + number).toStdString()}, {"inviteNo", number.toStdString()}, {"roomId", roomId},
                  {"inviterUserId", 8}, {"inviterNick", "远山"}, {"roomName", "晨写"}, {"roomMode", "1"},
                  {"roomTarget", 3000}, {"currentUserCount", 2}, {"maxUserCount", 5}};
        if (expiresInMs) body["expiresAtEpochMillis"] = vt->nowMs() + *expiresInMs;
        return body;
    }
    void push(int command, const Json &body)
    {
        invitations->handlePacket(command, body);
        advance(0);
    }

    std::unique_ptr<fake::RoomFormService> forms;
    std::shared_ptr<RoomInvitationLogic> invitations;
    FakeWindowStateSource windowState;
    QStringList shown;
    int closes = 0;
    bool appLocked = false;
};

TEST_F(RoomInvitationTest, OneAtATimeNeverTwiceAndWithdrawnOnesGo)
{
    push(2007, invitation(QStringLiteral("A")));
    push(2007, invitation(QStringLiteral("A")));
    // Withdrawn before it arrives: ignored when it does.
    push(2008, Json{{"inviteNo", "B"}});
    push(2007, invitation(QStringLiteral("B")));
    push(2007, invitation(QStringLiteral("C")));
    // No expiry at all: never queued.
    push(2007, invitation(QStringLiteral("D"), 600, std::nullopt));
    EXPECT_EQ(shown, QStringList({QStringLiteral("A")}));
    ASSERT_EQ(invitations->queue().size(), 1);
    EXPECT_EQ(invitations->queue()[0].inviteNo, QStringLiteral("C"));

    // Withdrawing the one on screen closes it; the next follows 120 ms later.
    push(2008, Json{{"inviteNo", "A"}});
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(invitations->isShowing());
    advance(119);
    EXPECT_EQ(shown.size(), 1);
    advance(1);
    EXPECT_EQ(shown, QStringList({QStringLiteral("A"), QStringLiteral("C")}));

    // Expiry of the shown one finishes it once, however often it is told.
    invitations->expired(*invitations->current());
    invitations->expired(RoomInvitationEntity::fromJson(invitation(QStringLiteral("C"))));
    EXPECT_EQ(closes, 2);

    // Logout forgets everything: the same numbers are welcome again after it.
    push(2007, invitation(QStringLiteral("E")));
    eventBus.fire(LogoutSuccessEvent());
    advance(0);
    EXPECT_FALSE(invitations->current());
    EXPECT_TRUE(invitations->queue().isEmpty());
}

TEST_F(RoomInvitationTest, HeldWhileInARoomOrBehindTheLockAndShownWithinASecondAfter)
{
    addJoinedRoom(700);
    takeRoom(700);
    push(2007, invitation(QStringLiteral("A"), 600, 60'000));
    push(2007, invitation(QStringLiteral("B"), 600, 1'500));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(invitations->isCheckRunning());
    advance(2000);
    EXPECT_EQ(invitations->queue().size(), 1) << "B expired while waiting";
    logic->clearRoomInfo();
    advance(1000);
    EXPECT_EQ(shown, QStringList({QStringLiteral("A")}));
    EXPECT_FALSE(invitations->isCheckRunning());

    // Behind the start-up lock.
    invitations->expired(*invitations->current());
    advance(200);
    appLocked = true;
    push(2007, invitation(QStringLiteral("C")));
    advance(3000);
    EXPECT_EQ(shown.size(), 1);
    appLocked = false;
    advance(1000);
    EXPECT_EQ(shown.last(), QStringLiteral("C"));
}

TEST_F(RoomInvitationTest, BackInFrontTheNextShowsAtOnceAndLoggedOutNothingIsTaken)
{
    // Held behind the lock; once it is passed, coming back to the window shows the
    // invitation without waiting for the next one-second check.
    appLocked = true;
    push(2007, invitation(QStringLiteral("A")));
    EXPECT_TRUE(shown.isEmpty());
    windowState.set(WindowState{.appActive = false, .windowActive = false, .minimized = false, .visible = true});
    appLocked = false;
    advance(0);
    EXPECT_TRUE(shown.isEmpty()) << "going to the background is no resume";
    windowState.setForeground(true);
    advance(0);
    EXPECT_EQ(shown, QStringList({QStringLiteral("A")}));

    // Logging out closes the dialog; what arrives while logged out is not taken.
    const int closedBefore = closes;
    finishVoid(Account::instance().clear());
    eventBus.fire(LogoutSuccessEvent{});
    advance(0);
    EXPECT_GT(closes, closedBefore);
    EXPECT_FALSE(invitations->current());
    push(2007, invitation(QStringLiteral("B")));
    advance(2000);
    EXPECT_TRUE(invitations->queue().isEmpty());
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(RoomInvitationTest, AcceptingJoinsAndNotConfirmingKeepsTheInvitation)
{
    // A running room asks first; "暂不加入" keeps the invitation on screen and usable.
    rooms->addRoom(600, Json{{"status", "2"}, {"mode", "2"}, {"target", 30}});
    rooms->addMember(600, 8, Json{{"status", "3"}});
    rooms->room(600).startedAtEpochMillis = vt->nowMs() - 600'000;
    rooms->room(600).endsAtEpochMillis = vt->nowMs() + 1'200'000;
    forms->invitations[QStringLiteral("tok-A")] = 600;
    push(2007, invitation(QStringLiteral("A")));
    ASSERT_TRUE(invitations->current());
    midJoinAnswers = {false};
    testenv::LogCapture log;
    const auto declined = finish(invitations->accept(*invitations->current()));
    EXPECT_EQ(declined, std::nullopt);
    EXPECT_EQ(midJoinPreviews.size(), 1u);
    EXPECT_TRUE(invitations->current()) << "still open";
    EXPECT_TRUE(forms->accepts.isEmpty());

    midJoinAnswers = {true};
    const auto joined = finish(invitations->accept(*invitations->current()));
    EXPECT_EQ(joined, std::nullopt);
    ASSERT_EQ(forms->accepts.size(), 1);
    EXPECT_EQ(forms->accepts[0], Json({{"inviteToken", "tok-A"}, {"deviceUuid", kDevice}, {"midJoinConfirmed", true}}));
    EXPECT_FALSE(invitations->current());
    ASSERT_TRUE(logic->roomInfo());
    EXPECT_EQ(logic->roomInfo()->id, 600);
    // The token answers like a password: it shows in no log line.
    LogUtil::i(QStringLiteral("邀请请求 {\"inviteToken\":\"tok-A\",\"roomId\":600}"));
    EXPECT_TRUE(log.matching(QStringLiteral("tok-A")).isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
    bool rawLeak = false;
    for (const QString &line : log.rawLines()) rawLeak = rawLeak || line.contains(QStringLiteral("tok-A"));
    EXPECT_FALSE(rawLeak);

    // A refused decline stays open with the service's message; an incomplete one says so.
    logic->clearJoinedRoomAll();
    rooms->addRoom(601, Json{{"status", "1"}});
    push(2007, invitation(QStringLiteral("B"), 601));
    advance(200);
    ASSERT_TRUE(invitations->current());
    forms->refuse[QStringLiteral("/app/room/invitation/decline")] = 500;
    EXPECT_EQ(finish(invitations->decline(*invitations->current())), std::optional<QString>(QStringLiteral("服务繁忙，请稍后再试")));
    EXPECT_TRUE(invitations->current());
    forms->refuse.clear();
    EXPECT_EQ(finish(invitations->decline(*invitations->current())), std::nullopt);
    EXPECT_FALSE(invitations->current());
    RoomInvitationEntity noRoom = RoomInvitationEntity::fromJson(invitation(QStringLiteral("Z")));
    noRoom.roomId.reset();
    EXPECT_EQ(finish(invitations->accept(noRoom)), std::optional<QString>(QStringLiteral("邀请中的房间信息不完整")));
}

TEST_F(RoomInvitationTest, InvitationsArriveOverTheRoomChannelAndAnUnreadableOneIsLoggedAndDropped)
{
    connectChannel();
    testenv::LogCapture log;
    // An expiry beyond any date the app reads: logged, dropped, and the next still comes.
    Json unreadable = invitation(QStringLiteral("X"));
    unreadable["expiresAtEpochMillis"] = 9'000'000'000'000'000LL;
    ASSERT_GT(channels->push(kUserId, 2007, unreadable), 0);
    ASSERT_GT(channels->push(kUserId, 2007, invitation(QStringLiteral("R"))), 0);
    ASSERT_TRUE(until([&] { return shown == QStringList{QStringLiteral("R")}; })) << shown.join(',').toStdString();
    EXPECT_FALSE(log.matching(QStringLiteral("解析拼字好友邀请失败: ")).isEmpty());
    EXPECT_TRUE(log.matching(QStringLiteral("tok-R")).isEmpty()) << "no token in the channel's log lines";
    // Withdrawn over the channel: the dialog closes.
    ASSERT_GT(channels->push(kUserId, 2008, Json{{"inviteNo", "R"}}), 0);
    ASSERT_TRUE(until([&] { return closes == 1; }));
    EXPECT_FALSE(invitations->current());
}

TEST_F(RoomInvitationTest, TheDialogCountsDownAndShowsInBothThemes)
{
    EXPECT_EQ(SpellingInvitationDialog::countdownText(125 * 60'000), QStringLiteral("125:00"));
    EXPECT_EQ(SpellingInvitationDialog::countdownText(61'900), QStringLiteral("01:01"));
    EXPECT_EQ(SpellingInvitationDialog::countdownText(-5), QStringLiteral("00:00"));

    for (const bool dark : {false, true}) {
        setDark(dark);
        Json body = invitation(QStringLiteral("S%1").arg(dark), 600, 125 * 60'000);
        body["passwordProtected"] = true;
        body["roomRemark"] = "今晚一起把第三卷写完";
        bool expired = false;
        SpellingInvitationDialog::show(RoomInvitationEntity::fromJson(body), invitationRefusal, {}, [&] { expired = true; });
        advance(0);
        auto *view = dynamic_cast<SpellingInvitationView *>(DialogLayer::find(QString::fromLatin1(RoomInvitationLogic::kDialogTag))
                                                                .content()
                                                                ->findChild<QWidget *>(QStringLiteral("spellingInvitationView")));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->countdown()->text(), QStringLiteral("邀请将在 125:00 后失效"));
        // No close control, and Escape does not close it.
        auto *frame = dynamic_cast<StandardDialogFrame *>(DialogLayer::find(QString::fromLatin1(RoomInvitationLogic::kDialogTag)).content());
        ASSERT_NE(frame, nullptr);
        EXPECT_FALSE(frame->closeButton() && frame->closeButton()->isVisibleTo(frame));
        EXPECT_TRUE(DialogLayer::backRequest());
        EXPECT_TRUE(isOpen(RoomInvitationLogic::kDialogTag));
        view->answer(true);
        ASSERT_TRUE(until([&] { return !view->isBusy(); }));
        EXPECT_EQ(view->error()->text(), QStringLiteral("当前无法加入该房间"));
        shoot(QStringLiteral("invitation"));
        EXPECT_FALSE(expired);
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(RoomInvitationLogic::kDialogTag), true), QStringLiteral("test"));
        advance(400);
    }
}

} // namespace
} // namespace spellingtest
