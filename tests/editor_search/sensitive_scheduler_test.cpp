// When sensitive-word detection runs: the debounce, compositions, one run at a time, and
// stale results and failures dropped; all on virtual time.

#include "await.h"
#include "core/async.h"
#include "pages/book/search/sensitive_detection_scheduler.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Records what the scheduler starts, so a test can inspect a run and choose when it ends. The
// runner given to create() stores the request's text, its isCurrent check and a completer in runs,
// then stays suspended until that completer is completed. The debounce passes through
// vt->advance(), so no real waiting is involved. Two tests in the second half build further
// schedulers with runners that throw, and these report into the same errors list.
class SensitiveSchedulerTest : public ::testing::Test {
protected:
    // The runner awaits one copy of finish while the test completes the copy held in runs, so
    // copies of a completer must share one state.
    struct Started {
        QString text;
        std::function<bool()> isCurrent;
        core::Completer<void> finish;
    };

    void SetUp() override
    {
        // Installed before create(), so the scheduler never exists without virtual time.
        vt = testenv::VirtualTime::install();
        scheduler = SensitiveDetectionScheduler::create(
            [this](SensitiveDetectionRequest request, std::function<bool()> isCurrent) -> QCoro::Task<> {
                Started started{request.text, std::move(isCurrent), core::Completer<void>()};
                runs.append(started);
                return waitFor(started.finish);
            },
            [this](std::exception_ptr error) { errors.append(core::describeException(error)); });
    }
    void TearDown() override
    {
        // Disposing comes first: completing a run could otherwise start a waiting request, which
        // would append to runs while the loop iterates over it.
        scheduler->dispose();
        // Runs that a test already finished are completed again here, so a second complete() has
        // to be harmless.
        for (auto &run : runs) run.finish.complete();
        // Lets resumed coroutines end while the members they reach through this still exist.
        vt->runPending();
    }
    // The completer is taken by value, so it lives in the coroutine frame after the runner's local
    // Started is gone.
    static QCoro::Task<> waitFor(core::Completer<void> finish) { co_await finish; }
    static SensitiveDetectionRequest request(const QString &text, bool composing = false)
    {
        SensitiveDetectionRequest r;
        r.text = text;
        r.composing = composing;
        r.options.enabled = true;
        return r;
    }
    QStringList startedTexts() const
    {
        QStringList texts;
        for (const auto &run : runs) texts.append(run.text);
        return texts;
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::shared_ptr<SensitiveDetectionScheduler> scheduler;
    QList<Started> runs;
    QStringList errors;
};

TEST_F(SensitiveSchedulerTest, BurstsShorterThanTheDelayRunOnceOverTheLatestText)
{
    for (const QString &text : {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")}) {
        scheduler->schedule(request(text), false, false);
        // Each request arrives one millisecond before the previous one would fire and restarts the
        // delay. After the loop the last request is kDelayMs - 1 old, so one more millisecond
        // starts "abc".
        vt->advance(SensitiveDetectionScheduler::kDelayMs - 1);
    }
    EXPECT_TRUE(runs.isEmpty());
    vt->advance(1);
    EXPECT_EQ(startedTexts(), QStringList{QStringLiteral("abc")});
    runs.first().finish.complete();
    vt->advance(1000);
    EXPECT_EQ(runs.size(), 1);
}

TEST_F(SensitiveSchedulerTest, CompositionsBlockAndAnImmediateRequestStartsAtOnce)
{
    scheduler->schedule(request(QStringLiteral("ni"), true), false, true);
    vt->advance(1000);
    // A flush must complete without starting the blocked request.
    testenv::await(scheduler->flush());
    EXPECT_TRUE(runs.isEmpty()) << "nothing runs while a composition is open";
    EXPECT_TRUE(scheduler->isBlocked());

    // The composition was committed: the pane asks for an immediate run.
    scheduler->schedule(request(QStringLiteral("你")), true, false);
    // No time passes after schedule(), so the run starts inside that call, and the blocked "ni"
    // never runs.
    EXPECT_EQ(startedTexts(), QStringList{QStringLiteral("你")});
}

TEST_F(SensitiveSchedulerTest, OneRunInFlightAndAStaleOneIsDropped)
{
    scheduler->schedule(request(QStringLiteral("one")), true, false);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].isCurrent());

    scheduler->schedule(request(QStringLiteral("two")), true, false);
    EXPECT_EQ(runs.size(), 1) << "the second waits for the first";
    EXPECT_FALSE(runs[0].isCurrent()) << "a newer request makes the run in flight stale";

    // Completing the first run starts "two" straight away, with no clock advance in between.
    runs[0].finish.complete();
    ASSERT_EQ(startedTexts(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_TRUE(runs[1].isCurrent());

    // Invalidating makes the run stale without queueing another, so the count stays at two after
    // it finishes.
    scheduler->invalidate();
    EXPECT_FALSE(runs[1].isCurrent());
    runs[1].finish.complete();
    vt->advance(1000);
    EXPECT_EQ(runs.size(), 2);
}

TEST_F(SensitiveSchedulerTest, FlushStartsThePendingRequestAndWaitsForIt)
{
    scheduler->schedule(request(QStringLiteral("x")), false, false);
    bool flushed = false;
    // Scheduler and flag are parameters, not captures, because the temporary lambda is destroyed
    // while its coroutine is still suspended.
    auto flush = [](std::shared_ptr<SensitiveDetectionScheduler> s, bool *done) -> QCoro::Task<> {
        auto flushing = s->flush();
        co_await std::move(flushing);
        *done = true;
    }(scheduler, &flushed);
    // The request was not immediate and no time has passed, so it was the flush that started it.
    ASSERT_EQ(runs.size(), 1);
    EXPECT_FALSE(flushed);
    runs[0].finish.complete();
    vt->runPending();
    EXPECT_TRUE(flushed);
}

TEST_F(SensitiveSchedulerTest, FailuresAreReportedOnlyWhileCurrent)
{
    auto failing = SensitiveDetectionScheduler::create(
        [](SensitiveDetectionRequest request, std::function<bool()>) -> QCoro::Task<> {
            // The co_return below makes this lambda a coroutine, so the exception is stored in the
            // task instead of escaping from the call.
            if (request.text == QStringLiteral("bad")) throw std::runtime_error("词库无法读取");
            co_return;
        },
        [this](std::exception_ptr error) { errors.append(core::describeException(error)); });
    failing->schedule(request(QStringLiteral("bad")), true, false);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("词库无法读取"))) << errors.first().toStdString();

    // A failure after the run went stale is dropped.
    core::Completer<void> gate;
    auto stale = SensitiveDetectionScheduler::create(
        [gate](SensitiveDetectionRequest, std::function<bool()>) -> QCoro::Task<> {
            return [](core::Completer<void> g) -> QCoro::Task<> {
                co_await g;
                throw std::runtime_error("late");
            }(gate);
        },
        [this](std::exception_ptr error) { errors.append(core::describeException(error)); });
    stale->schedule(request(QStringLiteral("a")), true, false);
    // The run is already waiting on gate, so its exception arrives after it went stale and errors
    // keeps just the entry from "bad".
    stale->invalidate();
    gate.complete();
    vt->runPending();
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(SensitiveSchedulerTest, DisposedSchedulerAcceptsNothing)
{
    scheduler->dispose();
    // An immediate request would start within this call if it were accepted; the advance after it
    // also covers the delayed path.
    scheduler->schedule(request(QStringLiteral("a")), true, false);
    vt->advance(1000);
    EXPECT_TRUE(runs.isEmpty());
}

} // namespace
