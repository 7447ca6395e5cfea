/*
 * Folds one record into a running sum, where `other` may itself be a sum, so its partial flags
 * carry over.
 */
#include "entity/statistic/writing_statistic_summary.h"

void WritingStatisticSummary::add(StatisticEntity &target, const StatisticEntity &other)
{
    target.inputWordCount += other.inputWordCount;
    target.inputSeconds += other.inputSeconds;

    // Never cleared again: adding totals 100, none and 50 to an empty target gives 150 marked
    // partial.
    if (other.isPartialTotal || !other.totalInputWordCount) target.isPartialTotal = true;
    if (other.totalInputWordCount)
        target.totalInputWordCount = target.totalInputWordCount.value_or(0) + *other.totalInputWordCount;

    if (other.isPartialTime || !other.hasValidTiming()) target.isPartialTime = true;
    if (other.hasValidTiming()) {
        target.timingVersion = 1;
        target.sessionSeconds = target.sessionSeconds.value_or(0) + *other.sessionSeconds;
        target.idleSeconds = target.idleSeconds.value_or(0) + *other.idleSeconds;
    }
}
