/*
 * Builds the dialog with a chapter's stored versions and its replay, and the picker that replaces
 * the list column when space is short. State flows one way: the controller notifies, `apply()`
 * re-reads it and sets the controls again, and clicks go back as controller operations spawned
 * detached. Panel and picker share one controller. An ordinary close runs `tearDown()` first and
 * then dismisses the dialog by its tag; if the panel is destroyed some other way, the destructor
 * does the same teardown.
 */
#include "pages/book/history/chapter_history_dialog.h"

#include "pages/book/history/chapter_history_controller.h"
#include "pages/book/history/history_dialog_controls.h"
#include "pages/book/history/history_entry_list.h"
#include "pages/book/history/history_format.h"
#include "pages/book/history/history_reading_area.h"
#include "pages/book/history/history_settings_dialog.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Takes the tag by value: callers spawn this detached, so the coroutine needs its own copy that
// outlives the widget the click came from.
QCoro::Task<> dismissChapterHistoryTag(QString tag)
{
    QCoro::Task<> closing = DialogLayer::dismiss(tag);
    co_await std::move(closing);
}

// The dialog first, then the toast, so the author reads it over the editor.
QCoro::Task<> closeChapterHistoryThenToast(ChapterHistoryPanel::CloseAction close)
{
    // `close` is a by-value parameter, so it lives in the coroutine frame and survives the panel
    // it was copied from, which may be gone before the toast is reached.
    QCoro::Task<> closing = close();
    co_await std::move(closing);
    QCoro::Task<> toast = HUDUtil::showToast(QStringLiteral("已恢复该版本，原正文已备份"));
    co_await std::move(toast);
}

void refreshChapterHistory(const std::weak_ptr<ChapterHistoryController> &weak)
{
    // A button can outlive the controller's last owner; the click then does nothing.
    if (auto controller = weak.lock()) core::spawnDetached(controller->refresh(), QStringLiteral("ChapterHistory.refresh"));
}

// A 1 px line in the separator colour.
class HistorySeparatorLine final : public QWidget {
public:
    HistorySeparatorLine(Qt::Orientation orientation, QWidget *parent) : QWidget(parent)
    {
        // Only the thickness is fixed; the layout stretches the other dimension.
        if (orientation == Qt::Vertical) setFixedWidth(1);
        else setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ThemeUtil::containerSeparatorColor());
    }
};

// The tab row: the two tabs 8 px apart at the left, a 22 × 2 bar in the accent blue
// under the selected one.
class HistoryTabRow final : public QWidget {
public:
    explicit HistoryTabRow(QWidget *parent) : QWidget(parent) {}

    // Filled after construction, because the buttons are created as children of this row; the
    // pointers are not owned through this list.
    QList<HistoryTextButton *> tabs;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (HistoryTextButton *tab : std::as_const(tabs)) {
            if (!tab->isSelected()) continue;
            const QRect g = tab->geometry();
            // The bar is painted by the row, in its bottom margin, and not by the tab. A tab at x
            // 12, 60 px wide, has its `center().x()` at 41, so the bar covers 31 to 52, centred
            // under it. `bottom()` is the tab's last pixel row, hence the + 1.
            p.fillRect(QRect(g.center().x() - 10, g.bottom() + 1, 22, 2), historyAccentBlue());
        }
    }
};

// "刷新" and "重试": reload the current view; none (disabled) while an operation runs.
std::function<void()> historyRefreshAction(const std::shared_ptr<ChapterHistoryController> &controller)
{
    // Busy is judged when the action is made, not when it is clicked, so the action has to be
    // fetched again on each notification.
    if (controller->isBusy()) return {};
    // Weak, so that a button storing the action does not keep the controller alive.
    const std::weak_ptr<ChapterHistoryController> weak = controller;
    return [weak] { refreshChapterHistory(weak); };
}

void applyHistoryNotice(HistoryNotice *notice, const std::shared_ptr<ChapterHistoryController> &controller)
{
    const std::optional<QString> &error = controller->error();
    // Visibility is set before the early return, so an error that was cleared also hides the line;
    // the old message stays in the hidden notice.
    notice->setVisible(error.has_value());
    if (!error) return;
    notice->setMessage(*error);
    notice->setRetry(historyRefreshAction(controller));
}

