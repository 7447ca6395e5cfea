/*
 * Wires the desk's widgets to one BookshelfLogic. Taps, menu entries and dialog confirmations
 * become calls on the logic, which answers through onChanged, leading to rebuild(), and onError,
 * leading to a toast. rebuild() is the one place that hands the grid its items, so no handler
 * edits the grid directly. Work on a single book goes to m_actions, a type the group page uses
 * too. Callbacks hold a QPointer or weak_ptr and test it, because a menu, dialog or detached task
 * can still be open when the page is destroyed.
 */
#include "pages/bookshelf/bookshelf_page.h"

#include "core/async.h"
#include "data/local/content_visibility_query.h"
#include "event/app_events.h"
#include "pages/bookshelf/bookshelf_book_actions.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/logics/bookshelf_setting_util.h"
#include "pages/bookshelf/widgets/bookshelf_clickable.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"
#include "pages/bookshelf/widgets/bookshelf_nested_page.h"
#include "pages/bookshelf/widgets/workspace_titles.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"
#include "widget/sync/dirty_tip_widget.h"
#include "widget/sync/sync_handle_widget.h"
#include "widget/visibility/content_visibility_guard.h"
#include "widget/visibility/content_visibility_menus.h"

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

namespace {


} // namespace

// The order matters: environment, logic, widgets, event sources, then the first load. rebuild()
// dereferences m_unread and m_grid, so nothing may trigger it before both exist. m_active reads
// m_options instead of the moved-from parameter, which works because m_options is declared first
// and so initialised first.
BookshelfPage::BookshelfPage(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_active(m_options.isActive)
{
    setObjectName(QStringLiteral("BookshelfPage"));
    // Resolved before anything else, since the logic is created from it and later code, the
    // destructor included, uses it without a null check.
    if (!m_options.environment) m_options.environment = BookshelfEnvironment::current();
    m_logic = BookshelfLogic::create(m_options.environment);
    m_logic->pushNested = m_options.pushNested;
    m_actions = BookshelfBookActions(m_logic, this);
    // Turns null when the page is destroyed, so a callback that arrives late does nothing;
    // capturing a plain this would leave it dangling.
    QPointer<BookshelfPage> self(this);
    m_logic->onChanged = [self] {
        if (self) self->rebuild();
    };
    m_logic->onError = [self](const QString &message) {
        if (self) self->toast(message);
    };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget;
    bar->setFixedHeight(64);
    m_topBar = new QHBoxLayout(bar);
    m_topBar->setContentsMargins(40, 12, 40, 0);
    m_topBar->setSpacing(12);
    // Copied out of m_options so that the tab callback can run it without touching the page. self
    // is tested only after it has run, in case the call took the page down.
    const auto onShowMemo = m_options.onShowMemo;
    m_tabs = new WorkspaceTopTabs(WorkspaceTopTab::bookshelf, nullptr, [self, onShowMemo] {
        if (onShowMemo) onShowMemo();
        if (self) self->m_logic->reload();
    });
    m_topBar->addWidget(m_tabs);
    m_topBar->addStretch(1);
    m_more = bookshelfMoreButton([self] {
        if (self) self->showMoreMenu();
    });
    m_topBar->addWidget(m_more);
    column->addWidget(bar);

    m_grid = new BookshelfGridView;
    m_grid->setObjectName(QStringLiteral("bookshelfGrid"));
    m_grid->onTap = [self](const ShelfItem &item) {
        if (self) self->tapItem(item);
    };
    m_grid->onSecondaryTap = [self](const ShelfItem &item, QPoint position) {
        if (!self) return;
        // A shelf item holds either a book or a group: get_if yields null for a group, and
        // std::get then takes the group. A third alternative in the variant would make std::get
        // throw, so this branch and tapItem() would both need a case for it.
        if (const auto *book = std::get_if<BookEntityPtr>(&item)) self->showBookMenu(*book, position);
        else self->showGroupMenu(std::get<GroupEntityPtr>(item), position);
    };
    m_grid->onCreateBook = [self] {
        if (self) self->showCreateBookDialog();
    };
    // Built once and kept hidden; rebuild() shows it after a failed load. It has no stretch factor
    // while the grid has 1, so the grid gets the remaining height and grows back when the row is
    // hidden.
    m_unread = new QWidget;
    m_unread->setObjectName(QStringLiteral("bookshelfUnread"));
    auto *unreadRow = new QHBoxLayout(m_unread);
    unreadRow->setContentsMargins(40, 8, 40, 8);
    unreadRow->setSpacing(12);
    auto *unreadText = new QLabel(QString::fromUtf8(BookshelfLogic::kShelfUnread));
    unreadText->setObjectName(QStringLiteral("bookshelfUnreadText"));
    const QFont unreadFont = ThemeUtil::uiFont(14);
    unreadText->setFont(unreadFont);
    unreadRow->addWidget(unreadText);
    const QString reloadText = QString::fromUtf8(BookshelfLogic::kReloadShelf);
    // The colours are looked up on each paint, so a theme change shows with the next repaint. The
    // text is captured by value because the closure outlives the constructor.
    m_reload = new BookshelfClickable(
        [reloadText](QPainter &p, const QRect &rect, bool hovered) {
            // Underlined as the desk's other links are, so it reads as something to press.
            QFont font = ThemeUtil::uiFont(14, QFont::Medium);
            font.setUnderline(true);
            p.setFont(font);
            p.setPen(hovered ? ThemeUtil::subtitleColor() : ThemeUtil::titleColor());
            p.drawText(rect, Qt::AlignCenter, reloadText);
        },
        [self] {
            if (self) self->m_logic->reload();
        });
    m_reload->setObjectName(QStringLiteral("bookshelfReload"));
    // The width is the text's advance at size 14 plus 16 pixels: an advance of 60 gives a control
    // 76 wide. The painter sets its own font, so a new size has to be changed in both places.
    m_reload->setFixedSize(QFontMetrics(unreadFont).horizontalAdvance(reloadText) + 16, 24);
    m_reload->setCursor(Qt::PointingHandCursor);
    unreadRow->addWidget(m_reload);
    unreadRow->addStretch(1);
    m_unread->hide();
    column->addWidget(m_unread);
    column->addWidget(m_grid, 1);

    // Start-up in order: visibility, account and preference events, identity repairs,
    // the first load.
    const std::weak_ptr<BookshelfLogic> visibilityLogic = m_logic;
    // Holds the logic weakly, so that this listener does not keep it alive after the page has let
    // go of it.
    new ContentVisibilityRefresh(this, [visibilityLogic] {
        if (const auto logic = visibilityLogic.lock()) logic->reload();
    }, false);
    // The reload is requested before the sync starts, so the signed-in account's shelf does not
    // have to wait for the sync to end.
    m_subscriptions.push_back(eventBus.on<LoginSuccessEvent>([self](const LoginSuccessEvent &) {
        if (!self) return;
        self->m_logic->reload();
        self->m_options.environment->startLoginSync();
    }));
    m_subscriptions.push_back(eventBus.on<LogoutSuccessEvent>([self](const LogoutSuccessEvent &) {
        if (self) self->m_logic->reload();
    }));
    // Any other change of the database under the desk (a merge that reopened it) is read
    // anew: a load it cut short showed nothing.
    m_subscriptions.push_back(eventBus.on<AccountSessionChangedEvent>([self](const AccountSessionChangedEvent &) {
        if (self) self->m_logic->reload();
    }));
    // Only the new-book card depends on this preference, and rebuild() reads it afresh, so the
    // items already loaded are enough and no reload is needed.
    m_subscriptions.push_back(eventBus.on<BookshelfCreateEntryChangedEvent>([self](const BookshelfCreateEntryChangedEvent &) {
        if (self) self->rebuild();
    }));
    const std::weak_ptr<BookshelfLogic> weakLogic = m_logic;
    // The page's address serves as the key; the destructor must unregister with the same one.
    // Registering before the first load means a repair arriving during that load still reaches the
    // logic.
    m_options.environment->registerIdentityRepair(this, [weakLogic](const SyncIdentityRepairResult &result) {
        if (auto logic = weakLogic.lock()) logic->applyIdentityRepair(result);
    });
    // Called directly because setActive() returns early when the value is unchanged, and m_active
    // already holds the initial one.
    showSyncControls(m_active);
    m_logic->reload();
}

// The logic is shared, through logic() for example, and may outlive the page, so it is closed
// explicitly instead of relying on its destructor. The event subscriptions and the repair entry
// keyed by this page go as well.
BookshelfPage::~BookshelfPage()
{
    m_logic->close();
    m_subscriptions.clear();
    m_options.environment->unregisterIdentityRepair(this);
}

// Runs on each change the logic reports. The label is found by the object name given in the
// constructor and used unchecked, so the two names must stay equal. Its colour is set again each
// time the row is shown, which picks up the current theme. The grid gets the logic's items after a
// failed load too.
void BookshelfPage::rebuild()
{
    m_unread->setVisible(m_logic->loadFailed());
    if (m_logic->loadFailed())
        m_unread->findChild<QLabel *>(QStringLiteral("bookshelfUnreadText"))->setStyleSheet(
            QStringLiteral("color: %1;").arg(ThemeUtil::mutedTextColor().name()));
    m_grid->setItems(m_logic->shelfItems(), BookshelfSettingUtil::showCreateBookEntry());
}

void BookshelfPage::setActive(bool active)
{
    if (m_active == active) return;
    m_active = active;
    showSyncControls(active);
}

// Creates or destroys the controls instead of hiding them, so the sync widgets exist only while
// the workspace is active. Repeated calls are harmless: a second show returns early and a second
// hide deletes null.
void BookshelfPage::showSyncControls(bool shown)
{
    if (!shown) {
        // The QPointer clears itself on delete, which is what lets the next show build a new set.
        delete m_syncControls;
        return;
    }
    if (m_syncControls) return;
    auto *controls = new QWidget;
    controls->setObjectName(QStringLiteral("bookshelfSyncControls"));
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new DirtyTipWidget);
    QPointer<BookshelfPage> self(this);
    SyncHandleWidget::Params params;
    params.style = SyncHandleWidget::kDesktopStyle;
    params.openFailureOnTap = true;
    // This callback goes away with the widget, so an inactive desk does not reload through it.
    params.onSyncEvent = [self](const SyncStateUpdateEvent &event) {
        if (self && event.status == SyncStatus::finished) self->m_logic->reload();
    };
    row->addWidget(new SyncHandleWidget(params));
    // Inserts before the last entry, the more button. With tabs, stretch and button the count is
    // 3, so the controls go in at index 2: tabs, stretch, controls, button.
    m_topBar->insertWidget(m_topBar->count() - 1, controls);
    m_syncControls = controls;
}

