// The venue browser against the fake service's youth routes: its filters, its own
// region change and what it does with failures and late replies.

#include "youth/youth_fixture.h"

#include "pages/youth/home/youth_top_bars.h"
#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_pager.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/region/youth_home_session.h"
#include "pages/youth/region/youth_region_dialog.h"
#include "pages/youth/venues/youth_venue_browser.h"

#include <QListView>

using youthtest::YouthFixture;
using Json = fake::YouthService::Json;
using YouthService = fake::YouthService;

namespace {

// Builds one venue as the service would return it. The city name follows from the code, 4401 for
// 广州市 and anything else for 深圳市. The code is wrapped in std::string because comparing two C
// strings with == would compare addresses.
Json browserVenue(qint64 id, const char *city, const char *district, qint64 type, bool open = true)
{
    return {{"id", id},
            {"venueName", QStringLiteral("青年空间 %1").arg(id).toStdString()},
            {"cityCode", city},
            {"cityName", std::string(city) == "4401" ? "广州市" : "深圳市"},
            {"districtCode", district},
            {"venueTypeId", type},
            {"businessStatus", open ? "open" : "closed"},
            {"businessStatusText", open ? "营业中" : "休息中"}};
}

// Picks a city of the first province in the fake catalogue: index 0 is 广州市 and index 1 is 深圳市.
YouthCityEntity browserCity(const Json &regions, int index)
{
    return YouthCityEntity::fromJson(regions["provinces"][0]["cities"][index]);
}

// Runs the venue browser on a small fixed set of venues and checks it from both ends: the requests
// the service recorded, and the cards, controls and callbacks on the page. A filter has a pending
// value, which the controls show at once, and a committed one, which follows the reply; many of
// the tests look at the moment between the two. The callbacks stand in for the home page and write
// to the fixture's lists. The region lives in the shared session, which the tests also set
// directly.
class YouthVenueBrowserTest : public YouthFixture {
protected:
    void SetUp() override
    {
        YouthFixture::SetUp();
        // The counts in the tests follow from these four. Venues 1 to 3 are in 4401 and venue 4 is
        // in 4403; venue 1 has type 1 and the others type 2; only venue 3 is closed. So type 2
        // matches three, and type 2 while open in 4401 matches only venue 2.
        youth->addVenue(browserVenue(1, "4401", "440103", 1));
        youth->addVenue(browserVenue(2, "4401", "440106", 2));
        youth->addVenue(browserVenue(3, "4401", "440106", 2, false));
        youth->addVenue(browserVenue(4, "4403", "440301", 2));
        for (const Json &type : youth->home["venueTypes"]) types.append(YouthVenueTypeEntity::fromJson(type));
    }

    // Returns while the first load is still running; callers wait with settled(). An empty typeId
    // means all types.
    YouthVenueBrowser *open(std::optional<qint64> typeId, QString title = QStringLiteral("全部场所"))
    {
        YouthVenueBrowser::Params params;
        params.venueTypes = types;
        params.initialTypeId = typeId;
        params.title = std::move(title);
        params.onBack = [this] { ++backs; };
        // Does the home's part: it notes the city and hands it to the session. The session
        // therefore changes only once the browser has reported a success.
        params.onRegionChanged = [this](std::optional<YouthCityEntity> city) {
            reported.append(city);
            YouthHomeSession::instance().selectCity(city);
        };
        params.onOpenVenue = [this](qint64 id) { opened.append(id); };
        auto *browser = new YouthVenueBrowser(std::move(params));
        showPage(browser);
        return browser;
    }

    // The result is passed on so that a test can assert it and stop if the load does not end.
    bool settled(YouthVenueBrowser *browser)
    {
        return until([browser] { return !browser->loading(); });
    }

    int hits(const char *route) const { return youth->hits.value(QString::fromLatin1(route)); }
    // Needs at least one earlier request on the route, since last() has no answer for an empty
    // list.
    Json lastBody(const char *route) const { return youth->bodies.value(QString::fromLatin1(route)).last(); }

    // Finds a row of an open choice dialog by its accessible label. Null means that the dialog is
    // not open or has no such row, so callers assert before they activate it.
    static YouthDesktopAction *choiceRow(const QString &tag, const QString &label)
    {
        const DialogHandle handle = DialogLayer::find(tag);
        if (!handle.isOpen()) return nullptr;
        for (auto *row : handle.content()->findChildren<YouthDesktopAction *>())
            if (row->accessibleLabel() == label) return row;
        return nullptr;
    }

