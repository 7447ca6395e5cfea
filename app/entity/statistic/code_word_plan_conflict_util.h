#pragma once

// When this device's writing plan and the service's cannot both stay in force: one
// account runs one plan at a time, so two devices that changed it apart must let the
// author choose.

#include "entity/statistic/code_word_plan_entity.h"

class CodeWordPlanConflictUtil {
public:
    // Different rows always conflict. The same row conflicts only when the service's
    // copy is newer and one of the fields that shape the plan differs (series, revision,
    // cycle, targets, dates, status); who wrote it and when does not count.
    static bool hasConflict(const CodeWordPlanEntity &local, const CodeWordPlanEntity &cloud);
};
