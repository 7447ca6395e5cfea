// When the reminder counts refresh: a scope around a screen in a window whose state
// the test sets (minimised, blurred, restored), the network going and coming back,
// the app lock pending, bursts of task invalidations, the service's midnight and two
// scopes that take the refreshing from each other. Virtual time throughout.

#include "reminder_fixture.h"

#include "fake_window_state_source.h"

#include "data/reminder/personal_reminder_refresher.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/network_state_util.h"
#include "widget/app_jump_util.h"
#include "widget/reminder/personal_reminder_scope.h"

namespace remindertest {
namespace {

// Connectivity the test reports by hand.
class ReminderTestConnectivity final : public ConnectivitySource {
public:
    explicit ReminderTestConnectivity(Listener *slot) : m_slot(slot) {}
    void start(Listener listener) override
    {
        *m_slot = std::move(listener);
        (*m_slot)({ConnectivityResult::ethernet});
    }

private:
    Listener *m_slot;
};

// Requests the service has had for each count.
struct ReminderRequests {
    int counts;
    int tasks;
    bool operator==(const ReminderRequests &) const = default;
};

void PrintTo(const ReminderRequests &r, std::ostream *os)
{
    *os << "{counts " << r.counts << ", tasks " << r.tasks << "}";
}

class ReminderRefresherTest : public ReminderFixture {
protected:
    void SetUp() override
    {
        NetworkStateUtil::setSourceFactory([this] { return std::make_unique<ReminderTestConnectivity>(&network); });
        ReminderFixture::SetUp();
        windowState = std::make_unique<FakeWindowStateSource>();
        reminders->setCounts(7, {{"user", 1}, {"system", 1}});
        reminders->addTask(7, {{"taskType", "1"}, {"count", 2}, {"currentCount", 0}, {"redDotRemind", true}});
    }

    void TearDown() override
    {
        scopes.clear();
        windowState.reset();
        NetworkStateUtil::setSourceFactory(nullptr);
        ReminderFixture::TearDown();
    }

    PersonalReminderScope *openScope(bool enabled = true)
    {
        scopes.push_back(std::make_unique<PersonalReminderScope>(enabled, new QWidget));
        settle();
        return scopes.back().get();
    }

    // Lets the loads started so far end (the service answers on the real event loop).
    void settle()
    {
        advance(0);
        EXPECT_TRUE(until([&] { return !controller().isLoading(); }));
    }

    void pass(qint64 ms)
    {
        advance(ms);
        settle();
    }

    ReminderRequests requests() const { return {reminders->countRequests(), reminders->taskRequests()}; }

