/*
 * Builds the settings window: a tab column beside a stack of pages, plus the page base class and
 * the general tab's rows and menus. Choosing a tab goes through one select method, which switches
 * the stack and repaints the column; the page's show event then builds its rows if a build is
 * pending. Rows are made from stored values rather than edited in place: a click starts a task
 * that writes a store, and when it ends the page throws its rows away and builds new ones. Menus,
 * dialogs and tasks can finish after the window closes, so their callbacks hold guarded pointers
 * to the page.
 */
#include "pages/settings/settings_dialog.h"

#include "data/account/account.h"
#include "data/sync/sync_util.h"
#include "pages/bookshelf/logics/bookshelf_setting_util.h"
#include "pages/settings/app_lock_dialogs.h"
#include "pages/settings/settings_widgets.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/settings_list_item_widget.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QColor kSettingsMask(0, 0, 0, 64); // black at 25 %

// The texts are string literals, so entries own nothing; the tab item decodes the label as UTF-8
// and the icon path as Latin-1.
struct SettingsTabEntry {
    const char *label;
    const char *icon;
};

// An entry's position is its tab index and has to match the order in which the dialog view fills
// m_pages. The loop that makes the tab items runs to a fixed 4, so a new tab needs an entry here,
// a page there and a higher bound.
const SettingsTabEntry kSettingsTabs[] = {
    {"通用设置", "assets/svgs/more.svg"},
    {"数据备份", "assets/svgs/bak.svg"},
    {"设置热键", "assets/svgs/keyboard.svg"},
    {"关于我们", "assets/svgs/edit.svg"},
};

// One entry of the tab column: icon and label, highlighted when selected or under the pointer.
class SettingsTabItem final : public QWidget {
public:
    // The item keeps no selection state: it asks `selected` at every paint, so whoever changes the
    // selection must also call update() on the items.
    SettingsTabItem(const SettingsTabEntry &entry, std::function<bool()> selected, std::function<void()> onClick)
        : m_label(QString::fromUtf8(entry.label)), m_icon(QString::fromLatin1(entry.icon)), m_selected(std::move(selected)),
          m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("settingsTab"));
        // The label is painted, not held by a child widget, so assistive tools get the text from
        // here.
        setAccessibleName(m_label);
        setFixedHeight(40);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

    QString label() const { return m_label; }

protected:
    // Paints within the fixed height of 40. In a column 120 wide the highlight spans x 8 to 112
    // and y 2 to 38, the icon sits at x 18, y (40 - 16) / 2 = 12, and the label starts at x 42
    // with 78 pixels left.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = m_selected();
        if (selected || m_hovering) {
            p.setPen(Qt::NoPen);
            p.setBrush(ThemeUtil::pageBgColor());
            p.drawRoundedRect(QRectF(rect()).adjusted(8, 2, -8, -2), 6, 6);
        }
        const QColor color = selected ? ThemeUtil::titleColor() : ThemeUtil::subtitleColor();
        SvgAssetWidget::paint(p, QRectF(18, (height() - 16) / 2.0, 16, 16), m_icon, 16, color);
        p.setFont(ThemeUtil::uiFont(14, selected ? QFont::Medium : QFont::Normal));
        p.setPen(color);
        p.drawText(QRect(42, 0, width() - 42, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }
    void enterEvent(QEnterEvent *) override
    {
        m_hovering = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hovering = false;
        update();
    }
    // Acts on release and only inside the item, so pressing and then dragging off cancels the
    // click.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onClick();
    }

private:
    QString m_label;
    QString m_icon;
    std::function<bool()> m_selected;
    std::function<void()> m_onClick;
    bool m_hovering = false;
};

// The height limit applies only when it is positive; zero or less falls back to the maximum. A
// limit of 500.5 gives 500, a limit of 800 gives 620.
int settingsDialogHeight()
{
    const double limit = PcScreenUtil::instance().dialogMaxHeight();
    return limit > 0 ? qMin(SettingsDialog::kMaxHeight, int(limit)) : SettingsDialog::kMaxHeight;
}

} // namespace

// ---- the dialog --------------------------------------------------------------------------