// The list is keyed by the view: a view of its own gets a fresh list (and scroll state).
void keepHistoryListForView(QPointer<HistoryEntryList> &list, const std::shared_ptr<ChapterHistoryController> &controller,
                            QWidget *slot, std::function<void()> afterSelection)
{
    // Runs on each notification, so an unchanged view must leave the list alone, or its scroll
    // position would be lost. `afterSelection` counts only when a list is made; on this path it is
    // dropped.
    if (list && list->view() == controller->view()) return;
    // Deleted at once, not later, so two lists never share the slot. On the first call the pointer
    // is null and the delete does nothing. The slot must already have a layout.
    delete list.data();
    list = new HistoryEntryList(controller, std::move(afterSelection), slot);
    slot->layout()->addWidget(list);
}

// The version picker: a framed list of the current view's versions that closes itself
// once a version was chosen.
class HistoryEntryPicker final : public QWidget {
public:
    HistoryEntryPicker(std::shared_ptr<ChapterHistoryController> controller, QString tag)
        : m_controller(std::move(controller)), m_tag(std::move(tag))
    {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 8);
        column->setSpacing(0);
        m_progress = new HistoryProgressLine(body);
        column->addWidget(m_progress);
        m_notice = new HistoryNotice(QString(), {}, body);
        column->addWidget(m_notice);
        m_listSlot = new QWidget(body);
        auto *slotLayout = new QVBoxLayout(m_listSlot);
        slotLayout->setContentsMargins(0, 4, 0, 0);
        column->addWidget(m_listSlot, 1);

        m_refresh = new HistoryTextButton({.label = QStringLiteral("刷新")});
        // The closure holds a copy of the tag instead of `this`, as it starts the dismissal of the
        // very widget it belongs to.
        const QString closeTag = m_tag;
        m_frame = new HistoryDialogFrame({.title = QString(),
                                          .preferredWidth = 360,
                                          .preferredHeight = 520,
                                          .closeAction = [closeTag] {
                                              core::spawnDetached(dismissChapterHistoryTag(closeTag),
                                                                  QStringLiteral("HistoryEntryDialog.close"));
                                          },
                                          .headerActions = {m_refresh},
                                          .body = body},
                                         this);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(m_frame);
        // Listening and the first `apply()` come last, since `apply()` uses the frame, the
        // buttons, the notice and the list slot without null checks.
        m_subscription = m_controller->changes().listen([this] { apply(); });
        apply();
    }

    // Follows the current view: a pointer kept from before a view change refers to a deleted list.
    HistoryEntryList *list() const { return m_list; }
    QSize sizeHint() const override { return m_frame->sizeHint(); }
    bool hasHeightForWidth() const override { return false; }

private:
    void apply()
    {
        const ChapterHistoryController &c = *m_controller;
        m_frame->setTitle(c.view() == ChapterHistoryView::backups ? QStringLiteral("选择历史备份")
                                                                  : QStringLiteral("选择回放时间"));
        // Empty while an operation runs, which disables the button; the notification after it
        // brings the action back.
        m_refresh->setAction(historyRefreshAction(m_controller));
        m_progress->setRunning(c.isBusy());
        applyHistoryNotice(m_notice, m_controller);
        const QString tag = m_tag;
        keepHistoryListForView(m_list, m_controller, m_listSlot, [tag] {
            core::spawnDetached(dismissChapterHistoryTag(tag), QStringLiteral("HistoryEntryDialog.picked"));
        });
    }

    std::shared_ptr<ChapterHistoryController> m_controller;
    QString m_tag;
    HistoryDialogFrame *m_frame = nullptr;
    HistoryTextButton *m_refresh = nullptr;
    HistoryProgressLine *m_progress = nullptr;
    HistoryNotice *m_notice = nullptr;
    QWidget *m_listSlot = nullptr;
    QPointer<HistoryEntryList> m_list;
    // Declared last, so it is destroyed first, while the controller and the widget pointers its
    // callback uses still exist.
    EditorChangeNotifier::Subscription m_subscription;
};

} // namespace

