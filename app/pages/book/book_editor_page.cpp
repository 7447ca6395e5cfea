/*
 * Builds the book editor's screen, registers its controllers by type and ties both to the window,
 * the router and the sync engine. Construction registers the controllers, lays out the widgets
 * that use them and then hooks up the outside callbacks; loading starts only after the first
 * frame. Changes of the catalogue tab swap the centre between the chapter panes and a mind map
 * page, and closing an overlay brings the focus back to the chapter. Tear-down runs once, on
 * leaving the route or on destruction: callbacks are cut first, then pane views are detached, then
 * controllers removed. Most callbacks hold controllers weakly and test the closed or torn-down
 * state, since they may fire late.
 */
#include "pages/book/book_editor_page.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/locator.h"
#include "core/router.h"
#include "data/correction/correction_session.h"
#include "data/pet/pet_writing_coordinator.h"
#include "data/sync/sync_util.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/correction/correction_quote_dialog.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/panes/editor_body_widget.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "entity/book/book_entity.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/correction/text_smart_correction_logic.h"
#include "pages/book/reference/editor_reference_logic.h"
#include "pages/book/search/book_full_search_logic.h"
#include "pages/book/search/editor_search_box_logic.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"
#include "pages/book/statistics/editor_fishing_reminder_logic.h"
#include "pages/book/statistics/editor_work_surface.h"
#include "platform/hot_key_util.h"
#include "pages/book/statistics/editor_window_activity_observer.h"
#include "platform/window_state_source.h"
#include "pages/book/catalogue/book_menu_widget.h"
#include "pages/book/mind_maps/editor/book_mind_map_empty_editor_widget.h"
#include "pages/book/bars/editor_activity_region.h"
#include "pages/book/appearance/editor_background_widget.h"
#include "pages/book/panes/editor_pane_layout_widget.h"
#include "pages/book/search/editor_search_box_widget.h"
#include "pages/book/bars/editor_bottom_bar_widget.h"
#include "pages/book/bars/editor_top_bar_widget.h"
#include "pages/book/speech/speech_session.h"
#include "pages/book/bars/right_sidebar_widget.h"
#include "pages/spelling/spelling_logic.h"
#include "utils/log_util.h"
#include "utils/pending_save_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {


// Null when the type is not registered, which is normal during tear-down, so each caller tests it.
template<typename T>
std::shared_ptr<T> pageController()
{
    return Get::isRegistered<T>() ? Get::find<T>() : nullptr;
}

// The type is the key in the locator; the name serves the log alone.
template<typename T>
std::shared_ptr<T> putPageController(const QString &name, std::shared_ptr<T> instance)
{
    LogUtil::d(QStringLiteral("编辑器控制器注册: ") + name);
    return Get::put(std::move(instance));
}

// Logs only when something was really removed, so a controller already gone passes quietly.
template<typename T>
void removePageController(const QString &name)
{
    if (Get::remove<T>()) LogUtil::d(QStringLiteral("编辑器控制器移除: ") + name);
}

const QString kPageRoute = QString::fromLatin1(BookEditorLogic::kRoute);

// The area behind everything: the page's own colour, with the author's chosen background
// over it.
class EditorPageBackground : public QWidget {
public:
    explicit EditorPageBackground(QWidget *parent) : QWidget(parent)
    {
        // It fills itself whole: what lies beneath is never drawn for a key's repaint.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The author's chosen background, behind everything else of the editor.
        if (Get::isRegistered<EditorConfigLogic>()) {
            m_chosen = EditorBackgroundWidget::currentBgWidget(Get::find<EditorConfigLogic>(), this);
            m_chosen->lower();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The opaque-paint attribute promises that every pixel is covered, so the whole rectangle
        // is filled with an opaque colour; a gap would keep stale pixels.
        p.fillRect(rect(), ThemeUtil::isDarkMode() ? QColor::fromRgba(0xFF1E1F22) : QColor(Qt::white));
    }
    void resizeEvent(QResizeEvent *) override
    {
        // The chosen background is in no layout, because the column of editor widgets fills the
        // same area, so its size is followed by hand. It is null when no appearance controller is
        // registered.
        if (m_chosen) m_chosen->setGeometry(rect());
    }

private:
    QWidget *m_chosen = nullptr;
};

// A window state read from one function: the page's focus as a test gives it.
class EditorPageFocusFunctionSource : public WindowStateSource {
public:
    explicit EditorPageFocusFunctionSource(std::function<bool()> isFocused) : m_isFocused(std::move(isFocused)) {}
    WindowState read() const override
    {
        // Asked once for each read, so the two fields filled from it cannot disagree.
        const bool focused = m_isFocused();
        return WindowState{focused, focused, false, true};
    }

private:
    std::function<bool()> m_isFocused;
};

} // namespace

