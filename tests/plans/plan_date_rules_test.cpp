// The writing plan's date rules, in UTC+8 and across the clock changes of a zone with
// daylight saving time.

#include "entity/statistic/code_word_plan_entity.h"
#include "entity/statistic/code_word_plan_util.h"
#include "scoped_time_zone.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <limits>

namespace {

using testenv::ScopedTimeZone;

// Every case runs in both zones with the same expectations: calendar rules do not
// depend on the length of a day.
const char *const kZones[] = {"Asia/Shanghai", "Europe/Berlin"};

// Wall-clock time in the local zone. Noon is the default, so a case that names only a day stays
// well away from both of its midnights.
QDateTime local(int y, int m, int d, int h = 12, int min = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

// An empty `end` means the revision has no last day.
CodeWordPlanEntity revision(const QString &id, const QString &effective, const QString &end, qint64 number)
{
    CodeWordPlanEntity p;
    p.id = id;
    p.effectiveDate = effective;
    p.endDate = end;
    p.revision = number;
    return p;
}

TEST(PlanDateRules, DateKeys)
{
    for (const char *zone : kZones) {
        SCOPED_TRACE(zone);
        // A named object, so the zone holds until the end of this round of the loop. A temporary
        // would be destroyed in the same statement, before any check ran.
        ScopedTimeZone tz(zone);
        EXPECT_EQ(CodeWordPlanUtil::dateKey(local(2024, 3, 5)), QStringLiteral("2024-03-05"));
        // The year is padded to four digits, which is what lets the keys be compared as text.
        EXPECT_EQ(CodeWordPlanUtil::dateKey(local(999, 5, 1)), QStringLiteral("0999-05-01"));
        EXPECT_EQ(CodeWordPlanUtil::dateKey(local(2024, 12, 31, 23, 59, 59, 999)), QStringLiteral("2024-12-31"));
        EXPECT_EQ(CodeWordPlanUtil::dateKey(local(2024, 3, 31, 23, 30)), QStringLiteral("2024-03-31"));
        // A moment given in UTC is keyed by its local day.
        const QDateTime utc = local(2024, 3, 4, 20, 0).toUTC();
        EXPECT_EQ(CodeWordPlanUtil::dateKey(utc), QStringLiteral("2024-03-04"));
        // Keys order as text in date order, across a year of three digits.
        EXPECT_LT(CodeWordPlanUtil::dateKey(local(999, 12, 31)), CodeWordPlanUtil::dateKey(local(1000, 1, 1)));
    }
}

TEST(PlanDateRules, CycleBounds)
{
    struct Case {
        const char *name;
        QDateTime date;
        qint64 cycleType;
        QDate start;
        QDate endExclusive;
        qint64 days;
    };
    // Type 1 runs from Monday to Sunday, and every other type is a calendar month. The end is the
    // first day that no longer belongs: Sunday 10 March 2024 goes back six days to 4 March and has
    // its end on 11 March.
    const Case cases[] = {
        {"Sunday of a week", local(2024, 3, 10, 18), 1, {2024, 3, 4}, {2024, 3, 11}, 7},
        {"Monday at midnight starts its own week", local(2024, 3, 4, 0), 1, {2024, 3, 4}, {2024, 3, 11}, 7},
        {"last moment of a Sunday", local(2024, 3, 10, 23, 59, 59, 999), 1, {2024, 3, 4}, {2024, 3, 11}, 7},
        {"week running into a new year", local(2024, 12, 31), 1, {2024, 12, 30}, {2025, 1, 6}, 7},
        {"February of a leap year", local(2024, 2, 15), 2, {2024, 2, 1}, {2024, 3, 1}, 29},
        {"last moment of February", local(2024, 2, 29, 23, 59, 59, 999), 2, {2024, 2, 1}, {2024, 3, 1}, 29},
        {"February of a common year", local(2023, 2, 1, 0), 2, {2023, 2, 1}, {2023, 3, 1}, 28},
        {"December rolls into January", local(2024, 12, 20), 2, {2024, 12, 1}, {2025, 1, 1}, 31},
        {"a 30-day month", local(2024, 4, 30), 2, {2024, 4, 1}, {2024, 5, 1}, 30},
        {"cycle type 0 is monthly", local(2024, 2, 15), 0, {2024, 2, 1}, {2024, 3, 1}, 29},
        {"cycle type 3 is monthly", local(2024, 2, 15), 3, {2024, 2, 1}, {2024, 3, 1}, 29},
        // The days around the clock changes of Central Europe: a 23-hour Sunday
        // (31 March 2024) and a 25-hour one (27 October 2024).
        {"week ending on the short Sunday", local(2024, 3, 31, 23, 30), 1, {2024, 3, 25}, {2024, 4, 1}, 7},
        {"Monday after the short Sunday", local(2024, 4, 1, 0, 30), 1, {2024, 4, 1}, {2024, 4, 8}, 7},
        {"month of the short Sunday", local(2024, 3, 31, 23, 30), 2, {2024, 3, 1}, {2024, 4, 1}, 31},
        {"first of the month after it", local(2024, 4, 1, 0, 0), 2, {2024, 4, 1}, {2024, 5, 1}, 30},
        {"week ending on the long Sunday", local(2024, 10, 27, 23, 30), 1, {2024, 10, 21}, {2024, 10, 28}, 7},
        {"Monday after the long Sunday", local(2024, 10, 28, 0, 0), 1, {2024, 10, 28}, {2024, 11, 4}, 7},
        {"month of the long Sunday", local(2024, 10, 27, 2, 30), 2, {2024, 10, 1}, {2024, 11, 1}, 31},
    };
    for (const char *zone : kZones) {
        ScopedTimeZone tz(zone);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(zone) + ": " + c.name);
            // Both bounds are derived from any moment inside the cycle, not from its first day.
            // The table therefore gives moments at the start, in the middle and in the last
            // millisecond.
            const QDateTime start = CodeWordPlanUtil::cycleStart(c.date, c.cycleType);
            const QDateTime end = CodeWordPlanUtil::cycleEndExclusive(c.date, c.cycleType);
            // The bounds must fall on local midnight. Adding 7 times 24 hours to Monday 25 March
            // 2024 in Berlin would end at 01:00 on 1 April, since the Sunday between them is an
            // hour short; counting in calendar days avoids that.
            EXPECT_EQ(start, QDateTime(c.start, QTime(0, 0)));
            EXPECT_EQ(end, QDateTime(c.endExclusive, QTime(0, 0)));
            // The bounds are the edges of whole local days.
            EXPECT_EQ(start.addMSecs(-1).date(), c.start.addDays(-1));
            EXPECT_EQ(end.addMSecs(-1).date(), c.endExclusive.addDays(-1));
            // The cycle includes its start and excludes its end. Monday at midnight equals its own
            // start, so equality is allowed here and not in the next check.
            EXPECT_LE(start, c.date);
            EXPECT_GT(end, c.date);
            // Counts calendar days. The Berlin week with the short Sunday lasts 167 hours, and
            // whole division by 24 would give 6 instead of 7.
            EXPECT_EQ(CodeWordPlanUtil::daysInCycle(c.date, c.cycleType), c.days);
        }
    }
}