    QList<YouthVenueTypeEntity> types;
    QList<std::optional<YouthCityEntity>> reported;
    QList<qint64> opened;
    int backs = 0;
};

// Tells three cases apart: a type's id, -1 for the tile that stands for all types and has no type
// of its own, and nullopt when no tile is selected.
std::optional<qint64> selectedTile(YouthVenueBrowser *browser)
{
    for (YouthVenueTypeTile *tile : browser->typeTiles())
        if (tile->isSelected()) return tile->type() ? std::optional<qint64>(tile->type()->id) : std::optional<qint64>(-1);
    return std::nullopt;
}

} // namespace

TEST_F(YouthVenueBrowserTest, ATypeTileStartsWithItsTypeAndViewAllWithEverything)
{
    YouthVenueBrowser *browser = open(2, QStringLiteral("阅读空间"));
    ASSERT_TRUE(settled(browser));
    EXPECT_EQ(selectedTile(browser), 2);
    Json body = lastBody("venues");
    EXPECT_EQ(body["venueTypeId"], 2);
    EXPECT_EQ(body["page"], 1);
    EXPECT_EQ(body["pageSize"], 10);
    // With no city chosen, the request covers the whole country.
    EXPECT_EQ(body["regionCode"], "CN");
    EXPECT_EQ(body["sortType"], "comprehensive");
    EXPECT_FALSE(body.contains("districtCode"));
    // Venues 2, 3 and 4, from both cities and with the closed one included.
    EXPECT_EQ(browser->cards().size(), 3);
    EXPECT_EQ(browser->topBar()->titleLabel()->text(), QStringLiteral("阅读空间"));
    // No city: no district filter.
    EXPECT_FALSE(browser->districtFilter()->isVisibleTo(browser));

    browser = open(std::nullopt);
    ASSERT_TRUE(settled(browser));
    EXPECT_EQ(selectedTile(browser), -1);
    EXPECT_EQ(browser->typeTiles().first()->accessibleLabel(), QStringLiteral("全部场所类型"));
    // All types is expressed by leaving the key out; the -1 above exists only in the test's
    // helper.
    EXPECT_FALSE(lastBody("venues").contains("venueTypeId"));
    EXPECT_EQ(browser->cards().size(), 4);
    EXPECT_FALSE(browser->clearAction()->isVisibleTo(browser));

    // A tap on a card opens that venue; the selected tile does nothing.
    browser->cards().at(1)->activate();
    EXPECT_EQ(opened, QList<qint64>{2});
    // Counted before the tap, so that a request for the tile already selected would show.
    const int before = hits("venues");
    browser->typeTiles().first()->activate();
    advance(0);
    EXPECT_EQ(hits("venues"), before);
}

TEST_F(YouthVenueBrowserTest, TheHomesDistrictIsPreselectedAndTheBrowsersOwnChoiceStaysItsOwn)
{
    YouthHomeSession &session = YouthHomeSession::instance();
    const YouthCityEntity guangzhou = browserCity(youth->regions, 0);
    session.selectCity(guangzhou);
    // The second district of 广州市 is 天河区, code 440106.
    session.setDistrict(guangzhou.districts.at(1));
    YouthVenueBrowser *browser = open(std::nullopt);
    ASSERT_TRUE(settled(browser));
    EXPECT_EQ(lastBody("venues")["districtCode"], "440106");
    EXPECT_EQ(lastBody("venues")["regionCode"], "4401");
    ASSERT_TRUE(browser->districtFilter()->isVisibleTo(browser));
    EXPECT_EQ(browser->districtFilter()->params().label, QStringLiteral("天河区"));
    EXPECT_TRUE(browser->districtFilter()->params().selected);

    browser->districtFilter()->activate();
    // Lets the choice dialog come up before its rows are searched.
    advance(0);
    YouthDesktopAction *liwan = choiceRow(QStringLiteral("youth_venue_district_choice"), QStringLiteral("荔湾区"));
    ASSERT_NE(liwan, nullptr);
    liwan->activate();
    // Waits on the committed district, because the pending one changes with the tap and would not
    // prove that the reply came.
    ASSERT_TRUE(until([&] { return browser->committedDistrict() && browser->committedDistrict()->districtCode == "440103"; }));
    EXPECT_EQ(lastBody("venues")["districtCode"], "440103");
    // Venue 1 is the only one in district 440103.
    EXPECT_EQ(browser->cards().size(), 1);
    // Asserted because the next line reads through it.
    ASSERT_TRUE(session.district());
    EXPECT_EQ(session.district()->districtCode, QStringLiteral("440106"));

    // "全部区县" drops the browser's district, again without touching the session's.
    browser->districtFilter()->activate();
    advance(0);
    YouthDesktopAction *all = choiceRow(QStringLiteral("youth_venue_district_choice"), QStringLiteral("全部区县"));
    ASSERT_NE(all, nullptr);
    all->activate();
    ASSERT_TRUE(until([&] { return !browser->committedDistrict() && !browser->loading(); }));
    EXPECT_FALSE(lastBody("venues").contains("districtCode"));
    EXPECT_EQ(session.district()->districtCode, QStringLiteral("440106"));
}

