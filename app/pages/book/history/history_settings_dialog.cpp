/*
 * Builds the history settings dialog together with the menus and confirmations that change stored
 * limits or delete replays and backups. Opening it pauses the controller, starts a usage count and
 * shows a panel that listens to the controller and refills its widgets on each notification. A
 * menu choice goes to a chooser, which either starts the controller's coroutine directly or, where
 * data would be lost, asks first. The controller is the shared state, and the same gate is passed
 * again at each step, since an operation may have started or the controller may have stopped being
 * current while a menu or question was open.
 */
#include "pages/book/history/history_settings_dialog.h"

#include "core/async.h"
#include "data/chapter_history/backup_preferences.h"
#include "data/chapter_history/replay_preferences.h"
#include "pages/book/history/chapter_history_controller.h"
#include "pages/book/history/history_dialog_controls.h"
#include "pages/book/history/history_format.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/custom_switch.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/hud_util.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kSettingsArrowIcon = QStringLiteral("assets/svgs/arrow_bottom.svg");
// Capacity settings are counted in MiB while usage is counted in bytes; this factor brings them to
// one unit before they are compared or divided.
constexpr qint64 kSettingsMiB = 1048576;

// The colour comes as a function so that callers can name a theme getter; it is called once, while
// the label is being built.
QLabel *historySettingsLabel(const QString &text, int pixelSize, QFont::Weight weight, QColor (*color)(), QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ThemeUtil::uiFont(pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color());
    label->setPalette(palette);
    return label;
}

// 12 px muted text with a line height of 1.7, wrapped.
QLabel *historySettingsHint(QWidget *parent)
{
    QLabel *label = historySettingsLabel(QString(), 12, QFont::Normal, &ThemeUtil::mutedTextColor, parent);
    label->setWordWrap(true);
    // QLabel has no line height setting, so the spacing comes from HTML. The format is fixed here
    // rather than detected from the text, and whatever is shown has to be escaped first.
    label->setTextFormat(Qt::RichText);
    return label;
}

// Escapes `text`, wraps it in the paragraph that carries the line height, and keeps the unescaped
// words in the "plainText" property, because the label's own text() returns markup. Setting the
// label only on a change spares a new layout when a refresh brings the same words.
void setHistorySettingsHint(QLabel *label, const QString &text)
{
    const QString html = QStringLiteral("<p style=\"line-height:170%; margin:0\">") + text.toHtmlEscaped()
                         + QStringLiteral("</p>");
    if (label->text() != html) label->setText(html);
    label->setProperty("plainText", text);
}

// A row of at least 42 px: the label at the left, the control at the right, a
// separator line below.
class HistorySettingsRow final : public QWidget {
public:
    // Takes over `control`, which callers may create without a parent. The height is a minimum, so
    // a taller control still fits.
    HistorySettingsRow(const QString &label, QWidget *control, int minimumHeight, bool separator, QWidget *parent)
        : QWidget(parent), m_separator(separator)
    {
        setMinimumHeight(minimumHeight);
        auto *row = new QHBoxLayout(this);
        // The bottom pixel is kept free for the separator, which paintEvent() draws there; without
        // this margin the control could cover the line.
        row->setContentsMargins(0, 0, 0, separator ? 1 : 0);
        row->setSpacing(12);
        row->addWidget(historySettingsLabel(label, 13, QFont::Normal, &ThemeUtil::titleColor, this), 1);
        control->setParent(this);
        row->addWidget(control, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_separator) return;
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
    }

private:
    bool m_separator;
};

// The 3 px usage bar with rounded ends: the share used in the title colour over the
// page background.
class HistoryUsageBar final : public QWidget {
public:
    explicit HistoryUsageBar(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(3);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The used part, from 0 to 1. It is a plain field, so whoever writes it must also call
    // update(). At 0.25 on a bar 400 px wide, the filled part is 100 px.
    double share = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 1.5, 1.5);
        p.fillPath(track, ThemeUtil::pageBgColor());
        if (share <= 0) return;
        // A very short fill has narrower corners than the track, so it is clipped to the track's
        // shape to stay inside the rounded ends.
        p.setClipPath(track);
        QPainterPath used;
        used.addRoundedRect(QRectF(0, 0, width() * share, height()), 1.5, 1.5);
        p.fillPath(used, ThemeUtil::titleColor());
    }
};

