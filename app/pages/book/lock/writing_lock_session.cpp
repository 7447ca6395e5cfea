/*
 * Switches a native lock on and off through two asynchronous operations and reports each change of
 * state. `enter` and `leave` take turns on `m_switching`, so the native operations never overlap.
 * The session has to be owned by a `shared_ptr`, since both keep it alive while they run.
 */
#include "pages/book/lock/writing_lock_session.h"

#include "core/async.h"
#include "utils/state_error.h"

#include <exception>

namespace {

QString writingLockErrorText(std::exception_ptr error)
{
    return core::describeException(error);
}

} // namespace

// Turns a thrown error into a value, because C++ does not allow `co_await` inside a catch block
// and `enter` has to await the undo after a failure.
QCoro::Task<WritingLockOutcome> writingLockOutcome(QCoro::Task<> task)
{
    WritingLockOutcome outcome;
    try {
        co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

WritingLockSession::WritingLockSession(Operation enableNative, Operation disableNative,
                                       std::function<void()> onStateChanged)
    : m_enableNative(std::move(enableNative)),
      m_disableNative(std::move(disableNative)),
      m_onStateChanged(std::move(onStateChanged))
{
}

void WritingLockSession::setState(WritingLockState state)
{
    m_state = state;
    if (m_onStateChanged) m_onStateChanged();
}

QCoro::Task<> WritingLockSession::enter()
{
    if (m_closed || m_state != WritingLockState::inactive) co_return;
    // At once, so that a second start in the same turn is ignored.
    setState(WritingLockState::entering);
    // Held by the coroutine: the session may be let go while a switch waits or runs.
    auto self = shared_from_this();
    const auto turn = co_await self->m_switching.lock();
    auto enabling = writingLockOutcome(self->m_enableNative());
    const std::exception_ptr enableError = (co_await std::move(enabling)).error;
    if (!enableError) {
        self->setState(WritingLockState::active);
        co_return;
    }
    // A failed enable may have taken effect in part, so it is undone before the error is passed
    // on.
    auto undoing = writingLockOutcome(self->m_disableNative());
    const std::exception_ptr undoError = (co_await std::move(undoing)).error;
    if (!undoError) {
        self->setState(WritingLockState::inactive);
        std::rethrow_exception(enableError);
    }
    // The lock may still be on, and `active` lets `leave` try again.
    self->setState(WritingLockState::active);
    throw StateError(QStringLiteral("小黑屋开启失败: ") + writingLockErrorText(enableError) + QStringLiteral("；恢复失败: ")
                     + writingLockErrorText(undoError));
}

QCoro::Task<> WritingLockSession::leave()
{
    auto self = shared_from_this();
    const auto turn = co_await self->m_switching.lock();
    // Checked only once the turn is held: a call made during `entering` waits for that result
    // first.
    if (self->m_state == WritingLockState::inactive) co_return;
    self->setState(WritingLockState::leaving);
    auto disabling = writingLockOutcome(self->m_disableNative());
    const std::exception_ptr error = (co_await std::move(disabling)).error;
    if (error) {
        self->setState(WritingLockState::active);
        std::rethrow_exception(error);
    }
    self->setState(WritingLockState::inactive);
}

QCoro::Task<> WritingLockSession::close()
{
    // Set before waiting, so no new `enter` can start meanwhile.
    m_closed = true;
    auto leaving = leave();
    co_await std::move(leaving);
}
