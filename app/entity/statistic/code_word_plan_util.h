#pragma once

// The date rules of writing plans. Every date-time argument is taken in local time and
// stands for its local calendar day. Days and weeks are stepped on the calendar, never
// in blocks of 24 hours: a day on which the clocks change is 23 or 25 hours long, and
// a cycle still ends at the local midnight after its last day.

#include "entity/statistic/code_word_plan_entity.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class CodeWordPlanUtil {
public:
    static constexpr qint64 kWeeklyCycle = 1;
    static constexpr qint64 kAutomaticTarget = 1;

    // "yyyy-MM-dd" with the year padded to four digits: keys compare as text in date
    // order.
    static QString dateKey(const QDate &day);
    static QString dateKey(const QDateTime &date) { return dateKey(date.toLocalTime().date()); }

    // The first day of the cycle that holds the date: the Monday of its week (cycle type
    // 1) or the 1st of its month (any other type).
    static QDate cycleStartDay(const QDate &day, qint64 cycleType);
    // The day after the cycle's last day.
    static QDate cycleEndDayExclusive(const QDate &day, qint64 cycleType);

    // The first moment of the cycle and the first moment after it.
    static QDateTime cycleStart(const QDateTime &date, qint64 cycleType);
    static QDateTime cycleEndExclusive(const QDateTime &date, qint64 cycleType);
    // 7 for a week; 28 to 31 for a month.
    static qint64 daysInCycle(const QDateTime &date, qint64 cycleType);

    // The automatic cycle target: the daily target for every day of the cycle (held at
    // the largest integer rather than wrapping).
    static qint64 automaticCycleTarget(qint64 dailyTarget, const QDateTime &date, qint64 cycleType);
    // The automatic target for the cycle of `date` in automatic mode, else the stored one.
    static qint64 resolvedCycleTarget(const CodeWordPlanEntity &plan, const QDateTime &date);

    // Whether the revision's day range (effectiveDate to endDate inclusive, open when the
    // end is empty) holds the date's day.
    static bool appliesOnDate(const CodeWordPlanEntity &plan, const QDateTime &date);
    static bool appliesOnKey(const CodeWordPlanEntity &plan, const QString &key);
    // The revision that applied on the date's day: among those that apply, the latest
    // effectiveDate, then the highest revision, then the first in the list.
    static std::optional<CodeWordPlanEntity> revisionForDate(const QList<CodeWordPlanEntity> &plans,
                                                             const QDateTime &date);
};
