// A member's profile and removal: who may be removed from a running room by the local
// rule, the confirmation's answer in the request and its toast, nothing sent when the
// room started while the confirmation was open, the service's refusal shown; an
// unreadable profile offers a reload, and a late one changes nothing.

#include "spelling/spelling_room_fixture.h"

#include "fake_service/fake_room_forms.h"

#include "pages/spelling/members/spelling_member_profile_dialog.h"
#include "pages/spelling/members/spelling_member_profile_logic.h"
#include "pages/spelling/members/spelling_member_action_policy.h"
#include "pages/spelling/room/spelling_room_member_grid.h"
#include "widget/desktop_dialog_action_button.h"

#include <QLabel>
#include <QTest>

#include <algorithm>

namespace spellingtest {
namespace {

// Covers removing a member and viewing a profile, from the bare rule up to the dialogs.
// `policyRoom` builds a running room by hand for the rule, with user 7 as owner and user 8 as the
// member to remove. The later tests go through the service: they take a room, open a member's
// profile with `SpellingMemberProfileLogic`, act on it and compare the recorded kicks and the
// toasts. The room is taken before the profile is opened, and a change of room while a profile
// loads makes its reply void. The last tests use the real dialogs, found by tag.
RoomEntity policyRoom(const QString &mode, const QString &actorStatus, const QString &targetStatus,
                      const QString &progress = QStringLiteral("1"))
{
    RoomEntity room;
    room.id = 1;
    room.ownerUserId = 7;
    room.status = QStringLiteral("2");
    room.mode = mode;
    RoomUserEntity actor;
    actor.userId = 7;
    actor.status = actorStatus;
    RoomUserEntity target;
    target.userId = 8;
    target.status = targetStatus;
    room.roomUserList = {actor, target};
    // Added in every mode and for the target alone; the table varies it just for the challenge
    // rows.
    RoomChallengeProgressEntity p;
    p.userId = 8;
    p.status = progress;
    room.challengeProgressList = {p};
    return room;
}

TEST(SpellingMemberActionPolicyTest, RunningRoomCandidates)
{
    // Each row holds a room of its own, so no row can affect another.
    struct Row {
        const char *what;
        RoomEntity room;
        qint64 actor;
        bool expected;
    };
    RoomEntity waiting = policyRoom(QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("3"));
    // Differs from the first row in the room's status alone: this rule is for running rooms, and a
    // waiting one gets no from it.
    waiting.status = QStringLiteral("1");
    const std::vector<Row> rows{
        {"word race, both writing", policyRoom(QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("3")), 7, true},
        {"challenge in a stage", policyRoom(QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("3")), 7, true},
        {"challenge progress cleared", policyRoom(QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("2")), 7, false},
        {"target finished", policyRoom(QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4")), 7, false},
        {"target abstained", policyRoom(QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("6")), 7, false},
        {"actor not writing", policyRoom(QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("3")), 7, false},
        {"actor not the owner", policyRoom(QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("3")), 8, false},
        {"room waiting", waiting, 7, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(SpellingMemberActionPolicy::isRunningKickCandidate(row.room, row.actor, 8), row.expected) << row.what;
    // Without a room there is nobody to remove.
    EXPECT_FALSE(SpellingMemberActionPolicy::isRunningKickCandidate(std::nullopt, 7, 8));
    // The room of the first row, which allows removing user 8, but with the owner as the target:
    // owners cannot remove themselves.
    EXPECT_FALSE(SpellingMemberActionPolicy::isRunningKickCandidate(policyRoom(QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("3")), 7, 7));
}

// Adds the service's room forms, meaning profile, kick and follow, to the room fixture.
class SpellingMemberRemovalTest : public SpellingRoomFixture {
protected:
    void SetUp() override
    {
        SpellingRoomFixture::SetUp();
        // Built on the base fixture's service, accounts and rooms, so it can be created only after
        // the base has set them up.
        forms = std::make_unique<fake::RoomFormService>(*service, *accounts, *rooms);
    }
    void TearDown() override
    {
        // The profile and the forms go before the base fixture takes down the service they work
        // with.
        profile.reset();
        forms.reset();
        SpellingRoomFixture::TearDown();
    }
    // Gives the logic just an id and a nick, as everything else has to come from the load. It
    // returns when the load has ended, whether with a profile or an error, and replaces the
    // profile opened before.
    void openProfile(qint64 memberId)
    {
        RoomUserEntity member;
        member.userId = memberId;
        member.userNick = QStringLiteral("作者%1").arg(memberId);
        profile = std::make_shared<SpellingMemberProfileLogic>(member);
        finishVoid(profile->load());
    }
    // Plays the confirmation dialog. No value cancels, false removes the member, and true also
    // forbids rejoining.
    SpellingMemberProfileLogic::ConfirmKick answering(std::optional<bool> answer, std::function<void()> meanwhile = {})
    {
        return [this, answer, meanwhile](QString name, bool ready, bool running) -> QCoro::Task<std::optional<bool>> {
            // Keeps the text the dialog would show for these arguments, so the tests can check
            // what the user was asked.
            asked << SpellingKickMemberDialog::message(name, ready, running);
            // Runs between the question and the answer, which is where the room can change under
            // an open confirmation.
            if (meanwhile) meanwhile();
            co_return answer;
        };
    }

    std::unique_ptr<fake::RoomFormService> forms;
    std::shared_ptr<SpellingMemberProfileLogic> profile;
    // Grows over a whole test, so the checks look at the last entry.
    QStringList asked;
};

TEST_F(SpellingMemberRemovalTest, TheOwnerOfAWaitingRoomRemovesWithOrWithoutForbiddingRejoin)
{
    struct Case {
        bool forbid;
        QString toast;
    };
    for (const Case &c : {Case{false, QStringLiteral("已移出成员，对方仍可重新加入")}, Case{true, QStringLiteral("已移出成员，并禁止其再次加入")}}) {
        // Both rounds use room 600, so member 8 is put back here after being removed in the first.
        joinWaitingRoom(600, 4, kUserId, QStringLiteral("2"), {{8, QStringLiteral("2")}});
        openProfile(8);
        ASSERT_TRUE(profile->profile());
        EXPECT_EQ(profile->relationText(), QStringLiteral("关注了你"));
        EXPECT_EQ(SpellingMemberProfileLogic::statusText(profile->profile()->roomUserStatus), QStringLiteral("已准备"));
        ASSERT_TRUE(profile->canKick());
        // The toasts are compared as a whole list below, so earlier ones must not be in it.
        toasts.clear();
        finishVoid(profile->confirmKick(answering(c.forbid)));
        // Status "2" is a ready member, and the question names what that member loses.
        EXPECT_EQ(asked.last(), QStringLiteral("「作者8」已经准备。移出后，该成员的准备状态和本次参赛资格将被取消。"));
        ASSERT_FALSE(forms->kicks.isEmpty());
        EXPECT_EQ(forms->kicks.last()["forbidRejoin"], c.forbid);
        EXPECT_EQ(forms->kicks.last()["userId"], 8);
        EXPECT_EQ(toasts, QStringList({c.toast}));
        // The room is read again: the member has gone from it.
        ASSERT_TRUE(until([&] {
            // The room is read again after the kick has been answered, so the list may still hold
            // the member for a moment.
            const auto &members = logic->roomInfo()->roomUserList;
            return std::none_of(members.begin(), members.end(), [](const RoomUserEntity &m) { return m.userId == 8; });
        }));
    }
}

TEST_F(SpellingMemberRemovalTest, ARunningWordRaceUsesTheLocalRuleAndARoomThatStartedSendsNothing)
{
    rooms->addRoom(600, Json{{"status", "2"}, {"mode", "1"}, {"ownerUserId", kUserId}});
    rooms->addMember(600, kUserId, Json{{"status", "3"}, {"deviceUuid", kDevice}});
    rooms->addMember(600, 8, Json{{"status", "3"}});
    takeRoom(600);
    openProfile(8);
    ASSERT_TRUE(profile->profile());
    // The service's own flag says no for this running room, so the yes that follows comes from the
    // local rule.
    EXPECT_EQ(profile->profile()->canKick, false);
    ASSERT_TRUE(profile->canKick()) << "both write in a word race";
    finishVoid(profile->confirmKick(answering(true)));
    EXPECT_TRUE(asked.last().startsWith(QStringLiteral("确定将「作者8」移出本场拼字吗？")));
    ASSERT_EQ(forms->kicks.size(), 1);
    EXPECT_EQ(forms->kicks.last()["forbidRejoin"], true);
    EXPECT_EQ(toasts.last(), QStringLiteral("已移出成员，本场按弃权处理"));

    // A waiting room that starts while the confirmation is open: nothing is sent.
    joinWaitingRoom(601, 4, kUserId, QStringLiteral("2"), {{9, QStringLiteral("2")}});
    openProfile(9);
    ASSERT_TRUE(profile->canKick());
    // The service's room starts and the client takes the new state before the yes is returned. The
    // logic has to look at the room again after the answer; relying on the check made before the
    // question would send the kick.
    finishVoid(profile->confirmKick(answering(true, [this] {
        rooms->room(601).room["status"] = "2";
        takeRoom(601);
    })));
    // Still the one kick from the word race above.
    EXPECT_EQ(forms->kicks.size(), 1);

    // Cancelled: nothing either; a refusal by the service shows its message.
    joinWaitingRoom(602, 4, kUserId, QStringLiteral("2"), {{10, QStringLiteral("1")}});
    openProfile(10);
    // A cancelled confirmation must not be taken for a plain removal: no value and false lead to
    // different results.
    finishVoid(profile->confirmKick(answering(std::nullopt)));
    EXPECT_EQ(forms->kicks.size(), 1);
    EXPECT_EQ(asked.last(), QStringLiteral("确定将「作者10」移出当前房间吗？"));
    forms->refuse[QStringLiteral("/app/room/kickOut")] = 403;
    finishVoid(profile->confirmKick(answering(false)));
    // The refused request is recorded too, so the count shows that it was sent and the toast shows
    // how it was answered.
    EXPECT_EQ(forms->kicks.size(), 2);
    EXPECT_EQ(toasts.last(), QStringLiteral("服务繁忙，请稍后再试"));
}

TEST_F(SpellingMemberRemovalTest, FollowAndAnUnreadableProfile)
{
    joinWaitingRoom(600, 4, kUserId, QStringLiteral("1"), {{8, QStringLiteral("1")}});
    openProfile(8);
    finishVoid(profile->toggleFollow());
    ASSERT_TRUE(profile->user());
    // The member already follows the user in the service's default profile, so following back
    // makes the two mutual friends.
    EXPECT_EQ(profile->user()->followedByMe, true);
    EXPECT_EQ(profile->relationText(), QStringLiteral("互关好友"));

    // A second profile is opened for the same member, this time with the service answering 500.
    forms->refuse[QStringLiteral("/app/room/member/profile")] = 500;
    openProfile(8);
    EXPECT_EQ(profile->errorMessage(), std::optional<QString>(QStringLiteral("服务繁忙，请稍后再试")));
    // The user still owns this waiting room; without a loaded profile there is no removal.
    EXPECT_FALSE(profile->canKick());
}

// The service writes whether the member follows the user loosely: a follow made is shown
// with the relation it gives, whichever way the flag came.
TEST_F(SpellingMemberRemovalTest, FollowReadsTheMembersFlagLoosely)
{
    struct Row {
        Json followsMe;
        const char *relation; // after following
    };
    // True, 1 and "1" count as following, while false, 0 and "0" do not. A string that was merely
    // tested for being present would get "0" wrong.
    const std::vector<Row> rows{
        {Json(true), "互关好友"}, {Json(1), "互关好友"},    {Json("1"), "互关好友"},
        {Json(false), "房间成员"}, {Json(0), "房间成员"}, {Json("0"), "房间成员"},
    };
    joinWaitingRoom(600, 4, kUserId, QStringLiteral("1"), {{8, QStringLiteral("1")}});
    for (const Row &row : rows) {
        // The dumped form keeps 1 and "1" apart in a failure message.
        SCOPED_TRACE(row.followsMe.dump());
        // Forgets the follows of the previous row, so the first toggle follows rather than
        // unfollows.
        forms->followed.clear();
        // Both `followedByMe` and `friend` start as false, so the relation after following has to
        // be worked out from `followsMe`.
        forms->profilePatch[8] = Json{{"user", Json{{"id", 8}, {"nick", "作者8"}, {"self", false}, {"followedByMe", false},
                                                    {"followsMe", row.followsMe}, {"friend", false}}}};
        openProfile(8);
        finishVoid(profile->toggleFollow());
        ASSERT_TRUE(profile->user());
        EXPECT_EQ(profile->user()->followedByMe, true);
        EXPECT_EQ(profile->relationText(), QString::fromUtf8(row.relation));
        EXPECT_FALSE(profile->isBusy());
        finishVoid(profile->toggleFollow()); // and unfollowing again
        EXPECT_EQ(profile->user()->followedByMe, false);
        // Ending the follow ends the friendship as well, even in the rows where the member still
        // follows the user.
        EXPECT_EQ(profile->user()->friend_, false);
    }
}

TEST_F(SpellingMemberRemovalTest, AnUnreadableProfileOffersAReloadThatBringsItBack)
{
    joinWaitingRoom(600, 4, kUserId, QStringLiteral("1"), {{8, QStringLiteral("1")}});
    // An array where an object is expected: the request succeeds but its content cannot be read.
    forms->replaceProfileData = Json::array({"不是资料"});
    RoomUserEntity member;
    member.userId = 8;
    member.userNick = QStringLiteral("作者8");
    SpellingMemberProfileDialog::show(member);
    // Looks the view up afresh on each call and gives null until the dialog has been built, so it
    // can be polled.
    const auto shownView = [] {
        QWidget *content = DialogLayer::find(QString::fromLatin1(SpellingMemberProfileDialog::kTag)).content();
        return content ? dynamic_cast<SpellingMemberProfileView *>(content->findChild<QWidget *>(QStringLiteral("spellingMemberProfileView")))
                       : nullptr;
    };
    ASSERT_TRUE(until([&] { return shownView() && shownView()->logic().errorMessage().has_value(); }));
    SpellingMemberProfileView *view = shownView();
    EXPECT_EQ(*view->logic().errorMessage(), QString::fromUtf8(SpellingLogic::kRoomFormBroken));
    EXPECT_FALSE(view->logic().profile());
    DesktopDialogActionButton *reload = nullptr;
    for (auto *button : view->findChildren<DesktopDialogActionButton *>())
        if (button->text() == QStringLiteral("重新加载")) reload = button;
    ASSERT_TRUE(reload) << "the error offers a reload";
    QStringList texts;
    for (auto *label : view->findChildren<QLabel *>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(SpellingLogic::kRoomFormBroken)));

    // The service answers normally again before the click, since the click starts the request.
    forms->replaceProfileData.reset();
    reload->click();
    ASSERT_TRUE(until([&] { return view->logic().profile().has_value(); }));
    // The error is cleared by the successful load, and the same view goes on showing the profile.
    EXPECT_FALSE(view->logic().errorMessage());
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingMemberProfileDialog::kTag)), QStringLiteral("test"));
    advance(400);
}

TEST_F(SpellingMemberRemovalTest, AProfileWithoutAUserFallsBackToTheRoomRecord)
{
    joinWaitingRoom(600, 4, kUserId, QStringLiteral("1"), {{8, QStringLiteral("3")}});
    // The profile itself is readable and just its user is null, so this is not the error case:
    // name and status have to come from the other records.
    forms->profilePatch[8] = Json{{"user", nullptr}, {"owner", true}};
    RoomUserEntity member;
    member.userId = 8;
    member.userNick = QStringLiteral("作者8");
    SpellingMemberProfileDialog::show(member);
    SpellingMemberProfileView *view = nullptr;
    ASSERT_TRUE(until([&] {
        QWidget *content = DialogLayer::find(QString::fromLatin1(SpellingMemberProfileDialog::kTag)).content();
        view = content ? dynamic_cast<SpellingMemberProfileView *>(content->findChild<QWidget *>(QStringLiteral("spellingMemberProfileView")))
                       : nullptr;
        return view && view->logic().profile().has_value();
    }));
    // Lets the view redraw after the logic has its profile; the labels are read next.
    advance(0);
    EXPECT_EQ(view->logic().displayName(), QStringLiteral("作者8"));
    EXPECT_EQ(view->logic().relationText(), QStringLiteral("房间成员"));
    QStringList texts;
    // Visibility is judged relative to the view, which leaves out labels the view itself has
    // hidden.
    for (auto *label : view->findChildren<QLabel *>())
        if (label->isVisibleTo(view)) texts << label->text();
    for (const QString &expected : {QStringLiteral("房主"), QStringLiteral("拼字中"), QStringLiteral("未填写"),
                                    QStringLiteral("这个人很安静，还没有留下简介。")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " in " << texts.join('|').toStdString();
    // Neither wording of the follow button may be visible, because there is no user to follow.
    for (auto *button : view->findChildren<DesktopDialogActionButton *>())
        EXPECT_FALSE(button->isVisibleTo(view) && (button->text() == QStringLiteral("关注") || button->text() == QStringLiteral("已关注")))
            << "no follow button without a user";
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingMemberProfileDialog::kTag)), QStringLiteral("test"));
    advance(400);
}

TEST_F(SpellingMemberRemovalTest, AProfileArrivingAfterARoomChangeOrACloseChangesNothing)
{
    joinWaitingRoom(600, 4, kUserId, QStringLiteral("1"), {{8, QStringLiteral("1")}});
    // Replies on this path now wait until the test releases them.
    forms->hold.insert(QStringLiteral("/app/room/member/profile"));
    RoomUserEntity member;
    member.userId = 8;
    member.userNick = QStringLiteral("作者8");

    // The user moved to another room while the profile was on its way.
    profile = std::make_shared<SpellingMemberProfileLogic>(member);
    auto moved = startVoid(profile->load());
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // Member 8 is in the new room as well, so the room is the one thing that makes the old reply
    // stale.
    joinWaitingRoom(601, 4, kUserId, QStringLiteral("1"), {{8, QStringLiteral("1")}});
    auto held = service->heldReplies().last();
    // A good reply to the original request, so it is dropped for arriving late and not for its
    // content.
    held->release(forms->replyFor(held->request()));
    ASSERT_TRUE(until([&] { return moved.done(); }));
    EXPECT_FALSE(profile->profile());
    // A late reply is ignored silently: it leaves no error for a room the user has left.
    EXPECT_FALSE(profile->errorMessage());
    EXPECT_FALSE(profile->canKick());

    // The dialog closed meanwhile.
    profile = std::make_shared<SpellingMemberProfileLogic>(member);
    int redraws = 0;
    profile->onChanged = [&] { ++redraws; };
    auto closed = startVoid(profile->load());
    // The released reply stays in the list, so the second load brings the count to two and is the
    // last entry.
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 2; }));
    profile->close();
    // Loading and closing may have called for redraws themselves; those after this point are the
    // ones that matter.
    redraws = 0;
    held = service->heldReplies().last();
    held->release(forms->replyFor(held->request()));
    ASSERT_TRUE(until([&] { return closed.done(); }));
    EXPECT_FALSE(profile->profile());
    EXPECT_EQ(redraws, 0);
}