TEST_F(YouthVenueBrowserTest, AFailedFilterChangeKeepsTheListAndPutsTheControlsBack)
{
    YouthVenueBrowser *browser = open(std::nullopt);
    ASSERT_TRUE(settled(browser));
    ASSERT_EQ(browser->cards().size(), 4);
    // Set after the first load, so there is already a list to keep.
    youth->faults[QStringLiteral("venues")] = YouthService::Fault::refusal;
    youth->refusalMessage = QStringLiteral("场所服务维护");
    browser->openOnlyAction()->activate();
    // Before the reply, both the pending value and the button already show the new choice.
    EXPECT_TRUE(browser->pendingOpenOnly());
    EXPECT_TRUE(browser->openOnlyAction()->params().selected);
    ASSERT_TRUE(settled(browser));
    EXPECT_FALSE(browser->pendingOpenOnly());
    EXPECT_FALSE(browser->openOnlyAction()->params().selected);
    EXPECT_EQ(browser->venues().size(), 4);
    EXPECT_EQ(browser->cards().size(), 4);
    // The error state is for a browser with nothing to show; with four venues on the page the
    // message goes to a toast instead.
    EXPECT_FALSE(browser->error());
    EXPECT_EQ(toast(), QStringLiteral("场所服务维护"));

    // A failed type change goes back to all types.
    browser->typeTiles().at(2)->activate();
    ASSERT_TRUE(settled(browser));
    EXPECT_EQ(browser->pendingTypeId(), std::nullopt);
    EXPECT_EQ(selectedTile(browser), -1);
}

TEST_F(YouthVenueBrowserTest, FailuresOnAnEmptyListShowInPlaceAndEmptyStatesOfferWhatHelps)
{
    // Set before the browser opens, so its very first load fails and there is no list to fall back
    // on.
    youth->faults[QStringLiteral("venues")] = YouthService::Fault::badGateway;
    YouthVenueBrowser *browser = open(std::nullopt);
    ASSERT_TRUE(settled(browser));
    ASSERT_TRUE(browser->error());
    EXPECT_TRUE(browser->stateView()->isVisibleTo(browser));
    EXPECT_EQ(browser->stateView()->params().actionLabel, QStringLiteral("重新加载"));
    youth->faults.clear();
    // The retry button asks again, and with the fault cleared the list replaces the error.
    browser->stateView()->actionButton()->activate();
    ASSERT_TRUE(settled(browser));
    EXPECT_EQ(browser->cards().size(), 4);
    EXPECT_FALSE(browser->stateView()->isVisibleTo(browser));

    // Filters that match nothing: the two-line message with "清除筛选".
    browser->openOnlyAction()->activate();
    ASSERT_TRUE(settled(browser));
    // Added to the open-only filter: venue 1 is the one venue of type 1, and it is open.
    browser->typeTiles().at(1)->activate();
    ASSERT_TRUE(settled(browser));
    EXPECT_EQ(browser->cards().size(), 1);
    youth->faults.clear();
    const YouthCityEntity shenzhen = browserCity(youth->regions, 1);
    // The city is changed in the session directly, and load(1) then asks with it. The filters
    // stay, and the only venue in 深圳市 has type 2, so nothing matches.
    YouthHomeSession::instance().selectCity(shenzhen);
    browser->load(1);
    ASSERT_TRUE(settled(browser));
    EXPECT_TRUE(browser->venues().isEmpty());
    EXPECT_EQ(browser->stateView()->params().message, QStringLiteral("当前条件下暂无场所\n可以清除筛选或切换地区后再试"));
    EXPECT_EQ(browser->stateView()->params().actionLabel, QStringLiteral("清除筛选"));
    // Clears the filters but not the region, so venue 4 in 深圳市 appears.
    browser->stateView()->actionButton()->activate();
    ASSERT_TRUE(settled(browser));
    EXPECT_FALSE(browser->hasFilters());
    EXPECT_EQ(browser->cards().size(), 1);

    // No filters, nothing in the region.
    YouthHomeSession::instance().selectCity(YouthCityEntity{QStringLiteral("9999"), QStringLiteral("空城")});
    browser->load(1);
    ASSERT_TRUE(settled(browser));
    EXPECT_EQ(browser->stateView()->params().message, QStringLiteral("当前地区暂无可展示的场所"));
    EXPECT_TRUE(browser->stateView()->params().actionLabel.isEmpty());
}

