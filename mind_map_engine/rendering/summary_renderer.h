#pragma once

// Summaries: a curly bracket beside a run of consecutive children of one parent, with an
// optional label, and the rectangles hit testing, the label editor and map bounds use.

#include "mind_map_engine/layout/layout_engine.h"

#include <optional>
#include <vector>

class QPainter;

namespace mind_map {

struct SummaryGeometry {
    double left = 0;   // horizontal extent of the covered subtrees
    double right = 0;
    double top = 0;    // vertical extent of the bracket
    double bottom = 0;
    double midY = 0;
    bool isRightSide = true;
};

class SummaryRenderer {
public:
    static void drawAllSummaries(QPainter &painter, const std::vector<SummaryData> &summaries, const NodePtr &root,
                                 const LayoutResult &layouts, const MindMapTheme &theme,
                                 const std::optional<QString> &selectedSummaryId);
    static void drawSummary(QPainter &painter, const SummaryData &summary, const NodePtr &parent,
                            const LayoutResult &layouts, const MindMapTheme &theme, bool isSelected, int parentDepth,
                            bool parentIsNotRoot);

    static std::optional<QRectF> getSummaryBounds(const SummaryData &summary, const NodePtr &parent,
                                                  const LayoutResult &layouts, int parentDepth, bool parentIsNotRoot,
                                                  const MindMapTheme &theme);
    // The label box for `text` (the text being typed, for the label editor).
    static std::optional<QRectF> getSummaryLabelBounds(const SummaryData &summary, const NodePtr &parent,
                                                       const LayoutResult &layouts, const MindMapTheme &theme,
                                                       const QString &text, int parentDepth, bool parentIsNotRoot);

    // None for a range outside the parent's children, a child without a layout or an
    // empty extent.
    static std::optional<SummaryGeometry> resolveGeometry(const SummaryData &summary, const NodePtr &parent,
                                                          const LayoutResult &layouts, int parentDepth,
                                                          bool parentIsNotRoot, const MindMapTheme &theme);
    // The node with `id` below `root` and its depth, looked up depth-first.
    static std::optional<std::pair<NodePtr, int>> findNodeContext(const NodePtr &root, const QString &id);
};

} // namespace mind_map
