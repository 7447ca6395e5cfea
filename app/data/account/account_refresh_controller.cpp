/*
 * Holds back a page's reload until three flags agree: resumed, active and pending. The public
 * operations change a flag and, apart from suspend(), end in flush(), the one place where the
 * reload starts.
 */
#include "data/account/account_refresh_controller.h"

AccountRefreshController::AccountRefreshController(std::function<void()> onInvalidate, std::function<void()> onRefresh,
                                                   bool resumed)
    : m_onInvalidate(std::move(onInvalidate)), m_onRefresh(std::move(onRefresh)), m_resumed(resumed),
      m_pending(!resumed)
{
}

void AccountRefreshController::flush()
{
    if (m_disposed || !m_resumed || !m_active || !m_pending) return;
    // Cleared before the reload runs: a reload that invalidates again owes a new one.
    m_pending = false;
    if (m_onRefresh) m_onRefresh();
}

void AccountRefreshController::invalidate()
{
    if (m_disposed) return;
    m_pending = true;
    if (m_onInvalidate) m_onInvalidate();
    flush();
}

void AccountRefreshController::suspend()
{
    if (m_disposed) return;
    m_resumed = false;
    // No flush here: with m_resumed false it would return at once, so the debt waits for resume().
    m_pending = true;
    if (m_onInvalidate) m_onInvalidate();
}

void AccountRefreshController::resume()
{
    if (m_disposed) return;
    m_resumed = true;
    flush();
}

void AccountRefreshController::setActive(bool active)
{
    if (m_disposed) return;
    m_active = active;
    // Becoming visible reloads only when a reload is owed; hiding stops at the m_active test.
    flush();
}
