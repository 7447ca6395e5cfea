#pragma once

// Adding stored statistic rows into a sum (a day's, a week's …): the counts add up,
// and the two flags tell when the total or the session timing covers only part of the
// rows that went in.

#include "entity/statistic/statistic_entity.h"

class WritingStatisticSummary {
public:
    static void add(StatisticEntity &target, const StatisticEntity &other);
};
