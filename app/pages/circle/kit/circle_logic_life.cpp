/*
 * Hands out account checks for a dialog's requests and ends its logic once, running the registered
 * stops before the account binding is disposed.
 */
#include "pages/circle/kit/circle_logic_life.h"

#include "data/account/account.h"

AccountRequestGuard::Check CircleLogicLife::accountRequest(const QString &key) const
{
    if (!binding) return [] { return false; };
    return key.isEmpty() ? binding->accountRequest() : binding->accountRequest(key);
}

std::optional<AccountRequestGuard::Check> CircleLogicLife::signedInRequest(const std::function<void()> &onGuest) const
{
    const AccountRequestGuard::Check check = accountRequest();
    if (!check()) return std::nullopt;
    if (!Account::instance().isLogin()) {
        onGuest();
        return std::nullopt;
    }
    return check;
}

bool CircleLogicLife::dispose()
{
    if (disposed) return false;
    disposed = true;
    // The list is moved out before a stop runs, so a stop that calls onDispose or dispose again
    // does not disturb this loop.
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
