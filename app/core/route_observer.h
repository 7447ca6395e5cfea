#pragma once

// A route observer for page routes: a screen that must know when its page is covered
// or uncovered subscribes a RouteAware with the route it shows and is told, for that
// route, when it was pushed, when another page was pushed over it, when that page was
// popped again, and when it was popped itself.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace core {

class Router;

class RouteAware {
public:
    RouteAware() = default;
    RouteAware(const RouteAware &) {}
    RouteAware &operator=(const RouteAware &) { return *this; }
    virtual ~RouteAware() = default;
    // The route was pushed (or already showed when the subscription began).
    virtual void didPush() {}
    // A page was pushed over it.
    virtual void didPushNext() {}
    // The page over it was popped: it shows again.
    virtual void didPopNext() {}
    // It was popped.
    virtual void didPop() {}

private:
    friend class RouteObserver;
    // Observers keep a weak reference: a RouteAware that is gone is never told again.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class RouteObserver {
public:
    RouteObserver() = default;
    ~RouteObserver();
    RouteObserver(const RouteObserver &) = delete;
    RouteObserver &operator=(const RouteObserver &) = delete;

    // Watches `router` (one at a time): its pushes and pops reach the subscribers.
    void attach(Router *router);
    void detach();

    // Subscribes `aware` to `route`; told didPush at once when that route is the
    // current one. Subscribing twice to one route changes nothing.
    void subscribe(RouteAware *aware, const QString &route);
    // From every route. A RouteAware that is destroyed is dropped on its own.
    void unsubscribe(RouteAware *aware);

    // The process-wide observer of the application's pages, created on first use.
    static RouteObserver &app();

private:
    struct Subscription {
        RouteAware *aware;
        std::weak_ptr<int> alive;
        QString route;
    };
    void onRoute(const QString &route, bool visible);

    QPointer<Router> m_router;
    int m_observerId = 0;
    QStringList m_stack; // the router's stack as last seen
    QList<Subscription> m_subscriptions;
};

// The application's route observer (appRouteObserver).
inline RouteObserver &appRouteObserver()
{
    return RouteObserver::app();
}

} // namespace core