// Names alone: registerControllers makes its own calls and does not read this list, so a
// controller added or moved there has to be changed here too.
const QStringList &BookEditorPage::registrationOrder()
{
    static const QStringList order = {
        QStringLiteral("EditorBottomBarLogic"), QStringLiteral("EditorFishingReminderLogic"),
        QStringLiteral("BookEditorLogic"),      QStringLiteral("BookMenuLogic"),
        QStringLiteral("EditorBodyTabManagerLogic"), QStringLiteral("EditorTopBarLogic"),
        QStringLiteral("EditorSearchBoxLogic"), QStringLiteral("RightSidebarLogic"),
        QStringLiteral("EditorReferenceLogic"), QStringLiteral("BookFullSearchLogic"),
        QStringLiteral("TextSmartCorrectionLogic"),
    };
    return order;
}

// Mirrors the calls in removeControllers and is not the registration order reversed: the editor
// goes first, the bottom bar only after the panes' manager, and the reminder last.
const QStringList &BookEditorPage::removalOrder()
{
    static const QStringList order = {
        QStringLiteral("BookEditorLogic"),      QStringLiteral("BookMenuLogic"),
        QStringLiteral("EditorBodyTabManagerLogic"), QStringLiteral("EditorTopBarLogic"),
        QStringLiteral("EditorBottomBarLogic"), QStringLiteral("EditorSearchBoxLogic"),
        QStringLiteral("RightSidebarLogic"),    QStringLiteral("EditorReferenceLogic"),
        QStringLiteral("BookFullSearchLogic"),  QStringLiteral("TextSmartCorrectionLogic"),
        QStringLiteral("EditorFishingReminderLogic"),
    };
    return order;
}

// The order matters: the widgets of buildLayout take controllers that must exist by then, and
// startUp wires callbacks to both.
BookEditorPage::BookEditorPage(const QVariant &arguments, Options options, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BookEditorPage"));
    registerControllers(arguments, options);
    buildLayout();
    startUp(options);
}

BookEditorPage::~BookEditorPage()
{
    // Does nothing when leaving the route has already torn the page down.
    tearDown();
}

