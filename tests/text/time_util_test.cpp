/*
 * Checks how local timestamps are formatted and parsed, which days make up a month or a week, and
 * how a duration is written. Most expected values are built through Qt's local time, so they
 * follow the zone of the machine instead of assuming one. Only the clock test installs virtual
 * time, and only the daylight-saving fixture changes the process's time zone, which it puts back
 * afterwards.
 */
#include "utils/format_error.h"
#include "utils/time_util.h"

#include "virtual_time.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// A QDateTime built without a zone means local time, so the expected value shifts with the
// machine's zone just as the parsed text does.
qint64 localMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch();
}

TEST(TimeUtilTest, FormatsLocalTimeAndReadsTheClock)
{
    auto time = testenv::VirtualTime::install(localMs(2024, 5, 1, 8, 30, 5));
    EXPECT_EQ(TimeUtil::currentMilliseconds(), localMs(2024, 5, 1, 8, 30, 5));
    EXPECT_EQ(TimeUtil::currentFormattedTime(), QStringLiteral("2024-05-01 08:30:05"));
    EXPECT_EQ(TimeUtil::currentFormattedTime(QStringLiteral("yyyyMMdd")), QStringLiteral("20240501"));
    // One hour after 08:30:05 is 09:30:05, and dateTimeStr leaves the seconds out.
    time->advance(60 * 60 * 1000);
    EXPECT_EQ(TimeUtil::dateTimeStr(TimeUtil::currentMilliseconds()), QStringLiteral("2024-05-01 09:30"));
    EXPECT_EQ(TimeUtil::format(localMs(2024, 12, 31, 23, 59, 59), QStringLiteral("yyyy/MM/dd HH:mm:ss")),
              QStringLiteral("2024/12/31 23:59:59"));
}

struct ParseCase {
    const char *text;
    qint64 expected;
};

