// The youth home logic and region session on the fake service: the first load, filters
// and their restore on failure, paging, regions, overtaken requests and the unread mark.

#include "youth_fixture.h"

#include "pages/youth/region/youth_home_session.h"
#include "pages/youth/youth_home_logic.h"

using fake::YouthService;
using youthtest::YouthFixture;

namespace {

using Json = nlohmann::ordered_json;

// The code 4401 is the cityCode of seeded items 1 to 18, and the two districts carry the
// districtCode values that SetUp hands out. Keep them in step: a different code here would change
// the expected totals, such as the 18 contents of this city.
YouthCityEntity guangzhou()
{
    YouthCityEntity city;
    city.cityCode = QStringLiteral("4401");
    city.cityName = QStringLiteral("广州市");
    city.districts = {YouthDistrictEntity{QStringLiteral("440103"), QStringLiteral("荔湾区")},
                      YouthDistrictEntity{QStringLiteral("440106"), QStringLiteral("天河区")}};
    return city;
}

// Builds a fresh entity on every call. Selecting it twice therefore shows that the logic
// recognises the current district by its value, not by being handed the same object.
YouthDistrictEntity tianhe()
{
    return YouthDistrictEntity{QStringLiteral("440106"), QStringLiteral("天河区")};
}

// A content page the test hands to a held reply.
fake::Reply contentPage(const QStringList &titles, int totalPage = 1)
{
    // The ids start at 501, well clear of the seeded 1 to 23, so a held page never shares an id
    // with the fixture's contents. The reply names page 1 whatever page was asked for, and the
    // total is just the number of titles given.
    Json list = Json::array();
    qint64 id = 500;
    for (const QString &title : titles) list.push_back({{"id", ++id}, {"contentType", "service"}, {"title", title.toStdString()}});
    return fake::Reply::envelope(200, QStringLiteral("ok"),
                                 {{"list", list}, {"currentPage", 1}, {"totalPage", totalPage}, {"pageSize", 10},
                                  {"totalCount", titles.size()}});
}

class YouthHomeLogicTest : public YouthFixture {
protected:
    // The base fixture must come up first, since the seeding below writes to its service. The
    // toast sink and the changed counter are attached to this one logic only; a test that creates
    // another has to attach the sink again if it looks at toasts.
    void SetUp() override
    {
        YouthFixture::SetUp();
        // Items 1 to 20 are services and 21 to 23 vouchers, so the default service query finds 20
        // items, two full pages of ten. Even numbers lie in 440106 and multiples of three have
        // venue type 2: item 6, for example, is a service in 4401, district 440106, venue type 2.
        for (int i = 1; i <= 23; ++i) {
            const bool inTianhe = i % 2 == 0;
            youth->addContent({{"id", i},
                               {"contentType", i <= 20 ? "service" : "voucher"},
                               {"title", "内容" + std::to_string(i)},
                               {"cityCode", i <= 18 ? "4401" : "4403"},
                               {"districtCode", inTianhe ? "440106" : "440103"},
                               {"venueTypeId", i % 3 == 0 ? 2 : 1}});
        }
        logic = YouthHomeLogic::create();
        logic->setToastSink([this](const QString &text) { toasts.append(text); });
        // Connected without a context object, so the connection lasts as long as the logic does.
        // The lambda writes to a member of the fixture, which is why TearDown releases the logic
        // before the fixture goes.
        QObject::connect(logic.get(), &YouthHomeLogic::changed, [this] { ++changes; });
    }

    // Reverse order of SetUp: the logic is stopped and released while the fake service still
    // stands. A test may have disposed the logic already, so dispose has to bear a second call.
    void TearDown() override
    {
        logic->dispose();
        logic.reset();
        YouthFixture::TearDown();
    }

    // A route that was never asked for counts as 0, so a test can check that nothing was sent
    // without preparing the entry.
    int hits(const char *route) const { return youth->hits.value(QString::fromLatin1(route)); }
    // Needs at least one recorded request on the route, because last() on an empty list is not
    // allowed. Call it only after something was sent.
    Json lastBody(const char *route) const { return youth->bodies.value(QString::fromLatin1(route)).last(); }

