#pragma once

// Async helpers shared by every subsystem.
//
// A function that "returns a future" returns QCoro::Task<T>. Tasks start at once
// (eager); a Task dropped before it finishes keeps running, but its exception would
// be lost, so fire-and-forget work always goes through spawnDetached.

#include <QCoro/QCoroTask>
#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace core {

// The uncaught-error path: every exception that escapes detached work ends here.
// The shell installs the hook that logs and reports; by default it logs a warning.
using UncaughtErrorHook = std::function<void(std::exception_ptr error, const QString &where)>;
void setUncaughtErrorHook(UncaughtErrorHook hook);
void reportUncaughtError(std::exception_ptr error, const QString &where);

// Errors raised inside a callback that the event loop or the scheduler runs (a slot,
// an event handler, a paint, a timer): contained where they are caught, handed to this
// hook (the shell logs them) and the program goes on. By default a warning.
using FrameworkErrorHook = std::function<void(std::exception_ptr error, const QString &where)>;
void setFrameworkErrorHook(FrameworkErrorHook hook);
void reportFrameworkError(std::exception_ptr error, const QString &where);

// Describes an exception for a log line; never throws.
QString describeException(std::exception_ptr error);
// The readable type name of the thrown object ("core::SqliteException"), for log lines
// that must not carry an error's message; never throws.
QString exceptionTypeName(std::exception_ptr error);

namespace detail {
template<typename T>
QCoro::Task<> runDetached(QCoro::Task<T> task, QString where)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtError(std::current_exception(), where);
    }
}
} // namespace detail

// Runs `task` to its end without anyone awaiting it; an exception goes to the
// uncaught-error hook with `where` as the place.
template<typename T>
void spawnDetached(QCoro::Task<T> &&task, const QString &where)
{
    auto wrapper = detail::runDetached(std::move(task), where);
    Q_UNUSED(wrapper); // the wrapper frame frees itself when the task ends
}

// A result that arrives later and that any number of coroutines can await.
// Completing resumes the waiters in the order they began to wait. Single-threaded:
// complete, fail and await on the thread that owns the work (the UI thread).
template<typename T>
class Completer {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool done() const { return value.has_value() || error; }
    };

public:
    Completer() : m_state(std::make_shared<State>()) {}

    bool isCompleted() const { return m_state->done(); }

    template<typename U = T>
    requires(!std::is_void_v<U>)
    void complete(U value)
    {
        if (m_state->done()) return;
        m_state->value.emplace(std::move(value));
        resumeAll();
    }

    template<typename U = T>
    requires std::is_void_v<U>
    void complete()
    {
        if (m_state->done()) return;
        m_state->value.emplace();
        resumeAll();
    }

    void fail(std::exception_ptr error)
    {
        if (m_state->done()) return;
        m_state->error = error ? error : std::make_exception_ptr(std::runtime_error("failed"));
        resumeAll();
    }

    // Awaiting yields a copy of the value (or rethrows the failure).
    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done(); }
            void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
            T await_resume() const
            {
                if (state->error) std::rethrow_exception(state->error);
                if constexpr (!std::is_void_v<T>) return *state->value;
            }
        };
        return Awaiter{m_state};
    }

    QCoro::Task<T> future() const
    {
        auto self = *this;
        co_return co_await self;
    }

private:
    void resumeAll()
    {
        auto state = m_state; // keep alive while waiters run
        auto waiters = std::move(state->waiters);
        state->waiters.clear();
        for (auto h : waiters) h.resume();
    }

    std::shared_ptr<State> m_state;
};

// One running operation that several callers share: while it runs, further callers
// await the same result instead of starting it again; once it ends, the next call
// starts a new run.
template<typename T>
class SharedOperation {
public:
    using Factory = std::function<QCoro::Task<T>()>;

    bool isRunning() const { return m_current->has_value(); }

    QCoro::Task<T> run(Factory factory)
    {
        Completer<T> joined;
        if (m_current->has_value()) {
            joined = **m_current;
        } else {
            // The operation may finish inside this call; `joined` still holds its result.
            *m_current = joined;
            spawnDetached(drive(m_current, std::move(factory), joined), QStringLiteral("SharedOperation"));
        }
        co_return co_await joined;
    }

private:
    using Slot = std::shared_ptr<std::optional<Completer<T>>>;

    // Holds the slot by value so a run may outlive the SharedOperation that began it.
    static QCoro::Task<> drive(Slot slot, Factory factory, Completer<T> completer)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await factory();
                slot->reset();
                completer.complete();
            } else {
                T value = co_await factory();
                slot->reset();
                completer.complete(std::move(value));
            }
        } catch (...) {
            slot->reset();
            completer.fail(std::current_exception());
        }
    }

    Slot m_current = std::make_shared<std::optional<Completer<T>>>();
};

} // namespace core
