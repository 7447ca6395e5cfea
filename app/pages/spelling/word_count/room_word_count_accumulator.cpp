/*
 * Keeps one running total and tracks which part of it the service has yet to count. New words join
 * the total and the pending share together; taking the share puts it in flight, and the answer
 * then drops it, subtracts it from the total or makes it pending again.
 */
#include "pages/spelling/word_count/room_word_count_accumulator.h"

#include <limits>

namespace {
qint64 roomWordsAdded(qint64 total, qint64 n)
{
    // Saturates at the largest qint64; as n is positive here, the subtraction itself cannot
    // overflow.
    if (n > 0 && total > std::numeric_limits<qint64>::max() - n) return std::numeric_limits<qint64>::max();
    return total + n;
}
} // namespace

qint64 RoomWordCountAccumulator::addChange(qint64 n)
{
    if (n <= 0) return 0;
    const qint64 next = qMax<qint64>(roomWordsAdded(m_total, n), 0);
    if (next == m_total) return 0;
    const qint64 difference = next - m_total;
    m_total = next;
    // Uses the real growth, not n: a total 3 below the limit given 10 adds only 3.
    m_pending += difference;
    return difference;
}

std::optional<qint64> RoomWordCountAccumulator::takePendingForSend()
{
    if (m_uncertain || m_inFlight || m_pending == 0) return std::nullopt;
    m_inFlight = m_pending;
    m_pending = 0;
    return m_inFlight;
}

void RoomWordCountAccumulator::confirmInFlight()
{
    m_inFlight.reset();
    m_uncertain = false;
}

void RoomWordCountAccumulator::rejectInFlight()
{
    if (!m_inFlight) return;
    m_total = qMax<qint64>(m_total - *m_inFlight, 0);
    m_inFlight.reset();
    m_uncertain = false;
}

void RoomWordCountAccumulator::restoreInFlight()
{
    if (!m_inFlight) return;
    m_pending += *m_inFlight;
    m_inFlight.reset();
    m_uncertain = false;
}

void RoomWordCountAccumulator::reconcile(qint64 server)
{
    m_inFlight.reset();
    const qint64 s = qMax<qint64>(server, 0);
    m_total = qMax(m_total, s);
    // Total 120 against 100 leaves 20 pending; against 150 the total rises to 150 with 0 pending.
    m_pending = m_total - s;
    m_uncertain = false;
}

void RoomWordCountAccumulator::markDisconnected()
{
    if (m_inFlight) m_uncertain = true;
}

void RoomWordCountAccumulator::syncServerSnapshotIfIdle(qint64 server)
{
    if (m_pending != 0 || m_inFlight || m_uncertain) return;
    m_total = qMax<qint64>(server, 0);
}

void RoomWordCountAccumulator::reset(qint64 base)
{
    m_total = qMax<qint64>(base, 0);
    m_pending = 0;
    m_inFlight.reset();
    m_uncertain = false;
}