    void initialize() { finishVoid(logic->initialize()); }
    // Drives the task to its end and turns a missing value into false. For a call that must be
    // caught halfway, the tests use start or startVoid, then until, and release the held reply
    // themselves.
    bool run(QCoro::Task<bool> &&task) { return finish(std::move(task)).value.value_or(false); }
    QStringList titles() const
    {
        QStringList list;
        for (const auto &content : logic->contents()) list.append(content.title);
        return list;
    }

    std::shared_ptr<YouthHomeLogic> logic;
    QStringList toasts;
    int changes = 0;
};

} // namespace

// The service tab wins wherever it stands in the list, and is also the choice when there are no
// tabs at all. Only a list without it falls back to its first entry: voucher before activity gives
// voucher.
TEST_F(YouthHomeLogicTest, TheFirstLoadFollowsTheHomeTabs)
{
    struct Case {
        const char *name;
        Json tabs;
        const char *expected;
    };
    const QList<Case> cases = {
        {"without service", Json::array({{{"contentType", "voucher"}, {"title", "兑换券"}}, {{"contentType", "activity"}, {"title", "活动"}}}), "voucher"},
        {"no tabs", Json::array(), "service"},
        {"with service", Json::array({{{"contentType", "activity"}}, {{"contentType", "service"}}}), "service"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new logic for each case, because the content type picked by one first load would
        // otherwise be carried into the next.
        logic = YouthHomeLogic::create();
        youth->home["contentTabs"] = c.tabs;
        // Emptied so that the body read below can only come from this round's first load.
        youth->bodies.clear();
        initialize();
        EXPECT_EQ(logic->contentType(), QString::fromLatin1(c.expected));
        EXPECT_EQ(lastBody("contents")["contentType"], c.expected);
        EXPECT_FALSE(logic->initializing());
        ASSERT_TRUE(logic->home());
    }
}

// Of the 23 seeded contents the first load asks for services only: 20 match, ten are shown and two
// pages are reported. Without a catalogue loaded, the nationwide region goes out as CN.
TEST_F(YouthHomeLogicTest, TheFirstLoadFillsPageOneAndReportsAFailedHome)
{
    initialize();
    EXPECT_EQ(logic->contents().size(), 10);
    EXPECT_EQ(logic->totalPages(), 2);
    EXPECT_EQ(logic->total(), 20);
    EXPECT_EQ(lastBody("contents")["regionCode"], "CN");
    EXPECT_GT(changes, 0);

    // A second logic has no home yet, so the refusal must show up as its homeError and leave home
    // empty. On the logic above, the home already loaded would hide that.
    auto failing = YouthHomeLogic::create();
    youth->faults[QStringLiteral("home")] = YouthService::Fault::refusal;
    youth->refusalMessage = QStringLiteral("首页维护中");
    finishVoid(failing->initialize());
    EXPECT_EQ(failing->homeError(), QStringLiteral("首页维护中"));
    EXPECT_FALSE(failing->home());
    EXPECT_FALSE(failing->initializing());
}

TEST_F(YouthHomeLogicTest, RefreshDropsAVenueTypeTheHomeNoLongerLists)
{
    initialize();
    ASSERT_TRUE(run(logic->selectVenueType(2)));
    EXPECT_EQ(logic->venueTypeLabel(), QStringLiteral("阅读空间"));
    EXPECT_EQ(lastBody("contents")["venueTypeId"], 2);
    // The reloaded home lists only venue type 1 while 2 is selected. Refresh must then clear the
    // selection and leave the field out of the contents query, or the list would stay filtered by
    // a type the user can no longer see.
    youth->home["venueTypes"] = Json::array({{{"id", 1}, {"typeName", "运动场馆"}}});
    finishVoid(logic->refresh());
    EXPECT_EQ(logic->venueTypeId(), std::nullopt);
    EXPECT_EQ(logic->venueTypeLabel(), QStringLiteral("场所类型"));
    EXPECT_FALSE(lastBody("contents").contains("venueTypeId"));
    EXPECT_FALSE(logic->loadingContents());

    // Either call failing leaves everything as it was, with a toast.
    youth->faults[QStringLiteral("contents")] = YouthService::Fault::refusal;
    youth->refusalMessage = QStringLiteral("列表维护中");
    // Only the contents call is refused, and the home reply with the new title arrives intact. The
    // old title must stay all the same, which shows that refresh applies both replies together or
    // neither.
    youth->home["title"] = "新标题";
    finishVoid(logic->refresh());
    EXPECT_EQ(logic->home()->title, QStringLiteral("青年之家"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("列表维护中")});
    EXPECT_FALSE(logic->loadingContents());
}

// A filter call that would not change the query returns false and sends nothing, and so does
// clearing when no filter is set. The content type service is the starting point, so it does not
// count as a filter.
TEST_F(YouthHomeLogicTest, RepeatingTheCurrentFilterSendsNothing)
{
    initialize();
    const int before = hits("contents");
    EXPECT_FALSE(run(logic->selectSort(QStringLiteral("comprehensive"))));
    EXPECT_FALSE(run(logic->selectContentType(QStringLiteral("service"))));
    EXPECT_FALSE(run(logic->selectVenueType(std::nullopt)));
    EXPECT_FALSE(run(logic->selectDistrict(std::nullopt)));
    EXPECT_FALSE(run(logic->clearFilters()));
    EXPECT_EQ(hits("contents"), before);

    // The district can be picked only to some purpose within a city, so the region is changed
    // first. The count is taken again afterwards, since both calls send a request of their own.
    ASSERT_TRUE(run(logic->changeRegion(guangzhou())));
    ASSERT_TRUE(run(logic->selectDistrict(tianhe())));
    const int withDistrict = hits("contents");
    EXPECT_FALSE(run(logic->selectDistrict(tianhe())));
    EXPECT_EQ(hits("contents"), withDistrict);
    EXPECT_TRUE(logic->hasFilters());
    // Clearing returns true because it really changes the query: the district goes, while the
    // content type remains service.
    EXPECT_TRUE(run(logic->clearFilters()));
    EXPECT_FALSE(logic->hasFilters());
    EXPECT_EQ(logic->contentType(), QStringLiteral("service"));
}

// A refused filter change has to put the old value back, otherwise the filter bar would name a
// query whose results are not on screen. Where the failure is told depends on the list: with
// contents shown it goes to a toast and the list stays, with an empty list it goes to contentError
// and no toast appears.
TEST_F(YouthHomeLogicTest, AFailedFilterChangeRestoresTheQueryOnScreen)
{
    struct Case {
        const char *name;
        bool emptyList;
    };
    for (const Case &c : QList<Case>{{"contents shown", false}, {"empty list", true}}) {
        SCOPED_TRACE(c.name);
        logic = YouthHomeLogic::create();
        logic->setToastSink([this](const QString &text) { toasts.append(text); });
        toasts.clear();
        // A fault stays in force for every later call until it is removed or replaced, so each
        // round starts from a clean set. That same persistence lets one refusal below fail both
        // the sort and the venue type change.
        youth->faults.clear();
        // Failing the first load is how this round gets an empty list. The home is not affected,
        // only the contents.
        if (c.emptyList) youth->faults[QStringLiteral("contents")] = YouthService::Fault::noStatus;
        initialize();
        youth->faults[QStringLiteral("contents")] = YouthService::Fault::refusal;
        youth->refusalMessage = QStringLiteral("筛选失败");
        EXPECT_FALSE(run(logic->selectSort(QStringLiteral("hot"))));
        EXPECT_EQ(logic->sort(), QStringLiteral("comprehensive"));
        EXPECT_FALSE(run(logic->selectVenueType(1)));
        EXPECT_EQ(logic->venueTypeId(), std::nullopt);
        EXPECT_FALSE(logic->loadingContents());
        if (c.emptyList) {
            EXPECT_EQ(logic->contentError(), QStringLiteral("筛选失败"));
            EXPECT_TRUE(toasts.isEmpty());
        } else {
            EXPECT_EQ(logic->contentError(), std::nullopt);
            // Two refused changes, sort and venue type, give two toasts with the same text; they
            // are not merged into one.
            EXPECT_EQ(toasts, (QStringList{QStringLiteral("筛选失败"), QStringLiteral("筛选失败")}));
            EXPECT_EQ(logic->contents().size(), 10);
        }
    }
}

// With 20 services at ten a page the valid pages are 1 and 2, so 0 and 3 return without a request.
// The page already shown is not treated as a repeat, unlike a filter: it is asked for again, which
// makes two requests in all.
TEST_F(YouthHomeLogicTest, PagesOutsideTheRangeAreIgnored)
{
    initialize();
    const int before = hits("contents");
    finishVoid(logic->loadPage(0));
    finishVoid(logic->loadPage(3));
    EXPECT_EQ(hits("contents"), before);
    finishVoid(logic->loadPage(2));
    EXPECT_EQ(logic->page(), 2);
    EXPECT_EQ(logic->contents().size(), 10);
    finishVoid(logic->loadPage(2)); // the page shown reloads
    EXPECT_EQ(hits("contents"), before + 2);

    // Replaces the answer of the contents route with an empty list that claims 0 pages. The logic
    // still reports 1, so page 1 stays inside the valid range and an empty list can be reloaded.
    service->route("POST", QStringLiteral("/app/youth-home/contents/list"),
                   fake::Reply::envelope(200, "ok", {{"list", Json::array()}, {"totalPage", 0}, {"totalCount", 0}}));
    finishVoid(logic->loadPage(1));
    EXPECT_EQ(logic->totalPages(), 1);
}

TEST_F(YouthHomeLogicTest, RegionChangesAndNationwideRules)
{
    initialize();
    int before = hits("contents");
    // Choosing the region already in force counts as success and returns true without a request.
    // The filter calls differ here: they return false when nothing changes.
    EXPECT_TRUE(run(logic->changeRegion(std::nullopt)));
    EXPECT_EQ(hits("contents"), before);
    EXPECT_EQ(logic->regionName(), QStringLiteral("全国"));

    // Set only so that the region change has a venue type to drop. If it were kept, the city would
    // show 12 contents, since six of items 1 to 18 are multiples of three and have type 2; the
    // expected total is all 18.
    ASSERT_TRUE(run(logic->selectVenueType(1)));
    ASSERT_TRUE(run(logic->changeRegion(guangzhou())));
    EXPECT_EQ(lastBody("contents")["regionCode"], "4401");
    EXPECT_FALSE(lastBody("contents").contains("venueTypeId"));
    EXPECT_EQ(logic->venueTypeId(), std::nullopt);
    EXPECT_EQ(logic->regionName(), QStringLiteral("广州市"));
    EXPECT_EQ(logic->total(), 18);

    // The same city again reloads only when a district is set, and clears it.
    before = hits("contents");
    EXPECT_TRUE(run(logic->changeRegion(guangzhou())));
    EXPECT_EQ(hits("contents"), before);
    ASSERT_TRUE(run(logic->selectDistrict(tianhe())));
    EXPECT_EQ(logic->districtCode(), QStringLiteral("440106"));
    // Leaving the city must take the district with it, in the state and in the request alike, or a
    // nationwide query would still be narrowed to 440106.
    EXPECT_TRUE(run(logic->changeRegion(std::nullopt)));
    EXPECT_EQ(logic->districtCode(), std::nullopt);
    EXPECT_EQ(lastBody("contents")["regionCode"], "CN");
    EXPECT_FALSE(lastBody("contents").contains("districtCode"));

    // A failed change keeps the region in force.
    youth->faults[QStringLiteral("contents")] = YouthService::Fault::badGateway;
    EXPECT_FALSE(run(logic->changeRegion(guangzhou())));
    EXPECT_EQ(logic->regionName(), QStringLiteral("全国"));
    // An assertion that stops the test, because the next line reads toasts[0]. A count of one also
    // shows that none of the earlier changes raised a toast. Only the prefix is compared, as the
    // rest is the text for the bad gateway.
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0].startsWith(QStringLiteral("地区切换失败：")));
    EXPECT_FALSE(logic->changingRegion());
}

