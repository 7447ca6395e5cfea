/*
 * Runs a function on the QtConcurrent pool and hands its outcome to the awaiting coroutine. The
 * probe sits behind a mutex, because one thread may replace it while a worker fetches it.
 */
#include "core/worker_task.h"

#include "core/later_turn.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <mutex>

namespace core {

namespace {

struct WorkerProbeSlot {
    std::mutex mutex;
    std::shared_ptr<std::function<void(const char *)>> probe;
};

WorkerProbeSlot &workerProbeSlot()
{
    static WorkerProbeSlot slot;
    return slot;
}

std::shared_ptr<std::function<void(const char *)>> currentWorkerProbe()
{
    WorkerProbeSlot &slot = workerProbeSlot();
    const std::lock_guard lock(slot.mutex);
    // Returned as a shared copy: the call happens outside the lock, and a probe replaced meanwhile
    // lives until that call ends.
    return slot.probe;
}

} // namespace

void setWorkerProbe(std::function<void(const char *what)> probe)
{
    WorkerProbeSlot &slot = workerProbeSlot();
    const std::lock_guard lock(slot.mutex);
    slot.probe = probe ? std::make_shared<std::function<void(const char *)>>(std::move(probe)) : nullptr;
}

QCoro::Task<void> runInWorker(std::function<void()> work, const char *what)
{
    // The exception travels as a value: QtConcurrent would wrap anything but a
    // QException into QUnhandledException.
    auto guarded = [work = std::move(work), what]() -> std::exception_ptr {
        try {
            // Inside the try, so an exception thrown by the probe reaches the awaiter as one from
            // the work does.
            if (what)
                if (const auto probe = currentWorkerProbe()) (*probe)(what);
            work();
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    };
    QFuture<std::exception_ptr> future = QtConcurrent::run(std::move(guarded));
    const std::exception_ptr error = co_await laterTurn(std::move(future));
    if (error) std::rethrow_exception(error);
}

} // namespace core
