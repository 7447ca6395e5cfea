// The post detail's comments on the fake service: which posts load comments and from
// which endpoint, paging, merging by id, a retained reload that goes on until a new
// root comment is back, pins that move rows without moving the reader, deletions,
// reactions, the reply target and sending with its red packet reward.

#include "circle_discussion_fixture.h"

#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/composer/circle_comment_composer.h"

#include <QTest>

namespace circletest {
namespace {

// Adds nothing to the fixture. The subclass gives these tests a suite name of their own, apart
// from the moderation tests that build on the same fixture.
class CircleDiscussionCommentsTest : public CircleDiscussionFixture {};

TEST_F(CircleDiscussionCommentsTest, OnlyPublishedPostsOrTheManagerViewLoadComments)
{
    // The post is stored with comments 41001 to 41003, so an empty list further down means they
    // were not asked for, not that there were none. The edit sets the status before the detail is
    // opened.
    addDiscussedPost(41, 3, [](Json &p) { p["status"] = "1"; });
    CirclePostDetailDialogContent *detail = open(41);
    ASSERT_TRUE(commentsSettled(detail));
    EXPECT_EQ(commentRequests(41), 0) << "an unpublished post asks for no comments";
    EXPECT_TRUE(detail->logic().state().comments.isEmpty());
    EXPECT_EQ(commentStateText(detail), QStringLiteral("当前状态暂不开放评论"));

    // A community manager sees them through the manager endpoint, without onlyAuthor.
    testenv::await(DialogLayer::dismissAll(false));
    advance(0);
    finishVoid(account->refreshUserInfo());
    setRole(QStringLiteral("1"));
    detail = open(41);
    // Wait for the recorded manager query before commentsSettled. That helper only looks at
    // loading flags, which are also clear before a load has begun, so on its own it could return
    // too early.
    ASSERT_TRUE(until([&] { return !interactions->manageCommentQueries.isEmpty(); }));
    ASSERT_TRUE(commentsSettled(detail));
    EXPECT_EQ(commentIds(detail), (QList<qint64>{41001, 41002, 41003}));
    // A recorded query is a list of key and value pairs. Only the keys matter here: sortType has
    // to be sent, while onlyAuthor has to be absent altogether, not merely set to false.
    QStringList keys;
    for (const auto &[key, value] : interactions->manageCommentQueries.first()) keys << key;
    EXPECT_FALSE(keys.contains(QStringLiteral("onlyAuthor")));
    EXPECT_TRUE(keys.contains(QStringLiteral("sortType")));
    EXPECT_EQ(commentStateText(detail), QString()) << "rows show instead of the state box";
    EXPECT_FALSE(detail->commentsHeader()->findChild<QWidget *>(QStringLiteral("circleDetailOnlyAuthor")))
        << "no only-the-author pill in the manager view";
}

TEST_F(CircleDiscussionCommentsTest, PagingSendsNothingAtTheEndOrWhileLoadingAndMergesRepeatsInPlace)
{
    // 25 comments give a full first page of 20 (42001 to 42020) and a second page of 5 (42021 to
    // 42025), which is why two pages are expected below.
    addDiscussedPost(42, 25);
    CirclePostDetailDialogContent *detail = open(42);
    ASSERT_TRUE(commentsSettled(detail));
    ASSERT_EQ(commentIds(detail).size(), 20);
    EXPECT_EQ(detail->logic().state().commentTotalPages, 2);
    EXPECT_EQ(world->listRequests.last().page, 1);

    // Page 2 repeats the first comment of page 1 (changed): it stays at its place.
    world->commentsOf(42)[0]["content"] = "改过的评论1";
    // With the page held, the first load-more is still running when the second call comes. Without
    // the hold the first might already have finished, and the second call would no longer test the
    // guard.
    world->holdPages = true;
    detail->logic().loadMoreComments();
    detail->logic().loadMoreComments();
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    settle();
    EXPECT_EQ(commentRequests(42), 2) << "a second load-more while one runs sends nothing";
    EXPECT_TRUE(detail->logic().state().loadingMoreComments);
    // Both switches are set before the release because releaseHeld runs the lambda there and then,
    // and the lambda builds the page through listReply at that moment.
    world->holdPages = false;
    world->nextFaults = {fake::CircleWorld::PageFault::repeatedItem};
    // The held page is answered with page 1's first item repeated at its end.
    releaseHeld([&](const fake::Request &r) {
        fake::Reply reply = world->listReply(r);
        return reply;
    });
    ASSERT_TRUE(commentsSettled(detail));
    const QList<qint64> ids = commentIds(detail);
    // 20 loaded comments and 5 new ones make 25. If the repeated 42001 were appended as well there
    // would be 26, and if it were moved instead of merged, the check on the first id would fail.
    EXPECT_EQ(ids.size(), 25) << "the repeat is not added twice";
    EXPECT_EQ(ids.first(), 42001);
    EXPECT_EQ(ids.count(42021), 1);
    EXPECT_EQ(detail->logic().state().commentPage, 2);

    // The count is taken once both pages are in, so the check compares before and after the extra
    // call and does not depend on how many requests the paging above needed.
    const qsizetype sent = commentRequests(42);
    detail->logic().loadMoreComments();
    settle();
    EXPECT_EQ(commentRequests(42), sent) << "the last page is in: nothing more is asked";
}

TEST_F(CircleDiscussionCommentsTest, AnUnreadableCommentIsSkippedAndThePageStillLands)
{
    addDiscussedPost(43, 3);
    Json bad = fake::CircleWorld::comment(43999, 43, QStringLiteral("坏评论"));
    // A null inside the replies array is what makes this comment unreadable. It is inserted
    // second, between 43001 and 43002, so readable comments stand on both sides of it.
    bad["replies"] = Json::array({nullptr});
    world->commentsOf(43).insert(1, bad);
    CirclePostDetailDialogContent *detail = open(43);
    ASSERT_TRUE(commentsSettled(detail));
    EXPECT_FALSE(detail->logic().state().loadingComments) << "the spinner stops";
    EXPECT_FALSE(commentIds(detail).isEmpty()) << "the readable comments show";
    EXPECT_FALSE(commentIds(detail).contains(43999));
}

TEST_F(CircleDiscussionCommentsTest, ANewRootCommentIsReloadedUntilItIsBackAndAReplyIsNotSearched)
{
    Json &post = addDiscussedPost(44, 40);
    Q_UNUSED(post);
    // New root comments go to the end of the service's list. With 40 stored comments and 20 to a
    // page, the new one is the 41st and lands alone on page 3, outside the two pages loaded below.
    interactions->newRootsLast = true;
    CirclePostDetailDialogContent *detail = open(44);
    ASSERT_TRUE(commentsSettled(detail));
    // Both existing pages are loaded before sending. A reload that covered only the pages already
    // loaded would stop at 40 comments and miss the new one.
    detail->logic().loadMoreComments();
    ASSERT_TRUE(commentsSettled(detail));
    ASSERT_EQ(commentIds(detail).size(), 40);

    typeDraft(detail, QStringLiteral("新的评论"));
    detail->logic().submitComment();
    ASSERT_TRUE(until([&] { return !detail->logic().state().submittingComment; }));
    ASSERT_TRUE(commentsSettled(detail));
    ASSERT_EQ(commentWorld->comments.size(), 1);
    // The id is given by the service, so it is read from the comment writing world and not
    // computed from the post id as the seeded ones are.
    const qint64 created = commentWorld->comments.first().id;
    EXPECT_TRUE(commentIds(detail).contains(created)) << "the reload went past the loaded pages";
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("评论已发布")));
    EXPECT_TRUE(detail->logic().composer()->textController().text().isEmpty());

