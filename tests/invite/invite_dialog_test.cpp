// The invitation dialog against the fake service: the invitees page by page and a
// refresh that replaces them only once the new page is here, the inviter-code field's
// filter and the bind (also when the account changes while it is held), claiming a
// stage, the account card's way in, and screens of the three tabs.

#include "points/points_fixture.h"

#include "fake_service/fake_invite.h"

#include "pages/invite/invite_dialog.h"
#include "pages/main/user_panel/user_info_dialog.h"
#include "utils/pc_screen_util.h"
#include "widget/decoration/user_center_parts.h"

#include <QLineEdit>

namespace {

using J = nlohmann::ordered_json;

// Each test starts with its own fake invitation service, attached to the fixture's HTTP fake and
// accounts, and drives the real dialog through clicks, keys or its logic object. The tests then
// check three sides: the requests the fake received, the state held by the logic, and what is on
// screen. Hold flags on the fake park a reply until the test releases it, which makes the moments
// between request and answer observable.
class InviteDialogTest : public pointstest::PointsFixture {
protected:
    void SetUp() override
    {
        PointsFixture::SetUp();
        PcScreenUtil::instance().setWindowSize(window->size());
        // The base SetUp has to run first, because this dereferences the service and accounts it
        // prepares.
        invite = std::make_unique<fake::InviteService>(*service, *accounts);
        // Stage S1 can be claimed and S2 is still pending, so the rewards tab starts with one
        // stage of each kind.
        invite->home = {{"inviteCode", "AB12CD"},
                        {"inviteUrl", "https://example.com/i/AB12CD"},
                        {"invitedCount", 3},
                        {"canBindInviteCode", true},
                        {"rewardStages", J::array({J{{"stageCode", "S1"}, {"stageName", "首位好友"}, {"requiredInviteCount", 1},
                                                     {"awardGold", 50}, {"claimStatus", "available"}},
                                                   J{{"stageCode", "S2"}, {"stageName", "五位好友"}, {"requiredInviteCount", 5},
                                                     {"awardGold", 300}, {"claimStatus", "pending"}}})}};
    }
    void TearDown() override
    {
        // Dialogs go first, while the fake can still answer them; the fake goes next, before the
        // base takes down the service and accounts it was built on.
        settle(DialogLayer::dismissAll(false));
        invite.reset();
        PointsFixture::TearDown();
    }
    // Appends to the list, with ids starting again at 100 on every call: addInvitees(1) followed
    // by addInvitees(44) gives 45 entries, with id 100 among them twice.
    void addInvitees(int n)
    {
        for (int i = 0; i < n; ++i)
            invite->invitees.push_back({{"userId", 100 + i}, {"nick", QStringLiteral("好友%1").arg(i).toStdString()},
                                        {"bindAt", "2024-05-01T10:20:30"}});
    }
    // Shows the dialog and returns once the home record is there and the invitees have stopped
    // loading. A gtest ASSERT can't be used in a function that returns a value, so failures are
    // recorded with EXPECT and callers must check for null themselves.
    InviteDialogContent *open()
    {
        InviteDialog::show();
        advance(300);
        auto *content = dynamic_cast<InviteDialogContent *>(DialogLayer::find(QString::fromLatin1(InviteDialog::kTag)).content());
        EXPECT_NE(content, nullptr);
        if (!content) return nullptr;
        EXPECT_TRUE(until([&] {
            return content->logic()->home().has_value() && !content->logic()->isInviteesLoading();
        }));
        advance(20);
        return content;
    }
    // Null when no descendant has that name, which the tests also use to prove that something is
    // not shown.
    template<typename T = QWidget>
    T *child(InviteDialogContent *content, const char *name)
    {
        return content->findChild<T *>(QString::fromLatin1(name));
    }
    std::unique_ptr<fake::InviteService> invite;
};

TEST_F(InviteDialogTest, InviteesComePageByPageAndARefreshReplacesThemOnlyOnceItsPageIsHere)
{
    addInvitees(1);
    InviteDialogContent *content = open();
    ASSERT_NE(content, nullptr);
    content->selectTab(InviteDialogContent::Tab::invitees);
    advance(20);
    EXPECT_EQ(content->logic()->invitees().size(), 1);
    EXPECT_EQ(child(content, "inviteMore"), nullptr) << "1 of 1: no button";
    const J first = invite->requestsTo(fake::InviteService::kInviteesPath).first().json();
    // ordered_json compares objects with their key order, so this pins the order of the fields
    // too. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(first, (J{{"page", 1}, {"pageSize", 20}, {"order", "DESC"}}));

    addInvitees(44); // 45: three pages
    settle(content->logic()->loadInvitees(true));
    advance(20);
    // 45 entries at 20 a page: two full pages and one of 5.
    ASSERT_EQ(content->logic()->totalPages(), 3);
    QWidget *more = child(content, "inviteMore");
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(more, Qt::LeftButton);
    // The next page is appended to the first, 20 + 20, rather than replacing it.
    ASSERT_TRUE(until([&] { return content->logic()->invitees().size() == 40; }));
    EXPECT_EQ(content->logic()->currentPage(), 2);

    // "刷新" keeps the list while the new first page is on its way.
    invite->holdInvitees = true;
    QTest::mouseClick(child(content, "inviteRefresh"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !service->heldReplies().isEmpty(); }));
    advance(20);
    EXPECT_EQ(content->logic()->invitees().size(), 40);
    // Lifted before the release, so that only the parked request is affected and later ones are
    // answered directly.
    invite->holdInvitees = false;
    // The page carries a single entry, so a drop from 40 to 1 can only come from this reply
    // replacing the list.
    service->heldReplies().last()->release(fake::Reply::envelope(
        200, QStringLiteral("ok"), {{"currentPage", 1}, {"pageSize", 20}, {"totalPage", 3}, {"totalCount", 45}, {"list", J::array({invite->invitees[0]})}}));
    ASSERT_TRUE(until([&] { return content->logic()->invitees().size() == 1; }));

