#include "utils/character/character_copy.h"

QString CharacterCopy::appearanceSummary(qint64 mentionCount, qint64 chapterCount, bool pending)
{
    if (pending) return QStringLiteral("出场统计待扫描");
    return QStringLiteral("出场%1次 · 涉及%2章").arg(mentionCount).arg(chapterCount);
}
