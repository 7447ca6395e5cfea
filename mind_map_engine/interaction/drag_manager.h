#pragma once

// Follows a node being dragged on the canvas: where the pointer is, and which node the
// drop would refer to ("before", "after" or "in" it). The painter draws from this state;
// listeners repaint on each change, pure movement at most about every 16 ms.

#include "mind_map_engine/layout/layout_engine.h"
#include "mind_map_engine/utils/change_notifier.h"

#include <QPointF>
#include <QSet>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>

namespace mind_map {

class DragManager : public ChangeNotifier {
public:
    // Microseconds of a steady clock.
    using Clock = std::function<qint64()>;
    explicit DragManager(Clock nowUs = {});

    std::optional<QString> draggedNodeId() const { return m_dragged; }
    std::optional<QPointF> dragPosition() const { return m_position; }
    std::optional<QString> dropTargetNodeId() const { return m_target; }
    std::optional<QString> dropInsertType() const { return m_type; }
    bool isDragging() const { return m_dragged.has_value(); }

    void startDrag(const QString &nodeId, QPointF position);
    void updateDrag(QPointF position, const std::shared_ptr<const LayoutResult> &layouts, const QTransform &transform,
                    const NodePtr &root);
    void resolveDropTargetNow(const std::shared_ptr<const LayoutResult> &layouts, const QTransform &transform,
                              const NodePtr &root);
    std::optional<QString> endDrag();
    void cancelDrag();
    void dispose();

    static constexpr double kDropZone = 12;

private:
    struct Candidate {
        QString id;
        QRectF rect;
    };
    void clearState();
    void ensureCaches(const std::shared_ptr<const LayoutResult> &layouts, const QTransform &transform,
                      const NodePtr &root);
    void resolve();

    Clock m_now;
    std::optional<QString> m_dragged;
    std::optional<QPointF> m_position;
    std::optional<QString> m_target;
    std::optional<QString> m_type;
    qint64 m_lastNotifyUs = 0;
    qint64 m_lastResolveUs = 0;
    std::optional<QPointF> m_lastResolvePosition;
    QSet<QString> m_subtree;
    std::shared_ptr<const LayoutResult> m_candidateSource;
    std::vector<Candidate> m_candidates;
    std::optional<QTransform> m_transform;
    QTransform m_inverse;
};

} // namespace mind_map
