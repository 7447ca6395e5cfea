#pragma once

// The entry notices ("尊贵的…进入了拼字房间") waiting to float over the window: only a
// member's notice of the current room, each event once (the last 512 ids are
// remembered, forgotten when the user changes), never one older than 10 s, at most
// three waiting (a fourth is dropped, not the oldest). Times are epoch milliseconds.

#include "entity/room/room_message_entity.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

class RoomEntryNoticeQueue {
public:
    static constexpr int kMaxSeen = 512;
    static constexpr int kMaxPending = 3;
    static constexpr qint64 kStaleMs = 10'000;
    static constexpr qint64 kExpiredMs = 10'000;

    // The room and user notices are for; true when either changed (the waiting ones go,
    // and a new user forgets the ids seen).
    bool updateContext(std::optional<qint64> roomId, std::optional<qint64> userId);
    // Whether the notice now waits to be shown.
    bool add(const RoomEntryNoticeEntity &notice, bool canDisplay, qint64 nowMs);
    // The next notice still fresh, dropping the ones that are not; none when none is left.
    std::optional<RoomEntryNoticeEntity> takeNext(qint64 nowMs);
    void clearPending() { m_pending.clear(); }

    int pendingCount() const { return int(m_pending.size()); }
    int seenCount() const { return int(m_seenOrder.size()); }

private:
    static bool isStale(const RoomEntryNoticeEntity &notice, qint64 nowMs);
    void dropExpired(qint64 nowMs);

    std::optional<qint64> m_roomId;
    std::optional<qint64> m_userId;
    QList<QPair<RoomEntryNoticeEntity, qint64>> m_pending;
    QList<QString> m_seenOrder;
    QSet<QString> m_seen;
};
