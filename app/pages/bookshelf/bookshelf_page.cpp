#include "pages/bookshelf/bookshelf_page.h"

#include "core/async.h"
#include "data/local/content_visibility_preferences.h"
#include "event/app_events.h"
#include "pages/bookshelf/edit_book_dialog.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/logics/bookshelf_setting_util.h"
#include "pages/bookshelf/widgets/bookshelf_clickable.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"
#include "pages/bookshelf/widgets/workspace_titles.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/dialog/single_selection_dialog.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"
#include "widget/sync/dirty_tip_widget.h"
#include "widget/sync/sync_handle_widget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QString kBookshelfUnavailable = QStringLiteral("该功能暂不可用");

BookshelfClickable *bookshelfMoreButton(std::function<void()> onTap)
{
    const QFont font = ThemeUtil::uiFont(14);
    auto *button = new BookshelfClickable(
        [font](QPainter &p, const QRect &rect, bool hovered) {
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(ThemeUtil::pageBgColor());
                p.drawRoundedRect(rect, 6, 6);
            }
            SvgAssetWidget::paint(p, QRectF(10, (rect.height() - 18) / 2.0, 18, 18), QStringLiteral("assets/svgs/more.svg"),
                                  18, ThemeUtil::titleColor());
            p.setFont(font);
            p.setPen(ThemeUtil::titleColor());
            p.drawText(QRect(32, 0, rect.width() - 36, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       QStringLiteral("更多操作"));
        },
        std::move(onTap));
    button->setObjectName(QStringLiteral("bookshelfMoreButton"));
    button->setAccessibleName(QStringLiteral("更多操作"));
    button->setFixedSize(QFontMetrics(font).horizontalAdvance(QStringLiteral("更多操作")) + 46, 36);
    return button;
}

} // namespace

BookshelfPage::BookshelfPage(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_active(m_options.isActive)
{
    setObjectName(QStringLiteral("BookshelfPage"));
    if (!m_options.environment) m_options.environment = BookshelfEnvironment::current();
    m_logic = BookshelfLogic::create(m_options.environment);
    m_logic->pushNested = m_options.pushNested;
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
        if (const auto *book = std::get_if<BookEntityPtr>(&item)) self->showBookMenu(*book, position);
        else self->showGroupMenu(std::get<GroupEntityPtr>(item), position);
    };
    m_grid->onCreateBook = [self] {
        if (self) self->showCreateBookDialog();
    };
    column->addWidget(m_grid, 1);

    // Start-up in order: visibility, account and preference events, identity repairs,
    // the first load.
    m_subscriptions.push_back(eventBus.on<ContentVisibilityChangedEvent>([self](const ContentVisibilityChangedEvent &e) {
        if (self && e.displayChanged) self->m_logic->reload();
    }));
    m_subscriptions.push_back(eventBus.on<LoginSuccessEvent>([self](const LoginSuccessEvent &) {
        if (!self) return;
        self->m_logic->reload();
        self->m_options.environment->startLoginSync();
    }));
    m_subscriptions.push_back(eventBus.on<LogoutSuccessEvent>([self](const LogoutSuccessEvent &) {
        if (self) self->m_logic->reload();
    }));
    m_subscriptions.push_back(eventBus.on<BookshelfCreateEntryChangedEvent>([self](const BookshelfCreateEntryChangedEvent &) {
        if (self) self->rebuild();
    }));
    const std::weak_ptr<BookshelfLogic> weakLogic = m_logic;
    m_options.environment->registerIdentityRepair(this, [weakLogic](const SyncIdentityRepairResult &result) {
        if (auto logic = weakLogic.lock()) logic->applyIdentityRepair(result);
    });
    showSyncControls(m_active);
    m_logic->reload();
}

BookshelfPage::~BookshelfPage()
{
    m_logic->close();
    m_subscriptions.clear();
    m_options.environment->unregisterIdentityRepair(this);
}

void BookshelfPage::rebuild()
{
    m_grid->setItems(m_logic->shelfItems(), BookshelfSettingUtil::showCreateBookEntry());
}

void BookshelfPage::setActive(bool active)
{
    if (m_active == active) return;
    m_active = active;
    showSyncControls(active);
}

