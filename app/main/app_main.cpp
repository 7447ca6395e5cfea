#include "main/app_main.h"

#include "core/clock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace appmain {

namespace {

// First size of the window: 1150×800, shrunk to the display, centred.
void placeWindow(QWidget *window)
{
    QSize size(1150, 800);
    if (const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        size = size.boundedTo(avail.size());
        window->resize(size);
        window->setMinimumSize(size);
        window->move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
    } else {
        window->resize(size);
        window->setMinimumSize(size);
    }
}

} // namespace

int runApp(QWidget *mainWindow)
{
    mainWindow->setWindowTitle(QStringLiteral("Sorvantine"));
    // Under LANG=C.UTF-8 Qt would fall back to the Japanese CJK face.
    QFont uiFont(QStringLiteral("Noto Sans CJK SC"));
    uiFont.setPixelSize(14);
    QApplication::setFont(uiFont);
    auto *layout = mainWindow->layout();
    if (!layout) layout = new QVBoxLayout(mainWindow);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *root = new QLabel(QStringLiteral("Sorvantine 写作"), mainWindow);
    root->setObjectName(QStringLiteral("appRootPlaceholder"));
    root->setAlignment(Qt::AlignCenter);
    QFont f = root->font();
    f.setPixelSize(28);
    root->setFont(f);
    layout->addWidget(root);

    placeWindow(mainWindow);
    // Show only after the first frame has been laid out, so no empty window flashes.
    core::Scheduler::instance().nextFrame([mainWindow] {
        mainWindow->show();
        mainWindow->raise();
        mainWindow->activateWindow();
    }, mainWindow);
    return 0;
}

} // namespace appmain
