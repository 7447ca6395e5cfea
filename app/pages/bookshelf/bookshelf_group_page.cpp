/*
 * Shows the books of one group and offers the group's own actions: new book, sorting, batch
 * editing, renaming and dissolving. BookshelfGroupLogic holds the group and its books, and each
 * change it reports runs rebuild(), which sets the title and picks grid or placeholder. Actions on
 * single books are delegated to BookshelfBookActions, which works on the same logic. Visibility
 * changes, finished syncs and identity repairs all feed into the logic, not the widgets. The
 * constructor wires the callbacks first and loads last; the destructor closes the logic and undoes
 * the registrations.
 */
#include "pages/bookshelf/bookshelf_group_page.h"

#include "core/async.h"
#include "event/app_events.h"
#include "pages/bookshelf/bookshelf_container_page.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"
#include "pages/bookshelf/widgets/workspace_titles.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/empty_data_placeholder.h"

#include <QPointer>
#include <QStackedLayout>

namespace {

// The frame owns the logic for the whole wait, while the page is only guarded, since the author
// may leave it in the meantime. A dissolve that fails keeps the page open.
QCoro::Task<> bookshelfGroupDissolve(QPointer<BookshelfGroupPage> page, std::shared_ptr<BookshelfGroupLogic> logic)
{
    QCoro::Task<bool> dissolving = logic->dissolveCurrentGroup();
    const bool dissolved = co_await std::move(dissolving);
    // The desk reloads when this page is gone and shows the books on its top level.
    if (dissolved && page) page->back();
}

} // namespace

BookshelfGroupPage::BookshelfGroupPage(Options options, QWidget *parent)
    : BookshelfNestedPage(QString(), {}, parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("BookshelfGroupPage"));
    // Filled in before anything uses it: the logic, the repair registration and the destructor all
    // read m_options.environment without a null test.
    if (!m_options.environment) m_options.environment = BookshelfEnvironment::current();
    m_logic = BookshelfGroupLogic::create(m_options.environment, m_options.groupId);
    m_logic->pushNested = m_options.pushNested;
    // Has to follow the creation of m_logic, because the actions keep a weak pointer to the logic
    // passed here; one made from a null logic would do nothing when tapped.
    m_actions = BookshelfBookActions(m_logic, this);
    QPointer<BookshelfGroupPage> self(this);
    m_logic->onChanged = [self] {
        if (self) self->rebuild();
    };
    m_logic->onError = [self](const QString &message) {
        if (self) self->m_actions.toast(message);
    };

    m_more = bookshelfMoreButton([self] {
        if (self) self->showMoreMenu();
    });
    addTrailing(m_more);

    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);
    // Grid and placeholder share one stacked layout, so exactly one of them is visible and
    // rebuild() only has to choose.
    m_grid = new BookshelfGridView;
    m_grid->setObjectName(QStringLiteral("bookshelfGroupGrid"));
    m_grid->onTap = [self](const ShelfItem &item) {
        if (!self) return;
        if (const auto *book = std::get_if<BookEntityPtr>(&item))
            core::spawnDetached(self->m_logic->openBook((*book)->id.value()), QStringLiteral("BookshelfGroupPage.openBook"));
    };
    m_grid->onSecondaryTap = [self](const ShelfItem &item, QPoint position) {
        if (!self) return;
        // Passes the click position through, so the menu opens where the author clicked.
        if (const auto *book = std::get_if<BookEntityPtr>(&item)) self->m_actions.showBookMenu(*book, position);
    };
    m_empty = new EmptyDataPlaceholder(QString::fromUtf8(kEmptyText));
    m_stack->addWidget(m_grid);
    m_stack->addWidget(m_empty);
    setBody(body);

    m_subscriptions.push_back(eventBus.on<ContentVisibilityChangedEvent>([self](const ContentVisibilityChangedEvent &e) {
        // Events without a change in what is displayed are skipped, which spares a needless
        // reload.
        if (self && e.displayChanged) self->m_logic->reload();
    }));
    // The page has no sync button of its own: it follows the sync state itself.
    m_subscriptions.push_back(eventBus.on<SyncStateUpdateEvent>([self](const SyncStateUpdateEvent &e) {
        if (self && e.status == SyncStatus::finished) self->m_logic->reload();
    }));
    const std::weak_ptr<BookshelfGroupLogic> weakLogic = m_logic;
    // Registered under this page's address, the key that the destructor uses to take it out again.
    // The callback holds the logic weakly, so the registration does not keep it alive.
    m_options.environment->registerIdentityRepair(this, [weakLogic](const SyncIdentityRepairResult &result) {
        if (auto logic = weakLogic.lock()) logic->applyIdentityRepair(result);
    });
    // Draws the state before loading: with no group yet, the title is empty and the grid is shown
    // instead of the placeholder.
    rebuild();
    m_logic->reload();
}

BookshelfGroupPage::~BookshelfGroupPage()
{
    // The logic may live on in a running dissolve task or an open alert, so destroying the page
    // alone would not stop it.
    m_logic->close();
    // The QPointer guards in these handlers are cleared only in the base class destructor, so the
    // handlers are dropped here while m_logic still exists.
    m_subscriptions.clear();
    m_options.environment->unregisterIdentityRepair(this);
}

bool BookshelfGroupPage::showsEmptyView() const
{
    return m_stack->currentWidget() == m_empty;
}

