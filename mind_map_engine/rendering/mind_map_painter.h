#pragma once

// One frame of a mind map: branches, nodes, arrows, summaries and the interaction
// overlays (drop marker, arrow-creation ring, focus banner, rubber band, drag ghost); the
// rules for when a new painter must repaint or rebuild its accessibility nodes; and the
// accessibility nodes themselves. Built anew for every frame from the current state.

#include "mind_map_engine/i18n/mind_map_strings.h"
#include "mind_map_engine/rendering/branch_renderer.h"
#include "mind_map_engine/rendering/node_renderer.h"

#include <QSet>
#include <QSizeF>
#include <QTransform>

#include <functional>
#include <memory>

class QPainter;

namespace mind_map {

// What assistive technology is told about one visible node.
struct MindMapSemanticsNode {
    QString key;     // "mind-map-node-" and the node id
    QString nodeId;
    QRectF rect;     // canvas coordinates
    QTransform transform;
    QString label;
    bool selected = false;
    bool enabled = false; // tappable, announced as a button
    std::function<void()> onTap;
    std::function<void()> onLongPress;
};

struct MindMapPainter {
    // Inputs compared by identity hold shared pointers: a new object counts as a change.
    MindMapData data;
    std::shared_ptr<const NodeImages> nodeImages;
    std::shared_ptr<const LayoutResult> nodeLayouts;
    const MindMapStrings *strings = &MindMapStrings::zh();
    QTransform transform;

    std::shared_ptr<const QSet<QString>> selectedNodeIds;
    std::optional<QRectF> selectionRect; // view coordinates
    std::optional<QString> draggedNodeId;
    std::optional<QPointF> dragPosition; // view coordinates
    std::optional<QString> dropTargetNodeId;
    std::optional<QString> dropInsertType; // "before", "after", "in"; none is "in"
    std::optional<QString> selectedArrowId;
    std::optional<QString> selectedSummaryId;
    std::optional<QString> arrowSourceNodeId;
    bool isFocusMode = false;
    std::optional<QString> focusedNodeId;
    std::optional<QString> hoveredExpandNodeId;
    std::optional<QString> editingNodeId;
    std::optional<TextRange> editingSelection;
    std::optional<TextRange> editingComposingRange;
    std::optional<QColor> editingSelectionColor;
    std::shared_ptr<const QHash<QString, double>> nodeOpacities;
    bool showExpandIndicators = true;
    std::function<void(const QString &)> onSemanticsTapNode;
    std::function<void(const QString &)> onSemanticsLongPressNode;
    // Where the branch outlines of earlier frames are kept (none: stroked for this frame
    // alone). Not an input: it paints the same either way.
    std::shared_ptr<BranchGeometryCache> branchCache;

    // `size` is the view's size; what lies outside the view is not drawn.
    void paint(QPainter &painter, QSizeF size) const;
    // The two halves of `paint`: what lies on the map (through `transform`; culled to the
    // painter's clip when it has one), and what stands on the view above it.
    void paintMap(QPainter &painter, QSizeF size) const;
    void paintOverlays(QPainter &painter, QSizeF size) const;
    // Whether the map half of a frame would be drawn the same apart from the transform.
    bool sameMapApartFromTransform(const MindMapPainter &old) const;
    bool shouldRepaint(const MindMapPainter &old) const;
    bool shouldRebuildSemantics(const MindMapPainter &old) const;
    std::vector<MindMapSemanticsNode> semanticsNodes(QSizeF size) const;

    // The root everything is drawn from: the focused node in focus mode, else the root.
    NodePtr drawingRoot() const;
    // Depth-first, pre-order: the first node with the id.
    static NodePtr findNode(const NodePtr &root, const QString &id);
    // The text with "..." cut at `width` when it does not fit.
    static QString cutWithDots(const QString &text, const QFont &font, double width);
};

} // namespace mind_map
