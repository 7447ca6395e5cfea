/*
 * Builds the data sync dialog: a top bar with the sync button, three figure rows, two notes and a
 * scrolling list of pending counts. The view shares a DataSyncLogic with the tasks it starts; the
 * logic holds the figures, and applyState() copies them into the widgets when its onChanged is
 * called. Sync events from the button start further loads. Callbacks that may run later hold the
 * logic weakly and check that it is not closed. The widgets must be built before the first
 * applyState(), and the destructor unhooks the view before it closes the logic.
 */
#include "widget/sync/data_sync_dialog.h"

#include "core/async.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/mouse_hover.h"
#include "widget/plain_text_label.h"
#include "widget/settings_list_item_widget.h"
#include "widget/svg_asset_widget.h"
#include "widget/sync/data_sync_logic.h"
#include "widget/sync/sync_handle_widget.h"
#include "widget/ui_style.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Shared by the title, the rows and the notes, so their left edges line up.
constexpr int kDataSyncSidePadding = 20;
const QColor kDataSyncMask = QColor(0, 0, 0, 64); // black at 25 %

// A label in one colour of the theme, re-coloured when the appearance changes.
QLabel *dataSyncLabel(const QString &text, const QFont &font, QColor (*color)(), QWidget *parent = nullptr)
{
    // The 14 and the normal weight are placeholders, as setFont() below replaces them. The colour
    // travels as a function, so it can be asked again after a theme change; a QColor would fix the
    // present one.
    QLabel *label = SettingsListItemWidget::themedLabel(text, 14, color, QFont::Normal, parent);
    label->setFont(font);
    return label;
}

// The action text of a settings row ("清理碎片"): accent coloured, the hand pointer.
class DataSyncRowAction final : public QAbstractButton {
public:
    explicit DataSyncRowAction(const QString &text, QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFont(ThemeUtil::uiFont(13, QFont::Medium));
        setObjectName(QStringLiteral("settingsRowAction"));
    }
    // The painted text decides the size, with 16 extra pixels of width, 8 on either side of the
    // centred text. A text 52 pixels wide gives 68 by 28. It measures with the widget's font, the
    // one paintEvent draws with.
    QSize sizeHint() const override
    {
        return {QFontMetrics(font()).horizontalAdvance(text()) + 16, 28};
    }

protected:
    // QAbstractButton draws nothing itself, so the text is painted here. The accent colour is read
    // at paint time, and a changed accent shows with the next repaint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(UiStyle::accentColor());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The information icon beside the title.
class DataSyncInfoIcon final : public MouseHover {
public:
    // MouseHover passes the widget and the position to its tap callback; both are dropped, so
    // callers can give a plain function.
    explicit DataSyncInfoIcon(std::function<void()> onTap)
        : MouseHover({.cursor = Qt::PointingHandCursor, .onTap = [onTap](MouseHover *, QPoint) { onTap(); }})
    {
        setObjectName(QStringLiteral("dataSyncInfo"));
        setFixedSize(22, 22);
        // The icon is painted and has no text, so role and label are set by hand for assistive
        // tools.
        AccessibleInfo::setRole(this, QAccessible::Button);
        AccessibleInfo::setLabel(this, QStringLiteral("碎片数据介绍"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        SvgAssetWidget::paint(p, QRectF(rect()), QStringLiteral("assets/svgs/warning.svg"), 14,
                              ThemeUtil::subtitleColor());
    }
    void hoverChanged() override { update(); }
};

// The pending rows' scroller: as tall as its rows, so the dialog grows with them up to
// its height limit and only then scrolls.
class DataSyncPendingScroll final : public QScrollArea {
public:
    // QScrollArea limits its own size hint, which would make a long list scroll before the dialog
    // has used its height. Here the content's full height is asked for, with one row as the least,
    // also when there is no content widget or no pending row.
    QSize sizeHint() const override
    {
        const int rows = widget() ? widget()->sizeHint().height() : 0;
        return {QScrollArea::sizeHint().width(), qMax(rows, DataSyncDialogView::kRowHeight)};
    }
    // Lets the layout squeeze the list down to one row when the dialog reaches its height limit;
    // the remaining rows are reached by scrolling.
    QSize minimumSizeHint() const override { return {0, DataSyncDialogView::kRowHeight}; }
};

} // namespace

// A settings row: the title in an 80-pixel column, the value on one line (cut with an
// ellipsis), and an action only while it has a callback.
class DataSyncSettingsRow final : public SettingsListItemWidget {
public:
    // makeValueBox() runs while the base class is still being initialised, before this class's
    // members exist. That is why it is static and cannot set m_value itself.
    DataSyncSettingsRow(const QString &title, int height, QWidget *parent = nullptr)
        : SettingsListItemWidget({.title = title,
                                  .content = makeValueBox(),
                                  .height = height,
                                  .titleWidth = DataSyncDialogView::kLabelWidth},
                                 parent)
    {
        setObjectName(QStringLiteral("settingsRow"));
        this->layout()->setContentsMargins(kDataSyncSidePadding, 0, kDataSyncSidePadding, 0);
        // Finds the label that makeValueBox() created, by its object name. The two names must stay
        // equal: otherwise m_value is null and elide() dereferences it.
        m_value = content()->findChild<QLabel *>(QStringLiteral("settingsRowValue"));
    }

