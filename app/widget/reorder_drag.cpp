/*
 * Keeps the state of one drag: begin() records the slot and the grab point, move() changes the
 * target, and end() hands out the pair and clears the drag. Without an active drag move() reports
 * no change and end() gives (-1, -1).
 */
#include "widget/reorder_drag.h"

#include <algorithm>

void ReorderDrag::begin(int index, int count, QPointF pointer, QPointF origin)
{
    m_active = index >= 0 && index < count;
    if (!m_active) return;
    m_count = count;
    m_from = index;
    m_to = index;
    m_pointer = pointer;
    m_grab = pointer - origin;
}

bool ReorderDrag::move(QPointF pointer, QPointF probe, const SlotAt &slotAt)
{
    if (!m_active) return false;
    m_pointer = pointer;
    const int slot = slotAt ? slotAt(probe) : -1;
    if (slot < 0) return false; // over a gap: the last slot holds
    const int target = std::clamp(slot, 0, m_count - 1);
    if (target == m_to) return false;
    m_to = target;
    return true;
}

std::pair<int, int> ReorderDrag::end()
{
    const std::pair<int, int> result = m_active ? std::make_pair(m_from, m_to) : std::make_pair(-1, -1);
    cancel();
    return result;
}

void ReorderDrag::cancel()
{
    m_active = false;
    m_count = 0;
    m_from = -1;
    m_to = -1;
}

QList<int> ReorderDrag::movedIndices(int count, int from, int to)
{
    QList<int> order;
    order.reserve(count);
    for (int i = 0; i < count; ++i) order << i;
    // With count 4, from 0 and to 2 the order is 1, 2, 0, 3.
    return moved(order, from, to);
}
