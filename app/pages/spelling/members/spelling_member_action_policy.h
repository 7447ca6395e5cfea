#pragma once

// Whether the owner may remove a member of a running room, from the local room record
// alone: both write in it now and, in a challenge, the member is still inside a stage.
// A display hint only; the service decides.

#include "entity/room/room_entity.h"

#include <optional>

class SpellingMemberActionPolicy {
public:
    static bool isRunningKickCandidate(const std::optional<RoomEntity> &room, std::optional<qint64> actorUserId,
                                       std::optional<qint64> targetUserId);
};
