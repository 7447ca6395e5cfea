#include "data/character/chapter_mention_scan_queue.h"

#include "virtual_time.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// A run action whose runs the test ends by hand, recording when each began.
struct ScanQueueProbe {
    std::shared_ptr<testenv::VirtualTime> time;
    QList<qint64> startedAt;
    QList<core::Completer<void>> gates;
    bool failRuns = false;

    ChapterMentionScanQueue::RunAction action()
    {
        return [this](ChapterMentionScanKey) -> QCoro::Task<> {
            startedAt.append(time->monotonicMs());
            core::Completer<void> gate;
            gates.append(gate);
            co_await gate;
            if (failRuns) throw std::runtime_error("扫描失败");
        };
    }
    void finishRun(int index) { gates[index].complete(); }
};

// Starts a flush and tells when it has ended.
std::shared_ptr<bool> scanQueueStartFlush(ChapterMentionScanQueue &queue, std::optional<QString> bookId = std::nullopt)
{
    auto done = std::make_shared<bool>(false);
    auto body = [](ChapterMentionScanQueue *q, std::optional<QString> book, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        QCoro::Task<> flushing = q->flush(book);
        co_await flushing;
        *flag = true;
    };
    core::spawnDetached(body(&queue, bookId, done), QStringLiteral("test flush"));
    return done;
}

const ChapterMentionScanKey kQueueKey{QStringLiteral("b1"), QStringLiteral("c1"), 0};

class MentionScanQueue : public ::testing::Test {
protected:
    void SetUp() override { probe.time = testenv::VirtualTime::install(); }
    ScanQueueProbe probe;
};

} // namespace

TEST_F(MentionScanQueue, DebounceAndMaximumWait)
{
    struct Case {
        const char *label;
        QList<qint64> saveAt;
        qint64 until;
        QList<qint64> startedAt;
    };
    const QList<Case> cases = {
        {"three saves a second apart", {0, 1000, 2000}, 10000, {3200}},
        {"a save every second", {0, 1000, 2000, 3000, 4000}, 4999, {}},
        {"a save every second reaches the maximum wait", {0, 1000, 2000, 3000, 4000}, 5000, {5000}},
        {"one save", {0}, 10000, {1200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        probe.time = testenv::VirtualTime::install();
        probe.startedAt.clear();
        probe.gates.clear();
        ChapterMentionScanQueue queue(probe.action(), 1200, 5000);
        qint64 now = 0;
        for (const qint64 at : c.saveAt) {
            probe.time->advance(at - now);
            now = at;
            queue.schedule(kQueueKey);
        }
        probe.time->advance(c.until - now);
        EXPECT_EQ(probe.startedAt, c.startedAt);
        for (auto &gate : probe.gates) gate.complete();
    }
}

TEST_F(MentionScanQueue, SaveDuringRunGivesOneFollowUpNeverTwoAtOnce)
{
    ChapterMentionScanQueue queue(probe.action(), 1200, 5000);
    queue.schedule(kQueueKey);
    probe.time->advance(1200);
    ASSERT_EQ(probe.startedAt, QList<qint64>({1200}));

    // Saves while the scan runs: their timers fire during the run and fold into one rerun.
    queue.schedule(kQueueKey);
    probe.time->advance(500);
    queue.schedule(kQueueKey);
    probe.time->advance(5000);
    EXPECT_EQ(probe.startedAt.size(), 1);
    probe.finishRun(0);
    ASSERT_EQ(probe.startedAt, QList<qint64>({1200, 6700}));
    probe.finishRun(1);
    EXPECT_FALSE(queue.isPending(kQueueKey));

    // A save during a run whose timers fire after it ended starts the next run then.
    queue.schedule(kQueueKey);
    probe.time->advance(1200);
    queue.schedule(kQueueKey);
    probe.finishRun(2);
    EXPECT_TRUE(queue.isPending(kQueueKey));
    EXPECT_EQ(probe.startedAt.size(), 3);
    probe.time->advance(1200);
    EXPECT_EQ(probe.startedAt.size(), 4);
    probe.finishRun(3);
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST_F(MentionScanQueue, FlushStartsPendingRunsAndWaitsForRunningOnes)
{
    ChapterMentionScanQueue queue(probe.action(), 1200, 5000);
    const ChapterMentionScanKey otherBook{QStringLiteral("b2"), QStringLiteral("c9"), 0};
    queue.schedule(kQueueKey);
    queue.schedule(otherBook);
    auto flushed = scanQueueStartFlush(queue, QStringLiteral("b1"));
    ASSERT_EQ(probe.startedAt, QList<qint64>({0})); // at once, without waiting for the timer
    EXPECT_FALSE(*flushed);
    EXPECT_TRUE(queue.isPending(otherBook)); // another book keeps waiting
    probe.finishRun(0);
    EXPECT_TRUE(*flushed);

    // A flush while the scan runs waits for it; a save during the run adds one round.
    probe.time->advance(1200);
    ASSERT_EQ(probe.startedAt.size(), 2); // the other book's scan
    queue.schedule(kQueueKey);
    probe.time->advance(1200);
    ASSERT_EQ(probe.startedAt.size(), 3);
    queue.schedule(kQueueKey);
    auto second = scanQueueStartFlush(queue);
    probe.finishRun(2);
    EXPECT_FALSE(*second);
    ASSERT_EQ(probe.startedAt.size(), 4);
    // Typing on during the flush does not keep it waiting beyond that round.
    queue.schedule(kQueueKey);
    probe.finishRun(1);
    probe.finishRun(3);
    EXPECT_TRUE(*second);
    EXPECT_TRUE(queue.isPending(kQueueKey));
}

TEST_F(MentionScanQueue, FailingRunCountsAsDone)
{
    probe.failRuns = true;
    ChapterMentionScanQueue queue(probe.action(), 1200, 5000);
    queue.schedule(kQueueKey);
    probe.time->advance(1200);
    queue.schedule(kQueueKey);
    probe.time->advance(1200);
    probe.finishRun(0); // fails; the rerun asked during it starts as after a success
    ASSERT_EQ(probe.startedAt.size(), 2);
    probe.finishRun(1);
    EXPECT_EQ(queue.pendingCount(), 0);

    // An action that throws before its first await also ends its run.
    ChapterMentionScanQueue throwing([](ChapterMentionScanKey) -> QCoro::Task<> { throw std::runtime_error("x"); }, 1200,
                                     5000);
    throwing.schedule(kQueueKey);
    probe.time->advance(1200);
    EXPECT_EQ(throwing.pendingCount(), 0);
}
