#pragma once

// Runs asynchronous steps one after the other, in the order they were queued: a step
// starts once the previous one has finished, successfully or not. The caller of a step
// receives that step's own result or error; a failure never blocks later steps.
// UI thread only.

#include "core/async.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace core {

class SerialQueue {
public:
    using Step = std::function<QCoro::Task<>()>;

    QCoro::Task<> run(Step step);
    // Whether a queued step has not finished yet.
    bool isBusy() const { return !m_tail.isCompleted(); }

private:
    Completer<void> m_tail = [] {
        Completer<void> done;
        done.complete();
        return done;
    }();
};

} // namespace core
