// "消息通知" against the fake service: the unread count, the optimistic mark-read and
// its rollback, the filter, where each route leads, "全部已读", double clicks, logout,
// and the lenient integer reader the routes use.

#include "youth/youth_fixture.h"
#include "youth_detail_double.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_pager.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/notifications/youth_notification_dialog.h"
#include "pages/youth/notifications/youth_notification_route.h"
#include "utils/lenient_int.h"

using youthtest::YouthDetailDouble;
using youthtest::YouthFixture;
using Json = fake::YouthService::Json;
using YouthService = fake::YouthService;

namespace {

// Runs the notifications dialog against the fake service and checks rows, unread count, requests
// and the place a notice leads to. The fixture opens the dialog with counting callbacks, while
// YouthDetailDouble takes the place of the detail dialogs and records which ids were asked for. A
// test adds its notices, opens the dialog, may set faults, then clicks and compares the screen,
// the counters and the service's own state. The integer reader and the route choice are checked
// separately on plain values.
class YouthNotificationTest : public YouthFixture {
protected:
    // The content is null if the dialog is not found. The wait for the first load does not report
    // a timeout, so a test that depends on the rows has to check them itself.
    YouthNotificationContent *open()
    {
        YouthNotificationDialog dialog;
        dialog.onUnreadChanged = [this] { ++unreadCalls; };
        dialog.onOpenRights = [this] { ++rightsCalls; };
        handle = dialog.show();
        advance(300);
        auto *content = dialogContent<YouthNotificationContent>(QString::fromLatin1(YouthNotificationDialog::kTag));
        if (content) until([content] { return !content->loading(); });
        return content;
    }
    void addVenueNotice(qint64 id, const QString &title, const Json &venueId, bool read = false)
    {
        youth->addNotification(id, title, read);
        // routeParamsJson is JSON text inside the JSON reply, hence dump(). venueId is taken as
        // Json so that the number 12 and the text "12" stay different.
        youth->notificationExtras.insert(
            id, Json{{"routeName", "youth_home_venue_detail"}, {"routeParamsJson", Json{{"venueId", venueId}}.dump()}});
    }
    int hits(const char *route) const { return youth->hits.value(QString::fromLatin1(route)); }
    static bool dialogOpen() { return DialogLayer::find(QString::fromLatin1(YouthNotificationDialog::kTag)).isOpen(); }

    YouthDetailDouble details;
    DialogHandle handle;
    // Loads raise this too, so tests take a baseline after open() and compare the difference.
    int unreadCalls = 0;
    int rightsCalls = 0;
};

YouthNotificationEntity youthNoticeWithRoute(const QString &routeName, const core::Json &params)
{
    YouthNotificationEntity notice;
    notice.id = 1;
    notice.routeName = routeName;
    notice.routeParams = params;
    return notice;
}

} // namespace

TEST(YouthLenientIntTest, ReadsIntegersNumbersAndIntegerTextOnly)
{
    // Numbers are cut toward zero, so -12.9 gives -12 and not -13, while text must hold a whole
    // integer: "12.5" is refused although 12.9 as a number is not. 1e30 lies beyond the 64-bit
    // range and has no result. The optional keeps a refusal apart from a real 0.
    const struct {
        const char *name;
        core::Json value;
        std::optional<qint64> expected;
    } cases[] = {
        {"integer", core::Json(12), 12},
        {"negative integer", core::Json(-3), -3},
        {"fraction cut toward zero", core::Json(12.9), 12},
        {"negative fraction cut toward zero", core::Json(-12.9), -12},
        {"integer text", core::Json("12"), 12},
        {"integer text with spaces", core::Json(" 12 "), 12},
        {"fraction text", core::Json("12.5"), std::nullopt},
        {"letters", core::Json("abc"), std::nullopt},
        {"empty text", core::Json(""), std::nullopt},
        {"null", core::Json(nullptr), std::nullopt},
        {"flag", core::Json(true), std::nullopt},
        {"huge number", core::Json(1e30), std::nullopt},
        {"object", core::Json::object(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lenientInt(c.value), c.expected);
    }
}

TEST(YouthNotificationRouteTest, RouteNamesAndIdsPickTheDestination)
{
    using D = YouthNotificationDestination;
    // An id has to stand under the key that belongs to its route and be above zero after the
    // lenient reading: 7.6 becomes 7 and "9" becomes 9, but 0, -4, "abc" or a contentId on the
    // venue route lead home without an id. An unknown route name leads home even with a usable
    // venueId.
    const struct {
        const char *routeName;
        core::Json params;
        YouthNotificationRoute expected;
    } cases[] = {
        {"youth_home_right_detail", {{"rightId", 5}}, {D::right, 5}},
        {"youth_home_registration_detail", {{"registrationId", "9"}}, {D::registration, 9}},
        {"youth_home_content_detail", {{"contentId", 7.6}}, {D::content, 7}},
        {"youth_home_venue_detail", {{"venueId", "12"}}, {D::venue, 12}},
        {"youth_home_venue_detail", {{"venueId", 0}}, {D::home, std::nullopt}},
        {"youth_home_venue_detail", {{"venueId", "abc"}}, {D::home, std::nullopt}},
        {"youth_home_venue_detail", {{"venueId", -4}}, {D::home, std::nullopt}},
        {"youth_home_venue_detail", {{"contentId", 3}}, {D::home, std::nullopt}},
        {"youth_home_venue_detail", core::Json::object(), {D::home, std::nullopt}},
        {"youth_home_message_center", {{"venueId", 12}}, {D::home, std::nullopt}},
        {"", core::Json::object(), {D::home, std::nullopt}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.routeName) + " " + c.params.dump());
        EXPECT_EQ(YouthNotificationRoute::resolve(youthNoticeWithRoute(QString::fromLatin1(c.routeName), c.params)),
                  c.expected);
    }
}

