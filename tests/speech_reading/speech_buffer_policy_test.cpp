// The buffer policy's targets from measured synthesis speed.

#include "data/speech/speech_buffer_policy.h"

#include <gtest/gtest.h>

namespace {

// The policy is fed microseconds but returns its targets in milliseconds, so inputs go through
// this and expected values do not.
constexpr qint64 ms(qint64 value) { return value * 1000; }

struct Observation {
    qint64 synthesisMs;
    qint64 audioMs;
};

// The inputs of one run and the three targets expected from it, in milliseconds.
struct PolicyCase {
    const char *name;
    QList<Observation> observed; // the first one becomes `first`
    int underruns;
    qint64 startupMs;
    qint64 resumeMs;
    qint64 aheadMs;
};

TEST(SpeechBufferPolicy, TargetsFollowTheMeasurements)
{
    // In every row the ahead distance is three times the resume duration, but at least 30000: 3 *
    // 8000 = 24000 gives 30000, 3 * 12000 gives 36000. At a ratio of 0.9, no underrun resumes at
    // 12000, three at 18000 and four at 20000, so 2000 for each.
    const QList<PolicyCase> cases = {
        {"nothing measured", {}, 0, 3000, 8000, 30000},
        {"fast engine", {{900, 3000}, {900, 3000}, {600, 2000}, {300, 1000}}, 0, 2000, 8000, 30000},
        {"three underruns of a slow engine", {{100, 100}, {2500, 3000}, {2000, 2000}}, 3, 6000, 18000, 54000},
        {"resume 12000 ms", {{100, 100}, {900, 1000}}, 0, 5000, 12000, 36000},
        {"resume 20000 ms", {{100, 100}, {900, 1000}}, 4, 6000, 20000, 60000},
        {"mid ratio", {{100, 100}, {700, 1000}}, 0, 3000, 8000, 30000},
        {"long syntheses raise the targets", {{100, 100}, {12000, 20000}}, 0, 6000, 19000, 57000},
        // Only the first measurement: startup uses it, the rest ignore it.
        {"first alone", {{5000, 5000}}, 0, 6000, 8000, 30000},
        {"underruns beyond the caps", {{100, 100}, {100, 1000}}, 9, 3000, 16000, 48000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SpeechBufferPolicy policy;
        for (const auto &o : c.observed) policy.observe(ms(o.synthesisMs), ms(o.audioMs));
        for (int i = 0; i < c.underruns; ++i) policy.addUnderrun();
        EXPECT_EQ(policy.startupTargetMs(), c.startupMs);
        EXPECT_EQ(policy.resumeDurationMs(), c.resumeMs);
        EXPECT_EQ(policy.aheadDurationMs(), c.aheadMs);
    }
}

TEST(SpeechBufferPolicy, TheFirstMeasurementCountsOnlyWhileThereAreNoSamples)
{
    SpeechBufferPolicy policy;
    policy.observe(ms(5000), ms(5000));
    EXPECT_EQ(policy.startupTargetMs(), 6000);
    // The first measurement sets the startup target but is no sample, so the ratio is still zero.
    EXPECT_DOUBLE_EQ(policy.realtimeRatio(), 0.0);
    policy.observe(ms(100), ms(1000));
    // One sample of 100 ms for 1000 ms of audio now decides alone; the slow first measurement no
    // longer counts, though it stays readable through first().
    EXPECT_EQ(policy.startupTargetMs(), 2000);
    EXPECT_DOUBLE_EQ(policy.realtimeRatio(), 0.1);
    ASSERT_TRUE(policy.first().has_value());
    EXPECT_EQ(policy.first()->synthesisUs, ms(5000));
}

TEST(SpeechBufferPolicy, KeepsAtMostEightSamples)
{
    SpeechBufferPolicy policy;
    for (int i = 1; i <= 11; ++i) policy.observe(ms(i * 100), ms(1000));
    EXPECT_EQ(policy.samples().size(), 8u);
    EXPECT_EQ(policy.samples().front().synthesisUs, ms(400)); // 2 and 3 dropped, 1 is `first`
    EXPECT_EQ(policy.segments(), 11);
    // The totals cover all eleven measurements, dropped ones included: 100 * (1 + ... + 11) =
    // 6600.
    EXPECT_EQ(policy.synthesisTotalUs(), ms(6600));
    EXPECT_EQ(policy.audioTotalUs(), ms(11000));
    // The ratio uses the eight kept samples only: 6000 / 8000 = 0.75.
    EXPECT_NEAR(policy.realtimeRatio(), (4 + 5 + 6 + 7 + 8 + 9 + 10 + 11) * 100.0 / 8000.0, 1e-12);
}

} // namespace
