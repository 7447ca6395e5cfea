// The start-up promotion: its display rules over a virtual clock, the display record,
// the picture's size and its 5-second preload, and the dialog's countdown and jump.

#include "decor_fixture.h"
#include "log_capture.h"
#include "scoped_time_zone.h"

#include "widget/app_jump_util.h"
#include "widget/launch_promotion/launch_promotion_dialog.h"
#include "widget/launch_promotion/launch_promotion_util.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTimeZone>
#include <QUrl>

namespace decortest {
namespace {

// The zone is given by name, so the result does not depend on the zone the process runs in. Noon
// on 5 January comes out as 04:00 UTC.
qint64 shanghaiMs(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Asia/Shanghai")).toMSecsSinceEpoch();
}

LaunchPromotionEntity promotionFrom(const nlohmann::ordered_json &json)
{
    return LaunchPromotionEntity::fromJson(json);
}

// Draws a 600 x 800 picture in memory and returns it as an encoded PNG, so the tests can serve it
// over the fake service or decode it straight into a QImage.
QByteArray promotionPng()
{
    // A QImage made from a size alone starts with undefined pixels; the gradient fill covers the
    // whole rectangle, so none of them reach the PNG.
    QImage image(600, 800, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 800);
    g.setColorAt(0, QColor(255, 140, 80));
    g.setColorAt(1, QColor(120, 60, 200));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    QFont f = ThemeUtil::uiFont(64, QFont::Bold);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("码字季\n开幕"));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(LaunchPromotionRules, FrequencyOverAVirtualClock)
{
    // 23:30 and 00:01 in Shanghai are 15:30 and 16:01 UTC, both on 5 January. With UTC as the
    // local zone the "after midnight" rows would no longer cross a day.
    testenv::ScopedTimeZone zone("Asia/Shanghai");
    using J = nlohmann::ordered_json;
    struct Case {
        const char *name;
        J json;
        // 0 stands for no display so far. A negative value is taken the same way: the row with -5
        // is allowed although its frequency is once.
        qint64 recorded;
        qint64 now;
        bool allowed;
    };
    const qint64 evening = shanghaiMs(2026, 1, 5, 23, 30);
    // Frequency 2 goes by calendar day, not elapsed time: 31 minutes after 23:30 it is allowed
    // again. Frequency 3 counts hours and includes the limit, with 0 read as 24, so 82,800,000 ms
    // is too early and 86,400,000 ms is enough. The LL suffixes keep the products in 64 bits; 400
    // days are 34,560,000,000 ms, more than a 32-bit int holds.
    const QList<Case> cases = {
        {"f=2 never shown", J{{"showFrequency", 2}}, 0, evening, true},
        {"f=2 same day", J{{"showFrequency", 2}}, evening, shanghaiMs(2026, 1, 5, 23, 59), false},
        {"f=2 after midnight", J{{"showFrequency", 2}}, evening, shanghaiMs(2026, 1, 6, 0, 1), true},
        {"f absent is 2", J::object(), evening, shanghaiMs(2026, 1, 5, 23, 40), false},
        {"f=7 behaves as 2", J{{"showFrequency", 7}}, evening, shanghaiMs(2026, 1, 6, 0, 1), true},
        {"f=3 0 hours is 24, at 23 h", J{{"showFrequency", 3}, {"showIntervalHours", 0}}, evening, evening + 23 * 3600000LL, false},
        {"f=3 0 hours is 24, at 24 h", J{{"showFrequency", 3}, {"showIntervalHours", 0}}, evening, evening + 24 * 3600000LL, true},
        {"f=3 2 hours", J{{"showFrequency", 3}, {"showIntervalHours", 2}}, evening, evening + 2 * 3600000LL, true},
        {"f=4 once", J{{"showFrequency", 4}}, evening, evening + 400 * 86400000LL, false},
        {"f=4 first", J{{"showFrequency", 4}}, 0, evening, true},
        {"f=1 always", J{{"showFrequency", 1}}, evening, evening + 1, true},
        {"negative record", J{{"showFrequency", 4}}, -5, evening, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LaunchPromotionUtil::isAllowedByFrequency(promotionFrom(c.json), c.recorded, c.now), c.allowed) << c.name;

    // A new "updatedAt" is a new record.
    const auto before = promotionFrom(J{{"id", 5}, {"updatedAt", "2026-01-01 10:00:00"}, {"createdAt", "2025-12-01"}});
    const auto after = promotionFrom(J{{"id", 5}, {"updatedAt", "2026-01-04 10:00:00"}});
    // "updatedAt" wins over "createdAt" when both are there. An edited promotion thus gets a key
    // without a record and may be shown again.
    EXPECT_EQ(LaunchPromotionUtil::recordKey(before), QStringLiteral("launchPromotionDisplayed_5_2026-01-01 10:00:00"));
    EXPECT_NE(LaunchPromotionUtil::recordKey(before), LaunchPromotionUtil::recordKey(after));
    // Empty texts differ from missing ones: two empty dates leave the key ending in the
    // underscore, no dates at all give "unknown".
    EXPECT_EQ(LaunchPromotionUtil::recordKey(promotionFrom(J{{"id", 5}, {"updatedAt", ""}, {"createdAt", ""}})),
              QStringLiteral("launchPromotionDisplayed_5_"));
    EXPECT_EQ(LaunchPromotionUtil::recordKey(promotionFrom(J{{"id", 5}})), QStringLiteral("launchPromotionDisplayed_5_unknown"));
}

TEST(LaunchPromotionRules, DisplayWindowClientFamilyAndImageSize)
{
    testenv::ScopedTimeZone zone("Asia/Shanghai");
    using J = nlohmann::ordered_json;
    // Noon in Shanghai is 04:00 UTC, so an end of 03:59:59Z is one second past and 04:00:00Z is
    // this very moment, which still counts as inside the window.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(shanghaiMs(2026, 1, 5, 12, 0));
    const J base{{"id", 1}, {"status", "1"}, {"imageUrl", "/p.png"}, {"startAt", "2026-01-01 00:00:00"}, {"endAt", "2026-01-31T23:59:59"}};
    struct Case {
        const char *name;
        J patch;
        bool displayable;
    };
    // "visibleClients" is compared as one word, trimmed and without regard to case: "DESKTOP " and
    // "All" match, but "ios,desktop" is not split and does not. Leaving the field out, as the
    // first row does, also passes. A blank start or a null end hides the promotion instead of
    // leaving that side open.
    const QList<Case> cases = {
        {"valid, blank-separated start", J::object(), true},
        {"no end", J{{"endAt", nullptr}}, false},
        {"blank start", J{{"startAt", ""}}, false},
        {"ended", J{{"endAt", "2026-01-05T03:59:59Z"}}, false},
        {"ends now (inclusive)", J{{"endAt", "2026-01-05T04:00:00Z"}}, true},
        {"not started", J{{"startAt", "2026-01-06"}}, false},
        {"DESKTOP with a blank", J{{"visibleClients", "DESKTOP "}}, true},
        {"all", J{{"visibleClients", "All"}}, true},
        {"a list naming desktop", J{{"visibleClients", "ios,desktop"}}, false},
        {"another family", J{{"visibleClients", "android"}}, false},
        {"status 0", J{{"status", "0"}}, false},
        {"video", J{{"promotionType", "video"}}, false},
        {"no picture", J{{"imageUrl", ""}}, false},
        {"no id", J{{"id", nullptr}}, false},
    };
    for (const Case &c : cases) {
        J json = base;
        // A null in the patch is stored as a null value and does not remove the key, so "no end"
        // and "no id" are about null fields.
        for (auto it = c.patch.begin(); it != c.patch.end(); ++it) json[it.key()] = it.value();
        EXPECT_EQ(LaunchPromotionUtil::isDisplayable(promotionFrom(json), now), c.displayable) << c.name;
    }

    struct SizeCase {
        QSizeF window;
        QSizeF image;
    };
    // The height follows the window's height and the width is three quarters of it: 600 gives 468
    // (78 %) and 351. For 1200 the same share would be 936, held at 560. For 300 it would be 234
    // by 175.5, so the width is raised to 260 and the height to about 346.7, more than the window
    // has.
    const SizeCase sizes[] = {
        {{1000, 600}, {351, 468}},
        {{1600, 1200}, {420, 560}},
        {{800, 300}, {260, 260 * 4.0 / 3.0}}, // the minimum wins in a very low window
    };
    for (const SizeCase &s : sizes) {
        const QSizeF got = LaunchPromotionDialog::getImageSize(s.window);
        EXPECT_NEAR(got.width(), s.image.width(), 1e-9) << s.window.width() << "x" << s.window.height();
        EXPECT_NEAR(got.height(), s.image.height(), 1e-9);
    }
    EXPECT_EQ(LaunchPromotionDialog::decodeSize({1000, 600}, 2.0), QSize(702, 936));
}

// Serves the promotion's picture and starts the clock at 09:00 on 5 January, inside the period
// that promotion() writes and with room for a second start on the same day.
class LaunchPromotionTest : public DecorFixture {
protected:
    void SetUp() override
    {
        DecorFixture::SetUp();
        log = std::make_unique<testenv::LogCapture>();
        vt->setWallClock(shanghaiMs(2026, 1, 5, 9, 0));
        service->route("GET", "/img/promo.png", fake::Reply::bytes(200, promotionPng(), "image/png"));
    }
    void TearDown() override
    {
        // The capture goes before the base is torn down, the reverse of the order in which they
        // were set up.
        log.reset();
        DecorFixture::TearDown();
    }

    // Builds a record that is displayable as it stands, so a test varies just the frequency and
    // the picture's path. The address is made absolute with the fake service's base, which leads
    // the preload to the routes set here.
    nlohmann::ordered_json promotion(int frequency, const char *image = "/img/promo.png") const
    {
        return {{"id", 8}, {"status", "1"}, {"imageUrl", (service->baseUrl() + QString::fromUtf8(image)).toStdString()},
                {"startAt", "2026-01-01 00:00:00"}, {"endAt", "2026-12-31 23:59:59"}, {"showFrequency", frequency},
                {"autoCloseSeconds", 3}, {"linkUrl", "https://example.com/event"}, {"updatedAt", "2026-01-02 08:00:00"}};
    }

    // One start-up run; whether the dialog came up.
    bool run()
    {
        // The flow ends while the dialog is still up, so its state is read after this wait and
        // before dismissAll(). A dialog left open would be taken for a new one in the next run.
        settle(LaunchPromotionUtil::showCurrentPromotion(QSize(1150, 800), 1.0));
        const bool shown = DialogLayer::find(LaunchPromotionDialog::kTag).isOpen();
        settle(DialogLayer::dismissAll(false));
        return shown;
    }

    std::unique_ptr<testenv::LogCapture> log;
};

TEST_F(LaunchPromotionTest, ShownOncePerDayRecordedUnlessEveryStart)
{
    testenv::ScopedTimeZone zone("Asia/Shanghai");
    service->route("GET", "/app/launch-promotion/current", fake::Reply::envelope(200, QStringLiteral("ok"), promotion(2)));
    const QString key = QStringLiteral("launchPromotionDisplayed_8_2026-01-02 08:00:00");
    EXPECT_TRUE(run());
    EXPECT_EQ(service->requests().first().queryValue(QStringLiteral("clientFamily")), QStringLiteral("desktop"));
    const qint64 recorded = HiveUtil().getInt(key);
    EXPECT_GT(recorded, 0);
    EXPECT_FALSE(run()) << "the second start of the day";
    // About 15 hours after the first display, less than a full day, but on the next calendar day.
    vt->setWallClock(shanghaiMs(2026, 1, 6, 0, 5));
    EXPECT_TRUE(run()) << "after midnight";

    service->route("GET", "/app/launch-promotion/current", fake::Reply::envelope(200, QStringLiteral("ok"), promotion(1)));
    // Takes away the record of the frequency 2 runs; otherwise the containsKey() check below would
    // find that old entry and tell nothing about frequency 1.
    testenv::await(HiveUtil().remove(key));
    EXPECT_TRUE(run());
    EXPECT_TRUE(run());
    EXPECT_FALSE(HiveUtil().containsKey(key)) << "every start records nothing";

    // No promotion, or a failure: nothing at all.
    service->route("GET", "/app/launch-promotion/current", fake::Reply::envelope(200, QStringLiteral("ok"), nullptr));
    EXPECT_FALSE(run());
    service->route("GET", "/app/launch-promotion/current", fake::Reply::envelope(500, QStringLiteral("err")));
    EXPECT_FALSE(run());
    EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(LaunchPromotionTest, APictureSlowerThanFiveSecondsShowsNothingAndRecordsNothing)
{
    // The reply is held and not released in this test, so nothing but the clock can end the
    // preload.
    service->route("GET", "/img/slow.png", fake::Reply::hold());
    service->route("GET", "/app/launch-promotion/current",
                   fake::Reply::envelope(200, QStringLiteral("ok"), promotion(4, "/img/slow.png")));
    auto done = std::make_shared<bool>(false);
    // The flag is a parameter and not a capture: parameters are copied into the coroutine's frame,
    // while captures stay in the lambda object. The shared pointer keeps the flag alive even if a
    // failed ASSERT leaves the test early.
    auto runner = [](std::shared_ptr<bool> flag) -> QCoro::Task<> {
        QCoro::Task<> flow = LaunchPromotionUtil::showCurrentPromotion(QSize(1150, 800), 1.0);
        co_await std::move(flow);
        *flag = true;
    };
    core::spawnDetached(runner(done), QStringLiteral("test"));
    // The picture's request must be out before the clock moves. Then 4999 ms and 1 ms more pin the
    // limit at exactly 5000.
    ASSERT_TRUE(until([&] { return !service->heldReplies().isEmpty(); }));
    advance(4999);
    EXPECT_FALSE(*done);
    advance(1);
    ASSERT_TRUE(until([&] { return *done; }));
    EXPECT_FALSE(DialogLayer::find(LaunchPromotionDialog::kTag).isOpen());
    // With frequency 4 a record here would use up the single display although nobody saw the
    // picture.
    EXPECT_TRUE(HiveUtil().keysWithPrefix(QStringLiteral("launchPromotionDisplayed_")).isEmpty());
    EXPECT_TRUE(log->contains(QStringLiteral("启动推广图片预加载超时，跳过展示")));
}

TEST_F(LaunchPromotionTest, CountdownClosesAndTheImageJumpsScreens)
{
    QStringList opened;
    AppJumpUtil::setUrlOpener([&](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    LaunchPromotionEntity entity = LaunchPromotionEntity::fromJson(promotion(2));
    QImage picture;
    picture.loadFromData(promotionPng());

    for (bool dark : {false, true}) {
        setDark(dark);
        LaunchPromotionDialog(entity, picture).show();
        advance(300);
        auto *content = dynamic_cast<LaunchPromotionDialogContent *>(DialogLayer::find(LaunchPromotionDialog::kTag).content());
        ASSERT_NE(content, nullptr);
        // The same capped size that the size cases give for a 1600 x 1200 window.
        EXPECT_EQ(content->size(), QSize(420, 560));
        EXPECT_EQ(content->closeText(), QStringLiteral("关闭 3s"));
        shoot(QStringLiteral("decor_promotion"));
        settle(DialogLayer::dismissAll(false));
    }

    LaunchPromotionDialog(entity, picture).show();
    advance(300);
    auto *content = dynamic_cast<LaunchPromotionDialogContent *>(DialogLayer::find(LaunchPromotionDialog::kTag).content());
    ASSERT_NE(content, nullptr);
    QStringList texts{content->closeText()};
    // Reads the label 300, 1300 and 2300 ms after show(), away from the whole seconds at which it
    // changes. The next 1000 ms pass the third second, and the last 300 ms leave time for closing.
    for (int i = 0; i < 2; ++i) {
        advance(1000);
        texts << content->closeText();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("关闭 3s"), QStringLiteral("关闭 2s"), QStringLiteral("关闭 1s")}));
    advance(1000);
    advance(300);
    EXPECT_FALSE(DialogLayer::find(LaunchPromotionDialog::kTag).isOpen()) << "closed 3 s after it appeared";

    // Without a countdown it stays; a click on the picture closes it and then jumps.
    entity.autoCloseSeconds = std::nullopt;
    LaunchPromotionDialog(entity, picture).show();
    advance(300);
    content = dynamic_cast<LaunchPromotionDialogContent *>(DialogLayer::find(LaunchPromotionDialog::kTag).content());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->closeText(), QStringLiteral("关闭"));
    advance(60000);
    EXPECT_TRUE(DialogLayer::find(LaunchPromotionDialog::kTag).isOpen());
    content->clickImage();
    advance(1000);
    EXPECT_FALSE(DialogLayer::find(LaunchPromotionDialog::kTag).isOpen());
    // The list has been filled since the start of the test, so a single entry also shows that the
    // dialogs dismissed or closed by the countdown did not jump.
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/event")});

    // Without jump fields a click does nothing.
    LaunchPromotionEntity plain = entity;
    plain.linkUrl = std::nullopt;
    LaunchPromotionDialog(plain, picture).show();
    advance(300);
    content = dynamic_cast<LaunchPromotionDialogContent *>(DialogLayer::find(LaunchPromotionDialog::kTag).content());
    ASSERT_NE(content, nullptr);
    content->clickImage();
    advance(1000);
    EXPECT_TRUE(DialogLayer::find(LaunchPromotionDialog::kTag).isOpen());
    content->clickClose();
    advance(1000);
    EXPECT_FALSE(DialogLayer::find(LaunchPromotionDialog::kTag).isOpen());
}

TEST_F(LaunchPromotionTest, ClosingBeforeTheCountdownEndsStopsItsTicks)
{
    LaunchPromotionEntity entity = LaunchPromotionEntity::fromJson(promotion(2));
    QImage picture;
    picture.loadFromData(promotionPng());
    struct Case {
        const char *what;
        std::optional<qint64> seconds;
        int timersStarted;
    };
    // Zero seconds behaves like no value: neither starts a timer, and neither closes the dialog at
    // once.
    const Case cases[] = {{"three seconds", 3, 1}, {"no self-closing", std::nullopt, 0}, {"zero seconds", 0, 0}};
    for (const Case &c : cases) {
        entity.autoCloseSeconds = c.seconds;
        // The count is taken as a difference, since other timers may already be pending on the
        // shared clock.
        const int before = vt->pendingTimers();
        // Built directly and not shown through the layer, so the test can delete it in the middle
        // of the countdown.
        auto *content = new LaunchPromotionDialogContent(entity, picture, QSizeF(1150, 800), page);
        EXPECT_EQ(vt->pendingTimers() - before, c.timersStarted) << c.what;
        advance(1000);
        delete content;
        EXPECT_EQ(vt->pendingTimers(), before) << c.what << ": nothing left to tick";
        // Runs well past the end of the three seconds: a tick that outlived the content would fire
        // now, on a deleted object.
        advance(5000);
        EXPECT_EQ(vt->pendingTimers(), before) << c.what;
    }
}

} // namespace decortest
