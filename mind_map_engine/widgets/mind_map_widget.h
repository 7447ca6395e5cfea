#pragma once

// The interactive canvas of a mind map: shows the document of a `MindMapController`,
// lays it out when its structure changes, paints it, follows the controller's view, gives
// hover feedback and edits a node's topic, an arrow's label or a summary's label in place.
//
// The topic is painted by the canvas itself, live text, selection, composing underline and
// caret from its own text layout, so it stands exactly where the node draws it at any
// zoom. An invisible text field over the node holds the keyboard focus, the text, the
// selection and the input method's state, and tells the input method where the painted
// caret is. The canvas never creates or disposes a controller.

#include "mind_map_engine/interaction/drag_manager.h"
#include "mind_map_engine/interaction/gesture_handler.h"
#include "mind_map_engine/interaction/keyboard_handler.h"
#include "mind_map_engine/layout/layout_engine.h"
#include "mind_map_engine/rendering/mind_map_painter.h"
#include "mind_map_engine/rendering/node_images.h"
#include "mind_map_engine/widgets/context_menu.h"
#include "mind_map_engine/widgets/grapheme_input_formatter.h"
#include "mind_map_engine/widgets/mind_map_controller.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;

namespace mind_map {

class MindMapWidget;

// The invisible topic field. Compositions are kept in the text itself (with their range),
// as the canvas paints them; every change passes the topic's input limit.
class TopicEditField : public QPlainTextEdit {
public:
    explicit TopicEditField(MindMapWidget *canvas);

    TextEditValue value() const { return m_value; }
    // Replaces text, selection and composition without reporting a change.
    void setValue(const TextEditValue &value);
    bool wraps() const { return m_wraps; }
    void setWraps(bool wraps) { m_wraps = wraps; }
    // The caret rectangle is the one the canvas paints.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TextEditValue readDocument() const;
    void writeDocument(const TextEditValue &value);
    void documentChanged();
    void cursorMoved();

    MindMapWidget *m_canvas;
    TextEditValue m_value;
    std::optional<TextRange> m_composing;
    bool m_writing = false;
    bool m_wraps = false;
};

class MindMapWidget : public QWidget {
public:
    using EventHandler = std::function<void(const MindMapEvent &)>;

    struct Parameters {
        MindMapData data;
        MindMapConfig config;
        EventHandler onEvent;           // required
        MindMapController *controller = nullptr; // owned by the embedder
        QHash<QString, double> nodeOpacities;
        bool reducedMotion = false;     // the platform's disable-animations preference
        // Opens a link outside the application (web and mail addresses only reach it);
        // none uses the desktop's default handler.
        std::function<bool(const QUrl &)> openUrl;
        // Local images for "insert image"; none offers no images.
        std::shared_ptr<NodeImagePicker> imagePicker;
        // Fetches the nodes' network images (the application's image cache); none: they
        // show their placeholder.
        std::shared_ptr<NodeImageLoader> imageLoader;
    };

    explicit MindMapWidget(Parameters parameters, QWidget *parent = nullptr);
    ~MindMapWidget() override;

    // The embedder passes new parameters (another document, another controller).
    void setParameters(Parameters parameters);
    // The platform's reduced-motion preference changed.
    void setReducedMotion(bool reducedMotion);
    // While locked the canvas and its in-place editors take no input at all: no key, no
    // input method text, no pointer. An edit in progress stays open, unchanged, and a
    // drag in progress is dropped.
    void setInputLocked(bool locked);
    bool isInputLocked() const { return m_inputLocked; }
    // Runs the work waiting for the end of the current frame now.
    void flushFrame();

    // --- what the canvas shows -------------------------------------------------------
    MindMapController *controller() const { return m_controller; }
    bool initialViewReady() const { return m_initialViewReady; }
    std::optional<QSizeF> viewportSize() const { return m_viewportSize; }
    const LayoutResult &nodeLayouts() const { return *m_layouts; }
    int layoutPasses() const { return m_layoutPasses; }
    QTransform viewTransform() const { return m_transform; }
    std::optional<QString> hoveredExpandNodeId() const { return m_hoveredExpandNodeId; }
    Qt::CursorShape canvasCursor() const { return m_cursor; }
    MindMapPainter makePainter() const;
    GestureHandler *gestureHandler() const { return m_gestures.get(); }
    KeyboardHandler *keyboardHandler() const { return m_keyboard.get(); }
    DragManager &dragManager() { return m_dragManager; }
    std::optional<QRectF> selectionRect() const { return m_selectionRect; }
    bool multiSelectHeld() const { return m_multiSelectHeld; }
    bool spaceHeld() const { return m_spaceHeld; }
    bool secondaryPanning() const { return m_secondaryPanning; }

