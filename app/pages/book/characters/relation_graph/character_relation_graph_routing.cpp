/*
 * Finds lines between boxes and places labels beside them. The router builds an uneven grid from
 * the inflated box outlines, tries a straight line first and otherwise searches the grid with the
 * min-heap, then joins the result to the real box borders and removes needless points. Label
 * placement runs on finished paths: it samples points along a path and tests a box beside each
 * against nodes, earlier labels and other lines. The geometry helpers treat touching as free,
 * which is what lets a line run along an outline.
 */
#include "pages/book/characters/relation_graph/character_relation_graph_routing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double graphPointLength(QPointF p) { return std::hypot(p.x(), p.y()); }

double graphDot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }

// Distinct sorted values, and the position of each (looked up by exact value).
void graphAxisValues(QList<double> &values, std::map<double, int> &index)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    // Exact lookup of doubles works because route asks with coordinates computed by the same calls
    // on the same rectangles as the constructor used.
    for (int i = 0; i < values.size(); ++i) index.emplace(values[i], i);
}

} // namespace

// ---- the queue ---------------------------------------------------------------------

void CharacterGraphMinQueue::add(int index, double priority, double cost)
{
    m_heap.append({index, priority, cost});
    qsizetype k = m_heap.size() - 1;
    // The moving entry is held aside while parents shift down into the gap, and it is written once
    // at its final place.
    const Entry moving = m_heap[k];
    while (k > 0) {
        const qsizetype parent = (k - 1) / 2;
        if (!(m_heap[parent].priority > moving.priority)) break;
        m_heap[k] = m_heap[parent];
        k = parent;
    }
    m_heap[k] = moving;
}

CharacterGraphMinQueue::Entry CharacterGraphMinQueue::removeFirst()
{
    // The last entry fills the gap at the root and sinks. Removing 1 from priorities 1, 3, 2, 7
    // moves 7 to the root, then 2 above it, leaving 2, 3, 7.
    const Entry first = m_heap.front();
    const Entry moving = m_heap.back();
    m_heap.removeLast();
    const qsizetype n = m_heap.size();
    // The removed entry was the only one, so there is no root left to write to.
    if (n == 0) return first;
    qsizetype k = 0;
    while (true) {
        const qsizetype left = 2 * k + 1;
        if (left >= n) break;
        const qsizetype right = left + 1;
        const qsizetype child = right < n && m_heap[right].priority < m_heap[left].priority ? right : left;
        if (m_heap[child].priority >= moving.priority) break;
        m_heap[k] = m_heap[child];
        k = child;
    }
    m_heap[k] = moving;
    return first;
}

// ---- geometry ----------------------------------------------------------------------

QRectF characterGraphInflate(const QRectF &rect, double by) { return rect.adjusted(-by, -by, by, by); }

bool characterGraphRectsOverlap(const QRectF &a, const QRectF &b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

std::array<QPointF, 4> characterGraphPorts(const QRectF &rect)
{
    const QPointF c = rect.center();
    return {QPointF(rect.left(), c.y()), QPointF(c.x(), rect.top()), QPointF(rect.right(), c.y()),
            QPointF(c.x(), rect.bottom())};
}

QPointF characterGraphExitPoint(const QRectF &rect, QPointF target)
{
    const QPointF c = rect.center();
    const QPointF v = target - c;
    // The target lies practically on the centre and gives no direction, so the middle of the right
    // side stands in.
    if (graphPointLength(v) < 0.001) return QPointF(rect.right(), c.y());
    const double inf = std::numeric_limits<double>::infinity();
    // The factor that stretches the vector to the nearer pair of sides. For a 100 by 40 box
    // centred on the origin and target (200, 40) the factors are 0.25 and 0.5; the smaller one
    // gives (50, 10) on the right side.
    const double tx = std::abs(v.x()) >= 0.001 ? (rect.width() / 2) / std::abs(v.x()) : inf;
    const double ty = std::abs(v.y()) >= 0.001 ? (rect.height() / 2) / std::abs(v.y()) : inf;
    return c + v * std::min(tx, ty);
}

bool characterGraphSegmentIntersectsRect(QPointF a, QPointF b, const QRectF &rect)
{
    const QPointF d = b - a;
    // The part of the segment inside the rectangle, as fractions of its length; each axis narrows
    // it. From (0, 5) to (20, 5) through a box spanning 5 to 15 and 0 to 10, the x axis leaves
    // 0.25 to 0.75.
    double enter = 0, leave = 1;
    const double starts[2] = {a.x(), a.y()};
    const double deltas[2] = {d.x(), d.y()};
    const double lowers[2] = {rect.left(), rect.top()};
    const double uppers[2] = {rect.right(), rect.bottom()};
    for (int axis = 0; axis < 2; ++axis) {
        if (std::abs(deltas[axis]) < 0.00001) {
            // A segment parallel to this axis's sides cannot be divided by its delta. It is either
            // strictly between them or misses the inside, and lying exactly on a side counts as a
            // miss.
            if (starts[axis] <= lowers[axis] || starts[axis] >= uppers[axis]) return false;
            continue;
        }
        const double t1 = (lowers[axis] - starts[axis]) / deltas[axis];
        const double t2 = (uppers[axis] - starts[axis]) / deltas[axis];
        enter = std::max(enter, std::min(t1, t2));
        leave = std::min(leave, std::max(t1, t2));
        if (leave <= enter) return false;
    }
    return leave > enter && leave > 0 && enter < 1;
}

double characterGraphDistanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    QPointF q = a;
    const double lengthSquared = graphDot(d, d);
    if (lengthSquared != 0) {
        // Clamping keeps the nearest point on the segment. For (13, 4) and the segment (0, 0) to
        // (10, 0), 1.3 becomes 1 and the distance is 5. A segment of zero length skips this and
        // measures to its start.
        const double t = std::clamp(graphDot(p - a, d) / lengthSquared, 0.0, 1.0);
        q = a + d * t;
    }
    return graphPointLength(p - q);
}

