#pragma once

// Decides when an account-bound page reloads its account data: only once the account
// is ready for it (resumed), the page is visible (active) and a reload is owed
// (pending). An account change drops the page's data at once and owes a reload; the
// reload runs exactly once, as soon as the page is both resumed and active.
// UI thread only; every operation does nothing once disposed.

#include <functional>

class AccountRefreshController {
public:
    // `resumed`: whether the account is ready for the page when it starts; a page that
    // starts unready owes a reload.
    AccountRefreshController(std::function<void()> onInvalidate, std::function<void()> onRefresh, bool resumed);

    bool isResumed() const { return m_resumed; }
    bool isActive() const { return m_active; }
    bool isPending() const { return m_pending; }
    bool isDisposed() const { return m_disposed; }

    // Drops the data and reloads it as soon as allowed (now, when it is).
    void invalidate();
    // The account is changing: drop the data, owe a reload, wait for resume().
    void suspend();
    // The account is ready again.
    void resume();
    // The page became visible or hidden.
    void setActive(bool active);
    void dispose() { m_disposed = true; }

private:
    void flush();

    std::function<void()> m_onInvalidate;
    std::function<void()> m_onRefresh;
    bool m_resumed;
    bool m_active = false;
    bool m_pending;
    bool m_disposed = false;
};