    // The full text, not the one cut for display, so a caller gets the same value at any width.
    QString value() const { return m_fullValue; }
    void setValue(const QString &value)
    {
        m_fullValue = value;
        elide();
    }
    // The action shows only with a callback.
    void setAction(const QString &label, std::function<void()> onTap)
    {
        // Without a callback the button is removed. The pointer is reset too, since action()
        // reports it and the next call with a callback must build a new button.
        if (!onTap) {
            delete m_action;
            m_action = nullptr;
            return;
        }
        // Built on the first call with a callback and kept on later ones, which only exchange the
        // callback. applyState() can therefore call this on each refresh without adding buttons.
        if (!m_action) {
            m_action = new DataSyncRowAction(label, content());
            static_cast<QHBoxLayout *>(content()->layout())->addWidget(m_action);
            // Connected once per button. The slot looks up m_onAction at the click, so a new
            // callback needs no new connection and a click does not fire twice.
            connect(m_action, &QAbstractButton::clicked, this, [this] {
                if (m_onAction) m_onAction();
            });
        }
        m_onAction = std::move(onTap);
    }
    QAbstractButton *action() const { return m_action; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // A new width changes how much fits, so the text is cut again from the full value; a
        // widened row gets its hidden part back.
        elide();
    }

private:
    // The value takes the room the title leaves; the action follows it.
    static QWidget *makeValueBox()
    {
        auto *box = new QWidget;
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        QLabel *value = dataSyncLabel(QString(), ThemeUtil::uiFont(14, QFont::Medium), &ThemeUtil::titleColor);
        value->setObjectName(QStringLiteral("settingsRowValue"));
        value->setMinimumWidth(0);
        // With the policy Ignored and the stretch of 1 the label takes the width that is left. By
        // its own hint it would ask for the whole text, and a long value would widen the row
        // instead of being cut.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(value, 1);
        return box;
    }

    void elide()
    {
        const int width = qMax(0, m_value->width());
        // A label without any width gets the full text, because eliding to zero pixels would lose
        // it. The cut follows with the next resize.
        m_value->setText(width > 0 ? QFontMetrics(m_value->font()).elidedText(m_fullValue, Qt::ElideRight, width)
                                   : m_fullValue);
        // The tooltip exists only while the text is cut. When the shown text equals the full
        // value, an empty tooltip takes away an earlier one.
        m_value->setToolTip(m_value->text() == m_fullValue ? QString() : PlainTextLabel::toolTip(m_fullValue));
    }

