/*
 * Turns a room record into the texts, icons, colours and member lists that SpellingRoomCard draws,
 * and a width into the grid that RoomGridLayout lays out. The functions keep no state; each reads
 * its arguments and returns a new value. Room and member codes are optional texts, and a missing
 * code matches none of the tested values, so it takes the same path as an unknown one. The join
 * functions are meant to be read together: canJoin decides whether a button exists, and the text
 * and colour functions look only at the status.
 */
#include "pages/spelling/list/room_card_presentation.h"

#include "entity/room/room_entity.h"

#include <algorithm>
#include <cmath>

namespace {

bool cardCodeIs(const std::optional<QString> &code, const char *value)
{
    return code && *code == QLatin1String(value);
}

const QColor kRoomCardWaitingColor(0x2F, 0x6F, 0xDB);
const QColor kRoomCardAmberColor(0xF5, 0x9E, 0x0B);

} // namespace

// The preferred span counts one gap per card, so the gap is added to the width before dividing. At
// 1000 the start is 1018 / 518, rounded to 2, with cards of (1000 - 18) / 2 = 491.
RoomGridColumns RoomGridColumns::forWidth(double width)
{
    const auto widthFor = [width](int n) { return (width - (n - 1) * kGap) / n; };
    // std::round rounds half away from zero.
    int n = std::clamp(int(std::round((width + kGap) / kPreferredSpan)), 1, kMaxColumns);
    // The narrowing loop runs last, so the lower limit wins when both cannot hold. At 700 one card
    // would be 700 wide, two would be 341, and the result is one column of 700. At five columns a
    // card may be wider than kWidest.
    double w = widthFor(n);
    while (n < kMaxColumns && w > kWidest) w = widthFor(++n);
    while (n > 1 && w < kNarrowest) w = widthFor(--n);
    return RoomGridColumns{n, w};
}

RoomModePresentation RoomCardPresentation::mode(const RoomEntity &room)
{
    if (cardCodeIs(room.mode, "1")) return {QStringLiteral("字数模式"), RoomModeIcon::numbers};
    if (cardCodeIs(room.mode, "2")) return {QStringLiteral("时长模式"), RoomModeIcon::clock};
    // Reached by code "3" and equally by a missing or unknown mode.
    return {QStringLiteral("闯关模式"), RoomModeIcon::flag};
}

RoomStatusPresentation RoomCardPresentation::status(const RoomEntity &room)
{
    if (cardCodeIs(room.status, "1")) return {QStringLiteral("等待开赛"), RoomStatusIcon::playCircle, kRoomCardWaitingColor, 1.0};
    if (cardCodeIs(room.status, "2")) {
        // A missing allowMidJoin does not count as true.
        if (room.allowMidJoin == true) return {QStringLiteral("可中途加入"), RoomStatusIcon::logIn, kRoomCardAmberColor, 1.0};
        return {QStringLiteral("已开赛"), RoomStatusIcon::hourglass, QColor(0x64, 0x74, 0x8B), 0.76};
    }
    if (cardCodeIs(room.status, "3")) return {QStringLiteral("已关闭"), RoomStatusIcon::block, QColor(0xA0, 0xA7, 0xB2), 0.58};
    return {QStringLiteral("未知状态"), RoomStatusIcon::question, QColor(0x8F, 0x98, 0xA3), 1.0};
}

// Only the exact code "3" adds the difficulty; an unknown mode shows the plain word count, and a
// missing target shows 0.
QString RoomCardPresentation::targetText(const RoomEntity &room)
{
    const QString target = QString::number(room.target.value_or(0));
    if (cardCodeIs(room.mode, "2")) return target + QStringLiteral("分钟");
    if (cardCodeIs(room.mode, "3"))
        return target + QStringLiteral("字 · ") + roomChallengeDifficultyName(room.challengeDifficulty);
    return target + QStringLiteral("字");
}

// Members are filtered by their own status code, which is separate from the room's. The second
// number is the member limit while waiting and a wider member count later: seven members at "3"
// and one at "6" in a running room give "7位作家正在拼字 (7/8)". An unknown room status leaves the footer
// empty.
RoomParticipantFooter RoomCardPresentation::participantFooter(const RoomEntity &room)
{
    const auto countOf = [&room](std::initializer_list<const char *> statuses) {
        return std::count_if(room.roomUserList.cbegin(), room.roomUserList.cend(), [&](const RoomUserEntity &m) {
            return std::any_of(statuses.begin(), statuses.end(), [&](const char *s) { return cardCodeIs(m.status, s); });
        });
    };
    const auto shown = [&room](std::initializer_list<const char *> statuses) {
        QList<RoomUserEntity> members;
        for (const RoomUserEntity &m : room.roomUserList) {
            if (std::any_of(statuses.begin(), statuses.end(), [&](const char *s) { return cardCodeIs(m.status, s); }))
                members.append(m);
        }
        // The sort is stable, so members with equal join indexes keep the record's order; a
        // missing index sorts as 0.
        std::stable_sort(members.begin(), members.end(), [](const RoomUserEntity &a, const RoomUserEntity &b) {
            return a.joinIndex.value_or(0) < b.joinIndex.value_or(0);
        });
        return members;
    };
    // `what` must bring the opening bracket, since only the closing one is added here.
    const auto line = [](qsizetype n, const char *what, qint64 of) {
        return QString::number(n) + QString::fromUtf8(what) + QString::number(n) + QLatin1Char('/')
            + QString::number(of) + QLatin1Char(')');
    };

    RoomParticipantFooter footer;
    if (cardCodeIs(room.status, "1")) {
        footer.members = shown({"1", "2"});
        footer.countLine = line(footer.members.size(), "位作家正在等待 (", room.maxUserCount.value_or(0));
    } else if (cardCodeIs(room.status, "2")) {
        footer.members = shown({"3"});
        footer.countLine = line(footer.members.size(), "位作家正在拼字 (", countOf({"3", "6"}));
    } else if (cardCodeIs(room.status, "3")) {
        footer.members = shown({"4"});
        footer.countLine = footer.members.isEmpty()
                               ? QStringLiteral("没有作家完成拼字")
                               : line(footer.members.size(), "位作家已完成 (", countOf({"4", "6"}));
    }
    return footer;
}

bool RoomCardPresentation::canJoin(const RoomEntity &room)
{
    return cardCodeIs(room.status, "1") || (cardCodeIs(room.status, "2") && room.allowMidJoin == true);
}

QString RoomCardPresentation::joinButtonText(const RoomEntity &room)
{
    return cardCodeIs(room.status, "2") ? QStringLiteral("中途加入") : QStringLiteral("加入");
}

QColor RoomCardPresentation::joinButtonColor(const RoomEntity &room)
{
    return cardCodeIs(room.status, "2") ? kRoomCardAmberColor : kRoomCardWaitingColor;
}

bool RoomCardPresentation::showsOwnerOrganizerBadge(const RoomEntity &room)
{
    return room.ownerOrganizerLevel.value_or(0) >= 1 && !cardCodeIs(room.status, "3");
}

// Returns a copy of the first matching row, or nothing when the user id is missing or not in the
// list.
std::optional<RoomUserEntity> RoomCardPresentation::memberOf(const RoomEntity &room, std::optional<qint64> userId)
{
    if (!userId) return std::nullopt;
    for (const RoomUserEntity &m : room.roomUserList) {
        if (m.userId == userId) return m;
    }
    return std::nullopt;
}
