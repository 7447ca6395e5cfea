/*
 * Turns sync events, or a supplied local-data progress, into a pill-shaped card that fades and
 * slides in and out. handleSyncStateUpdate() only changes the stored texts, counts and flags;
 * rebuild() then derives everything visible from them, including the button, the spin timer and
 * the accessible name. The fade and slide report each step back through applyShown() and
 * placeAction(). Code that changes the state has to end with rebuild(), or the screen keeps
 * showing the old state.
 */
#include "widget/sync/sync_progress_floating_widget.h"

#include "core/async.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/sync/sync_feedback_actions.h"
#include "widget/sync/sync_storage_dialog.h"
#include "widget/ui_style.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr double kSyncCardShadowBlur = 8;
constexpr int kSyncCardSideInset = 4;
constexpr int kSyncCardPaddingLeft = 22;
constexpr int kSyncCardPaddingRight = 14;
// The share of the pill's height by which the card sits above its final place when the slide
// begins.
constexpr double kSyncCardSlideShare = 0.16;
constexpr int kSyncCardSpinPeriodMs = 1000;

// "处理" / "详情": a 44 × 38 text button on the card.
class SyncCardActionButton final : public QAbstractButton {
public:
    explicit SyncCardActionButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("syncProgressAction"));
        setFixedSize(44, 38);
        setCursor(Qt::PointingHandCursor);
        setFont(ThemeUtil::uiFont(13, QFont::DemiBold));
    }
    // Copied from the card's fade by applyShown(). The card's painter opacity does not reach a
    // child widget, so without this the button would stand at full strength during a fade.
    double opacity = 1.0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(opacity);
        p.setFont(font());
        p.setPen(QColor::fromRgba(SyncProgressFloatingWidget::kRingColor));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Lays `text` out in at most `maxLines` lines of `width`, the last one cut with an
// ellipsis when the text goes on.
QStringList syncCardLines(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    // No lines come back for empty text or when there is no room; paintEvent() still reserves the
    // height of one line.
    if (text.isEmpty() || width <= 0) return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where it can, and inside a word that is longer than the line, so a long
    // token cannot run past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int consumed = 0;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just what fits, so that
        // elidedText() can see that there is more. With 30 characters, 12 per line and two lines,
        // the first holds characters 0 to 11 and the second gets 12 to 29 and is cut to the width.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            consumed = int(text.size());
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    Q_UNUSED(consumed);
    return lines;
}

// The title on one line, its size lowered until it fits (not below 10 pixels).
QFont syncCardTitleFont(const QString &text, double width)
{
    QFont font = ThemeUtil::uiFont(14, QFont::DemiBold);
    // Tries 14 down to 11 and takes the first size that fits. Size 10 is used without measuring,
    // so paintEvent() still has to elide the title.
    for (int px = 14; px > 10; --px) {
        font.setPixelSize(px);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width) return font;
    }
    font.setPixelSize(10);
    return font;
}

} // namespace

SyncProgressFloatingWidget::SyncProgressFloatingWidget(LocalDataProgress::Ptr progress, QWidget *parent)
    : QWidget(parent), m_progress(std::move(progress)), m_title(QString::fromUtf8(kDefaultTitle)),
      m_detail(QString::fromUtf8(kPreparingText)), m_fade(kFadeMs, this), m_slide(kSlideMs, this)
{
    setObjectName(QStringLiteral("syncProgressCard"));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    AccessibleInfo::setRole(this, QAccessible::Notification);
    m_slide.setCurve(QEasingCurve::OutCubic);
    m_fade.onChanged = [this] { applyShown(); };
    // The button is a widget of its own and does not move with the painted pill, so each step of
    // the slide has to move it.
    m_slide.onChanged = [this] {
        placeAction();
        update();
    };

    auto *action = new SyncCardActionButton(this);
    action->hide();
    connect(action, &QAbstractButton::clicked, this, [] { SyncFeedbackActions::showFailure(); });
    m_action = action;

    // A card made with a progress does not listen to sync events. This is settled here once:
    // setProgress() neither adds nor cancels subscriptions.
    if (!m_progress) {
        m_syncSubscription =
            eventBus.on<SyncStateUpdateEvent>([this](const SyncStateUpdateEvent &event) { handleSyncStateUpdate(event); });
        m_accountSubscription =
            eventBus.on<AccountSessionChangedEvent>([this](const AccountSessionChangedEvent &) { onAccountChanged(); });
    }
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { update(); });
    m_motionListener = MotionPreferences::listen([this] { onMotionChanged(); });
    // Starts hidden and transparent to the pointer; rebuild() then brings the card up if there is
    // already something to show.
    hide();
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    rebuild();
}

