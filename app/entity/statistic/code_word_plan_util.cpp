/*
 * Maps a moment to its local calendar day, that day to a weekly or monthly cycle, and picks the
 * writing plan revision in force on it. The cycle bounds, the day count and the automatic target
 * all derive from the same pair of start and exclusive end days, so they agree with one another.
 * Plan ranges are compared as date keys, which is why the stored dates and the key of the moment
 * must share one text form. Nothing is kept between calls.
 */
#include "entity/statistic/code_word_plan_util.h"

#include <limits>

namespace {

QDate localDay(const QDateTime &date)
{
    return date.toLocalTime().date();
}

} // namespace

QString CodeWordPlanUtil::dateKey(const QDate &day)
{
    // Padding keeps text order equal to date order: 5 March 2024 gives "2024-03-05", which sorts
    // before "2024-10-01", while an unpadded "2024-3-5" would sort after it.
    const QLatin1Char zero('0');
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, zero)
        .arg(day.month(), 2, 10, zero)
        .arg(day.day(), 2, 10, zero);
}

QDate CodeWordPlanUtil::cycleStartDay(const QDate &day, qint64 cycleType)
{
    // Qt counts Monday as 1 and Sunday as 7, so a Wednesday (3) moves back 2 days and a Sunday
    // moves back 6.
    if (cycleType == kWeeklyCycle) return day.addDays(1 - day.dayOfWeek());
    return QDate(day.year(), day.month(), 1);
}

QDate CodeWordPlanUtil::cycleEndDayExclusive(const QDate &day, qint64 cycleType)
{
    const QDate start = cycleStartDay(day, cycleType);
    if (cycleType == kWeeklyCycle) return start.addDays(7);
    // Adding the month to the 1st never clamps. From 31 January it would give the last day of
    // February instead of 1 March.
    return start.addMonths(1);
}

QDateTime CodeWordPlanUtil::cycleStart(const QDateTime &date, qint64 cycleType)
{
    // startOfDay gives the first moment that exists where a clock change skips midnight.
    return cycleStartDay(localDay(date), cycleType).startOfDay();
}

QDateTime CodeWordPlanUtil::cycleEndExclusive(const QDateTime &date, qint64 cycleType)
{
    return cycleEndDayExclusive(localDay(date), cycleType).startOfDay();
}

qint64 CodeWordPlanUtil::daysInCycle(const QDateTime &date, qint64 cycleType)
{
    const QDate day = localDay(date);
    return cycleStartDay(day, cycleType).daysTo(cycleEndDayExclusive(day, cycleType));
}

qint64 CodeWordPlanUtil::automaticCycleTarget(qint64 dailyTarget, const QDateTime &date, qint64 cycleType)
{
    // A synced or imported row may hold any number; the product must not wrap around.
    qint64 product = 0;
    // The builtin returns true on overflow. The day count is never negative, so the sign of
    // dailyTarget alone tells which limit was passed.
    if (__builtin_mul_overflow(dailyTarget, daysInCycle(date, cycleType), &product))
        return dailyTarget < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return product;
}

qint64 CodeWordPlanUtil::resolvedCycleTarget(const CodeWordPlanEntity &plan, const QDateTime &date)
{
    if (plan.cycleTargetMode == kAutomaticTarget) return automaticCycleTarget(plan.dailyTarget, date, plan.cycleType);
    return plan.cycleTarget;
}

bool CodeWordPlanUtil::appliesOnKey(const CodeWordPlanEntity &plan, const QString &key)
{
    return plan.effectiveDate <= key && (plan.endDate.isEmpty() || plan.endDate >= key);
}

bool CodeWordPlanUtil::appliesOnDate(const CodeWordPlanEntity &plan, const QDateTime &date)
{
    return appliesOnKey(plan, dateKey(date));
}

std::optional<CodeWordPlanEntity> CodeWordPlanUtil::revisionForDate(const QList<CodeWordPlanEntity> &plans,
                                                                    const QDateTime &date)
{
    const QString key = dateKey(date);
    const CodeWordPlanEntity *best = nullptr;
    for (const CodeWordPlanEntity &plan : plans) {
        if (!appliesOnKey(plan, key)) continue;
        // Strictly later wins, so equal candidates keep the earlier one in the list.
        if (!best || plan.effectiveDate > best->effectiveDate
            || (plan.effectiveDate == best->effectiveDate && plan.revision > best->revision))
            best = &plan;
    }
    if (!best) return std::nullopt;
    // Copies the winner, so the result does not depend on the list that `best` points into.
    return *best;
}
