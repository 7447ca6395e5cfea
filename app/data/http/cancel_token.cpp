/*
 * Runs the registered listeners once when the token is cancelled, and runs a listener added after
 * that at once.
 */
#include "data/http/cancel_token.h"

void CancelToken::cancel(const QString &reason)
{
    if (m_cancelled) return;
    m_cancelled = true;
    m_reason = reason;
    auto self = shared_from_this(); // a listener may drop the last other owner
    // Moved out first, so a listener that adds or removes listeners cannot disturb the loop.
    auto listeners = std::move(m_listeners);
    m_listeners.clear();
    for (auto &[id, listener] : listeners) listener();
}

quint64 CancelToken::addListener(std::function<void()> listener)
{
    if (m_cancelled) {
        listener();
        return 0;
    }
    const quint64 id = ++m_nextId;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void CancelToken::removeListener(quint64 id)
{
    m_listeners.erase(id);
}
