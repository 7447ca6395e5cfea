#pragma once

// The life of a dialog's logic: the content widget it belongs to, started once while that
// widget lives, bound to the account from then on, and disposed once (what it listens
// to is let go then).

#include "data/account/account_request_guard.h"
#include "pages/circle/kit/circle_account_binding.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class CircleLogicLife {
public:
    QPointer<QWidget> host;
    AccountRefreshBinding *binding = nullptr;
    bool started = false;
    bool disposed = false;

    // Started, not disposed, and the widget lives.
    bool isOpen() const { return started && !disposed && host; }

    // Starts once on a live widget, binding `owner` to the account; false when it cannot.
    template<typename Owner, typename Invalidated, typename Refresh, typename Rebuild>
    bool start(Owner owner, Invalidated onInvalidated, Refresh onRefresh, Rebuild onRebuild)
    {
        if (started || disposed || !host) return false;
        started = true;
        binding = circleAccountBinding(host.data(), owner, onInvalidated, onRefresh, onRebuild);
        return true;
    }
    // `stop` runs when the logic is disposed.
    void onDispose(std::function<void()> stop) { m_stops.push_back(std::move(stop)); }

    // The account check of a request (of `key`, when given); always false before the start.
    AccountRequestGuard::Check accountRequest(const QString &key = {}) const;
    // The check of a request only a signed-in user sends: none when the account check
    // fails, or for a guest, who is shown `onGuest` (the login).
    std::optional<AccountRequestGuard::Check> signedInRequest(const std::function<void()> &onGuest) const;
    // Once: the stops run and the binding goes; false when it was disposed already.
    bool dispose();

private:
    std::vector<std::function<void()>> m_stops;
};
