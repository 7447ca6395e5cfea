/*
 * Draws a frame in two layers: the map, in canvas units under the view transform, and the
 * overlays, in view units above it. Both read the painter's fields without changing them, so one
 * painter describes one frame and can be compared with the next. Those comparisons decide whether
 * to repaint, whether the map's old pixels can be moved, and whether the accessibility nodes must
 * be rebuilt. A field newly read while drawing therefore also has to join the comparisons that
 * cover it.
 */
#include "mind_map_engine/rendering/mind_map_painter.h"

#include "mind_map_engine/rendering/arrow_renderer.h"
#include "mind_map_engine/rendering/branch_renderer.h"
#include "mind_map_engine/rendering/render_text.h"
#include "mind_map_engine/rendering/summary_renderer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace mind_map {

namespace {

// Room around a node for what is drawn beside it: selection ring, link mark, indicator.
constexpr double kPainterNodeReach = 80;

// A blurred glow, approximated by wider, fainter strokes under the stroke itself.
void painterGlow(QPainter &painter, const QPainterPath &path, const QColor &colour, double width, double sigma,
                 Qt::PenCapStyle cap = Qt::SquareCap)
{
    // For width 6 and sigma 3 the strokes are 12, 10 and 8 wide, each with a third of the colour's
    // alpha. They overlap towards the middle, so the glow is strongest there and fades outwards.
    constexpr int kSteps = 3;
    for (int step = kSteps; step >= 1; --step) {
        QColor faint = colour;
        faint.setAlphaF(colour.alphaF() / kSteps);
        QPen pen(faint, width + 2 * sigma * step / kSteps);
        pen.setCapStyle(cap);
        painter.strokePath(path, pen);
    }
}

const QHash<QString, double> &painterNoOpacities()
{
    // A static object lets callers hold a reference for the whole paint without a copy or a
    // temporary.
    static const QHash<QString, double> none;
    return none;
}

const NodeImages &painterNoImages()
{
    static const NodeImages none;
    return none;
}

} // namespace

// Searches depth first in document order and returns the first match, or null. The stack holds
// pointers to the tree's own shared pointers, which avoids reference counting during the walk and
// relies on the tree staying unchanged meanwhile.
NodePtr MindMapPainter::findNode(const NodePtr &root, const QString &id)
{
    if (!root) return nullptr;
    std::vector<const NodePtr *> stack{&root};
    while (!stack.empty()) {
        const NodePtr &node = *stack.back();
        stack.pop_back();
        if (node->id == id) return node;
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(&*it);
    }
    return nullptr;
}

QString MindMapPainter::cutWithDots(const QString &text, const QFont &font, double width)
{
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString dots = QStringLiteral("...");
    // Longest prefix that fits with the dots, found by halving.
    qsizetype low = 0, high = text.size();
    // `mid` is rounded up so that the range always shrinks: with low = 5 and high = 6, rounding
    // down would test 5 forever. For ten characters of which six fit, the tests are 5, 8, 6 and 7,
    // ending at 6. If not even one character fits, the dots alone are returned, however narrow the
    // width.
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(mid) + dots) <= width) low = mid;
        else high = mid - 1;
    }
    return text.left(low) + dots;
}

// A focused id that is no longer in the tree falls back to the whole map instead of drawing
// nothing.
NodePtr MindMapPainter::drawingRoot() const
{
    if (isFocusMode && focusedNodeId)
        if (NodePtr focused = findNode(data.nodeData, *focusedNodeId)) return focused;
    return data.nodeData;
}

void MindMapPainter::paint(QPainter &painter, QSizeF size) const
{
    paintMap(painter, size);
    paintOverlays(painter, size);
}

