/*
 * Turns pointer positions into a drop target during a node drag and tells listeners when something
 * worth repainting has changed. A drag starts with `startDrag`, runs through `updateDrag` calls
 * and finishes with `endDrag` or `cancelDrag`. Each update refreshes cached candidate rectangles
 * and the inverse transform, then searches them at a limited rate. Because of that limit the
 * stored target can lag behind the pointer; `resolveDropTargetNow` brings it up to date.
 */
#include "mind_map_engine/interaction/drag_manager.h"

#include "mind_map_engine/utils/tree_utils.h"

#include <QElapsedTimer>

#include <cmath>

namespace mind_map {

namespace {

constexpr qint64 kFrameUs = 16'000;
// Measured on the incoming pointer position, before the inverse transform, so it doesn't vary with
// zoom. `kDropZone` is applied after the transform: at scale 2 its 12 units span 24 on screen.
constexpr double kResolveDistance = 6;

qint64 steadyMicroseconds()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1000;
}

} // namespace

DragManager::DragManager(Clock nowUs) : m_now(nowUs ? std::move(nowUs) : Clock(steadyMicroseconds)) {}

// Dropping `m_candidateSource` matters as much as clearing the list: with the same layout object,
// the next drag would otherwise keep candidates filtered for the previous node. `m_inverse` may
// stay, since the empty `m_transform` forces a new one.
void DragManager::clearState()
{
    m_dragged.reset();
    m_position.reset();
    m_target.reset();
    m_type.reset();
    m_lastNotifyUs = 0;
    m_lastResolveUs = 0;
    m_lastResolvePosition.reset();
    m_subtree.clear();
    m_candidateSource.reset();
    m_candidates.clear();
    m_transform.reset();
}

void DragManager::startDrag(const QString &nodeId, QPointF position)
{
    clearState();
    m_dragged = nodeId;
    m_position = position;
    m_lastNotifyUs = m_now();
    notifyListeners();
}

void DragManager::ensureCaches(const std::shared_ptr<const LayoutResult> &layouts, const QTransform &transform,
                               const NodePtr &root)
{
    // Collects the dragged node and its descendants, so they can't become their own drop target.
    // This must come before the candidate list, which filters by it.
    if (m_subtree.isEmpty() && root && m_dragged) {
        if (const NodePtr dragged = TreeUtils::findNode(root, *m_dragged))
            TreeUtils::forEach(dragged, [this](const NodePtr &n) { m_subtree.insert(n->id); });
    }
    // Compares the pointer, not the contents: a layout changed inside the same object would not be
    // noticed.
    if (layouts != m_candidateSource) {
        m_candidates.clear();
        if (layouts)
            for (const auto &[id, layout] : layouts->entries())
                if (!m_subtree.contains(id)) m_candidates.push_back({id, layout.bounds()});
        m_candidateSource = layouts;
    }
    if (!m_transform || *m_transform != transform) {
        m_transform = transform;
        m_inverse = transform.inverted();
    }
}

void DragManager::resolve()
{
    if (!m_position) return;
    const QPointF point = m_inverse.map(*m_position);
    std::optional<QString> best;
    std::optional<QString> bestType;
    double bestDistance = 0;
    for (const Candidate &candidate : m_candidates) {
        const QRectF &r = candidate.rect;
        // The tolerance is vertical only; horizontally the pointer must be within the node's
        // edges.
        if (point.x() < r.left() || point.x() > r.right()) continue;
        if (point.y() < r.top() - kDropZone || point.y() > r.bottom() + kDropZone) continue;
        QString type;
        double distance = 0;
        if (point.y() < r.top()) {
            type = QStringLiteral("before");
            distance = r.top() - point.y();
        } else if (point.y() > r.bottom()) {
            type = QStringLiteral("after");
            distance = point.y() - r.bottom();
        } else {
            type = QStringLiteral("in");
        }
        // The nearest node wins, and on a tie the earlier candidate stays. At y = 92, a node with
        // top 100 is 8 away ("before"), but one with bottom 90 is 2 away ("after") and is chosen.
        // A pointer inside a node has distance 0.
        if (!best || distance < bestDistance) {
            best = candidate.id;
            bestType = type;
            bestDistance = distance;
        }
    }
    m_target = best;
    m_type = bestType;
}

void DragManager::updateDrag(QPointF position, const std::shared_ptr<const LayoutResult> &layouts,
                             const QTransform &transform, const NodePtr &root)
{
    if (!m_dragged) return;
    const std::optional<QPointF> previous = m_position;
    m_position = position;
    const auto oldTarget = m_target;
    const auto oldType = m_type;
    const qint64 now = m_now();
    ensureCaches(layouts, transform, root);
    // The first update always searches. Later ones wait for 16 ms or a move of 6 units, so a step
    // of (4, 5), about 6.4 long, searches at once.
    const bool due = !m_lastResolvePosition || now - m_lastResolveUs >= kFrameUs
        || std::hypot(position.x() - m_lastResolvePosition->x(), position.y() - m_lastResolvePosition->y())
            >= kResolveDistance;
    if (due) {
        resolve();
        m_lastResolveUs = now;
        m_lastResolvePosition = position;
    }
    const bool targetSame = oldTarget == m_target && oldType == m_type;
    // A changed target is reported immediately; plain movement has to wait out the frame interval.
    if (targetSame && (previous == m_position || now - m_lastNotifyUs < kFrameUs)) return;
    m_lastNotifyUs = now;
    notifyListeners();
}

void DragManager::resolveDropTargetNow(const std::shared_ptr<const LayoutResult> &layouts,
                                       const QTransform &transform, const NodePtr &root)
{
    if (!m_dragged || !m_position) return;
    const auto oldTarget = m_target;
    const auto oldType = m_type;
    ensureCaches(layouts, transform, root);
    resolve();
    m_lastResolveUs = m_now();
    m_lastResolvePosition = m_position;
    if (oldTarget != m_target || oldType != m_type) notifyListeners();
}

// Returns the last resolved target, without a new search. The insert type is cleared too, so read
// `dropInsertType` beforehand. An empty result means either no drag or no target.
std::optional<QString> DragManager::endDrag()
{
    if (!m_dragged) return std::nullopt;
    const auto target = m_target;
    clearState();
    notifyListeners();
    return target;
}

void DragManager::cancelDrag()
{
    if (!m_dragged) return;
    clearState();
    notifyListeners();
}

// Clears without notifying, unlike `cancelDrag`.
void DragManager::dispose()
{
    clearState();
    disposeNotifier();
}

} // namespace mind_map
