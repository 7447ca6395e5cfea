#pragma once

// Whether the owner may remove a member of a running room, from the local room record
// alone: both write in it now and, in a challenge, the member is still inside a stage.
// A display hint only; the service decides.

#include "entity/room/room_entity.h"

#include <algorithm>
#include <optional>

class SpellingMemberActionPolicy {
public:
    static bool isRunningKickCandidate(const std::optional<RoomEntity> &room, std::optional<qint64> actorUserId,
                                       std::optional<qint64> targetUserId)
    {
        if (!room || !actorUserId || !targetUserId) return false;
        if (*actorUserId == *targetUserId || room->ownerUserId != actorUserId) return false;
        if (room->status != QLatin1String("2")) return false;
        const auto find = [&](qint64 id) {
            return std::find_if(room->roomUserList.begin(), room->roomUserList.end(),
                                [id](const RoomUserEntity &m) { return m.userId == id; });
        };
        const auto actor = find(*actorUserId);
        const auto target = find(*targetUserId);
        if (actor == room->roomUserList.end() || target == room->roomUserList.end()) return false;
        if (actor->status != QLatin1String("3") || target->status != QLatin1String("3")) return false;
        if (room->mode != QLatin1String("3")) return true;
        const auto progress = room->challengeProgressFor(targetUserId);
        return progress && progress->status == QLatin1String("1");
    }
};