SyncProgressFloatingWidget::~SyncProgressFloatingWidget()
{
    // The listener captures `this` and is removed by its handle, since nothing else here ties it
    // to the card's lifetime.
    MotionPreferences::unlisten(m_motionListener);
    m_hideTimer.cancel();
    m_syncSubscription.cancel();
    m_accountSubscription.cancel();
}

void SyncProgressFloatingWidget::setProgress(LocalDataProgress::Ptr progress)
{
    m_progress = std::move(progress);
    rebuild();
}

// ---- the state ----------------------------------------------------------------------------

QString SyncProgressFloatingWidget::progressText() const
{
    // With 12 of 50 the text is "当前进度：12/50". With 12 and no known total it is "已同步 12 条", and
    // with neither it is the preparing text.
    if (m_total > 0) return QStringLiteral("当前进度：%1/%2").arg(m_current).arg(m_total);
    if (m_current < 1) return QString::fromUtf8(kPreparingText);
    return QStringLiteral("已同步 %1 条").arg(m_current);
}

QString SyncProgressFloatingWidget::titleText() const
{
    // An empty title in the progress falls back to the card's own; detailText() does the same for
    // the detail.
    if (m_progress && !m_progress->title.isEmpty()) return m_progress->title;
    return m_title;
}

QString SyncProgressFloatingWidget::detailText() const
{
    if (m_progress && !m_progress->detail.isEmpty()) return m_progress->detail;
    return m_detail;
}

std::optional<double> SyncProgressFloatingWidget::progressValue() const
{
    // No value means the amount of work is unknown, and the ring then turns instead of filling. 30
    // of 120 gives 0.25, and a count beyond the total is held at 1.
    if (m_progress) {
        if (m_progress->total <= 0) return std::nullopt;
        return qBound(0.0, double(m_progress->completed) / double(m_progress->total), 1.0);
    }
    if (m_error || m_total <= 0) return std::nullopt;
    return qBound(0.0, double(m_current) / double(m_total), 1.0);
}

QAbstractButton *SyncProgressFloatingWidget::errorAction() const
{
    return showsError() ? m_action : nullptr;
}

