/*
 * Shows a controller's mind map on a widget and turns mouse, touch, key and native gesture events
 * into calls on the controller and the gesture handler. Edits come back through the controller's
 * listener, onControllerChanged, which computes a new layout when one of the layout's inputs
 * differs and otherwise passes on just the new view transform. m_layouts and m_transform are the
 * shared state behind painting, hover and screen positions, so the transform is read again after
 * each step that may move the view. Until the first fit to a real viewport size the canvas paints
 * its background alone and ignores presses. Work that needs a settled size or a finished layout is
 * queued with schedulePostFrame and runs on a later turn of the event loop.
 */
#include "mind_map_engine/widgets/mind_map_widget.h"

#include "mind_map_engine/rendering/map_bounds.h"
#include "mind_map_engine/utils/engine_log.h"
#include "mind_map_engine/widgets/mind_map_accessibility.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace mind_map {

namespace {

// Measured in map units, not screen pixels: updateHover compares in map space, so at zoom 2 the
// reach is 16 pixels on screen.
constexpr double kCanvasHoverReach = 8;
constexpr QRgb kCaretDarkGrey = 0xFF616161; // grey 700

// An empty document has no root, and the null answer lets callers handle it with the same check as
// an id that was not found.
NodePtr findInTree(const NodePtr &root, const QString &id)
{
    return root ? TreeUtils::findNode(root, id) : NodePtr();
}

// Two absent values are equal, an absent and a present one are not, and two present ones are equal
// within half a pixel: 300 and 300.4 match, 300 and 300.5 do not. The slack keeps tiny differences
// in width from forcing a new layout.
bool sameOptionalDimension(std::optional<double> a, std::optional<double> b)
{
    if (!a && !b) return true;
    if (!a || !b) return false;
    return std::abs(*a - *b) < 0.5;
}

// Relative luminance from 0 for black to 1 for white. The sRGB channels are made linear first,
// because their stored values are not proportional to light; the weights then reflect that green
// looks brightest and blue darkest.
double luminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

} // namespace

// --- the canvas -----------------------------------------------------------------------

void MindMapWidget::guarded(const char *where, const std::function<void()> &work)
{
    // An exception must not travel out through Qt's event dispatch, so it ends here as a log line.
    // The work stops where it threw, what it had already changed stays changed, and the caller
    // carries on as after a normal return.
    try {
        work();
    } catch (const std::exception &error) {
        engineLog(QStringLiteral("Mind map canvas: %1 failed: %2").arg(QLatin1String(where), QString::fromUtf8(error.what())));
    } catch (...) {
        engineLog(QStringLiteral("Mind map canvas: %1 failed").arg(QLatin1String(where)));
    }
}

