/*
 * Puts the main window into the kiosk presentation and takes it out again, setting flags on the
 * native QWindow and state and geometry on the QWidget. present() sets m_active, which screen
 * fitting, focus following and grab attempts check, and takeOff() clears it before anything is put
 * back. The keyboard grab follows the focused window and is retried by timer until it succeeds or
 * the attempts run out. After a restore to a normal window, the recorded geometry is held for a
 * while against late moves.
 */
#include "desktop_kiosk_mode/kiosk_window.h"

#include "host_log.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <optional>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace host {

namespace {

constexpr int kKioskGrabRetryMs = 50;
// The first try is immediate, so 100 failed tries span 99 waits of 50 ms, about 4.95 s.
constexpr int kKioskGrabAttempts = 100; // 5 s: the window manager maps the window meanwhile
constexpr int kKioskGeometryHoldMs = 3000;
// Bounds the contest with a window manager that insists on its own placement; without it the two
// could move the window back and forth for the whole hold.
constexpr int kKioskGeometryCorrections = 10;

// The main window belongs to others and is held weakly. Timer callbacks hold this object weakly
// too, since the timers may outlive it.
class WidgetKioskWindow final : public QObject, public KioskWindow {
public:
    WidgetKioskWindow(QWidget *window, KioskTimer timer) : m_window(window), m_timer(std::move(timer))
    {
        if (m_window) m_window->installEventFilter(this);
        // The watch is moved first, so that geometry changes of the window's current screen are
        // followed before the plugin refits.
        auto screens = [this] {
            watchScreen();
            if (onScreensChanged) onScreensChanged();
        };
        connect(qApp, &QGuiApplication::screenAdded, this, screens);
        connect(qApp, &QGuiApplication::screenRemoved, this, screens);
        connect(qApp, &QGuiApplication::primaryScreenChanged, this, screens);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) { followFocus(focus); });
    }

    ~WidgetKioskWindow() override
    {
        cancelGrabRetry();
        releaseHeldGeometry();
    }

    bool exists() const override { return m_window != nullptr; }

    bool isNativeFullScreen() const override { return m_window && m_window->isFullScreen(); }
    void leaveNativeFullScreen() override
    {
        if (m_window) m_window->setWindowState(m_window->windowState() & ~Qt::WindowFullScreen);
    }
    void enterNativeFullScreen() override
    {
        if (m_window) m_window->setWindowState(m_window->windowState() | Qt::WindowFullScreen);
    }

    KioskWindowState capture() const override
    {
        KioskWindowState s;
        const bool normal = !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
        // A maximised window's current geometry is that of the screen area, so the size it would
        // return to is recorded instead. A plain 800 by 600 window gives its own geometry.
        s.geometry = normal ? m_window->geometry() : m_window->normalGeometry();
        s.flags = m_window->windowFlags();
        s.states = m_window->windowState();
        return s;
    }

    void present() override
    {
        // Set first, because the state and focus changes below can call back into fitToScreen()
        // and followFocus(), which do nothing while it is false.
        m_active = true;
        // On the native window, which stays mapped: changing the widget's flags would unmap
        // and map it again, racing the window manager over its state.
        setNativeFlags(m_window->windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // Minimised is cleared as well, or the window could be full screen and still hidden.
        m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        watchScreen();
        // Other windows of the program that are open now stay usable above it.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != m_window && w->isVisible()) promote(w);
        // Comes after promote(), which activates other windows; a later focus change moves the
        // grab on through followFocus().
        grabKeyboard(m_window->windowHandle());
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            systemLog(QStringLiteral("desktop_kiosk_mode: Wayland 不允许程序独占键盘，小黑屋模式仅全屏置顶。"));
    }

    void fitToScreen() override
    {
        if (!m_window || !m_active) return;
        QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        m_window->setGeometry(screen->geometry());
    }

    // Needs a living window. takeOff() runs first so that events caused by the steps below no
    // longer refit the window or grab the keyboard.
    bool restore(const KioskWindowState &state) override
    {
        takeOff();
        setNativeFlags(state.flags);
        // Full screen is left out here; the plugin asks for it separately through
        // enterNativeFullScreen() and waits for it.
        m_window->setWindowState(state.states & ~Qt::WindowFullScreen);
        // Setting a geometry on a window that is to be maximised would work against that state.
        if (!(state.states & Qt::WindowMaximized)) m_window->setGeometry(state.geometry);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        // The window is mapped again: late configure events of the kiosk geometry or the
        // window manager's own placement may still move it; it is put back where it was
        // whenever that happens in the next few seconds.
        if (!(state.states & (Qt::WindowMaximized | Qt::WindowFullScreen))) holdGeometry(state.geometry);
        return m_window->windowHandle() && m_window->windowHandle()->flags() == state.flags;
    }

    void release() override
    {
        takeOff();
        if (!m_window) return;
        // present() changed the native flags and not the widget's, so the widget still has the
        // flags from before the kiosk presentation.
        setNativeFlags(m_window->windowFlags());
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowFullScreen);
        m_window->show();
    }

