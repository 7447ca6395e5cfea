#pragma once

// The book menu of the bookshelf's grids and what its entries open, shared by the desk
// and a group's page: "修改信息" (the book dialog), "移动分组" (the move dialog),
// "导出书籍", the book's hide or unhide entry and "删除书籍" (a confirmation, then the
// trash). Every write goes through the
// page's logic, which reloads its grid afterwards. Copies are cheap and safe to keep in
// callbacks: they hold the logic weakly and the page guarded.

#include "pages/bookshelf/logics/bookshelf_logic.h"
#include "widget/custom_popover_menu.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class BookshelfBookActions {
public:
    BookshelfBookActions() = default;
    BookshelfBookActions(const std::shared_ptr<BookshelfLogic> &logic, QWidget *page);

    QList<CustomPopoverMenuItem> bookMenuItems(const BookEntityPtr &book) const;
    // "显示隐藏" of the pages' "more" menus, with "重试显隐" while changes are blocked.
    QList<CustomPopoverMenuItem> displayItems() const;
    // "导入书籍": the environment's import (the open dialog, then the import), then a reload.
    CustomPopoverMenuItem importItem() const;
    void showBookMenu(const BookEntityPtr &book, QPoint windowPosition) const;

    // A new book (none) goes into `groupId` (empty: the top level).
    void showBookDialog(std::optional<BookEntity> book, const QString &groupId = {}) const;
    void showMoveGroupDialog(const BookEntityPtr &book) const;
    void showDeleteBookDialog(const BookEntityPtr &book) const;
    void toast(const QString &message) const;

private:
    std::shared_ptr<BookshelfLogic> logic() const { return m_logic.lock(); }

    std::weak_ptr<BookshelfLogic> m_logic;
    QPointer<QWidget> m_page;
};