// The bottom bar's controller comes first because the reminder and the pane services below refer
// to it. The editor, the menu and the manager are also kept as members, since the layout and the
// callbacks need them directly.
void BookEditorPage::registerControllers(const QVariant &arguments, Options &options)
{
    // Typed words feed the writing pet: an event per fragment, a sync after each save.
    EditorBottomBarLogic::Collaborators statistics;
    statistics.petCapture = [] { return PetWritingCoordinator::instance().capture(); };
    statistics.afterSave = [] { PetWritingCoordinator::instance().onSaved(); };
    auto bottom = putPageController(QStringLiteral("EditorBottomBarLogic"),
                                    std::make_shared<EditorBottomBarLogic>(std::move(statistics)));
    // The reminder calls the bottom bar and the bottom bar calls the reminder. Both directions are
    // weak, or the pair would keep each other alive after their removal.
    std::weak_ptr<EditorBottomBarLogic> weakBottom = bottom;
    auto reminder = putPageController(
        QStringLiteral("EditorFishingReminderLogic"),
        std::make_shared<EditorFishingReminderLogic>(
            [weakBottom](bool eligible) {
                if (auto bar = weakBottom.lock()) bar->setSessionEligible(eligible);
            },
            [weakBottom] {
                if (auto bar = weakBottom.lock()) bar->recordSessionActivity();
            }));
    std::weak_ptr<EditorFishingReminderLogic> weakReminder = reminder;
    // A static function that looks its controllers up at each call, so the bottom bar holds no
    // pointer to the page.
    bottom->setSessionEligibilityCheck(&BookEditorPage::isSessionEligible);
    // Counted words of small typed fragments raise the user's count in a joined writing room.
    if (Get::isRegistered<SpellingLogic>()) {
        // Looked up once, here: a writing room controller registered later gets no sink from this
        // page. The weak reference lets the room go before the editor does.
        std::weak_ptr<SpellingLogic> room = Get::find<SpellingLogic>();
        bottom->setWritingRoomSink([room](qint64 words) {
            if (auto logic = room.lock()) logic->syncChangedLength(words);
        });
    }
    bottom->setDocumentActivation([weakReminder] {
        if (auto logic = weakReminder.lock()) logic->activateDocumentForInput();
    });
    auto neighbours = options.neighbours ? options.neighbours : BookEditorNeighbours::forPage(this);
    m_editor = putPageController(QStringLiteral("BookEditorLogic"), std::make_shared<BookEditorLogic>(arguments, neighbours));
    m_menu = putPageController(QStringLiteral("BookMenuLogic"), std::make_shared<BookMenuLogic>());
    // Every pane's input goes to the writing statistics (which feed the writing lock),
    // unless the page was given a recorder of its own.
    m_manager = putPageController(QStringLiteral("EditorBodyTabManagerLogic"),
                                  std::make_shared<EditorBodyTabManagerLogic>([given = options.paneServices, weakBottom] {
                                      // Only a missing recorder is filled in, so services given by
                                      // the page's options keep their own. If the bottom bar is
                                      // already gone, the lock gives null and the recorder stays
                                      // empty.
                                      EditorPaneServices services = given ? given() : EditorPaneServices{};
                                      if (!services.inputRecorder) services.inputRecorder = weakBottom.lock();
                                      return services;
                                  }));
    // Called after registration, so whatever it sets off can already find the manager, the editor
    // and the menu by type.
    m_manager->initialize();
    putPageController(QStringLiteral("EditorTopBarLogic"), std::make_shared<EditorTopBarLogic>());
    putPageController(QStringLiteral("EditorSearchBoxLogic"), std::make_shared<EditorSearchBoxLogic>());
    putPageController(QStringLiteral("RightSidebarLogic"), std::make_shared<RightSidebarLogic>(SpeechSession::source()));
    putPageController(QStringLiteral("EditorReferenceLogic"), std::make_shared<EditorReferenceLogic>());
    putPageController(QStringLiteral("BookFullSearchLogic"), std::make_shared<BookFullSearchLogic>());
    putPageController(QStringLiteral("TextSmartCorrectionLogic"), std::make_shared<TextSmartCorrectionLogic>());
    // A priced check is put before the author in the quote dialog.
    CorrectionSession::instance().setQuoteConfirmer(confirmCorrectionQuote);
}

// Writing time counts only with no pause reason, an active pane and a chapter open in it. A
// missing reminder is no reason to pause, while a missing manager means there is nothing to write
// in.
bool BookEditorPage::isSessionEligible()
{
    auto reminder = pageController<EditorFishingReminderLogic>();
    if (reminder && reminder->writingPauseReason()) return false;
    auto manager = pageController<EditorBodyTabManagerLogic>();
    if (!manager) return false;
    if (manager->activePaneId().isEmpty()) return false;
    auto tab = manager->getActiveTabLogic();
    return tab && tab->currentChapter().has_value();
}