// m_layouts starts as an empty result, not a null pointer, so size() and find() can be called on
// it before the first layout.
MindMapWidget::MindMapWidget(Parameters parameters, QWidget *parent)
    : QWidget(parent), m_parameters(std::move(parameters)), m_layouts(std::make_shared<LayoutResult>()),
      m_layoutTheme(MindMapTheme::light())
{
    installMindMapAccessibility();
    setAccessibleName(QStringLiteral("脑图"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is down, and hover feedback needs
    // them with no button pressed.
    setMouseTracking(true);
    // Keys pressed on the canvas are commands, so they must not start an input method composition.
    // Text is typed into the child fields.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Held as a shared constant table, so that each painter built for a frame copies a pointer and
    // not the whole hash.
    m_nodeOpacities = std::make_shared<const QHash<QString, double>>(m_parameters.nodeOpacities);

    m_topicField = new TopicEditField(this);
    const auto makeLabelField = [this](const char *name) {
        auto *field = new QLineEdit(this);
        field->setObjectName(QLatin1String(name));
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->installEventFilter(this);
        field->hide();
        return field;
    };
    m_arrowField = makeLabelField("mindMapArrowLabelField");
    m_summaryField = makeLabelField("mindMapSummaryLabelField");
    connect(m_arrowField, &QLineEdit::returnPressed, this, [this] { guarded("arrow label", [this] { finishArrowEdit(); }); });
    connect(m_summaryField, &QLineEdit::returnPressed, this,
            [this] { guarded("summary label", [this] { finishSummaryEdit(); }); });
    // textChanged also fires when code sets the text, not just on typing, so whatever fills the
    // field runs this path too. The tree is updated before the editors are placed.
    connect(m_arrowField, &QLineEdit::textChanged, this, [this] {
        guarded("arrow label", [this] {
            showLabelInTree(m_arrowField);
            placeEditors();
        });
    });
    connect(m_summaryField, &QLineEdit::textChanged, this, [this] {
        guarded("summary label", [this] {
            showLabelInTree(m_summaryField);
            placeEditors();
        });
    });
    // The topic field's keys, input method text and pointer pass here first (a lock).
    m_topicField->installEventFilter(this);
    // The field takes keys itself, while the pointer events of a scrolling text widget go to its
    // viewport; the filter has to sit on both.
    m_topicField->viewport()->installEventFilter(this);

    // Without this attribute Qt would turn touches into mouse events, and pinch and long press
    // could not be told apart.
    setAttribute(Qt::WA_AcceptTouchEvents);
    m_dragListener = m_dragManager.addListener([this] { update(); });

    // The image store gets a bare pointer. The loader stays owned by m_parameters and has to live
    // as long as it is set here.
    m_images.setLoader(m_parameters.imageLoader.get());
    m_images.onLoaded = [this] {
        if (m_controller && m_images.published()) m_controller->setNodeImages(*m_images.published());
        update();
    };

    m_controller = m_parameters.controller;
    guarded("start", [this] {
        attachController();
        calculateLayout();
    });
    // The size is not settled while the constructor runs, so the first viewport sync waits for the
    // event loop. If the widget is still hidden by then, the sync is skipped here and showEvent
    // schedules it again.
    schedulePostFrame([this] {
        if (isVisible()) syncViewportSizeFromLayout(QSizeF(size()));
        syncImages();
        if (!isAnyEditActive()) setFocus(Qt::OtherFocusReason);
    });
}

// The controller is not owned and may live on, so its images are cleared and its animation
// stopped, and the callbacks that capture this widget are removed. The gesture handler goes before
// the drag manager is disposed, because it holds a pointer to it.
MindMapWidget::~MindMapWidget()
{
    m_disposed = true;
    m_dragManager.removeListener(m_dragListener);
    m_gestures.reset();
    m_keyboard.reset();
    m_dragManager.dispose();
    m_postFrame.clear();
    m_images.clear();
    if (m_controller) {
        m_controller->setNodeImages({});
        m_controller->cancelViewAnimation();
        detachController();
    }
}

// The listener and the canvas callbacks registered here capture this widget, so each attach needs
// a detachController before the widget or its controller pointer changes. The keyboard handler is
// bound to one controller by reference and is therefore made anew.
void MindMapWidget::attachController()
{
    if (!m_controller) return;
    m_controller->setViewAnimationsEnabled(!m_parameters.reducedMotion);
    m_controllerListener = m_controller->addListener([this] {
        guarded("controller change", [this] { onControllerChanged(); });
    });
    m_controller->attachCanvas([this](const QString &id) { return nodeScreenPosition(id); },
                               [this](const QString &id, QPointF previous) { compensateViewDrift(id, previous); });
    m_keyboard = std::make_unique<KeyboardHandler>(
        *m_controller, [this] { m_controller->centerView(); },
        [this] {
            const QStringList selected = m_controller->getSelectedNodeIds();
            // With several nodes selected, the edit opens on the first one of the list.
            if (!selected.isEmpty()) beginEdit(selected.first());
        });
    // An event emitted before this canvas was attached is not news to it.
    m_lastHandledController = m_controller;
    m_lastHandledSerial = m_controller->lastEventSerial();
    m_transform = m_controller->zoomPanManager().transform();
}

void MindMapWidget::detachController()
{
    if (!m_controller) return;
    m_controller->removeListener(m_controllerListener);
    m_controller->detachCanvas();
    m_controllerListener = 0;
}

// Takes over the new parameters and reacts only to what differs from the old ones. A changed
// controller means a full restart of edits, viewport and layout; changed data under the same
// controller means at most a new layout.
void MindMapWidget::setParameters(Parameters parameters)
{
    const Parameters old = std::move(m_parameters);
    m_parameters = std::move(parameters);
    if (m_parameters.nodeOpacities != old.nodeOpacities)
        m_nodeOpacities = std::make_shared<const QHash<QString, double>>(m_parameters.nodeOpacities);
    if (m_parameters.reducedMotion != old.reducedMotion && m_controller)
        m_controller->setViewAnimationsEnabled(!m_parameters.reducedMotion);
    if (m_parameters.imageLoader != old.imageLoader) {
        // The old loader still lives (in `old`) while its pending loads are cancelled.
        m_images.setLoader(m_parameters.imageLoader.get());
        guarded("images", [this] { syncImages(); });
    }
    guarded("new parameters", [&] {
        bool relayout = false;
        // Asks for a forced layout when the root's id or its number of direct children differs,
        // for example 3 children becoming 4. A renamed or deeper node is not noticed here; such
        // edits reach the canvas through the controller's listener. The layout itself is built
        // from the controller's data, not from this parameter.
        if (!(m_parameters.data == old.data)) {
            const NodePtr &a = m_parameters.data.nodeData;
            const NodePtr &b = old.data.nodeData;
            if (!a || !b || a->id != b->id) relayout = true;
            else relayout = a->children.size() != b->children.size();
        }
        if (m_parameters.controller != m_controller) {
            detachController();
            // The edits of the old controller's document end with it.
            m_editingNodeId.reset();
            m_arrowEditId.reset();
            m_summaryEditId.reset();
            m_topicField->hide();
            m_arrowField->hide();
            m_summaryField->hide();
            m_controller = m_parameters.controller;
            // Forgetting the size and the ready flag makes the next viewport sync fit the new
            // document as if it were the first one. The map stays unpainted until then.
            m_viewportSize.reset();
            m_initialViewReady = false;
            attachController();
            relayout = true;
            // Defeats the early return in calculateLayout, which would otherwise keep the existing
            // layout when no input looks changed.
            m_hasLayout = false;
            calculateLayout();
            syncImages();
            scheduleViewportSizeSync();
        } else if (relayout) {
            m_hasLayout = false;
            calculateLayout();
        }
        update();
    });
}

// The value is stored in the parameters as well, so that a later setParameters compares against
// the setting really in force.
void MindMapWidget::setReducedMotion(bool reducedMotion)
{
    m_parameters.reducedMotion = reducedMotion;
    if (m_controller) m_controller->setViewAnimationsEnabled(!reducedMotion);
}

// Lists what an input lock swallows, for the canvas and for its text fields. Paint, resize, show
// and focus events are not in it, so a locked map keeps drawing and following its size.
bool MindMapWidget::isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::NativeGesture:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

void MindMapWidget::setInputLocked(bool locked)
{
    // Setting the same state twice does nothing, and unlocking only clears the flag; the clean-up
    // below belongs to the moment of locking.
    if (locked == m_inputLocked) return;
    m_inputLocked = locked;
    if (!locked) return;
    guarded("lock", [this] {
        // A gesture under way ends without its edit: a drag is dropped where it started.
        ++m_longPressGeneration;
        // The drag is cancelled before the gesture is ended, so that no drag is under way when
        // handleScaleEnd runs.
        if (m_dragManager.isDragging()) m_dragManager.cancelDrag();
        if (m_gestureStarted && m_gestures) m_gestures->handleScaleEnd();
        if (m_secondaryPanning && m_controller) m_controller->zoomPanManager().handlePanEnd();
        // With m_primaryDown cleared, the release of a button or finger that was down when the
        // lock came is ignored by primaryUp, even if the lock is gone by then.
        m_primaryDown = m_gestureStarted = m_secondaryPanning = m_longPressed = false;
        m_pointerCount = 0;
        m_selectionRect.reset();
        // A key held when the lock came is not held for the canvas afterwards.
        m_multiSelectHeld = m_spaceHeld = false;
        dismissContextMenu();
        update();
    });
}

// --- frames -----------------------------------------------------------------------------

void MindMapWidget::schedulePostFrame(std::function<void()> work)
{
    // Calls made in the same turn share one zero-delay timer and run in the order they were
    // queued. The timer is bound to this widget, so it does not fire after the widget is
    // destroyed.
    m_postFrame.push_back(std::move(work));
    if (m_frameTimerPending) return;
    m_frameTimerPending = true;
    QTimer::singleShot(0, this, [this] { flushFrame(); });
}

void MindMapWidget::flushFrame()
{
    // Cleared first, so that work queued by the items below arms a timer of its own. The loop runs
    // up to eight rounds of such work at once; that timer picks up what is left, or finds the
    // queue empty.
    m_frameTimerPending = false;
    // Work scheduled by this work waits for the next frame, as a frame callback would.
    for (int round = 0; round < 8 && !m_postFrame.empty() && !m_disposed; ++round) {
        // The list is moved out before it is run, because an item may queue more work, and adding
        // to a vector while walking it would invalidate the loop.
        auto work = std::move(m_postFrame);
        m_postFrame.clear();
        for (auto &item : work) {
            if (m_disposed) return;
            guarded("after frame", item);
        }
    }
}

// The editors are placed from the current layout and transform, so callers bring both up to date
// before they call this.
void MindMapWidget::rebuild()
{
    placeEditors();
    update();
}

// --- layout -----------------------------------------------------------------------------

NodePtr MindMapWidget::renderRoot() const
{
    if (!m_controller) return {};
    const NodePtr root = m_controller->data().nodeData;
    // When the focused node is no longer in the tree, the search fails and the whole map is used
    // instead of an empty canvas.
    if (m_controller->isFocusMode() && m_controller->focusedNodeId()) {
        if (NodePtr focused = findInTree(root, *m_controller->focusedNodeId())) return focused;
    }
    return root;
}

// Searches depth first and counts from the depth passed in: starting at 0, the root gives 0, its
// child 1 and a grandchild 2. An id that is not found, or a null root, gives -1.
int MindMapWidget::findNodeDepth(const NodePtr &root, const QString &id, int depth)
{
    if (!root) return -1;
    if (root->id == id) return depth;
    for (const NodePtr &child : root->children) {
        const int found = findNodeDepth(child, id, depth + 1);
        if (found >= 0) return found;
    }
    return -1;
}

// Compares the inputs of the last layout with the present ones. The tree is compared by pointer,
// which is enough because an edit replaces the document and never changes it in place. Selection,
// pan and zoom are left out, so changing those costs no layout pass.
bool MindMapWidget::isLayoutStructureDirty() const
{
    if (!m_controller) return false;
    const MindMapData &data = m_controller->data();
    return data.nodeData != m_layoutRoot || !(data.theme == m_layoutTheme) || data.direction != m_layoutDirection
        || m_controller->isFocusMode() != m_layoutFocusMode || m_controller->focusedNodeId() != m_layoutFocusedId
        || m_editingNodeId != m_layoutEditingId
        || !sameOptionalDimension(resolveEditingMaxNodeWidth(), m_layoutEditingWidth);
}

void MindMapWidget::calculateLayout()
{
    if (!m_controller) return;
    // Even when the layout can be kept, the view may have moved, so the gesture handler still gets
    // the present transform. An empty layout is never kept, which lets a map that had no nodes be
    // tried again.
    if (m_hasLayout && !isLayoutStructureDirty() && m_layouts->size() > 0) {
        handToGestures();
        return;
    }
    const MindMapData &data = m_controller->data();
    const NodePtr root = renderRoot();
    // At most one node has a width limit of its own: the one whose topic is being edited.
    QHash<QString, double> maxWidths;
    const std::optional<double> editingWidth = resolveEditingMaxNodeWidth();
    if (m_editingNodeId && editingWidth) maxWidths.insert(*m_editingNodeId, *editingWidth);
    // Each pass makes a new result and swaps the pointer, so a painter or gesture handler still
    // holding the old one keeps a consistent picture. A map without a root gives an empty result,
    // not null.
    m_layouts = root ? std::make_shared<const LayoutResult>(
                           m_layoutEngine.calculateLayout(root, data.theme, data.direction, maxWidths))
                     : std::make_shared<const LayoutResult>();
    m_hasLayout = true;
    ++m_layoutPasses;
    // The limits depend on the new layout and may shift the view, so the transform is read after
    // them.
    applyPanConstraints();
    m_transform = m_controller->zoomPanManager().transform();
    // Remembers the inputs this layout was made from, for isLayoutStructureDirty. An input added
    // to the layout must be stored here and compared there, or changing it will not lead to a new
    // layout.
    m_layoutRoot = data.nodeData;
    m_layoutTheme = data.theme;
    m_layoutDirection = data.direction;
    m_layoutFocusMode = m_controller->isFocusMode();
    m_layoutFocusedId = m_controller->focusedNodeId();
    m_layoutEditingId = m_editingNodeId;
    m_layoutEditingWidth = editingWidth;
    buildHandlers();
}

// Makes a new gesture handler for each full layout pass, while a mere change of view goes through
// handToGestures. The drag manager belongs to the widget and is handed in by pointer, so a drag
// under way outlasts the change of handler.
void MindMapWidget::buildHandlers()
{
    GestureCallbacks callbacks;
    callbacks.beginEdit = [this](const QString &id, bool emitEvent) { beginEdit(id, emitEvent); };
    callbacks.beginSummaryEdit = [this](const QString &id) { beginSummaryEdit(id); };
    callbacks.beginArrowEdit = [this](const QString &id) { beginArrowEdit(id); };
    callbacks.selectionRectChanged = [this](std::optional<QRectF> rect) {
        m_selectionRect = rect;
        update();
    };
    callbacks.showContextMenu = [this](const QString &nodeId, QPointF position) {
        showContextMenu(nodeId, position);
    };
    callbacks.tapEmptySpace = [this] { handleTapEmptySpace(); };
    // The host's own opener is used when it gave one; otherwise links go to the desktop's default
    // application.
    callbacks.openUrl = m_parameters.openUrl ? m_parameters.openUrl
                                             : std::function<bool(const QUrl &)>(
                                                   [](const QUrl &url) { return QDesktopServices::openUrl(url); });
    m_gestures = std::make_unique<GestureHandler>(*m_controller, m_layouts, m_transform, std::move(callbacks),
                                                  &m_dragManager);
}

void MindMapWidget::handToGestures()
{
    if (m_controller) m_transform = m_controller->zoomPanManager().transform();
    if (m_gestures) m_gestures->updateContext(m_layouts, m_transform);
}

void MindMapWidget::applyPanConstraints()
{
    if (!m_controller) return;
    ZoomPanManager &zoomPan = m_controller->zoomPanManager();
    // Without a known viewport or any laid-out node there is nothing to limit the pan by, so old
    // limits are removed and not left over from another state.
    if (!m_viewportSize || m_layouts->size() == 0) {
        zoomPan.clearPanConstraints();
        return;
    }
    // The largest of the four paddings becomes the margin, held between 16 and 64: a largest
    // padding of 10 gives 16, 40 stays 40, and 100 gives 64.
    const EdgeInsets &padding = m_controller->data().theme.variables().mapPadding;
    const double margin =
        std::clamp(std::max({padding.left, padding.right, padding.top, padding.bottom}), 16.0, 64.0);
    zoomPan.setPanConstraints(calculateMindMapBounds(m_controller->data(), *m_layouts), *m_viewportSize, margin);
}

// Hands the controller the images that are already published; those that finish loading later
// arrive through the onLoaded callback set in the constructor.
void MindMapWidget::syncImages()
{
    if (!m_controller) return;
    m_images.sync(m_controller->data().nodeData);
    if (m_images.published()) m_controller->setNodeImages(*m_images.published());
}

// --- viewport ---------------------------------------------------------------------------

void MindMapWidget::scheduleViewportSizeSync()
{
    // Several resizes in one turn lead to a single sync, which reads the size when it runs and so
    // sees the last one.
    if (m_viewportSyncScheduled) return;
    m_viewportSyncScheduled = true;
    schedulePostFrame([this] {
        // Cleared before the sync, so that a resize caused by the sync itself can schedule
        // another.
        m_viewportSyncScheduled = false;
        // A widget not on screen has no laid-out size yet.
        if (isVisible()) syncViewportSizeFromLayout(QSizeF(size()));
    });
}

void MindMapWidget::syncViewportSizeFromLayout(QSizeF size)
{
    if (!m_controller) return;
    // Fitting divides by such sizes or places the map within them, so an empty or non-finite size
    // is dropped and the last good one kept.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() <= 0 || size.height() <= 0)
        return;
    // A change under half a pixel each way is ignored once the first fit is done: 800 to 800.3
    // wide returns early, 800 to 801 goes on.
    const bool changed = !m_viewportSize || std::abs(size.width() - m_viewportSize->width()) >= 0.5
        || std::abs(size.height() - m_viewportSize->height()) >= 0.5;
    if (!changed && m_initialViewReady) return;
    m_viewportSize = size;
    // The controller must know the viewport before it is asked to fit the map into it.
    m_controller->setViewportSize(size);
    applyPanConstraints();
    if (!m_initialViewReady) {
        // Duration 0 puts the first view in place without an animation. The limits are applied
        // again afterwards because the fit has changed the view.
        m_controller->fitToView(0);
        applyPanConstraints();
    }
    if (m_disposed) return;
    m_initialViewReady = true;
    m_transform = m_controller->zoomPanManager().transform();
    // The width limit of the node being edited is an input of the layout, so the layout is checked
    // again during a topic edit. Without one, a new size changes just the view.
    if (m_editingNodeId) {
        calculateLayout();
        scheduleEditingCaretVisibility();
    } else {
        handToGestures();
    }
    rebuild();
}

// The centre is mapped from map space to widget pixels. A node that the current layout does not
// hold has no position, and callers must expect that.
std::optional<QPointF> MindMapWidget::nodeScreenPosition(const QString &nodeId) const
{
    const NodeLayout *layout = m_layouts->find(nodeId);
    if (!layout) return std::nullopt;
    return m_transform.map(layout->bounds().center());
}

// Waits a turn so that the layout after the expand or collapse is in place before the node is
// looked up again. A node that stood at x 400 before and stands at 430 now needs the map moved 30
// pixels left to stay put under the eye.
void MindMapWidget::compensateViewDrift(const QString &nodeId, QPointF previousScreenPosition)
{
    schedulePostFrame([this, nodeId, previousScreenPosition] {
        if (!m_controller) return;
        const auto now = nodeScreenPosition(nodeId);
        if (!now) return;
        m_controller->compensateViewDrift(previousScreenPosition, *now);
        m_transform = m_controller->zoomPanManager().transform();
        rebuild();
    });
}

// --- controller changes -------------------------------------------------------------------

void MindMapWidget::onControllerChanged()
{
    if (m_disposed || !m_controller) return;
    const std::optional<MindMapEvent> &event = m_controller->lastEvent();
    // Not every notification carries a new event, so the serial decides: after serial 7 was
    // handled, an event is fresh only when the serial differs from 7. The controller is compared
    // too, since two controllers can have reached the same count.
    const bool fresh = event && !(m_lastHandledController == m_controller
                                  && m_lastHandledSerial == m_controller->lastEventSerial());
    const bool editFinished = fresh && event->kind == MindMapEvent::Kind::finishEdit && m_editingNodeId
        && *m_editingNodeId == event->nodeId;
    // The edit was asked for elsewhere, so the field is opened after this change has been laid
    // out. The id is checked again then, because the edit may have begun in the meantime, and
    // false keeps beginEdit from announcing it a second time.
    if (fresh && event->kind == MindMapEvent::Kind::beginEdit && m_editingNodeId != event->nodeId) {
        const QString id = event->nodeId;
        schedulePostFrame([this, id] {
            if (m_editingNodeId != id) beginEdit(id, false);
        });
    }
    // The arrow can vanish under its open label field, by an undo for instance. The id is reset
    // before clearFocus, because losing the focus runs onArrowEditFocusLost, which must not find
    // an edit still open.
    if (m_arrowEditId && !m_controller->getArrow(*m_arrowEditId)) {
        m_arrowEditId.reset();
        m_arrowField->clearFocus();
        m_arrowField->hide();
    }
    if (m_summaryEditId && !m_controller->getSummary(*m_summaryEditId)) {
        m_summaryEditId.reset();
        m_summaryField->clearFocus();
        m_summaryField->hide();
    }
    // The view may be what changed, so the transform is read before the layout check and the
    // hand-over to the gestures.
    m_transform = m_controller->zoomPanManager().transform();
    if (editFinished) {
        m_editingNodeId.reset();
        m_preEditTopic.clear();
        m_editingDepth = 0;
        m_topicField->clearFocus();
        m_topicField->hide();
    }
    if (editFinished || isLayoutStructureDirty()) {
        calculateLayout();
        syncImages();
    } else {
        handToGestures();
    }
    if (editFinished) giveFocusBackAfterFrame();
    if (m_editingNodeId) scheduleEditingCaretVisibility();
    rebuild();
    // The serial is marked as handled before the host is called. A host that changes the map
    // inside onEvent comes back into this method, and the same event must not be delivered twice.
    if (fresh) {
        m_lastHandledController = m_controller;
        m_lastHandledSerial = m_controller->lastEventSerial();
        // A copy, because `event` refers into the controller and would change under the host if
        // its handler made the controller emit again.
        const MindMapEvent delivered = *event;
        if (m_parameters.onEvent) m_parameters.onEvent(delivered);
    }
}

// --- painting ---------------------------------------------------------------------------

MindMapPainter MindMapWidget::makePainter() const
{
    // Collects one frame's state from the controller, the layout, the drag and the topic field.
    // Without a controller the painter is returned with its defaults.
    MindMapPainter painter;
    if (!m_controller) return painter;
    painter.data = m_controller->data();
    painter.nodeImages = m_images.published();
    painter.nodeLayouts = m_layouts;
    painter.strings = &m_controller->strings();
    painter.transform = m_transform;
    const QStringList selected = m_controller->getSelectedNodeIds();
    painter.selectedNodeIds = std::make_shared<const QSet<QString>>(QSet<QString>(selected.begin(), selected.end()));
    painter.selectedArrowId = m_controller->selectedArrowId();
    painter.selectedSummaryId = m_controller->selectedSummaryId();
    painter.arrowSourceNodeId = m_controller->arrowSourceNodeId();
    painter.isFocusMode = m_controller->isFocusMode();
    painter.focusedNodeId = m_controller->focusedNodeId();
    painter.hoveredExpandNodeId = m_hoveredExpandNodeId;
    painter.nodeOpacities = m_nodeOpacities;
    painter.branchCache = m_branchCache;
    painter.selectionRect = m_selectionRect;
    painter.draggedNodeId = m_dragManager.draggedNodeId();
    painter.dragPosition = m_dragManager.dragPosition();
    painter.dropTargetNodeId = m_dragManager.dropTargetNodeId();
    painter.dropInsertType = m_dragManager.dropInsertType();
    painter.editingNodeId = m_editingNodeId;
    if (m_editingNodeId) {
        const TextEditValue value = m_topicField->value();
        // A selection made backwards has its base after its extent; base 7 and extent 3 become the
        // range 3 to 7.
        painter.editingSelection = TextRange{std::min(value.selectionBase, value.selectionExtent),
                                             std::max(value.selectionBase, value.selectionExtent)};
        painter.editingComposingRange = value.composing;
        painter.editingSelectionColor = argbColor(painter.data.theme.variables().accentColor, 0.32);
    }
    // The painter is built in a const method, yet these callbacks change the widget, hence the
    // cast. They capture this widget, so they must not be called after it is gone.
    painter.onSemanticsTapNode = [this](const QString &id) { const_cast<MindMapWidget *>(this)->selectNodeFromSemantics(id); };
    painter.onSemanticsLongPressNode = [this](const QString &id) {
        const_cast<MindMapWidget *>(this)->editNodeFromSemantics(id);
    };
    return painter;
}

void MindMapWidget::paintEvent(QPaintEvent *)
{
    guarded("paint", [this] {
        QPainter painter(this);
        if (!m_controller) return;
        painter.fillRect(rect(), argbColor(m_controller->data().theme.variables().bgColor));
        if (!m_initialViewReady) return; // invisible until the first fit
        painter.setClipRect(rect());
        makePainter().paint(painter, QSizeF(size()));
        if (!m_editingNodeId) return;
        const TextEditValue value = m_topicField->value();
        // A caret is drawn only when nothing is selected; a selected range is passed to the
        // painter as a highlight instead. It is filled last so that it lies on top of the node.
        if (value.selectionBase != value.selectionExtent) return;
        if (const auto caret = editingCaretScreenRect()) painter.fillRect(*caret, editingCaretColor());
    });
}

// Looks for the background the caret will stand on: the node's own colour first, then the theme's
// colour for the root at depth 0 or a main branch at depth 1. Deeper nodes without a colour of
// their own count as having none.
QColor MindMapWidget::editingCaretColor() const
{
    if (!m_editingNodeId || !m_controller) return QColor(kCaretDarkGrey);
    const NodePtr node = findInTree(m_controller->data().nodeData, *m_editingNodeId);
    const ThemeVariables &v = m_controller->data().theme.variables();
    std::optional<QColor> background;
    if (node && node->style && node->style->background) background = argbColor(*node->style->background);
    else if (m_editingDepth == 0) background = argbColor(v.rootBgColor);
    else if (m_editingDepth == 1) background = argbColor(v.mainBgColor);
    // Light, missing or fully transparent backgrounds get the dark caret and dark ones the white
    // caret. White has luminance 1 and gives dark grey; a middle grey of 128 per channel has about
    // 0.22 and gives white.
    if (!background || background->alpha() == 0 || luminance(*background) > 0.5) return QColor(kCaretDarkGrey);
    return QColor(Qt::white);
}

// --- input ------------------------------------------------------------------------------

void MindMapWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scheduleViewportSizeSync();
}

void MindMapWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A sync that ran while the widget was hidden did nothing, so showing it has to schedule one
    // again.
    scheduleViewportSizeSync();
}