    // A reply: the root is reloaded in place, nothing is searched for.
    detail->logic().prepareReply(detail->logic().state().comments.first());
    advance(0);
    typeDraft(detail, QStringLiteral("回复一下"));
    // Counted after the draft is typed and before the send. With 41 comments the list now spans
    // three pages, so reloading what is loaded takes at most 3 requests, and a further search
    // would go beyond that.
    const qsizetype before = commentRequests(44);
    detail->logic().submitComment();
    ASSERT_TRUE(until([&] { return !detail->logic().state().submittingComment; }));
    ASSERT_TRUE(commentsSettled(detail));
    EXPECT_LE(commentRequests(44) - before, 3) << "the loaded pages only";
    EXPECT_EQ(detail->logic().state().comments.first().replies.size(), 1);
    EXPECT_FALSE(detail->logic().state().replyTarget.has_value());
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("回复已发布")));
}

TEST_F(CircleDiscussionCommentsTest, PinningRelocatesBothPinsAndTheReaderStaysOnTheFirstUnmovedRow)
{
    addDiscussedPost(45, 40);
    // Comment 45001 starts as the pinned one. Pinning 45030 therefore affects two rows, the one
    // that gains the pin and the one that had it.
    world->commentsOf(45)[0]["top"] = true;
    finishVoid(account->refreshUserInfo());
    setRole(QStringLiteral("1"));
    CirclePostDetailOptions options;
    options.postId = 45;
    CirclePostDetailDialogContent *detail = open(options);
    ASSERT_TRUE(commentsSettled(detail));
    // The second page is needed because the comment to pin, 45030, is the 30th, while the reader's
    // row, 45020, is the last one on the first page.
    detail->logic().loadMoreComments();
    ASSERT_TRUE(commentsSettled(detail));
    CirclePostDetailScrollView *scroll = detail->scrollView();
    // Read from the middle of the list.
    const int middle = rowIndexOf(detail, 45020);
    ASSERT_GE(middle, 0);
    // rowRect is measured from the visible area, so the current scroll value is added to get the
    // row's position in the whole content. Setting the bar to that sum brings row 45020 to the top
    // edge.
    scroll->verticalScrollBar()->setValue(scroll->rowRect(middle).top() + scroll->verticalScrollBar()->value());
    advance(200);
    const qint64 anchorId = 45020;
    const double before = scroll->rowRect(rowIndexOf(detail, anchorId)).top();

    // The row index is used as an index into the comment list, which works only while rows and
    // comments match one to one. The entity is copied, so it remains usable when the list is
    // reloaded.
    const CircleCommentEntity target = detail->logic().state().comments.at(rowIndexOf(detail, 45030));
    detail->logic().confirmCommentTop(target);
    advance(0);
    ASSERT_TRUE(questionOpen(detail));
    confirmDetailQuestion(detail);
    ASSERT_TRUE(until([&] { return !detail->logic().state().topUpdatingCommentId; }));
    ASSERT_TRUE(commentsSettled(detail));
    ASSERT_EQ(interactions->topBodies.size(), 1);
    EXPECT_EQ(interactions->topBodies.first(), (Json{{"postId", 45}, {"commentId", 45030}, {"active", true}}));
    // 45030 and 45001 both change place in the list, so neither can serve as the fixed point that
    // keeps the view still. Comment 45020 is not among the excluded ids and is the row measured.
    EXPECT_EQ(detail->logic().state().retainExcludedIds, (QSet<qint64>{45030, 45001})) << "both pins moved";
    EXPECT_EQ(commentIds(detail).first(), 45030);
    EXPECT_NEAR(scroll->rowRect(rowIndexOf(detail, anchorId)).top(), before, 0.5) << "the reader did not move";
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("评论已置顶")));
}

