// The writing calendar: its month grid and range rules, and the day cells and detail
// line it builds from a fixture month.

#include "pages/statistic/calendar/statistic_calendar.h"
#include "scoped_time_zone.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using Model = StatisticCalendarModel;

// Counts the empty cells before the first day, which tells the weekday the month starts on: 0 for
// Monday, 6 for Sunday. The list must hold at least one week, as first() needs an element.
int leadingBlanks(const QList<Model::Week> &weeks)
{
    int blanks = 0;
    for (const auto &cell : weeks.first()) {
        if (cell) break;
        ++blanks;
    }
    return blanks;
}

// The plan starts on the first day the calendar can show and has no end date, so it covers each
// day of the fixture month. Tests that need a shorter plan set the dates afterwards.
CodeWordPlanEntity planWithTarget(qint64 target)
{
    CodeWordPlanEntity plan;
    plan.id = QStringLiteral("plan");
    plan.dailyTarget = target;
    plan.effectiveDate = QStringLiteral("2023-01-01");
    return plan;
}

} // namespace

TEST(StatisticCalendarRules, MonthGrids)
{
    // The month may be given by any of its days; the cases use the 1st, the 10th and the last day
    // on purpose.
    struct Case {
        QDate month;
        int rows, leading;
    };
    // Rows are the leading blanks plus the days, divided by 7 and rounded up: March 2026 has 6 +
    // 31 = 37 cells and needs 6 rows, December 2026 has 1 + 31 = 32 and needs 5.
    const Case cases[] = {
        {QDate(2021, 2, 10), 4, 0}, // 28 days from a Monday
        {QDate(2026, 3, 31), 6, 6}, // 31 days from a Sunday
        {QDate(2023, 10, 1), 6, 6},
        {QDate(2026, 12, 17), 5, 1},
        {QDate(2024, 2, 29), 5, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString());
        const auto weeks = Model::buildCalendarWeeks(c.month);
        EXPECT_EQ(weeks.size(), c.rows);
        EXPECT_EQ(leadingBlanks(weeks), c.leading);
        // Counting the filled cells and checking their month shows that the padding is empty
        // cells, not days of the neighbouring months.
        int days = 0;
        for (const auto &week : weeks) {
            EXPECT_EQ(week.size(), 7);
            for (const auto &cell : week)
                if (cell) {
                    ++days;
                    EXPECT_EQ(cell->month(), c.month.month());
                }
        }
        EXPECT_EQ(days, c.month.daysInMonth());
    }
}

TEST(StatisticCalendarRules, RangeFromJanuary2023ToToday)
{
    const QDate today(2026, 12, 17);
    // Both limits compare months and ignore the day: 20 January 2023 has no previous month
    // although earlier days of January exist.
    EXPECT_FALSE(Model::canGoPreviousMonth(QDate(2023, 1, 20)));
    EXPECT_TRUE(Model::canGoPreviousMonth(QDate(2023, 2, 1)));
    EXPECT_FALSE(Model::canGoNextMonth(QDate(2026, 12, 1), today));
    EXPECT_TRUE(Model::canGoNextMonth(QDate(2026, 11, 30), today));
    EXPECT_EQ(Model::changedMonth(QDate(2023, 1, 5), -1, today), std::nullopt);
    EXPECT_EQ(Model::changedMonth(QDate(2026, 12, 5), 1, today), std::nullopt);
    // The result is the first day of the new month, whatever day was passed in; a step out of
    // range gives no value.
    EXPECT_EQ(Model::changedMonth(QDate(2026, 1, 20), -1, today), QDate(2025, 12, 1)) << "rolls into the year before";
    EXPECT_EQ(Model::changedMonth(QDate(2025, 12, 20), 1, today), QDate(2026, 1, 1));
    // Both ends of the day range are included.
    EXPECT_TRUE(Model::isDayEnabled(QDate(2023, 1, 1), today));
    EXPECT_TRUE(Model::isDayEnabled(today, today));
    EXPECT_FALSE(Model::isDayEnabled(QDate(2022, 12, 31), today));
    EXPECT_FALSE(Model::isDayEnabled(today.addDays(1), today));
}

TEST(StatisticCalendarRules, ADaysPlanIsFoundWhereTheClockSkipsItsMidnight)
{
    // Zones whose clocks jumped from 00:00 to 01:00 on some days: there is no midnight to
    // look the plan up at, yet each such day has its plan like any other.
    for (const char *zone : {"America/Sao_Paulo", "America/Santiago", "Asia/Beirut"}) {
        SCOPED_TRACE(zone);
        // Lives for one pass of the loop, so each zone is undone before the next is set.
        testenv::ScopedTimeZone tz(zone);
        int skipped = 0;
        for (QDate day(2010, 1, 1); day < QDate(2026, 1, 1); day = day.addDays(1)) {
            const QDateTime midnight(day, QTime(0, 0));
            // A skipped midnight can show up as an invalid moment or as a valid one moved to
            // another time, so both are tested. Only ordinary days are passed over.
            if (midnight.isValid() && midnight.time() == QTime(0, 0)) continue;
            ++skipped;
            CodeWordPlanEntity plan = planWithTarget(1500);
            plan.effectiveDate = day.toString(Qt::ISODate);
            plan.endDate = day.toString(Qt::ISODate);
            // The plan covers this single day, so being off by a day in either direction finds
            // nothing. Today lies three days later and no current plan is given, so the answer can
            // only come from the list.
            const auto found = Model::planForDay(day, day.addDays(3), {plan}, std::nullopt);
            ASSERT_TRUE(found.has_value()) << day.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(found->dailyTarget, 1500);
        }
        // Without this check the test would pass without testing anything if the time zone data
        // held no skipped midnight.
        EXPECT_GT(skipped, 0) << "the zone's rules skip some midnights";
    }
}