    ConnectivitySource::Listener network;
    std::unique_ptr<FakeWindowStateSource> windowState;
    std::vector<std::unique_ptr<PersonalReminderScope>> scopes;
};

TEST_F(ReminderRefresherTest, PollsEveryMinuteOnlyWhileTheWindowIsInFront)
{
    PersonalReminderScope *scope = openScope();
    EXPECT_TRUE(scope->refresher().isActive());
    EXPECT_TRUE(scope->refresher().isPolling());
    EXPECT_EQ(requests(), (ReminderRequests{1, 1}));
    EXPECT_EQ(controller().totalCount(), 3);

    pass(PersonalReminderRefresher::kPollMs);
    EXPECT_EQ(requests(), (ReminderRequests{2, 2}));

    // Minimised: the poll stops.
    windowState->setMinimized(true);
    settle();
    EXPECT_FALSE(scope->refresher().isActive());
    EXPECT_FALSE(scope->refresher().isPolling());
    EXPECT_FALSE(controller().isRefreshEnabled());
    pass(3 * PersonalReminderRefresher::kPollMs);
    EXPECT_EQ(requests(), (ReminderRequests{2, 2}));

    // Restored: a plain refresh (the cache is old by now) and the poll again.
    windowState->setMinimized(false);
    settle();
    EXPECT_TRUE(scope->refresher().isPolling());
    EXPECT_EQ(requests(), (ReminderRequests{3, 3}));

    // Another program takes the focus for a moment: the poll stops and the counts
    // stop being trusted; focused again they reload at once and the poll counts from
    // the return.
    pass(5'000);
    windowState->setForeground(false);
    settle();
    EXPECT_FALSE(scope->refresher().isPolling());
    pass(5'000);
    windowState->setForeground(true);
    settle();
    EXPECT_EQ(requests(), (ReminderRequests{4, 4}));
    pass(PersonalReminderRefresher::kPollMs - 1);
    EXPECT_EQ(requests(), (ReminderRequests{4, 4}));
    pass(1);
    EXPECT_EQ(requests(), (ReminderRequests{5, 5}));
}

TEST_F(ReminderRefresherTest, AWindowWhoseStateCannotBeReadIsTreatedAsOutOfSight)
{
    PersonalReminderScope *scope = openScope();
    ASSERT_TRUE(scope->refresher().isPolling());
    windowState->failReads = true;
    windowState->setForeground(true);
    settle();
    EXPECT_FALSE(scope->windowActive());
    EXPECT_FALSE(scope->refresher().isPolling());
    windowState->failReads = false;
    windowState->setForeground(true);
    settle();
    EXPECT_TRUE(scope->refresher().isPolling());
}

TEST_F(ReminderRefresherTest, NothingLoadsWhileTheAppLockIsPending)
{
    PersonalReminderScope *scope = openScope(false);
    EXPECT_FALSE(scope->refresher().isActive());
    eventBus.fire(MainPageTabSwitchEvent(1));
    eventBus.fire(WebSocketReceivedDataEvent(2003, nlohmann::ordered_json::object()));
    pass(2 * PersonalReminderRefresher::kPollMs);
    EXPECT_EQ(requests(), (ReminderRequests{0, 0}));
    EXPECT_EQ(controller().totalCount(), 0);

    // The lock passed: applied after the next frame.
    scope->setReminderEnabled(true);
    EXPECT_FALSE(scope->refresher().isActive());
    settle();
    EXPECT_TRUE(scope->refresher().isActive());
    EXPECT_EQ(requests(), (ReminderRequests{1, 1}));
}

TEST_F(ReminderRefresherTest, LosingTheNetworkStopsThePollAndRegainingItRestartsIt)
{
    PersonalReminderScope *scope = openScope();
    ASSERT_TRUE(network);
    network({ConnectivityResult::none});
    settle();
    EXPECT_FALSE(scope->refresher().isConnected());
    EXPECT_FALSE(scope->refresher().isPolling());
    pass(2 * PersonalReminderRefresher::kPollMs);
    EXPECT_EQ(requests(), (ReminderRequests{1, 1}));
    network({ConnectivityResult::wifi});
    settle();
    EXPECT_TRUE(scope->refresher().isPolling());
    EXPECT_EQ(requests(), (ReminderRequests{2, 2}));
}

TEST_F(ReminderRefresherTest, ABurstOfTaskInvalidationsLeadsToOneReload)
{
    openScope();
    ASSERT_EQ(requests(), (ReminderRequests{1, 1}));
    for (int i = 0; i < 5; ++i) {
        eventBus.fire(WebSocketReceivedDataEvent(i % 2 ? 2006 : 2003, nlohmann::ordered_json::object()));
        pass(50);
    }
    EXPECT_EQ(requests(), (ReminderRequests{1, 1}));
    pass(PersonalReminderRefresher::kTaskDebounceMs - 50 - 1);
    EXPECT_EQ(requests(), (ReminderRequests{1, 1}));
    pass(1);
    EXPECT_EQ(requests(), (ReminderRequests{1, 2}));
    pass(PersonalReminderRefresher::kTaskDebounceMs * 4);
    EXPECT_EQ(requests(), (ReminderRequests{1, 2}));
}

TEST_F(ReminderRefresherTest, ATabSwitchRefreshesFromTheCacheWithinFifteenSeconds)
{
    openScope();
    pass(10'000);
    eventBus.fire(MainPageTabSwitchEvent(3));
    pass(0);
    EXPECT_EQ(requests(), (ReminderRequests{1, 1}));
    pass(6'000);
    eventBus.fire(MainPageTabSwitchEvent(0));
    pass(0);
    EXPECT_EQ(requests(), (ReminderRequests{2, 2}));
}

TEST_F(ReminderRefresherTest, TheTasksReloadOneSecondAfterTheServicesMidnight)
{
    struct Case {
        qint64 nowMs;
        qint64 untilMs;
    };
    // 2026-01-05 00:00 in UTC+8.
    const qint64 midnight = kReminderTestStartMs - 9 * 3'600'000LL;
    const Case cases[] = {
        {kReminderTestStartMs, 15 * 3'600'000LL + 1'000},
        {midnight, 24 * 3'600'000LL + 1'000},
        {midnight - 1'000, 2'000},
        {midnight + 1, 24 * 3'600'000LL + 999},
    };
    for (const Case &c : cases) EXPECT_EQ(PersonalReminderRefresher::msUntilNextServiceDay(c.nowMs), c.untilMs) << c.nowMs;

    // 23:59:30 in UTC+8: the poll runs at 00:00:30; the day's reload comes at 00:00:01.
    vt->setWallClock(midnight + 24 * 3'600'000LL - 30'000);
    openScope();
    ASSERT_EQ(requests(), (ReminderRequests{1, 1}));
    pass(30'000);
    EXPECT_EQ(requests(), (ReminderRequests{1, 1}));
    pass(1'000);
    EXPECT_EQ(requests(), (ReminderRequests{1, 2}));
}

TEST_F(ReminderRefresherTest, ANewSessionWhileActiveRefreshesAtOnceAndRestartsTheTimers)
{
    PersonalReminderScope *scope = openScope();
    pass(30'000);
    ASSERT_EQ(requests(), (ReminderRequests{1, 1}));
    const std::optional<qint64> generation =
        finish(account->saveToken(accounts->issueToken(7), account->beginLoginAttempt()));
    ASSERT_TRUE(generation.has_value());
    if (!account->isSessionReadyNow()) finish(account->updateUserInfo(true));
    settle();
    EXPECT_TRUE(scope->refresher().isActive());
    EXPECT_EQ(requests(), (ReminderRequests{2, 2}));
    // The new user record invalidates the tasks: one more reload after the debounce.
    pass(PersonalReminderRefresher::kTaskDebounceMs);
    EXPECT_EQ(requests(), (ReminderRequests{2, 3}));
    // The poll counts from the new session's start, not the old one's.
    pass(30'000 - PersonalReminderRefresher::kTaskDebounceMs);
    EXPECT_EQ(requests(), (ReminderRequests{2, 3}));
    pass(30'000);
    EXPECT_EQ(requests(), (ReminderRequests{3, 4}));

    // Logged out: the counts go and the poll stops.
    finish([](std::shared_ptr<Account> a) -> QCoro::Task<bool> {
        co_await a->clear();
        co_return true;
    }(account));
    settle();
    EXPECT_FALSE(scope->refresher().isActive());
    EXPECT_EQ(controller().totalCount(), 0);
    pass(2 * PersonalReminderRefresher::kPollMs);
    EXPECT_EQ(requests(), (ReminderRequests{3, 4}));
}

TEST_F(ReminderRefresherTest, OnlyOneScopeRefreshesAtATime)
{
    PersonalReminderScope *first = openScope();
    ASSERT_TRUE(first->refresher().isActive());
    PersonalReminderScope *second = openScope();
    EXPECT_TRUE(second->refresher().isActive());
    EXPECT_FALSE(first->refresher().isActive());
    EXPECT_FALSE(first->refresher().isPolling());
    EXPECT_EQ(PersonalReminderRefresher::ownerOf(&controller()).get(), &second->refresher());
    const ReminderRequests before = requests();
    pass(PersonalReminderRefresher::kPollMs);
    EXPECT_EQ(requests(), (ReminderRequests{before.counts + 1, before.tasks + 1}));

    // The owner going away leaves refreshing off until a scope becomes active again.
    scopes.pop_back();
    EXPECT_EQ(PersonalReminderRefresher::ownerOf(&controller()), nullptr);
    EXPECT_FALSE(controller().isRefreshEnabled());
    pass(PersonalReminderRefresher::kPollMs);
    EXPECT_EQ(requests(), (ReminderRequests{before.counts + 1, before.tasks + 1}));
    windowState->setForeground(true);
    settle();
    EXPECT_TRUE(first->refresher().isActive());
    EXPECT_TRUE(controller().isRefreshEnabled());
}

} // namespace
} // namespace remindertest
