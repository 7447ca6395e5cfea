// The own courtyard in each situation (logged out, opening, not connected, an egg that
// can or cannot hatch, a healthy pet with its care done or not, a dead pet without and
// with its revival task, a boarded pet): its header, task card and bar; the counting
// rules; service texts shown as plain text; and screenshots of every state in both
// appearances (build/shots/pet_courtyard_<state>_<light|dark>.png) over the backdrop.

#include "await.h"
#include "fake_pet_coordinator.h"
#include "restored_account.h"
#include "virtual_time.h"

#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/art/pet_assets.h"
#include "pages/pet/art/pet_art.h"
#include "pages/pet/courtyard/pet_courtyard.h"
#include "pages/pet/courtyard/pet_courtyard_welcome.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "pages/pet/courtyard/pet_scene_stage.h"
#include "utils/hive_util.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/lottie_composition.h"

#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// One row of the table that EachStateShowsItsHeaderTaskAndBar walks. The first group of fields is
// put into the fake coordinator, the rest is what the widgets must then show. Strings are UTF-8
// literals, so they are read with QString::fromUtf8. Without a home only the header and button
// texts are compared, and the task fields stay empty.
struct CourtyardCase {
    const char *name;
    bool loggedIn;
    bool ready;
    bool refreshing;
    std::optional<PetHomeEntity> home;
    const char *header;
    const char *taskTitle; // empty: the welcome's title instead
    const char *subtitle;
    const char *button;    // empty: no button
    // In a row without a home this also says whether the button is visible at all. In a row with
    // one, visibility follows the button text, and this flag is read only when that text is not
    // empty.
    bool buttonEnabled;
    double bar;            // < 0: no bar
};

// Builds the home that the rows and the vitals test start from. Callers change single fields
// afterwards, so a new value here shifts the expected texts and fractions in several tests.
PetHomeEntity courtyardHome(const char *status, bool hatched)
{
    PetHomeEntity home = FakePetCoordinator::hatched(300);
    home.status = QString::fromLatin1(status);
    // Three full days and 5 ms after the hatch, which counts as day 4 because the day of hatching
    // is day 1. It must be computed before hatchedAt is cleared for an egg below.
    home.serverTime = home.pet.hatchedAt + 3 * 86400000LL + 5;
    home.assetVersion = QStringLiteral("quillo-v02");
    home.pet.name = QStringLiteral("小墨");
    home.pet.health = 82;
    // The fraction is deliberate: the accessible text is expected to read 64, not 64.4.
    home.pet.satiety = 64.4;
    home.pet.mood = 120; // above 100: a full bar
    home.progress.stageName = QStringLiteral("初见");
    home.todayCareWords = 250;
    home.weeklyWriting.available = true;
    home.weeklyWriting.completedDays = 1;
    // A hatchedAt of 0 is what marks an egg. The 1200 words against the 5000 needed give the egg
    // row its bar of 0.24.
    if (!hatched) {
        home.pet.hatchedAt = 0;
        home.hatchWords = 1200;
    }
    // Three pieces of one item make the first dock badge read 3, since the badge adds up
    // quantities and not entries.
    PetItemEntity bread;
    bread.quantity = 3;
    home.inventory = {bread};
    return home;
}

// Builds the rows afresh on each call. Each push_back copies its home into the row, so a local
// home can be altered and reused for the next row without touching the one already stored.
std::vector<CourtyardCase> courtyardCases()
{
    std::vector<CourtyardCase> cases;
    cases.push_back({"logged_out", false, false, false, std::nullopt, "书页小院", "", "", "去登录", true, -1});
    cases.push_back({"opening", true, true, true, std::nullopt, "书页小院", "", "", "", false, -1});
    cases.push_back({"offline", true, false, false, std::nullopt, "书页小院", "", "", "重试", true, -1});
    PetHomeEntity canHatch = courtyardHome("egg", false);
    canHatch.hatchWords = 5000;
    cases.push_back({"egg_ready", true, true, false, canHatch, "书页小院", "可以孵化啦", "5000 / 5000 字", "孵化", true, 1.0});
    cases.push_back({"egg", true, true, false, courtyardHome("egg", false), "书页小院", "等奎洛醒来", "1200 / 5000 字", "去码字",
                     true, 0.24});
    cases.push_back({"healthy", true, true, false, courtyardHome("healthy", true), "小墨", "码字就能照料", "250 / 500 字",
                     "去码字", true, 0.5});
    PetHomeEntity done = courtyardHome("healthy", true);
    // The reward mask, not the word count, is what separates this row from the healthy one: the
    // card drops its button and the subtitle gives only today's 700 words. The bar is full at 1.0
    // and does not run past it.
    done.todayRewardMask = 1;
    done.todayCareWords = 700;
    cases.push_back({"care_done", true, true, false, done, "小墨", "今日基础照料完成", "今天 700 字", "", false, 1.0});
    PetHomeEntity dead = courtyardHome("dead", true);
    cases.push_back({"dead", true, true, false, dead, "小墨", "带奎洛回来", "累计 3 天码字复活", "复活", true, -1});
    // A start time and a day count turn the same dead pet into one whose revival is under way, so
    // the subtitle changes from the total of 3 days to 1 of 3. Both rows expect no bar.
    dead.pet.taskStartedAt = 5;
    dead.pet.taskDays = 1;
    dead.pet.taskRequiredDays = 3;
    cases.push_back({"dead_task", true, true, false, dead, "小墨", "带奎洛回来", "已达标 1 / 3 天", "复活", true, -1});
    PetHomeEntity boarded = courtyardHome("healthy", true);
    boarded.boarding.active = true;
    // With no expected end the subtitle has no time to show and falls back to the waiting text.
    boarded.boarding.expectedEndAt = 0;
    cases.push_back({"boarded", true, true, false, boarded, "小墨", "安心托管中", "等待更新", "查看托管", true, -1});
    return cases;
}

