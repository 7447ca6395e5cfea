// The hot key, data backup and about tabs of the settings dialog.

#include "pages/settings/settings_dialog.h"

#include "data/account/account.h"
#include "data/local/bak_util.h"
#include "pages/settings/settings_widgets.h"
#include "utils/package_util.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/plain_text_label.h"
#include "widget/settings_list_item_widget.h"
#include "widget/upgrade/upgrade_util.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

// ---- hot key tab -------------------------------------------------------------------------

// Listens to every key that reaches the application's windows (from the dialog's opening
// to its closing) and to every click, and never swallows either.
class SettingsTabHotKeyPage::Capture final : public QObject {
public:
    // Installing on qApp makes the filter see the events of all objects in the GUI thread, not
    // just the page's own. As a child of the page it is deleted with the page, and Qt drops a
    // deleted object from the filter list, so m_page can't dangle here.
    explicit Capture(SettingsTabHotKeyPage *page) : QObject(page), m_page(page) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            // A key press reaches its window once before the widgets it propagates through.
            if (!watched->isWindowType()) break;
            auto *key = static_cast<QKeyEvent *>(event);
            // Auto-repeat is left out so that holding a combination down stores it once and
            // doesn't store and rebuild again for each repeat.
            if (!key->isAutoRepeat()) m_page->onKeyDown(key->key(), key->nativeVirtualKey(), key->modifiers());
            break;
        }
        case QEvent::MouseButtonPress:
            // The m_selected test keeps ordinary clicks cheap: without it, a press anywhere in the
            // application would rebuild the tab through deselect(). It also means that one press,
            // offered to several widgets in turn, can deselect only once.
            if (watched->isWidgetType() && m_page->m_selected && !m_page->isBox(static_cast<QWidget *>(watched)))
                m_page->deselect();
            break;
        default: break;
        }
        return false;
    }

private:
    SettingsTabHotKeyPage *m_page;
};

// The list is built on the first call and shared from then on, so the returned reference stays
// valid. Its order is the order of the rows in the tab.
const QList<SettingsTabHotKeyPage::Row> &SettingsTabHotKeyPage::shortcutRows()
{
    static const QList<Row> rows{
        {QStringLiteral("老板键"), HotKeyType::boos},
        {QStringLiteral("同步数据"), HotKeyType::sync},
        {QStringLiteral("本章查找替换"), HotKeyType::currentChapterFindReplace},
        {QStringLiteral("全书查找替换"), HotKeyType::fullBookFindReplace},
        {QStringLiteral("一键排版"), HotKeyType::format},
        {QStringLiteral("沉浸模式"), HotKeyType::immersiveMode},
    };
    return rows;
}

SettingsTabHotKeyPage::SettingsTabHotKeyPage(QWidget *parent) : SettingsTabPage(QStringLiteral("设置热键"), parent)
{
    setObjectName(QStringLiteral("settingsHotKeyPage"));
    m_capture = new Capture(this);
    rebuild();
}

// The call is unconditional because the page can go while a row is still selected. select() has
// then paused the hot keys, and no deselect() will follow to resume them.
SettingsTabHotKeyPage::~SettingsTabHotKeyPage()
{
    // The boss key works again once the dialog is gone.
    HotKeyUtil::instance().setPaused(false);
}

// Gives null for a type without a row, and also when the row's chip has already been destroyed,
// since the entries are QPointers. Callers must check the result.
settings_ui::Chip *SettingsTabHotKeyPage::box(HotKeyType type) const
{
    for (const auto &entry : m_boxes)
        if (entry.first == type) return entry.second;
    return nullptr;
}

bool SettingsTabHotKeyPage::isBox(QWidget *widget) const
{
    // A press usually lands on the label inside the chip, not on the chip itself, hence the
    // ancestor test. Entries whose chip is gone are skipped.
    for (const auto &entry : m_boxes)
        if (entry.second && (entry.second == widget || entry.second->isAncestorOf(widget))) return true;
    return false;
}

// Pausing comes first, so that a combination already in use can be pressed as input for the row
// without setting off its action. Selecting another row while one is selected just moves
// m_selected, and the pause stays on until deselect() or the destructor.
void SettingsTabHotKeyPage::select(HotKeyType type)
{
    HotKeyUtil::instance().setPaused(true);
    m_selected = type;
    rebuild();
}

