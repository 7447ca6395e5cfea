/*
 * Shows the memo settings as three pages and writes each change as it is made. A row's callback
 * reaches MemoSettingsLogic through a weak pointer; the logic drops the change if that section is
 * still busy, else it starts a coroutine that raises the busy flag, writes and lowers the flag
 * again. Each flip notifies the tabs, which throw their rows away and build new ones from the
 * stored settings, so no row keeps state of its own. The running coroutine owns the logic, so a
 * write finishes even if the dialog closes. Create the logic with makeMemoSettingsLogic(), which
 * sets the self pointer those coroutines need.
 */
#include "pages/memo/settings/memo_settings_dialog.h"

#include "core/async.h"
#include "pages/memo/memo_editor_settings.h"
#include "pages/memo/memo_page_state.h"
#include "pages/memo/settings/memo_toolbar_order_settings.h"
#include "pages/memo/toolbar/memo_toolbar_config.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr QRgb kMemoSettingsAccent = 0xFF0099FF;

// Runs detached, so a coroutine that reports a failure goes on to clear its busy flag without
// waiting for the toast.
void memoSettingsToast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("MemoSettings.toast"));
}

// The three section labels with a short underline under the chosen one.
class MemoSettingsTabBar : public QWidget {
public:
    MemoSettingsTabBar(std::function<void(int)> onSelect, QWidget *parent)
        : QWidget(parent), m_onSelect(std::move(onSelect))
    {
        setFixedSize(210, 55);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("备忘设置分类"));
    }
    // Called by MemoSettingsContent once the stack has switched. A click only reports its index
    // through m_onSelect, so the underline follows the page that is really shown.
    void setCurrent(int index)
    {
        m_current = index;
        update();
    }
    int current() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = ThemeUtil::uiFont(14, QFont::DemiBold);
        p.setFont(font);
        const double w = width() / 3.0;
        for (int i = 0; i < 3; ++i) {
            const QRectF cell(i * w, 0, w, height());
            p.setPen(i == m_current ? ThemeUtil::titleColor() : ThemeUtil::placeholderColor());
            p.drawText(cell, Qt::AlignCenter, memoSettingsSectionLabel(MemoSettingsSection(i)));
            if (i == m_current) {
                QPainterPath line;
                // Each cell is 70 px wide. For the middle one the centre is 105, so the line runs
                // from x 99 to 111, and from y 45 to 47 in the 55 px bar.
                line.addRoundedRect(QRectF(cell.center().x() - 6, height() - 8 - 2, 12, 2), 1, 1);
                p.fillPath(line, QColor::fromRgba(kMemoSettingsAccent));
            }
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release can arrive outside the bar when the mouse was dragged, so the index is
        // clamped. At x 150 the result is 2, at x 230 the quotient 3 becomes 2, and at x -80 it
        // becomes 0.
        const int index = std::clamp(int(event->position().x() / (width() / 3.0)), 0, 2);
        if (m_onSelect) m_onSelect(index);
    }

private:
    std::function<void(int)> m_onSelect;
    int m_current = 0;
};