    // A failed refresh keeps the list.
    invite->inviteesStatus = 500;
    settle(content->logic()->loadInvitees(true));
    EXPECT_EQ(content->logic()->invitees().size(), 1);
    EXPECT_TRUE(toastShows(QStringLiteral("服务繁忙")));
}

TEST_F(InviteDialogTest, TheCodeFieldKeepsLettersAndDigitsAndTheBindIsSigned)
{
    InviteDialogContent *content = open();
    ASSERT_NE(content, nullptr);
    QLineEdit *field = content->codeField();
    ASSERT_TRUE(field->isVisible());
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("ab-12 c"));
    // The dash and the space are dropped and the letters become upper case.
    EXPECT_EQ(field->text(), QStringLiteral("AB12C"));
    field->clear();
    field->insert(QStringLiteral("abcdefghij0123456789")); // a paste
    emit field->textEdited(field->text());
    // 20 characters went in and the first 16 remain.
    EXPECT_EQ(field->text(), QStringLiteral("ABCDEFGHIJ012345"));

    field->setText(QStringLiteral("XY99"));
    QTest::keyClick(field, Qt::Key_Return);
    // Waiting for the request alone would be too early: the toast and the emptied field depend on
    // the reply having been handled.
    ASSERT_TRUE(until([&] { return invite->requestsTo(fake::InviteService::kBindPath).size() == 1 && !content->logic()->isBinding(); }));
    const fake::Request bind = invite->requestsTo(fake::InviteService::kBindPath).first();
    EXPECT_TRUE(bind.hasHeader("X-SIGNATURE"));
    EXPECT_EQ(bind.json(), (J{{"inviteCode", "XY99"}}));
    EXPECT_TRUE(toastShows(QStringLiteral("填写成功")));
    EXPECT_TRUE(field->text().isEmpty());
    // The inviter card comes with the home record read again after the bind.
    EXPECT_TRUE(until([&] { return child(content, "inviterCard") != nullptr; }));
}

TEST_F(InviteDialogTest, ALateBindReplyForAnEndedSessionChangesNothing)
{
    InviteDialogContent *content = open();
    ASSERT_NE(content, nullptr);
    invite->holdBind = true;
    content->codeField()->setText(QStringLiteral("XY99"));
    content->bind();
    ASSERT_TRUE(until([&] { return !service->heldReplies().isEmpty(); }));
    // The account changes while the reply is held.
    auto cleared = start([](std::shared_ptr<Account> a) -> QCoro::Task<bool> {
        // The account comes in as a parameter, which the coroutine frame keeps; a capture would
        // die with the temporary lambda at the first suspension.
        QCoro::Task<> clearing = a->clear();
        co_await std::move(clearing);
        co_return true;
    }(account));
    // The session must have ended before the reply is released, otherwise the reply would still
    // belong to the live one.
    ASSERT_TRUE(until([&] { return cleared.done(); }));
    J bound = invite->home;
    // Both values differ from the current home record, so applying this reply would show up in the
    // code checked below.
    bound["canBindInviteCode"] = false;
    bound["inviteCode"] = "OTHER";
    service->heldReplies().last()->release(fake::Reply::envelope(200, QStringLiteral("ok"), bound));
    // Something that must not happen can't be waited for, so the late reply gets a fixed span to
    // take effect.
    advance(3000);
    until([] { return true; });
    ASSERT_TRUE(content->logic()->home().has_value());
    EXPECT_EQ(content->logic()->home()->inviteCode, QStringLiteral("AB12CD"));
    // A successful bind empties the field; here the typed code has to survive.
    EXPECT_EQ(content->codeField()->text(), QStringLiteral("XY99"));
    EXPECT_NE(toastText(), QStringLiteral("填写成功"));
}

