#include "pages/memo/memo_save_coordinator.h"

#include "core/async.h"

#include <optional>
#include <stdexcept>

struct MemoSaveCoordinator::State {
    Persist persist;
    ReportFailure reportFailure;
    Saved saved;
    qint64 changeRevision = 0;
    qint64 savedRevision = 0;
    qint64 generation = 0;
    bool detached = false;
    // The run in progress and its number (a run clears only its own slot).
    std::optional<core::Completer<void>> activeSave;
    quint64 activeRunId = 0;
    quint64 nextRunId = 0;
};

// One save run for `generation`: persists until the saved revision covers every notice,
// or stops when a reset started a new generation.
static QCoro::Task<> memoSaveRun(std::shared_ptr<MemoSaveCoordinator::State> s, qint64 generation)
{
    while (!s->detached && s->generation == generation) {
        const qint64 target = s->changeRevision;
        if (s->savedRevision >= target) co_return;
        try {
            QCoro::Task<> persisting = s->persist();
            co_await persisting;
        } catch (...) {
            if (!s->detached && s->reportFailure) s->reportFailure(std::current_exception());
            throw;
        }
        if (s->detached || s->generation != generation) co_return;
        s->savedRevision = target;
        if (s->saved) s->saved();
    }
}

static QCoro::Task<> memoSaveDrive(std::shared_ptr<MemoSaveCoordinator::State> s, qint64 generation, quint64 runId,
                                   core::Completer<void> done)
{
    std::exception_ptr error;
    try {
        QCoro::Task<> running = memoSaveRun(s, generation);
        co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    // Cleared before the waiters resume, so one of them may start the next run.
    if (s->activeRunId == runId) s->activeSave.reset();
    if (error) done.fail(error);
    else done.complete();
}

MemoSaveCoordinator::MemoSaveCoordinator(Persist persist, ReportFailure reportFailure, Saved saved)
    : m_state(std::make_shared<State>())
{
    m_state->persist = std::move(persist);
    m_state->reportFailure = std::move(reportFailure);
    m_state->saved = std::move(saved);
}

MemoSaveCoordinator::~MemoSaveCoordinator()
{
    detach();
}

void MemoSaveCoordinator::detach()
{
    if (m_state->detached) return;
    m_state->detached = true;
    ++m_state->generation;
    // The callbacks hold the owner: dropped now, not when the last run lets go of the state.
    m_state->persist = {};
    m_state->reportFailure = {};
    m_state->saved = {};
}

bool MemoSaveCoordinator::isDetached() const
{
    return m_state->detached;
}

void MemoSaveCoordinator::markChanged()
{
    if (m_state->detached) return;
    ++m_state->changeRevision;
    auto silently = [](QCoro::Task<> pending) -> QCoro::Task<> {
        try {
            co_await std::move(pending);
        } catch (...) {
            // Reported by the run already; the next notice or flush tries again.
        }
    };
    core::spawnDetached(silently(savePending()), QStringLiteral("MemoSaveCoordinator.markChanged"));
}

QCoro::Task<> MemoSaveCoordinator::savePending()
{
    const std::shared_ptr<State> s = m_state;
    while (s->savedRevision < s->changeRevision) {
        // Nothing is persisted for an owner that is gone: what it waited for was not saved.
        if (s->detached) throw std::runtime_error("memo save coordinator detached");
        core::Completer<void> run;
        if (s->activeSave) {
            run = *s->activeSave;
        } else {
            const quint64 runId = ++s->nextRunId;
            s->activeSave = run;
            s->activeRunId = runId;
            core::spawnDetached(memoSaveDrive(s, s->generation, runId, run), QStringLiteral("MemoSaveCoordinator"));
        }
        co_await run;
    }
}

QCoro::Task<> MemoSaveCoordinator::flush()
{
    ++m_state->changeRevision;
    QCoro::Task<> pending = savePending();
    co_await pending;
}

void MemoSaveCoordinator::reset()
{
    ++m_state->generation;
    m_state->changeRevision = 0;
    m_state->savedRevision = 0;
}

qint64 MemoSaveCoordinator::changeRevision() const
{
    return m_state->changeRevision;
}

qint64 MemoSaveCoordinator::savedRevision() const
{
    return m_state->savedRevision;
}

qint64 MemoSaveCoordinator::generation() const
{
    return m_state->generation;
}

bool MemoSaveCoordinator::isSaving() const
{
    return m_state->activeSave.has_value();
}
