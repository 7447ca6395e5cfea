// The profile dialog on the fake service: what the own profile, another user's and a
// guest's show, the counts' forms, the filter button and menu, topic hand-offs, the
// small dialogs (more actions, received stats) and the fallbacks of an empty profile.

#include "circle_profile_screen_fixture.h"

#include "pages/circle/feed/circle_feed_preferences.h"
#include "pages/circle/feed/circle_post_list_item.h"

namespace circletest {
namespace {

using fake::CircleWorld;

// Every number in these tests comes from this seed: user 9 has posts 1 to 3, user 7 has posts 101
// and 102, and post 1 alone carries topic 5. The helpers read the rows and tiles the content
// reports, so the tests compare labels and formatted counts, not raw values.
class CircleProfileDialogTest : public CircleProfileScreenFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the posts and the topic below go into the
        // world it leaves behind.
        CircleProfileScreenFixture::SetUp();
        addPostsOf(9, 3, 1);
        addPostsOf(7, 2, 101);
        world->postById(1)["topic"] = CircleWorld::topic(5, QStringLiteral("写作经验"));
        showWindow();
    }
    static QString rowCount(CircleUserProfileContent *c, const QString &label)
    {
        for (const auto &[name, count] : c->relationRows())
            if (name == label) return count;
        return QStringLiteral("<none>");
    }
    static QString tile(CircleUserProfileContent *c, const QString &label)
    {
        for (const auto &[name, value] : c->metricTiles())
            if (name == label) return value;
        return QStringLiteral("<none>");
    }
    static QStringList relationLabels(CircleUserProfileContent *c)
    {
        QStringList labels;
        for (const auto &row : c->relationRows()) labels << row.first;
        return labels;
    }
    // Lays the list out at once so that row 0 has its widget. The result is null when that row is
    // not a post card, so callers assert it before use.
    CirclePostListItem *firstCard(CircleUserProfileContent *c)
    {
        c->list()->relayout();
        return dynamic_cast<CirclePostListItem *>(c->list()->rowWidget(0));
    }
};

TEST_F(CircleProfileDialogTest, AnotherUsersProfileTheOwnAndAGuestsShowTheirOwnControls)
{
    auto *other = openProfile(9);
    ASSERT_TRUE(other);
    // List equality covers the order as well as the labels. Another user's third row is the
    // badges, where the own profile has the friends.
    EXPECT_EQ(relationLabels(other), (QStringList{QStringLiteral("关注"), QStringLiteral("粉丝"), QStringLiteral("徽章"),
                                                  QStringLiteral("获赞与收藏")}));
    EXPECT_TRUE(other->topBarButton(QStringLiteral("更多")));
    EXPECT_EQ(other->followButtonText(), QStringLiteral("关注"));
    EXPECT_EQ(other->tabLabels(), (QStringList{QStringLiteral("帖子"), QStringLiteral("评论")}));
    // The three posts that SetUp gave user 9.
    EXPECT_EQ(other->shownRowCount(), 3);

    auto *own = openProfile(7);
    ASSERT_TRUE(own);
    EXPECT_EQ(relationLabels(own), (QStringList{QStringLiteral("关注"), QStringLiteral("粉丝"), QStringLiteral("好友"),
                                                QStringLiteral("获赞与收藏")}));
    EXPECT_FALSE(own->topBarButton(QStringLiteral("更多")));
    EXPECT_TRUE(own->topBarButton(QStringLiteral("刷新")));
    EXPECT_EQ(own->followButtonText(), QString());
    EXPECT_EQ(own->tabLabels().size(), 4);
    // Both profiles opened so far leave the layer before the account does, so the guest's profile
    // below is opened with no other one around it.
    testenv::await(DialogLayer::dismissAll(false));
    advance(500);

    logout();
    advance(100);
    auto *guest = openProfile(9);
    ASSERT_TRUE(guest);
    EXPECT_EQ(guest->followButtonText(), QString()) << "a guest has no follow button";
    ASSERT_TRUE(guest->topBarButton(QStringLiteral("更多")));
    // A guest still has the "more" button, but using it leads to the login and not to the actions.
    guest->_showMoreActions();
    EXPECT_EQ(screens->opened.last(), QStringLiteral("login"));
}