std::pair<QPointF, QPointF> characterGraphSamplePath(const QList<QPointF> &path, double fraction)
{
    double total = 0;
    for (int i = 1; i < path.size(); ++i) total += graphPointLength(path[i] - path[i - 1]);
    // The distance still to walk. On the path (0, 0), (30, 0), (30, 10) the fraction 0.82 gives
    // 32.8, so 2.8 remain on the second piece and the point is (30, 2.8) with direction (0, 1).
    double s = total * fraction;
    for (int i = 1; i < path.size(); ++i) {
        const QPointF a = path[i - 1], b = path[i];
        const double len = graphPointLength(b - a);
        if (len > 0 && s <= len) return {a + (b - a) * (s / len), (b - a) / len};
        s -= len;
    }
    // Reached when rounding leaves a small remainder after the last piece, or when all points
    // coincide; the latter has no direction, so (1, 0) is returned.
    const QPointF last = path.back();
    const QPointF d = last - path[path.size() - 2];
    const double len = graphPointLength(d);
    return {last, len > 0 ? d / len : QPointF(1, 0)};
}

// ---- the router --------------------------------------------------------------------

CharacterGraphObstacleRouter::CharacterGraphObstacleRouter(const QList<CharacterGraphNode> &nodes, QSizeF canvasSize)
    : m_nodes(nodes)
{
    // The router keeps a reference to the node list, so the list must outlive it and stay
    // unchanged. Obstacles are stored in node order because route uses the same index for both.
    m_obstacles.reserve(nodes.size());
    m_xs = {0, canvasSize.width()};
    m_ys = {0, canvasSize.height()};
    for (const CharacterGraphNode &node : nodes) {
        const QRectF obstacle = characterGraphInflate(node.rect, kObstacleInflate);
        m_obstacles.append(obstacle);
        // The centre lines are part of the grid because the ports lie on them; without these
        // values indexOf would throw for a port.
        m_xs << obstacle.left() << obstacle.center().x() << obstacle.right();
        m_ys << obstacle.top() << obstacle.center().y() << obstacle.bottom();
    }
    graphAxisValues(m_xs, m_xIndex);
    graphAxisValues(m_ys, m_yIndex);
    const int nx = columns(), ny = rows();
    // An entry of m_horizontal describes the step from its cell to the right, one of m_vertical
    // the step downwards.
    m_horizontal.fill(true, qsizetype(nx) * ny);
    m_vertical.fill(true, qsizetype(nx) * ny);
    for (const QRectF &obstacle : m_obstacles) {
        const int c0 = m_xIndex.at(obstacle.left()), c1 = m_xIndex.at(obstacle.right());
        const int r0 = m_yIndex.at(obstacle.top()), r1 = m_yIndex.at(obstacle.bottom());
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                const int i = r * nx + c;
                // For a box over columns 2 to 4 and rows 1 to 3 this closes the steps in row 2
                // that start at columns 2 and 3, while rows 1 and 3, the outline, are left open.
                // The next line does the same for columns.
                if (r0 < r && r < r1 && c < c1) m_horizontal[i] = false;
                if (c0 < c && c < c1 && r < r1) m_vertical[i] = false;
            }
        }
    }
}

