#pragma once

// What the invitation screens show of the records: a stage's progress, description,
// status chip and claim button, the count of stages to claim, the inviter-code filter,
// the time texts and the share text. Pure functions, so the dialog and its tests agree.

#include "entity/invite/invite_entities.h"

#include <QColor>
#include <QString>

namespace InviteRules {

inline constexpr int kCodeMaxLength = 16;
inline constexpr qint64 kMaxRequired = 999999;

struct StageProgress {
    qint64 progress = 0;
    qint64 required = 1;
};
// `requiredInviteCount` (1 when absent) within 1..999999; the invited count within
// 0..required.
StageProgress stageProgress(const InviteRewardStageEntity &stage, std::optional<qint64> invitedCount);
// "进度 <progress>/<required>"
QString progressText(const StageProgress &progress);
// The description trimmed, else "邀请满 N 人，可领取 M 积分" with the values as received.
QString stageDescription(const InviteRewardStageEntity &stage);

enum class StageState { inProgress, claimable, claimed };
StageState stageState(const InviteRewardStageEntity &stage);
// "进行中", "可领取", "已领取"
QString chipText(StageState state);
QColor chipColor(StageState state);
// The chip's fill: its colour at 16 % in the dark appearance, 10 % in the light one.
QColor chipFill(StageState state, bool dark);
// "已领取"; "领取中" while any claim runs, else "领取"; "未达成".
QString claimButtonText(const InviteRewardStageEntity &stage, bool claimRunning);
bool claimButtonEnabled(const InviteRewardStageEntity &stage, bool claimRunning);
// Stages claimable now ("待领取奖励").
int claimableCount(const QList<InviteRewardStageEntity> &stages);

// What the inviter-code field keeps of typed or pasted text: ASCII letters and digits,
// at most 16, letters in upper case.
QString filterInviteCode(const QString &text);

// "yyyy-MM-dd HH:mm" of an ISO 8601 date-time's own fields (no zone conversion); the
// text itself when it does not read; "-" when absent.
QString timeText(const std::optional<QString> &text);

QString shareText(const QString &inviteUrl);

} // namespace InviteRules