// The counterpart of select(): every path that clears m_selected must also lift the pause, or the
// hot keys would stay dead while the dialog is open. The rebuild removes the accent border and the
// hint.
void SettingsTabHotKeyPage::deselect()
{
    HotKeyUtil::instance().setPaused(false);
    m_selected.reset();
    rebuild();
}

// Capture calls this for each first key press in any window, whether or not a row waits for input,
// so an empty selection is the usual case and returns at once.
void SettingsTabHotKeyPage::onKeyDown(int qtKey, quint32 keysym, Qt::KeyboardModifiers modifiers)
{
    if (!m_selected) return;
    const std::optional<HotKeyRecord> record = SettingsLogic::capturedHotKey(qtKey, keysym, modifiers);
    // Keys that don't make up a hot key give no record. The stored one is then left alone and the
    // row goes on waiting for the next press.
    if (!record) return;
    // The row stays selected: a further combination replaces this one.
    runThenRebuild(SettingsLogic::storeHotKey(*record, *m_selected), QStringLiteral("Settings.storeHotKey"));
}

void SettingsTabHotKeyPage::buildRows(QVBoxLayout *column)
{
    // The entries point at the chips of the previous build, so they are dropped before the new
    // ones are added. Otherwise box() would find the old chip of a type first.
    m_boxes.clear();
    for (const Row &row : shortcutRows()) {
        // Comparing an empty optional with a value gives false, so with nothing selected no row is
        // highlighted.
        const bool selected = m_selected == row.type;
        const HotKeyType type = row.type;
        auto *box = new settings_ui::Chip([this, type] { select(type); });
        box->setObjectName(QStringLiteral("hotKeyBox"));
        box->setFixedWidth(150);
        // The chip calls this getter on each paint, so the colour follows the theme. The selected
        // flag is copied at build time, however, which is why select() and deselect() have to
        // rebuild the rows.
        box->setBorderColor([selected] { return selected ? settings_ui::kAccent : ThemeUtil::subtitleColor(); });
        const QString desc = hotKeyDesc(HotKeyUtil::getHotKey(type));
        box->setAccessibleName(row.label + QLatin1Char(' ') + desc);
        auto *text = SettingsListItemWidget::themedLabel(desc, 14, &ThemeUtil::titleColor);
        text->setObjectName(QStringLiteral("hotKeyText"));
        box->row()->addWidget(text, 1);
        // Held as QPointer because a rebuild deletes the chips independently of this list, and
        // isBox() may be asked about a click in between.
        m_boxes << qMakePair(type, QPointer<settings_ui::Chip>(box));

        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(box);
        if (selected) {
            auto *hint = SettingsListItemWidget::themedLabel(QStringLiteral("请输入新的快捷键"), 12, &ThemeUtil::errorColor);
            hint->setObjectName(QStringLiteral("hotKeyHint"));
            line->addWidget(hint);
        }
        column->addWidget(new SettingsListItemWidget({.title = row.label, .content = content, .height = 54, .titleWidth = 100}));
    }

    const QString current = HotKeyUtil::getQuickInputKeyModifier();
    // The callback reads m_quickInput and the stored modifier when the box is clicked, not when it
    // is built. By then the member has been assigned, and the menu opens under the current chip
    // with the current choice.
    m_quickInput = settings_ui::selector(SettingsLogic::modifierLabel(current), 150, [this] {
        // indexOf() gives -1 when the stored name is not among the offered ones, and the menu then
        // opens with no item marked. For the third name it gives 2, which is passed on as the
        // selected index.
        const int highlight = int(SettingsLogic::quickInputModifiers().indexOf(HotKeyUtil::getQuickInputKeyModifier()));
        QStringList labels;
        for (const QString &name : SettingsLogic::quickInputModifiers()) labels << SettingsLogic::modifierLabel(name);
        // The menu has its own lifetime and may report a choice after the page has been destroyed,
        // so its callback holds a guard instead of the bare pointer.
        QPointer<SettingsTabHotKeyPage> guard(this);
        DropdownDialog{.tag = QStringLiteral("settings-quick-input-menu"),
                       .anchorContext = m_quickInput.data(),
                       .selectedIndex = highlight >= 0 ? std::optional<int>(highlight) : std::nullopt,
                       .itemHeight = 40,
                       .width = 150,
                       .maxVisibleCount = 6,
                       .items = labels,
                       .onSelected = [guard](int index) {
                           // value() returns an empty string for an index outside the list, so
                           // such a choice stores nothing. The index refers to the same list the
                           // labels were made from, so both must keep one order.
                           const QString name = SettingsLogic::quickInputModifiers().value(index);
                           if (guard && !name.isEmpty())
                               guard->runThenRebuild(HotKeyUtil::setQuickInputKeyModifier(name),
                                                     QStringLiteral("Settings.quickInput"));
                       }}
            .show();
    });
    m_quickInput->setObjectName(QStringLiteral("quickInputSelector"));
    auto *content = new QWidget;
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(m_quickInput);
    line->addWidget(SettingsListItemWidget::themedLabel(QStringLiteral("+数字键"), 14, &ThemeUtil::titleColor));
    column->addWidget(new SettingsListItemWidget({.title = QStringLiteral("快捷输入"), .content = content, .height = 54, .titleWidth = 100}));
}

