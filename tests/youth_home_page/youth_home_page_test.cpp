// The youth home tab against the fake service: nothing before the tab is chosen, the
// home's optional parts, the filters during a region change, the detail flows, the
// venue browser's region hand-off, the rights after a flow, and reloads.

#include "youth/youth_fixture.h"
#include "youth_notifications/youth_detail_double.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/youth/home/youth_banner_carousel.h"
#include "pages/youth/home/youth_home_sections.h"
#include "pages/youth/home/youth_top_bars.h"
#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_pager.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/notifications/youth_notification_dialog.h"
#include "pages/youth/region/youth_home_session.h"
#include "pages/youth/region/youth_region_dialog.h"
#include "pages/youth/rights/youth_rights_dialog.h"
#include "pages/youth/search/youth_search_dialog.h"
#include "pages/youth/venues/youth_follow_dialog.h"
#include "pages/youth/venues/youth_venue_browser.h"
#include "pages/youth/youth_home_logic.h"
#include "pages/youth/youth_home_page.h"
#include "widget/app_jump_util.h"

#include <QScrollArea>
#include <QScrollBar>

using youthtest::YouthDetailDouble;
using youthtest::YouthFixture;
using Json = fake::YouthService::Json;
using YouthService = fake::YouthService;

namespace {

// Drives a real YouthHomePage against seeded replies and checks what its widgets, its logic and
// the service's request records show. The service is filled first, then the page is built, and a
// tab switch event on the bus starts its loading; faults and held replies freeze a request midway
// where a test needs that moment. Details are opened through a double whose stored callbacks the
// tests call in place of a user. The selected city sits in the YouthHomeSession singleton, which
// outlives a page, so it is cleared around each test. The city built here is the one handed to
// changeRegion and to the browser's region hand-off.
YouthCityEntity youthHomeGuangzhou()
{
    YouthCityEntity city;
    city.cityCode = QStringLiteral("4401");
    city.cityName = QStringLiteral("广州市");
    YouthDistrictEntity district;
    district.districtCode = QStringLiteral("440103");
    district.districtName = QStringLiteral("荔湾区");
    city.districts = {district};
    return city;
}

class YouthHomePageTest : public YouthFixture {
protected:
    void SetUp() override
    {
        YouthFixture::SetUp();
        // The session is a singleton, so a city chosen in an earlier test would otherwise still be
        // selected here, and the test that expects no district filter would depend on run order.
        YouthHomeSession::instance().selectCity(std::nullopt);
    }
    void TearDown() override
    {
        // The page goes before the fixture's own teardown, while what it was shown in still
        // exists. If something else has already destroyed it, the QPointer is null and the delete
        // does nothing.
        delete home;
        YouthHomeSession::instance().selectCity(std::nullopt);
        YouthFixture::TearDown();
    }
    // Ids run from 1 to count, so a test that adds its own item picks an id above that range (40,
    // 50). No cityCode is set, which is how a region change tells these items from the Guangzhou
    // one.
    void addContents(int count)
    {
        for (int i = 1; i <= count; ++i)
            youth->addContent({{"id", i}, {"contentType", "service"}, {"title", "服务" + std::to_string(i)}});
    }
    YouthHomePage *build()
    {
        home = new YouthHomePage;
        showPage(home);
        return home;
    }
    // Needs build() first, since the wait reads the page's logic. Index 5 is the youth tab here
    // and 4 stands for some other tab. Both flags are awaited because the home and its list of
    // contents load separately; a test that wants to act during the first load fires the event
    // itself instead.
    void chooseTab()
    {
        eventBus.fire(MainPageTabSwitchEvent(5));
        ASSERT_TRUE(until([&] { return !home->logic()->initializing() && !home->logic()->loadingContents(); }));
    }
    // A route that was never asked has no entry and counts as 0.
    int hits(const char *route) const { return youth->hits.value(QString::fromLatin1(route)); }
    // Waits while virtual time runs on (dialogs fade out before a dismissal completes).
    bool untilAdvancing(const std::function<bool()> &predicate)
    {
        // A bound on a busy machine, not a wait: each turn advances virtual time and
        // stops as soon as the predicate holds.
        return testenv::waitUntil(
            [&] {
                // Time moves before the check, so even a predicate that already holds is looked at
                // after one step of 20.
                advance(20);
                return predicate();
            },
            30000);
    }

