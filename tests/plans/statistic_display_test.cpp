// The statistics screens' display rules: speed, durations, word counts, the chart scale
// and labels, the timing columns and the help dialog's partial rows.

#include "pages/statistic/charts/statistic_chart_model.h"
#include "pages/statistic/utils/statistic_display.h"

#include <gtest/gtest.h>

namespace {

// Leaves the total and the timing fields unset, so the result is a row with typed words and input
// time alone.
StatisticEntity record(qint64 words, qint64 seconds)
{
    StatisticEntity r;
    r.inputWordCount = words;
    r.inputSeconds = seconds;
    return r;
}

// Sets timingVersion along with the seconds, because session figures are read from a record with
// version 1 and an idle time no longer than the session.
StatisticEntity timed(qint64 session, qint64 idle)
{
    StatisticEntity r;
    r.timingVersion = 1;
    r.sessionSeconds = session;
    r.idleSeconds = idle;
    return r;
}

} // namespace

TEST(StatisticDisplayRules, SpeedIsTypedWordsPerInputHourCappedAtTenThousand)
{
    struct Case {
        qint64 words, seconds, expected;
    };
    // Speed is words × 3600 / seconds, cut down to a whole number: 3 words in 5 s give 10800 / 5 =
    // 2160, and 1 word in 7200 s gives 0.5, so 0. 10 words in 1 s would be 36000 and stop at
    // 10000. Zero or negative words or seconds give 0.
    const Case cases[] = {
        {1000, 1800, 2000}, {10, 1, 10000}, {0, 10, 0},     {10, 0, 0},
        {100, 360, 1000},   {1, 7200, 0},   {-5, 100, 0},   {100, -100, 0},
        {3, 5, 2160},       {5000, 60, 10000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 in %2").arg(c.words).arg(c.seconds).toStdString());
        EXPECT_EQ(StatisticDisplay::speed(c.words, c.seconds), c.expected);
        EXPECT_EQ(StatisticDisplay::speed(record(c.words, c.seconds)), c.expected);
    }
    // Always typed words, whatever the total says.
    StatisticEntity withTotal = record(1000, 1800);
    // Were the total used, 9000 words in half an hour would give 18000 and so the cap of 10000,
    // not 2000.
    withTotal.totalInputWordCount = 9000;
    EXPECT_EQ(StatisticDisplay::speed(withTotal), 2000);
}

TEST(StatisticDisplayRules, DurationsArePaddedToEightCharacters)
{
    // 3723 s is 1 h, 2 min and 3 s. Eight characters is the least width, not a limit: hours are
    // not folded into days, so 360000 s gives 100 hours and nine characters.
    const std::pair<std::optional<qint64>, const char *> cases[] = {
        {0, "00:00:00"},          {59, "00:00:59"},       {3723, "01:02:03"}, {86399, "23:59:59"},
        {360000, "100:00:00"},    {std::nullopt, "00:00:00"}, {-30, "00:00:00"},
    };
    for (const auto &[seconds, text] : cases) EXPECT_EQ(StatisticDisplay::duration(seconds), QString::fromUtf8(text));
}

TEST(StatisticDisplayRules, WordCountsAndPartialTotals)
{
    StatisticEntity old = record(300, 60);
    EXPECT_EQ(StatisticDisplay::wordCount(WritingWordCountMetric::writing, old), 300);
    EXPECT_EQ(StatisticDisplay::wordCount(WritingWordCountMetric::total, old), 0) << "no total: 0";
    EXPECT_EQ(StatisticDisplay::wordCount(WritingWordCountMetric::writing, nullptr), 0);
    StatisticEntity negative = record(-40, 60);
    negative.totalInputWordCount = -7;
    EXPECT_EQ(StatisticDisplay::wordCount(WritingWordCountMetric::writing, negative), 0);
    EXPECT_EQ(StatisticDisplay::wordCount(WritingWordCountMetric::total, negative), 0);

    StatisticEntity partial = record(300, 60);
    partial.totalInputWordCount = 500;
    partial.isPartialTotal = true;
    EXPECT_TRUE(StatisticDisplay::isPartialWordCount(WritingWordCountMetric::total, partial));
    // The last argument forces the partial mark from outside the record. Typed words stay unmarked
    // even when both the argument and the record's flag are true.
    EXPECT_FALSE(StatisticDisplay::isPartialWordCount(WritingWordCountMetric::writing, partial, true));
    // Forcing the mark needs a total to mark, and old has none.
    EXPECT_FALSE(StatisticDisplay::isPartialWordCount(WritingWordCountMetric::total, old, true)) << "no total at all";
    partial.isPartialTotal = false;
    EXPECT_FALSE(StatisticDisplay::isPartialWordCount(WritingWordCountMetric::total, partial));
    // With a total of 500 present, the argument alone is enough, although the record's own flag is
    // now false.
    EXPECT_TRUE(StatisticDisplay::isPartialWordCount(WritingWordCountMetric::total, partial, true));
}

TEST(StatisticChartRules, ScaleGrowsInSixStepsAndIgnoresMissingAndNegativeValues)
{
    using V = QList<std::optional<qint64>>;
    struct Case {
        const char *name;
        V values;
        double interval, maxY;
    };
    // The axis has six steps, so maxY is 6 × interval, and the interval is the first of 2000,
    // 5000, 10000, 20000 and 50000 whose six steps reach the highest value. 13000 is above 6 ×
    // 2000 = 12000 and takes 5000. The limit belongs to the smaller scale: 30000 still fits 6 ×
    // 5000, 30001 does not. Without data the smallest scale is used.
    const Case cases[] = {
        {"no data", {}, 2000, 12000},
        {"only gaps", {std::nullopt, std::nullopt}, 2000, 12000},
        {"small", {500, 12000}, 2000, 12000},
        {"13,000", {13000, 20}, 5000, 30000},
        {"exactly 30,000", {30000}, 5000, 30000},
        {"30,001", {30001}, 10000, 60000},
        {"60,001", {60001}, 20000, 120000},
        {"120,001", {120001}, 50000, 300000},
        {"negative rows never move it", {-900000, 100}, 2000, 12000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto scale = WritingWordCountChartScale::forValues(c.values);
        EXPECT_DOUBLE_EQ(scale.interval, c.interval);
        EXPECT_DOUBLE_EQ(scale.maxY, c.maxY);
    }
    EXPECT_EQ(WritingWordCountChartScale::forValues({}).leftLabels(),
              QStringList({"0", "2k", "4k", "6k", "8k", "10k", "12k"}));
    EXPECT_EQ(WritingWordCountChartScale::forValues({13000}).leftLabels(),
              QStringList({"0", "5k", "10k", "15k", "20k", "25k", "30k"}));
}

TEST(StatisticChartRules, AxisLabels)
{
    // Values under 1000 are written out; larger ones are divided and take k or m. A decimal shows
    // where it is needed: 2500 gives 2.5k, but 2000 gives 2k.
    const std::pair<double, const char *> cases[] = {
        {0, "0"},     {2000, "2k"},         {12000, "12k"},   {2500, "2.5k"},
        {1400000, "1.4m"}, {500, "500"}, {1000000, "1m"}, {300000, "300k"},
    };
    for (const auto &[value, text] : cases) EXPECT_EQ(WritingWordCountChartScale::axisLabel(value), QString::fromUtf8(text));
}

TEST(StatisticChartRules, DateLabels)
{
    auto daysOf = [](QDate first, int count) {
        QList<QDate> days;
        for (int i = 0; i < count; ++i) days << first.addDays(i);
        return days;
    };
    // Collects the labels that are drawn, in day order; a day that gets no label answers with an
    // empty string and is skipped.
    auto shown = [](const QList<QDate> &days, bool week, bool compact) {
        QStringList labels;
        for (int i = 0; i < days.size(); ++i) {
            const QString label = StatisticChartLabels::date(i, days, week, compact);
            if (!label.isEmpty()) labels << label;
        }
        return labels;
    };
    // A month shows its first day, the 15th and its last day, so the last label follows the
    // month's length: 3/31 for 31 days, 2/28 for 28.
    EXPECT_EQ(shown(daysOf(QDate(2026, 3, 1), 31), false, false), QStringList({"3/1", "3/15", "3/31"}));
    EXPECT_EQ(shown(daysOf(QDate(2025, 2, 1), 28), false, false), QStringList({"2/1", "2/15", "2/28"}));
    const QList<QDate> week = daysOf(QDate(2026, 3, 2), 7); // Monday to Sunday
    EXPECT_EQ(shown(week, true, false), QStringList({"3/2", "3/3", "3/4", "3/5", "3/6", "3/7", "3/8"}));
    EXPECT_EQ(shown(week, true, true), QStringList({"3/2", "3/4", "3/6", "3/8"})) << "Monday, Wednesday, Friday, Sunday";
    // An index before the first or after the last day gives an empty label instead of reading
    // outside the list; 7 is one past the end of a week.
    EXPECT_EQ(StatisticChartLabels::date(-1, week, true, false), QString());
    EXPECT_EQ(StatisticChartLabels::date(7, week, true, false), QString());

    const int reserved = StatisticChartLabels::leftReservedSize(StatisticChartLabels::hourLabels());
    EXPECT_GT(reserved, 4);
    // Compact is decided by the width left for seven days: 38 px a day is compact, 39 px is not.
    // With the last argument true, 12 px more are taken off first, so the limits move to a chart
    // 12 px wider.
    EXPECT_TRUE(StatisticChartLabels::isCompact(reserved + 7 * 38, reserved, false));
    EXPECT_FALSE(StatisticChartLabels::isCompact(reserved + 7 * 39, reserved, false));
    EXPECT_TRUE(StatisticChartLabels::isCompact(reserved + 12 + 7 * 38, reserved, true));
    EXPECT_FALSE(StatisticChartLabels::isCompact(reserved + 12 + 7 * 39, reserved, true));
}

TEST(StatisticChartRules, TheLineEndsTodayLeavesGapsAndStopsAtSixHours)
{
    const QDate monday(2026, 3, 2);
    QList<QDate> week;
    for (int i = 0; i < 7; ++i) week << monday.addDays(i);
    QHash<QDate, StatisticEntity> rows;
    rows[monday] = timed(7200, 600);
    StatisticEntity old;
    old.inputSeconds = 5400; // written before session timing
    rows[monday.addDays(1)] = old;
    rows[monday.addDays(2)] = timed(27000, 0); // 7.5 hours
    StatisticEntity negative;
    negative.inputSeconds = -100;
    rows[monday.addDays(3)] = negative;
    // Captures rows by reference, so the row added for Friday further down is found as well. Null
    // means a day without a row, which differs from a row without timing.
    const StatisticDayLookup lookup = [&](const QDate &day) -> const StatisticEntity * {
        auto it = rows.constFind(day);
        return it == rows.constEnd() ? nullptr : &it.value();
    };
    const QDate thursday = monday.addDays(3);
    const auto session = StatisticChartModel::linePoints(WritingTimeMetric::session, week, thursday, lookup);
    ASSERT_EQ(session.size(), 4) << "no points after today";
    EXPECT_EQ(session[0].hours, 2.0);
    EXPECT_FALSE(session[1].hours.has_value()) << "a day without session timing is a gap";
    EXPECT_EQ(session[2].hours, 6.0) << "7.5 hours are drawn at 6";
    EXPECT_FALSE(session[3].hours.has_value());
    const auto input = StatisticChartModel::linePoints(WritingTimeMetric::input, week, thursday, lookup);
    EXPECT_EQ(input[1].hours, 1.5);
    EXPECT_EQ(input[3].hours, 0.0) << "negative seconds read as 0";
    // With Sunday as today the line reaches Saturday, which has no row. The input line shows 0
    // there, where the session line would leave a gap.
    const auto later = StatisticChartModel::linePoints(WritingTimeMetric::input, week, monday.addDays(6), lookup);
    EXPECT_EQ(later[5].hours, 0.0) << "a day without any record shows 0 input hours";

    StatisticEntity withTotal;
    withTotal.inputWordCount = 100;
    withTotal.totalInputWordCount = 40000;
    rows[monday.addDays(4)] = withTotal;
    const auto totals = StatisticChartModel::barValues(WritingWordCountMetric::total, week, lookup);
    EXPECT_FALSE(totals[0].has_value()) << "no total, no bar";
    EXPECT_EQ(totals[4], 40000);
    // 40000 is above 30000 and so takes the 10000 step, which ends at 60000; the days without a
    // value do not disturb the scale.
    EXPECT_EQ(WritingWordCountChartScale::forValues(totals).maxY, 60000);
    const auto typed = StatisticChartModel::barValues(WritingWordCountMetric::writing, week, lookup);
    EXPECT_EQ(typed[3], 0);
    EXPECT_EQ(typed[6], 0);
    EXPECT_EQ(StatisticChartModel::barAccessibleName(true, WritingWordCountMetric::writing),
              QStringLiteral("本周码字统计柱状图，单位字"));
    EXPECT_EQ(StatisticChartModel::lineAccessibleName(false, WritingTimeMetric::idle),
              QStringLiteral("本月摸鱼时间折线图，单位小时"));
}

TEST(StatisticLayout, TimingColumnsNeverThree)
{
    // 18 px: a cell needs 18 × 7.2 + 16 = 145.6.
    struct Case {
        int width, px, max, expected;
    };
    // The limits match (width + 16) / 145.6 rounded down: 275 gives 1.99 and one column, 276 gives
    // 2.005 and two, 567 gives 4.004 and four. 430 gives 3.06, and three is lowered to two. The
    // result stays at least 1, even for width 0, and at most 4, even when max is 9.
    const Case cases[] = {
        {100, 18, 4, 1}, {275, 18, 4, 1}, {276, 18, 4, 2}, {430, 18, 4, 2} /* 3 becomes 2 */,
        {567, 18, 4, 4}, {1000, 18, 4, 4}, {1000, 14, 2, 2}, {1000, 18, 9, 4}, {0, 18, 4, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StatisticLayoutRules::timingColumns(c.width, c.px, c.max), c.expected) << c.width << " " << c.px;
    EXPECT_EQ(StatisticLayoutRules::recordColumns(150), 1);
    EXPECT_EQ(StatisticLayoutRules::recordColumns(540), 2) << "3 becomes 2";
    EXPECT_EQ(StatisticLayoutRules::recordColumns(700), 4);
}

TEST(StatisticHelp, PartialRows)
{
    const QList<WritingTimeMetric> all = StatisticHelpRules::defaultTimeMetrics();
    // A week with some days timed and some not.
    StatisticEntity mixed = timed(600, 60);
    // Valid timing together with this flag is the state of a sum over timed and untimed days. The
    // three session figures are then listed; input time is not.
    mixed.isPartialTime = true;
    EXPECT_EQ(StatisticHelpRules::partialFields(mixed, WritingWordCountMetric::writing, false, all),
              QStringList({"码字时长", "专注时间", "摸鱼时间"}));
    // A week without timing at all: nothing to mark, the figures read 00:00:00.
    StatisticEntity untimed;
    // The flag alone marks nothing, because there is no timing figure for the note to refer to.
    untimed.isPartialTime = true;
    EXPECT_TRUE(StatisticHelpRules::partialFields(untimed, WritingWordCountMetric::writing, false, all).isEmpty());

    StatisticEntity partialTotal;
    partialTotal.totalInputWordCount = 100;
    partialTotal.isPartialTotal = true;
    EXPECT_TRUE(StatisticHelpRules::partialFields(partialTotal, WritingWordCountMetric::writing, false, all).isEmpty())
        << "字数 only with the total metric";
    EXPECT_EQ(StatisticHelpRules::partialFields(partialTotal, WritingWordCountMetric::total, false, all),
              QStringList({"字数"}));
    EXPECT_TRUE(StatisticHelpRules::partialFields(partialTotal, std::nullopt, false, all).isEmpty());

    // The records help with the total metric: the best day is listed whenever the total
    // is partial, even when the day itself is complete.
    StatisticEntity bestDay;
    bestDay.totalInputWordCount = 900;
    // The third argument carries the total's flag to both records, so bestDay gets a line although
    // its own flag is false. The empty metric list keeps time figures out.
    const QStringList lines = StatisticHelpRules::partialLines(
        {{QStringLiteral("单日最多"), bestDay}, {QStringLiteral("累计总量"), partialTotal}}, WritingWordCountMetric::total,
        partialTotal.isPartialTotal, {});
    EXPECT_EQ(lines, QStringList({"单日最多：字数仅覆盖已采集的记录。", "累计总量：字数仅覆盖已采集的记录。"}));

    // The time chart help lists only its metric.
    EXPECT_EQ(StatisticHelpRules::partialLines({{QStringLiteral("本周"), mixed}}, std::nullopt, false,
                                               {WritingTimeMetric::idle}),
              QStringList({"本周：摸鱼时间仅覆盖已采集的记录。"}));
    EXPECT_EQ(StatisticHelpRules::defaultExplanation({}), QStringLiteral("字数按当前选择的统计口径汇总。"));
    EXPECT_EQ(StatisticHelpRules::defaultExplanation(all),
              QStringLiteral("码字时长 = 专注时间 + 摸鱼时间。输入时长沿用原有记录，独立累计。"));
}