    // --- viewport ---------------------------------------------------------------------
    void scheduleViewportSizeSync();
    void syncViewportSizeFromLayout(QSizeF size);
    void applyPanConstraints();
    std::optional<QPointF> nodeScreenPosition(const QString &nodeId) const;

    // --- node menu (only when the configuration turns it on) -----------------------------
    void showContextMenu(const QString &nodeId, QPointF position);
    void dismissContextMenu();
    ContextMenuPopup *contextMenu() const { return m_menu; }
    std::optional<QString> contextMenuNodeId() const { return m_menuNodeId; }
    MindMapInputDialog *inputDialog() const { return m_dialog; }

    // --- hover ------------------------------------------------------------------------
    void updateHover(QPointF position);
    void clearCanvasHoverFeedback();

    // --- in-place editing -------------------------------------------------------------
    std::optional<QString> editingNodeId() const { return m_editingNodeId; }
    std::optional<QString> arrowEditId() const { return m_arrowEditId; }
    std::optional<QString> summaryEditId() const { return m_summaryEditId; }
    bool isAnyEditActive() const { return m_editingNodeId || m_arrowEditId || m_summaryEditId; }
    TopicEditField *topicField() const { return m_topicField; }
    QLineEdit *arrowField() const { return m_arrowField; }
    QLineEdit *summaryField() const { return m_summaryField; }

    void beginEdit(const QString &nodeId, bool emitEvent = true);
    void finishEdit();
    void cancelEdit();
    // A label is shown in the document as it is typed (so a host's saving sees it); a
    // cancel puts the label from before back.
    void beginArrowEdit(const QString &arrowId);
    void finishArrowEdit();
    void cancelArrowEdit();
    void beginSummaryEdit(const QString &summaryId);
    void finishSummaryEdit();
    void cancelSummaryEdit();
    void editNodeFromSemantics(const QString &nodeId);
    void selectNodeFromSemantics(const QString &nodeId);
    void handleTapEmptySpace();

    // The topic overlay's screen rectangle (the node's box on screen), or none.
    std::optional<QRectF> editOverlayRect() const;
    std::optional<QRectF> arrowOverlayRect() const;
    std::optional<QRectF> summaryOverlayRect() const;
    static bool shouldWrapEditText(const QFont &font, const QString &text, double width, double caretReserve = 0);

    // --- edit viewport ----------------------------------------------------------------
    std::optional<double> resolveEditingMaxNodeWidth() const;
    std::optional<QRectF> editingSafeViewport() const;
    std::optional<QRectF> editingCaretScreenRect() const;
    void prepareEditingViewport();
    void scheduleEditingCaretVisibility();
    void ensureEditingCaretVisible();
    // A position inside the topic field (its own coordinates) → a text position, as the
    // canvas lays the text out; the one-line field snaps to the start and the end.
    int topicPositionAt(QPointF fieldPoint) const;
    QColor editingCaretColor() const;

    // Runs `work`; an engine failure inside an event handler is logged, never thrown on.
    static void guarded(const char *where, const std::function<void()> &work);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TopicEditField;

