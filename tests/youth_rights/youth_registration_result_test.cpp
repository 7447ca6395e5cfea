// The registration progress on virtual time: the 15-second refresh of a pending
// registration while the window is in front, and what each status shows.

#include "youth/youth_fixture.h"

#include "fake_window_state_source.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_info_section.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/registration/youth_registration_result_dialog.h"

#include <QLabel>

using youthtest::YouthFixture;
using Json = fake::YouthService::Json;
using YouthService = fake::YouthService;

namespace {

// Fixture that opens the progress dialog for one registration and records what its two callbacks
// receive. Tests read the request count from the fake service through hits().
class YouthRegistrationResultTest : public YouthFixture {
protected:
    YouthRegistrationResultContent *open(qint64 id, bool withRights = true)
    {
        YouthRegistrationResultDialog dialog;
        dialog.registrationId = id;
        dialog.onOpenRight = [this](qint64 rightId) { rights.append(rightId); };
        // Leaving onOpenRights unset is a case of its own: the last test passes false and expects
        // the button to be disabled.
        if (withRights) dialog.onOpenRights = [this] { ++rightsOpened; };
        dialog.show();
        advance(300);
        auto *content =
            dialogContent<YouthRegistrationResultContent>(QString::fromLatin1(YouthRegistrationResultDialog::kTag));
        // A dialog that never appeared gives null at once instead of waiting. The pointer is good
        // only while the dialog is open, so each open() needs a fresh one.
        if (content) until([content] { return !content->loading(); });
        return content;
    }
    // Counts requests that reached the service, held and failed ones included in the tests below;
    // a route never asked for counts 0.
    int hits() const { return youth->hits.value(QStringLiteral("registration")); }

    // As a member it is built before SetUp runs and destroyed after TearDown, so it covers the
    // whole life of a dialog.
    FakeWindowStateSource windowState;
    QList<qint64> rights;
    int rightsOpened = 0;
};

} // namespace

// Follows one registration along the virtual clock: refreshed on time, paused in the background,
// refreshed on return, and stopped for good once approved.
TEST_F(YouthRegistrationResultTest, APendingRegistrationIsFetchedEvery15sWhileInFront)
{
    signIn();
    youth->setRegistration(41, {{"registrationId", 41}, {"registrationNo", "R41"}, {"status", "pending"}});
    YouthRegistrationResultContent *content = open(41);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(hits(), 1);
    EXPECT_EQ(content->titleLabel()->text(), QStringLiteral("等待审核"));
    EXPECT_EQ(content->button()->params().label, QStringLiteral("刷新审核结果"));
    EXPECT_TRUE(content->refreshArmed());
    // At 14,999 ms nothing may have been sent. The next millisecond completes the 15 seconds, and
    // until() then gives the request time to be answered.
    advance(14999);
    EXPECT_EQ(hits(), 1);
    advance(1);
    ASSERT_TRUE(until([&] { return hits() == 2 && !content->loading(); }));
    // The refresh has to be armed again after each pending answer, or there would be a second
    // fetch and no third.
    ASSERT_TRUE(until([&] { return content->refreshArmed(); }));

    // Away: no fetching; back: one fetch at once.
    windowState.setForeground(false);
    // Advancing by 0 runs work that is already due without moving the clock.
    advance(0);
    EXPECT_FALSE(content->refreshArmed());
    // A minute is four refresh intervals, so a timer left running would have raised the count.
    advance(60000);
    EXPECT_EQ(hits(), 2);
    windowState.setForeground(true);
    ASSERT_TRUE(until([&] { return hits() == 3; }));

    // Approved with a right: "报名成功", "查看活动凭证", and the refresh stops.
    youth->setRegistration(41, {{"registrationId", 41}, {"registrationNo", "R41"}, {"status", "approved"}, {"rightId", 900}});
    // The clock must not start before the timer does; otherwise the 15,000 ms below could end just
    // short of the refresh that brings the approval.
    ASSERT_TRUE(until([&] { return content->refreshArmed(); }));
    advance(15000);
    ASSERT_TRUE(until([&] { return content->registration() && content->registration()->status == "approved"; }));
    advance(0);
    EXPECT_EQ(content->titleLabel()->text(), QStringLiteral("报名成功"));
    EXPECT_EQ(content->messageLabel()->text(), QStringLiteral("活动凭证已生成，请在参加活动时出示。"));
    EXPECT_EQ(content->button()->params().label, QStringLiteral("查看活动凭证"));
    EXPECT_FALSE(content->refreshArmed());
    // With a right on the record the button leads to that right, so onOpenRight receives 900.
    content->button()->activate();
    EXPECT_EQ(rights, QList<qint64>{900});
    // Approval is final, so the count taken here must still hold four intervals later.
    const int seen = hits();
    advance(60000);
    EXPECT_EQ(hits(), seen);
}