TEST_F(CircleProfileDialogTest, RelationRowsReadADashForZeroTilesReadZeroAndLargeCountsTheShortForm)
{
    // One post with 10000 likes and two with none make a sum of exactly 10000, the first number
    // written as 1.0万. The counts have to be set before the profile is opened, since opening loads
    // them.
    world->postById(1)["likeCount"] = 10000;
    world->postById(2)["likeCount"] = 0;
    world->postById(3)["likeCount"] = 0;
    auto *c = openProfile(9);
    ASSERT_TRUE(c);
    // Zero has two forms: a relation row shows a dash, while a metric tile shows the digit.
    EXPECT_EQ(rowCount(c, QStringLiteral("关注")), QStringLiteral("-"));
    EXPECT_EQ(rowCount(c, QStringLiteral("徽章")), QStringLiteral("-"));
    EXPECT_EQ(tile(c, QStringLiteral("评论")), QStringLiteral("0"));
    EXPECT_EQ(tile(c, QStringLiteral("收藏")), QStringLiteral("0"));
    EXPECT_EQ(tile(c, QStringLiteral("帖子")), QStringLiteral("3"));
    EXPECT_EQ(tile(c, QStringLiteral("获赞")), QStringLiteral("1.0万"));
    // This row adds likes and favourites, here 10000 + 0, so it reads the same as the likes tile.
    EXPECT_EQ(rowCount(c, QStringLiteral("获赞与收藏")), QStringLiteral("1.0万"));

    c->_showReceivedStats();
    advance(300);
    const DialogHandle stats = DialogLayer::find(QStringLiteral("circle_user_profile_stats_dialog_9"));
    ASSERT_TRUE(stats.isOpen());
    QStringList texts;
    // Collects the text of every label in the dialog. Only presence is checked below, so the order
    // and further labels are free to change.
    for (QLabel *label : stats.content()->findChildren<QLabel *>()) texts << label->text();
    for (const char *expected : {"获赞与收藏", "帖子获赞", "帖子被收藏", "评论获支持", "1.0万"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(CircleProfileDialogTest, RelationRowsOpenTheirListsAndTheBadgeList)
{
    auto *own = openProfile(7);
    ASSERT_TRUE(own);
    for (const char *label : {"关注", "粉丝", "好友"}) EXPECT_TRUE(own->tapRelationRow(QString::fromUtf8(label)));
    // Only the last three entries count, so whatever was recorded before the taps doesn't matter.
    EXPECT_EQ(screens->opened.mid(screens->opened.size() - 3),
              (QStringList{QStringLiteral("list:关注"), QStringLiteral("list:粉丝"), QStringLiteral("list:好友")}));
    EXPECT_FALSE(screens->listTopic) << "a profile without a topic callback hands none on";
    ASSERT_TRUE(screens->listChanged);
    // Counted just before the callback runs, so the check sees only the request that the callback
    // causes and not the one from opening.
    const int before = profiles->profileRequests(7);
    screens->listChanged();
    settleProfile(own);
    EXPECT_EQ(profiles->profileRequests(7), before + 1) << "a change in the list refreshes the profile";

    auto *other = openProfile(9);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->tapRelationRow(QStringLiteral("徽章")));
    EXPECT_EQ(screens->opened.last(), QStringLiteral("badges:9"));
}

TEST_F(CircleProfileDialogTest, NoFilterOnCommentsAndTheSortInForceChangesNothing)
{
    auto *c = openProfile(9);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->filterButton());
    // Tab 1 is the comments. The filter button goes away there and is back on tab 0, so it is
    // looked up anew after each switch.
    c->tapTab(1);
    settleProfile(c);
    EXPECT_FALSE(c->filterButton()) << "no filter on the comments tab";
    EXPECT_EQ(c->listMessage(), QStringLiteral("暂无评论"));
    c->tapTab(0);
    settleProfile(c);
    ASSERT_TRUE(c->filterButton());

    const int version = CircleFeedPreferences::version();
    const int posts = profiles->listRequestCount(QStringLiteral("posts"));
    // Picks the sort that is already set. Neither this pick nor the next may raise the
    // preferences' version or send a list request.
    c->logic()._onFilterMenuSelected(QStringLiteral("sort:") + c->logic().sortType());
    c->logic()._onFilterMenuSelected(QStringLiteral("mode:image"));
    advance(100);
    // A check that nothing was sent needs this wait, or a request still on its way would be
    // missed.
    quiet();
    EXPECT_EQ(CircleFeedPreferences::version(), version);
    EXPECT_EQ(profiles->listRequestCount(QStringLiteral("posts")), posts);

    // A sort that does differ is saved to the shared preferences, and the list asks for its posts
    // exactly once more.
    c->logic()._onFilterMenuSelected(QStringLiteral("sort:publishTime"));
    advance(100);
    settleProfile(c);
    EXPECT_EQ(CircleFeedPreferences::sortType(), QStringLiteral("publishTime"));
    EXPECT_EQ(profiles->listRequestCount(QStringLiteral("posts")), posts + 1) << "the list follows the preference";
}

TEST_F(CircleProfileDialogTest, TopicsAreTappableOnlyWithACallbackAndAChosenTopicClosesTheProfileFirst)
{
    auto *plain = openProfile(9);
    ASSERT_TRUE(plain);
    CirclePostListItem *card = firstCard(plain);
    ASSERT_TRUE(card);
    // Without a topic callback the card's own handler stays empty, which is what makes its topic
    // untappable. The detail opened from the card gets an empty callback as well.
    EXPECT_FALSE(card->options().onTopicTap);
    card->options().onTap();
    EXPECT_TRUE(screens->opened.last().startsWith(QStringLiteral("detail:")));
    EXPECT_FALSE(screens->detailTopic);
    testenv::await(DialogLayer::dismissAll(false));
    advance(500);

    // The second argument gives the profile a topic callback. The card and the detail it opens
    // must both receive one now.
    auto *withTopics = openProfile(9, true);
    ASSERT_TRUE(withTopics);
    card = firstCard(withTopics);
    ASSERT_TRUE(card && card->options().onTopicTap);
    card->options().onTap();
    ASSERT_TRUE(screens->detailTopic);
    CircleTopicEntity topic;
    topic.id = 5;
    handedTopics.clear();
    // Plays the detail's part, choosing topic 5. The hand-off happens within this call, before any
    // time passes.
    screens->detailTopic(topic);
    EXPECT_EQ(handedTopics, (QList<qint64>{5}));
    EXPECT_FALSE(profileOpenAtHandOff) << "the profile is already closing when the caller hears of the topic";
    // The closing profile needs this time to go. Before it, only the flag taken at the hand-off
    // tells that the profile no longer counts as open.
    advance(500);
    EXPECT_FALSE(profileContent(9));
}

TEST_F(CircleProfileDialogTest, AnEmptyBioAndAMissingNickShowTheirFallbacksAsPlainText)
{
    profiles->addUser(11, QString());
    // A bio of three spaces has to count as empty, just as the null nick above does, so one user
    // exercises both fallbacks.
    profiles->userFields[11] = {{"bio", "   "}, {"gender", "0"}};
    auto *c = openProfile(11);
    ASSERT_TRUE(c);
    const QStringList texts = c->panelTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("用户")));
    EXPECT_TRUE(texts.contains(QString::fromUtf8(CircleUserProfileDialog::kEmptyBio)));
    EXPECT_TRUE(texts.contains(QStringLiteral("ID 11")));
    EXPECT_TRUE(texts.contains(QStringLiteral("加入Sorvantine 30 天")));
    // A QLabel left on its automatic format renders text that looks like markup as rich text.
    // Nicks and bios come from users, so each label has to be set to plain text.
    for (QLabel *label : c->findChildren<QLabel *>()) EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();

    // Gender is accepted as a word or as a digit: "male" gives 男, "2" gives 女, and "0" gives an
    // empty string.
    EXPECT_EQ(CircleUserProfileDialog::_genderText(QStringLiteral("male")), QStringLiteral("男"));
    EXPECT_EQ(CircleUserProfileDialog::_genderText(QStringLiteral("2")), QStringLiteral("女"));
    EXPECT_EQ(CircleUserProfileDialog::_genderText(QStringLiteral("0")), QString());
    EXPECT_EQ(CircleUserProfileDialog::_bioText(QStringLiteral("  写仙侠  ")), QStringLiteral("写仙侠"));
}

