/*
 * Tells from the local room record whether the owner may remove another member while the room
 * runs, as a row of refusals in which missing data of any kind counts as no.
 */
#include "pages/spelling/members/spelling_member_action_policy.h"

#include <algorithm>

bool SpellingMemberActionPolicy::isRunningKickCandidate(const std::optional<RoomEntity> &room,
                                                        std::optional<qint64> actorUserId,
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
    // Outside mode "3" two members at status "3" are enough. In mode "3" the target's own
    // challenge progress must also exist and read "1", so a missing progress record refuses.
    if (room->mode != QLatin1String("3")) return true;
    const auto progress = room->challengeProgressFor(targetUserId);
    return progress && progress->status == QLatin1String("1");
}