TEST(PlanDateRules, ResolvedCycleTargets)
{
    struct Case {
        const char *name;
        qint64 mode;
        qint64 cycleType;
        qint64 dailyTarget;
        // The automatic cases store 1 here, a number that no product of daily target and days in
        // the table gives. Reading the stored value by mistake would show at once.
        qint64 storedTarget;
        QDateTime date;
        qint64 expected;
    };
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // Automatic means daily target times the days of the cycle that holds the date: 2000 over 7
    // days is 14000, and over February it is 56000 or 58000 depending on the year. A daily target
    // of zero gives 0 and does not fall back to the stored 99. A quarter of the largest qint64
    // times 31 does not fit, so the result stops at the largest value instead of turning negative.
    const Case cases[] = {
        {"automatic week", 1, 1, 2000, 1, local(2024, 3, 10), 14000},
        {"automatic 30-day month", 1, 2, 2000, 1, local(2024, 4, 10), 60000},
        {"automatic 31-day month", 1, 2, 2000, 1, local(2024, 3, 10), 62000},
        {"automatic 28-day February", 1, 2, 2000, 1, local(2023, 2, 10), 56000},
        {"automatic 29-day February", 1, 2, 2000, 1, local(2024, 2, 29), 58000},
        {"automatic month of a clock change", 1, 2, 2000, 1, local(2024, 10, 27, 23, 30), 62000},
        {"automatic week of a clock change", 1, 1, 3000, 1, local(2024, 3, 31, 23, 30), 21000},
        {"custom keeps the stored target", 2, 2, 2000, 12345, local(2024, 3, 10), 12345},
        {"any other mode is custom", 0, 1, 2000, 777, local(2024, 3, 10), 777},
        {"automatic with a zero daily target", 1, 1, 0, 99, local(2024, 3, 10), 0},
        {"a huge synced daily target does not wrap", 1, 2, kMax / 4, 1, local(2024, 3, 10), kMax},
    };
    for (const char *zone : kZones) {
        ScopedTimeZone tz(zone);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(zone) + ": " + c.name);
            CodeWordPlanEntity plan;
            plan.id = QStringLiteral("p");
            plan.cycleTargetMode = c.mode;
            plan.cycleType = c.cycleType;
            plan.dailyTarget = c.dailyTarget;
            plan.cycleTarget = c.storedTarget;
            // The date decides the result of an automatic month, so one plan has different targets
            // in different months. In the custom cases it plays no part.
            EXPECT_EQ(CodeWordPlanUtil::resolvedCycleTarget(plan, c.date), c.expected);
        }
    }
}