class MemoSettingsCloseButton : public MouseHover {
public:
    MemoSettingsCloseButton(std::function<void()> onClose, QWidget *parent)
        : MouseHover(Params{.cursor = Qt::PointingHandCursor}, parent)
    {
        setFixedSize(42, 55);
        setAccessibleName(QStringLiteral("关闭备忘设置"));
        setOnTap([onClose = std::move(onClose)](MouseHover *, QPoint) {
            if (onClose) onClose();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Centres the 14 px icon in the 42 by 55 button: 14 px free on each side, 20.5 px above
        // and below.
        SvgAssetWidget::paint(p, QRectF(14, 20.5, 14, 14), QStringLiteral("assets/svgs/close.svg"), 14,
                              ThemeUtil::titleColor());
    }
};

QString memoSettingsSortScopeTitle(bool byTitle)
{
    return byTitle ? QStringLiteral("日期分组（标题排序时不显示）") : QStringLiteral("日期分组");
}

} // namespace

// The number behind a section is also its cell in the tab bar, its page in the stack and its slot
// in m_busy. The enum order must therefore stay list, editor, toolbar. A value outside the enum
// gives an empty label.
QString memoSettingsSectionLabel(MemoSettingsSection section)
{
    switch (section) {
    case MemoSettingsSection::list: return QStringLiteral("列表");
    case MemoSettingsSection::editor: return QStringLiteral("编辑器");
    case MemoSettingsSection::toolbar: return QStringLiteral("工具栏");
    }
    return {};
}

// ---- MemoSettingsLogic ----------------------------------------------------------------

std::shared_ptr<MemoSettingsLogic> makeMemoSettingsLogic(std::function<void()> onChanged,
                                                         std::shared_ptr<MemoEditorSettings> editorSettings,
                                                         MemoSettingsLogic::Writer writer)
{
    auto logic = std::make_shared<MemoSettingsLogic>(std::move(onChanged), std::move(editorSettings), std::move(writer));
    // The change methods lock this pointer to give their coroutine an owner. On a logic built
    // without this step the lock yields null, and the coroutine would dereference it.
    logic->m_self = logic;
    return logic;
}

// Without editor settings the application-wide instance is used, so changes made here reach
// whoever else uses it. An empty writer is kept as it is, and runList() checks for it on each
// write.
MemoSettingsLogic::MemoSettingsLogic(std::function<void()> onChanged, std::shared_ptr<MemoEditorSettings> editorSettings,
                                     Writer writer)
    : m_onChanged(std::move(onChanged)),
      m_editorSettings(editorSettings ? std::move(editorSettings) : MemoEditorSettings::instancePtr()),
      m_writer(std::move(writer))
{
}

// The result is the index in the view mode drop-down. Only a stored 1 selects the gallery; a
// missing or unknown number, such as 5, falls back to the list.
int MemoSettingsLogic::viewMode()
{
    return HiveUtil().preferenceInt(QString::fromLatin1(MemoPageState::kViewModeKey), 0) == 1 ? 1 : 0;
}

bool MemoSettingsLogic::dateGroupEnabled()
{
    return HiveUtil().preferenceBool(QString::fromLatin1(MemoPageState::kDateGroupKey), true);
}

// The number doubles as the index in the sort field drop-down, where 2 is the title. It is checked
// as a 64-bit value before narrowing, so -1, 7 or a huge number becomes 0, the edit date.
int MemoSettingsLogic::sortField()
{
    const qint64 field = HiveUtil().preferenceInt(QString::fromLatin1(MemoPageState::kSortFieldKey), 0);
    return field >= 0 && field <= 2 ? int(field) : 0;
}

// With nothing stored the order is descending, which for dates means newest first.
bool MemoSettingsLogic::sortDescending()
{
    return HiveUtil().preferenceBool(QString::fromLatin1(MemoPageState::kSortDescendingKey), true);
}

// The flag is written before the listeners are told, so a tab that rebuilds reads the new state.
// The notice does not say which section changed, so all three tabs rebuild.
void MemoSettingsLogic::setBusy(MemoSettingsSection section, bool busy)
{
    m_busy[int(section)] = busy;
    m_changes.notify();
}

// A change that arrives during a write is dropped, not queued. A QCoro task runs at once up to its
// first suspension, so the busy flag is already up when this returns and a quick second tap is
// refused. Each section has its own flag, so a list write does not block the toolbar.
void MemoSettingsLogic::changeList(QString key, HiveValue value)
{
    if (isBusy(MemoSettingsSection::list)) return;
    core::spawnDetached(runList(m_self.lock(), std::move(key), std::move(value)), QStringLiteral("MemoSettings.list"));
}

void MemoSettingsLogic::changeEditor(MemoEditorPreferences preferences)
{
    if (isBusy(MemoSettingsSection::editor)) return;
    core::spawnDetached(runEditor(m_self.lock(), std::move(preferences)), QStringLiteral("MemoSettings.editor"));
}

// Takes a function and not a running task: the write then starts only after the busy check has
// passed and the flag is up.
void MemoSettingsLogic::changeToolbar(std::function<QCoro::Task<>()> action)
{
    if (isBusy(MemoSettingsSection::toolbar)) return;
    core::spawnDetached(runToolbar(m_self.lock(), std::move(action)), QStringLiteral("MemoSettings.toolbar"));
}

// The shared pointer lies in the coroutine's frame and keeps the logic alive until the last line,
// also after the dialog has released it. Key and value are taken by copy for the same reason.
QCoro::Task<> MemoSettingsLogic::runList(std::shared_ptr<MemoSettingsLogic> self, QString key, HiveValue value)
{
    self->setBusy(MemoSettingsSection::list, true);
    // Stays false when the write throws, so the page is not reloaded for a setting that was not
    // saved.
    bool stored = false;
    try {
        QCoro::Task<> writing = self->m_writer ? self->m_writer(key, value) : HiveUtil().setBool(key, value);
        co_await writing;
        stored = true;
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("备忘设置保存失败：") + QString::fromUtf8(e.what()));
        memoSettingsToast(QStringLiteral("保存设置失败，请重试"));
    }
    // The page reloads with the new settings (not awaited), also when the dialog has closed.
    if (stored && self->m_onChanged) self->m_onChanged();
    // Lowered after success and failure alike, else the list section would stay locked. The
    // rebuild this causes reads the preferences again, so the rows show what is stored and not
    // what was tapped.
    self->setBusy(MemoSettingsSection::list, false);
}

