#pragma once

// Blocking work (file copies, packing, encoding large texts) on a thread of the shared
// worker pool, awaited from the UI thread without stalling it. The work receives only
// what its function captures; results go back through captured references to the
// awaiting coroutine's own locals, which outlive the await.

#include <QCoro/QCoroTask>

#include <functional>

namespace core {

// Completes when `work` has run; an exception it throws is rethrown to the awaiter.
QCoro::Task<void> runInWorker(std::function<void()> work);

} // namespace core