TEST_F(YouthVenueBrowserTest, ARegionChangeDropsTheDistrictKeepsAListedTypeAndReportsOnlyOnSuccess)
{
    YouthHomeSession &session = YouthHomeSession::instance();
    const YouthCityEntity guangzhou = browserCity(youth->regions, 0);
    const YouthCityEntity shenzhen = browserCity(youth->regions, 1);
    session.selectCity(guangzhou);
    session.setDistrict(guangzhou.districts.at(1));
    YouthVenueBrowser *browser = open(2);
    ASSERT_TRUE(settled(browser));
    // With 440106, type 2 and open only, the list is down to venue 2. This is the state that the
    // failed change has to bring back.
    browser->openOnlyAction()->activate();
    ASSERT_TRUE(settled(browser));

    // A failed change keeps the region, the venues and the filters.
    youth->faults[QStringLiteral("venues")] = YouthService::Fault::reset;
    browser->changeRegion(shenzhen);
    // While the region changes, the filters are locked and the region control is busy, so no
    // second change can be started from them.
    EXPECT_TRUE(browser->changingRegion());
    EXPECT_FALSE(browser->openOnlyAction()->isActionEnabled());
    EXPECT_FALSE(browser->typeTiles().first()->isActionEnabled());
    EXPECT_TRUE(browser->topBar()->regionControl()->params().busy);
    ASSERT_TRUE(until([&] { return !browser->changingRegion(); }));
    // No report after a failure, and so the session still holds 广州市.
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(session.city()->cityCode, QStringLiteral("4401"));
    EXPECT_EQ(browser->venues().size(), 1);
    EXPECT_EQ(browser->pendingDistrict()->districtCode, QStringLiteral("440106"));
    // The wording for a broken connection is not fixed here; it only has to say something.
    EXPECT_FALSE(toast().isEmpty());

    youth->faults.clear();
    // Type 2 is in the browser's list and stays, as does open only. The district belongs to the
    // old city and is dropped. What remains matches venue 4.
    browser->changeRegion(shenzhen);
    ASSERT_TRUE(until([&] { return !browser->changingRegion(); }));
    const Json body = lastBody("venues");
    EXPECT_EQ(body["regionCode"], "4403");
    EXPECT_EQ(body["venueTypeId"], 2);
    EXPECT_EQ(body["openOnly"], true);
    EXPECT_FALSE(body.contains("districtCode"));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first()->cityCode, QStringLiteral("4403"));
    EXPECT_FALSE(browser->pendingDistrict());
    EXPECT_EQ(browser->pendingTypeId(), 2);
    EXPECT_TRUE(browser->pendingOpenOnly());
    EXPECT_EQ(browser->cards().size(), 1);
    EXPECT_EQ(browser->topBar()->regionControl()->params().regionName, QStringLiteral("深圳市"));
    // The filter may be hidden or visible, as long as it does not look selected.
    EXPECT_FALSE(browser->districtFilter()->isVisibleTo(browser) && browser->districtFilter()->params().selected);

    // A type the home does not list falls back to all; the same region loads again.
    browser = open(99);
    ASSERT_TRUE(settled(browser));
    browser->changeRegion(shenzhen);
    ASSERT_TRUE(until([&] { return !browser->changingRegion(); }));
    EXPECT_FALSE(lastBody("venues").contains("venueTypeId"));
    EXPECT_EQ(browser->pendingTypeId(), std::nullopt);
    // One report from the earlier change and one from this, so choosing the same region again is
    // reported too.
    EXPECT_EQ(reported.size(), 2);
}