// While a region change is under way, paging, refresh, filters and a second region change all come
// back without sending anything. A load let through here could write contents or a query that
// belong to the region being left.
TEST_F(YouthHomeLogicTest, ARegionChangeRefusesEveryOtherLoad)
{
    initialize();
    youth->faults[QStringLiteral("contents")] = YouthService::Fault::hold;
    auto changing = start(logic->changeRegion(guangzhou()));
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    EXPECT_TRUE(logic->changingRegion());
    // Read once the region request is held, so that request is already counted and any rise comes
    // from the four calls below.
    const int before = hits("contents");
    finishVoid(logic->loadPage(2));
    finishVoid(logic->refresh());
    EXPECT_FALSE(run(logic->selectSort(QStringLiteral("hot"))));
    EXPECT_FALSE(run(logic->changeRegion(std::nullopt)));
    EXPECT_EQ(hits("contents"), before);
    // The single hit is the one from initialize, so the refused refresh did not ask for the home
    // either.
    EXPECT_EQ(hits("home"), 1);

    service->heldReplies().last()->release(contentPage({QStringLiteral("越秀书房")}));
    ASSERT_TRUE(until([&] { return changing->finished; }));
    EXPECT_EQ(changing->value, true);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("越秀书房")});
    EXPECT_FALSE(logic->changingRegion());
}