DialogHandle SettingsDialog::show()
{
    // The tag keeps the window single: a second call while it is showing returns the existing
    // handle and builds no new view.
    const QString tag = QString::fromLatin1(kTag);
    if (DialogLayer::isShowing(tag)) return DialogLayer::find(tag);
    return DialogLayer::show({.builder = [](const DialogHandle &handle) -> QWidget * { return new SettingsDialogView(handle); },
                              .alignment = Qt::AlignCenter,
                              .maskColor = kSettingsMask,
                              .tag = tag,
                              .clickMaskDismiss = false,
                              .backDismiss = false});
}

// The outer layout is inset by the shadow margin on each side, the same margin that sizeHint()
// adds back, so the card keeps its nominal size.
SettingsDialogView::SettingsDialogView(DialogHandle handle, QWidget *parent)
    : DialogCard(SettingsDialog::kMaxWidth, parent), m_handle(std::move(handle))
{
    setObjectName(QStringLiteral("settingsDialog"));
    const int margin = shadowMargin();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(0);

    auto *tabs = new QWidget;
    tabs->setFixedWidth(SettingsDialog::kTabColumnWidth);
    auto *tabColumn = new QVBoxLayout(tabs);
    tabColumn->setContentsMargins(0, 20, 0, 20);
    tabColumn->setSpacing(4);
    for (int i = 0; i < 4; ++i) {
        // `i` is captured by value because the callbacks run long after the loop; m_selected is
        // read through `this` at each paint, so the highlight follows it.
        auto *item = new SettingsTabItem(kSettingsTabs[i], [this, i] { return m_selected == i; }, [this, i] { select(i); });
        m_tabItems << item;
        tabColumn->addWidget(item);
    }
    tabColumn->addStretch(1);
    row->addWidget(tabs);
    QWidget *divider = settings_ui::separator();
    // One pixel wide with the height bounds opened, so the separator stretches as a vertical line
    // along the whole row.
    divider->setFixedWidth(1);
    divider->setMinimumHeight(0);
    divider->setMaximumHeight(QWIDGETSIZE_MAX);
    row->addWidget(divider);

    auto *right = new QWidget;
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    m_close = new DialogCloseButton(40, [this] { m_handle.close(); }, kRadius);
    closeRow->addWidget(m_close);
    rightColumn->addLayout(closeRow);

    // Every page is made now: the hot key page starts listening for keys and the backup
    // page reads its folder at opening, whichever tab shows. Each page builds its rows
    // when it first shows, so opening costs only the first tab's.
    m_stack = new QStackedWidget;
    // Same order as kSettingsTabs: select() uses one index for both the tab and the page.
    m_pages << new SettingsGeneralMePage << new SettingsTabBakPage << new SettingsTabHotKeyPage
            << new SettingsTabAboutMePage;
    for (QWidget *page : m_pages) m_stack->addWidget(page);
    rightColumn->addWidget(m_stack, 1);
    row->addWidget(right, 1);
    // Has to come after the pages are added: with m_pages empty, select() would return at its
    // range check.
    select(0);
}

QSize SettingsDialogView::sizeHint() const
{
    // The height is worked out at each call, so it follows the current screen limit. With a shadow
    // margin of 20 and no limit, the hint is 740 by 660.
    return {SettingsDialog::kMaxWidth + 2 * shadowMargin(), settingsDialogHeight() + 2 * shadowMargin()};
}

// An index out of range leaves the current tab as it is.
void SettingsDialogView::select(int index)
{
    if (index < 0 || index >= m_pages.size()) return;
    m_selected = index;
    m_stack->setCurrentIndex(index);
    // Every item repaints, since the one losing the highlight changes as well as the one gaining
    // it.
    for (QWidget *item : m_tabItems) item->update();
}

// ---- a tab page --------------------------------------------------------------------------

SettingsTabPage::SettingsTabPage(const QString &heading, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 20, 20);
    column->setSpacing(10);
    column->addWidget(settings_ui::heading(heading));
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Rows take the viewport's width, so with the horizontal bar off they scroll vertically only.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
}

void SettingsTabPage::rebuild()
{
    // A page out of sight builds when it shows: its rows read the stores as they are then.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    // The old rows may be running the click that asked for this: they go later.
    if (QWidget *old = m_scroll->takeWidget()) {
        // takeWidget() gave up ownership, so the deletion is up to this method. Had the old rows
        // stayed in place, setWidget() below would delete them at once, under a click handler that
        // may still be running.
        old->hide();
        old->deleteLater();
    }
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("settingsRows"));
    auto *column = new QVBoxLayout(m_rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Rows go in before setWidget(), which expects a widget that already has its layout. The
    // stretch after them keeps a short list at the top.
    buildRows(column);
    column->addStretch(1);
    m_scroll->setWidget(m_rows);
    m_rows->setAutoFillBackground(false); // after setWidget, which turns it on: the card shows through
}

void SettingsTabPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page already counts as visible here, so rebuild() takes its building branch. Without a
    // pending request the existing rows stay, so coming back to a tab does not read the stores
    // again.
    if (m_stale) rebuild();
}

// The rebuild also follows a failed task, which brings the rows back to what is really stored. The
// guard covers a page destroyed while the task runs: the task goes on and only the rebuild is
// skipped.
void SettingsTabPage::runThenRebuild(QCoro::Task<> &&task, const QString &where)
{
    QPointer<SettingsTabPage> guard(this);
    core::spawnDetached(SettingsLogic::runThen(std::move(task),
                                               [guard] {
                                                   if (guard) guard->rebuild();
                                               }),
                        where);
}

// ---- general tab -------------------------------------------------------------------------

SettingsGeneralMePage::SettingsGeneralMePage(QWidget *parent) : SettingsTabPage(QStringLiteral("通用设置"), parent)
{
    setObjectName(QStringLiteral("settingsGeneralPage"));
    // The page is not visible yet, so this only marks it stale, and the first show does the
    // building. Without the call the page would open empty. It belongs in the derived constructor,
    // as buildRows() is pure virtual in the base.
    rebuild();
}

void SettingsGeneralMePage::buildRows(QVBoxLayout *column)
{
    // The login state as it is now; the tab does not follow later logins.
    const bool loggedIn = Account::instance().isLogin();
    // Old rows are still alive at this point because their deletion is deferred, so the guarded
    // pointers would not be null yet. Clearing them keeps the accessors from returning a replaced
    // chip when the user is no longer logged in.
    m_lockChip = nullptr;
    m_autoSync = nullptr;
    if (loggedIn) {
        const bool locked = AppLockUtil::isEnabled();
        auto *chip = new settings_ui::Chip([this] { openLockMenu(); });
        chip->setObjectName(QStringLiteral("appLockChip"));
        chip->setAccessibleName(AppLockUtil::statusText());
        chip->row()->addWidget(settings_ui::checkIcon(locked));
        auto *status = SettingsListItemWidget::themedLabel(AppLockUtil::statusText(), 14, &ThemeUtil::titleColor);
        status->setObjectName(QStringLiteral("appLockStatus"));
        chip->row()->addWidget(status);
        auto *arrow = new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/arrow_down.svg"), .width = 12,
                                          .color = ThemeUtil::subtitleColor()});
        arrow->setFixedSize(12, 12);
        chip->row()->addWidget(arrow);
        m_lockChip = chip;
        column->addWidget(new SettingsListItemWidget({.title = QStringLiteral("应用加锁"), .content = chip, .height = 54, .titleWidth = 100}));
    }

    const bool shown = BookshelfSettingUtil::showCreateBookEntry();
    // The click passes on the value this chip displays, and the task stores its opposite. The
    // rebuild afterwards makes a new chip that captures the new value.
    m_createEntryChip = settings_ui::checkChip(shown, QStringLiteral("显示新建书籍卡片"), [this, shown] {
        runThenRebuild(SettingsLogic::toggleCreateBookEntry(shown), QStringLiteral("Settings.createBookEntry"));
    });
    m_createEntryChip->setObjectName(QStringLiteral("createEntryChip"));
    column->addWidget(new SettingsListItemWidget(
        {.title = QStringLiteral("码字台加号"), .content = m_createEntryChip, .height = 54, .titleWidth = 100}));

    if (loggedIn) {
        // A position of -1 selects the fallback text: a stored 7, if it is not among the choices,
        // shows as "7分钟".
        const int position = SettingsLogic::autoSyncPosition(SyncUtil::instance().autoSyncDuration());
        // An interval that is none of the choices (edited by hand or by another release)
        // still shows what it is.
        const QString current = position >= 0
                                    ? SettingsLogic::autoSyncLabels()[position]
                                    : QStringLiteral("%1分钟").arg(SyncUtil::instance().autoSyncDuration());
        m_autoSync = settings_ui::selector(current, 150, [this] { openAutoSyncMenu(); });
        m_autoSync->setObjectName(QStringLiteral("autoSyncSelector"));
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(m_autoSync);
        row->addWidget(SettingsListItemWidget::themedLabel(QStringLiteral("自动同步云端数据的间隔"), 12,
                                                           &ThemeUtil::subtitleColor));
        column->addWidget(new SettingsListItemWidget(
            {.title = QStringLiteral("自动云端同步"), .content = content, .height = 54, .titleWidth = 100}));
    }
}