// The top bar lies over a row of catalogue, centre and side bar, and the centre takes the spare
// width. The regions kept as members are shown, hidden or swapped later by followCatalogueTab and
// the immersive mode listener.
void BookEditorPage::buildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new EditorPageBackground(this);
    outer->addWidget(background);
    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(new EditorActivityRegion(EditorWorkSurface::settings, new EditorTopBarWidget, background));

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_catalogueRegion =
        new EditorActivityRegion(EditorWorkSurface::catalog, new BookMenuWidget(m_menu, m_editor), background);
    row->addWidget(m_catalogueRegion);

    auto *centre = new QWidget(background);
    // One child shows at a time. The document region stays in this stack for good and a mind map
    // page is put beside it, so the panes and their text survive a visit to the mind maps.
    m_centre = new QStackedLayout(centre);
    m_documentArea = new QWidget;
    auto *document = new QVBoxLayout(m_documentArea);
    document->setContentsMargins(0, 0, 0, 0);
    document->setSpacing(0);
    m_paneLayout = new EditorPaneLayoutWidget(m_manager);
    // The stretch gives spare height to the panes; the bottom bar keeps its own.
    document->addWidget(m_paneLayout, 1);
    document->addWidget(new EditorBottomBarWidget({}, m_documentArea));
    m_mainRegion = new EditorActivityRegion(EditorWorkSurface::mainDocument, m_documentArea);
    m_centre->addWidget(m_mainRegion);
    row->addWidget(centre, 1);
    m_sidebarRegion = new EditorActivityRegion(EditorWorkSurface::reference, new RightSidebarWidget, background);
    row->addWidget(m_sidebarRegion);
    column->addLayout(row, 1);

    // The chapter's find-and-replace box floats over the document area (hidden with it
    // while the mind maps are shown); Ctrl+F toggles it like the editor's hot key.
    if (auto search = pageController<EditorSearchBoxLogic>()) {
        new EditorSearchBoxWidget(search, m_documentArea);
        auto *findKey = new QShortcut(QKeySequence::Find, this);
        // Limits the key to focus inside this page. Overlays of the dialog layer are not its
        // children, so Ctrl+F pressed in one does not toggle the chapter's box.
        findKey->setContext(Qt::WidgetWithChildrenShortcut);
        std::weak_ptr<BookEditorLogic> weakEditor = m_editor;
        connect(findKey, &QShortcut::activated, this, [weakEditor] {
            // The page holds the editor strongly and can outlive its closing, for instance while
            // it slides away, so a successful lock alone does not mean the editor is open.
            if (auto editor = weakEditor.lock(); editor && !editor->isClosed())
                editor->onEditorHotKey(HotKeyType::currentChapterFindReplace, std::nullopt);
        });
    }

    if (auto menu = pageController<BookMenuLogic>())
        m_catalogueSubscription = menu->changes().listen([this] { followCatalogueTab(); });
    // Immersive mode hides the catalogue.
    m_editorSubscription = m_editor->changes().listen([this] {
        // Runs at every change of the editor, so it also shows the catalogue again after a book
        // switch that ended immersive mode.
        if (m_catalogueRegion && !m_tornDown) m_catalogueRegion->setVisible(!m_editor->isImmersiveMode());
    });
}

// Runs at every change of the menu and works in two steps: drop a page that no longer fits, then
// make one if the tab needs it. Going from map "a" to map "b" takes both steps, leaving the tab
// only the first, and a change that keeps tab and map takes neither.
void BookEditorPage::followCatalogueTab()
{
    auto menu = pageController<BookMenuLogic>();
    const bool mindMap = menu && menu->currentTab() == BookMenuLogic::kMindMapTab;
    // Empty both on another tab and on the mind map tab with nothing selected, so `mindMap` has to
    // be tested along with it.
    const std::optional<QString> selected = mindMap ? menu->selectedMindMapId() : std::nullopt;
    // Another mind map (or none) gets a page of its own.
    if (m_mindMapScope && (!mindMap || selected != m_mindMapPageId)) {
        // The document region becomes current before the old page goes, so the stack is not left
        // on a widget about to be deleted. Removing a widget from a layout does not delete it,
        // hence the explicit delete.
        m_centre->setCurrentWidget(m_mainRegion);
        m_centre->removeWidget(m_mindMapScope);
        delete m_mindMapScope;
        m_mindMapScope = nullptr;
        // Shown only on leaving the tab. Between two maps the side bar stays hidden instead of
        // appearing for a moment.
        if (!mindMap && m_sidebarRegion) m_sidebarRegion->show();
    }
    if (mindMap && !m_mindMapScope) {
        QWidget *surface = nullptr;
        if (selected) surface = new BookMindMapEditorWidget(*selected, mindMapPageHooks());
        else surface = new BookMindMapEmptyEditorWidget;
        // Remembered so the next change can tell whether the selection moved; the value counts
        // only while a mind map page exists.
        m_mindMapPageId = selected;
        m_mindMapScope = new EditorReminderPauseScope(EditorWorkSurface::mindMap, surface);
        m_centre->addWidget(m_mindMapScope);
        m_centre->setCurrentWidget(m_mindMapScope);
        if (m_sidebarRegion) m_sidebarRegion->hide();
    }
    // Set from the outcome at every pass rather than in the branches above, so the hot keys follow
    // what the centre shows.
    if (m_editor) m_editor->setHotKeysSuspended(m_mindMapScope != nullptr);
}

