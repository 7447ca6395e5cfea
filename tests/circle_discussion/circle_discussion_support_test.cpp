// Supporting a post's author on the fake service: the amount the dialog sends, who may
// support, what a success refreshes, a refusal, the supporter list's paging and
// merging by user id, and a topic picked from a supporter's profile.

#include "circle_discussion_fixture.h"

#include "pages/circle/post_detail/widgets/circle_post_detail_support.h"
#include "pages/circle/profile/circle_supporter_list_dialog.h"

#include <QLineEdit>
#include <QTest>

namespace circletest {
namespace {

// Signed in as user 7, the tests open a detail on a post of their own and reach the two dialogs
// either through the buttons, as a reader would, or through the logic when only the sending
// matters. interactions->supportBodies gathers the tips that arrived; accounts holds the service's
// points and account the client's copy.
class CircleDiscussionSupportTest : public CircleDiscussionFixture {
protected:
    // Clicks the header's button and returns the panel that came up. The result is null when the
    // button is absent or disabled, or when no such panel opened, so callers assert on it before
    // use.
    CircleSupportAuthorPanel *openSupport(CirclePostDetailDialogContent *detail)
    {
        auto *button = detail->header()->findChild<QAbstractButton *>(QStringLiteral("circleDetailSupportButton"));
        if (!button || !button->isEnabled()) return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        advance(0);
        return dynamic_cast<CircleSupportAuthorPanel *>(DialogLayer::find(detail->logic().supportDialogTag()).content());
    }
    // Null while no list is open for the post, which the last test uses to check that it closed.
    CircleSupporterListContent *supporterList(qint64 postId)
    {
        return dynamic_cast<CircleSupporterListContent *>(
            DialogLayer::find(CircleSupporterListDialog::tagFor(postId)).content());
    }
};

TEST_F(CircleDiscussionSupportTest, TheDialogSendsTheChipOrTheTypedAmountAndRefusesZero)
{
    struct Case {
        const char *name;
        std::optional<qint64> chip; // tapped after typing
        QString typed;
        std::optional<qint64> sent; // none: "支持积分最少1", the dialog stays
    };
    // 10 is the panel's default. "007" is read as a number and sent as 7. 25 digits do not fit a
    // qint64, which ends at 19 digits, so that text counts as no valid amount and is refused like
    // 0. In the last row pick(50) clears the typed 3, and 50 goes out.
    const std::vector<Case> cases = {
        {"untouched", std::nullopt, QString(), 10},
        {"the text 0", std::nullopt, QStringLiteral("0"), std::nullopt},
        {"007", std::nullopt, QStringLiteral("007"), 7},
        {"25 digits", std::nullopt, QStringLiteral("1234567890123456789012345"), std::nullopt},
        {"chip 50 after typing 3", 50, QStringLiteral("3"), 50},
    };
    EXPECT_EQ(CircleSupportAuthorPanel::amountOf(QStringLiteral("  "), 10), 10);
    qint64 postId = 600;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++postId;
        addDiscussedPost(postId, 0);
        CirclePostDetailDialogContent *detail = open(postId);
        ASSERT_TRUE(commentsSettled(detail));
        CircleSupportAuthorPanel *panel = openSupport(detail);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->chips().size(), 8);
        if (!c.typed.isEmpty()) panel->field()->insert(c.typed);
        if (c.chip) panel->pick(*c.chip);
        // For "007" both sides are false and the text stays; for 50 after 3 both are true.
        EXPECT_EQ(panel->field()->text().isEmpty(), c.chip.has_value() || c.typed.isEmpty()) << "a chip clears the field";
        toasts.clear();
        // The bodies pile up over the cases, so the check is against the count before the click: 0
        // for the first case, 1 for "007".
        const qsizetype sent = interactions->supportBodies.size();
        QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
        advance(0);
        if (c.sent) {
            ASSERT_TRUE(until([&] { return interactions->supportBodies.size() == sent + 1; }));
            EXPECT_EQ(interactions->supportBodies.last(), (Json{{"gold", *c.sent}}));
            EXPECT_FALSE(DialogLayer::find(detail->logic().supportDialogTag()).content()) << "closed before sending";
        } else {
            // settle() gives a wrongly sent request time to arrive; without it an unchanged count
            // would prove little.
            settle();
            EXPECT_EQ(interactions->supportBodies.size(), sent);
            EXPECT_TRUE(shownToasts().contains(QStringLiteral("支持积分最少1")));
            EXPECT_TRUE(DialogLayer::find(detail->logic().supportDialogTag()).content()) << "the dialog stays";
        }
        ASSERT_TRUE(until([&] { return !detail->logic().state().supportingAuthor; }));
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

TEST_F(CircleDiscussionSupportTest, EnterInTheTypedAmountSendsOneTip)
{
    addDiscussedPost(640, 0);
    CirclePostDetailDialogContent *detail = open(640);
    ASSERT_TRUE(commentsSettled(detail));
    CircleSupportAuthorPanel *panel = openSupport(detail);
    ASSERT_TRUE(panel);
    panel->field()->setFocus();
    panel->field()->insert(QStringLiteral("23"));
    toasts.clear();
    // Enter reaches the field and then the panel; a second Enter while the panel fades.
    QTest::keyClick(panel->field(), Qt::Key_Return);
    // The second Enter must leave no trace: neither a second body nor the toast for a refused tip.
    // The exact comparison below also fails if the first Enter sent nothing.
    QTest::keyClick(panel->field(), Qt::Key_Return);
    advance(0);
    ASSERT_TRUE(until([&] { return !detail->logic().state().supportingAuthor; }));
    settle();
    EXPECT_EQ(interactions->supportBodies, (QList<Json>{Json{{"gold", 23}}}));
    const QStringList shown = shownToasts();
    EXPECT_FALSE(shown.contains(QString::fromUtf8(CirclePostDetailLogic::kNotSupportable))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(CirclePostDetailLogic::kSupported)));
}

TEST_F(CircleDiscussionSupportTest, ATipWhoseAnswerNeverCameSaysSoAndReadsThePostAndPointsAgain)
{
    addDiscussedPost(650, 0);
    // The service moves the points, then the connection drops before the answer.
    int sent = 0;
    // This route takes the place of the usual one: answerNow() lets the fake book the tip, its
    // reply is dropped, and the client sees only a broken connection. The counter would show a
    // repeated POST, which could move the points twice.
    service->route("POST", QStringLiteral("/app/circle/post/650/support"), [&](const fake::Request &request) {
        ++sent;
        interactions->answerNow(request);
        return fake::Reply::closeConnection();
    });
    const qint64 before = accounts->gold(7).value_or(0);
    CirclePostDetailDialogContent *detail = open(650);
    ASSERT_TRUE(commentsSettled(detail));
    const int detailLoads = int(service->requests().size());
    CircleSupportAuthorPanel *panel = openSupport(detail);
    ASSERT_TRUE(panel);
    panel->pick(20);
    QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
    advance(0);
    // The flag alone is also false before the tip starts, so the wait asks for an arrived request
    // as well.
    ASSERT_TRUE(until([&] { return sent >= 1 && !detail->logic().state().supportingAuthor; }));
    ASSERT_TRUE(commentsSettled(detail));
    EXPECT_EQ(sent, 1) << "one tip for one confirmation";
    const QStringList shown = shownToasts();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(CirclePostDetailLogic::kSupportUnknown))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(shown.contains(QString::fromUtf8(CirclePostDetailLogic::kSupported)));
    // The usual message for a failed connection would be wrong here: it suggests nothing happened,
    // while the 20 points are gone.
    EXPECT_FALSE(shown.contains(QStringLiteral("暂时无法连接服务，请稍后再试")));
    EXPECT_EQ(accounts->gold(7), before - 20);
    ASSERT_TRUE(until([&] { return account->user() && account->user()->gold == before - 20; })) << "the balance is read again";
    bool reloaded = false;
    for (qsizetype i = detailLoads; i < service->requests().size(); ++i)
        reloaded = reloaded || service->requests().at(i).path == QLatin1String("/app/circle/post/650");
    EXPECT_TRUE(reloaded) << "the post is read again";
}

