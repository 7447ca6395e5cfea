// The reader's interactions in the post detail on the fake service: like and favourite
// toggles (what counts as liked, counts that never go below 0, one request at a time),
// poll ticks and votes, results only once voted, the red packet's lines, the summary
// tiles and the reward dialog.

#include "circle_detail_fixture.h"

#include "pages/circle/post_detail/circle_post_detail_rules.h"

#include <QLabel>
#include <QTest>

namespace circletest {
namespace {

using fake::CircleWorld;
using fake::CircleDetailWorld;
using Json = CircleWorld::Json;
using Rules = CirclePostDetailRules;

class CircleDetailInteractionsTest : public CircleDetailFixture {
protected:
    // Without a poll card this list is empty, so check its size before using at(). Tests ask for
    // the rows again after a change instead of keeping pointers, which holds even if the header
    // builds new rows.
    QList<CircleDetailPollOptionRow *> pollRows(CirclePostDetailDialogContent *detail)
    {
        return all<CircleDetailPollOptionRow>(detail->header()->findChild<QWidget *>(QStringLiteral("circleDetailPoll")));
    }
    // Matches the exact text among the visible buttons. Null is a useful answer too: a test below
    // uses it to show that the vote button is gone.
    QAbstractButton *buttonNamed(QWidget *root, const QString &text)
    {
        for (auto *b : all<QAbstractButton>(root))
            if (b->text() == text) return b;
        return nullptr;
    }
    QStringList labelTexts(QWidget *root)
    {
        QStringList texts;
        for (auto *l : all<QLabel>(root)) texts << l->text();
        return texts;
    }
};

TEST_F(CircleDetailInteractionsTest, OnlyABooleanTrueCountsAsLikedAndCountsStayAtOrAboveZero)
{
    // `before` and `count` go into the served post, `after` and `afterCount` are what the screen
    // must hold once the reply is in, and `notified` is how many changes must be reported to the
    // opener.
    struct Case {
        const char *name;
        bool like;
        bool before;
        qint64 count;
        std::optional<Json> data; // none: the state the service switched to, as a boolean
        std::optional<int> failStatus;
        bool after;
        qint64 afterCount;
        int notified;
    };
    // The reply decides the new state, and the count moves only if that state differs from the old
    // one. The text "true" is no boolean and reads as not liked: a liked post with 3 becomes not
    // liked with 2 and is reported once, while a post not liked before stays at 3 with no report.
    // Withdrawing at 0 keeps the count at 0 but still reports, because the state changed.
    const std::vector<Case> cases = {
        {"a new like", true, false, 3, std::nullopt, std::nullopt, true, 4, 1},
        {"liked, the text \"true\"", true, true, 3, Json("true"), std::nullopt, false, 2, 1},
        {"unliked, the text \"true\"", true, false, 3, Json("true"), std::nullopt, false, 3, 0},
        {"withdrawn at 0", true, true, 0, std::nullopt, std::nullopt, false, 0, 1},
        {"refused", true, false, 3, std::nullopt, 429, false, 3, 0},
        {"a new favourite", false, false, 8, std::nullopt, std::nullopt, true, 9, 1},
        {"favourite, the number 1", false, true, 8, Json(1), std::nullopt, false, 7, 1},
    };
    // Raised before use, so the cases run on posts 601 to 607 and none sees the state left by
    // another.
    qint64 id = 600;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        addPost(++id, [&](Json &p) {
            p[c.like ? "liked" : "favorited"] = c.before;
            p[c.like ? "likeCount" : "favoriteCount"] = c.count;
        });
        // Both settings are written for each case, so the 429 of the refused like is gone again
        // when the next case runs.
        detailWorld->fixedToggleData = c.data;
        detailWorld->toggleFailStatus = c.failStatus;
        int notified = 0;
        int feedRefreshes = 0;
        CirclePostDetailOptions options;
        options.postId = id;
        options.onPostChanged = [&](const CirclePostEntity &) { ++notified; };
        options.onFeedRefresh = [&] { ++feedRefreshes; };
        CirclePostDetailDialogContent *detail = open(options);
        ASSERT_TRUE(loaded(detail));
        // The count runs on over the cases, so the wait below compares with this starting value.
        const int toggles = detailWorld->toggleCount;
        QTest::mouseClick(c.like ? detail->likeButton() : detail->favoriteButton(), Qt::LeftButton);
        // The busy flags are also down before the click has had any effect, so the request count
        // is needed to know that the toggle really ran.
        ASSERT_TRUE(until([&] { return detailWorld->toggleCount == toggles + 1 && !detail->logic().state().likeBusy
                                       && !detail->logic().state().favoriteBusy; }));
        settle();
        const CirclePostEntity &post = *detail->logic().state().post;
        EXPECT_EQ((c.like ? post.liked : post.favorited).value_or(false), c.after);
        // A missing count becomes -1, so it can't pass for the 0 that the withdrawn like expects.
        EXPECT_EQ((c.like ? post.likeCount : post.favoriteCount).value_or(-1), c.afterCount);
        EXPECT_EQ(notified, c.notified);
        EXPECT_EQ(feedRefreshes, c.notified) << "the feed refresh follows every reported change";
        CircleDetailActionButton *button = c.like ? detail->likeButton() : detail->favoriteButton();
        EXPECT_EQ(button->isActive(), c.after);
        // The like button shows the number, the favourite button shows a word for its state and no
        // number.
        if (c.like) {
            EXPECT_EQ(button->text(), QString::number(c.afterCount));
        } else {
            EXPECT_EQ(button->text(), c.after ? QStringLiteral("已收藏") : QStringLiteral("收藏"));
        }
        if (c.failStatus) {
            EXPECT_TRUE(shownToasts().contains(QStringLiteral("操作太频繁")));
        }
        // The callbacks hold references to `notified` and `feedRefreshes`, which end with this
        // round, so the dialog has to be closed before then.
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

TEST_F(CircleDetailInteractionsTest, ALikeRunsOnceAtATimeAndAGuestIsAskedToLogIn)
{
    addPost(700);
    // The service takes the request but holds its answer, which lets the test look at the screen
    // between click and reply.
    detailWorld->holdToggles = true;
    CirclePostDetailDialogContent *detail = open(700);
    ASSERT_TRUE(loaded(detail));
    QTest::mouseClick(detail->likeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return detailWorld->toggleCount == 1; }));
    EXPECT_TRUE(detail->likeButton()->isBusy()) << "a spinner in place of the icon";
    // The button is still enabled, so the second click does reach it; the running request is what
    // makes it count for nothing.
    EXPECT_TRUE(detail->likeButton()->isEnabled());
    QTest::mouseClick(detail->likeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(detailWorld->toggleCount, 1) << "a second click while the first runs is ignored";
    EXPECT_EQ(detail->logic().state().post->likeCount, 0) << "nothing changes ahead of the reply";
    // answerNow() carries out the held toggle and gives the reply to release. Held replies that
    // are no longer pending are skipped.
    for (const auto &held : service->heldReplies())
        if (held->isPending()) held->release(detailWorld->answerNow(held->request()));
    ASSERT_TRUE(until([&] { return !detail->logic().state().likeBusy; }));
    EXPECT_EQ(detail->logic().state().post->likeCount, 1);
    testenv::await(DialogLayer::dismissAll(false));
    advance(0);

    logout();
    addPost(701);
    CirclePostDetailDialogContent *guest = open(701);
    ASSERT_TRUE(loaded(guest));
    QTest::mouseClick(guest->likeButton(), Qt::LeftButton);
    // No option is ticked, yet the outcome is a second "login" and not a complaint about the
    // choice: being signed in is checked first.
    guest->logic().submitPollVote();
    settle();
    EXPECT_EQ(dialogs->opened, (QStringList{QStringLiteral("login"), QStringLiteral("login")}));
    // Still the one toggle from the signed-in half, so the guest's click sent nothing.
    EXPECT_EQ(detailWorld->toggleCount, 1);
}

TEST_F(CircleDetailInteractionsTest, PollTicksFollowTheChoiceKindAndTheVoteKeepsTheirOrder)
{
    // Option ids are the poll's id times 10 plus the position from 1: poll 80 has 801, 802 and
    // 803, poll 81 has 811 and 812. That post 801 and option 801 share a number means nothing.
    addPost(800, [](Json &p) {
        p["poll"] = CircleDetailWorld::poll(80, {QStringLiteral("开门见山"), QStringLiteral("铺垫世界"), QStringLiteral("悬念开场")}, true);
    });
    addPost(801, [](Json &p) { p["poll"] = CircleDetailWorld::poll(81, {QStringLiteral("甲"), QStringLiteral("乙")}); });
    int changed = 0;

    // Single choice: the second tick replaces the first.
    CirclePostDetailDialogContent *single = open(801);
    ASSERT_TRUE(loaded(single));
    QTest::mouseClick(pollRows(single).at(0), Qt::LeftButton);
    QTest::mouseClick(pollRows(single).at(1), Qt::LeftButton);
    // Poll 81, second option: 81 * 10 + 2 = 812. The first tick, 811, is gone.
    EXPECT_EQ(single->logic().state().selectedPollOptionIds, QList<qint64>{812});
    EXPECT_EQ(pollRows(single).at(0)->chosen(), false);
    EXPECT_EQ(pollRows(single).at(1)->chosen(), true);
    testenv::await(DialogLayer::dismissAll(false));
    advance(0);

    // Multiple choice: a ticked option unticks; the order of ticking is kept.
    CirclePostDetailOptions options;
    options.postId = 800;
    options.onPostChanged = [&](const CirclePostEntity &) { ++changed; };
    CirclePostDetailDialogContent *detail = open(options);
    ASSERT_TRUE(loaded(detail));
    ASSERT_EQ(pollRows(detail).size(), 3);
    for (auto *row : pollRows(detail)) EXPECT_EQ(row->countText(), QString()) << "no counts before voting";
    // Pressed with nothing ticked: this ends in a toast, and the count of changes further down
    // shows that nothing was reported to the opener.
    QTest::mouseClick(buttonNamed(detail->header(), QStringLiteral("投票")), Qt::LeftButton);
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("请选择投票选项")));
    // Step by step the ticks are 803; then 803, 801; then 801, as the second click on the last row
    // takes it out; then 801, 802; then 801, 802, 803. An option ticked again goes to the end and
    // doesn't get its old place back.
    for (const int index : {2, 0, 2, 1, 2}) QTest::mouseClick(pollRows(detail).at(index), Qt::LeftButton);
    EXPECT_EQ(detail->logic().state().selectedPollOptionIds, (QList<qint64>{801, 802, 803}));
    QTest::mouseClick(pollRows(detail).at(0), Qt::LeftButton);
    EXPECT_EQ(detail->logic().state().selectedPollOptionIds, (QList<qint64>{802, 803}));

