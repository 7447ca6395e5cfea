#pragma once

// The one exit sequence: every way of quitting ends here. It finishes pending work and
// releases system resources in a fixed order, then closes the main window (the host
// ends the process when its last window closes).

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QWidget;

class AppExitUtil {
public:
    enum class Step {
        WaitForGuestMigration, // failure ends the sequence: the window stays open
        FlushBeforeExit,       // pending editor saves and pet activity; failure ends the sequence
        ReleaseWritingLock,    // leaves kiosk mode; failure logged, the sequence goes on
        KeyboardSounds,
        SoundEffects,
        HotKeys,
        FlushLog,
    };

    // Later subsystems plug their part in; an unset step does nothing.
    static void setStep(Step step, std::function<QCoro::Task<>()> run);
    static void setMainWindow(QWidget *window);

    // Runs the sequence once; a second caller joins the running one. Completes when
    // the window has been closed; fails (window left open) when a saving step fails.
    static QCoro::Task<> destroyWindow();

    // True once the sequence has decided to close the window (the close is then let through).
    static bool isDestroying();
};

// The status-bar (tray) icon: this platform shows none. The object exists and listens
// to nothing that changes anything.
class WindowsTrayUtil {
public:
    static WindowsTrayUtil &instance();
    void onWindowEvent(const QString &eventName) { Q_UNUSED(eventName); }
};
