#include "data/local/database_operation_gate.h"

// Not a coroutine: the close action is stored in the state rather than handed to a
// coroutine as an argument, so it has exactly one owner while the close runs.
QCoro::Task<void> DatabaseOperationGate::close(CloseAction closeAction)
{
    auto state = m_state;
    if (state->pendingClose) return awaitCompletion(*state->pendingClose);
    core::Completer<void> completion;
    state->pendingClose = completion;
    state->closing = true;
    state->closeAction = std::move(closeAction);
    core::spawnDetached(_finishClose(state, completion), QStringLiteral("DatabaseOperationGate.close"));
    return awaitCompletion(completion);
}

QCoro::Task<void> DatabaseOperationGate::awaitCompletion(core::Completer<void> completion)
{
    co_await completion;
}

QCoro::Task<void> DatabaseOperationGate::_finishClose(std::shared_ptr<State> state, core::Completer<void> completion)
{
    std::exception_ptr error;
    try {
        if (state->activeOperations > 0) {
            if (!state->drainSignal) state->drainSignal.emplace();
            core::Completer<void> drained = *state->drainSignal;
            co_await drained; // no time limit: as long as the slowest operation in flight
        }
        auto action = std::move(state->closeAction);
        state->closeAction = nullptr;
        if (action) co_await action();
    } catch (...) {
        error = std::current_exception();
    }
    // Open the gate again before anyone waiting on the close resumes, so that what
    // they do next meets an open gate.
    state->drainSignal.reset();
    state->closing = false;
    state->pendingClose.reset();
    state->closeAction = nullptr;
    if (error) {
        completion.fail(error);
    } else {
        completion.complete();
    }
}

void DatabaseOperationGate::_releaseOperation(State &state)
{
    --state.activeOperations;
    if (state.activeOperations == 0 && state.drainSignal && !state.drainSignal->isCompleted()) {
        core::Completer<void> signal = *state.drainSignal; // the close may clear the slot while it runs
        signal.complete();
    }
}
