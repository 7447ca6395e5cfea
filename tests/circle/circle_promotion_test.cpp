// Promoted posts on the fake service: what the strip keeps (ends after the service's
// present), a refresh turned off while it waits, one post shown once between strip and
// feed, the detail's report of a post that lost its eligibility, stale events, the
// points of a reply taken only from the newest user record, and an unreadable list.

#include "circle_page_fixture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/circle/promotion/circle_promotion_strip.h"

#include <QLabel>

namespace circletest {
namespace {

using fake::CircleWorld;
using Json = CircleWorld::Json;

// Drives the promotion controller, the page logic and the strip against a scripted service and
// checks which posts stay visible after each reply. A test fills the world's promotions, creates
// the controller with make(), waits for refresh() through finishVoid() and reads the result back
// with shownIds(). Where a reply must come late, the world holds it, the test changes the state
// meanwhile, and then the held request is answered by hand. End times are offsets from kNow, which
// the first test expects to be the service's present.
constexpr qint64 kNow = 1767574800000;

class CirclePromotionTest : public CirclePageFixture {
protected:
    // Call it once per test: TearDown() disposes the controller stored last. The page test does
    // without it and uses the controller owned by the page logic.
    std::shared_ptr<CirclePromotionController> make()
    {
        controller = CirclePromotionController::create();
        // The listener captures the fixture itself, so a notification is valid only while the
        // fixture lives.
        controller->addListener([this] { ++notified; });
        return controller;
    }
    // A post without id is listed as 0 instead of being left out, so a comparison still notices
    // it. Each item must have a post, as it is dereferenced unchecked.
    QList<qint64> shownIds() const
    {
        QList<qint64> ids;
        for (const auto &item : controller->items()) ids << item.post->id.value_or(0);
        return ids;
    }
    void TearDown() override
    {
        // The pointer is null in a test that never called make(). Disposal comes before the base
        // TearDown(), while the base fixture is still set up.
        if (controller) controller->dispose();
        controller.reset();
        CirclePageFixture::TearDown();
    }
    std::shared_ptr<CirclePromotionController> controller;
    int notified = 0;
};

TEST_F(CirclePromotionTest, TheStripKeepsOnlyPromotionsThatEndAfterTheServicesPresent)
{
    // The key is erased after building, so the end is truly absent and not merely zero.
    Json noEnd = CircleWorld::promotionItem(4, 0, CircleWorld::post(104));
    noEnd.erase("endsAt");
    Json noPost = CircleWorld::promotionItem(5, kNow + 1000, nullptr);
    // The first two items sit on both sides of the limit: kNow + 1 is kept and kNow is not, so the
    // comparison is strict. The item without a post goes although its end lies ahead.
    world->promotions = {CircleWorld::promotionItem(1, kNow + 1, CircleWorld::post(101)),
                         CircleWorld::promotionItem(2, kNow, CircleWorld::post(102)), noEnd, noPost,
                         CircleWorld::promotionItem(3, kNow + 60000, CircleWorld::post(103))};
    make();
    // The argument switches promotions on; the later calls without one carry on with that setting.
    finishVoid(controller->refresh(true));
    EXPECT_EQ(shownIds(), (QList<qint64>{101, 103})) << "ends at the present or unknown: hidden";

    // Without the service's present nothing can be judged: the strip empties.
    world->promotionServerNow.reset();
    finishVoid(controller->refresh());
    EXPECT_TRUE(controller->items().isEmpty());

    // A failed request empties it as well, without a message.
    world->promotionServerNow = kNow;
    // The strip is filled again first, otherwise the empty result after the failure below would
    // prove nothing.
    finishVoid(controller->refresh());
    ASSERT_EQ(controller->items().size(), 2);
    world->promotionFailStatus = 500;
    // The wait ends normally, so the controller handles the status 500 itself. An unreadable list,
    // tested further down, throws instead.
    finishVoid(controller->refresh());
    EXPECT_TRUE(controller->items().isEmpty());

    // The strip shows one card per item and nothing at all without items.
    world->promotionFailStatus.reset();
    finishVoid(controller->refresh());
    CirclePromotionStrip strip(*controller, [](const std::shared_ptr<CirclePostEntity> &post) {
        return new QLabel(post->title.value_or(QString()));
    });
    EXPECT_EQ(strip.itemCount(), 2);
    // The second strip is built after the clearing, so it tests construction without items, not an
    // update of the first strip.
    controller->clear();
    CirclePromotionStrip empty(*controller, [](const auto &) { return new QLabel(QStringLiteral("x")); });
    EXPECT_EQ(empty.itemCount(), 0);
    EXPECT_EQ(empty.height(), 0);
}

TEST_F(CirclePromotionTest, TurningPromotionsOffDropsARefreshStillWaiting)
{
    world->promotions = {CircleWorld::promotionItem(1, kNow + 60000, CircleWorld::post(101))};
    make();
    finishVoid(controller->refresh(true));
    ASSERT_EQ(controller->items().size(), 1);
    world->holdPromotions = true;
    // The controller is passed as a parameter because a coroutine copies its parameters into its
    // frame. A capture would live in the temporary lambda, which is gone before the coroutine
    // resumes.
    auto waiting = start([](std::shared_ptr<CirclePromotionController> c) -> QCoro::Task<bool> {
        QCoro::Task<> refreshing = c->refresh();
        co_await std::move(refreshing);
        co_return true;
    }(controller));
    // The request must have reached the service before promotions are turned off, or there would
    // be no waiting refresh to drop.
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // This finishes while the earlier reply is still held, so turning promotions off does not wait
    // for it.
    finishVoid(controller->refresh(false));
    EXPECT_TRUE(controller->items().isEmpty()) << "emptied at once";
    const auto held = service->heldReplies().first();
    // The answer is made from the world as it is now, which still promotes post 101. If the
    // controller accepted it, the strip would fill again.
    held->release(world->answerNow(held->request()));
    ASSERT_TRUE(until([&] { return waiting.done(); }));
    EXPECT_TRUE(controller->items().isEmpty()) << "the late reply changes nothing";
    EXPECT_FALSE(controller->enabled());
}

TEST_F(CirclePromotionTest, APostInStripAndFeedShowsOnceAndInTheFeedWithPromotionsOff)
{
    addPosts(12);
    world->promotions = {CircleWorld::promotionItem(1, kNow + 60000, CircleWorld::post(3))};
    startPage();
    ASSERT_TRUE(until([&] { return logic->promotionController().items().size() == 1; }));
    ASSERT_TRUE(logic->showPromotions());
    QList<qint64> regular;
    for (const auto &p : logic->regularPosts()) regular << *p->id;
    // Twelve posts in the feed less the promoted one leave 11.
    EXPECT_EQ(regular.size(), 11);
    EXPECT_FALSE(regular.contains(3)) << "shown in the strip only";

    logic->selectTab(1); // 热点: no strip
    settleFeed();
    EXPECT_FALSE(logic->showPromotions());
    EXPECT_TRUE(logic->promotionController().items().isEmpty());
    regular.clear();
    for (const auto &p : logic->regularPosts()) regular << *p->id;
    // If the promoted id were still filtered out here, the post would be shown nowhere.
    EXPECT_TRUE(regular.contains(3));

    // The regular list is one pass with a set: posts without id stay.
    QList<std::shared_ptr<CirclePostEntity>> posts;
    for (qint64 id : {1, 2, 3}) {
        auto p = std::make_shared<CirclePostEntity>();
        p->id = id;
        posts << p;
    }
    posts << std::make_shared<CirclePostEntity>();
    CirclePromotionItemEntity item;
    item.post = CirclePostEntity();
    item.post->id = 2;
    CirclePromotionItemEntity empty;
    // Four posts less the one with id 2 leave three. The item without a post must not match the
    // post without an id.
    EXPECT_EQ(circleRegularFeedPosts(posts, {item, empty}).size(), 3);
}

TEST_F(CirclePromotionTest, APostSunkOrLimitedInTheDetailLeavesTheStripAndTheListIsAskedAgain)
{
    world->promotions = {CircleWorld::promotionItem(1, kNow + 60000, CircleWorld::post(101)),
                         CircleWorld::promotionItem(2, kNow + 60000, CircleWorld::post(102))};
    make();
    finishVoid(controller->refresh(true));
    const int requests = world->requestCount(QStringLiteral("/app/circle/promotion/list"));

    // This is a copy, so the controller learns of the new title only through syncPost().
    CirclePostEntity renamed = controller->items().first().post.value();
    renamed.title = QStringLiteral("新标题");
    controller->syncPost(101, renamed);
    EXPECT_EQ(controller->items().first().post->title, QStringLiteral("新标题"));
    // A new title does not touch eligibility, so the item is updated in place without a request.
    EXPECT_EQ(world->requestCount(QStringLiteral("/app/circle/promotion/list")), requests);

    // Done before the sync, so that the list asked for again does not bring post 101 back.
    world->promotions.removeFirst(); // the service no longer promotes it either
    CirclePostEntity sunk = renamed;
    sunk.bottom = true;
    controller->syncPost(101, sunk);
    EXPECT_EQ(shownIds(), (QList<qint64>{102})) << "removed at once";
    ASSERT_TRUE(until([&] { return world->requestCount(QStringLiteral("/app/circle/promotion/list")) == requests + 1; }));
    // The count rises with the request, not with the handling of its reply, so the strip is
    // checked again once things have settled.
    quiet();
    EXPECT_EQ(shownIds(), (QList<qint64>{102}));

    CirclePostEntity limited = controller->items().first().post.value();
    limited.feedSelfOnly = true;
    controller->syncPost(102, limited);
    EXPECT_TRUE(controller->items().isEmpty());

    const int before = notified;
    controller->syncPost(999, std::nullopt);
    EXPECT_EQ(notified, before) << "an unknown post: no notification";
}

TEST_F(CirclePromotionTest, EventsOfAnEarlierSessionChangeNothing)
{
    world->promotions = {CircleWorld::promotionItem(1, kNow + 60000, CircleWorld::post(101))};
    make();
    finishVoid(controller->refresh(true));
    const int requests = world->requestCount(QStringLiteral("/app/circle/promotion/list"));
    eventBus.fire(CirclePromotionChangedEvent(account->sessionGeneration() - 1));
    // The event gets its chance to be handled, so an unchanged count means it was ignored and not
    // just undelivered.
    advance(0);
    quiet();
    EXPECT_EQ(world->requestCount(QStringLiteral("/app/circle/promotion/list")), requests);
    // The same event with the current generation does cause a request, which shows that the
    // silence before came from the generation.
    eventBus.fire(CirclePromotionChangedEvent(account->sessionGeneration()));
    ASSERT_TRUE(until([&] { return world->requestCount(QStringLiteral("/app/circle/promotion/list")) == requests + 1; }));

    // A logout empties the strip.
    quiet();
    ASSERT_EQ(controller->items().size(), 1);
    logout();
    advance(0);
    EXPECT_TRUE(controller->items().isEmpty());
}

TEST_F(CirclePromotionTest, PointsOfAReplyAreKeptOnlyWhileTheUserRecordIsTheSame)
{
    world->promotionGold = 321;
    make();
    finishVoid(controller->refresh(true));
    EXPECT_EQ(account->user()->gold, 321);

    // The user record is refreshed while the list is on its way: its points win.
    world->promotionGold = 111;
    world->holdPromotions = true;
    auto waiting = start([](std::shared_ptr<CirclePromotionController> c) -> QCoro::Task<bool> {
        QCoro::Task<> refreshing = c->refresh();
        co_await std::move(refreshing);
        co_return true;
    }(controller));
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // The order matters: the list request is already out when the user record changes to 900, so
    // its reply belongs to the older record.
    accounts->setGold(7, 900);
    finish(account->updateUserInfo());
    ASSERT_EQ(account->user()->gold, 900);
    const auto held = service->heldReplies().first();
    // This reply carries 111 points; taking them would overwrite the newer 900.
    held->release(world->answerNow(held->request()));
    ASSERT_TRUE(until([&] { return waiting.done(); }));
    EXPECT_EQ(account->user()->gold, 900);
}

TEST_F(CirclePromotionTest, AnUnreadableListKeepsWhatTheStripShowed)
{
    world->promotions = {CircleWorld::promotionItem(1, kNow + 60000, CircleWorld::post(101))};
    make();
    finishVoid(controller->refresh(true));
    ASSERT_EQ(controller->items().size(), 1);
    world->promotionListUnreadable = true;
    // With no promotions left in the world, a strip that still shows 101 can only have kept its
    // old item.
    world->promotions.clear();
    EXPECT_ANY_THROW(finishVoid(controller->refresh()));
    EXPECT_EQ(shownIds(), (QList<qint64>{101}));
}

TEST_F(CirclePromotionTest, EligibilityAndPendingPurchases)
{
    CirclePostEntity post;
    post.id = 5;
    post.status = QStringLiteral("2");
    EXPECT_TRUE(CirclePromotionUtil::canOffer(post));
    post.essence = true;
    post.commentClosed = true;
    EXPECT_TRUE(CirclePromotionUtil::canOffer(post)) << "essence and closed comments do not matter";
    // Each flag is set alone on a fresh copy, so every one of the five is shown to rule the post
    // out by itself.
    for (auto flag : {&CirclePostEntity::top, &CirclePostEntity::bottom, &CirclePostEntity::announcement,
                      &CirclePostEntity::activity, &CirclePostEntity::feedSelfOnly}) {
        CirclePostEntity flagged = post;
        flagged.*flag = true;
        EXPECT_FALSE(CirclePromotionUtil::canOffer(flagged));
    }
    CirclePostEntity review = post;
    review.status = QStringLiteral("1");
    EXPECT_FALSE(CirclePromotionUtil::canOffer(review));

    EXPECT_FALSE(CirclePromotionUtil::hasPending(5));
    // The key joins user 7 and post 5, while hasPending() is given the post only and so depends on
    // who is signed in. An empty object is enough to count as pending.
    testenv::await(HiveUtil().setString(CirclePromotionUtil::pendingKey(7, 5), QStringLiteral("{}")));
    EXPECT_TRUE(CirclePromotionUtil::hasPending(5));
    logout();
    EXPECT_FALSE(CirclePromotionUtil::hasPending(5)) << "no user: nothing pending";
}

} // namespace
} // namespace circletest