TEST_F(CircleDiscussionCommentsTest, DeletingARootDropsItsRepliesAndDeletingAReplyOnlyTheReply)
{
    // The last argument gives the first two comments one reply each, 46501 under 46001 and 46502
    // under 46002. Comment 46003 has none.
    addDiscussedPost(46, 3, {}, 2);
    // User 7 wrote the comments here.
    for (Json &c : world->commentsOf(46)) {
        c["author"] = fake::CircleWorld::author(7, QStringLiteral("青山"));
        for (Json &r : c["replies"]) r["author"] = fake::CircleWorld::author(7, QStringLiteral("青山"));
    }
    CirclePostDetailDialogContent *detail = open(46);
    ASSERT_TRUE(commentsSettled(detail));
    ASSERT_EQ(commentIds(detail), (QList<qint64>{46001, 46002, 46003}));

    // Holding the answer exposes the state between request and reply: the id is marked as being
    // deleted, but the comment must still be listed until the service has agreed.
    interactions->holdDeletes = true;
    detail->logic().confirmDeleteComment(detail->logic().state().comments.at(0));
    advance(0);
    confirmDetailQuestion(detail);
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    settle();
    EXPECT_EQ(detail->logic().state().deletingCommentIds, (QSet<qint64>{46001}));
    EXPECT_EQ(commentIds(detail).size(), 3) << "nothing goes before the reply";
    interactions->holdDeletes = false;
    releaseHeld([&](const fake::Request &r) { return interactions->answerNow(r); });
    ASSERT_TRUE(until([&] { return detail->logic().state().deletingCommentIds.isEmpty(); }));
    ASSERT_TRUE(commentsSettled(detail));
    EXPECT_EQ(commentIds(detail), (QList<qint64>{46002, 46003}));
    // One request covers the root and its reply: no separate deletion is sent for 46501. The
    // prefix names the route, "comment:" for the ordinary one and "manage:" for the manager's one
    // used at the end.
    EXPECT_EQ(interactions->deleteRequests, (QStringList{QStringLiteral("comment:46001")}));

    // With 46001 gone, index 0 is now 46002, and its single reply is 46502. It is copied out
    // because the list changes when the deletion ends.
    const CircleCommentEntity reply = detail->logic().state().comments.at(0).replies.at(0);
    detail->logic().confirmDeleteComment(reply);
    advance(0);
    confirmDetailQuestion(detail);
    // The request is awaited first, since an empty deletingCommentIds is also what the state holds
    // before the deletion has started.
    ASSERT_TRUE(until([&] { return interactions->deleteRequests.size() == 2; }));
    ASSERT_TRUE(until([&] { return detail->logic().state().deletingCommentIds.isEmpty(); }));
    ASSERT_TRUE(commentsSettled(detail));
    EXPECT_EQ(commentIds(detail), (QList<qint64>{46002, 46003}));
    EXPECT_TRUE(detail->logic().state().comments.at(0).replies.isEmpty());
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("已删除")));

    // A manager deletes through the manager endpoint.
    setRole(QStringLiteral("1"));
    ASSERT_TRUE(until([&] { return detail->logic().isCommunityManager(); }));
    ASSERT_TRUE(commentsSettled(detail));
    // deleteComment sends at once, whereas confirmDeleteComment used above opens a question first.
    // Calling it directly leaves only the choice of endpoint to be tested.
    detail->logic().deleteComment(detail->logic().state().comments.at(0));
    ASSERT_TRUE(until([&] { return interactions->deleteRequests.size() == 3; }));
    EXPECT_EQ(interactions->deleteRequests.last(), QStringLiteral("manage:46002"));
}

