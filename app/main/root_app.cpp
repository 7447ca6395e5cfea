#include "main/root_app.h"

#include "data/analytics/behavior_navigation.h"
#include "widget/analytics/behavior_scope.h"

#include "pages/book/settings/editor_setting_logic.h"
#include "pages/book/split/chapter_split_dialog.h"
#include "pages/book/book_editor_page.h"
#include "pages/book/export/export_book_dialog.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/pet/floating/pet_route_observer.h"
#include "pages/pet/floating/pet_floating_entry.h"
#include "pages/bookshelf/search/book_global_search_dialog.h"
#include "data/account/account.h"
#include "pages/main/main_page.h"
#include "pages/memo/memo_page.h"
#include "pages/book/highlights/character_highlight_controller.h"
#include "pages/book/highlights/foreshadow_highlight_controller.h"
#include "pages/book/foreshadows/foreshadow_selection_action_service.h"
#include "pages/book/characters/card/book_character_quick_dialog.h"
#include "pages/book/characters/character_quick_create_service.h"
#include "pages/book/book_editor_logic.h"
#include "core/locator.h"
#include "core/route_observer.h"
#include "core/router.h"
#include "core/async.h"
#include "core/singletons.h"
#include "data/book_io/book_ie_util.h"
#include "data/chapter_split/chapter_split_save_guard.h"
#include "data/local/content_visibility_query.h"
#include "data/sync/sync_util.h"
#include "utils/app_exit_util.h"
#include "utils/pc_screen_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/life_cycle_widget.h"
#include "widget/local_data_progress_host.h"
#include "widget/max_scale_text_widget.h"
#include "widget/sync/sync_feedback_host.h"
#include "widget/visibility/content_visibility_guard.h"

#include <QResizeEvent>

#include <QCloseEvent>

#include <QHash>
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

struct RootCloseHandler {
    const void *owner = nullptr;
    RootApp::CloseHandler run;
};

QHash<QString, RootCloseHandler> &rootCloseHandlers()
{
    static QHash<QString, RootCloseHandler> handlers;
    static const bool registered = core::registerSingletonReset([] { rootCloseHandlers().clear(); });
    Q_UNUSED(registered);
    return handlers;
}

