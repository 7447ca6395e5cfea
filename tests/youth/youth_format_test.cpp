// The youth text functions: business hours, date-times and ranges, right statuses,
// points prices and the availability tones.

#include "scoped_time_zone.h"

#include "pages/youth/kit/youth_format.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

// Checks the youth text functions by comparing their output with exact strings and tones, mostly
// from tables of named cases. Business hours go through this helper, which reads the literal as
// UTF-8 because some sources hold Chinese text. The date checks fix the time zone first, as their
// results depend on it. The status and price checks cover known codes, unknown ones and missing
// values.
QString hoursOf(const char *json)
{
    return youthBusinessHoursText(QString::fromUtf8(json));
}

} // namespace

TEST(YouthFormatTest, BusinessHours)
{
    struct Case {
        const char *name;
        const char *source;
        QString expected;
    };
    // Shared by the sources that yield no usable day at all: broken JSON, an object in place of
    // the list, an empty list, or only a day outside 1 to 7. Blank text has its own wording.
    const QString unknown = QStringLiteral("营业时间请联系场所确认");
    // Days may be numbers or numeric text, and times are trimmed. A day is open only if enabled is
    // a real boolean true and both times are there; otherwise it shows as closed. Days are sorted
    // first, so a list starting with 7 still reads Monday to Sunday. Neighbouring days with equal
    // hours join into one range: 1 to 5 and 6 to 7 give two lines, while 1 and 3 stay apart, as
    // does a day given twice. An entry that is no object, like "x", is skipped.
    const QList<Case> cases = {
        {"spaces", "   ", QStringLiteral("营业时间以场所公告为准")},
        {"not JSON", "周一到周五", unknown},
        {"an object", R"({"dayOfWeek":1})", unknown},
        {"empty list", "[]", unknown},
        {"only day 8", R"([{"dayOfWeek":8,"enabled":true,"startTime":"09:00","endTime":"18:00"}])", unknown},
        {"day as text", R"([{"dayOfWeek":"3","enabled":true,"startTime":" 09:00 ","endTime":"18:00"}])",
         QStringLiteral("周三 09:00–18:00")},
        {"no end time", R"([{"dayOfWeek":2,"enabled":true,"startTime":"09:00","endTime":""}])", QStringLiteral("周二 不开放")},
        {"enabled as text", R"([{"dayOfWeek":2,"enabled":"true","startTime":"09:00","endTime":"18:00"}])",
         QStringLiteral("周二 不开放")},
        {"seven equal days",
         R"([{"dayOfWeek":7,"enabled":true,"startTime":"10:00","endTime":"22:00"},{"dayOfWeek":1,"enabled":true,"startTime":"10:00","endTime":"22:00"},
            {"dayOfWeek":2,"enabled":true,"startTime":"10:00","endTime":"22:00"},{"dayOfWeek":3,"enabled":true,"startTime":"10:00","endTime":"22:00"},
            {"dayOfWeek":4,"enabled":true,"startTime":"10:00","endTime":"22:00"},{"dayOfWeek":5,"enabled":true,"startTime":"10:00","endTime":"22:00"},
            {"dayOfWeek":6,"enabled":true,"startTime":"10:00","endTime":"22:00"}])",
         QStringLiteral("周一至周日 10:00–22:00")},
        {"weekdays and a closed weekend",
         R"([{"dayOfWeek":1,"enabled":true,"startTime":"09:00","endTime":"18:00"},{"dayOfWeek":2,"enabled":true,"startTime":"09:00","endTime":"18:00"},
            {"dayOfWeek":3,"enabled":true,"startTime":"09:00","endTime":"18:00"},{"dayOfWeek":4,"enabled":true,"startTime":"09:00","endTime":"18:00"},
            {"dayOfWeek":5,"enabled":true,"startTime":"09:00","endTime":"18:00"},{"dayOfWeek":6,"enabled":false},{"dayOfWeek":7,"enabled":false}])",
         QStringLiteral("周一至周五 09:00–18:00\n周六至周日 不开放")},
        {"Monday and Wednesday",
         R"([{"dayOfWeek":1,"enabled":true,"startTime":"09:00","endTime":"18:00"},{"dayOfWeek":3,"enabled":true,"startTime":"09:00","endTime":"18:00"}])",
         QStringLiteral("周一 09:00–18:00\n周三 09:00–18:00")},
        {"a repeated day never joins",
         R"([{"dayOfWeek":1,"enabled":true,"startTime":"09:00","endTime":"12:00"},{"dayOfWeek":1,"enabled":true,"startTime":"09:00","endTime":"12:00"},"x"])",
         QStringLiteral("周一 09:00–12:00\n周一 09:00–12:00")},
    };
    for (const Case &c : cases) {
        // Names the failing row, since the comparison alone shows only the two texts.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hoursOf(c.source), c.expected);
    }
}

