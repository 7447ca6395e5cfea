#pragma once

// The editor top bar's controller, and with it the writing lock ("小黑屋"): the author
// picks a number of words or minutes of writing, the window goes into kiosk mode, and
// the lock opens by itself once the target is reached (with the unlock sound).
//
// Words count for typed input only (the bottom bar reports inputs of at most 40
// UTF-16 units; pastes never count); writing seconds count from a counted input until
// 60 s after the last one, and not while another dialog holds a pause. Nothing of the
// lock is stored: a new editor or a new start of the program begins unlocked.

#include "core/clock.h"
#include "pages/book/lock/writing_lock_session.h"
#include "pages/book/editor/editor_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

enum class LockAppType { wordCount, time };

struct LockAppModel {
    LockAppType type = LockAppType::wordCount;
    int target = 0;
};

class EditorTopBarLogic : public std::enable_shared_from_this<EditorTopBarLogic> {
public:
    static constexpr qint64 kIdleStopMs = 60000;
    static constexpr qint64 kSecondMs = 1000;
    static constexpr qint64 kFinishRetryMs = 3000;
    static inline const QString kUnlockSound = QStringLiteral("sounds/unlock.wav");

    EditorTopBarLogic() = default;

    // ---- the lock ----
    void startLock(LockAppModel model);
    QString lockAppTitle() const;
    bool isInKioskMode() const;
    bool canSwitchBook() const;
    // Ends the lock without its target (the editor closes, the program exits, a login):
    // the session is closed for good. A failure to leave kiosk mode reaches the caller.
    QCoro::Task<> releaseLock(QString reason);
    // Writing time stops counting until the returned function is called (once).
    [[nodiscard]] std::function<void()> pauseWritingTime();
    // One counted input of the writing statistics: its words (0 for a deletion).
    void handleStatisticChange(int words);
    // An input fragment with its words: typed input (at most 40 UTF-16 units) goes on to
    // handleStatisticChange, a longer one is a paste and never advances the lock.
    void handleInputFragment(const QString &fragment, int words);
    static constexpr int kMaxTypedUnits = 40;

    WritingLockState lockState() const;
    const std::optional<LockAppModel> &lockModel() const { return m_lockModel; }
    int lockWords() const { return m_lockWords; }
    int lockSeconds() const { return m_lockSeconds; }
    int pauseCount() const { return m_pauseCount; }
    int lockGeneration() const { return m_lockGeneration; }
    bool isClosing() const { return m_isClosing; }
    bool isFinishing() const { return m_isFinishing; }
    bool isFinishRetryPending() const { return m_finishRetryTimer.isActive(); }
    bool isCountingSeconds() const { return m_secondTimer.isActive(); }

    // ---- listeners ----
    EditorChangeNotifier &changes() { return m_changes; }
    void refresh() { m_changes.notify(); }

    // The locator's close hook.
    void onClose();

    static QString lockAppTypeName(LockAppType type);

private:
    std::shared_ptr<WritingLockSession> lockSession();
    QCoro::Task<> lockApp();
    QCoro::Task<> finishLock(bool playSound);
    QCoro::Task<> enableNativeLock();
    QCoro::Task<> disableNativeLock();
    void updateLockState();
    void resetLockAppData();
    void startWritingStatistic();
    void checkTarget();

    std::shared_ptr<WritingLockSession> m_lockSession;
    int m_lockGeneration = 0;
    int m_pauseCount = 0;
    bool m_isClosing = false;
    bool m_isFinishing = false;
    core::TimerHandle m_finishRetryTimer;
    std::optional<LockAppModel> m_lockModel;
    core::TimerHandle m_idleStopTimer;
    core::TimerHandle m_secondTimer;
    int m_lockWords = 0;
    int m_lockSeconds = 0;
    EditorChangeNotifier m_changes;
};