    QLabel *m_value = nullptr;
    // The source for cutting and for value(). The label's own text cannot serve, as it may already
    // have lost its end.
    QString m_fullValue;
    // Null while the row has no action.
    DataSyncRowAction *m_action = nullptr;
    std::function<void()> m_onAction;
};

// ---- DataSyncDialog ---------------------------------------------------------------------------

void DataSyncDialog::show()
{
    const QString tag = QString::fromLatin1(kTag);
    if (DialogLayer::isShowing(tag)) return;
    // A new view with its own DataSyncLogic is built for an opening, so the figures are loaded
    // anew.
    DialogLayer::show({.builder = [](const DialogHandle &) -> QWidget * { return new DataSyncDialogView; },
                       .alignment = Qt::AlignCenter,
                       .maskColor = kDataSyncMask,
                       .tag = tag,
                       // Closed by its close button or by Escape, not by a stray click beside it.
                       .clickMaskDismiss = false,
                       .backDismiss = true});
}

// ---- DataSyncDialogView -------------------------------------------------------------------------

DataSyncDialogView::DataSyncDialogView(QWidget *parent)
    : DialogCard(DataSyncDialog::kMaxWidth, parent), m_logic(DataSyncLogic::create())
{
    setObjectName(QStringLiteral("dataSyncDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());
    layout->addWidget(buildContent(), 1);

    // A limit of zero or less counts as unknown and gives way to kMaxHeight. A fraction is
    // dropped: 612.7 becomes 612.
    const double limit = PcScreenUtil::instance().dialogMaxHeight();
    const int maxHeight = limit > 0 ? int(limit) : DataSyncDialog::kMaxHeight;
    // The widget includes the shadow around the card, so the margin is added for top and bottom.
    // With a limit of 600 and a margin of 12 the widget may be 624 tall.
    setMaximumHeight(maxHeight + 2 * shadowMargin());

    // Captures the bare view, which holds only because the destructor clears this callback. Set
    // after both build calls, since applyState() uses the rows and the sync button they create.
    m_logic->onChanged = [this] { applyState(); };
    // Fills the rows from the logic's initial state, so the dialog is complete before the loads
    // below report anything.
    applyState();
    // Start-up: the figures, then the storage.
    core::spawnDetached(m_logic->loadFigures(), QStringLiteral("DataSyncDialog.figures"));
    core::spawnDetached(m_logic->loadStorage(), QStringLiteral("DataSyncDialog.storage"));
}

DataSyncDialogView::~DataSyncDialogView()
{
    // Cleared before close(), so neither close() nor a task that still holds the logic can call
    // into a view under destruction.
    m_logic->onChanged = nullptr;
    m_logic->close();
}

// Creates m_syncButton, which applyState() needs. There is no right margin: the close button sits
// in the card's upper corner.
QWidget *DataSyncDialogView::buildTopBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("dataSyncTopBar"));
    bar->setFixedHeight(48);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(kDataSyncSidePadding, 0, 0, 0);
    row->setSpacing(4);
    auto *title = dataSyncLabel(QStringLiteral("数据同步"), ThemeUtil::uiFont(16, QFont::DemiBold), &ThemeUtil::titleColor);
    title->setObjectName(QStringLiteral("dataSyncTitle"));
    row->addWidget(title);
    row->addWidget(new DataSyncInfoIcon([this] { showFragmentIntro(); }));
    row->addStretch(1);

    // The button's callback does not keep the logic alive, and an event that arrives after the
    // logic has closed is ignored.
    const std::weak_ptr<DataSyncLogic> weak = m_logic;
    m_syncButton = new SyncHandleWidget(
        {.style = SyncHandleWidget::kDesktopStyle,
         .openFailureOnTap = false,
         .onSyncEvent =
             [weak](const SyncStateUpdateEvent &event) {
                 const auto logic = weak.lock();
                 if (!logic || logic->isClosed()) return;
                 // A syncing event counts only if it names at least one item; without a list, or
                 // with an empty one, no figure has changed and no reload is needed.
                 const bool movedItems = event.status == SyncStatus::syncing && event.syncDataIdList &&
                                         !event.syncDataIdList->isEmpty();
                 // Syncing with three ids reloads the figures alone, finished reloads figures and
                 // storage, and error reloads the storage alone.
                 if (movedItems || event.status == SyncStatus::finished)
                     core::spawnDetached(logic->loadFigures(), QStringLiteral("DataSyncDialog.figures"));
                 if (event.status == SyncStatus::finished || event.status == SyncStatus::error)
                     core::spawnDetached(logic->loadStorage(), QStringLiteral("DataSyncDialog.storage"));
             }});
    m_syncButton->setObjectName(QStringLiteral("dataSyncButton"));
    row->addWidget(m_syncButton, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    const QString tag = QString::fromLatin1(DataSyncDialog::kTag);
    const DialogCloser close = closeOnceThen(tag, QStringLiteral("DataSyncDialog"));
    // Closes "数据同步" only: nothing else that happens to be open, and nothing at all once
    // it has gone.
    auto *closeButton = new HoverCloseIcon(
        [close, tag] {
            if (DialogLayer::find(tag).isOpen()) close(nullptr);
        },
        34);
    closeButton->setObjectName(QStringLiteral("dataSyncClose"));
    row->addWidget(closeButton, 0, Qt::AlignTop);
    return bar;
}

QWidget *DataSyncDialogView::buildContent()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);

