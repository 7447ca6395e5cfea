// The session clock and the day buckets: focus then idle time, clocks that disagree,
// spans across local midnight, batches with their remainders and merged pet events.

#include "statistics_support.h"

#include "pages/book/statistics/writing_session_clock.h"
#include "pages/book/statistics/writing_statistic_accumulator.h"
#include "scoped_time_zone.h"

#include <QTimeZone>

using namespace editorstats;

namespace {

// Checks how writing time is measured and how it is gathered into batches for saving. ClockBench
// feeds a session clock from two hand-moved clocks and sums the spans it books; the accumulator
// tests hand such spans and word counts to day buckets directly. A batch is taken with beginSave
// and then reported back through settleSaved or settleFailed, and the tests follow what stays
// behind, what is offered again and what counts towards today. Time spans are in microseconds, the
// accumulator's own clock in milliseconds.
constexpr qint64 kSecondMicros = 1'000'000;

// Two clocks the test moves by hand and the spans the session clock books.
struct ClockBench {
    // The wall clock starts at a real date and the monotonic one at zero. Their values are
    // unrelated; only how far each moves between two settlements is compared.
    qint64 wall = kStatisticsStartMs * 1000;
    qint64 mono = 0;
    qint64 focus = 0;
    qint64 idle = 0;
    QList<qint64> spanStarts;
    // Declared last because members are initialised in order: the values its callbacks read and
    // write exist before the clock does.
    WritingSessionClock clock{[this](qint64 startedAt, qint64 elapsed, bool isIdle) {
                                  (isIdle ? idle : focus) += elapsed;
                                  spanStarts << startedAt;
                              },
                              [this] { return wall; }, [this] { return mono; }};
    // Moves both clocks before settling, so the session clock sees one step. Different amounts
    // stand for a sleep or for a wall clock that was set.
    void step(qint64 monoMicros, qint64 wallMicros)
    {
        mono += monoMicros;
        wall += wallMicros;
        clock.settle();
    }
};

} // namespace

// Covers the three rules for a step: its length may be 30 s at most, the clocks may differ by up
// to 3 s, and the wall clock may not go back. A dropped step also ends the stretch, so later good
// steps book nothing until the next activity.
TEST(WritingSessionClockTest, BooksFocusThenIdleAndDropsStepsTheClocksDisagreeOn)
{
    struct Step {
        qint64 mono;
        qint64 wall;
    };
    struct Case {
        const char *name;
        QList<Step> steps;
        qint64 focusSeconds;
        qint64 idleSeconds;
    };
    QList<Step> everySecondFor200;
    for (int i = 0; i < 200; ++i) everySecondFor200 << Step{kSecondMicros, kSecondMicros};
    // The second number pair in a step is the wall clock. In the last case the clocks differ by
    // only 1 - (-1) = 2 s, which is within the tolerance, so going backwards is a ground of its
    // own for dropping the step.
    const Case cases[] = {
        {"200 s settled every second: 180 focus, 20 idle", everySecondFor200, 180, 20},
        {"one step of 25 s is booked whole", {{25 * kSecondMicros, 25 * kSecondMicros}}, 25, 0},
        {"a step of 30 s is still booked", {{30 * kSecondMicros, 30 * kSecondMicros}}, 30, 0},
        {"a step over 30 s is dropped, and nothing after it",
         {{31 * kSecondMicros, 31 * kSecondMicros}, {kSecondMicros, kSecondMicros}}, 0, 0},
        {"a sleep: the wall clock ran a minute ahead of the monotonic one",
         {{kSecondMicros, 61 * kSecondMicros}, {kSecondMicros, kSecondMicros}}, 0, 0},
        {"clocks 3 s apart still agree", {{2 * kSecondMicros, 5 * kSecondMicros}}, 2, 0},
        {"clocks 3.1 s apart do not", {{2 * kSecondMicros, 5'100'000}}, 0, 0},
        {"a wall clock set back drops the step", {{kSecondMicros, -kSecondMicros}}, 0, 0},
    };
    for (const Case &c : cases) {
        ClockBench bench;
        // Eligibility has to come first, because an activity recorded while not eligible starts no
        // stretch.
        bench.clock.setEligible(true);
        bench.clock.recordActivity();
        for (const Step &s : c.steps) bench.step(s.mono, s.wall);
        EXPECT_EQ(bench.focus, c.focusSeconds * kSecondMicros) << c.name;
        EXPECT_EQ(bench.idle, c.idleSeconds * kSecondMicros) << c.name;
    }
}

