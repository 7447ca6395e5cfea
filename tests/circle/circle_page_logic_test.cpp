// The community home's state on the fake service: the first refresh, paging by scroll,
// filters, the detail's reports, likes, feed preferences, stale events and an unreadable
// post among good ones.

#include "circle_page_fixture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/circle/feed/circle_feed_preferences.h"
#include "widget/app_jump_util.h"

namespace circletest {
namespace {

using fake::CircleWorld;

// Thirty posts at 12 a page make pages of 12, 12 and 6: a second page can follow the first, and
// the total is 3.
class CirclePageLogicTest : public CirclePageFixture {
protected:
    void SetUp() override
    {
        CirclePageFixture::SetUp();
        addPosts(30);
    }
};

// Holding the first reply keeps the page in its loading state long enough to look at it and to
// catch a second refresh. After the release, the feed and the three side requests must each have
// gone out once.
TEST_F(CirclePageLogicTest, AReadyStateRefreshesOnceAndShowsLoadingUntilTheFirstReply)
{
    // Must be set before startPage, or the first reply could arrive before the loading flag is
    // checked.
    world->holdPages = true;
    startPage(false);
    EXPECT_TRUE(logic->refreshing());
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    advance(100); // the binding's first frame: no second refresh
    quiet();
    EXPECT_EQ(feedRequests(), 1);
    const auto held = service->heldReplies().first();
    // The held reply has no content yet: it is built here from the request that asked for it.
    held->release(world->listReply(held->request()));
    settleFeed();
    EXPECT_FALSE(logic->refreshing());
    EXPECT_EQ(feedIds().size(), 12);
    EXPECT_EQ(logic->totalPages(), 3);
    EXPECT_TRUE(world->bodyProblems.isEmpty()) << world->bodyProblems.join(u'\n').toStdString();
    EXPECT_EQ(world->listRequests.first().body["tab"], "all");
    EXPECT_EQ(world->requestCount(QStringLiteral("/app/circle/post/tops")), 1);
    EXPECT_EQ(world->requestCount(QStringLiteral("/app/circle/topic/rank")), 1);
    EXPECT_EQ(world->requestCount(QStringLiteral("/app/circle/check-in/status")), 1);
}

// Builds the page in the gap between a saved token and a loaded user. The state must hold its
// first refresh back during the gap and then send exactly one when the session becomes ready.
TEST_F(CirclePageLogicTest, AStateMadeBeforeTheSessionIsReadyWaitsForIt)
{
    // A new token for user 7 ends the login task but leaves the session not ready, as the two
    // asserts confirm; updateUserInfo further down closes the gap.
    auto login = start(account->saveToken(accounts->issueToken(7), account->beginLoginAttempt()));
    ASSERT_TRUE(until([&] { return login.done(); }));
    ASSERT_FALSE(account->isSessionReadyNow());
    startPage(false);
    // Gives the binding's first frame its chance, so that the count of 0 below means the request
    // was held back and not just late.
    advance(100);
    quiet();
    EXPECT_EQ(feedRequests(), 0) << "no result before the session is ready";
    finish(account->updateUserInfo(true));
    ASSERT_TRUE(until([&] { return account->isSessionReadyNow(); }));
    advance(100);
    settleFeed();
    EXPECT_EQ(feedRequests(), 1) << "one refresh once ready";
    EXPECT_EQ(feedIds().size(), 12);
}

// Two conditions guard the next page: no load may be running, and the end must be near. With an
// end of 1000, position 800 leaves 200 and sends nothing, while 821 leaves 179 and loads, so the
// limit lies between the two.
TEST_F(CirclePageLogicTest, ScrollingNearTheEndAsksForTheNextPageOnlyWhenNothingLoads)
{
    world->holdPages = true;
    startPage(false);
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // This is the very end of the list, so only the running load can be what keeps page 2 back.
    logic->handleScroll(1000, 1000);
    quiet();
    EXPECT_EQ(feedRequests(), 1) << "no page 2 while page 1 loads";
    // Switched off before the release, so that page 2 is later answered without a hold.
    world->holdPages = false;
    const auto held = service->heldReplies().first();
    held->release(world->listReply(held->request()));
    settleFeed();

    logic->handleScroll(800, 1000); // 200 from the end
    quiet();
    EXPECT_EQ(feedRequests(), 1);
    logic->handleScroll(821, 1000);
    settleFeed();
    EXPECT_EQ(feedRequests(), 2);
    EXPECT_EQ(feedIds().size(), 24);
    EXPECT_EQ(world->listRequests.last().page, 2);
}

// Follows one page through a chain of filter changes, where each step starts from the filter the
// last one left. `++before` inside a check moves the baseline by one, so the check asks for
// exactly one new request since the previous step; a plain `before` asks for none.
TEST_F(CirclePageLogicTest, FiltersReloadOnlyWhenTheyChange)
{
    startPage();
    world->topics = {CircleWorld::topic(5, QStringLiteral("开书"))};
    // Only posts 1 to 3 carry the topic, which is why the topic's feed must be exactly 1, 2, 3.
    for (int i = 1; i <= 3; ++i) world->postById(i)["topic"] = CircleWorld::topic(5, QStringLiteral("开书"));
    const auto requests = [&] { return feedRequests(); };
    qsizetype before = requests();

    logic->selectTab(0);
    quiet();
    EXPECT_EQ(requests(), before) << "the same tab without a topic";

    logic->applySearchKeyword(QStringLiteral("帖子2"));
    settleFeed();
    EXPECT_EQ(requests(), ++before);
    EXPECT_EQ(world->listRequests.last().body["keyword"], "帖子2");

    CircleTopicEntity topic;
    topic.id = 5;
    topic.name = QStringLiteral("开书");
    logic->selectTopic(topic);
    settleFeed();
    EXPECT_EQ(requests(), ++before);
    EXPECT_TRUE(logic->keyword().isEmpty()) << "a topic clears the keyword";
    EXPECT_EQ(world->listRequests.last().body["topicId"], 5);
    // A topic's request carries topicId in place of the tab, not both.
    EXPECT_FALSE(world->listRequests.last().body.contains("tab"));
    EXPECT_EQ(feedIds(), (QList<qint64>{1, 2, 3}));

    logic->selectTab(0);
    settleFeed();
    EXPECT_EQ(requests(), ++before) << "the same tab while a topic is active";
    EXPECT_FALSE(logic->activeTopic());

    // The keyword is already empty at this point, and blanks trim down to the same, so there is no
    // change to load.
    logic->applySearchKeyword(QStringLiteral("   "));
    quiet();
    EXPECT_EQ(requests(), before) << "blanks only";
    logic->selectTopic(topic);
    settleFeed();
    // The topic's own reload is counted in without a check, so that the next check stands for the
    // keyword alone.
    ++before;
    logic->applySearchKeyword(QStringLiteral("  帖子1 "));
    settleFeed();
    EXPECT_EQ(requests(), ++before);
    EXPECT_EQ(logic->keyword(), QStringLiteral("帖子1"));
    EXPECT_FALSE(logic->activeTopic()) << "a keyword clears the topic";

    logic->clearSearch();
    settleFeed();
    EXPECT_EQ(requests(), ++before);
    logic->clearSearch();
    quiet();
    EXPECT_EQ(requests(), before) << "clearing an empty search sends nothing";
    EXPECT_TRUE(world->bodyProblems.isEmpty()) << world->bodyProblems.join(u'\n').toStdString();
}

// Plays a detail dialog that reports an edited post and checks whether the post still belongs in
// the open tab. Status "2" is needed in these cases, and tab 2 asks for essence as well: "2"
// without essence stays in tab 0 but leaves tab 2.
TEST_F(CirclePageLogicTest, TheDetailsReportKeepsOrDropsThePost)
{
    struct Case {
        const char *name;
        int tab;
        QString status;
        bool essence;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"全部, published", 0, QStringLiteral("2"), false, true},
        {"精华 without essence", 2, QStringLiteral("2"), false, false},
        {"精华 with essence", 2, QStringLiteral("2"), true, true},
        {"全部, hidden", 0, QStringLiteral("4"), false, false},
        {"热点, under review", 1, QStringLiteral("1"), true, false},
    };
    // With essence on all posts at the start, the case that takes it away is a real change.
    for (int i = 1; i <= 30; ++i) world->postById(i)["essence"] = true;
    startPage();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logic->selectTab(c.tab);
        // In the first case tab 0 is already selected and selectTab sends nothing, so the explicit
        // load is what brings a fresh feed.
        if (c.tab == 0) logic->loadPostList(true);
        settleFeed();
        ASSERT_FALSE(logic->posts().isEmpty());
        // A copy: editing through the pointer would change the listed post before the report is
        // made.
        CirclePostEntity changed = *logic->posts().first();
        changed.status = c.status;
        changed.essence = c.essence;
        changed.title = QStringLiteral("改过的标题");
        logic->syncPostFromDetail(changed);
        const auto found = post(*changed.id);
        EXPECT_EQ(found != nullptr, c.kept);
        if (found) {
            EXPECT_EQ(found->title, QStringLiteral("改过的标题"));
        }
    }

