/*
 * Lets the author pick books in a grid and hide, move or delete the picked ones together. The
 * selection lives in BookshelfBatchLogic: a tap toggles a book there, onChanged calls rebuild(),
 * and rebuild() copies books, selected ids and button states into the widgets. Nothing flows back
 * from the widgets except taps and confirmed dialogs. Callbacks hold the page through QPointer or
 * the logic through weak_ptr, because dialogs and detached tasks are not tied to the page's
 * lifetime.
 */
#include "pages/bookshelf/bookshelf_batch_edit_page.h"

#include "core/async.h"
#include "data/local/content_visibility_query.h"
#include "event/app_events.h"
#include "pages/bookshelf/dialogs/move_group_dialog.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/widgets/book_list_item_widget.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"
#include "widget/visibility/content_visibility_marks.h"

#include <QPainterPath>
#include <QPointer>

namespace {

// Starts a logic task without waiting for it. The label joins the page name and `where`, so "move"
// becomes "BookshelfBatchEditPage.move".
void bookshelfBatchRun(QCoro::Task<bool> task, const QString &where)
{
    core::spawnDetached(std::move(task), QStringLiteral("BookshelfBatchEditPage.") + where);
}

} // namespace

BookshelfBatchEditPage::BookshelfBatchEditPage(QString groupId, std::shared_ptr<BookshelfEnvironment> environment,
                                               QWidget *parent)
    : BookshelfNestedPage(QStringLiteral("批量操作"), {}, parent),
      m_environment(environment ? std::move(environment) : BookshelfEnvironment::current())
{
    setObjectName(QStringLiteral("BookshelfBatchEditPage"));
    // Uses the member, not the parameter: a given environment has been moved from by now, and a
    // null one was replaced by the current environment.
    m_logic = BookshelfBatchLogic::create(m_environment, std::move(groupId));
    QPointer<BookshelfBatchEditPage> self(this);
    // logic() hands out shared ownership, so the logic can outlive the page; the guard makes a
    // late change notice harmless to a deleted page.
    m_logic->onChanged = [self] {
        if (self) self->rebuild();
    };
    // Captures nothing of the page, so a failure that arrives after the page is closed still shows
    // its toast.
    m_logic->onError = [](const QString &message) {
        core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("BookshelfBatchEditPage.toast"));
    };

    m_visibility = new ContentVisibilityBatchButton(QString::fromLatin1(ContentVisibilityQuery::kBook), {});
    m_visibility->setObjectName(QStringLiteral("bookshelfBatchVisibility"));
    m_move = new BookshelfBarButton(QStringLiteral("assets/svgs/group_edit.svg"), QStringLiteral("移至分组"),
                                    &ThemeUtil::titleColor, [self] {
                                        if (self) self->showSelectGroupDialog();
                                    });
    m_move->setObjectName(QStringLiteral("bookshelfBatchMove"));
    m_delete = new BookshelfBarButton(QStringLiteral("assets/svgs/trash_stroke.svg"), QStringLiteral("删除选中"),
                                      &ThemeUtil::errorColor, [self] {
                                          if (self) self->showDeleteDialog();
                                      });
    m_delete->setObjectName(QStringLiteral("bookshelfBatchDelete"));
    addTrailing(m_visibility);
    addTrailing(m_move, 40);
    addTrailing(m_delete, 40);

    m_grid = new BookshelfGridView;
    m_grid->setObjectName(QStringLiteral("bookshelfBatchGrid"));
    BookshelfGridView::CellStyle style;
    style.captionWeight = QFont::Medium;
    style.overlay = false;
    // Selection is read from the entity at paint time. Groups fail the get_if and get no mark.
    style.decorate = [](QPainter &p, const QRectF &card, const ShelfItem &item) {
        const auto *book = std::get_if<BookEntityPtr>(&item);
        if (book && (*book)->isSelected) paintSelectionMark(p, card);
    };
    m_grid->setCellStyle(std::move(style));
    const std::weak_ptr<BookshelfBatchLogic> weak = m_logic;
    m_grid->onTap = [weak](const ShelfItem &item) {
        const auto logic = weak.lock();
        // Both parts must hold: the logic still exists and the tapped item is a book. The new
        // state comes back to the grid through onChanged.
        if (const auto *book = std::get_if<BookEntityPtr>(&item); logic && book) logic->toggleSelection(*book);
    };
    setBody(m_grid);

    // A visibility change (hiding the selection, say) or a finished sync reloads the list,
    // and with it the selection goes.
    m_subscriptions.push_back(eventBus.on<ContentVisibilityChangedEvent>([weak](const ContentVisibilityChangedEvent &e) {
        if (const auto logic = weak.lock(); logic && e.displayChanged) logic->reload();
    }));
    m_subscriptions.push_back(eventBus.on<SyncStateUpdateEvent>([weak](const SyncStateUpdateEvent &e) {
        if (const auto logic = weak.lock(); logic && e.status == SyncStatus::finished) logic->reload();
    }));
    // Puts the widgets in step with the logic before loading. The callbacks are already set, so
    // the changes that reload() reports find a complete page.
    rebuild();
    m_logic->reload();
}

