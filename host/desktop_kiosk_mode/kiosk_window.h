#pragma once

// What the kiosk plugin does to the main window, behind a small interface so the
// plugin's state machine can be driven with a window of the test's own.
//
// On this desktop the kiosk presentation is: no frame, above other windows, full screen
// on the window's own screen (refitted when the screens change), and the keyboard
// grabbed by the application's active window (so the window manager's Alt+Tab and the
// desktop's shortcuts cannot reach other programs). The X server keeps Ctrl+Alt+F1…F6
// (a text console) whatever a program grabs, and a grab ends with the process, however
// it ends. Wayland does not let a program grab the keyboard: there the presentation is
// applied without the grab, and that is logged.

#include <QRect>
#include <QString>
#include <Qt>

#include <functional>
#include <memory>

class QWidget;

namespace host {

// Runs `fn` once after `ms`; the returned function cancels it.
using KioskTimer = std::function<std::function<void()>(int ms, std::function<void()> fn)>;

struct KioskWindowState {
    QRect geometry;             // the normal (not maximised, not full screen) geometry
    Qt::WindowFlags flags;
    Qt::WindowStates states;
    bool wasNativeFullScreen = false;
};

class KioskWindow {
public:
    virtual ~KioskWindow() = default;

    virtual bool exists() const = 0;
    // Full screen of the user's own choosing (before the kiosk presentation).
    virtual bool isNativeFullScreen() const = 0;
    virtual void leaveNativeFullScreen() = 0;
    virtual void enterNativeFullScreen() = 0;

    virtual KioskWindowState capture() const = 0;
    virtual void present() = 0;
    virtual void fitToScreen() = 0;
    // Puts the recorded state back and lets the keyboard go; false when the window could
    // not be given its state back (the grab and the kiosk presentation are gone anyway).
    virtual bool restore(const KioskWindowState &state) = 0;
    // Without a recorded state: lets the keyboard go and takes the kiosk presentation
    // off as far as it can, so the author is never kept in.
    virtual void release() = 0;

    // Set by the plugin.
    std::function<void()> onWindowStateChanged;
    std::function<void()> onScreensChanged;
};

// The main window of this program.
std::unique_ptr<KioskWindow> makeWidgetKioskWindow(QWidget *mainWindow, KioskTimer timer);

} // namespace host
