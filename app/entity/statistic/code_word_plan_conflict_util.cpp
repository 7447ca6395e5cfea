/*
 * Decides whether two copies of a writing plan clash and applies the author's choice by editing
 * the records passed in. Nothing is stored here, and dirty and updatedAt are left as they were.
 */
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

void CodeWordPlanConflictUtil::_moveLocalToNextRevision(CodeWordPlanEntity &local, const CodeWordPlanEntity &cloud)
{
    // Local revision 2 against cloud 4 becomes 5, and an equal 4 also becomes 5; a local 6 stays.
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
    // The revision moves before the cloud plan is ended; the dates below do not depend on it.
    _moveLocalToNextRevision(local, cloud);
    // Today is the fallback. A local start of 2024-03-01 in the same series ends the cloud plan on
    // 2024-02-29, so the two do not overlap.
    QDate reference = now.toLocalTime().date();
    if (local.seriesId == cloud.seriesId) {
        const QDate start = QDate::fromString(local.effectiveDate, QStringLiteral("yyyy-MM-dd"));
        if (start.isValid()) reference = start;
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
