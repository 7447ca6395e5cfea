/*
 * Runs the kiosk switch as a state machine driven by channel calls. Enabling or disabling stores
 * its reply, changes the window through KioskWindow and, when the window must first leave or
 * re-enter its own full screen, answers only after a wait. That wait ends with a window state
 * notice or with a timeout that looks at the window once more. The state is settled before the
 * stored reply is called, so a call made from inside the reply meets the new state.
 */
#include "desktop_kiosk_mode/desktop_kiosk_mode_plugin.h"

#include "host_log.h"

#include <QObject>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>
#include <QWidget>

namespace host {

namespace {

const QString kKioskWindowUnavailable = QStringLiteral("window_unavailable");
const QString kKioskExitFullScreenFailed = QStringLiteral("exit_full_screen_failed");
const QString kKioskTransitionInProgress = QStringLiteral("transition_in_progress");
const QString kKioskWindowStateUnavailable = QStringLiteral("window_state_unavailable");
const QString kKioskRestoreFullScreenFailed = QStringLiteral("restore_full_screen_failed");

// One-shot timers on the main thread's event loop, tied to `context`.
KioskTimer kioskQtTimer(QObject *context)
{
    // The returned factory can be kept longer than the context; the pointer is then null and a new
    // timer simply gets no parent.
    QPointer<QObject> guard(context);
    return [guard](int ms, std::function<void()> fn) -> std::function<void()> {
        auto *timer = new QTimer(guard.data());
        timer->setSingleShot(true);
        // Cancelling may come after the timer has fired or its parent has deleted it; the pointer
        // is null by then and the cancel does nothing.
        QPointer<QTimer> alive(timer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, fn] {
            // Deferred deletion, because the timer is still emitting its signal here and fn may
            // itself call the cancel function.
            timer->deleteLater();
            fn();
        });
        timer->start(ms);
        return [alive] {
            if (alive) {
                alive->stop();
                alive->deleteLater();
            }
        };
    };
}

} // namespace

DesktopKioskModePlugin::DesktopKioskModePlugin(std::unique_ptr<KioskWindow> window, KioskTimer timer)
    : m_window(std::move(window)), m_timer(std::move(timer))
{
}

DesktopKioskModePlugin::~DesktopKioskModePlugin()
{
    cancelFullScreenTransition();
}

void DesktopKioskModePlugin::registerWith(channel::ChannelRegistry &registry, QWidget *mainWindow)
{
    // The plugin and its window each keep a copy of this factory, so the timers of both belong to
    // the main window.
    KioskTimer timer = kioskQtTimer(mainWindow);
    registerPlugin(registry, std::make_shared<DesktopKioskModePlugin>(makeWidgetKioskWindow(mainWindow, timer), timer));
}

void DesktopKioskModePlugin::registerPlugin(channel::ChannelRegistry &registry, std::shared_ptr<DesktopKioskModePlugin> plugin)
{
    // The plugin owns the window and the window owns these callbacks; a shared pointer in them
    // would form a cycle that keeps both alive.
    std::weak_ptr<DesktopKioskModePlugin> weak = plugin;
    if (plugin->m_window) {
        plugin->m_window->onWindowStateChanged = [weak] {
            auto self = weak.lock();
            if (!self) return;
            const auto check = self->m_waitCheck; // a copy: the check may end the wait
            if (check) check();
        };
        plugin->m_window->onScreensChanged = [weak] {
            auto self = weak.lock();
            // While inactive or disabling, a refit could overwrite the geometry being put back.
            if (self && (self->m_state == TransitionState::enabling || self->m_state == TransitionState::active))
                self->m_window->fitToScreen();
        };
    }
    // The registry keeps the plugin for the life of the process.
    registry.setHandler(kChannel, [plugin](const channel::MethodCall &call, const channel::Reply &reply) {
        plugin->handleMethodCall(call, reply);
    });
}

QString DesktopKioskModePlugin::platformVersion()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" ") + QSysInfo::kernelType() + QStringLiteral(" ")
           + QSysInfo::kernelVersion();
}

void DesktopKioskModePlugin::handleMethodCall(const channel::MethodCall &call, const channel::Reply &reply)
{
    // No method reads its arguments.
    if (call.method == QLatin1String("getPlatformVersion")) return reply.success(platformVersion());
    if (call.method == QLatin1String("isInKioskMode")) return reply.success(m_state != TransitionState::inactive);
    if (call.method == QLatin1String("enableKioskMode")) return enable(reply);
    if (call.method == QLatin1String("disableKioskMode")) return disable(reply);
    reply.notImplemented();
}

// Takes the reply out of m_pending before calling it, so an enable or disable made from within the
// reply can store its own without losing it. Without a waiting reply the result is dropped.
void DesktopKioskModePlugin::answerPending(channel::MethodResult result)
{
    if (!m_pending) return;
    const channel::Reply reply = *m_pending;
    m_pending.reset();
    reply(std::move(result));
}