BookMindMapEditorWidget::Hooks BookEditorPage::mindMapPageHooks()
{
    BookMindMapEditorWidget::Hooks hooks;
    std::weak_ptr<BookMenuLogic> weakMenu = pageController<BookMenuLogic>();
    std::weak_ptr<EditorBodyTabManagerLogic> weakManager = m_manager;
    std::weak_ptr<BookEditorLogic> weakEditor = m_editor;
    // Switching the tab closes the mind map page; nothing here refers to it.
    hooks.openRecord = [weakMenu, weakManager](ChapterEntity record) -> QCoro::Task<bool> {
        auto menu = weakMenu.lock();
        if (!menu) co_return false;
        menu->setCurrentTab(record.type != 0 ? 1 : 0);
        auto manager = weakManager.lock();
        if (!manager) co_return false;
        QCoro::Task<bool> opening = manager->openChapterInActivePane(record.id);
        const bool shown = co_await std::move(opening);
        if (auto stillMenu = weakMenu.lock()) stillMenu->autoScrollToChapter(record);
        co_return shown;
    };
    // Hands out a bare pointer into the editor, or null once it has closed. It is to be asked for
    // at each use: a book switch assigns another book to the same object.
    hooks.editorBook = [weakEditor]() -> BookEntity * {
        auto editor = weakEditor.lock();
        return editor && !editor->isClosed() ? &editor->book() : nullptr;
    };
    return hooks;
}

// Whatever is registered here outside the page has its counterpart in tearDown; add to both
// together.
void BookEditorPage::startUp(const Options &options)
{
    auto reminder = pageController<EditorFishingReminderLogic>();
    std::weak_ptr<EditorFishingReminderLogic> weakReminder = reminder;
    std::weak_ptr<BookEditorLogic> weakEditor = m_editor;
    WindowStateSource *windowState = options.windowState;
    // A focus function takes precedence over a window state given in the options. The page owns
    // the object made from it, because the observer receives just a pointer.
    if (options.isWindowFocused) {
        m_focusFunctionSource = std::make_unique<EditorPageFocusFunctionSource>(options.isWindowFocused);
        windowState = m_focusFunctionSource.get();
    }
    m_windowObserver = std::make_unique<EditorWindowActivityObserver>(
        [weakReminder, weakEditor](bool focused) {
            if (auto logic = weakReminder.lock()) logic->setWindowFocused(focused);
            // The reminder hears of every focus change, the editor only while open, so the closed
            // editor is not asked to act on its hot keys.
            if (auto editor = weakEditor.lock(); editor && !editor->isClosed()) {
                if (focused) editor->onWindowFocus();
                else editor->onWindowBlur();
            }
        },
        windowState);
    core::spawnDetached(m_windowObserver->start(), QStringLiteral("BookEditorPage.windowObserver"));
    // Registered under the page's address, which tearDown uses to unregister. A book switch
    // reaches the panes' edits this way through flushAll. With the editor closed a finished task
    // is returned, so the other saves go on.
    PendingSaveUtil::registerSave(this, [weakEditor]() -> QCoro::Task<> {
        if (auto editor = weakEditor.lock(); editor && !editor->isClosed()) return editor->flushPendingEdits();
        return []() -> QCoro::Task<> { co_return; }();
    });
    // The sync engine reloads the panes of chapters whose conflict it resolved.
    if (SyncUtil::exists()) {
        std::weak_ptr<EditorBodyTabManagerLogic> weakManager = m_manager;
        SyncUtil::instance().setConflictChapterReloader([weakManager](QSet<QString> chapterIds) -> QCoro::Task<void> {
            if (auto manager = weakManager.lock()) return manager->reloadResolvedConflictChapters(std::move(chapterIds));
            return []() -> QCoro::Task<void> { co_return; }();
        });
        // Remembered so tearDown clears the reloader only if this page set it.
        m_registeredConflictReloader = true;
    }
    // The signal covers the whole application. The page as context ends the connection with the
    // page; between tear-down and destruction the handler returns at its first test.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) { onFocusChanged(old, now); });
    // The editor's controllers start once the first frame is drawn.
    QPointer<BookEditorPage> self(this);
    // The page may be destroyed or torn down before that frame, so both are tested. The bottom bar
    // is made ready before the editor, whose start loads the book.
    core::Scheduler::instance().nextFrame([self] {
        if (!self || self->m_tornDown) return;
        if (auto bottom = pageController<EditorBottomBarLogic>()) bottom->onReady();
        self->m_editor->onReady();
    });
}