// ---- database diagnostics ----------------------------------------------------------------

DatabaseDiagnosticAction::DatabaseDiagnosticAction(QWidget *parent)
    : QWidget(parent), m_state(std::make_shared<SettingsActionRow>())
{
    setObjectName(QStringLiteral("databaseDiagnosticAction"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The state is shared with the export task and can outlive this widget. The guard turns a late
    // change notice into a no-op.
    QPointer<DatabaseDiagnosticAction> guard(this);
    m_state->changed = [guard] {
        if (guard) guard->build();
    };
    build();
}

// A running export still holds the shared state after this widget is gone. Clearing alive lets it
// find that out, and dropping the callback ends the notices to this widget.
DatabaseDiagnosticAction::~DatabaseDiagnosticAction()
{
    m_state->alive = false;
    m_state->changed = nullptr;
}

// Runs once at construction and again each time the state reports a change, replacing the whole
// row, so that the caption and the action always match the busy flag.
void DatabaseDiagnosticAction::build()
{
    if (m_row) {
        // deleteLater() leaves the old row alive until control is back in the event loop, so a
        // handler still running in it can finish. Hiding it at once keeps two rows from showing
        // until then.
        m_row->hide();
        m_row->deleteLater();
    }
    // While an export runs, the button says so and gets an empty action, so a tap can't open the
    // dialog for a second one.
    const bool busy = m_state->busy;
    m_row = new SettingsListItemWidget({.title = QStringLiteral("数据库诊断包"),
                                        .buttonText = busy ? QStringLiteral("正在导出") : QStringLiteral("导出"),
                                        .onTap = busy ? std::function<void()>() : [this] { confirm(); },
                                        .height = 54,
                                        .titleWidth = 112});
    layout()->addWidget(m_row);
}

void DatabaseDiagnosticAction::confirm()
{
    // The account as it is at the click: the export is for that account only.
    const qint64 generation = Account::instance().sessionGeneration();
    // With nobody signed in the id is passed as 0. Both values are read before the dialog opens,
    // so a change of account while it is open doesn't alter what was asked for.
    const qint64 userId = Account::instance().userId().value_or(0);
    // The dialog's callback keeps the state rather than this: the dialog and the detached export
    // can both outlast the widget.
    std::shared_ptr<SettingsActionRow> state = m_state;
    CustomAlertDialog{.title = QStringLiteral("导出数据库诊断包"),
                      .content = QStringLiteral("将导出本机游客和所有账号的数据库，包括已退出账号的作品全文、备忘录及游客迁移副本。"),
                      .cancelText = QStringLiteral("取消"),
                      .confirmText = QStringLiteral("导出"),
                      .onConfirm =
                          [state, generation, userId] {
                              core::spawnDetached(SettingsLogic::exportDatabaseDiagnostics(state, generation, userId),
                                                  QStringLiteral("Settings.databaseDiagnostics"));
                          },
                      .clickMaskDismiss = false,
                      .tag = QStringLiteral("export-database-diagnostic")}
        .show();
}

// ---- backup tab --------------------------------------------------------------------------

SettingsTabBakPage::SettingsTabBakPage(QWidget *parent) : SettingsTabPage(QStringLiteral("数据备份"), parent)
{
    setObjectName(QStringLiteral("settingsBakPage"));
    // The first build shows an empty backup folder, as m_bakPath has no value yet. The rows appear
    // without waiting for the read below, and the rebuild after it fills in the path.
    rebuild();
    QPointer<SettingsTabBakPage> guard(this);
    // The page is a parameter, not a capture. A coroutine copies its parameters into its own
    // frame, while captures live in the lambda object, which is gone once the constructor returns,
    // with the task perhaps still suspended.
    auto reading = [](QPointer<SettingsTabBakPage> page) -> QCoro::Task<> {
        QCoro::Task<QString> folder = BakUtil::getBakDirectory();
        const QString path = co_await std::move(folder);
        // The page may have been closed during the wait, so the guard is tested after the co_await
        // and not before it.
        if (page) page->m_bakPath = path;
    };
    runThenRebuild(reading(guard), QStringLiteral("Settings.readBakPath"));
}

void SettingsTabBakPage::buildRows(QVBoxLayout *column)
{
    // Sets the height and title width for the rows made through it, overriding whatever the caller
    // passed, so that the titles line up in one column.
    auto rowOf = [](SettingsListItemWidget::Params params) {
        params.height = 54;
        params.titleWidth = 80;
        return new SettingsListItemWidget(std::move(params));
    };

    // The empty callback is allowed: the chip tests it before calling, so neither a click nor a
    // key does anything.
    auto *automatic = settings_ui::checkChip(true, QStringLiteral("每日自动备份"), {});
    automatic->setEnabled(false); // always on; read as a ticked, disabled control
    automatic->setCursor(Qt::ArrowCursor);
    column->addWidget(rowOf({.title = QStringLiteral("自动备份"), .content = automatic}));

    // The two chips below work as a pair of radio buttons: one gets this flag and the other its
    // negation, so exactly one is ticked. Tapping either stores its format, and the rebuild reads
    // the flag again to move the tick.
    const bool dedicated = BakUtil::isDedicatedFormat();
    auto *formats = new QWidget;
    auto *formatRow = new QHBoxLayout(formats);
    formatRow->setContentsMargins(0, 0, 0, 0);
    formatRow->setSpacing(10);
    auto *dedicatedChip = settings_ui::checkChip(dedicated, QStringLiteral("专用格式"), [this] {
        runThenRebuild(BakUtil::modifyBakFormat(true), QStringLiteral("Settings.bakFormat"));
    });
    dedicatedChip->setObjectName(QStringLiteral("dedicatedFormatChip"));
    auto *commonChip = settings_ui::checkChip(!dedicated, QStringLiteral("通用格式"), [this] {
        runThenRebuild(BakUtil::modifyBakFormat(false), QStringLiteral("Settings.bakFormat"));
    });
    commonChip->setObjectName(QStringLiteral("commonFormatChip"));
    formatRow->addWidget(dedicatedChip);
    formatRow->addWidget(commonChip);
    column->addWidget(rowOf({.title = QStringLiteral("内容格式"), .content = formats}));

    m_diagnostic = new DatabaseDiagnosticAction;
    column->addWidget(m_diagnostic);

    // The time is read while the row is built, so it is the rebuild after the backup that brings
    // the new one onto the screen.
    column->addWidget(rowOf({.title = QStringLiteral("最近备份"),
                             .subtitle = BakUtil::lastBakTime(),
                             .buttonText = QStringLiteral("立即备份"),
                             .onTap = [this] { runThenRebuild(SettingsLogic::backupNow(), QStringLiteral("Settings.backupNow")); }}));

    // One line: a long folder keeps its start and its name, the whole path in the tooltip.
    const QString fullPath = m_bakPath.value_or(QString());
    auto *path = SettingsListItemWidget::themedLabel(QString(), 12, &ThemeUtil::subtitleColor);
    path->setObjectName(QStringLiteral("bakPath"));
    // The text is set only now because the cut depends on the label's own font. A path up to 200
    // pixels wide stays whole; a longer one loses its middle, and the tooltip still has all of it.
    path->setText(path->fontMetrics().elidedText(fullPath, Qt::ElideMiddle, 200));
    path->setToolTip(PlainTextLabel::toolTip(fullPath));
    auto *modify = new settings_ui::SmallButton(QStringLiteral("修改"), [this] {
        QPointer<SettingsTabBakPage> guard(this);
        // As in the constructor, the page is passed as a parameter so that it lives in the
        // coroutine's frame across both waits.
        auto choosing = [](QPointer<SettingsTabBakPage> page) -> QCoro::Task<> {
            QCoro::Task<bool> asking = SettingsLogic::chooseBackupFolder();
            const bool changed = co_await std::move(asking);
            // Without a change of folder the path already held stays as it is, and the second read
            // is spared.
            if (!changed) co_return;
            // The path is read back from BakUtil instead of being taken from the chooser, so the
            // label shows the folder that backups really use.
            QCoro::Task<QString> reading = BakUtil::getBakDirectory();
            const QString folder = co_await std::move(reading);
            if (page) page->m_bakPath = folder;
        };
        runThenRebuild(choosing(guard), QStringLiteral("Settings.chooseBakPath"));
    });
    // Opening the folder changes nothing shown here, so the task runs detached, with no rebuild
    // and no hold on the page.
    auto *view = new settings_ui::SmallButton(QStringLiteral("查看"), [] {
        core::spawnDetached(SettingsLogic::openBackupFolder(), QStringLiteral("Settings.openBakPath"));
    });
    column->addWidget(rowOf({.title = QStringLiteral("备份位置"), .content = path, .trailing = {modify, view}}));

    column->addWidget(rowOf({.title = QStringLiteral("本地数据"),
                             .subtitle = QStringLiteral("包括本地数据库、偏好设置、图片缓存等"),
                             .buttonText = QStringLiteral("打开目录"),
                             .onTap = [] { core::spawnDetached(SettingsLogic::openDataFolder(), QStringLiteral("Settings.openData")); }}));

    column->addSpacing(10);
    column->addWidget(settings_ui::separator());
    column->addSpacing(10);
    const QStringList notes{
        QStringLiteral("*专用格式可完整恢复书籍、角色与伏笔；通用格式适合其他应用阅读，但不能完整恢复这些数据。"),
        QStringLiteral("*自动备份始终开启，每天第一次打开软件时，软件将会把本地存储的所有书籍文件，再额外备份一份到用户指定的位置。"),
        QStringLiteral("*点击“立即备份”按钮后，请耐心等待按钮前方的“最近备份”的对应时间刷新，并点击“查看”按钮，查看是否已经备份成功。"),
        QStringLiteral("*本地数据不可随意删除，删除会丢失未同步的所有数据。只有必要时才在客服的指导下删除，删除后重启应用会自动重建。"),
    };
    for (const QString &note : notes) {
        auto *label = SettingsListItemWidget::themedLabel(note, 12, &ThemeUtil::subtitleColor);
        label->setWordWrap(true);
        column->addWidget(label);
        column->addSpacing(6);
    }
}

// ---- diagnostic logs ---------------------------------------------------------------------

LogActionsWidget::LogActionsWidget(QWidget *parent) : QWidget(parent), m_state(std::make_shared<SettingsActionRow>())
{
    setObjectName(QStringLiteral("logActions"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The log tasks share the state and may signal a change after this widget has gone; the guard
    // then makes the call do nothing.
    QPointer<LogActionsWidget> guard(this);
    m_state->changed = [guard] {
        if (guard) guard->build();
    };
    build();
}

LogActionsWidget::~LogActionsWidget()
{
    // Tasks started by the buttons keep the state alive on their own, so they are told here that
    // the widget has gone and can no longer call back into it.
    m_state->alive = false;
    m_state->changed = nullptr;
}

void LogActionsWidget::build()
{
    // Hidden now and deleted later, because a change can be signalled while a button of the old
    // row is still handling its click.
    if (m_row) {
        m_row->hide();
        m_row->deleteLater();
    }
    // The buttons capture this shared state and not the widget, so the tasks and the dialog they
    // start don't depend on the widget still being there.
    std::shared_ptr<SettingsActionRow> state = m_state;
    const bool busy = state->busy;
    // One busy flag covers all three buttons: while any log task runs, each is greyed and has no
    // action, so opening, exporting and clearing can't overlap from here.
    auto make = [busy](const QString &text, std::function<void()> action) {
        auto *button = new settings_ui::SmallButton(text, busy ? std::function<void()>() : std::move(action));
        button->setEnabled(!busy);
        return button;
    };
    m_buttons = {
        make(QStringLiteral("打开目录"),
             [state] { core::spawnDetached(SettingsLogic::openLogFolder(state), QStringLiteral("Settings.openLogs")); }),
        make(QStringLiteral("导出日志"),
             [state] { core::spawnDetached(SettingsLogic::exportLogs(state), QStringLiteral("Settings.exportLogs")); }),
        make(QStringLiteral("清理日志"),
             [state] {
                 // The flag the button was built with may be out of date by the time of the tap,
                 // so the live one is asked before the dialog opens.
                 if (state->busy) return;
                 CustomAlertDialog{.title = QStringLiteral("清理日志"),
                                   .content = QStringLiteral("清理后将无法用这些日志排查之前的问题，如正在反馈异常，请先导出日志。\n"
                                                             "不会删除书籍、备份或登录信息。"),
                                   .cancelText = QStringLiteral("取消"),
                                   .confirmText = QStringLiteral("清理日志"),
                                   .onConfirm =
                                       [state] {
                                           core::spawnDetached(SettingsLogic::clearLogs(state),
                                                               QStringLiteral("Settings.clearLogs"));
                                       },
                                   .clickMaskDismiss = false,
                                   .tag = QStringLiteral("about-clear-local-logs")}
                     .show();
             }),
    };
    // The row takes plain QWidget pointers. A list of SmallButton pointers doesn't convert to that
    // type, so it is copied element by element.
    QList<QWidget *> trailing(m_buttons.begin(), m_buttons.end());
    m_row = new SettingsListItemWidget(
        {.title = QStringLiteral("诊断日志"), .trailing = trailing, .height = 50, .titleWidth = 80});
    layout()->addWidget(m_row);
}

// ---- about tab ---------------------------------------------------------------------------

SettingsTabAboutMePage::SettingsTabAboutMePage(QWidget *parent) : SettingsTabPage(QStringLiteral("关于我们"), parent)
{
    setObjectName(QStringLiteral("settingsAboutPage"));
    rebuild();
}

void SettingsTabAboutMePage::buildRows(QVBoxLayout *column)
{
    struct WebRow {
        QString title;
        QString subtitle;
        QString address;
    };
    const QString account = SettingsLogic::officialAccountName();
    const QList<WebRow> web{
        {QStringLiteral("用户协议"), QString(), SettingsLogic::webSiteAddress(QStringLiteral("/ys/useragreement.html"))},
        {QStringLiteral("隐私政策"), QString(), SettingsLogic::webSiteAddress(QStringLiteral("/ys/privacypolicy.html"))},
        {QStringLiteral("反馈与咨询"), QString(), SettingsLogic::webSiteAddress(QStringLiteral("/kf/"))},
        {QStringLiteral("官方网站"), SettingsLogic::webSiteHost(), SettingsLogic::webSiteAddress(QStringLiteral("/"))},
        {QStringLiteral("官方微博"), QStringLiteral("@") + account, SettingsLogic::weiboAddress()},
        {QStringLiteral("微信订阅号"), account, SettingsLogic::webSiteAddress(QStringLiteral("/gzh.html"))},
    };
    for (const WebRow &row : web) {
        // Copied for the callback, since the list is local and gone by the time a button is
        // tapped.
        const QString address = row.address;
        column->addWidget(new SettingsListItemWidget({.title = row.title,
                                                      .subtitle = row.subtitle,
                                                      .buttonText = QStringLiteral("打开网页"),
                                                      .onTap = [address] { SettingsLogic::openWebAddress(address); },
                                                      .height = 50,
                                                      .titleWidth = 80}));
    }
    column->addWidget(new SettingsListItemWidget({.title = QStringLiteral("当前版本"),
                                                  .subtitle = QStringLiteral("v") + PackageUtil::instance().version(),
                                                  .buttonText = QStringLiteral("检查更新"),
                                                  .onTap = [] { UpgradeUtil::checkVersionUpgrade(true); },
                                                  .height = 50,
                                                  .titleWidth = 80}));
    // This widget rebuilds itself when its state changes, so a log task redraws just its own row
    // and not the whole tab.
    column->addWidget(new LogActionsWidget);
}