bool MindMapWidget::event(QEvent *event)
{
    bool handled = false;
    // `done` keeps the event from the base class, while `handled` is the answer given to Qt. If
    // the work throws, the answer is whatever had been set by then.
    bool done = false;
    guarded("canvas event", [&] {
        // Swallowed events are accepted as well, since Qt passes an ignored input event on to the
        // parent widget.
        if (m_inputLocked && isInputEvent(event->type())) {
            event->accept();
            handled = done = true;
            return;
        }
        switch (event->type()) {
        case QEvent::KeyPress: {
            // Tab is the canvas's own key, taken before the focus chain sees it.
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                keyPressEvent(key);
                handled = done = true;
            }
            break;
        }
        case QEvent::ShortcutOverride: {
            // The page's shortcuts do not take the canvas's keys while it has the focus.
            auto *key = static_cast<QKeyEvent *>(event);
            const int k = key->key();
            const bool command = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
            const bool own = k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Return || k == Qt::Key_Enter
                || MindMapShortcuts::isDeleteKey(k) || k == Qt::Key_F1 || k == Qt::Key_F2 || k == Qt::Key_Escape
                || (command
                    && (k == Qt::Key_C || k == Qt::Key_V || k == Qt::Key_Z || k == Qt::Key_Y
                        || MindMapShortcuts::isZoomInKey(k) || MindMapShortcuts::isZoomOutKey(k)));
            // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press instead
            // of triggering a shortcut. While an editor is open the canvas does not claim these
            // keys.
            if (own && !isAnyEditActive()) {
                event->accept();
                handled = done = true;
            }
            break;
        }
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            // Answering true also keeps Qt from sending the same touch again as mouse events.
            handled = handleTouch(static_cast<QTouchEvent *>(event));
            done = true;
            break;
        case QEvent::NativeGesture:
            handled = handleNativeGesture(static_cast<QNativeGestureEvent *>(event));
            done = true;
            break;
        default:
            break;
        }
        if (!done) handled = QWidget::event(event);
    });
    return handled;
}