void SyncProgressFloatingWidget::handleSyncStateUpdate(const SyncStateUpdateEvent &event)
{
    // The event's total, or the engine's estimate of the running sync.
    const qint64 eventTotal = event.syncProgressTotal && *event.syncProgressTotal > 0
                                  ? *event.syncProgressTotal
                                  : (SyncUtil::exists() ? SyncUtil::instance().progressTotal() : 0);
    switch (event.status) {
    case SyncStatus::started:
        // An automatic run does not open the storage notice again once one was shown.
        if (event.triggerSource != SyncTriggerSource::automatic) m_storageNoticeShown = false;
        // A hide still pending from the previous run would otherwise take this run's card away in
        // the middle.
        m_hideTimer.cancel();
        m_current = qMax<qint64>(0, event.syncProgressCurrent.value_or(0));
        m_total = qMax<qint64>(0, eventTotal);
        // A start without any counts keeps the card down, so a run that has nothing to do does not
        // flash it. The first syncing event brings it up.
        m_visible = m_total >= 1 || m_current > 0;
        m_error = false;
        m_finished = false;
        m_title = event.syncProgressStage && !event.syncProgressStage->isEmpty() ? *event.syncProgressStage
                                                                                  : QString::fromUtf8(kDefaultTitle);
        m_detail = progressText();
        break;
    case SyncStatus::syncing: {
        m_hideTimer.cancel();
        m_visible = true;
        m_error = false;
        m_finished = false;
        // Each event carries only the ids of its own batch, so the count adds up: 20 and then a
        // batch of 15 make 35.
        m_current += event.syncDataIdList ? event.syncDataIdList->size() : 0;
        // The total never shrinks between syncing events, and it is lifted to the count when that
        // overtakes it. A count of 35 against a known total of 30 becomes 35/35.
        m_total = qMax(m_total, eventTotal);
        if (m_total > 0 && m_total < m_current) m_total = m_current;
        if (event.syncProgressStage && !event.syncProgressStage->isEmpty()) {
            m_title = *event.syncProgressStage;
            // An event that names a stage supplies the detail too; otherwise the title follows the
            // direction and the detail shows the counts.
            m_detail = event.message;
        } else {
            if (!event.syncDataDirection) {
                m_title = QString::fromUtf8(kDefaultTitle);
            } else if (*event.syncDataDirection == SyncDataDirection::pull) {
                m_title = QStringLiteral("加载云端数据");
            } else {
                m_title = QStringLiteral("上传本地数据");
            }
            m_detail = progressText();
        }
        break;
    }
    case SyncStatus::finished:
        m_storageNoticeShown = false;
        m_error = false;
        m_finished = true;
        m_total = qMax(m_total, eventTotal);
        // Closes the ring even if some items were never reported, so 48/50 becomes 50/50. Without
        // a total the count stays as it is.
        if (m_total >= 1) m_current = m_total;
        // A run that counted nothing ends without a card, and then no hide needs to be scheduled.
        m_visible = m_total >= 1 || m_current > 0;
        m_title = QStringLiteral("云同步完成");
        m_detail = progressText();
        if (m_visible) scheduleHide(kFinishedHideMs);
        break;
    case SyncStatus::error:
        if (event.errorKind == SyncErrorKind::authentication) {
            // The login expired: the main page takes over.
            m_hideTimer.cancel();
            m_visible = false;
            m_error = false;
            break;
        }
        m_visible = true;
        m_error = true;
        m_finished = false;
        // Set again for each error shown, so the button's text follows the latest error and not an
        // earlier one.
        m_storageError = event.errorKind == SyncErrorKind::storage;
        m_title = m_storageError ? QStringLiteral("云同步空间不足") : QStringLiteral("云同步失败");
        // The notice opens once and then stays quiet while automatic runs keep failing for the
        // same reason. A start that is not automatic, a finished sync or an account change arms it
        // again.
        if (m_storageError && !m_storageNoticeShown) {
            m_storageNoticeShown = true;
            core::spawnDetached(SyncStorageDialog::show(), QStringLiteral("SyncProgressFloatingWidget.storage"));
        }
        // A message of nothing but blanks counts as empty, so both the card and the dialog below
        // have something to say.
        m_detail = event.message.trimmed().isEmpty() ? QString::fromUtf8(kEmptyErrorText) : event.message;
        if (event.requiresInteraction) {
            CustomAlertDialog{.title = QStringLiteral("云同步提示"),
                              .content = m_detail,
                              .confirmText = QStringLiteral("确定"),
                              .clickMaskDismiss = false,
                              .hideCancel = true,
                              .tag = QString::fromLatin1(kCriticalErrorTag)}
                .show();
        }
        // The card goes by itself after an error too, while the dialog above stays until it is
        // confirmed or the account changes.
        scheduleHide(kErrorHideMs);
        break;
    }
    rebuild();
}

void SyncProgressFloatingWidget::scheduleHide(qint64 ms)
{
    m_hideTimer = core::Scheduler::instance().after(
        ms,
        [this] {
            // Only the visibility changes: the texts and counts stay until the next event.
            m_visible = false;
            rebuild();
        },
        this);
}

void SyncProgressFloatingWidget::onAccountChanged()
{
    // The counts and texts may stay, but a pending hide belongs to the previous account's card and
    // must not fire on the next one.
    m_hideTimer.cancel();
    m_storageNoticeShown = false;
    m_visible = false;
    m_error = false;
    // Both dialogs describe a failure of the previous account. They are found by tag, as the card
    // keeps no pointer to them.
    for (const char *tag : {kCriticalErrorTag, SyncFeedbackActions::kFailureTag}) {
        const QString name = QString::fromLatin1(tag);
        if (DialogLayer::isShowing(name))
            core::spawnDetached(DialogLayer::dismiss(name), QStringLiteral("SyncProgressFloatingWidget.account"));
    }
    rebuild();
}

