// The community list loader against the fake service: paging under one list session,
// fresh lists, stale replies, the one restart after HTTP 410, reloadLoaded and its cap,
// and the merge of pages by key.

#include "circle_fixture.h"

#include "data/http/api.h"
#include "entity/circle/circle_page.h"
#include "pages/circle/kit/circle_list_loader.h"

#include <QUuid>

namespace circletest {
namespace {

using Json = core::Json;
using Reply = std::optional<ResponseEntity>;

// An empty keyword is left out of the body altogether, so the plain feed and a searched feed send
// different filters. The page is missing on purpose, as the loader puts it in.
Json feedBody(const char *tab = "all", const QString &keyword = {})
{
    Json body{{"pageSize", 12}, {"sortType", "default"}, {"tab", tab}};
    if (!keyword.isEmpty()) body["keyword"] = keyword.toStdString();
    return body;
}

// Items without an id are not dropped but counted as 0, so the size of the result is the number of
// items in the reply.
QList<qint64> idsOf(const ResponseEntity &reply)
{
    QList<qint64> ids;
    for (const Json &item : circlePageFromJson(reply.data).list) ids.append(item.value("id", qint64(0)));
    return ids;
}

// The load helpers here run a request to its end through finish(). Tests that need one in flight
// use start() with world->holdPages and release the reply by hand.
class CircleListLoaderTest : public CircleFixture {
protected:
    void SetUp() override
    {
        CircleFixture::SetUp();
        // The pages hold 12, 12 and 6 posts.
        addPosts(30); // 3 pages of 12
    }

    // The body is taken by value and moved into the load, so each call sends its own copy.
    Reply loadFeed(CircleListLoader &loader, bool reset, Json body = feedBody())
    {
        return finish(loader.load(API::getCirclePostList(), reset, std::move(body)));
    }
    // Needs at least one request in the log. The reference points into that log, so copy what you
    // need, as the tests do with the session id, before another load or a clear().
    const fake::CircleWorld::ListRequest &lastList() const { return world->listRequests.last(); }