    // A deletion is told by none: the focused post goes.
    logic->selectTab(0);
    settleFeed();
    const auto first = logic->posts().first();
    logic->openDetailDialog(first);
    EXPECT_EQ(dialogs->opened.last(), QStringLiteral("detail:%1").arg(*first->id));
    // The recorder kept this callback from openPostDetail, so calling it takes the place of the
    // dialog's own report.
    dialogs->detailChanged(std::nullopt);
    EXPECT_FALSE(post(*first->id));
    EXPECT_FALSE(logic->focusedPostId());
}

// Reports the 12 posts of page 1 as gone, one after another. Twelve reports must lead to one
// request, for page 2, and not to one request per report.
TEST_F(CirclePageLogicTest, AnEmptiedFeedAsksForTheNextPage)
{
    startPage();
    // A copy of the list, since the reports shrink logic->posts() while the loop runs; the shared
    // pointers keep the dropped posts alive.
    const QList<CirclePageLogic::PostPtr> all = logic->posts();
    const qsizetype before = feedRequests();
    for (const auto &p : all) {
        CirclePostEntity gone = *p;
        gone.status = QStringLiteral("5");
        logic->syncPostFromDetail(gone);
    }
    settleFeed();
    EXPECT_EQ(feedRequests(), before + 1);
    EXPECT_EQ(world->listRequests.last().page, 2);
    EXPECT_EQ(feedIds().size(), 12);
}

