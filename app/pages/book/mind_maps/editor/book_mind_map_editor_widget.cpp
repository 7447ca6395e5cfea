/*
 * Hosts the mind map editor page: a stack of three views (busy ring, toolbar with canvas,
 * unavailable text) driven by one logic object. The constructor builds the views, wires the
 * callbacks and only then starts the logic. Changes reported by the logic or the theme end in
 * rebuild(), which picks the view, creates or refreshes the canvas and has the toolbar read its
 * state again. The canvas works on a controller owned elsewhere, so dropCanvas() has to delete it
 * before that controller goes. Dialog callbacks hold the logic weakly and do not keep it alive.
 */
#include "pages/book/mind_maps/editor/book_mind_map_editor_widget.h"

#include "mind_map_engine/widgets/mind_map_widget.h"
#include "pages/book/mind_maps/dialogs/book_mind_map_binding_dialog.h"
#include "pages/book/mind_maps/dialogs/book_mind_map_marker_dialog.h"
#include "pages/book/mind_maps/dialogs/book_mind_map_marker_filter_dialog.h"
#include "pages/book/mind_maps/dialogs/book_mind_map_shortcut_dialog.h"
#include "pages/book/mind_maps/editor/book_mind_map_editor_logic.h"
#include "pages/book/mind_maps/editor/book_mind_map_editor_toolbar.h"
#include "pages/book/mind_maps/editor/mind_map_node_image_loader.h"
#include "platform/external_url_opener.h"
#include "utils/log_util.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/app_jump_util.h"
#include "widget/custom_popover_menu.h"
#include "widget/dialog/custom_alert_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A small busy ring: 20 by 20, stroke 2, in the placeholder colour.
class MindMapBusySpinner : public QWidget {
public:
    MindMapBusySpinner() { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ThemeUtil::placeholderColor(), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, and negative spans run clockwise: from
        // 12 o'clock through three quarters to 9 o'clock. The inset of 1 is half the stroke, so
        // the ring stays inside the 20 by 20.
        p.drawArc(QRectF(1, 1, 18, 18), 90 * 16, -270 * 16);
    }
};

// Opens mail and web addresses from the map. For any other scheme, such as file, it returns false
// and opens nothing.
bool openLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) return ExternalUrlOpener::open(url);
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return AppJumpUtil::openWebAddress(url);
    return false;
}

} // namespace