TEST_F(CircleDiscussionCommentsTest, ReactionsCountFromTheOldAndNewStateAndIgnoreRepeatsWhileRunning)
{
    // mine, support and oppose are the stored values before the press, with 1 for support, -1 for
    // oppose and 0 for no reaction. pressed uses the same signs, and the want fields hold the
    // result.
    struct Case {
        const char *name;
        qint64 mine;
        qint64 support;
        qint64 oppose;
        int pressed;
        bool asText;
        qint64 wantMine;
        qint64 wantSupport;
        qint64 wantOppose;
    };
    // Support to oppose takes one from 3 and adds one to 1, giving 2 and 2. Pressing support again
    // while mine is 1 withdraws it, and a stored count of 0 stays at 0 and does not become -1.
    const std::vector<Case> cases = {
        {"support", 0, 3, 1, 1, false, 1, 4, 1},
        {"support as the text \"1\"", 0, 3, 1, 1, true, 1, 4, 1},
        {"support to oppose", 1, 3, 1, -1, false, -1, 2, 2},
        {"withdraw at 0 stays 0", 1, 0, 0, 1, false, 0, 0, 0},
    };
    qint64 postId = 470;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++postId;
        addDiscussedPost(postId, 1);
        Json &stored = world->commentsOf(postId)[0];
        stored["myReaction"] = c.mine;
        stored["supportCount"] = c.support;
        stored["opposeCount"] = c.oppose;
        interactions->reactionAsText = c.asText;
        interactions->holdReactions = true;
        CirclePostDetailDialogContent *detail = open(postId);
        ASSERT_TRUE(commentsSettled(detail));
        // The fake's own memory of the user's reaction follows the stored one.
        if (c.mine != 0) interactions->seedReaction(postId * 1000 + 1, 7, int(c.mine));
        // A snapshot from before the press. Both calls get the same old entity, so the second
        // cannot be told apart by its data and has to be stopped because the first is still
        // running.
        const CircleCommentEntity comment = detail->logic().state().comments.at(0);
        const qsizetype sent = interactions->reactionBodies.size();
        detail->logic().reactComment(comment, c.pressed);
        detail->logic().reactComment(comment, c.pressed);
        ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
        settle();
        EXPECT_EQ(interactions->reactionBodies.size(), sent + 1) << "a second press while running sends nothing";
        interactions->holdReactions = false;
        releaseHeld([&](const fake::Request &r) { return interactions->answerNow(r); });
        ASSERT_TRUE(until([&] { return detail->logic().state().reactingCommentIds.isEmpty(); }));
        const CircleCommentEntity after = detail->logic().state().comments.at(0);
        // -9 is not among the expected values, so a field missing from the answer fails the check
        // and cannot pass as a 0.
        EXPECT_EQ(after.myReaction.value_or(-9), c.wantMine);
        EXPECT_EQ(after.supportCount.value_or(-9), c.wantSupport);
        EXPECT_EQ(after.opposeCount.value_or(-9), c.wantOppose);
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

TEST_F(CircleDiscussionCommentsTest, SwitchingTheReplyTargetAsksOnlyWithADraft)
{
    addDiscussedPost(48, 3);
    CirclePostDetailDialogContent *detail = open(48);
    ASSERT_TRUE(commentsSettled(detail));
    const auto &comments = detail->logic().state().comments;

    detail->logic().prepareReply(comments.at(0));
    advance(0);
    EXPECT_FALSE(questionOpen(detail)) << "an empty draft switches at once";
    EXPECT_EQ(detail->logic().state().replyTarget->id, 48001);
    EXPECT_EQ(detail->composerWidget()->replyText().contains(QStringLiteral("评论者")), true);

    detail->logic().prepareReply(comments.at(0));
    advance(0);
    EXPECT_FALSE(questionOpen(detail)) << "the same target is no switch";

    typeDraft(detail, QStringLiteral("写了一半"));
    detail->logic().prepareReply(comments.at(1));
    advance(0);
    ASSERT_TRUE(questionOpen(detail)) << "a draft asks first";
    // The old target has to stay in place while the question is open. It changes to 48002, and the
    // draft is dropped, only when the question is confirmed.
    EXPECT_EQ(detail->logic().state().replyTarget->id, 48001);
    confirmDetailQuestion(detail);
    EXPECT_EQ(detail->logic().state().replyTarget->id, 48002);
    EXPECT_TRUE(detail->logic().composer()->textController().text().isEmpty()) << "the draft went";

    detail->logic().clearReplyTarget();
    advance(0);
    EXPECT_FALSE(detail->logic().state().replyTarget.has_value());
    // Clearing a second time, with no target left, has to do nothing and must not open a question.
    detail->logic().clearReplyTarget();
    advance(0);
    EXPECT_FALSE(questionOpen(detail));
}

TEST_F(CircleDiscussionCommentsTest, ARedPacketClaimShowsTheRewardOnlyForAtLeastOnePoint)
{
    struct Case {
        const char *name;
        qint64 perUserGold;
        bool reward;
    };
    const std::vector<Case> cases = {{"a claim of 0 points", 0, false}, {"a claim of 5 points", 5, true}};
    qint64 postId = 490;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++postId;
        addDiscussedPost(postId, 1, [&](Json &p) { p["redPacket"] = fake::CircleDetailWorld::redPacket(true, 100, 10, c.perUserGold); });
        CirclePostDetailDialogContent *detail = open(postId);
        ASSERT_TRUE(commentsSettled(detail));
        toasts.clear();
        // The balance is read afresh in each case, before the comment is sent. The 5 added to it
        // below is the perUserGold of the one case that gives a reward.
        const qint64 goldBefore = accounts->gold(7).value_or(0);
        typeDraft(detail, QStringLiteral("抢个红包"));
        detail->logic().submitComment();
        ASSERT_TRUE(until([&] { return !detail->logic().state().submittingComment; }));
        ASSERT_TRUE(commentsSettled(detail));
        const bool rewardShown =
            DialogLayer::find(QString::fromLatin1(CirclePostDetailDialog::kRewardTag)).content() != nullptr;
        EXPECT_EQ(rewardShown, c.reward);
        // The two kinds of feedback exclude each other: with 5 points the reward dialog takes the
        // place of the toast, and with 0 points the toast appears as for an ordinary comment.
        EXPECT_EQ(shownToasts().contains(QStringLiteral("评论已发布")), !c.reward);
        if (c.reward) {
            ASSERT_TRUE(until([&] { return account->user() && account->user()->gold == goldBefore + 5; }))
                << "the user's points follow";
        }
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

TEST_F(CircleDiscussionCommentsTest, AHeldSendReleasedAfterAnAccountSwitchChangesNothing)
{
    addDiscussedPost(50, 2);
    CirclePostDetailDialogContent *detail = open(50);
    ASSERT_TRUE(commentsSettled(detail));
    typeDraft(detail, QStringLiteral("发出去"));
    // The send has to be still unanswered when the account changes. The reply released later is a
    // success with id 777, so a missing toast or row comes from the switch and not from a failed
    // send.
    commentWorld->nextCreateReplies = {fake::Reply::hold()};
    detail->logic().submitComment();
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    loginAgain();
    settle();
    // Toasts from before this point are dropped, so the check below concerns only what the late
    // answer causes.
    toasts.clear();
    releaseHeld([](const fake::Request &) {
        return fake::Reply::envelope(200, QStringLiteral("ok"), Json{{"id", 777}, {"content", "发出去"}});
    });
    settle();
    EXPECT_FALSE(shownToasts().contains(QStringLiteral("评论已发布")));
    EXPECT_FALSE(commentIds(detail).contains(777));
}

TEST_F(CircleDiscussionCommentsTest, AClosedPostRefusesCommentsWithItsReason)
{
    addDiscussedPost(51, 1, [](Json &p) { p["commentClosed"] = true; });
    CirclePostDetailDialogContent *detail = open(51);
    ASSERT_TRUE(commentsSettled(detail));
    EXPECT_FALSE(detail->composerWidget()) << "no input on a closed post";
    EXPECT_TRUE(detail->commentsHeader()->findChild<QWidget *>(QStringLiteral("circleDetailCommentsClosed")));
    // With no input widget on a closed post, the logic is called directly. Sending and replying
    // must each refuse by themselves, which gives the same toast twice and no request to create a
    // comment.
    detail->logic().submitComment();
    detail->logic().prepareReply(detail->logic().state().comments.at(0));
    const QStringList shown = shownToasts();
    EXPECT_EQ(shown.count(QStringLiteral("帖子已关闭评论")), 2);
    EXPECT_TRUE(commentWorld->createBodies.isEmpty());
}

} // namespace
} // namespace circletest

