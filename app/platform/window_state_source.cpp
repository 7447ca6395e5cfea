/*
 * Tracks one window and the application state, and turns several Qt signals and events into a
 * single changed(), after which listeners call read(). The window is m_fixed when one is set,
 * otherwise the one windowStateDefaultWindow() picks; follow() moves the event filter and the
 * connections when that choice changes. The state itself is not cached: read() asks Qt each time.
 */
#include "platform/window_state_source.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace {

WindowStateSource *g_windowStateTestSource = nullptr;

QWindow *windowStateDefaultWindow()
{
    if (QWindow *focus = QGuiApplication::focusWindow()) return focus;
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *w : windows) {
        if (w->isVisible() && w->type() == Qt::Window) return w;
    }
    return nullptr;
}

} // namespace

WindowStateSource &WindowStateSource::app()
{
    if (g_windowStateTestSource) return *g_windowStateTestSource;
    // The instance is a child of the application object and dies with it; the QPointer then reads
    // null, so a later call creates a new one under the current application object.
    static QPointer<QtWindowStateSource> shared;
    if (!shared) shared = new QtWindowStateSource(nullptr, qGuiApp);
    return *shared;
}

void WindowStateSource::setAppSourceForTesting(WindowStateSource *source)
{
    g_windowStateTestSource = source;
}

QtWindowStateSource::QtWindowStateSource(QWindow *window, QObject *parent)
    : WindowStateSource(parent), m_fixed(window)
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { emit changed(); });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *) {
        if (!m_fixed) follow(windowStateDefaultWindow());
        emit changed();
    });
    follow(m_fixed ? m_fixed.data() : windowStateDefaultWindow());
}

void QtWindowStateSource::setWindow(QWindow *window)
{
    m_fixed = window;
    follow(window ? window : windowStateDefaultWindow());
    emit changed();
}

void QtWindowStateSource::follow(QWindow *window)
{
    if (m_followed == window) return;
    if (m_followed) {
        m_followed->removeEventFilter(this);
        // Drops all connections from the old window to this object, destroyed included, so a
        // window left behind no longer announces anything.
        disconnect(m_followed, nullptr, this, nullptr);
    }
    m_followed = window;
    if (!window) return;
    window->installEventFilter(this);
    connect(window, &QWindow::activeChanged, this, [this] { emit changed(); });
    connect(window, &QWindow::windowStateChanged, this, [this] { emit changed(); });
    connect(window, &QWindow::visibleChanged, this, [this] { emit changed(); });
    // QPointers to the window are already null when destroyed arrives, so the loss of a fixed
    // window also falls back to the default one.
    connect(window, &QObject::destroyed, this, [this] {
        if (!m_fixed) follow(windowStateDefaultWindow());
        emit changed();
    });
}

bool QtWindowStateSource::eventFilter(QObject *watched, QEvent *event)
{
    // Some window managers report a minimise only as an expose/hide of the window.
    if (watched == m_followed && (event->type() == QEvent::Expose || event->type() == QEvent::Hide
                                   || event->type() == QEvent::Show)) {
        emit changed();
    }
    return false;
}

WindowState QtWindowStateSource::read() const
{
    WindowState state;
    state.appActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    QWindow *window = m_followed ? m_followed.data() : windowStateDefaultWindow();
    // With no window at all, only appActive is filled in and foreground() is false.
    if (!window) return state;
    state.visible = window->isVisible();
    state.minimized = (window->windowStates() & Qt::WindowMinimized) != 0;
    // With a fixed window, focus in one of its dialogs still counts as the window's.
    state.windowActive = m_fixed ? (QGuiApplication::focusWindow() != nullptr && window->isActive())
                                 : QGuiApplication::focusWindow() != nullptr;
    return state;
}
