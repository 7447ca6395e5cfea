#pragma once

// Waiting for shared work with a limit, as the pet's closing and exit steps do.

#include "core/async.h"
#include "core/clock.h"

namespace petasync {

namespace detail {
template<typename T>
QCoro::Task<> relay(core::Completer<T> source, core::Completer<bool> finished)
{
    try {
        co_await source;
    } catch (...) {
    }
    finished.complete(true);
}
} // namespace detail

// True when `source` ended (with a value or an error) within `ms`; false once `ms`
// passed first. The work itself goes on either way.
template<typename T>
QCoro::Task<bool> waitAtMost(core::Completer<T> source, qint64 ms)
{
    core::Completer<bool> finished;
    core::spawnDetached(detail::relay(source, finished), QStringLiteral("petasync.waitAtMost"));
    core::TimerHandle timer = core::Scheduler::instance().after(ms, [finished]() mutable { finished.complete(false); });
    const bool done = co_await finished;
    timer.cancel();
    co_return done;
}

// Runs `task` into a completer that any number of callers can await.
template<typename T>
QCoro::Task<> settle(QCoro::Task<T> task, core::Completer<T> into)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            into.complete();
        } else {
            T value = co_await std::move(task);
            into.complete(std::move(value));
        }
    } catch (...) {
        into.fail(std::current_exception());
    }
}

// Starts `task` and gives the completer that holds its outcome.
template<typename T>
core::Completer<T> start(QCoro::Task<T> &&task, const QString &where)
{
    core::Completer<T> completer;
    core::spawnDetached(settle(std::move(task), completer), where);
    return completer;
}

} // namespace petasync