TEST_F(InviteDialogTest, ClaimingAStage)
{
    InviteDialogContent *content = open();
    ASSERT_NE(content, nullptr);
    content->selectTab(InviteDialogContent::Tab::rewards);
    advance(20);
    // A stage without its code sends nothing.
    settle(content->logic()->claimReward(InviteRewardStageEntity::fromJson(J{{"claimStatus", "available"}})));
    // Checked before the click below, while no other claim could have been sent.
    EXPECT_TRUE(invite->requestsTo(fake::InviteService::kClaimPath).isEmpty());
    QWidget *claim = child(content, "inviteClaim");
    ASSERT_NE(claim, nullptr);
    QTest::mouseClick(claim, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return invite->requestsTo(fake::InviteService::kClaimPath).size() == 1 && !content->logic()->isClaiming(); }));
    const fake::Request request = invite->requestsTo(fake::InviteService::kClaimPath).first();
    EXPECT_TRUE(request.hasHeader("X-SIGNATURE"));
    // S1 is the available stage, so the button found belongs to it and not to the pending S2.
    EXPECT_EQ(request.json(), (J{{"stageCode", "S1"}}));
    EXPECT_TRUE(toastShows(QStringLiteral("领取成功")));
    EXPECT_TRUE(content->logic()->home()->rewardStages.first().isClaimed());
}

TEST_F(InviteDialogTest, TheUserPanelOpensIt)
{
    UserInfoDialog{}.show();
    advance(300);
    auto *panel = dynamic_cast<UserPanel *>(DialogLayer::find(QString::fromLatin1(UserInfoDialog::kTag)).content());
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->row(QStringLiteral("邀请有礼")), nullptr);
    QTest::mouseClick(panel->row(QStringLiteral("邀请有礼")), Qt::LeftButton);
    // Long enough for the panel to go and the invitation dialog to come; the panel pointer is not
    // used after the click.
    advance(600);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(UserInfoDialog::kTag)));
    EXPECT_TRUE(DialogLayer::find(QString::fromLatin1(InviteDialog::kTag)).isOpen());
}

TEST_F(InviteDialogTest, AnInviteeWithACommunityAccountOpensTheirProfile)
{
    addInvitees(1);
    // Id 0 stands for an invitee without a community account, next to id 100 from the helper.
    invite->invitees.push_back({{"userId", 0}, {"nick", "未注册好友"}, {"bindAt", "2024-05-02T10:20:30"}});
    InviteDialogContent *content = open();
    ASSERT_NE(content, nullptr);
    content->selectTab(InviteDialogContent::Tab::invitees);
    advance(20);
    const QList<QWidget *> rows = content->findChildren<QWidget *>(QStringLiteral("inviteUserRow"));
    ASSERT_EQ(rows.size(), 2);
    // The row that must do nothing is clicked first, while no profile is covering the list.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    advance(300);
    EXPECT_FALSE(DialogLayer::isShowing(QStringLiteral("circle_user_profile_dialog_0"))) << "no profile for id 0";
    QTest::mouseClick(rows[0], Qt::LeftButton);
    advance(300);
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("circle_user_profile_dialog_100")));
}

// Walks the three tabs in light and dark and saves pictures; nothing compares them, so only a
// dialog that fails to open or load fails the test.
TEST_F(InviteDialogTest, Screens)
{
    // More than one page of 20, with one VIP among the first entries.
    addInvitees(25);
    invite->invitees[1]["vipActive"] = true;
    for (bool dark : {false, true}) {
        setDark(dark);
        InviteDialogContent *content = open();
        ASSERT_NE(content, nullptr);
        shoot(QStringLiteral("invite_code"));
        content->selectTab(InviteDialogContent::Tab::invitees);
        advance(50);
        shoot(QStringLiteral("invite_users"));
        content->selectTab(InviteDialogContent::Tab::rewards);
        advance(50);
        shoot(QStringLiteral("invite_rewards"));
        // Closed after each round, so the next open() builds its dialog under the other theme.
        settle(DialogLayer::dismissAll(false));
        advance(300);
    }
}

} // namespace