void BookEditorPage::onFocusChanged(QWidget *old, QWidget *now)
{
    Q_UNUSED(old);
    if (m_tornDown || !now) return;
    // The focus went into an overlay of the dialog layer (a dialog, a menu): once that
    // overlay goes, the keys come back to the chapter.
    DialogLayerHost *host = DialogLayer::host();
    // Only focus inside the dialog layer but outside this page counts, and only when the page lies
    // in that layer too. Focus moving within the editor is left alone, as is focus leaving the
    // application, where `now` is null.
    if (!host || !host->isAncestorOf(this) || !host->isAncestorOf(now) || isAncestorOf(now)) return;
    QWidget *overlay = now;
    while (overlay->parentWidget() && overlay->parentWidget() != host) overlay = overlay->parentWidget();
    // Climbing to the direct child of the layer finds the widget that goes as a whole: for a text
    // field in a card in a dialog, the dialog is watched and not the field. An overlay already
    // watched is not added twice.
    if (overlay == host || m_watchedOverlays.contains(overlay)) return;
    m_watchedOverlays.append(overlay);
    overlay->installEventFilter(this);
}

bool BookEditorPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide || event->type() == QEvent::Destroy) {
        // Drops the overlay that went and entries that have become null. Stepping `i` back makes
        // up for the entry that moves into the freed place: of x, null, y with x going, both x and
        // null are removed and y stays watched.
        for (qsizetype i = 0; i < m_watchedOverlays.size(); ++i) {
            if (m_watchedOverlays[i] && m_watchedOverlays[i] != watched) continue;
            if (m_watchedOverlays[i]) m_watchedOverlays[i]->removeEventFilter(this);
            m_watchedOverlays.removeAt(i--);
        }
        // Once the layer has given the focus back where it does.
        QPointer<BookEditorPage> self(this);
        // Posted rather than called, since the overlay is still in the middle of its own event
        // here. The page may be gone by the time it runs.
        core::Scheduler::instance().post([self] {
            if (self) self->returnFocusToBody();
        });
    }
    // The event is only observed: it goes on to the overlay as usual.
    return QWidget::eventFilter(watched, event);
}

void BookEditorPage::returnFocusToBody()
{
    // While a mind map page fills the centre the chapter is out of sight, and focus given to it
    // would send keys into hidden text.
    if (m_tornDown || !isVisible() || m_mindMapScope || !m_manager || !m_paneLayout) return;
    // Another screen over the editor keeps what it has.
    if (!m_editor || m_editor->isClosed() || m_editor->neighbours().currentRoute() != kPageRoute) return;
    if (EditorBodyWidget::isDialogWaiting()) return;
    QWidget *focus = QApplication::focusWidget();
    // A text field the dialog gave the focus back to keeps it; so does anything else
    // shown outside the editor. A widget gone from view, the window or the layer itself
    // hold no focus to speak of.
    if (focus && focus->isVisible()) {
        if (focus->testAttribute(Qt::WA_InputMethodEnabled)) return;
        const bool nowhere = focus == window() || focus == DialogLayer::host();
        // A focused button of the editor itself gives way to the chapter's text, while a button in
        // another overlay keeps its focus.
        if (!nowhere && focus != this && !isAncestorOf(focus)) return;
    }
    if (EditorBodyWidget *view = m_paneLayout->paneWidget(m_manager->activePaneId())) view->offerBodyFocus();
}

// The router is found among the page's parents, so it is looked up whenever the page is put under
// another one.
bool BookEditorPage::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) subscribeToRouter();
    return QWidget::event(event);
}

// Follows the nearest router above the page. With the same router as before nothing happens, so
// the observer is not added twice; with none above, the old observation just ends.
void BookEditorPage::subscribeToRouter()
{
    core::Router *router = nullptr;
    for (QObject *o = parent(); o; o = o->parent()) {
        if ((router = qobject_cast<core::Router *>(o))) break;
    }
    if (router == m_router || m_tornDown) return;
    // The observer's number belongs to the router that gave it, so it is withdrawn there before
    // `m_router` changes.
    if (m_router) m_router->removeObserver(m_routerObserver);
    m_router = router;
    m_routerObserver = 0;
    if (!router) return;
    QPointer<BookEditorPage> self(this);
    m_routerObserver = router->addObserver([self](const QString &route, bool visible) {
        if (self) self->onRouteChange(route, visible);
    });
    // The observer reports changes from now on, so the present state is passed to the reminder
    // once by hand.
    if (auto reminder = pageController<EditorFishingReminderLogic>())
        reminder->setRouteVisible(router->currentRoute() == kPageRoute);
}

