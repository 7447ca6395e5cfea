// The daily check-in on the fake service: one dialog at a time, the guest and the
// session that is not ready, the make-up cost and its confirmation, one submission at a
// time, quick ranking switches, rank texts, a check-in's effects, a reply after logout.

#include "circle_messages_fixture.h"

#include "data/account/account.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/circle/messages/circle_check_in_util.h"

#include <QLabel>
#include <QTest>

namespace circletest {
namespace {

using fake::CircleInboxWorld;
using Json = CircleInboxWorld::Json;

// Starts from user 7 with 100 gold, a status that is not checked in, two missed dates and both
// rankings filled. The tests change the world or hold replies on the inbox, open the dialog
// through openCheckIn(), then compare what it shows with what the service received.
class CircleCheckInTest : public CircleInboxFixture {
protected:
    void SetUp() override
    {
        CircleInboxFixture::SetUp();
        accounts->setGold(7, 100);
        // There is no makeupCostGold here, and the make-up test relies on that gap to see the
        // fallback of 10. The newest missed date stands first, so the first pill stands for
        // 2026-01-03.
        world->checkInStatus = Json{{"checkedIn", false},
                                    {"continuousDays", 3},
                                    {"totalDays", 12},
                                    {"maxContinuousDays", 6},
                                    {"rankNo", 8},
                                    {"taskName", "网文社区每日签到"},
                                    {"missedDates", Json::array({"2026-01-03", "2026-01-02"})}};
        Json continuous = Json::array();
        // Ranks 1 to 5 belong to users 21 to 25, with the two numbers falling from 29 to 25 and
        // from 99 to 95. User 21 is the one whose profile is opened further down.
        for (int i = 1; i <= 5; ++i) continuous.push_back(CircleInboxWorld::rankItem(i, 20 + i, QStringLiteral("作者%1").arg(i), 30 - i, 100 - i));
        // A sixth row with rank 0 has to stay in the list, which is why the size is expected to be
        // 6.
        continuous.push_back(CircleInboxWorld::rankItem(0, 40, QStringLiteral("无名"), 1, 1));
        inbox->ranks[QStringLiteral("continuous")] =
            Json{{"rankType", "continuous"}, {"list", continuous}, {"myRank", CircleInboxWorld::rankItem(3, 7, QStringLiteral("青山"), 3, 12)}};
        Json mine = CircleInboxWorld::rankItem(0, 7, QStringLiteral("青山"), 3, 12);
        // Without rankNo the user's own entry has no place at all, which must read 未上榜 and not as
        // a number.
        mine.erase("rankNo");
        inbox->ranks[QStringLiteral("total")] = Json{{"rankType", "total"}, {"list", Json::array({continuous[1]})}, {"myRank", mine}};
    }
    // Returns null both when the dialog is closed and when it has no label of that name, so assert
    // the result before using it. The label belongs to the dialog and is gone once that closes.
    static QLabel *labelIn(const QString &tag, const char *name)
    {
        const DialogHandle handle = DialogLayer::find(tag);
        return handle.isOpen() ? handle.content()->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
    }
};

TEST_F(CircleCheckInTest, OneDialogAtATimeAndAGuestGetsTheLogin)
{
    CircleCheckInDialog first(dialogs);
    first.show();
    // The second call comes before any time has passed, so the dialog must already count as
    // showing while it is still opening.
    first.show();
    advance(300);
    ASSERT_TRUE(checkIn());
    EXPECT_EQ(DialogLayer::dialogs().size(), 1);
    testenv::await(DialogLayer::dismissAll(false));
    advance(500);
    EXPECT_FALSE(CircleCheckInDialog::isShowing()) << "the flag clears when the dialog closes";

    logout();
    advance(100);
    // The same dialog object is shown again after the logout. It must look at the account at the
    // time of show(), open nothing and ask the recorder for the login exactly once.
    first.show();
    advance(300);
    EXPECT_FALSE(checkIn());
    EXPECT_EQ(dialogs->opened, (QStringList{QStringLiteral("login")}));
}

TEST_F(CircleCheckInTest, AMissingMakeupCostReadsTenAndAMakeupDisablesEverythingElseWhileItRuns)
{
    auto *c = openCheckIn();
    ASSERT_TRUE(c);
    // The status carries no cost, so the text has to use 10. The confirmation below must name the
    // same amount.
    EXPECT_TRUE(c->statusTexts().contains(QStringLiteral("补签一次消耗 10 积分，只补连续签到。")));
    ASSERT_EQ(c->makeupPills().size(), 2);
    c->makeupPills().first()->click();
    advance(300);
    QLabel *question = labelIn(QString::fromLatin1(CircleCheckInDialog::kConfirmTag), "question");
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("确认消耗 10 积分补签 2026-01-03 吗？补签不会获得签到奖励。"));

