#pragma once

// The rectangle that encloses everything drawn for a layout: node boxes, the marks
// beside nodes, arrows and summaries.

#include "mind_map_engine/layout/layout_engine.h"

namespace mind_map {

QRectF calculateMindMapBounds(const MindMapData &data, const LayoutResult &nodeLayouts,
                              bool showExpandIndicators = true);

} // namespace mind_map