TEST(WritingSessionClockTest, TimeAccruesOnlyWhileEligibleAndAgainAfterTheNextActivity)
{
    ClockBench bench;
    bench.clock.recordActivity(); // not eligible yet: no stretch starts
    bench.step(5 * kSecondMicros, 5 * kSecondMicros);
    EXPECT_EQ(bench.focus, 0);

    bench.clock.setEligible(true);
    bench.step(5 * kSecondMicros, 5 * kSecondMicros);
    EXPECT_EQ(bench.focus, 0) << "eligibility alone starts nothing";
    bench.clock.recordActivity();
    bench.step(5 * kSecondMicros, 5 * kSecondMicros);
    EXPECT_EQ(bench.focus, 5 * kSecondMicros);
    // The clocks are moved without settling, so the two seconds can only be booked by
    // setEligible(false) itself: 5 + 2 = 7.
    bench.mono += 2 * kSecondMicros;
    bench.wall += 2 * kSecondMicros;
    bench.clock.setEligible(false); // books the last two seconds, then stops
    EXPECT_EQ(bench.focus, 7 * kSecondMicros);
    bench.step(5 * kSecondMicros, 5 * kSecondMicros);
    EXPECT_EQ(bench.focus, 7 * kSecondMicros);

    // After a sleep nothing accrues until the author does something.
    bench.clock.setEligible(true);
    bench.clock.recordActivity();
    // One monotonic second against ninety on the wall, so the step is dropped. The next step is
    // sound but adds nothing, as the stretch has ended.
    bench.step(kSecondMicros, 90 * kSecondMicros);
    bench.step(kSecondMicros, kSecondMicros);
    EXPECT_EQ(bench.focus, 7 * kSecondMicros);
    bench.clock.recordActivity();
    bench.step(kSecondMicros, kSecondMicros);
    EXPECT_EQ(bench.focus, 8 * kSecondMicros);
    EXPECT_EQ(bench.spanStarts.last(), bench.wall - kSecondMicros) << "a span starts where the step started";
}

// A span of 20 s starting ten seconds before the day ends must give ten seconds to each day, also
// where the new day does not begin at 00:00.
TEST(WritingStatisticAccumulatorTest, SpansAcrossLocalMidnightSplitIntoBothDays)
{
    struct Case {
        const char *zone;
        QDate before;
        QDateTime expectedSecondDayStart;
    };
    // São Paulo skipped its midnight on 2018-11-04 (clocks went from 00:00 to 01:00).
    const Case cases[] = {
        {"Asia/Shanghai", QDate(2026, 1, 5), QDateTime(QDate(2026, 1, 6), QTime(0, 0), QTimeZone("Asia/Shanghai"))},
        {"America/Sao_Paulo", QDate(2018, 11, 3),
         QDateTime(QDate(2018, 11, 4), QTime(1, 0), QTimeZone("America/Sao_Paulo"))},
    };
    for (const Case &c : cases) {
        // Set before any local time is built, since the start below and the day boundaries depend
        // on the zone in force.
        testenv::ScopedTimeZone zone(c.zone);
        const qint64 start = QDateTime(c.before, QTime(23, 59, 50)).toMSecsSinceEpoch();
        qint64 now = start;
        int ids = 0;
        // Reads now by reference, so the test can move the accumulator's time later by assigning
        // to it.
        WritingStatisticAccumulator acc([&] { return now; }, [&] { return QStringLiteral("b%1").arg(++ids); });
        acc.recordSessionTime(start * 1000, 20 * kSecondMicros, false);
        ASSERT_EQ(acc.days().size(), 2u) << c.zone;
        EXPECT_EQ(acc.days()[0].focusMicros, 10 * kSecondMicros) << c.zone;
        EXPECT_EQ(acc.days()[1].focusMicros, 10 * kSecondMicros) << c.zone;
        // The second bucket begins at the day's first instant: 01:00 in São Paulo, which there
        // comes directly after 23:59:59.
        EXPECT_EQ(acc.days()[1].firstRecordAtMs, c.expectedSecondDayStart.toMSecsSinceEpoch()) << c.zone;
        EXPECT_EQ(acc.focusMicros(), 20 * kSecondMicros);

        // The earlier day is offered first, one day to a batch, and a third call finds nothing
        // left.
        const auto first = acc.beginSave();
        const auto second = acc.beginSave();
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->recordedAt.toMSecsSinceEpoch(), start) << c.zone;
        EXPECT_EQ(second->recordedAt, c.expectedSecondDayStart) << c.zone;
        EXPECT_EQ(first->sessionSeconds, 10);
        EXPECT_EQ(second->sessionSeconds, 10);
        EXPECT_FALSE(acc.beginSave());
        // Typing after midnight goes to the new day's bucket.
        now = start + 30 * 1000;
        acc.applyWordCountChange(3, std::nullopt, 3);
        EXPECT_EQ(acc.days().back().date, c.expectedSecondDayStart.date()) << c.zone;
    }
}