// ---- the view -----------------------------------------------------------------------------

void SyncProgressFloatingWidget::rebuild()
{
    // The cast relies on the constructor, which creates m_action as this type.
    auto *action = static_cast<SyncCardActionButton *>(m_action);
    if (showsError()) {
        action->setText(m_storageError ? QStringLiteral("处理") : QStringLiteral("详情"));
        action->setAccessibleName(m_storageError ? QStringLiteral("处理云空间不足") : QStringLiteral("查看同步失败原因"));
        action->show();
    } else {
        action->hide();
    }

    const bool shown = hasContent();
    // The fade starts only when the target flips. Events that merely change a text or a count
    // leave a running fade alone.
    if (shown != m_shownTarget) {
        m_shownTarget = shown;
        if (shown) {
            // Shown before the fade in, since a hidden widget is not painted. The opposite step,
            // hiding, waits for the fade out to end and is done in applyShown().
            QWidget::show();
            raise();
        }
        moveToShown();
    }
    // A ring without a value turns while the card is up (it stands still while motion
    // is to be reduced).
    const bool spinning = shown && !progressValue() && !showsError() && !reducedMotion();
    // rebuild() runs for each event, so a timer that is already active is kept and not started
    // again.
    if (spinning && !m_spinTimer.isActive()) {
        m_spinTimer = core::Scheduler::instance().every(
            16,
            [this] {
                // The phase comes from the clock and not from counting ticks, so late ticks do not
                // slow the ring. At 2250 ms it is 250, a quarter of a turn.
                m_spinPhase = int(core::Clock::instance().monotonicMs() % kSyncCardSpinPeriodMs);
                update();
            },
            this);
    } else if (!spinning) {
        m_spinTimer.cancel();
    }

    const QString label = titleText() + QStringLiteral("，") + detailText();
    // Unchanged text is not announced again. The name is set before the event is sent, because a
    // screen reader asks for it in response.
    if (accessibleName() != label) {
        setAccessibleName(label);
        if (shown && QAccessible::isActive()) {
            QAccessibleEvent announce(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&announce);
        }
    }
    applyShown();
    placeAction();
    update();
}

bool SyncProgressFloatingWidget::reducedMotion()
{
    return MotionPreferences::disableAnimations() || MotionPreferences::accessibleNavigation();
}

void SyncProgressFloatingWidget::moveToShown()
{
    // With motion reduced the card appears and goes at once.
    const double target = m_shownTarget ? 1.0 : 0.0;
    // The flag m_shownTarget has to be set before this runs, as both animations take their goal
    // from it.
    if (reducedMotion()) {
        m_fade.setValue(target);
        m_slide.setValue(target);
    } else {
        m_fade.animateTo(target);
        m_slide.animateTo(target);
    }
}

void SyncProgressFloatingWidget::onMotionChanged()
{
    if (reducedMotion()) {
        // A running fade or slide lands where it was going; a turning ring stops.
        if (m_fade.isRunning() || m_slide.isRunning()) moveToShown();
        if (m_spinTimer.isActive()) {
            m_spinTimer.cancel();
            // Phase 0 puts the start of the standing arc at the top of the ring.
            m_spinPhase = 0;
            update();
        }
    } else {
        // With motion allowed again, rebuild() restarts the spin timer if the ring has no value to
        // show.
        rebuild();
    }
}

void SyncProgressFloatingWidget::applyShown()
{
    // Hidden: the pointer passes through and assistive technology no longer sees it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_shownTarget);
    // Hiding waits until the fade has reached 0; hiding as soon as the target flips would cut the
    // fade out short.
    if (!m_shownTarget && m_fade.value() <= 0.0 && isVisible()) QWidget::hide();
    static_cast<SyncCardActionButton *>(m_action)->opacity = m_fade.curved();
    m_action->update();
    update();
}