// Starts the path shared by the left mouse button and touch. Nothing reaches the gesture handler
// yet: primaryMove turns the press into a gesture once it travels far enough, and primaryUp treats
// it as a tap if it did not.
void MindMapWidget::primaryDown(QPointF position)
{
    m_primaryDown = true;
    m_gestureStarted = false;
    m_pressPosition = position;
    m_lastFocal = position;
    m_pointerCount = 1;
}

void MindMapWidget::primaryMove(QPointF position, int pointerCount, double scale)
{
    if (!m_primaryDown || !m_gestures) return;
    const bool editing = isAnyEditActive();
    if (!m_gestureStarted) {
        const QPointF moved = position - m_pressPosition;
        // The distance is the sum of both axes: with a drag distance of 10, a move of 6 and 3 is
        // still a tap, while 6 and 4 starts the gesture. A second finger starts it at once.
        if (pointerCount < 2 && moved.manhattanLength() < QApplication::startDragDistance()) return;
        m_gestureStarted = true;
        // The gesture starts at the press, not at the present position, so it takes hold of what
        // was under the pointer when it went down.
        m_gestures->handleScaleStart(m_pressPosition, pointerCount, editing, m_secondaryPanning, m_spaceHeld);
        // The first update then carries the whole way from the press, and the distance used up by
        // the threshold is not lost.
        m_lastFocal = m_pressPosition;
    }
    // With an editor open the gesture counts as started, so its release is no tap, but it moves
    // nothing.
    if (editing) return;
    m_gestures->handleScaleUpdate(position, position - m_lastFocal, pointerCount, scale, m_secondaryPanning,
                                  m_spaceHeld);
    m_lastFocal = position;
}

