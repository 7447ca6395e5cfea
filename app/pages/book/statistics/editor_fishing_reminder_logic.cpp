/*
 * Runs an idle countdown behind a set of gates and tells the eligibility sink whether writing time
 * may count. A change of gate, surface or pause stores the new state, pushes eligibility, and only
 * then starts or cancels the countdown. Two tests are kept apart: canCountDown looks at the
 * object's own fields, while writingPauseReason also asks the dialog layer. Timer, dialog and
 * token reach back through weak_from_this, so the object must be owned by a shared_ptr for them to
 * work.
 */
#include "pages/book/statistics/editor_fishing_reminder_logic.h"

#include "pages/book/statistics/editor_dialog_blocker.h"
#include "utils/log_util.h"
#include "widget/dialog/custom_alert_dialog.h"

#include <QStringList>

EditorFishingReminderLogic::EditorFishingReminderLogic(std::function<void(bool)> eligibilitySink,
                                                       std::function<void()> activitySink)
    : m_eligibilitySink(std::move(eligibilitySink)), m_activitySink(std::move(activitySink))
{
}

EditorFishingReminderLogic::~EditorFishingReminderLogic() = default;

void EditorFishingReminderLogic::onClose()
{
    if (m_closed) return;
    if (m_eligibilitySink) m_eligibilitySink(false);
    m_closed = true;
    m_enabled = false;
    cancelCountdown();
    // With the pauses gone, a token released later finds no number to remove and changes nothing.
    m_pauses.clear();
    dismissVisibleReminder();
}

// ---- gates ---------------------------------------------------------------------------------

void EditorFishingReminderLogic::setWindowFocused(bool focused)
{
    setGate(m_windowFocused, focused);
}

void EditorFishingReminderLogic::setRouteVisible(bool visible)
{
    setGate(m_routeVisible, visible);
}

void EditorFishingReminderLogic::setGate(bool &gate, bool open)
{
    // An unchanged value stops here, so a repeated focus notice neither moves the end of a running
    // countdown nor calls the sink again.
    if (m_closed || gate == open) return;
    gate = open;
    syncWritingEligibility();
    if (open) {
        startCountdownIfPossible();
    } else {
        cancelCountdown();
        dismissVisibleReminder();
    }
}

void EditorFishingReminderLogic::activateSurface(EditorWorkSurface surface)
{
    if (m_closed || m_activeSurface == surface) return;
    m_activeSurface = surface;
    syncWritingEligibility();
    if (surface == EditorWorkSurface::mainDocument) {
        startCountdownIfPossible();
    } else {
        cancelCountdown();
        dismissVisibleReminder();
    }
}

void EditorFishingReminderLogic::activateDocumentForInput()
{
    if (m_closed) return;
    activateSurface(EditorWorkSurface::mainDocument);
    const std::optional<QString> reason = writingPauseReason();
    if (!reason) return;
    const qint64 now = core::Clock::instance().monotonicMs();
    // The first warning has no earlier time to compare with and is logged. After one at 40000 ms,
    // calls before 70000 ms are dropped without moving the mark.
    if (m_lastUntrackedWarningAt && now - *m_lastUntrackedWarningAt < kUntrackedWarningIntervalMs) return;
    m_lastUntrackedWarningAt = now;
    LogUtil::w(QString::fromUtf8(kUntrackedWarning) + *reason);
}

void EditorFishingReminderLogic::recordActivity(EditorActivityType type)
{
    if (m_closed) return;
    // The oldest entry goes before the new one is added, so the list never grows past
    // kRecentActivities.
    if (m_recentActivities.size() >= kRecentActivities) m_recentActivities.removeFirst();
    m_recentActivities.append(type);
    // Nothing here listens for dialogs opening or closing, so activity is a moment when
    // eligibility catches up with them. It comes before the activity sink so that the sink is
    // called with eligibility up to date.
    syncWritingEligibility();
    // Text input reaches the session clock through the statistics' own input path.
    if (!writingPauseReason() && type != EditorActivityType::textChanged && m_activitySink) m_activitySink();
    startCountdownIfPossible();
}

void EditorFishingReminderLogic::syncEnabled(bool enabled)
{
    if (m_closed) return;
    if (m_enabled != enabled) {
        m_enabled = enabled;
        if (enabled) {
            startCountdownIfPossible();
        } else {
            cancelCountdown();
            dismissVisibleReminder();
        }
        return;
    }
    // Repeating the same setting leaves a running countdown's end where it is and only starts one
    // that is missing.
    if (enabled && canCountDown() && !m_countdownTimer.isActive()) startCountdown();
}

void EditorFishingReminderLogic::syncWritingEligibility()
{
    if (m_eligibilitySink) m_eligibilitySink(canTrackWriting());
}

// ---- pauses --------------------------------------------------------------------------------

EditorReminderPauseToken EditorFishingReminderLogic::pause(EditorWorkSurface surface)
{
    if (m_closed) return {};
    // Numbers start at 1, which leaves 0 for an empty token. They only rise, and QMap sorts by
    // key, so the pauses stay in the order they were taken.
    const int number = ++m_pauseSequence;
    m_pauses.insert(number, surface);
    syncWritingEligibility();
    cancelCountdown();
    dismissVisibleReminder();
    return EditorReminderPauseToken(weak_from_this(), number);
}

void EditorFishingReminderLogic::removePause(int number)
{
    if (!m_pauses.remove(number)) return;
    syncWritingEligibility();
    // With two pauses held, the first release leaves the countdown stopped; the last one starts a
    // full count if the gates allow it.
    if (m_pauses.isEmpty()) startCountdownIfPossible();
}

