// The serial worker on its real thread: order, errors, closing after the pending jobs,
// and the inline mode.

#include "core/serial_worker.h"

#include "await.h"

#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace {

TEST(SerialWorker, RunsJobsInOrderOnOneThreadOfItsOwn)
{
    core::SerialWorker worker(QStringLiteral("test-worker"));
    std::vector<int> seen; // touched by the worker thread only until the last answer
    QThread *ranOn = nullptr;
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < 50; ++i)
        tasks.push_back(worker.run<int>([i, &seen, &ranOn] {
            // Needs no lock as long as the jobs run one after another on a single thread, which
            // the next check confirms for each job.
            if (!ranOn) ranOn = QThread::currentThread();
            EXPECT_EQ(ranOn, QThread::currentThread());
            seen.push_back(i);
            return i * 2;
        }));
    // Awaiting all fifty answers comes before `seen` and `ranOn` are read here, since the jobs
    // write both from the worker thread. The value i * 2 shows that each caller gets its own job's
    // result.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(testenv::await(std::move(tasks[size_t(i)])), i * 2);
    EXPECT_NE(ranOn, QThread::currentThread());
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(seen, expected);
}

TEST(SerialWorker, AJobsErrorReachesItsCallerAndTheNextJobsRun)
{
    core::SerialWorker worker(QStringLiteral("test-worker"));
    auto failing = worker.run<int>([]() -> int { throw std::runtime_error("模型加载失败"); });
    // Queued before the failure is looked at, so it shows that the exception neither ends the
    // thread nor drops the jobs behind it.
    auto next = worker.run<QString>([] { return QStringLiteral("ok"); });
    try {
        testenv::await(std::move(failing));
        ADD_FAILURE() << "the error was lost";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "模型加载失败");
    }
    EXPECT_EQ(testenv::await(std::move(next)), QStringLiteral("ok"));
}

TEST(SerialWorker, CloseWaitsForThePendingJobsAndRefusesNewOnes)
{
    core::SerialWorker worker(QStringLiteral("test-worker"));
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    bool answered = false;
    // Blocks the worker thread until the gate opens, which keeps one job pending for as long as
    // the test needs.
    auto held = worker.run<void>([opened] { opened.wait(); });
    core::spawnDetached(
        [](QCoro::Task<void> t, bool *answered) -> QCoro::Task<> {
            // The task was moved into the coroutine's parameter, so the frame owns it until the
            // job has finished.
            co_await std::move(t);
            *answered = true;
        }(std::move(held), &answered),
        QStringLiteral("test"));

    bool closed = false;
    core::spawnDetached(
        [](core::SerialWorker *w, bool *closed) -> QCoro::Task<> {
            auto closing = w->close();
            co_await std::move(closing);
            *closed = true;
        }(&worker, &closed),
        QStringLiteral("test"));
    // Closing takes effect as soon as close() is called, although the held job has not finished.
    EXPECT_TRUE(worker.isClosed());
    EXPECT_THROW(testenv::await(worker.run<int>([] { return 1; })), std::logic_error);
    // Gives a close that finished too early the chance to resume its coroutine and set `closed`.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed) << "a job is still running";

    // Has to come before the await below: close() waits for the held job, and that job waits for
    // the gate.
    gate.set_value();
    testenv::await(worker.close()); // a second close shares the first
    // Both detached coroutines have resumed by the time the second close returns.
    EXPECT_TRUE(answered);
    EXPECT_TRUE(closed);
    EXPECT_EQ(worker.pendingJobs(), 0);
}

TEST(SerialWorker, InlineModeRunsEachJobAtOnce)
{
    core::SerialWorker worker(QStringLiteral("inline"), core::SerialWorker::Mode::Inline);
    QThread *ranOn = nullptr;
    // The job runs inside this call, so `ranOn` is set before the task is awaited.
    auto task = worker.run<int>([&ranOn] {
        ranOn = QThread::currentThread();
        return 7;
    });
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_EQ(testenv::await(std::move(task)), 7);
    testenv::await(worker.close());
    // Inline mode refuses jobs after closing just as the threaded mode does.
    EXPECT_THROW(testenv::await(worker.run<int>([] { return 1; })), std::logic_error);
}

} // namespace
