// A community profile's state on the fake service: its tabs, the wait for the session,
// paging and merging, the feed's sort, posts changed in a detail, likes, follows and
// blocks, the pin with its question, and account changes while requests run.

#include "circle_profile_fixture.h"

#include "pages/circle/feed/circle_feed_preferences.h"
#include "pages/circle/kit/circle_send.h"
#include "widget/account/account_refresh_binding.h"

namespace circletest {
namespace {

using fake::CircleWorld;

// User 9's 30 posts fill three pages of 12, 12 and 6, which the paging tests rely on. User 7's
// three posts fit on one page, so the tests about pins and changed posts can compare whole lists.
class CircleProfileLogicTest : public CircleProfileFixture {
protected:
    void SetUp() override
    {
        CircleProfileFixture::SetUp();
        addPostsOf(9, 30, 1);   // another author's posts 1..30
        addPostsOf(7, 3, 101);  // the viewer's own 101..103
    }
    // The empty case is handled because `last()` must not be called on an empty list.
    QString lastTab() const { return profiles->listRequests.isEmpty() ? QString() : profiles->listRequests.last().tab; }
};

TEST_F(CircleProfileLogicTest, AnotherUsersProfileHasTwoTabsTheOwnFourAndAForeignProfileFallsBackToPosts)
{
    open(9);
    EXPECT_EQ(logic->_tabs(), (QStringList{QStringLiteral("帖子"), QStringLiteral("评论")}));
    EXPECT_FALSE(logic->isSelf());
    EXPECT_EQ(postIds().size(), 12);
    // Index 2 exists only on the own profile. Here the selection has to end on tab 0 and not on an
    // index without a tab.
    logic->selectTab(2);
    EXPECT_EQ(logic->tabIndex(), 0) << "no favourites tab on another user's profile";
    // The next `open` replaces the state in the fixture, so the first one is ended here and
    // TearDown disposes only of the second.
    logic->dispose();

    open(7);
    EXPECT_EQ(logic->_tabs(), (QStringList{QStringLiteral("帖子"), QStringLiteral("评论"), QStringLiteral("收藏"),
                                           QStringLiteral("赞过")}));
    // Set before the tab is selected, since selecting it is what loads the favourites.
    profiles->favorites[7] = {2, 3};
    logic->selectTab(2);
    settle_();
    EXPECT_EQ(lastTab(), QStringLiteral("favorites"));
    EXPECT_EQ(postIds(), (QList<qint64>{2, 3}));

    // The service says the profile is not the viewer's own after all.
    profiles->answerSelf = false;
    // The refresh runs while tab 2 is selected. With the answer "not self" only two tabs remain,
    // so the index returns to 0 and the posts are requested, replacing favourites 2 and 3 with
    // user 7's own 101 to 103.
    logic->_refreshAll();
    settle_();
    EXPECT_EQ(logic->tabIndex(), 0);
    EXPECT_EQ(logic->_tabs().size(), 2);
    EXPECT_EQ(lastTab(), QStringLiteral("posts")) << "the favourites do not stay on screen as posts";
    EXPECT_EQ(postIds(), (QList<qint64>{101, 102, 103}));
}

TEST_F(CircleProfileLogicTest, OpenedBeforeTheSessionIsReadyItLoadsProfileAndPostsOnceWhenReady)
{
    // Saving the token signs user 7 in, but the user's details haven't been fetched yet. That
    // leaves the state in between that this test needs: an account without a ready session.
    auto login = start(account->saveToken(accounts->issueToken(7), account->beginLoginAttempt()));
    ASSERT_TRUE(until([&] { return login.done(); }));
    ASSERT_FALSE(account->isSessionReadyNow());
    // Opened without settling, because the loading flags stay set until the session is ready and
    // the wait would time out.
    open(9, false);
    advance(100);
    quiet();
    EXPECT_EQ(profiles->profileRequests(9), 0);
    EXPECT_EQ(profiles->listRequestCount(QStringLiteral("posts")), 0);
    EXPECT_TRUE(logic->profileLoading());
    EXPECT_TRUE(logic->listLoading()) << "the loading indicators stay until the session is ready";

    // Fetching the user's details makes the session ready, and that alone has to start the
    // held-back loads.
    finish(account->updateUserInfo(true));
    ASSERT_TRUE(until([&] { return account->isSessionReadyNow(); }));
    advance(100);
    settle_();
    // Exactly one request of each kind: the start and the news of the ready session must not both
    // load.
    EXPECT_EQ(profiles->profileRequests(9), 1);
    EXPECT_EQ(profiles->listRequestCount(QStringLiteral("posts")), 1);
    EXPECT_EQ(postIds().size(), 12);
    ASSERT_TRUE(logic->profile());
    EXPECT_EQ(logic->profile()->postCount, 30);
}

TEST_F(CircleProfileLogicTest, PagesReplaceOnPageOneAppendLaterRepeatsStayInPlaceAndScrollingAsksOnlyWhenDue)
{
    profiles->comments[9] = {fake::CircleProfileWorld::comment(501, 1, 9, QStringLiteral("一楼")),
                             fake::CircleProfileWorld::comment(502, 2, 9, QStringLiteral("二楼"))};
    open(9);
    ASSERT_EQ(postIds().size(), 12);
    const auto &first = profiles->listRequests.first();
    // The comparison covers the whole body, so an extra field would fail it too.
    EXPECT_EQ(first.body, (nlohmann::ordered_json{{"pageSize", 12}, {"sortType", "default"}, {"page", 1}}));

    // A new post arrives in front: page 2 begins with the last post of page 1.
    world->insertPost(0, CircleWorld::post(40, {}, 9));
    world->postById(12)["title"] = "改过的标题";
    // At exactly 200 from the end nothing is asked for. The call at 820 leaves 180 and does load,
    // so the limit itself is not yet due.
    logic->_handleScroll(800, 1000); // 200 from the end
    quiet();
    EXPECT_EQ(profiles->listRequestCount(QStringLiteral("posts")), 1);
    logic->_handleScroll(820, 1000);
    settle_();
    EXPECT_EQ(profiles->listRequests.last().page, 2);
    const QList<qint64> ids = postIds();
    // 12 loaded and 12 new posts, less the repeated one, make 23.
    EXPECT_EQ(ids.size(), 23) << "post 12 came twice and is there once";
    EXPECT_EQ(ids.indexOf(12), 11) << "in its place";
    EXPECT_EQ(loaded(12)->title, QStringLiteral("改过的标题")) << "with the fresher copy";

    // While a page loads no other is asked for; on the last page none at all.
    profiles->holdLists = true;
    logic->_handleScroll(1000, 1000);
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    logic->_handleScroll(1000, 1000);
    quiet();
    EXPECT_EQ(profiles->listRequestCount(QStringLiteral("posts")), 3);
    // Switched off before the release, so later requests are answered normally again.
    profiles->holdLists = false;
    releaseAll();
    settle_();
    // With post 40 the service has 31 posts, which makes three pages, so page 3 is the last and a
    // further scroll has nothing to ask for.
    EXPECT_EQ(logic->currentPage(), logic->totalPage());
    logic->_handleScroll(1000, 1000);
    quiet();
    EXPECT_EQ(profiles->listRequestCount(QStringLiteral("posts")), 3);

    logic->selectTab(1);
    settle_();
    EXPECT_EQ(profiles->listRequests.last().tab, QStringLiteral("comments"));
    EXPECT_EQ(profiles->listRequests.last().pageSize, 12);
    // The comments request carries no body, unlike the posts request, so no sort is sent with it.
    EXPECT_TRUE(profiles->listRequests.last().body.is_null());
    ASSERT_EQ(logic->comments().size(), 2);
    EXPECT_TRUE(logic->posts().isEmpty()) << "a first comments page empties the posts";
    logic->selectTab(0);
    settle_();
    EXPECT_TRUE(logic->comments().isEmpty()) << "a first posts page empties the comments";
    // Coming back starts again at page 1: 12 posts, not all those loaded by scrolling before.
    EXPECT_EQ(postIds().size(), 12);
}

TEST_F(CircleProfileLogicTest, ASortChangeReloadsThePostListsButNotTheCommentsAndSimpleModeOnlyRedraws)
{
    profiles->favorites[7] = {1, 2};
    open(7);
    struct Case {
        int tab;
        QString route;
        bool reloads;
    };
    // The comments are the one list without a sort, so a new sort is stored in the state there but
    // sends no request.
    const QList<Case> cases{{0, QStringLiteral("posts"), true},
                            {1, QStringLiteral("comments"), false},
                            {2, QStringLiteral("favorites"), true},
                            {3, QStringLiteral("liked"), true}};
    QString sort = QStringLiteral("replyTime");
    for (const Case &c : cases) {
        logic->selectTab(c.tab);
        settle_();
        // Taken after the tab's own load has settled, so the difference below is due to the sort
        // alone.
        const qsizetype before = profiles->listRequests.size();
        finishVoid(CircleFeedPreferences::saveSortType(sort));
        advance(0);
        settle_();
        EXPECT_EQ(logic->sortType(), sort);
        if (c.reloads) {
            // Asserted, because the checks that follow read the last request and would otherwise
            // look at an older one.
            ASSERT_EQ(profiles->listRequests.size(), before + 1) << c.route.toStdString();
            EXPECT_EQ(profiles->listRequests.last().tab, c.route);
            EXPECT_EQ(profiles->listRequests.last().page, 1);
            EXPECT_EQ(profiles->listRequests.last().body["sortType"], sort.toStdString());
        } else {
            EXPECT_EQ(profiles->listRequests.size(), before) << c.route.toStdString();
        }
        // Alternates so that each save is a real change: replyTime, publishTime, replyTime,
        // publishTime over the four tabs. Saving the same value twice would give a tab no reason
        // to reload.
        sort = sort == QLatin1String("replyTime") ? QStringLiteral("publishTime") : QStringLiteral("replyTime");
    }
    const qsizetype before = profiles->listRequests.size();
    const int rebuildsBefore = rebuilds;
    finishVoid(CircleFeedPreferences::saveSimpleMode(true));
    advance(0);
    quiet();
    EXPECT_TRUE(logic->simpleMode());
    // The redraw and the unchanged request count belong together: the mode alters how loaded posts
    // are drawn, not which posts are loaded.
    EXPECT_GT(rebuilds, rebuildsBefore);
    EXPECT_EQ(profiles->listRequests.size(), before);
}

TEST_F(CircleProfileLogicTest, PostsChangedElsewhereLeaveTheListsTheyNoLongerBelongTo)
{
    open(7);
    // Unliking on the liked tab removes the post.
    logic->selectTab(0);
    // Liked on the posts tab first, so that the liked tab has a post to lose.
    logic->_togglePostLike(loaded(101));
    ASSERT_TRUE(until([&] { return logic->likingPostIds().isEmpty(); }));
    logic->selectTab(3);
    settle_();
    ASSERT_EQ(postIds(), (QList<qint64>{101}));
    const int changedBefore = changedCalls;
    // `loaded` now finds the post in the liked tab's list. Once the unlike is answered the post
    // leaves that list without a reload, and the opener is told once.
    logic->_togglePostLike(loaded(101));
    ASSERT_TRUE(until([&] { return logic->likingPostIds().isEmpty(); }));
    EXPECT_TRUE(postIds().isEmpty());
    EXPECT_EQ(changedCalls, changedBefore + 1);

    // A post deleted in the detail leaves the favourites and the posts tab.
    profiles->favorites[7] = {101, 102};
    logic->selectTab(2);
    settle_();
    logic->_openDetail(102);
    EXPECT_EQ(dialogs->opened.last(), QStringLiteral("detail:102"));
    EXPECT_FALSE(dialogs->detailTopic) << "no topic navigation without a topic callback";
    // A copy, so the changes reach the state only through `detailChanged`, as they would from a
    // real detail.
    CirclePostEntity deleted = *loaded(102);
    deleted.status = QStringLiteral("5");
    dialogs->detailChanged(deleted);
    EXPECT_EQ(postIds(), (QList<qint64>{101}));
    CirclePostEntity unfavourited = *loaded(101);
    unfavourited.favorited = false;
    dialogs->detailChanged(unfavourited);
    EXPECT_TRUE(postIds().isEmpty()) << "unfavouriting in the detail leaves the favourites";
    logic->selectTab(0);
    settle_();
    // The service was never told of the deletion, so the reloaded posts tab has post 102 again.
    // Reporting the same change here shows that this tab drops a deleted post too.
    dialogs->detailChanged(deleted);
    EXPECT_EQ(postIds(), (QList<qint64>{101, 103}));

    // On the own posts tab a post gone to review stays with its status.
    CirclePostEntity reviewing = *loaded(103);
    reviewing.status = QStringLiteral("1");
    // The post is replaced, not removed, because an author still sees an own post under review.
    // The next test has the opposite case on another user's profile.
    dialogs->detailChanged(reviewing);
    EXPECT_EQ(postIds(), (QList<qint64>{101, 103}));
    EXPECT_EQ(loaded(103)->status, QStringLiteral("1"));
}

TEST_F(CircleProfileLogicTest, OnAnotherUsersTabAPostGoneToReviewLeavesAndAnEmptiedPageLoadsTheNext)
{
    // One post per page makes 30 pages, so losing a single post already empties what is loaded.
    profiles->pageSizeOverride = 1;
    open(9);
    ASSERT_EQ(postIds(), (QList<qint64>{1}));
    ASSERT_EQ(logic->totalPage(), 30);
    logic->_openDetail(1, true);
    EXPECT_TRUE(dialogs->detailScrollToComments);
    CirclePostEntity reviewing = *loaded(1);
    reviewing.status = QStringLiteral("1");
    // The service has to agree with the change, since the next page is cut from its list. Without
    // post 1 that list is 2, 3, 4 and so on, and at one per page its second page is post 3.
    world->postById(1)["status"] = "1";
    dialogs->detailChanged(reviewing);
    EXPECT_TRUE(postIds().isEmpty());
    // No scroll happens in between: the emptied list itself starts the load of page 2.
    settle_();
    EXPECT_EQ(profiles->listRequests.last().page, 2) << "the emptied list loads the next page";
    EXPECT_EQ(postIds(), (QList<qint64>{3})) << "page 2 of the list as it is now";
}

TEST_F(CircleProfileLogicTest, LikesNeedAnAccountAndAPublishedPostAndACountOfZeroStaysZero)
{
    open(9);
    const auto post = loaded(1);
    // Written straight into the state's post. With status "3" the tap is refused with a toast, and
    // no like is marked as running.
    post->status = QStringLiteral("3");
    logic->_togglePostLike(post);
    EXPECT_EQ(toast(), QStringLiteral("当前帖子暂不可互动"));
    EXPECT_TRUE(logic->likingPostIds().isEmpty());
    post->status = QStringLiteral("2");

    logic->_togglePostLike(post); // liked by the service now
    ASSERT_TRUE(until([&] { return logic->likingPostIds().isEmpty(); }));
    EXPECT_EQ(post->liked, true);
    // The post is liked, so the next tap takes one away. From 0 that would give -1, and the count
    // has to stay at 0.
    post->likeCount = 0; // a count the service had not caught up with
    logic->_togglePostLike(post);
    EXPECT_TRUE(logic->likingPostIds().contains(1));
    // This tap falls while the one before it is still running and is ignored. The two requests
    // counted below are therefore one like and one unlike.
    logic->_togglePostLike(post);
    ASSERT_TRUE(until([&] { return logic->likingPostIds().isEmpty(); }));
    EXPECT_EQ(post->liked, false);
    EXPECT_EQ(post->likeCount, 0);
    EXPECT_EQ(world->requestCount(QStringLiteral("/app/circle/post/1/like")), 2) << "one request per post at a time";

    // The post is not liked at this point, so the tap adds one to a count already at the maximum.
    // It stays at 2147483648, which is one more than a 32-bit int can hold.
    post->likeCount = CircleUserProfileLogic::kMaxLikeCount;
    logic->_togglePostLike(post);
    ASSERT_TRUE(until([&] { return logic->likingPostIds().isEmpty(); }));
    EXPECT_EQ(post->likeCount, 2147483648LL) << "clamped to 2^31";

    logout();
    advance(100);
    quiet();
    // Cleared so that the comparison below sees one login for each of the three actions and
    // nothing else.
    dialogs->opened.clear();
    logic->_togglePostLike(post);
    logic->_toggleFollow();
    logic->_toggleBlock();
    EXPECT_EQ(dialogs->opened, (QStringList{QStringLiteral("login"), QStringLiteral("login"), QStringLiteral("login")}));
}

TEST_F(CircleProfileLogicTest, ALikeWhoseAnswerNeverCameReadsThePostAgain)
{
    // The service counts the like, then the connection drops before the answer.
    int sent = 0;
    service->route("POST", QStringLiteral("/app/circle/post/1/like"), [&](const fake::Request &request) {
        ++sent;
        // Called for its effect: the world counts the like, and its reply is thrown away in favour
        // of the closed connection.
        world->answerNow(request);
        return fake::Reply::closeConnection();
    });
    // Serves the second reading. The flag is worked out for the user who asks, because liking
    // belongs to the user and not to the post.
    service->route("GET", QStringLiteral("/app/circle/post/1"), [this](const fake::Request &request) {
        CircleWorld::Json post = world->postById(1);
        const auto user = accounts->userOf(request);
        post["liked"] = user && world->likedPostIds(*user).contains(1);
        return fake::Reply::envelope(200, QStringLiteral("ok"), post);
    });
    open(9);
    const auto post = loaded(1);
    ASSERT_TRUE(post);
    // Copied before the tap, since the state changes this same post in place.
    const qint64 before = post->likeCount.value_or(0);
    logic->_togglePostLike(post);
    // Both parts are needed: the like must have reached the service, and the state must have
    // finished with it, including the reading after the failure.
    ASSERT_TRUE(until([&] { return sent >= 1 && logic->likingPostIds().isEmpty(); }));
    quiet();
    // The like isn't sent again after the dropped connection. The service had already counted it,
    // so the state asks for the outcome instead.
    EXPECT_EQ(sent, 1) << "one request for one tap";
    EXPECT_EQ(toast(), QString::fromUtf8(kCircleLikeUnknown));
    EXPECT_EQ(post->liked, true) << "the state the service holds";
    EXPECT_EQ(post->likeCount, before + 1);
}

TEST_F(CircleProfileLogicTest, FollowAndBlockToggleTellTheOpenerAndCloseTheMoreActions)
{
    open(9);
    const QString moreTag = QStringLiteral("circle_user_profile_more_actions_dialog_9");
    // An empty widget under the tag the state looks for takes the place of the more-actions card,
    // so its closing can be seen without the real dialog.
    DialogLayer::show({.builder = [](const DialogHandle &) { return new QWidget; }, .tag = moreTag});
    advance(0);
    logic->_toggleFollow();
    // Set within the call, before any reply, so a second tap would already find it busy.
    EXPECT_TRUE(logic->followBusy());
    ASSERT_TRUE(until([&] { return !logic->followBusy(); }));
    EXPECT_EQ(logic->profile()->followed, true);
    EXPECT_EQ(changedCalls, 1);
    advance(500);
    EXPECT_FALSE(DialogLayer::isShowing(moreTag));
    settle_();
    // The follower count comes with the profile, so the 1 shows that it was fetched again after
    // the follow.
    EXPECT_EQ(logic->profile()->followerCount, 1) << "the profile was loaded again";

    struct Case {
        bool blocked;
        QString toast;
    };
    // The order matters: the first round blocks, and the second undoes it from the state the first
    // left.
    for (const Case &c : {Case{true, QStringLiteral("已拉黑")}, Case{false, QStringLiteral("已取消拉黑")}}) {
        logic->_toggleBlock();
        ASSERT_TRUE(until([&] { return !logic->blockBusy(); }));
        EXPECT_EQ(logic->profile()->blocked, c.blocked);
        EXPECT_EQ(toast(), c.toast);
        // Lets the toast run out, so the next round reads its own message and not the one before.
        advance(3000);
    }

    profiles->actionFailStatus = 500;
    // User 9 is followed, so this would unfollow. The failed request leaves the flag true and
    // shows the service's message.
    logic->_toggleFollow();
    ASSERT_TRUE(until([&] { return !logic->followBusy(); }));
    EXPECT_EQ(toast(), QStringLiteral("操作太频繁"));
    EXPECT_EQ(logic->profile()->followed, true) << "a failure changes nothing";
}

TEST_F(CircleProfileLogicTest, PinningOverAnotherPinAsksFirstPinningFreshOrUnpinningAsksNothing)
{
    open(7);
    // Not on another tab, not through the confirmation of a stale state.
    logic->_showPostMoreMenu(loaded(102), nullptr, std::nullopt);
    // On the own posts tab the menu carries a pin entry, and it says "not pinned" for post 102.
    ASSERT_TRUE(dialogs->menuPin);
    EXPECT_FALSE(dialogs->menuPin->pinned);

    dialogs->menuPin->onToggle();
    EXPECT_FALSE(dialogs->opened.contains(QStringLiteral("pinConfirm:7"))) << "no pin yet: nothing to ask";
    // The busy flag is also false before a request starts, so the wait needs the recorded body as
    // well.
    ASSERT_TRUE(until([&] { return !logic->pinBusy() && profiles->pinBodies.size() == 1; }));
    settle_();
    EXPECT_EQ(profiles->pinBodies.last(), (nlohmann::ordered_json{{"postId", 102}, {"active", true}}));
    EXPECT_EQ(toast(), QStringLiteral("已置顶到个人主页"));
    EXPECT_EQ(shownIds(), (QList<qint64>{102, 101, 103}));
    advance(3000);

    // Post 102 holds the pin now, so pinning 103 would replace it and the question comes first.
    logic->_toggleProfilePin(loaded(103));
    EXPECT_EQ(dialogs->opened.last(), QStringLiteral("pinConfirm:7"));
    quiet();
    EXPECT_EQ(profiles->pinBodies.size(), 1) << "nothing is sent before the answer";
    dialogs->confirm();
    ASSERT_TRUE(until([&] { return !logic->pinBusy() && profiles->pinBodies.size() == 2; }));
    settle_();
    // The new pin moves to the front, and 102 returns to its place in the feed's order.
    EXPECT_EQ(shownIds(), (QList<qint64>{103, 101, 102}));
    advance(3000);

    dialogs->opened.clear();
    logic->_showPostMoreMenu(loaded(103), nullptr, std::nullopt);
    ASSERT_TRUE(dialogs->menuPin);
    EXPECT_TRUE(dialogs->menuPin->pinned);
    // This entry belongs to the pinned post, so it removes the pin. Nothing is replaced, and no
    // question is asked.
    dialogs->menuPin->onToggle();
    ASSERT_TRUE(until([&] { return !logic->pinBusy() && profiles->pinBodies.size() == 3; }));
    EXPECT_FALSE(dialogs->opened.contains(QStringLiteral("pinConfirm:7")));
    EXPECT_EQ(profiles->pinBodies.last(), (nlohmann::ordered_json{{"postId", 103}, {"active", false}}));
    EXPECT_EQ(toast(), QStringLiteral("已取消主页置顶"));
    EXPECT_EQ(shownIds(), (QList<qint64>{101, 102, 103}));

    // No pin entry on another tab.
    logic->selectTab(2);
    settle_();
    // The tab was already loaded when the favourite is added, so the refresh below is needed to
    // bring it in.
    profiles->favorites[7] = {101};
    logic->_refreshAll();
    settle_();
    logic->_showPostMoreMenu(loaded(101), nullptr, std::nullopt);
    // Post 101 is user 7's own and had its place on the posts tab. The entry is still missing, so
    // the tab decides and not the author.
    EXPECT_FALSE(dialogs->menuPin);
}

TEST_F(CircleProfileLogicTest, AConfirmationAnsweredAfterAnAccountChangeSendsNothing)
{
    // A pin has to be there before the profile loads, or pinning 102 would send its request
    // without a question.
    profiles->pinnedPostId[7] = 101;
    open(7);
    ASSERT_EQ(shownIds().first(), 101);
    logic->_toggleProfilePin(loaded(102));
    ASSERT_TRUE(dialogs->confirm);
    loginAgain();
    settle_();
    // The callback was made under the earlier login. Answering it now must neither send the pin
    // nor leave the busy flag set.
    dialogs->confirm();
    quiet();
    EXPECT_TRUE(profiles->pinBodies.isEmpty());
    EXPECT_FALSE(logic->pinBusy());
}

TEST_F(CircleProfileLogicTest, AnAccountSwitchMidRequestDropsTheRepliesAndClearsEveryBusyFlag)
{
    profiles->pinnedPostId[7] = 101;
    open(7);
    // Held replies keep all four actions running at once, so the account change meets each of them
    // halfway.
    profiles->holdFollow = profiles->holdBlock = profiles->holdPin = true;
    world->holdLikes = true;
    logic->_toggleFollow();
    logic->_toggleBlock();
    logic->_togglePostLike(loaded(102));
    // Unpinning needs no confirmation, so its request goes out straight away and makes the fourth
    // held reply after follow, block and like.
    logic->_toggleProfilePin(loaded(101)); // unpin: no question
    ASSERT_TRUE(until([&] { return pendingHeld() == 4; }));
    EXPECT_TRUE(logic->followBusy() && logic->blockBusy() && logic->pinBusy());
    EXPECT_TRUE(logic->likingPostIds().contains(102));

    loginAgain();
    // Checked without any wait: the flags are cleared by the account change itself, not by the old
    // replies, which are still held.
    EXPECT_FALSE(logic->followBusy());
    EXPECT_FALSE(logic->blockBusy());
    EXPECT_FALSE(logic->pinBusy());
    EXPECT_TRUE(logic->likingPostIds().isEmpty());
    EXPECT_TRUE(logic->profileLoading());
    // New requests have to be answered again so that the reload for the new login can finish. The
    // four old replies stay held.
    profiles->holdFollow = profiles->holdBlock = profiles->holdPin = world->holdLikes = false;
    settle_();
    // Counted only after that reload, so any further call would come from the old replies released
    // next.
    const int changedBefore = changedCalls;
    releaseAll();
    quiet();
    EXPECT_EQ(changedCalls, changedBefore) << "the old account's replies are dropped";
    EXPECT_EQ(toast(), QString()) << "silently";
    ASSERT_TRUE(logic->profile());
    // An absent flag counts as not followed. The old follow's reply must not set it on the newly
    // loaded profile.
    EXPECT_FALSE(logic->profile()->followed.value_or(false));
    EXPECT_FALSE(logic->followBusy() || logic->blockBusy() || logic->pinBusy());
}

TEST_F(CircleProfileLogicTest, ACommunityRoleChangeReloadsAndTheFavouritesTabFallsBackToPosts)
{
    profiles->favorites[7] = {1};
    // The first role is in place before the profile opens, so the later refresh brings a change of
    // role and not its first appearance.
    accounts->setUserField(7, "communityRole", "member");
    finishVoid(account->refreshUserInfo());
    advance(100);
    open(7);
    logic->selectTab(2);
    settle_();
    const int profileBefore = profiles->profileRequests(7);
    accounts->setUserField(7, "communityRole", "moderator");
    // The new role reaches the state only through the account, once the user's details are fetched
    // again.
    finishVoid(account->refreshUserInfo());
    advance(100);
    settle_();
    ASSERT_TRUE(account->user());
    EXPECT_EQ(account->user()->communityRole.value_or("none"), QStringLiteral("moderator"));
    EXPECT_EQ(logic->tabIndex(), 0);
    // One change gives one reload, although it also moves the selection from the favourites to the
    // posts.
    EXPECT_EQ(profiles->profileRequests(7), profileBefore + 1);
    EXPECT_EQ(lastTab(), QStringLiteral("posts"));
    EXPECT_EQ(postIds(), (QList<qint64>{101, 102, 103}));
}

TEST_F(CircleProfileLogicTest, AProfileReplyWithoutAnObjectKeepsTheOldProfile)
{
    open(9);
    ASSERT_TRUE(logic->profile());
    profiles->profileDataNotObject = true;
    // The reply arrives but holds no object to read a profile from. The load still has to end,
    // with the earlier profile for user 9 in place and the loading flag cleared.
    logic->_loadProfile();
    settle_();
    ASSERT_TRUE(logic->profile());
    EXPECT_EQ(logic->profile()->user->id, 9);
    EXPECT_FALSE(logic->profileLoading());
}

TEST_F(CircleProfileLogicTest, ATopicClosesTheProfileBeforeItIsHandedOn)
{
    open(9, true, true);
    const QString tag = QStringLiteral("circle_user_profile_dialog_9");
    // Takes the place of the real profile dialog under the tag the state closes by, since this
    // fixture runs the state alone.
    DialogLayer::show({.builder = [](const DialogHandle &) { return new QWidget; }, .tag = tag});
    advance(0);
    logic->_openDetail(1);
    ASSERT_TRUE(dialogs->detailTopic);
    CircleTopicEntity topic;
    topic.id = 5;
    dialogs->detailTopic(topic);
    // The caller hears of the topic within the call itself, without waiting until the closing
    // dialog is gone.
    EXPECT_EQ(handedTopics, (QList<qint64>{5}));
    advance(500);
    EXPECT_FALSE(DialogLayer::isShowing(tag));
}

} // namespace
} // namespace circletest