// The order is a contract with lockMenuHighlight() and chooseLockItem(), which use the bare
// indices 0, 1 and 2. The item for switching the lock off comes last, so its absence shifts no
// other index.
QStringList SettingsGeneralMePage::lockMenuItems() const
{
    QStringList items{QStringLiteral("手势密码"), QStringLiteral("6位数字密码")};
    if (AppLockUtil::isEnabled()) items << QStringLiteral("关闭应用锁");
    return items;
}

int SettingsGeneralMePage::lockMenuHighlight() const
{
    switch (AppLockUtil::type()) {
    case AppLockType::gesture: return 0;
    case AppLockType::digit: return 1;
    case AppLockType::none: break;
    }
    return -1;
}

void SettingsGeneralMePage::openLockMenu()
{
    const int highlight = lockMenuHighlight();
    QPointer<SettingsGeneralMePage> guard(this);
    // The highlight of -1 becomes an empty optional, so no item is marked when no lock is set.
    DropdownDialog{.tag = QStringLiteral("settings-app-lock-menu"),
                   .anchorContext = m_lockChip.data(),
                   .selectedIndex = highlight >= 0 ? std::optional<int>(highlight) : std::nullopt,
                   .itemHeight = 40,
                   .width = 140,
                   .maxVisibleCount = 6,
                   .items = lockMenuItems(),
                   .onSelected = [guard](int index) {
                       if (guard) guard->chooseLockItem(index);
                   }}
        .show();
}

void SettingsGeneralMePage::chooseLockItem(int index)
{
    // Shared by the follow-up dialogs, which may outlast the page; a refresh that comes too late
    // does nothing.
    QPointer<SettingsGeneralMePage> guard(this);
    auto refresh = [guard] {
        if (guard) guard->rebuild();
    };
    if (index == 0) {
        GesturePasswordDialog dialog;
        dialog.onPasswordSet = refresh;
        dialog.show();
    } else if (index == 1) {
        DigitPasswordDialog dialog;
        dialog.onPasswordSet = refresh;
        dialog.show();
    } else if (index == 2) {
        CustomAlertDialog{.title = QStringLiteral("关闭应用锁"),
                          .content = QStringLiteral("确定关闭应用锁吗？"),
                          .cancelText = QStringLiteral("取消"),
                          .confirmText = QStringLiteral("关闭"),
                          .onConfirm =
                              [guard] {
                                  // Once confirmed, the lock is cleared even if the page has gone;
                                  // only the rebuild is dropped then.
                                  if (guard) guard->runThenRebuild(AppLockUtil::clear(), QStringLiteral("Settings.clearAppLock"));
                                  else core::spawnDetached(AppLockUtil::clear(), QStringLiteral("Settings.clearAppLock"));
                              },
                          .clickMaskDismiss = false}
            .show();
    }
}

void SettingsGeneralMePage::openAutoSyncMenu()
{
    // Read again when the menu opens, so the marked item reflects the stored interval, not the
    // text the row was built with.
    const int position = SettingsLogic::autoSyncPosition(SyncUtil::instance().autoSyncDuration());
    QPointer<SettingsGeneralMePage> guard(this);
    DropdownDialog{.tag = QStringLiteral("settings-auto-sync-menu"),
                   .anchorContext = m_autoSync.data(),
                   .selectedIndex = position >= 0 ? std::optional<int>(position) : std::nullopt,
                   .itemHeight = 40,
                   .width = 150,
                   .maxVisibleCount = 6,
                   .items = SettingsLogic::autoSyncLabels(),
                   .onSelected = [guard](int index) {
                       // The index comes from the labels, so autoSyncLabels() and
                       // autoSyncMinutes() must stay in step. value() yields 0 for an index past
                       // the end, and 0 means that periodic sync stops.
                       const qint64 minutes = SettingsLogic::autoSyncMinutes().value(index);
                       // Unlike clearing the lock, a choice made after the page has gone is
                       // dropped and nothing is stored.
                       if (guard) guard->runThenRebuild(SettingsLogic::setAutoSyncDuration(minutes), QStringLiteral("Settings.autoSync"));
                   }}
        .show();
}