    // The titles of these three rows also serve as keys: rowValue() and rowHasAction() find a row
    // by its title.
    m_usnRow = new DataSyncSettingsRow(QStringLiteral("同步序列号"), kRowHeight);
    m_storageRow = new DataSyncSettingsRow(QStringLiteral("云盘空间"), kRowHeight);
    m_fragmentRow = new DataSyncSettingsRow(QStringLiteral("碎片数据"), kRowHeight);
    column->addWidget(m_usnRow);
    column->addWidget(m_storageRow);
    column->addWidget(m_fragmentRow);

    const QFont noteFont = ThemeUtil::uiFont(10, QFont::DemiBold);
    const QString notes[] = {
        QStringLiteral("*点击‘云同步’按钮有2个效果，一是将本地数据上传到云端进行存储保存，二是将云端数据下载到本地。"
                       "目的是让云端与本地的内容数据同步一致。"),
        QStringLiteral("*每次有效的云同步都会更新同步序列号，若不同设备的同步序列号相同，就代表这些设备上的数据一致。"),
    };
    for (const QString &text : notes) {
        auto *note = dataSyncLabel(text, noteFont, &ThemeUtil::placeholderColor);
        note->setObjectName(QStringLiteral("dataSyncNote"));
        note->setWordWrap(true);
        note->setContentsMargins(kDataSyncSidePadding, 4, kDataSyncSidePadding, 4);
        column->addWidget(note);
    }

