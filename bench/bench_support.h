#pragma once

// Running a task to its end in an event loop of the benchmark's thread, which carries
// the results back from the database thread (as the UI thread's loop does in the
// application). Its value is returned, its error rethrown.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "core/worker_task.h"
#include "data/local/tb_base.h"

#include <algorithm>
#include <ctime>
#include <vector>
#include <exception>
#include <functional>
#include <stdexcept>
#include <optional>
#include <type_traits>

namespace bench {

template<typename T>
T runTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool finished = false;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    std::exception_ptr error;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value.emplace(0);
            } else {
                value.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
        loop.quit();
    };
    auto wrapper = body();
    if (!finished) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

// One statement in its own transaction of the current database; throws when it did
// not commit (seeding and resetting a benchmark's rows).
inline void runSql(const QString &sql, core::SqlArgs args = {})
{
    auto body = [&sql, &args](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        QCoro::Task<qint64> writing = db.rawUpdate(sql, args);
        co_await writing;
    };
    const bool ok = runTask(TBBase::runTransaction(body, {.session = WriterSession::capture()}));
    if (!ok) throw std::runtime_error("bench write failed");
}

// Measures the longest gap between turns of this thread's event loop while it lives:
// a heartbeat every millisecond, so a gap is how long the loop was kept from running.
class UiStallProbe {
public:
    UiStallProbe()
    {
        m_tick.start();
        m_heartbeat.setInterval(1);
        QObject::connect(&m_heartbeat, &QTimer::timeout, [this] { m_maxStallMs = std::max(m_maxStallMs, m_tick.restart()); });
        m_heartbeat.start();
    }
    // Stops the heartbeat and answers the longest gap in milliseconds.
    qint64 stop()
    {
        m_heartbeat.stop();
        return m_maxStallMs;
    }

private:
    QElapsedTimer m_tick;
    QTimer m_heartbeat;
    qint64 m_maxStallMs = 0;
};

// CPU time of the calling thread, in nanoseconds: what a step costs the UI thread while
// other threads (the database's) do their part.
inline qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// One piece of work run in the worker while this thread's loop turns: the wall time, the
// worker's CPU time and the longest stall of this thread, in milliseconds.
struct WorkerRun {
    double wallMs = 0;
    double cpuMs = 0; // the worker's, or the process's for whole tasks
    qint64 maxStallMs = 0;
    double uiCpuMs = 0; // this thread's meanwhile (the stall probe's own ticks included)
};

inline WorkerRun runInWorkerMeasured(std::function<void()> work)
{
    WorkerRun run;
    qint64 cpuNs = 0;
    auto measured = [&work, &cpuNs]() {
        const qint64 start = threadCpuNs();
        work();
        cpuNs = threadCpuNs() - start;
    };
    QElapsedTimer wall;
    wall.start();
    const qint64 uiStart = threadCpuNs();
    UiStallProbe probe;
    runTask(core::runInWorker(measured));
    run.maxStallMs = probe.stop();
    run.uiCpuMs = double(threadCpuNs() - uiStart) / 1e6;
    run.wallMs = double(wall.nsecsElapsed()) / 1e6;
    run.cpuMs = double(cpuNs) / 1e6;
    return run;
}

// CPU time of the whole process (every thread, the database's included), in nanoseconds:
// what a step costs the machine, whichever thread does the work.
inline qint64 processCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The q-quantile (0..1) of the samples; 0 without samples.
inline double percentile(std::vector<double> samples, double q)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[std::min(samples.size() - 1, size_t(q * samples.size()))];
}

} // namespace bench
