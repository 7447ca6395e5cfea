#pragma once

// The idle reminder of the book editor. It keeps the gates that decide whether the
// author is at work in the main document (editor route showing, window in front, the
// surface the author works on, pauses held by dialogs and panels, blocking dialogs),
// hands the result to the writing statistics as their eligibility, and after 180 s
// without activity in the main document shows "你在摸鱼~" (when the setting is on).
//
// The countdown runs only while every gate is open; a cancel raises its generation, so a
// timer that fires after it was replaced does nothing. Open dialogs are looked at only
// when the countdown ends: a blocking one restarts it instead of showing the reminder.
// The reminder itself never pauses writing time.

#include "core/clock.h"
#include "pages/book/statistics/editor_reminder_pause_token.h"
#include "pages/book/statistics/editor_work_surface.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class EditorFishingReminderLogic : public std::enable_shared_from_this<EditorFishingReminderLogic> {
public:
    static constexpr qint64 kCountdownMs = 180000;
    static constexpr qint64 kUntrackedWarningIntervalMs = 30000;
    static constexpr const char *kReminderTag = "book-editor-fishing-reminder";
    static constexpr const char *kUntrackedWarning = "正文活动未启动写作计时：";

    // `eligibilitySink` receives whether writing time may accrue (the statistics'
    // setSessionEligible); `activitySink` marks a non-text activity for the session clock.
    EditorFishingReminderLogic(std::function<void(bool)> eligibilitySink, std::function<void()> activitySink);
    ~EditorFishingReminderLogic();

    void onClose();

    void setWindowFocused(bool focused);
    void setRouteVisible(bool visible);
    void activateSurface(EditorWorkSurface surface);
    // Every body input: the document becomes the active surface; input that cannot count
    // is logged (at most every 30 s).
    void activateDocumentForInput();
    void recordActivity(EditorActivityType type);
    // The reminder setting.
    void syncEnabled(bool enabled);
    [[nodiscard]] EditorReminderPauseToken pause(EditorWorkSurface surface);

    // None while writing time may accrue; otherwise "editor-closed", "route-hidden",
    // "window-inactive", "surface:<name>", a blocking dialog's reason, or
    // "pause:<names>".
    std::optional<QString> writingPauseReason() const;
    bool canTrackWriting() const { return !writingPauseReason().has_value(); }

    // A token's release; and whether pause `number` is still held.
    void removePause(int number);
    bool holdsPause(int number) const { return m_pauses.contains(number); }

    bool isClosed() const { return m_closed; }
    bool isRouteVisible() const { return m_routeVisible; }
    bool isWindowFocused() const { return m_windowFocused; }
    bool isEnabled() const { return m_enabled; }
    bool isReminderVisible() const { return m_reminderVisible; }
    bool isCountingDown() const { return m_countdownTimer.isActive(); }
    qint64 countdownGeneration() const { return m_countdownGeneration; }
    EditorWorkSurface activeSurface() const { return m_activeSurface; }
    // The surfaces of the pauses held, in the order they were taken.
    QList<EditorWorkSurface> activePauses() const { return m_pauses.values(); }
    // The most recent activities recorded (at most kRecentActivities), oldest first.
    static constexpr int kRecentActivities = 256;
    const QList<EditorActivityType> &recordedActivities() const { return m_recentActivities; }

private:
    // A window or route gate opens (a fresh count when possible) or closes (no count, no
    // reminder).
    void setGate(bool &gate, bool open);
    bool canCountDown() const;
    void cancelCountdown();
    void startCountdown();
    void armCountdown(qint64 delayMs, qint64 generation);
    void startCountdownIfPossible();
    void onCountdownEnd(qint64 generation);
    void showReminder();
    void onReminderDismissed();
    void dismissVisibleReminder();
    void syncWritingEligibility();

    std::function<void(bool)> m_eligibilitySink;
    std::function<void()> m_activitySink;
    core::TimerHandle m_countdownTimer;
    qint64 m_countdownGeneration = 0;
    // When the countdown ends (monotonic ms); the timer runs to it.
    qint64 m_countdownDueAtMs = 0;
    int m_pauseSequence = 0;
    QMap<int, EditorWorkSurface> m_pauses;
    bool m_enabled = false;
    bool m_routeVisible = true;
    bool m_windowFocused = true;
    bool m_reminderVisible = false;
    bool m_closed = false;
    std::optional<qint64> m_lastUntrackedWarningAt;
    EditorWorkSurface m_activeSurface = EditorWorkSurface::mainDocument;
    DialogHandle m_reminder;
    QList<EditorActivityType> m_recentActivities;
};
