// The community search on the fake service: the opening keyword, submits, stale
// replies, paging and expired sessions, tab switches, likes and follows, posts changed
// in their detail, the feed's sort, logging out, and what the screen shows and offers.

#include "circle_search_fixture.h"

#include "data/account/account.h"
#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/circle_page.h"
#include "pages/circle/feed/circle_feed_preferences.h"
#include "pages/circle/kit/circle_send.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace circletest {
namespace {

using fake::CircleWorld;
using Type = CircleSearchLogic::Type;

class CircleSearchTest : public CircleSearchFixture {
protected:
    void SetUp() override
    {
        CircleSearchFixture::SetUp();
        // Thirty matches at ten to a page make exactly three pages, which the paging test relies
        // on; the other word has three posts and fits on one.
        addPostsAbout(QStringLiteral("修仙"), 30, 1);
        addPostsAbout(QStringLiteral("都市"), 3, 101);
        topics->topics = {fake::CircleTopicWorld::topic(1, QStringLiteral("修仙小说"), 1200, 34, {}, QStringLiteral("仙侠与修真")),
                          fake::CircleTopicWorld::topic(2, QStringLiteral("修仙日常"))};
        social->addUser(7, QStringLiteral("青山修仙"), {}, {}, false);
        social->addUser(12, QStringLiteral("修仙晚风"), QStringLiteral("浙江-杭州"), QStringLiteral("写仙侠"));
        social->addUser(13, QStringLiteral("修仙北辰"));
    }
};

TEST_F(CircleSearchTest, APaddedFeedKeywordIsSearchedTrimmedAtOnceAnEmptyOneShowsTheIntro)
{
    auto *c = open(QStringLiteral("  修仙 "));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->field()->text(), QStringLiteral("修仙"));
    EXPECT_EQ(c->logic().keyword(), QStringLiteral("修仙"));
    // One request, although the field is filled and the search is started during opening: setting
    // the text must not search a second time.
    EXPECT_EQ(postSearches(), 1);
    EXPECT_EQ(world->listRequests.last().body.value("keyword", std::string()), "修仙");
    EXPECT_EQ(world->listRequests.last().body.value("pageSize", 0), 10);
    EXPECT_EQ(postIds(c).size(), 10);
    EXPECT_EQ(c->keywordLabel(), QStringLiteral("关键词：修仙"));
    testenv::await(DialogLayer::dismissAll(false));
    advance(500);

    c = open(QStringLiteral("   "));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->areaState(), QStringLiteral("intro"));
    // The count still includes the search of the first dialog, so 1 means the blank keyword added
    // none.
    EXPECT_EQ(postSearches(), 1) << "nothing sent";
    EXPECT_FALSE(c->clearButton()->isVisibleTo(c)) << "no clear icon on an empty field";
    EXPECT_FALSE(c->applyButton()->isEnabled());
    type(c, QStringLiteral("修"));
    EXPECT_TRUE(c->clearButton()->isVisibleTo(c));
    EXPECT_FALSE(c->applyButton()->isEnabled()) << "typing is not searching";
}

// Checks that a blank submit leaves the current results alone, and that the newest submit wins
// whatever order the replies arrive in.
TEST_F(CircleSearchTest, SpacesAreRefusedAndASecondKeywordMakesTheFirstReplyStale)
{
    auto *c = open(QStringLiteral("修仙"));
    ASSERT_TRUE(c);
    submit(c, QStringLiteral("   "));
    EXPECT_EQ(toast(), QString::fromUtf8(CircleSearchLogic::kEmptyKeyword));
    EXPECT_EQ(postIds(c).size(), 10) << "the results stay";

    // With replies held, both searches are under way at once. The first keyword also matches
    // posts, so a stale reply taken by mistake would show up in the ids.
    world->holdPages = true;
    submit(c, QStringLiteral("修仙 1"));
    submit(c, QStringLiteral("都市"));
    ASSERT_TRUE(until([&] { return pendingHeld() == 2; }));
    // The later search answers first, the earlier one last.
    auto held = service->heldReplies();
    // held[1] belongs to the second submit. Releasing held[0] afterwards is the dangerous order: a
    // logic that kept the last reply to arrive would show the first search's posts.
    held[1]->release(world->listReply(held[1]->request()));
    held[0]->release(world->listReply(held[0]->request()));
    world->holdPages = false;
    settle(c);
    EXPECT_EQ(postIds(c), (QList<qint64>{101, 102, 103}));
    EXPECT_EQ(c->logic().keyword(), QStringLiteral("都市"));
}