void BookshelfPage::showSyncControls(bool shown)
{
    if (!shown) {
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
    params.onSyncEvent = [self](const SyncStateUpdateEvent &event) {
        if (self && event.status == SyncStatus::finished) self->m_logic->reload();
    };
    row->addWidget(new SyncHandleWidget(params));
    m_topBar->insertWidget(m_topBar->count() - 1, controls);
    m_syncControls = controls;
}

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
    QPointer<BookshelfPage> self(this);
    QList<CustomPopoverMenuItem> items;
    items << CustomPopoverMenuItem{.title = QStringLiteral("修改信息"), .onTap = [self, book] {
                                       if (self) self->showEditBookDialog(book);
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("移动分组"), .onTap = [self, book] {
                                       if (self) self->showMoveGroupDialog(book);
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("导出书籍"), .onTap = [self, book] {
                                       if (!self) return;
                                       if (self->m_options.environment->canExportBooks())
                                           self->m_options.environment->exportBook(*book);
                                       else self->toast(kBookshelfUnavailable);
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("删除书籍"), .color = ThemeUtil::errorColor(),
                                   .onTap = [self, book] {
                                       if (self) self->showDeleteBookDialog(book);
                                   }};
    return items;
}

QList<CustomPopoverMenuItem> BookshelfPage::groupMenuItems(const GroupEntityPtr &group)
{
    QPointer<BookshelfPage> self(this);
    QList<CustomPopoverMenuItem> items;
    items << CustomPopoverMenuItem{.title = QStringLiteral("修改分组"), .onTap = [self, group] {
                                       if (self) self->showRenameGroupDialog(group);
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("解散分组"), .color = ThemeUtil::errorColor(),
                                   .onTap = [self, group] {
                                       if (self) self->showDissolveGroupDialog(group);
                                   }};
    return items;
}

QList<CustomPopoverMenuItem> BookshelfPage::moreMenuItems()
{
    QPointer<BookshelfPage> self(this);
    const bool showHidden = ContentVisibilityPreferences::showHidden();
    QList<CustomPopoverMenuItem> items;
    items << CustomPopoverMenuItem{.title = QStringLiteral("新建书籍"), .icon = QStringLiteral("assets/svgs/add_circle_stroke.svg"),
                                   .onTap = [self] {
                                       if (self) self->showCreateBookDialog();
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("新建分组"), .icon = QStringLiteral("assets/svgs/group_add.svg"),
                                   .onTap = [self] {
                                       if (self) self->showCreateGroupDialog();
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("显示隐藏"),
                                   .icon = showHidden ? QStringLiteral("assets/svgs/eye_open.svg")
                                                      : QStringLiteral("assets/svgs/eye_close.svg"),
                                   .onTap = [self, showHidden] {
                                       if (self) self->run(self->m_logic->setShowHidden(!showHidden), QStringLiteral("showHidden"));
                                   },
                                   .toggled = showHidden};
    items << CustomPopoverMenuItem{.title = QStringLiteral("全局搜索"), .icon = QStringLiteral("assets/svgs/full_search.svg"),
                                   .onTap = [self] {
                                       if (!self) return;
                                       if (!self->m_options.environment->canSearchBooks()) return self->toast(kBookshelfUnavailable);
                                       if (!self->m_active) return;
                                       self->run(self->m_logic->openGlobalSearch(), QStringLiteral("search"));
                                   }};
    const auto nested = [self](const QString &route) {
        return [self, route] {
            if (self) self->run(self->m_logic->openNested(route, QString()), QStringLiteral("nested"));
        };
    };
    items << CustomPopoverMenuItem{.title = QStringLiteral("作品排序"), .icon = QStringLiteral("assets/svgs/article_sort.svg"),
                                   .onTap = nested(QStringLiteral("/bookSort"))};
    items << CustomPopoverMenuItem{.title = QStringLiteral("批量操作"), .icon = QStringLiteral("assets/svgs/batch.svg"),
                                   .onTap = nested(QStringLiteral("/bookBatchEdit"))};
    items << CustomPopoverMenuItem{.title = QStringLiteral("导入书籍"), .icon = QStringLiteral("assets/svgs/article_import.svg"),
                                   .onTap = [self] {
                                       if (!self) return;
                                       if (!self->m_options.environment->canImportBooks()) return self->toast(kBookshelfUnavailable);
                                       self->run(self->m_logic->importBooks(), QStringLiteral("import"));
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("书籍回收"), .color = ThemeUtil::errorColor(),
                                   .icon = QStringLiteral("assets/svgs/trash_stroke.svg"),
                                   .onTap = nested(QStringLiteral("/bookTrash"))};
    return items;
}

void BookshelfPage::showBookMenu(const BookEntityPtr &book, QPoint windowPosition)
{
    CustomPopoverMenu menu;
    menu.items = bookMenuItems(book);
    menu.anchorElement = this;
    menu.targetOffset = [windowPosition](QPoint, QSize) { return windowPosition; };
    menu.show();
}

void BookshelfPage::showGroupMenu(const GroupEntityPtr &group, QPoint windowPosition)
{
    CustomPopoverMenu menu;
    menu.items = groupMenuItems(group);
    menu.anchorElement = this;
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
    openBookDialog(*book);
}

void BookshelfPage::openBookDialog(std::optional<BookEntity> book)
{
    // A new book goes to the top level (the empty group id); either way the grid reloads
    // after the save.
    QPointer<BookshelfPage> self(this);
    EditBookDialog dialog;
    dialog.book = std::move(book);
    dialog.environment = m_options.environment;
    dialog.onSaved = [self](const BookEntity &) {
        if (self) self->m_logic->reload();
    };
    dialog.show();
}

void BookshelfPage::showCreateGroupDialog()
{
    QPointer<BookshelfPage> self(this);
    SingleFieldDialog dialog;
    dialog.title = QStringLiteral("新建分组");
    dialog.hintText = QStringLiteral("请输入分组名称");
    dialog.confirmText = QStringLiteral("新建分组");
    dialog.maxLength = 40;
    dialog.storageKey = QStringLiteral("tb_book.name");
    dialog.onConfirm = [self](const QString &name) {
        if (self) self->run(self->m_logic->createGroup(name), QStringLiteral("createGroup"));
    };
    dialog.show();
}

void BookshelfPage::showMoveGroupDialog(const BookEntityPtr &book)
{
    // The group picker until the move dialog of its own exists: the desk, then the groups.
    QPointer<BookshelfPage> self(this);
    SingleSelectionDialog dialog;
    dialog.title = QStringLiteral("移动分组");
    dialog.items << QStringLiteral("码字台");
    QStringList ids{QString()};
    for (const GroupEntityPtr &group : m_logic->groupList()) {
        dialog.items << group->name.value();
        ids << group->id.value();
    }
    dialog.selectedIndex = std::max<int>(0, int(ids.indexOf(book->groupId)));
    const QString bookId = book->id.value();
    dialog.onSelected = [self, ids, bookId](int index) {
        if (!self || index < 0 || index >= ids.size()) return;
        self->run(self->m_logic->moveBookToGroup(bookId, ids[index]), QStringLiteral("moveBook"));
    };
    dialog.show();
}

void BookshelfPage::showDeleteBookDialog(const BookEntityPtr &book)
{
    QPointer<BookshelfPage> self(this);
    const QString bookId = book->id.value();
    CustomAlertDialog alert;
    alert.title = QStringLiteral("删除书籍");
    alert.content = QStringLiteral("是否确认删除书籍？在删除后，您仍然可以在恢复有效期内从回收站中恢复被删除的书籍。");
    alert.onConfirm = [self, bookId] {
        if (self) self->run(self->m_logic->deleteBook(bookId), QStringLiteral("deleteBook"));
    };
    alert.show();
}

void BookshelfPage::showRenameGroupDialog(const GroupEntityPtr &group)
{
    QPointer<BookshelfPage> self(this);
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
    const GroupEntity record = *group;
    CustomAlertDialog alert;
    alert.title = QStringLiteral("解散分组");
    alert.content = group->visibilityHidden
        ? QStringLiteral("解散后，组内书籍将回到码字台，仅随分组隐藏的书籍会重新显示，单独隐藏的书籍保持隐藏。是否继续？")
        : QStringLiteral("解散分组，组内书籍会默认回到码字台，是否确认解散？");
    alert.onConfirm = [self, record] {
        if (self) self->run(self->m_logic->dissolveGroup(record), QStringLiteral("dissolveGroup"));
    };
    alert.show();
}
