#pragma once

// Which areas of the program are on screen, for behaviour analytics: the root
// navigator's route stack, the main page's tab, the writing desk's page (books or
// memos) and the panels that are open (speech, pet). Every change passes the set of
// features on screen to AppBehavior.

#include "data/analytics/behavior_record.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace core {
class Router;
}

class BehaviorNavigation {
public:
    static BehaviorNavigation &instance();

    // Follows `router`'s stack from now on (one router at a time).
    void attach(core::Router *router);

    void didPush(const QString &route);
    void didPop(const QString &route);
    void didReplace(const QString &newRoute, const QString &oldRoute);

    void mainFeature(BehaviorFeature feature, bool onWorkspaceTab);
    void workspaceFeature(BehaviorFeature feature);
    void openPanel(const void *panel, BehaviorFeature feature);
    void closePanel(const void *panel);

    // The feature of a main page tab index and whether it is the writing desk.
    static QPair<BehaviorFeature, bool> tabFeature(int index);

    // The features on screen now.
    QSet<BehaviorFeature> currentFeatures() const;
    const QStringList &routes() const { return m_routes; }

    // Where the set goes (AppBehavior::features unless a test says otherwise).
    void setSink(std::function<void(const QSet<BehaviorFeature> &)> sink) { m_sink = std::move(sink); }

private:
    void enterMain(const QString &route);
    void publish();
    void syncWith(const QStringList &stack, const QWidget *topPage);

    QStringList m_routes;
    QList<QPair<const void *, BehaviorFeature>> m_panels;
    BehaviorFeature m_mainFeature = BehaviorFeature::app;
    BehaviorFeature m_workspaceFeature = BehaviorFeature::app;
    bool m_onWorkspaceTab = true;
    QPointer<core::Router> m_router;
    const QWidget *m_topPage = nullptr;
    int m_observerId = -1;
    std::function<void(const QSet<BehaviorFeature> &)> m_sink;
};
