/*
 * Keeps a copy of the router's route stack and turns it, with the main page's tab, the workspace
 * page and the open panels, into one set of features. Router callbacks go through syncWith, which
 * reduces a stack change to pops, pushes or one replacement. Those steps, and the setters for tabs
 * and panels, change a member and then call publish. publish works out the whole set afresh and
 * passes it to the sink, or to AppBehavior when no sink is set, so the receiver may get the same
 * set twice.
 */
#include "data/analytics/behavior_navigation.h"

#include "core/router.h"
#include "core/singletons.h"
#include "data/analytics/app_behavior.h"

#include <memory>

namespace {

std::unique_ptr<BehaviorNavigation> &behaviorNavigationSlot()
{
    static std::unique_ptr<BehaviorNavigation> instance;
    return instance;
}

// The callback empties the slot, so the next instance() call builds a new object with no routes,
// panels or router.
[[maybe_unused]] const bool kBehaviorNavigationReset =
    core::registerSingletonReset([] { behaviorNavigationSlot().reset(); });

const QString kMainRoute = QStringLiteral("/");
const QString kEditorRoute = QStringLiteral("/bookEditor");

} // namespace

BehaviorNavigation &BehaviorNavigation::instance()
{
    auto &slot = behaviorNavigationSlot();
    if (!slot) slot = std::make_unique<BehaviorNavigation>();
    return *slot;
}

void BehaviorNavigation::attach(core::Router *router)
{
    // The old observer goes first, or a change in the former router would run syncWith on the new
    // one's stack. m_router turns null by itself when a router is destroyed, and then there is
    // nothing to remove.
    if (m_router && m_observerId >= 0) m_router->removeObserver(m_observerId);
    m_router = router;
    m_observerId = -1;
    if (!router) return;
    m_observerId = router->addObserver([this](const QString &, bool) {
        if (m_router) syncWith(m_router->stack(), m_router->currentPage());
    });
    // Routes already on the stack count as pushes, without waiting for the router's next change.
    syncWith(router->stack(), router->currentPage());
}

// The router tells which page became covered or uncovered; the stack it holds then is
// compared with the one last seen: the common bottom stays, the rest was popped or pushed.
// The same names over a new top page mean the top was replaced (the stack set anew).
void BehaviorNavigation::syncWith(const QStringList &stack, const QWidget *topPage)
{
    const bool newTop = topPage != m_topPage;
    // Kept only to compare addresses; the page is never dereferenced.
    m_topPage = topPage;
    qsizetype common = 0;
    while (common < stack.size() && common < m_routes.size() && stack.at(common) == m_routes.at(common)) ++common;
    if (common == stack.size() && common == m_routes.size()) {
        if (newTop && !stack.isEmpty()) didReplace(stack.last(), m_routes.last());
        return;
    }
    // From "/", "/a" to "/", "/b" is one replacement. From "/", "/a", "/b" to "/", "/c" the depth
    // differs: "/b" and "/a" are popped, then "/c" is pushed, with a publish after each step.
    const bool replacedTop = stack.size() == m_routes.size() && common == stack.size() - 1;
    if (replacedTop) {
        didReplace(stack.last(), m_routes.last());
        return;
    }
    while (m_routes.size() > common) didPop(m_routes.last());
    for (qsizetype i = common; i < stack.size(); ++i) didPush(stack.at(i));
}

void BehaviorNavigation::didPush(const QString &route)
{
    m_routes.append(route);
    enterMain(route);
    publish();
}

void BehaviorNavigation::didPop(const QString &route)
{
    // syncWith passes a reference to the very element removed here, so route must not be read
    // after removeAt.
    const qsizetype at = m_routes.lastIndexOf(route);
    if (at >= 0) m_routes.removeAt(at);
    publish();
}

void BehaviorNavigation::didReplace(const QString &newRoute, const QString &oldRoute)
{
    const qsizetype at = m_routes.lastIndexOf(oldRoute);
    if (at >= 0) m_routes[at] = newRoute;
    else m_routes.append(newRoute);
    enterMain(newRoute);
    publish();
}

void BehaviorNavigation::enterMain(const QString &route)
{
    // Only arriving at the main route resets the tab state. Popping back to it does not pass here,
    // so the tab seen before is reported again.
    if (route != kMainRoute) return;
    m_mainFeature = BehaviorFeature::app;
    m_workspaceFeature = BehaviorFeature::app;
    m_onWorkspaceTab = true;
}

void BehaviorNavigation::mainFeature(BehaviorFeature feature, bool onWorkspaceTab)
{
    m_mainFeature = feature;
    m_onWorkspaceTab = onWorkspaceTab;
    publish();
}

void BehaviorNavigation::workspaceFeature(BehaviorFeature feature)
{
    m_workspaceFeature = feature;
    publish();
}

void BehaviorNavigation::openPanel(const void *panel, BehaviorFeature feature)
{
    // The pointer is just a key. Opening a panel twice changes its feature and adds no second
    // entry.
    for (auto &entry : m_panels)
        if (entry.first == panel) {
            entry.second = feature;
            publish();
            return;
        }
    m_panels.append({panel, feature});
    publish();
}

void BehaviorNavigation::closePanel(const void *panel)
{
    m_panels.removeIf([panel](const QPair<const void *, BehaviorFeature> &entry) { return entry.first == panel; });
    publish();
}

QPair<BehaviorFeature, bool> BehaviorNavigation::tabFeature(int index)
{
    switch (index) {
    case 0: return {BehaviorFeature::app, true};
    case 1: return {BehaviorFeature::app, false};
    case 2: return {BehaviorFeature::spelling, false};
    case 3: return {BehaviorFeature::circle, false};
    case 4: return {BehaviorFeature::learning, false};
    case 5: return {BehaviorFeature::youth, false};
    case 6: return {BehaviorFeature::learning, false};
    default: return {BehaviorFeature::app, false};
    }
}

QSet<BehaviorFeature> BehaviorNavigation::currentFeatures() const
{
    std::optional<BehaviorFeature> top;
    // The topmost route with a known meaning decides; others are looked through. With "/",
    // "/bookEditor", "/x" the result is writing.
    for (qsizetype i = m_routes.size() - 1; i >= 0 && !top; --i) {
        const QString &name = m_routes.at(i);
        if (name == kMainRoute) top = m_onWorkspaceTab ? m_workspaceFeature : m_mainFeature;
        else if (name == kEditorRoute) top = BehaviorFeature::writing;
    }
    QSet<BehaviorFeature> set{top.value_or(BehaviorFeature::app)};
    for (const auto &entry : m_panels) set.insert(entry.second);
    return set;
}

void BehaviorNavigation::publish()
{
    // A panel opened before the first route is remembered and goes out with the first push.
    if (m_routes.isEmpty()) return;
    const QSet<BehaviorFeature> set = currentFeatures();
    if (m_sink) m_sink(set);
    else AppBehavior::instance().features(set);
}