    // Records the ids of the venue and content details that were opened, in order and across the
    // whole test, and keeps their callbacks so that a test can press a detail's buttons.
    YouthDetailDouble details;
    QPointer<YouthHomePage> home;
};

} // namespace

TEST_F(YouthHomePageTest, NothingIsAskedBeforeTheTabIsChosenAndOnlyOnceAfter)
{
    signIn();
    addContents(3);
    build();
    advance(500);
    // Neither a content change nor a switch to another tab may wake a page whose own tab has never
    // been chosen.
    eventBus.fire(YouthContentChangedEvent{});
    eventBus.fire(MainPageTabSwitchEvent(4));
    advance(500);
    EXPECT_EQ(home->body(), YouthHomePage::Body::notLoaded);
    EXPECT_EQ(home->bodyState()->params().message, QStringLiteral("进入青年之家后加载内容"));
    EXPECT_TRUE(youth->hits.isEmpty()) << "no request at all";

    chooseTab();
    // Choosing the tab a second time must not load again, hence the single home request expected
    // below.
    eventBus.fire(MainPageTabSwitchEvent(5));
    advance(500);
    EXPECT_EQ(hits("home"), 1);
    EXPECT_EQ(home->body(), YouthHomePage::Body::content);
    EXPECT_EQ(home->cards().size(), 3);
    ASSERT_NE(home->carousel(), nullptr);
    EXPECT_EQ(home->venueTiles()->tiles().size(), 2);
    EXPECT_EQ(home->venueTiles()->tiles().at(0)->accessibleLabel(), QStringLiteral("查看运动场馆场所"));
    EXPECT_EQ(home->contentTabs().size(), 3);
    EXPECT_TRUE(home->contentTabs().at(0)->actionParams().selected);

    // A claim elsewhere reloads the page on screen.
    const int loads = hits("contents");
    eventBus.fire(YouthContentChangedEvent{});
    // The count alone would hold as soon as the request arrives; the flag adds that the reply has
    // been dealt with. Comparing with exactly loads + 1 also makes a doubled reload fail.
    ASSERT_TRUE(until([&] { return hits("contents") == loads + 1 && !home->logic()->loadingContents(); }));
    // The fallback of 0 lets a request without a page number fail instead of passing as page 1.
    EXPECT_EQ(youth->bodies.value(QStringLiteral("contents")).last().value("page", 0), 1);
}

TEST_F(YouthHomePageTest, AHomeWithoutBannersTypesOrTabsAndWithoutACity)
{
    signIn();
    // The reply is changed before the tab is chosen, because the page reads its home during that
    // load.
    youth->home["banners"] = Json::array();
    youth->home["venueTypes"] = Json::array();
    youth->home["contentTabs"] = Json::array();
    youth->home["slogan"] = "";
    build();
    chooseTab();
    // Missing parts are handled in two ways: the carousel is not created at all, while the venue
    // tiles exist but are hidden in favour of the fallback. The tiles can therefore be asked for
    // visibility, the carousel only for null.
    EXPECT_EQ(home->carousel(), nullptr);
    EXPECT_FALSE(home->venueTiles()->isVisibleTo(home));
    EXPECT_TRUE(home->venueFallback()->isVisibleTo(home));
    QStringList tabs;
    for (auto *tab : home->contentTabs()) tabs.append(tab->actionParams().label);
    // With no tabs in the reply the page supplies these three itself, in this order.
    EXPECT_EQ(tabs, QStringList({QStringLiteral("服务项目"), QStringLiteral("兑换券"), QStringLiteral("精彩活动")}));
    EXPECT_EQ(home->topBar()->sloganLabel()->text(), QStringLiteral("凝聚青年 服务青年"));
    EXPECT_EQ(home->contentState()->params().message, QStringLiteral("当前条件下暂无内容"));
    EXPECT_FALSE(home->districtFilter()->isVisibleTo(home)) << "no city, no district filter";

    // "查看全部" still opens the browser; its back returns home.
    home->viewAllAction()->activate();
    EXPECT_EQ(home->view(), YouthHomePage::View::venues);
    ASSERT_NE(home->venueBrowser(), nullptr);
    EXPECT_EQ(home->browserTitle(), QStringLiteral("全部场所"));
    // No type id means the browser was opened for all venues; a tile would have passed its own
    // type's id.
    EXPECT_FALSE(home->browserTypeId());
    home->closeVenueBrowser();
    EXPECT_EQ(home->view(), YouthHomePage::View::home);

    // A city brings the district filter.
    finish(home->logic()->changeRegion(youthHomeGuangzhou()));
    advance(0);
    EXPECT_TRUE(home->districtFilter()->isVisibleTo(home));
    EXPECT_EQ(home->districtFilter()->params().label, QStringLiteral("全部区县"));
}

