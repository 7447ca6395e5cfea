/*
 * Puts names and counts into fixed Chinese sentences for the interface; the functions share no
 * state and call nothing of each other, so they can be used in any order.
 */
#include "utils/character/character_copy.h"

QString CharacterCopy::appearanceSummary(qint64 mentionCount, qint64 chapterCount, bool pending)
{
    if (pending) return QStringLiteral("出场统计待扫描");
    // Each arg call fills the lowest numbered marker still left, so mentionCount must come first.
    return QStringLiteral("出场%1次 · 涉及%2章").arg(mentionCount).arg(chapterCount);
}

QString CharacterCopy::appearanceTitle(const QString &name)
{
    return name + QStringLiteral("的出场记录");
}

QString CharacterCopy::quickCreateAlreadyExists(const QString &name)
{
    return QStringLiteral("“") + name + QStringLiteral("”已是角色或角色别名");
}

QString CharacterCopy::quickCreateSucceeded(const QString &name)
{
    return QStringLiteral("已新建角色「") + name + QStringLiteral("」");
}

QString CharacterCopy::attributeStructureCopied(qsizetype count)
{
    return QStringLiteral("已复制%1个属性名称，不含填写内容").arg(count);
}

QString CharacterCopy::attributeStructureApplied(qsizetype applied, qsizetype skipped)
{
    if (skipped == 0) return QStringLiteral("已应用%1个属性名称").arg(applied);
    // With 5 applied and 2 skipped this gives 已应用5个属性名称，跳过2个同名项.
    return QStringLiteral("已应用%1个属性名称，跳过%2个同名项").arg(applied).arg(skipped);
}
