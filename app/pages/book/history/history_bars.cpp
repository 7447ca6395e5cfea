/*
 * Shows where the history dialog stands and turns clicks into calls on the shared
 * ChapterHistoryController: picking, restoring, seeking, stepping, playing and changing speed.
 * Each bar's apply() rebuilds labels and handlers from the controller's state, so it has to run
 * after every change of that state. Handlers given to buttons and timeline hold the controller
 * weakly and do nothing once it is gone. A restore goes from the button through a confirm dialog
 * to a detached coroutine, which holds the controller strongly until the work ends.
 */
#include "pages/book/history/history_bars.h"

#include "core/async.h"
#include "pages/book/history/chapter_history_controller.h"
#include "pages/book/history/history_dialog_controls.h"
#include "pages/book/history/history_format.h"
#include "pages/book/history/replay_timeline.h"
#include "pages/book/speech/speech_action.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Play and pause belong to one button, whose icon HistoryPlaybackBar::apply() swaps; the arrow
// serves both the version block and the speed button.
const QString kHistoryArrowIcon = QStringLiteral("assets/svgs/arrow_bottom.svg");
const QString kSpeechPreviousIcon = QStringLiteral("assets/svgs/speech_previous.svg");
const QString kSpeechPlayIcon = QStringLiteral("assets/svgs/speech_play.svg");
const QString kSpeechPauseIcon = QStringLiteral("assets/svgs/speech_pause.svg");
const QString kSpeechNextIcon = QStringLiteral("assets/svgs/speech_next.svg");

// The two lines naming the version; a button that opens the picker in the narrow layout.
class HistoryVersionBlock final : public QAbstractButton {
public:
    explicit HistoryVersionBlock(QWidget *parent) : QAbstractButton(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(40);
        AccessibleInfo::setRole(this, QAccessible::Button);
    }

    // Filled by HistoryVersionBar::apply(), which then asks for the repaint; firstLine() and
    // secondLine() read them back in full, before elision.
    QString first;
    QString second;
    bool arrow = false;

