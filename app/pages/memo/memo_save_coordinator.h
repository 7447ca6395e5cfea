#pragma once

// Turns the memo editor's stream of change notices into saves: one persist at a time,
// the notices that arrive during a persist folded into the next one, and nothing marked
// saved across a reset (a note switch). The memo page supplies the persist callback,
// which writes the note open in the editor.
//
// Its runs keep the coordinator's state alive, so a persist that finishes after the page
// is gone touches nothing that was freed; and once detached (its destructor detaches it)
// no callback is called again, so a run never calls into an owner that is gone.

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>

class MemoSaveCoordinator {
public:
    using Persist = std::function<QCoro::Task<>()>;
    // Called once for each failed persist.
    using ReportFailure = std::function<void(std::exception_ptr error)>;
    // Called after each successful persist.
    using Saved = std::function<void()>;

    MemoSaveCoordinator(Persist persist, ReportFailure reportFailure, Saved saved = {});
    ~MemoSaveCoordinator();
    MemoSaveCoordinator(const MemoSaveCoordinator &) = delete;
    MemoSaveCoordinator &operator=(const MemoSaveCoordinator &) = delete;

    // Lets go of the owner: the callbacks are dropped at once, a run in flight stops after
    // its persist, and a save still awaited fails. The owner calls it before it goes.
    void detach();
    bool isDetached() const;

    // The title or body changed: counts the change and saves in the background; a failure
    // was reported already and is swallowed here.
    void markChanged();
    // Completes once everything noticed so far is saved; a failed persist fails it.
    QCoro::Task<> savePending();
    // Counts a change and saves: always at least one persist; its failure reaches the
    // caller.
    QCoro::Task<> flush();
    // A new note in the editor: revisions back to 0 and a new generation, so a persist
    // still running for the old note never counts as a save.
    void reset();

    qint64 changeRevision() const;
    qint64 savedRevision() const;
    qint64 generation() const;
    bool isSaving() const;

    // What the runs share with the coordinator.
    struct State;

private:
    std::shared_ptr<State> m_state;
};