QRectF SyncProgressFloatingWidget::pillRect() const
{
    // Negative is upwards. With a pill height of 50 the offset begins at -8 and shrinks to 0 as
    // the slide reaches 1.
    const double slide = -kSyncCardSlideShare * kPillHeight * (1.0 - m_slide.curved());
    const double top = (height() - kPillHeight) / 2.0 + slide;
    return QRectF(kSyncCardSideInset, top, width() - 2 * kSyncCardSideInset, kPillHeight);
}

void SyncProgressFloatingWidget::placeAction()
{
    const QRectF pill = pillRect();
    // The 4 takes back part of the padding, so the button's right edge lies 14 - 4 = 10 pixels
    // inside the pill. Its text is centred in the button and so sits further in.
    m_action->move(int(pill.right() - kSyncCardPaddingRight - m_action->width() + 4),
                   int(pill.center().y() - m_action->height() / 2.0));
}

void SyncProgressFloatingWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAction();
}

void SyncProgressFloatingWidget::paintEvent(QPaintEvent *)
{
    const double opacity = m_fade.curved();
    if (opacity <= 0.0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    const QRectF pill = pillRect();
    const double radius = kPillHeight / 2.0;
    UiStyle::paintShadowedCard(p, pill, radius, ThemeUtil::containerColor(), ThemeUtil::containerShadowColor(),
                               kSyncCardShadowBlur, 0);

    // Right: the ring, or room for the failure action.
    const QRectF ring(pill.right() - kSyncCardPaddingRight - kRingSize, pill.center().y() - kRingSize / 2.0, kRingSize,
                      kRingSize);
    if (!showsError()) {
        // A pen is centred on its path, so the circle is drawn half a stroke further in to keep
        // the whole stroke within kRingSize.
        const QRectF track = ring.adjusted(kRingStroke / 2.0, kRingStroke / 2.0, -kRingStroke / 2.0, -kRingStroke / 2.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(kRingTrackColor), kRingStroke));
        p.drawEllipse(track);
        QPen arc(QColor::fromRgba(kRingColor), kRingStroke);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        if (const std::optional<double> value = progressValue()) {
            // Qt counts arcs in sixteenths of a degree, with 90 * 16 at the top and negative spans
            // running clockwise. A value of 0.25 gives -1440, a quarter turn to the right. Zero is
            // skipped because the round cap could still leave a dot.
            if (*value > 0) p.drawArc(track, 90 * 16, -int(std::lround(*value * 360 * 16)));
        } else {
            // The start moves clockwise with the phase: at 250 of 1000 it is 1440 - 1440 = 0, the
            // three o'clock position. The arc itself stays 100 degrees long.
            const int start = 90 * 16 - int(double(m_spinPhase) / kSyncCardSpinPeriodMs * 360 * 16);
            p.drawArc(track, start, -100 * 16);
        }
    }

    // Left: the title above the detail.
    const double textLeft = pill.left() + kSyncCardPaddingLeft;
    const double textWidth = ring.left() - 12 - textLeft;
    const QString title = titleText();
    const QFont titleFont = syncCardTitleFont(title, textWidth);
    QFont detailFont = ThemeUtil::uiFont(11, QFont::Medium);
    const QStringList detailLines = syncCardLines(detailText(), detailFont, textWidth, 2);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF detailMetrics(detailFont);
    // At least one detail line is counted, so the title does not shift when the detail is empty. A
    // title of 20 and two lines of 14 make 20 + 2 + 28 = 50, so the text starts 25 above the
    // centre.
    const double blockHeight = titleMetrics.height() + 2 + detailMetrics.height() * qMax<qsizetype>(1, detailLines.size());
    double y = pill.center().y() - blockHeight / 2.0;
    p.setFont(titleFont);
    p.setPen(ThemeUtil::titleColor());
    p.drawText(QRectF(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(title, Qt::ElideRight, textWidth));
    y += titleMetrics.height() + 2;
    p.setFont(detailFont);
    p.setPen(showsError() ? QColor::fromRgba(kFailureDetailColor) : ThemeUtil::placeholderColor());
    for (const QString &line : detailLines) {
        p.drawText(QRectF(textLeft, y, textWidth, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += detailMetrics.height();
    }
}