// Unlike a list change this does not call m_onChanged; the editor tab hears of new values by
// listening to the editor settings themselves.
QCoro::Task<> MemoSettingsLogic::runEditor(std::shared_ptr<MemoSettingsLogic> self, MemoEditorPreferences preferences)
{
    self->setBusy(MemoSettingsSection::editor, true);
    try {
        QCoro::Task<> updating = self->m_editorSettings->update(preferences);
        co_await updating;
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("备忘录显示设置应用失败：") + QString::fromUtf8(e.what()));
        memoSettingsToast(QStringLiteral("应用设置失败，请重试或选择默认字体"));
    }
    self->setBusy(MemoSettingsSection::editor, false);
}

QCoro::Task<> MemoSettingsLogic::runToolbar(std::shared_ptr<MemoSettingsLogic> self,
                                            std::function<QCoro::Task<>()> action)
{
    self->setBusy(MemoSettingsSection::toolbar, true);
    try {
        // The action is called inside the try block, so an exception thrown while it starts ends
        // in the same toast as one thrown during the write.
        QCoro::Task<> running = action();
        co_await running;
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("备忘录工具栏设置保存失败：") + QString::fromUtf8(e.what()));
        memoSettingsToast(QStringLiteral("保存工具栏设置失败，请重试"));
    }
    self->setBusy(MemoSettingsSection::toolbar, false);
}

// ---- MemoSettingsTab ------------------------------------------------------------------

MemoSettingsTab::MemoSettingsTab(std::shared_ptr<MemoSettingsLogic> logic, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() turns on background filling for the widget it receives. The second
    // selector makes that background transparent again, so the rounded panel painted by
    // MemoSettingsContent shows through.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    column->addWidget(m_scroll);
    // Only the subscription is made here. A virtual call in this constructor would not reach the
    // derived rebuild(), so each tab calls it at the end of its own constructor.
    QPointer<MemoSettingsTab> self(this);
    m_busySubscription = m_logic->listen([self] {
        if (self) self->rebuild();
    });
}

// Starts a new set of rows in a widget that has no parent yet, while the old rows stay on screen.
// Each call must be followed by finishRows(), which hands the widget to the scroll area; a second
// call in between would lose the first widget.
QVBoxLayout *MemoSettingsTab::beginRows()
{
    m_pending = new QWidget;
    m_pending->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(m_pending);
    rows->setContentsMargins(0, 0, 0, 24);
    rows->setSpacing(0);
    return rows;
}

