#pragma once

// Arrows between any two nodes: a cubic curve from border to border, dashed by default,
// with arrowheads and an optional label; the default control points of a new arrow; and
// the rectangles hit testing, label editors and map bounds use.

#include "mind_map_engine/layout/layout_engine.h"

#include <QPainterPath>
#include <QPolygonF>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace mind_map {

class ArrowUtils {
public:
    // The control-point offsets of a new arrow from the centres of its two nodes.
    static std::pair<QPointF, QPointF> calculateDefaultDeltas(const NodeLayout &from, const NodeLayout &to);
    static QPointF calculateBezierPoint(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t);
};

struct ArrowGeometry {
    QPointF start;    // on the source node's border
    QPointF end;      // on the target node's border
    QPointF control1; // source centre + delta1
    QPointF control2; // target centre + delta2
};

class ArrowRenderer {
public:
    static void drawAllArrows(QPainter &painter, const std::vector<ArrowData> &arrows, const LayoutResult &layouts,
                              const MindMapTheme &theme, const std::optional<QString> &selectedArrowId);
    static void drawArrow(QPainter &painter, const ArrowData &arrow, const LayoutResult &layouts,
                          const MindMapTheme &theme);
    static void drawSelectedArrowHighlight(QPainter &painter, const ArrowData &arrow, const LayoutResult &layouts,
                                           const MindMapTheme &theme);
    static void drawControlPoints(QPainter &painter, const ArrowData &arrow, const LayoutResult &layouts,
                                  const MindMapTheme &theme);

    static std::optional<QRectF> getArrowBounds(const ArrowData &arrow, const LayoutResult &layouts,
                                                const MindMapTheme &theme);
    static std::optional<QRectF> getArrowLabelBounds(const ArrowData &arrow, const LayoutResult &layouts,
                                                     const MindMapTheme &theme,
                                                     const std::optional<QString> &overrideLabel = {});

    // None when either end node has no layout (hidden or missing).
    static std::optional<ArrowGeometry> computeArrowGeometry(const ArrowData &arrow, const LayoutResult &layouts);
    // Where the line from the centre of `rect` towards `towards` leaves the rectangle.
    static QPointF calculateEdgePoint(const QRectF &rect, QPointF towards);
    // The two wing ends of an arrowhead at `tip` pointing away from `from`; none when the
    // two points coincide.
    static std::optional<std::pair<QPointF, QPointF>> calculateArrowWingPoints(QPointF from, QPointF tip);
    // The drawn stretches of `path` under a dash pattern, walked along the flattened
    // curve so the dashes keep their lengths whatever the pen width. Entries that are not
    // positive are skipped; a pattern with no positive entry (or too fine to see) gives the
    // whole path as one stretch per contour.
    static std::vector<QPolygonF> dashStretches(const QPainterPath &path, const std::vector<double> &pattern);
};

} // namespace mind_map
