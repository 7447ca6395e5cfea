#pragma once

// Switches the native kiosk mode of the writing lock on and off, one switch at a time:
// entering and leaving hold one lock, taken in the order asked, so a leave asked for
// while entering runs once the entering has finished. A closed session never enters
// again.

#include "core/async_mutex.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

enum class WritingLockState { inactive, entering, active, leaving };

// How a step of the lock ended: the error, or none. The lock's steps go on after a
// failure (undo, retry, log) rather than unwinding.
struct WritingLockOutcome {
    std::exception_ptr error;
};
QCoro::Task<WritingLockOutcome> writingLockOutcome(QCoro::Task<> task);

class WritingLockSession : public std::enable_shared_from_this<WritingLockSession> {
public:
    using Operation = std::function<QCoro::Task<>()>;

    WritingLockSession(Operation enableNative, Operation disableNative, std::function<void()> onStateChanged);

    WritingLockState state() const { return m_state; }
    bool isClosed() const { return m_closed; }

    // Kiosk mode on. When switching on fails, what was done is switched off again: the
    // state goes back to inactive and the first error is passed on; when switching off
    // fails as well the window must be taken as locked (active) and the error names both.
    QCoro::Task<> enter();
    // Kiosk mode off; on failure the state is active again and the error is passed on.
    QCoro::Task<> leave();
    // Never enters again, then leaves.
    QCoro::Task<> close();

private:
    void setState(WritingLockState state);

    Operation m_enableNative;
    Operation m_disableNative;
    std::function<void()> m_onStateChanged;
    WritingLockState m_state = WritingLockState::inactive;
    core::AsyncMutex m_switching;
    bool m_closed = false;
};
