#pragma once

// The account binding of a community screen's state, made when the state starts: the host
// widget owns it; while the state lives an ended account drops what it holds, a new one
// loads it again and a rebuild redraws it. A state that is gone is not called.

#include "widget/account/account_refresh_binding.h"

#include <functional>
#include <memory>

template <typename Logic>
std::function<void()> circleWhileAlive(std::weak_ptr<Logic> weak, void (Logic::*step)())
{
    return [weak = std::move(weak), step] {
        if (const std::shared_ptr<Logic> self = weak.lock()) ((*self).*step)();
    };
}

// A check for a request of the state that starts now (under `key` when given: a newer
// request of the same key outdates it); always false before the state started.
inline AccountRequestGuard::Check circleAccountRequest(AccountRefreshBinding *binding, const QString &key = {})
{
    if (!binding) return [] { return false; };
    return key.isEmpty() ? binding->accountRequest() : binding->accountRequest(key);
}

template <typename Logic>
AccountRefreshBinding *circleAccountBinding(QWidget *host, const std::weak_ptr<Logic> &weak,
                                            void (Logic::*onAccountInvalidated)(), void (Logic::*onAccountRefresh)(),
                                            void (Logic::*onRebuild)())
{
    AccountRefreshBinding::Host callbacks;
    callbacks.onAccountInvalidated = circleWhileAlive(weak, onAccountInvalidated);
    callbacks.onAccountRefresh = circleWhileAlive(weak, onAccountRefresh);
    callbacks.onRebuild = circleWhileAlive(weak, onRebuild);
    return new AccountRefreshBinding(host, std::move(callbacks));
}
