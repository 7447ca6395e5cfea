#pragma once

// The lines joining each node to its children: a quadratic curve out of the root to each
// main node, and below that a cubic curve onto a line drawn under each sub node.

#include "mind_map_engine/layout/layout_engine.h"

#include <QHash>
#include <QPainterPath>

#include <optional>

class QPainter;

namespace mind_map {

class BranchRenderer {
public:
    // The branches from `node` (at `depth` below the drawing root) to its laid-out
    // children and below them. A child's branch index is its parent's plus its position.
    // `visible`, when given, is the part of the canvas in view: branches wholly outside it
    // are not drawn.
    static void drawNodeBranches(QPainter &painter, const NodePtr &node, const LayoutResult &layouts,
                                 const MindMapTheme &theme, int branchIndex,
                                 const QHash<QString, double> &nodeOpacities, int depth = 0,
                                 std::optional<QRectF> visible = {});
    static void drawBranch(QPainter &painter, const NodeLayout &parentLayout, const NodeLayout &childLayout,
                           const MindMapTheme &theme, int branchIndex, std::optional<Argb> branchColor,
                           double containerHeight, double opacity, bool parentIsMain, bool parentIsRoot);

    // The branch's colour before opacity: its own, else the palette's entry for the index
    // (the light palette when the theme's is empty).
    static Argb branchColour(const MindMapTheme &theme, int branchIndex, std::optional<Argb> branchColor);
    static QPainterPath branchPath(const NodeLayout &parentLayout, const NodeLayout &childLayout,
                                   const MindMapTheme &theme, double containerHeight, bool parentIsMain,
                                   bool parentIsRoot);
    // The largest bottom less the smallest top over all layouts; 1 when that is not positive.
    static double containerHeight(const LayoutResult &layouts);
};

} // namespace mind_map
