#pragma once

// Which route is on top of the main window's navigation, for the pet scene: the topmost
// tracked route and the name of the topmost page, with a revision listeners follow. It
// follows the application's router (pushes, pops and the initial route, which replaces
// the whole stack) and takes further entries by hand (a route that is no page, such as a
// popup, never names the page). A route is one entry of the stack: the same name pushed
// twice gives two routes. The revision settles after the frame that is pending, so
// listeners are never told while a frame is built or painted. UI thread only.

#include "data/pet/pet_change_notifier.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace core {
class Router;
}

struct PetRoute {
    quint64 id = 0; // the entry's identity
    QString name;
    bool isPage = true;
    QPointer<QWidget> page;
    bool operator==(const PetRoute &other) const { return id == other.id; }
};

class PetRouteObserver {
public:
    static PetRouteObserver &instance();
    PetRouteObserver();
    ~PetRouteObserver();
    PetRouteObserver(const PetRouteObserver &) = delete;
    PetRouteObserver &operator=(const PetRouteObserver &) = delete;

    // A new route entry with its own identity.
    static PetRoute makeRoute(const QString &name, bool isPage = true, QWidget *page = nullptr);

    // Follows `router` from now on (its stack as it stands is taken as pushed).
    void attach(core::Router *router);
    void detach();
    core::Router *router() const;

    // A tracked route is moved to the top, an untracked one added there.
    void didPush(const PetRoute &route);
    void didPop(const PetRoute &route);
    // The new route takes the old one's place; appended when the old one is not tracked.
    void didReplace(const std::optional<PetRoute> &oldRoute, const PetRoute &newRoute);

    // The topmost tracked route; none when nothing is tracked.
    std::optional<PetRoute> route() const;
    // The name of the topmost page; empty when no page is tracked.
    QString name() const;
    const QList<PetRoute> &routes() const { return m_routes; }

    int revision() const { return m_revision; }
    [[nodiscard]] PetChangeNotifier::Subscription listen(std::function<void()> listener)
    {
        return m_revisionListeners.listen(std::move(listener));
    }

private:
    void changed();
    void onRouter(bool visible);
    void resetTo(const PetRoute &route);

    QList<PetRoute> m_routes;
    QList<PetRoute> m_routerEntries; // what the router's stack holds, bottom first
    QPointer<core::Router> m_router;
    int m_observerId = 0;
    int m_counter = 0;
    int m_revision = 0;
    PetChangeNotifier m_revisionListeners;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

inline PetRouteObserver &petRouteObserver()
{
    return PetRouteObserver::instance();
}
