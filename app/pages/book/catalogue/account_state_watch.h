#pragma once

// Runs a callback on every change of the account that may make a screen's data belong
// to another session (login, logout, a session change or its readiness, an invalid
// token, new user information) and when the application returns to the foreground.
// Screens that check the session at their next step redraw on it.

#include "event/event_bus.h"

#include <functional>
#include <memory>
#include <vector>

class QObject;

class AccountStateWatch {
public:
    explicit AccountStateWatch(std::function<void()> onChange);
    ~AccountStateWatch();
    AccountStateWatch(const AccountStateWatch &) = delete;
    AccountStateWatch &operator=(const AccountStateWatch &) = delete;

    // The application's lifecycle state changed (only a return to the foreground counts).
    void onLifecycleChanged(bool resumed);
    // Stops listening; the callback is not run again.
    void cancel();

private:
    std::function<void()> m_onChange;
    std::vector<EventSubscription> m_subscriptions;
    std::unique_ptr<QObject> m_lifecycleContext;
};
