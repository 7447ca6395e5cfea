/*
 * Lets the author drag the items of one group, or of the top level, into order and leaves only
 * once the last save has ended. Drops go from the grid to BookshelfSortLogic, whose onChanged
 * leads to rebuild(), which gives the grid the logic's order again. Visibility changes that affect
 * the display and finished syncs refresh the list.
 */
#include "pages/bookshelf/bookshelf_sort_page.h"

#include "core/async.h"
#include "event/app_events.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/widgets/bookshelf_sort_grid_view.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"

#include <QLabel>
#include <QPointer>

namespace {

// A free coroutine with by-value parameters: its frame owns the logic during the wait, even if the
// page is destroyed meanwhile. Hence page is tested only after the save.
QCoro::Task<> bookshelfSortLeave(QPointer<BookshelfSortPage> page, std::shared_ptr<BookshelfSortLogic> logic)
{
    QCoro::Task<> saving = logic->lastSave();
    co_await std::move(saving);
    if (page) page->popSelf();
}

} // namespace

BookshelfSortPage::BookshelfSortPage(QString groupId, std::shared_ptr<BookshelfEnvironment> environment, QWidget *parent)
    : BookshelfNestedPage(QStringLiteral("作品排序"), [this] { finishSorting(); }, parent), m_groupId(std::move(groupId)),
      m_environment(environment ? std::move(environment) : BookshelfEnvironment::current())
{
    setObjectName(QStringLiteral("BookshelfSortPage"));
    auto *hint = new QLabel(QString::fromUtf8(kHint));
    hint->setObjectName(QStringLiteral("bookshelfSortHint"));
    hint->setFont(ThemeUtil::uiFont(12));
    const auto tintHint = [hint] {
        QPalette pal = hint->palette();
        pal.setColor(QPalette::WindowText, ThemeUtil::subtitleColor());
        hint->setPalette(pal);
    };
    tintHint();
    // With the label as context object, the connection ends when the label is destroyed.
    QObject::connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, hint, tintHint);
    hint->setFixedHeight(40);
    addTrailing(hint);
    setTrailingInset(30);

    QPointer<BookshelfSortPage> self(this);
    const auto environmentForData = m_environment;
    const QString pageGroup = m_groupId;
    // The load and save closures capture the environment and group id, not the page, so a save
    // under way does not depend on the page's life.
    m_logic = BookshelfSortLogic::create(
        [environmentForData, pageGroup] { return bookshelf_sort_data::loadItems(environmentForData, pageGroup); },
        [self](const QString &message, const QString &error) {
            if (self) self->onSortError(message, error);
        },
        [environmentForData, pageGroup](QList<ShelfItem> items) {
            return bookshelf_sort_data::saveItems(environmentForData, pageGroup, std::move(items));
        });
    m_logic->onChanged = [self] {
        if (self) self->rebuild();
    };

    m_grid = new BookshelfSortGridView;
    m_grid->setObjectName(QStringLiteral("bookshelfSortGrid"));
    const std::weak_ptr<BookshelfSortLogic> weak = m_logic;
    m_grid->onDragStart = [weak] {
        if (const auto logic = weak.lock()) logic->beginDrag();
    };
    m_grid->onDragEnd = [weak] {
        if (const auto logic = weak.lock()) logic->endDrag();
    };
    m_grid->onDrop = [weak](int from, int to) {
        // Passes the move instead of a finished list, so it is applied to the items the logic
        // supplies.
        if (const auto logic = weak.lock())
            logic->reorder([from, to](QList<ShelfItem> items) { return ReorderDrag::moved(items, from, to); });
    };
    setBody(m_grid);

    m_subscriptions.push_back(eventBus.on<ContentVisibilityChangedEvent>([self](const ContentVisibilityChangedEvent &e) {
        if (self && e.displayChanged) self->refreshContentVisibility();
    }));
    m_subscriptions.push_back(eventBus.on<SyncStateUpdateEvent>([self](const SyncStateUpdateEvent &e) {
        if (self && e.status == SyncStatus::finished) self->refreshContentVisibility();
    }));
    rebuild();
    refreshContentVisibility();
}

BookshelfSortPage::~BookshelfSortPage()
{
    // Dropped first, so that no event can ask a disposed logic to refresh.
    m_subscriptions.clear();
    m_logic->dispose();
}

void BookshelfSortPage::rebuild()
{
    m_grid->setOrder(m_logic->items());
    // Dragging stays off during a save and once leaving has begun.
    m_grid->setDragEnabled(!m_logic->isSaving() && !m_finishing);
}

void BookshelfSortPage::refreshContentVisibility()
{
    core::spawnDetached(m_logic->refresh(), QStringLiteral("BookshelfSortPage.refresh"));
}

void BookshelfSortPage::finishSorting()
{
    if (m_finishing) return;
    // Never reset, so repeated back presses start one leave only. It is set before rebuild(),
    // which reads it to lock the grid.
    m_finishing = true;
    m_grid->cancelDrag();
    rebuild();
    core::spawnDetached(bookshelfSortLeave(QPointer<BookshelfSortPage>(this), m_logic),
                        QStringLiteral("BookshelfSortPage.finish"));
}

void BookshelfSortPage::onSortError(const QString &message, const QString &error)
{
    // The detail goes to the log only; the toast shows just the message.
    if (!error.isEmpty()) LogUtil::e(message + QStringLiteral(": ") + error);
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("BookshelfSortPage.toast"));
}
