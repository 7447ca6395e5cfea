#pragma once

// The writing desk's frame: a page stack of its own, so the desk, a group, sorting,
// batch editing and the trash are routes under the main page rather than over it. Its
// first route is the desk (BookshelfWorkspacePage), which switches between the books
// and the memo notes. A home request (BookshelfHomeRequestedEvent) pops the stack back
// to the desk and shows the books.

#include "core/router.h"
#include "event/event_bus.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class BookshelfEnvironment;
class BookshelfPage;
class QStackedLayout;

class BookshelfWorkspacePage : public QWidget {
public:
    enum class Tab { bookshelf = 0, memo = 1 };

    BookshelfWorkspacePage(std::shared_ptr<BookshelfEnvironment> environment,
                           std::function<QCoro::Task<>(QString, QString)> pushNested, QWidget *parent = nullptr);

    Tab activeTab() const { return m_active; }
    bool memoLoaded() const { return m_memoLoaded; }
    BookshelfPage *bookshelfPage() const { return m_bookshelf; }
    QWidget *memoPage() const { return m_memo; }

    void showBookshelf();
    void showMemo();

private:
    std::shared_ptr<BookshelfEnvironment> m_environment;
    Tab m_active = Tab::bookshelf;
    bool m_memoLoaded = false;
    QStackedLayout *m_stack = nullptr;
    BookshelfPage *m_bookshelf = nullptr;
    QWidget *m_memoSlot = nullptr;
    QWidget *m_memo = nullptr;
    EventSubscription m_home;
};

class BookshelfContainerPage : public QWidget {
public:
    static constexpr const char *kGroupRoute = "/bookGroup";
    static constexpr const char *kSortRoute = "/bookSort";
    static constexpr const char *kBatchEditRoute = "/bookBatchEdit";
    static constexpr const char *kTrashRoute = "/bookTrash";

    explicit BookshelfContainerPage(std::shared_ptr<BookshelfEnvironment> environment = {}, QWidget *parent = nullptr);

    core::Router *router() const { return m_router; }
    BookshelfWorkspacePage *workspace() const;
    // Pushes a nested route; completes when it is popped.
    QCoro::Task<> push(QString route, QString argument);
    // Pops to the desk.
    void popToDesk();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *buildRoute(const QString &name, const QVariant &argument);

    std::shared_ptr<BookshelfEnvironment> m_environment;
    core::Router *m_router = nullptr;
    EventSubscription m_home;
};
