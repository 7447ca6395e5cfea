#pragma once

// Reordering a list or a grid by dragging on plain mouse events (no QDrag, no drag
// image window): the drag starts on the press (no hold delay), follows the pointer,
// tracks the slot the dragged entry would take, and on release gives the move. The view
// paints its entries in previewOrder() with the dragged one left out of its slot, and
// draws the dragged entry at floatingTopLeft().

#include <QList>
#include <QPointF>

#include <functional>
#include <utility>

class ReorderDrag {
public:
    // The slot under a point of the view's content, or -1 (a gap between entries).
    using SlotAt = std::function<int(QPointF)>;

    bool isActive() const { return m_active; }
    int from() const { return m_from; }
    int to() const { return m_to; }
    int count() const { return m_count; }

    // Starts on entry `index` of `count`, whose top-left is `origin`; the pointer at
    // `pointer` (all in content coordinates).
    void begin(int index, int count, QPointF pointer, QPointF origin);
    // Follows the pointer; `probe` is where the slot is looked up (the dragged entry's
    // centre, say). True when the target slot changed.
    bool move(QPointF pointer, QPointF probe, const SlotAt &slotAt);
    QPointF pointer() const { return m_pointer; }
    QPointF grabOffset() const { return m_grab; }
    QPointF floatingTopLeft() const { return m_pointer - m_grab; }
    // Ends the drag: (from, to), equal when nothing moved.
    std::pair<int, int> end();
    void cancel();

    // The entries' indices while dragging: `from` taken out and put at `to`.
    QList<int> previewOrder() const { return movedIndices(m_count, m_from, m_to); }
    static QList<int> movedIndices(int count, int from, int to);
    template<typename T>
    static QList<T> moved(const QList<T> &list, int from, int to)
    {
        if (from < 0 || from >= list.size() || to < 0 || to >= list.size() || from == to) return list;
        QList<T> result = list;
        result.move(from, to);
        return result;
    }

private:
    bool m_active = false;
    int m_count = 0;
    int m_from = -1;
    int m_to = -1;
    QPointF m_pointer;
    QPointF m_grab;
};
