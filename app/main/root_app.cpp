#include "main/root_app.h"

#include "core/router.h"
#include "core/async.h"
#include "core/singletons.h"
#include "utils/app_exit_util.h"

#include <QCloseEvent>

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace appmain {

namespace {

QPointer<core::Router> &routerSlot()
{
    static QPointer<core::Router> slot;
    return slot;
}

// Stand-in pages until the main page and the book editor are built.
QWidget *placeholderPage(const QString &name, const QString &text)
{
    auto *page = new QLabel(text);
    page->setObjectName(name);
    page->setAlignment(Qt::AlignCenter);
    QFont f = page->font();
    f.setPixelSize(24);
    page->setFont(f);
    return page;
}

// Closing the window goes through the exit sequence; the close itself is let through
// only once the sequence has finished its work.
class CloseGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && !AppExitUtil::isDestroying()) {
            event->ignore();
            core::spawnDetached(AppExitUtil::destroyWindow(), QStringLiteral("destroyWindow"));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void RootApp::install(QWidget *mainWindow)
{
    auto *layout = mainWindow->layout();
    if (!layout) layout = new QVBoxLayout(mainWindow);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *router = new core::Router(mainWindow);
    router->addRoute(QStringLiteral("/"), {[](const QVariant &) {
                                               return placeholderPage(QStringLiteral("MainPage"),
                                                                      QStringLiteral("Sorvantine 写作"));
                                           },
                                           0});
    router->addRoute(QStringLiteral("/bookEditor"), {[](const QVariant &) {
                                                         return placeholderPage(QStringLiteral("BookEditorPage"),
                                                                                QStringLiteral("编辑器"));
                                                     },
                                                     280});
    layout->addWidget(router);
    router->setInitialRoute(QStringLiteral("/"));
    routerSlot() = router;

    AppExitUtil::setMainWindow(mainWindow);
    mainWindow->installEventFilter(new CloseGuard(mainWindow));
}

core::Router *RootApp::router()
{
    return routerSlot().data();
}

} // namespace appmain
