#include "core/memory_trim.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Typing at a steady pace, then a pause: memory goes back only in the pause, once
// when it begins and once more for what the work started by the pause freed later.
TEST(IdleMemoryTrim, ReleasesOnlyInPausesAndTwicePerPause)
{
    auto vt = testenv::VirtualTime::install();
    std::vector<qint64> releasedAt;
    core::IdleMemoryTrim trim([&] { releasedAt.push_back(vt->monotonicMs()); });

    struct Burst {
        int keys;
        qint64 paceMs;
    };
    // A human pace, a fast burst, and a pace just under the pause: none of them lets a
    // trim run while keys come.
    for (const Burst burst : {Burst{40, 80}, Burst{200, 5}, Burst{10, core::IdleMemoryTrim::kPauseMs - 1}}) {
        releasedAt.clear();
        for (int k = 0; k < burst.keys; ++k) {
            trim.touch();
            vt->advance(burst.paceMs);
        }
        EXPECT_TRUE(releasedAt.empty()) << burst.paceMs;
        const qint64 lastKey = vt->monotonicMs() - burst.paceMs;
        vt->advance(20000);
        ASSERT_EQ(releasedAt.size(), 2u) << burst.paceMs;
        EXPECT_EQ(releasedAt[0], lastKey + core::IdleMemoryTrim::kPauseMs) << burst.paceMs;
        EXPECT_EQ(releasedAt[1], releasedAt[0] + core::IdleMemoryTrim::kLatePassMs) << burst.paceMs;
    }
    EXPECT_EQ(trim.releaseCount(), 6);
    EXPECT_EQ(vt->pendingTimers(), 0);
}

// A key between the two passes puts the late pass off until the next pause.
TEST(IdleMemoryTrim, AKeyBetweenThePassesWaitsForTheNextPause)
{
    auto vt = testenv::VirtualTime::install();
    int releases = 0;
    core::IdleMemoryTrim trim([&] { ++releases; });
    trim.touch();
    vt->advance(core::IdleMemoryTrim::kPauseMs);
    EXPECT_EQ(releases, 1);
    vt->advance(core::IdleMemoryTrim::kLatePassMs - 100);
    trim.touch();
    vt->advance(100);
    EXPECT_EQ(releases, 1) << "the late pass found a key inside its pause";
    vt->advance(core::IdleMemoryTrim::kPauseMs);
    EXPECT_EQ(releases, 2);
    vt->advance(core::IdleMemoryTrim::kLatePassMs);
    EXPECT_EQ(releases, 3);
    vt->advance(60000);
    EXPECT_EQ(releases, 3);
}

// A scheduler replaced while a pass was armed (the old one took the timer with it):
// the next key arms on the new one.
TEST(IdleMemoryTrim, ArmsAgainOnAReplacedScheduler)
{
    int releases = 0;
    core::IdleMemoryTrim trim([&] { ++releases; });
    {
        auto first = testenv::VirtualTime::install();
        trim.touch();
    }
    auto second = testenv::VirtualTime::install();
    trim.touch();
    second->advance(core::IdleMemoryTrim::kPauseMs);
    EXPECT_EQ(releases, 1);
}

} // namespace