TEST_F(YouthVenueBrowserTest, TheRegionControlLoadsTheCatalogueAndOpensTheDialog)
{
    YouthVenueBrowser *browser = open(std::nullopt);
    ASSERT_TRUE(settled(browser));
    // Only the catalogue fails; the venues have loaded already.
    youth->faults[QStringLiteral("regions")] = YouthService::Fault::refusal;
    youth->refusalMessage = QStringLiteral("地区服务维护");
    browser->topBar()->regionControl()->activate();
    EXPECT_TRUE(browser->openingRegion());
    ASSERT_TRUE(until([&] { return !browser->openingRegion(); }));
    // The browser puts its own words in front of the service's message.
    EXPECT_EQ(toast(), QStringLiteral("地区加载失败：地区服务维护"));
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(YouthRegionDialog::kTag)));

    youth->faults.clear();
    browser->topBar()->regionControl()->activate();
    ASSERT_TRUE(until([&] { return DialogLayer::isShowing(QString::fromLatin1(YouthRegionDialog::kTag)); }));
    EXPECT_FALSE(browser->openingRegion());
    auto *content = dialogContent<YouthRegionContent>(QString::fromLatin1(YouthRegionDialog::kTag));
    ASSERT_NE(content, nullptr);
    // Row 1 of the city list is 深圳市; activating it both picks the city and closes the dialog.
    content->activate(content->cityList(), 1);
    // The report is part of the wait, because changingRegion() is also false before the change has
    // begun.
    ASSERT_TRUE(until([&] { return reported.size() == 1 && !browser->changingRegion(); }));
    EXPECT_EQ(reported.first()->cityName, QStringLiteral("深圳市"));
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(YouthRegionDialog::kTag)));
}

TEST_F(YouthVenueBrowserTest, OnlyTheNewestReplyWritesAndNothingWritesAfterLeaving)
{
    YouthVenueBrowser *browser = open(std::nullopt);
    ASSERT_TRUE(settled(browser));
    // Requests still reach the service, but their replies are kept back until the test releases
    // them.
    youth->faults[QStringLiteral("venues")] = YouthService::Fault::hold;
    browser->typeTiles().at(1)->activate();
    // The first request must have arrived and be held before the second goes out, or the order of
    // the replies would not be certain.
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // Affects later requests only; the reply already held stays held.
    youth->faults.clear();
    browser->typeTiles().at(2)->activate();
    ASSERT_TRUE(settled(browser));
    EXPECT_EQ(browser->committedTypeId(), 2);
    // A good reply with one venue of type 1. If the late reply were taken, the page would show one
    // card instead of the three of type 2.
    service->heldReplies().at(0)->release(fake::Reply::envelope(
        200, "ok", {{"list", Json::array({browserVenue(9, "4401", "440103", 1)})}, {"currentPage", 1}, {"totalPage", 1}, {"totalCount", 1}}));
    advance(50);
    // Shows that the reply was really sent; the time after it lets the client receive it before
    // the checks.
    ASSERT_TRUE(until([&] { return !service->heldReplies().at(0)->isPending(); }));
    advance(50);
    EXPECT_EQ(browser->committedTypeId(), 2);
    EXPECT_EQ(browser->cards().size(), 3);

    youth->faults[QStringLiteral("venues")] = YouthService::Fault::hold;
    browser->load(1);
    // The released reply stays in the list, so the new one is the second, at index 1.
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 2; }));
    showPage(new QWidget); // leaves: the browser is gone
    // The browser pointer must not be used from here on. The reply arrives with no page to write
    // to, and the test has to get through that without a crash.
    service->heldReplies().at(1)->release(fake::Reply::envelope(200, "ok", {{"list", Json::array()}}));
    advance(100);
    EXPECT_TRUE(opened.isEmpty());
}