void MindMapWidget::primaryUp(QPointF position, bool multiSelect)
{
    // A release without a press known here is ignored, as happens after a lock or a press made
    // before the first fit.
    if (!m_primaryDown) return;
    m_primaryDown = false;
    if (!m_gestures) return;
    if (m_gestureStarted) m_gestures->handleScaleEnd();
    else m_gestures->handleTapUp(position, multiSelect, isAnyEditActive());
    m_gestureStarted = false;
    m_pointerCount = 0;
}

void MindMapWidget::mousePressEvent(QMouseEvent *event)
{
    guarded("pointer down", [&] {
        if (!m_initialViewReady || !m_controller) return;
        m_controller->cancelViewAnimation();
        // A press beside an open editor ends that edit.
        if (m_editingNodeId) finishEdit();
        if (m_arrowEditId) finishArrowEdit();
        if (m_summaryEditId) finishSummaryEdit();
        if (!isAnyEditActive()) setFocus(Qt::MouseFocusReason);
        if (event->buttons() & Qt::RightButton) {
            clearCanvasHoverFeedback();
            m_secondaryPanning = true;
            // A right press can become a pan or a request for the menu. This flag is set once the
            // pointer has travelled the drag distance, and the release reads it to decide.
            m_secondaryMoved = false;
            m_secondaryLast = m_secondaryPress = event->position();
            m_controller->zoomPanManager().handlePanStart();
        }
        if (event->button() == Qt::LeftButton) primaryDown(event->position());
    });
    // Accepted even when the press was ignored above, so that it does not reach the parent widget.
    event->accept();
}

