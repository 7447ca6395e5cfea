#pragma once

#include "channel/method_channel.h"
#include "desktop_kiosk_mode/kiosk_window.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace host {

// "desktop_kiosk_mode": the writing lock's kiosk presentation of the main window.
//
// "enableKioskMode" answers true once the presentation is in place (at once when it
// already is; false while a switch runs; "window_unavailable" without a window;
// "exit_full_screen_failed" when the window stays in full screen of the user's own for
// 5 s). "disableKioskMode" answers true once the window is back as it was (also when
// its own full screen could not be restored, which is only logged; at once when no
// kiosk mode is on), "transition_in_progress" while a switch runs, and
// "window_state_unavailable" when there is nothing recorded to restore; whatever it
// answers, the keyboard grab and the kiosk presentation are gone afterwards, so the
// application's retry ends. "isInKioskMode" is true from the start of enabling to the
// end of disabling. Everything runs on the main thread.
class DesktopKioskModePlugin : public std::enable_shared_from_this<DesktopKioskModePlugin> {
public:
    enum class TransitionState { inactive = 0, enabling = 1, active = 2, disabling = 3 };

    static constexpr int kFullScreenWaitMs = 5000;
    static inline const QString kChannel = QStringLiteral("desktop_kiosk_mode");

    DesktopKioskModePlugin(std::unique_ptr<KioskWindow> window, KioskTimer timer);
    ~DesktopKioskModePlugin();

    static void registerWith(channel::ChannelRegistry &registry, QWidget *mainWindow);
    // Registers a plugin made elsewhere (tests give it a window of their own).
    static void registerPlugin(channel::ChannelRegistry &registry, std::shared_ptr<DesktopKioskModePlugin> plugin);

    void handleMethodCall(const channel::MethodCall &call, const channel::Reply &reply);

    TransitionState transitionState() const { return m_state; }
    bool hasSavedWindowState() const { return m_saved.has_value(); }
    static QString platformVersion();

private:
    void enable(const channel::Reply &reply);
    void disable(const channel::Reply &reply);
    void applyKioskPresentation(bool wasNativeFullScreen);
    void finishDisabling();
    void failTransition(const QString &code, const QString &message);
    void waitForFullScreenChange(bool expectFullScreen, std::function<void()> completion, QString failureCode,
                                 QString failureMessage);
    void cancelFullScreenTransition();
    void answerPending(channel::MethodResult result);

    std::unique_ptr<KioskWindow> m_window;
    KioskTimer m_timer;
    TransitionState m_state = TransitionState::inactive;
    std::optional<KioskWindowState> m_saved;
    std::optional<channel::Reply> m_pending;
    std::function<void()> m_cancelWait;
    std::function<void()> m_waitCheck;
};

} // namespace host