BookMindMapEditorWidget::BookMindMapEditorWidget(QString mindMapId, Hooks hooks, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("book-mind-map-editor"));
    // Held by the page and passed to each canvas in turn, so the loader outlives a canvas that is
    // dropped and replaced.
    m_imageLoader = std::make_shared<MindMapNodeImageLoader>();
    m_logic = std::make_shared<BookMindMapEditorLogic>(std::move(mindMapId));
    m_logic->openRecord = std::move(hooks.openRecord);
    m_logic->editorBook = std::move(hooks.editorBook);
    m_logic->isSyncRunning = std::move(hooks.isSyncRunning);
    m_logic->confirmDelete = [](const QString &tag, const QString &title, const QString &text,
                                std::function<void()> onConfirm) {
        CustomAlertDialog dialog;
        dialog.tag = tag;
        dialog.title = title;
        dialog.content = text;
        dialog.cancelText = QStringLiteral("取消");
        dialog.confirmText = QStringLiteral("删除");
        dialog.onConfirm = std::move(onConfirm);
        dialog.clickMaskDismiss = false;
        dialog.show();
    };

    // rebuild() selects the views by number, so the order of the addWidget() calls is fixed: 0
    // loading, 1 editing, 2 unavailable.
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    auto *loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loading);
    m_spinner = new MindMapBusySpinner;
    m_spinner->setObjectName(QStringLiteral("mind-map-loading"));
    loadingColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    m_editing = new QWidget;
    m_editingColumn = new QVBoxLayout(m_editing);
    m_editingColumn->setContentsMargins(0, 0, 0, 0);
    m_editingColumn->setSpacing(0);
    BookMindMapEditorToolbar::Hooks bar;
    std::weak_ptr<BookMindMapEditorLogic> weak = m_logic;
    // Capturing `this` works for these two because the toolbar, which keeps the hooks, is a
    // descendant of this widget. The other hooks need only the logic and hold it weakly.
    bar.showStyleMenu = [this](QWidget *anchor) { showStyleMenu(anchor); };
    bar.showLayoutMenu = [this](QWidget *anchor) { showLayoutMenu(anchor); };
    bar.showFilterDialog = [weak] {
        auto logic = weak.lock();
        if (!logic || !logic->controller()) return;
        BookMindMapMarkerFilterDialog dialog;
        dialog.config = logic->markerConfig();
        dialog.root = logic->controller()->data().nodeData;
        dialog.selection = logic->markerFilter();
        dialog.onChanged = [weak](QSet<QString> selection) {
            if (auto page = weak.lock()) page->setMarkerFilter(std::move(selection));
        };
        dialog.show();
    };
    bar.bindSelected = [weak] {
        auto logic = weak.lock();
        if (!logic) return;
        // The hook gives up without a message if there is no node to bind or the page has no book
        // to bind it to.
        const mind_map::NodePtr node = logic->bindingTarget();
        if (!node) return;
        BookEntity *book = logic->editorBook ? logic->editorBook() : nullptr;
        if (!book) return;
        BookMindMapBindingDialog dialog;
        dialog.tag = QStringLiteral("mind-map-binding-") + node->id;
        dialog.book = *book;
        dialog.nodeTopic = node->topic;
        dialog.currentBinding = node->binding;
        // The id is captured when the dialog opens, so the binding goes to that node even if the
        // selection has changed by the time it is confirmed.
        dialog.onConfirm = [weak, id = node->id](std::optional<mind_map::NodeBindingData> binding) {
            if (auto page = weak.lock()) page->applyBinding(id, std::move(binding));
        };
        dialog.show();
    };
    bar.showMarkerDialog = [weak] {
        auto logic = weak.lock();
        if (!logic || !logic->controller()) return;
        const auto id = logic->selectedNodeId();
        if (!id) return;
        // The selection is only an id; the lookup gives null if the tree has no such node, and no
        // dialog opens then.
        const mind_map::NodePtr node = MindMapEditorDocument::findNode(logic->controller()->data().nodeData, *id);
        if (!node) return;
        BookMindMapMarkerDialog dialog;
        dialog.config = logic->markerConfig();
        dialog.currentMarkerId = MindMapEditorDocument::markerId(node);
        dialog.onApply = [weak, nodeId = *id](std::optional<MindMapNodeMarkerDefinition> definition) {
            if (auto page = weak.lock()) page->applyMarker(nodeId, std::move(definition));
        };
        dialog.onCreate = [weak](QString name) -> QCoro::Task<MindMapNodeMarkerConfig> {
            // `weak` belongs to the lambda object, not to the coroutine's frame, so it is read
            // before the first co_await. `page` does live in the frame and keeps the logic alive
            // until the marker has been created.
            auto page = weak.lock();
            // A coroutine hands this exception to whoever awaits the task, so the dialog's caller
            // sees a failure rather than an empty config.
            if (!page) throw std::runtime_error("书籍不存在");
            QCoro::Task<MindMapNodeMarkerConfig> creating = page->createCustomMarker(std::move(name));
            co_return co_await std::move(creating);
        };
        dialog.onDelete = [weak](MindMapNodeMarkerDefinition definition) {
            if (auto page = weak.lock())
                core::spawnDetached(page->requestDeleteCustomMarker(std::move(definition)),
                                    QStringLiteral("BookMindMapEditorWidget.deleteMarker"));
        };
        dialog.show();
    };
    bar.showShortcutDialog = [] { BookMindMapShortcutDialog{}.show(); };
    bar.exportImage = [weak] {
        if (auto logic = weak.lock())
            core::spawnDetached(logic->exportImage(), QStringLiteral("BookMindMapEditorWidget.export"));
    };
    // The toolbar's constructor already reads the logic, before start() has run, so the logic must
    // be able to answer without a controller. The toolbar also shares ownership: it is deleted in
    // QWidget's destructor, when this class's own m_logic has already been released.
    m_toolbar = new BookMindMapEditorToolbar(m_logic, std::move(bar), m_editing);
    m_editingColumn->addWidget(m_toolbar);
    m_stack->addWidget(m_editing);

    m_unavailable = new QLabel(BookMindMapEditorLogic::kUnavailableText);
    m_unavailable->setObjectName(QStringLiteral("mind-map-unavailable"));
    m_unavailable->setAlignment(Qt::AlignCenter);
    m_unavailable->setFont(ThemeUtil::uiFont(13));
    m_stack->addWidget(m_unavailable);

    // The logic can outlive this widget while a task still holds it; the guard turns a late
    // callback into a no-op.
    QPointer<BookMindMapEditorWidget> guard(this);
    // Set before start(), so that no change made there is missed, and after the views are built,
    // because rebuild() uses them.
    m_logic->onChanged = [guard] {
        if (guard) guard->rebuild();
    };
    // Runs dropCanvas() at once rather than later, since the canvas holds a plain pointer to the
    // controller.
    m_logic->onControllerDropping = [guard] {
        if (guard) guard->dropCanvas();
    };
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this](bool dark) {
        // The logic has to know the new mode first, because rebuild() takes the map's colours from
        // it.
        m_logic->setDarkMode(dark);
        rebuild();
    });
    // This is no Qt connection that ends with the widget, so the handle is kept for the destructor
    // to unlisten.
    m_motionListener = MotionPreferences::listen([guard] {
        if (guard && guard->m_canvas) guard->m_canvas->setReducedMotion(MotionPreferences::disableAnimations());
    });
    m_logic->start(ThemeUtil::isDarkMode());
    // Shows the first view whether or not start() has reported a change.
    rebuild();
}

