#pragma once

// What every account-bound screen (a main-page tab, the user panel, a community or
// learning dialog) needs to follow the account: it drops the screen's account data as
// soon as the account changes, refuses answers to requests sent for an earlier account
// and reloads exactly once, when the new session is ready and the screen is visible.
//
// The screen owns one binding and gives it three things: how to drop its data, how to
// load it again, and whether it also waits for the account's local data (the guest
// merge) before it loads. Visibility is the screen's route not being covered by another
// route, and the nearest AccountRefreshScope (its main-page tab) being active; a screen
// under no scope, such as a dialog, counts as active while its route is not covered.
// UI thread only.

#include "data/account/account_request_guard.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccountRefreshController;
class AccountRefreshScope;
struct BusEvent;
class EventSubscription;
class QWidget;

class AccountRefreshBinding : public QObject {
public:
    struct Host {
        // Drops whatever the screen holds for the account.
        std::function<void()> onAccountInvalidated;
        // Loads it again.
        std::function<void()> onAccountRefresh;
        // Waits for the account's local data as well as its session.
        bool refreshNeedsAccountData = false;
        // Re-applies the screen after an account event (default: repaint the host).
        std::function<void()> onRebuild;
    };

    // The binding belongs to `page` (its QObject parent) and lives as long as it.
    AccountRefreshBinding(QWidget *page, Host host);
    ~AccountRefreshBinding() override;

    // A check for a request that starts now (see AccountRequestGuard).
    AccountRequestGuard::Check accountRequest();
    AccountRequestGuard::Check accountRequest(const QString &key);
    // A reload is owed.
    bool accountRefreshPending() const;
    // Resumed, and the account's session and local data are both ready.
    bool accountDataReady() const;

    // What the binding sees (for the screen's own checks and for tests).
    bool isActive() const;
    bool isRouteVisible() const { return m_routeVisible; }
    bool isScopeActive() const { return m_scopeActive; }
    QString route() const { return m_route; }
    AccountRefreshController &controller() const { return *m_controller; }
    AccountRequestGuard &guard() { return m_guard; }

    // Looks again at where the page sits (its scope and its route) and then, after the
    // pending frame, updates the visibility. Runs by itself after the first frame and
    // whenever the page is moved to another parent.
    void didChangeDependencies();
    // Another route was pushed over the page's route / popped again.
    void didPushNext();
    void didPopNext();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class RouteListener;
    void onEvent(const BusEvent &event);
    void invalidatePage();
    void rebuild();
    void updateVisibility();
    void scheduleVisibilityUpdate();
    bool readiness() const;
    static std::optional<QString> cachedCommunityRole();

    QPointer<QWidget> m_page;
    Host m_host;
    AccountRequestGuard m_guard;
    std::unique_ptr<AccountRefreshController> m_controller;
    std::unique_ptr<EventSubscription> m_subscription;
    std::unique_ptr<RouteListener> m_routeListener;
    QPointer<AccountRefreshScope> m_scope;
    QMetaObject::Connection m_scopeConnection;
    QString m_route;
    bool m_routeVisible = true;
    bool m_scopeActive = true;
    std::optional<QString> m_communityRole;
    bool m_disposed = false;
};
