/*
 * Mirrors the router's page stack and merges it with routes pushed by hand into one list, whose
 * last entry is the current route. onRouter compares stack sizes to tell a push, a pop or a reset,
 * and passes pushes and pops to the same didPush and didPop that outside callers use. Each change
 * ends in changed, which notifies listeners once per burst. The destructor detaches, as the
 * router's callback holds a bare this.
 */
#include "pages/pet/floating/pet_route_observer.h"

#include "core/clock.h"
#include "core/router.h"
#include "pages/pet/floating/pet_resettable_instance.h"

namespace {

quint64 &routeCounter()
{
    static quint64 counter = 0;
    return counter;
}

} // namespace

PetRouteObserver &PetRouteObserver::instance()
{
    return petResettableInstance<PetRouteObserver>();
}

PetRouteObserver::PetRouteObserver() = default;

PetRouteObserver::~PetRouteObserver()
{
    detach();
}

PetRoute PetRouteObserver::makeRoute(const QString &name, bool isPage, QWidget *page)
{
    PetRoute route;
    // Ids start at 1 and are shared by the whole process, so a default PetRoute with id 0 does not
    // equal a made one.
    route.id = ++routeCounter();
    route.name = name;
    route.isPage = isPage;
    route.page = page;
    return route;
}

void PetRouteObserver::attach(core::Router *router)
{
    detach();
    if (!router) return;
    m_router = router;
    const QStringList stack = router->stack();
    for (qsizetype i = 0; i < stack.size(); ++i) {
        // currentPage belongs to the top of the stack, so the entries below it are tracked without
        // a widget.
        const PetRoute route = makeRoute(stack[i], true, i == stack.size() - 1 ? router->currentPage() : nullptr);
        m_routerEntries.append(route);
        didPush(route);
    }
    m_observerId = router->addObserver([this](const QString &, bool visible) { onRouter(visible); });
}

void PetRouteObserver::detach()
{
    if (m_router) m_router->removeObserver(m_observerId);
    m_router = nullptr;
    m_observerId = 0;
    m_routerEntries.clear();
}

void PetRouteObserver::onRouter(bool visible)
{
    // The router says only which page shows or hides; its stack tells what happened. A
    // push hides the old top before the stack grows and shows the new page after; a pop
    // hides the popped page after the stack shrank; the initial route replaces the stack.
    if (!m_router) return;
    const QStringList stack = m_router->stack();
    QWidget *top = m_router->currentPage();
    // With one page tracked, a push first hides the old top while the stack still holds 1, which
    // matches no branch; the show that follows sees 2 = 1 + 1 and is taken as the push.
    if (visible && stack.size() == m_routerEntries.size() + 1) {
        const PetRoute route = makeRoute(stack.last(), true, top);
        m_routerEntries.append(route);
        didPush(route);
    } else if (!visible && stack.size() == m_routerEntries.size() - 1) {
        didPop(m_routerEntries.takeLast());
    } else if (visible && stack.size() == 1 && (m_routerEntries.size() != 1 || m_routerEntries.last().page != top)) {
        resetTo(makeRoute(stack.last(), true, top));
    }
}

void PetRouteObserver::resetTo(const PetRoute &route)
{
    m_routes.clear();
    m_routerEntries = {route};
    m_routes.append(route);
    changed();
}

void PetRouteObserver::didPush(const PetRoute &route)
{
    m_routes.removeAll(route);
    m_routes.append(route);
    changed();
}

void PetRouteObserver::didPop(const PetRoute &route)
{
    m_routes.removeAll(route);
    changed();
}

void PetRouteObserver::didReplace(const std::optional<PetRoute> &oldRoute, const PetRoute &newRoute)
{
    const qsizetype at = oldRoute ? m_routes.indexOf(*oldRoute) : -1;
    if (at >= 0) m_routes[at] = newRoute;
    else m_routes.append(newRoute);
    changed();
}

std::optional<PetRoute> PetRouteObserver::route() const
{
    if (m_routes.isEmpty()) return std::nullopt;
    return m_routes.last();
}

QString PetRouteObserver::name() const
{
    for (qsizetype i = m_routes.size() - 1; i >= 0; --i)
        if (m_routes[i].isPage) return m_routes[i].name;
    return {};
}

void PetRouteObserver::changed()
{
    const int taken = ++m_counter;
    // Told after the pending frame, and only when nothing changed meanwhile: the last
    // change of a burst settles it.
    core::Scheduler::instance().nextFrame([alive = std::weak_ptr<int>(m_alive), this, taken] {
        // Three changes in a row take 1, 2 and 3; just the callback holding 3 still matches, and
        // the revision jumps from 0 to 3. alive is tested first because m_counter may not be read
        // once the observer is gone.
        if (alive.expired() || m_counter != taken) return;
        m_revision = taken;
        m_revisionListeners.notify();
    });
}

core::Router *PetRouteObserver::router() const
{
    return m_router;
}