    // The reply is held before the click, which keeps the make-up running long enough to look at
    // the disabled state.
    inbox->holdCheckIn = true;
    const DialogHandle confirm = DialogLayer::find(QString::fromLatin1(CircleCheckInDialog::kConfirmTag));
    QAbstractButton *yes = nullptr;
    for (QAbstractButton *b : confirm.content()->findChildren<QAbstractButton *>())
        if (b->text() == QStringLiteral("确认补签")) yes = b;
    ASSERT_TRUE(yes);
    yes->click();
    // Waiting for one held reply proves that the request has reached the service before the
    // in-flight state is checked.
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    advance(300);
    EXPECT_EQ(c->makeupDateInFlight(), std::optional<QString>(QStringLiteral("2026-01-03")));
    EXPECT_FALSE(c->mainButton()->isEnabled());
    for (QAbstractButton *pill : c->makeupPills()) EXPECT_FALSE(pill->isEnabled()) << pill->text().toStdString();
    // The pills are disabled, so a click would not get this far. Calling the method directly
    // checks that it refuses on its own while a make-up runs.
    c->_confirmMakeup(QStringLiteral("2026-01-02"), 10);
    advance(300);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(CircleCheckInDialog::kConfirmTag)))
        << "no second confirmation while a make-up runs";
    // A running make-up is kept in makeupDateInFlight() and a check-in in checkingIn(). The second
    // must stay false here, so the two kinds of submission also exclude each other.
    c->_submit();
    EXPECT_FALSE(c->checkingIn()) << "one submission at a time";

    // Holding ends before the release, because releaseAll() answers just the replies that are
    // waiting at that moment. A later request that was held would keep settleCheckIn() waiting.
    inbox->holdCheckIn = false;
    releaseAll();
    settleCheckIn(c);
    ASSERT_EQ(inbox->makeupBodies.size(), 1);
    // The body holds the date alone. The cost shown in the confirmation is not sent.
    EXPECT_EQ(inbox->makeupBodies.first(), Json({{"date", "2026-01-03"}}));
    // Two missed dates less the one made up leave one pill, and the 100 gold less 10 leave 90.
    EXPECT_EQ(c->makeupPills().size(), 1);
    EXPECT_EQ(account->user()->gold, 90);
    EXPECT_EQ(toast(), QStringLiteral("补签成功"));
}

TEST_F(CircleCheckInTest, QuickRankSwitchesApplyOnlyTheLastAndRankTextsFallBack)
{
    auto *c = openCheckIn();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->rank()->list.size(), 6);
    EXPECT_EQ(c->myRankText(), QStringLiteral("我的排名 第 3 名"));
    EXPECT_EQ(CircleCheckInDialog::rankText(0), QStringLiteral("-"));
    EXPECT_EQ(CircleCheckInDialog::rankText(std::nullopt), QStringLiteral("-"));

    // With both replies held, the test can choose the order in which they arrive.
    inbox->holdRanks = true;
    c->selectRankType(QStringLiteral("total"));
    c->selectRankType(QStringLiteral("continuous"));
    // Both requests must be waiting before the first release, otherwise there would be no older
    // reply left to arrive late.
    ASSERT_TRUE(until([&] { return pendingHeld() == 2; }));
    // The total ranking answers last, but the continuous one was asked last.
    auto held = service->heldReplies();
    // Index 1 is the newer request, for continuous, and index 0 the older one, for total. If
    // replies were applied as they came, the total list would end up under the continuous tab.
    held[1]->release(inbox->answerNow(held[1]->request()));
    held[0]->release(inbox->answerNow(held[0]->request()));
    inbox->holdRanks = false;
    settleCheckIn(c);
    EXPECT_EQ(c->rankType(), QStringLiteral("continuous"));
    ASSERT_TRUE(c->rank());
    // The loaded data is checked as well as the chosen tab, because a late reply could replace the
    // list and leave the tab as it was.
    EXPECT_EQ(c->rank()->rankType, std::optional<QString>(QStringLiteral("continuous")));

    c->selectRankType(QStringLiteral("total"));
    settleCheckIn(c);
    EXPECT_EQ(c->myRankText(), QStringLiteral("我的排名 未上榜"));
}

TEST_F(CircleCheckInTest, ACheckInShowsTheStatusReloadsTheRankingAndStoresThePoints)
{
    int changes = 0;
    auto subscription = eventBus.on<CircleCheckInChangedEvent>([&](const CircleCheckInChangedEvent &) { ++changes; });
    auto *c = openCheckIn();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->mainButton()->text(), QStringLiteral("立即签到"));
    // Opening the dialog has already loaded the ranking, so the count is taken now and one more
    // request means the reload after the check-in.
    const int ranks = inbox->rankRequests.size();
    c->mainButton()->click();
    settleCheckIn(c);
    advance(0);
    EXPECT_EQ(c->mainButton()->text(), QStringLiteral("今日已签到"));
    EXPECT_FALSE(c->mainButton()->isEnabled());
    EXPECT_EQ(inbox->rankRequests.size(), ranks + 1);
    // The 100 gold from SetUp plus the 5 points of the check-in give 105, the same 5 that the
    // toast names.
    EXPECT_EQ(account->user()->gold, 105);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(toast(), QStringLiteral("签到成功，获得 5 积分"));
}