int CharacterGraphObstacleRouter::indexOf(QPointF point) const
{
    // Cells are numbered row by row. The point must consist of stored axis values, since at()
    // throws for others.
    return m_yIndex.at(point.y()) * columns() + m_xIndex.at(point.x());
}

QPointF CharacterGraphObstacleRouter::pointOf(int index) const
{
    return QPointF(m_xs[index % columns()], m_ys[index / columns()]);
}

QList<QPointF> CharacterGraphObstacleRouter::route(int fromNode, int toNode) const
{
    const QRectF fromRect = m_nodes[fromNode].rect;
    const QRectF toRect = m_nodes[toNode].rect;
    // The straight line is measured between the real borders; inflated boxes matter only for the
    // obstacles in between.
    const QPointF start = characterGraphExitPoint(fromRect, toRect.center());
    const QPointF end = characterGraphExitPoint(toRect, fromRect.center());

    bool blocked = false;
    for (int i = 0; i < m_nodes.size() && !blocked; ++i) {
        if (i == fromNode || i == toNode) continue;
        blocked = characterGraphSegmentIntersectsRect(start, end, characterGraphInflate(m_nodes[i].rect, kStraightInflate));
    }
    if (!blocked) return {start, end};

    const auto cellsOf = [this](const QRectF &obstacle) {
        QList<int> cells;
        for (const QPointF &port : characterGraphPorts(obstacle)) {
            const int cell = indexOf(port);
            if (!cells.contains(cell)) cells.append(cell);
        }
        return cells;
    };
    const QList<int> starts = cellsOf(m_obstacles[fromNode]);
    const QList<int> targets = cellsOf(m_obstacles[toNode]);
    QList<QPointF> targetPoints;
    for (int t : targets) targetPoints.append(pointOf(t));
    // Distance along the axes to the nearest target port. Grid steps are axis-parallel, so this
    // never exceeds the remaining cost, and the first target taken from the queue is a shortest
    // one.
    const auto estimate = [&](int cell) {
        const QPointF p = pointOf(cell);
        double best = std::numeric_limits<double>::infinity();
        for (const QPointF &t : targetPoints) best = std::min(best, std::abs(p.x() - t.x()) + std::abs(p.y() - t.y()));
        return best;
    };

    const int nx = columns(), ny = rows();
    QList<double> cost(qsizetype(nx) * ny, std::numeric_limits<double>::infinity());
    QList<int> previous(qsizetype(nx) * ny, -1);
    CharacterGraphMinQueue queue;
    // All ports of the source box start at cost 0, so one search covers every combination of
    // sides. Their previous entry stays -1, which ends the walk back.
    for (int s : starts) {
        cost[s] = 0;
        queue.add(s, estimate(s), 0);
    }
    int reached = -1;
    while (!queue.isEmpty()) {
        const CharacterGraphMinQueue::Entry entry = queue.removeFirst();
        const int i = entry.index;
        // A cell is queued again whenever its cost improves, and outdated entries stay in the
        // heap. They are recognised by a cost that no longer matches.
        if (entry.cost != cost[i]) continue;
        if (targets.contains(i)) {
            reached = i;
            break;
        }
        const int column = i % nx, row = i / nx;
        const auto relax = [&](int next) {
            const double step = graphPointLength(pointOf(next) - pointOf(i));
            const double nextCost = cost[i] + step;
            // Being strict, this keeps the predecessor found first when costs are equal. The order
            // of the four calls below therefore affects which of several equally long routes is
            // drawn.
            if (nextCost < cost[next]) {
                cost[next] = nextCost;
                previous[next] = i;
                queue.add(next, nextCost + estimate(next), nextCost);
            }
        };
        // Steps are stored at their left or upper cell, so going left or up reads the neighbour's
        // flag. The column and row tests also prevent wrapping into the next row.
        if (column > 0 && m_horizontal[i - 1]) relax(i - 1);
        if (column + 1 < nx && m_horizontal[i]) relax(i + 1);
        if (row > 0 && m_vertical[i - nx]) relax(i - nx);
        if (row + 1 < ny && m_vertical[i]) relax(i + nx);
    }
    if (reached < 0) return {};

    QList<QPointF> grid;
    for (int i = reached; i >= 0; i = previous[i]) grid.prepend(pointOf(i));
    QList<QPointF> raw;
    raw.reserve(grid.size() + 2);
    // The grid ends at ports on the inflated outline. Aiming from the box centre at such a port
    // hits the middle of the same side, so the line meets the border at a right angle.
    raw.append(characterGraphExitPoint(fromRect, grid.front()));
    raw.append(grid);
    raw.append(characterGraphExitPoint(toRect, grid.back()));

    // Drop repeats and merge runs on one straight line, so every inner point is a bend.
    QList<QPointF> result;
    result.reserve(raw.size());
    for (const QPointF &p : raw) {
        if (!result.isEmpty() && graphPointLength(p - result.back()) < 0.01) continue;
        // Repeated because removing one point can expose another on the same line. For (0, 0),
        // (10, 0), (25, 0) the cross product is 0 and the dot product 150, so the middle point
        // goes; with (10, 5) as the third point the cross product is 50 and it stays.
        while (result.size() >= 2) {
            const QPointF a = result.back();
            const QPointF b = result[result.size() - 2];
            const QPointF e = a - b;
            if (std::abs(e.x() * (p.y() - a.y()) - e.y() * (p.x() - a.x())) > 0.01) break;
            // A path that doubles back is also collinear, but its turning point must be kept.
            if (graphDot(e, p - a) < 0) break;
            result.removeLast();
        }
        result.append(p);
    }
    return result;
}