TEST_F(CircleSearchTest, ScrollingAsksEachNextPageOnceAndAnExpiredSessionStartsAgain)
{
    auto *c = open(QStringLiteral("修仙"));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->logic().postTotalPages(), 3);
    world->holdPages = true;
    // Position equal to the end stands for a list scrolled to its bottom. Three such events while
    // page 2 is held must lead to one request.
    for (int i = 0; i < 3; ++i) c->logic()._handleScroll(1000, 1000);
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    // Reaching one held reply does not prove there is no second; the extra wait gives a duplicate
    // time to arrive.
    quiet();
    EXPECT_EQ(pendingHeld(), 1) << "page 2 once";
    world->holdPages = false;
    for (const auto &h : service->heldReplies())
        if (h->isPending()) h->release(world->listReply(h->request()));
    settle(c);
    EXPECT_EQ(postIds(c).size(), 20);
    // Page 3 brings the list from 20 to the full 30, so the scroll after it has nothing left to
    // ask for.
    c->logic()._handleScroll(1000, 1000);
    settle(c);
    EXPECT_EQ(postIds(c).size(), 30);
    const auto sent = postSearches();
    c->logic()._handleScroll(1000, 1000);
    quiet();
    EXPECT_EQ(postSearches(), sent) << "nothing after page 3";
    EXPECT_EQ(c->footerText(), QStringLiteral("没有更多了"));

    // An expired session on a next page: page 1 again, and the list is replaced.
    submit(c, QStringLiteral("修仙"));
    settle(c);
    // The first page is loaded under a session the service now forgets, so the request for page 2
    // fails as expired. The logic must fall back to page 1 and show 10 posts, not 20.
    world->expireAllSessions();
    c->logic()._handleScroll(1000, 1000);
    settle(c);
    EXPECT_EQ(postIds(c).size(), 10);
    EXPECT_EQ(c->logic().postPage(), 1);
}

TEST_F(CircleSearchTest, TabsReRunTheirSearchesAndALateTopicReplyIsIgnored)
{
    auto *c = open(QStringLiteral("修仙"));
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->filterButton()->isVisibleTo(c));
    // Keeps the topic search unanswered while the test moves on to another tab.
    topics->holdSearch = true;
    c->tabChips()[1]->click();
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    EXPECT_FALSE(c->filterButton()->isVisibleTo(c)) << "the filter only on posts";
    EXPECT_EQ(c->keywordLabel(), QStringLiteral("关键词：修仙")) << "the keyword stays";
    // Returning to posts runs their search again, hence the count of 2, while the topic reply is
    // still outstanding.
    c->tabChips()[0]->click();
    settle(c);
    EXPECT_EQ(postSearches(), 2);
    // The answer is built from the original request, so it is a full and valid reply; it is
    // dropped because its tab was left, not because it is broken.
    for (const auto &h : service->heldReplies())
        if (h->isPending()) h->release(topics->answerNow(h->request()));
    quiet();
    EXPECT_TRUE(c->logic().topics().isEmpty()) << "the late topic reply is ignored";
    topics->holdSearch = false;
    c->tabChips()[1]->click();
    settle(c);
    ASSERT_EQ(c->topicRows().size(), 2);

    c->tabChips()[2]->click();
    settle(c);
    ASSERT_EQ(c->logic().users().size(), 3);
    // The keyword submitted on the posts tab is carried over to the user search, starting at page
    // 1.
    EXPECT_EQ(social->userSearches.last(), (QPair<QString, int>{QStringLiteral("修仙"), 1}));
}

TEST_F(CircleSearchTest, LikesAndFollowsChangeTheResultsInPlace)
{
    world->postById(1)["likeCount"] = 0;
    world->postById(1)["liked"] = true; // the service thinks otherwise: an unlike
    auto *c = open(QStringLiteral("修仙"));
    ASSERT_TRUE(c);
    // A shared pointer to the entry in the results: the checks below read the same object after
    // the toggles, which shows the change is made in place.
    const auto post = c->logic().posts().first();
    ASSERT_EQ(post->id, 1);
    // The first toggle likes it on the service (it already shows liked), the second unlikes it.
    for (int i = 0; i < 2; ++i) {
        c->logic()._togglePostLike(post);
        // An id leaves the busy set when its request is finished, so the second toggle is not sent
        // into the first.
        ASSERT_TRUE(until([&] { return c->logic().likeBusyPostIds().isEmpty(); }));
        quiet();
    }
    // The fallbacks are chosen to fail: a missing liked state reads as true and a missing count as
    // -1, so neither can pass for the expected value.
    EXPECT_FALSE(post->liked.value_or(true));
    EXPECT_EQ(post->likeCount.value_or(-1), 0) << "a count of 0 stays 0";

    // User 12 already follows the signed-in user 7. Following back therefore makes the relation
    // mutual, and the label moves from 回关 to 互关.
    profiles->follows[12] = {7};
    c->tabChips()[2]->click();
    settle(c);
    CircleSearchLogic::UserPtr follower;
    for (const auto &u : c->logic().users())
        if (u->id == 12) follower = u;
    ASSERT_TRUE(follower);
    EXPECT_EQ(CircleSearchUserItem::followLabel(*follower, false), QStringLiteral("回关"));
    // Taken before the follow, so the later comparison shows the row was updated without searching
    // the users again.
    const auto searches = social->userSearches.size();
    c->logic()._toggleUserFollow(follower);
    ASSERT_TRUE(until([&] { return c->logic().followBusyUserIds().isEmpty(); }));
    quiet();
    EXPECT_TRUE(follower->friend_.value_or(false));
    EXPECT_EQ(CircleSearchUserItem::followLabel(*follower, false), QStringLiteral("互关"));
    EXPECT_TRUE(CircleSearchUserItem::_userMeta(*follower).contains(QStringLiteral("互相关注")));
    EXPECT_EQ(social->userSearches.size(), searches) << "no further request";
    // A lower bound: two like toggles and one follow have run by now, and the exact number of
    // refresh calls is left open.
    EXPECT_GE(refreshAll, 2);
}

