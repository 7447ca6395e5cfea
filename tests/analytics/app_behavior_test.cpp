// Behaviour analytics collection: writing time and daily marks from two clocks, the
// coordinator's checkpoints, uploads and back-off, the navigation's features and the
// root scope's window checks.

#include "analytics_fixture.h"
#include "fake_window_state_source.h"

#include "core/router.h"
#include "data/analytics/app_behavior.h"
#include "data/analytics/behavior_navigation.h"
#include "data/analytics/behavior_store.h"
#include "widget/analytics/behavior_scope.h"

#include <QDir>
#include <QLabel>

using analyticstest::AnalyticsFixture;

namespace {

constexpr qint64 kMinute = 60'000;

// Gives 0 both for no matching records and for records that add up to nothing, so a check for 0
// does not tell the two apart.
qint64 sumOf(const QList<BehaviorRecord> &records, const QString &action)
{
    qint64 sum = 0;
    for (const auto &r : records)
        if (r.action == action) sum += r.value;
    return sum;
}

qsizetype countOf(const QList<BehaviorRecord> &records, const QString &feature, const QString &action)
{
    return std::count_if(records.begin(), records.end(),
                         [&](const BehaviorRecord &r) { return r.feature == feature && r.action == action; });
}

// A collector on two clocks the test moves by hand.
struct Clocks {
    // Moving both clocks together is time passing normally. Changing `wall` alone plays a user or
    // the system setting the clock.
    qint64 wall = 0;
    qint64 mono = 0;
    void move(qint64 ms) { wall += ms, mono += ms; }
};

} // namespace

