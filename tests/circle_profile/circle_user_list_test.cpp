// The user lists on the fake service: buttons and meta lines by relation, following and
// unfollowing, unblocking to an empty block list, the post-likes list without a changed
// callback, a reply after an account switch, profiles opened from a row, paging.

#include "circle_profile_screen_fixture.h"

#include <QScrollBar>
#include <QTest>

namespace circletest {
namespace {

class CircleUserListTest : public CircleProfileScreenFixture {
protected:
    void SetUp() override
    {
        CircleProfileScreenFixture::SetUp();
        social->addUser(12, QStringLiteral("晚风"), QStringLiteral("浙江 杭州"), QStringLiteral("写仙侠"));
        social->addUser(13, QStringLiteral("北辰"));
        showWindow();
    }
    // The callback counts in listChanged, which lets a test check how often the list reported a
    // change to its opener.
    CircleUserListDialog followersOf(qint64 id)
    {
        return CircleUserListDialog(screens, QStringLiteral("粉丝"), API::getCircleUserFollowers(id), QStringLiteral("暂无粉丝"), false,
                                    [this] { ++listChanged; });
    }
    int listChanged = 0;
};

TEST_F(CircleUserListTest, MetaLinesByRegionRelationAndBio)
{
    struct Case {
        const char *region;
        const char *bio;
        bool isFriend;
        bool followsMe;
        const char *meta;
    };
    // The parts come in the order region, relation, bio, joined by " · ", and blank ones are left
    // out. Spaces alone count as blank, so the second case gets the same fallback text as the
    // first. A friend who also follows reads as "好友" only.
    const QList<Case> cases{
        {"", "", false, false, "暂无简介"},
        {"  ", " ", false, false, "暂无简介"},
        {"浙江 杭州", "", false, true, "浙江 杭州 · 关注了你"},
        {"", "写仙侠", true, true, "好友 · 写仙侠"},
        {"上海", "写悬疑", false, false, "上海 · 写悬疑"},
    };
    for (const Case &c : cases) {
        CircleAuthorEntity user;
        user.provinceCity = QString::fromUtf8(c.region);
        user.bio = QString::fromUtf8(c.bio);
        user.friend_ = c.isFriend;
        user.followsMe = c.followsMe;
        EXPECT_EQ(CircleUserListDialog::_userMeta(user), QString::fromUtf8(c.meta)) << c.meta;
    }
}

TEST_F(CircleUserListTest, TheOwnRowHasNoButtonAFollowerReadsFollowBackAndFollowingMakesFriends)
{
    // 12 and 7 follow 9; 12 also follows 7.
    profiles->follows[12] = {9, 7};
    profiles->follows[7] = {9};
    auto *list = openList(followersOf(9));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->users().size(), 2);
    CircleUserListRow *own = rowOf(list, 7);
    ASSERT_TRUE(own);
    // User 7 is the signed-in user, who cannot follow themselves.
    EXPECT_EQ(own->buttonText(), QString());
    CircleUserListRow *fan = rowOf(list, 12);
    ASSERT_TRUE(fan);
    // User 12 follows 7 but is not followed back, hence "follow back" instead of the plain follow
    // label.
    EXPECT_EQ(fan->buttonText(), QStringLiteral("回关"));
    EXPECT_EQ(fan->metaText(), QStringLiteral("浙江 杭州 · 关注了你 · 写仙侠"));

    QTest::mouseClick(fan->button(), Qt::LeftButton);
    advance(0);
    // The reply is still out, so the row shows the busy label. Rows are looked up again after each
    // change, so the test does not depend on the list keeping the same row objects.
    EXPECT_EQ(rowOf(list, 12)->buttonText(), QStringLiteral("处理中"));
    ASSERT_TRUE(until([&] { return list->busyIds().isEmpty(); }));
    advance(0);
    EXPECT_EQ(rowOf(list, 12)->buttonText(), QStringLiteral("互关"));
    EXPECT_EQ(rowOf(list, 12)->metaText(), QStringLiteral("浙江 杭州 · 好友 · 写仙侠"));
    EXPECT_EQ(rowOf(list, 12)->button()->look(), CircleUserActionButton::Style::selected);
    // One finished toggle gives one report; the count goes on to 2 after the unfollow below.
    EXPECT_EQ(listChanged, 1);

    // Unfollowing a friend: the user still follows.
    QTest::mouseClick(rowOf(list, 12)->button(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return list->busyIds().isEmpty(); }));
    advance(0);
    EXPECT_EQ(rowOf(list, 12)->buttonText(), QStringLiteral("回关"));
    EXPECT_EQ(rowOf(list, 12)->metaText(), QStringLiteral("浙江 杭州 · 关注了你 · 写仙侠"));
    EXPECT_EQ(listChanged, 2);
}

TEST_F(CircleUserListTest, UnblockingTheLastBlockedUserReloadsToTheEmptyText)
{
    profiles->blocks[7] = {13};
    int changed = 0;
    // This list gets its own counter, because listChanged is tied to followersOf.
    auto *list = openList(CircleUserListDialog(screens, QStringLiteral("黑名单"), API::getCircleBlockedUsers(),
                                               QStringLiteral("暂无拉黑用户"), true, [&] { ++changed; }));
    ASSERT_TRUE(list);
    CircleUserListRow *row = rowOf(list, 13);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->buttonText(), QStringLiteral("取消拉黑"));
    EXPECT_EQ(row->button()->look(), CircleUserActionButton::Style::danger);
    QTest::mouseClick(row->button(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return list->busyIds().isEmpty(); }));
    // The busy id goes away with the unblock reply, but the reload it sets off may still be
    // running, so that is waited for separately.
    settleList(list);
    EXPECT_EQ(changed, 1);
    // One request from opening the list and one from the reload after unblocking.
    EXPECT_EQ(social->listRequests.value(QStringLiteral("blocks")), 2);
    EXPECT_TRUE(list->users().isEmpty());
    EXPECT_EQ(list->messageText(), QStringLiteral("暂无拉黑用户"));
    EXPECT_EQ(toast(), QStringLiteral("已移出黑名单"));
}

