// The daily writing statistic record: its JSON form, the lenient reading, and the
// figures the statistics screens take from records and their sums.

#include "entity/statistic/statistic_entity.h"
#include "entity/statistic/writing_metric.h"
#include "entity/statistic/writing_statistic_summary.h"

#include <gtest/gtest.h>

namespace {

core::Json parse(const char *text)
{
    return core::Json::parse(text);
}

// The optional arguments let a case leave out one part of the timing, which reads differently from
// a part that is 0.
StatisticEntity timed(const QString &id, std::optional<qint64> version, std::optional<qint64> session,
                      std::optional<qint64> idle)
{
    StatisticEntity s;
    s.id = id;
    s.timingVersion = version;
    s.sessionSeconds = session;
    s.idleSeconds = idle;
    return s;
}

TEST(StatisticRecord, JsonForm)
{
    StatisticEntity idOnly;
    idOnly.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    // An unset optional is written as null and its key stays; plain numbers are written as 0. The
    // whole text is compared, so the order of the keys is part of the form.
    EXPECT_EQ(idOnly.toJson().dump(),
              R"({"id":"0123456789abcdef0123456789abcdef","userId":0,"inputSeconds":0,"timingVersion":null,)"
              R"("sessionSeconds":null,"idleSeconds":null,"inputWordCount":0,"totalInputWordCount":null,"usn":0,)"
              R"("dirty":0,"createdAt":0,"updatedAt":0})");
    // Writing a record without its id is a programming error, not an empty id.
    EXPECT_THROW(StatisticEntity().toJson(), core::JsonRequiredFieldError);

    // What one key reads as; every other field keeps its default.
    struct Case {
        const char *json;
        qint64 inputWordCount;
    };
    // Strings are read as numbers, and fractions are cut toward zero, so -12.9 gives -12 and not
    // -13. Text that is no number, null, an array and an absent key all give 0 without an error.
    const Case cases[] = {
        {R"({"inputWordCount":12})", 12},
        {R"({"inputWordCount":"12"})", 12},
        {R"({"inputWordCount":"12.9"})", 12},
        {R"({"inputWordCount":12.9})", 12},
        {R"({"inputWordCount":-12.9})", -12},
        {R"({"inputWordCount":"abc"})", 0},
        {R"({"inputWordCount":null})", 0},
        {R"({"inputWordCount":[1]})", 0},
        {R"({})", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const StatisticEntity read = StatisticEntity::fromJson(parse(c.json));
        EXPECT_EQ(read.inputWordCount, c.inputWordCount);
        EXPECT_FALSE(read.id.isSet());
        EXPECT_FALSE(read.totalInputWordCount.has_value());
    }

    // A stored row read and written again gives the same text; the in-memory flags and
    // the day are neither read nor written.
    const char *const texts[] = {
        R"({"id":"a","userId":3,"inputSeconds":40,"timingVersion":1,"sessionSeconds":600,"idleSeconds":180,)"
        R"("inputWordCount":500,"totalInputWordCount":800,"usn":12,"dirty":1,"createdAt":1709500000000,)"
        R"("updatedAt":1709500001000})",
        R"({"id":"b","userId":0,"inputSeconds":5,"timingVersion":null,"sessionSeconds":null,"idleSeconds":null,)"
        R"("inputWordCount":6,"totalInputWordCount":null,"usn":0,"dirty":0,"createdAt":1,"updatedAt":1})",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        core::Json map = parse(text);
        // Keys with the names of the in-memory fields are put into the stored map. Reading has to
        // pass over them, and the text written back has to be the one without them.
        map["isPartialTime"] = true;
        map["isPartialTotal"] = true;
        map["day"] = "2024-03-04";
        const StatisticEntity read = StatisticEntity::fromJson(map);
        EXPECT_FALSE(read.isPartialTime);
        EXPECT_FALSE(read.isPartialTotal);
        EXPECT_FALSE(read.day.has_value());
        EXPECT_EQ(read.toJson().dump(), std::string(text));
    }
    StatisticEntity sum = StatisticEntity::fromJson(parse(texts[0]));
    // The other direction: the fields are set on the record itself and still must not reach the
    // text.
    sum.isPartialTime = sum.isPartialTotal = true;
    sum.day = QDate(2024, 3, 4);
    EXPECT_EQ(sum.toJson().dump(), std::string(texts[0]));
}

TEST(StatisticRecord, TimeMetrics)
{
    struct Case {
        const char *name;
        StatisticEntity record;
        std::optional<qint64> session, idle, focus;
    };
    // Session figures need version 1, both times present and 0 ≤ idle ≤ session. If one condition
    // fails, all three are without a value, not just the bad one. Focus is the session less idle:
    // 600 - 180 = 420. A result of 0, as in 300 - 300, is a value and not a gap.
    const Case cases[] = {
        {"valid timing", timed("a", 1, 600, 180), 600, 180, 420},
        {"idle longer than the session", timed("a", 1, 600, 700), {}, {}, {}},
        {"another timing version", timed("a", 2, 600, 180), {}, {}, {}},
        {"no timing version", timed("a", {}, 600, 180), {}, {}, {}},
        {"no idle time", timed("a", 1, 600, {}), {}, {}, {}},
        {"negative idle time", timed("a", 1, 600, -1), {}, {}, {}},
        {"all idle", timed("a", 1, 300, 300), 300, 300, 0},
        {"an empty session", timed("a", 1, 0, 0), 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the cases are const and each needs the same input time; 33 is then
        // expected even from the cases whose timing is rejected.
        StatisticEntity record = c.record;
        record.inputSeconds = 33;
        EXPECT_EQ(record.focusSeconds(), c.focus);
        EXPECT_EQ(WritingTimeMetricValue::seconds(WritingTimeMetric::session, &record), c.session);
        EXPECT_EQ(WritingTimeMetricValue::seconds(WritingTimeMetric::idle, &record), c.idle);
        EXPECT_EQ(WritingTimeMetricValue::seconds(WritingTimeMetric::focus, &record), c.focus);
        // Input seconds never depend on the session timing.
        EXPECT_EQ(WritingTimeMetricValue::seconds(WritingTimeMetric::input, &record), 33);
    }
    const std::optional<StatisticEntity> none;
    // No record at all reads as 0 for input time and as no value for the three session figures.
    EXPECT_EQ(WritingTimeMetricValue::seconds(WritingTimeMetric::input, none), 0);
    for (const auto metric : {WritingTimeMetric::session, WritingTimeMetric::idle, WritingTimeMetric::focus})
        EXPECT_FALSE(WritingTimeMetricValue::seconds(metric, none).has_value());

    // A map without the timing keys reads as a record without session timing.
    const auto old = StatisticEntity::fromJson(parse(R"({"id":"o","inputSeconds":9})"));
    EXPECT_FALSE(old.focusSeconds().has_value());

    // Pins the numbers of the first and last metric, so moving either of them in the enum shows up
    // here.
    EXPECT_EQ(int(WritingTimeMetric::session), 0);
    EXPECT_EQ(int(WritingTimeMetric::input), 3);
    QStringList labels;
    for (const auto metric : kWritingTimeMetricDisplayOrder) labels << writingTimeMetricLabel(metric);
    EXPECT_EQ(labels, (QStringList{"码字时长", "专注时间", "摸鱼时间", "输入时长"}));
}

TEST(StatisticRecord, WordMetricsAndSums)
{
    EXPECT_EQ(writingWordCountMetricLabel(WritingWordCountMetric::writing), QStringLiteral("码字统计"));
    EXPECT_EQ(writingWordCountMetricLabel(WritingWordCountMetric::total), QStringLiteral("字数统计"));

    const std::optional<StatisticEntity> none;
    EXPECT_EQ(WritingWordCountMetricValue::words(WritingWordCountMetric::writing, none), 0);
    // Typed words fall back to 0 without a record, a total does not, so a caller can tell no total
    // from a total of 0.
    EXPECT_FALSE(WritingWordCountMetricValue::words(WritingWordCountMetric::total, none).has_value());

    // A record without a total added to a new sum: the sum has no total yet but is
    // already partial; a record with 300 then gives a total that is still partial.
    StatisticEntity sum;
    StatisticEntity oldRow;
    oldRow.id = QStringLiteral("old");
    oldRow.inputWordCount = 40;
    // The sum is built up in place, one record a call. This first row has no total, which sets the
    // partial flag even though there is no total to show yet.
    WritingStatisticSummary::add(sum, oldRow);
    EXPECT_FALSE(sum.totalInputWordCount.has_value());
    EXPECT_TRUE(sum.isPartialTotal);
    EXPECT_FALSE(WritingWordCountMetricValue::isPartial(sum)); // nothing shown, nothing partial
    StatisticEntity newRow = timed(QStringLiteral("new"), 1, 100, 20);
    newRow.inputWordCount = 200;
    newRow.totalInputWordCount = 300;
    // A later row with a total does not clear the flag. The sum is now 40 + 200 = 240 typed words
    // and a total of 300 that covers the second row alone.
    WritingStatisticSummary::add(sum, newRow);
    EXPECT_EQ(sum.totalInputWordCount, 300);
    EXPECT_TRUE(sum.isPartialTotal);
    EXPECT_TRUE(WritingWordCountMetricValue::isPartial(sum));
    EXPECT_EQ(WritingWordCountMetricValue::words(WritingWordCountMetric::writing, &sum), 240);
    EXPECT_EQ(WritingWordCountMetricValue::words(WritingWordCountMetric::total, &sum), 300);
    // Timing came from one row only.
    EXPECT_TRUE(sum.isPartialTime);
    // 100 s of session less 20 s idle, from the timed row; the untimed row adds nothing but the
    // partial mark.
    EXPECT_EQ(WritingTimeMetricValue::seconds(WritingTimeMetric::focus, &sum), 80);
    EXPECT_FALSE(WritingWordCountMetricValue::isPartial(newRow));

    auto row = [](const char *id, qint64 words, std::optional<qint64> total) {
        StatisticEntity s;
        s.id = QString::fromUtf8(id);
        s.inputWordCount = words;
        s.totalInputWordCount = total;
        return s;
    };
    const QList<StatisticEntity> days = {row("a", 10, {}), row("b", 30, 35), row("c", 30, 90), row("d", 5, 90)};
    // b and c share 30 typed words and the earlier in the list wins; by total, c and d share 90
    // and c wins, while a has no total and does not take part.
    EXPECT_EQ(WritingWordCountMetricValue::highest(WritingWordCountMetric::writing, days)->id.value(),
              QStringLiteral("b")); // the first of the tied highest
    EXPECT_EQ(WritingWordCountMetricValue::highest(WritingWordCountMetric::total, days)->id.value(),
              QStringLiteral("c"));
    EXPECT_FALSE(WritingWordCountMetricValue::highest(WritingWordCountMetric::total, {row("a", 10, {})}));
    EXPECT_FALSE(WritingWordCountMetricValue::highest(WritingWordCountMetric::writing, {}));
    // A negative count still counts as a value.
    EXPECT_EQ(WritingWordCountMetricValue::highest(WritingWordCountMetric::writing, {row("n", -3, {})})->id.value(),
              QStringLiteral("n"));
}

} // namespace
