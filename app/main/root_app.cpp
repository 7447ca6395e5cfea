#include "main/root_app.h"

#include "main/main_page_placeholder.h"
#include "pages/book/book_editor_page.h"
#include "pages/book/logics/character_highlight_controller.h"
#include "pages/book/logics/foreshadow_highlight_controller.h"
#include "pages/book/logics/book_editor_logic.h"
#include "core/locator.h"
#include "core/route_observer.h"
#include "core/router.h"
#include "core/async.h"
#include "core/singletons.h"
#include "data/sync/sync_util.h"
#include "utils/app_exit_util.h"
#include "utils/pc_screen_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/life_cycle_widget.h"
#include "widget/local_data_progress_host.h"
#include "widget/max_scale_text_widget.h"
#include "widget/sync/sync_feedback_host.h"

#include <QResizeEvent>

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

// Closing the window goes through the exit sequence; the close itself is let through
// only once the sequence has finished its work.
class CloseGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && !AppExitUtil::isDestroying()) {
            event->ignore();
            // While the editor is the current route, it decides (it saves and may ask).
            core::Router *router = RootApp::router();
            if (router && router->currentRoute() == QLatin1String(BookEditorLogic::kRoute)
                && Get::isRegistered<BookEditorLogic>()) {
                core::spawnDetached(Get::find<BookEditorLogic>()->onWindowClose(), QStringLiteral("editorWindowClose"));
                return true;
            }
            core::spawnDetached(AppExitUtil::destroyWindow(), QStringLiteral("destroyWindow"));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Keeps the dialog height limit in step with the window.
class WindowSizeWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            PcScreenUtil::instance().setWindowSize(static_cast<QResizeEvent *>(event)->size());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void RootApp::install(QWidget *mainWindow)
{
    auto *layout = mainWindow->layout();
    if (!layout) layout = new QVBoxLayout(mainWindow);
    layout->setContentsMargins(0, 0, 0, 0);

    // Wrappers from the outermost inwards: the local-data progress host (over the whole
    // window), the life-cycle watcher, the text scale, the dialog layer's host, the sync
    // feedback host, the page. The behaviour scope and the pet overlay join here as
    // their subsystems arrive.
    auto *router = new core::Router;
    router->addRoute(QStringLiteral("/"), {[](const QVariant &) -> QWidget * { return new MainPagePlaceholder; }, 0});
    router->addRoute(QStringLiteral("/bookEditor"),
                     {[](const QVariant &arguments) -> QWidget * {
                          BookEditorPage::Options options;
                          // Each pane's character names and foreshadow anchors are highlighted by its own controllers.
                          options.paneServices = [] {
                              EditorPaneServices services;
                              // Saves wait while the sync engine resolves the chapter's conflict.
                              services.isResolvingConflictChapter = [](const QString &chapterId) {
                                  return SyncUtil::exists() && SyncUtil::instance().isResolvingConflictChapter(chapterId);
                              };
                              services.characterHighlighterFactory = [](EditorCharacterHighlighter::Params params)
                                  -> std::shared_ptr<EditorCharacterHighlighter> {
                                  return CharacterHighlightController::create(std::move(params));
                              };
                              services.foreshadowHighlighterFactory = [](EditorForeshadowHighlighter::Params params)
                                  -> std::shared_ptr<EditorForeshadowHighlighter> {
                                  return ForeshadowHighlightController::create(std::move(params));
                              };
                              return services;
                          };
                          return new BookEditorPage(arguments, std::move(options));
                      },
                      280});
    auto *dialogHost = new DialogLayerHost;
    // The floating sync card sits above every page and below the dialogs.
    dialogHost->setPage(new SyncFeedbackHost(router));
    QObject::connect(router, &core::Router::routeChanged, dialogHost,
                     [dialogHost, router](const QString &) { dialogHost->setCurrentPage(router->currentPage()); });
    auto *scale = new MaxScaleTextWidget(1.0, dialogHost);
    auto *lifeCycle = new LifeCycleWidget(scale);
    // While local data is merged or copied, its cover lies over the whole window,
    // dialogs included.
    layout->addWidget(new LocalDataProgressHost(lifeCycle, mainWindow));
    // The route observer sees the first route too.
    core::appRouteObserver().attach(router);
    router->setInitialRoute(QStringLiteral("/"));
    routerSlot() = router;

    AppExitUtil::setMainWindow(mainWindow);
    mainWindow->installEventFilter(new CloseGuard(mainWindow));
    mainWindow->installEventFilter(new WindowSizeWatcher(mainWindow));
    PcScreenUtil::instance().setWindowSize(mainWindow->size());
}

core::Router *RootApp::router()
{
    return routerSlot().data();
}

} // namespace appmain