// Both requests go out, and the newer one owns the result. The older reply arrives first, yet its
// call returns false, the ten contents on screen stay and the loading flag remains set, because
// the newer request is still waiting.
TEST_F(YouthHomeLogicTest, OnlyTheLastOfTwoQuickFilterChangesIsShown)
{
    initialize();
    youth->faults[QStringLiteral("contents")] = YouthService::Fault::hold;
    auto first = start(logic->selectSort(QStringLiteral("latest")));
    auto second = start(logic->selectSort(QStringLiteral("hot")));
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 2; }));

    service->heldReplies().at(0)->release(contentPage({QStringLiteral("最新")}));
    ASSERT_TRUE(until([&] { return first->finished; }));
    EXPECT_EQ(first->value, false);
    EXPECT_TRUE(logic->loadingContents());
    EXPECT_EQ(titles().size(), 10);

    // Only now is the list replaced and the flag cleared. The sort ends as hot, so the overtaken
    // call has not put its own value or the original one back.
    service->heldReplies().at(1)->release(contentPage({QStringLiteral("最热")}));
    ASSERT_TRUE(until([&] { return second->finished; }));
    EXPECT_EQ(second->value, true);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("最热")});
    EXPECT_EQ(logic->sort(), QStringLiteral("hot"));
    EXPECT_FALSE(logic->loadingContents());
}