    void attachController();
    void detachController();
    void onControllerChanged();
    void calculateLayout();
    bool isLayoutStructureDirty() const;
    void handToGestures();
    void syncImages();
    void schedulePostFrame(std::function<void()> work);
    void rebuild();
    void placeEditors();
    void onTopicValueChanged(const TextEditValue &value);
    void onEditFocusLost();
    void onArrowEditFocusLost();
    void onSummaryEditFocusLost();
    void giveFocusBackAfterFrame();
    void runEditingCaretPass();
    std::optional<std::pair<NodePtr, int>> renderRootContext() const;
    NodePtr renderRoot() const;
    static int findNodeDepth(const NodePtr &root, const QString &id, int depth = 0);
    std::optional<TopicTextFrame> editingTextFrame() const;
    void compensateViewDrift(const QString &nodeId, QPointF previousScreenPosition);
    void buildHandlers();
    void primaryDown(QPointF position);
    void primaryMove(QPointF position, int pointerCount, double scale);
    void primaryUp(QPointF position, bool multiSelect);
    bool handleTouch(QTouchEvent *event);
    bool handleNativeGesture(QNativeGestureEvent *event);
    void trackModifierKey(const QKeyEvent &event);
    void showInputDialog(const QString &title, const QString &label, const QString &initial,
                         std::function<void(const QString &)> onResult);
    static bool isInputEvent(QEvent::Type type);
    void showLabelInTree(QLineEdit *field);
    void endArrowEdit();
    void endSummaryEdit();

    Parameters m_parameters;
    MindMapController *m_controller = nullptr;
    int m_controllerListener = 0;
    LayoutEngine m_layoutEngine;
    std::shared_ptr<const LayoutResult> m_layouts;
    bool m_hasLayout = false;
    int m_layoutPasses = 0;
    QTransform m_transform;
    std::shared_ptr<const QHash<QString, double>> m_nodeOpacities;

    // The layout inputs of the last pass.
    NodePtr m_layoutRoot;
    MindMapTheme m_layoutTheme;
    LayoutDirection m_layoutDirection = LayoutDirection::right;
    bool m_layoutFocusMode = false;
    std::optional<QString> m_layoutFocusedId;
    std::optional<QString> m_layoutEditingId;
    std::optional<double> m_layoutEditingWidth;

    std::optional<QSizeF> m_viewportSize;
    bool m_initialViewReady = false;
    bool m_viewportSyncScheduled = false;
    std::vector<std::function<void()>> m_postFrame;
    bool m_frameTimerPending = false;
    bool m_disposed = false;
    bool m_inputLocked = false;

    // The last event passed on: the controller and the serial of its emission.
    const MindMapController *m_lastHandledController = nullptr;
    quint64 m_lastHandledSerial = 0;

    NodeImageState m_images;
    // Branch outlines kept from frame to frame while the map, its layout, theme and zoom stay.
    std::shared_ptr<BranchGeometryCache> m_branchCache = std::make_shared<BranchGeometryCache>();
    std::optional<QString> m_hoveredExpandNodeId;
    Qt::CursorShape m_cursor = Qt::ArrowCursor;

    // In-place editors.
    TopicEditField *m_topicField = nullptr;
    QLineEdit *m_arrowField = nullptr;
    QLineEdit *m_summaryField = nullptr;
    std::optional<QString> m_editingNodeId;
    QString m_preEditTopic;
    int m_editingDepth = 0;
    std::optional<QString> m_arrowEditId;
    QString m_arrowPreEditLabel;
    std::optional<QString> m_arrowOriginalLabel;
    std::optional<QString> m_summaryEditId;
    QString m_summaryPreEditLabel;
    std::optional<QString> m_summaryOriginalLabel;
    bool m_caretPassPending = false;

    // Pointer input.
    DragManager m_dragManager;
    int m_dragListener = 0;
    std::unique_ptr<GestureHandler> m_gestures;
    std::unique_ptr<KeyboardHandler> m_keyboard;
    std::optional<QRectF> m_selectionRect;
    bool m_multiSelectHeld = false;
    bool m_spaceHeld = false;
    bool m_secondaryPanning = false;
    bool m_secondaryMoved = false;
    QPointF m_secondaryLast;
    QPointF m_secondaryPress;
    bool m_primaryDown = false;
    bool m_gestureStarted = false;
    QPointF m_pressPosition;
    QPointF m_lastFocal;
    int m_pointerCount = 0;
    double m_pinchStartDistance = 0;
    double m_nativeScale = 1;
    quint64 m_longPressGeneration = 0;
    bool m_longPressed = false;

    // Node menu.
    ContextMenuPopup *m_menu = nullptr;
    QWidget *m_menuLayer = nullptr;
    std::optional<QString> m_menuNodeId;
    std::optional<QPointF> m_menuPosition;
    MindMapInputDialog *m_dialog = nullptr;
};

} // namespace mind_map
