/*
 * Shows the recycle bin as a grid that is rebuilt from the logic's book list each time the logic
 * reports a change. Actions run the other way: the toolbar button or a card's right click opens a
 * dialog or menu, and the choice starts a detached task on the logic. Callbacks that touch the
 * page hold a guarded pointer to it, and those that need just the logic hold a weak one, so
 * neither keeps its target alive nor uses it once destroyed. The constructor wires everything
 * before the first load, and the destructor closes the logic before it drops the event
 * subscription and the repair registration.
 */
#include "pages/bookshelf/bookshelf_trash_page.h"

#include "core/async.h"
#include "event/app_events.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"

#include <QPointer>

namespace {

// Nothing here reads the task's bool; the page hears of the result through the logic's onChanged,
// onMessage and onBusy callbacks.
void bookshelfTrashRun(QCoro::Task<bool> task, const QString &where)
{
    core::spawnDetached(std::move(task), QStringLiteral("BookshelfTrashPage.") + where);
}

} // namespace

// The argument is tested before it is moved, and an unset one falls back to the current
// environment.
BookshelfTrashPage::BookshelfTrashPage(std::shared_ptr<BookshelfEnvironment> environment, QWidget *parent)
    : BookshelfNestedPage(QStringLiteral("书籍回收"), {}, parent),
      m_environment(environment ? std::move(environment) : BookshelfEnvironment::current())
{
    setObjectName(QStringLiteral("BookshelfTrashPage"));
    m_logic = BookshelfTrashLogic::create(m_environment);
    QPointer<BookshelfTrashPage> self(this);
    m_logic->onChanged = [self] {
        if (self) self->rebuild();
    };
    m_logic->onMessage = [](const QString &message) {
        core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("BookshelfTrashPage.toast"));
    };
    m_logic->onBusy = [](bool busy) {
        if (busy) core::spawnDetached(HUDUtil::showLoading(), QStringLiteral("BookshelfTrashPage.loading"));
        else core::spawnDetached(HUDUtil::dismiss(), QStringLiteral("BookshelfTrashPage.loaded"));
    };

    const std::weak_ptr<BookshelfTrashLogic> weak = m_logic;
    m_clean = new BookshelfBarButton(QStringLiteral("assets/svgs/trash_stroke.svg"), QStringLiteral("清空回收站"),
                                     &ThemeUtil::titleColor, [self] {
                                         if (self) self->showCleanTrashDialog();
                                     });
    m_clean->setObjectName(QStringLiteral("bookshelfTrashClean"));
    addTrailing(m_clean);

    m_grid = new BookshelfGridView;
    m_grid->setObjectName(QStringLiteral("bookshelfTrashGrid"));
    BookshelfGridView::CellStyle style;
    // A shelf item is a variant that can also hold something other than a book; such an item gets
    // an empty caption here.
    style.caption = [](const ShelfItem &item) {
        const auto *book = std::get_if<BookEntityPtr>(&item);
        return book ? BookshelfTrashLogic::remainingCaption(**book) : QString();
    };
    style.captionSize = 12;
    style.captionColor = &ThemeUtil::subtitleColor;
    style.overlayAlpha = 77; // black at 30 %
    style.overlayRadius = 9;
    style.overlayInset = QPointF(5, 15);
    style.handCursor = false; // a plain click does nothing
    m_grid->setCellStyle(std::move(style));
    // Items that are not books open no menu, so a right click on them has no effect.
    m_grid->onSecondaryTap = [self](const ShelfItem &item, QPoint position) {
        if (!self) return;
        if (const auto *book = std::get_if<BookEntityPtr>(&item)) self->showBookMenu(*book, position);
    };
    setBody(m_grid);

    // Listed right away when the sync engine already knows of replaced ids.
    m_environment->registerIdentityRepair(this, [weak](const SyncIdentityRepairResult &result) {
        if (const auto logic = weak.lock()) logic->applyIdentityRepair(result);
    });
    // This comes last because rebuild() writes to m_grid without a null check, so the grid has to
    // exist before a load can report a change.
    m_logic->reload();
    m_subscriptions.push_back(eventBus.on<AutoCleanBookTrashEvent>([weak](const AutoCleanBookTrashEvent &) {
        if (const auto logic = weak.lock()) logic->reload();
    }));
}

BookshelfTrashPage::~BookshelfTrashPage()
{
    m_logic->close();
    m_subscriptions.clear();
    // The page's address is the key of the registration, so it must be the same pointer the
    // constructor passed.
    m_environment->unregisterIdentityRepair(this);
}

void BookshelfTrashPage::rebuild()
{
    QList<ShelfItem> items;
    for (const BookEntityPtr &book : m_logic->books()) items << book;
    m_grid->setItems(items, false);
}

// Each entry keeps the book the menu was opened on, so a reload in the meantime does not change
// what a tap acts on.
QList<CustomPopoverMenuItem> BookshelfTrashPage::bookMenuItems(const BookEntityPtr &book)
{
    QPointer<BookshelfTrashPage> self(this);
    QList<CustomPopoverMenuItem> items;
    items << CustomPopoverMenuItem{.title = QStringLiteral("恢复书籍"), .onTap = [self, book] {
                                       if (self) self->restoreBook(book);
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("彻底删除"), .color = ThemeUtil::errorColor(),
                                   .onTap = [self, book] {
                                       if (self) self->showDeleteBookDialog(book);
                                   }};
    return items;
}

void BookshelfTrashPage::showBookMenu(const BookEntityPtr &book, QPoint windowPosition)
{
    CustomPopoverMenu menu;
    menu.items = bookMenuItems(book);
    menu.anchorElement = this;
    menu.width = 85;
    // The anchor is the whole page, so the offset ignores the position and size it is given and
    // returns the click position instead.
    menu.targetOffset = [windowPosition](QPoint, QSize) { return windowPosition; };
    menu.show();
}

void BookshelfTrashPage::restoreBook(const BookEntityPtr &book)
{
    bookshelfTrashRun(m_logic->restore(book), QStringLiteral("restore"));
}

// Erasing needs the logic but not the page, so the confirmation holds a weak reference to the
// logic; if that is gone by then, confirming does nothing.
void BookshelfTrashPage::showDeleteBookDialog(const BookEntityPtr &book)
{
    const std::weak_ptr<BookshelfTrashLogic> weak = m_logic;
    CustomAlertDialog alert;
    alert.title = QStringLiteral("彻底删除书籍");
    alert.content = QStringLiteral("彻底删除书籍后，无法恢复，请谨慎操作！是否确认彻底删除？");
    alert.onConfirm = [weak, book] {
        if (const auto logic = weak.lock()) bookshelfTrashRun(logic->erase(book), QStringLiteral("erase"));
    };
    alert.show();
}

void BookshelfTrashPage::showCleanTrashDialog()
{
    const std::weak_ptr<BookshelfTrashLogic> weak = m_logic;
    CustomAlertDialog alert;
    alert.title = QStringLiteral("清空回收站");
    alert.content = QStringLiteral("清空回收站后，无法恢复，请谨慎操作！是否确认清空？");
    alert.onConfirm = [weak] {
        if (const auto logic = weak.lock()) bookshelfTrashRun(logic->eraseAll(), QStringLiteral("clean"));
    };
    alert.show();
}