// An operation overtaken by one of another kind still ends its own busy flag.
TEST_F(YouthHomeLogicTest, AnOvertakenOperationClearsItsOwnFlag)
{
    youth->faults[QStringLiteral("home")] = YouthService::Fault::hold;
    auto initializing = startVoid(logic->initialize());
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    EXPECT_TRUE(logic->initializing());
    // A page load is let through while the first load waits for its home; unlike a region change,
    // initializing does not block other loads. The contents route has no fault yet, so this one
    // finishes at once.
    finishVoid(logic->loadPage(1));
    EXPECT_EQ(logic->contents().size(), 10);
    service->heldReplies().at(0)->release(fake::Reply::envelope(200, "ok", youth->home));
    ASSERT_TRUE(until([&] { return *initializing; }));
    EXPECT_FALSE(logic->initializing());
    // The home record stands on its own and is kept; the contents stay the newer page's.
    EXPECT_TRUE(logic->home());
    EXPECT_EQ(logic->contents().size(), 10);

    youth->faults.clear();
    youth->faults[QStringLiteral("contents")] = YouthService::Fault::hold;
    auto paging = startVoid(logic->loadPage(2));
    // Released replies stay in the held list, so the indexes keep growing through a test: 0 was
    // the home, 1 is this page and 2 will be the region change.
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 2; }));
    // A region change may overtake a page load in progress, although a page load may not start
    // during a region change.
    auto changing = start(logic->changeRegion(guangzhou()));
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 3; }));
    service->heldReplies().at(1)->release(contentPage({QStringLiteral("旧页")}));
    ASSERT_TRUE(until([&] { return *paging; }));
    // The page load clears loadingContents when it ends, even though its result is dropped. The
    // region change has its own flag, which must stay set until its reply comes.
    EXPECT_FALSE(logic->loadingContents());
    EXPECT_TRUE(logic->changingRegion());
    EXPECT_EQ(logic->page(), 1);
    service->heldReplies().at(2)->release(contentPage({QStringLiteral("广州")}));
    ASSERT_TRUE(until([&] { return changing->finished; }));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("广州")});
    EXPECT_FALSE(logic->changingRegion());
}