void MindMapWidget::mouseMoveEvent(QMouseEvent *event)
{
    guarded("pointer move", [&] {
        if (!m_initialViewReady || !m_controller) return;
        if (m_secondaryPanning) {
            m_controller->zoomPanManager().handlePanUpdate(event->position() - m_secondaryLast);
            m_secondaryLast = event->position();
            // Measured from the press and never taken back, so a pan that returns to its starting
            // point still opens no menu. The view follows from the first pixel all the same.
            if ((event->position() - m_secondaryPress).manhattanLength() >= QApplication::startDragDistance())
                m_secondaryMoved = true;
        }
        if (event->buttons() & Qt::LeftButton) primaryMove(event->position(), 1, 1.0);
        if (event->buttons() == Qt::NoButton && !m_secondaryPanning && !m_dragManager.isDragging() && !m_selectionRect)
            updateHover(event->position());
    });
    event->accept();
}

void MindMapWidget::mouseReleaseEvent(QMouseEvent *event)
{
    guarded("pointer up", [&] {
        if (!m_controller) return;
        // The pan is closed first in either case, because even a plain right click has started
        // one.
        if (event->button() == Qt::RightButton && m_secondaryPanning) {
            m_secondaryPanning = false;
            m_controller->zoomPanManager().handlePanEnd();
            if (!m_secondaryMoved && m_gestures) m_gestures->handleSecondaryTapUp(event->position(), isAnyEditActive());
        }
        if (event->button() == Qt::LeftButton) {
            // Either source is enough: the key state tracked by this canvas or the modifiers
            // reported with the event.
            const bool multi = m_multiSelectHeld || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
            primaryUp(event->position(), multi);
        }
    });
    event->accept();
}

void MindMapWidget::wheelEvent(QWheelEvent *event)
{
    guarded("scroll", [&] {
        if (!m_controller || !m_viewportSize) return;
        m_controller->setViewportSize(QSizeF(size()));
        m_controller->cancelViewAnimation();
        ZoomPanManager &zoomPan = m_controller->zoomPanManager();
        // Scroll amounts in pixels, one wheel notch as 100.
        const QPointF delta = !event->pixelDelta().isNull() ? QPointF(-event->pixelDelta())
                                                            : QPointF(-event->angleDelta()) / 120.0 * 100.0;
        // With the modifier held the wheel zooms around the pointer, and a purely sideways scroll
        // counts too. Otherwise it pans: one notch towards the user is -120 in Qt's units, becomes
        // +100 here and moves the map up by 100 pixels.
        if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            zoomPan.handleMouseWheel(delta.y() != 0 ? delta.y() : delta.x(), event->position());
        else
            zoomPan.handlePanUpdate(-delta);
    });
    event->accept();
}

bool MindMapWidget::handleTouch(QTouchEvent *event)
{
    // Answers true even before the canvas is ready, so an early touch does not come back as a
    // mouse press.
    if (!m_initialViewReady || !m_controller) return true;
    const auto &points = event->points();
    // The gesture follows the mean of the fingers still down: fingers at (100, 100) and (300, 200)
    // give (200, 150). A lifted finger is left out.
    QPointF centroid;
    int active = 0;
    for (const QEventPoint &point : points) {
        if (point.state() == QEventPoint::Released) continue;
        centroid += point.position();
        ++active;
    }
    if (active > 0) centroid /= active;
    switch (event->type()) {
    case QEvent::TouchBegin: {
        m_controller->cancelViewAnimation();
        if (!isAnyEditActive()) setFocus(Qt::MouseFocusReason);
        primaryDown(centroid);
        // A finger held still is a long press (touch only; a mouse has its secondary button).
        m_longPressed = false;
        // A running timer is not stopped but made stale by its number. A new touch, the end, a
        // cancel or a lock raises the counter, and the timer then finds another value and does
        // nothing.
        const quint64 generation = ++m_longPressGeneration;
        QTimer::singleShot(QGuiApplication::styleHints()->mousePressAndHoldInterval(), this, [this, generation] {
            guarded("long press", [&] {
                // A finger that was lifted, or that moved far enough to start a gesture, is no
                // longer a long press.
                if (generation != m_longPressGeneration || !m_primaryDown || m_gestureStarted || !m_gestures) return;
                m_longPressed = true;
                m_gestures->handleLongPress(m_pressPosition, isAnyEditActive());
            });
        });
        break;
    }
    case QEvent::TouchUpdate: {
        if (!m_primaryDown) break;
        double scale = 1;
        if (active >= 2) {
            const double distance = QLineF(points[0].position(), points[1].position()).length();
            // The first update with two fingers fixes the reference distance, so the scale begins
            // at 1; fingers first 100 and then 150 apart give 1.5. The reference is dropped when
            // the touch ends.
            if (m_pinchStartDistance <= 0) m_pinchStartDistance = distance;
            scale = m_pinchStartDistance > 0 ? distance / m_pinchStartDistance : 1;
            // Until the gesture has started, the press position follows the fingers, so that a
            // pinch begins at their midpoint and not where the first finger landed.
            if (!m_gestureStarted) m_pressPosition = centroid;
        }
        m_pointerCount = std::max(m_pointerCount, active);
        primaryMove(centroid, active, scale);
        break;
    }
    case QEvent::TouchEnd:
        m_pinchStartDistance = 0;
        ++m_longPressGeneration;
        if (m_longPressed) {
            // The long press was the gesture: no tap follows it.
            m_primaryDown = m_gestureStarted = m_longPressed = false;
            break;
        }
        // With the last finger up there is no centroid to use, so the tap is placed where the
        // touch was last known to be.
        primaryUp(m_lastFocal, m_multiSelectHeld);
        break;
    case QEvent::TouchCancel:
        m_pinchStartDistance = 0;
        ++m_longPressGeneration;
        // A cancelled touch ends a gesture that had started, but one that had not is dropped
        // without counting as a tap.
        if (m_gestureStarted && m_gestures) m_gestures->handleScaleEnd();
        m_primaryDown = m_gestureStarted = false;
        break;
    default:
        break;
    }
    event->accept();
    return true;
}