    // Comments of post 1: `count` roots, 10 to a page.
    void addComments(int count)
    {
        QList<Json> comments;
        // Ids run from 1 to count. With 45 comments there are four full pages and a fifth with 5.
        for (int i = 1; i <= count; ++i) comments.append(fake::CircleWorld::comment(i, 1, QStringLiteral("评论%1").arg(i)));
        world->setComments(1, comments);
    }
    static Json commentQuery() { return Json{{"pageSize", 10}}; }
    Reply loadComments(CircleListLoader &loader, bool reset, Json query = commentQuery())
    {
        // The comment list takes its filters as a query and has a null body, the opposite of the
        // feed, so both ways of passing them get exercised.
        return finish(loader.load(API::getCirclePostComments(1), reset, nullptr, std::move(query)));
    }
};

// One loader is followed through a whole list, past its end, then on to a different filter and a
// reset. The session id sent with the requests shows where one list stops and the next begins.
TEST_F(CircleListLoaderTest, PagesThroughOneListUnderOneSession)
{
    CircleListLoader loader;
    const QString initialSession = loader.sessionId();
    // A UUID without braces has 32 hex digits and 4 dashes, so 36 characters.
    EXPECT_EQ(initialSession.size(), 36);
    EXPECT_EQ(QUuid::fromString(initialSession).version(), QUuid::Random);

    // A first load without reset on a new loader still starts a fresh list.
    const Reply first = loadFeed(loader, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(lastList().page, 1);
    EXPECT_NE(lastList().sessionId, initialSession) << "a fresh list opens a new session";
    EXPECT_EQ(loader.currentPage(), 1);
    EXPECT_EQ(loader.totalPages(), 3);
    EXPECT_FALSE(loader.loading());
    EXPECT_EQ(idsOf(*first).size(), 12);

    // This copy is the reference for the rest of the list: the two loads below have to send it
    // again.
    const QString session = lastList().sessionId;
    ASSERT_TRUE(loadFeed(loader, false));
    ASSERT_TRUE(loadFeed(loader, false));
    EXPECT_EQ(loader.currentPage(), 3);
    // The size is asserted because the lines below index up to element 2.
    ASSERT_EQ(world->listRequests.size(), 3);
    for (const auto &request : world->listRequests) EXPECT_EQ(request.sessionId, session);
    EXPECT_EQ(world->listRequests[2].page, 3);
    EXPECT_EQ(world->listRequests[2].body["page"], 3) << "the page goes into the body";
    EXPECT_TRUE(world->bodyProblems.isEmpty()) << world->bodyProblems.join(u'\n').toStdString();

    // At the end: nothing is sent.
    EXPECT_FALSE(loadFeed(loader, false));
    // Page 3 of 3 is loaded, so the loader returns an empty optional from its own state and the
    // request count stays where it was.
    EXPECT_EQ(world->listRequests.size(), 3);

    // Another filter is another list: page 1 in a new session, without reset.
    const Reply filtered = loadFeed(loader, false, feedBody("all", QStringLiteral("帖子1")));
    ASSERT_TRUE(filtered);
    EXPECT_EQ(lastList().page, 1);
    EXPECT_NE(lastList().sessionId, session);
    // Down from 3, since the paging state belongs to the list being loaded.
    EXPECT_EQ(loader.currentPage(), 1);
    // A reset of the same list opens yet another session.
    const QString keywordSession = lastList().sessionId;
    ASSERT_TRUE(loadFeed(loader, true, feedBody("all", QStringLiteral("帖子1"))));
    EXPECT_NE(lastList().sessionId, keywordSession);
}

// The fingerprint tells the loader whether a call continues the list it holds. It must therefore
// be equal for different pages of one list and differ as soon as the filters or the second
// argument do.
TEST_F(CircleListLoaderTest, TheFingerprintLeavesThePageOutAndSortsTheFilters)
{
    const API &api = API::getCirclePostList();
    // The two calls differ in the page, 3 against 9, and in the order the keys are written in,
    // neither of which may show in the result.
    const QString a = CircleListLoader::fingerprintOf(api, QStringLiteral("0:t"), Json{{"b", 1}, {"a", 2}, {"page", 3}}, nullptr);
    const QString b = CircleListLoader::fingerprintOf(api, QStringLiteral("0:t"), Json{{"page", 9}, {"a", 2}, {"b", 1}}, nullptr);
    EXPECT_EQ(a, b);
    // The text is a JSON array of url, method, the second argument, the filters with sorted keys,
    // and the query. A missing query stays in its place as null, so a body and a query cannot be
    // mistaken for each other.
    EXPECT_EQ(a, QStringLiteral(R"([")") + api.url + QStringLiteral(R"(","post","0:t",{"a":2,"b":1},null])"));
    EXPECT_NE(a, CircleListLoader::fingerprintOf(api, QStringLiteral("1:t"), Json{{"a", 2}, {"b", 1}}, nullptr));
    // Null filters stay null and do not turn into an empty object.
    EXPECT_TRUE(CircleListLoader::_filters(nullptr).is_null());
}

TEST_F(CircleListLoaderTest, ALoadMoreIsSingleFlightAndAResetMakesTheOlderReplyStale)
{
    CircleListLoader loader;
    ASSERT_TRUE(loadFeed(loader, true));
    // Holding starts after the first load, so that one is answered and the next request stays
    // open.
    world->holdPages = true;
    auto more = start(loader.load(API::getCirclePostList(), false, feedBody()));
    // Wait until the request has reached the service, as there is no reply to release before that.
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    EXPECT_TRUE(loader.loading());

    // While it runs, another load more is refused at once.
    const Reply refused = loadFeed(loader, false);
    EXPECT_FALSE(refused);
    // The first load and the held one. The refused call added none.
    EXPECT_EQ(world->listRequests.size(), 2);

    // A reset is sent; the older reply then gives nothing and leaves `loading` alone.
    auto reset = start(loader.load(API::getCirclePostList(), true, feedBody()));
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 2; }));
    const auto &held = service->heldReplies();
    // The older reply is released first on purpose, so that it arrives while the newer request is
    // still waiting.
    held[0]->release(world->listReply(held[0]->request()));
    ASSERT_TRUE(until([&] { return more.done(); }));
    EXPECT_FALSE(more.value());
    EXPECT_TRUE(loader.loading()) << "the reset is still in flight";
    // The stale reply carried page 2. Had it been applied, the state would have moved on from 1.
    EXPECT_EQ(loader.currentPage(), 1);

    held[1]->release(world->listReply(held[1]->request()));
    ASSERT_TRUE(until([&] { return reset.done(); }));
    ASSERT_TRUE(reset.value());
    EXPECT_EQ(reset.value()->status, 200);
    EXPECT_FALSE(loader.loading());
}

