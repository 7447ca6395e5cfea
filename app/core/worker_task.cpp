#include "core/worker_task.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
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
    return slot.probe;
}

// Waits for the future on the awaiting thread's event loop, even when it has already
// finished: a worker that happens to finish before it is awaited (a small job, a loaded
// machine) must not let its caller run on inside the call that started it, or callers
// would see two orders of events depending on the machine's load.
class LaterTurnOf {
public:
    explicit LaterTurnOf(QFuture<std::exception_ptr> future) : m_future(std::move(future)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // A watcher reports a finished future through a posted event, never at once.
        auto *watcher = new QFutureWatcher<std::exception_ptr>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, awaiting]() mutable {
            watcher->deleteLater();
            awaiting.resume();
        });
        watcher->setFuture(m_future);
    }
    std::exception_ptr await_resume() const { return m_future.result(); }

private:
    QFuture<std::exception_ptr> m_future;
};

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
            if (what)
                if (const auto probe = currentWorkerProbe()) (*probe)(what);
            work();
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    };
    QFuture<std::exception_ptr> future = QtConcurrent::run(std::move(guarded));
    const std::exception_ptr error = co_await LaterTurnOf(std::move(future));
    if (error) std::rethrow_exception(error);
}

} // namespace core
