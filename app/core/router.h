#pragma once

// Named routes inside the main window. A route's page is built when it is pushed;
// pushing "/bookEditor" slides the page up from the bottom, popping slides it away.
// Pages under the top one are hidden while it covers them.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace core {

class Router : public QWidget {
    Q_OBJECT
public:
    struct Route {
        std::function<QWidget *(const QVariant &arguments)> build;
        int transitionMs = 0; // 0: no transition; otherwise a slide up from the bottom
    };

    explicit Router(QWidget *parent = nullptr);
    ~Router() override;

    void addRoute(const QString &name, Route route);
    // Replaces the whole stack with `name`.
    void setInitialRoute(const QString &name, const QVariant &arguments = {});

    // Pushes a route; the Task completes with the value the page is popped with.
    QCoro::Task<QVariant> push(const QString &name, const QVariant &arguments = {});
    // Pops the top page (never the initial one) with a result.
    bool pop(const QVariant &result = {});

    QString currentRoute() const;
    QWidget *currentPage() const;
    QStringList stack() const;
    // The route whose page is `widget` or holds it; empty when it lies in no page of
    // this router.
    QString routeOf(const QWidget *widget) const;
    // The router whose page holds `widget`, or nullptr.
    static Router *enclosing(const QWidget *widget);
    bool isAnimating() const { return m_animating; }

    // Observers are told when a page becomes covered or uncovered.
    using Observer = std::function<void(const QString &route, bool visible)>;
    int addObserver(Observer observer);
    void removeObserver(int id);

Q_SIGNALS:
    void routeChanged(const QString &route);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry;
    void layoutPages();
    void hideCoveredPages();
    void animate(QWidget *page, bool entering, int durationMs, std::function<void()> done);
    void notify(const QString &route, bool visible);

    QHash<QString, Route> m_routes;
    QList<Entry *> m_stack;
    QHash<int, Observer> m_observers;
    int m_nextObserver = 0;
    bool m_animating = false;
};

} // namespace core
