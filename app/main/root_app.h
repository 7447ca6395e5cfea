#pragma once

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
};

} // namespace appmain