void MindMapPainter::paintMap(QPainter &painter, QSizeF size) const
{
    static const LayoutResult noLayouts;
    const LayoutResult &layouts = nodeLayouts ? *nodeLayouts : noLayouts;
    const NodeImages &images = nodeImages ? *nodeImages : painterNoImages();
    const QHash<QString, double> &opacities = nodeOpacities ? *nodeOpacities : painterNoOpacities();
    const MindMapTheme &theme = data.theme;
    const ThemeVariables &v = theme.variables();
    const NodePtr root = drawingRoot();
    // A clipped paint (a strip a panned frame uncovers) culls to the clip.
    QRectF viewArea(QPointF(0, 0), size);
    // The clip is read before the view transform is applied, so it is in the same units as `size`.
    if (painter.hasClipping()) viewArea &= painter.clipBoundingRect();
    // The view is mapped back to canvas units for culling: with a scale of 2 and an offset of 100,
    // view x from 0 to 800 becomes canvas x from -50 to 350.
    const QRectF visible = transform.inverted().mapRect(viewArea);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Combined with the transform the painter arrives with, so a caller may already have shifted
    // its canvas, as when only a band of a larger picture is painted.
    painter.setTransform(transform, true);
    if (root) {
        // Branches come first so that the nodes cover their ends. The shared pointers are passed
        // on rather than the references above because the cache recognises its inputs by object.
        BranchRenderer::drawNodeBranches(painter, root, nodeLayouts, theme, nodeOpacities, visible, branchCache.get());
        const NodeLayout *rootLayout = layouts.find(root->id);
        const std::function<void(const NodePtr &, int)> drawNodes = [&](const NodePtr &node, int depth) {
            const NodeLayout *layout = layouts.find(node->id);
            // A node without a layout ends the walk there, so nothing below it is drawn either.
            if (!layout) return;
            const QRectF reach =
                layout->bounds().adjusted(-kPainterNodeReach, -kPainterNodeReach, kPainterNodeReach, kPainterNodeReach);
            if (visible.intersects(reach)) {
                const bool selected = selectedNodeIds && selectedNodeIds->contains(node->id);
                const bool isRoot = depth == 0;
                // The drawing root gets no indicator. In focus mode that is the focused node,
                // since depth is counted from the drawing root and not from the map's root.
                const bool showCollapsed = showExpandIndicators && !isRoot;
                const bool showExpanded = showCollapsed && hoveredExpandNodeId == node->id;
                std::optional<bool> leftSide;
                // Sides are relative to the drawing root's centre; without a layout for it the
                // value stays unset and the node renderer gets no side.
                if (rootLayout) leftSide = layout->bounds().center().x() < rootLayout->bounds().center().x();
                // A selected node is drawn at full opacity even where the opacities would fade it.
                const double opacity = selected ? 1.0 : opacities.value(node->id, 1.0);
                const bool editing = editingNodeId == node->id;
                NodeRenderer::drawNode(painter, *node, *layout, theme, selected, depth, opacity, images, leftSide,
                                       showExpanded, showCollapsed, editing ? editingComposingRange : std::nullopt,
                                       editing ? editingSelection : std::nullopt,
                                       editing ? editingSelectionColor : std::nullopt);
            }
            // Children are visited even when their parent was culled, since they may be in view
            // while it is not.
            for (const NodePtr &child : node->children) drawNodes(child, depth + 1);
        };
        drawNodes(root, 0);
    }
    ArrowRenderer::drawAllArrows(painter, data.arrows, layouts, theme, selectedArrowId);
    // Control points are drawn after all arrows, so no other arrow covers the handles of the
    // selected one.
    if (selectedArrowId)
        for (const ArrowData &arrow : data.arrows)
            if (arrow.id == *selectedArrowId) {
                ArrowRenderer::drawControlPoints(painter, arrow, layouts, theme);
                break;
            }
    if (arrowSourceNodeId)
        if (const NodeLayout *source = layouts.find(*arrowSourceNodeId)) {
            QPainterPath ring;
            ring.addRoundedRect(source->bounds(), v.mainRadius, v.mainRadius);
            painterGlow(painter, ring, argbColor(v.accentColor, 0.2), 6, 3);
            painter.strokePath(ring, QPen(argbColor(v.accentColor, 0.5), 3));
        }
    SummaryRenderer::drawAllSummaries(painter, data.summaries, data.nodeData, layouts, theme, selectedSummaryId);
    if (dropTargetNodeId)
        if (const NodeLayout *target = layouts.find(*dropTargetNodeId)) {
            const QRectF b = target->bounds();
            // A missing insert type counts as "in". Only "before" and "after" draw a line, along
            // the target's top or bottom edge; any other value rings the whole node.
            const QString type = dropInsertType.value_or(QStringLiteral("in"));
            if (type == QLatin1String("before") || type == QLatin1String("after")) {
                const double y = type == QLatin1String("before") ? b.top() : b.bottom();
                QPainterPath line(QPointF(b.left(), y));
                line.lineTo(b.right(), y);
                painterGlow(painter, line, argbColor(v.accentColor, 0.25), 7, 2, Qt::RoundCap);
                QPen pen(argbColor(v.accentColor, 0.9), 3);
                pen.setCapStyle(Qt::RoundCap);
                painter.strokePath(line, pen);
            } else {
                QPainterPath ring;
                ring.addRoundedRect(b, v.mainRadius, v.mainRadius);
                painterGlow(painter, ring, argbColor(v.accentColor, 0.2), 6, 3);
                painter.strokePath(ring, QPen(argbColor(v.accentColor, 0.6), 3));
            }
        }
    painter.restore();
}

