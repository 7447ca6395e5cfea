/*
 * Exercises a debounce that runs an action on the first call of a burst and swallows the repeats
 * until 300 ms pass without one. Waiting actions are told apart by a key, made from an object and
 * a method or given as bytes. Virtual time moves the timers, so no test really waits.
 */
#include "utils/timing_util.h"

#include "virtual_time.h"

#include <gtest/gtest.h>

namespace {

// The two methods add 1 and 100, so a single number tells which of them ran: 101 is one run of
// each.
struct Counter {
    int runs = 0;
    void bump() { ++runs; }
    void other() { runs += 100; }
};

TEST(TimingUtilTest, BurstRunsOnceAtItsFirstCall)
{
    auto time = testenv::VirtualTime::install();
    Counter counter;
    TimingUtil::debounce(&counter, &Counter::bump);
    EXPECT_EQ(counter.runs, 1);
    time->advance(100);
    TimingUtil::debounce(&counter, &Counter::bump);
    time->advance(100);
    TimingUtil::debounce(&counter, &Counter::bump);
    EXPECT_EQ(counter.runs, 1);

    // Each swallowed call starts the 300 ms again: 299 ms after the last is too soon.
    time->advance(299);
    TimingUtil::debounce(&counter, &Counter::bump);
    EXPECT_EQ(counter.runs, 1);

    // 400 ms after the last swallowed call the quiet period is over, so the next call runs at
    // once.
    time->advance(400);
    TimingUtil::debounce(&counter, &Counter::bump);
    EXPECT_EQ(counter.runs, 2);
    time->advance(300);
    EXPECT_EQ(time->pendingTimers(), 0);
}

TEST(TimingUtilTest, ActionsAreTellApartByObjectAndMethod)
{
    auto time = testenv::VirtualTime::install();
    Counter a, b;
    TimingUtil::debounce(&a, &Counter::bump);
    TimingUtil::debounce(&b, &Counter::bump);   // another object
    TimingUtil::debounce(&a, &Counter::other);  // another method
    TimingUtil::debounce(&a, &Counter::bump);   // swallowed
    EXPECT_EQ(a.runs, 101);
    EXPECT_EQ(b.runs, 1);
    EXPECT_TRUE(TimingUtil::isWaiting(TimingUtil::keyOf(&a, &Counter::bump)));
    time->advance(300);
    EXPECT_FALSE(TimingUtil::isWaiting(TimingUtil::keyOf(&a, &Counter::bump)));
}

// The key has to count as waiting before the action runs. Otherwise the inner call would run the
// action again, without end.
TEST(TimingUtilTest, ActionThatCallsItselfIsSwallowed)
{
    auto time = testenv::VirtualTime::install();
    int runs = 0;
    std::function<void()> action;
    action = [&]() {
        ++runs;
        TimingUtil::debounce(QByteArrayLiteral("self"), action);
    };
    TimingUtil::debounce(QByteArrayLiteral("self"), action);
    EXPECT_EQ(runs, 1);
}

} // namespace
