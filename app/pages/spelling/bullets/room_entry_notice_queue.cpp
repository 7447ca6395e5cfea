/*
 * Decides which room entry notices are shown and hands them out in order of arrival.
 * updateContext() must name a room and a user first, since add() refuses everything without both;
 * takeNext() then checks freshness again, because a notice can age while it waits.
 */
#include "pages/spelling/bullets/room_entry_notice_queue.h"

bool RoomEntryNoticeQueue::updateContext(std::optional<qint64> roomId, std::optional<qint64> userId)
{
    if (roomId == m_roomId && userId == m_userId) return false;
    if (userId != m_userId) {
        // Only a new user clears the ids; after a mere change of room, repeated events are still
        // refused.
        m_seen.clear();
        m_seenOrder.clear();
    }
    m_roomId = roomId;
    m_userId = userId;
    m_pending.clear();
    return true;
}

bool RoomEntryNoticeQueue::isStale(const RoomEntryNoticeEntity &notice, qint64 nowMs)
{
    // A notice exactly 10,000 ms old still passes, and one without a time counts as stale.
    return !notice.occurredAtEpochMillis || nowMs - *notice.occurredAtEpochMillis > kStaleMs;
}

void RoomEntryNoticeQueue::dropExpired(qint64 nowMs)
{
    m_pending.removeIf([nowMs](const QPair<RoomEntryNoticeEntity, qint64> &pending) {
        return nowMs - pending.second > kExpiredMs || isStale(pending.first, nowMs);
    });
}

bool RoomEntryNoticeQueue::add(const RoomEntryNoticeEntity &notice, bool canDisplay, qint64 nowMs)
{
    if (!m_roomId || !m_userId || notice.roomId != m_roomId) return false;
    const QString eventId = notice.eventId.value_or(QString());
    if (eventId.isEmpty()) return false;
    const auto &sender = notice.fromUser;
    if (!sender || !sender->userId || *sender->userId <= 0 || sender->userId == m_userId) return false;
    if (sender->vipActive != true) return false;
    if (!notice.occurredAtEpochMillis || *notice.occurredAtEpochMillis <= 0) return false;
    // Seen once, never shown twice: refused notices count as seen too.
    if (m_seen.contains(eventId)) return false;
    m_seen.insert(eventId);
    m_seenOrder.append(eventId);
    // The 513th id pushes out the oldest, keeping set and list in step.
    if (m_seenOrder.size() > kMaxSeen) m_seen.remove(m_seenOrder.takeFirst());
    if (!canDisplay || isStale(notice, nowMs)) return false;
    // Done before the count, so expired notices don't take up places.
    dropExpired(nowMs);
    if (m_pending.size() >= kMaxPending) return false;
    m_pending.append({notice, nowMs});
    return true;
}

std::optional<RoomEntryNoticeEntity> RoomEntryNoticeQueue::takeNext(qint64 nowMs)
{
    while (!m_pending.isEmpty()) {
        const auto pending = m_pending.takeFirst();
        if (nowMs - pending.second > kExpiredMs || isStale(pending.first, nowMs)) continue;
        return pending.first;
    }
    return std::nullopt;
}