void MemoSettingsTab::finishRows()
{
    // The stretch takes up spare height, so a short list keeps its rows at the top instead of
    // spreading them.
    static_cast<QVBoxLayout *>(m_pending->layout())->addStretch(1);
    // The place in the list stays across rebuilds.
    const int scroll = m_scroll->verticalScrollBar()->value();
    // The old rows are taken out first because setWidget() would delete them at once. A rebuild
    // may be triggered from the callback of one of those rows, so they must live until control is
    // back in the event loop, hence deleteLater(). On the first build there is no old widget.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(m_pending);
    m_rows = m_pending;
    m_pending = nullptr;
    if (old) old->deleteLater();
    // The scroll bar limits the value to its current range, so a list that became shorter cannot
    // be scrolled past its end.
    m_scroll->verticalScrollBar()->setValue(scroll);
}

// ---- list tab ---------------------------------------------------------------------------

MemoListSettingsTab::MemoListSettingsTab(std::shared_ptr<MemoSettingsLogic> logic, QWidget *parent)
    : MemoSettingsTab(std::move(logic), parent)
{
    setObjectName(QStringLiteral("memoListSettingsTab"));
    rebuild();
}

void MemoListSettingsTab::rebuild()
{
    QVBoxLayout *rows = beginRows();
    const bool busy = m_logic->isBusy(MemoSettingsSection::list);
    const std::weak_ptr<MemoSettingsLogic> weak = m_logic;
    // Makes the callback that stores one preference. The value argument only sets the type, bool
    // or qint64, and its content is ignored. While the section is busy the result is an empty
    // function, which is what disables the row. The weak pointer keeps the rows from prolonging
    // the life of the logic.
    const auto store = [weak, busy](const char *key, auto value) -> std::function<void(decltype(value))> {
        Q_UNUSED(value);
        if (busy) return {};
        return [weak, key](decltype(value) v) {
            if (const auto logic = weak.lock()) logic->changeList(QString::fromLatin1(key), HiveValue(v));
        };
    };
    const int field = MemoSettingsLogic::sortField();
    const bool byTitle = field == 2;
    const bool descending = MemoSettingsLogic::sortDescending();
    // Rows are created without a parent; adding them to the layout makes the new container their
    // owner.
    rows->addWidget(new MemoSettingsSectionHeader(QStringLiteral("显示")));
    // The drop-down reports an int but the preference is stored as qint64, so the callback is
    // wrapped. The wrapper is made only if storeInt is not empty: a lambda around an empty
    // function would count as a callback, enable the row and throw when used.
    const auto storeInt = store(MemoPageState::kViewModeKey, qint64(0));
    rows->addWidget(new MemoSettingsChoice(
        {.key = QStringLiteral("view-mode"), .title = QStringLiteral("视图模式"),
         .options = {QStringLiteral("列表"), QStringLiteral("画廊")}, .selected = MemoSettingsLogic::viewMode(),
         .valueWidth = 120,
         .onChanged = storeInt ? std::function<void(int)>([storeInt](int i) { storeInt(qint64(i)); })
                               : std::function<void(int)>()}));
    const auto storeGroup = store(MemoPageState::kDateGroupKey, false);
    // When sorting by title the switch is shown off and disabled, but the stored grouping choice
    // is not touched and appears again once a date field is chosen.
    rows->addWidget(new MemoSettingsSwitch(memoSettingsSortScopeTitle(byTitle),
                                           byTitle ? false : MemoSettingsLogic::dateGroupEnabled(),
                                           byTitle ? std::function<void(bool)>() : storeGroup));
    rows->addWidget(new MemoSettingsSectionHeader(QStringLiteral("排序")));
    const auto storeField = store(MemoPageState::kSortFieldKey, qint64(0));
    rows->addWidget(new MemoSettingsChoice(
        {.key = QStringLiteral("sort-field"), .title = QStringLiteral("排序字段"),
         .options = {QStringLiteral("编辑日期"), QStringLiteral("创建日期"), QStringLiteral("标题")},
         .selected = field, .valueWidth = 120,
         .onChanged = storeField ? std::function<void(int)>([storeField](int i) { storeField(qint64(i)); })
                                 : std::function<void(int)>()}));
    // The two option lists run in opposite directions. By title, descending is index 1; by date,
    // newest first is descending and has index 0. With descending stored, the selection is thus 1
    // by title and 0 by date, and picking index 1 stores true by title but false by date.
    // Selection and callback must be changed together.
    const auto storeDirection = store(MemoPageState::kSortDescendingKey, false);
    rows->addWidget(new MemoSettingsChoice(
        {.key = QStringLiteral("sort-direction"), .title = QStringLiteral("排序方向"),
         .options = byTitle ? QStringList{QStringLiteral("升序"), QStringLiteral("降序")}
                            : QStringList{QStringLiteral("最新在前"), QStringLiteral("最旧在前")},
         .selected = byTitle ? (descending ? 1 : 0) : (descending ? 0 : 1), .valueWidth = 120,
         .onChanged = storeDirection ? std::function<void(int)>([storeDirection, byTitle](int i) {
             storeDirection(byTitle ? i == 1 : i == 0);
         })
                                     : std::function<void(int)>()}));
    finishRows();
}