// A 410 in the middle of a list makes the same call start again from page 1, so a caller may ask
// for page 3 and receive page 1.
TEST_F(CircleListLoaderTest, AnExpiredSessionRestartsFromPageOneOnce)
{
    CircleListLoader loader;
    ASSERT_TRUE(loadFeed(loader, true));
    ASSERT_TRUE(loadFeed(loader, false));
    const QString session = lastList().sessionId;
    // Two pages are loaded when the session ends, so the next call sends page 3 under it, is
    // refused, and sends page 1 under a new one.
    world->expireSession(session);

    const Reply third = loadFeed(loader, false);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 200);
    ASSERT_EQ(world->listRequests.size(), 4);
    EXPECT_EQ(world->listRequests[2].page, 3);
    EXPECT_EQ(world->listRequests[3].page, 1);
    EXPECT_NE(world->listRequests[3].sessionId, session);
    EXPECT_EQ(circlePageFromJson(third->data).currentPage, 1) << "callers replace on page 1";
    EXPECT_EQ(loader.currentPage(), 1);
    EXPECT_EQ(loader.sessionId(), world->listRequests[3].sessionId);

    // A second 410 in one call is handed back.
    world->answer410Next = 2;
    const Reply twice = loadFeed(loader, false);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->status, 410);
    EXPECT_EQ(loader.currentPage(), 1) << "a failure leaves the paging state";
    EXPECT_EQ(world->listRequests.size(), 6);
}

// Each round sends a request, changes the account while the reply is held, then releases it. The
// caller gets an empty optional and no exception.
TEST_F(CircleListLoaderTest, AReplyHeldOverAnAccountChangeGivesNothing)
{
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"logout", [this] { logout(); }},
        {"token change", [this] { loginAgain(); }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        // The logout round leaves nobody signed in, so the next round has to sign in before it
        // loads.
        if (!account->isLogin()) loginAgain();
        CircleListLoader loader;
        world->holdPages = true;
        // The service is shared by the rounds and its list of held replies may already have
        // entries, so the wait counts from here and the newest one is released.
        const qsizetype heldBefore = service->heldReplies().size();
        auto load = start(loader.load(API::getCirclePostList(), true, feedBody()));
        ASSERT_TRUE(until([&] { return service->heldReplies().size() == heldBefore + 1; }));
        world->holdPages = false;
        change();
        const auto held = service->heldReplies().last();
        held->release(world->listReply(held->request()));
        ASSERT_TRUE(until([&] { return load.done(); }));
        EXPECT_FALSE(*load.error) << "nothing thrown";
        EXPECT_FALSE(load.value());
        EXPECT_FALSE(loader.loading());
        // The loader is new in this round, and 0 means it has not taken any page into its state.
        EXPECT_EQ(loader.currentPage(), 0);
    }
}

TEST_F(CircleListLoaderTest, InvalidateAndDispose)
{
    CircleListLoader loader;
    ASSERT_TRUE(loadFeed(loader, true));
    // Forgets the list but keeps the loader usable, in contrast to dispose() below. Page 0 of 1
    // leaves a page to ask for, so the next load without reset is not taken for the end.
    loader.invalidate();
    EXPECT_EQ(loader.currentPage(), 0);
    EXPECT_EQ(loader.totalPages(), 1);
    EXPECT_FALSE(loader.fingerprint());
    ASSERT_TRUE(loadFeed(loader, false));
    EXPECT_EQ(lastList().page, 1) << "the next load starts afresh";

    world->holdPages = true;
    auto inFlight = start(loader.load(API::getCirclePostList(), false, feedBody()));
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // Disposed with a load more still open: the reply that arrives afterwards completes the call
    // with nothing.
    loader.dispose();
    const auto held = service->heldReplies().last();
    held->release(world->listReply(held->request()));
    ASSERT_TRUE(until([&] { return inFlight.done(); }));
    EXPECT_FALSE(inFlight.value());

    const qsizetype sent = world->listRequests.size();
    EXPECT_FALSE(loadFeed(loader, true));
    // The empty braces stand for no check at all. The count taken just before shows that neither
    // this call nor the load sent anything.
    EXPECT_FALSE(finish(loader.reloadLoaded(API::getCirclePostComments(1), {}, commentQuery())));
    EXPECT_EQ(world->listRequests.size(), sent) << "a disposed loader sends nothing";
}

