#include "mind_map_engine/rendering/branch_renderer.h"

#include "mind_map_engine/rendering/render_text.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mind_map {

namespace {

QRectF branchVirtualBounds(const QRectF &bounds, const ThemeVariables &v)
{
    return bounds.adjusted(-v.nodeGapX, -6, v.nodeGapX, 6);
}

void drawBranchesBelow(QPainter &painter, const NodePtr &node, const LayoutResult &layouts, const MindMapTheme &theme,
                       int branchIndex, const QHash<QString, double> &opacities, int depth, double height,
                       const std::optional<QRectF> &visible)
{
    const NodeLayout *layout = node ? layouts.find(node->id) : nullptr;
    if (!layout) return;
    for (std::size_t i = 0; i < node->children.size(); ++i) {
        const NodePtr &child = node->children[i];
        const NodeLayout *childLayout = layouts.find(child->id);
        if (!childLayout) continue;
        const int index = branchIndex + static_cast<int>(i);
        // A branch stays within its two nodes' boxes widened by the gap and the underline.
        const double reach = theme.variables().nodeGapX + 8;
        const QRectF extent =
            layout->bounds().united(childLayout->bounds()).adjusted(-reach, -reach, reach, reach);
        if (!visible || visible->intersects(extent))
            BranchRenderer::drawBranch(painter, *layout, *childLayout, theme, index, child->branchColor, height,
                                       opacities.value(child->id, 1.0), depth == 1, depth == 0);
        drawBranchesBelow(painter, child, layouts, theme, index, opacities, depth + 1, height, visible);
    }
}

} // namespace

double BranchRenderer::containerHeight(const LayoutResult &layouts)
{
    double top = std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
    for (const auto &[id, layout] : layouts.entries()) {
        top = std::min(top, layout.position.y());
        bottom = std::max(bottom, layout.position.y() + layout.size.height());
    }
    const double height = bottom - top;
    return std::isfinite(height) && height > 0 ? height : 1;
}

Argb BranchRenderer::branchColour(const MindMapTheme &theme, int branchIndex, std::optional<Argb> branchColor)
{
    if (branchColor) return *branchColor;
    const std::vector<Argb> &palette =
        theme.palette().empty() ? MindMapTheme::light().palette() : theme.palette();
    const int size = static_cast<int>(palette.size());
    return palette[static_cast<std::size_t>(((branchIndex % size) + size) % size)];
}

QPainterPath BranchRenderer::branchPath(const NodeLayout &parentLayout, const NodeLayout &childLayout,
                                        const MindMapTheme &theme, double height, bool parentIsMain,
                                        bool parentIsRoot)
{
    const ThemeVariables &v = theme.variables();
    const QRectF parent = parentLayout.bounds();
    const QRectF child = childLayout.bounds();
    const bool right = child.center().x() > parent.center().x();
    QPainterPath path;
    if (parentIsRoot) {
        const double y0 = parent.center().y();
        const double y1 = child.center().y();
        const double d = std::abs(y1 - y0);
        const double w = parent.width();
        const double h = height > 0 ? height : 1;
        const double offset = w / 10 + (1 - d / h) * 0.25 * (w / 2);
        const double startX = parent.left() + w / 2 + (right ? offset : -offset);
        const double endX = right ? child.left() : child.right();
        path.moveTo(startX, y0);
        path.quadTo(QPointF(startX, y1), QPointF(endX, y1));
        return path;
    }
    const double g = v.nodeGapX;
    const QRectF from = parentIsMain ? parent : branchVirtualBounds(parent, v);
    const QRectF to = branchVirtualBounds(child, v);
    const double y0 = parentIsMain ? from.center().y() : from.bottom();
    const double y1 = to.bottom();
    const double k = std::abs(y0 - y1) / 300 * g;
    if (right) {
        path.moveTo(from.right() - g, y0);
        path.cubicTo(QPointF(from.right(), y0), QPointF(from.right() - k, y1), QPointF(from.right() + g, y1));
        path.lineTo(to.right() - g, y1);
    } else {
        path.moveTo(from.left() + g, y0);
        path.cubicTo(QPointF(from.left(), y0), QPointF(from.left() + k, y1), QPointF(from.left() - g, y1));
        path.lineTo(to.left() + g, y1);
    }
    return path;
}

void BranchRenderer::drawBranch(QPainter &painter, const NodeLayout &parentLayout, const NodeLayout &childLayout,
                                const MindMapTheme &theme, int branchIndex, std::optional<Argb> branchColor,
                                double height, double opacity, bool parentIsMain, bool parentIsRoot)
{
    QColor colour = argbColor(branchColour(theme, branchIndex, branchColor));
    const double clamped = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    colour.setAlphaF(static_cast<float>(colour.alphaF() * clamped));
    QPen pen(colour, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(branchPath(parentLayout, childLayout, theme, height, parentIsMain, parentIsRoot));
    painter.restore();
}

void BranchRenderer::drawNodeBranches(QPainter &painter, const NodePtr &node, const LayoutResult &layouts,
                                      const MindMapTheme &theme, int branchIndex,
                                      const QHash<QString, double> &nodeOpacities, int depth,
                                      std::optional<QRectF> visible)
{
    // The container height is the same for every branch of one drawing: measured once.
    drawBranchesBelow(painter, node, layouts, theme, branchIndex, nodeOpacities, depth, containerHeight(layouts),
                      visible);
}

} // namespace mind_map
