#pragma once

// The screen of the route "/bookEditor": the full-window editor of one book.
//
// Constructing the page registers the editor's twelve controllers in their fixed order
// (the pane manager then starts with its one pane "pane_1"); tearing it down removes
// them again in theirs, the idle reminder last, so the others still find it while they
// close. The page tells the reminder whether its route is showing and whether the window
// has the focus, registers the editor's flush with the pending-save registry, and lays
// out the top bar, the catalogue, the panes with the bottom bar (or the mind-map area),
// each inside the activity region of its work surface.
//
// The page is torn down as soon as its route is popped (a snapshot of it slides away),
// or when it is destroyed, whichever comes first. Its pane views detach first and no
// controller's close refreshes them: once the tear-down begins, the page asks the
// services it was given (the pane services' conflict holds) nothing more.

#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/mind_maps/editor/book_mind_map_editor_widget.h"
#include "pages/book/panes/editor_pane_seams.h"
#include "platform/window_state_source.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class BookEditorLogic;
class BookEditorNeighbours;
class BookMenuLogic;
class EditorActivityRegion;
class EditorBodyTabManagerLogic;
class EditorPaneLayoutWidget;
class EditorReminderPauseScope;
class EditorWindowActivityObserver;
class QLabel;
class QStackedLayout;

namespace core {
class Router;
}

class BookEditorPage : public QWidget {
public:
    struct Options {
        // Null: the navigation of the router the page sits in.
        std::shared_ptr<BookEditorNeighbours> neighbours;
        // What each new pane gets of its neighbours.
        std::function<EditorPaneServices()> paneServices;
        // Reads the window focus (tests); empty: the window state source below.
        std::function<bool()> isWindowFocused;
        // Where the window state is read; null: the running app's source.
        QPointer<WindowStateSource> windowState;
    };

    explicit BookEditorPage(const QVariant &arguments, Options options = {}, QWidget *parent = nullptr);
    ~BookEditorPage() override;

    // The controllers' names in registration and in removal order.
    static const QStringList &registrationOrder();
    static const QStringList &removalOrder();

    bool isTornDown() const { return m_tornDown; }
    void tearDown();

    EditorPaneLayoutWidget *paneLayout() const { return m_paneLayout; }
    EditorActivityRegion *mainDocumentRegion() const { return m_mainRegion; }
    EditorActivityRegion *catalogueRegion() const { return m_catalogueRegion; }
    EditorActivityRegion *sidebarRegion() const { return m_sidebarRegion; }
    EditorReminderPauseScope *mindMapScope() const { return m_mindMapScope; }
    EditorWindowActivityObserver *windowActivityObserver() const { return m_windowObserver.get(); }

    // Whether writing time may count now (the bottom bar's session-eligibility check).
    static bool isSessionEligible();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void registerControllers(const QVariant &arguments, Options &options);
    void detachPaneViews();
    void removeControllers();
    void buildLayout();
    void startUp(const Options &options);
    void subscribeToRouter();
    void followCatalogueTab();
    BookMindMapEditorWidget::Hooks mindMapPageHooks();
    void onRouteChange(const QString &route, bool visible);
    // A dialog that took the focus went: unless the focus went back to a text field,
    // the active pane's body takes it, so the author writes on without a click.
    void onFocusChanged(QWidget *old, QWidget *now);
    void returnFocusToBody();

    std::shared_ptr<BookEditorLogic> m_editor;
    std::shared_ptr<EditorBodyTabManagerLogic> m_manager;
    std::shared_ptr<BookMenuLogic> m_menu;
    bool m_registeredConflictReloader = false;
    std::unique_ptr<EditorWindowActivityObserver> m_windowObserver;
    std::unique_ptr<WindowStateSource> m_focusFunctionSource;
    QPointer<core::Router> m_router;
    int m_routerObserver = 0;
    bool m_tornDown = false;
    bool m_readyScheduled = false;
    // The overlays that took the focus, watched until they go.
    QList<QPointer<QWidget>> m_watchedOverlays;

    EditorActivityRegion *m_mainRegion = nullptr;
    EditorActivityRegion *m_catalogueRegion = nullptr;
    EditorActivityRegion *m_sidebarRegion = nullptr;
    EditorPaneLayoutWidget *m_paneLayout = nullptr;
    EditorReminderPauseScope *m_mindMapScope = nullptr;
    // The mind map the page in m_mindMapScope edits (none: the empty page).
    std::optional<QString> m_mindMapPageId;
    QStackedLayout *m_centre = nullptr;
    QWidget *m_documentArea = nullptr;
    QLabel *m_snapshot = nullptr;
    EditorChangeNotifier::Subscription m_catalogueSubscription;
    EditorChangeNotifier::Subscription m_editorSubscription;
};
