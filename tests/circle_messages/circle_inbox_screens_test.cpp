// The inbox and the check-in in both appearances:
// build/shots/circle_messages_{all,interaction,empty,detail}_{light,dark}.png and
// build/shots/circle_check_in_{continuous,total,makeup_confirm,checked_in}_{light,dark}.png;
// Escape closes each dialog.

#include "circle_messages_fixture.h"

#include <QTest>

namespace circletest {
namespace {

using fake::CircleInboxWorld;
using Json = CircleInboxWorld::Json;

// Fills the inbox and the check-in with enough varied data for the pictures and walks through the
// dialogs once per theme. What the service keeps between the passes has to be put back by hand,
// since SetUp runs once for both.
class CircleInboxScreensTest : public CircleInboxFixture {
protected:
    void SetUp() override
    {
        CircleInboxFixture::SetUp();
        // The columns are type, action, title and whether it is read. Type 1 belongs to the 互动 tab
        // and type 2 to 系统. Three of the seven rows are unread: two of type 1 and one of type 2.
        const QList<std::tuple<int, const char *, const char *, bool>> kinds{
            {1, "comment_post", "晚风 评论了你的帖子", false},      {1, "post_like", "北辰 赞了你的帖子", false},
            {1, "post_support", "南山有雾 打赏了你的帖子", true},   {2, "review_pass", "帖子审核通过", false},
            {2, "review_reject", "帖子未通过审核", true},            {2, "notice", "社区公约更新", true},
            {1, "reply_comment", "晚风 回复了你的评论", true},
        };
        qint64 id = 0;
        for (const auto &[type, action, title, read] : kinds)
            inbox->addMessage(7, CircleInboxWorld::message(++id, type, QString::fromUtf8(action), read, 7, QString::fromUtf8(title)));
        accounts->setGold(7, 100);
        // This status does carry a make-up cost, so the confirmation picture shows 20 and not the
        // fallback of 10.
        world->checkInStatus = Json{{"checkedIn", false},       {"continuousDays", 3}, {"totalDays", 12},
                                    {"maxContinuousDays", 6},   {"rankNo", 8},         {"message", "连续签到 7 天可得额外奖励"},
                                    {"makeupCostGold", 20},     {"missedDates", Json::array({"2026-01-03", "2026-01-02", "2025-12-30"})}};
        Json list = Json::array();
        const QStringList nicks{QStringLiteral("晚风"), QStringLiteral("北辰"), QStringLiteral("南山有雾"), QStringLiteral("夜航船"),
                                QStringLiteral("青山"), QStringLiteral("远山")};
        // The six rows get ranks 1 to 6 for users 20 to 25, with numbers falling from 60 to 25 and
        // from 300 to 200, so the order looks plausible in both rankings.
        for (int i = 0; i < nicks.size(); ++i)
            list.push_back(CircleInboxWorld::rankItem(i + 1, 20 + i, nicks[i], 60 - i * 7, 300 - i * 20));
        inbox->ranks[QStringLiteral("continuous")] =
            Json{{"rankType", "continuous"}, {"list", list}, {"myRank", CircleInboxWorld::rankItem(5, 7, QStringLiteral("青山"), 3, 12)}};
        // The total ranking has no myRank entry, so its picture shows the dialog without a place
        // for the user.
        inbox->ranks[QStringLiteral("total")] = Json{{"rankType", "total"}, {"list", list}};
    }
    // Clears the layer between pictures. The 3000 ms are longer than a closing dialog is given
    // elsewhere, so that a toast from one step does not stay on the next picture.
    void closeAll()
    {
        testenv::await(DialogLayer::dismissAll(false));
        advance(3000);
        quiet();
    }
};

TEST_F(CircleInboxScreensTest, Screens)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        auto *m = openMessages();
        ASSERT_TRUE(m);
        shoot(QStringLiteral("circle_messages_all") + theme);
        m->selectTab(1);
        settleMessages(m);
        shoot(QStringLiteral("circle_messages_interaction") + theme);
        // The detail popup is opened directly, because a tap on a message with a post could open
        // the post and leave no popup to picture.
        m->_showMessageDetail(m->messages().first());
        shoot(QStringLiteral("circle_messages_detail") + theme);
        closeAll();
        // The inbox is opened again on the third tab. The earlier content was closed with its
        // dialog, so the old pointer must not be used any more.
        m = openMessages(2);
        ASSERT_TRUE(m);
        QTest::keyClick(m, Qt::Key_Escape);
        advance(500);
        EXPECT_FALSE(messages()) << "Escape closes the inbox";
        closeAll();

        auto *c = openCheckIn();
        ASSERT_TRUE(c);
        shoot(QStringLiteral("circle_check_in_continuous") + theme);
        c->selectRankType(QStringLiteral("total"));
        settleCheckIn(c);
        shoot(QStringLiteral("circle_check_in_total") + theme);
        // The cost is worked out from the loaded status, here 20, so the picture agrees with what
        // a click on the pill would ask.
        c->_confirmMakeup(QStringLiteral("2026-01-03"), CircleCheckInDialog::makeupCost(c->status()));
        shoot(QStringLiteral("circle_check_in_makeup_confirm") + theme);
        closeAll();
        c = openCheckIn();
        c->_submit();
        settleCheckIn(c);
        shoot(QStringLiteral("circle_check_in_checked_in") + theme);
        QTest::keyClick(c, Qt::Key_Escape);
        advance(500);
        EXPECT_FALSE(checkIn()) << "Escape closes the check-in";
        closeAll();
        // The submission above left the service with a checked-in user. Without this line the dark
        // pass would start from that state and could not submit again.
        world->checkInStatus["checkedIn"] = false;
    }
    {
        // An empty inbox.
        inbox.reset();
        // The old world had to be destroyed first. With the assignment alone, the new one would be
        // built while the old one still existed on the same service.
        inbox = std::make_unique<fake::CircleInboxWorld>(*service, *accounts, *world, reminders.get());
        // The unread counts live in the reminder service and not in the new inbox, so they are set
        // to zero separately to match the empty list.
        reminders->setCounts(7, Json{{"user", 0}, {"system", 0}});
        for (const bool dark : {false, true}) {
            setDark(dark);
            auto *m = openMessages();
            ASSERT_TRUE(m);
            EXPECT_EQ(m->messageText(), QStringLiteral("暂无消息"));
            shoot(QStringLiteral("circle_messages_empty") + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
            closeAll();
        }
    }
    // The theme belongs to the whole application and outlives this fixture, so later tests get the
    // light one back.
    setDark(false);
}

} // namespace
} // namespace circletest
