// Buying a points promotion on the fake service: the pending record written before the
// request and removed only once the result is known, the same body resent after a lost
// reply (the service charges once per request number), refusals, overlapping clicks, an
// account change while the record is written, a damaged record, the minutes left, the
// dialog's states and its screens: build/shots/circle_promotion_{loading,offer,pending,
// active_other}_{light,dark}.png.

#include "circle/circle_fixture.h"

#include "data/account/account.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/circle/promotion/circle_promotion_controller.h"
#include "pages/circle/promotion/circle_promotion_purchases.h"
#include "pages/circle/promotion/circle_promotion_dialog.h"
#include "utils/hive_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QDir>

namespace circletest {
namespace {

using J = nlohmann::ordered_json;

// The service's side: the offer of post 41 and a ledger of purchases by request number.
struct PromotionDesk {
    // The routes read this at the time of each request, so a test can change the offer between two
    // openings of the dialog.
    J offer{{"costGold", 30},  {"durationMinutes", 60}, {"dailyLimit", 3},       {"purchasesToday", 1},
            {"remainingSlots", 5}, {"configVersion", 2},  {"currentGold", 500},   {"serverNow", 1767574800000},
            {"canPurchase", true}};
    // Its size is the number of separate charges, however many requests came in.
    QHash<QString, qint64> charged;      // request number → order id
    QList<J> bodies;                     // every purchase body received
    // Each entry answers one purchase and is then gone; with none left, the desk replies with an
    // active order.
    QList<std::function<fake::Reply(const J &)>> script; // the next replies, in order
    std::function<void(const J &)> onRequest;
    qint64 gold = 500;
    qint64 nextOrder = 900;

    // The first use of a request number takes 30 gold and assigns an order id: 500 becomes 470
    // with order 900. The same number again returns order 900 and takes nothing. The status is the
    // caller's choice and does not affect the charge.
    fake::Reply order(const J &body, const QString &status)
    {
        const QString number = QString::fromStdString(body.value("requestNo", std::string()));
        if (!charged.contains(number)) {
            charged.insert(number, nextOrder++);
            gold -= 30;
        }
        return fake::Reply::envelope(200, QStringLiteral("ok"),
                                     J{{"order", {{"id", charged.value(number)}, {"postId", 41}, {"status", status.toStdString()},
                                                  {"endsAt", 1767574800000 + 3600000}}},
                                       {"currentGold", gold},
                                       {"serverNow", 1767574800000}});
    }
};

// Puts the promotion dialog in a window with a dialog layer and routes its requests for post 41 to
// the desk. It also records the toasts and counts the change events, so tests can check what the
// user saw and what was announced.
class CirclePromotionTest : public CircleFixture {
protected:
    void SetUp() override
    {
        CircleFixture::SetUp();
        service->route("GET", "/app/circle/promotion/offer/41",
                       [this](const fake::Request &) { return fake::Reply::envelope(200, QStringLiteral("ok"), desk.offer); });
        service->route("POST", "/app/circle/promotion/purchase", [this](const fake::Request &r) {
            // Parsing without exceptions: an unreadable body becomes a discarded value instead of
            // throwing inside the route.
            const J body = J::parse(r.body.toStdString(), nullptr, false);
            desk.bodies << body;
            // Runs before any reply is chosen, so a test can look at the client's state at the
            // moment the request arrives.
            if (desk.onRequest) desk.onRequest(body);
            if (!desk.script.isEmpty()) return desk.script.takeFirst()(body);
            return desk.order(body, QStringLiteral("active"));
        });
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        layer = new DialogLayerHost(window.get());
        layer->resize(window->size());
        layer->setPage(new QWidget);
        window->show();
        QApplication::setActiveWindow(window.get());
        PcScreenUtil::instance().setWindowSize(window->size());
        HUDUtil::init();
        DialogLayerDefaults defaults = DialogLayer::defaults();
        // The previous builder is copied out before it is replaced. The new one notes the message
        // and then calls the old one, so toasts look as usual.
        const auto toastBuilder = defaults.toastBuilder;
        defaults.toastBuilder = [this, toastBuilder](const QString &message) {
            toasts << message;
            return toastBuilder(message);
        };
        DialogLayer::setDefaults(std::move(defaults));
        changes = std::make_unique<EventSubscription>(
            eventBus.on<CirclePromotionChangedEvent>([this](const CirclePromotionChangedEvent &) { ++changed; }));
    }
    void TearDown() override
    {
        // The subscription counts into this fixture, so it ends before the dialogs are taken down.
        changes.reset();
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
        window.reset();
        CircleFixture::TearDown();
    }
    void settle()
    {
        for (int i = 0; i < 6; ++i) testenv::waitUntil([] { return false; }, 15), advance(0);
    }
    QStringList shownToasts()
    {
        // A message is recorded when its toast is built, so time is moved on in steps to let
        // waiting ones appear as well. The result holds everything since the last clear, in order.
        for (int i = 0; i < 4; ++i) advance(3000), settle();
        return toasts;
    }
    // The pending record of user 7 for post 41; empty means none is stored.
    QString record() const { return HiveUtil().getString(CirclePromotionUtil::pendingKey(7, 41)); }
    CirclePromotionPanel *panel()
    {
        // Null when no dialog with this tag is open, which the tests use as the sign that it has
        // closed.
        return dynamic_cast<CirclePromotionPanel *>(DialogLayer::find(CirclePromotionDialog::tagFor(41)).content());
    }
    void openDialog()
    {
        CirclePromotionDialog::show(41);
        advance(400);
        // Waits for the offer as well as the panel, so the button and texts are those of the
        // loaded state.
        ASSERT_TRUE(until([&] { return panel() && !panel()->isLoading(); }));
    }
    DesktopDialogActionButton *buyButton()
    {
        // Found by object name, so renaming the button in the dialog makes this return null.
        return panel()->content()->findChild<DesktopDialogActionButton *>(QStringLiteral("circlePromotionBuy"));
    }