// Follows one post through a held like, an unlike, a like with a text reply and a tap while
// unpublished. The first three send a request each, so the count must stand at 3 and stay there
// after the fourth. p is the object in the feed itself, so the changes show on it directly.
TEST_F(CirclePageLogicTest, LikesWaitForTheReplyAndOneRequestPerPost)
{
    world->postById(1)["likeCount"] = 0;
    startPage();
    const auto p = post(1);
    ASSERT_TRUE(p);
    world->holdLikes = true;
    logic->togglePostLike(p);
    // The second tap comes while the first like is still pending, so it must neither send again
    // nor cancel the first.
    logic->togglePostLike(p);
    ASSERT_TRUE(until([&] { return world->requestCount(QStringLiteral("/app/circle/post/1/like")) == 1; }));
    quiet();
    EXPECT_EQ(world->requestCount(QStringLiteral("/app/circle/post/1/like")), 1) << "a double tap sends one";
    EXPECT_EQ(p->likeCount, 0) << "nothing changes before the reply";
    const auto held = service->heldReplies().last();
    held->release(world->answerNow(held->request()));
    ASSERT_TRUE(until([&] { return logic->pendingLikeIds().isEmpty(); }));
    EXPECT_EQ(p->liked, true);
    EXPECT_EQ(p->likeCount, 1);

    // An unlike of a post whose count says 0 stays at 0; a text "true" is no like.
    world->holdLikes = false;
    // The post is liked but its count is forced to 0, so taking one off would give -1 without a
    // lower bound.
    p->likeCount = 0;
    logic->togglePostLike(p);
    ASSERT_TRUE(until([&] { return logic->pendingLikeIds().isEmpty() && p->liked == false; }));
    EXPECT_EQ(p->likeCount, 0);
    world->likeData = CircleWorld::LikeData::text;
    logic->togglePostLike(p);
    ASSERT_TRUE(until([&] { return world->requestCount(QStringLiteral("/app/circle/post/1/like")) == 3 && logic->pendingLikeIds().isEmpty(); }));
    EXPECT_EQ(p->liked, false);

    // Not published: no request.
    p->status = QStringLiteral("1");
    logic->togglePostLike(p);
    quiet();
    EXPECT_EQ(world->requestCount(QStringLiteral("/app/circle/post/1/like")), 3);
}

// A like is on its way when the account leaves. Logout must empty the pending ids at once, and the
// answer that arrives afterwards must not touch the post.
TEST_F(CirclePageLogicTest, ALikeReplyAfterALogoutIsIgnored)
{
    startPage();
    // Keeps the post readable after the logout has dropped it from the feed.
    const auto p = post(2);
    const qint64 count = p->likeCount.value_or(0);
    world->holdLikes = true;
    logic->togglePostLike(p);
    ASSERT_TRUE(until([&] { return world->requestCount(QStringLiteral("/app/circle/post/2/like")) == 1; }));
    logout();
    advance(0);
    EXPECT_TRUE(logic->pendingLikeIds().isEmpty());
    EXPECT_TRUE(logic->posts().isEmpty()) << "the account's feed is dropped";
    const auto held = service->heldReplies().last();
    // Released only after the logout, so the reply meets a session other than the one that asked.
    held->release(world->answerNow(held->request()));
    quiet();
    EXPECT_EQ(p->likeCount.value_or(0), count);
    EXPECT_FALSE(p->liked.value_or(false));

    // A guest's like opens the login.
    logic->togglePostLike(p);
    EXPECT_EQ(dialogs->opened.last(), QStringLiteral("login"));
}