void BookshelfGroupPage::rebuild()
{
    // The group can be null, for example when it is not loaded, so the title falls back to an
    // empty string.
    const GroupEntityPtr &group = m_logic->group();
    backTitle()->setTitle(group ? group->name.value() : QString());
    m_grid->setItems(m_logic->shelfItems(), false);
    // The placeholder needs a known group with no books; a null group keeps the grid, so an
    // unloaded page does not claim to be empty. The casts give both branches the one type that the
    // conditional needs.
    m_stack->setCurrentWidget(group && m_logic->shelfItems().isEmpty() ? static_cast<QWidget *>(m_empty)
                                                                        : static_cast<QWidget *>(m_grid));
}

void BookshelfGroupPage::back()
{
    popSelf();
}

// Each entry goes through a guarded pointer, because the popover may still be open when the page
// is gone.
QList<CustomPopoverMenuItem> BookshelfGroupPage::moreMenuItems()
{
    QPointer<BookshelfGroupPage> self(this);
    QList<CustomPopoverMenuItem> items;
    items << CustomPopoverMenuItem{.title = QStringLiteral("新建书籍"), .icon = QStringLiteral("assets/svgs/add_circle_stroke.svg"),
                                   .onTap = [self] {
                                       if (self) self->showCreateBookDialog();
                                   }};
    items << m_actions.displayItems();
    items << CustomPopoverMenuItem{.title = QStringLiteral("作品排序"), .icon = QStringLiteral("assets/svgs/article_sort.svg"),
                                   .onTap = [self] {
                                       if (self) self->pushSortPage();
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("批量操作"), .icon = QStringLiteral("assets/svgs/batch.svg"),
                                   .onTap = [self] {
                                       if (self) self->pushBatchEditPage();
                                   }};
    // An imported book lands on the desk's top level, not in this group.
    items << m_actions.importItem();
    items << CustomPopoverMenuItem{.title = QStringLiteral("修改分组"), .icon = QStringLiteral("assets/svgs/group_edit.svg"),
                                   .onTap = [self] {
                                       if (self) self->showRenameGroupDialog();
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("解散分组"), .color = ThemeUtil::errorColor(),
                                   .icon = QStringLiteral("assets/svgs/group_delete.svg"),
                                   .onTap = [self] {
                                       if (self) self->showDissolveGroupDialog();
                                   }};
    return items;
}

void BookshelfGroupPage::showMoreMenu()
{
    // Unlike the book menu, which opens at the pointer, this one is anchored to the "more" button.
    CustomPopoverMenu menu;
    menu.items = moreMenuItems();
    menu.anchorContext = m_more;
    menu.autoWidth = true;
    menu.show();
}

void BookshelfGroupPage::showCreateBookDialog()
{
    // No book plus this group's id means that the new book is created inside the group.
    m_actions.showBookDialog(std::nullopt, m_logic->groupId());
}

// Opens a sibling route for the same group. Without a loaded group it does nothing, since an empty
// id would open the desk's top level instead.
void BookshelfGroupPage::pushNested(const QString &route)
{
    const GroupEntityPtr &group = m_logic->group();
    if (!group) return;
    core::spawnDetached(m_logic->openNested(route, group->id.value()), QStringLiteral("BookshelfGroupPage.nested"));
}

void BookshelfGroupPage::pushSortPage()
{
    // The route name comes from the container's constant, the same one its route table is built
    // from, so the two cannot drift apart.
    pushNested(QString::fromLatin1(BookshelfContainerPage::kSortRoute));
}

void BookshelfGroupPage::pushBatchEditPage()
{
    pushNested(QString::fromLatin1(BookshelfContainerPage::kBatchEditRoute));
}

void BookshelfGroupPage::showRenameGroupDialog()
{
    // A copy of the pointer rather than a reference, so the entity stays valid here even if the
    // logic replaces its group.
    const GroupEntityPtr group = m_logic->group();
    if (!group) return;
    const std::weak_ptr<BookshelfGroupLogic> weak = m_logic;
    SingleFieldDialog dialog;
    dialog.title = QStringLiteral("修改分组名称");
    // Starts from the present name, so the author edits it instead of typing it anew.
    dialog.initialText = group->name.value();
    dialog.hintText = QStringLiteral("请输入新的分组名称");
    dialog.maxLength = 40;
    dialog.storageKey = QStringLiteral("tb_book_group.name");
    dialog.onConfirm = [weak](const QString &name) {
        // Depends on the logic alone: a name confirmed after the page is gone is still saved if
        // something else keeps the logic alive.
        if (const auto logic = weak.lock())
            core::spawnDetached(logic->renameCurrentGroup(name), QStringLiteral("BookshelfGroupPage.rename"));
    };
    dialog.show();
}

void BookshelfGroupPage::showDissolveGroupDialog()
{
    const GroupEntityPtr group = m_logic->group();
    if (!group) return;
    QPointer<BookshelfGroupPage> self(this);
    // Held strongly, unlike in the rename dialog, because the dissolve task needs the logic until
    // it has finished.
    const std::shared_ptr<BookshelfGroupLogic> logic = m_logic;
    CustomAlertDialog alert;
    alert.title = QStringLiteral("解散分组");
    // A hidden group gets its own wording: books hidden only through the group reappear after
    // dissolving, while those hidden singly stay hidden. The choice is made when the alert opens.
    alert.content = group->visibilityHidden
        ? QStringLiteral("解散后，组内书籍将回到码字台，仅随分组隐藏的书籍会重新显示，单独隐藏的书籍保持隐藏。是否继续？")
        : QStringLiteral("解散分组，组内书籍会默认回到码字台，是否确认解散分组？");
    alert.onConfirm = [self, logic] {
        // With the page gone, confirming does nothing, even though the closure still holds the
        // logic.
        if (self) core::spawnDetached(bookshelfGroupDissolve(self, logic), QStringLiteral("BookshelfGroupPage.dissolve"));
    };
    alert.show();
}
