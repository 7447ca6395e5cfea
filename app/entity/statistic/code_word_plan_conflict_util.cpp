#include "entity/statistic/code_word_plan_conflict_util.h"

#include "entity/statistic/code_word_plan_util.h"

#include <QDate>

bool CodeWordPlanConflictUtil::hasConflict(const CodeWordPlanEntity &local, const CodeWordPlanEntity &cloud)
{
    if (!(local.id == cloud.id)) return true;
    if (local.usn >= cloud.usn) return false;
    return local.seriesId != cloud.seriesId || local.revision != cloud.revision || local.cycleType != cloud.cycleType ||
           local.dailyTarget != cloud.dailyTarget || local.cycleTargetMode != cloud.cycleTargetMode ||
           local.cycleTarget != cloud.cycleTarget || local.effectiveDate != cloud.effectiveDate ||
           local.endDate != cloud.endDate || local.status != cloud.status;
}

std::optional<QDate> CodeWordPlanConflictUtil::effectiveDate(const CodeWordPlanEntity &plan)
{
    // QDate::fromString forgives missing zeros and stray signs; a stored key never has them.
    const QString &text = plan.effectiveDate;
    if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-')) return std::nullopt;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return std::nullopt;
    const QDate day(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
    if (!day.isValid()) return std::nullopt;
    return day;
}

void CodeWordPlanConflictUtil::_moveLocalToNextRevision(CodeWordPlanEntity &local, const CodeWordPlanEntity &cloud)
{
    if (local.seriesId != cloud.seriesId || local.revision > cloud.revision) return;
    local.revision = cloud.revision + 1;
}

void CodeWordPlanConflictUtil::applyLocalChoice(CodeWordPlanEntity &local, CodeWordPlanEntity &cloud,
                                                const QDateTime &now)
{
    if (local.id == cloud.id) {
        local.usn = cloud.usn;
        return;
    }
    _moveLocalToNextRevision(local, cloud);
    QDate reference = now.toLocalTime().date();
    if (local.seriesId == cloud.seriesId) {
        if (const std::optional<QDate> start = effectiveDate(local)) reference = *start;
    }
    cloud.status = 2;
    cloud.endDate = CodeWordPlanUtil::dateKey(reference.addDays(-1));
}

void CodeWordPlanConflictUtil::applyCloudChoice(CodeWordPlanEntity &local, const CodeWordPlanEntity &cloud,
                                                const QDateTime &now)
{
    if (local.id == cloud.id) return;
    _moveLocalToNextRevision(local, cloud);
    local.status = 2;
    local.endDate = CodeWordPlanUtil::dateKey(now);
}
