// The operation gate: close waits for admitted work, a second close joins the first,
// exclusive sections serialise, and a failed close leaves the gate usable.

#include "db_test_support.h"

#include "core/async.h"
#include "data/local/database_operation_gate.h"

using dbtest::run;

namespace {

// An operation that holds the gate until the test releases it.
struct HeldOperation {
    // Copies of a completer share their state: the coroutine awaits a copy, and completing this
    // member resumes it.
    core::Completer<void> release;
    bool done = false;
    bool failed = false;
    // The coroutine writes to done and failed by reference, so the struct must stay at its address
    // until the operation has ended.
    QCoro::Task<void> task;

    void start(DatabaseOperationGate &gate)
    {
        // The lambda object is gone when start() returns, while the coroutine may still be
        // suspended. A coroutine's frame keeps its parameters but not the lambda's captures, so
        // everything is passed in as a parameter and nothing is captured.
        auto body = [](DatabaseOperationGate &gate, core::Completer<void> release, bool &done,
                       bool &failed) -> QCoro::Task<void> {
            try {
                // A named local lives in the coroutine's frame, so the closure and its captured
                // completer outlast the wait inside the gate.
                auto held = [release]() -> QCoro::Task<void> { co_await release; };
                QCoro::Task<void> operation = gate.run(held);
                co_await operation;
            } catch (...) {
                failed = true;
            }
            done = true;
        };
        task = body(gate, release, done, failed);
    }
};

} // namespace

TEST(DatabaseOperationGate, CloseWaitsForEveryOperationInFlight)
{
    DatabaseOperationGate gate;
    // Held by pointer, because a growing vector would otherwise move operations whose flags are
    // already referenced.
    std::vector<std::unique_ptr<HeldOperation>> ops;
    for (int i = 0; i < 3; ++i) {
        ops.push_back(std::make_unique<HeldOperation>());
        ops.back()->start(gate);
    }
    // No event loop has run yet: an operation is counted as soon as it is started, not when its
    // task is awaited.
    EXPECT_EQ(gate.activeOperations(), 3);
    int closeRuns = 0;
    bool closed = false;
    bool secondClosed = false;
    auto closer = [&]() -> QCoro::Task<void> {
        co_await gate.close([&closeRuns]() -> QCoro::Task<void> {
            ++closeRuns;
            co_return;
        });
        closed = true;
    };
    auto secondCloser = [&]() -> QCoro::Task<void> {
        co_await gate.close([&closeRuns]() -> QCoro::Task<void> {
            // Adding 100 instead of 1 would make the final count tell which action ran.
            closeRuns += 100; // must never run: this close joins the first
            co_return;
        });
        secondClosed = true;
    };
    // The starting order decides the roles: the first closer supplies the action, the second one
    // waits for it.
    auto c1 = closer();
    auto c2 = secondCloser();
    EXPECT_TRUE(gate.isClosing());

    // An operation arriving during the close is refused and never started.
    bool started = false;
    EXPECT_THROW(run(gate.run([&started]() -> QCoro::Task<int> {
                     started = true;
                     co_return 1;
                 })),
                 DatabaseOperationGateClosingException);
    EXPECT_FALSE(started);

    ops[0]->release.complete();
    ops[1]->release.complete();
    // With one of three operations still held, neither the close nor its action may have run.
    EXPECT_FALSE(closed);
    EXPECT_EQ(closeRuns, 0);
    ops[2]->release.complete();
    // Checked without turning the event loop: the last complete() resumes the operation, runs the
    // close action and resumes both closers before it returns.
    EXPECT_TRUE(closed);
    EXPECT_TRUE(secondClosed);
    EXPECT_EQ(closeRuns, 1);
    EXPECT_FALSE(gate.isClosing());
    // A finished close does not end the gate's use; new operations are admitted again.
    EXPECT_EQ(run(gate.run([]() -> QCoro::Task<int> { co_return 5; })), 5);
}

