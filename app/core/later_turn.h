#pragma once

// `co_await core::laterTurn(future)`: waits for a QFuture on the awaiting thread's event
// loop, even when it has already finished. QCoro's own awaiter carries on inside the
// call when the future is done by the time it is awaited, so a small job on a loaded
// machine would run its caller on before the starting call returns, and callers would
// see two orders of events depending on the load. A watcher reports even a finished
// future through a posted event, so this always resumes on a later turn.

#include <QFuture>
#include <QFutureWatcher>

#include <coroutine>
#include <type_traits>
#include <utility>

namespace core {

template<typename T>
class LaterTurn {
public:
    explicit LaterTurn(QFuture<T> future) : m_future(std::move(future)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto *watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, awaiting]() mutable {
            watcher->deleteLater();
            awaiting.resume();
        });
        watcher->setFuture(m_future);
    }
    // The future has finished: these do not block, and rethrow what the work threw.
    T await_resume()
    {
        if constexpr (std::is_void_v<T>) m_future.waitForFinished();
        else return m_future.result();
    }

private:
    QFuture<T> m_future;
};

template<typename T>
LaterTurn<T> laterTurn(QFuture<T> future)
{
    return LaterTurn<T>(std::move(future));
}

} // namespace core
