#pragma once

// Keeps the personal reminder counts fresh while somebody can see them: while its
// owner reports the window visible, focused and not minimised, the network is up and
// the account session is ready, it polls every 60 s, reloads the tasks 1 s after each
// midnight in UTC+8 and collapses bursts of task invalidations into one reload after
// 250 ms. Only one refresher per controller refreshes at a time: one that becomes
// active takes the controller over from the previous owner, which stands down.
//
// UI thread only. Disposed with its scope; disposal is final.

#include "core/clock.h"

#include <QMetaObject>

#include <memory>

class PersonalReminderController;

class PersonalReminderRefresher : public std::enable_shared_from_this<PersonalReminderRefresher> {
public:
    static constexpr qint64 kPollMs = 60'000;
    static constexpr qint64 kNextDayDelayMs = 1'000;
    static constexpr qint64 kTaskDebounceMs = 250;

    // A refresher for `controller`; while nobody owns the controller, refreshing is
    // switched off until one becomes active.
    static std::shared_ptr<PersonalReminderRefresher> create(std::shared_ptr<PersonalReminderController> controller);
    ~PersonalReminderRefresher();

    void setVisible(bool visible);
    void setConnected(bool connected);
    // Refreshes both counts while active.
    void refresh(bool force = false);
    void dispose();

    bool isVisible() const { return m_visible; }
    bool isConnected() const { return m_connected; }
    bool isActive() const { return m_active; }
    bool isDisposed() const { return m_disposed; }
    bool isPolling() const { return m_pollTimer.isActive(); }

    // The refresher that refreshes `controller` now, or none.
    static std::shared_ptr<PersonalReminderRefresher> ownerOf(const PersonalReminderController *controller);
    // From `nowMs` to 1 s after the next midnight in UTC+8.
    static qint64 msUntilNextServiceDay(qint64 nowMs);

private:
    explicit PersonalReminderRefresher(std::shared_ptr<PersonalReminderController> controller);
    void updateActivity();
    void cancelTimers();
    void startPoll();
    void startNextDay();
    void onTaskInvalidation();

    std::shared_ptr<PersonalReminderController> m_controller;
    core::TimerHandle m_pollTimer;
    core::TimerHandle m_nextDayTimer;
    core::TimerHandle m_taskDebounceTimer;
    bool m_visible = false;
    bool m_connected = true;
    bool m_active = false;
    bool m_disposed = false;
    qint64 m_activeGeneration = -1;
    QMetaObject::Connection m_sessionConnection;
    QMetaObject::Connection m_taskConnection;
};
