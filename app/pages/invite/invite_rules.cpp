#include "pages/invite/invite_rules.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace InviteRules {

StageProgress stageProgress(const InviteRewardStageEntity &stage, std::optional<qint64> invitedCount)
{
    StageProgress out;
    out.required = std::clamp<qint64>(stage.requiredInviteCount.value_or(1), 1, kMaxRequired);
    out.progress = std::clamp<qint64>(invitedCount.value_or(0), 0, out.required);
    return out;
}

QString progressText(const StageProgress &progress)
{
    return QStringLiteral("进度 %1/%2").arg(progress.progress).arg(progress.required);
}

QString stageDescription(const InviteRewardStageEntity &stage)
{
    const QString description = stage.description.value_or(QString()).trimmed();
    if (!description.isEmpty()) return description;
    return QStringLiteral("邀请满 %1 人，可领取 %2 积分")
        .arg(stage.requiredInviteCount.value_or(0))
        .arg(stage.awardGold.value_or(0));
}

StageState stageState(const InviteRewardStageEntity &stage)
{
    if (stage.isClaimed()) return StageState::claimed;
    return stage.isAvailable() ? StageState::claimable : StageState::inProgress;
}

QString chipText(StageState state)
{
    switch (state) {
    case StageState::claimed: return QStringLiteral("已领取");
    case StageState::claimable: return QStringLiteral("可领取");
    case StageState::inProgress: return QStringLiteral("进行中");
    }
    return {};
}

QColor chipColor(StageState state)
{
    switch (state) {
    case StageState::claimed: return QColor::fromRgba(0xFF18A67A);
    case StageState::claimable: return QColor::fromRgba(0xFFFFA33A);
    case StageState::inProgress: return QColor::fromRgba(0xFF0099FF);
    }
    return {};
}

QColor chipFill(StageState state, bool dark)
{
    QColor fill = chipColor(state);
    fill.setAlphaF(dark ? 0.16f : 0.10f);
    return fill;
}

QString claimButtonText(const InviteRewardStageEntity &stage, bool claimRunning)
{
    switch (stageState(stage)) {
    case StageState::claimed: return QStringLiteral("已领取");
    case StageState::claimable: return claimRunning ? QStringLiteral("领取中") : QStringLiteral("领取");
    case StageState::inProgress: return QStringLiteral("未达成");
    }
    return {};
}

bool claimButtonEnabled(const InviteRewardStageEntity &stage, bool claimRunning)
{
    return stage.isClaimableNow() && !claimRunning;
}

int claimableCount(const QList<InviteRewardStageEntity> &stages)
{
    return int(std::count_if(stages.cbegin(), stages.cend(),
                             [](const InviteRewardStageEntity &s) { return s.isClaimableNow(); }));
}

QString filterInviteCode(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (out.size() >= kCodeMaxLength) break;
        const char16_t u = c.unicode();
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        const bool digit = u >= u'0' && u <= u'9';
        if (letter || digit) out.append(c.toUpper());
    }
    return out;
}

QString timeText(const std::optional<QString> &text)
{
    if (!text) return QStringLiteral("-");
    static const QRegularExpression zone(QStringLiteral(R"(([Zz]|[+-]\d{2}(:?\d{2})?)$)"));
    QString t = text->trimmed();
    if (t.size() > 10 && t.at(10) == QLatin1Char(' ')) t[10] = QLatin1Char('T');
    // The value's own fields: a zone designator is read and then dropped.
    const QString withoutZone = t.contains(QLatin1Char('T')) ? QString(t).remove(zone) : t;
    QDateTime at = QDateTime::fromString(withoutZone, Qt::ISODateWithMs);
    if (!at.isValid()) {
        const QDate day = QDate::fromString(withoutZone, Qt::ISODate);
        if (day.isValid()) at = QDateTime(day, QTime(0, 0));
    }
    if (!at.isValid()) return *text;
    if (withoutZone != t) {
        // With a zone: the value in UTC, which is what the fields say once the offset is applied.
        const QDateTime zoned = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (zoned.isValid()) at = zoned.toUTC();
    }
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString shareText(const QString &inviteUrl)
{
    return QStringLiteral("我在用【Sorvantine】码字，送你我的邀请码，下载安装后填写可成为我的邀请用户：") + inviteUrl;
}

} // namespace InviteRules