// ---- editor tab -------------------------------------------------------------------------

MemoEditorSettingsTab::MemoEditorSettingsTab(std::shared_ptr<MemoSettingsLogic> logic, QWidget *parent)
    : MemoSettingsTab(std::move(logic), parent)
{
    setObjectName(QStringLiteral("memoEditorSettingsTab"));
    QPointer<MemoEditorSettingsTab> self(this);
    // This second subscription covers changes of the editor settings made outside this dialog; the
    // one in the base class covers only the busy flag.
    m_settingsSubscription = m_logic->editorSettings().listen([self] {
        if (self) self->rebuild();
    });
    rebuild();
}

void MemoEditorSettingsTab::rebuild()
{
    QVBoxLayout *rows = beginRows();
    const MemoEditorSettings &settings = m_logic->editorSettings();
    // The callbacks below copy this snapshot and alter one field of it. That works because the
    // rows are rebuilt after a change: a row left over from before would write the old values of
    // the other fields back.
    const MemoEditorPreferences p = settings.preferences();
    const bool busy = m_logic->isBusy(MemoSettingsSection::editor);
    const std::weak_ptr<MemoSettingsLogic> weak = m_logic;
    // Turns a function from chosen index to new preferences into a row callback, or into an empty
    // one while busy. The preferences are computed at the moment of choosing, and only if the
    // logic still exists.
    const auto change = [weak, busy](std::function<MemoEditorPreferences(int)> make) -> std::function<void(int)> {
        if (busy) return {};
        return [weak, make](int index) {
            if (const auto logic = weak.lock()) logic->changeEditor(make(index));
        };
    };
    rows->addWidget(new MemoSettingsNote(QStringLiteral("仅调整本机显示，保留正文原有格式。")));
    rows->addWidget(new MemoSettingsSectionHeader(QStringLiteral("字体")));
    const QList<DynamicFontEntity> fonts = settings.fonts();
    QStringList fontOptions{QStringLiteral("跟随界面字体")};
    // Entry 0 follows the interface font, so fonts[i] is entry i + 1. If several fonts share the
    // family, the first one is marked. A chosen family that is not in the list leaves 0 marked,
    // while the box still shows fontLabel() because valueText takes precedence.
    int fontSelected = 0;
    for (int i = 0; i < fonts.size(); ++i) {
        fontOptions << fonts[i].fontName.optional().value_or(QStringLiteral("默认字体"));
        if (p.fontFamily && fontSelected == 0 && fonts[i].fontFamily.optional() == p.fontFamily) fontSelected = i + 1;
    }
    rows->addWidget(new MemoSettingsChoice(
        {.key = QStringLiteral("font"), .title = QStringLiteral("默认字体"), .options = fontOptions,
         .selected = fontSelected, .valueText = settings.fontLabel(), .valueWidth = 200,
         .onChanged = change([p, fonts](int index) {
             // The font list is captured by value, so an index means the font that was shown under
             // it even if the settings have loaded another list since. With three fonts, 1 to 3
             // pick fonts[0] to fonts[2]; other numbers go back to the interface font.
             if (index <= 0 || index > fonts.size()) return p.copyWith({.followInterfaceFont = true});
             return p.copyWith({.fontFamily = fonts[index - 1].fontFamily.optional().value_or(QString())});
         })}));
    rows->addWidget(new MemoSettingsNote(QStringLiteral("默认字体用于未单独指定字体的文字。")));
    // Adds a row whose option position is the stored index, so reordering or inserting labels
    // would change the meaning of saved settings. It captures the local variables by reference and
    // must not be kept beyond this method.
    const auto option = [&](const char *key, const char *title, QStringList options, int selected,
                            std::function<MemoEditorPreferences(int)> make) {
        rows->addWidget(new MemoSettingsChoice({.key = QString::fromLatin1(key), .title = QString::fromUtf8(title),
                                                .options = std::move(options), .selected = selected, .valueWidth = 120,
                                                .onChanged = change(std::move(make))}));
    };
    // Choosing 125% stores 3, its position in the list, and not the percentage.
    option("scale", "显示缩放", {"90%", "100%", "110%", "125%", "150%"}, p.displayScaleIndex,
           [p](int i) { return p.copyWith({.displayScaleIndex = i}); });
    rows->addWidget(new MemoSettingsSectionHeader(QStringLiteral("文字间距")));
    option("line", "行间距", {QStringLiteral("默认"), QStringLiteral("1.3 倍"), QStringLiteral("1.5 倍"), QStringLiteral("1.8 倍")},
           p.lineHeightIndex, [p](int i) { return p.copyWith({.lineHeightIndex = i}); });
    option("paragraph", "段间距", {QStringLiteral("默认"), QStringLiteral("紧凑"), QStringLiteral("适中"), QStringLiteral("宽松")},
           p.paragraphSpacingIndex, [p](int i) { return p.copyWith({.paragraphSpacingIndex = i}); });
    option("letter", "字间距", {QStringLiteral("默认"), "0", "0.5", "1", "2"}, p.letterSpacingIndex,
           [p](int i) { return p.copyWith({.letterSpacingIndex = i}); });
    rows->addWidget(new MemoSettingsSectionHeader(QStringLiteral("页面留白")));
    option("horizontal", "左右边距", {QStringLiteral("紧凑"), QStringLiteral("默认"), QStringLiteral("宽松")},
           p.horizontalMarginIndex, [p](int i) { return p.copyWith({.horizontalMarginIndex = i}); });
    option("bottom", "底部留白", {QStringLiteral("紧凑"), QStringLiteral("默认"), QStringLiteral("宽松")},
           p.bottomPaddingIndex, [p](int i) { return p.copyWith({.bottomPaddingIndex = i}); });
    rows->addWidget(new MemoSettingsNote(QStringLiteral("参考预览保留原有边距。")));
    if (busy) rows->addWidget(new MemoSettingsNote(QStringLiteral("正在应用设置…")));
    // Resetting is offered only when a field differs from a default-constructed
    // MemoEditorPreferences and no write is running.
    const bool atDefault = p == MemoEditorPreferences();
    rows->addWidget(new MemoSettingsReset(QStringLiteral("恢复显示默认设置"),
                                          (busy || atDefault) ? std::function<void()>() : [weak] {
                                              if (const auto logic = weak.lock())
                                                  logic->changeEditor(MemoEditorPreferences());
                                          }));
    finishRows();
}