TEST(YouthFormatTest, DateTimesAndRanges)
{
    // Comes before the dates are built and read, so the machine's own zone does not affect them.
    testenv::ScopedTimeZone zone("Asia/Shanghai");
    const QDateTime utc(QDate(2026, 3, 1), QTime(16, 5), Qt::UTC);
    // Shanghai is eight hours ahead of UTC, so 16:05 on 1 March becomes 00:05 on the 2nd: the date
    // has to move along with the time.
    EXPECT_EQ(youthDateTimeText(utc), QStringLiteral("2026-03-02 00:05"));
    EXPECT_EQ(youthDateTimeText(std::nullopt), QString());
    // Already local time, so 18:00 stays 18:00. The last range below mixes it with the UTC start,
    // and each end is converted on its own.
    const QDateTime end(QDate(2026, 3, 8), QTime(18, 0), Qt::LocalTime);
    // The four calls cover each mix of present and missing ends, and each mix has its own wording.
    EXPECT_EQ(youthDateRangeText(std::nullopt, std::nullopt), QStringLiteral("时间以现场安排为准"));
    EXPECT_EQ(youthDateRangeText(std::nullopt, end), QStringLiteral("截至 2026-03-08 18:00"));
    EXPECT_EQ(youthDateRangeText(utc, std::nullopt), QStringLiteral("2026-03-02 00:05 起"));
    EXPECT_EQ(youthDateRangeText(utc, end), QStringLiteral("2026-03-02 00:05 至 2026-03-08 18:00"));
}

TEST(YouthFormatTest, StatusesPricesAndTones)
{
    // A known code wins over the text passed along with it, so "x" is not shown. Only an unknown
    // code such as "frozen" falls back to that text.
    EXPECT_EQ(youthRightStatusText(QStringLiteral("unused"), QStringLiteral("x")), QStringLiteral("待使用"));
    EXPECT_EQ(youthRightStatusText(QStringLiteral("cancelled"), {}), QStringLiteral("已终止"));
    EXPECT_EQ(youthRightStatusText(QStringLiteral("frozen"), QStringLiteral("已冻结")), QStringLiteral("已冻结"));
    // For the points type a missing amount reads as 0. The free type gives no text at all, even
    // with an amount of 30, so callers must handle an empty optional.
    EXPECT_EQ(youthPointsCostText(QStringLiteral("points"), std::nullopt), QStringLiteral("0 积分"));
    EXPECT_EQ(youthPointsCostText(QStringLiteral("points"), 30), QStringLiteral("30 积分"));
    EXPECT_EQ(youthPointsCostText(QStringLiteral("free"), 30), std::nullopt);

    struct ToneCase {
        const char *status;
        YouthTagTone tone;
    };
    // Matching is case-sensitive: "available" is positive, but "Available" is treated like an
    // unknown or empty status and stays neutral.
    for (const ToneCase &c : QList<ToneCase>{{"available", YouthTagTone::positive},
                                             {"open", YouthTagTone::positive},
                                             {"Available", YouthTagTone::neutral},
                                             {"paused", YouthTagTone::warning},
                                             {"not_started", YouthTagTone::warning},
                                             {"", YouthTagTone::neutral}}) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(youthAvailabilityTone(QString::fromLatin1(c.status)), c.tone);
    }
    // Right statuses have a tone function of their own, where a rejected right is marked as danger
    // and a used one stays neutral.
    EXPECT_EQ(youthRightStatusTone(QStringLiteral("rejected")), YouthTagTone::danger);
    EXPECT_EQ(youthRightStatusTone(QStringLiteral("used")), YouthTagTone::neutral);
}