TEST_F(YouthNotificationTest, WithoutTheServiceCountTheUnreadRowsOfThePageCount)
{
    signIn();
    youth->notificationUnreadCount = false;
    // Every third notice is read, 3, 6 and 9, which leaves seven unread: 1, 2, 4, 5, 7, 8 and 10.
    // Notice 10 falls on the second page.
    for (int i = 1; i <= 10; ++i) youth->addNotification(i, QStringLiteral("通知%1").arg(i), i % 3 == 0);
    YouthNotificationContent *content = open();
    ASSERT_NE(content, nullptr);
    // Page 1 holds 1..8, of which 3 and 6 are read: six unread on this page (the
    // service's whole list has seven).
    EXPECT_EQ(content->items().size(), 8);
    EXPECT_EQ(content->unreadCount(), 6);
    EXPECT_EQ(content->rows().at(2)->isUnread(), false);
    EXPECT_EQ(content->rows().at(0)->accessibleLabel(), QStringLiteral("未读通知：通知1"));
    EXPECT_EQ(content->rows().at(2)->accessibleLabel(), QStringLiteral("已读通知：通知3"));
    EXPECT_EQ(unreadCalls, 1) << "after the load";
    // With the filter on the total of unread rows counts.
    content->filterAction()->activate();
    ASSERT_TRUE(until([&] { return !content->loading(); }));
    EXPECT_TRUE(content->unreadOnly());
    // The filtered list holds nothing but unread notices, so its total is the exact count, 7,
    // where the unfiltered page could only see 6.
    EXPECT_EQ(content->total(), 7);
    EXPECT_EQ(content->unreadCount(), 7);
    // The defaults differ from what is expected, so a field missing from the request fails the
    // check.
    EXPECT_EQ(youth->bodies.value(QStringLiteral("notifications")).last().value("unreadOnly", false), true);
    EXPECT_EQ(youth->bodies.value(QStringLiteral("notifications")).last().value("pageSize", 0), 8);
}

TEST_F(YouthNotificationTest, AClickShowsTheRowReadAtOnceAndARefusalTurnsItBackButTheVenueOpens)
{
    signIn();
    addVenueNotice(1, QStringLiteral("活动提醒"), 12);
    addVenueNotice(2, QStringLiteral("场所公告"), 13);
    YouthNotificationContent *content = open();
    ASSERT_EQ(content->unreadCount(), 2);
    const int loadsBefore = unreadCalls;

    youth->faults.insert(QStringLiteral("read"), YouthService::Fault::refusal);
    youth->refusalMessage = QStringLiteral("通知不存在");
    content->rows().at(0)->activate();
    // Read on screen before the service answers.
    EXPECT_FALSE(content->rows().at(0)->isUnread());
    EXPECT_EQ(content->unreadCount(), 1);
    EXPECT_TRUE(content->isOpening(1));
    EXPECT_FALSE(content->rows().at(0)->isActionEnabled()) << "disabled while being opened";
    ASSERT_TRUE(until([&] { return toast() == QStringLiteral("通知不存在"); }));
    EXPECT_TRUE(content->rows().at(0)->isUnread()) << "unread again after the refusal";
    EXPECT_EQ(content->unreadCount(), 2);
    ASSERT_TRUE(until([&] { return details.venueIds() == QList<qint64>{12}; })) << "the venue opens all the same";
    EXPECT_EQ(unreadCalls, loadsBefore) << "no mark-read went through";

    // Accepted: read for good, and the opener hears of it.
    youth->faults.clear();
    YouthDetailDouble::close(youth_details::kVenueTag);
    advance(400);
    // The second click waits until the first opening is over, which here follows the closing of
    // its venue.
    ASSERT_TRUE(until([&] { return !content->isOpening(1); }));
    content->rows().at(1)->activate();
    ASSERT_TRUE(until([&] { return details.venueIds() == QList<qint64>({12, 13}); }));
    EXPECT_TRUE(until([&] { return unreadCalls == loadsBefore + 1; }));
    // Notice 1 was refused and stays unread on the service; only notice 2 was marked.
    EXPECT_EQ(youth->unreadCount(), 1);
    EXPECT_FALSE(content->rows().at(1)->isUnread());
}