    QSize sizeHint() const override { return {200, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QFont firstFont = ThemeUtil::uiFont(13, QFont::Medium);
        const QFont secondFont = ThemeUtil::uiFont(11);
        const int arrowRoom = arrow ? 8 + 10 : 0;
        // Elided to the width left beside the arrow, with 0 as the floor for a block narrower than
        // 18.
        const QString shownFirst =
            QFontMetrics(firstFont).elidedText(first, Qt::ElideRight, std::max(0, width() - arrowRoom));
        p.setFont(firstFont);
        p.setPen(ThemeUtil::titleColor());
        const QRectF firstBox(0, 2, width() - arrowRoom, 18);
        p.drawText(firstBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownFirst);
        if (arrow) {
            // Measured on the elided string, so the arrow stays 8 behind the last visible
            // character even when the line was cut.
            const double x = QFontMetricsF(firstFont).horizontalAdvance(shownFirst) + 8;
            SvgAssetWidget::paint(p, QRectF(x, 2, 10, 18), kHistoryArrowIcon, 10, ThemeUtil::mutedTextColor());
        }
        p.setFont(secondFont);
        p.setPen(ThemeUtil::mutedTextColor());
        p.drawText(QRectF(0, 24, width(), 15.4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(secondFont).elidedText(second, Qt::ElideRight, width()));
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Enter goes through click(), so it emits the same signal as the mouse and meets the same
        // checks in the bar's slot. Other keys go to the base class, which handles Space.
        if (isHistoryEnterKey(event) && isEnabled()) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

// Runs the restore the author confirmed and, when it worked, the dialog's restored action;
// a failure is the controller's error line, and the dialog stays.
QCoro::Task<> restoreConfirmedHistoryVersion(std::shared_ptr<ChapterHistoryController> controller, ReplayFrame frame,
                                             bool fromReplay, std::function<void()> restored)
{
    // The parameters are taken by value because the coroutine outlives the call that started it;
    // the shared pointer keeps the controller alive across the wait even if the dialog goes away
    // meanwhile.
    QCoro::Task<bool> restoring = controller->restore(std::move(frame), fromReplay);
    const bool done = co_await std::move(restoring);
    // A false result skips the action, and so does an empty one.
    if (done && restored) restored();
}

} // namespace

// ---- version bar --------------------------------------------------------------------------

HistoryVersionBar::HistoryVersionBar(std::shared_ptr<ChapterHistoryController> controller,
                                     std::function<void()> restored, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)), m_restored(std::move(restored))
{
    setMinimumHeight(64);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 16, 12);
    row->setSpacing(12);
    m_block = new HistoryVersionBlock(this);
    row->addWidget(m_block, 1);
    // The slot looks up m_pick on each click, so setPickAction() can run at any time after
    // construction.
    connect(m_block, &QAbstractButton::clicked, this, [this] {
        if (m_pick && !m_controller->isBusy()) m_pick();
    });
    m_restore = new DesktopDialogActionButton({.label = QStringLiteral("恢复该版本")}, this);
    m_restore->setObjectName(QStringLiteral("historyRestoreButton"));
    row->addWidget(m_restore, 0, Qt::AlignVCenter);
    // Both the block and the restore button must exist by now, since apply() writes to them
    // without a null check.
    apply();
}

// Asks the author to confirm and starts the restore on yes. Gives back an empty handle, with no
// dialog shown, when there is no controller, no frame or nothing that may be restored. The state
// is asked again here because the button's handler was set at an earlier apply().
DialogHandle HistoryRestoreDialog::show(const std::shared_ptr<ChapterHistoryController> &controller,
                                        std::function<void()> restored)
{
    if (!controller) return {};
    const std::optional<ReplayFrame> frame = controller->frame();
    if (!frame || !controller->canRestore()) return {};
    // Playback stops before the question appears, so the replay does not run on behind the dialog.
    controller->pause();
    // Frame and view are both fixed before the dialog opens. What gets written is therefore the
    // version named in the question, even if the controller moves on before the answer.
    const bool fromReplay = controller->view() == ChapterHistoryView::replay;
    return HistoryConfirmDialog{
        .title = QStringLiteral("恢复这个版本？"),
        .content = HistoryFormat::version(frame->time) + QStringLiteral(" · ") + QString::number(frame->wordCount)
                   + QStringLiteral(" 字\n\n将替换章节标题和正文。当前正文会先保存为备份，恢复后返回编辑器。"),
        .confirmLabel = QStringLiteral("恢复版本"),
        .tag = HistoryDialogTags::of(controller.get(), QStringLiteral("restore")),
        .onConfirm =
            [controller, frame = *frame, fromReplay, restored = std::move(restored)] {
                // The confirm callback is an ordinary function and can't await, so the coroutine
                // runs detached. The captures are copied into it and don't depend on the callback
                // living on.
                core::spawnDetached(restoreConfirmedHistoryVersion(controller, frame, fromReplay, restored),
                                    QStringLiteral("HistoryRestoreDialog.restore"));
            }}
        .show();
}

// Whether this is set decides between the narrow and the wide form, so the bar is refreshed at
// once.
void HistoryVersionBar::setPickAction(std::function<void()> pick)
{
    m_pick = std::move(pick);
    apply();
}

QString HistoryVersionBar::firstLine() const
{
    return static_cast<HistoryVersionBlock *>(m_block)->first;
}

QString HistoryVersionBar::secondLine() const
{
    return static_cast<HistoryVersionBlock *>(m_block)->second;
}

// Safe to repeat: every property is set in both directions, so nothing from an earlier state stays
// behind.
void HistoryVersionBar::apply()
{
    auto *block = static_cast<HistoryVersionBlock *>(m_block);
    const ChapterHistoryController &c = *m_controller;
    const std::optional<ReplayFrame> frame = c.frame();
    if (c.view() == ChapterHistoryView::replay) {
        block->first = c.selectedSegment() ? HistoryFormat::version(c.selectedSegment()->createdAt)
                                           : QStringLiteral("选择回放时间");
    } else {
        block->first = frame ? HistoryFormat::version(frame->time) : QStringLiteral("选择历史备份");
    }
    // With no frame this is false without asking the controller; the second line and the restore
    // button both use the result.
    const bool matches = frame && c.matchesCurrent();
    block->second = !frame ? QStringLiteral("仅保存在当前设备")
                           : QString::number(frame->wordCount) + QStringLiteral(" 字 · ")
                                 + (matches ? QStringLiteral("与当前正文一致") : QStringLiteral("只读预览"));
    const bool narrow = static_cast<bool>(m_pick);
    block->arrow = narrow;
    // The narrow form stays narrow while busy; just the pressing is switched off.
    const bool enabled = narrow && !c.isBusy();
    block->setEnabled(enabled);
    block->setFocusPolicy(narrow ? Qt::StrongFocus : Qt::NoFocus);
    block->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    AccessibleInfo::setRole(block, narrow ? QAccessible::Button : QAccessible::StaticText);
    AccessibleInfo::setLabel(block, narrow ? QStringLiteral("选择历史时间，当前为 ") + block->first : block->first);
    block->update();

    // The label tells a running restore apart from other busy states, which keep the usual
    // wording.
    m_restore->setLabel(c.isRestoring() ? QStringLiteral("恢复中…") : QStringLiteral("恢复该版本"));
    // canRestore: active, not busy, a frame, and not the chapter's own text.
    const bool canRestore = frame && !matches && c.isActive() && !c.isBusy();
    // A version equal to the current text can't be restored. One with a different text turns the
    // button on once the controller is active and idle.
    m_restore->setEnabled(canRestore);
    m_restore->setCursor(canRestore ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (canRestore) {
        const std::weak_ptr<ChapterHistoryController> weak = m_controller;
        // The restored action is copied into the handler, so the handler needs no pointer to the
        // bar. The controller is held weakly, so the button does not prolong its life.
        m_restore->setOnPressed([weak, restored = m_restored] {
            if (auto controller = weak.lock()) HistoryRestoreDialog::show(controller, restored);
        });
    } else {
        // Removes the handler of an earlier apply(), so no old restore stays attached to the
        // disabled button.
        m_restore->setOnPressed(nullptr);
    }
}

void HistoryVersionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}

// ---- playback bar -------------------------------------------------------------------------

HistoryPlaybackBar::HistoryPlaybackBar(std::shared_ptr<ChapterHistoryController> controller, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller))
{
    setObjectName(QStringLiteral("historyPlaybackBar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 8);
    column->setSpacing(4);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    m_time = new HistoryElidedText({.text = QString(), .pixelSize = 11, .color = &ThemeUtil::mutedTextColor}, this);
    m_position = new HistoryElidedText(
        {.text = QString(), .pixelSize = 11, .color = &ThemeUtil::mutedTextColor, .alignment = Qt::AlignRight | Qt::AlignVCenter},
        this);
    m_position->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    first->addWidget(m_time, 1);
    first->addWidget(m_position);
    column->addLayout(first);

    // Left empty here; apply() puts the timeline in, and replaces it there when the segment
    // changes.
    m_timelineSlot = new QVBoxLayout;
    m_timelineSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_timelineSlot);

    auto *third = new QHBoxLayout;
    third->setSpacing(4);
    auto *hint = new HistoryElidedText(
        {.text = QStringLiteral("拖动刻度查看"), .pixelSize = 11, .color = &ThemeUtil::mutedTextColor}, this);
    third->addWidget(hint, 1);
    // The transport buttons start with no action; apply() gives them one according to the state.
    m_previous = new SpeechTransportButton(QStringLiteral("上一步"), kSpeechPreviousIcon, nullptr, this);
    m_play = new SpeechTransportButton(QStringLiteral("播放写作过程"), kSpeechPlayIcon, nullptr, this);
    m_next = new SpeechTransportButton(QStringLiteral("下一步"), kSpeechNextIcon, nullptr, this);
    m_previous->setObjectName(QStringLiteral("historyPreviousStep"));
    m_play->setObjectName(QStringLiteral("historyPlay"));
    m_next->setObjectName(QStringLiteral("historyNextStep"));
    third->addWidget(m_previous);
    third->addWidget(m_play);
    third->addWidget(m_next);
    // The speed button at the right of a box as wide as the hint's, so the transport
    // buttons stay in the middle.
    auto *speedBox = new QWidget(this);
    // Ignored makes the layout disregard the box's size hint, so its width comes from the stretch
    // of 1 that the hint has too.
    speedBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *speedRow = new QHBoxLayout(speedBox);
    speedRow->setContentsMargins(0, 0, 0, 0);
    speedRow->addStretch(1);
    m_speed = new HistoryTextButton({.label = HistoryFormat::speed(1.0), .trailingIcon = kHistoryArrowIcon}, speedBox);
    m_speed->setObjectName(QStringLiteral("historySpeed"));
    speedRow->addWidget(m_speed);
    third->addWidget(speedBox, 1);
    column->addLayout(third);
    // Runs after the layout is complete, because it fills the timeline slot and sets every button.
    apply();
}

QString HistoryPlaybackBar::timeText() const
{
    return m_time->text();
}

QString HistoryPlaybackBar::positionText() const
{
    return m_position->text();
}

// Needs no bar: the controller and the anchor are passed in, so the speed button's action can call
// it without capturing one.
DialogHandle HistoryPlaybackBar::showSpeedMenu(const std::shared_ptr<ChapterHistoryController> &controller,
                                               QWidget *anchor)
{
    if (!controller) return {};
    const QList<double> &speeds = ChapterHistoryController::speeds();
    QStringList items;
    for (const double speed : speeds) items << HistoryFormat::speed(speed);
    std::optional<int> selected;
    // indexOf compares doubles exactly, so a speed is marked only if it equals a listed value.
    // Otherwise the menu opens with no entry selected.
    if (const qsizetype index = speeds.indexOf(controller->speed()); index >= 0) selected = int(index);
    const std::weak_ptr<ChapterHistoryController> weak = controller;
    // The 32 given to the position builder is the item height again, so change both together. At
    // most 7 rows show at once, 224 in height.
    return DropdownDialog{.tag = HistoryDialogTags::of(controller.get(), QStringLiteral("speed")),
                          .anchorContext = anchor,
                          .positionBuilder = historyDropdownPosition(anchor, int(speeds.size()), 32),
                          .selectedIndex = selected,
                          .itemHeight = 32,
                          .width = 110,
                          .maxVisibleCount = 7,
                          .items = items,
                          .onSelected =
                              [weak](int index) {
                                  // The index refers to speeds(), in the order the items were
                                  // built from. The controller may be gone or no longer current by
                                  // the time of the choice, and an index outside the list is
                                  // dropped.
                                  auto c = weak.lock();
                                  const QList<double> &values = ChapterHistoryController::speeds();
                                  if (c && c->isCurrent() && index >= 0 && index < values.size())
                                      c->setSpeed(values.at(index));
                              }}
        .show();
}

// Derives the whole bar from the controller. An unusable state gives the placeholder title, "0 / 0
// 步" and no seek, step, play or speed action.
void HistoryPlaybackBar::apply()
{
    const ChapterHistoryController &c = *m_controller;
    const std::weak_ptr<ChapterHistoryController> weak = m_controller;
    // Guards each dereference of c.document() in this method; the frame is dropped with it, so
    // time and counter go blank together.
    const bool usable = c.isCurrent() && c.document().has_value();
    const bool busy = c.isBusy();
    const std::optional<ReplayFrame> frame = usable ? c.frame() : std::nullopt;
    m_time->setText(frame ? HistoryFormat::version(frame->time) : QStringLiteral("写作回放"));
    // At step 3 of a segment with 120 edits the counter reads "3 / 120 步", and the timeline gets
    // the same two numbers.
    const int position = usable ? c.document()->position : 0;
    const int count = usable ? int(c.document()->edits.size()) : 0;
    m_position->setText(QString::number(position) + QStringLiteral(" / ") + QString::number(count)
                        + QStringLiteral(" 步"));
    m_position->updateGeometry();

    // A new segment gets a new timeline (and a wheel remainder of 0).
    const QString key = c.selectedSegment() ? c.selectedSegment()->id : QString();
    // The pause callback is set in every state, while seeking is added below only when the replay
    // is usable and idle.
    ReplayTimeline::Params params{.position = position,
                                  .total = count,
                                  .onSeek = {},
                                  .onPause = [weak] {
                                      if (auto controller = weak.lock()) controller->pause();
                                  }};
    if (usable && !busy) {
        params.onSeek = [weak](int step) {
            if (auto controller = weak.lock()) controller->seek(step);
        };
    }
    // Also true on the first call, when there is no timeline yet; deleting null does nothing.
    // Within one segment the widget is kept and just gets new parameters, so a drag in progress
    // isn't cut off by a rebuild.
    if (!m_timeline || key != m_timelineKey) {
        delete m_timeline;
        m_timelineKey = key;
        m_timeline = new ReplayTimeline(std::move(params), this);
        m_timelineSlot->addWidget(m_timeline);
    } else {
        m_timeline->setParams(std::move(params));
    }

    // Makes a handler for one direction: stepping(-1) for back, stepping(1) for forward. It
    // captures by value because the handler outlives this call, and step() is a coroutine, so it
    // is started detached.
    auto stepping = [weak](int delta) {
        return [weak, delta] {
            if (auto controller = weak.lock())
                core::spawnDetached(controller->step(delta), QStringLiteral("HistoryPlaybackBar.step"));
        };
    };
    const bool playing = c.isPlaying();
    // Needs a usable, idle replay and a step to go to; an empty function takes away the action of
    // an earlier apply().
    m_previous->setOnTap(usable && !busy && c.canPrevious() ? stepping(-1) : std::function<void()>());
    m_next->setOnTap(usable && !busy && c.canNext() ? stepping(1) : std::function<void()>());
    // Playing comes first, so the restart wording appears only when playback is stopped at the
    // latest end.
    m_play->setLabel(playing ? QStringLiteral("暂停回放")
                             : (c.atLatestEnd() ? QStringLiteral("从头播放本段") : QStringLiteral("播放写作过程")));
    m_play->setIcon(playing ? kSpeechPauseIcon : kSpeechPlayIcon);
    // A segment without edits still counts as playable as long as canNext() reports something
    // ahead.
    const bool emptyAtEnd = usable && c.document()->edits.isEmpty() && !c.canNext();
    // Busy blocks starting but not pausing: busy while playing keeps the button live, busy while
    // stopped takes its action away.
    const bool canPlay = usable && !(busy && !playing) && !emptyAtEnd;
    m_play->setOnTap(canPlay ? std::function<void()>([weak] {
        if (auto controller = weak.lock()) controller->togglePlay();
    })
                                 : std::function<void()>());

    m_speed->setLabel(HistoryFormat::speed(c.speed()));
    // The action lives in the very button it points to, so the pointer is a QPointer that turns
    // null if the button is deleted. State is asked again on the press, as it may have changed
    // since this apply().
    QPointer<HistoryTextButton> anchor = m_speed;
    m_speed->setAction(usable && !busy ? std::function<void()>([weak, anchor] {
        auto controller = weak.lock();
        if (controller && anchor && controller->isCurrent() && !controller->isBusy())
            showSpeedMenu(controller, anchor);
    })
                                       : std::function<void()>());
}

void HistoryPlaybackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), ThemeUtil::containerSeparatorColor());
}
