#pragma once

// The rules of the writing calendar: which months and days may be shown, the grid of a
// month in weeks from Monday, and what a day cell says. Days are calendar days.

#include "entity/statistic/code_word_plan_entity.h"
#include "entity/statistic/writing_metric.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class StatisticCalendarModel {
public:
    using Week = QList<std::optional<QDate>>;

    static QDate firstDay() { return QDate(2023, 1, 1); }

    // The month's days in rows of seven from Monday, blanks before the 1st and after
    // the last day.
    static QList<Week> buildCalendarWeeks(const QDate &focusedMonth);
    static bool isDayEnabled(const QDate &date, const QDate &today);
    static bool isMonthEnabled(const QDate &month, const QDate &today);
    static bool canGoPreviousMonth(const QDate &focusedMonth);
    static bool canGoNextMonth(const QDate &focusedMonth, const QDate &today);
    // The 1st of the month `delta` months away, or none when it is out of range.
    static std::optional<QDate> changedMonth(const QDate &focusedMonth, int delta, const QDate &today);

    // The plan that judged the day: the current plan today, else the revision that
    // applied on that day.
    static std::optional<CodeWordPlanEntity> planForDay(const QDate &day, const QDate &today,
                                                        const QList<CodeWordPlanEntity> &plans,
                                                        const std::optional<CodeWordPlanEntity> &currentPlan);
    // The daily target was reached, always on typed words.
    static bool achieved(const std::optional<CodeWordPlanEntity> &plan, const StatisticEntity *record);
    // "2026年3月5日，码字统计 1200字，当日计划已完成" / "…，超出统计日期范围".
    static QString dayAccessibleLabel(const QDate &date, bool enabled, WritingWordCountMetric metric, qint64 count,
                                      bool achieved);
    // "码字目标 3000 字 · 完成 29%": whole percent counted in integers, not capped.
    static QString targetLine(bool today, qint64 dailyTarget, qint64 words);
    static QString monthTitle(const QDate &month);
    static QStringList weekHeader();
};