bool MindMapWidget::handleNativeGesture(QNativeGestureEvent *event)
{
    if (!m_initialViewReady || !m_controller || isAnyEditActive()) return true;
    ZoomPanManager &zoomPan = m_controller->zoomPanManager();
    switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
        m_controller->cancelViewAnimation();
        m_nativeScale = 1;
        zoomPan.handleScaleStart(event->position());
        break;
    case Qt::ZoomNativeGesture:
        // Each event brings only its own step, while the zoom wants the total since the beginning:
        // two steps of 0.1 make 1.1 and then 1.21.
        m_nativeScale *= 1 + event->value();
        zoomPan.handleScaleUpdate(event->position(), m_nativeScale);
        break;
    case Qt::EndNativeGesture:
        zoomPan.handleScaleEnd();
        break;
    default:
        break;
    }
    event->accept();
    return true;
}

// Anything but a key press counts as a release. The marks matter later: Control and Meta for
// multiple selection at a tap, Space as an argument to the gesture handler.
void MindMapWidget::trackModifierKey(const QKeyEvent &event)
{
    const bool down = event.type() == QEvent::KeyPress;
    if (event.key() == Qt::Key_Control || event.key() == Qt::Key_Meta) m_multiSelectHeld = down;
    if (event.key() == Qt::Key_Space) m_spaceHeld = down;
}

void MindMapWidget::keyPressEvent(QKeyEvent *event)
{
    guarded("key", [&] {
        if (isAnyEditActive() || !m_keyboard) return;
        // Tracked before the key is offered to the keyboard handler, so a held modifier is noted
        // even when the handler has no use for it.
        trackModifierKey(*event);
        if (m_keyboard->handleKeyEvent(*event)) event->accept();
        else event->ignore();
    });
}

void MindMapWidget::keyReleaseEvent(QKeyEvent *event)
{
    // A held key sends repeated releases on some platforms, and taking one for real would clear
    // the mark while the key is still down.
    if (event->isAutoRepeat()) return;
    trackModifierKey(*event);
}

void MindMapWidget::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    clearCanvasHoverFeedback();
}

void MindMapWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // A key released while another widget has the focus must not leave a mark behind.
    if (m_multiSelectHeld || m_spaceHeld) {
        m_multiSelectHeld = false;
        m_spaceHeld = false;
        update();
    }
}

bool MindMapWidget::eventFilter(QObject *watched, QEvent *event)
{
    bool consumed = false;
    guarded("label field", [&] {
        const bool arrow = watched == m_arrowField;
        const bool summary = watched == m_summaryField;
        const bool topic = watched == m_topicField || watched == m_topicField->viewport();
        // The lock comes before the label field rules, so even Escape does not end an edit while
        // input is locked.
        if (m_inputLocked && (arrow || summary || topic) && isInputEvent(event->type())) {
            event->accept();
            consumed = true;
            return;
        }
        if (!arrow && !summary) return;
        // Accepting it keeps the page's shortcuts from taking keys that are meant as text in the
        // label.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            consumed = true;
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Escape) {
                arrow ? cancelArrowEdit() : cancelSummaryEdit();
                consumed = true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            // Switching to another window or opening a popup, such as the field's own menu, takes
            // the focus only for a while and must not end the edit.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                arrow ? onArrowEditFocusLost() : onSummaryEditFocusLost();
        }
    });
    return consumed || QWidget::eventFilter(watched, event);
}

// --- node menu ----------------------------------------------------------------------------

void MindMapWidget::dismissContextMenu()
{
    m_menuNodeId.reset();
    m_menuPosition.reset();
    if (m_menu) {
        m_menu->hide();
        // The call can come from a press inside the menu or its layer, so they are hidden now and
        // deleted once that event is over. The pointers are cleared at once, which makes a second
        // call harmless.
        m_menu->deleteLater();
        m_menu = nullptr;
    }
    if (m_menuLayer) {
        m_menuLayer->hide();
        m_menuLayer->deleteLater();
        m_menuLayer = nullptr;
    }
}

namespace {

// Catches a press anywhere on the canvas outside the open menu and closes the menu.
class MenuDismissLayer : public QWidget {
public:
    // The layer takes the canvas's size at the moment the menu opens and does not follow later
    // resizes.
    MenuDismissLayer(QWidget *canvas, std::function<void()> dismiss) : QWidget(canvas), m_dismiss(std::move(dismiss))
    {
        setGeometry(canvas->rect());
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        // Called through a copy, so the function stays alive for the whole call even if closing
        // the menu does away with this layer.
        const auto dismiss = m_dismiss;
        if (dismiss) dismiss();
    }

private:
    std::function<void()> m_dismiss;
};

} // namespace

void MindMapWidget::showInputDialog(const QString &title, const QString &label, const QString &initial,
                                    std::function<void(const QString &)> onResult)
{
    // An open dialog is ended as cancelled before the new one is made. Its callback clears
    // m_dialog, which in the other order would wipe the pointer to the new dialog.
    if (m_dialog) m_dialog->finish(std::nullopt);
    m_dialog = new MindMapInputDialog(
        m_controller->strings(), m_controller->data().theme.variables(), title, label, initial,
        [this, onResult = std::move(onResult)](std::optional<QString> result) {
            // Cleared before the result is used, so that onResult may open another dialog. A
            // cancelled dialog brings no result, and onResult is not called.
            m_dialog = nullptr;
            if (result) guarded("node dialog", [&] { onResult(*result); });
            if (!isAnyEditActive()) setFocus(Qt::OtherFocusReason);
        },
        this);
}

