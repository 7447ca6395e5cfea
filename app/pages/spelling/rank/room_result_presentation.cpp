/*
 * Turns a room and its members into the order and the texts of a result: ranking, target, score,
 * place, the question asked on leaving and the outcome of a record. The functions keep no state
 * and work from their arguments alone. Modes and statuses are text codes compared through
 * resultCodeIs; an absent code matches nothing, so it falls through to a function's default.
 * rankLabel does not sort: it trusts the index its caller passes.
 */
#include "pages/spelling/rank/room_result_presentation.h"

#include "entity/room/room_entity.h"

#include <QHash>

#include <algorithm>

namespace {

bool resultCodeIs(const std::optional<QString> &code, const char *value)
{
    return code && *code == QLatin1String(value);
}

// Takes the list by value, so sorting leaves the caller's list as it was. A missing count sorts as
// 0.
QList<RoomUserEntity> byWordCountDescending(QList<RoomUserEntity> members)
{
    // Stable: members with equal counts keep the order of the room's member list.
    std::stable_sort(members.begin(), members.end(), [](const RoomUserEntity &a, const RoomUserEntity &b) {
        return a.wordCount.value_or(0) > b.wordCount.value_or(0);
    });
    return members;
}

} // namespace

QList<RoomUserEntity> RoomResultPresentation::rankedMembers(const RoomEntity &room)
{
    // A given ranking decides alone: members it does not name are left out, and ids without a
    // member are skipped. Ids 7, 3, 9 with members 3 and 7 give 7, 3. A present but empty ranking
    // gives an empty result, not the fallback below.
    if (room.rankingUserIds) {
        QHash<qint64, RoomUserEntity> byUser;
        for (const RoomUserEntity &member : room.roomUserList) {
            if (member.userId) byUser.insert(*member.userId, member); // a repeated id: the later wins
        }
        QList<RoomUserEntity> ranked;
        for (qint64 userId : *room.rankingUserIds) {
            const auto it = byUser.constFind(userId);
            if (it != byUser.constEnd()) ranked.append(*it);
        }
        return ranked;
    }
    // Without a ranking, members with code 6 come after all those with 3 or 4, whatever their
    // counts: 900 words with code 6 rank below 100 words with code 3. Other codes are left out.
    QList<RoomUserEntity> competing;
    QList<RoomUserEntity> abstained;
    for (const RoomUserEntity &member : room.roomUserList) {
        if (resultCodeIs(member.status, "3") || resultCodeIs(member.status, "4")) competing.append(member);
        else if (resultCodeIs(member.status, "6")) abstained.append(member);
    }
    QList<RoomUserEntity> ranked = byWordCountDescending(std::move(competing));
    ranked.append(byWordCountDescending(std::move(abstained)));
    return ranked;
}

QString RoomResultPresentation::targetLabel(const RoomEntity &room)
{
    const QString target = QString::number(room.target.value_or(0));
    if (resultCodeIs(room.mode, "1")) return QStringLiteral("目标") + target + QStringLiteral("字");
    if (resultCodeIs(room.mode, "2")) return QStringLiteral("目标") + target + QStringLiteral("分钟");
    if (resultCodeIs(room.mode, "3")) return QStringLiteral("闯关赛 · 总目标") + target + QStringLiteral("字");
    return QStringLiteral("拼字赛");
}

QString RoomResultPresentation::scoreLabel(const RoomEntity &room, const RoomUserEntity &member)
{
    qint64 count = member.wordCount.value_or(0);
    QString prefix;
    if (room.isChallengeMode()) {
        const std::optional<RoomChallengeProgressEntity> progress = room.challengeProgressFor(member.userId);
        if (progress) {
            // In challenge mode the progress total wins over the member's own count, which only
            // fills in when the total is missing. A total of 1200 with code 2 gives "已通关 · 1200字".
            count = progress->totalWordCount.value_or(member.wordCount.value_or(0));
            if (resultCodeIs(progress->status, "1")) prefix = QStringLiteral("闯关中");
            else if (resultCodeIs(progress->status, "2")) prefix = QStringLiteral("已通关");
            else if (resultCodeIs(progress->status, "3")) prefix = QStringLiteral("失败");
            else if (resultCodeIs(progress->status, "4")) prefix = QStringLiteral("弃权");
        }
    }
    const QString words = QString::number(count) + QStringLiteral("字");
    return prefix.isEmpty() ? words : prefix + QStringLiteral(" · ") + words;
}

// Abstaining is tested first, so it wins over a number. In challenge mode only progress code 2
// earns a number and the rest get a dash. The index counts from 0 and is not closed up: index 2
// shows 3 even after a dashed row.
QString RoomResultPresentation::rankLabel(const RoomEntity &room, const RoomUserEntity &member, int index)
{
    if (resultCodeIs(member.status, "6")) return QStringLiteral("弃");
    const std::optional<RoomChallengeProgressEntity> progress = room.challengeProgressFor(member.userId);
    if (progress && resultCodeIs(progress->status, "4")) return QStringLiteral("弃");
    if (room.isChallengeMode() && !(progress && resultCodeIs(progress->status, "2"))) return QStringLiteral("—");
    return QString::number(index + 1);
}

// The order of the tests matters: once codes 3 and "not 2" have returned, the rest can take the
// room as running.
QString RoomResultPresentation::exitMessage(const RoomEntity &room, const std::optional<QString> &personalChallengeStatus)
{
    if (resultCodeIs(room.status, "3")) return QStringLiteral("本场拼字已结束，离开不会扣除积分，是否离开？");
    if (!resultCodeIs(room.status, "2"))
        return QStringLiteral("退出房间后，您可以选择重新加入房间，是否确定退出当前拼字房间？");
    // A missing rule version counts as 1, so the personal outcome matters only from version 2 on
    // and in challenge mode.
    const bool settledPerMember = room.settlementRuleVersion.value_or(1) > 1 && room.isChallengeMode();
    if (settledPerMember && resultCodeIs(personalChallengeStatus, "2"))
        return QStringLiteral("本场已通关，成绩已固定。离开不会扣除弃权积分，仍保留房间结束后的排名奖励资格。是否离开？");
    if (settledPerMember && resultCodeIs(personalChallengeStatus, "3"))
        return QStringLiteral("本场挑战已失败，成绩和处罚已结算。离开不会再次扣分，是否离开？");
    // Comes after the settled cases, so a single player who has already passed or failed under
    // those rules gets that text instead.
    if (room.maxUserCount == 1) return QStringLiteral("退出后本次单人拼字将结束，单人房不会扣除积分，是否退出？");
    return QStringLiteral("当前仍在比赛中，主动弃权将扣除 10 积分。是否确定退出？");
}

// These codes are a set of their own: 2 means abstained here, while a member's status uses 6 for
// it. An absent mode reads code 1 as "完成".
QString RoomResultPresentation::recordStatus(const std::optional<QString> &status, const std::optional<QString> &roomMode)
{
    if (resultCodeIs(status, "1")) return resultCodeIs(roomMode, "3") ? QStringLiteral("通关") : QStringLiteral("完成");
    if (resultCodeIs(status, "2")) return QStringLiteral("弃权");
    if (resultCodeIs(status, "3")) return QStringLiteral("失败");
    return QStringLiteral("未知状态");
}
