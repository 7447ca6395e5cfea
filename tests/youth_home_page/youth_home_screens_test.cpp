// Pictures of the youth home and its search, notification and follow dialogs in both
// appearances, written to build/shots/ to be looked at.

#include "youth/youth_fixture.h"
#include "youth_notifications/youth_detail_double.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/notifications/youth_notification_dialog.h"
#include "pages/youth/region/youth_home_session.h"
#include "pages/youth/search/youth_search_dialog.h"
#include "pages/youth/search/youth_search_merge.h"
#include "pages/youth/venues/youth_follow_dialog.h"
#include "pages/youth/youth_home_logic.h"
#include "pages/youth/youth_home_page.h"
#include "widget/app_jump_util.h"
#include "widget/centered_single_line_text_field.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

using youthtest::YouthDetailDouble;
using youthtest::YouthFixture;
using Json = fake::YouthService::Json;
using YouthService = fake::YouthService;

namespace {

// Walks the page and its dialogs through their states and saves a picture of each, with
// expectations at a few points to confirm that the intended state was reached. Each test runs one
// light and one dark pass, and the suffix in the file name keeps them from overwriting each other.
// Both passes share one fixture, so a pass ends by showing an empty widget and replacing the
// service and the account before the next signs in. The selected city, the stored recent searches
// and the dark setting could reach beyond a test and are reset around it.
class YouthHomeScreensTest : public YouthFixture {
protected:
    void SetUp() override
    {
        YouthFixture::SetUp();
        YouthHomeSession::instance().selectCity(std::nullopt);
        // Recent searches are kept in storage, so old keywords would otherwise turn up in the
        // first picture of the empty search. The removal is awaited before the test starts.
        testenv::await(HiveUtil().remove(QString::fromLatin1(youth_recent_searches::kKey)));
    }
    void TearDown() override
    {
        YouthHomeSession::instance().selectCity(std::nullopt);
        // The dark pass runs last, so without this the tests that follow would start out dark.
        setDark(false);
        YouthFixture::TearDown();
    }
    void fillService()
    {
        const char *kinds[] = {"service", "voucher", "activity"};
        // Twelve items are more than the ten cards a first load shows. Odd ids are had for points
        // and even ones are free: id 3 carries 60 points, while id 4 is free although its value is
        // 80.
        for (int i = 1; i <= 12; ++i)
            youth->addContent({{"id", i},
                               {"contentType", "service"},
                               {"title", "青年服务项目第" + std::to_string(i) + "期：职业规划与简历诊断"},
                               {"venueName", "青年之家·天河驿站"},
                               {"acquisitionType", i % 2 ? "points" : "free"},
                               {"pointsValue", 20 * i},
                               {"availabilityStatus", "available"}});
        (void)kinds;
        Json types = Json::array();
        const char *names[] = {"运动场馆", "阅读空间", "创业服务", "心理咨询", "志愿服务", "文化展览", "技能培训"};
        for (int i = 0; i < 7; ++i)
            types.push_back({{"id", i + 1},
                             {"typeName", names[i]},
                             {"appIconSvg",
                              R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20"><circle cx="10" cy="10" r="7" fill="#333"/></svg>)"}});
        // Replaces the venue types of the fake's home reply, so it has to happen before the page
        // loads.
        youth->home["venueTypes"] = types;
        for (int i = 1; i <= 8; ++i) {
            // The last argument is false for ids 1 to 3 and true for 4 to 8, which puts two kinds
            // of entry in one list.
            youth->addNotification(i, QStringLiteral("活动报名结果通知 %1").arg(i), i > 3);
            // The day is i % 9 + 1, giving 02 for the first notice and 09 for the eighth. It stays
            // a single digit, as the fixed leading zero requires.
            youth->notificationExtras.insert(
                i, Json{{"content", "你报名的“青年读书会”已通过审核，请按时到场签到。"}, {"createdAt", "2026-03-0" + std::to_string(i % 9 + 1) + "T10:30:00"}});
        }
        for (int i = 1; i <= 3; ++i) {
            youth->addVenue({{"id", i},
                             {"venueName", "青年之家·驿站" + std::to_string(i)},
                             {"operatorName", "团市委"},
                             {"address", "天河路 " + std::to_string(100 + i) + " 号"},
                             {"businessStatus", "open"},
                             {"followed", true}});
            // The follow is recorded with the service as well as in the venue's own field; the
            // same three ids are unfollowed later for the empty list.
            youth->setFollowed(i, true);
        }
    }
    YouthHomePage *buildHome(int width = 1200)
    {
        // Sized before the page is shown, so that it is laid out at the wanted width from the
        // start.
        window->resize(width, 820);
        auto *home = new YouthHomePage;
        showPage(home);
        return home;
    }
    void loadHome(YouthHomePage *home)
    {
        eventBus.fire(MainPageTabSwitchEvent(5));
        until([&] { return !home->logic()->initializing() && !home->logic()->loadingContents(); });
    }
    // Shows a dialog and waits until its content exists and has stopped loading, so that a picture
    // does not catch a half-filled list. W must offer loading(). The content is looked up anew at
    // each turn, since it may not be there right after show().
    template<typename W>
    W *openDialog(const char *tag, const std::function<void()> &show)
    {
        show();
        advance(300);
        W *content = nullptr;
        until([&] {
            content = dialogContent<W>(QString::fromLatin1(tag));
            return content && !content->loading();
        });
        return content;
    }
    void closeAll()
    {
        for (const DialogHandle &handle : DialogLayer::dialogs()) handle.close();
        // Dialogs fade out, so time has to pass before the next one is opened or pictured.
        advance(400);
    }
    static QString suffix(bool dark) { return dark ? QStringLiteral("_dark") : QStringLiteral("_light"); }

    YouthDetailDouble details;
};

} // namespace

TEST_F(YouthHomeScreensTest, HomePageStates)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        setDark(dark);
        signIn();
        fillService();
        YouthHomePage *home = buildHome();
        shoot(QStringLiteral("youth_home_not_loaded") + suffix(dark));
        youth->faults.insert(QStringLiteral("home"), YouthService::Fault::refusal);
        youth->refusalMessage = QStringLiteral("服务暂时不可用");
        // Fired by hand, because the loading state must be seen before the refused reply ends it.
        eventBus.fire(MainPageTabSwitchEvent(5));
        advance(0);
        EXPECT_EQ(home->body(), YouthHomePage::Body::loading);
        // Grabbed on the spot, ahead of the wait below that lets the load fail.
        window->grab().toImage().save(QStringLiteral(SORV_SHOTS_DIR) + QStringLiteral("/youth_home_loading") + suffix(dark)
                                      + QStringLiteral(".png"));
        until([&] { return !home->logic()->initializing(); });
        EXPECT_EQ(home->body(), YouthHomePage::Body::error);
        shoot(QStringLiteral("youth_home_error") + suffix(dark));
        // The refusal is lifted before the retry; otherwise the error's action would only bring
        // the same error back.
        youth->faults.clear();
        home->bodyState()->params().onAction();
        until([&] { return !home->logic()->initializing() && !home->logic()->loadingContents(); });
        // Ten of the twelve services, the first page.
        EXPECT_EQ(home->cards().size(), 10);
        shoot(QStringLiteral("youth_home_full") + suffix(dark));
        home->homeScroll()->verticalScrollBar()->setValue(700);
        shoot(QStringLiteral("youth_home_full_cards") + suffix(dark));

        finish(home->logic()->selectSort(QStringLiteral("latest")));
        // The seeded contents are all services, so choosing activities leaves the list empty while
        // the filters are set.
        finish(home->logic()->selectContentType(QStringLiteral("activity")));
        advance(0);
        EXPECT_TRUE(home->contentState()->isVisibleTo(home));
        advance(100);
        // The maximum is read after time has passed for the layout, since the emptied list makes
        // the page shorter.
        home->homeScroll()->verticalScrollBar()->setValue(home->homeScroll()->verticalScrollBar()->maximum());
        shoot(QStringLiteral("youth_home_empty_filtered") + suffix(dark));

        home->viewAllAction()->activate();
        until([&] { return home->venueBrowser() != nullptr; });
        advance(600);
        shoot(QStringLiteral("youth_home_browser") + suffix(dark));
        // The browser takes the place of the home, so it is closed before the header pictures.
        home->closeVenueBrowser();

        // One width below and one above the usual 1200, to show how the header adapts.
        for (const int width : {900, 1300}) {
            window->resize(width, 820);
            advance(100);
            shoot(QStringLiteral("youth_home_header_%1").arg(width) + suffix(dark));
        }
        window->resize(1200, 820);
        // The page is replaced first, so that it is no longer on show when its service goes.
        showPage(new QWidget);
        // Reset before the new one is made: a plain assignment would construct the new service
        // while the old one still existed on the same server.
        youth.reset();
        youth = std::make_unique<fake::YouthService>(*service, HttpSettings::signingSecret());
        finishVoid(account->clear());
        account.reset();
    }
}

TEST_F(YouthHomeScreensTest, SearchNotificationAndFollowDialogs)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        setDark(dark);
        signIn();
        fillService();
        // Keyword and page are ignored, so the three searches below get the same reply. The
        // service total of 12 is larger than the two services listed.
        youth->searchPages = [](const QString &, int) {
            Json venues = Json::array({{{"id", 1}, {"venueName", "青年之家·天河驿站"}, {"address", "天河路 101 号"}, {"businessStatus", "open"}}});
            Json services = Json::array({{{"id", 2}, {"contentType", "service"}, {"title", "简历诊断"}, {"pointsValue", 20}, {"acquisitionType", "points"}},
                                         {{"id", 3}, {"contentType", "service"}, {"title", "职业规划一对一"}}});
            // No venue total in the reply: the heading counts the venue listed.
            return Json{{"hasMore", true}, {"serviceTotal", 12}, {"venues", venues}, {"services", services}};
        };
        buildHome();