    QTest::mouseClick(buttonNamed(detail->header(), QStringLiteral("投票")), Qt::LeftButton);
    // The vote body must have arrived as well, because `votingPoll` is also false before the vote
    // starts.
    ASSERT_TRUE(until([&] { return !detail->logic().state().votingPoll && !detailWorld->voteBodies.isEmpty(); }));
    settle();
    // Compared as text, so the order of the ids and of the keys counts too.
    EXPECT_EQ(detailWorld->voteBodies.last().dump(), R"({"postId":800,"optionIds":[802,803]})");
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("投票成功")));
    // One report for the whole test: ticking, unticking and the empty vote before it reported
    // nothing.
    EXPECT_EQ(changed, 1);
    const auto rows = pollRows(detail);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->countText(), QStringLiteral("0票"));
    EXPECT_EQ(rows[1]->countText(), QStringLiteral("1票"));
    EXPECT_FALSE(rows[0]->chosen());
    EXPECT_TRUE(rows[1]->chosen() && rows[2]->chosen());
    // Options 802 and 803 got one vote each and 801 none, so the bar is 1 / 2.
    EXPECT_DOUBLE_EQ(rows[1]->fraction(), 0.5);
    EXPECT_FALSE(rows[0]->isEnabled()) << "a voted poll takes no ticks";
    EXPECT_EQ(buttonNamed(detail->header(), QStringLiteral("投票")), nullptr) << "and shows no vote button";
    EXPECT_EQ(detail->logic().state().selectedPollOptionIds, (QList<qint64>{802, 803}));
}