void DesktopKioskModePlugin::enable(const channel::Reply &reply)
{
    // Gives true when active and false when enabling or disabling; the reply stored by the running
    // switch is left alone.
    if (m_state != TransitionState::inactive) return reply.success(m_state == TransitionState::active);
    if (!m_window || !m_window->exists())
        return reply.error(kKioskWindowUnavailable, QStringLiteral("无法获取主窗口，不能开启小黑屋模式。"));
    m_state = TransitionState::enabling;
    m_pending = reply;
    if (!m_window->isNativeFullScreen()) return applyKioskPresentation(false);
    std::weak_ptr<DesktopKioskModePlugin> weak = weak_from_this();
    // Set up before leaving full screen, because Qt can send the state change during
    // setWindowState itself. Set up afterwards, the wait would miss that notice and end only at
    // the timeout.
    waitForFullScreenChange(
        false,
        [weak] {
            if (auto self = weak.lock()) self->applyKioskPresentation(true);
        },
        kKioskExitFullScreenFailed, QStringLiteral("无法退出系统原生全屏，小黑屋模式未开启。"));
    m_window->leaveNativeFullScreen();
}

// Expects the window to be out of the user's full screen already. That is why the flag is passed
// in: capture() can no longer see it, and disable() needs it to decide whether to go back.
void DesktopKioskModePlugin::applyKioskPresentation(bool wasNativeFullScreen)
{
    cancelFullScreenTransition();
    // Must come before present(), which changes the very states and geometry recorded here.
    KioskWindowState state = m_window->capture();
    state.wasNativeFullScreen = wasNativeFullScreen;
    m_saved = state;
    m_window->present();
    m_window->fitToScreen();
    m_state = TransitionState::active;
    answerPending(channel::MethodResult::success(true));
}

void DesktopKioskModePlugin::disable(const channel::Reply &reply)
{
    if (m_state == TransitionState::inactive) return reply.success(true);
    if (m_state != TransitionState::active)
        return reply.error(kKioskTransitionInProgress, QStringLiteral("小黑屋模式正在切换中，请稍后重试。"));
    if (!m_window || !m_window->exists() || !m_saved) {
        // Nothing to restore from: the keyboard and the window are let go all the same,
        // so the author is never kept in.
        if (m_window) m_window->release();
        m_saved.reset();
        m_state = TransitionState::inactive;
        return reply.error(kKioskWindowStateUnavailable, QStringLiteral("无法恢复进入小黑屋模式前的窗口状态。"));
    }
    m_state = TransitionState::disabling;
    m_pending = reply;
    const KioskWindowState saved = *m_saved;
    // An incomplete restore is logged and the switch goes on, so the plugin still ends up
    // inactive.
    if (!m_window->restore(saved)) systemLog(QStringLiteral("desktop_kiosk_mode: 窗口未能完全恢复到进入小黑屋模式前的状态。"));
    if (!saved.wasNativeFullScreen) return finishDisabling();
    std::weak_ptr<DesktopKioskModePlugin> weak = weak_from_this();
    // restore() has taken full screen off, so the wait starts from false and ends once the window
    // reports true.
    waitForFullScreenChange(
        true,
        [weak] {
            if (auto self = weak.lock()) self->finishDisabling();
        },
        kKioskRestoreFullScreenFailed, QStringLiteral("小黑屋模式已经解除，但未能恢复之前的系统原生全屏状态。"));
    m_window->enterNativeFullScreen();
}

void DesktopKioskModePlugin::finishDisabling()
{
    cancelFullScreenTransition();
    m_saved.reset();
    m_state = TransitionState::inactive;
    answerPending(channel::MethodResult::success(true));
}

void DesktopKioskModePlugin::failTransition(const QString &code, const QString &message)
{
    // Read before the reset because it picks the answer: a failed enable reports the error, while
    // a failed return to full screen counts as success, since the kiosk presentation is already
    // off.
    const TransitionState noted = m_state;
    cancelFullScreenTransition();
    m_saved.reset();
    m_state = TransitionState::inactive;
    if (noted == TransitionState::disabling) {
        systemLog(QStringLiteral("desktop_kiosk_mode: %1").arg(message));
        answerPending(channel::MethodResult::success(true));
    } else {
        answerPending(channel::MethodResult::error(code, message));
    }
}

// Keeps one wait at a time, with two ways to end it: m_waitCheck, run on each window state notice,
// and a timer of kFullScreenWaitMs. Both hold the plugin weakly, so neither keeps it alive.
void DesktopKioskModePlugin::waitForFullScreenChange(bool expectFullScreen, std::function<void()> completion,
                                                     QString failureCode, QString failureMessage)
{
    cancelFullScreenTransition();
    std::weak_ptr<DesktopKioskModePlugin> weak = weak_from_this();
    m_waitCheck = [weak, expectFullScreen, completion] {
        auto self = weak.lock();
        // Notices also come for minimising or maximising, so the wait goes on until full screen
        // has the expected value.
        if (!self || self->m_window->isNativeFullScreen() != expectFullScreen) return;
        completion();
        self->cancelFullScreenTransition();
    };
    m_cancelWait = m_timer(kFullScreenWaitMs, [weak, expectFullScreen, completion, failureCode, failureMessage] {
        auto self = weak.lock();
        if (!self) return;
        // The timer has fired, so its cancel function is spent; it is dropped before the
        // completion can run it.
        self->m_cancelWait = nullptr;
        // The change may have happened with its notice missed.
        if (self->m_window->isNativeFullScreen() == expectFullScreen) completion();
        else self->failTransition(failureCode, failureMessage);
    });
}

void DesktopKioskModePlugin::cancelFullScreenTransition()
{
    // Emptied before the call, then set to null because a moved-from std::function has no
    // specified content.
    if (auto cancel = std::move(m_cancelWait)) cancel();
    m_cancelWait = nullptr;
    m_waitCheck = nullptr;
}

} // namespace host