TEST(TimeUtilTest, ReadsIsoDateTimes)
{
    // 00:30 UTC is one instant with several spellings below: 08:30 at +08:00, and 19:30 of the day
    // before at -05, since 19:30 plus 5 hours is 24:30.
    const qint64 utc = QDateTime(QDate(2024, 5, 1), QTime(0, 30), QTimeZone::utc()).toMSecsSinceEpoch();
    // Text without an offset is read as local time, a bare date as local midnight. An offset or a
    // Z fixes the instant whatever the local zone is.
    const std::vector<ParseCase> cases = {
        {"2024-05-01 08:30:00", localMs(2024, 5, 1, 8, 30)},
        {"2024-05-01T08:30:00", localMs(2024, 5, 1, 8, 30)},
        {"2024-05-01 08:30", localMs(2024, 5, 1, 8, 30)},
        {"2024-05-01", localMs(2024, 5, 1)},
        {"20240501T083000", localMs(2024, 5, 1, 8, 30)},
        {"2024-05-01 08:30:00.250", localMs(2024, 5, 1, 8, 30, 0, 250)},
        {"2024-05-01T08:30:00+08:00", utc},
        {"2024-05-01T08:30:00+0800", utc},
        {"2024-05-01T00:30:00Z", utc},
        {"2024-04-30T19:30:00.000-05", utc},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimeUtil::getFormattedTimeMilliseconds(QString::fromUtf8(c.text)), c.expected) << c.text;

    // Values out of range, such as month 13, 30 February or an offset of 25 hours, must throw and
    // not roll over into a neighbouring date.
    for (const char *bad : {"", "yesterday", "2024-13-01", "2024-02-30 10:00:00", "2024-05-01 25:00:00",
                            "2024-05-01T08:30:00+25:00", "2024/05/01"}) {
        EXPECT_THROW(TimeUtil::getFormattedTimeMilliseconds(QString::fromUtf8(bad)), FormatError) << bad;
    }
    // What it writes it reads back.
    const qint64 now = localMs(2023, 11, 7, 6, 5, 4);
    // The format stops at whole seconds, and the chosen moment has no milliseconds, so nothing is
    // lost on the way.
    EXPECT_EQ(TimeUtil::getFormattedTimeMilliseconds(TimeUtil::format(now, QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
              now);
}

TEST(TimeUtilTest, SameDay)
{
    const QDateTime morning(QDate(2024, 5, 1), QTime(0, 0));
    const QDateTime night(QDate(2024, 5, 1), QTime(23, 59, 59));
    EXPECT_TRUE(TimeUtil::isSameDay(morning, night));
    // 23:59:59 plus one second is midnight of 2 May, already another day.
    EXPECT_FALSE(TimeUtil::isSameDay(morning, night.addSecs(1)));
    // An invalid QDateTime shares a day with nothing, not even with another invalid one.
    EXPECT_FALSE(TimeUtil::isSameDay(morning, QDateTime()));
    EXPECT_FALSE(TimeUtil::isSameDay(QDateTime(), QDateTime()));
}

TEST(TimeUtilTest, DaysOfMonthAndWeek)
{
    // The 17th only picks the month: the list still starts at the 1st, and the leap year gives it
    // 29 entries.
    const auto leap = TimeUtil::daysInMonth(QDate(2024, 2, 17));
    ASSERT_EQ(leap.size(), 29);
    EXPECT_EQ(leap.first(), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    EXPECT_EQ(leap.last(), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_EQ(TimeUtil::daysInMonth(QDate(2023, 2, 1)).size(), 28);
    EXPECT_EQ(TimeUtil::daysInMonth(QDate(2023, 12, 31)).size(), 31);
    EXPECT_EQ(TimeUtil::daysInMonth(QDate(2023, 12, 31)).last().date(), QDate(2023, 12, 31));

    // 2024-05-05 is a Sunday: its week runs from Monday 04-29.
    const auto week = TimeUtil::daysInWeek(QDate(2024, 5, 5));
    ASSERT_EQ(week.size(), 7);
    EXPECT_EQ(week.first(), QDateTime(QDate(2024, 4, 29), QTime(0, 0)));
    EXPECT_EQ(week.last(), QDateTime(QDate(2024, 5, 5), QTime(0, 0)));
    // A Monday belongs to the week it opens, so it gives the same seven days as the Sunday that
    // closes it.
    EXPECT_EQ(TimeUtil::daysInWeek(QDate(2024, 4, 29)), week);
}

// A time zone with daylight saving: a day there can be 23 hours long, which must not
// lose a date or move one off midnight.
class DaylightSavingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // qgetenv gives an empty array both for an unset and for an empty TZ, so TearDown unsets
        // the variable in either case.
        m_saved = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // The C library keeps its zone data until tzset reads TZ again, so each change of the
        // variable is followed by this call.
        tzset();
    }
    void TearDown() override
    {
        if (m_saved.isEmpty()) qunsetenv("TZ");
        else qputenv("TZ", m_saved);
        tzset();
    }
    QByteArray m_saved;
};

TEST_F(DaylightSavingTest, MonthsAndWeeksAcrossAClockChange)
{
    // Summer time has begun by noon of that day, so Berlin is 2 hours or 7200 seconds ahead of
    // UTC. Any other offset means the zone did not take effect.
    if (QDateTime(QDate(2024, 3, 31), QTime(12, 0)).offsetFromUtc() != 7200)
        GTEST_SKIP() << "time zone data for Europe/Berlin is not available";
    const auto march = TimeUtil::daysInMonth(QDate(2024, 3, 10));
    ASSERT_EQ(march.size(), 31);
    const auto week = TimeUtil::daysInWeek(QDate(2024, 4, 2)); // spans 2024-03-31, 23 hours long
    ASSERT_EQ(week.size(), 7);
    for (const auto &day : march + week) EXPECT_EQ(day.time(), QTime(0, 0)) << day.toString().toStdString();
    EXPECT_EQ(march.last().date(), QDate(2024, 3, 31));
    EXPECT_EQ(week.first().date(), QDate(2024, 4, 1));
}

TEST(TimeUtilTest, SecondsAsHoursMinutesSeconds)
{
    EXPECT_EQ(TimeUtil::secondsToFormattedString(0), QStringLiteral("0:00:00"));
    EXPECT_EQ(TimeUtil::secondsToFormattedString(59), QStringLiteral("0:00:59"));
    // 3725 is 3600 + 2 * 60 + 5.
    EXPECT_EQ(TimeUtil::secondsToFormattedString(3725), QStringLiteral("1:02:05"));
    // Hours do not wrap into days: 90061 is 25 * 3600 + 61, which gives 25:01:01.
    EXPECT_EQ(TimeUtil::secondsToFormattedString(90061), QStringLiteral("25:01:01"));
    EXPECT_EQ(TimeUtil::secondsToFormattedString(360000), QStringLiteral("100:00:00"));
}

} // namespace
