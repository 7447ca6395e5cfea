/*
 * Checks the coroutine helpers and the scheduler they build on. The coroutine tests park work on a
 * `Completer`, look at the state while it waits and then complete it; the waiting code runs on
 * inside that call, so the checks can follow directly without an event loop. The VirtualTime tests
 * install a clock that moves only through `advance()`, which makes due times exact. The
 * QtScheduler tests use the real scheduler and let the event loop turn by awaiting a short delay.
 */
#include "core/async.h"
#include "core/async_mutex.h"
#include "core/clock.h"
#include "virtual_time.h"
#include "await.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Records what reaches the uncaught-error hook for as long as it lives; entries with the same
// index in both lists belong together. The hook holds `this`, so the destructor must clear it, or
// a later error would write into a dead object.
struct HookCapture {
    QStringList places;
    QStringList messages;
    HookCapture()
    {
        core::setUncaughtErrorHook([this](std::exception_ptr e, const QString &where) {
            places << where;
            messages << core::describeException(e);
        });
    }
    ~HookCapture() { core::setUncaughtErrorHook({}); }
};

// The gate and the message are taken by value, so the coroutine has its own copies and the
// caller's temporaries may go while it waits.
QCoro::Task<int> failAfter(core::Completer<void> gate, QString message)
{
    co_await gate;
    throw std::runtime_error(message.toStdString());
}

// A section under `mutex` that waits for `gate` inside, then fails when told to.
QCoro::Task<> mutexSection(core::AsyncMutex *mutex, core::Completer<void> gate, QStringList *trace, QString name,
                           bool fail)
{
    // The lock lasts as long as `held`, so it needs a name: an unnamed result would be dropped at
    // the end of this statement. Leaving by exception releases it as well. `mutex` is not touched
    // after this line, which lets a test destroy it while the section is inside.
    const auto held = co_await mutex->lock();
    *trace << name + QLatin1Char('+');
    co_await gate;
    *trace << name + QLatin1Char('-');
    if (fail) throw std::runtime_error(name.toStdString() + " failed");
}

// How a section ended: "ok" or its error.
QCoro::Task<QString> mutexSectionOutcome(QCoro::Task<> section, QStringList *outcomes)
{
    QString outcome = QStringLiteral("ok");
    try {
        // A failure in the section is thrown again here. Catching it turns it into text, so the
        // wrapper itself always ends normally.
        co_await std::move(section);
    } catch (const std::exception &e) {
        outcome = QString::fromUtf8(e.what());
    }
    *outcomes << outcome;
    co_return outcome;
}

} // namespace

// Starts three sections, of which the second fails, and runs them twice: once with the mutex kept
// and once with it destroyed while one section holds it and two wait. Both passes must give the
// same trace.
TEST(AsyncMutex, SectionsRunOneAtATimeInTheOrderAskedAndAFailureStopsNoneAfterIt)
{
    for (const bool ownerGoneFirst : {false, true}) {
        SCOPED_TRACE(ownerGoneFirst ? "the mutex is gone while sections wait" : "the mutex stays");
        auto mutex = std::make_unique<core::AsyncMutex>();
        core::Completer<void> gate;
        QStringList trace;
        QStringList outcomes;
        auto a = mutexSectionOutcome(mutexSection(mutex.get(), gate, &trace, QStringLiteral("a"), false), &outcomes);
        auto b = mutexSectionOutcome(mutexSection(mutex.get(), gate, &trace, QStringLiteral("b"), true), &outcomes);
        auto c = mutexSectionOutcome(mutexSection(mutex.get(), gate, &trace, QStringLiteral("c"), false), &outcomes);
        // The sections start running when they are called: "a" gets as far as the gate, while "b"
        // and "c" stop in `lock()`. The holder is not a waiter, hence the count of 2.
        EXPECT_EQ(trace, QStringList{QStringLiteral("a+")}) << "the first section holds it across its await";
        EXPECT_TRUE(mutex->isLocked());
        EXPECT_EQ(mutex->waiterCount(), 2);
        if (ownerGoneFirst) mutex.reset();
        // Completed once for all three: "b" and "c" find the gate already open when their turn
        // comes and go straight through.
        gate.complete();
        EXPECT_EQ(trace, (QStringList{QStringLiteral("a+"), QStringLiteral("a-"), QStringLiteral("b+"),
                                      QStringLiteral("b-"), QStringLiteral("c+"), QStringLiteral("c-")}));
        EXPECT_EQ(outcomes, (QStringList{QStringLiteral("ok"), QStringLiteral("b failed"), QStringLiteral("ok")}));
        // Empty in the second pass, where the mutex was destroyed above.
        if (mutex) {
            EXPECT_FALSE(mutex->isLocked());
            EXPECT_EQ(mutex->waiterCount(), 0);
        }
    }
}