TEST(PlanDateRules, WhichRevisionApplies)
{
    // No end date, so it applies from its first day on without limit, as the case in 2031 shows.
    const CodeWordPlanEntity open = revision(QStringLiteral("open"), QStringLiteral("2024-03-01"), {}, 1);
    const CodeWordPlanEntity ended =
        revision(QStringLiteral("ended"), QStringLiteral("2024-03-01"), QStringLiteral("2024-03-10"), 1);
    struct Applies {
        // Points to one of the two plans above, which live as long as the table does.
        const CodeWordPlanEntity *plan;
        QDateTime date;
        bool expected;
    };
    // Both edges belong to the plan. A plan that ends on 10 March still applies in the last
    // millisecond of that day and stops at midnight, and one that starts on 1 March does not apply
    // a millisecond before it.
    const Applies applies[] = {
        {&open, local(2024, 2, 29, 23, 59, 59, 999), false},
        {&open, local(2024, 3, 1, 0, 0), true},
        {&open, local(2031, 1, 1), true},
        {&ended, local(2024, 3, 10, 23, 59, 59, 999), true},
        {&ended, local(2024, 3, 11, 0, 0), false},
        {&ended, local(2024, 2, 29), false},
    };
    for (const char *zone : kZones) {
        ScopedTimeZone tz(zone);
        for (const Applies &a : applies) {
            SCOPED_TRACE(std::string(zone) + ": " + a.plan->id.value().toStdString() + " on "
                         + a.date.toString(Qt::ISODateWithMs).toStdString());
            EXPECT_EQ(CodeWordPlanUtil::appliesOnDate(*a.plan, a.date), a.expected);
        }
    }

    // Revisions of one plan, one ended today with a new plan from today, and a tie
    // that arrived from two devices.
    const QList<CodeWordPlanEntity> plans = {
        revision(QStringLiteral("r1"), QStringLiteral("2024-03-01"), QStringLiteral("2024-03-09"), 1),
        revision(QStringLiteral("r2"), QStringLiteral("2024-03-10"), QStringLiteral("2024-03-20"), 2),
        revision(QStringLiteral("new"), QStringLiteral("2024-03-20"), {}, 1),
        revision(QStringLiteral("twinA"), QStringLiteral("2024-04-01"), {}, 3),
        revision(QStringLiteral("twinB"), QStringLiteral("2024-04-01"), {}, 3),
        revision(QStringLiteral("higher"), QStringLiteral("2024-05-01"), {}, 4),
        revision(QStringLiteral("lower"), QStringLiteral("2024-05-01"), {}, 2),
    };
    struct Pick {
        QDateTime date;
        const char *expected; // nullptr: none applies
    };
    // On 20 March both "r2", ending that day with revision 2, and "new", starting that day with
    // revision 1, apply; the later first day wins before revisions are compared. On 1 April
    // "twinA" and "twinB" agree in first day and revision, and the order of the list decides. On 1
    // May revision 4 beats 2, though all the open plans still apply.
    const Pick picks[] = {
        {local(2024, 2, 29), nullptr},
        {local(2024, 3, 9, 23, 59), "r1"},
        {local(2024, 3, 10, 0, 0), "r2"},
        {local(2024, 3, 20), "new"},           // later effectiveDate beats a higher revision
        {local(2024, 4, 1), "twinA"},          // a full tie keeps the first in the list
        {local(2024, 5, 1), "higher"},         // same effectiveDate: the higher revision
        {local(2024, 3, 31, 23, 30), "new"},   // the short Sunday in Berlin
        {local(2024, 10, 27, 23, 30), "higher"}, // the long Sunday in Berlin
    };
    for (const char *zone : kZones) {
        ScopedTimeZone tz(zone);
        for (const Pick &p : picks) {
            SCOPED_TRACE(std::string(zone) + ": " + p.date.toString(Qt::ISODate).toStdString());
            // Any revision whose days include the date is a candidate, so the ones that have ended
            // must drop out before the rest are compared.
            const auto chosen = CodeWordPlanUtil::revisionForDate(plans, p.date);
            if (!p.expected) {
                EXPECT_FALSE(chosen.has_value());
                continue;
            }
            // Has to stop the test when nothing was found, because the next line reads through the
            // optional.
            ASSERT_TRUE(chosen.has_value());
            EXPECT_EQ(chosen->id.value(), QString::fromUtf8(p.expected));
        }
    }
    // An empty list gives no value, the same answer as a date before the first plan.
    EXPECT_FALSE(CodeWordPlanUtil::revisionForDate({}, local(2024, 3, 1)).has_value());
}