TEST_F(CircleUserListTest, ThePostLikesListHasNoChangedCallbackAndFollowingChangesTheRowOnly)
{
    social->setPostLikers(1, {12, 13});
    // No callback is passed, so following a user here must work without one to call.
    auto *list = openList(CircleUserListDialog(screens, QStringLiteral("点赞用户"), API::getCirclePostLikes(1),
                                               QStringLiteral("暂无点赞"), false));
    ASSERT_TRUE(list);
    ASSERT_TRUE(rowOf(list, 13));
    EXPECT_EQ(rowOf(list, 13)->buttonText(), QStringLiteral("关注"));
    QTest::mouseClick(rowOf(list, 13)->button(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return list->busyIds().isEmpty(); }));
    advance(0);
    // User 13 does not follow 7, so the label becomes "已关注" and not the mutual "互关".
    EXPECT_EQ(rowOf(list, 13)->buttonText(), QStringLiteral("已关注"));
    EXPECT_EQ(social->listRequests.value(QStringLiteral("likes:1")), 1) << "no reload";
}

TEST_F(CircleUserListTest, AToggleReplyAfterAnAccountSwitchChangesNothing)
{
    profiles->follows[12] = {9};
    auto *list = openList(followersOf(9));
    ASSERT_TRUE(list);
    profiles->holdFollow = true;
    QTest::mouseClick(rowOf(list, 12)->button(), Qt::LeftButton);
    // The request must have reached the service before the account changes; otherwise there would
    // be no late reply to drop.
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    loginAgain();
    advance(100);
    EXPECT_TRUE(list->busyIds().isEmpty()) << "the account change empties the busy ids";
    settleList(list);
    ASSERT_TRUE(rowOf(list, 12));
    // The follow is still held, so the list loaded for the new session does not know of it.
    EXPECT_EQ(rowOf(list, 12)->buttonText(), QStringLiteral("关注"));
    // The service now records the follow, but its reply belongs to the earlier session.
    releaseAll();
    // Lets the released reply arrive and be handled before checking that nothing came of it.
    quiet();
    EXPECT_EQ(listChanged, 0);
    EXPECT_EQ(rowOf(list, 12)->buttonText(), QStringLiteral("关注")) << "the stale reply is dropped";
    EXPECT_EQ(toast(), QString());
}

TEST_F(CircleUserListTest, ARowOpensTheProfileAndAChangeThereReloadsTheList)
{
    profiles->follows[12] = {9};
    CircleUserListDialog dialog = followersOf(9);
    dialog.onTopicSelected = [this](const CircleTopicEntity &t) { handedTopics << t.id.value_or(0); };
    // Read now because openList moves on with its own copy; the tag is needed at the end to see
    // that the list has closed.
    const QString tag = dialog.tag();
    auto *list = openList(dialog);
    ASSERT_TRUE(list);
    // passThrough is off, so this records the request without opening a profile over the list.
    rowOf(list, 12)->open();
    EXPECT_EQ(screens->opened.last(), QStringLiteral("profile:12"));
    ASSERT_TRUE(screens->profileChanged && screens->profileTopic);
    // Stands in for a change made in the profile. The list must both reload and pass the news on
    // to its own callback.
    screens->profileChanged();
    settleList(list);
    EXPECT_EQ(listChanged, 1);
    EXPECT_EQ(social->listRequests.value(QStringLiteral("followers:9")), 2);

    CircleTopicEntity topic;
    topic.id = 4;
    // A topic chosen in the profile goes through the list to its opener, and the list closes as
    // well.
    screens->profileTopic(topic);
    EXPECT_EQ(handedTopics, (QList<qint64>{4}));
    advance(500);
    EXPECT_FALSE(DialogLayer::find(tag).isOpen());
}

TEST_F(CircleUserListTest, PagesOfTwentyLoadTheNextNearTheEnd)
{
    // Makes 45 followers, ids 100 to 144, which load as pages of 20, 20 and 5.
    for (qint64 id = 100; id < 145; ++id) {
        social->addUser(id, QStringLiteral("读者%1").arg(id));
        profiles->follows[id] = {9};
    }
    auto *list = openList(followersOf(9));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->users().size(), 20);
    EXPECT_TRUE(list->loadMoreShown());
    // Scrolling to the bottom is what asks for the next page; no button is pressed.
    list->list()->verticalScrollBar()->setValue(list->list()->verticalScrollBar()->maximum());
    settleList(list);
    EXPECT_EQ(list->users().size(), 40);
    list->list()->verticalScrollBar()->setValue(list->list()->verticalScrollBar()->maximum());
    settleList(list);
    EXPECT_EQ(list->users().size(), 45);
    // The third page brings the last 5 users, after which the list says there is no more.
    EXPECT_EQ(list->messageText(), QStringLiteral("没有更多了"));
    // One request for opening and one for each of the two scrolls.
    EXPECT_EQ(social->listRequests.value(QStringLiteral("followers:9")), 3);
}

} // namespace
} // namespace circletest