        YouthSearchDialog search;
        search.show();
        advance(300);
        auto *searchContent = dialogContent<YouthSearchContent>(QString::fromLatin1(YouthSearchDialog::kTag));
        ASSERT_NE(searchContent, nullptr);
        shoot(QStringLiteral("youth_search_empty") + suffix(dark));
        // Each search is awaited before the next. The last one gives the result picture, and all
        // three supply keywords for the recent list.
        for (const QString &keyword : {QStringLiteral("读书会"), QStringLiteral("篮球"), QStringLiteral("青年")}) {
            searchContent->field()->lineEdit()->setText(keyword);
            searchContent->search(keyword);
            until([&] { return !searchContent->searching(); });
        }
        EXPECT_EQ(searchContent->groupHeadings().value(0), QStringLiteral("场所 · 1"));
        shoot(QStringLiteral("youth_search_result") + suffix(dark));
        // Clearing leaves the results and returns to the state before a search, now with keywords
        // to show.
        searchContent->clear();
        advance(0);
        shoot(QStringLiteral("youth_search_recent") + suffix(dark));
        closeAll();

        openDialog<YouthNotificationContent>(YouthNotificationDialog::kTag, [] { YouthNotificationDialog{}.show(); });
        shoot(QStringLiteral("youth_notifications_list") + suffix(dark));
        closeAll();
        openDialog<YouthFollowContent>(YouthFollowDialog::kTag, [] { YouthFollowDialog{}.show(); });
        shoot(QStringLiteral("youth_follows_list") + suffix(dark));
        closeAll();