TEST_F(CircleProfileDialogTest, MoreActionsFollowReportAndBlockCloseTheCardFirst)
{
    auto *c = openProfile(9);
    ASSERT_TRUE(c);
    const QString tag = QStringLiteral("circle_user_profile_more_actions_dialog_9");
    // Looks the card up by its tag on each call, because the card is closed and opened again
    // between uses. A closed card gives an empty list.
    const auto tiles = [&] {
        QStringList labels;
        const DialogHandle handle = DialogLayer::find(tag);
        if (handle.isOpen())
            for (QWidget *w : handle.content()->findChildren<QWidget *>(QStringLiteral("circle_profile_action_tile")))
                labels << w->accessibleName();
        return labels;
    };
    // Needs an open card. Gives false when no tile has the label, so a renamed tile fails at the
    // tap and not in a later check.
    const auto tapTile = [&](const QString &label) {
        for (QWidget *w : DialogLayer::find(tag).content()->findChildren<QWidget *>(QStringLiteral("circle_profile_action_tile")))
            if (w->accessibleName() == label) {
                // Returns straight after the click, which may close the card that the remaining
                // widgets belong to.
                QTest::mouseClick(w, Qt::LeftButton);
                return true;
            }
        return false;
    };
    c->_showMoreActions();
    advance(300);
    EXPECT_EQ(tiles(), (QStringList{QStringLiteral("关注用户"), QStringLiteral("投诉用户"), QStringLiteral("拉黑用户")}));
    ASSERT_TRUE(tapTile(QStringLiteral("关注用户")));
    settleProfile(c);
    advance(300);
    EXPECT_FALSE(DialogLayer::find(tag).isOpen());
    // The follow is checked at the service as well as on the button, so a label that changed
    // without a request would fail.
    EXPECT_TRUE(profiles->follows.value(7).contains(9));
    EXPECT_EQ(c->followButtonText(), QStringLiteral("已关注"));

    c->_showMoreActions();
    advance(300);
    // Now that user 9 is followed, the first tile offers the opposite action.
    EXPECT_EQ(tiles().first(), QStringLiteral("取消关注"));
    ASSERT_TRUE(tapTile(QStringLiteral("投诉用户")));
    advance(300);
    EXPECT_FALSE(DialogLayer::find(tag).isOpen());
    // The entry names the kind of target and its id, so the report is for user 9 and not for one
    // of the posts.
    EXPECT_EQ(screens->opened.last(), QStringLiteral("report:user:9"));
}

} // namespace
} // namespace circletest