// `tag` is taken by value because the coroutine may still be suspended after the caller's closure
// and its strings are gone; a reference would dangle.
QCoro::Task<> dismissHistorySettingsTag(QString tag)
{
    QCoro::Task<> closing = DialogLayer::dismiss(tag);
    co_await std::move(closing);
}

// The dialog's content: the frame with the progress line, the notice and the settings.
class HistorySettingsPanel final : public QWidget {
public:
    // Shares ownership of the controller, so it stays alive as long as the panel does. The child
    // widgets are built before the subscription starts, because apply() uses all of them.
    HistorySettingsPanel(std::shared_ptr<ChapterHistoryController> controller, QString tag)
        : m_controller(std::move(controller)), m_tag(std::move(tag))
    {
        setObjectName(QStringLiteral("historySettingsPanel"));
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_progress = new HistoryProgressLine(body);
        column->addWidget(m_progress);
        m_notice = new HistoryNotice(QString(), {}, body);
        column->addWidget(m_notice);
        m_settings = new HistorySettings(m_controller, body);
        column->addWidget(m_settings, 1);

        m_frame = new HistoryDialogFrame(
            {.title = QStringLiteral("历史设置"), .preferredWidth = 440, .preferredHeight = 540, .body = body}, this);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(m_frame);
        m_subscription = m_controller->changes().listen([this] { apply(); });
        // Fills the panel from the controller's present state instead of waiting for the first
        // notification.
        apply();
    }

    // The frame decides the size; the panel adds no margins of its own.
    QSize sizeHint() const override { return m_frame->sizeHint(); }
    // Wrapped labels make a layout report a height that depends on its width. Answering false
    // keeps the host with sizeHint().
    bool hasHeightForWidth() const override { return false; }

private:
    // Runs at construction and on each controller notification. It replaces actions instead of
    // adding to them, so repeated calls leave the same result.
    void apply()
    {
        const ChapterHistoryController &c = *m_controller;
        const bool busy = c.isBusy();
        const QString tag = m_tag;
        // While an operation runs, the close control gets an empty action. The closure holds a
        // copy of the tag rather than the panel, so it stays valid while the dialog it dismisses
        // is being torn down.
        m_frame->setCloseAction(busy ? std::function<void()>() : [tag] {
            core::spawnDetached(dismissHistorySettingsTag(tag), QStringLiteral("HistorySettingsDialog.close"));
        });
        m_progress->setRunning(busy);
        const std::optional<QString> &error = c.error();
        m_notice->setVisible(error.has_value());
        // Without an error the notice is merely hidden and keeps its old message and retry action,
        // which are replaced before it is shown with the next error.
        if (error) {
            m_notice->setMessage(*error);
            const std::weak_ptr<ChapterHistoryController> weak = m_controller;
            // Retry counts the usage again; it does not repeat the operation that failed. The busy
            // state is read once more on the click, since it may have changed after this closure
            // was made. The weak pointer keeps the notice from prolonging the controller's life.
            m_notice->setRetry(busy ? std::function<void()>() : [weak] {
                auto controller = weak.lock();
                if (controller && !controller->isBusy())
                    core::spawnDetached(controller->loadUsage(), QStringLiteral("HistorySettingsDialog.retry"));
            });
        }
        // The settings view has no subscription of its own, so this call is what keeps it in step
        // with the controller.
        m_settings->apply();
    }

    std::shared_ptr<ChapterHistoryController> m_controller;
    QString m_tag;
    HistoryDialogFrame *m_frame = nullptr;
    HistoryProgressLine *m_progress = nullptr;
    HistoryNotice *m_notice = nullptr;
    HistorySettings *m_settings = nullptr;
    // The listener captures `this`. Being declared last, the subscription is destroyed before the
    // other members.
    EditorChangeNotifier::Subscription m_subscription;
};