TEST_F(CircleDiscussionSupportTest, OnlyAReaderOfAPublishedPostWithSupportOnMaySupport)
{
    struct Case {
        const char *name;
        QString status;
        qint64 author;
        bool enabled;
        bool module;
        bool can;
    };
    // User 7 is the signed-in one, so author 7 makes the post the reader's own. Each refused row
    // differs from the first in one input only, which shows that this input alone is enough to
    // refuse. Switching support off still leaves the button in the header, disabled.
    const std::vector<Case> cases = {
        {"a reader, published", QStringLiteral("2"), 1, true, true, true},
        {"the author", QStringLiteral("2"), 7, true, true, false},
        {"under review", QStringLiteral("1"), 1, true, true, false},
        {"hidden", QStringLiteral("4"), 1, true, true, false},
        {"support off", QStringLiteral("2"), 1, false, false, false},
    };
    qint64 postId = 620;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++postId;
        addDiscussedPost(postId, 0, [&](Json &p) {
            p["status"] = c.status.toStdString();
            p["author"] = fake::CircleWorld::author(c.author, QStringLiteral("作者"));
            p["supportEnabled"] = c.enabled;
        });
        CirclePostDetailDialogContent *detail = open(postId);
        ASSERT_TRUE(commentsSettled(detail));
        EXPECT_EQ(detail->logic().canSupportAuthor(), c.can);
        auto *button = detail->header()->findChild<QAbstractButton *>(QStringLiteral("circleDetailSupportButton"));
        EXPECT_EQ(button != nullptr, c.module);
        if (button) EXPECT_EQ(button->isEnabled(), c.can);
        if (!c.can && c.module) {
            toasts.clear();
            // A disabled button cannot be clicked, so the logic is called directly: it has to
            // refuse by itself and say why. One's own post has its own message, the other refusals
            // share one.
            detail->logic().supportAuthor(5);
            const QStringList shown = shownToasts();
            EXPECT_TRUE(shown.contains(c.author == 7 ? QStringLiteral("不能给自己的帖子赠送积分") : QStringLiteral("当前帖子暂不可支持")));
        }
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
    EXPECT_TRUE(interactions->supportBodies.isEmpty());
}

