#pragma once

// What the plan screens show of the running writing plan at one moment: the active
// revision, the words written today and in the current cycle, and the cycle's target
// as it resolves for today.

#include "entity/statistic/code_word_plan_entity.h"

#include <optional>

class CodeWordPlanSnapshot {
public:
    // No plan; every figure 0.
    CodeWordPlanSnapshot() = default;
    CodeWordPlanSnapshot(CodeWordPlanEntity plan, qint64 todayWords, qint64 cycleWords, qint64 cycleTarget)
        : m_plan(std::move(plan)), m_todayWords(todayWords), m_cycleWords(cycleWords), m_cycleTarget(cycleTarget)
    {
    }

    static const CodeWordPlanSnapshot &empty();

    const std::optional<CodeWordPlanEntity> &plan() const { return m_plan; }
    qint64 todayWords() const { return m_todayWords; }
    qint64 cycleWords() const { return m_cycleWords; }
    qint64 cycleTarget() const { return m_cycleTarget; }

    // Today's words over the daily target (1.5 is 150 %, not capped); 0 without a plan
    // or a positive target. Negative word sums count as 0.
    double todayProgress() const;
    // The cycle's words over its target; 0 without a positive target.
    double cycleProgress() const;

private:
    std::optional<CodeWordPlanEntity> m_plan;
    qint64 m_todayWords = 0;
    qint64 m_cycleWords = 0;
    qint64 m_cycleTarget = 0;
};