// The view transform is not applied here, so the focus bar, selection rectangle and drag ghost
// keep their size and place whatever the zoom.
void MindMapPainter::paintOverlays(QPainter &painter, QSizeF size) const
{
    static const LayoutResult noLayouts;
    const LayoutResult &layouts = nodeLayouts ? *nodeLayouts : noLayouts;
    const ThemeVariables &v = data.theme.variables();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (isFocusMode && focusedNodeId) {
        painter.fillRect(QRectF(0, 0, size.width(), 32), argbColor(v.accentColor, 0.9));
        const NodePtr focused = findNode(data.nodeData, *focusedNodeId);
        const QFont titleFont = renderFont(14, 500);
        // The 32 units taken off leave 16 at each side, and the clamp keeps the width from going
        // negative in a very narrow view. If the focused node is gone, the fallback name stands in
        // for its topic.
        const QString title = cutWithDots(strings->focusModeTitle(focused ? focused->topic : strings->nodeNameFallback),
                                          titleFont, std::max(0.0, size.width() - 32));
        const RenderText titleText(title, titleFont);
        titleText.draw(painter, QPointF(16, (32 - titleText.height()) / 2), QColor(Qt::white));
        const RenderText hint(strings->escToExit, renderFont(12, 400));
        hint.draw(painter, QPointF(size.width() - 16 - hint.width(), (32 - hint.height()) / 2),
                  QColor(255, 255, 255, qRound(0.8 * 255)));
    }
    if (selectionRect) {
        painter.fillRect(*selectionRect, argbColor(v.accentColor, 0.2));
        painter.setPen(QPen(argbColor(v.accentColor), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(*selectionRect);
    }
    if (draggedNodeId && dragPosition) {
        const NodePtr dragged = findNode(data.nodeData, *draggedNodeId);
        const NodeLayout *layout = dragged ? layouts.find(dragged->id) : nullptr;
        if (layout) {
            const QSizeF ghostSize = layout->size;
            // The ghost is centred on the pointer position: a 120 × 40 node dragged to (300, 200)
            // has its top left corner at (240, 180). Its size is the layout's, not scaled by the
            // zoom.
            const QRectF ghost(*dragPosition - QPointF(ghostSize.width() / 2, ghostSize.height() / 2), ghostSize);
            QPainterPath rounded;
            rounded.addRoundedRect(ghost, v.mainRadius, v.mainRadius);
            painter.fillPath(rounded, argbColor(v.mainBgColor, 0.7));
            QPen pen(argbColor(v.accentColor, 0.8), 2);
            pen.setCapStyle(Qt::RoundCap);
            painter.strokePath(rounded, pen);
            const double fontSize = dragged->style && dragged->style->fontSize ? *dragged->style->fontSize : 14;
            const int weight = dragged->style && dragged->style->fontWeight ? *dragged->style->fontWeight : 400;
            const QFont font = renderFont(fontSize, weight);
            const RenderText topic(cutWithDots(dragged->topic, font, std::max(0.0, ghostSize.width() - 16)), font);
            topic.draw(painter, ghost.center() - QPointF(topic.width() / 2, topic.height() / 2),
                       argbColor(v.mainColor, 0.8));
        }
    }
    painter.restore();
}

// Layouts, images and opacities are compared by pointer, which is cheap but notices only a new
// object: contents altered in place would not cause a repaint. The document is compared with its
// own equality.
bool MindMapPainter::shouldRepaint(const MindMapPainter &old) const
{
    return transform != old.transform || selectionRect != old.selectionRect || draggedNodeId != old.draggedNodeId
        || dragPosition != old.dragPosition || dropTargetNodeId != old.dropTargetNodeId
        || dropInsertType != old.dropInsertType || selectedArrowId != old.selectedArrowId
        || selectedSummaryId != old.selectedSummaryId || arrowSourceNodeId != old.arrowSourceNodeId
        || hoveredExpandNodeId != old.hoveredExpandNodeId || editingNodeId != old.editingNodeId
        || editingSelection != old.editingSelection || editingComposingRange != old.editingComposingRange
        || editingSelectionColor != old.editingSelectionColor || isFocusMode != old.isFocusMode
        || focusedNodeId != old.focusedNodeId || !(data == old.data) || strings != old.strings
        || nodeImages != old.nodeImages || nodeOpacities != old.nodeOpacities
        || showExpandIndicators != old.showExpandIndicators || selectedNodeIds != old.selectedNodeIds
        || nodeLayouts != old.nodeLayouts;
}

// Compared with shouldRepaint this leaves out the transform, which the caller checks itself, and
// the selection rectangle, drag state and strings, which only the overlays use. Anything paintMap
// reads has to be listed here, or a pan would move outdated pixels and paint the uncovered strips
// in the new state beside them.
bool MindMapPainter::sameMapApartFromTransform(const MindMapPainter &old) const
{
    return dropTargetNodeId == old.dropTargetNodeId && dropInsertType == old.dropInsertType
        && selectedArrowId == old.selectedArrowId && selectedSummaryId == old.selectedSummaryId
        && arrowSourceNodeId == old.arrowSourceNodeId && hoveredExpandNodeId == old.hoveredExpandNodeId
        && editingNodeId == old.editingNodeId && editingSelection == old.editingSelection
        && editingComposingRange == old.editingComposingRange && editingSelectionColor == old.editingSelectionColor
        && isFocusMode == old.isFocusMode && focusedNodeId == old.focusedNodeId && data == old.data
        && nodeImages == old.nodeImages && nodeOpacities == old.nodeOpacities
        && showExpandIndicators == old.showExpandIndicators && selectedNodeIds == old.selectedNodeIds
        && nodeLayouts == old.nodeLayouts;
}

bool MindMapPainter::shouldRebuildSemantics(const MindMapPainter &old) const
{
    // The document counts as the same object when its root is.
    return data.nodeData != old.data.nodeData || nodeLayouts != old.nodeLayouts || transform != old.transform
        || selectedNodeIds != old.selectedNodeIds || nodeOpacities != old.nodeOpacities || strings != old.strings;
}

// Produces one entry per laid-out node, parents before children. Rectangles stay in canvas units
// with the view transform beside them, so a consumer must apply it to get view positions.
std::vector<MindMapSemanticsNode> MindMapPainter::semanticsNodes(QSizeF size) const
{
    Q_UNUSED(size);
    std::vector<MindMapSemanticsNode> nodes;
    if (!data.nodeData || !nodeLayouts) return nodes;
    const std::function<void(const NodePtr &)> visit = [&](const NodePtr &node) {
        // A node without a layout gets no entry, but its children are still visited, unlike in
        // paintMap.
        if (const NodeLayout *layout = nodeLayouts->find(node->id)) {
            MindMapSemanticsNode semantics;
            semantics.key = QStringLiteral("mind-map-node-") + node->id;
            semantics.nodeId = node->id;
            semantics.rect = layout->bounds();
            semantics.transform = transform;
            const QString topic = node->topic.trimmed();
            semantics.label = topic.isEmpty() ? strings->newNode : topic;
            QStringList tags;
            for (const TagData &tag : node->tags)
                if (const QString text = tag.text.trimmed(); !text.isEmpty()) tags << text;
            // Blank tags were dropped above, so the suffix appears only when there is something to
            // read: topic A with tags x and y gives "A，标签 x、y".
            if (!tags.isEmpty()) semantics.label += QStringLiteral("，标签 ") + tags.join(QStringLiteral("、"));
            semantics.selected = selectedNodeIds && selectedNodeIds->contains(node->id);
            semantics.enabled = bool(onSemanticsTapNode);
            // The handler and id are captured by value, so the callback still works after this
            // painter and the node are gone.
            if (onSemanticsTapNode) semantics.onTap = [tap = onSemanticsTapNode, id = node->id] { tap(id); };
            if (onSemanticsLongPressNode)
                semantics.onLongPress = [press = onSemanticsLongPressNode, id = node->id] { press(id); };
            nodes.push_back(std::move(semantics));
        }
        // Descendants of a collapsed node are left out, even if the layouts still hold entries for
        // them.
        if (node->expanded)
            for (const NodePtr &child : node->children) visit(child);
    };
    visit(data.nodeData);
    return nodes;
}

} // namespace mind_map