// The first check that fails names the reason, so a hidden route is reported even if the window is
// inactive too. The dialog layer is asked only when no pause is held.
std::optional<QString> EditorFishingReminderLogic::writingPauseReason() const
{
    if (m_closed) return QStringLiteral("editor-closed");
    if (!m_routeVisible) return QStringLiteral("route-hidden");
    if (!m_windowFocused) return QStringLiteral("window-inactive");
    if (m_activeSurface != EditorWorkSurface::mainDocument)
        return QStringLiteral("surface:") + editorWorkSurfaceName(m_activeSurface);
    if (m_pauses.isEmpty()) {
        std::optional<QString> ignored;
        // The reminder is itself a dialog on that layer, and its tag is passed so that it does not
        // count as a blocker.
        if (m_reminderVisible) ignored = QString::fromUtf8(kReminderTag);
        return EditorDialogBlocker::blockingReason(ignored);
    }
    QStringList names;
    for (EditorWorkSurface surface : m_pauses) {
        const QString name = editorWorkSurfaceName(surface);
        // Two search pauses followed by a dialog pause read "pause:search,dialog".
        if (!names.contains(name)) names << name;
    }
    return QStringLiteral("pause:") + names.join(QLatin1Char(','));
}

// ---- the countdown -------------------------------------------------------------------------

bool EditorFishingReminderLogic::canCountDown() const
{
    return m_enabled && m_routeVisible && m_windowFocused && m_activeSurface == EditorWorkSurface::mainDocument
           && m_pauses.isEmpty() && !m_reminderVisible && !m_closed;
}

void EditorFishingReminderLogic::cancelCountdown()
{
    // Cancelling the timer alone would not stop a callback already on its way; with the generation
    // raised, onCountdownEnd drops it.
    ++m_countdownGeneration;
    m_countdownTimer.cancel();
}

void EditorFishingReminderLogic::startCountdown()
{
    // Every key of the author starts the countdown again: it only moves the end, and the
    // running timer, when it fires early, waits for the rest.
    m_countdownDueAtMs = core::Clock::instance().monotonicMs() + kCountdownMs;
    // A timer armed at 0 fires at 180000 ms. If input at 100000 moved the end to 280000,
    // onCountdownEnd finds 100000 ms left and arms the timer for just that.
    if (m_countdownTimer.isActive()) return;
    // This raises the generation, so it has to come before the new value is handed to the timer;
    // the other way round the callback would be outdated from the start.
    cancelCountdown();
    armCountdown(kCountdownMs, m_countdownGeneration);
}

void EditorFishingReminderLogic::armCountdown(qint64 delayMs, qint64 generation)
{
    std::weak_ptr<EditorFishingReminderLogic> weak = weak_from_this();
    m_countdownTimer = core::Scheduler::instance().after(delayMs, [weak, generation] {
        if (auto self = weak.lock()) self->onCountdownEnd(generation);
    });
}

void EditorFishingReminderLogic::startCountdownIfPossible()
{
    if (canCountDown()) startCountdown();
}

void EditorFishingReminderLogic::onCountdownEnd(qint64 generation)
{
    if (generation != m_countdownGeneration) return;
    const qint64 left = m_countdownDueAtMs - core::Clock::instance().monotonicMs();
    if (left > 0) {
        // It is still the same count, so the generation stays and a later cancel still invalidates
        // it.
        armCountdown(left, generation);
        return;
    }
    // This has to precede startCountdown, which returns without arming anything while the handle
    // reports an active timer.
    m_countdownTimer.release();
    if (!canCountDown()) return;
    if (EditorDialogBlocker::blockingReason()) {
        // Something else has the author's attention: count again from now.
        startCountdown();
        return;
    }
    showReminder();
}

void EditorFishingReminderLogic::showReminder()
{
    // The flag goes up before the dialog is shown, because onReminderDismissed ignores a dismissal
    // that finds it down.
    m_reminderVisible = true;
    std::weak_ptr<EditorFishingReminderLogic> weak = weak_from_this();
    CustomAlertDialog alert;
    alert.title = QStringLiteral("温馨提示");
    alert.content = QStringLiteral("你在摸鱼~");
    alert.clickMaskDismiss = false;
    alert.tag = QString::fromUtf8(kReminderTag);
    alert.onDismiss = [weak] {
        if (auto self = weak.lock()) self->onReminderDismissed();
    };
    m_reminder = alert.show();
}

void EditorFishingReminderLogic::onReminderDismissed()
{
    // A dismissal that comes from dismissVisibleReminder finds the flag already down and ends
    // here, so only one from elsewhere starts a new count.
    if (!m_reminderVisible) return;
    m_reminderVisible = false;
    m_reminder = DialogHandle();
    startCountdownIfPossible();
}

void EditorFishingReminderLogic::dismissVisibleReminder()
{
    if (!m_reminderVisible) return;
    // Flag and handle are cleared before the dialog is closed, so an onDismiss that arrives during
    // close() has nothing left to do. The local copy keeps the handle for that call.
    m_reminderVisible = false;
    DialogHandle reminder = m_reminder;
    m_reminder = DialogHandle();
    if (reminder.isOpen()) reminder.close();
    else core::spawnDetached(DialogLayer::dismiss(QString::fromUtf8(kReminderTag)), QStringLiteral("EditorFishingReminderLogic"));
}