TEST_F(YouthHomePageTest, ARegionChangeLocksTabsFiltersAndRefreshAndKeepsThePagerBusy)
{
    signIn();
    addContents(3);
    build();
    chooseTab();
    // The clear action shows only while a filter is set, so a sort is chosen first; otherwise its
    // lock could not be checked below.
    finish(home->logic()->selectSort(QStringLiteral("hot")));
    advance(0);
    ASSERT_TRUE(home->clearFiltersAction()->isVisibleTo(home));
    ASSERT_TRUE(home->topBar()->toolbar().at(3)->isActionEnabled());

    // Set only after the first load and the sort are done, so that the request held back is the
    // one made by the region change.
    youth->faults.insert(QStringLiteral("contents"), YouthService::Fault::hold);
    // Started without waiting: its contents request is held, so awaiting the result here would
    // never get to the checks in between.
    auto changing = start(home->logic()->changeRegion(youthHomeGuangzhou()));
    ASSERT_TRUE(until([&] { return home->logic()->changingRegion(); }));
    for (auto *tab : home->contentTabs()) EXPECT_FALSE(tab->isActionEnabled());
    EXPECT_FALSE(home->sortFilter()->isActionEnabled());
    EXPECT_FALSE(home->venueTypeFilter()->isActionEnabled());
    EXPECT_FALSE(home->clearFiltersAction()->isActionEnabled());
    EXPECT_FALSE(home->topBar()->toolbar().at(3)->isActionEnabled()) << "refresh";
    EXPECT_TRUE(home->topBar()->regionControl()->params().busy);
    EXPECT_TRUE(home->pager()->params().loading);
    // Toolbar positions used in these tests are 0 for follows, 2 for notifications and 3 for
    // refresh.
    EXPECT_TRUE(home->topBar()->toolbar().at(0)->isActionEnabled()) << "follows stay";

    // Clearing the faults affects later requests only; a reply already held stays held until it is
    // released. Releasing it as a 500 takes the failing path, on which the change must still
    // finish and unlock the filters.
    youth->faults.clear();
    for (const auto &held : service->heldReplies()) held->release(fake::Reply::envelope(500, QStringLiteral("失败")));
    ASSERT_TRUE(until([&] { return changing->finished; }));
    advance(0);
    EXPECT_TRUE(home->sortFilter()->isActionEnabled());
}