TEST_F(CircleDetailInteractionsTest, AVoteThatFailsKeepsTheTicks)
{
    // The two ways to fail: an error status whose message is shown, and a status of 200 whose data
    // can't be read as a map.
    struct Case {
        const char *name;
        std::optional<int> failStatus;
        bool notMap;
        QString toast;
    };
    const std::vector<Case> cases = {
        {"refused", 400, false, QStringLiteral("投票已截止")},
        {"a 200 without a map", std::nullopt, true, QString::fromUtf8(CirclePostDetailLogic::kMalformedReply)},
    };
    qint64 id = 850;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        addPost(++id, [&](Json &p) { p["poll"] = CircleDetailWorld::poll(id, {QStringLiteral("甲"), QStringLiteral("乙")}); });
        // Set for each case, so the 400 of the first doesn't also answer the second.
        detailWorld->voteFailStatus = c.failStatus;
        detailWorld->voteDataNotMap = c.notMap;
        CirclePostDetailDialogContent *detail = open(id);
        ASSERT_TRUE(loaded(detail));
        QTest::mouseClick(pollRows(detail).at(1), Qt::LeftButton);
        const qsizetype votes = detailWorld->voteBodies.size();
        detail->logic().submitPollVote();
        ASSERT_TRUE(until([&] { return detailWorld->voteBodies.size() == votes + 1 && !detail->logic().state().votingPoll; }));
        settle();
        EXPECT_TRUE(shownToasts().contains(c.toast));
        // The second option of the case's poll: post and poll 851 give 8512, post and poll 852
        // give 8522.
        EXPECT_EQ(detail->logic().state().selectedPollOptionIds, QList<qint64>{id * 10 + 2});
        // A failed vote must not mark the poll as voted, or the user couldn't try again.
        EXPECT_FALSE(detail->logic().state().post->poll->voted.value_or(false));
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }

    // Not published: no vote at all.
    addPost(860, [](Json &p) {
        // With this status the post isn't open to interaction, so its poll rows are disabled from
        // the start.
        p["status"] = "1";
        p["poll"] = CircleDetailWorld::poll(86, {QStringLiteral("甲")});
    });
    toasts.clear();
    CirclePostDetailDialogContent *reviewing = open(860);
    ASSERT_TRUE(loaded(reviewing));
    EXPECT_FALSE(pollRows(reviewing).at(0)->isEnabled());
    // Goes past the disabled rows straight to the logic, which has to refuse by itself.
    reviewing->logic().submitPollVote();
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("当前帖子暂不可互动")));
}