// ---- toolbar tab ------------------------------------------------------------------------

MemoToolbarSettingsTab::MemoToolbarSettingsTab(std::shared_ptr<MemoSettingsLogic> logic, QWidget *parent)
    : MemoSettingsTab(std::move(logic), parent)
{
    setObjectName(QStringLiteral("memoToolbarSettingsTab"));
    QPointer<MemoToolbarSettingsTab> self(this);
    // The toolbar configuration is shared and static, so a change from the order page or from
    // elsewhere arrives here and refreshes the switches and the count of enabled items.
    m_revisionSubscription = MemoToolbarConfig::listen([self] {
        if (self) self->rebuild();
    });
    rebuild();
}

void MemoToolbarSettingsTab::rebuild()
{
    QVBoxLayout *rows = beginRows();
    const bool busy = m_logic->isBusy(MemoSettingsSection::toolbar);
    const std::weak_ptr<MemoSettingsLogic> weak = m_logic;
    // Opening the order page needs the tab itself, so that row guards the tab; the rows that store
    // something need only the logic and hold it weakly.
    QPointer<MemoToolbarSettingsTab> self(this);
    rows->addWidget(new MemoSettingsAction(
        QStringLiteral("调整顺序"),
        QStringLiteral("已启用 ") + QString::number(MemoToolbarConfig::visibleItems().size()) + QStringLiteral(" 项"),
        busy ? std::function<void()>() : [self] {
            if (self) self->openOrder();
        }));
    rows->addWidget(new MemoSettingsNote(QStringLiteral("选择在编辑器工具栏中显示的按钮。")));
    for (MemoToolbarGroup group : {MemoToolbarGroup::text, MemoToolbarGroup::paragraph, MemoToolbarGroup::editing}) {
        rows->addWidget(new MemoSettingsSectionHeader(memoToolbarGroupLabel(group)));
        for (const MemoToolbarItem &item : MemoToolbarConfig::itemsInGroup(group)) {
            // The callback runs long after this loop, so it keeps its own copy of the id. It
            // passes the id on by value once more, because the action belongs to the coroutine and
            // may outlast the row.
            const QString id = item.id;
            auto *row = new MemoSettingsSwitch(item.label, MemoToolbarConfig::isVisible(id),
                                               busy ? std::function<void(bool)>() : [weak, id](bool visible) {
                                                   if (const auto logic = weak.lock())
                                                       logic->changeToolbar(
                                                           [id, visible] { return MemoToolbarConfig::setVisible(id, visible); });
                                               });
            row->setObjectName(QStringLiteral("memoToolbarSwitch_") + id);
            rows->addWidget(row);
        }
    }
    rows->addWidget(new MemoSettingsReset(QStringLiteral("恢复默认工具栏"),
                                          (busy || MemoToolbarConfig::isDefault()) ? std::function<void()>() : [weak] {
                                              if (const auto logic = weak.lock())
                                                  logic->changeToolbar([] { return MemoToolbarConfig::reset(); });
                                          }));
    finishRows();
}

