#pragma once

// The main page until its left bar is built: the writing desk (the bookshelf container)
// fills it. It also tells the bookshelf how to reach the editor, a root route.

#include "event/event_bus.h"

#include <QWidget>

class BookshelfContainerPage;

namespace appmain {

class MainPagePlaceholder : public QWidget {
public:
    explicit MainPagePlaceholder(QWidget *parent = nullptr);
    // The boss key lives as long as the main page.
    ~MainPagePlaceholder() override;

    BookshelfContainerPage *bookshelf() const { return m_bookshelf; }

    // How the bookshelf opens the editor in the running app (the root router's
    // "/bookEditor", awaited until it is closed).
    static void installRootNavigation();

private:
    BookshelfContainerPage *m_bookshelf = nullptr;
    EventSubscription m_hotKeysChanged;
};

} // namespace appmain
