/*
 * Runs the desk as a router of its own, with one page switching between books and memo notes at
 * the bottom and the nested pages above it. BookshelfContainerPage maps route names to new pages
 * and hands them a pushNested function that leads back to its own push(), so pages open each other
 * without knowing the router. BookshelfWorkspacePage keeps both of its tabs in a stacked layout
 * and builds the memo only when first asked for. A home request reaches both classes separately:
 * one pops the routes, the other switches the tab.
 */
#include "pages/bookshelf/bookshelf_container_page.h"

#include "core/async.h"
#include "data/analytics/behavior_navigation.h"
#include "event/app_events.h"
#include "pages/bookshelf/bookshelf_batch_edit_page.h"
#include "pages/bookshelf/bookshelf_group_page.h"
#include "pages/bookshelf/bookshelf_page.h"
#include "pages/bookshelf/bookshelf_sort_page.h"
#include "pages/bookshelf/bookshelf_trash_page.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/widgets/workspace_titles.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Waits until the pushed route is done and drops its result. The parameters are taken by value
// because they must live in the coroutine's frame across the wait; a router that is already gone
// ends the task at once.
QCoro::Task<> bookshelfPushRoute(QPointer<core::Router> router, QString route, QString argument)
{
    if (!router) co_return;
    QCoro::Task<QVariant> pushed = router->push(route, argument);
    co_await std::move(pushed);
}

} // namespace

// ---- the desk -------------------------------------------------------------------------

BookshelfWorkspacePage::BookshelfWorkspacePage(std::shared_ptr<BookshelfEnvironment> environment,
                                               std::function<QCoro::Task<>(QString, QString)> pushNested,
                                               QWidget *parent)
    : QWidget(parent), m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("BookshelfWorkspacePage"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    QPointer<BookshelfWorkspacePage> self(this);
    BookshelfPage::Options options;
    options.environment = m_environment;
    options.isActive = true;
    options.onShowMemo = [self] {
        if (self) self->showMemo();
    };
    options.pushNested = std::move(pushNested);
    m_bookshelf = new BookshelfPage(std::move(options));
    // An empty widget holds the memo's place, so the stack has an index 1 before the memo is
    // built.
    m_memoSlot = new QWidget;
    // The order matters: the Tab values are used directly as stack indexes, so the books must be 0
    // and the memo 1.
    m_stack->addWidget(m_bookshelf);
    m_stack->addWidget(m_memoSlot);
    m_stack->setCurrentIndex(int(Tab::bookshelf));
    m_home = eventBus.on<BookshelfHomeRequestedEvent>([self](const BookshelfHomeRequestedEvent &) {
        if (self) self->showBookshelf();
    });
}

void BookshelfWorkspacePage::showBookshelf()
{
    // Leaves early when nothing changes, so a repeated home request neither takes the focus away
    // nor reports the feature again.
    if (m_active == Tab::bookshelf) return;
    // The focus may sit in a field of the page about to be hidden; it is dropped before the
    // switch.
    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    m_active = Tab::bookshelf;
    m_stack->setCurrentIndex(int(Tab::bookshelf));
    m_bookshelf->setActive(true);
    BehaviorNavigation::instance().workspaceFeature(BehaviorFeature::app);
}

void BookshelfWorkspacePage::showMemo()
{
    if (!m_environment->canOpenLocalContent()) return;
    if (m_active == Tab::memo && m_memoLoaded) return;
    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    if (!m_memoLoaded) {
        // Built on the first switch and kept from then on, with its list and position.
        QPointer<BookshelfWorkspacePage> self(this);
        const auto back = [self] {
            if (self) self->showBookshelf();
        };
        m_memo = m_environment->createMemoPage(back);
        // On null nothing has been changed yet: the books stay active, the slot stays in place,
        // and the next call tries again.
        if (!m_memo) return;
        // Removed before the insert, so the stack goes from books and slot to books alone and then
        // to books and memo, with the memo at index 1. Removing a widget from the layout does not
        // delete it, hence deleteLater().
        m_stack->removeWidget(m_memoSlot);
        m_memoSlot->deleteLater();
        m_memoSlot = nullptr;
        m_stack->insertWidget(int(Tab::memo), m_memo);
        m_memoLoaded = true;
    }
    m_active = Tab::memo;
    m_stack->setCurrentIndex(int(Tab::memo));
    // Mirrors setActive(true) in showBookshelf(): the bookshelf page is told on each switch
    // whether it is the visible tab.
    m_bookshelf->setActive(false);
    BehaviorNavigation::instance().workspaceFeature(BehaviorFeature::memo);
}

