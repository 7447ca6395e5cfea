/*
 * Turns dates, plans and day records into what the writing calendar shows: the week grid, the
 * reachable range of days and months, the judgement of a day against its plan, and the texts.
 * Nothing is kept between calls, and `today` is handed in by the caller, so one value should serve
 * a whole build of the calendar. Months are compared by their 1st, which makes the day within a
 * passed month irrelevant. For a day's mark, planForDay picks the plan and achieved then weighs
 * the record against it.
 */
#include "pages/statistic/calendar/statistic_calendar_model.h"

#include "entity/statistic/code_word_plan_util.h"
#include "pages/statistic/plan/code_word_plan_overview_card.h"
#include "pages/statistic/utils/statistic_display.h"

#include <QDateTime>

static QDate firstOfMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

QList<StatisticCalendarModel::Week> StatisticCalendarModel::buildCalendarWeeks(const QDate &focusedMonth)
{
    const QDate first = firstOfMonth(focusedMonth);
    const int days = first.daysInMonth();
    // March 2026 starts on a Sunday: leading is 6, and (6 + 31 + 6) / 7 * 7 gives 42 cells, six
    // rows. A 28-day February starting on a Monday needs 28 cells, four rows, so callers can't
    // assume a fixed row count.
    const int leading = first.dayOfWeek() - 1; // Monday 1 … Sunday 7
    const int cells = (leading + days + 6) / 7 * 7;
    QList<Week> weeks;
    Week week;
    for (int cell = 0; cell < cells; ++cell) {
        const int index = cell - leading;
        if (index >= 0 && index < days) week << first.addDays(index);
        else week << std::nullopt;
        // The cell count is a multiple of seven, so the last week is flushed here too and none is
        // left over after the loop.
        if (week.size() == 7) {
            weeks << week;
            week.clear();
        }
    }
    return weeks;
}

bool StatisticCalendarModel::isDayEnabled(const QDate &date, const QDate &today)
{
    return date.isValid() && date >= firstDay() && date <= today;
}

bool StatisticCalendarModel::isMonthEnabled(const QDate &month, const QDate &today)
{
    // Today's month counts as enabled as a whole, although isDayEnabled still refuses its days
    // after today.
    const QDate first = firstOfMonth(month);
    return first >= firstDay() && first <= firstOfMonth(today);
}

bool StatisticCalendarModel::canGoPreviousMonth(const QDate &focusedMonth)
{
    // Strictly later, because firstDay is itself the 1st of a month: January 2023 has no previous
    // month.
    return firstOfMonth(focusedMonth) > firstDay();
}

bool StatisticCalendarModel::canGoNextMonth(const QDate &focusedMonth, const QDate &today)
{
    return firstOfMonth(focusedMonth) < firstOfMonth(today);
}

std::optional<QDate> StatisticCalendarModel::changedMonth(const QDate &focusedMonth, int delta, const QDate &today)
{
    // Moving from the 1st avoids the shortening addMonths applies to days a month lacks.
    // 2026-03-31 with delta -1 becomes 2026-02-01.
    const QDate target = firstOfMonth(focusedMonth).addMonths(delta);
    if (!isMonthEnabled(target, today)) return std::nullopt;
    return target;
}

std::optional<CodeWordPlanEntity> StatisticCalendarModel::planForDay(const QDate &day, const QDate &today,
                                                                     const QList<CodeWordPlanEntity> &plans,
                                                                     const std::optional<CodeWordPlanEntity> &currentPlan)
{
    // With no current plan, today has none; the revisions are not searched as a fallback.
    if (day == today) return currentPlan;
    // The day's first moment: where a clock change skips midnight, 00:00 does not exist
    // and would name no day at all.
    return CodeWordPlanUtil::revisionForDate(plans, day.startOfDay());
}

bool StatisticCalendarModel::achieved(const std::optional<CodeWordPlanEntity> &plan, const StatisticEntity *record)
{
    if (!plan) return false;
    // A missing record and a negative count both weigh as 0, so a plan with a target of 0 is
    // reached even on a day without a record. The day cell's check mark asks for a count above 0
    // as well.
    const qint64 typed = record ? std::max<qint64>(0, record->inputWordCount) : 0;
    return typed >= plan->dailyTarget;
}

QString StatisticCalendarModel::dayAccessibleLabel(const QDate &date, bool enabled, WritingWordCountMetric metric,
                                                   qint64 count, bool achieved)
{
    QString label = StatisticDisplay::dayTitle(date) + QStringLiteral("，");
    if (!enabled) return label + QStringLiteral("超出统计日期范围");
    label += writingWordCountMetricLabel(metric) + QLatin1Char(' ') + QString::number(count) + QStringLiteral("字");
    if (achieved) label += QStringLiteral("，当日计划已完成");
    return label;
}

QString StatisticCalendarModel::targetLine(bool today, qint64 dailyTarget, qint64 words)
{
    return QStringLiteral("%1 %2 字 · 完成 %3%")
        .arg(today ? QStringLiteral("码字目标") : QStringLiteral("历史码字目标"))
        .arg(dailyTarget)
        .arg(CodeWordPlanOverviewCard::percent(words, dailyTarget));
}

QString StatisticCalendarModel::monthTitle(const QDate &month)
{
    return QStringLiteral("%1年%2月").arg(month.year()).arg(month.month());
}

QStringList StatisticCalendarModel::weekHeader()
{
    return {QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"), QStringLiteral("周四"),
            QStringLiteral("周五"), QStringLiteral("周六"), QStringLiteral("周日")};
}
