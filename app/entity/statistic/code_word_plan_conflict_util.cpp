#include "entity/statistic/code_word_plan_conflict_util.h"

bool CodeWordPlanConflictUtil::hasConflict(const CodeWordPlanEntity &local, const CodeWordPlanEntity &cloud)
{
    if (!(local.id == cloud.id)) return true;
    if (local.usn >= cloud.usn) return false;
    return local.seriesId != cloud.seriesId || local.revision != cloud.revision || local.cycleType != cloud.cycleType ||
           local.dailyTarget != cloud.dailyTarget || local.cycleTargetMode != cloud.cycleTargetMode ||
           local.cycleTarget != cloud.cycleTarget || local.effectiveDate != cloud.effectiveDate ||
           local.endDate != cloud.endDate || local.status != cloud.status;
}