// The sort changes what the service returns and so needs a reload; the simple mode changes only
// how the posts are drawn. Choosing the current sort again must neither raise the version nor send
// a request.
TEST_F(CirclePageLogicTest, FeedPreferencesAreStoredAndReloadOnlyForTheSort)
{
    startPage();
    // Later checks compare with this starting value, because the counter need not begin at 0.
    const int version = CircleFeedPreferences::version();
    const qsizetype before = feedRequests();
    logic->onFilterMenuSelected(QStringLiteral("sort:replyTime"));
    settleFeed();
    ASSERT_TRUE(until([&] { return logic->sortType() == QLatin1String("replyTime"); }));
    settleFeed();
    EXPECT_EQ(HiveUtil().getString(QStringLiteral("circle_feed_sort_type")), QStringLiteral("replyTime"));
    EXPECT_EQ(CircleFeedPreferences::version(), version + 1);
    EXPECT_EQ(feedRequests(), before + 1);
    EXPECT_EQ(world->listRequests.last().body["sortType"], "replyTime");

    logic->onFilterMenuSelected(QStringLiteral("sort:replyTime"));
    quiet();
    EXPECT_EQ(CircleFeedPreferences::version(), version + 1) << "again: nothing";
    EXPECT_EQ(feedRequests(), before + 1);

    const int rebuildsBefore = rebuilds;
    logic->onFilterMenuSelected(QStringLiteral("mode:simple"));
    ASSERT_TRUE(until([&] { return logic->simpleMode(); }));
    quiet();
    EXPECT_GT(rebuilds, rebuildsBefore);
    EXPECT_EQ(feedRequests(), before + 1) << "simple mode only redraws";

    // Written straight into the store, past the menu: "hottest" is not accepted as a sort and
    // reads back as "default".
    testenv::await(HiveUtil().setString(QStringLiteral("circle_feed_sort_type"), QStringLiteral("hottest")));
    EXPECT_EQ(CircleFeedPreferences::sortType(), QStringLiteral("default"));
}

// A check-in event carries the session generation it was made in. One from the generation before
// must be dropped, while the same status with the current generation is taken over.
TEST_F(CirclePageLogicTest, StaleEventsChangeNothing)
{
    startPage();
    CircleCheckInStatusEntity status;
    status.checkedIn = true;
    eventBus.fire(CircleCheckInChangedEvent(std::make_shared<CircleCheckInStatusEntity>(status),
                                            account->sessionGeneration() - 1));
    advance(0);
    // Passes both when no status is known and when the known one is not checked in.
    EXPECT_FALSE(logic->checkInStatus() && logic->checkInStatus()->checkedIn.value_or(false));
    eventBus.fire(CircleCheckInChangedEvent(std::make_shared<CircleCheckInStatusEntity>(status), account->sessionGeneration()));
    advance(0);
    ASSERT_TRUE(logic->checkInStatus());
    EXPECT_EQ(logic->checkInStatus()->checkedIn, true);
    // Today's check-in is already known from the event, so no submit may reach the recorder.
    logic->doCheckIn();
    EXPECT_FALSE(dialogs->opened.contains(QStringLiteral("submitCheckIn"))) << "今日已签到";

    const qsizetype before = feedRequests();
    eventBus.fire(MainPageTabSwitchEvent(3));
    advance(0);
    quiet();
    EXPECT_EQ(feedRequests(), before) << "the feed holds posts";
}

TEST_F(CirclePageLogicTest, AnUnreadablePostIsSkippedAndTheRestShown)
{
    // A page of 12: eleven readable posts and one whose image list holds null.
    for (qint64 id = 12; id <= 30; ++id) world->removePost(id);
    world->nextFaults = {CircleWorld::PageFault::unreadableElement};
    startPage();
    EXPECT_FALSE(logic->refreshing()) << "the flags end";
    EXPECT_EQ(feedIds().size(), 11) << "the good ones shown, the bad one left out";
    EXPECT_FALSE(feedIds().contains(990001));
}

// While logged in, the own profile opens with the account's id, 7. After the logout, the same
// action and three others must lead to the login.
TEST_F(CirclePageLogicTest, GuestWritesOpenTheLoginAndOwnProfileNeedsTheUser)
{
    startPage();
    logic->showMyProfileDialog();
    EXPECT_EQ(dialogs->opened.last(), QStringLiteral("profile:7"));
    logic->showMyBlockListDialog();
    EXPECT_EQ(dialogs->opened.last(), QStringLiteral("users:黑名单"));
    logout();
    advance(0);
    for (const auto &open : std::vector<std::function<void()>>{[&] { logic->showPublishDialog(); },
                                                                [&] { logic->showMessageDialog(); },
                                                                [&] { logic->handleCheckInAction(); },
                                                                [&] { logic->showMyProfileDialog(); }}) {
        // Cleared before each action, so that the comparison with a list of one also rules out a
        // second dialog.
        dialogs->opened.clear();
        open();
        EXPECT_EQ(dialogs->opened, QStringList{QStringLiteral("login")});
    }
}

} // namespace
} // namespace circletest
