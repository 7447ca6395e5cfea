/*
 * Runs the caller's loader as numbered attempts and awaits one completer that the first success
 * settles. run() arms a timer and spawns the work; both report to finish(), which accepts only the
 * first report of the current attempt. A failed or slow attempt leaves the completer open, so
 * retry() can go again, while cancel() and dispose() settle it with false.
 */
#include "pages/pet/courtyard/pet_scene_transition_load.h"

#include "utils/state_error.h"

std::shared_ptr<PetSceneTransitionLoad> PetSceneTransitionLoad::create(Loader load, qint64 timeoutMs)
{
    return std::shared_ptr<PetSceneTransitionLoad>(new PetSceneTransitionLoad(std::move(load), timeoutMs));
}

PetSceneTransitionLoad::PetSceneTransitionLoad(Loader load, qint64 timeoutMs)
    : m_load(std::move(load)), m_timeoutMs(timeoutMs)
{
}

QCoro::Task<bool> PetSceneTransitionLoad::start()
{
    // Held by the coroutine so that the object outlives the wait even if the caller drops its
    // pointer.
    const std::shared_ptr<PetSceneTransitionLoad> self = shared_from_this();
    if (!m_started && !completed() && !m_disposed) {
        m_started = true;
        run(false);
    }
    const core::Completer<bool> done = m_completer;
    co_return co_await done;
}

void PetSceneTransitionLoad::retry()
{
    if (m_disposed || completed() || m_loading) return;
    m_started = true;
    run(true);
}

void PetSceneTransitionLoad::run(bool retry)
{
    const int number = ++m_attempt;
    m_loading = true;
    m_error.clear();
    m_changes.notify();
    const std::weak_ptr<PetSceneTransitionLoad> weak = weak_from_this();
    m_timer = core::Scheduler::instance().after(m_timeoutMs, [weak, number] {
        if (const auto self = weak.lock()) self->finish(number, nullptr, true);
    });
    // The lambda captures nothing: coroutine parameters live in its frame, while captures would
    // die with this closure at the first suspension.
    auto work = [](std::weak_ptr<PetSceneTransitionLoad> guard, Loader load, bool again, int n) -> QCoro::Task<> {
        std::exception_ptr error;
        try {
            QCoro::Task<> loading = load(again);
            co_await std::move(loading);
        } catch (...) {
            error = std::current_exception();
        }
        if (const auto self = guard.lock()) self->finish(n, error, false);
    };
    core::spawnDetached(work(weak, m_load, retry, number), QStringLiteral("PetSceneTransitionLoad"));
}

void PetSceneTransitionLoad::finish(int attempt, std::exception_ptr error, bool timedOut)
{
    // Overtaken, settled (a time-out came first, or the work after a time-out) or ended.
    if (m_disposed || completed() || attempt != m_attempt || !m_loading) return;
    // From here a second report of the same attempt is dropped: after a time-out at 12 s, work
    // that ends at 15 s finds m_loading false.
    m_timer.cancel();
    m_loading = false;
    if (!error && !timedOut) {
        m_completer.complete(true);
        m_changes.notify();
        return;
    }
    if (timedOut) {
        m_error = QString::fromUtf8(kSlow);
    } else {
        try {
            std::rethrow_exception(error);
        } catch (const StateError &stateError) {
            m_error = stateError.message();
        } catch (...) {
            m_error = QString::fromUtf8(kNotReady);
        }
    }
    m_changes.notify();
}

void PetSceneTransitionLoad::cancel()
{
    // The raised number makes any report of the running attempt stale.
    ++m_attempt;
    m_timer.cancel();
    m_loading = false;
    m_completer.complete(false);
}

void PetSceneTransitionLoad::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    cancel();
    m_changes = PetChangeNotifier();
}