// Closing the window goes through the current route's handler, and in the end through
// the exit sequence; the close itself is let through only once the sequence has
// finished its work.
class CloseGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && !AppExitUtil::isDestroying()) {
            event->ignore();
            RootApp::handleCloseRequest();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

QCoro::Task<> rootOpenEditor(BookEntity book)
{
    QPointer<core::Router> router(RootApp::router());
    if (!router) co_return;
    QCoro::Task<QVariant> pushed = router->push(QString::fromLatin1(BookshelfEnvironment::kEditorRoute),
                                                QVariant::fromValue(book));
    co_await std::move(pushed);
}

// The global book search from the bookshelf: the dialog, then the chosen hit in the
// editor while the bookshelf is still the current page of the same account session.
QCoro::Task<> rootOpenGlobalSearch()
{
    BookSearchSession session(Account::instance().sessionGeneration());
    QCoro::Task<std::optional<BookSearchTarget>> showing = BookGlobalSearchDialog::show();
    const std::optional<BookSearchTarget> target = co_await std::move(showing);
    const auto onBookshelf = [] {
        core::Router *router = RootApp::router();
        return router && router->currentRoute() == QStringLiteral("/");
    };
    if (target && onBookshelf() && session.isCurrent()) {
        BookSearchNavigation::Routes routes;
        routes.currentRoute = [] {
            core::Router *router = RootApp::router();
            return router ? router->currentRoute() : QString();
        };
        routes.pushEditor = [](QVariant arguments) -> QCoro::Task<> {
            QPointer<core::Router> router(RootApp::router());
            if (!router) co_return;
            QCoro::Task<QVariant> pushed = router->push(QString::fromLatin1(BookshelfEnvironment::kEditorRoute), arguments);
            co_await std::move(pushed);
        };
        routes.editorOpen = [] { return Get::isRegistered<BookEditorLogic>(); };
        QCoro::Task<> opening = BookSearchNavigation::open(*target, [onBookshelf, session] {
            return onBookshelf() && session.isCurrent();
        }, routes);
        co_await std::move(opening);
    }
    session.dispose();
}

// The editor's guard follows the book the editor shows: a book switched to in place
// (or given a new id by the sync) is checked in its turn.
class EditorGuardTarget : public QObject {
public:
    EditorGuardTarget(ContentVisibilityGuard *guard, const std::shared_ptr<BookEditorLogic> &editor) : QObject(guard)
    {
        const std::weak_ptr<BookEditorLogic> weak = editor;
        QPointer<ContentVisibilityGuard> guarded(guard);
        m_subscription = editor->changes().listen([weak, guarded] {
            const auto editor = weak.lock();
            if (!editor || editor->isClosed() || !guarded) return;
            const QString bookId = editor->book().id.optional().value_or(QString());
            if (!bookId.isEmpty()) guarded->setTarget(QString::fromLatin1(ContentVisibilityQuery::kBook), bookId);
        });
    }

private:
    EditorChangeNotifier::Subscription m_subscription;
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
    // window), the life-cycle watcher, the text scale, the behaviour analytics scope, the
    // pet overlay (the floating pet above the pages and their dialogs), the dialog
    // layer's host, the sync feedback host, the page.
    auto *router = new core::Router;
    installRootNavigation();
    // The editor settings row "章节拆分" opens the split of the active pane's chapter.
    EditorSettingLogic::setChapterSplitOpener([](ChapterEntity chapter, std::function<bool()> isCurrent) {
        core::spawnDetached(ChapterSplitEntry::open(std::move(chapter), std::move(isCurrent)),
                            QStringLiteral("ChapterSplitEntry.open"));
    });
    // The main page decides about a close while it shows; the editor decides while it is
    // the current route (it saves and may ask).
    router->addRoute(QStringLiteral("/"), {[](const QVariant &) -> QWidget * {
                                               auto *page = new MainPage;
                                               QPointer<MainPage> guarded(page);
                                               setCloseHandler(QStringLiteral("/"), page, [guarded] {
                                                   if (guarded) guarded->requestClose();
                                               });
                                               QObject::connect(page, &QObject::destroyed, [page] {
                                                   removeCloseHandler(QStringLiteral("/"), page);
                                               });
                                               return page;
                                           },
                                           0});
    setCloseHandler(QString::fromLatin1(BookEditorLogic::kRoute), router, [] {
        if (Get::isRegistered<BookEditorLogic>())
            core::spawnDetached(Get::find<BookEditorLogic>()->onWindowClose(), QStringLiteral("editorWindowClose"));
        else
            core::spawnDetached(AppExitUtil::destroyWindow(), QStringLiteral("destroyWindow"));
    });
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
                              // A chapter split being written protects the book's chapters.
                              services.isSplitProtectedChapter = &ChapterSplitSaveGuard::isProtected;
                              services.whenSplitReleased = &ChapterSplitSaveGuard::released;
                              services.formatChapterContent = &BookIEUtil::formatChapterContent;
                              services.characterHighlighterFactory = [](EditorCharacterHighlighter::Params params)
                                  -> std::shared_ptr<EditorCharacterHighlighter> {
                                  return CharacterHighlightController::create(std::move(params));
                              };
                              services.foreshadowHighlighterFactory = [](EditorForeshadowHighlighter::Params params)
                                  -> std::shared_ptr<EditorForeshadowHighlighter> {
                                  return ForeshadowHighlightController::create(std::move(params));
                              };
                              // The body menu's "伏笔" and the quick view of a marked anchor.
                              services.foreshadowActions = std::make_shared<ForeshadowSelectionActionService>();
                              // The body menu's "新建角色" and the quick view of a highlighted name.
                              services.characterQuickCreate = std::make_shared<CharacterQuickCreateService>();
                              services.showCharacterQuickView = &BookCharacterQuickDialog::showFromEditor;
                              return services;
                          };
                          return guardEditor(arguments, new BookEditorPage(arguments, std::move(options)));
                      },
                      280});
    auto *dialogHost = new DialogLayerHost;
    // The floating sync card sits above every page and below the dialogs.
    dialogHost->setPage(new SyncFeedbackHost(router));
    QObject::connect(router, &core::Router::routeChanged, dialogHost,
                     [dialogHost, router](const QString &) { dialogHost->setCurrentPage(router->currentPage()); });
    auto *scale = new MaxScaleTextWidget(1.0, new BehaviorScope(new PetOverlayScope(dialogHost)));
    auto *lifeCycle = new LifeCycleWidget(scale);
    // While local data is merged or copied, its cover lies over the whole window,
    // dialogs included.
    layout->addWidget(new LocalDataProgressHost(lifeCycle, mainWindow));
    // The route observers see the first route too.
    core::appRouteObserver().attach(router);
    petRouteObserver().attach(router);
    BehaviorNavigation::instance().attach(router);
    router->setInitialRoute(QStringLiteral("/"));
    routerSlot() = router;

    AppExitUtil::setMainWindow(mainWindow);
    mainWindow->installEventFilter(new CloseGuard(mainWindow));
    mainWindow->installEventFilter(new WindowSizeWatcher(mainWindow));
    PcScreenUtil::instance().setWindowSize(mainWindow->size());
}