// Destroying the loader is different from dispose(): the request in flight still finishes and
// hands its reply to the caller.
TEST_F(CircleListLoaderTest, TheLoaderMayGoWhileARequestRuns)
{
    auto loader = std::make_unique<CircleListLoader>();
    world->holdPages = true;
    auto load = start(loader->load(API::getCirclePostList(), true, feedBody()));
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // This is the unique_ptr's reset(), which destroys the loader, not a reset of the list.
    loader.reset();
    const auto held = service->heldReplies().last();
    held->release(world->listReply(held->request()));
    ASSERT_TRUE(until([&] { return load.done(); }));
    ASSERT_TRUE(load.value()) << "the state lives on with the request";
    EXPECT_EQ(load.value()->status, 200);
}

// A reload fetches as many pages as were loaded before, joins them into one, and goes on while the
// check says the items are not enough.
TEST_F(CircleListLoaderTest, ReloadLoadedGathersTheLoadedPagesAndAsksWhetherThatIsEnough)
{
    addComments(45); // 5 pages of 10
    CircleListLoader loader;
    // Only the first round resets; the other two continue to pages 2 and 3.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loadComments(loader, i == 0));
    EXPECT_EQ(loader.currentPage(), 3);
    const QString session = lastList().sessionId;
    world->listRequests.clear();

    QList<qsizetype> asked;
    const auto reply = finish(loader.reloadLoaded(
        API::getCirclePostComments(1),
        [&](const Json &items) {
            // The check sees the items gathered so far. After page 3 it gets 30 and says no, after
            // page 4 it gets 40 and says yes, so page 5 is never requested.
            asked.append(qsizetype(items.size()));
            return items.size() >= 40;
        },
        commentQuery()));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    ASSERT_EQ(world->listRequests.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(world->listRequests[i].page, i + 1);
    EXPECT_EQ(asked, (QList<qsizetype>{30, 40})) << "asked from the last loaded page on";
    EXPECT_NE(world->listRequests[0].sessionId, session) << "a reload never continues the old session";
    const PageEntity page = circlePageFromJson(reply->data);
    EXPECT_EQ(page.list.size(), 40u);
    // The joined reply carries the number of its last page, and the loader's state agrees, so a
    // later load more continues with page 5. The totals are still those of the service, 45 items
    // on 5 pages.
    EXPECT_EQ(page.currentPage, 4);
    EXPECT_EQ(page.totalPage, 5);
    EXPECT_EQ(page.totalCount, 45);
    EXPECT_EQ(loader.currentPage(), 4);
    EXPECT_FALSE(loader.loading());

    // Another list (another query): page 1 only, never asked.
    world->listRequests.clear();
    asked.clear();
    const auto other = finish(loader.reloadLoaded(
        API::getCirclePostComments(1),
        [&](const Json &items) {
            asked.append(qsizetype(items.size()));
            // This would ask for more pages if it were called. A different query has no loaded
            // pages to restore, so the reload ends after one request.
            return false;
        },
        Json{{"pageSize", 10}, {"sort", "hot"}}));
    ASSERT_TRUE(other);
    EXPECT_EQ(world->listRequests.size(), 1);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(CircleListLoaderTest, ASuccessWithoutAPageIsABrokenReplyNotAnEmptyList)
{
    CircleListLoader loader;
    ASSERT_TRUE(loadFeed(loader, true));
    ASSERT_EQ(loader.currentPage(), 1);
    // The three shapes are an empty object, null, and paging figures without a list. The last one
    // names page 2, which must not get into the loader's state.
    for (const Json &data : {Json::object(), Json(nullptr), Json{{"currentPage", 2}, {"totalPage", 3}}}) {
        SCOPED_TRACE(data.dump());
        // This route answers with status 200, so the failure can only come from the loader looking
        // at the data.
        service->route("POST", QStringLiteral("/app/circle/post/list"), fake::Reply::envelope(200, QStringLiteral("ok"), data));
        const Reply more = loadFeed(loader, false);
        ASSERT_TRUE(more);
        EXPECT_EQ(more->status, -1);
        EXPECT_EQ(more->message, QString::fromUtf8(CircleListLoader::kInvalidPageMessage));
        // Since the state does not move, the next shape is tried from the same starting point.
        EXPECT_EQ(loader.currentPage(), 1) << "the paging state stays";
        EXPECT_FALSE(loader.loading());
    }
}

TEST_F(CircleListLoaderTest, ReloadLoadedReportsABrokenPage)
{
    addComments(45);
    using Fault = fake::CircleWorld::PageFault;
    for (const Fault fault : {Fault::wrongCurrentPage, Fault::totalPageNegative, Fault::dataNotObject, Fault::listNotArray}) {
        SCOPED_TRACE(int(fault));
        // A new loader for each fault, with two pages loaded, so that the reload has to fetch two.
        CircleListLoader loader;
        ASSERT_TRUE(loadComments(loader, true));
        ASSERT_TRUE(loadComments(loader, false));
        // The first page is good and the second is broken, so the failure comes when some items
        // have already been gathered.
        world->nextFaults = {Fault::none, fault};
        const auto reply = finish(loader.reloadLoaded(API::getCirclePostComments(1), {}, commentQuery()));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, -1);
        EXPECT_EQ(reply->message, QStringLiteral("列表更新失败，请重试"));
        EXPECT_EQ(reply->failureKind, HttpFailureKind::invalidResponse);
        // Nothing of the good first page is handed out. A partial list could be taken for the
        // whole and replace what is on screen.
        EXPECT_TRUE(reply->data.is_null());
        EXPECT_FALSE(loader.loading());
    }
}

TEST_F(CircleListLoaderTest, ReloadLoadedRestartsOnceAfter410AndStopsTenPagesBeyond)
{
    addComments(30);
    CircleListLoader loader;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loadComments(loader, i == 0));
    world->listRequests.clear();

    // A 410 on page 2: one restart from page 1 in yet another session.
    world->answer410AtPage = {2};
    const auto restarted =
        finish(loader.reloadLoaded(API::getCirclePostComments(1), [](const Json &) { return true; }, commentQuery()));
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->status, 200);
    QList<int> pages;
    for (const auto &r : world->listRequests) pages.append(r.page);
    EXPECT_EQ(pages, (QList<int>{1, 2, 1, 2, 3}));
    EXPECT_NE(world->listRequests[2].sessionId, world->listRequests[0].sessionId);
    // Had the first page 1 been kept over the restart, there would be 40 items here.
    EXPECT_EQ(circlePageFromJson(restarted->data).list.size(), 30u);

    // A service that claims 1000 pages and a check never satisfied: 10 pages beyond
    // the 3 reloaded, then what was gathered.
    world->listRequests.clear();
    // With this many pages claimed and a check that always says no, only the loader's own limit
    // can end the reload.
    world->claimedTotalPage = 1000;
    const auto capped =
        finish(loader.reloadLoaded(API::getCirclePostComments(1), [](const Json &) { return false; }, commentQuery()));
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->status, 200);
    EXPECT_EQ(world->listRequests.size(), 3 + CircleListLoader::kReloadExtraPages);
    // Only 30 comments exist, so the pages past the third add nothing. Reaching the limit counts
    // as success and keeps the gathered items.
    EXPECT_EQ(circlePageFromJson(capped->data).list.size(), 30u);
    EXPECT_FALSE(loader.loading());
}