// A menu of stored values hung from `anchor`, the current one marked; a choice goes to
// `choose` with its value.
DialogHandle showHistoryValueMenu(const std::shared_ptr<ChapterHistoryController> &controller, QWidget *anchor,
                                  const QString &name, const QList<qint64> &values, qint64 current,
                                  const std::function<QString(qint64)> &label,
                                  void (*choose)(const std::shared_ptr<ChapterHistoryController> &, qint64))
{
    QStringList items;
    for (const qint64 value : values) items << label(value);
    std::optional<int> selected;
    // A stored value that is not among the options leaves no row marked: with options 10, 20 and
    // 50, a current value of 20 marks row 1, while 30 gives -1 and marks none.
    if (const qsizetype index = values.indexOf(current); index >= 0) selected = int(index);
    // An open menu does not keep the controller alive; a choice made after it is gone does
    // nothing.
    const std::weak_ptr<ChapterHistoryController> weak = controller;
    // The row height of 34 is given twice, to the position builder and to the menu, and both must
    // change together or the placement is worked out for another height. `values` is copied into
    // the callback, so a row index still refers to the list the labels were made from.
    return DropdownDialog{.tag = HistoryDialogTags::of(controller.get(), name),
                          .anchorContext = anchor,
                          .positionBuilder = historyDropdownPosition(anchor, int(values.size()), 34),
                          .selectedIndex = selected,
                          .itemHeight = 34,
                          .width = 120,
                          .maxVisibleCount = 6,
                          .items = items,
                          .onSelected =
                              [weak, values, choose](int index) {
                                  if (auto c = weak.lock(); c && index >= 0 && index < values.size())
                                      choose(c, values.at(index));
                              }}
        .show();
}

// Runs a confirmed storage change and says "已完成" when it left no error.
QCoro::Task<> runConfirmedHistoryStorageChange(std::shared_ptr<ChapterHistoryController> controller,
                                               std::function<QCoro::Task<>()> action)
{
    // Time passes between the question and the answer, so the gate is checked again before
    // anything is changed. Both parameters are taken by value, which keeps the controller and the
    // action alive across the suspension below.
    if (!HistoryStorageDialogs::allows(controller.get())) co_return;
    QCoro::Task<> running = action();
    co_await std::move(running);
    // Checked after the wait, because the controller may have stopped being current meanwhile. In
    // that case, or after an error, no success message appears.
    if (controller->isCurrent() && !controller->error())
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("已完成")), QStringLiteral("HistoryStorageDialogs.done"));
}

} // namespace

// ---- the dialog ---------------------------------------------------------------------------

DialogHandle HistorySettingsDialog::show(const std::shared_ptr<ChapterHistoryController> &controller)
{
    // Gives back an empty handle, and leaves the controller untouched, when there is no
    // controller, when it is busy or when it is no longer current.
    if (!HistoryStorageDialogs::allows(controller.get())) return {};
    controller->pause();
    // The count runs detached, so the dialog opens without waiting for it. The view shows
    // placeholder texts until the controller reports the usage as loaded.
    core::spawnDetached(controller->loadUsage(), QStringLiteral("HistorySettingsDialog.usage"));
    const QString tag = HistoryDialogTags::of(controller.get(), QStringLiteral("settings"));
    const std::weak_ptr<ChapterHistoryController> weak = controller;
    DialogOptions options;
    options.builder = [controller, tag](const DialogHandle &) -> QWidget * {
        return new HistorySettingsPanel(controller, tag);
    };
    options.maskColor = ThemeUtil::nestedDialogMaskColor();
    options.tag = tag;
    // Both built-in ways of dismissing are switched off, so a click on the mask does nothing and
    // the back request goes through the handler below with its busy check.
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    // Escape closes it as its close control does: not while an operation runs.
    options.onBackRequest = [weak, tag] {
        // If the controller is already gone there is nothing left to wait for, so the dialog may
        // close.
        auto current = weak.lock();
        if (!current || !current->isBusy())
            core::spawnDetached(dismissHistorySettingsTag(tag), QStringLiteral("HistorySettingsDialog.back"));
    };
    options.animation = DialogAnimation::Fade;
    return DialogLayer::show(std::move(options));
}

// ---- the settings view --------------------------------------------------------------------

