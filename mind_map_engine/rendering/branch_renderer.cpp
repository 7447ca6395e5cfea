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

// Branches flattened in device space, gathered by colour: the raster engine draws one
// call of plain segments far faster than a stroked curve per branch. The round caps are
// dots at the ends, left out where the line is too thin for a cap to show.
struct BranchBatch {
    QList<QLineF> segments;
    QPolygonF ends;
};

struct BranchBatches {
    QTransform toDevice;
    QRectF device;
    double width = 2;
    QHash<QRgb, BranchBatch> byColour;

    explicit BranchBatches(const QPainter &painter) : toDevice(painter.transform())
    {
        width = 2 * std::sqrt(std::abs(toDevice.determinant()));
        device = QRectF(0, 0, painter.device()->width(), painter.device()->height())
                     .adjusted(-width - 2, -width - 2, width + 2, width + 2);
    }

    void add(const QPainterPath &path, const QColor &colour)
    {
        BranchBatch &batch = byColour[colour.rgba()];
        // A branch from the root to a far main node can run thousands of units out of the
        // view: only the segments that cross the view are kept.
        for (const QPolygonF &flat : path.toSubpathPolygons(toDevice)) {
            for (qsizetype i = 0; i + 1 < flat.size(); ++i)
                if (device.intersects(QRectF(flat[i], flat[i + 1]).normalized().adjusted(-1, -1, 1, 1)))
                    batch.segments.append(QLineF(flat[i], flat[i + 1]));
            if (!flat.isEmpty()) batch.ends << flat.front() << flat.back();
        }
    }

    void draw(QPainter &painter) const
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.resetTransform();
        for (auto it = byColour.constBegin(); it != byColour.constEnd(); ++it) {
            const QColor colour = QColor::fromRgba(it.key());
            QPen pen(colour, width);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLines(it->segments);
            if (width < 1.5) continue;
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            for (const QPointF &end : std::as_const(it->ends))
                if (device.contains(end)) painter.drawEllipse(end, width / 2, width / 2);
        }
        painter.restore();
    }
};

QColor branchStrokeColour(const MindMapTheme &theme, int branchIndex, std::optional<Argb> branchColor, double opacity)
{
    QColor colour = argbColor(BranchRenderer::branchColour(theme, branchIndex, branchColor));
    const double clamped = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    colour.setAlphaF(static_cast<float>(colour.alphaF() * clamped));
    return colour;
}

void drawBranchesBelow(BranchBatches &batches, const NodePtr &node, const LayoutResult &layouts,
                       const MindMapTheme &theme, int branchIndex, const QHash<QString, double> &opacities, int depth,
                       double height, const std::optional<QRectF> &visible)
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
            batches.add(BranchRenderer::branchPath(*layout, *childLayout, theme, height, depth == 1, depth == 0),
                        branchStrokeColour(theme, index, child->branchColor, opacities.value(child->id, 1.0)));
        drawBranchesBelow(batches, child, layouts, theme, index, opacities, depth + 1, height, visible);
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
    BranchBatches batch(painter);
    batch.add(branchPath(parentLayout, childLayout, theme, height, parentIsMain, parentIsRoot),
              branchStrokeColour(theme, branchIndex, branchColor, opacity));
    batch.draw(painter);
}

void BranchRenderer::drawNodeBranches(QPainter &painter, const NodePtr &node, const LayoutResult &layouts,
                                      const MindMapTheme &theme, int branchIndex,
                                      const QHash<QString, double> &nodeOpacities, int depth,
                                      std::optional<QRectF> visible)
{
    // The container height is the same for every branch of one drawing: measured once.
    BranchBatches batches(painter);
    drawBranchesBelow(batches, node, layouts, theme, branchIndex, nodeOpacities, depth, containerHeight(layouts),
                      visible);
    batches.draw(painter);
}

} // namespace mind_map
