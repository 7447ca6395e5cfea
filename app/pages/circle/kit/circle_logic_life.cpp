#include "pages/circle/kit/circle_logic_life.h"

AccountRequestGuard::Check CircleLogicLife::accountRequest(const QString &key) const
{
    if (!binding) return [] { return false; };
    return key.isEmpty() ? binding->accountRequest() : binding->accountRequest(key);
}

bool CircleLogicLife::dispose()
{
    if (disposed) return false;
    disposed = true;
    const std::vector<std::function<void()>> stops = std::move(m_stops);
    m_stops.clear();
    for (const std::function<void()> &stop : stops) stop();
    if (binding) {
        binding->guard().dispose();
        if (host) binding->deleteLater();
        binding = nullptr;
    }
    return true;
}