HistorySettings::HistorySettings(std::shared_ptr<ChapterHistoryController> controller, QWidget *parent)
    : QScrollArea(parent), m_controller(std::move(controller))
{
    // The constructor creates the widgets once and lays them out; values, labels that change and
    // actions are filled in by apply() at its end.
    setObjectName(QStringLiteral("historySettings"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(0);
    // Adds a heading with its spacing to the column. It captures locals by reference, so it must
    // not be kept beyond the constructor.
    auto section = [&](const QString &title) {
        column->addSpacing(22);
        column->addWidget(historySettingsLabel(title, 13, QFont::DemiBold, &ThemeUtil::titleColor, content));
        column->addSpacing(10);
    };

    // Recording.
    m_recording = new CustomSwitch({.value = ReplayPreferences::enabled()});
    m_recording->setObjectName(QStringLiteral("historyRecordingSwitch"));
    AccessibleInfo::setLabel(m_recording, QStringLiteral("记录写作过程"));
    column->addWidget(new HistorySettingsRow(QStringLiteral("记录写作过程"), m_recording, 36, false, content));

    // Replay storage.
    section(QStringLiteral("写作回放"));
    auto *usageRow = new QHBoxLayout;
    usageRow->setSpacing(8);
    // Stretch goes to the used amount, which pushes the total to the right edge.
    m_usage = historySettingsLabel(QString(), 13, QFont::Normal, &ThemeUtil::titleColor, content);
    m_capacityTotal = historySettingsLabel(QString(), 12, QFont::Normal, &ThemeUtil::mutedTextColor, content);
    usageRow->addWidget(m_usage, 1);
    usageRow->addWidget(m_capacityTotal);
    column->addLayout(usageRow);
    column->addSpacing(8);
    m_usageBar = new HistoryUsageBar(content);
    column->addWidget(m_usageBar);
    column->addSpacing(8);
    m_chapterHint = historySettingsHint(content);
    column->addWidget(m_chapterHint);
    // Created without a label or parent: apply() writes the stored capacity into it, and the row
    // below becomes its parent.
    m_capacity = new HistoryTextButton(
        {.label = QString(), .color = &ThemeUtil::mutedTextColor, .trailingIcon = kSettingsArrowIcon});
    m_capacity->setObjectName(QStringLiteral("historyCapacity"));
    column->addWidget(new HistorySettingsRow(QStringLiteral("容量上限"), m_capacity, 42, true, content));
    m_cleanup = new HistoryTextButton(
        {.label = QStringLiteral("选择范围"), .color = &ThemeUtil::mutedTextColor, .trailingIcon = kSettingsArrowIcon});
    m_cleanup->setObjectName(QStringLiteral("historyReplayCleanup"));
    column->addWidget(new HistorySettingsRow(QStringLiteral("清理回放"), m_cleanup, 42, true, content));

    // Backups.
    section(QStringLiteral("历史备份"));
    m_backupHint = historySettingsHint(content);
    column->addWidget(m_backupHint);
    m_backupLimit = new HistoryTextButton(
        {.label = QString(), .color = &ThemeUtil::mutedTextColor, .trailingIcon = kSettingsArrowIcon});
    m_backupLimit->setObjectName(QStringLiteral("historyBackupLimit"));
    column->addWidget(new HistorySettingsRow(QStringLiteral("每章保留"), m_backupLimit, 42, true, content));
    // This button sits directly in the column instead of in a settings row, so it is given its
    // parent here.
    m_clearBackups = new HistoryTextButton({.label = QStringLiteral("清空本章备份"), .color = &ThemeUtil::errorColor}, content);
    m_clearBackups->setObjectName(QStringLiteral("historyClearBackups"));
    column->addSpacing(6);
    column->addWidget(m_clearBackups, 0, Qt::AlignRight);
    auto *note = historySettingsHint(content);
    setHistorySettingsHint(note, QStringLiteral("仅保存在当前设备"));
    column->addWidget(note);
    column->addStretch(1);
    // setWidget() takes ownership of the page and turns its background fill on, which is why the
    // fill has to be turned off after this call and not just before it.
    setWidget(content);
    // On the frame's own colour: the scroll area would fill its page with the window's.
    content->setAutoFillBackground(false);
    apply();
}

QString HistorySettings::usageText() const
{
    return m_usage->text();
}

QString HistorySettings::capacityText() const
{
    return m_capacityTotal->text();
}

// Read from the property because the label itself holds HTML; backupHint() does the same.
QString HistorySettings::chapterHint() const
{
    return m_chapterHint->property("plainText").toString();
}

QString HistorySettings::backupHint() const
{
    return m_backupHint->property("plainText").toString();
}

// Brings every control in line with the stored preferences and the controller's state. An empty
// function stands for "no action at present", so controls lose their actions while an operation
// runs and get them back on the next call.
void HistorySettings::apply()
{
    const ChapterHistoryController &c = *m_controller;
    const std::weak_ptr<ChapterHistoryController> weak = m_controller;
    const bool busy = c.isBusy();
    const bool loaded = c.isUsageLoaded();

    // The stored settings, read again at every rebuild.
    m_recording->setValue(ReplayPreferences::enabled());
    m_recording->setOnChanged(busy ? std::function<void(bool)>() : [weak](bool value) {
        auto controller = weak.lock();
        // If the controller is gone, lock() gives null and allows() answers false, so the pointer
        // is not used below.
        if (HistoryStorageDialogs::allows(controller.get()))
            core::spawnDetached(controller->setRecording(value), QStringLiteral("HistorySettings.recording"));
    });
    m_recording->setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);

    // In MiB, read from the preferences at each call, so a change made through the menu shows on
    // the next refresh.
    const qint64 capacity = ReplayPreferences::maxMiB();
    m_usage->setText(loaded ? QStringLiteral("已用 ") + HistoryFormat::size(c.totalReplayBytes())
                            : QStringLiteral("正在统计空间…"));
    m_capacityTotal->setText(QStringLiteral("共 ") + HistoryFormat::capacity(capacity));
    // With a limit of 512 MiB and 134217728 bytes used, this is 134217728 / 536870912 = 0.25.
    // Usage above the limit is cut to 1, so the bar is full and does not run past its end.
    const double share = std::clamp(double(c.totalReplayBytes()) / double(capacity * kSettingsMiB), 0.0, 1.0);
    if (share != m_usageShare) {
        m_usageShare = share;
        // The bar's class is local to this file, hence the cast. It holds because the constructor
        // stores a HistoryUsageBar in this member. The new share has to be written before the
        // repaint is requested.
        static_cast<HistoryUsageBar *>(m_usageBar)->share = share;
        m_usageBar->update();
    }
    setHistorySettingsHint(m_chapterHint, loaded ? QStringLiteral("其中本章 ") + HistoryFormat::size(c.chapterReplayBytes())
                                                 : QStringLiteral("统计当前账号在本机的记录"));
    // The anchor is tracked by a QPointer, which turns null when the button is destroyed, so the
    // action cannot hang a menu from a deleted widget.
    QPointer<HistoryTextButton> capacityAnchor = m_capacity;
    m_capacity->setLabel(HistoryFormat::capacity(capacity));
    m_capacity->setAction(busy ? std::function<void()>() : [weak, capacityAnchor] {
        if (auto controller = weak.lock(); controller && capacityAnchor)
            HistoryStorageDialogs::capacity(controller, capacityAnchor);
    });
    QPointer<HistoryTextButton> cleanupAnchor = m_cleanup;
    // Cleaning needs a finished count that is not zero; until the usage is loaded, the button has
    // no action.
    const bool canClean = !busy && loaded && c.totalReplayBytes() != 0;
    m_cleanup->setAction(!canClean ? std::function<void()>() : [weak, cleanupAnchor] {
        if (auto controller = weak.lock(); controller && cleanupAnchor)
            HistoryStorageDialogs::replay(controller, cleanupAnchor);
    });

    // The size sentence is left out until the usage is loaded; the sentence on how often backups
    // are saved is shown in either case.
    setHistorySettingsHint(m_backupHint,
                           (loaded ? QStringLiteral("本机约 ") + HistoryFormat::size(c.backupBytes()) + QStringLiteral("。")
                                   : QString())
                               + QStringLiteral("正文有变化时，约每分钟保存一次。"));
    QPointer<HistoryTextButton> limitAnchor = m_backupLimit;
    m_backupLimit->setLabel(QString::number(BackupPreferences::maxCount()) + QStringLiteral(" 份"));
    m_backupLimit->setAction(busy ? std::function<void()>() : [weak, limitAnchor] {
        if (auto controller = weak.lock(); controller && limitAnchor)
            HistoryStorageDialogs::backupLimit(controller, limitAnchor);
    });
    // The condition reads as (busy or no backups), so an empty backup list also removes the
    // action.
    m_clearBackups->setAction(busy || c.backups().isEmpty() ? std::function<void()>() : [weak] {
        if (auto controller = weak.lock()) HistoryStorageDialogs::backups(controller);
    });
}

// ---- storage menus and confirmations ------------------------------------------------------

bool HistoryStorageDialogs::allows(const ChapterHistoryController *controller)
{
    // Accepts null, so callers can pass the result of a weak pointer's lock() directly. The order
    // matters: null is ruled out before the controller is asked anything.
    return controller && !controller->isBusy() && controller->isCurrent();
}

// Shows the question and, on confirmation, hands `action` to runConfirmedHistoryStorageChange(),
// which checks the gate again. The callback holds a shared pointer, so the controller lives at
// least as long as the open question. The tag is the same for all storage questions of one
// controller.
DialogHandle HistoryStorageDialogs::confirm(const std::shared_ptr<ChapterHistoryController> &controller,
                                            const QString &title, const QString &content,
                                            const QString &confirmLabel, std::function<QCoro::Task<>()> action)
{
    if (!allows(controller.get())) return {};
    return HistoryConfirmDialog{.title = title,
                                .content = content,
                                .confirmLabel = confirmLabel,
                                .tag = HistoryDialogTags::of(controller.get(), QStringLiteral("storage-confirm")),
                                .onConfirm =
                                    [controller, action] {
                                        core::spawnDetached(runConfirmedHistoryStorageChange(controller, action),
                                                            QStringLiteral("HistoryStorageDialogs.confirm"));
                                    }}
        .show();
}

DialogHandle HistoryStorageDialogs::backups(const std::shared_ptr<ChapterHistoryController> &controller)
{
    // The closure merely describes the work; clearBackups() is not called until the user confirms.
    return confirm(controller, QStringLiteral("清空本章备份"),
                   QStringLiteral("将删除本章全部历史备份。\n正文和写作回放不受影响，清理后无法找回。"),
                   QStringLiteral("清空备份"), [controller] { return controller->clearBackups(); });
}

DialogHandle HistoryStorageDialogs::backupLimit(const std::shared_ptr<ChapterHistoryController> &controller,
                                                QWidget *anchor)
{
    if (!allows(controller.get())) return {};
    return showHistoryValueMenu(
        controller, anchor, QStringLiteral("backup-limit"), BackupPreferences::maxCountOptions(),
        BackupPreferences::maxCount(), [](qint64 count) { return QString::number(count) + QStringLiteral(" 份"); },
        &HistoryStorageDialogs::chooseBackupLimit);
}

// Lowering the limit deletes older backups, so it asks first; raising it does not. With 50 stored,
// choosing 20 opens the question, choosing 100 is applied at once, and choosing 50 again does
// nothing.
void HistoryStorageDialogs::chooseBackupLimit(const std::shared_ptr<ChapterHistoryController> &controller, qint64 count)
{
    if (!allows(controller.get())) return;
    const qint64 current = BackupPreferences::maxCount();
    if (count == current) return;
    if (count < current) {
        confirm(controller, QStringLiteral("调整备份保留数量"),
                QStringLiteral("当前账号在本机的每章最多保留 ") + QString::number(count)
                    + QStringLiteral(" 份备份，超出的较早备份将被清理，无法找回。"),
                QStringLiteral("调整并清理"), [controller, count] { return controller->setBackupLimit(count); });
        return;
    }
    // A raised limit bypasses the confirmed path, so it ends without the completion toast.
    core::spawnDetached(controller->setBackupLimit(count), QStringLiteral("HistoryStorageDialogs.backupLimit"));
}

DialogHandle HistoryStorageDialogs::replay(const std::shared_ptr<ChapterHistoryController> &controller, QWidget *anchor)
{
    if (!allows(controller.get())) return {};
    // The order of these entries is a contract with chooseCleanup(), which switches on the row
    // index; moving one here without its case would run a different deletion.
    const QStringList items = {QStringLiteral("清理本章回放"), QStringLiteral("清理 30 天前回放"),
                               QStringLiteral("清空本机回放")};
    const std::weak_ptr<ChapterHistoryController> weak = controller;
    // No row is marked, since the entries are actions and not a stored value. The row height of 36
    // goes to both the position builder and the menu.
    return DropdownDialog{.tag = HistoryDialogTags::of(controller.get(), QStringLiteral("cleanup")),
                          .anchorContext = anchor,
                          .positionBuilder = historyDropdownPosition(anchor, int(items.size()), 36),
                          .selectedIndex = std::nullopt,
                          .itemHeight = 36,
                          .width = 200,
                          .maxVisibleCount = 6,
                          .items = items,
                          .onSelected =
                              [weak](int index) {
                                  if (auto c = weak.lock()) chooseCleanup(c, index);
                              }}
        .show();
}

// Maps a menu row to its question and deletion: 0 is this chapter, 1 is replays older than 30
// days, 2 is everything for the account on this device. Any other index is ignored.
void HistoryStorageDialogs::chooseCleanup(const std::shared_ptr<ChapterHistoryController> &controller, int index)
{
    if (!allows(controller.get())) return;
    const QString unaffected = QStringLiteral("\n正文和历史备份不受影响，清理后无法找回。");
    switch (index) {
    case 0:
        // No age limit is passed, and the second argument confines the deletion to this chapter.
        confirm(controller, QStringLiteral("清理本章回放"), QStringLiteral("将删除本章已有写作回放。") + unaffected,
                QStringLiteral("清理回放"), [controller] { return controller->clearReplay(std::nullopt, true); });
        break;
    case 1:
        // The 30 in the call must agree with the 30 days named in this text and in the menu entry.
        confirm(controller, QStringLiteral("清理较早回放"),
                QStringLiteral("将删除当前账号在本机 30 天前的回放。") + unaffected, QStringLiteral("清理回放"),
                [controller] { return controller->clearReplay(30); });
        break;
    case 2:
        // Called without arguments, clearReplay() is limited neither by age nor to the chapter.
        confirm(controller, QStringLiteral("清空本机回放"),
                QStringLiteral("将删除当前账号在本机的全部写作回放。") + unaffected, QStringLiteral("清空回放"),
                [controller] { return controller->clearReplay(); });
        break;
    default:
        break;
    }
}

DialogHandle HistoryStorageDialogs::capacity(const std::shared_ptr<ChapterHistoryController> &controller,
                                             QWidget *anchor)
{
    if (!allows(controller.get())) return {};
    // The options are in MiB, and the label function is the one the settings view uses, so the
    // menu and the button show a value in the same form.
    return showHistoryValueMenu(controller, anchor, QStringLiteral("capacity"), ReplayPreferences::maxMiBOptions(),
                                ReplayPreferences::maxMiB(), &HistoryFormat::capacity,
                                &HistoryStorageDialogs::chooseCapacity);
}

// Unlike the backup limit, a lower capacity alone does not lead to a question; what counts is
// whether the replays already stored still fit.
void HistoryStorageDialogs::chooseCapacity(const std::shared_ptr<ChapterHistoryController> &controller, qint64 mib)
{
    if (!allows(controller.get())) return;
    if (mib == ReplayPreferences::maxMiB()) return;
    // With 314572800 bytes stored (300 MiB), choosing 256 gives 268435456, which is less, so the
    // user is asked; 512 gives 536870912 and is applied at once. Usage exactly equal to the new
    // limit still fits and needs no question.
    if (mib * kSettingsMiB < controller->totalReplayBytes()) {
        confirm(controller, QStringLiteral("调整回放容量"),
                QStringLiteral("降低容量后，超出上限的最早回放会被清理，无法找回。"), QStringLiteral("调整容量"),
                [controller, mib] { return controller->setCapacity(mib); });
        return;
    }
    core::spawnDetached(controller->setCapacity(mib), QStringLiteral("HistoryStorageDialogs.capacity"));
}