// Batches carry whole seconds only. What is left over stays in the bucket and is neither lost nor
// rounded up, and a batch keeps its id however often it is offered.
TEST(WritingStatisticAccumulatorTest, BatchesKeepSubSecondRemaindersAndStableIds)
{
    int ids = 0;
    WritingStatisticAccumulator acc([] { return kStatisticsStartMs; }, [&] { return QStringLiteral("b%1").arg(++ids); });
    const qint64 start = kStatisticsStartMs * 1000;
    acc.recordSessionTime(start, 1'500'000, false);
    acc.recordSessionTime(start + 1'500'000, 400'000, true);
    auto batch = acc.beginSave();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->id, QStringLiteral("b1"));
    // From 1.5 s of focus and 0.4 s of idle time one whole second is taken, leaving 0.5 s and 0.4
    // s.
    EXPECT_EQ(batch->sessionSeconds, 1);
    EXPECT_EQ(batch->idleSeconds, 0);
    ASSERT_EQ(acc.days().size(), 1u);
    EXPECT_EQ(acc.days()[0].focusMicros, 500'000);
    EXPECT_EQ(acc.days()[0].idleMicros, 400'000);
    EXPECT_FALSE(acc.beginSave()) << "remainders alone are not a batch";
    EXPECT_TRUE(acc.hasPending()) << "the batch is in flight";
    EXPECT_TRUE(acc.settleSaved(*batch));
    // The remainders are still in the bucket but do not count as pending.
    EXPECT_FALSE(acc.hasPending());

    // The remainders join the next span; a bucket with nothing left goes.
    acc.recordSessionTime(start + 2'000'000, 600'000, true);
    batch = acc.beginSave();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->idleSeconds, 1);
    // sessionSeconds covers focus and idle together: 0.4 + 0.6 s give one idle second, and the 0.5
    // s of focus are still too little to add another.
    EXPECT_EQ(batch->sessionSeconds, 1);
    EXPECT_EQ(acc.days()[0].idleMicros, 0);
    EXPECT_EQ(acc.days()[0].focusMicros, 500'000);

    // A failed batch is offered again first, unchanged.
    acc.applyWordCountChange(5, std::nullopt, 7);
    // The five words arrived while b2 was in flight, so they must not slip into its retry; they
    // come out afterwards as b3, which also shows that the retry used up no new id.
    acc.settleFailed({*batch}, 0);
    const auto retried = acc.beginSave();
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->id, batch->id);
    EXPECT_EQ(retried->idleSeconds, 1);
    const auto fresh = acc.beginSave();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->id, QStringLiteral("b3"));
    EXPECT_EQ(fresh->inputWordCount, 5);
    EXPECT_EQ(fresh->totalInputWordCount, 7);
}

// A change carries the typed words and the total input. More typed than total is refused with an
// exception, while zero or negative typed words with no event leave nothing pending.
TEST(WritingStatisticAccumulatorTest, WordCountsAndPetEventsMergedPerFiveSecondWindow)
{
    WritingStatisticAccumulator acc([] { return kStatisticsStartMs; }, [] { return QStringLiteral("batch"); });
    EXPECT_THROW(acc.applyWordCountChange(5, std::nullopt, 4), std::invalid_argument);
    EXPECT_EQ(acc.typedWords(), 0) << "a refused change changes nothing";
    acc.applyWordCountChange(-1, std::nullopt, 4);
    acc.applyWordCountChange(0, std::nullopt, 0);
    EXPECT_FALSE(acc.hasPending());

    // Builds events that differ only in offset and device, so these two alone decide what is
    // merged.
    auto event = [](qint64 offset, const QString &device = QStringLiteral("d1")) {
        PetWritingEventEntity e;
        e.eventId = QStringLiteral("e%1").arg(offset);
        e.ownerId = 0;
        e.deviceId = device;
        e.clockId = QStringLiteral("clock");
        e.anchorId = QStringLiteral("anchor");
        e.anchorTime = kStatisticsStartMs;
        e.offsetMillis = offset;
        return e;
    };
    // The windows are fixed stretches of the offset, 0 to 4999 and 5000 to 9999 ms. 4999 and 5000
    // are one millisecond apart yet stay separate, while 1000 and 4999 merge into 2 + 3 = 5 words.
    acc.applyWordCountChange(2, event(1000), 2);
    acc.applyWordCountChange(3, event(4999), 3);                    // same window
    acc.applyWordCountChange(4, event(5000), 4);                    // next window
    acc.applyWordCountChange(1, event(5100, QStringLiteral("d2")), 1); // another device
    acc.applyWordCountChange(0, event(5200), 6);                    // a paste brings no pet words
    const auto batch = acc.beginSave();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->inputWordCount, 10);
    // The pasted words appear only here: 2 + 3 + 4 + 1 = 10 typed and 6 more make 16.
    EXPECT_EQ(batch->totalInputWordCount, 16);
    ASSERT_EQ(batch->petEvents.size(), 3);
    EXPECT_EQ(batch->petEvents[0].words, 5);
    EXPECT_EQ(batch->petEvents[0].offsetMillis, 4999) << "a merged event takes the newer offset";
    EXPECT_EQ(batch->petEvents[1].words, 4);
    EXPECT_EQ(batch->petEvents[2].deviceId, QStringLiteral("d2"));
    for (const auto &e : batch->petEvents) EXPECT_EQ(e.sourceId, QStringLiteral("batch"));
}