TEST_F(CircleDiscussionSupportTest, ASuccessRefreshesPointsAndCountersAndKeepsTheCommentsWhereTheyWere)
{
    addDiscussedPost(640, 40);
    const qint64 before = accounts->gold(7).value_or(0);
    CirclePostDetailDialogContent *detail = open(640);
    ASSERT_TRUE(commentsSettled(detail));
    QScrollBar *bar = detail->scrollView()->verticalScrollBar();
    // Half way down there is a reading position to lose; at the top a reset of the scroll would go
    // unnoticed.
    bar->setValue(bar->maximum() / 2);
    advance(200);
    const int row = rowIndexOf(detail, 640010);
    const int top = detail->scrollView()->rowRect(row).top();
    const qsizetype commentLoads = commentRequests(640);

    detail->logic().supportAuthor(20);
    // Three waits in this order: the tip has arrived, the sending is over, the reading of the post
    // is done. The later ones could hold before the tip has even left.
    ASSERT_TRUE(until([&] { return !interactions->supportBodies.isEmpty(); }));
    ASSERT_TRUE(until([&] { return !detail->logic().state().supportingAuthor; }));
    ASSERT_TRUE(commentsSettled(detail));
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("已支持作者")));
    EXPECT_EQ(accounts->gold(7), before - 20);
    ASSERT_TRUE(until([&] { return account->user() && account->user()->gold == before - 20; })) << "the balance is refreshed";
    const auto &post = *detail->logic().state().post;
    // The post started without supporters, so a single tip of 20 gives 20 points, one user and one
    // entry, and the counters must read the same.
    EXPECT_EQ(post.supportCount, 20);
    EXPECT_EQ(post.supportUserCount, 1);
    EXPECT_EQ(post.supporterList.size(), 1);
    auto *counters = detail->header()->findChild<QLabel *>(QStringLiteral("circleDetailSupportCounters"));
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->text(), QStringLiteral("1人支持 · 累计20积分"));
    EXPECT_EQ(commentRequests(640), commentLoads) << "the comments are not reloaded";
    EXPECT_EQ(rowIndexOf(detail, 640010), row);
    EXPECT_NEAR(detail->scrollView()->rowRect(row).top(), top, 0.5) << "the comment position is kept";

    // Too few points: the service's message, no refresh.
    accounts->setGold(7, 3);
    toasts.clear();
    // A refused tip changes nothing, so the post must not be read again. The 3 points left cannot
    // cover the 50, and the reason shown is the service's own.
    const qsizetype detailLoads = detailWorld->detailRequests.size();
    detail->logic().supportAuthor(50);
    ASSERT_TRUE(until([&] { return interactions->supportBodies.size() == 2; }));
    ASSERT_TRUE(until([&] { return !detail->logic().state().supportingAuthor; }));
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("积分不足")));
    EXPECT_EQ(detailWorld->detailRequests.size(), detailLoads);
}