namespace circletest {
namespace {

TEST_F(CircleDiscussionCommentsTest, ACardsCommentButtonOpensTheDetailAtItsCommentsAndASentCommentShows)
{
    // 3000 characters make the body long, so the comments start well below the top and the header
    // can reach it only through scrolling.
    Json &post = addDiscussedPost(52, 6, [](Json &p) { p["content"] = std::string(3000, 'x'); });
    std::make_shared<CircleCommunityDialogOpeners>()->openPostDetail(52, entity(post), {}, {}, {}, true);
    advance(0);
    CirclePostDetailDialogContent *detail = content(52);
    ASSERT_TRUE(detail);
    ASSERT_TRUE(commentsSettled(detail));
    advance(400); // the scroll's 280 ms
    QWidget *header = detail->commentsHeader();
    ASSERT_TRUE(header);
    // The header's position is mapped into the visible area, so y is its distance from the top
    // edge. In a viewport 600 high the expected value is 36, give or take 2.
    const int top = header->mapTo(detail->scrollView()->viewport(), QPoint(0, 0)).y();
    EXPECT_NEAR(top, detail->scrollView()->viewport()->height() * 0.06, 2) << "the comment header near the top";

    ASSERT_TRUE(detail->composerWidget());
    detail->composerWidget()->field()->setFocus();
    // Here the text goes into the real field and is sent by a click on the real button, unlike
    // typeDraft with submitComment, so the way from the widget to the logic is covered too.
    detail->composerWidget()->field()->textCursor().insertText(QStringLiteral("从卡片来的评论"));
    advance(0);
    QTest::mouseClick(detail->composerWidget()->sendAction(), Qt::LeftButton);
    // Wait until the service has the comment before looking at submittingComment, which is false
    // before the send starts as well as after it ends.
    ASSERT_TRUE(until([&] { return commentWorld->comments.size() == 1; }));
    ASSERT_TRUE(until([&] { return !detail->logic().state().submittingComment; }));
    ASSERT_TRUE(commentsSettled(detail));
    EXPECT_TRUE(commentIds(detail).contains(commentWorld->comments.first().id));
    // Either a row widget or a row index is enough, since the list may hold a row for the comment
    // without a widget for it at that moment.
    EXPECT_TRUE(rowOf(detail, commentWorld->comments.first().id) || rowIndexOf(detail, commentWorld->comments.first().id) >= 0);
}

} // namespace
} // namespace circletest
