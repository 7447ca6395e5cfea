#pragma once

// The lines joining each node to its children: a quadratic curve out of the root to each
// main node, and below that a cubic curve onto a line drawn under each sub node. Branches
// are flattened at the frame's scale and drawn as plain segments; a BranchGeometryCache
// keeps the curves, their flattened lines and pictures of them between frames.

#include "mind_map_engine/layout/layout_engine.h"

#include <QHash>
#include <QPainterPath>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace mind_map {

struct BranchGeometry;

// The branches of the last few drawings (a drawing root with its layouts, theme and
// opacities). Inputs held by shared pointers are told apart by object, and a new object
// counts as a change, so a map edited into a new tree or laid out anew is gathered again;
// the theme is compared by value. A change of scale keeps the curves and flattens them
// again. The drawing in use also keeps a picture of each small branch once it has been
// drawn at one scale and sub-pixel offset, and copies it afterwards: a repaint for a hover,
// a selection or a caret, or a pan by whole pixels, strokes nothing. While a zoom is under
// way (a new scale every frame) branches are drawn line by line until it rests.
// One thread at a time.
class BranchGeometryCache {
public:
    BranchGeometryCache();
    ~BranchGeometryCache();
    BranchGeometryCache(const BranchGeometryCache &) = delete;
    BranchGeometryCache &operator=(const BranchGeometryCache &) = delete;

    // How many times branches were gathered from a drawing's tree since the cache was made.
    int builds() const { return m_builds; }
    void clear();

private:
    friend class BranchRenderer;
    static constexpr std::size_t kKept = 2; // a view and one other at most

    std::vector<std::unique_ptr<BranchGeometry>> m_entries; // most recent first
    int m_builds = 0;
};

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
    // The same from the drawing's shared inputs, through `cache` when given: the outlines
    // of an unchanged drawing at an unchanged scale are filled again without stroking.
    static void drawNodeBranches(QPainter &painter, const NodePtr &node,
                                 const std::shared_ptr<const LayoutResult> &layouts, const MindMapTheme &theme,
                                 const std::shared_ptr<const QHash<QString, double>> &nodeOpacities,
                                 std::optional<QRectF> visible, BranchGeometryCache *cache);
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