BookMindMapEditorWidget::~BookMindMapEditorWidget()
{
    MotionPreferences::unlisten(m_motionListener);
    // Cleared by hand because the QPointer in these callbacks still reads as valid here: Qt resets
    // it only in the base class destructor. Otherwise close() could call rebuild() on a widget
    // that is being destroyed.
    m_logic->onChanged = nullptr;
    m_logic->onControllerDropping = nullptr;
    // The canvas lets go of the controller before the page's last save may dispose it.
    dropCanvas();
    m_logic->close();
}

// Deletes the canvas before returning, so the caller may let go of the controller right after. A
// second call finds m_canvas null and does nothing.
void BookMindMapEditorWidget::dropCanvas()
{
    if (!m_canvas) return;
    mind_map::MindMapWidget *canvas = m_canvas;
    // Cleared before the delete, so that code reached while the canvas is being destroyed sees no
    // canvas.
    m_canvas = nullptr;
    m_toolbar->setFocusProxy(nullptr);
    // Without a canvas to stand in for, the bar must not take the focus on a click itself.
    m_toolbar->setFocusPolicy(Qt::NoFocus);
    m_editingColumn->removeWidget(canvas);
    delete canvas;
}

// Can be called at any time after construction and as often as needed: it compares the logic's
// state with what is on screen and changes what differs. The toolbar is refreshed only in the
// editing state, as the other two views do not show it.
void BookMindMapEditorWidget::rebuild()
{
    const BookMindMapEditorLogic &logic = *m_logic;
    if (logic.isLoading()) {
        // An existing canvas is left alone here; it is dropped only when editing ends or the
        // controller changes.
        m_stack->setCurrentIndex(0);
        return;
    }
    if (!logic.isEditing()) {
        dropCanvas();
        QPalette palette = m_unavailable->palette();
        palette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
        m_unavailable->setPalette(palette);
        m_stack->setCurrentIndex(2);
        return;
    }
    // Used below without a null check: isEditing() has to imply that a controller is set.
    mind_map::MindMapController *controller = logic.controller();
    // A canvas stays with the controller it was made for, so a new controller means a new canvas
    // and not just new parameters.
    if (m_canvas && m_canvas->controller() != controller) dropCanvas();
    if (!m_canvas) {
        mind_map::MindMapWidget::Parameters params;
        params.data = controller->data();
        params.config = controller->config();
        std::weak_ptr<BookMindMapEditorLogic> weak = m_logic;
        params.onEvent = [weak](const mind_map::MindMapEvent &event) {
            if (auto page = weak.lock()) page->handleEvent(event);
        };
        params.controller = controller;
        params.nodeOpacities = logic.nodeOpacities();
        params.reducedMotion = MotionPreferences::disableAnimations();
        params.openUrl = openLink;
        params.imageLoader = m_imageLoader;
        m_canvas = new mind_map::MindMapWidget(std::move(params));
        m_canvas->setObjectName(QStringLiteral("mind-map-canvas"));
        m_editingColumn->addWidget(m_canvas, 1);
        // A click on the bar leaves the keyboard with the canvas (Ctrl+Z right after a
        // toolbar command): Qt gives a click's focus to the first ancestor of the clicked
        // button that takes one, and that is the bar, standing in for the canvas.
        m_toolbar->setFocusPolicy(Qt::ClickFocus);
        m_toolbar->setFocusProxy(m_canvas);
    } else {
        const QHash<QString, double> opacities = logic.nodeOpacities();
        // Only what the page decides: the canvas follows the controller by itself.
        mind_map::MindMapWidget::Parameters params;
        // Parameters starts from scratch here, so a field set for a new canvas above has to be set
        // here too, or the canvas is handed its default value instead.
        params.data = controller->data();
        params.config = controller->config();
        std::weak_ptr<BookMindMapEditorLogic> weak = m_logic;
        params.onEvent = [weak](const mind_map::MindMapEvent &event) {
            if (auto page = weak.lock()) page->handleEvent(event);
        };
        params.controller = controller;
        params.nodeOpacities = opacities;
        params.reducedMotion = MotionPreferences::disableAnimations();
        params.openUrl = openLink;
        params.imageLoader = m_imageLoader;
        m_canvas->setParameters(std::move(params));
    }
    // While a sync runs the canvas takes no input: no key, no input method text, no pointer.
    m_canvas->setAttribute(Qt::WA_TransparentForMouseEvents, logic.isSyncing());
    // The attribute above stops mouse events only; keys and input method text need this lock.
    m_canvas->setInputLocked(logic.isSyncing());
    // Refreshed before the view is switched, so the bar is up to date when it appears.
    m_toolbar->apply();
    m_stack->setCurrentIndex(1);
    update();
}