    auto *heading = dataSyncLabel(QStringLiteral("需要同步的数据"), ThemeUtil::uiFont(14), &ThemeUtil::titleColor);
    heading->setObjectName(QStringLiteral("dataSyncPendingHeading"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setContentsMargins(0, 14, 0, 6);
    column->addWidget(heading);

    auto *scroll = new DataSyncPendingScroll;
    scroll->setObjectName(QStringLiteral("dataSyncPendingScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The panel follows the viewport's width, so the rows span the card and cut their values to
    // fit. That is also why no horizontal scroll bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    m_pendingPanel = new QWidget;
    m_pendingPanel->setObjectName(QStringLiteral("dataSyncPendingPanel"));
    m_pendingPanel->setAutoFillBackground(false);
    m_pendingLayout = new QVBoxLayout(m_pendingPanel);
    m_pendingLayout->setContentsMargins(0, 0, 0, 0);
    m_pendingLayout->setSpacing(0);
    // Takes the spare height below the rows, so they stay together at the top. It must remain the
    // last item; applyState() inserts rows in front of it.
    m_pendingLayout->addStretch(1);
    scroll->setWidget(m_pendingPanel);
    // setWidget turns the panel's background on; the card shows through instead.
    m_pendingPanel->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    // Kept so applyState() can announce a changed size hint after rows come or go.
    m_pendingScroll = scroll;
    column->addWidget(scroll, 1);
    return content;
}

// Writes the logic's whole state into the widgets and may be called repeatedly. Row widgets are
// reused by position where possible.
void DataSyncDialogView::applyState()
{
    const DataSyncLogic &state = *m_logic;
    m_usnRow->setValue(QString::number(state.lastSyncUsn()));
    m_storageRow->setValue(state.storageText());
    m_fragmentRow->setValue(state.fragmentText());
    // While a clearing runs the row has no button, so a second one cannot be started from it.
    if (state.isClearing()) {
        m_fragmentRow->setAction({}, nullptr);
    } else {
        m_fragmentRow->setAction(QStringLiteral("清理碎片"), [this] { confirmClearFragment(); });
    }

    // The pairs hold title and count. Row widgets are first brought to the same number, removed or
    // added at the end: from three pairs to two, the last widget is deleted and the others stay
    // for the loop below.
    const QList<QPair<QString, qint64>> rows = state.pendingRows();
    while (m_pendingRows.size() > rows.size()) delete m_pendingRows.takeLast();
    while (m_pendingRows.size() < rows.size()) {
        auto *row = new DataSyncSettingsRow(rows[m_pendingRows.size()].first, kRowHeight);
        // The index is the number of rows so far, which is the stretch's position. With two rows
        // the stretch is item 2; the new row takes that place and the stretch moves to 3.
        m_pendingLayout->insertWidget(m_pendingRows.size(), row);
        row->show(); // now, so the size hints below count it
        m_pendingRows << row;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        DataSyncSettingsRow *row = m_pendingRows[i];
        if (row->title() != rows[i].first) {
            // The kinds changed: a row is rebuilt under its new title.
            auto *fresh = new DataSyncSettingsRow(rows[i].first, kRowHeight);
            m_pendingLayout->replaceWidget(row, fresh);
            fresh->show();
            delete row;
            m_pendingRows[i] = row = fresh;
        }
        // A count of 12 reads "12条".
        row->setValue(QString::number(rows[i].second) + QStringLiteral("条"));
    }
    // The card grows with its rows: the cached size hints are dropped, and the dialog
    // layer, which sizes the card when its overlay is asked to lay out, is asked.
    m_pendingLayout->invalidate();
    // The list's sizeHint() depends on its content, which the outer layouts do not notice by
    // themselves. The news is passed upwards step by step: list, content column, then the card.
    m_pendingScroll->updateGeometry();
    m_pendingScroll->parentWidget()->updateGeometry();
    updateGeometry();
    // Asks the widgets between the card and the layer's host to lay out again. The requests are
    // posted, so they are handled after this method has finished with the rows. A view without a
    // parent, as while show() builds it, posts none.
    for (QWidget *above = parentWidget(); above && !dynamic_cast<DialogLayerHost *>(above); above = above->parentWidget())
        QCoreApplication::postEvent(above, new QEvent(QEvent::LayoutRequest));
    m_syncButton->update();
}

// Searches the three fixed rows, not the pending ones. An unknown title gives an empty string, the
// same as a row whose value is empty.
QString DataSyncDialogView::rowValue(const QString &title) const
{
    for (DataSyncSettingsRow *row : {m_usnRow, m_storageRow, m_fragmentRow})
        if (row->title() == title) return row->value();
    return {};
}

// An unknown title gives false. For the fragment row the answer is false while a clearing runs.
bool DataSyncDialogView::rowHasAction(const QString &title) const
{
    for (DataSyncSettingsRow *row : {m_usnRow, m_storageRow, m_fragmentRow})
        if (row->title() == title) return row->action() != nullptr;
    return false;
}

// Read from the widgets and not from the logic, so it returns what the dialog shows, with counts
// as text such as "12条".
QList<QPair<QString, QString>> DataSyncDialogView::pendingRows() const
{
    QList<QPair<QString, QString>> rows;
    for (DataSyncSettingsRow *row : m_pendingRows) rows << qMakePair(row->title(), row->value());
    return rows;
}

// Information only: no confirm callback is given, so neither button starts any work on the data.
void DataSyncDialogView::showFragmentIntro()
{
    CustomAlertDialog{.title = QStringLiteral("碎片数据介绍"),
                      .content = QStringLiteral(
                          "碎片是云端已彻底删除内容的残留和待删资源。清理不会清空回收站或删除本机未上传内容；"
                          "云端仍保留删除记录，其他设备下次同步会继续处理删除。若同一内容仍有本机修改，"
                          "新版客户端会保留副本。"),
                      .cancelText = QStringLiteral("取消"),
                      .confirmText = QStringLiteral("我知道了"),
                      .clickMaskDismiss = false,
                      .tag = QString::fromLatin1(DataSyncDialog::kFragmentIntroTag)}
        .show();
}

// Asks before clearing the fragments and does nothing when a clearing already runs or no one is
// logged in.
void DataSyncDialogView::confirmClearFragment()
{
    const SyncEngineNeighbours &account = SyncUtil::instance().neighbours();
    if (m_logic->isClearing() || !account.isLogin()) return;
    // Remembers which login session the question was asked for. If it was 7 here and is 8 when the
    // user confirms, the clearing is dropped, so a consent does not carry over to another session.
    const qint64 generation = account.sessionGeneration();
    const std::weak_ptr<DataSyncLogic> weak = m_logic;
    CustomAlertDialog{.title = QStringLiteral("清理云端碎片"),
                      .content = QStringLiteral("仅清理云端已删除内容的残留，不影响本机未上传内容。"),
                      .cancelText = QStringLiteral("取消"),
                      .confirmText = QStringLiteral("清理"),
                      .onConfirm =
                          [weak, generation] {
                              // The checks are made again because the dialog may have closed or a
                              // clearing begun while the confirmation was open.
                              const auto logic = weak.lock();
                              if (!logic || logic->isClosed() || logic->isClearing()) return;
                              // The same number also goes to clearFragments(), which ties the work
                              // to the session that was confirmed.
                              if (SyncUtil::instance().neighbours().sessionGeneration() != generation) return;
                              core::spawnDetached(logic->clearFragments(generation),
                                                  QStringLiteral("DataSyncDialog.clearFragments"));
                          },
                      .clickMaskDismiss = false,
                      .tag = QString::fromLatin1(DataSyncDialog::kClearFragmentsTag)}
        .show();
}
