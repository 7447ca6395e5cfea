/*
 * Reads and switches full screen on one top-level widget, and emits changed() when that widget's
 * window state changes. Both public calls resolve the widget afresh through window(), which also
 * moves the event filter to it, so changes are reported only for a widget that an earlier call has
 * found. A control set for testing takes the place of the shared one in app().
 */
#include "platform/window_full_screen_control.h"

#include "core/singletons.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

QPointer<WindowFullScreenControl> &testControl()
{
    static QPointer<WindowFullScreenControl> control;
    // Initialised on the first call only, so the reset hook is registered a single time.
    static const bool registered = core::registerSingletonReset([] { testControl() = nullptr; });
    Q_UNUSED(registered);
    return control;
}

} // namespace

WindowFullScreenControl &WindowFullScreenControl::app()
{
    if (testControl()) return *testControl();
    static QtWindowFullScreenControl *control = new QtWindowFullScreenControl(qApp);
    return *control;
}

void WindowFullScreenControl::setAppControlForTesting(WindowFullScreenControl *control)
{
    testControl() = control;
}

QtWindowFullScreenControl::QtWindowFullScreenControl(QObject *parent) : WindowFullScreenControl(parent) {}

QWidget *QtWindowFullScreenControl::window() const
{
    QWidget *w = QApplication::activeWindow();
    if (!w) {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && !top->parentWidget()) {
                w = top;
                break;
            }
    }
    if (w && w != m_watched) {
        if (m_watched) m_watched->removeEventFilter(const_cast<QtWindowFullScreenControl *>(this));
        m_watched = w;
        w->installEventFilter(const_cast<QtWindowFullScreenControl *>(this));
    }
    return w;
}

bool QtWindowFullScreenControl::isFullScreen() const
{
    QWidget *w = window();
    return w && w->isFullScreen();
}

void QtWindowFullScreenControl::setFullScreen(bool fullScreen)
{
    QWidget *w = window();
    if (!w || w->isFullScreen() == fullScreen) return;
    // Only the full-screen bit changes, so a maximised window keeps that flag and returns to it.
    if (fullScreen)
        w->setWindowState(w->windowState() | Qt::WindowFullScreen);
    else
        w->setWindowState(w->windowState() & ~Qt::WindowFullScreen);
}

bool QtWindowFullScreenControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && event->type() == QEvent::WindowStateChange) emit changed();
    if (watched == m_watched && event->type() == QEvent::Destroy) m_watched = nullptr;
    // The event is only observed; false lets the widget handle it as usual.
    return false;
}