// Runs the courtyard on virtual time with a fake coordinator. The scene holds a plain pointer to
// that fake, so the scene is declared after it and is destroyed before it.
class PetCourtyardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        // With motion off, states are reached without waiting for animations. The backdrop test
        // turns it back on for itself.
        MotionPreferences::overrideDisableAnimations(true);
    }
    void TearDown() override
    {
        // The theme and the motion override outlive a single test, so both are put back here.
        // Pending work runs last, so that whatever the disposal and the theme switch queued does
        // not leak into the next test.
        if (scene) scene->dispose();
        scene.reset();
        if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        vt->runPending();
    }
    // Replaces the member scene without disposing the previous one. A test that builds several
    // must dispose each itself, because TearDown sees only the last.
    std::shared_ptr<PetSceneLogic> makeScene()
    {
        PetSceneLogic::Services s;
        s.coordinator = &fake;
        s.sessionGeneration = [] { return qint64(0); };
        s.userId = [] { return std::optional<qint64>(7); };
        s.toast = [](const QString &) {};
        s.closeSession = [] {};
        s.progressWriter = [](QString, QString) -> QCoro::Task<> { co_return; };
        scene = PetSceneLogic::create(PetDialogSession::create(), s);
        return scene;
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    FakePetCoordinator fake;
    std::shared_ptr<PetSceneLogic> scene;
};

} // namespace

// Day counts start at 1 and stay between 1 and 99999: two full days after the hatch give 3, a
// server time before the hatch still gives 1, and 200000 days are cut to the maximum. Bar
// fractions stay within 0 to 1, and a zero or negative maximum gives 0 instead of a division.
TEST(PetCourtyardRules, CountsAndFractions)
{
    PetHomeEntity home;
    home.pet.hatchedAt = 1000;
    home.serverTime = 1000;
    EXPECT_EQ(petDaysTogether(home), 1);
    home.serverTime = 500; // before the hatch
    EXPECT_EQ(petDaysTogether(home), 1);
    home.serverTime = 1000 + 86400000LL * 2;
    EXPECT_EQ(petDaysTogether(home), 3);
    home.serverTime = 1000 + 86400000LL * 200000;
    EXPECT_EQ(petDaysTogether(home), 99999);
    EXPECT_DOUBLE_EQ(petBarFraction(5, 0), 0);
    EXPECT_DOUBLE_EQ(petBarFraction(5, -3), 0);
    EXPECT_DOUBLE_EQ(petBarFraction(-5, 100), 0);
    EXPECT_DOUBLE_EQ(petBarFraction(150, 100), 1);
    EXPECT_EQ(petBadgeText(99), QStringLiteral("99"));
    EXPECT_EQ(petBadgeText(100), QStringLiteral("99+"));

    PetHomeEntity noFeed = courtyardHome("healthy", true);
    // A goal of zero words must still produce a bar, only an empty one, so the card does not
    // divide 250 by 0 or lose its bar.
    noFeed.rules.feedWords = 0;
    const PetTaskCardState state = taskCardState(noFeed);
    ASSERT_TRUE(state.bar);
    EXPECT_DOUBLE_EQ(*state.bar, 0);
}