// Starts a task that nobody awaits. The page keeps no handle to it and cannot cancel it; the
// label, such as BookshelfPage.openBook, identifies where it came from.
void BookshelfPage::run(QCoro::Task<> task, const QString &where)
{
    core::spawnDetached(std::move(task), QStringLiteral("BookshelfPage.") + where);
}

void BookshelfPage::toast(const QString &message)
{
    run(HUDUtil::showToast(message), QStringLiteral("toast"));
}

void BookshelfPage::tapItem(const ShelfItem &item)
{
    if (const auto *book = std::get_if<BookEntityPtr>(&item)) {
        run(m_logic->openBook((*book)->id.value()), QStringLiteral("openBook"));
    } else {
        run(m_logic->openNested(QStringLiteral("/bookGroup"), std::get<GroupEntityPtr>(item)->id.value()),
            QStringLiteral("openGroup"));
    }
}

QList<CustomPopoverMenuItem> BookshelfPage::bookMenuItems(const BookEntityPtr &book)
{
    return m_actions.bookMenuItems(book);
}

// The entries capture the group they were opened for, so a reload that changes the grid meanwhile
// does not redirect them to another item.
QList<CustomPopoverMenuItem> BookshelfPage::groupMenuItems(const GroupEntityPtr &group)
{
    QPointer<BookshelfPage> self(this);
    QList<CustomPopoverMenuItem> items;
    items << CustomPopoverMenuItem{.title = QStringLiteral("修改分组"), .onTap = [self, group] {
                                       if (self) self->showRenameGroupDialog(group);
                                   }};
    items << ContentVisibilityMenus::target(group->visibilityHidden, group->id.value(), group->visibilitySyncError,
                                            QString::fromLatin1(ContentVisibilityQuery::kBookGroup));
    items << CustomPopoverMenuItem{.title = QStringLiteral("解散分组"), .color = ThemeUtil::errorColor(),
                                   .onTap = [self, group] {
                                       if (self) self->showDissolveGroupDialog(group);
                                   }};
    return items;
}

