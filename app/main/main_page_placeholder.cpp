/*
 * Fills a widget with the bookshelf container and ties the boss key's registration to that
 * widget's lifetime. Construction first hands the bookshelf two navigation callbacks; they look up
 * the root router at each call, so they can be set before a router exists. Hot key work runs as
 * detached tasks, so neither constructor nor destructor waits for it.
 */
#include "main/main_page_placeholder.h"

#include "core/router.h"
#include "core/async.h"
#include "event/app_events.h"
#include "main/root_app.h"
#include "pages/bookshelf/bookshelf_container_page.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "platform/hot_key_util.h"

#include <QPointer>
#include <QVBoxLayout>

namespace appmain {

namespace {

// Without a router the task ends at once and nothing opens; otherwise it finishes only when the
// pushed route delivers its result.
QCoro::Task<> mainPageOpenEditor(BookEntity book)
{
    QPointer<core::Router> router(RootApp::router());
    if (!router) co_return;
    QCoro::Task<QVariant> pushed = router->push(QString::fromLatin1(BookshelfEnvironment::kEditorRoute),
                                                QVariant::fromValue(book));
    co_await std::move(pushed);
}

} // namespace

void MainPagePlaceholder::installRootNavigation()
{
    BookshelfEnvironment::RootNavigation navigation;
    navigation.currentRoute = [] {
        core::Router *router = RootApp::router();
        // An empty string means there is no router.
        return router ? router->currentRoute() : QString();
    };
    navigation.openEditor = [](BookEntity book) { return mainPageOpenEditor(std::move(book)); };
    BookshelfEnvironment::setRootNavigation(std::move(navigation));
}

MainPagePlaceholder::MainPagePlaceholder(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainPage"));
    installRootNavigation();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; addWidget below gives it to this widget, which then deletes it.
    m_bookshelf = new BookshelfContainerPage;
    layout->addWidget(m_bookshelf);
    core::spawnDetached(HotKeyUtil::instance().registerGlobalHotKey(), QStringLiteral("MainPage.registerGlobalHotKey"));
    m_hotKeysChanged = eventBus.on<HotKeyChangedEvent>([](const HotKeyChangedEvent &) {
        core::spawnDetached([]() -> QCoro::Task<> {
            // Awaited before registering again, so that unregisterAll cannot drop the new
            // registration.
            auto unregisterAll = HotKeyUtil::instance().unregisterAll();
            co_await std::move(unregisterAll);
            auto registerBoss = HotKeyUtil::instance().registerGlobalHotKey();
            co_await std::move(registerBoss);
        }(), QStringLiteral("MainPage.hotKeysChanged"));
    });
}

MainPagePlaceholder::~MainPagePlaceholder()
{
    core::spawnDetached(HotKeyUtil::instance().unregisterAll(), QStringLiteral("MainPage.unregisterAll"));
}

} // namespace appmain