TEST_F(PetCourtyardTest, EachStateShowsItsHeaderTaskAndBar)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    std::shared_ptr<Account> account;
    // Logged out first (both appearances), then logged in.
    for (const bool loggedIn : {false, true}) {
        if (loggedIn) account = testenv::restoreAccount(7, QStringLiteral("token-7"));
        for (const bool dark : {false, true}) {
            // The call toggles the theme, so it is made only when the current mode differs. This
            // also brings the second round back to light after the first ended in dark.
            if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
            for (const CourtyardCase &c : courtyardCases()) {
                if (c.loggedIn != loggedIn) continue;
                SCOPED_TRACE(c.name);
                // The fake is filled before the scene and the courtyard are built, so they start
                // in the row's state rather than change into it.
                fake.isReady = c.ready;
                fake.isLoading = c.refreshing;
                fake.errorText = QStringLiteral("暂时无法连接宠物服务");
                fake.homeValue = c.home;
                makeScene();
                QWidget window;
                window.resize(440, 720);
                // Created before the courtyard so that it lies beneath it: later siblings are
                // drawn on top. The window owns both and deletes them at the end of the round.
                auto *backdrop = new PetSceneBackground(false, &window);
                backdrop->setGeometry(0, 0, 440, 720);
                auto *courtyard = new PetCourtyard(scene, [] {}, [] {}, &window);
                courtyard->setGeometry(0, 0, 440, 720);
                window.show();
                // Waits until the picture has loaded or failed, so the screenshot is not taken
                // halfway. A failed picture ends the wait early and is not an error here.
                testenv::pumpFrames(*vt, [&] { return backdrop->pictureReady() || backdrop->pictureFailed(); }, 5000);

                EXPECT_EQ(courtyard->header()->title()->text(), QString::fromUtf8(c.header));
                EXPECT_EQ(courtyard->header()->title()->textFormat(), Qt::PlainText);
                EXPECT_EQ(courtyard->header()->settings()->pressable()->enabledForTap(), c.home.has_value());
                // Having a home decides the layout: the welcome stands alone without one, and
                // gives way to the task card with one.
                if (!c.home) {
                    ASSERT_TRUE(courtyard->welcome()->isVisible());
                    EXPECT_EQ(courtyard->welcome()->state().button, QString::fromUtf8(c.button));
                    EXPECT_EQ(courtyard->welcome()->button()->isVisibleTo(courtyard), c.buttonEnabled);
                    EXPECT_EQ(courtyard->welcome()->button()->pressable()->enabledForTap(), c.buttonEnabled);
                    EXPECT_EQ(courtyard->welcome()->button()->pressable()->isEnabled(), c.buttonEnabled);
                    EXPECT_FALSE(courtyard->task()->isVisible());
                    EXPECT_FALSE(courtyard->vitals()->isVisible());
                    EXPECT_FALSE(courtyard->dock()->isVisible());
                } else {
                    EXPECT_FALSE(courtyard->welcome()->isVisible());
                    // An egg has a home but no vitals yet.
                    EXPECT_EQ(courtyard->vitals()->isVisible(), c.home->pet.hatchedAt > 0);
                    const PetTaskCardState &task = courtyard->task()->state();
                    EXPECT_EQ(task.title, QString::fromUtf8(c.taskTitle));
                    EXPECT_EQ(task.subtitle, QString::fromUtf8(c.subtitle));
                    EXPECT_EQ(task.buttonLabel, QString::fromUtf8(c.button));
                    EXPECT_EQ(courtyard->task()->button()->isVisibleTo(courtyard), !QString::fromUtf8(c.button).isEmpty());
                    if (!QString::fromUtf8(c.button).isEmpty()) {
                        EXPECT_EQ(courtyard->task()->button()->pressable()->enabledForTap(), c.buttonEnabled);
                    }
                    // A negative bar in the row stands for no bar, which is not the same as an
                    // empty bar at 0.
                    EXPECT_EQ(task.bar.has_value(), c.bar >= 0);
                    if (task.bar) {
                        EXPECT_NEAR(*task.bar, c.bar, 1e-9);
                    }
                    EXPECT_EQ(courtyard->dock()->badge(0), QStringLiteral("3"));
                    EXPECT_EQ(courtyard->dock()->tile(1)->enabledForTap(), true); // a hint or the wardrobe
                }
                window.grab().toImage().save(dir + QStringLiteral("/pet_courtyard_") + QString::fromLatin1(c.name)
                                             + (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png")));
                scene->dispose();
                scene.reset();
            }
        }
    }
}

// Feeds awkward values through the scene: markup in the name, 100 items, health below 0 and mood
// above 100. Bars are clamped while the texts keep the real numbers, so health reads -5 beside an
// empty bar.
TEST_F(PetCourtyardTest, VitalsDockAndTextsFollowTheHome)
{
    testenv::restoreAccount(7, QStringLiteral("token-7"));
    PetHomeEntity home = courtyardHome("healthy", true);
    home.pet.name = QStringLiteral("<b>x</b>");
    PetItemEntity many;
    many.quantity = 97;
    home.inventory << many; // 100 in all
    // The diary tile is marked new because the latest entry, 4, is above the last one read, 3.
    home.progress.latestId = 4;
    home.progress.readId = 3;
    home.social.unreadVisitors = 2;
    home.pet.health = -5;
    fake.homeValue = home;
    makeScene();
    PetCourtyard courtyard(scene, [] {}, [] {});
    courtyard.resize(440, 720);
    courtyard.show();
    EXPECT_EQ(courtyard.header()->title()->text(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(courtyard.header()->title()->textFormat(), Qt::PlainText);
    EXPECT_EQ(courtyard.header()->subtitle()->text(), QStringLiteral("初见 · 相遇第 4 天"));
    EXPECT_EQ(courtyard.dock()->badge(0), QStringLiteral("99+"));
    EXPECT_EQ(courtyard.dock()->badge(2), QStringLiteral("2"));
    EXPECT_TRUE(courtyard.dock()->hasNewMark(3));
    EXPECT_EQ(PetSceneDock::accessibleLabel({QStringLiteral("日记"), [] {}, 0, {}, {}, true}), QStringLiteral("日记，有新纪念"));
    // A count of 0 leaves out the unit, so the label is the bare name. The next case has no action
    // and gives its reason instead.
    EXPECT_EQ(PetSceneDock::accessibleLabel({QStringLiteral("背包"), [] {}, 0, QStringLiteral("件道具"), {}, false}),
              QStringLiteral("背包"));
    EXPECT_EQ(PetSceneDock::accessibleLabel({QStringLiteral("装扮"), {}, 0, {}, QStringLiteral("孵化后可装扮"), false}),
              QStringLiteral("装扮，孵化后可装扮"));
    EXPECT_DOUBLE_EQ(courtyard.vitals()->bar(0)->fraction(), 0);   // negative health
    EXPECT_DOUBLE_EQ(courtyard.vitals()->bar(2)->fraction(), 1);   // mood above 100
    EXPECT_EQ(courtyard.vitals()->value(2)->text(), QStringLiteral("120"));
    EXPECT_EQ(courtyard.vitals()->pressable()->accessibleName(),
              QStringLiteral("健康 -5，饱食 64，心情 120，点击查看照料"));
    EXPECT_EQ(PetSceneStage::accessibleLabel(*scene), QStringLiteral("<b>x</b>，轻点抚摸"));
    EXPECT_EQ(PetSceneStage::accessibleHint(*scene), QStringLiteral("右键打盹"));
}

TEST_F(PetCourtyardTest, BackdropShowsItsPictureAndAFrozenBreezeStaysStill)
{
    // Motion is allowed here, so a still breeze can only come from the backdrop's own animate
    // switch.
    MotionPreferences::overrideDisableAnimations(false);
    QWidget window;
    window.resize(440, 720);
    auto *backdrop = new PetSceneBackground(false, &window);
    backdrop->setGeometry(0, 0, 440, 720);
    window.show();
    // The breeze may not exist yet while loading, hence the null check before asking whether it is
    // loaded.
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] {
        return backdrop->pictureReady() && backdrop->breeze() && backdrop->breeze()->isLoaded();
    }, 10000));
    const QImage shot = backdrop->grab().toImage();
    // The picture covers the area: its top band is not the bare sky.
    const QColor sky = PetSceneBackground::skyColor(false);
    int differing = 0;
    // Samples a row near the top every 20 pixels. One pixel unlike the plain sky is enough to show
    // that the picture reaches that band.
    for (int x = 0; x < shot.width(); x += 20)
        if (QColor(shot.pixel(x, 4)) != sky) ++differing;
    EXPECT_GT(differing, 0);
    const int frame = backdrop->breezeFrame();
    // setAnimate has not been called yet, so a second of virtual time must leave the frame where
    // it was.
    vt->advance(1000);
    testenv::pumpFrames(*vt, {}, 200);
    EXPECT_EQ(backdrop->breezeFrame(), frame);
    EXPECT_FALSE(backdrop->breezeRunning());
    backdrop->setAnimate(true);
    EXPECT_TRUE(backdrop->breezeRunning());
    backdrop->setAnimate(false);
    EXPECT_FALSE(backdrop->breezeRunning());
}