TEST(SpawnDetached, ExceptionsReachTheHookWithTheirPlace)
{
    HookCapture hook;
    core::Completer<void> gate;
    // Thrown after a suspension (the common case) and thrown before the first await.
    core::spawnDetached(failAfter(gate, QStringLiteral("后来失败")), QStringLiteral("after-await"));
    // This task fails before it ever suspends, so its error must be reported while `spawnDetached`
    // is being called.
    core::spawnDetached([]() -> QCoro::Task<> {
        throw std::logic_error("at once");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the lambda as an ordinary throw, before `spawnDetached` was even entered.
        co_return;
    }(), QStringLiteral("immediate"));
    // The first task was spawned earlier but is still parked at the gate, so only the second has
    // been reported.
    EXPECT_EQ(hook.places, QStringList{QStringLiteral("immediate")});
    gate.complete();
    EXPECT_EQ(hook.places, (QStringList{QStringLiteral("immediate"), QStringLiteral("after-await")}));
    EXPECT_EQ(hook.messages.last(), QStringLiteral("后来失败"));
}

TEST(SpawnDetached, SuccessfulWorkReportsNothing)
{
    HookCapture hook;
    int done = 0;
    core::Completer<void> gate;
    // The gate and the counter are passed as parameters and not captured: the closure is gone at
    // the end of this statement while the coroutine is still waiting, and captures would go with
    // it.
    core::spawnDetached([](core::Completer<void> g, int *d) -> QCoro::Task<> {
        co_await g;
        ++*d;
    }(gate, &done), QStringLiteral("ok"));
    gate.complete();
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(hook.places.isEmpty());
}