// The merge works on plain items with a key function, so it is tested without a loader or a
// service.
TEST(CircleMerge, KeepsPlacesTakesFresherCopiesAndDropsKeylessItems)
{
    struct Item {
        QString key;
        int version;
        // Equality covers the version as well as the key, which lets the checks tell b1 from b2.
        bool operator==(const Item &) const = default;
    };
    const auto keyOf = [](const Item &item) -> std::optional<QString> {
        if (item.key.isEmpty()) return std::nullopt;
        return item.key;
    };
    const Item a1{"A", 1}, b1{"B", 1}, b2{"B", 2}, c1{"C", 1}, c2{"C", 2}, none{"", 1};
    QList<Item> target{a1, none, b1};
    // Step by step: b2 takes the place of b1, c1 is appended, c2 takes the place of c1, and the
    // keyless item is dropped from the target as well as from the new page.
    mergeCircleItems(target, QList<Item>{b2, c1, none, c2}, keyOf, false);
    EXPECT_EQ(target, (QList<Item>{a1, b2, c2}));

    QList<Item> reset{a1, b1};
    // With the last argument true the old content goes first, so a1 is lost. Duplicates within the
    // new page are still merged, and c2 stands where c1 was.
    mergeCircleItems(reset, QList<Item>{b2, c1, c2}, keyOf, true);
    EXPECT_EQ(reset, (QList<Item>{b2, c2}));
}

} // namespace
} // namespace circletest
