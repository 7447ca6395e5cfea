/*
 * Turns pointer positions on the canvas into hits and controller actions. Incoming points are in
 * screen coordinates and are mapped through the inverse transform, because layouts are kept in
 * canvas units. Taps go through the hit tests in a fixed priority, while drags run from a start
 * through updates to an end, with member flags set at the start deciding what later updates do.
 * The const hit tests share lazily filled caches for the node index, the arrow samples and a grid
 * of layout entries, each refreshed when its inputs differ. The layouts and transform must be
 * those on display, so updateContext has to run whenever either changes.
 */
#include "mind_map_engine/interaction/gesture_handler.h"

#include "mind_map_engine/rendering/arrow_renderer.h"
#include "mind_map_engine/rendering/summary_renderer.h"
#include "mind_map_engine/utils/engine_log.h"


#include <algorithm>
#include <cmath>

namespace mind_map {

namespace {

// Measured on screen, so it is divided by the scale before being compared with canvas lengths.
constexpr double kMinimumHitSize = 24;
// Also a screen length: at scale 2 the handle is caught within 5 canvas units of its centre.
constexpr double kControlPointRadius = 10;
// How far beyond its node a node's marks (indicator, link mark, badge) may reach: nodes
// farther from the point are not measured.
constexpr double kMarkReach = 64;

// The rectangle is half open: for x from 0 to 10, a point at 0 is inside and one at 10 is not. Two
// rectangles that share an edge therefore never both claim a point on it.
bool holds(const QRectF &rect, QPointF point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top()
        && point.y() < rect.bottom();
}

// Gives the offsets of the two control points, the first from the centre of the source node and
// the second from the centre of the target node. Hit testing and control point dragging both go
// through here, so they agree on where the handles are.
std::pair<QPointF, QPointF> effectiveDeltas(const ArrowData &arrow, const NodeLayout &from, const NodeLayout &to)
{
    // Two zero offsets stand for "not set" and yield the default curve. If just one of them is
    // zero, both stored values are kept as they are.
    if (arrow.delta1 == QPointF(0, 0) && arrow.delta2 == QPointF(0, 0))
        return ArrowUtils::calculateDefaultDeltas(from, to);
    return {arrow.delta1, arrow.delta2};
}

} // namespace

// The controller is held by reference and the drag manager as a plain pointer, so both must
// outlive the handler. The drag manager may be null: node drags are then tracked by their flag but
// move nothing.
GestureHandler::GestureHandler(MindMapController &controller, std::shared_ptr<const LayoutResult> layouts,
                               QTransform transform, GestureCallbacks callbacks, DragManager *dragManager)
    : m_controller(controller), m_callbacks(std::move(callbacks)), m_drag(dragManager)
{
    updateContext(std::move(layouts), transform);
}

void GestureHandler::updateContext(std::shared_ptr<const LayoutResult> layouts, QTransform transform)
{
    // Compares pointers, and must do so before the move on the next line empties the parameter. A
    // change of transform alone keeps the samples, since they are in canvas units.
    if (layouts != m_layouts) m_arrowCache.clear();
    // A null argument becomes an empty result, so the hit tests can dereference m_layouts without
    // checking it.
    m_layouts = layouts ? std::move(layouts) : std::make_shared<const LayoutResult>();
    m_transform = transform;
    // Kept beside the transform so that toCanvas need not invert a matrix for each point. Qt
    // returns the identity when the matrix cannot be inverted.
    m_inverse = transform.inverted();
}

// Averages the horizontal and vertical factors, ignoring mirroring. Callers divide by the result,
// so a zero or non-finite scale is replaced by 1.
double GestureHandler::currentScale() const
{
    const double scale = (std::abs(m_transform.m11()) + std::abs(m_transform.m22())) / 2;
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

const QHash<QString, GestureHandler::IndexedNode> &GestureHandler::nodeIndex() const
{
    // Depths count from the root the map is drawn from: in focus mode the focused node
    // stands at depth 0, as the painter draws it, and its marks are hit where they show.
    NodePtr root = m_controller.data().nodeData;
    if (m_controller.isFocusMode() && m_controller.focusedNodeId())
        if (NodePtr focused = TreeUtils::findNode(root, *m_controller.focusedNodeId())) root = focused;
    // The cached index is kept as long as the drawn root is the same object. Entering or leaving
    // focus mode changes that root, and with it the depths.
    if (root != m_indexRoot) {
        m_index.clear();
        const std::function<void(const NodePtr &, int)> add = [&](const NodePtr &node, int depth) {
            // The walk goes parent first and children in order, and if an id occurs twice the
            // first node met keeps the entry.
            if (!m_index.contains(node->id)) m_index.insert(node->id, {node, depth});
            for (const NodePtr &child : node->children) add(child, depth + 1);
        };
        if (root) add(root, 0);
        m_indexRoot = root;
    }
    return m_index;
}

int GestureHandler::depthOf(const QString &id) const
{
    const auto found = nodeIndex().constFind(id);
    return found == nodeIndex().constEnd() ? 0 : found->depth;
}

// Finds the horizontal centre against which leftSide decides on which side of the map a node lies.
// The drawn root's own layout is preferred; without one, the shallowest indexed node that has a
// layout stands in, the earliest entry winning a tie. Nothing is returned when no entry matches.
std::optional<double> GestureHandler::renderRootCenterX() const
{
    // Called for its effect of bringing m_indexRoot up to date before it is read.
    nodeIndex();
    const NodePtr root = m_indexRoot;
    if (root)
        if (const NodeLayout *layout = m_layouts->find(root->id)) return layout->bounds().center().x();
    std::optional<double> best;
    int bestDepth = 0;
    const auto &index = nodeIndex();
    for (const auto &[id, layout] : m_layouts->entries()) {
        const auto found = index.constFind(id);
        if (found == index.constEnd()) continue;
        const int depth = found->depth;
        if (!best || depth < bestDepth) {
            best = layout.bounds().center().x();
            bestDepth = depth;
        }
    }
    return best;
}

// An unknown centre gives no answer rather than "right", leaving the choice to the renderer
// function that receives it. A node exactly on the centre line counts as right.
std::optional<bool> GestureHandler::leftSide(const NodeLayout &layout, std::optional<double> centreX)
{
    if (!centreX) return std::nullopt;
    return layout.bounds().center().x() < *centreX;
}

// Widens a small rectangle about its centre until it measures 24 on screen, each axis on its own.
// At scale 0.5 a mark 10 wide shows as 5, so it grows to 48 canvas units, while a side already
// large enough is left alone.
QRectF GestureHandler::minimumHitBounds(const QRectF &rect) const
{
    // The floor of 0.01 prevents division by zero and caps the minimum at 2400 canvas units.
    const double scale = std::max({std::abs(m_transform.m11()), std::abs(m_transform.m22()), 0.01});
    const double minimum = kMinimumHitSize / scale;
    QRectF grown = rect;
    if (rect.width() * scale < kMinimumHitSize) {
        grown.setLeft(rect.center().x() - minimum / 2);
        // Must follow setLeft, which moves the left edge but keeps the right one and so changes
        // the width.
        grown.setWidth(minimum);
    }
    if (rect.height() * scale < kMinimumHitSize) {
        grown.setTop(rect.center().y() - minimum / 2);
        grown.setHeight(minimum);
    }
    return grown;
}

// Side of a square grid cell in canvas units.
constexpr double kGridCell = 256;

// Adds the growth that minimumHitBounds may apply to the fixed reach of the marks, using the same
// scale: 88 canvas units at scale 1, 112 at scale 0.5. The two must stay in step, or an enlarged
// mark could extend past the area the grid covers.
double GestureHandler::markReach() const
{
    return kMarkReach + kMinimumHitSize / std::max({std::abs(m_transform.m11()), std::abs(m_transform.m22()), 0.01});
}

// Returns indices into the layout entries whose bounds, widened by the reach, overlap the cell
// holding the point. This is a coarse filter: callers still have to test the exact mark bounds.
std::vector<int> GestureHandler::entriesNear(QPointF canvasPoint) const
{
    const double reach = markReach();
    // Rounds down rather than towards zero, so -1 falls in cell -1 and 255 in cell 0. A plain cast
    // would merge the cells on both sides of the origin.
    const auto cellOf = [](double v) { return qint64(std::floor(v / kGridCell)); };
    // Packs the two cell numbers into one key, x in the upper 32 bits and y in the lower. The cast
    // through quint32 keeps a negative y from spreading its sign bits over x.
    const auto key = [](qint64 x, qint64 y) { return (quint64(quint32(qint32(x))) << 32) | quint32(qint32(y)); };
    // The reach depends on the zoom but not on panning, so moving the view reuses the grid while
    // zooming rebuilds it.
    if (m_gridLayouts != m_layouts || m_gridReach != reach) {
        m_grid.clear();
        const auto &entries = m_layouts->entries();
        for (int i = 0; i < int(entries.size()); ++i) {
            // Widening the entry here, and filing it under each cell it overlaps, means a lookup
            // needs just the one cell that contains the point. Indices are added in rising order,
            // which keeps each cell's list in layout order.
            const QRectF r = entries[size_t(i)].second.bounds().adjusted(-reach, -reach, reach, reach);
            for (qint64 x = cellOf(r.left()); x <= cellOf(r.right()); ++x)
                for (qint64 y = cellOf(r.top()); y <= cellOf(r.bottom()); ++y) m_grid[key(x, y)].push_back(i);
        }
        // Holding the shared pointer keeps the old layouts alive, so a new result cannot take the
        // same address and pass for the one the grid was built from.
        m_gridLayouts = m_layouts;
        m_gridReach = reach;
    }
    const auto found = m_grid.constFind(key(cellOf(canvasPoint.x()), cellOf(canvasPoint.y())));
    return found == m_grid.constEnd() ? std::vector<int>{} : *found;
}

// Where node bounds overlap, the first entry in layout order wins.
std::optional<QString> GestureHandler::hitTestNode(QPointF point) const
{
    const QPointF p = toCanvas(point);
    for (const auto &[id, layout] : m_layouts->entries())
        if (holds(layout.bounds(), p)) return id;
    return std::nullopt;
}

// Number of consecutive samples that share one bounding box. Building the boxes and walking them
// in distanceToArrow must use the same value, since a run's first sample is found as run × 16.
constexpr int kSampleRun = 16;

// Returns the arrow's curve as points, from the cache when possible, or null when either end has
// no layout. The pointer refers into the hash, so it must be used before the next call, which may
// insert and move the entries.
const GestureHandler::ArrowSamples *GestureHandler::arrowSamples(const ArrowData &arrow) const
{
    const NodeLayout *from = m_layouts->find(arrow.fromNodeId);
    const NodeLayout *to = m_layouts->find(arrow.toNodeId);
    if (!from || !to) return nullptr;
    const auto cached = m_arrowCache.constFind(arrow.id);
    // The id alone does not prove the entry current: the arrow's data or either node's layout may
    // have changed, and each of these shapes the curve.
    if (cached != m_arrowCache.constEnd() && cached->arrow == arrow && cached->from == *from && cached->to == *to)
        return &*cached;
    ArrowSamples entry{arrow, *from, *to, {}, {}};
    const auto [delta1, delta2] = effectiveDeltas(arrow, *from, *to);
    // The curve runs from centre to centre, so parts of it lie beneath the nodes themselves.
    const QPointF p0 = from->bounds().center();
    const QPointF p1 = p0 + delta1;
    const QPointF p3 = to->bounds().center();
    const QPointF p2 = p3 + delta2;
    const auto length = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    const double polyline = length(p0, p1) + length(p1, p2) + length(p2, p3);
    // Aims at a sample about every 10 canvas units along the control polygon, which is never
    // shorter than the curve. A polygon of 1000 gives 100 steps; short arrows still get 32, and
    // long ones stop at 180.
    const int n = std::clamp(int(std::lround(polyline / 10)), 32, 180);
    entry.samples.reserve(size_t(n) + 1);
    // Both ends are included, so n steps make n + 1 samples: 100 steps give 101 points, stored as
    // six full runs and a last one of 5.
    for (int i = 0; i <= n; ++i) entry.samples.push_back(ArrowUtils::calculateBezierPoint(p0, p1, p2, p3, double(i) / n));
    // Boxes from coordinates (a box of one point is "null" to QRectF and vanishes in a union).
    double minX = entry.samples.front().x(), maxX = minX, minY = entry.samples.front().y(), maxY = minY;
    for (size_t start = 0; start < entry.samples.size(); start += kSampleRun) {
        double left = entry.samples[start].x(), right = left, top = entry.samples[start].y(), bottom = top;
        for (size_t i = start; i < std::min(entry.samples.size(), start + kSampleRun); ++i) {
            left = std::min(left, entry.samples[i].x());
            right = std::max(right, entry.samples[i].x());
            top = std::min(top, entry.samples[i].y());
            bottom = std::max(bottom, entry.samples[i].y());
        }
        entry.runBoxes.emplace_back(QPointF(left, top), QPointF(right, bottom));
        minX = std::min(minX, left);
        maxX = std::max(maxX, right);
        minY = std::min(minY, top);
        maxY = std::max(maxY, bottom);
    }
    entry.box = QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
    // Replaces any stale entry with the same id.
    return &*m_arrowCache.insert(arrow.id, std::move(entry));
}

// Measures to the nearest sample, not to the segments between samples. The distance is infinite
// when each box is out of range, so a caller must compare the pair's two values; an empty result
// means the arrow has no curve.
std::optional<std::pair<double, double>> GestureHandler::distanceToArrow(const ArrowData &arrow,
                                                                         QPointF canvasPoint) const
{
    const ArrowSamples *curve = arrowSamples(arrow);
    if (!curve) return std::nullopt;
    const double stroke = arrow.style && arrow.style->strokeWidth ? *arrow.style->strokeWidth : 2.0;
    // Thicker lines are easier to hit, within limits set on screen. A stroke of 2 gives 11.6, or
    // 5.8 canvas units at scale 2; a stroke of 10 would give 26 and is held to 20.
    const double tolerance = std::clamp(stroke * 1.8 + 8, 10.0, 20.0) / currentScale();
    // Runs of samples whose box lies farther than the tolerance cannot hit: skipped.
    double best = std::numeric_limits<double>::infinity();
    if (!curve->box.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(canvasPoint))
        return std::pair{best, tolerance};
    for (size_t run = 0; run < curve->runBoxes.size(); ++run) {
        if (!curve->runBoxes[run].adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(canvasPoint))
            continue;
        const size_t start = run * kSampleRun;
        for (size_t i = start; i < std::min(curve->samples.size(), start + kSampleRun); ++i) {
            const double x = curve->samples[i].x() - canvasPoint.x();
            const double y = curve->samples[i].y() - canvasPoint.y();
            // Squared distances suffice for finding the minimum, so the root is taken once at the
            // end.
            best = std::min(best, x * x + y * y);
        }
    }
    return std::pair{std::sqrt(best), tolerance};
}

std::optional<QString> GestureHandler::hitTestArrow(QPointF point) const
{
    const QPointF p = toCanvas(point);
    std::optional<QString> best;
    double bestDistance = 0;
    for (const ArrowData &arrow : m_controller.data().arrows) {
        const auto distance = distanceToArrow(arrow, p);
        if (!distance || distance->first > distance->second) continue;
        // The nearest arrow wins, and of two equally near the one earlier in the list.
        if (!best || distance->first < bestDistance) {
            best = arrow.id;
            bestDistance = distance->first;
        }
    }
    return best;
}

// Tests the handles of the selected arrow alone and returns its id with 0 for the handle at the
// source or 1 for the one at the target. Where the two overlap, the source handle is taken.
std::optional<std::pair<QString, int>> GestureHandler::hitTestArrowControlPoint(QPointF point) const
{
    const auto selected = m_controller.selectedArrowId();
    if (!selected) return std::nullopt;
    const auto arrow = m_controller.getArrow(*selected);
    if (!arrow) return std::nullopt;
    const NodeLayout *from = m_layouts->find(arrow->fromNodeId);
    const NodeLayout *to = m_layouts->find(arrow->toNodeId);
    if (!from || !to) return std::nullopt;
    const auto [delta1, delta2] = effectiveDeltas(*arrow, *from, *to);
    const QPointF p = toCanvas(point);
    const double radius = kControlPointRadius / currentScale();
    const QPointF c1 = from->bounds().center() + delta1;
    const QPointF c2 = to->bounds().center() + delta2;
    if (std::hypot(p.x() - c1.x(), p.y() - c1.y()) < radius) return std::pair{arrow->id, 0};
    if (std::hypot(p.x() - c2.x(), p.y() - c2.y()) < radius) return std::pair{arrow->id, 1};
    return std::nullopt;
}

std::optional<QString> GestureHandler::hitTestSummary(QPointF point) const
{
    const QPointF p = toCanvas(point);
    const MindMapData &data = m_controller.data();
    // Goes backwards, so where summaries overlap the later one in the list is hit.
    for (auto it = data.summaries.rbegin(); it != data.summaries.rend(); ++it) {
        const auto context = SummaryRenderer::findNodeContext(data.nodeData, it->parentNodeId);
        // A summary whose parent is not found, or whose context carries a negative number, cannot
        // be hit.
        if (!context || context->second < 0) continue;
        const auto bounds = SummaryRenderer::getSummaryBounds(*it, context->first, *m_layouts, context->second,
                                                              context->second > 0, data.theme);
        if (bounds && holds(*bounds, p)) return it->id;
    }
    return std::nullopt;
}

// Narrows the candidates with entriesNear, then asks the renderer where the indicator is drawn, so
// that the hit area follows the picture. Entries outside the node index are passed over, as they
// are in the other two mark tests.
std::optional<QString> GestureHandler::hitTestExpandIndicator(QPointF point) const
{
    const QPointF p = toCanvas(point);
    const MindMapData &data = m_controller.data();
    const auto &index = nodeIndex();
    const auto centreX = renderRootCenterX();
    const auto &entries = m_layouts->entries();
    for (const int entry : entriesNear(p)) {
        const auto &[id, layout] = entries[size_t(entry)];
        const auto found = index.constFind(id);
        // The drawn root and nodes without children are skipped. In focus mode that includes the
        // focused node, which has depth 0.
        if (found == index.constEnd() || found->node->children.empty() || found->depth == 0) continue;
        const auto bounds = NodeRenderer::getExpandIndicatorBounds(*found->node, layout, data.theme, found->depth,
                                                                   leftSide(layout, centreX));
        if (bounds && holds(minimumHitBounds(*bounds), p)) return id;
    }
    return std::nullopt;
}

std::optional<QString> GestureHandler::hitTestHyperlinkIndicator(QPointF point) const
{
    const QPointF p = toCanvas(point);
    const auto &index = nodeIndex();
    const auto centreX = renderRootCenterX();
    const auto &entries = m_layouts->entries();
    for (const int entry : entriesNear(p)) {
        const auto &[id, layout] = entries[size_t(entry)];
        const auto found = index.constFind(id);
        if (found == index.constEnd()) continue;
        const auto bounds = NodeRenderer::getHyperlinkIndicatorBounds(*found->node, layout, found->depth,
                                                                      leftSide(layout, centreX));
        if (bounds && holds(minimumHitBounds(*bounds), p)) return id;
    }
    return std::nullopt;
}

std::optional<QString> GestureHandler::hitTestBindingBadge(QPointF point) const
{
    const QPointF p = toCanvas(point);
    const MindMapData &data = m_controller.data();
    const auto &index = nodeIndex();
    const auto &entries = m_layouts->entries();
    for (const int entry : entriesNear(p)) {
        const auto &[id, layout] = entries[size_t(entry)];
        const auto found = index.constFind(id);
        if (found == index.constEnd() || !found->node->binding) continue;
        const auto bounds = NodeRenderer::getBindingBadgeBounds(*found->node, layout, data.theme, found->depth);
        if (bounds && holds(minimumHitBounds(*bounds), p)) return id;
    }
    return std::nullopt;
}

std::optional<QUrl> GestureHandler::normalizeHyperlink(const QString &link)
{
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) url = QUrl(QStringLiteral("https://") + trimmed, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return std::nullopt;
    // Mail addresses have no host part, so the demand for a host applies to web links alone.
    if (scheme != QLatin1String("mailto") && url.host().isEmpty()) return std::nullopt;
    return url;
}

void GestureHandler::handleHyperlinkClick(const QString &nodeId)
{
    const NodePtr node = TreeUtils::findNode(m_controller.data().nodeData, nodeId);
    if (!node || !node->hyperLink || node->hyperLink->trimmed().isEmpty()) return;
    if (const auto url = normalizeHyperlink(*node->hyperLink)) {
        // With no callback set, the link counts as not opened and the failure is logged.
        const bool opened = m_callbacks.openUrl ? m_callbacks.openUrl(*url) : false;
        if (!opened) engineLog(QStringLiteral("Failed to open hyperlink: %1").arg(url->toString()));
    } else {
        engineLog(QStringLiteral("Refused to open hyperlink of node %1: not a web or mail address").arg(nodeId));
    }
    // Emitted for each non-empty link, whether it was opened, failed to open or was refused.
    m_controller.emitEvent({MindMapEvent::Kind::hyperlinkClick, nodeId, {}, {}});
    engineLog(QStringLiteral("Hyperlink clicked"));
}

// The first tap on a node picks the source and a tap on another node picks the target. Tapping the
// source again, or empty space, leaves the mode.
void GestureHandler::handleArrowCreationTap(QPointF position)
{
    const auto node = hitTestNode(position);
    if (!node) {
        m_controller.exitArrowCreationMode();
        return;
    }
    const auto source = m_controller.arrowSourceNodeId();
    if (!source) m_controller.selectArrowSourceNode(*node);
    else if (*source == *node) m_controller.exitArrowCreationMode();
    else m_controller.selectArrowTargetNode(*node);
}

// Taps on nodes add to or remove from the selection. A tap elsewhere finishes: it creates the
// summary if nodes are selected, and leaves the mode even if creation throws.
void GestureHandler::handleSummaryCreationTap(QPointF position)
{
    if (const auto node = hitTestNode(position)) {
        m_controller.toggleSummaryNodeSelection(*node);
        return;
    }
    if (!m_controller.summarySelectedNodeIds().isEmpty()) {
        try {
            m_controller.createSummaryFromSelection();
        } catch (const std::exception &error) {
            engineLog(QStringLiteral("Failed to create summary: %1").arg(QString::fromUtf8(error.what())));
        }
    }
    m_controller.exitSummaryCreationMode();
}

// Runs the hit tests in order of priority and acts on the first match. Badge, link mark and
// indicator come before the node because they may lie on or beside it, and arrows come last
// because their curves pass under nodes.
void GestureHandler::handleTapUp(QPointF position, bool multiSelect, bool editing)
{
    if (editing) return;
    if (m_controller.isArrowCreationMode()) {
        handleArrowCreationTap(position);
        return;
    }
    if (m_controller.isSummaryCreationMode()) {
        handleSummaryCreationTap(position);
        return;
    }
    const qint64 now = nowMs();
    if (const auto badge = hitTestBindingBadge(position)) {
        const NodePtr node = TreeUtils::findNode(m_controller.data().nodeData, *badge);
        if (node && node->binding)
            m_controller.emitEvent({MindMapEvent::Kind::nodeBindingClick, *badge, {}, node->binding});
        return;
    }
    if (const auto link = hitTestHyperlinkIndicator(position)) {
        handleHyperlinkClick(*link);
        return;
    }
    if (const auto summary = hitTestSummary(position)) {
        m_controller.selectSummary(*summary);
        m_controller.selectionManager().clearSelection();
        m_controller.deselectArrow();
        // A second tap on the same summary less than 300 ms after the first opens the editor: 299
        // counts, 300 does not. Clearing the record afterwards keeps a third quick tap from
        // counting as another double tap.
        if (m_lastSummaryTap == *summary && now - m_lastSummaryTapMs < kDoubleTapMs) {
            m_controller.selectSummary(*summary);
            if (m_callbacks.beginSummaryEdit) m_callbacks.beginSummaryEdit(*summary);
            m_lastSummaryTap.reset();
            m_lastSummaryTapMs = 0;
        } else {
            m_lastSummaryTap = *summary;
            m_lastSummaryTapMs = now;
        }
        return;
    }
    if (const auto indicator = hitTestExpandIndicator(position)) {
        m_controller.toggleNodeExpanded(*indicator);
        return;
    }
    if (const auto node = hitTestNode(position)) {
        // The first tap has already selected the node, so the second one leaves the selection
        // alone and starts editing.
        if (m_lastNodeTap == *node && now - m_lastNodeTapMs < kDoubleTapMs) {
            m_controller.deselectSummary();
            m_controller.emitEvent({MindMapEvent::Kind::beginEdit, *node, {}, {}});
            if (m_callbacks.beginEdit) m_callbacks.beginEdit(*node, true);
            m_lastNodeTap.reset();
            m_lastNodeTapMs = 0;
        } else {
            if (multiSelect) m_controller.selectionManager().toggleSelection(*node);
            else m_controller.selectionManager().selectNode(*node);
            m_controller.deselectArrow();
            m_controller.deselectSummary();
            m_lastNodeTap = *node;
            m_lastNodeTapMs = now;
        }
        return;
    }
    if (const auto arrow = hitTestArrow(position)) {
        m_controller.selectArrow(*arrow);
        m_controller.selectionManager().clearSelection();
        m_controller.deselectSummary();
        if (m_lastArrowTap == *arrow && now - m_lastArrowTapMs < kDoubleTapMs) {
            m_controller.selectArrow(*arrow);
            if (m_callbacks.beginArrowEdit) m_callbacks.beginArrowEdit(*arrow);
            m_lastArrowTap.reset();
            m_lastArrowTapMs = 0;
        } else {
            m_lastArrowTap = *arrow;
            m_lastArrowTapMs = now;
        }
        return;
    }
    // With multi-select held, a tap that misses keeps the current selection, though the callback
    // below is still told of it.
    if (!multiSelect) {
        m_controller.selectionManager().clearSelection();
        m_controller.deselectArrow();
        m_controller.deselectSummary();
    }
    if (m_callbacks.tapEmptySpace) m_callbacks.tapEmptySpace();
}

void GestureHandler::handleSecondaryTapUp(QPointF position, bool editing)
{
    if (editing) return;
    if (const auto node = hitTestNode(position))
        if (m_callbacks.showContextMenu) m_callbacks.showContextMenu(*node, position);
}

void GestureHandler::handleLongPress(QPointF position, bool editing)
{
    handleSecondaryTapUp(position, editing);
}

// Chooses the mode for the whole gesture. Holding space pans whatever lies beneath; otherwise one
// pointer takes a control point, an expand indicator, a node or empty space, in that order, and
// several pointers begin a pinch.
void GestureHandler::handleScaleStart(QPointF focalPoint, int pointerCount, bool editing, bool secondaryPanning,
                                      bool spaceHeld)
{
    if (editing) return;
    // A running view animation would otherwise go on changing the view under the user's gesture.
    m_controller.cancelViewAnimation();
    m_panning = false;
    m_scaling = false;
    if (secondaryPanning) return;
    ZoomPanManager &zoomPan = m_controller.zoomPanManager();
    if (spaceHeld) {
        m_panning = true;
        m_selecting = false;
        m_draggingNode = false;
        m_controlArrowId.reset();
        zoomPan.handlePanStart();
        return;
    }
    if (pointerCount <= 1) {
        if (const auto control = hitTestArrowControlPoint(focalPoint)) {
            m_controlArrowId = control->first;
            m_controlIndex = control->second;
            m_controlLast = focalPoint;
        } else if (hitTestExpandIndicator(focalPoint)) {
            // The tap, if any, toggles it; a drag from here does nothing.
        } else if (const auto node = hitTestNode(focalPoint)) {
            m_draggingNode = true;
            if (m_drag) m_drag->startDrag(*node, focalPoint);
        } else {
            m_selecting = true;
            m_selectStart = focalPoint;
            m_selectEnd = focalPoint;
            // Zero marks that no scan has been made, so the first movement selects at once instead
            // of waiting out the interval.
            m_lastScanUs = 0;
            if (m_callbacks.selectionRectChanged) m_callbacks.selectionRectChanged(QRectF(focalPoint, focalPoint));
        }
        return;
    }
    m_scaling = true;
    zoomPan.handleScaleStart(focalPoint);
}

void GestureHandler::handleScaleUpdate(QPointF focalPoint, QPointF focalDelta, int pointerCount, double scale,
                                       bool secondaryPanning, bool spaceHeld)
{
    if (secondaryPanning) return;
    ZoomPanManager &zoomPan = m_controller.zoomPanManager();
    if (pointerCount > 1 && !m_scaling) {
        // A second finger joined: whatever one pointer was doing stops, the pinch begins.
        if (m_drag) m_drag->cancelDrag();
        if (m_panning) zoomPan.handlePanEnd();
        m_panning = m_selecting = m_draggingNode = false;
        m_controlArrowId.reset();
        // The rectangle has to be withdrawn through the callback too, or its owner would keep
        // showing it during the pinch.
        if (m_selectStart || m_selectEnd) {
            m_selectStart.reset();
            m_selectEnd.reset();
            if (m_callbacks.selectionRectChanged) m_callbacks.selectionRectChanged(std::nullopt);
        }
        m_controller.cancelViewAnimation();
        m_scaling = true;
        zoomPan.handleScaleStart(focalPoint);
    }
    // If a finger lifts during the pinch, updates with one pointer no longer zoom, but m_scaling
    // stays set until handleScaleEnd closes the pinch.
    if (m_scaling && pointerCount > 1) {
        zoomPan.handleScaleUpdate(focalPoint, scale);
        return;
    }
    if (m_controlArrowId) {
        updateArrowControlPoint(focalPoint);
    } else if (m_panning || spaceHeld) {
        zoomPan.handlePanUpdate(focalDelta);
    } else if (m_selecting && m_selectStart) {
        m_selectEnd = focalPoint;
        if (m_callbacks.selectionRectChanged)
            m_callbacks.selectionRectChanged(QRectF(*m_selectStart, *m_selectEnd).normalized());
        scanSelection(false);
    } else if (m_draggingNode && m_drag) {
        m_drag->updateDrag(focalPoint, m_layouts, m_transform, m_controller.data().nodeData);
    }
}

// Ends one mode, checking the pinch first, and clears that mode's state.
void GestureHandler::handleScaleEnd()
{
    ZoomPanManager &zoomPan = m_controller.zoomPanManager();
    if (m_scaling) {
        zoomPan.handleScaleEnd();
        m_scaling = false;
    } else if (m_controlArrowId) {
        m_controlArrowId.reset();
    } else if (m_panning) {
        zoomPan.handlePanEnd();
        m_panning = false;
    } else if (m_selecting) {
        // Forced, because the last movement may have fallen inside the scan interval. It must come
        // before the corners are reset, since scanSelection returns early without them.
        scanSelection(true);
        m_selectStart.reset();
        m_selectEnd.reset();
        m_selecting = false;
        if (m_callbacks.selectionRectChanged) m_callbacks.selectionRectChanged(std::nullopt);
    } else if (m_draggingNode) {
        completeNodeDrag();
        m_draggingNode = false;
    }
}

// Selects the nodes touched by the rectangle. Unforced calls are limited to one per 16 ms, so fast
// pointer movement does not walk the layouts on each event.
void GestureHandler::scanSelection(bool force)
{
    if (!m_selectStart || !m_selectEnd) return;
    // Converted from milliseconds to match kSelectionScanUs, so the steps are 1000 µs.
    const qint64 now = nowMs() * 1000;
    if (!force && m_lastScanUs != 0 && now - m_lastScanUs < kSelectionScanUs) return;
    m_lastScanUs = now;
    // The corners are mapped to the canvas first and then put in order, as the user may drag up or
    // to the left.
    const QRectF area = QRectF(toCanvas(*m_selectStart), toCanvas(*m_selectEnd)).normalized();
    QStringList ids;
    for (const auto &[id, layout] : m_layouts->entries()) {
        const QRectF r = layout.bounds();
        // A partial overlap is enough, but a shared edge is not: a node ending at x = 100 is not
        // selected by an area starting there.
        if (r.right() > area.left() && area.right() > r.left() && r.bottom() > area.top() && area.bottom() > r.top())
            ids.push_back(id);
    }
    m_controller.selectionManager().selectNodes(ids);
}

void GestureHandler::updateArrowControlPoint(QPointF focalPoint)
{
    const auto arrow = m_controller.getArrow(*m_controlArrowId);
    if (!arrow) return;
    const NodeLayout *from = m_layouts->find(arrow->fromNodeId);
    const NodeLayout *to = m_layouts->find(arrow->toNodeId);
    if (!from || !to) return;
    // Subtracting two mapped points cancels the panning offset and leaves the scaled movement: 10
    // on screen is 5 canvas units at scale 2.
    const QPointF delta = toCanvas(focalPoint) - toCanvas(m_controlLast);
    auto [delta1, delta2] = effectiveDeltas(*arrow, *from, *to);
    if (m_controlIndex == 1) delta2 += delta;
    else delta1 += delta;
    // Both offsets are written even though one has moved, so an arrow on the default curve keeps
    // its other handle in place instead of having a zero stored for it.
    m_controller.updateArrowControlPoints(arrow->id, delta1, delta2);
    // Advanced after each applied step, because the delta is added to offsets that already contain
    // the earlier movement.
    m_controlLast = focalPoint;
}

void GestureHandler::completeNodeDrag()
{
    if (!m_drag) return;
    const NodePtr root = m_controller.data().nodeData;
    m_drag->resolveDropTargetNow(m_layouts, m_transform, root);
    const auto dragged = m_drag->draggedNodeId();
    const auto target = m_drag->dropTargetNodeId();
    const auto type = m_drag->dropInsertType();
    if (dragged && target) {
        try {
            // A missing insert type is treated like "in": the dragged node goes to the target
            // itself.
            if (!type || *type == QLatin1String("in")) {
                m_controller.moveNode(*dragged, *target);
            } else {
                const NodePtr parent = TreeUtils::findParent(root, *target);
                int index = -1;
                if (parent)
                    for (int i = 0; i < int(parent->children.size()); ++i)
                        if (parent->children[i]->id == *target) index = i;
                // For a target at position 2 among its siblings, "before" passes 2 and any other
                // type passes 3. A target without a parent, such as the root, has no siblings, so
                // the node is moved into it instead.
                if (parent && index >= 0)
                    m_controller.moveNode(*dragged, parent->id, *type == QLatin1String("before") ? index : index + 1);
                else
                    m_controller.moveNode(*dragged, *target);
            }
        } catch (const std::exception &error) {
            engineLog(QStringLiteral("Failed to move node: %1").arg(QString::fromUtf8(error.what())));
        }
    }
    // Reached after a failed move as well, since the exception is caught above, so the drag
    // manager is not left in the middle of a drag.
    m_drag->endDrag();
}

} // namespace mind_map