    PromotionDesk desk;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *layer = nullptr;
    QStringList toasts;
    int changed = 0;
    std::unique_ptr<EventSubscription> changes;
};

TEST(CirclePromotionMinutes, TheActiveOrdersMinutesByTheServicesClock)
{
    const qint64 now = 1767574800000;
    struct Case {
        std::optional<qint64> endsAt;
        int minutes;
    };
    // Counted from serverNow: 90 minutes stay 90, half a minute is rounded up to 1, and two days,
    // which are 2880 minutes, are cut to 1440. An end already past or missing gives 0.
    for (const Case &c : {Case{now + 90 * 60000, 90}, Case{now + 30000, 1}, Case{now + 2 * 86400000LL, 1440},
                          Case{now - 5000, 0}, Case{std::nullopt, 0}}) {
        CirclePromotionOfferEntity offer;
        offer.serverNow = now;
        offer.activeOrder = CirclePromotionOrderEntity();
        offer.activeOrder->endsAt = c.endsAt;
        EXPECT_EQ(CirclePromotionPanel::remainingMinutes(offer), c.minutes);
    }
    // No offer at all counts as no time left.
    EXPECT_EQ(CirclePromotionPanel::remainingMinutes(std::nullopt), 0);
}

TEST_F(CirclePromotionTest, APurchaseIsRecordedBeforeItIsSentAndSettledOnlyByItsResult)
{
    bool recordedFirst = false;
    // The flag is set inside the service's handler, so it tells whether the record was stored
    // before the request, not merely at some point.
    desk.onRequest = [&](const J &) { recordedFirst = !record().isEmpty(); };
    openDialog();
    EXPECT_EQ(panel()->content()->primaryLabel(), QStringLiteral("确认推广"));
    // One purchase used of a daily limit of three, straight from the desk's offer.
    EXPECT_TRUE(panel()->content()->bodyTexts().contains(QStringLiteral("今日已用  1 / 3 次")));
    buyButton()->click();
    buyButton()->click(); // a second click while the first runs: nothing more
    ASSERT_TRUE(until([&] { return !panel(); })) << "an active order closes the dialog";
    EXPECT_TRUE(recordedFirst) << "the record exists when the request arrives";
    // Both clicks together led to one request; a second one would have added another body.
    EXPECT_EQ(desk.bodies.size(), 1);
    EXPECT_TRUE(record().isEmpty());
    // The starting 500 less the 30 the desk charged.
    EXPECT_EQ(Account::instance().user()->gold, 470);
    EXPECT_GE(changed, 1);
    EXPECT_EQ(shownToasts(), QStringList{"推广成功"});
}

TEST_F(CirclePromotionTest, ALostReplyKeepsTheRecordAndTheRetrySendsTheSameBody)
{
    // The service charged it, but what came back cannot be read.
    desk.script << [&](const J &body) {
        // Called for its effect: the gold is taken and the number remembered, while the client
        // receives a page it cannot parse. A status of 200 alone must not count as success.
        desk.order(body, QStringLiteral("active"));
        return fake::Reply::text(200, QStringLiteral("<html>bad gateway</html>"));
    };
    openDialog();
    buyButton()->click();
    // The count of bodies keeps the wait from ending before the request has gone; the other
    // conditions wait until the panel has finished buying and loading.
    ASSERT_TRUE(until([&] { return desk.bodies.size() == 1 && panel() && !panel()->isBuying() && !panel()->isLoading(); }));
    EXPECT_FALSE(record().isEmpty());
    EXPECT_TRUE(panel()->isPending());
    EXPECT_EQ(panel()->content()->primaryLabel(), QStringLiteral("重试确认"));
    EXPECT_TRUE(panel()->content()->bodyTexts().contains(QStringLiteral("上次结果未确认，请重试，不会重复扣分。")));

    // The offer changed meanwhile and buying is closed: the retry still goes, unchanged.
    desk.offer["configVersion"] = 3;
    // For a new purchase this would close the button. An unconfirmed one has to stay open to
    // retry, or the user could not learn what became of the gold.
    desk.offer["canPurchase"] = false;
    testenv::await(DialogLayer::dismissAll(false));
    advance(400);
    // The panel is built anew, so the pending state can only come from the stored record.
    openDialog();
    ASSERT_TRUE(panel()->content()->primaryEnabled());
    // The service had charged the lost one: the retry finds the order already settled.
    desk.script << [&](const J &body) { return desk.order(body, QStringLiteral("expired")); };
    buyButton()->click();
    ASSERT_TRUE(until([&] { return desk.bodies.size() == 2 && panel() && !panel()->isBuying() && !panel()->isLoading(); }));
    EXPECT_EQ(desk.bodies[1], desk.bodies[0]) << "the same configVersion and requestNo";
    // The offer now says 3, yet the retry carries 2: the body comes from the record and not from
    // the current offer.
    EXPECT_EQ(desk.bodies[0].value("configVersion", 0), 2);
    // Two requests but one charge, because both carried the same request number.
    EXPECT_EQ(desk.charged.size(), 1);
    EXPECT_TRUE(record().isEmpty());
    EXPECT_TRUE(panel()) << "a settled order keeps the dialog open";
    // The unknown result is reported first, the settled order after the retry.
    EXPECT_EQ(shownToasts(), (QStringList{"购买结果尚未确认，请继续确认上次购买结果", "该推广订单已结算"}));
}

TEST_F(CirclePromotionTest, RefusalsRemoveTheRecordOtherFailuresKeepIt)
{
    struct Case {
        const char *what;
        std::function<fake::Reply(const J &)> reply;
        bool kept;
        QString toast;
    };
    // A refusal in the envelope is a definite no, so the record can go. After a server error, or a
    // success without an order id, the gold may have been taken, so the record has to stay for a
    // retry.
    const Case cases[] = {
        {"envelope 400", [](const J &) { return fake::Reply::envelope(400, QStringLiteral("积分不足")); }, false, "积分不足"},
        {"HTTP 500", [](const J &) { return fake::Reply::text(500, QStringLiteral("oops")); }, true,
         "购买结果尚未确认，请继续确认上次购买结果"},
        {"200 without an order id",
         [](const J &) { return fake::Reply::envelope(200, QStringLiteral("ok"), J{{"order", {{"status", "active"}}}}); }, true,
         "购买结果尚未确认，请继续确认上次购买结果"},
    };
    for (const Case &c : cases) {
        // The failures that keep their record would otherwise turn the next case into a retry of
        // the old purchase.
        testenv::await(HiveUtil().remove(CirclePromotionUtil::pendingKey(7, 41)));
        toasts.clear();
        desk.script << c.reply;
        // Config version 2 for post 41, sent without the dialog.
        const auto result = finish(CirclePromotionUtil::purchase(2, 41));
        EXPECT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(!record().isEmpty(), c.kept) << c.what;
        EXPECT_EQ(shownToasts(), QStringList{c.toast}) << c.what;
    }
}

TEST_F(CirclePromotionTest, AnAccountChangeWhileTheRecordIsWrittenSendsNothing)
{
    int sent = 0;
    bool stale = false;
    QHash<QString, QString> store;
    // Built directly on four functions that read, write, remove and send, so the test can act in
    // the middle of a write, with a plain hash as the store.
    CirclePromotionPurchases purchases(
        [&](const QString &key) { return store.value(key); },
        [&](QString key, QString text) -> QCoro::Task<> {
            store.insert(key, text);
            // Set after the insert, so the record already exists when the account check starts to
            // fail.
            stale = true; // the account changed while the record was written
            co_return;
        },
        [&](QString key) -> QCoro::Task<> {
            store.remove(key);
            co_return;
        },
        [&](core::Json) -> QCoro::Task<ResponseEntity> {
            ++sent;
            co_return ResponseEntity(200, QStringLiteral("ok"));
        });
    // The check is asked during the purchase, not before it: it passes at the start and fails once
    // the write is done. The 7 is the user the record is kept for.
    const ResponseEntity reply = finish(purchases.purchase(2, [&] { return !stale; }, 41, 7));
    EXPECT_EQ(reply.status, 401);
    // Marked as canceled, which tells this stop apart from a 401 sent by the service; nothing was
    // sent at all.
    EXPECT_EQ(reply.failureKind, HttpFailureKind::canceled);
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(purchases.hasPending(7, 41)) << "the record stays for the next attempt";
    EXPECT_FALSE(purchases.hasPending(8, 41)) << "another user's post is untouched";
}

TEST_F(CirclePromotionTest, ADamagedRecordIsRemovedAndTheUserAskedToTryAgain)
{
    // In turn: text that is not JSON, JSON that is not an object, a record naming post 42 under
    // the key of post 41, and one without its configVersion. None of them can be resent as the
    // same body.
    for (const QString &bad : {QStringLiteral("not json"), QStringLiteral("[1,2]"),
                               QStringLiteral(R"({"postId":42,"configVersion":2,"requestNo":"x"})"),
                               QStringLiteral(R"({"postId":41,"requestNo":"x"})")}) {
        toasts.clear();
        testenv::await(HiveUtil().setString(CirclePromotionUtil::pendingKey(7, 41), bad));
        // The call ends after removing the record and does not go on to buy. The lost purchase may
        // have been charged, so a new request number is left to the user's next attempt.
        EXPECT_FALSE(finish(CirclePromotionUtil::purchase(2, 41)).has_value());
        EXPECT_TRUE(record().isEmpty()) << bad.toStdString();
        EXPECT_EQ(shownToasts(), QStringList{"暂时无法确认购买结果，请稍后重试"}) << bad.toStdString();
    }
    // Checked after all four records: not one of them led to a request.
    EXPECT_TRUE(desk.bodies.isEmpty());
    // The next purchase starts afresh.
    EXPECT_TRUE(finish(CirclePromotionUtil::purchase(2, 41)).has_value());
    EXPECT_EQ(desk.bodies.size(), 1);
}

TEST_F(CirclePromotionTest, TheDialogOpensOnceAndClosesWhenTheAccountChanges)
{
    openDialog();
    CirclePromotionDialog::show(41);
    advance(400);
    int shown = 0;
    // Adds 1 for each open dialog with the tag of post 41, so a second show() that stacked another
    // one would give 2.
    for (const DialogHandle &h : DialogLayer::dialogs()) shown += h.tag() == CirclePromotionDialog::tagFor(41);
    EXPECT_EQ(shown, 1);
    // Fired by hand with the next generation, while the account itself stays signed in, so the
    // closing must come from the event.
    eventBus.fire(AccountSessionChangedEvent(Account::instance().sessionGeneration() + 1));
    advance(400);
    ASSERT_TRUE(until([&] { return !panel(); }));
}

TEST_F(CirclePromotionTest, Screens)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    QDir().mkpath(dir);
    for (const bool dark : {false, true}) {
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        const QString suffix = dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png");
        const auto shoot = [&](const QString &name) {
            advance(400);
            settle();
            window->grab().toImage().save(dir + QStringLiteral("/circle_promotion_") + name + suffix);
        };
        // A reply that is held keeps the panel loading for as long as the picture needs.
        // openDialog() cannot be used here, since it waits for the loading to end.
        service->route("GET", "/app/circle/promotion/offer/41", fake::Reply::hold());
        CirclePromotionDialog::show(41);
        shoot(QStringLiteral("loading"));
        testenv::await(DialogLayer::dismissAll(false));
        advance(400);
        service->route("GET", "/app/circle/promotion/offer/41",
                       [this](const fake::Request &) { return fake::Reply::envelope(200, QStringLiteral("ok"), desk.offer); });
        openDialog();
        shoot(QStringLiteral("offer"));
        testenv::await(DialogLayer::dismissAll(false));
        // A complete handwritten record puts the dialog into its pending state without any
        // purchase being made.
        testenv::await(HiveUtil().setString(CirclePromotionUtil::pendingKey(7, 41),
                                            QStringLiteral(R"({"postId":41,"configVersion":2,"requestNo":"r"})")));
        openDialog();
        shoot(QStringLiteral("pending"));
        testenv::await(DialogLayer::dismissAll(false));
        // Left in place, the record would make the next opening show the pending state again.
        testenv::await(HiveUtil().remove(CirclePromotionUtil::pendingKey(7, 41)));
        // A copy, so the desk's own offer stays unchanged for the next pass.
        J other = desk.offer;
        // The running order belongs to post 77 while the dialog is for 41, and it ends 90 minutes
        // after serverNow, which gives the 90 in the text checked below.
        other["activeOrder"] = {{"id", 5}, {"postId", 77}, {"status", "active"}, {"endsAt", 1767574800000 + 90 * 60000}};
        other["lastOrder"] = {{"id", 4}, {"postId", 41}, {"status", "terminated"}, {"refundGold", 10}, {"reason", "内容调整"}};
        other["canPurchase"] = false;
        other["disabledReason"] = "同时只能推广一篇帖子";
        // Captured by value, because the variable ends with this pass of the loop while the route
        // remains.
        service->route("GET", "/app/circle/promotion/offer/41",
                       [other](const fake::Request &) { return fake::Reply::envelope(200, QStringLiteral("ok"), other); });
        openDialog();
        EXPECT_TRUE(panel()->content()->bodyTexts().contains(QStringLiteral("推广中 · 剩余 90 分钟")));
        EXPECT_TRUE(panel()->content()->bodyTexts().contains(QStringLiteral("其他帖子正在推广，结束后可再推广。")));
        EXPECT_FALSE(panel()->content()->primaryEnabled());
        shoot(QStringLiteral("active_other"));
        testenv::await(DialogLayer::dismissAll(false));
        advance(400);
        service->route("GET", "/app/circle/promotion/offer/41",
                       [this](const fake::Request &) { return fake::Reply::envelope(200, QStringLiteral("ok"), desk.offer); });
    }
    // The theme is shared by the whole program, so it goes back to light for the tests that
    // follow.
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
}

} // namespace
} // namespace circletest
