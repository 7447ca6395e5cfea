/*
 * Turns one book into a popover menu and opens the dialog or starts the task behind each entry.
 * The object is a small value made of a weak logic pointer and a guarded page pointer, and menu
 * closures carry a copy of it. Entries that open a dialog first check what they need, then leave a
 * callback that locks the logic again when the author confirms. Books are changed through
 * BookshelfLogic tasks or by the edit dialog, after whose save the list is reloaded.
 */
#include "pages/bookshelf/bookshelf_book_actions.h"

#include "core/async.h"
#include "data/local/content_visibility_query.h"
#include "pages/bookshelf/dialogs/move_group_dialog.h"
#include "pages/bookshelf/edit_book_dialog.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"
#include "widget/visibility/content_visibility_menus.h"

namespace {

// Runs the task detached, so failures and results do not come back to the menu code. The label
// becomes for example "BookshelfBookActions.import".
void bookshelfActionRun(QCoro::Task<> task, const QString &where)
{
    core::spawnDetached(std::move(task), QStringLiteral("BookshelfBookActions.") + where);
}

} // namespace

BookshelfBookActions::BookshelfBookActions(const std::shared_ptr<BookshelfLogic> &logic, QWidget *page)
    : m_logic(logic), m_page(page)
{
}

// Needs neither the logic nor the page, so a message can be shown when both are gone.
void BookshelfBookActions::toast(const QString &message) const
{
    bookshelfActionRun(HUDUtil::showToast(message), QStringLiteral("toast"));
}

// Builds the entries from the book as it is now; a menu that is already open does not follow later
// visibility changes. The book must not be null.
QList<CustomPopoverMenuItem> BookshelfBookActions::bookMenuItems(const BookEntityPtr &book) const
{
    // The closures keep this copy instead of `this`, since they may run after the object that
    // built the menu is gone.
    const BookshelfBookActions actions = *this;
    QList<CustomPopoverMenuItem> items;
    items << CustomPopoverMenuItem{.title = QStringLiteral("修改信息"), .onTap = [actions, book] {
                                       // Passes the entity by value, so the dialog edits a copy
                                       // and the shelf's own entity stays as it is until the
                                       // reload.
                                       actions.showBookDialog(*book);
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("移动分组"), .onTap = [actions, book] {
                                       actions.showMoveGroupDialog(book);
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("导出书籍"), .onTap = [actions, book] {
                                       const auto logic = actions.logic();
                                       // The menu can outlive its page, so both are tested again
                                       // at tap time, not only when the menu is built.
                                       if (!logic || !actions.m_page) return;
                                       logic->environment()->exportBook(*book);
                                   }};
    // Hiding, with retry when the service refused the book's last change; a book whose
    // group is hidden is offered "单独隐藏".
    items << ContentVisibilityMenus::target(book->visibilityHidden, book->id.value(), book->visibilitySyncError,
                                            QString::fromLatin1(ContentVisibilityQuery::kBook),
                                            book->groupVisibilityHidden);
    items << CustomPopoverMenuItem{.title = QStringLiteral("删除书籍"), .color = ThemeUtil::errorColor(),
                                   .onTap = [actions, book] { actions.showDeleteBookDialog(book); }};
    return items;
}

QList<CustomPopoverMenuItem> BookshelfBookActions::displayItems() const
{
    return ContentVisibilityMenus::display(false);
}

CustomPopoverMenuItem BookshelfBookActions::importItem() const
{
    // Copied for the same reason as in bookMenuItems(): the item is returned and may be tapped
    // much later.
    const BookshelfBookActions actions = *this;
    return CustomPopoverMenuItem{.title = QStringLiteral("导入书籍"), .icon = QStringLiteral("assets/svgs/article_import.svg"),
                                 .onTap = [actions] {
                                     const auto logic = actions.logic();
                                     if (!logic || !actions.m_page) return;
                                     bookshelfActionRun(logic->importBooks(), QStringLiteral("import"));
                                 }};
}

void BookshelfBookActions::showBookMenu(const BookEntityPtr &book, QPoint windowPosition) const
{
    if (!m_page) return;
    CustomPopoverMenu menu;
    menu.items = bookMenuItems(book);
    menu.anchorElement = m_page;
    // Ignores the anchor's position and size and answers with the click position, so the menu
    // opens at the pointer and not at an edge of the page.
    menu.targetOffset = [windowPosition](QPoint, QSize) { return windowPosition; };
    menu.show();
}

void BookshelfBookActions::showBookDialog(std::optional<BookEntity> book, const QString &groupId) const
{
    // The strong pointer keeps the logic alive while the dialog is set up; the callback below gets
    // only a weak one.
    const auto current = logic();
    if (!current || !m_page) return;
    const std::weak_ptr<BookshelfLogic> weak = m_logic;
    EditBookDialog dialog;
    // No value means a new book and a value means editing that book.
    dialog.book = std::move(book);
    dialog.groupId = groupId;
    dialog.environment = current->environment();
    dialog.onSaved = [weak](const BookEntity &) {
        // The saved entity is not used: the list is read again, so a new name, order or group
        // shows up the same way.
        if (const auto logic = weak.lock()) logic->reload();
    };
    dialog.show();
}

void BookshelfBookActions::showMoveGroupDialog(const BookEntityPtr &book) const
{
    const auto current = logic();
    if (!current || !m_page) return;
    const std::weak_ptr<BookshelfLogic> weak = m_logic;
    // The id is taken now so that the callback holds a plain string instead of the shared entity,
    // which a reload may replace in the meantime.
    const QString bookId = book->id.value();
    MoveGroupDialog dialog;
    dialog.environment = current->environment();
    // A group made in the dialog shows on the page at once, even if the author cancels.
    dialog.onGroupCreated = [weak] {
        if (const auto logic = weak.lock()) logic->reload();
    };
    dialog.onSelected = [weak, bookId](const QString &groupId) {
        // Tells the two ids apart: bookId is fixed when the dialog opens, groupId is what the
        // author picks in it.
        if (const auto logic = weak.lock()) bookshelfActionRun(logic->moveBookToGroup(bookId, groupId), QStringLiteral("move"));
    };
    dialog.show();
}

void BookshelfBookActions::showDeleteBookDialog(const BookEntityPtr &book) const
{
    // Only the page is needed to ask the question; whether the logic still exists is settled on
    // confirmation, and if it is gone nothing is deleted.
    if (!m_page) return;
    const std::weak_ptr<BookshelfLogic> weak = m_logic;
    const QString bookId = book->id.value();
    CustomAlertDialog alert;
    alert.title = QStringLiteral("删除书籍");
    alert.content = QStringLiteral("是否确认删除书籍？在删除后，您仍然可以在恢复有效期内从回收站中恢复被删除的书籍。");
    alert.onConfirm = [weak, bookId] {
        if (const auto logic = weak.lock()) bookshelfActionRun(logic->deleteBook(bookId), QStringLiteral("delete"));
    };
    alert.show();
}
