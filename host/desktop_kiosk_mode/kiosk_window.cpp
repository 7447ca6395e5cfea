#include "desktop_kiosk_mode/kiosk_window.h"

#include "host_log.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace host {

namespace {

constexpr int kKioskGrabRetryMs = 50;
constexpr int kKioskGrabAttempts = 100; // 5 s: the window manager maps the window meanwhile

class WidgetKioskWindow final : public QObject, public KioskWindow {
public:
    WidgetKioskWindow(QWidget *window, KioskTimer timer) : m_window(window), m_timer(std::move(timer))
    {
        if (m_window) m_window->installEventFilter(this);
        auto screens = [this] {
            watchScreen();
            if (onScreensChanged) onScreensChanged();
        };
        connect(qApp, &QGuiApplication::screenAdded, this, screens);
        connect(qApp, &QGuiApplication::screenRemoved, this, screens);
        connect(qApp, &QGuiApplication::primaryScreenChanged, this, screens);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) { followFocus(focus); });
    }

    ~WidgetKioskWindow() override { cancelGrabRetry(); }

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
        s.geometry = normal ? m_window->geometry() : m_window->normalGeometry();
        s.flags = m_window->windowFlags();
        s.states = m_window->windowState();
        return s;
    }

    void present() override
    {
        m_active = true;
        m_window->setWindowFlags(m_window->windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        watchScreen();
        // Other windows of the program that are open now stay usable above it.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != m_window && w->isVisible()) promote(w);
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

    bool restore(const KioskWindowState &state) override
    {
        takeOff();
        m_window->setWindowFlags(state.flags);
        m_window->setWindowState(state.states & ~Qt::WindowFullScreen);
        if (!(state.states & Qt::WindowMaximized)) m_window->setGeometry(state.geometry);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return m_window->windowFlags() == state.flags;
    }

    void release() override
    {
        takeOff();
        if (!m_window) return;
        m_window->setWindowFlags(m_window->windowFlags() & ~(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowFullScreen);
        m_window->show();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowStateChange && onWindowStateChanged)
            onWindowStateChanged();
        return false;
    }

private:
    // Lets the keyboard go and puts the promoted windows back.
    void takeOff()
    {
        m_active = false;
        cancelGrabRetry();
        if (m_grabbed) m_grabbed->setKeyboardGrabEnabled(false);
        m_grabbed.clear();
        for (const auto &[w, flags] : m_promoted) {
            if (!w) continue; // closed meanwhile: forgotten
            const bool visible = w->isVisible();
            w->setWindowFlags(flags);
            if (visible) w->show();
        }
        m_promoted.clear();
    }

    void promote(QWidget *w)
    {
        if (!w->isWindow() || (w->windowFlags() & Qt::Popup) == Qt::Popup) return;
        for (const auto &entry : m_promoted)
            if (entry.first == w) return;
        if (w->windowType() == Qt::ToolTip || w->windowType() == Qt::Tool || w->parentWidget()) return;
        m_promoted.append({QPointer<QWidget>(w), w->windowFlags()});
        const bool visible = w->isVisible();
        w->setWindowFlags(w->windowFlags() | Qt::WindowStaysOnTopHint);
        if (visible) {
            w->show();
            w->raise();
            w->activateWindow();
        }
    }

    // The grab goes with the program's active window, so a window of its own that the
    // author opens takes the keys (the main window's grab would starve it).
    void followFocus(QWindow *focus)
    {
        if (!m_active || !focus || !m_window) return;
        QWidget *widget = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowHandle() == focus) widget = w;
        if (widget && widget != m_window) promote(widget);
        if (focus != m_grabbed) grabKeyboard(focus);
    }

    void grabKeyboard(QWindow *target)
    {
        cancelGrabRetry();
        if (!target) return;
        if (m_grabbed && m_grabbed != target) m_grabbed->setKeyboardGrabEnabled(false);
        m_grabbed = target;
        m_grabAttempts = 0;
        tryGrab();
    }

    void tryGrab()
    {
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
        if (!m_screenWatched) {
            m_screenWatched = true;
            connect(handle, &QWindow::screenChanged, this, [this] {
                watchScreen();
                if (onScreensChanged) onScreensChanged();
            });
        }
        if (QScreen *screen = handle->screen(); screen && screen != m_watchedScreen) {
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
    QPointer<QWindow> m_grabbed;
    int m_grabAttempts = 0;
    std::function<void()> m_cancelGrabRetry;
    QList<std::pair<QPointer<QWidget>, Qt::WindowFlags>> m_promoted;
    bool m_screenWatched = false;
    QPointer<QScreen> m_watchedScreen;
};

} // namespace

std::unique_ptr<KioskWindow> makeWidgetKioskWindow(QWidget *mainWindow, KioskTimer timer)
{
    return std::make_unique<WidgetKioskWindow>(mainWindow, std::move(timer));
}

} // namespace host