TEST_F(YouthNotificationTest, WithTheFilterOnTheOpenedRowGoesAwayAndThePageReloads)
{
    signIn();
    addVenueNotice(1, QStringLiteral("一"), 21);
    addVenueNotice(2, QStringLiteral("二"), 22);
    addVenueNotice(3, QStringLiteral("三"), 23, true);
    YouthNotificationContent *content = open();
    content->toggleUnreadOnly();
    // The size is part of the condition because loading() alone could be false before the filtered
    // rows are in place.
    ASSERT_TRUE(until([&] { return !content->loading() && content->items().size() == 2; }));
    const int loads = hits("notifications");
    content->rows().at(0)->activate();
    ASSERT_TRUE(until([&] { return YouthDetailDouble::isOpen(youth_details::kVenueTag); }));
    EXPECT_EQ(content->items().size(), 2) << "the row stays while its destination is open";
    YouthDetailDouble::close(youth_details::kVenueTag);
    advance(400);
    ASSERT_TRUE(until([&] { return hits("notifications") == loads + 1 && !content->loading(); }));
    ASSERT_EQ(content->items().size(), 1);
    EXPECT_EQ(content->items().at(0).id, 2);
}

TEST_F(YouthNotificationTest, UnusableRoutesCloseTheDialogAndTextIdsOpenTheirVenue)
{
    signIn();
    const struct {
        const char *name;
        Json extras;
        bool opensVenue12;
    } cases[] = {
        {"venue id as text", {{"routeName", "youth_home_venue_detail"}, {"routeParamsJson", R"({"venueId":"12"})"}}, true},
        {"venue id 0", {{"routeName", "youth_home_venue_detail"}, {"routeParamsJson", R"({"venueId":0})"}}, false},
        {"venue id letters", {{"routeName", "youth_home_venue_detail"}, {"routeParamsJson", R"({"venueId":"abc"})"}}, false},
        {"unknown route", {{"routeName", "youth_home_elsewhere"}, {"routeParamsJson", R"({"venueId":12})"}}, false},
    };
    // Each case adds a new notice and the earlier ones stay on the service, so the row is found by
    // id below rather than taken as the first.
    qint64 id = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        youth->addNotification(id, QString::fromLatin1(c.name), true);
        youth->notificationExtras.insert(id, c.extras);
        details.venues.clear();
        YouthNotificationContent *content = open();
        ASSERT_NE(content, nullptr);
        int index = -1;
        for (int i = 0; i < content->items().size(); ++i)
            if (content->items()[i].id == id) index = i;
        ASSERT_GE(index, 0);
        content->rows().at(index)->activate();
        if (c.opensVenue12) {
            ASSERT_TRUE(until([&] { return details.venueIds() == QList<qint64>{12}; }));
            EXPECT_TRUE(dialogOpen()) << "the notifications stay beneath";
            YouthDetailDouble::close(youth_details::kVenueTag);
            advance(400);
            handle.close();
        } else {
            EXPECT_TRUE(until([&] { return !dialogOpen(); }));
            EXPECT_TRUE(details.venueIds().isEmpty());
        }
        advance(400);
        // Both branches must end with the dialog closed, by hand or by the content itself, because
        // the next open() overwrites the handle and looks the content up by the same tag.
        ASSERT_TRUE(until([&] { return handle.isClosed(); }));
    }
}