// Hears of every route but acts on the editor's own. Hidden has two meanings: a route still on the
// stack is merely covered and keeps its controllers, one no longer there has been left and is torn
// down.
void BookEditorPage::onRouteChange(const QString &route, bool visible)
{
    if (route != kPageRoute || m_tornDown) return;
    if (auto reminder = pageController<EditorFishingReminderLogic>()) reminder->setRouteVisible(visible);
    // Popped: the route left the stack. The page slides away as a picture of itself while
    // its controllers go.
    if (!visible && m_router && !m_router->stack().contains(kPageRoute)) {
        m_snapshot = new QLabel(this);
        // Grabbed while the controllers still live and the label is still hidden, so the picture
        // shows the complete page and not the label. Tear-down must come after it.
        m_snapshot->setPixmap(grab());
        m_snapshot->setGeometry(rect());
        m_snapshot->show();
        m_snapshot->raise();
        tearDown();
    }
}

void BookEditorPage::tearDown()
{
    if (m_tornDown) return;
    // Set before the steps below, because they can cause focus or change callbacks that come back
    // to this page and test this mark.
    m_tornDown = true;
    if (m_windowObserver) m_windowObserver->dispose();
    if (m_router) m_router->removeObserver(m_routerObserver);
    m_routerObserver = 0;
    // Withdrawn before the controllers go, so a later flushAll no longer asks this page to save.
    PendingSaveUtil::unregister(this);
    // An empty function takes this page's reloader out. The sync engine may be gone already, so
    // its existence is tested again.
    if (m_registeredConflictReloader && SyncUtil::exists()) SyncUtil::instance().setConflictChapterReloader({});
    // Both listeners capture the bare page, and a closing controller could still notify them, so
    // they are cancelled before any controller is removed.
    m_catalogueSubscription.cancel();
    m_editorSubscription.cancel();
    // The pane views let go of their panes before any controller closes: a view that
    // refreshed now would ask the owner's services (the conflict holds) questions while
    // the page goes.
    detachPaneViews();
    removeControllers();
}

// Goes by the manager's list of panes and must run while the manager still has it; a pane without
// a view is skipped.
void BookEditorPage::detachPaneViews()
{
    if (!m_paneLayout || !m_manager) return;
    for (const EditorPaneSession &pane : m_manager->panes())
        if (EditorBodyWidget *view = m_paneLayout->paneWidget(pane.id)) view->detach();
}

void BookEditorPage::removeControllers()
{
    // Removal closes a controller and takes it out of the locator, yet `m_editor`, `m_menu` and
    // `m_manager` still hold their objects until the page is destroyed. That is why callbacks test
    // isClosed() besides locking their weak reference.
    removePageController<BookEditorLogic>(QStringLiteral("BookEditorLogic"));
    removePageController<BookMenuLogic>(QStringLiteral("BookMenuLogic"));
    removePageController<EditorBodyTabManagerLogic>(QStringLiteral("EditorBodyTabManagerLogic"));
    removePageController<EditorTopBarLogic>(QStringLiteral("EditorTopBarLogic"));
    removePageController<EditorBottomBarLogic>(QStringLiteral("EditorBottomBarLogic"));
    removePageController<EditorSearchBoxLogic>(QStringLiteral("EditorSearchBoxLogic"));
    removePageController<RightSidebarLogic>(QStringLiteral("RightSidebarLogic"));
    removePageController<EditorReferenceLogic>(QStringLiteral("EditorReferenceLogic"));
    removePageController<BookFullSearchLogic>(QStringLiteral("BookFullSearchLogic"));
    removePageController<TextSmartCorrectionLogic>(QStringLiteral("TextSmartCorrectionLogic"));
    // The bottom bar's controller has been removed by now; the reminder's callbacks lock it
    // weakly, so a last call from here finds nothing and passes.
    removePageController<EditorFishingReminderLogic>(QStringLiteral("EditorFishingReminderLogic"));
}
