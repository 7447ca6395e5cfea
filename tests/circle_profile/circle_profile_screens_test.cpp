// The profile and the user lists in both appearances:
// build/shots/circle_profile_{other_posts,other_comments,own_posts,own_comments,own_favorites,own_liked,
// more_actions,received_stats,empty}_{light,dark}.png and
// build/shots/circle_user_list_{followers,following,friends,likes,blocks,blocks_empty}_{light,dark}.png;
// Escape closes the profile.

#include "circle_profile_screen_fixture.h"

#include <QTest>

namespace circletest {
namespace {

using fake::CircleWorld;
using Json = CircleWorld::Json;

class CircleProfileScreensTest : public CircleProfileScreenFixture {
protected:
    void SetUp() override
    {
        CircleProfileScreenFixture::SetUp();
        social->addUser(12, QStringLiteral("晚风"), QStringLiteral("浙江 杭州"), QStringLiteral("写仙侠，日更三千"));
        social->addUser(13, QStringLiteral("北辰"), QString(), QStringLiteral("悬疑推理爱好者"));
        social->addUser(14, QStringLiteral("南山有雾"), QStringLiteral("四川 成都"));
        // The key is the follower and the value the users followed. User 7 and user 12 follow each
        // other and so are friends, while 13 follows 7 without being followed back. That gives the
        // followers, following and friends lists at least one row each.
        profiles->follows[7] = {9, 12};
        profiles->follows[12] = {7, 9};
        profiles->follows[13] = {7, 9};
        profiles->blocks[7] = {14};
        social->setPostLikers(1, {12, 13, 14});
        const QStringList titles{QStringLiteral("长篇连载第三年，我是怎么保持日更的"), QStringLiteral("卡文的时候先写对话"),
                                 QStringLiteral("新人作者的第一本书该写多长"), QStringLiteral("大纲到底要细到什么程度")};
        for (int i = 0; i < 4; ++i) {
            Json post = CircleWorld::post(1 + i, titles[i], 9);
            post["summary"] = "写了三年，最大的体会是：日更靠的不是灵感，而是节奏。";
            post["author"] = CircleWorld::author(9, QStringLiteral("远山"), true);
            // Gives 12, 52, 92 and 132 likes for the four posts.
            post["likeCount"] = 12 + i * 40;
            world->addPost(post);
        }
        // The own posts take the titles from the end: 101 gets the fourth and 102 the third.
        for (int i = 0; i < 2; ++i) world->addPost(CircleWorld::post(101 + i, titles[3 - i], 7));
        profiles->comments[9] = {fake::CircleProfileWorld::comment(501, 1, 9, QStringLiteral("谢谢大家的支持，明天继续更新。")),
                                 fake::CircleProfileWorld::comment(502, 2, 9, QStringLiteral("对话写顺了，情节自然就出来了。"))};
        profiles->favorites[7] = {1, 2};
        showWindow();
    }
    // The long wait also lets a toast run out, so it does not appear in the next picture.
    void closeAll()
    {
        testenv::await(DialogLayer::dismissAll(false));
        advance(3000);
        quiet();
    }
};

// One pass per theme goes through all the screens. Each dialog is closed before the next opens, so
// that pictures do not show two at once.
TEST_F(CircleProfileScreensTest, Screens)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        auto *other = openProfile(9);
        ASSERT_TRUE(other);
        shoot(QStringLiteral("circle_profile_other_posts") + theme);
        other->tapTab(1);
        // The tab loads its own list, so the picture waits for that to end.
        settleProfile(other);
        shoot(QStringLiteral("circle_profile_other_comments") + theme);
        other->_showMoreActions();
        shoot(QStringLiteral("circle_profile_more_actions") + theme);
        closeAll();
        // A fresh dialog is needed, since closeAll ended the one other pointed to.
        other = openProfile(9);
        other->_showReceivedStats();
        shoot(QStringLiteral("circle_profile_received_stats") + theme);
        closeAll();

        auto *own = openProfile(7);
        ASSERT_TRUE(own);
        const QStringList tabs{QStringLiteral("posts"), QStringLiteral("comments"), QStringLiteral("favorites"),
                               QStringLiteral("liked")};
        // The index is both the tab position and the place of its name in tabs, so the two orders
        // must agree.
        for (int i = 0; i < 4; ++i) {
            own->tapTab(i);
            settleProfile(own);
            shoot(QStringLiteral("circle_profile_own_") + tabs[i] + theme);
        }
        closeAll();

        // With the reply held back, the profile stays in its loading state long enough to be
        // photographed.
        profiles->holdProfile = true;
        profiles->profileDataNotObject = false;
        profiles->addUser(20, QString());
        // Shown directly instead of through openProfile, which waits for loading to end and would
        // fail while the reply is held.
        CircleUserProfileDialog(screens, 20).show();
        advance(300);
        shoot(QStringLiteral("circle_profile_loading") + theme);
        profiles->holdProfile = false;
        closeAll();
        profiles->profileDataNotObject = true;
        auto *empty = openProfile(20);
        ASSERT_TRUE(empty);
        // Makes sure the picture shows the unavailable text and not a profile that happens to look
        // bare.
        EXPECT_TRUE(empty->panelTexts().contains(QString::fromUtf8(CircleUserProfileDialog::kUnavailable)));
        shoot(QStringLiteral("circle_profile_empty") + theme);
        // Escape closes the profile.
        QTest::keyClick(empty, Qt::Key_Escape);
        advance(500);
        EXPECT_FALSE(profileContent(20));
        closeAll();

        // The last constructor argument marks a block list and is true for the final entry only.
        const struct {
            const char *name;
            CircleUserListDialog dialog;
        } lists[] = {
            {"followers", CircleUserListDialog(screens, QStringLiteral("粉丝"), API::getCircleUserFollowers(7), QStringLiteral("暂无粉丝"), false)},
            {"following", CircleUserListDialog(screens, QStringLiteral("关注"), API::getCircleUserFollowing(7), QStringLiteral("暂无关注"), false)},
            {"friends", CircleUserListDialog(screens, QStringLiteral("好友"), API::getCircleUserFriends(7), QStringLiteral("暂无好友"), false)},
            {"likes", CircleUserListDialog(screens, QStringLiteral("点赞用户"), API::getCirclePostLikes(1), QStringLiteral("暂无点赞"), false)},
            {"blocks", CircleUserListDialog(screens, QStringLiteral("黑名单"), API::getCircleBlockedUsers(), QStringLiteral("暂无拉黑用户"), true)},
        };
        for (const auto &entry : lists) {
            // openList works on a copy, so the entries stay usable and the block list can be
            // opened again below.
            ASSERT_TRUE(openList(entry.dialog)) << entry.name;
            shoot(QStringLiteral("circle_user_list_") + QString::fromLatin1(entry.name) + theme);
            closeAll();
        }
        // Index 4 is the blocks entry. Only the service's data changes, so the same dialog now
        // comes up with no rows.
        profiles->blocks[7] = {};
        ASSERT_TRUE(openList(lists[4].dialog));
        shoot(QStringLiteral("circle_user_list_blocks_empty") + theme);
        // Restored because the dark pass photographs the filled block list again.
        profiles->blocks[7] = {14};
        closeAll();
    }
    // Leaves the process in the light theme for the tests that follow.
    setDark(false);
}

} // namespace
} // namespace circletest