TEST_F(CircleDiscussionSupportTest, TheSupporterListMergesByUserAndPagesToTheEnd)
{
    addDiscussedPost(650, 0, [](Json &p) { p["supportUserCount"] = 30; });
    QList<Json> supporters;
    // Entry i belongs to user 100 + i with i points and stands at index i - 1, so index 21 is row
    // 22 and index 23 is row 24.
    for (int i = 1; i <= 25; ++i) supporters.append(fake::CircleWorld::supporter(i, 100 + i, i));
    // The user of row 3 again on page 2 (row 22) with new data; one without a user.
    supporters[21]["user"] = fake::CircleWorld::author(103, QStringLiteral("改名了"));
    supporters[21]["gold"] = 88;
    supporters[23]["user"] = nullptr;
    world->setSupporters(650, supporters);

    CircleSupporterListDialog dialog;
    dialog.postId = 650;
    dialog.dialogs = dialogs;
    dialog.show();
    advance(0);
    CircleSupporterListContent *list = supporterList(650);
    ASSERT_TRUE(list);
    ASSERT_TRUE(until([&] { return !list->loading(); }));
    settle();
    EXPECT_EQ(list->supporters().size(), 20);
    EXPECT_TRUE(list->loadMoreShown());
    // Page 2 brings rows 21 to 25. Row 22 goes into row 3 and row 24 is dropped, which leaves
    // three new ones: 20 + 3 = 23.
    list->_loadList(false);
    ASSERT_TRUE(until([&] { return !list->loadingMore(); }));
    settle();
    const auto &rows = list->supporters();
    ASSERT_EQ(rows.size(), 23) << "25 minus the repeat minus the one without a user";
    EXPECT_EQ(rows.at(2).user->id, 103);
    EXPECT_EQ(rows.at(2).gold, 88) << "at its page-1 place with the page-2 data";
    EXPECT_EQ(list->messageText(), QStringLiteral("没有更多了"));
    const qsizetype sent = world->listRequestCount(QStringLiteral("supporters:650"));
    list->_loadList(false);
    settle();
    EXPECT_EQ(world->listRequestCount(QStringLiteral("supporters:650")), sent) << "nothing past the last page";

    // "刷新" shows the ring, then page 1 alone.
    world->holdPages = true;
    // With holdPages on, the reply waits in the fake, so the ring can be seen at all; an immediate
    // answer could end it first.
    auto *refresh = list->findChild<QAbstractButton *>(QStringLiteral("refresh"));
    ASSERT_TRUE(refresh);
    QTest::mouseClick(refresh, Qt::LeftButton);
    advance(0);
    EXPECT_TRUE(list->spinnerShown());
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    world->holdPages = false;
    releaseHeld([&](const fake::Request &r) { return world->listReply(r); });
    ASSERT_TRUE(until([&] { return !list->loading(); }));
    settle();
    // 20 and not 23: the refresh replaces the merged rows, and user 103 is back to the 3 points of
    // page 1.
    EXPECT_EQ(list->supporters().size(), 20);
    EXPECT_EQ(list->supporters().at(2).gold, 3) << "page 1's own data again";
}

TEST_F(CircleDiscussionSupportTest, OnePageOfSupportersEndsTheList)
{
    addDiscussedPost(660, 0);
    Json blank = fake::CircleWorld::supporter(1, 201, 5);
    // A place of blanks counts as none, so the detail text loses the separator along with it, as
    // the first of the two texts below shows.
    blank["user"]["provinceCity"] = "  ";
    world->setSupporters(660, {blank, fake::CircleWorld::supporter(2, 202, 6)});
    CircleSupporterListDialog dialog;
    dialog.postId = 660;
    dialog.dialogs = dialogs;
    dialog.show();
    advance(0);
    CircleSupporterListContent *list = supporterList(660);
    ASSERT_TRUE(list);
    ASSERT_TRUE(until([&] { return !list->loading(); }));
    settle();
    EXPECT_EQ(list->rows().size(), 2);
    EXPECT_EQ(list->messageText(), QStringLiteral("没有更多了"));
    EXPECT_FALSE(list->loadMoreShown());
    EXPECT_EQ(CircleSupporterListDialog::detailText(list->supporters().at(0)), QStringLiteral("最近支持 5 积分"));
    EXPECT_EQ(CircleSupporterListDialog::detailText(list->supporters().at(1)), QStringLiteral("浙江 杭州 · 最近支持 6 积分"));
}

