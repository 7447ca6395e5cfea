#pragma once

// Measuring the book import and export benchmarks: work run in the worker while this
// thread's event loop turns (its wall time, the worker's CPU time, this thread's CPU
// time and longest stall), the process's CPU time, and its memory from /proc.

#include "bench_support.h"

#include "core/worker_task.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>

namespace bookiobench {

using bench::runInWorkerMeasured;
using bench::WorkerRun;

using bench::processCpuNs;

inline void reportRun(benchmark::State &state, const std::string &name, const WorkerRun &run)
{
    state.counters[name + "_wall_ms"] = run.wallMs;
    state.counters[name + "_cpu_ms"] = run.cpuMs;
    state.counters[name + "_max_ui_stall_ms"] = double(run.maxStallMs);
    if (run.uiCpuMs > 0) state.counters[name + "_ui_thread_cpu_ms"] = run.uiCpuMs;
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
inline qint64 processStatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').front().toLongLong();
    return 0;
}

// Frees what the allocator keeps and restarts the peak; answers the resident KiB now.
inline qint64 restartPeakMemory()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    clear.close();
    return processStatusKiB("VmRSS:");
}

// The growth of the resident peak since `baseKiB`, in MiB.
inline double peakGrowthMiB(qint64 baseKiB)
{
    return double(processStatusKiB("VmHWM:") - baseKiB) / 1024.0;
}

} // namespace bookiobench