// ---- opening ------------------------------------------------------------------------------

QString ChapterHistoryDialog::tag() const
{
    // The same object gives the same tag on every call, and two objects alive together give
    // different ones.
    return QStringLiteral("chapter-history-dialog-") + QString::number(quintptr(this));
}

DialogHandle ChapterHistoryDialog::show() const
{
    const QString dialogTag = tag();
    // Tag and request are copied into the builder, so this object may be a temporary that is gone
    // by the time the dialog is built or closed.
    const ChapterHistoryRequest request = m_request;
    // Shared by the two callbacks below: the builder fills it, the back request reads it. It is
    // null before the panel exists and again once it is destroyed, and Escape then does nothing.
    auto panel = std::make_shared<QPointer<ChapterHistoryPanel>>();
    DialogOptions options;
    options.builder = [request, dialogTag, panel](const DialogHandle &) -> QWidget * {
        auto *content = new ChapterHistoryPanel(request, [dialogTag] { return dismissChapterHistoryTag(dialogTag); });
        *panel = content;
        return content;
    };
    options.maskColor = QColor(0, 0, 0, 64);
    options.tag = dialogTag;
    options.clickMaskDismiss = false;
    // The layer must not dismiss on its own, or Escape would skip the restore check and the
    // ordered teardown in `requestClose()`.
    options.backDismiss = false;
    // Escape closes it as its close control does: not while a restore is written.
    options.onBackRequest = [panel] {
        if (*panel) (*panel)->requestClose();
    };
    return DialogLayer::show(std::move(options));
}

DialogHandle HistoryEntryDialog::show(std::shared_ptr<ChapterHistoryController> controller)
{
    if (!controller || controller->isBusy() || !controller->isCurrent()) return {};
    controller->pause();
    // Built from the controller's address, the same key `tearDown()` hands to `closeChildren`, so
    // the picker closes together with the history dialog.
    const QString tag = HistoryDialogTags::of(controller.get(), QStringLiteral("times"));
    DialogOptions options;
    options.builder = [controller, tag](const DialogHandle &) -> QWidget * {
        return new HistoryEntryPicker(controller, tag);
    };
    options.maskColor = ThemeUtil::nestedDialogMaskColor();
    options.tag = tag;
    options.animation = DialogAnimation::Fade;
    return DialogLayer::show(std::move(options));
}

// ---- the panel ----------------------------------------------------------------------------