// The supporter list opened from the detail: a row opens the supporter's profile; a
// topic picked there closes the list, then the detail, then reaches the detail's opener.
class SupporterTopicDialogs : public DetailRecordingDialogs {
public:
    // Weak, because the object would otherwise own itself and never be freed. The test has to set
    // it after make_shared, or the supporter list gets no dialogs.
    std::weak_ptr<CircleCommunityDialogs> self;
    TopicCallback profileTopic;

    void openUserProfile(qint64 userId, std::function<void()> onChanged, TopicCallback onTopic) override
    {
        // The base only records the opening, so it gets an empty topic callback; the real one is
        // kept for the test to call as if a topic had been picked.
        DetailRecordingDialogs::openUserProfile(userId, std::move(onChanged), {});
        profileTopic = std::move(onTopic);
    }
    void openSupporterList(qint64 postId, TopicCallback onTopic) override
    {
        CircleSupporterListDialog dialog;
        dialog.postId = postId;
        // This opens the real list, so the callback passed in travels through it, and lock() makes
        // the list open profiles on this same object.
        dialog.onTopicSelected = std::move(onTopic);
        dialog.dialogs = self.lock();
        dialog.show();
    }
};

TEST_F(CircleDiscussionSupportTest, ATopicPickedFromASupportersProfileClosesTheListThenTheDetail)
{
    auto topical = std::make_shared<SupporterTopicDialogs>();
    topical->self = topical;
    dialogs = topical;
    addDiscussedPost(670, 0, [](Json &p) { p["supportUserCount"] = 2; });
    world->setSupporters(670, {fake::CircleWorld::supporter(1, 301, 5), fake::CircleWorld::supporter(2, 302, 6)});
    QList<qint64> picked;
    // Both start as true, so a callback that never runs fails the checks too. The callback reads
    // the layer at the moment the topic arrives, which is what tells the order of closing.
    bool detailOpenAtPick = true, listOpenAtPick = true;
    CirclePostDetailOptions options;
    options.postId = 670;
    options.onTopicSelected = [&](const CircleTopicEntity &topic) {
        picked << topic.id.value_or(0);
        detailOpenAtPick = DialogLayer::find(QStringLiteral("circle_post_detail_dialog_670")).isOpen();
        listOpenAtPick = DialogLayer::find(CircleSupporterListDialog::tagFor(670)).isOpen();
    };
    CirclePostDetailDialogContent *detail = open(options);
    ASSERT_TRUE(commentsSettled(detail));
    auto *button = detail->header()->findChild<QAbstractButton *>(QStringLiteral("circleDetailSupporterList"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    advance(0);
    CircleSupporterListContent *list = supporterList(670);
    ASSERT_TRUE(list);
    ASSERT_TRUE(until([&] { return !list->loading(); }));
    settle();
    ASSERT_EQ(list->rows().size(), 2);
    QTest::mouseClick(list->rows().at(1), Qt::LeftButton);
    advance(0);
    EXPECT_TRUE(topical->opened.contains(QStringLiteral("profile:302")));
    ASSERT_TRUE(topical->profileTopic) << "the profile may pick a topic";

    CircleTopicEntity topic;
    topic.id = 55;
    // Stands for the pick in the profile. The detail's opener must hear of it once, with 55, after
    // both dialogs are gone.
    topical->profileTopic(topic);
    advance(1000);
    settle();
    EXPECT_EQ(picked, QList<qint64>{55});
    EXPECT_FALSE(listOpenAtPick) << "the list went first";
    EXPECT_FALSE(detailOpenAtPick) << "then the detail";
    EXPECT_FALSE(supporterList(670));
    EXPECT_FALSE(content(670));
}

} // namespace
} // namespace circletest
