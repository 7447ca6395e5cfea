#pragma once

// Blocking work (file copies, packing, encoding large texts) on a thread of the shared
// worker pool, awaited from the UI thread without stalling it. The work receives only
// what its function captures; results go back through captured references to the
// awaiting coroutine's own locals, which outlive the await.

#include <QCoro/QCoroTask>

#include <functional>

namespace core {

// Completes when `work` has run, always on a later turn of the awaiting thread's event
// loop (never inside the call, however quickly the work ran); an exception it throws is
// rethrown to the awaiter.
// `what` names the work for the probe below (a string literal, or null).
QCoro::Task<void> runInWorker(std::function<void()> work, const char *what = nullptr);

// The value `work` computes, computed on a thread of the pool; an exception it throws
// is rethrown to the awaiter.
template<typename T>
QCoro::Task<T> computeInWorker(std::function<T()> work, const char *what = nullptr)
{
    T result{};
    QCoro::Task<void> running = runInWorker([&result, work] { result = work(); }, what);
    co_await std::move(running);
    co_return result;
}

// Tests learn which named work went to the pool: the probe is called on the worker
// thread just before the work runs. None is installed in the application; null removes
// it.
void setWorkerProbe(std::function<void(const char *what)> probe);

} // namespace core
