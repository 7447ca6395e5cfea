#pragma once

// The books workspace of the writing desk: the grid of the top level's books and groups,
// the new-book card, the page's menus and dialogs, and the top bar with the workspace
// tabs, the sync controls (while this workspace is shown) and "更多操作". A tap on a book
// opens the editor; a tap on a group its page. The page reloads after everything it
// opened has closed and on login, logout and visibility changes; a login also starts
// the sync that follows it.

#include "event/event_bus.h"
#include "pages/bookshelf/bookshelf_book_actions.h"
#include "pages/bookshelf/logics/bookshelf_logic.h"
#include "widget/custom_popover_menu.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BookshelfEnvironment;
class BookshelfGridView;
class BookshelfClickable;
class WorkspaceTopTabs;
class QHBoxLayout;

class BookshelfPage : public QWidget {
public:
    struct Options {
        std::function<void()> onShowMemo{};
        bool isActive = true;
        std::shared_ptr<BookshelfEnvironment> environment{};
        // Pushes a nested route of the container and completes when it is popped.
        std::function<QCoro::Task<>(QString route, QString argument)> pushNested{};
    };

    explicit BookshelfPage(Options options, QWidget *parent = nullptr);
    ~BookshelfPage() override;

    const std::shared_ptr<BookshelfLogic> &logic() const { return m_logic; }
    BookshelfGridView *grid() const { return m_grid; }
    // The line shown instead of an empty desk when the books could not be read.
    QWidget *unreadLine() const { return m_unread; }
    BookshelfClickable *reloadControl() const { return m_reload; }
    WorkspaceTopTabs *tabs() const { return m_tabs; }
    BookshelfClickable *moreButton() const { return m_more; }
    QWidget *syncControls() const { return m_syncControls; }

    bool isActive() const { return m_active; }
    void setActive(bool active);

    // The menus as they open (items in order).
    QList<CustomPopoverMenuItem> bookMenuItems(const BookEntityPtr &book);
    QList<CustomPopoverMenuItem> groupMenuItems(const GroupEntityPtr &group);
    QList<CustomPopoverMenuItem> moreMenuItems();

    void showBookMenu(const BookEntityPtr &book, QPoint windowPosition);
    void showGroupMenu(const GroupEntityPtr &group, QPoint windowPosition);
    void showMoreMenu();

    void tapItem(const ShelfItem &item);
    void showCreateBookDialog();
    void showCreateGroupDialog();
    void showEditBookDialog(const BookEntityPtr &book);
    void showMoveGroupDialog(const BookEntityPtr &book);
    void showDeleteBookDialog(const BookEntityPtr &book);
    void showRenameGroupDialog(const GroupEntityPtr &group);
    void showDissolveGroupDialog(const GroupEntityPtr &group);

private:
    void rebuild();
    void openBookDialog(std::optional<BookEntity> book);
    void showSyncControls(bool shown);
    void run(QCoro::Task<> task, const QString &where);
    void toast(const QString &message);

    Options m_options;
    std::shared_ptr<BookshelfLogic> m_logic;
    BookshelfBookActions m_actions;
    bool m_active = true;
    BookshelfGridView *m_grid = nullptr;
    QWidget *m_unread = nullptr;
    BookshelfClickable *m_reload = nullptr;
    WorkspaceTopTabs *m_tabs = nullptr;
    BookshelfClickable *m_more = nullptr;
    QHBoxLayout *m_topBar = nullptr;
    QPointer<QWidget> m_syncControls;
    std::vector<EventSubscription> m_subscriptions;
};