QList<CustomPopoverMenuItem> BookshelfPage::moreMenuItems()
{
    QPointer<BookshelfPage> self(this);
    QList<CustomPopoverMenuItem> items;
    items << CustomPopoverMenuItem{.title = QStringLiteral("新建书籍"), .icon = QStringLiteral("assets/svgs/add_circle_stroke.svg"),
                                   .onTap = [self] {
                                       if (self) self->showCreateBookDialog();
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("新建分组"), .icon = QStringLiteral("assets/svgs/group_add.svg"),
                                   .onTap = [self] {
                                       if (self) self->showCreateGroupDialog();
                                   }};
    items << m_actions.displayItems();
    items << CustomPopoverMenuItem{.title = QStringLiteral("全局搜索"), .icon = QStringLiteral("assets/svgs/full_search.svg"),
                                   .onTap = [self] {
                                       if (!self) return;
                                       // Tested on the tap and not when the menu is built, because
                                       // the workspace can be switched while the menu is open.
                                       if (!self->m_active) return;
                                       self->run(self->m_logic->openGlobalSearch(), QStringLiteral("search"));
                                   }};
    // Makes one tap handler per route, each with its own copy of the route string. The empty
    // argument names no group, whereas tapItem() passes the group's id.
    const auto nested = [self](const QString &route) {
        return [self, route] {
            if (self) self->run(self->m_logic->openNested(route, QString()), QStringLiteral("nested"));
        };
    };
    items << CustomPopoverMenuItem{.title = QStringLiteral("作品排序"), .icon = QStringLiteral("assets/svgs/article_sort.svg"),
                                   .onTap = nested(QStringLiteral("/bookSort"))};
    items << CustomPopoverMenuItem{.title = QStringLiteral("批量操作"), .icon = QStringLiteral("assets/svgs/batch.svg"),
                                   .onTap = nested(QStringLiteral("/bookBatchEdit"))};
    items << m_actions.importItem();
    items << CustomPopoverMenuItem{.title = QStringLiteral("书籍回收"), .color = ThemeUtil::errorColor(),
                                   .icon = QStringLiteral("assets/svgs/trash_stroke.svg"),
                                   .onTap = nested(QStringLiteral("/bookTrash"))};
    return items;
}

void BookshelfPage::showBookMenu(const BookEntityPtr &book, QPoint windowPosition)
{
    m_actions.showBookMenu(book, windowPosition);
}

void BookshelfPage::showGroupMenu(const GroupEntityPtr &group, QPoint windowPosition)
{
    CustomPopoverMenu menu;
    menu.items = groupMenuItems(group);
    menu.anchorElement = this;
    // Ignores the anchor's position and size and returns the click point, so a click at (300, 200)
    // puts the menu at (300, 200).
    menu.targetOffset = [windowPosition](QPoint, QSize) { return windowPosition; };
    menu.show();
}

void BookshelfPage::showMoreMenu()
{
    CustomPopoverMenu menu;
    menu.items = moreMenuItems();
    menu.anchorContext = m_more;
    menu.autoWidth = true;
    menu.show();
}

void BookshelfPage::showCreateBookDialog()
{
    openBookDialog(std::nullopt);
}

void BookshelfPage::showEditBookDialog(const BookEntityPtr &book)
{
    // Dereferencing copies the record into the optional, so the dialog gets a snapshot apart from
    // the grid's item. The book must not be null; a new book is expressed by nullopt instead.
    openBookDialog(*book);
}

void BookshelfPage::openBookDialog(std::optional<BookEntity> book)
{
    // A new book goes to the top level (the empty group id); either way the grid reloads
    // after the save.
    m_actions.showBookDialog(std::move(book));
}

void BookshelfPage::showCreateGroupDialog()
{
    QPointer<BookshelfPage> self(this);
    SingleFieldDialog dialog;
    dialog.title = QStringLiteral("新建分组");
    dialog.hintText = QStringLiteral("请输入分组名称");
    dialog.confirmText = QStringLiteral("新建分组");
    // The same limit as in the rename dialog, so a name accepted here also fits there.
    dialog.maxLength = 40;
    dialog.storageKey = QStringLiteral("tb_book.name");
    dialog.onConfirm = [self](const QString &name) {
        if (self) self->run(self->m_logic->createGroup(name), QStringLiteral("createGroup"));
    };
    dialog.show();
}

void BookshelfPage::showMoveGroupDialog(const BookEntityPtr &book)
{
    m_actions.showMoveGroupDialog(book);
}

void BookshelfPage::showDeleteBookDialog(const BookEntityPtr &book)
{
    m_actions.showDeleteBookDialog(book);
}

void BookshelfPage::showRenameGroupDialog(const GroupEntityPtr &group)
{
    QPointer<BookshelfPage> self(this);
    // The id is copied before the dialog opens, so confirming needs neither the group object nor
    // its place in the grid.
    const QString groupId = group->id.value();
    SingleFieldDialog dialog;
    dialog.title = QStringLiteral("修改分组名称");
    dialog.initialText = group->name.value();
    dialog.hintText = QStringLiteral("请输入新的分组名称");
    dialog.maxLength = 40;
    dialog.storageKey = QStringLiteral("tb_book.name");
    dialog.onConfirm = [self, groupId](const QString &name) {
        if (self) self->run(self->m_logic->renameGroup(groupId, name), QStringLiteral("renameGroup"));
    };
    dialog.show();
}

void BookshelfPage::showDissolveGroupDialog(const GroupEntityPtr &group)
{
    QPointer<BookshelfPage> self(this);
    // A full copy, since dissolveGroup() takes the record and not just an id. It is the group as
    // it was when the dialog opened, the same state that selects the text below: a hidden group
    // gets the longer warning that books hidden only through it will reappear.
    const GroupEntity record = *group;
    CustomAlertDialog alert;
    alert.title = QStringLiteral("解散分组");
    alert.content = group->visibilityHidden
        ? QStringLiteral("解散后，组内书籍将回到码字台，仅随分组隐藏的书籍会重新显示，单独隐藏的书籍保持隐藏。是否继续？")
        : QStringLiteral("解散分组，组内书籍会默认回到码字台，是否确认解散？");
    alert.onConfirm = [self, record] {
        if (self) core::spawnDetached(self->m_logic->dissolveGroup(record), QStringLiteral("BookshelfPage.dissolveGroup"));
    };
    alert.show();
}