        auto *notices = openDialog<YouthNotificationContent>(YouthNotificationDialog::kTag, [] { YouthNotificationDialog{}.show(); });
        // Filtered to unread first, so that marking everything as read empties the list on screen.
        notices->toggleUnreadOnly();
        until([&] { return !notices->loading(); });
        notices->readAllAction()->activate();
        until([&] { return !notices->markingAll(); });
        advance(3000);
        shoot(QStringLiteral("youth_notifications_empty") + suffix(dark));
        closeAll();
        // Done before the dialog opens, since it loads its list on opening.
        for (int i = 1; i <= 3; ++i) youth->setFollowed(i, false);
        openDialog<YouthFollowContent>(YouthFollowDialog::kTag, [] { YouthFollowDialog{}.show(); });
        shoot(QStringLiteral("youth_follows_empty") + suffix(dark));
        closeAll();

        // Logged out, the login declined: the prompts.
        finishVoid(account->clear());
        eventBus.fire(LogoutSuccessEvent{});
        // Pairs each dialog with the tag of the login dialog it raises when nobody is signed in.
        for (const auto &[tag, login] : {std::pair{YouthNotificationDialog::kTag, youth_login_tags::kNotification},
                                         std::pair{YouthFollowDialog::kTag, youth_login_tags::kFollow}}) {
            // The tags are C strings; wrapping them compares their text and not their addresses.
            if (QLatin1String(tag) == QLatin1String(YouthNotificationDialog::kTag)) YouthNotificationDialog{}.show();
            else YouthFollowDialog{}.show();
            ASSERT_TRUE(until([&] { return DialogLayer::find(QString::fromLatin1(login)).isOpen(); }));
            // Closing the login dialog declines it, which leaves the dialog beneath showing its
            // login prompt for the picture.
            DialogLayer::find(QString::fromLatin1(login)).close();
            advance(400);
            shoot(QStringLiteral("%1_login").arg(QString::fromLatin1(tag)) + suffix(dark));
            closeAll();
        }
        closeAll();
        showPage(new QWidget);
        // Same order as at the end of the other test's pass; the account was already cleared for
        // the logged-out pictures, so here it is only dropped.
        youth.reset();
        youth = std::make_unique<fake::YouthService>(*service, HttpSettings::signingSecret());
        account.reset();
    }
}