TEST(Completer, AwaitersBeforeAndAfterCompletionSeeTheValueOrTheError)
{
    // Copies of a completer share one state: the waiters below hold copies, and completing this
    // one wakes them.
    core::Completer<QString> c;
    QStringList seen;
    auto waiter = [](core::Completer<QString> c, QStringList *seen, QString tag) -> QCoro::Task<> {
        *seen << tag + QLatin1Char(':') + co_await c;
    };
    auto a = waiter(c, &seen, QStringLiteral("a"));
    auto b = waiter(c, &seen, QStringLiteral("b"));
    EXPECT_TRUE(seen.isEmpty());
    c.complete(QStringLiteral("值"));
    c.complete(QStringLiteral("ignored")); // only the first completion counts
    // Awaiting a completed completer does not wait, so the value is in `seen` as soon as the call
    // returns.
    auto late = waiter(c, &seen, QStringLiteral("late"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a:值"), QStringLiteral("b:值"), QStringLiteral("late:值")}));

    core::Completer<int> failing;
    bool caught = false;
    auto w = [](core::Completer<int> f, bool *caught) -> QCoro::Task<> {
        try {
            co_await f;
        } catch (const std::runtime_error &) {
            *caught = true;
        }
    }(failing, &caught);
    // The stored exception is thrown out of the `co_await`, where the waiter catches it by its own
    // type.
    failing.fail(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_TRUE(caught);
}

TEST(SharedOperation, ConcurrentCallersShareOneRunAndALaterCallStartsAnother)
{
    core::SharedOperation<int> op;
    int runs = 0;
    core::Completer<void> release;
    auto factory = [&]() -> QCoro::Task<int> {
        ++runs;
        co_await release;
        // Worked out after the release, so the value tells how many runs had started by then: one
        // shared run gives 10, whereas three separate ones would each give 30.
        co_return runs * 10;
    };
    QList<int> results;
    auto caller = [](core::SharedOperation<int> *op, core::SharedOperation<int>::Factory f,
                     QList<int> *out) -> QCoro::Task<> { out->append(co_await op->run(f)); };
    auto c1 = caller(&op, factory, &results);
    auto c2 = caller(&op, factory, &results);
    auto c3 = caller(&op, factory, &results);
    EXPECT_TRUE(op.isRunning());
    EXPECT_EQ(runs, 1);
    release.complete();
    EXPECT_EQ(results, (QList<int>{10, 10, 10}));
    EXPECT_FALSE(op.isRunning());

    auto c4 = caller(&op, factory, &results); // release already complete: runs through
    // With no run in progress the factory is called again, and this second run gives 2 * 10 = 20.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(results.last(), 20);
}

TEST(SharedOperation, AFailureReachesEveryWaiterAndClearsTheRun)
{
    core::SharedOperation<int> op;
    core::Completer<void> gate;
    int failures = 0;
    auto factory = [&]() -> QCoro::Task<int> {
        co_await gate;
        throw std::runtime_error("boom");
    };
    auto caller = [](core::SharedOperation<int> *op, core::SharedOperation<int>::Factory f,
                     int *failures) -> QCoro::Task<> {
        try {
            co_await op->run(f);
        } catch (const std::runtime_error &) {
            ++*failures;
        }
    };
    auto a = caller(&op, factory, &failures);
    auto b = caller(&op, factory, &failures);
    gate.complete();
    // The error is thrown to both callers, not just to the one that started the run.
    EXPECT_EQ(failures, 2);
    // The run is cleared after an error too; if it stayed, later calls would join a finished run.
    EXPECT_FALSE(op.isRunning());
}

TEST(VirtualTime, DueWorkRunsInOrderOfDueTimeThenOfScheduling)
{
    // Installed before `Scheduler::instance()` is read, so that `s` is the scheduler driven by
    // this clock.
    auto vt = testenv::VirtualTime::install();
    auto &s = core::Scheduler::instance();
    QStringList order;
    // The handles are kept because a timer is cancelled when its handle goes.
    auto h1 = s.after(300, [&] { order << QStringLiteral("300"); });
    auto h2 = s.after(100, [&] { order << QStringLiteral("100a"); });
    auto h3 = s.after(100, [&] { order << QStringLiteral("100b"); });
    // `release()` lets the inner timer go on without its handle, which would otherwise cancel it
    // at the end of that statement.
    auto h4 = s.after(200, [&] {
        order << QStringLiteral("200");
        // Scheduled from inside a callback, due within the same advance.
        s.after(50, [&] { order << QStringLiteral("250"); }).release();
    });
    vt->advance(99);
    EXPECT_TRUE(order.isEmpty());
    // Reaches exactly 100: a timer runs when the time equals its due time, and two with the same
    // due time run in the order they were scheduled.
    vt->advance(1);
    EXPECT_EQ(order, (QStringList{QStringLiteral("100a"), QStringLiteral("100b")}));
    // The inner timer counts from the time its callback was due, 200 + 50 = 250, and not from the
    // end of this step, so it comes before 300. The clock ends at 99 + 1 + 1000 = 1100.
    vt->advance(1000);
    EXPECT_EQ(order, (QStringList{QStringLiteral("100a"), QStringLiteral("100b"), QStringLiteral("200"),
                                  QStringLiteral("250"), QStringLiteral("300")}));
    EXPECT_EQ(core::Clock::instance().monotonicMs(), 1100);
}

TEST(VirtualTime, CallbacksSeeTheirDueTimeAndRepeatsKeepTheirPace)
{
    auto vt = testenv::VirtualTime::install();
    auto &s = core::Scheduler::instance();
    QList<qint64> at;
    auto every = s.every(30, [&] { at << core::Clock::instance().monotonicMs(); });
    // One step covers three repeats, and each sees its own due time on the clock, not the 100 at
    // which the step ends.
    vt->advance(100);
    EXPECT_EQ(at, (QList<qint64>{30, 60, 90}));
    every.cancel();
    vt->advance(100);
    EXPECT_EQ(at.size(), 3);
}

TEST(VirtualTime, HandlesCancelAndContextsGuard)
{
    auto vt = testenv::VirtualTime::install();
    auto &s = core::Scheduler::instance();
    int fired = 0;
    {
        auto dropped = s.after(10, [&] { ++fired; }); // cancelled when the handle goes
    }
    auto context = std::make_unique<QObject>();
    auto guarded = s.after(10, [&] { ++fired; }, context.get());
    s.post([&] { ++fired; }, context.get());
    // `guarded` is still alive, so it is the lost context alone that keeps its callback and the
    // posted one from running.
    context.reset();
    vt->advance(20);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(vt->pendingTimers(), 0);
}

TEST(VirtualTime, DelayResumesTheCoroutineWhenTimeReachesIt)
{
    auto vt = testenv::VirtualTime::install();
    bool resumed = false;
    auto task = [](bool *r) -> QCoro::Task<> {
        co_await core::Scheduler::instance().delay(500);
        *r = true;
    }(&resumed);
    vt->advance(499);
    EXPECT_FALSE(resumed);
    vt->advance(1);
    EXPECT_TRUE(resumed);
}

TEST(QtScheduler, PostedWorkRunsOnALaterTurnNeverInsideThePost)
{
    auto &s = core::Scheduler::instance();
    QStringList order;
    // Both calls only queue their work; the line written directly after them must come first in
    // `order`.
    s.post([&] { order << QStringLiteral("posted"); });
    s.nextFrame([&] { order << QStringLiteral("frame"); });
    order << QStringLiteral("after-post");
    bool timerFired = false;
    auto h = s.after(0, [&] { timerFired = true; });
    testenv::await(core::Scheduler::instance().delay(5));
    EXPECT_EQ(order, (QStringList{QStringLiteral("after-post"), QStringLiteral("posted"), QStringLiteral("frame")}));
    EXPECT_TRUE(timerFired);
}

TEST(QtScheduler, ReusedTimersRunOnlyTheirCurrentRequest)
{
    auto &s = core::Scheduler::instance();
    QStringList fired;
    // Requests cancelled before they are due free their timers for the next ones; those
    // run, the cancelled never do, and a once-timer is no longer active after it ran.
    for (int round = 0; round < 3; ++round) {
        std::vector<core::TimerHandle> cancelled;
        for (int i = 0; i < 40; ++i) cancelled.push_back(s.after(0, [&] { fired << QStringLiteral("cancelled"); }));
        // Destroying the handles cancels all 40 before the event loop has had a chance to run
        // them.
        cancelled.clear();
        std::vector<core::TimerHandle> kept;
        // `round` and `i` are captured by value because the callbacks run after this loop has
        // ended.
        for (int i = 0; i < 40; ++i)
            kept.push_back(s.after(0, [&, round, i] { fired << QStringLiteral("%1.%2").arg(round).arg(i); }));
        testenv::await(s.delay(5));
        for (const auto &handle : kept) EXPECT_FALSE(handle.isActive());
    }
    EXPECT_FALSE(fired.contains(QStringLiteral("cancelled")));
    // 3 rounds of 40 kept timers. The first and last entries also show that equal delays run in
    // the order they were asked for.
    EXPECT_EQ(fired.size(), 120);
    EXPECT_EQ(fired.first(), QStringLiteral("0.0"));
    EXPECT_EQ(fired.last(), QStringLiteral("2.39"));
}

TEST(QtScheduler, CallbacksMayCancelOrRescheduleTheirOwnTimer)
{
    auto &s = core::Scheduler::instance();
    // A repeating callback that cancels itself runs to its end (what it captured lives
    // until then) and never again.
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    int ticks = 0;
    bool aliveAtEnd = false;
    // Declared ahead of its value because the callback refers to it in order to cancel itself.
    core::TimerHandle repeat;
    // `alive` is copied into the callback and the outer pointer is reset below, so the callback
    // becomes the only owner and `watch` tells when it has been destroyed.
    repeat = s.every(1, [&, alive] {
        if (++ticks == 3) {
            repeat.cancel();
            // Reads a capture after the cancel, which works only if cancelling leaves the running
            // callback in place until it returns.
            aliveAtEnd = *alive == 0;
        }
    });
    alive.reset();
    // A once-timer that schedules the next step from inside itself, five times over.
    QList<int> chain;
    core::TimerHandle next;
    std::function<void()> step = [&] {
        chain << chain.size();
        // Assigning to `next` replaces the handle of the timer whose callback is running right
        // now. The chain ends once five entries, 0 to 4, are in the list.
        if (chain.size() < 5) next = s.after(0, step);
    };
    next = s.after(0, step);
    while (ticks < 3 || chain.size() < 5) testenv::await(s.delay(2));
    // Leaves time for a fourth tick or a sixth step to show up if one were still scheduled.
    testenv::await(s.delay(5));
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(aliveAtEnd);
    EXPECT_FALSE(repeat.isActive());
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(chain, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(next.isActive());
}