// The collector compares the two clocks at each tick. Time counts when both moved by about the
// same, small amount, and a stay that crosses midnight in UTC+8 becomes two records, one for each
// day.
TEST(BehaviorCollectorTest, WritingTimeIsSplitAtMidnightAndAJumpOfTheClockCountsNothing)
{
    // 23:59:50 in UTC+8.
    Clocks clocks{BehaviorCollector::kDayMs * 20000 - BehaviorCollector::kUtc8OffsetMs - 10'000, 1'000'000};
    int firstActivities = 0;
    BehaviorCollector collector([&] { return clocks.wall; }, [&] { return clocks.mono; }, QStringLiteral("1.0.0"),
                                [&] { ++firstActivities; });
    collector.configure(true, false, true);
    collector.features({BehaviorFeature::writing});
    // Four ticks of 5 s make 20 s, of which 10 s fall before midnight and 10 s after it.
    for (int i = 0; i < 4; ++i) {
        clocks.move(5000);
        collector.tick();
    }
    // Draining also empties the collector, so each later sum covers only the ticks since the last
    // drain.
    QList<BehaviorRecord> records = collector.drain();
    QList<BehaviorRecord> stays;
    for (const auto &r : records)
        if (r.action == QLatin1String("stay_ms")) stays.append(r);
    ASSERT_EQ(stays.size(), 2);
    const qint64 midnight = BehaviorCollector::kDayMs * 20000 - BehaviorCollector::kUtc8OffsetMs;
    // The first record ends on the last millisecond of the old day, so no record touches two days,
    // yet its value still counts the full 10 s.
    EXPECT_EQ(stays.at(0).endedAt, midnight - 1);
    EXPECT_EQ(stays.at(0).value, 10'000);
    EXPECT_EQ(stays.at(1).startedAt, midnight);
    EXPECT_EQ(stays.at(1).value, 10'000);
    // A new day: the marks came again, each once.
    EXPECT_EQ(countOf(records, QStringLiteral("app"), QStringLiteral("active")), 2);
    EXPECT_EQ(countOf(records, QStringLiteral("writing"), QStringLiteral("visit")), 2);
    // The callback runs for the first activity of each day, once before midnight and once after
    // it.
    EXPECT_EQ(firstActivities, 2);
    for (const auto &r : records) EXPECT_TRUE(BehaviorRecord::fromStored(r.toWire()).has_value()) << r.toWire().dump();

    // The system clock moves an hour: that tick counts nothing; the next counts again.
    clocks.wall += 3'600'000;
    clocks.move(5000);
    collector.tick();
    EXPECT_EQ(sumOf(collector.drain(), QStringLiteral("stay_ms")), 0);
    clocks.move(5000);
    collector.tick();
    EXPECT_EQ(sumOf(collector.drain(), QStringLiteral("stay_ms")), 5000);
    // A long gap (a suspended machine) counts nothing either.
    clocks.move(25'000);
    collector.tick();
    EXPECT_EQ(sumOf(collector.drain(), QStringLiteral("stay_ms")), 0);

    // Signing in the same day marks "active" again with login state 1; hidden, nothing.
    collector.configure(true, true, true);
    QList<BehaviorRecord> login = collector.drain();
    ASSERT_EQ(countOf(login, QStringLiteral("app"), QStringLiteral("active")), 1);
    EXPECT_EQ(login.first().loginState, 1);
    collector.configure(true, true, false);
    clocks.move(5000);
    collector.tick();
    EXPECT_TRUE(collector.drain().isEmpty());
}

class AppBehaviorTest : public AnalyticsFixture {
protected:
    void SetUp() override
    {
        AnalyticsFixture::SetUp();
        // Starts from the app's own environment and replaces what depends on the account, the
        // platform, the version and the disk, so the results are the same on each machine. The
        // queue goes under the test root, away from a real user's files.
        AppBehavior::Environment env = AppBehavior::Environment::app();
        env.sessionReady = [] { return true; };
        env.loggedIn = [] { return false; };
        env.platform = [] { return 3; };
        env.appVersion = [] { return QStringLiteral("1.0.0"); };
        env.queueDirectory = [] { return QDir(testenv::testRoot()).filePath(QStringLiteral("behavior-v1")); };
        behavior().setEnvironment(env);
    }
    AppBehavior &behavior() { return AppBehavior::instance(); }
    // The store opens asynchronously. Tests read store() directly, so this waits until there is
    // one.
    void startBehavior()
    {
        behavior().start();
        ASSERT_TRUE(settle([&] { return behavior().hasStore(); }));
    }
};

TEST_F(AppBehaviorTest, FiveFocusedMinutesInTheEditorMakeAboutThreeHundredSecondsOfWriting)
{
    // Set before the start, since an upload would take records out of the queue that is examined
    // below.
    behavior().connected(false); // keep everything in the queue to look at it
    startBehavior();
    behavior().features({BehaviorFeature::writing});
    behavior().visible(true);
    // Sixty steps of 5 s make the 300 s. One large step would not do, because the collector counts
    // a long gap as nothing.
    for (int i = 0; i < 60; ++i) {
        vt->advance(5000);
        behavior().pulse();
    }
    behavior().sessionChanged(); // a last checkpoint
    settle();
    const QList<BehaviorRecord> &queued = behavior().store()->records();
    // The tolerance is one pulse, for time at the edges that no tick has covered.
    EXPECT_NEAR(double(sumOf(queued, QStringLiteral("stay_ms"))), 300'000.0, 5'000.0);
    const qsizetype stays = std::count_if(queued.begin(), queued.end(), [](const auto &r) { return r.action == QLatin1String("stay_ms"); });
    // Checkpoints cut the stay into pieces shorter than a minute, so five minutes give five or six
    // records instead of one long one.
    EXPECT_GE(stays, 5);
    EXPECT_LE(stays, 6);
    for (const auto &r : queued)
        if (r.action == QLatin1String("stay_ms")) EXPECT_LT(r.endedAt - r.startedAt, kMinute);
    EXPECT_EQ(countOf(queued, QStringLiteral("app"), QStringLiteral("active")), 1);
    EXPECT_EQ(countOf(queued, QStringLiteral("writing"), QStringLiteral("visit")), 1);
    EXPECT_TRUE(analytics->behaviorBatches().isEmpty());

    // The network comes back: an upload at once, signed, and the queue empties.
    behavior().connected(true);
    ASSERT_TRUE(settle([&] { return behavior().store()->records().isEmpty() && !behavior().isUploading(); }));
    ASSERT_EQ(analytics->behaviorBatches().size(), 1);
    EXPECT_TRUE(analytics->behaviorBatches().first().signatureValid);
    // Can be compared exactly because settle runs the loop without moving the virtual clock.
    EXPECT_EQ(behavior().nextUploadAt() - (vt->monotonicMs()), AppBehavior::kUploadIntervalMs);
}

TEST_F(AppBehaviorTest, FailedUploadsWaitTwoFourEightSixteenAndThenThirtyMinutes)
{
    analytics->behaviorReply = nlohmann::ordered_json{{"status", 500}};
    startBehavior();
    behavior().visible(true);
    // The wait doubles with each failure, from 2 to 16 minutes. The fifth would be 32 and is held
    // at 30, where it stays.
    const qint64 waits[] = {2, 4, 8, 16, 30, 30};
    for (int i = 0; i < 6; ++i) {
        // The failure count stops at 5, so the sixth round expects 5 again and the same 30
        // minutes.
        ASSERT_TRUE(settle([&] { return behavior().uploadFailures() == std::min(i + 1, 5) && !behavior().isUploading(); }))
            << i;
        const qint64 wait = behavior().nextUploadAt() - vt->monotonicMs();
        EXPECT_EQ(wait, waits[i] * kMinute) << i;
        // One millisecond short of the wait, a pulse must not send anything; the one after the
        // last millisecond must.
        vt->advance(wait - 1);
        behavior().pulse();
        settle();
        EXPECT_EQ(analytics->behaviorBatches().size(), i + 1) << "too early at " << i;
        vt->advance(1);
        behavior().pulse();
        // Leaves with the retry just started and the loop not yet run again, so the reply changed
        // below is the one this upload gets.
        if (i == 5) break;
    }
    // A success brings the interval back to three minutes.
    analytics->behaviorReply.reset();
    ASSERT_TRUE(settle([&] { return behavior().uploadFailures() == 0 && !behavior().isUploading(); }));
    EXPECT_EQ(behavior().nextUploadAt() - vt->monotonicMs(), 3 * kMinute);
}

// The features on screen come from the top route, the chosen tab, the workspace on the desk and
// open panels. The sink receives the whole set after a change, so the last entry is the current
// state.
TEST(BehaviorNavigationTest, TheFeaturesOnScreenFollowRoutesTabsDeskAndPanels)
{
    auto vt = testenv::VirtualTime::install();
    BehaviorNavigation navigation;
    QList<QSet<BehaviorFeature>> seen;
    navigation.setSink([&](const QSet<BehaviorFeature> &set) { seen.append(set); });
    using F = BehaviorFeature;
    navigation.workspaceFeature(F::memo);
    EXPECT_TRUE(seen.isEmpty()); // nothing before the first route

    core::Router router;
    router.addRoute(QStringLiteral("/"), {[](const QVariant &) { return new QLabel(QStringLiteral("主页")); }, 0});
    router.addRoute(QStringLiteral("/bookEditor"), {[](const QVariant &) { return new QLabel(QStringLiteral("编辑")); }, 0});
    router.setInitialRoute(QStringLiteral("/"));
    navigation.attach(&router);
    ASSERT_EQ(navigation.routes(), QStringList{QStringLiteral("/")});
    EXPECT_EQ(seen.last(), QSet<F>{F::app}); // entering the main page resets the desk

    // Tabs 4 and 6 share a feature, and the unknown id 9 falls back to the app. The second value
    // of the pair is true for tab 0 alone, which is the one showing the desk.
    const int ids[] = {0, 1, 2, 3, 4, 5, 6, 9};
    const F features[] = {F::app, F::app, F::spelling, F::circle, F::learning, F::youth, F::learning, F::app};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(BehaviorNavigation::tabFeature(ids[i]).first, features[i]) << ids[i];
        EXPECT_EQ(BehaviorNavigation::tabFeature(ids[i]).second, ids[i] == 0) << ids[i];
    }
    navigation.mainFeature(F::spelling, false);
    // Remembered but not shown, because the current tab is not the desk. It appears as soon as
    // mainFeature passes true below.
    navigation.workspaceFeature(F::memo);
    EXPECT_EQ(seen.last(), QSet<F>{F::spelling});
    navigation.mainFeature(F::app, true);
    EXPECT_EQ(seen.last(), QSet<F>{F::memo});

    auto pushed = router.push(QStringLiteral("/bookEditor"));
    vt->advance(100);
    EXPECT_EQ(navigation.routes(), (QStringList{QStringLiteral("/"), QStringLiteral("/bookEditor")}));
    EXPECT_EQ(seen.last(), QSet<F>{F::writing});
    // Only the address matters: it identifies the panel, and closing needs the same one. A panel
    // adds its feature to the route's instead of replacing it.
    int panel = 0;
    navigation.openPanel(&panel, F::reading);
    EXPECT_EQ(seen.last(), (QSet<F>{F::writing, F::reading}));
    navigation.closePanel(&panel);
    EXPECT_EQ(seen.last(), QSet<F>{F::writing});
    router.pop();
    vt->advance(100);
    // The desk's feature survived the time under the editor. Setting the initial route again,
    // below, does clear it.
    EXPECT_EQ(seen.last(), QSet<F>{F::memo});
    router.setInitialRoute(QStringLiteral("/"));
    vt->advance(100);
    EXPECT_EQ(seen.last(), QSet<F>{F::app});
}

// Hiding takes effect at once, while showing waits for an answer from the window. An answer that
// arrives after a newer minimise is out of date and must not make the app visible again.
TEST_F(AppBehaviorTest, TheScopeDropsALateFocusAnswerAndPanelsReportThemselves)
{
    FakeWindowStateSource window;
    auto *content = new QLabel(QStringLiteral("内容"));
    BehaviorScope scope(content);
    scope.resize(400, 300);
    scope.show();
    ASSERT_TRUE(settle([&] { return behavior().isVisible(); }));

    // A restore asks again; a minimise before the answer arrives wins.
    window.setMinimized(true);
    EXPECT_FALSE(behavior().isVisible());
    window.setMinimized(false); // asks; the answer comes on a later turn
    window.setMinimized(true);  // hides at once
    // Lets the late answer arrive; without this turn the check below would pass before anything
    // could go wrong.
    vt->runPending();
    settle();
    EXPECT_FALSE(behavior().isVisible());
    window.setMinimized(false);
    ASSERT_TRUE(settle([&] { return behavior().isVisible(); }));

    // A failing window query counts as hidden at the next 30 s check.
    window.failReads = true;
    // No window change is reported here, so only the periodic check can notice the failing query.
    vt->advance(30'000);
    settle();
    EXPECT_FALSE(behavior().isVisible());
    window.failReads = false;

    // A panel is on screen while it is shown.
    BehaviorNavigation::instance().didPush(QStringLiteral("/bookEditor"));
    {
        // The inner block ends the panel's life, and its destruction alone must take the reading
        // feature off again, with no explicit close.
        BehaviorPanel panel(BehaviorFeature::reading, new QLabel(QStringLiteral("朗读")));
        panel.show();
        EXPECT_EQ(behavior().currentFeatures(), (QSet<BehaviorFeature>{BehaviorFeature::writing, BehaviorFeature::reading}));
    }
    EXPECT_EQ(behavior().currentFeatures(), QSet<BehaviorFeature>{BehaviorFeature::writing});
}
