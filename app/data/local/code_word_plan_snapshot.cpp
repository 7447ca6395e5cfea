/*
 * Turns word counts and targets into fractions, with one shared snapshot for having no plan.
 */
#include "data/local/code_word_plan_snapshot.h"

#include <algorithm>

namespace {

double progress(qint64 words, qint64 target)
{
    if (target <= 0) return 0;
    return double(std::max<qint64>(words, 0)) / double(target);
}

} // namespace

const CodeWordPlanSnapshot &CodeWordPlanSnapshot::empty()
{
    static const CodeWordPlanSnapshot none;
    return none;
}

double CodeWordPlanSnapshot::todayProgress() const
{
    if (!m_plan) return 0;
    return progress(m_todayWords, m_plan->dailyTarget);
}

double CodeWordPlanSnapshot::cycleProgress() const
{
    // Needs no plan check: without a plan the target is 0, which progress() answers with 0.
    return progress(m_cycleWords, m_cycleTarget);
}