TEST_F(SpellingMemberRemovalTest, AMemberTileOfTheRoomDialogOpensTheProfile)
{
    joinWaitingRoom(600, 4, kUserId, QStringLiteral("1"), {{8, QStringLiteral("2")}});
    SpellingRoomView *room = openDialog();
    ASSERT_TRUE(room);
    SpellingRoomMemberCell *tile = nullptr;
    for (SpellingRoomMemberCell *cell : room->grid()->cells())
        if (cell->member() && cell->member()->userId == 8) tile = cell;
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton);
    SpellingMemberProfileView *view = nullptr;
    // The click opens the dialog and the profile loads after that, so both are waited for in one
    // condition.
    ASSERT_TRUE(until([&] {
        QWidget *content = DialogLayer::find(QString::fromLatin1(SpellingMemberProfileDialog::kTag)).content();
        view = content ? dynamic_cast<SpellingMemberProfileView *>(content->findChild<QWidget *>(QStringLiteral("spellingMemberProfileView")))
                       : nullptr;
        return view && view->logic().profile().has_value();
    }));
    EXPECT_EQ(view->logic().displayName(), QStringLiteral("作者8"));
    EXPECT_TRUE(view->logic().canKick()) << "the owner of a waiting room";
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingMemberProfileDialog::kTag)), QStringLiteral("test"));
    advance(400);
}