TEST_F(CircleDetailInteractionsTest, AVoteAnsweredWithoutAPollIsNoSuccessAndKeepsTheOptions)
{
    // The vote route answers 200 with data that carries no poll.
    for (const Json &data : {Json::object(), Json(nullptr), Json{{"voted", true}}}) {
        // The three replies are an empty object, a null and an object that claims "voted" but has
        // no poll. The last shows that the flag alone doesn't make a vote count.
        SCOPED_TRACE(data.dump());
        // Static, so it is set to 870 once and then runs on: the three rounds use posts 871, 872
        // and 873.
        static qint64 id = 870;
        ++id;
        toasts.clear();
        addPost(id, [&](Json &p) { p["poll"] = CircleDetailWorld::poll(id, {QStringLiteral("甲"), QStringLiteral("乙")}); });
        // A fixed reply answers the vote here, so the fake community's own poll isn't changed by
        // it.
        service->route("POST", QStringLiteral("/app/circle/post/vote"),
                       fake::Reply::envelope(200, QStringLiteral("ok"), data));
        CirclePostDetailDialogContent *detail = open(id);
        ASSERT_TRUE(loaded(detail));
        QTest::mouseClick(pollRows(detail).at(0), Qt::LeftButton);
        detail->logic().submitPollVote();
        ASSERT_TRUE(until([&] { return !detail->logic().state().votingPoll; }));
        settle();
        const QStringList shown = shownToasts();
        EXPECT_FALSE(shown.contains(QString::fromUtf8(CirclePostDetailLogic::kVoted))) << "never a success";
        EXPECT_TRUE(shown.contains(QString::fromUtf8(CirclePostDetailLogic::kMalformedReply)));
        ASSERT_TRUE(detail->logic().state().post->poll);
        // The unusable reply must not replace the loaded poll with an empty one; its two options
        // are what the user votes on next.
        EXPECT_EQ(detail->logic().state().post->poll->optionList.size(), 2) << "the poll keeps its options";
        EXPECT_EQ(pollRows(detail).size(), 2);
        // The first option of the round's poll, for example 871 * 10 + 1 = 8711.
        EXPECT_EQ(detail->logic().state().selectedPollOptionIds, QList<qint64>{id * 10 + 1}) << "the tick stays for another try";
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

// When the connection drops, the client can't know whether the change was made. It must not send
// it again, but read the post and show what that says.
TEST_F(CircleDetailInteractionsTest, AChangeWhoseAnswerNeverCameIsReadAgainBeforeAnotherCanGo)
{
    enum class What { like, favorite, vote };
    struct Case {
        const char *name;
        What what;
        QString path;
        QString toast;
    };
    const qint64 id = 880;
    const std::vector<Case> cases = {
        {"like", What::like, QStringLiteral("/app/circle/post/880/like"), QString::fromUtf8(CirclePostDetailLogic::kLikeUnknown)},
        {"favourite", What::favorite, QStringLiteral("/app/circle/post/880/favorite"),
         QString::fromUtf8(CirclePostDetailLogic::kFavoriteUnknown)},
        {"vote", What::vote, QStringLiteral("/app/circle/post/vote"), QString::fromUtf8(CirclePostDetailLogic::kVoteUnknown)},
    };
    // One post serves all three cases and keeps their changes, so like, favourite and vote each
    // check a field that the other two leave alone.
    addPost(id, [&](Json &p) {
        p["likeCount"] = 3;
        p["favoriteCount"] = 5;
        p["poll"] = CircleDetailWorld::poll(id, {QStringLiteral("甲"), QStringLiteral("乙")});
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        // The service carries the change out, then the connection drops before the answer.
        int sent = 0;
        service->route("POST", c.path, [&](const fake::Request &request) {
            ++sent;
            // Run for its effect: the change is made in the fake community, and the answer it
            // gives back is thrown away.
            detailWorld->answerNow(request);
            return fake::Reply::closeConnection();
        });
        CirclePostDetailDialogContent *detail = open(id);
        ASSERT_TRUE(loaded(detail));
        if (c.what == What::like) QTest::mouseClick(detail->likeButton(), Qt::LeftButton);
        else if (c.what == What::favorite) QTest::mouseClick(detail->favoriteButton(), Qt::LeftButton);
        else {
            QTest::mouseClick(pollRows(detail).at(1), Qt::LeftButton);
            detail->logic().submitPollVote();
        }
        ASSERT_TRUE(until([&] {
            const auto &st = detail->logic().state();
            // Waits for the load as well, because reading the post again is part of handling the
            // lost answer. `sent` is tested with >= so that a repeated request shows up in the
            // check below and not as a timeout.
            return sent >= 1 && !st.likeBusy && !st.favoriteBusy && !st.votingPoll && !st.loadingDetail;
        }));
        settle();
        // A toggle sent twice would undo itself, so sending it again without asking would leave
        // the post not liked.
        EXPECT_EQ(sent, 1) << "one request for one click";
        const QStringList shown = shownToasts();
        EXPECT_TRUE(shown.contains(c.toast)) << shown.join(QLatin1Char('|')).toStdString();
        // The general message about the connection must not appear; the toast has to say that the
        // outcome of this change is unknown.
        EXPECT_FALSE(shown.contains(QStringLiteral("暂时无法连接服务，请稍后再试")));
        // The screen shows what the service now holds.
        const CirclePostEntity &post = *detail->logic().state().post;
        if (c.what == What::like) {
            EXPECT_TRUE(post.liked.value_or(false));
            // The served 3 plus this one like. No reply to the click carried this number, so it
            // comes from reading the post again.
            EXPECT_EQ(post.likeCount, 4);
            EXPECT_TRUE(detail->likeButton()->isActive());
        } else if (c.what == What::favorite) {
            EXPECT_TRUE(post.favorited.value_or(false));
            EXPECT_EQ(post.favoriteCount, 6);
            EXPECT_EQ(detail->favoriteButton()->text(), QStringLiteral("已收藏"));
        } else {
            ASSERT_TRUE(post.poll);
            EXPECT_TRUE(post.poll->voted.value_or(false));
            EXPECT_EQ(post.poll->optionList.size(), 2);
            // The second option was ticked, and its vote was counted although the answer was lost.
            EXPECT_EQ(post.poll->optionList.at(1).voteCount, 1);
        }
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

// Checks the display rules on plain values, with no service or window involved.
TEST(CircleDetailPollRulesTest, ResultsBarsAndTheFooter)
{
    CirclePollEntity poll;
    CirclePollOptionEntity a;
    a.id = 1;
    a.voteCount = 3;
    CirclePollOptionEntity b;
    b.id = 2;
    b.voteCount = 1;
    poll.optionList = {a, b};
    // Differs from the sum of the options, 3 + 1 = 4, so the checks show which number is used
    // where: the bars divide by 4, giving 3 / 4 = 0.75, while the footer prints 9.
    poll.totalVoteCount = 9;
    EXPECT_EQ(Rules::pollDenominator(poll), 4);
    EXPECT_DOUBLE_EQ(Rules::pollBarFraction(a, 4), 0.75);
    EXPECT_EQ(Rules::pollFooter(poll), QStringLiteral("9人参与")) << "the total, not the sum; no end";
    poll.endAt = QStringLiteral("2026-02-01 00:00");
    EXPECT_EQ(Rules::pollFooter(poll), QStringLiteral("9人参与 · 截止 2026-02-01 00:00"));

    a.voteCount = b.voteCount = 0;
    // The list holds copies, so changing `a` and `b` has no effect on the poll until they are
    // assigned again.
    poll.optionList = {a, b};
    // At least 1, so that the bars divide 0 by 1 and never by 0.
    EXPECT_EQ(Rules::pollDenominator(poll), 1) << "all zero: every bar empty";
    EXPECT_DOUBLE_EQ(Rules::pollBarFraction(a, 1), 0);
    b.voteCount = 5;
    // 5 of 4 would be 1.25, and a bar can't be fuller than full.
    EXPECT_DOUBLE_EQ(Rules::pollBarFraction(b, 4), 1) << "kept within 0 and 1";

    CircleRedPacketEntity packet;
    packet.available = true;
    packet.totalCount = 10;
    packet.perUserGold = 5;
    packet.totalGold = 50;
    packet.claimedCount = 4;
    EXPECT_EQ(Rules::redPacketHeadline(packet), QStringLiteral("前10位回复者可获得作者发放的5积分奖励"));
    // Once the packet is no longer available, the headline drops the numbers, while the line of
    // totals goes on showing them.
    packet.available = false;
    EXPECT_EQ(Rules::redPacketHeadline(packet), QStringLiteral("积分红包已结束"));
    EXPECT_EQ(Rules::redPacketTotals(packet), QStringLiteral("总计 50 积分，4/10 份已领取"));
}

TEST_F(CircleDetailInteractionsTest, AnUnvotedPollHidesCountsAVotedOneShowsThemAndTheRedPacketKeepsItsTotals)
{
    addPost(900, [](Json &p) {
        Json poll = CircleDetailWorld::poll(90, {QStringLiteral("甲"), QStringLiteral("乙")});
        // A count that isn't zero, so an empty text in the row means the count is hidden and not
        // just missing.
        poll["optionList"][0]["voteCount"] = 7;
        p["poll"] = poll;
        p["redPacket"] = CircleDetailWorld::redPacket(false, 200, 20, 10, 20);
    });
    addPost(901, [](Json &p) {
        Json poll = CircleDetailWorld::poll(91, {QStringLiteral("甲"), QStringLiteral("乙")});
        poll["voted"] = true;
        // Poll 91, second option: 91 * 10 + 2 = 912. Nobody ticks anything in this test, so the
        // selection checked at the end can come from here alone.
        poll["myOptionIds"] = Json::array({912});
        p["poll"] = poll;
    });
    CirclePostDetailDialogContent *unvoted = open(900);
    ASSERT_TRUE(loaded(unvoted));
    for (auto *row : pollRows(unvoted)) {
        EXPECT_FALSE(row->showsResults());
        EXPECT_EQ(row->countText(), QString());
    }
    QWidget *packet = unvoted->header()->findChild<QWidget *>(QStringLiteral("circleDetailRedPacket"));
    // Stops the test here if the card is missing; labelTexts() would turn a null into an empty
    // list, and the checks below would fail with no hint why.
    ASSERT_NE(packet, nullptr);
    const QStringList lines = labelTexts(packet);
    EXPECT_TRUE(lines.contains(QStringLiteral("积分红包已结束")));
    EXPECT_TRUE(lines.contains(QStringLiteral("总计 200 积分，20/20 份已领取")));
    testenv::await(DialogLayer::dismissAll(false));
    advance(0);

    CirclePostDetailDialogContent *voted = open(901);
    ASSERT_TRUE(loaded(voted));
    const auto rows = pollRows(voted);
    ASSERT_EQ(rows.size(), 2);
    // Results are shown because the user has voted, even though both counts are 0.
    EXPECT_TRUE(rows[0]->showsResults());
    EXPECT_EQ(rows[0]->countText(), QStringLiteral("0票"));
    EXPECT_DOUBLE_EQ(rows[0]->fraction(), 0) << "all zero: empty bars";
    EXPECT_DOUBLE_EQ(rows[1]->fraction(), 0);
    EXPECT_TRUE(rows[1]->chosen()) << "one of the poll's own choices";
    EXPECT_EQ(voted->logic().state().selectedPollOptionIds, QList<qint64>{912}) << "re-seeded by the load";
}

TEST_F(CircleDetailInteractionsTest, TheSummaryTilesOpenTheLikeListAndShareOnlyForAPublishedPost)
{
    addPost(950, [](Json &p) {
        // Large enough to be shortened on its tile: 25000 / 10000 is shown as 2.5万, while 3 stays
        // as it is.
        p["likeCount"] = 25000;
        p["shareCount"] = 3;
    });
    addPost(951, [](Json &p) { p["status"] = "4"; });
    QList<qint64> topics;
    CirclePostDetailOptions options;
    options.postId = 950;
    options.onTopicSelected = [&](const CircleTopicEntity &t) { topics << t.id.value_or(0); };
    CirclePostDetailDialogContent *detail = open(options);
    ASSERT_TRUE(loaded(detail));
    const auto tiles = all<CircleDetailSummaryTile>(detail->header());
    // The order of the tiles matters below: 0 is likes, 1 favourites, 2 comments and 3 shares.
    ASSERT_EQ(tiles.size(), 4);
    QStringList labels;
    for (auto *t : tiles) labels << t->label() + QLatin1Char(':') + t->countText();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("点赞:2.5万"), QStringLiteral("收藏:0"), QStringLiteral("评论:0"),
                                   QStringLiteral("分享:3")}));
    // The favourite and comment tiles show numbers but can't be clicked, even on a published post.
    EXPECT_FALSE(tiles[1]->isEnabled());
    EXPECT_FALSE(tiles[2]->isEnabled());
    QTest::mouseClick(tiles[0], Qt::LeftButton);
    EXPECT_EQ(dialogs->opened, QStringList{QStringLiteral("users:点赞用户|/app/circle/post/950/likes|暂无点赞|0")});
    ASSERT_TRUE(dialogs->userListTopic) << "topics picked in the list's profiles reach the opener";
    QTest::mouseClick(tiles[3], Qt::LeftButton);
    EXPECT_EQ(actions->calls, QStringList{QStringLiteral("share:950")});
    CircleTopicEntity topic;
    topic.id = 4;
    // Acts as a user picking a topic in a profile reached from the list. The topic must reach
    // onTopicSelected and the detail must close, so `detail` is not used after this.
    dialogs->userListTopic(topic);
    advance(400);
    EXPECT_EQ(topics, QList<qint64>{4});
    EXPECT_FALSE(DialogLayer::find(QStringLiteral("circle_post_detail_dialog_950")).isOpen());

    CirclePostDetailDialogContent *hidden = open(951);
    ASSERT_TRUE(loaded(hidden));
    const auto hiddenTiles = all<CircleDetailSummaryTile>(hidden->header());
    ASSERT_EQ(hiddenTiles.size(), 4);
    EXPECT_FALSE(hiddenTiles[0]->isEnabled());
    EXPECT_FALSE(hiddenTiles[3]->isEnabled());
    toasts.clear();
    // The share tile is disabled, so the logic is called directly to show that it refuses as well.
    hidden->logic().sharePost();
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("当前帖子暂不可分享")));
    // Still just the share of post 950 from the first half.
    EXPECT_EQ(actions->calls.size(), 1);
}

