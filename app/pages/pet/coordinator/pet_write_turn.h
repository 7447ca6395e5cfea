#pragma once

// Writes of one store go one after another: each takes its turn behind the one before,
// whether that one succeeded or failed, and completes its own turn when it is done.

#include "core/async.h"

#include <QCoro/QCoroTask>

struct PetWriteTurn {
    core::Completer<void> previous;
    core::Completer<void> mine;

    // Queues a turn at `tail`, which becomes this turn.
    static PetWriteTurn take(core::Completer<void> &tail)
    {
        PetWriteTurn turn{tail, {}};
        tail = turn.mine;
        return turn;
    }
};

// Waits until the turn before has ended; how it ended is its own concern.
inline QCoro::Task<> petAwaitTurn(core::Completer<void> previous)
{
    try {
        co_await previous;
    } catch (...) {
    }
}