void BookMindMapEditorWidget::showStyleMenu(QWidget *anchor)
{
    QList<CustomPopoverMenuItem> items;
    std::weak_ptr<BookMindMapEditorLogic> weak = m_logic;
    for (const auto &option : mindMapStyleOptions()) {
        // Goes through the same mindMapStyle() lookup as the toolbar's label, so the entry marked
        // as current matches the name on the button.
        const bool current = option.id == mindMapStyle(m_logic->style()).id;
        items << CustomPopoverMenuItem{option.label + (current ? QStringLiteral(" · 当前") : QString()), {}, {},
                                       [weak, id = option.id] {
                                           if (auto logic = weak.lock()) logic->setStyle(id);
                                       }};
    }
    CustomPopoverMenu menu;
    menu.items = items;
    menu.anchorContext = anchor;
    menu.width = 138;
    menu.itemHeight = 34;
    menu.show();
}

// The toolbar leaves the layout button enabled even without a controller. The current layout is
// read from the controller's data, so the click does nothing until there is one.
void BookMindMapEditorWidget::showLayoutMenu(QWidget *anchor)
{
    if (!m_logic->controller()) return;
    QList<CustomPopoverMenuItem> items;
    std::weak_ptr<BookMindMapEditorLogic> weak = m_logic;
    const QString currentId = mindMapLayoutId(m_logic->controller()->data().direction);
    for (const auto &option : mindMapLayoutOptions()) {
        const bool current = option.id == currentId;
        items << CustomPopoverMenuItem{option.label + (current ? QStringLiteral(" · 当前") : QString()), {}, {},
                                       [weak, id = option.id] {
                                           if (auto logic = weak.lock()) logic->setLayout(id);
                                       }};
    }
    CustomPopoverMenu menu;
    menu.items = items;
    menu.anchorContext = anchor;
    menu.width = 138;
    menu.itemHeight = 34;
    menu.show();
}

// While editing, the page takes the map theme's background, so it matches the toolbar; the loading
// and unavailable views stand on the app's container colour.
void BookMindMapEditorWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_logic->isEditing()) p.fillRect(rect(), QColor::fromRgba(m_logic->theme().variables().bgColor));
    else p.fillRect(rect(), ThemeUtil::containerColor());
}
