#pragma once

// Guards one database file against being closed under running work. It counts the
// operations in flight, closes the database only once none is running, and refuses
// new operations while it closes or while a caller holds it exclusively.
//
// All of it runs on the UI thread between awaits: a check and the change that
// follows it always happen together.

#include "core/async.h"
#include "data/local/writer_database_exceptions.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class DatabaseOperationGate {
    struct State {
        qint64 activeOperations = 0;
        bool closing = false;
        std::optional<core::Completer<void>> drainSignal;
        std::optional<core::Completer<void>> pendingClose;
        std::function<QCoro::Task<void>()> closeAction; // of the close under way
    };

public:
    using CloseAction = std::function<QCoro::Task<void>()>;

    DatabaseOperationGate() : m_state(std::make_shared<State>()) {}

    qint64 activeOperations() const { return m_state->activeOperations; }
    bool isClosing() const { return m_state->closing; }

    // Runs `action` as one admitted operation; fails with
    // DatabaseOperationGateClosingException (without starting it) while closing.
    template<typename F>
    auto run(F action) -> QCoro::Task<typename std::invoke_result_t<F &>::value_type>
    {
        return runImpl<F>(std::move(action));
    }

    // Closes once every admitted operation has finished. A close requested while
    // another is under way joins it; its own action never runs.
    QCoro::Task<void> close(CloseAction closeAction);

    // Waits for admitted operations, then runs `action` alone; every run() meanwhile
    // is refused. The action must not go through this gate itself.
    template<typename F>
    auto exclusive(F action) -> QCoro::Task<typename std::invoke_result_t<F &>::value_type>
    {
        return exclusiveImpl<F>(std::move(action));
    }

private:
    // The public entry points are plain functions that hand their arguments to these
    // coroutines: GCC 12 mishandles a temporary passed straight from one coroutine into
    // another coroutine's by-value parameter (it can be destroyed twice).
    template<typename F>
    auto runImpl(F action) -> QCoro::Task<typename std::invoke_result_t<F &>::value_type>;
    template<typename F>
    auto exclusiveImpl(F action) -> QCoro::Task<typename std::invoke_result_t<F &>::value_type>;

    static QCoro::Task<void> _finishClose(std::shared_ptr<State> state, core::Completer<void> completion);
    static QCoro::Task<void> awaitCompletion(core::Completer<void> completion);
    static void _releaseOperation(State &state);

    std::shared_ptr<State> m_state;
};

template<typename F>
auto DatabaseOperationGate::runImpl(F action) -> QCoro::Task<typename std::invoke_result_t<F &>::value_type>
{
    using R = typename std::invoke_result_t<F &>::value_type;
    auto state = m_state;
    if (state->closing) throw DatabaseOperationGateClosingException();
    ++state->activeOperations;
    struct Release {
        std::shared_ptr<State> state;
        ~Release() { _releaseOperation(*state); }
    } release{state};
    QCoro::Task<R> operation = action();
    if constexpr (std::is_void_v<R>) {
        co_await operation;
    } else {
        co_return co_await operation;
    }
}

template<typename F>
auto DatabaseOperationGate::exclusiveImpl(F action) -> QCoro::Task<typename std::invoke_result_t<F &>::value_type>
{
    using R = typename std::invoke_result_t<F &>::value_type;
    auto state = m_state;
    // Serialise with other exclusive sections and closes. Their outcome is theirs to
    // report; a failed close before this one does not fail this section.
    while (state->pendingClose) {
        core::Completer<void> pending = *state->pendingClose;
        try {
            co_await pending;
        } catch (...) {
        }
    }
    if constexpr (std::is_void_v<R>) {
        QCoro::Task<void> section = close([&action]() -> QCoro::Task<void> { co_await action(); });
        co_await section;
    } else {
        std::optional<R> kept;
        QCoro::Task<void> section = close([&action, &kept]() -> QCoro::Task<void> {
            QCoro::Task<R> inner = action();
            kept.emplace(co_await inner);
        });
        co_await section;
        co_return std::move(*kept);
    }
}
