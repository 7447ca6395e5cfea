#include "data/local/database_operation_gate.h"

QCoro::Task<void> DatabaseOperationGate::close(CloseAction closeAction)
{
    auto state = m_state;
    if (state->pendingClose) {
        core::Completer<void> joined = *state->pendingClose;
        co_await joined;
        co_return;
    }
    core::Completer<void> completion;
    state->pendingClose = completion;
    state->closing = true;
    core::spawnDetached(_finishClose(state, std::move(closeAction), completion),
                  QStringLiteral("DatabaseOperationGate.close"));
    co_await completion;
}

QCoro::Task<void> DatabaseOperationGate::_finishClose(std::shared_ptr<State> state, CloseAction closeAction,
                                                      core::Completer<void> completion)
{
    std::exception_ptr error;
    try {
        if (state->activeOperations > 0) {
            if (!state->drainSignal) state->drainSignal.emplace();
            core::Completer<void> drained = *state->drainSignal;
            co_await drained; // no time limit: as long as the slowest operation in flight
        }
        co_await closeAction();
    } catch (...) {
        error = std::current_exception();
    }
    // Open the gate again before anyone waiting on the close resumes, so that what
    // they do next meets an open gate.
    state->drainSignal.reset();
    state->closing = false;
    state->pendingClose.reset();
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