// ---- the container --------------------------------------------------------------------

BookshelfContainerPage::BookshelfContainerPage(std::shared_ptr<BookshelfEnvironment> environment, QWidget *parent)
    : QWidget(parent), m_environment(environment ? std::move(environment) : BookshelfEnvironment::current())
{
    setObjectName(QStringLiteral("BookshelfContainerPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_router = new core::Router(this);
    m_router->setObjectName(QStringLiteral("bookshelfRouter"));
    column->addWidget(m_router);
    for (const char *name : {"/", kGroupRoute, kSortRoute, kBatchEditRoute, kTrashRoute}) {
        const QString route = QString::fromLatin1(name);
        // The route is captured by value because the loop's string ends with each pass. The bare
        // this fits because the router is a child of this page.
        m_router->addRoute(route, {[this, route](const QVariant &argument) { return buildRoute(route, argument); }, 0});
    }
    m_router->setInitialRoute(QStringLiteral("/"));
    QPointer<BookshelfContainerPage> self(this);
    // Covers only the routes; the workspace listens to the same event for its tab, so neither
    // handler depends on the other running first.
    m_home = eventBus.on<BookshelfHomeRequestedEvent>([self](const BookshelfHomeRequestedEvent &) {
        if (self) self->popToDesk();
    });
}

void BookshelfContainerPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
}

QWidget *BookshelfContainerPage::buildRoute(const QString &name, const QVariant &argument)
{
    QPointer<BookshelfContainerPage> self(this);
    // A plain function that returns a task, not a coroutine itself, so its capture need not
    // survive the wait. With the container gone it returns a task that ends without a push.
    const auto pushNested = [self](QString route, QString arg) -> QCoro::Task<> {
        if (!self) return bookshelfPushRoute(nullptr, route, arg);
        return self->push(std::move(route), std::move(arg));
    };
    // The group id of the nested routes; empty for the desk's top level.
    const QString groupId = argument.toString();
    if (name == QLatin1String(kGroupRoute)) {
        BookshelfGroupPage::Options options;
        options.groupId = groupId;
        options.environment = m_environment;
        options.pushNested = pushNested;
        return new BookshelfGroupPage(std::move(options));
    }
    if (name == QLatin1String(kSortRoute)) return new BookshelfSortPage(groupId, m_environment);
    if (name == QLatin1String(kBatchEditRoute)) return new BookshelfBatchEditPage(groupId, m_environment);
    if (name == QLatin1String(kTrashRoute)) return new BookshelfTrashPage(m_environment);
    // The fallback serves "/" and any name not matched above; the argument is not used for the
    // desk.
    return new BookshelfWorkspacePage(m_environment, pushNested);
}

BookshelfWorkspacePage *BookshelfContainerPage::workspace() const
{
    return m_router->findChild<BookshelfWorkspacePage *>();
}

QCoro::Task<> BookshelfContainerPage::push(QString route, QString argument)
{
    // A name the table does not know shows the desk.
    static const QStringList known{QString::fromLatin1(kGroupRoute), QString::fromLatin1(kSortRoute),
                                   QString::fromLatin1(kBatchEditRoute), QString::fromLatin1(kTrashRoute)};
    // "/" is not in the list either but maps to itself. "/foo", say, would become "/" too.
    if (!known.contains(route)) route = QStringLiteral("/");
    return bookshelfPushRoute(QPointer<core::Router>(m_router), std::move(route), std::move(argument));
}

void BookshelfContainerPage::popToDesk()
{
    // The first route is never popped: a stack of 3 is popped twice and ends at 1.
    while (m_router->stack().size() > 1) {
        // A refused pop leaves the stack size as it was, so without the break the loop would not
        // end.
        if (!m_router->pop()) break;
    }
}