protected:
    // Only observes: it returns false in every case, so the window still handles its own events.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window) return false;
        if (event->type() == QEvent::WindowStateChange && onWindowStateChanged) onWindowStateChanged();
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_heldGeometry) reapplyHeldGeometry();
        return false;
    }

private:
    void setNativeFlags(Qt::WindowFlags flags)
    {
        if (QWindow *handle = m_window ? m_window->windowHandle() : nullptr) handle->setFlags(flags);
    }

    // Starts a fresh hold with its correction count at zero; an earlier hold and its timer are
    // ended first, or the old timer would cut the new hold short.
    void holdGeometry(const QRect &geometry)
    {
        releaseHeldGeometry();
        m_heldGeometry = geometry;
        m_geometryCorrections = 0;
        QPointer<WidgetKioskWindow> self(this);
        m_cancelGeometryHold = m_timer(kKioskGeometryHoldMs, [self] {
            if (!self) return;
            self->m_cancelGeometryHold = nullptr;
            self->m_heldGeometry.reset();
        });
    }

    void releaseHeldGeometry()
    {
        if (auto cancel = std::move(m_cancelGeometryHold)) cancel();
        m_cancelGeometryHold = nullptr;
        m_heldGeometry.reset();
    }

    void reapplyHeldGeometry()
    {
        // The geometry test also stops the loop: the correction causes move and resize events of
        // its own, which arrive here with the geometry already right.
        if (!m_window || m_active || !m_heldGeometry || m_window->geometry() == *m_heldGeometry) return;
        // A user who maximises or minimises during the hold is not fought; the hold stays and
        // applies again once the window is normal.
        if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
        // Corrections 1 to 10 are scheduled, and from the 11th on the window stays where it was
        // put.
        if (++m_geometryCorrections > kKioskGeometryCorrections) return;
        QPointer<WidgetKioskWindow> self(this);
        // Not inside the window's own move or resize event.
        m_timer(0, [self] {
            // Nothing cancels this zero-delay timer, so all conditions are tested again: the hold
            // may have ended or the kiosk mode restarted since it was scheduled.
            if (self && self->m_window && self->m_heldGeometry && !self->m_active)
                self->m_window->setGeometry(*self->m_heldGeometry);
        });
    }

    // Lets the keyboard go and puts the promoted windows back.
    void takeOff()
    {
        releaseHeldGeometry();
        // Cleared before the grab is let go, so a focus change from here on cannot take the
        // keyboard again.
        m_active = false;
        cancelGrabRetry();
        if (m_grabbed) m_grabbed->setKeyboardGrabEnabled(false);
        m_grabbed.clear();
        for (const auto &[w, flags] : m_promoted) {
            if (!w) continue; // closed meanwhile: forgotten
            if (QWindow *handle = w->windowHandle()) handle->setFlags(flags);
        }
        m_promoted.clear();
    }

    // Raises another top-level window above the kiosk window and records its native flags for
    // takeOff(). Popups, tool windows, tooltips and windows with a parent widget keep their flags.
    void promote(QWidget *w)
    {
        if (!w->isWindow() || (w->windowFlags() & Qt::Popup) == Qt::Popup) return;
        // A second entry would record flags that already include the stay-on-top hint, and
        // takeOff() would then leave the window on top.
        for (const auto &entry : m_promoted)
            if (entry.first == w) return;
        if (w->windowType() == Qt::ToolTip || w->windowType() == Qt::Tool || w->parentWidget()) return;
        QWindow *handle = w->windowHandle();
        if (!handle) return;
        m_promoted.append({QPointer<QWidget>(w), handle->flags()});
        // On the native window, which stays mapped (and keeps the focus it has).
        handle->setFlags(handle->flags() | Qt::WindowStaysOnTopHint);
        w->raise();
        w->activateWindow();
    }

    // The grab goes with the program's active window, so a window of its own that the
    // author opens takes the keys (the main window's grab would starve it).
    void followFocus(QWindow *focus)
    {
        // A null focus means no window of this program has it; the grab then stays where it is.
        if (!m_active || !focus || !m_window) return;
        QWidget *widget = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowHandle() == focus) widget = w;
        if (widget && widget != m_window) promote(widget);
        // This applies to windows promote() turned down as well, so a dialog with a parent still
        // gets the keys.
        if (focus != m_grabbed) grabKeyboard(focus);
    }

    void grabKeyboard(QWindow *target)
    {
        cancelGrabRetry();
        if (!target) return;
        // The previous window lets go before the new one tries, and the attempt count starts over
        // for the new target.
        if (m_grabbed && m_grabbed != target) m_grabbed->setKeyboardGrabEnabled(false);
        m_grabbed = target;
        m_grabAttempts = 0;
        tryGrab();
    }

    void tryGrab()
    {
        // A retry may fire after the mode has ended or the target window was destroyed; both end
        // the chain here.
        if (!m_active || !m_grabbed) return;
        if (m_grabbed->setKeyboardGrabEnabled(true)) return;
        // Not viewable yet (the window manager is still mapping it): try again shortly.
        if (++m_grabAttempts >= kKioskGrabAttempts) {
            systemLog(QStringLiteral("desktop_kiosk_mode: 无法独占键盘，小黑屋模式仅全屏置顶。"));
            return;
        }
        QPointer<WidgetKioskWindow> self(this);
        m_cancelGrabRetry = m_timer(kKioskGrabRetryMs, [self] {
            if (!self) return;
            self->m_cancelGrabRetry = nullptr;
            self->tryGrab();
        });
    }

    void cancelGrabRetry()
    {
        if (auto cancel = std::move(m_cancelGrabRetry)) cancel();
        m_cancelGrabRetry = nullptr;
    }

    void watchScreen()
    {
        if (!m_window || !m_window->windowHandle()) return;
        QWindow *handle = m_window->windowHandle();
        // The window's own signal is connected once, while the screen's signal below moves along
        // with the window; repeated connections would refit several times per change.
        if (!m_screenWatched) {
            m_screenWatched = true;
            connect(handle, &QWindow::screenChanged, this, [this] {
                watchScreen();
                if (onScreensChanged) onScreensChanged();
            });
        }
        if (QScreen *screen = handle->screen(); screen && screen != m_watchedScreen) {
            // Drops only this object's connections to the old screen. A screen that was removed
            // has left the pointer null, and its connections went with it.
            if (m_watchedScreen) disconnect(m_watchedScreen, nullptr, this, nullptr);
            m_watchedScreen = screen;
            connect(screen, &QScreen::geometryChanged, this, [this] {
                if (onScreensChanged) onScreensChanged();
            });
        }
    }

    QPointer<QWidget> m_window;
    KioskTimer m_timer;
    bool m_active = false;
    // The window that holds the grab or is being retried for it; null when there is no target.
    QPointer<QWindow> m_grabbed;
    int m_grabAttempts = 0;
    std::function<void()> m_cancelGrabRetry;
    // Each promoted window with its native flags from before, held weakly because it may be closed
    // during the kiosk mode.
    QList<std::pair<QPointer<QWidget>, Qt::WindowFlags>> m_promoted;
    bool m_screenWatched = false;
    QPointer<QScreen> m_watchedScreen;
    std::optional<QRect> m_heldGeometry;
    int m_geometryCorrections = 0;
    std::function<void()> m_cancelGeometryHold;
};

} // namespace

// The caller owns the result and must keep timer callbacks on the main thread, where the widgets
// live.
std::unique_ptr<KioskWindow> makeWidgetKioskWindow(QWidget *mainWindow, KioskTimer timer)
{
    return std::make_unique<WidgetKioskWindow>(mainWindow, std::move(timer));
}

} // namespace host