// ---- labels ------------------------------------------------------------------------

void placeCharacterGraphLabels(QList<CharacterGraphRelation> &relations, const QList<CharacterGraphNode> &nodes,
                               double textScale, const QString &fontFamily, QSizeF canvasSize,
                               const CharacterGraphTextMeasurer &measure)
{
    static constexpr double kFractions[] = {0.72, 0.62, 0.5, 0.82};
    const auto insideCanvas = [&](QPointF p) {
        return p.x() >= 0 && p.x() < canvasSize.width() && p.y() >= 0 && p.y() < canvasSize.height();
    };
    // Labels placed so far. Earlier relations choose first, so changing the order of relations can
    // move or drop labels.
    QList<QRectF> placed;
    for (int r = 0; r < relations.size(); ++r) {
        for (CharacterGraphEdge &edge : relations[r].edges) {
            if (edge.label.isEmpty() || edge.path.size() < 2) continue;
            const CharacterGraphText text = measure(edge.label, textScale, fontFamily, 132, true);
            const double w = text.width + 22, h = text.height + 6;
            for (double fraction : kFractions) {
                const auto [p, dir] = characterGraphSamplePath(edge.path, fraction);
                // A quarter turn from the direction of travel: a path to the right gets its label
                // below, one to the left above.
                const QPointF normal(-dir.y(), dir.x());
                // Half the box's extent across the line plus a gap of 7. An 80 by 20 box is
                // shifted by 17 beside a horizontal line and by 47 beside a vertical one.
                const double offset = (std::abs(normal.x()) * w + std::abs(normal.y()) * h) / 2 + 7;
                const QPointF c = p + normal * offset;
                const QRectF box(c.x() - w / 2, c.y() - h / 2, w, h);
                if (!insideCanvas(box.topLeft()) || !insideCanvas(box.bottomRight())) continue;
                // The short link from the path to the box centre is tested as well as the box, so
                // a label cannot end up behind a node or another label, cut off from its line.
                const auto acceptable = [&] {
                    for (const CharacterGraphNode &node : nodes) {
                        if (characterGraphSegmentIntersectsRect(p, c, characterGraphInflate(node.rect, 2))) return false;
                    }
                    for (const QRectF &other : placed) {
                        if (characterGraphSegmentIntersectsRect(p, c, characterGraphInflate(other, 3))) return false;
                    }
                    for (const CharacterGraphNode &node : nodes) {
                        if (characterGraphRectsOverlap(box, characterGraphInflate(node.rect, 8))) return false;
                    }
                    for (const QRectF &other : placed) {
                        if (characterGraphRectsOverlap(box, characterGraphInflate(other, 6))) return false;
                    }
                    const QRectF padded = characterGraphInflate(box, 2);
                    for (int o = 0; o < relations.size(); ++o) {
                        // Lines of the label's own relation are allowed to pass close by.
                        if (o == r) continue;
                        const QList<QPointF> &line = relations[o].edges[0].path;
                        for (int i = 1; i < line.size(); ++i) {
                            if (characterGraphSegmentIntersectsRect(line[i - 1], line[i], padded)) return false;
                        }
                    }
                    return true;
                };
                if (!acceptable()) continue;
                // Written only on success, and the box then blocks later labels.
                edge.labelRect = box;
                edge.labelDirection = dir;
                edge.labelAnchor = p;
                placed.append(box);
                break;
            }
        }
    }
}
