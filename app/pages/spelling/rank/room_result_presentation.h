#pragma once

// How a room's outcome reads: the ranking of its members and the texts of rank, score,
// target, the exit confirmation and a past room's result. Shared by the ranking dialog,
// the record dialog and the room dialog; the ranking rule and its tie-breaks live here
// and nowhere else.

#include <QList>
#include <QString>

#include <optional>

struct RoomEntity;
struct RoomUserEntity;

class RoomResultPresentation {
public:
    // The room's own ranking ("rankingUserIds", even an empty one) when it carries one,
    // ids without a member skipped; otherwise the writing and finished members by word
    // count, then those who abstained the same way. Equal counts keep the member order.
    static QList<RoomUserEntity> rankedMembers(const RoomEntity &room);

    // "目标3000字", "目标60分钟", "闯关赛 · 总目标3000字", or "拼字赛".
    static QString targetLabel(const RoomEntity &room);
    // "1200字", or in a challenge room "闯关中 · 1200字" from the member's progress.
    static QString scoreLabel(const RoomEntity &room, const RoomUserEntity &member);
    // The 1-based position, "弃" for an abstention, "—" for a challenger not (yet) cleared.
    static QString rankLabel(const RoomEntity &room, const RoomUserEntity &member, int index);
    // What leaving the room costs, as the confirmation asks it.
    static QString exitMessage(const RoomEntity &room, const std::optional<QString> &personalChallengeStatus);
    // The result of a past room: "通关"/"完成", "弃权", "失败", "未知状态".
    static QString recordStatus(const std::optional<QString> &status, const std::optional<QString> &roomMode);
};