void MemoToolbarSettingsTab::openOrder()
{
    // A second request while the order page is open is ignored, so one page at most covers the
    // list.
    if (m_order) return;
    QPointer<MemoToolbarSettingsTab> self(this);
    // The page is a child of the tab and not of the rows, so it survives the rebuilds that its own
    // changes set off underneath.
    m_order = new MemoToolbarOrderSettings([self] {
        if (self) self->closeOrder();
    }, this);
    m_order->setAutoFillBackground(true);
    QPalette palette = m_order->palette();
    palette.setColor(QPalette::Window, ThemeUtil::containerColor());
    m_order->setPalette(palette);
    m_order->setGeometry(rect());
    // The settings list stays underneath.
    scrollArea()->hide();
    // A hidden widget takes no room in a layout, so the order page gets the full height of the
    // tab.
    layout()->addWidget(m_order);
    m_order->show();
}

// Reached from the order page's own callback, so the page is hidden at once but deleted later,
// when its code has returned. Clearing m_order lets openOrder() create a new page next time.
void MemoToolbarSettingsTab::closeOrder()
{
    if (!m_order) return;
    m_order->hide();
    m_order->deleteLater();
    m_order = nullptr;
    scrollArea()->show();
}

// ---- content and dialog -----------------------------------------------------------------