TEST_F(YouthNotificationTest, ReadAllIsOffAtZeroAndEmptiesTheUnreadListOnSuccess)
{
    signIn();
    youth->addNotification(1, QStringLiteral("已读"), true);
    YouthNotificationContent *content = open();
    EXPECT_EQ(content->unreadCount(), 0);
    EXPECT_FALSE(content->readAllAction()->isActionEnabled());
    // The dialog is closed and opened again so that a fresh load picks up the two notices added
    // below.
    handle.close();
    advance(400);
    ASSERT_TRUE(until([&] { return handle.isClosed(); }));

    youth->addNotification(2, QStringLiteral("未读一"));
    youth->addNotification(3, QStringLiteral("未读二"));
    content = open();
    content->toggleUnreadOnly();
    ASSERT_TRUE(until([&] { return !content->loading() && content->items().size() == 2; }));
    ASSERT_TRUE(content->readAllAction()->isActionEnabled());
    // Taken after the filter's reload, so the failed attempt must add nothing and the successful
    // one exactly one.
    const int calls = unreadCalls;
    youth->faults.insert(QStringLiteral("readAll"), YouthService::Fault::badGateway);
    content->readAllAction()->activate();
    // While the request runs, the filter, the rows and the pager are all held back, so the list
    // cannot change under it.
    EXPECT_TRUE(content->markingAll());
    EXPECT_FALSE(content->filterAction()->isActionEnabled());
    EXPECT_FALSE(content->rows().at(0)->isActionEnabled());
    EXPECT_TRUE(content->pager()->params().loading);
    ASSERT_TRUE(until([&] { return !content->markingAll(); }));
    EXPECT_EQ(content->items().size(), 2) << "a failed read-all changes nothing";
    EXPECT_EQ(unreadCalls, calls);

    youth->faults.clear();
    content->readAllAction()->activate();
    ASSERT_TRUE(until([&] { return !content->markingAll(); }));
    // The failure's toast goes first.
    EXPECT_TRUE(testenv::waitUntil([&] {
        // Time moves inside the polled condition, 100 at a time, so the first toast can run out
        // and the next one appear.
        advance(100);
        return toast() == QStringLiteral("已全部标记为已读");
    }));
    EXPECT_TRUE(content->items().isEmpty());
    EXPECT_EQ(content->unreadCount(), 0);
    EXPECT_EQ(content->stateView()->params().message, QStringLiteral("没有未读消息"));
    EXPECT_EQ(unreadCalls, calls + 1);
    EXPECT_EQ(youth->unreadCount(), 0);
}

TEST_F(YouthNotificationTest, ADoubleClickOpensOnceAndALogoutResetsEverything)
{
    signIn();
    addVenueNotice(1, QStringLiteral("一"), 31);
    YouthNotificationContent *content = open();
    YouthNotificationRow *row = content->rows().at(0);
    row->activate();
    // Calling open() directly passes by the disabled row, so the content's own guard against a
    // second opening is what gets tested.
    content->open(content->items().at(0), 0);
    content->open(content->items().at(0), 0);
    ASSERT_TRUE(until([&] { return YouthDetailDouble::isOpen(youth_details::kVenueTag); }));
    advance(500);
    EXPECT_EQ(details.venueIds(), QList<qint64>{31});
    EXPECT_EQ(hits("read"), 1);
    YouthDetailDouble::close(youth_details::kVenueTag);
    advance(400);
    ASSERT_TRUE(until([&] { return !content->isOpening(1); }));

    const int calls = unreadCalls;
    // The account is emptied before the event goes out, so a listener that looks at it finds
    // nobody signed in.
    finishVoid(account->clear());
    eventBus.fire(LogoutSuccessEvent{});
    advance(0);
    EXPECT_EQ(unreadCalls, calls + 1);
    EXPECT_TRUE(content->loginRequired());
    EXPECT_TRUE(content->items().isEmpty());
    EXPECT_EQ(content->unreadCount(), 0);
    EXPECT_EQ(content->page(), 1);
    EXPECT_EQ(content->total(), 0);
    EXPECT_EQ(content->stateView()->params().message, QStringLiteral("登录后可查看青年之家消息"));
    EXPECT_EQ(content->stateView()->params().actionLabel, QStringLiteral("去登录"));
}

TEST_F(YouthNotificationTest, LoggedOutTheLoginOpensAboveTheDialogAndTheListFollowsIt)
{
    youth->addNotification(1, QStringLiteral("欢迎"));
    // Shown from a temporary, without the counting callbacks; the dialog stays up after the object
    // that showed it is gone.
    YouthNotificationDialog{}.show();
    const QString loginTag = QString::fromLatin1(youth_login_tags::kNotification);
    ASSERT_TRUE(until([&] { return DialogLayer::find(loginTag).isOpen(); }));
    QStringList stack;
    for (const DialogHandle &shown : DialogLayer::dialogs()) stack.append(shown.tag());
    EXPECT_GT(stack.indexOf(loginTag), stack.indexOf(QString::fromLatin1(YouthNotificationDialog::kTag)))
        << "the login lies above the notifications: " << stack.join(QLatin1Char(' ')).toStdString();
    // Signing in comes before the login closes, so the account is there when the notifications
    // continue.
    signIn();
    DialogLayer::find(loginTag).close();
    // Declared outside the lambda because it is looked up afresh on each poll and used again after
    // the wait.
    YouthNotificationContent *content = nullptr;
    ASSERT_TRUE(until([&] {
        advance(50);
        content = dialogContent<YouthNotificationContent>(QString::fromLatin1(YouthNotificationDialog::kTag));
        return content && !content->loading() && content->items().size() == 1;
    }));
    EXPECT_FALSE(content->loginRequired());
}
