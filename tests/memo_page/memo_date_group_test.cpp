// The memo list's date texts, with "now" fixed, in a zone without and one with daylight
// saving.

#include "scoped_time_zone.h"
#include "virtual_time.h"

#include "pages/memo/memo_date_group_util.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Reads the fields as wall-clock time in the process's current zone, so a ScopedTimeZone must be
// in place first; the same arguments name another instant in another zone.
qint64 memoLocalMs(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch();
}

TEST(MemoDateGroup, LabelsCountDaysBetweenLocalMidnights)
{
    testenv::ScopedTimeZone zone("Asia/Shanghai");
    // Now: Thursday 2026-12-17 10:00.
    const qint64 now = memoLocalMs(2026, 12, 17, 10, 0);
    struct Case {
        const char *name;
        qint64 time;
        const char16_t *label;
        const char16_t *listTime;
    };
    // The two texts change at different bounds. Dec 10 is 7 days back: the group is 过去7天 and the
    // list shows the weekday. Dec 9 is 8 days back: 过去30天 and a date. Nov 16 is 31 days back, so
    // the month names the group. A future time is grouped as today but still shows its clock time.
    const Case cases[] = {
        {"time 0", 0, u"未知日期", u"未知时间"},
        {"00:30 today", memoLocalMs(2026, 12, 17, 0, 30), u"今天", u"00:30"},
        {"later today", memoLocalMs(2026, 12, 17, 23, 59), u"今天", u"23:59"},
        {"yesterday 23:59", memoLocalMs(2026, 12, 16, 23, 59), u"昨天", u"昨天"},
        {"7 days ago", memoLocalMs(2026, 12, 10, 8, 0), u"过去7天", u"周四"},
        {"8 days ago", memoLocalMs(2026, 12, 9, 8, 0), u"过去30天", u"12月9日"},
        {"31 days ago, this year", memoLocalMs(2026, 11, 16, 8, 0), u"11月", u"11月16日"},
        {"31 days ago, last year", memoLocalMs(2025, 12, 1, 8, 0), u"2025年12月", u"2025年12月1日"},
        {"8 days ago, last year", memoLocalMs(2025, 12, 31, 8, 0), u"2025年12月", u"2025年12月31日"},
        {"in the future", memoLocalMs(2026, 12, 20, 8, 0), u"今天", u"08:00"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MemoDateGroupUtil::label(c.time, now), QString::fromUtf16(c.label)) << c.name;
        EXPECT_EQ(MemoDateGroupUtil::listTimeLabel(c.time, now), QString::fromUtf16(c.listTime)) << c.name;
    }
    // The 8-days-ago-last-year case needs a now in early January.
    const qint64 january = memoLocalMs(2026, 1, 8, 9, 0);
    // Jan 8 is 8 days after Dec 31, so the group still counts days, while the list text needs the
    // year because it differs from the year of now.
    EXPECT_EQ(MemoDateGroupUtil::listTimeLabel(memoLocalMs(2025, 12, 31, 8, 0), january), QStringLiteral("2025年12月31日"));
    EXPECT_EQ(MemoDateGroupUtil::label(memoLocalMs(2025, 12, 31, 8, 0), january), QStringLiteral("过去30天"));
}

TEST(MemoDateGroup, ADaylightSavingDayIsOneDayAndTheAppClockIsNow)
{
    testenv::ScopedTimeZone zone("America/New_York");
    // 2026-03-08 has 23 hours: 00:30 that day and 00:30 the next are 23 hours apart.
    const qint64 now = memoLocalMs(2026, 3, 9, 0, 30);
    // Elapsed time divided by 24 hours would give 0 days here; calendar days give 1.
    EXPECT_EQ(MemoDateGroupUtil::label(memoLocalMs(2026, 3, 8, 0, 30), now), QStringLiteral("昨天"));
    EXPECT_EQ(MemoDateGroupUtil::listTimeLabel(memoLocalMs(2026, 3, 8, 23, 59), now), QStringLiteral("昨天"));
    // Mar 2 is 7 dates back but 167 hours, and Mar 1 is 8 dates back but 191 hours; whole 24-hour
    // spans would count 6 and 7.
    EXPECT_EQ(MemoDateGroupUtil::label(memoLocalMs(2026, 3, 2, 0, 30), now), QStringLiteral("过去7天"));
    EXPECT_EQ(MemoDateGroupUtil::label(memoLocalMs(2026, 3, 1, 0, 30), now), QStringLiteral("过去30天"));

    // The calls below leave out now, so they take it from the installed clock.
    const auto vt = testenv::VirtualTime::install(now);
    EXPECT_EQ(MemoDateGroupUtil::listTimeLabel(memoLocalMs(2026, 3, 9, 0, 10)), QStringLiteral("00:10"));
    EXPECT_EQ(MemoDateGroupUtil::label(memoLocalMs(2026, 3, 5, 12, 0)), QStringLiteral("过去7天"));
}

} // namespace