TEST_F(YouthHomePageTest, AContentAsksForItsVenueAsItsOpenerDecides)
{
    signIn();
    build();
    chooseTab();
    // From a venue detail: the content closes, the venue beneath stays, nothing new opens.
    home->openVenue(5);
    ASSERT_EQ(details.venueIds(), QList<qint64>{5});
    details.venues.last().onOpenContent(7);
    ASSERT_EQ(details.contentIds(), QList<qint64>{7});
    advance(400);
    // The content asks for venue 5, the very one it was opened from. The list of opened venues
    // must stay at one entry, since a second 5 would mean a duplicate detail on top of the first.
    details.contents.last().onOpenVenue(5);
    ASSERT_TRUE(untilAdvancing([&] { return !YouthDetailDouble::isOpen(youth_details::kContentTag); }));
    advance(400);
    EXPECT_TRUE(YouthDetailDouble::isOpen(youth_details::kVenueTag));
    EXPECT_EQ(details.venueIds(), QList<qint64>{5});
    // The venue detail has to be gone before the second half, which needs a content that was
    // opened without a venue beneath it.
    YouthDetailDouble::close(youth_details::kVenueTag);
    advance(400);
    ASSERT_TRUE(untilAdvancing([&] { return !YouthDetailDouble::isOpen(youth_details::kVenueTag); }));

    // From the list (a banner here): the content closes and its venue opens.
    home->openBanner(home->logic()->home()->banners.at(0));
    // The double's list keeps growing: the first 7 came from the venue detail above, the second is
    // the banner's target.
    ASSERT_EQ(details.contentIds(), QList<qint64>({7, 7}));
    advance(400);
    details.contents.last().onOpenVenue(3);
    // Here 5 is left over from the first half and 3 is the newly opened venue, so the wait ends
    // once the content's request has led to a new detail.
    ASSERT_TRUE(untilAdvancing([&] { return details.venueIds() == QList<qint64>({5, 3}); }));
    EXPECT_FALSE(YouthDetailDouble::isOpen(youth_details::kContentTag));
}

TEST_F(YouthHomePageTest, ARegionChangedInTheBrowserLoadsItsFirstPageOnReturn)
{
    signIn();
    addContents(3);
    youth->addContent({{"id", 40}, {"contentType", "service"}, {"title", "广州服务"}, {"cityCode", "4401"}});
    build();
    chooseTab();
    // Without a region the list is not narrowed: the three plain items and the Guangzhou one make
    // four cards.
    ASSERT_EQ(home->cards().size(), 4);
    home->venueTiles()->tiles().at(1)->activate();
    EXPECT_EQ(home->browserTypeId(), std::optional<qint64>(2));
    EXPECT_EQ(home->browserTitle(), QStringLiteral("阅读空间"));
    EXPECT_EQ(home->browserKey(), 1);
    const int loads = hits("contents");
    // Called as the browser would after a region was picked in it. The page drops its list at once
    // but only notes that a reload is due, because the home is not on screen.
    home->handleVenueBrowserRegionChanged(youthHomeGuangzhou());
    EXPECT_TRUE(home->logic()->contents().isEmpty()) << "the old region's list is gone";
    EXPECT_TRUE(home->reloadOnReturn());
    EXPECT_EQ(hits("contents"), loads) << "nothing loads while the browser shows";
    home->closeVenueBrowser();
    // Closing the browser spends the noted reload on exactly one request, which must carry the new
    // city's code and start at page 1.
    ASSERT_TRUE(until([&] { return hits("contents") == loads + 1 && !home->logic()->loadingContents(); }));
    EXPECT_EQ(youth->bodies.value(QStringLiteral("contents")).last().value("regionCode", std::string()), "4401");
    EXPECT_EQ(youth->bodies.value(QStringLiteral("contents")).last().value("page", 0), 1);
    EXPECT_FALSE(home->reloadOnReturn());
    EXPECT_EQ(home->topBar()->regionControl()->params().regionName, QStringLiteral("广州市"));
}