ChapterHistoryPanel::ChapterHistoryPanel(ChapterHistoryRequest request, CloseAction close, QWidget *parent)
    : QWidget(parent), m_controller(ChapterHistoryController::create(std::move(request))), m_close(std::move(close))
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *tabRow = new HistoryTabRow(body);
    auto *tabs = new QHBoxLayout(tabRow);
    tabs->setContentsMargins(12, 6, 12, 4);
    tabs->setSpacing(8);
    m_backupsTab = new HistoryTextButton({.label = QStringLiteral("历史备份")}, tabRow);
    m_replayTab = new HistoryTextButton({.label = QStringLiteral("写作回放")}, tabRow);
    // The row needs both buttons to find the selected one; a tab left out here would never get its
    // bar.
    tabRow->tabs = {m_backupsTab, m_replayTab};
    tabs->addWidget(m_backupsTab);
    tabs->addWidget(m_replayTab);
    tabs->addStretch(1);
    m_tabRowRefresh = new HistoryTextButton({.label = QStringLiteral("刷新")}, tabRow);
    tabs->addWidget(m_tabRowRefresh);
    column->addWidget(tabRow);

    m_progress = new HistoryProgressLine(body);
    column->addWidget(m_progress);
    m_notice = new HistoryNotice(QString(), {}, body);
    column->addWidget(m_notice);

    auto *main = new QHBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    m_listColumn = new QWidget(body);
    m_listColumn->setFixedWidth(220);
    auto *listColumn = new QVBoxLayout(m_listColumn);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    auto *listHeader = new QHBoxLayout;
    listHeader->setContentsMargins(20, 4, 8, 0);
    m_listHeaderLabel = new HistoryElidedText({.text = QString(), .pixelSize = 12, .color = &ThemeUtil::mutedTextColor},
                                              m_listColumn);
    listHeader->addWidget(m_listHeaderLabel, 1);
    m_listRefresh = new HistoryTextButton({.label = QStringLiteral("刷新")}, m_listColumn);
    listHeader->addWidget(m_listRefresh);
    listColumn->addLayout(listHeader);
    m_listSlot = new QWidget(m_listColumn);
    auto *slotLayout = new QVBoxLayout(m_listSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    listColumn->addWidget(m_listSlot, 1);
    auto *note = new HistoryElidedText(
        {.text = QStringLiteral("仅保存在当前设备"), .pixelSize = 11, .color = &ThemeUtil::mutedTextColor}, m_listColumn);
    auto *noteRow = new QHBoxLayout;
    noteRow->setContentsMargins(20, 8, 20, 12);
    noteRow->addWidget(note);
    listColumn->addLayout(noteRow);
    main->addWidget(m_listColumn);
    auto *columnLine = new HistorySeparatorLine(Qt::Vertical, body);
    // `updateLayout()` finds the line by this name, so the two strings must stay equal or the line
    // remains visible in the narrow layout.
    columnLine->setObjectName(QStringLiteral("historyListSeparator"));
    main->addWidget(columnLine);
    // Needs the controller, which the initializer list has already created.
    m_reading = new HistoryReadingArea(m_controller, [this] { restored(); }, body);
    main->addWidget(m_reading, 1);
    column->addLayout(main, 1);

    m_settings = new HistoryTextButton({.label = QStringLiteral("设置")});
    m_frame = new HistoryDialogFrame({.title = QStringLiteral("章节历史"),
                                      .preferredWidth = 1000,
                                      .preferredHeight = 720,
                                      .closeAction = [this] { requestClose(); },
                                      .headerActions = {m_settings},
                                      .body = body},
                                     this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);

    // Playback never runs while the window is away; back in front, a replay whose login
    // expired meanwhile gives way to the versions.
    if (qGuiApp) {
        m_lifecycle = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                              [this](Qt::ApplicationState state) {
                                  if (m_closed) return;
                                  // Any state other than active pauses, including a window that is
                                  // merely inactive but still visible.
                                  if (state == Qt::ApplicationActive) m_controller->resumed();
                                  else m_controller->pause();
                              });
    }
    m_subscription = m_controller->changes().listen([this] { apply(); });
    apply();
    // Comes last because a QCoro task starts running at once: `refresh()` may notify before this
    // constructor returns, and `apply()` must then find a complete panel.
    core::spawnDetached(m_controller->refresh(), QStringLiteral("ChapterHistoryPanel.open"));
}

ChapterHistoryPanel::~ChapterHistoryPanel()
{
    // Closed some other way (the whole page went, every dialog was dismissed).
    tearDown();
}

QSize ChapterHistoryPanel::sizeHint() const
{
    return m_frame->sizeHint();
}

HistoryEntryList *ChapterHistoryPanel::entryList() const
{
    return m_list.data();
}

void ChapterHistoryPanel::tearDown()
{
    if (m_closed) return;
    // Set before anything else, so a second call, at the latest the one from the destructor,
    // returns immediately.
    m_closed = true;
    disconnect(m_lifecycle);
    // Cancelled before the controller is disposed, so that no notification on the way reaches
    // `apply()` on a closing panel.
    m_subscription.cancel();
    core::spawnDetached(HistoryDialogTags::closeChildren(m_controller.get()),
                        QStringLiteral("ChapterHistoryPanel.closeChildren"));
    m_controller->dispose();
}

void ChapterHistoryPanel::requestClose()
{
    // Escape arrives here even while the close control is disabled, so the restore check has to be
    // repeated at this point.
    if (m_closed || m_controller->isRestoring()) return;
    tearDown();
    // Last statement on purpose: the dismissal may destroy the panel, so no member is used after
    // it.
    if (m_close) core::spawnDetached(m_close(), QStringLiteral("ChapterHistoryPanel.close"));
}