TEST(StatisticCalendarRules, PlanLinesAreWholePercents)
{
    EXPECT_EQ(Model::targetLine(true, 100, 29), QStringLiteral("码字目标 100 字 · 完成 29%"));
    // Going past the target is not capped at 100%.
    EXPECT_EQ(Model::targetLine(false, 100, 250), QStringLiteral("历史码字目标 100 字 · 完成 250%"));
    // A target of 0 gives 0% however much was written, so there is no division by zero.
    EXPECT_EQ(Model::targetLine(false, 0, 250), QStringLiteral("历史码字目标 0 字 · 完成 0%"));
    // 2999 of 3000 is 99.97%, cut down and not rounded, so 100% appears only once the target is
    // reached.
    EXPECT_EQ(Model::targetLine(true, 3000, 2999), QStringLiteral("码字目标 3000 字 · 完成 99%"));
}

TEST(StatisticCalendarWidget, DaysShowCountsChecksAndRangeLabels)
{
    const QDate today(2026, 12, 17);
    QHash<QDate, StatisticEntity> rows;
    StatisticEntity typedOnly; // written before the total counter existed
    typedOnly.inputWordCount = 150;
    rows[QDate(2026, 12, 3)] = typedOnly;
    // The two counters differ so that the test can tell which one is shown: the cell must read
    // 400, not 120.
    StatisticEntity both;
    both.inputWordCount = 120;
    both.totalInputWordCount = 400;
    rows[QDate(2026, 12, 4)] = both;
    StatisticEntity selected;
    selected.inputWordCount = 29;
    selected.totalInputWordCount = 29;
    rows[QDate(2026, 12, 8)] = selected;
    // Hands out pointers into rows, so rows must not change while the calendar may use them. It is
    // declared before the calendar and therefore outlives it. Days without a row give null.
    const StatisticDayLookup lookup = [&](const QDate &day) -> const StatisticEntity * {
        auto it = rows.constFind(day);
        return it == rows.constEnd() ? nullptr : &it.value();
    };
    // Filled by the callbacks below, which capture them by reference; like rows they must outlive
    // the calendar.
    QList<QDate> picked;
    QList<int> moves;
    StatisticCalendar calendar({
        .focusedMonth = QDate(2026, 12, 8),
        .selectedDay = QDate(2026, 12, 8),
        .today = today,
        .metric = WritingWordCountMetric::total,
        .plans = {planWithTarget(100)},
        .currentPlan = planWithTarget(100),
        .lookup = lookup,
        .onSelectDay = [&](const QDate &day) { picked << day; },
        .onChangeMonth = [&](int delta) { moves << delta; },
    });
    calendar.resize(480, calendar.sizeHint().height());
    EXPECT_EQ(calendar.rowCount(), 5);
    EXPECT_FALSE(calendar.nextMonth()->isEnabled()) << "the current month";
    EXPECT_TRUE(calendar.previousMonth()->isEnabled());

    // With 字数统计 a day without totals shows 0 and no check, but its label tells the
    // plan was reached on typed words.
    StatisticCalendarDay *third = calendar.dayCell(QDate(2026, 12, 3));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->values().count, 0);
    EXPECT_TRUE(third->values().achieved);
    EXPECT_FALSE(third->showsCheckMark());
    EXPECT_TRUE(third->accessibleName().endsWith(QStringLiteral("，当日计划已完成")));
    EXPECT_EQ(third->accessibleName(), QStringLiteral("2026年12月3日，字数统计 0字，当日计划已完成"));
    StatisticCalendarDay *fourth = calendar.dayCell(QDate(2026, 12, 4));
    EXPECT_EQ(fourth->values().count, 400);
    EXPECT_TRUE(fourth->showsCheckMark());

    // The day after today, still inside the month shown, so it has a cell but a disabled one.
    StatisticCalendarDay *future = calendar.dayCell(QDate(2026, 12, 18));
    EXPECT_FALSE(future->isEnabled());
    EXPECT_TRUE(future->accessibleName().endsWith(QStringLiteral("超出统计日期范围")));
    EXPECT_EQ(calendar.dayCell(today)->firstLine(), QStringLiteral("今"));
    EXPECT_EQ(calendar.dayCell(QDate(2026, 12, 5))->firstLine(), QStringLiteral("5"));
    // The selected day, the 8th, lies before today, so the line uses the history wording even
    // though its plan is also the current one; 29 of 100 gives 29%.
    EXPECT_EQ(calendar.targetLine(), QStringLiteral("历史码字目标 100 字 · 完成 29%"));

    calendar.dayCell(QDate(2026, 12, 5))->click();
    future->click();
    EXPECT_EQ(picked, QList<QDate>{QDate(2026, 12, 5)}) << "a disabled day does not react";
    calendar.previousMonth()->click();
    calendar.nextMonth()->click();
    // The next-month button is disabled, so its click adds nothing and only the step back is
    // recorded.
    EXPECT_EQ(moves, QList<int>{-1});
}