BookshelfBatchEditPage::~BookshelfBatchEditPage()
{
    // Closed explicitly because the logic may still be held elsewhere, for instance by a caller of
    // logic().
    m_logic->close();
    m_subscriptions.clear();
}

void BookshelfBatchEditPage::rebuild()
{
    // The grid takes the variant type ShelfItem, so each book is wrapped; no group is ever added
    // here.
    QList<ShelfItem> items;
    for (const BookEntityPtr &book : m_logic->books()) items << book;
    m_grid->setItems(items, false);
    QStringList selectedIds;
    for (const BookEntityPtr &book : m_logic->selectedBooks()) selectedIds << book->id.value();
    // The visibility button acts by itself on the ids given here, so they must be refreshed on
    // every change, down to the empty list.
    m_visibility->setSelectedIds(selectedIds);
    const bool selection = m_logic->hasSelection();
    m_move->setActive(selection);
    m_delete->setActive(selection);
}

void BookshelfBatchEditPage::paintSelectionMark(QPainter &p, const QRectF &card)
{
    // For a card with right edge 200 and top 0 the corner spans x 160 to 200 and y 0 to 40, and
    // the check below spans x 182 to 194 and y 6 to 18.
    const QRectF corner(card.right() - kMarkSize, card.top(), kMarkSize, kMarkSize);
    QPainterPath clip;
    clip.addRoundedRect(card, kMarkRadius, kMarkRadius);
    // Set before save(), so restore() undoes only the translation and the check is still clipped
    // to the card's rounded corner.
    p.setClipPath(clip, Qt::IntersectClip);
    p.save();
    // The triangle's painter gets a size but no position, so the origin is moved to the corner
    // first.
    p.translate(corner.topLeft());
    TrianglePainter::paint(p, corner.size());
    p.restore();
    SvgAssetWidget::paint(p, QRectF(corner.right() - 6 - 12, corner.top() + 6, 12, 12), QStringLiteral("assets/svgs/check.svg"),
                          12, Qt::white);
}

void BookshelfBatchEditPage::showSelectGroupDialog()
{
    // The method is public and can be called without the button, so the empty selection is tested
    // here too.
    if (!m_logic->hasSelection()) return;
    const std::weak_ptr<BookshelfBatchLogic> weak = m_logic;
    MoveGroupDialog dialog;
    dialog.environment = m_environment;
    dialog.onSelected = [weak](const QString &groupId) {
        // Only the group id is passed on; which books move is up to the logic's selection when the
        // dialog reports its choice, not when it opened.
        if (const auto logic = weak.lock()) bookshelfBatchRun(logic->moveSelected(groupId), QStringLiteral("move"));
    };
    dialog.show();
}

void BookshelfBatchEditPage::showDeleteDialog()
{
    if (!m_logic->hasSelection()) return;
    const std::weak_ptr<BookshelfBatchLogic> weak = m_logic;
    CustomAlertDialog alert;
    alert.title = QStringLiteral("删除书籍");
    alert.content = QStringLiteral("是否确认删除书籍？在删除后，您仍然可以在恢复有效期内从回收站中恢复被删除的书籍。");
    alert.onConfirm = [weak] {
        // As with moving, no book ids are captured: deleteSelected() works on the selection it
        // finds at confirmation.
        if (const auto logic = weak.lock()) bookshelfBatchRun(logic->deleteSelected(), QStringLiteral("delete"));
    };
    alert.show();
}
