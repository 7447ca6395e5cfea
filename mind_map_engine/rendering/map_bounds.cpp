/*
 * Starts from the union of all laid-out node boxes, then widens it by the marks, arrows and
 * summaries that stick out of them. The tree is walked first to find each node's depth, because
 * the layouts are keyed by id alone while the side and place of a mark depend on the node and its
 * depth. The renderers supply the extra rectangles, so what they report here has to agree with
 * what they draw.
 */
#include "mind_map_engine/rendering/map_bounds.h"

#include "mind_map_engine/rendering/arrow_renderer.h"
#include "mind_map_engine/rendering/node_renderer.h"
#include "mind_map_engine/rendering/summary_renderer.h"

namespace mind_map {

QRectF calculateMindMapBounds(const MindMapData &data, const LayoutResult &nodeLayouts, bool showExpandIndicators)
{
    if (nodeLayouts.size() == 0) return {};
    QHash<QString, std::pair<const NodeData *, int>> nodes;
    if (data.nodeData) {
        std::vector<std::pair<const NodeData *, int>> stack{{data.nodeData.get(), 0}};
        while (!stack.empty()) {
            const auto [node, depth] = stack.back();
            stack.pop_back();
            // Children are pushed in reverse, so the walk is in document order and the first node
            // with a given id is kept.
            if (!nodes.contains(node->id)) nodes.insert(node->id, {node, depth});
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
                stack.emplace_back(it->get(), depth + 1);
        }
    }
    QRectF bounds;
    for (const auto &[id, layout] : nodeLayouts.entries()) bounds = bounds.isNull() ? layout.bounds() : bounds.united(layout.bounds());
    const NodeLayout *rootLayout = data.nodeData ? nodeLayouts.find(data.nodeData->id) : nullptr;
    const std::optional<double> rootCentre =
        rootLayout ? std::optional<double>(rootLayout->bounds().center().x()) : std::nullopt;
    // Marks, arrows and summaries get 2 units here and 2 more at the end: one reaching x = 100 can
    // push the right edge to 104, a plain node box only to 102.
    auto add = [&bounds](const QRectF &rect) { bounds = bounds.united(rect.adjusted(-2, -2, 2, 2)); };
    for (const auto &[id, layout] : nodeLayouts.entries()) {
        const auto found = nodes.constFind(id);
        if (found == nodes.constEnd()) continue;
        const NodeData &node = *found->first;
        const int depth = found->second;
        // The side is judged from where the node was placed; its own direction counts only when
        // the root has no layout.
        const bool left =
            rootCentre ? layout.bounds().center().x() < *rootCentre : node.direction == LayoutDirection::left;
        if (showExpandIndicators && !node.children.empty() && depth != 0)
            if (const auto indicator = NodeRenderer::getExpandIndicatorBounds(node, layout, data.theme, depth, left))
                add(*indicator);
        if (node.hyperLink && !node.hyperLink->isEmpty())
            if (const auto mark = NodeRenderer::getHyperlinkIndicatorBounds(node, layout, depth, left)) add(*mark);
    }
    for (const ArrowData &arrow : data.arrows)
        if (const auto rect = ArrowRenderer::getArrowBounds(arrow, nodeLayouts, data.theme)) add(*rect);
    for (const SummaryData &summary : data.summaries) {
        const auto parent = SummaryRenderer::findNodeContext(data.nodeData, summary.parentNodeId);
        if (!parent) continue;
        if (const auto rect = SummaryRenderer::getSummaryBounds(summary, parent->first, nodeLayouts, parent->second,
                                                                parent->second > 0, data.theme))
            add(*rect);
    }
    return bounds.adjusted(-2, -2, 2, 2);
}

} // namespace mind_map