// Committing applies a region directly, without waiting for a reply. The old contents, totals and
// venue type are emptied at once, since they belong to the region just left.
TEST_F(YouthHomeLogicTest, CommittingARegionLeavesAnEmptyFirstPage)
{
    initialize();
    ASSERT_TRUE(run(logic->selectVenueType(1)));
    logic->commitRegion(guangzhou());
    EXPECT_TRUE(logic->contents().isEmpty());
    EXPECT_EQ(logic->page(), 1);
    // One page with a total of 0. Were it 0 pages, loadPage(1) below would be out of range and the
    // new region could never be loaded.
    EXPECT_EQ(logic->totalPages(), 1);
    EXPECT_EQ(logic->total(), 0);
    EXPECT_EQ(logic->venueTypeId(), std::nullopt);
    EXPECT_EQ(logic->regionName(), QStringLiteral("广州市"));
    // Taken after the commit, so the one extra request is the one loadPage makes, and its body
    // already carries the new region code.
    const int before = hits("contents");
    finishVoid(logic->loadPage(1));
    EXPECT_EQ(hits("contents"), before + 1);
    EXPECT_EQ(lastBody("contents")["regionCode"], "4401");

    // A page of the old region still on its way lands nowhere once the region moved on.
    youth->faults[QStringLiteral("contents")] = YouthService::Fault::hold;
    auto paging = startVoid(logic->loadPage(1));
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    logic->commitRegion(std::nullopt);
    service->heldReplies().at(0)->release(contentPage({QStringLiteral("广州旧页")}));
    ASSERT_TRUE(until([&] { return *paging; }));
    EXPECT_TRUE(logic->contents().isEmpty());
    // The overtaken page load must still end its own flag, although its contents are thrown away;
    // otherwise the list would look busy for good.
    EXPECT_FALSE(logic->loadingContents());
    EXPECT_EQ(logic->regionName(), QStringLiteral("全国"));
}