MemoSettingsContent::MemoSettingsContent(DialogHandle handle, std::shared_ptr<MemoSettingsLogic> logic,
                                         MemoSettingsSection section, QWidget *parent)
    : QWidget(parent), m_handle(std::move(handle)), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("memoSettingsDialog"));
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen a size of 1280 by 800 is assumed, which gives the full 480 by 590 dialog.
    setFixedSize(MemoSettingsDialog::dialogSizeFor(screen ? screen->availableSize() : QSize(1280, 800)));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 0);
    shadow->setColor(ThemeUtil::containerShadowColor());
    setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("memoSettingsHeader"));
    header->setFixedHeight(55);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 0, 0, 0);
    headerRow->setSpacing(0);
    // The bar is a descendant of this widget and goes away with it, so its callback can hold a
    // plain this.
    auto *tabs = new MemoSettingsTabBar([this](int index) { setCurrentIndex(index); }, header);
    m_tabBar = tabs;
    headerRow->addWidget(tabs);
    headerRow->addStretch(1);
    // Closing goes through the dialog's tag. It does not wait for a write in progress, which
    // continues on its own reference to the logic.
    m_close = new MemoSettingsCloseButton(
        [] { core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(MemoSettingsDialog::kTag)),
                                 QStringLiteral("MemoSettings.close")); },
        header);
    headerRow->addWidget(m_close);
    column->addWidget(header);
    m_stack = new QStackedWidget(this);
    m_list = new MemoListSettingsTab(m_logic);
    m_editor = new MemoEditorSettingsTab(m_logic);
    m_toolbar = new MemoToolbarSettingsTab(m_logic);
    // The order of these calls fixes the page numbers 0, 1 and 2. The stack becomes the owner of
    // the tabs, which were created without a parent.
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_editor);
    m_stack->addWidget(m_toolbar);
    column->addWidget(m_stack, 1);
    // Comes last because it uses the tab bar and needs the pages in place; on an empty stack the
    // requested section would have no effect.
    setCurrentIndex(int(section));
}

int MemoSettingsContent::currentIndex() const
{
    return m_stack->currentIndex();
}

// Switches page and underline together, so both must be changed through here. An index of -1
// becomes 0 and 7 becomes 2. The bar takes the index the stack reports back, and the cast holds
// because the constructor stores only a MemoSettingsTabBar in m_tabBar.
void MemoSettingsContent::setCurrentIndex(int index)
{
    m_stack->setCurrentIndex(std::clamp(index, 0, 2));
    static_cast<MemoSettingsTabBar *>(m_tabBar)->setCurrent(m_stack->currentIndex());
}

void MemoSettingsContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(panel, ThemeUtil::containerColor());
    p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
    // At y 54.5 the 1 px line fills pixel row 54, the last one of the 55 px header.
    p.drawLine(QPointF(0, 54.5), QPointF(width(), 54.5));
}

// Keeps 40 px free across and 60 px down until the full size is reached. A screen of 1280 by 800
// gives 480 by 590, one of 500 by 600 gives 460 by 540, and one smaller than the margins gives 0
// instead of a negative size.
QSize MemoSettingsDialog::dialogSizeFor(QSize screen)
{
    return QSize(std::clamp(screen.width() - 40, 0, 480), std::clamp(screen.height() - 60, 0, 590));
}

DialogHandle MemoSettingsDialog::show() const
{
    // A logic that was passed in is used as it is, together with its own change callback; this
    // dialog's onChanged matters only when a new logic is made here.
    const std::shared_ptr<MemoSettingsLogic> shared = logic ? logic : makeMemoSettingsLogic(onChanged);
    // The builder captures copies and not this, so it does not depend on the MemoSettingsDialog
    // object, which may be a temporary.
    const MemoSettingsSection opening = section;
    return DialogLayer::show({.builder =
                                  [shared, opening](const DialogHandle &handle) {
                                      return new MemoSettingsContent(handle, shared, opening);
                                  },
                              .maskColor = QColor(0, 0, 0, 64),
                              .tag = QString::fromLatin1(kTag),
                              .clickMaskDismiss = false,
                              .backDismiss = true});
}
