#pragma once

// What pointer input on the canvas means: the hit tests (node, arrow, control point of the
// selected arrow, summary, expand indicator, link mark, binding badge; small marks are at
// least 24 × 24 on screen), taps with double taps recognised from consecutive tap-ups per
// kind of target, and the one-gesture modes of a drag: move a control point, pan, draw a
// selection rectangle, drag a node, or pinch with two pointers.

#include "mind_map_engine/interaction/drag_manager.h"
#include "mind_map_engine/widgets/mind_map_controller.h"

#include <QTransform>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace mind_map {

struct GestureCallbacks {
    std::function<void(const QString &nodeId, bool emitEvent)> beginEdit;
    std::function<void(const QString &summaryId)> beginSummaryEdit;
    std::function<void(const QString &arrowId)> beginArrowEdit;
    std::function<void(std::optional<QRectF> rect)> selectionRectChanged;
    std::function<void(const QString &nodeId, QPointF position)> showContextMenu;
    std::function<void()> tapEmptySpace;
    // Opens a link outside the application; false when it could not.
    std::function<bool(const QUrl &url)> openUrl;
};

class GestureHandler {
public:
    static constexpr qint64 kDoubleTapMs = 300;
    static constexpr qint64 kSelectionScanUs = 16'000;

    GestureHandler(MindMapController &controller, std::shared_ptr<const LayoutResult> layouts, QTransform transform,
                   GestureCallbacks callbacks, DragManager *dragManager);

    void updateContext(std::shared_ptr<const LayoutResult> layouts, QTransform transform);

    // Hit tests: a point in the canvas's own (screen) coordinates.
    std::optional<QString> hitTestNode(QPointF point) const;
    std::optional<QString> hitTestArrow(QPointF point) const;
    std::optional<std::pair<QString, int>> hitTestArrowControlPoint(QPointF point) const;
    std::optional<QString> hitTestSummary(QPointF point) const;
    std::optional<QString> hitTestExpandIndicator(QPointF point) const;
    std::optional<QString> hitTestHyperlinkIndicator(QPointF point) const;
    std::optional<QString> hitTestBindingBadge(QPointF point) const;
    // Distance in canvas units from the point to the arrow's curve, and its tolerance.
    std::optional<std::pair<double, double>> distanceToArrow(const ArrowData &arrow, QPointF canvasPoint) const;
    QRectF minimumHitBounds(const QRectF &rect) const;

    void handleTapUp(QPointF position, bool multiSelect, bool editing);
    void handleSecondaryTapUp(QPointF position, bool editing);
    void handleLongPress(QPointF position, bool editing);
    void handleScaleStart(QPointF focalPoint, int pointerCount, bool editing, bool secondaryPanning, bool spaceHeld);
    void handleScaleUpdate(QPointF focalPoint, QPointF focalDelta, int pointerCount, double scale,
                           bool secondaryPanning, bool spaceHeld);
    void handleScaleEnd();

    bool isSelecting() const { return m_selecting; }
    bool isPanning() const { return m_panning; }
    bool isScaling() const { return m_scaling; }
    bool isDraggingNode() const { return m_draggingNode; }
    bool isDraggingControlPoint() const { return m_controlArrowId.has_value(); }

    // A link as it is opened: trimmed, "https://" before a bare host; none when empty or
    // not a web or mail address (other schemes are never opened).
    static std::optional<QUrl> normalizeHyperlink(const QString &link);

private:
    QPointF toCanvas(QPointF point) const { return m_inverse.map(point); }
    double currentScale() const;
    // The document's nodes by id with their depth from the root, built once per document.
    struct IndexedNode {
        NodePtr node;
        int depth = 0;
    };
    const QHash<QString, IndexedNode> &nodeIndex() const;
    int depthOf(const QString &id) const;
    std::optional<double> renderRootCenterX() const;
    static std::optional<bool> leftSide(const NodeLayout &layout, std::optional<double> centreX);
    void handleHyperlinkClick(const QString &nodeId);
    void handleArrowCreationTap(QPointF position);
    void handleSummaryCreationTap(QPointF position);
    void scanSelection(bool force);
    void updateArrowControlPoint(QPointF focalPoint);
    void completeNodeDrag();
    qint64 nowMs() const { return m_controller.clock().nowMs(); }

    MindMapController &m_controller;
    std::shared_ptr<const LayoutResult> m_layouts;
    QTransform m_transform;
    QTransform m_inverse;
    GestureCallbacks m_callbacks;
    DragManager *m_drag;

    std::optional<QString> m_lastNodeTap;
    qint64 m_lastNodeTapMs = 0;
    std::optional<QString> m_lastSummaryTap;
    qint64 m_lastSummaryTapMs = 0;
    std::optional<QString> m_lastArrowTap;
    qint64 m_lastArrowTapMs = 0;

    std::optional<QPointF> m_selectStart;
    std::optional<QPointF> m_selectEnd;
    qint64 m_lastScanUs = 0;
    bool m_selecting = false;
    bool m_panning = false;
    bool m_scaling = false;
    bool m_draggingNode = false;
    std::optional<QString> m_controlArrowId;
    int m_controlIndex = 0;
    QPointF m_controlLast;

    // Sampled arrow curves of the present layouts, with boxes around runs of samples.
    struct ArrowSamples {
        ArrowData arrow;
        NodeLayout from, to;
        std::vector<QPointF> samples;
        std::vector<QRectF> runBoxes;
        QRectF box; // of every sample
    };
    const ArrowSamples *arrowSamples(const ArrowData &arrow) const;
    mutable QHash<QString, ArrowSamples> m_arrowCache;

    // Layout entries near a canvas point (within the reach of their marks), in layout
    // order, from a grid built once per layouts and zoom.
    std::vector<int> entriesNear(QPointF canvasPoint) const;
    double markReach() const;
    mutable std::shared_ptr<const LayoutResult> m_gridLayouts;
    mutable double m_gridReach = -1;
    mutable QHash<quint64, std::vector<int>> m_grid;

    mutable NodePtr m_indexRoot;
    mutable QHash<QString, IndexedNode> m_index;
};

} // namespace mind_map