TEST_F(YouthHomeLogicTest, TheUnreadMarkBelongsToTheSessionItWasAskedFor)
{
    youth->addNotification(1, QStringLiteral("报名成功"));
    // Nobody is signed in yet, so the check returns without a request and the mark stays off, even
    // though an unread notification is waiting on the service.
    finishVoid(logic->loadUnreadState());
    EXPECT_FALSE(logic->hasUnread());
    EXPECT_EQ(hits("notifications"), 0);

    signIn();
    finishVoid(logic->loadUnreadState());
    EXPECT_TRUE(logic->hasUnread());
    // One entry a page is enough, because the mark needs only the number of unread notifications,
    // not the list. The whole body is compared, so an extra field would fail the test as well.
    EXPECT_EQ(lastBody("notifications"), (Json{{"page", 1}, {"pageSize", 1}, {"unreadOnly", true}}));

    youth->faults[QStringLiteral("notifications")] = YouthService::Fault::hold;
    auto checking = startVoid(logic->loadUnreadState());
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // The mark goes off at once, and the check already on its way loses its right to set it. Its
    // reply below reports 4 unread with an empty list, which would turn the mark on again if it
    // were accepted.
    logic->invalidateAccount();
    EXPECT_FALSE(logic->hasUnread());
    service->heldReplies().at(0)->release(
        fake::Reply::envelope(200, "ok", {{"list", Json::array()}, {"totalCount", 4}}));
    ASSERT_TRUE(until([&] { return *checking; }));
    EXPECT_FALSE(logic->hasUnread());

    // A reply that comes back after a logout is dropped as well.
    auto again = startVoid(logic->loadUnreadState());
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 2; }));
    // The account is still signed in when this check starts, so the request is sent. The logout
    // happens while it is held and no invalidateAccount call is made, so the logic has to notice
    // by itself that the session has changed.
    finishVoid(account->clear());
    service->heldReplies().at(1)->release(
        fake::Reply::envelope(200, "ok", {{"list", Json::array()}, {"totalCount", 4}}));
    ASSERT_TRUE(until([&] { return *again; }));
    EXPECT_FALSE(logic->hasUnread());
}

// One caller goes to the session and one through the logic; both wait for the same request and
// both get the catalogue. A further call through the logic while it is already loading returns
// false at once and does not wait.
TEST_F(YouthHomeLogicTest, CatalogueCallersShareOneRequestAndRetryAfterAFailure)
{
    YouthHomeSession &session = YouthHomeSession::instance();
    youth->faults[QStringLiteral("regions")] = YouthService::Fault::hold;
    auto a = start(session.ensureRegionCatalog());
    auto b = start(logic->ensureRegionCatalog());
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    EXPECT_TRUE(logic->loadingRegions());
    EXPECT_FALSE(run(logic->ensureRegionCatalog()));
    service->heldReplies().at(0)->release(fake::Reply::envelope(200, "ok", youth->regions));
    ASSERT_TRUE(until([&] { return a->finished && b->finished; }));
    EXPECT_EQ(hits("regions"), 1);
    ASSERT_TRUE(a->value);
    EXPECT_EQ(a->value->provinces.size(), 1);
    EXPECT_EQ(b->value, true);
    EXPECT_FALSE(logic->loadingRegions());
    // The catalogue is kept once it has arrived, so this call returns true and the request count
    // stays at one.
    EXPECT_TRUE(run(logic->ensureRegionCatalog()));
    EXPECT_EQ(hits("regions"), 1);
}

TEST_F(YouthHomeLogicTest, AFailedCatalogueIsAskedForAgain)
{
    youth->faults[QStringLiteral("regions")] = YouthService::Fault::refusal;
    youth->refusalMessage = QStringLiteral("地区服务维护");
    EXPECT_FALSE(run(logic->ensureRegionCatalog()));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("地区加载失败：地区服务维护")});
    // A failure must leave nothing behind in the session. If an empty catalogue were kept, the
    // next call would take it for loaded and never ask again.
    EXPECT_FALSE(YouthHomeSession::instance().regionCatalog());
    youth->faults.clear();
    // Differs from the CN sent without a catalogue, so the last check can tell which of the two
    // the request used.
    youth->regions["nationalCode"] = "CN0";
    EXPECT_TRUE(run(logic->ensureRegionCatalog()));
    EXPECT_EQ(hits("regions"), 2);

    // Nationwide is sent as the catalogue's national code once it is known.
    initialize();
    // The detour through a city is needed: asking for nationwide while already nationwide sends no
    // request, and there would be no new body to look at.
    ASSERT_TRUE(run(logic->changeRegion(guangzhou())));
    ASSERT_TRUE(run(logic->changeRegion(std::nullopt)));
    EXPECT_EQ(lastBody("contents")["regionCode"], "CN0");
}

