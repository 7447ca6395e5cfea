#include "core/worker_task.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace core {

QCoro::Task<void> runInWorker(std::function<void()> work)
{
    // The exception travels as a value: QtConcurrent would wrap anything but a
    // QException into QUnhandledException.
    auto guarded = [work = std::move(work)]() -> std::exception_ptr {
        try {
            work();
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    };
    QFuture<std::exception_ptr> future = QtConcurrent::run(std::move(guarded));
    const std::exception_ptr error = co_await future;
    if (error) std::rethrow_exception(error);
}

} // namespace core