TEST_F(CircleCheckInTest, ACheckInWithoutAStatusInItsAnswerReadsTheStatusAgain)
{
    // A case pairs a reply that carries no usable status with the toast it must lead to. The
    // unreadable answers share one text, and the lost connection has its own because the outcome
    // is not known.
    struct Case {
        const char *name;
        fake::Reply reply; // after the service checked the user in
        QString toast;
    };
    const std::vector<Case> cases = {
        {"an empty status", fake::Reply::envelope(200, QStringLiteral("ok"), Json::object()),
         QString::fromUtf8(CircleCheckInUtil::kUnreadable)},
        {"no status at all", fake::Reply::envelope(200, QStringLiteral("ok")), QString::fromUtf8(CircleCheckInUtil::kUnreadable)},
        {"the connection lost", fake::Reply::closeConnection(), QString::fromUtf8(CircleCheckInUtil::kOutcomeUnknown)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left the user checked in with 4 days. Without this reset the button
        // would not read 立即签到 and could not be clicked.
        world->checkInStatus["checkedIn"] = false;
        world->checkInStatus["continuousDays"] = 3;
        int sent = 0;
        // The handler stores the check-in before it replies, so even with the connection lost the
        // check-in has taken effect. A second request would show up in the counter.
        service->route("POST", QStringLiteral("/app/circle/check-in"), [&, c](const fake::Request &) {
            ++sent;
            world->checkInStatus["checkedIn"] = true;
            world->checkInStatus["continuousDays"] = 4;
            return c.reply;
        });
        int changes = 0;
        auto subscription = eventBus.on<CircleCheckInChangedEvent>([&](const CircleCheckInChangedEvent &e) {
            ++changes;
            // The replies hold no day count, so 4 can reach the event only through a fresh read of
            // the status. The value before the click was 3.
            EXPECT_EQ(e.status->continuousDays, 4) << "the status as the service keeps it";
        });
        auto *c2 = openCheckIn();
        ASSERT_TRUE(c2);
        ASSERT_EQ(c2->mainButton()->text(), QStringLiteral("立即签到"));
        c2->mainButton()->click();
        settleCheckIn(c2);
        // The toast is read before time moves on, as it goes away by itself.
        EXPECT_EQ(toast(), c.toast);
        advance(0);
        // A lost connection must not lead to a silent second attempt, since the first one has
        // already counted.
        EXPECT_EQ(sent, 1) << "one check-in for one click";
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(c2->mainButton()->text(), QStringLiteral("今日已签到")) << "the reloaded status, not an empty one";
        // A line that starts with 0天 would mean that the empty answer was shown in place of the
        // reloaded status.
        for (const QString &text : c2->statusTexts()) EXPECT_FALSE(text.startsWith(QStringLiteral("0天"))) << text.toStdString();
        testenv::await(DialogLayer::dismissAll(false));
        advance(500);
        // The toast of this case is gone before the next one.
        advance(4000);
        quiet();
    }
}

TEST_F(CircleCheckInTest, ACheckInReplyAfterALogoutChangesNothingAndSaysNothing)
{
    inbox->holdCheckIn = true;
    // The submission runs without a dialog, so what is tested is the util's own handling of a user
    // who left meanwhile.
    auto submitting = start(CircleCheckInUtil::submit());
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    // The logout falls between the request and its reply. The release below then delivers the
    // service's answer to a session that has ended.
    logout();
    advance(100);
    releaseAll();
    ASSERT_TRUE(until([&] { return submitting.done(); }));
    EXPECT_FALSE(submitting.value().has_value());
    EXPECT_EQ(toast(), QString());
    // Either no user is left or the gold is not 105, which is what 100 plus the 5 points would
    // give. Both mean that the late reply was not stored.
    EXPECT_FALSE(account->user().has_value() && account->user()->gold == 105);
}

TEST_F(CircleCheckInTest, AProfileFromTheRankingRefreshesTheDialogAndTheOpener)
{
    auto *c = openCheckIn();
    ASSERT_TRUE(c);
    // The recorder opens no profile. It notes the id and keeps the callback, so the test can
    // decide when the profile reports a change.
    c->_openUserProfile(21);
    EXPECT_EQ(dialogs->opened.last(), QStringLiteral("profile:21"));
    ASSERT_TRUE(dialogs->profileChanged);
    const int ranks = inbox->rankRequests.size();
    // Calling the kept callback plays the part of a changed profile. It has to reach the opener,
    // counted in refreshes, and also load the ranking once more.
    dialogs->profileChanged();
    settleCheckIn(c);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(inbox->rankRequests.size(), ranks + 1);
}

} // namespace
} // namespace circletest