// The home reply is let through after dispose. The logic must then store no home, emit no change
// and not go on to the contents request that a first load normally makes next.
TEST_F(YouthHomeLogicTest, ADisposedLogicWritesNothing)
{
    youth->faults[QStringLiteral("home")] = YouthService::Fault::hold;
    auto initializing = startVoid(logic->initialize());
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    logic->dispose();
    // Read after dispose, so a change raised by dispose itself would not count; only what the late
    // reply causes does.
    const int seen = changes;
    service->heldReplies().at(0)->release(fake::Reply::envelope(200, "ok", youth->home));
    ASSERT_TRUE(until([&] { return *initializing; }));
    EXPECT_FALSE(logic->home());
    EXPECT_EQ(changes, seen);
    EXPECT_EQ(hits("contents"), 0);
}

// The home does not depend on the content query: a first load overtaken by a region
// change or a reload keeps its home, and a failed one reports it.
TEST_F(YouthHomeLogicTest, AnOvertakenFirstLoadKeepsItsHomeOrReportsItsFailure)
{
    struct Case {
        const char *what;
        bool byRegion;
        bool homeFails;
    };
    const Case cases[] = {{"a region change", true, false},
                          {"a reload", false, false},
                          {"a reload, the home failing", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The earlier logic is stopped before it is replaced, so nothing it still has running can
        // add to this round.
        logic->dispose();
        logic = YouthHomeLogic::create();
        logic->setToastSink([this](const QString &text) { toasts.append(text); });
        // The session is reached through instance() and is not made anew with the logic. The city
        // is therefore set back by hand, so that the region round starts from nationwide and
        // leaves no city to the rounds after it.
        YouthHomeSession::instance().selectCity(std::nullopt);
        // Held replies pile up over the rounds, so this round's home reply sits at the count taken
        // here: index 0 in the first round, 1 in the second, 2 in the third.
        const qsizetype held = service->heldReplies().size();
        youth->faults.clear();
        youth->faults[QStringLiteral("home")] = YouthService::Fault::hold;
        auto initializing = startVoid(logic->initialize());
        ASSERT_TRUE(until([&] { return service->heldReplies().size() == held + 1; }));
        // The home request already caught stays held; clearing the faults only lets the calls that
        // follow be answered normally.
        youth->faults.clear();
        if (c.byRegion) EXPECT_TRUE(run(logic->changeRegion(guangzhou())));
        else finishVoid(logic->loadPage(1));
        const QStringList shown = titles();
        // Stops here on an empty list, since comparing two empty lists afterwards would prove
        // nothing about the contents being left alone.
        ASSERT_FALSE(shown.isEmpty());
        // The failure comes as an envelope with code 500, a message and no data. That message must
        // reach homeError although a newer load has overtaken this one, and the newer contents
        // stay either way.
        service->heldReplies().at(held)->release(c.homeFails ? fake::Reply::envelope(500, "服务繁忙", nullptr)
                                                          : fake::Reply::envelope(200, "ok", youth->home));
        ASSERT_TRUE(until([&] { return *initializing; }));
        EXPECT_FALSE(logic->initializing());
        EXPECT_EQ(titles(), shown);
        if (c.homeFails) {
            EXPECT_FALSE(logic->home());
            EXPECT_EQ(logic->homeError(), std::optional<QString>(QStringLiteral("服务繁忙")));
        } else {
            ASSERT_TRUE(logic->home());
            EXPECT_FALSE(logic->home()->contentTabs.isEmpty());
            EXPECT_FALSE(logic->home()->venueTypes.isEmpty());
            EXPECT_FALSE(logic->homeError());
        }
    }
}