TEST_F(YouthHomePageTest, RightsFromAFlowCloseEveryYouthDialogFirst)
{
    signIn();
    build();
    chooseTab();
    // The dialogs are stacked in the order follows, search, notifications, venue, content, so the
    // content detail that asks for the rights lies on top.
    home->topBar()->toolbar().at(0)->activate(); // follows
    home->showSearch();
    home->showNotifications();
    home->openVenue(3);
    details.venues.last().onOpenContent(9);
    advance(400);
    for (const char *tag : {YouthFollowDialog::kTag, YouthSearchDialog::kTag, YouthNotificationDialog::kTag,
                            youth_details::kVenueTag, youth_details::kContentTag})
        ASSERT_TRUE(YouthDetailDouble::isOpen(tag)) << tag;
    // Rights are asked for from the topmost detail while the four others are still open beneath
    // it.
    details.contents.last().onOpenRights();
    // One after another, each dismissal awaited: the order in which they start closing.
    QStringList closing;
    // The predicate also keeps a log. At each step it notes the tags that are no longer open, each
    // once, and only then looks for the rights dialog, so a dialog that closes in the last step is
    // still noted.
    ASSERT_TRUE(untilAdvancing([&] {
        for (const char *tag : {youth_details::kContentTag, youth_details::kVenueTag, YouthFollowDialog::kTag,
                                YouthSearchDialog::kTag, YouthNotificationDialog::kTag}) {
            const QString name = QString::fromLatin1(tag);
            if (!YouthDetailDouble::isOpen(tag) && !closing.contains(name)) closing.append(name);
        }
        return YouthDetailDouble::isOpen(YouthRightsDialog::kTag);
    }));
    // Details go first, from the top down, then the follow, search and notification dialogs.
    EXPECT_EQ(closing, (QStringList{QString::fromLatin1(youth_details::kContentTag),
                                    QString::fromLatin1(youth_details::kVenueTag),
                                    QString::fromLatin1(YouthFollowDialog::kTag),
                                    QString::fromLatin1(YouthSearchDialog::kTag),
                                    QString::fromLatin1(YouthNotificationDialog::kTag)}));
    for (const char *tag : {YouthFollowDialog::kTag, YouthSearchDialog::kTag, YouthNotificationDialog::kTag,
                            youth_details::kVenueTag, youth_details::kContentTag})
        EXPECT_FALSE(YouthDetailDouble::isOpen(tag)) << tag;
}

TEST_F(YouthHomePageTest, TheUnreadDotReloadsWhenTheNotificationsClose)
{
    signIn();
    youth->addNotification(1, QStringLiteral("新消息"));
    build();
    chooseTab();
    ASSERT_TRUE(until([&] { return home->logic()->hasUnread(); }));
    EXPECT_TRUE(home->topBar()->toolbar().at(2)->params().showDot);
    home->topBar()->toolbar().at(2)->activate();
    auto *content = dialogContent<YouthNotificationContent>(QString::fromLatin1(YouthNotificationDialog::kTag));
    // The content is looked up again on each turn, because the dialog may not have built it at the
    // first look.
    ASSERT_TRUE(until([&] {
        content = dialogContent<YouthNotificationContent>(QString::fromLatin1(YouthNotificationDialog::kTag));
        return content && !content->loading();
    }));
    // Counted after the dialog has finished loading, so that its own request for the list is not
    // mistaken for the reload on closing.
    const int before = hits("notifications");
    DialogLayer::find(QString::fromLatin1(YouthNotificationDialog::kTag)).close();
    ASSERT_TRUE(until([&] { return hits("notifications") > before; })) << "the unread state is asked again";
}