TEST(DatabaseOperationGate, ExclusiveSectionsRunAloneAndInTurn)
{
    DatabaseOperationGate gate;
    HeldOperation admitted;
    admitted.start(gate);

    std::vector<QString> events;
    core::Completer<void> firstRelease;
    bool firstDone = false;
    bool secondDone = false;
    auto first = [&]() -> QCoro::Task<void> {
        // The section's return value travels through the gate to the caller.
        const int v = co_await gate.exclusive([&]() -> QCoro::Task<int> {
            events.push_back(QStringLiteral("first begins"));
            co_await firstRelease;
            events.push_back(QStringLiteral("first ends"));
            co_return 1;
        });
        EXPECT_EQ(v, 1);
        firstDone = true;
    };
    auto second = [&]() -> QCoro::Task<void> {
        co_await gate.exclusive([&]() -> QCoro::Task<void> {
            events.push_back(QStringLiteral("second runs"));
            co_return;
        });
        secondDone = true;
    };
    // Both sections queue behind the admitted operation, and the order of these two calls is the
    // order in which they get their turn.
    auto t1 = first();
    auto t2 = second();
    EXPECT_TRUE(events.empty()); // both wait for the admitted operation
    admitted.release.complete();
    // Only one section has begun: the second waits although the admitted operation is gone,
    // because the first is suspended inside the gate.
    EXPECT_EQ(events, std::vector<QString>{QStringLiteral("first begins")});
    // While a section holds the gate, ordinary work is refused.
    EXPECT_THROW(run(gate.run([]() -> QCoro::Task<void> { co_return; })), DatabaseOperationGateClosingException);
    // This single call ends the first section and lets the second run to its end, so both flags
    // can be checked at once.
    firstRelease.complete();
    EXPECT_TRUE(firstDone);
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("first begins"), QStringLiteral("first ends"),
                                           QStringLiteral("second runs")}));

    // A close during a section joins the section's completion; its own action never runs.
    core::Completer<void> third;
    bool closeActionRan = false;
    bool closeDone = false;
    auto section = [&]() -> QCoro::Task<void> {
        auto pending16 = gate.exclusive([&]() -> QCoro::Task<void> { co_await third; });
        co_await pending16;
    };
    auto closer = [&]() -> QCoro::Task<void> {
        co_await gate.close([&]() -> QCoro::Task<void> {
            closeActionRan = true;
            co_return;
        });
        closeDone = true;
    };
    // The section has to start before the close, as the close must find the gate already held by
    // it.
    auto t3 = section();
    auto t4 = closer();
    EXPECT_FALSE(closeDone);
    third.complete();
    EXPECT_TRUE(closeDone);
    EXPECT_FALSE(closeActionRan);
}

TEST(DatabaseOperationGate, AFailedCloseReportsItsErrorAndReopensTheGate)
{
    DatabaseOperationGate gate;
    EXPECT_THROW(run(gate.close([]() -> QCoro::Task<void> {
                     throw std::runtime_error("close failed");
                     // Not reached, but a co_return makes the lambda a coroutine. Its exception
                     // then arrives through the awaited task and not out of the plain call.
                     co_return;
                 })),
                 std::runtime_error);
    EXPECT_FALSE(gate.isClosing());
    // After the failed close an ordinary operation must get through; a gate left closing would
    // refuse it.
    EXPECT_EQ(run(gate.run([]() -> QCoro::Task<int> { co_return 3; })), 3);
    // An exclusive section's error fails that section only.
    EXPECT_THROW(run(gate.exclusive([]() -> QCoro::Task<int> {
                     throw std::logic_error("section failed");
                     co_return 0;
                 })),
                 std::logic_error);
    EXPECT_EQ(run(gate.exclusive([]() -> QCoro::Task<int> { co_return 4; })), 4);
    // An operation that throws is released like any other.
    EXPECT_THROW(run(gate.run([]() -> QCoro::Task<void> {
                     throw std::runtime_error("op failed");
                     co_return;
                 })),
                 std::runtime_error);
    // An operation that throws must also be taken off the count. If it stayed there, a later close
    // would wait for it without end.
    EXPECT_EQ(gate.activeOperations(), 0);
}