TEST_F(CircleSearchTest, ALikeWhoseAnswerNeverCameReadsThePostAgain)
{
    world->postById(1)["likeCount"] = 4;
    // The service counts the like, then the connection drops before the answer.
    int sent = 0;
    // Replaces the like route for this post. The world still handles the request for its effect,
    // but its answer is thrown away and the connection closed, so the client cannot tell whether
    // the like counted.
    service->route("POST", QStringLiteral("/app/circle/post/1/like"), [&](const fake::Request &request) {
        ++sent;
        world->answerNow(request);
        return fake::Reply::closeConnection();
    });
    // Serves the reading that settles the doubt. It works on a copy of the post and derives liked
    // from the user who asks, so the stored post stays as it was.
    service->route("GET", QStringLiteral("/app/circle/post/1"), [this](const fake::Request &request) {
        fake::CircleWorld::Json post = world->postById(1);
        const auto user = accounts->userOf(request);
        post["liked"] = user && world->likedPostIds(*user).contains(1);
        return fake::Reply::envelope(200, QStringLiteral("ok"), post);
    });
    auto *c = open(QStringLiteral("修仙"));
    ASSERT_TRUE(c);
    const auto post = c->logic().posts().first();
    ASSERT_EQ(post->id, 1);
    c->logic()._togglePostLike(post);
    // The busy set may be empty before the toggle has sent anything, so the wait also asks for a
    // request.
    ASSERT_TRUE(until([&] { return sent >= 1 && c->logic().likeBusyPostIds().isEmpty(); }));
    quiet();
    EXPECT_EQ(sent, 1) << "one request for one tap";
    EXPECT_EQ(toast(), QString::fromUtf8(kCircleLikeUnknown));
    EXPECT_EQ(post->liked, true) << "the state the service holds";
    // The count goes from 4 to 5 because the service did count the like; a client that simply
    // undid its change would show 4.
    EXPECT_EQ(post->likeCount, 5);
}

TEST_F(CircleSearchTest, APostDeletedInItsDetailLeavesAndAnEmptiedPageLoadsTheNext)
{
    world->addPost(CircleWorld::post(201, QStringLiteral("孤本 1")));
    world->addPost(CircleWorld::post(202, QStringLiteral("孤本 2")));
    auto *c = open(QStringLiteral("孤本"));
    ASSERT_TRUE(c);
    ASSERT_EQ(postIds(c).size(), 2);
    // The recording double opens nothing but keeps the change callback, which the test then calls
    // as the detail would.
    c->logic()._openDetail(c->logic().posts().first());
    ASSERT_TRUE(dialogs->detailChanged);
    // A copy, so the shown post is not altered behind the logic's back; the new status reaches it
    // through the callback alone.
    CirclePostEntity deleted = *c->logic().posts().first();
    deleted.status = QStringLiteral("5");
    dialogs->detailChanged(deleted);
    EXPECT_EQ(postIds(c), (QList<qint64>{202}));

    // The only post shown leaves while the service says more pages exist.
    world->claimedTotalPage = 2;
    // This keyword matches post 202 alone, while the service claims two pages. Removing that post
    // empties page 1 with a page still to come.
    submit(c, QStringLiteral("孤本 2"));
    settle(c);
    ASSERT_EQ(postIds(c), (QList<qint64>{202}));
    ASSERT_EQ(c->logic().postTotalPages(), 2);
    CirclePostEntity hidden = *c->logic().posts().first();
    hidden.status = QStringLiteral("4");
    const auto sent = postSearches();
    dialogs->detailChanged(hidden);
    settle(c);
    // The test does not scroll: the removal itself has to ask for the next page, or the user would
    // face an empty list.
    EXPECT_EQ(postSearches(), sent + 1);
    EXPECT_EQ(world->listRequests.last().page, 2);
}

