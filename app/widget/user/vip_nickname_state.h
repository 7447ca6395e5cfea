#pragma once

// Keeps the logged-in user's member state fresh for every name on screen. The member
// colour of the user's own name goes off exactly when the membership ends (a timer at
// the end time, no request), comes back when new user information says so, and is off
// from an expired login until the next ready session or login. On a return to the
// foreground the names are looked at again and the user record is fetched anew.
// Process-wide, created on first use; UI thread only.

#include "core/clock.h"
#include "event/event_bus.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class VipNicknameState {
public:
    static VipNicknameState &instance();
    // The state when it was made already, else nullptr (for listeners going away).
    static VipNicknameState *existing();
    ~VipNicknameState();

    // Whether a name is drawn as a member's. Another user's name follows what the
    // service sent with it; the logged-in user's own name follows the account's stored
    // record, and only while the session is ready and the login has not expired.
    bool isActive(bool currentUser, std::optional<qint64> userId, std::optional<bool> vipActive,
                  std::optional<QString> vipEndAt, std::optional<qint64> vipLevel) const;

    bool isSuspended() const { return m_suspended; }
    bool isExpiryScheduled() const { return m_expiry.isActive(); }

    // Listeners (the names on screen) hear every change; the id removes them.
    quint64 listen(std::function<void()> listener);
    void unlisten(quint64 id);

    // Reschedules the end-of-membership timer and tells the listeners.
    void changed();

private:
    VipNicknameState();
    void onEvent(const BusEvent &event);
    void scheduleExpiry();
    void onWindowStateChanged();
    void refreshAccount();
    bool readForeground() const;

    bool m_suspended = false;
    bool m_foreground = false;
    core::TimerHandle m_expiry;
    EventSubscription m_subscription;
    std::unique_ptr<QObject> m_context;
    std::map<quint64, std::function<void()>> m_listeners;
    quint64 m_nextListener = 0;
};
