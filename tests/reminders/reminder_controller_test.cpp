// The personal reminder counts against the fake service on virtual time: joined
// loads, the 15 s cache and the service's day, the session guards, the replies'
// forms, mark-as-read, task loaders bound by a screen and the time-out.

#include "reminder_fixture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "event/token_invalid_event.h"

#include <QSignalSpy>

namespace remindertest {
namespace {

// Drives the shared controller through the fixture's start() and finish(), then compares the
// counts it shows with the requests the fake service received. A refresh yields true when counts
// were loaded or the cache answered, and false when it was refused or failed. A message read is a
// pair: beginMessageRead() holds back count loads, and finishMessageRead() settles the counts and
// reloads once no read is left. until() and finish() spin the real event loop with virtual time at
// rest, so a test moves time itself. reminderDone() gives a valueless task the bool that finish()
// has to store.
QCoro::Task<bool> reminderDone(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// Each test starts signed in as user 7 with nothing requested yet; the numbers set here (2 system,
// 3 user, 1 pending task) are what the expectations below count from.
class ReminderControllerTest : public ReminderFixture {
protected:
    void SetUp() override
    {
        ReminderFixture::SetUp();
        reminders->setCounts(7, {{"user", 3}, {"system", 2}});
        // The one task that counts as pending: it asks for a red dot and stands at 0 of 1. The
        // next is finished at 3 of 3, and the last is unfinished but asks for no dot.
        reminders->addTask(7, {{"taskName", "每日签到"}, {"taskType", "1"}, {"count", 1}, {"currentCount", 0},
                               {"redDotRemind", true}});
        reminders->addTask(7, {{"taskName", "写作打卡"}, {"taskType", "1"}, {"count", 3}, {"currentCount", 3},
                               {"redDotRemind", true}});
        reminders->addTask(7, {{"taskName", "绑定账号"}, {"taskType", "2"}, {"count", 1}, {"currentCount", 0}});
    }

    // Forced, so that neither load can be answered from the cache, and one after the other, so
    // that the counts request comes before the tasks request. A failed ASSERT here leaves only
    // this helper; the calling test runs on.
    void loadBoth()
    {
        ASSERT_TRUE(finish(controller().refreshMessages(true)));
        ASSERT_TRUE(finish(controller().refreshTasks(true)));
    }

    // A new login of user 7: a new session generation, ready once its user is loaded.
    void loginAgain()
    {
        const std::optional<qint64> generation =
            finish(account->saveToken(accounts->issueToken(7), account->beginLoginAttempt()));
        ASSERT_TRUE(generation.has_value());
        // Saving the token may leave the session without its user, and the session is not ready
        // until that is loaded.
        if (!account->isSessionReadyNow()) finish(account->updateUserInfo(true));
        // Delivers the waiting bus events, so that the controller has heard of the new session
        // before the test goes on.
        advance(0);
        ASSERT_TRUE(account->isSessionReadyNow());
    }
};

TEST_F(ReminderControllerTest, LoadsTheCountsOfTheSignedInUser)
{
    // Set up before the loads, since a spy records only what is emitted after it exists. Two loads
    // give two signals, one for each.
    QSignalSpy changed(&controller(), &PersonalReminderController::changed);
    loadBoth();
    EXPECT_EQ(controller().systemUnreadCount(), 2);
    EXPECT_EQ(controller().userUnreadCount(), 3);
    EXPECT_EQ(controller().unreadCount(), 5);
    EXPECT_EQ(controller().pendingTaskCount(), 1);
    EXPECT_EQ(controller().totalCount(), 6);
    EXPECT_EQ(changed.count(), 2);
    // The counts are a signed call with the login's token; the tasks are not signed.
    const auto &requests = service->requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].hasHeader("X-SIGNATURE"));
    EXPECT_FALSE(requests[1].hasHeader("X-SIGNATURE"));
}

TEST_F(ReminderControllerTest, TwoRefreshesAtOnceMakeOneRequestAndBothGetItsResult)
{
    // The service keeps the reply back, which leaves the first load running while the second
    // refresh is called.
    reminders->holdCounts = true;
    auto first = start(controller().refreshMessages());
    // Forcing skips the cache but does not start a second load beside a running one: this call
    // joins the first.
    auto second = start(controller().refreshMessages(true));
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    EXPECT_FALSE(first.done());
    // The reply is built at the moment of release, from the request that was held.
    service->heldReplies().first()->release(reminders->countsReply(service->heldReplies().first()->request()));
    ASSERT_TRUE(until([&] { return first.done() && second.done(); }));
    EXPECT_TRUE(**first.result);
    EXPECT_TRUE(**second.result);
    EXPECT_EQ(reminders->countRequests(), 1);
    EXPECT_EQ(controller().unreadCount(), 5);
}

TEST_F(ReminderControllerTest, ANonForcedRefreshIsAnsweredFromTheCacheWithinFifteenSecondsOfTheSameDay)
{
    // 2026-01-05 23:59:55 in UTC+8.
    const qint64 beforeMidnight = 1767628795000;
    // `after` is the time between the forced load and the plain refresh; `requests` is how many
    // new requests that refresh may cause on each of the two routes.
    struct Case {
        const char *name;
        qint64 loadedAt;
        qint64 after;
        int requests;
    };
    // The start times rise from case to case, so the clock never runs backwards between them. The
    // last case is only 10 s old, well within 15 s, but it crosses from 23:59:55 to 00:00:05, and
    // the new day alone makes the cache stale.
    const Case cases[] = {
        {"10 s later", kReminderTestStartMs, 10'000, 0},
        {"16 s later", kReminderTestStartMs + 3'600'000, 16'000, 1},
        {"14.999 s later", kReminderTestStartMs + 7'200'000, 14'999, 0},
        {"10 s after 23:59:55", beforeMidnight, 10'000, 1},
    };
    for (const Case &c : cases) {
        // Placed before the forced loads, because the cache's age and day are counted from the
        // moment of loading.
        vt->setWallClock(c.loadedAt);
        ASSERT_TRUE(finish(controller().refreshMessages(true))) << c.name;
        ASSERT_TRUE(finish(controller().refreshTasks(true))) << c.name;
        // Baselines taken after the forced loads, so that the differences below hold the plain
        // refreshes alone.
        const int counts = reminders->countRequests();
        const int tasks = reminders->taskRequests();
        advance(c.after);
        EXPECT_TRUE(finish(controller().refreshMessages())) << c.name;
        EXPECT_TRUE(finish(controller().refreshTasks())) << c.name;
        EXPECT_EQ(reminders->countRequests() - counts, c.requests) << c.name;
        EXPECT_EQ(reminders->taskRequests() - tasks, c.requests) << c.name;
    }
    // A clock set back makes the cache's age negative: loaded again.
    const int counts = reminders->countRequests();
    // The last load was at 00:00:05 and the clock goes back to 00:00:00, still the same day. The
    // age of -5 s is therefore the sole reason to load again.
    vt->setWallClock(vt->nowMs() - 5'000);
    EXPECT_TRUE(finish(controller().refreshMessages()));
    EXPECT_EQ(reminders->countRequests() - counts, 1);
}

TEST_F(ReminderControllerTest, LoggingOutEmptiesEveryCountAtOnce)
{
    loadBoth();
    ASSERT_EQ(controller().totalCount(), 6);
    // Counts the requests of every route, so the comparison at the end also catches a refresh that
    // asks the service and then drops the answer.
    const int requests = service->requests().size();
    finish(reminderDone(account->clear()));
    // Before any bus delivery or request: the counts belong to the ended session.
    EXPECT_EQ(controller().totalCount(), 0);
    EXPECT_EQ(controller().unreadCount(), 0);
    advance(0);
    EXPECT_EQ(controller().totalCount(), 0);
    EXPECT_FALSE(controller().isSessionReady());
    EXPECT_FALSE(controller().sessionState().ready);
    // Even a forced refresh is refused without a ready session, and it is refused before a request
    // goes out.
    EXPECT_FALSE(finish(controller().refreshMessages(true)));
    EXPECT_FALSE(finish(controller().refreshTasks(true)));
    EXPECT_EQ(service->requests().size(), requests);
}

TEST_F(ReminderControllerTest, AnExpiredLoginHidesTheCountsUntilANewSessionBegins)
{
    loadBoth();
    // The generation names the session. An expiry carries the generation it was reported for, and
    // the controller compares it with the current one.
    const qint64 generation = account->sessionGeneration();
    // An expiry reported by a request of another session changes nothing.
    eventBus.fire(TokenInvalidEvent(generation + 1));
    advance(0);
    EXPECT_EQ(controller().totalCount(), 6);
    EXPECT_TRUE(controller().isSessionReady());

    eventBus.fire(TokenInvalidEvent(generation));
    advance(0);
    EXPECT_EQ(controller().totalCount(), 0);
    EXPECT_FALSE(controller().isSessionReady());
    const int requests = service->requests().size();
    EXPECT_FALSE(finish(controller().refreshMessages(true)));
    EXPECT_FALSE(finish(controller().refreshTasks()));
    EXPECT_EQ(service->requests().size(), requests);
    // Still the same session once the account reports it ready again.
    eventBus.fire(AccountSessionReadyEvent(generation));
    advance(0);
    EXPECT_FALSE(controller().isSessionReady());

    // Only a higher generation lifts the block. The ready event above carried the expired one and
    // so left the session closed.
    loginAgain();
    EXPECT_GT(account->sessionGeneration(), generation);
    EXPECT_TRUE(controller().isSessionReady());
    EXPECT_TRUE(finish(controller().refreshMessages()));
    EXPECT_EQ(controller().unreadCount(), 5);
}

TEST_F(ReminderControllerTest, UnreadCountRepliesTable)
{
    // `loaded` is what the refresh must yield; `system` and `user` are what must be shown
    // afterwards. A refused reply leaves 2 and 3 in place, even where one of its two numbers was
    // good, as with user 4 and no system.
    struct Case {
        const char *name;
        nlohmann::ordered_json data;
        int status;
        bool loaded;
        int system;
        int user;
    };
    // Every case starts from system 2, user 3.
    const Case cases[] = {
        {"numbers as text", {{"user", "3"}, {"system", 2}}, 200, true, 2, 3},
        {"zeros", {{"user", 0}, {"system", "0"}}, 200, true, 0, 0},
        {"large", {{"user", 150}, {"system", 1}}, 200, true, 1, 150},
        {"negative user", {{"user", -1}, {"system", 0}}, 200, false, 2, 3},
        {"no number", {{"user", "三"}, {"system", 0}}, 200, false, 2, 3},
        {"fraction", {{"user", 1.5}, {"system", 0}}, 200, false, 2, 3},
        {"null", {{"user", nullptr}, {"system", 0}}, 200, false, 2, 3},
        {"missing system", {{"user", 4}}, 200, false, 2, 3},
        {"beyond an int", {{"user", 4}, {"system", 99999999999LL}}, 200, false, 2, 3},
        {"both at the int's top", {{"user", 2147483647}, {"system", "2147483647"}}, 200, true, 2147483647, 2147483647},
        {"not an object", nlohmann::ordered_json::array({1, 2}), 200, false, 2, 3},
        {"refused", {{"user", 9}, {"system", 9}}, 500, false, 2, 3},
    };
    for (const Case &c : cases) {
        // Puts the status and the counts back first, since the case before may have left a 500 or
        // an unusable reply behind. The load that follows proves that the starting point was
        // reached.
        reminders->countsStatus = 200;
        reminders->setCounts(7, {{"user", 3}, {"system", 2}});
        ASSERT_TRUE(finish(controller().refreshMessages(true))) << c.name;
        reminders->setCounts(7, c.data);
        reminders->countsStatus = c.status;
        EXPECT_EQ(finish(controller().refreshMessages(true)), c.loaded) << c.name;
        EXPECT_EQ(controller().systemUnreadCount(), c.system) << c.name;
        EXPECT_EQ(controller().userUnreadCount(), c.user) << c.name;
        // The sums saturate: never less than a part of them.
        EXPECT_GE(controller().unreadCount(), std::max(c.system, c.user)) << c.name;
        // With both counts at 2147483647 the true sum is 4294967294, which no int holds. A wrapped
        // sum would come out as -2 and fail here.
        EXPECT_GE(controller().totalCount(), controller().unreadCount()) << c.name;
    }
}

TEST_F(ReminderControllerTest, TaskRepliesThatAreNoListKeepTheCount)
{
    loadBoth();
    // The second entry begins with a task that would count as pending, but the text after it
    // spoils the whole list; no part of a list is taken over.
    const nlohmann::ordered_json malformed[] = {
        nlohmann::ordered_json::object(),
        nlohmann::ordered_json::array({nlohmann::ordered_json{{"redDotRemind", true}, {"count", 1}}, "签到"}),
        nullptr,
    };
    for (const auto &data : malformed) {
        reminders->setTaskData(7, data);
        EXPECT_FALSE(finish(controller().refreshTasks(true))) << data.dump();
        EXPECT_EQ(controller().pendingTaskCount(), 1) << data.dump();
    }
    // An empty list is a valid reply, unlike the three above: the refresh succeeds and the count
    // falls from 1 to 0.
    reminders->clearTasks(7);
    EXPECT_TRUE(finish(controller().refreshTasks(true)));
    EXPECT_EQ(controller().pendingTaskCount(), 0);
}

TEST_F(ReminderControllerTest, MarkAsReadTable)
{
    // A single read takes one off each kind it covers and `all` sets those kinds to zero, so from
    // system 2 and user 3 one of each kind leaves 1 and 2. A failed request takes nothing off.
    struct Case {
        const char *name;
        int type;
        bool all;
        bool success;
        int system; // shown at once, before the reload
        int user;
    };
    const Case cases[] = {
        {"one user message", MessageReadOperation::userMessages, false, true, 2, 2},
        {"all user messages", MessageReadOperation::userMessages, true, true, 2, 0},
        {"one system message", MessageReadOperation::systemMessages, false, true, 1, 3},
        {"all system messages", MessageReadOperation::systemMessages, true, true, 0, 3},
        {"one of each kind", MessageReadOperation::allKinds, false, true, 1, 2},
        {"everything", MessageReadOperation::allKinds, true, true, 0, 0},
        {"a failed request", MessageReadOperation::allKinds, true, false, 2, 3},
    };
    for (const Case &c : cases) {
        reminders->setCounts(7, {{"user", 3}, {"system", 2}});
        ASSERT_TRUE(finish(controller().refreshMessages(true))) << c.name;
        // The same id serves in each round because the round before has finished its operation;
        // while that was still running the call would return null.
        const auto operation = controller().beginMessageRead(c.type, c.all, QStringLiteral("m1"));
        ASSERT_NE(operation, nullptr) << c.name;
        // The service has applied the read by the time the reload asks.
        reminders->setCounts(7, {{"user", 1}, {"system", 1}});
        const int requests = reminders->countRequests();
        // Started but not awaited, so the next two lines see the adjusted counts before the
        // reload's reply replaces them.
        auto finishing = start(controller().finishMessageRead(operation, c.success));
        EXPECT_EQ(controller().systemUnreadCount(), c.system) << c.name;
        EXPECT_EQ(controller().userUnreadCount(), c.user) << c.name;
        ASSERT_TRUE(until([&] { return finishing.done(); })) << c.name;
        // True for the failed request as well: the result speaks of the reload, not of the read.
        EXPECT_TRUE(**finishing.result) << c.name;
        EXPECT_EQ(reminders->countRequests() - requests, 1) << c.name << ": a forced reload follows";
        // The reload's 1 + 1 has replaced the adjusted counts, whatever the case had made of them.
        EXPECT_EQ(controller().unreadCount(), 2) << c.name;
    }
    // Zero stays zero.
    reminders->setCounts(7, {{"user", 0}, {"system", 0}});
    ASSERT_TRUE(finish(controller().refreshMessages(true)));
    const auto operation = controller().beginMessageRead(MessageReadOperation::allKinds);
    auto finishing = start(controller().finishMessageRead(operation, true));
    // Taking one off each kind stops at 0 and does not go to -1.
    EXPECT_EQ(controller().unreadCount(), 0);
    ASSERT_TRUE(until([&] { return finishing.done(); }));
}

TEST_F(ReminderControllerTest, ReadsInFlightHoldBackTheMessageCounts)
{
    loadBoth();
    const auto first = controller().beginMessageRead(MessageReadOperation::userMessages, false, QStringLiteral("m1"));
    ASSERT_NE(first, nullptr);
    // The same message is already being read, so no second operation is made and the count cannot
    // be lowered twice for it. Another id gets an operation of its own.
    EXPECT_EQ(controller().beginMessageRead(MessageReadOperation::userMessages, false, QStringLiteral("m1")), nullptr);
    const auto second = controller().beginMessageRead(MessageReadOperation::userMessages, false, QStringLiteral("m2"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(controller().pendingReads(), 2);

    const int requests = reminders->countRequests();
    // Counts fetched now might or might not include the reads still running, so even a forced
    // refresh is refused and sends nothing.
    EXPECT_FALSE(finish(controller().refreshMessages(true)));
    // The first to finish adjusts the count but reloads nothing while the other runs.
    EXPECT_TRUE(finish(controller().finishMessageRead(first, true)));
    // Adjusted from 3 to 2 by the first read, with no request behind it.
    EXPECT_EQ(controller().userUnreadCount(), 2);
    EXPECT_EQ(reminders->countRequests(), requests);
    // Finishing it again, or an operation nobody began, is refused.
    EXPECT_FALSE(finish(controller().finishMessageRead(first, true)));
    EXPECT_FALSE(finish(controller().finishMessageRead(std::make_shared<MessageReadOperation>(), true)));
    EXPECT_EQ(controller().userUnreadCount(), 2);

    // No read is left after this one, so the reload follows. The count goes from 2 to 1 and then
    // back to 3, because the fake service was never told of the reads.
    EXPECT_TRUE(finish(controller().finishMessageRead(second, true)));
    EXPECT_EQ(reminders->countRequests(), requests + 1);
    EXPECT_EQ(controller().userUnreadCount(), 3);
}

TEST_F(ReminderControllerTest, ACountReplyStartedBeforeAReadIsNotStored)
{
    loadBoth();
    // Keeps the load under way, so that the read begins between its request and its reply.
    reminders->holdCounts = true;
    auto loading = start(controller().refreshMessages(true));
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    const auto operation = controller().beginMessageRead(MessageReadOperation::allKinds, true);
    ASSERT_NE(operation, nullptr);
    // The running load was cancelled: it ends without the stale counts.
    ASSERT_TRUE(until([&] { return loading.done(); }));
    EXPECT_FALSE(**loading.result);
    // Numbers unlike those shown: had the late reply been stored, the sum would be 18 and not 5.
    reminders->setCounts(7, {{"user", 9}, {"system", 9}});
    service->heldReplies().first()->release(reminders->countsReply(service->heldReplies().first()->request()));
    advance(0);
    EXPECT_EQ(controller().unreadCount(), 5);

    reminders->holdCounts = false;
    reminders->setCounts(7, {{"user", 0}, {"system", 0}});
    auto finishing = start(controller().finishMessageRead(operation, true));
    // Zero at once from the adjustment, before the reload has answered; the check after it shows
    // that the reload agrees.
    EXPECT_EQ(controller().unreadCount(), 0);
    ASSERT_TRUE(until([&] { return finishing.done(); }));
    EXPECT_EQ(controller().unreadCount(), 0);
}

TEST_F(ReminderControllerTest, AReadOfAnEndedSessionChangesNothing)
{
    loadBoth();
    const auto operation = controller().beginMessageRead(MessageReadOperation::allKinds, true);
    ASSERT_NE(operation, nullptr);
    // Ends the session with the read still open. Finishing it must not touch the counts or reload,
    // and no new read can begin.
    finish(reminderDone(account->clear()));
    EXPECT_FALSE(finish(controller().finishMessageRead(operation, true)));
    EXPECT_EQ(controller().beginMessageRead(MessageReadOperation::allKinds, true), nullptr);
}

TEST_F(ReminderControllerTest, WhileRefreshingIsOffNothingIsLoaded)
{
    // The switch stops forced refreshes too, before a request is made. Turning it on loads nothing
    // by itself: the one request counted below is that of the refresh.
    controller().setRefreshEnabled(false);
    EXPECT_FALSE(finish(controller().refreshMessages(true)));
    EXPECT_FALSE(finish(controller().refreshTasks(true)));
    EXPECT_TRUE(service->requests().isEmpty());
    controller().setRefreshEnabled(true);
    EXPECT_TRUE(finish(controller().refreshMessages()));
    EXPECT_EQ(reminders->countRequests(), 1);
}

TEST_F(ReminderControllerTest, EventsThatInvalidateTheTasks)
{
    const qint64 generation = account->sessionGeneration();
    // `bumps` serves twice: as the number of invalidations, and as the number of requests the next
    // plain refresh makes.
    struct Case {
        const char *name;
        std::function<void()> fire;
        int bumps;
    };
    const Case cases[] = {
        {"user info updated", [] { eventBus.fire(UserInfoUpdatedEvent()); }, 1},
        {"check-in of this session", [=] { eventBus.fire(CircleCheckInChangedEvent(nullptr, generation)); }, 1},
        {"check-in of an older session", [=] { eventBus.fire(CircleCheckInChangedEvent(nullptr, generation - 1)); }, 0},
        {"room packet 2003", [] { eventBus.fire(WebSocketReceivedDataEvent(2003, nlohmann::ordered_json::object())); }, 1},
        {"room packet 2006", [] { eventBus.fire(WebSocketReceivedDataEvent(2006, nlohmann::ordered_json::object())); }, 1},
        {"room packet 2004", [] { eventBus.fire(WebSocketReceivedDataEvent(2004, nlohmann::ordered_json::object())); }, 0},
    };
    for (const Case &c : cases) {
        // Fills the cache anew, so that the plain refresh below asks the service only if the event
        // made the cache void.
        ASSERT_TRUE(finish(controller().refreshTasks(true))) << c.name;
        const int before = controller().taskInvalidations();
        const int requests = reminders->taskRequests();
        c.fire();
        // Bus events are delivered as virtual work, so without this step the counter would be read
        // too early.
        advance(0);
        EXPECT_EQ(controller().taskInvalidations() - before, c.bumps) << c.name;
        // An invalidation forgets the cache: the next plain refresh asks again.
        EXPECT_TRUE(finish(controller().refreshTasks())) << c.name;
        EXPECT_EQ(reminders->taskRequests() - requests, c.bumps) << c.name;
    }
    // Without a ready session nothing is invalidated.
    eventBus.fire(TokenInvalidEvent(generation));
    advance(0);
    // Read after the expiry has been delivered, so that whatever the expiry itself does to the
    // counter is left out of the comparison.
    const int before = controller().taskInvalidations();
    eventBus.fire(UserInfoUpdatedEvent());
    advance(0);
    EXPECT_EQ(controller().taskInvalidations(), before);
}

TEST_F(ReminderControllerTest, ABoundLoaderReplacesTheTaskRequestUntilUnbound)
{
    loadBoth();
    // Makes a loader that answers with `redDots` tasks at 1 of 2, each pending, and one empty task
    // that must not count. The counter is shared, so calls made on the controller's copy of the
    // loader show up here.
    auto loaderOf = [](int redDots, std::shared_ptr<int> calls) {
        return [redDots, calls](std::shared_ptr<CancelToken>) -> QCoro::Task<std::optional<QList<TaskEntity>>> {
            ++*calls;
            QList<TaskEntity> tasks;
            for (int i = 0; i < redDots; ++i) {
                TaskEntity task;
                task.redDotRemind = true;
                task.count = 2;
                task.currentCount = 1;
                tasks << task;
            }
            tasks << TaskEntity{};
            co_return tasks;
        };
    };
    const auto firstCalls = std::make_shared<int>(0);
    const auto secondCalls = std::make_shared<int>(0);
    const int requests = reminders->taskRequests();

    const auto unbindFirst = controller().bindTaskLoader(loaderOf(2, firstCalls));
    // Binding forgets the cache.
    EXPECT_TRUE(finish(controller().refreshTasks()));
    EXPECT_EQ(controller().pendingTaskCount(), 2);
    EXPECT_EQ(*firstCalls, 1);

    const auto unbindSecond = controller().bindTaskLoader(loaderOf(4, secondCalls));
    // An unbinder acts only on its own loader. If this one removed the second, the refresh below
    // would go to the service and show 1 instead of 4.
    unbindFirst(); // replaced: does nothing
    EXPECT_TRUE(finish(controller().refreshTasks()));
    EXPECT_EQ(controller().pendingTaskCount(), 4);
    EXPECT_EQ(*secondCalls, 1);
    EXPECT_EQ(*firstCalls, 1);
    EXPECT_EQ(reminders->taskRequests(), requests);

    // No time has passed since the last load, so the request that follows shows that unbinding
    // empties the cache as well.
    unbindSecond();
    EXPECT_TRUE(finish(controller().refreshTasks()));
    EXPECT_EQ(controller().pendingTaskCount(), 1);
    EXPECT_EQ(reminders->taskRequests(), requests + 1);
}

TEST_F(ReminderControllerTest, ALoadThatDoesNotAnswerEndsAfterEightSeconds)
{
    loadBoth();
    // The service holds the reply: the request is cancelled at the time-out.
    reminders->holdTasks = true;
    auto held = start(controller().refreshTasks(true));
    // Waits until the request has reached the service; the time-out is then measured with a reply
    // truly outstanding.
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // One millisecond short of the limit the load must still be running; the next millisecond
    // brings it to 8000 and ends it.
    advance(7'999);
    EXPECT_FALSE(held.done());
    advance(1);
    ASSERT_TRUE(until([&] { return held.done(); }));
    EXPECT_FALSE(**held.result);
    EXPECT_EQ(controller().pendingTaskCount(), 1);
    EXPECT_FALSE(controller().isLoading());

    // A bound loader that never ends is abandoned all the same.
    core::Completer<std::optional<QList<TaskEntity>>> never;
    // The loader ignores its cancel token and its future is never completed, so nothing but the
    // time-out can end this load.
    const auto unbind = controller().bindTaskLoader([never](std::shared_ptr<CancelToken>) { return never.future(); });
    auto stuck = start(controller().refreshTasks(true));
    // Joins the stuck load and so ends with it, with the same false.
    auto joined = start(controller().refreshTasks());
    advance(8'000);
    ASSERT_TRUE(until([&] { return stuck.done() && joined.done(); }));
    EXPECT_FALSE(**stuck.result);
    EXPECT_FALSE(**joined.result);
    EXPECT_EQ(controller().pendingTaskCount(), 1);
    // Takes the loader out of the shared instance, which would otherwise keep one that never
    // answers.
    unbind();
}

} // namespace
} // namespace remindertest