TEST_F(YouthRegistrationResultTest, TwoQuickRefreshesSendOneRequestAndLogoutStopsEverything)
{
    signIn();
    youth->setRegistration(41, {{"registrationId", 41}, {"registrationNo", "R41"}, {"status", "pending"}});
    YouthRegistrationResultContent *content = open(41);
    ASSERT_NE(content, nullptr);
    // Set after open(), so the first load is answered normally and only the refresh is kept
    // waiting. A held request has reached the service and counts as a hit.
    youth->faults[QStringLiteral("registration")] = YouthService::Fault::hold;
    content->button()->activate();
    advance(0);
    EXPECT_TRUE(content->button()->params().busy);
    // Both the plain and the forced load must join the request already under way. The two hits
    // below are the one from open() and the one from the button.
    content->load();
    content->load(true);
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // Gives a second request time to turn up before the count is checked again.
    advance(100);
    EXPECT_EQ(service->heldReplies().size(), 1);
    EXPECT_EQ(hits(), 2);

    finishVoid(account->clear());
    eventBus.fire(LogoutSuccessEvent{});
    advance(0);
    EXPECT_TRUE(content->loginRequired());
    EXPECT_FALSE(content->refreshArmed());
    ASSERT_NE(content->stateView(), nullptr);
    EXPECT_EQ(content->stateView()->params().message, QStringLiteral("登录后可查看报名进度"));
    // The held reply belongs to the account that has just left. Its record must be dropped on
    // arrival and not bring the registration back behind the login prompt.
    service->heldReplies().at(0)->release(fake::Reply::envelope(200, "ok", {{"registrationId", 41}, {"status", "pending"}}));
    advance(100);
    EXPECT_FALSE(content->registration());
    // Four intervals without a request show that the logout stopped the timer too.
    advance(60000);
    EXPECT_EQ(hits(), 2);
}

TEST_F(YouthRegistrationResultTest, EachStatusShowsItsMessageAndRows)
{
    signIn();
    // A record holds only what matters to its case; the loop adds the ids. The rows are compared
    // as an exact list, so both a surplus row and a changed order fail.
    struct Case {
        Json record;
        QString title;
        QString message;
        QStringList rows;
        QString button;
    };
    // Points decide much of the text. A rejection that cost 20 points and was refunded says so and
    // shows six rows; one without points shows two; one that cost 5 with no refund reported says
    // the points are still being processed.
    const QList<Case> cases = {
        {{{"status", "rejected"}, {"pointsCost", 20}, {"pointsRefunded", true}, {"quotaRestored", true},
          {"reviewReason", "名额已满"}, {"pointsBalance", 80}},
         QStringLiteral("报名未通过"), QStringLiteral("本次报名未通过，报名积分已退回。"),
         {QStringLiteral("报名编号"), QStringLiteral("未通过原因"), QStringLiteral("名额处理"), QStringLiteral("积分处理"),
          QStringLiteral("报名积分"), QStringLiteral("剩余积分")},
         QStringLiteral("查看我的权益")},
        {{{"status", "rejected"}}, QStringLiteral("报名未通过"), QStringLiteral("本次报名未通过，可关注其他青年之家活动。"),
         {QStringLiteral("报名编号"), QStringLiteral("名额处理")}, QStringLiteral("查看我的权益")},
        {{{"status", "rejected"}, {"pointsCost", 5}}, QStringLiteral("报名未通过"),
         QStringLiteral("本次报名未通过，报名积分正在处理。"),
         {QStringLiteral("报名编号"), QStringLiteral("名额处理"), QStringLiteral("积分处理"), QStringLiteral("报名积分")},
         QStringLiteral("查看我的权益")},
        {{{"status", "cancelled"}, {"pointsCost", 5}}, QStringLiteral("报名已终止"),
         QStringLiteral("本次报名已终止，已占名额将释放；已扣积分将退回原账户。"),
         {QStringLiteral("报名编号"), QStringLiteral("报名积分")}, QStringLiteral("查看我的权益")},
        {{{"status", "cancelled"}, {"businessNo", "G9"}}, QStringLiteral("报名已终止"),
         QStringLiteral("本次报名已终止，已占名额将释放。"), {QStringLiteral("报名编号"), QStringLiteral("权益编号")},
         QStringLiteral("查看我的权益")},
    };
    qint64 id = 50;
    for (const Case &c : cases) {
        Json record = c.record;
        // The id is raised before use, so the cases run as 51 to 55 with numbers R51 to R55, each
        // a record of its own.
        record["registrationId"] = ++id;
        record["registrationNo"] = "R" + std::to_string(id);
        youth->setRegistration(id, record);
        YouthRegistrationResultContent *content = open(id);
        ASSERT_NE(content, nullptr);
        ASSERT_NE(content->titleLabel(), nullptr) << id;
        EXPECT_EQ(content->titleLabel()->text(), c.title) << id;
        EXPECT_EQ(content->messageLabel()->text(), c.message) << id;
        EXPECT_EQ(content->rows()->labels(), c.rows) << id;
        EXPECT_EQ(content->button()->params().label, c.button) << id;
        // Rejected and cancelled are final, so unlike pending they must not arm the refresh.
        EXPECT_FALSE(content->refreshArmed());
        if (record.contains("pointsCost") && record["pointsCost"] == 20)
            EXPECT_EQ(content->rows()->valueOf(QStringLiteral("报名积分")), QStringLiteral("20 积分"));
        content->button()->activate();
        // The old dialog has to be gone before the next round, because open() finds the content by
        // a tag that all of them share.
        DialogLayer::find(QString::fromLatin1(YouthRegistrationResultDialog::kTag)).close();
        advance(300);
    }
    // Each case pressed its button once, so the callback must have run once per case.
    EXPECT_EQ(rightsOpened, int(cases.size()));

    // Without a rights callback the last step is disabled; a failed first load offers a retry.
    youth->setRegistration(60, {{"registrationId", 60}, {"status", "cancelled"}});
    YouthRegistrationResultContent *content = open(60, false);
    EXPECT_FALSE(content->button()->isActionEnabled());
    DialogLayer::find(QString::fromLatin1(YouthRegistrationResultDialog::kTag)).close();
    advance(300);
    // The fault is set while no dialog is open, so it meets the very first load. With no record to
    // fall back on, the state view takes the place of the details.
    youth->faults[QStringLiteral("registration")] = YouthService::Fault::badGateway;
    content = open(60);
    ASSERT_NE(content->stateView(), nullptr);
    EXPECT_EQ(content->stateView()->params().actionLabel, QStringLiteral("重新加载"));
    EXPECT_FALSE(content->refreshArmed());
}