TEST_F(CircleDetailInteractionsTest, TheRewardDialogShowsThePointsAndCloses)
{
    // Works without an open post detail: the reward dialog needs no more than the dialog layer.
    CirclePostDetailDialogContent::_showRedPacketRewardDialog(15);
    advance(300);
    const DialogHandle handle = DialogLayer::find(QString::fromLatin1(CirclePostDetailDialog::kRewardTag));
    ASSERT_TRUE(handle.isOpen());
    EXPECT_EQ(handle.content()->width(), 320);
    // The 15 passed in appears with a plus sign, and the two other texts are fixed.
    const QStringList texts = labelTexts(handle.content());
    EXPECT_TRUE(texts.contains(QStringLiteral("获得积分红包")));
    EXPECT_TRUE(texts.contains(QStringLiteral("+15 积分")));
    EXPECT_TRUE(texts.contains(QStringLiteral("回复已发布，积分已发放到你的账户。")));
    QTest::mouseClick(buttonNamed(handle.content(), QStringLiteral("知道了")), Qt::LeftButton);
    advance(400);
    // Closing takes virtual time, so the dialog is looked up again by its tag after the advance.
    EXPECT_FALSE(DialogLayer::find(QString::fromLatin1(CirclePostDetailDialog::kRewardTag)).isOpen());
}

} // namespace
} // namespace circletest