TEST(PlanRecord, JsonDefaultsAndKeyOrder)
{
    const CodeWordPlanEntity empty = CodeWordPlanEntity::fromJson(core::Json::object());
    // A missing id is kept apart from an id that is present: it reads as not set, while the text
    // fields below become empty strings.
    EXPECT_FALSE(empty.id.isSet());
    EXPECT_EQ(empty.dailyTarget, 2000);
    // The stored target has a default of its own, even though the default mode is automatic and
    // computes the target from the date.
    EXPECT_EQ(empty.cycleTarget, 60000);
    EXPECT_EQ(empty.cycleType, 2);
    EXPECT_EQ(empty.cycleTargetMode, 1);
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.revision, 1);
    EXPECT_TRUE(empty.seriesId.isEmpty() && empty.effectiveDate.isEmpty() && empty.endDate.isEmpty());
    // These five fields have no default other than zero, so their sum is checked once.
    EXPECT_EQ(empty.userId + empty.usn + empty.dirty + empty.createdAt + empty.updatedAt, 0);
    EXPECT_TRUE(empty.isActive());
    EXPECT_TRUE(empty.isAutoTarget());
    EXPECT_FALSE(empty.isDirty());

    // The keys stand in the order toJson() writes them. The comparison is made on the text, so a
    // key that moved, was left out or was written as a string would fail, not just a wrong value.
    const std::string full =
        R"({"id":"a1","userId":7,"seriesId":"s1","revision":3,"cycleType":1,"dailyTarget":3000,)"
        R"("cycleTargetMode":2,"cycleTarget":50000,"effectiveDate":"2024-03-04","endDate":"2024-03-10",)"
        R"("status":2,"usn":9,"dirty":1,"createdAt":1709500000000,"updatedAt":1709600000000})";
    EXPECT_EQ(CodeWordPlanEntity::fromJson(core::Json::parse(full)).toJson().dump(), full);
    // Keys in another order, numbers as text, and unknown keys read into the same record.
    const std::string shuffled =
        R"({"updatedAt":"1709600000000","extra":1,"createdAt":1709500000000,"dirty":"1","usn":9,"status":2,)"
        R"("endDate":"2024-03-10","effectiveDate":"2024-03-04","cycleTarget":50000.7,"cycleTargetMode":2,)"
        R"("dailyTarget":3000,"cycleType":1,"revision":3,"seriesId":"s1","userId":7,"id":"a1"})";
    // Whatever the input looked like, the output is the one form above. The two numbers given as
    // text become numbers, the unknown key is dropped, and 50000.7 is cut to 50000, where rounding
    // would give 50001.
    EXPECT_EQ(CodeWordPlanEntity::fromJson(core::Json::parse(shuffled)).toJson().dump(), full);
}

} // namespace
