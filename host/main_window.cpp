#include "main_window.h"

#include <QApplication>
#include <QVBoxLayout>

namespace host {

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Sorvantine"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void revealMainWindow()
{
    // Only the main window is shown when hidden: other top-level widgets that are
    // hidden (menus, prepared dialogs) were hidden on purpose. The main window goes
    // last so it ends up active.
    QList<QWidget *> order;
    QList<QWidget *> mains;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (!w->isWindow()) continue;
        if (qobject_cast<MainWindow *>(w))
            mains.append(w);
        else if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            order.append(w);
    }
    order.append(mains);
    for (QWidget *w : order) {
        if (w->isMinimized()) w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        if (!w->isVisible()) w->show();
        w->raise();
        w->activateWindow();
    }
}

} // namespace host