// Words for today's plan pass through four states: in the bucket, in flight, failed, and saved but
// not yet in a snapshot. The sum must hold in each of them, or the shown progress would jump while
// a save runs.
TEST(WritingStatisticAccumulatorTest, TodaysPlanAdditionCountsEveryWordOnceUntilTheNextSnapshot)
{
    // Fixes the zone, because yesterday and today are told apart by local date.
    testenv::ScopedTimeZone zone("Asia/Shanghai");
    const qint64 yesterday = QDateTime(QDate(2026, 1, 4), QTime(23, 0)).toMSecsSinceEpoch();
    const qint64 today = QDateTime(QDate(2026, 1, 5), QTime(9, 0)).toMSecsSinceEpoch();
    qint64 now = yesterday;
    int ids = 0;
    WritingStatisticAccumulator acc([&] { return now; }, [&] { return QStringLiteral("b%1").arg(++ids); });
    acc.applyWordCountChange(100, std::nullopt, 100); // yesterday: never today's plan
    now = today;
    acc.applyWordCountChange(7, std::nullopt, 7);
    EXPECT_EQ(acc.todayPlanAdditionalWordCount(), 7);

    const auto old = acc.beginSave();  // yesterday's bucket goes first
    const auto mine = acc.beginSave(); // then today's
    ASSERT_TRUE(old && mine);
    EXPECT_EQ(acc.todayPlanAdditionalWordCount(), 7) << "in flight";
    acc.applyWordCountChange(2, std::nullopt, 2);
    EXPECT_EQ(acc.todayPlanAdditionalWordCount(), 9);
    acc.settleFailed({*old, *mine}, 0);
    EXPECT_EQ(acc.todayPlanAdditionalWordCount(), 9) << "failed, waiting for a retry";

    // Both failed batches come back before anything new, so the two words added in the meantime
    // stay in today's bucket.
    const auto retryOld = acc.beginSave();
    const auto retryMine = acc.beginSave();
    ASSERT_TRUE(retryOld && retryMine);
    EXPECT_TRUE(acc.settleSaved(*retryOld));
    EXPECT_TRUE(acc.settleSaved(*retryMine));
    EXPECT_EQ(acc.todayPlanAdditionalWordCount(), 9) << "saved, not yet in a snapshot";
    acc.acknowledgePlanSnapshot();
    // Of 7 + 2 words the seven saved ones are now in the snapshot; the two unsaved ones must still
    // be added on top.
    EXPECT_EQ(acc.todayPlanAdditionalWordCount(), 2) << "the snapshot holds the saved words";
}