TEST_F(SpellingMemberRemovalTest, Screens)
{
    joinWaitingRoom(600, 4, kUserId, QStringLiteral("1"), {{8, QStringLiteral("2")}});
    // The dialogs are closed at the end of each round, so the theme is switched with none of them
    // open.
    for (const bool dark : {false, true}) {
        setDark(dark);
        RoomUserEntity member;
        member.userId = 8;
        member.userNick = QStringLiteral("作者8");
        SpellingMemberProfileDialog::show(member);
        // Until the profile arrives a spinner stands in its place.
        advance(0);
        QWidget *opened = DialogLayer::find(QString::fromLatin1(SpellingMemberProfileDialog::kTag)).content();
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened->findChild<QWidget *>(QStringLiteral("spellingMemberProfileSpinner")));
        ASSERT_TRUE(until([&] {
            QWidget *content = DialogLayer::find(QString::fromLatin1(SpellingMemberProfileDialog::kTag)).content();
            auto *view = content ? dynamic_cast<SpellingMemberProfileView *>(content->findChild<QWidget *>(QStringLiteral("spellingMemberProfileView")))
                                 : nullptr;
            return view && view->logic().profile().has_value();
        }));
        shoot(QStringLiteral("member_profile"));
        // Started without waiting, since it ends only when the question is answered or dismissed.
        auto asking = start(SpellingKickMemberDialog::show(QStringLiteral("作者8"), true, false));
        advance(0);
        shoot(QStringLiteral("kick_member"));
        // Escape does not close it; the close button cancels.
        EXPECT_TRUE(DialogLayer::backRequest());
        // The back request counts as handled and yet the question stays, so it does not reach the
        // profile dialog below.
        EXPECT_TRUE(isOpen(SpellingKickMemberDialog::kTag));
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingKickMemberDialog::kTag)), QStringLiteral("test"));
        advance(400);
        ASSERT_TRUE(asking.done());
        // Dismissing from outside gives no value, the same as a cancel, so it cannot be mistaken
        // for a removal.
        EXPECT_EQ(asking.value(), std::nullopt);
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingMemberProfileDialog::kTag)), QStringLiteral("test"));
        advance(400);
    }
}

} // namespace
} // namespace spellingtest