TEST_F(CircleSearchTest, TheFeedsSortReRunsThePostSearchAndLoggingOutKeepsOnlyTopics)
{
    auto *c = open(QStringLiteral("修仙"));
    ASSERT_TRUE(c);
    const auto sent = postSearches();
    // The preference is saved outside the dialog, so the open search has to notice the change by
    // itself and repeat the current keyword.
    finishVoid(CircleFeedPreferences::saveSortType(QStringLiteral("publishTime")));
    advance(0);
    settle(c);
    EXPECT_EQ(postSearches(), sent + 1);
    EXPECT_EQ(world->listRequests.last().body.value("sortType", std::string()), "publishTime");
    // Puts the stored sort back, which starts another search; settling here keeps it out of the
    // steps that follow.
    finishVoid(CircleFeedPreferences::saveSortType(QStringLiteral("default")));
    settle(c);

    // Visits both other tabs so that all three lists hold results before the logout; an empty list
    // would prove nothing afterwards.
    c->tabChips()[1]->click();
    settle(c);
    c->tabChips()[2]->click();
    settle(c);
    ASSERT_FALSE(c->logic().users().isEmpty());
    ASSERT_FALSE(c->logic().topics().isEmpty());
    logout();
    advance(100);
    EXPECT_TRUE(c->logic().users().isEmpty());
    EXPECT_TRUE(c->logic().posts().isEmpty());
    EXPECT_FALSE(c->logic().topics().isEmpty());
}

TEST_F(CircleSearchTest, TheUserRowsAndTheKeywordHandedToTheFeed)
{
    auto *c = open(QStringLiteral("修仙"));
    ASSERT_TRUE(c);
    c->tabChips()[2]->click();
    settle(c);
    // The rows are read as widgets below, so the list is laid out first.
    c->list()->relayout();
    QHash<qint64, CircleSearchUserItem *> rows;
    // Keyed by user id, so the checks do not depend on the order of the results; a row of another
    // type is skipped.
    for (int i = 0; i < 3; ++i)
        if (auto *row = qobject_cast<CircleSearchUserItem *>(c->list()->rowWidget(i))) rows.insert(row->user().id.value_or(0), row);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[7]->selfShown());
    EXPECT_EQ(rows[7]->buttonText(), QString()) << "the own row reads 自己";
    // User 13 was added without a region or an introduction, so the line holds the id alone, with
    // no trailing separator.
    EXPECT_EQ(rows[13]->metaText(), QStringLiteral("ID 13"));
    // The region is stored as 浙江-杭州 and shown with a space; the parts that exist are joined by a
    // middle dot.
    EXPECT_EQ(rows[12]->metaText(), QStringLiteral("ID 12 · 浙江 杭州 · 写仙侠"));
    EXPECT_EQ(rows[12]->accessibleName(), QStringLiteral("用户 修仙晚风，ID 12"));
    rows[12]->open();
    EXPECT_EQ(dialogs->opened.last(), QStringLiteral("profile:12"));

    // The submitted keyword, not the text being typed.
    type(c, QStringLiteral("别的"));
    ASSERT_TRUE(c->applyButton()->isEnabled());
    c->applyButton()->click();
    EXPECT_EQ(applied, (QStringList{QStringLiteral("修仙")}));
    advance(500);
    EXPECT_FALSE(current());
}

TEST_F(CircleSearchTest, AChosenTopicClosesTheSearchFirstAndThePageFieldOpensIt)
{
    auto *c = open(QStringLiteral("修仙"));
    ASSERT_TRUE(c);
    c->logic()._openDetail(c->logic().posts().first());
    ASSERT_TRUE(dialogs->topic);
    CircleTopicEntity topic;
    topic.id = 2;
    // Plays a topic chosen inside the detail. The id must have arrived before time moves on; the
    // closing is checked after the 500 step.
    dialogs->topic(topic);
    EXPECT_EQ(handedTopics, (QList<qint64>{2}));
    advance(500);
    EXPECT_FALSE(current());

    // Uses the real openers in place of the recording double, so the click takes the application's
    // own path. The earlier search is closed by now, so an open one can only come from this click.
    auto *page = new CirclePage(std::make_shared<CircleCommunityDialogOpeners>());
    layer->setPage(page);
    advance(300);
    QLineEdit *field = nullptr;
    // The page may hold several line edits, so the wanted one is told apart by its accessible
    // name.
    for (QLineEdit *e : page->findChildren<QLineEdit *>())
        if (e->accessibleName() == QStringLiteral("搜索帖子")) field = e;
    ASSERT_TRUE(field);
    QTest::mouseClick(field, Qt::LeftButton);
    advance(300);
    EXPECT_TRUE(current()) << "the tab's search field opens the search";
}

} // namespace
} // namespace circletest