// A book hidden (or gone) while it is open closes the editor off once its pending text
// is saved.
QWidget *RootApp::guardEditor(const QVariant &arguments, QWidget *editor)
{
    const std::optional<BookEditorArguments> parsed = BookEditorArguments::fromRoute(arguments);
    const QString bookId = parsed ? parsed->book.id.optional().value_or(QString()) : QString();
    auto *guard = new ContentVisibilityGuard(QString::fromLatin1(ContentVisibilityQuery::kBook), bookId, editor);
    if (Get::isRegistered<BookEditorLogic>()) new EditorGuardTarget(guard, Get::find<BookEditorLogic>());
    return guard;
}

core::Router *RootApp::router()
{
    return routerSlot().data();
}

void RootApp::setCloseHandler(const QString &route, const void *owner, CloseHandler handler)
{
    rootCloseHandlers().insert(route, RootCloseHandler{owner, std::move(handler)});
}

void RootApp::removeCloseHandler(const QString &route, const void *owner)
{
    auto &handlers = rootCloseHandlers();
    const auto it = handlers.constFind(route);
    // A newer page of the same route may have put its own handler in already.
    if (it != handlers.constEnd() && it->owner == owner) handlers.remove(route);
}

bool RootApp::hasCloseHandler(const QString &route)
{
    return rootCloseHandlers().contains(route);
}

void RootApp::handleCloseRequest()
{
    core::Router *router = RootApp::router();
    const QString route = router ? router->currentRoute() : QString();
    const RootCloseHandler handler = rootCloseHandlers().value(route);
    if (handler.run) {
        handler.run();
        return;
    }
    core::spawnDetached(AppExitUtil::destroyWindow(), QStringLiteral("destroyWindow"));
}

void RootApp::installRootNavigation()
{
    BookshelfEnvironment::RootNavigation navigation;
    navigation.currentRoute = [] {
        core::Router *router = RootApp::router();
        return router ? router->currentRoute() : QString();
    };
    navigation.openEditor = [](BookEntity book) { return rootOpenEditor(std::move(book)); };
    BookshelfEnvironment::setRootNavigation(std::move(navigation));
    BookshelfEnvironment::setBookExporter(
        [](BookEntity book) { ExportBookDialog{.mode = ExportMode::book, .book = std::move(book)}.show(); });
    BookshelfEnvironment::setGlobalSearch([] { return rootOpenGlobalSearch(); });
    BookshelfEnvironment::setMemoPageFactory(
        [](std::function<void()> onShowBookshelf) -> QWidget * { return new MemoPage(std::move(onShowBookshelf)); });
}

} // namespace appmain
