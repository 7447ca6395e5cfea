#include "core/route_observer.h"

#include "core/router.h"
#include "core/singletons.h"

#include <memory>

namespace core {

namespace {

std::unique_ptr<RouteObserver> &routeObserverSlot()
{
    static std::unique_ptr<RouteObserver> observer;
    return observer;
}

const bool kRouteObserverReset = registerSingletonReset([] { routeObserverSlot().reset(); });

} // namespace

RouteObserver::~RouteObserver()
{
    detach();
}

RouteObserver &RouteObserver::app()
{
    Q_UNUSED(kRouteObserverReset);
    auto &slot = routeObserverSlot();
    if (!slot) slot = std::make_unique<RouteObserver>();
    return *slot;
}

void RouteObserver::attach(Router *router)
{
    detach();
    if (!router) return;
    m_router = router;
    m_stack = router->stack();
    m_observerId = router->addObserver([this](const QString &route, bool visible) { onRoute(route, visible); });
}

void RouteObserver::detach()
{
    if (m_router) m_router->removeObserver(m_observerId);
    m_router = nullptr;
    m_observerId = 0;
    m_stack.clear();
}

void RouteObserver::subscribe(RouteAware *aware, const QString &route)
{
    if (!aware) return;
    m_subscriptions.removeIf([](const Subscription &s) { return s.alive.expired(); });
    for (const Subscription &s : m_subscriptions)
        if (s.aware == aware && s.route == route) return;
    m_subscriptions.append({aware, aware->m_alive, route});
    if (m_router && m_router->currentRoute() == route) aware->didPush();
}

void RouteObserver::unsubscribe(RouteAware *aware)
{
    m_subscriptions.removeIf([aware](const Subscription &s) { return s.aware == aware; });
}

void RouteObserver::onRoute(const QString &route, bool visible)
{
    // The router tells only "shown" or "hidden"; whether its stack changed since the
    // last notice says why. A push hides the old top before the stack grows and then
    // shows the new one on the grown stack; a pop hides the top after the stack shrank
    // and then shows the new top on that same stack.
    const QStringList now = m_router ? m_router->stack() : QStringList();
    const bool changed = now != m_stack;
    m_stack = now;
    enum class What { push, pushNext, popNext, pop } what;
    if (visible) what = changed ? What::push : What::popNext;
    else what = changed ? What::pop : What::pushNext;

    m_subscriptions.removeIf([](const Subscription &s) { return s.alive.expired(); });
    const auto subscriptions = m_subscriptions; // a callback may (un)subscribe or go
    for (const Subscription &s : subscriptions) {
        if (s.route != route || s.alive.expired()) continue;
        bool still = false;
        for (const Subscription &t : m_subscriptions) still = still || (t.aware == s.aware && t.route == s.route);
        if (!still) continue;
        switch (what) {
        case What::push: s.aware->didPush(); break;
        case What::pushNext: s.aware->didPushNext(); break;
        case What::popNext: s.aware->didPopNext(); break;
        case What::pop: s.aware->didPop(); break;
        }
    }
}

} // namespace core