void MindMapWidget::showContextMenu(const QString &nodeId, QPointF position)
{
    if (!m_parameters.config.enableContextMenu || !m_controller) return;
    const NodePtr node = findInTree(m_controller->data().nodeData, nodeId);
    if (!node) return;
    // Comes after the checks, so a request for an unknown node leaves a menu that is already open
    // alone.
    dismissContextMenu();
    m_menuNodeId = nodeId;
    m_menuPosition = position;
    MindMapController *c = m_controller;
    const MindMapStrings &strings = c->strings();
    ContextMenuNodeFacts facts;
    // The root is recognised by being the same object as the document's root, not by its id.
    facts.isRoot = node == c->data().nodeData;
    facts.hasChildren = !node->children.empty();
    facts.isExpanded = node->expanded;
    facts.hasImages = !node->effectiveImages().empty();
    facts.hasLink = node->hyperLink && !node->hyperLink->trimmed().isEmpty();
    ContextMenuActions actions;
    actions.addChild = [c, nodeId] { c->addChildNode(nodeId); };
    actions.addSibling = [c, nodeId] { c->addSiblingNode(nodeId); };
    actions.addParent = [c, nodeId] { c->addParentNode(nodeId); };
    actions.deleteNode = [c, nodeId] {
        try {
            c->removeNode(nodeId);
        } catch (const std::exception &error) {
            engineLog(QStringLiteral("Failed to delete node: %1").arg(QString::fromUtf8(error.what())));
        }
    };
    actions.edit = [this, nodeId] { beginEdit(nodeId); };
    actions.insertImage = [this] {
        try {
            // This application's picker offers no local images, so nothing changes.
            const QStringList picked = m_parameters.imagePicker ? m_parameters.imagePicker->pickImages() : QStringList();
            Q_UNUSED(picked);
        } catch (const std::exception &error) {
            engineLog(QStringLiteral("Failed to pick image: %1").arg(QString::fromUtf8(error.what())));
        }
    };
    actions.removeImage = [c, nodeId] { c->setNodeImage(nodeId); };
    // The present link is captured when the menu is built, so the dialog starts with the text the
    // node had at that time.
    actions.setLink = [this, c, nodeId, link = node->hyperLink.value_or(QString())] {
        showInputDialog(c->strings().setHyperlinkTitle, c->strings().hyperlinkLabel, link,
                        [c, nodeId](const QString &text) { c->setNodeHyperLink(nodeId, text.trimmed()); });
    };
    actions.removeLink = [c, nodeId] { c->setNodeHyperLink(nodeId, std::nullopt); };
    actions.addTag = [this, c, nodeId] {
        showInputDialog(c->strings().addTagTitle, c->strings().tagLabel, {}, [c, nodeId](const QString &text) {
            if (!text.trimmed().isEmpty()) c->addNodeTag(nodeId, TagData{text.trimmed(), {}, {}, {}});
        });
    };
    actions.addIcon = [this, c, nodeId] {
        showInputDialog(c->strings().addIconTitle, c->strings().iconLabel, {}, [c, nodeId](const QString &text) {
            if (!text.trimmed().isEmpty()) c->addNodeIcon(nodeId, text.trimmed());
        });
    };
    actions.createArrow = [c, nodeId] {
        // The mode has to be on before a source is given; with this node as the source, only the
        // target is left to choose.
        c->startArrowCreationMode();
        c->selectArrowSourceNode(nodeId);
    };
    actions.createSummary = [c, nodeId] {
        // As with arrows, the mode is entered first, and this node becomes the first one chosen
        // for the summary.
        c->startSummaryCreationMode();
        c->toggleSummaryNodeSelection(nodeId);
    };
    actions.toggleExpanded = [c, nodeId] { c->toggleNodeExpanded(nodeId); };
    actions.focus = [c, nodeId] { c->focusNode(nodeId); };
    // Every action runs guarded: a refusal of the controller is logged, never thrown on.
    std::vector<ContextMenuItem> items = DefaultContextMenuItems::build(strings, facts, actions);
    for (ContextMenuItem &item : items) {
        // The original action is copied out before the member is replaced; a wrapper that read
        // item.onTap would end up calling itself.
        auto tap = item.onTap;
        item.onTap = [tap] { guarded("node menu", tap); };
    }
    // Shown before the menu so that it lies beneath it: presses on the menu reach the menu, and
    // those beside it reach the layer.
    m_menuLayer = new MenuDismissLayer(this, [this] { dismissContextMenu(); });
    m_menuLayer->show();
    m_menu = new ContextMenuPopup(std::move(items), m_controller->data().theme.variables(),
                                  [this] { dismissContextMenu(); }, this);
    // The height is asked of the menu's own items, because the local list was moved into the menu.
    m_menu->move(ContextMenuPopup::placement(position, QSizeF(size()), ContextMenuPopup::menuHeight(m_menu->items()))
                     .toPoint());
    m_menu->show();
    m_menu->raise();
}

// --- hover ------------------------------------------------------------------------------

void MindMapWidget::updateHover(QPointF position)
{
    if (!m_controller) return;
    // Layouts are in map space, so the pointer is brought there once instead of mapping each node
    // to the screen.
    const QPointF point = m_transform.inverted().map(position);
    const MindMapData &data = m_controller->data();
    const MindMapTheme &theme = data.theme;
    const NodePtr root = renderRoot();
    const NodeLayout *rootLayout = root ? m_layouts->find(root->id) : nullptr;
    // A node's side is judged by its centre against the root's. Without a layout for the root the
    // side is unknown and is passed on as such.
    const auto leftSide = [&](const NodeLayout &layout) -> std::optional<bool> {
        if (!rootLayout) return std::nullopt;
        return layout.bounds().center().x() < rootLayout->bounds().center().x();
    };

    std::optional<QString> hovered;
    // Depth first, parent before children, ending at the first hit. A node with no children or no
    // layout ends its branch of the search.
    const std::function<bool(const NodePtr &, int)> walk = [&](const NodePtr &node, int depth) {
        const NodeLayout *layout = m_layouts->find(node->id);
        if (node->children.empty() || !layout) return false;
        if (const auto indicator =
                NodeRenderer::getExpandIndicatorBounds(*node, *layout, theme, depth, leftSide(*layout))) {
            // Node and indicator are joined into one area, so the indicator does not vanish while
            // the pointer crosses the gap between them. A node from 0 to 100 with its indicator
            // from 110 to 126 reacts from -8 to 134 across.
            const QRectF zone = layout->bounds().united(*indicator).adjusted(-kCanvasHoverReach, -kCanvasHoverReach,
                                                                            kCanvasHoverReach, kCanvasHoverReach);
            if (zone.contains(point)) {
                hovered = node->id;
                return true;
            }
        }
        for (const NodePtr &child : node->children)
            if (walk(child, depth + 1)) return true;
        return false;
    };
    // The walk starts where the map is drawn from (the focused node in focus mode), with
    // the depths the painter uses, so hovering shows indicators in focus mode too.
    if (root) walk(root, 0);
    bool changed = false;
    if (hovered != m_hoveredExpandNodeId) {
        m_hoveredExpandNodeId = hovered;
        changed = true;
    }

    // The cursor: the click cursor over what a tap acts on, tested in the tap's order.
    Qt::CursorShape cursor = Qt::ArrowCursor;
    if (m_layouts->size() > 0 && !isAnyEditActive() && m_gestures) {
        // These tests take the position on screen, not `point`, because the gesture handler
        // applies its own copy of the transform.
        const GestureHandler &g = *m_gestures;
        if (g.hitTestBindingBadge(position) || g.hitTestHyperlinkIndicator(position) || g.hitTestExpandIndicator(position)
            || g.hitTestSummary(position) || g.hitTestArrowControlPoint(position) || g.hitTestArrow(position)
            || g.hitTestNode(position))
            cursor = Qt::PointingHandCursor;
    }
    if (cursor != m_cursor) {
        m_cursor = cursor;
        setCursor(cursor);
        changed = true;
    }
    if (changed) update();
}

void MindMapWidget::clearCanvasHoverFeedback()
{
    // Returning early when nothing is shown saves a repaint each time the pointer leaves the
    // canvas.
    if (!m_hoveredExpandNodeId && m_cursor == Qt::ArrowCursor) return;
    m_hoveredExpandNodeId.reset();
    m_cursor = Qt::ArrowCursor;
    setCursor(m_cursor);
    update();
}

} // namespace mind_map