TEST_F(YouthHomePageTest, TheRegionControlChangesTheRegionAndJumpsToTheTop)
{
    signIn();
    addContents(12);
    youth->addContent({{"id", 50}, {"contentType", "service"}, {"title", "广州服务"}, {"cityCode", "4401"}});
    // The window is kept low so that the page overflows. A scroll bar limits its value to its
    // range, so on a page that fits, the 300 set below would stay 0 and the jump to the top would
    // prove nothing.
    window->resize(1200, 600);
    build();
    chooseTab();
    home->homeScroll()->verticalScrollBar()->setValue(300);
    home->topBar()->regionControl()->activate();
    YouthRegionContent *region = nullptr;
    ASSERT_TRUE(untilAdvancing([&] {
        region = dialogContent<YouthRegionContent>(QString::fromLatin1(YouthRegionDialog::kTag));
        return region != nullptr;
    }));
    EXPECT_EQ(hits("regions"), 1);
    region->activate(region->provinceList(), 2);
    region->activate(region->cityList(), 0);
    // The changing flag is also false before the change begins, so the wait asks for the new
    // region name as well.
    ASSERT_TRUE(untilAdvancing([&] {
        return !home->logic()->changingRegion() && home->logic()->regionName() == QStringLiteral("广州市");
    }));
    EXPECT_EQ(home->homeScroll()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(youth->bodies.value(QStringLiteral("contents")).last().value("regionCode", std::string()), "4401");
    // Of the 13 contents only the one with city code 4401 remains.
    EXPECT_EQ(home->cards().size(), 1);
    EXPECT_EQ(home->topBar()->regionControl()->params().regionName, QStringLiteral("广州市"));
}

// A first load overtaken by a region change keeps its home (banners, venue types, tab
// names); one whose home failed says so with a reload, and "刷新" then brings the home
// without opening the venue browser.
TEST_F(YouthHomePageTest, AnOvertakenFirstLoadShowsItsHomeOrItsFailure)
{
    signIn();
    addContents(3);
    build();
    youth->faults.insert(QStringLiteral("home"), YouthService::Fault::hold);
    // Fired directly because chooseTab() waits for the load to end, and this home reply is being
    // held.
    eventBus.fire(MainPageTabSwitchEvent(5));
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // Lifted before the region change so that its own requests are answered; the first home reply
    // stays held and arrives late.
    youth->faults.clear();
    // The result is an optional flag, and an empty one counts as failure.
    ASSERT_TRUE(finish(home->logic()->changeRegion(youthHomeGuangzhou())).value.value_or(false));
    service->heldReplies().at(0)->release(fake::Reply::envelope(200, "ok", youth->home));
    ASSERT_TRUE(until([&] { return !home->logic()->initializing(); }));
    advance(0);
    EXPECT_EQ(home->body(), YouthHomePage::Body::content);
    EXPECT_NE(home->carousel(), nullptr);
    EXPECT_EQ(home->venueTiles()->tiles().size(), 2);
    EXPECT_EQ(home->contentTabs().size(), 3);

    // A new page (build() replaces the old one).
    youth->faults.insert(QStringLiteral("home"), YouthService::Fault::hold);
    // The first half ended in Guangzhou, so the city is cleared for the second page to start
    // without one too.
    YouthHomeSession::instance().selectCity(std::nullopt);
    build();
    eventBus.fire(MainPageTabSwitchEvent(5));
    // Released replies stay in the list, so the second held one makes the size 2 and sits at index
    // 1.
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 2; }));
    youth->faults.clear();
    ASSERT_TRUE(finish(home->logic()->changeRegion(youthHomeGuangzhou())).value.value_or(false));
    service->heldReplies().at(1)->release(fake::Reply::envelope(500, QStringLiteral("服务繁忙")));
    ASSERT_TRUE(until([&] { return !home->logic()->initializing(); }));
    advance(0);
    EXPECT_EQ(home->body(), YouthHomePage::Body::error);
    EXPECT_EQ(home->bodyState()->params().message, QStringLiteral("服务繁忙"));
    EXPECT_EQ(home->bodyState()->params().actionLabel, QStringLiteral("重新加载"));

    // The venue browser asked for while there is no home stays closed when "刷新" brings one.
    home->openVenues(std::nullopt, std::nullopt);
    home->topBar()->toolbar().at(3)->activate();
    ASSERT_TRUE(until([&] { return home->logic()->home().has_value() && !home->logic()->loadingContents(); }));
    advance(0);
    EXPECT_EQ(home->body(), YouthHomePage::Body::content);
    EXPECT_EQ(home->view(), YouthHomePage::View::home);
    EXPECT_EQ(home->venueBrowser(), nullptr);
}
