#pragma once

// "书籍回收" ("/bookTrash"): the trashed books, most recently deleted first, each with
// the time it is still kept ("剩余保留时间: "). Under the pointer a card darkens and
// shows its counts; a right click offers "恢复书籍" (back to the desk's top level) and
// "彻底删除"; "清空回收站" erases them all. Erasing asks first. The periodic clean-up
// of the trash refreshes an open page.

#include "event/event_bus.h"
#include "pages/bookshelf/logics/bookshelf_trash_logic.h"
#include "pages/bookshelf/widgets/bookshelf_nested_page.h"
#include "widget/custom_popover_menu.h"

#include <memory>
#include <vector>

class BookshelfGridView;

class BookshelfTrashPage : public BookshelfNestedPage {
public:
    explicit BookshelfTrashPage(std::shared_ptr<BookshelfEnvironment> environment = {}, QWidget *parent = nullptr);
    ~BookshelfTrashPage() override;

    const std::shared_ptr<BookshelfTrashLogic> &logic() const { return m_logic; }
    BookshelfGridView *grid() const { return m_grid; }
    BookshelfBarButton *cleanButton() const { return m_clean; }

    QList<CustomPopoverMenuItem> bookMenuItems(const BookEntityPtr &book);
    void showBookMenu(const BookEntityPtr &book, QPoint windowPosition);
    void restoreBook(const BookEntityPtr &book);
    void showDeleteBookDialog(const BookEntityPtr &book);
    void showCleanTrashDialog();

private:
    void rebuild();

    std::shared_ptr<BookshelfEnvironment> m_environment;
    std::shared_ptr<BookshelfTrashLogic> m_logic;
    BookshelfGridView *m_grid = nullptr;
    BookshelfBarButton *m_clean = nullptr;
    std::vector<EventSubscription> m_subscriptions;
};
