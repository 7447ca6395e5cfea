#pragma once

#include <QString>

#include <functional>

class QVariant;
class QWidget;

namespace core { class Router; }

namespace appmain {

// The root of the screen tree: the wrappers every page sits in, and the router with
// the two routes "/" (the main page) and "/bookEditor" (the editor, sliding up).
class RootApp {
public:
    static void install(QWidget *mainWindow);
    // The router of the running application (nullptr before install).
    static core::Router *router();

    // A close request of the window goes to the handler of the current route, which
    // decides (it may save, ask or refuse); a route without one closes at once. The
    // handler belongs to `owner` (the route's page): only that owner removes it.
    using CloseHandler = std::function<void()>;
    static void setCloseHandler(const QString &route, const void *owner, CloseHandler handler);
    static void removeCloseHandler(const QString &route, const void *owner);
    static bool hasCloseHandler(const QString &route);
    // Delivers one close request as the window's guard does (tests, the exit paths).
    static void handleCloseRequest();

    // How the bookshelf opens the editor in the running app (the root router's
    // "/bookEditor", awaited until it is closed), and the export dialog it opens on a book.
    static void installRootNavigation();

    // The "/bookEditor" route's page: `editor` (built with the route's `arguments`) inside
    // the visibility guard of its book, which follows the book the editor shows.
    static QWidget *guardEditor(const QVariant &arguments, QWidget *editor);
};

} // namespace appmain
