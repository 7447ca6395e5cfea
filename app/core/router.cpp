/*
 * Keeps a stack of pages, all children of one widget, and shows the last. A push builds a page,
 * slides it in and stays suspended until a later pop, stack replacement or the router's
 * destruction completes that entry's result. Observers hear of every push and pop through notify,
 * and its timing relative to the stack change matters: RouteObserver compares stacks to tell a
 * push from a pop. Slides run on scheduler ticks, and covered pages are hidden only once a slide
 * in has ended.
 */
#include "core/router.h"

#include "core/async.h"
#include "core/clock.h"

#include <QResizeEvent>

namespace core {

// Owned by m_stack through a raw pointer. Whatever takes an entry off the stack must complete its
// result before the last copy goes, or the push awaiting it would never resume.
struct Router::Entry {
    QString name;
    QPointer<QWidget> page;
    Completer<QVariant> result;
};

Router::Router(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Router"));
}

Router::~Router()
{
    // Pages (those still sliding away too) go while the router is whole: a page that
    // stops observing it on its way out must find it intact.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    // Pushes still waiting finish with a null QVariant.
    for (Entry *e : m_stack) {
        e->result.complete(QVariant());
        delete e;
    }
}

void Router::addRoute(const QString &name, Route route)
{
    m_routes.insert(name, std::move(route));
}

void Router::setInitialRoute(const QString &name, const QVariant &arguments)
{
    // Replaced routes get no hidden notice; only the new route is announced.
    while (!m_stack.isEmpty()) {
        Entry *e = m_stack.takeLast();
        if (e->page) e->page->deleteLater();
        e->result.complete(QVariant());
        delete e;
    }
    auto *entry = new Entry{name, nullptr, {}};
    const auto it = m_routes.constFind(name);
    QWidget *page = it != m_routes.cend() && it->build ? it->build(arguments) : nullptr;
    if (!page) page = new QWidget; // an empty box where the route supplies no page
    page->setParent(this);
    entry->page = page;
    m_stack.append(entry);
    layoutPages();
    page->show();
    notify(name, true);
    Q_EMIT routeChanged(name);
}

QCoro::Task<QVariant> Router::push(const QString &name, const QVariant &arguments)
{
    const auto it = m_routes.constFind(name);
    // An unknown name ends the push with a null result before any observer is told or the stack is
    // touched.
    if (it == m_routes.cend()) co_return QVariant();
    // Sent while the old stack still stands: RouteObserver reads a hide on an unchanged stack as
    // being covered, and a hide on a changed one as being popped.
    if (!m_stack.isEmpty()) notify(m_stack.last()->name, false);

    auto *entry = new Entry{name, nullptr, {}};
    QWidget *page = it->build ? it->build(arguments) : nullptr;
    if (!page) page = new QWidget;
    page->setParent(this);
    entry->page = page;
    m_stack.append(entry);
    layoutPages();
    page->show();
    page->raise();
    // A copy, because pop deletes the entry before this coroutine resumes; both copies share one
    // completion.
    Completer<QVariant> result = entry->result;
    // Once the new page covers the window, the pages under it are hidden: every repaint
    // of the top page would otherwise paint them too, under it.
    QPointer<Router> self(this);
    animate(page, true, it->transitionMs, [self] {
        if (self) self->hideCoveredPages();
    });
    notify(name, true);
    Q_EMIT routeChanged(name);
    co_return co_await result;
}

bool Router::pop(const QVariant &result)
{
    // The bottom page stays, so m_stack.last() below always has an entry to return.
    if (m_stack.size() <= 1) return false;
    Entry *entry = m_stack.takeLast();
    const int duration = m_routes.value(entry->name).transitionMs;
    QPointer<QWidget> page = entry->page;
    notify(entry->name, false);
    Completer<QVariant> done = entry->result;
    delete entry;
    // The page below was hidden while covered; it must show again before the slide starts, so that
    // it appears behind the leaving page.
    if (QWidget *below = m_stack.last()->page) below->show();
    animate(page, false, duration, [page] {
        if (page) page->deleteLater();
    });
    notify(m_stack.last()->name, true);
    Q_EMIT routeChanged(m_stack.last()->name);
    // Completed last, so the code awaiting the push finds the stack already shortened and the
    // observers told.
    done.complete(result);
    return true;
}

QString Router::currentRoute() const
{
    return m_stack.isEmpty() ? QString() : m_stack.last()->name;
}

QWidget *Router::currentPage() const
{
    return m_stack.isEmpty() ? nullptr : m_stack.last()->page.data();
}

QStringList Router::stack() const
{
    QStringList names;
    for (const Entry *e : m_stack) names << e->name;
    return names;
}

// Climbs to the ancestor that is a direct child of this router, then looks it up in the stack. A
// page still sliding away has left the stack and gives an empty string.
QString Router::routeOf(const QWidget *widget) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->parentWidget() != this) continue;
        for (const Entry *e : m_stack)
            if (e->page == w) return e->name;
        return QString();
    }
    return QString();
}

Router *Router::enclosing(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *router = qobject_cast<Router *>(w->parentWidget())) return router;
    }
    return nullptr;
}

int Router::addObserver(Observer observer)
{
    // Ids start at 1, which leaves 0 free to mean no observer.
    const int id = ++m_nextObserver;
    m_observers.insert(id, std::move(observer));
    return id;
}

void Router::removeObserver(int id)
{
    m_observers.remove(id);
}

void Router::notify(const QString &route, bool visible)
{
    const auto observers = m_observers; // an observer may remove itself
    for (const auto &o : observers) o(route, visible);
}

void Router::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPages();
}

void Router::hideCoveredPages()
{
    // A page pushed meanwhile, or popped, decides for itself.
    if (m_animating || m_stack.size() < 2) return;
    for (qsizetype i = 0; i + 1 < m_stack.size(); ++i)
        if (QWidget *page = m_stack.at(i)->page) page->hide();
}

void Router::layoutPages()
{
    // Hidden pages are resized too, so they fit when uncovered. This also puts a sliding page at
    // the top edge until its next tick moves it back.
    for (Entry *e : m_stack)
        if (e->page) e->page->setGeometry(rect());
}

// The slide runs on the scheduler so it follows virtual time in tests.
void Router::animate(QWidget *page, bool entering, int durationMs, std::function<void()> done)
{
    if (!page || durationMs <= 0) {
        // Without a transition, done runs before animate returns, and m_animating is left alone.
        if (page) page->move(0, 0);
        done();
        return;
    }
    m_animating = true;
    const qint64 start = Clock::instance().monotonicMs();
    const int h = height();
    page->move(0, entering ? h : 0);
    auto timer = std::make_shared<TimerHandle>();
    QPointer<Router> self(this);
    *timer = Scheduler::instance().every(16, [self, page, entering, durationMs, start, h, timer, done] {
        // Progress follows the clock, not the number of ticks, so a late tick skips ahead instead
        // of lengthening the slide.
        const qint64 elapsed = Clock::instance().monotonicMs() - start;
        const double t = qBound(0.0, double(elapsed) / durationMs, 1.0);
        // Halfway, t = 0.5 gives 0.875: with h = 800 an entering page is at y = 100 and a leaving
        // one at y = 700.
        const double eased = 1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t); // ease-out cubic
        if (page) page->move(0, int(entering ? h * (1.0 - eased) : h * eased));
        if (t >= 1.0) {
            // Cleared before done, since hideCoveredPages does nothing while the flag is set.
            if (self) self->m_animating = false;
            done();
            timer->cancel(); // the callback holds the handle; cancelling also frees the callback

        }
    }, this);
}

} // namespace core
