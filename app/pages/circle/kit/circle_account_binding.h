#pragma once

// Binds a community screen to the account: its three account callbacks reach the owner
// only while it lives, through a QPointer (a widget) or a weak_ptr (a logic): an ended
// account drops what the screen holds, a new one loads it again and a rebuild redraws it.

#include "widget/account/account_refresh_binding.h"

#include <QPointer>

#include <memory>

template<typename T>
T *circleLockOwner(const QPointer<T> &owner)
{
    return owner.data();
}

template<typename T>
std::shared_ptr<T> circleLockOwner(const std::weak_ptr<T> &owner)
{
    return owner.lock();
}

// A binding on `page` that calls the owner's `onInvalidated`, `onRefresh` and
// `onRebuild` (member functions, which may be private to the owner).
template<typename Owner, typename Invalidated, typename Refresh, typename Rebuild>
AccountRefreshBinding *circleAccountBinding(QWidget *page, Owner owner, Invalidated onInvalidated, Refresh onRefresh,
                                            Rebuild onRebuild)
{
    AccountRefreshBinding::Host host;
    host.onAccountInvalidated = [owner, onInvalidated] {
        if (auto self = circleLockOwner(owner)) ((*self).*onInvalidated)();
    };
    host.onAccountRefresh = [owner, onRefresh] {
        if (auto self = circleLockOwner(owner)) ((*self).*onRefresh)();
    };
    host.onRebuild = [owner, onRebuild] {
        if (auto self = circleLockOwner(owner)) ((*self).*onRebuild)();
    };
    return new AccountRefreshBinding(page, std::move(host));
}

// A check for a request of the screen that starts now (under `key` when given: a newer
// request of the same key outdates it); always false before the screen started.
inline AccountRequestGuard::Check circleAccountRequest(AccountRefreshBinding *binding, const QString &key = {})
{
    if (!binding) return [] { return false; };
    return key.isEmpty() ? binding->accountRequest() : binding->accountRequest(key);
}