void ChapterHistoryPanel::restored()
{
    if (m_closed) return;
    tearDown();
    // `m_close` is passed as a copy, because the toast is shown after the panel has been
    // dismissed.
    core::spawnDetached(closeChapterHistoryThenToast(m_close), QStringLiteral("ChapterHistoryPanel.restored"));
}

void ChapterHistoryPanel::changeView(ChapterHistoryView view)
{
    if (m_closed || m_controller->isBusy() || view == m_controller->view()) return;
    core::spawnDetached(m_controller->changeView(view), QStringLiteral("ChapterHistoryPanel.changeView"));
}

void ChapterHistoryPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLayout();
}

void ChapterHistoryPanel::updateLayout()
{
    // At 679 px the layout is narrow, at 680 wide. Large text decides on its own: a 13 px font
    // scaled to exactly 20 stays wide, anything above is narrow at every width.
    const bool narrow = width() < kNarrowWidth || HistoryTextScale::scaled(13) > 20;
    // `apply()` comes through here on each notification, so the work is skipped when both the flag
    // and the column's real visibility already match.
    if (narrow == m_narrow && m_listColumn->isHidden() == narrow) return;
    m_narrow = narrow;
    m_listColumn->setVisible(!narrow);
    if (auto *line = findChild<QWidget *>(QStringLiteral("historyListSeparator"))) line->setVisible(!narrow);
    m_tabRowRefresh->setVisible(narrow);
    const std::weak_ptr<ChapterHistoryController> weak = m_controller;
    // Set only when the layout switches, not when busy changes; `HistoryEntryDialog::show`
    // therefore checks the controller again on the click.
    m_reading->setPickAction(narrow ? std::function<void()>([weak] {
        if (auto controller = weak.lock()) HistoryEntryDialog::show(controller);
    })
                                    : std::function<void()>());
}

void ChapterHistoryPanel::apply()
{
    const ChapterHistoryController &c = *m_controller;
    const bool busy = c.isBusy();
    const std::function<void()> refresh = historyRefreshAction(m_controller);

    // An empty action while a restore is written; it returns with the notification after
    // `isRestoring` has turned false.
    m_frame->setCloseAction(c.isRestoring() ? std::function<void()>() : [this] { requestClose(); });
    const std::weak_ptr<ChapterHistoryController> weak = m_controller;
    m_settings->setAction(busy ? std::function<void()>() : [weak] {
        if (auto controller = weak.lock()) HistorySettingsDialog::show(controller);
    });
    auto tab = [&](HistoryTextButton *button, ChapterHistoryView view) {
        const bool selected = c.view() == view;
        button->setSelected(selected);
        button->setColor(selected ? std::function<QColor()>(&ThemeUtil::titleColor)
                                  : std::function<QColor()>(&ThemeUtil::mutedTextColor));
        button->setAction(busy ? std::function<void()>() : [this, view] { changeView(view); });
    };
    tab(m_backupsTab, ChapterHistoryView::backups);
    tab(m_replayTab, ChapterHistoryView::replay);
    // The selection bar is drawn by the row, so changing the buttons alone does not move it; the
    // row must repaint.
    m_backupsTab->parentWidget()->update();
    m_tabRowRefresh->setAction(refresh);
    m_listRefresh->setAction(refresh);
    // Valid only because the constructor makes this label a `HistoryElidedText`; creating another
    // type there would make the cast undefined behaviour.
    static_cast<HistoryElidedText *>(m_listHeaderLabel)
        ->setText(c.view() == ChapterHistoryView::backups ? QStringLiteral("备份时间") : QStringLiteral("回放时间"));
    m_progress->setRunning(busy);
    applyHistoryNotice(m_notice, m_controller);
    // No follow-up on selection: unlike the picker, the column stays open after a choice.
    keepHistoryListForView(m_list, m_controller, m_listSlot, {});
    updateLayout();
}
