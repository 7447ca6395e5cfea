// The community's count and time texts, its colours and the one-line field decoration.

#include "scoped_time_zone.h"
#include "virtual_time.h"

#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_time_util.h"
#include "pages/learning/learning_style.h"

#include <QDateTime>
#include <QLineEdit>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Pins down texts and measures whose edge cases are easy to break: rounding of large counts,
// padding limits of an input field, and the point where a relative time turns into a day or a
// date. The count and padding checks are plain calls with fixed results. The time checks first set
// the zone and then a virtual clock, because both the local reading of a text and the notion of
// yesterday depend on them.
TEST(CircleStyle, FormatCount)
{
    // Below 10000 the number is printed as it is, negatives included; up to a million it gets one
    // decimal, and from there none. Rounding works on the binary value: 1.15 is stored slightly
    // low and gives 1.1, while 1.25 is exact and gives 1.3. The unit is chosen before rounding, so
    // 999999 still shows a decimal.
    const std::vector<std::pair<qint64, const char *>> cases = {
        {0, "0"},           {9999, "9999"},         {-5, "-5"},           {10000, "1.0万"},
        {11500, "1.1万"},    {12345, "1.2万"},        {12500, "1.3万"},      {15000, "1.5万"},
        {99999, "10.0万"},   {999499, "99.9万"},      {999500, "100.0万"},   {999999, "100.0万"},
        {1000000, "100万"},  {1005000, "101万"},      {12345678, "1235万"},
    };
    for (const auto &[count, text] : cases) EXPECT_EQ(CircleStyle::formatCount(count), QString::fromUtf8(text)) << count;
}

TEST(CircleStyle, SingleLineDecoration)
{
    const CircleInputDecoration search =
        CircleStyle::singleLineInputDecoration(QStringLiteral("搜索帖子"), 13, 36, 12, QStringLiteral("assets/svgs/article_search.svg"), true);
    // A line takes 1.35 times the font size: 17.55 of the 36, which leaves 9.225 above and below.
    EXPECT_DOUBLE_EQ(search.verticalPadding, (36 - 1.35 * 13) / 2);
    EXPECT_EQ(search.horizontalPadding, 0) << "no horizontal padding beside a prefix";
    EXPECT_EQ(search.slot, QSize(36, 36));
    // A line of 18.9 does not fit into 10; the negative remainder becomes 0.
    EXPECT_DOUBLE_EQ(CircleStyle::singleLineInputDecoration({}, 14, 10).verticalPadding, 0);
    // (80 - 16.2) / 2 would be 31.9, but the padding is capped at 16.
    EXPECT_DOUBLE_EQ(CircleStyle::singleLineInputDecoration({}, 12, 80).verticalPadding, 16);
    EXPECT_EQ(CircleStyle::singleLineInputDecoration({}, 12, 36, 20).horizontalPadding, 20);

    QLineEdit field;
    field.resize(270, 36);
    // Qt holds back the resize event of a hidden widget, so the field must be shown for the later
    // resize to move the suffix at once.
    field.show();
    auto *clear = new QWidget;
    CircleStyle::applyInputDecoration(&field, search, 36, clear);
    EXPECT_EQ(field.placeholderText(), QStringLiteral("搜索帖子"));
    // The text starts after the square prefix slot, which is as wide as the field is high.
    EXPECT_EQ(field.textMargins().left(), 36);
    EXPECT_EQ(field.palette().color(QPalette::PlaceholderText), search.hintColor);
    EXPECT_EQ(clear->parentWidget(), &field);
    field.resize(210, 36);
    EXPECT_EQ(clear->geometry().right(), 209) << "the suffix follows the field's right edge";
}

// "Now" is 2026-01-05 09:00 local time in each zone.
TEST(CircleTime, FormatsRelativeTimes)
{
    for (const char *zone : {"Asia/Shanghai", "America/New_York"}) {
        SCOPED_TRACE(zone);
        // Must come before the clock is set: the texts carry no offset, so they are turned into
        // instants by the zone in force.
        testenv::ScopedTimeZone tz(zone);
        auto vt = testenv::VirtualTime::install();
        const auto at = [&](const char *local) {
            vt->setWallClock(QDateTime::fromString(QString::fromLatin1(local), Qt::ISODate).toMSecsSinceEpoch());
        };
        at("2026-01-05T09:00:00");
        struct Case {
            std::optional<QString> text;
            const char *shown;
        };
        // Elapsed time is cut, not rounded: 59 minutes 59 seconds is still 59 minutes, and 2 days
        // 23 hours is 2 days. A time 30 seconds ahead counts as just now. Text that cannot be read
        // is returned unchanged.
        const std::vector<Case> cases = {
            {std::nullopt, ""},
            {QString(), ""},
            {QStringLiteral("abc"), "abc"},
            {QStringLiteral("  2026-01-05 08:55:00  "), "5分钟前"},
            {QStringLiteral("2026-01-05 09:00:30"), "刚刚"},
            {QStringLiteral("2026-01-05 08:00:01"), "59分钟前"},
            {QStringLiteral("2026-01-05 08:00:00"), "1小时前"},
            {QStringLiteral("2026-01-05T06:00:00"), "3小时前"},
            {QStringLiteral("2026-01-04 08:05:00"), "昨天 08:05"},
            {QStringLiteral("2026-01-02 10:00:00"), "2天前"},
            {QStringLiteral("2025-12-29 09:00:00"), "2025-12-29"},
            {QStringLiteral("2023-05-01"), "2023-05-01"},
        };
        for (const Case &c : cases) EXPECT_EQ(CircleTimeUtil::format(c.text), QString::fromUtf8(c.shown)) << c.text.value_or("none").toStdString();

        at("2026-01-05T00:30:00");
        // Under an hour the minutes win even across midnight; the next text, two and a half hours
        // old, already counts as yesterday.
        EXPECT_EQ(CircleTimeUtil::format(QStringLiteral("2026-01-04 23:50:00")), QStringLiteral("40分钟前"));
        EXPECT_EQ(CircleTimeUtil::format(QStringLiteral("2026-01-04 22:00:00")), QStringLiteral("昨天 22:00"));
        at("2026-01-05T01:00:00");
        // 30 hours back is one full day, but two calendar days, so it is not called yesterday.
        EXPECT_EQ(CircleTimeUtil::format(QStringLiteral("2026-01-03 19:00:00")), QStringLiteral("1天前"));
        at("2026-03-20T09:00:00");
        // From seven days on the date is shown, without the year when it is the current one.
        EXPECT_EQ(CircleTimeUtil::format(QStringLiteral("2026-03-13 09:00:00")), QStringLiteral("03-13")) << "7 days";
        EXPECT_EQ(CircleTimeUtil::format(QStringLiteral("2026-03-14 09:00:00")), QStringLiteral("6天前"));
    }
}

// A text with a zone names an instant: it is read in the reader's local time.
TEST(CircleTime, AZonedTextIsReadInLocalTime)
{
    testenv::ScopedTimeZone tz("Asia/Shanghai");
    auto vt = testenv::VirtualTime::install();
    vt->setWallClock(QDateTime::fromString(QStringLiteral("2026-01-05T08:00:00"), Qt::ISODate).toMSecsSinceEpoch());
    // 02:00 local, six hours ago: the same day, not "昨天 20:00".
    EXPECT_EQ(CircleTimeUtil::format(QStringLiteral("2026-01-04T18:00:00Z")), QStringLiteral("6小时前"));
    vt->setWallClock(QDateTime::fromString(QStringLiteral("2026-01-06T08:00:00"), Qt::ISODate).toMSecsSinceEpoch());
    // 18:00 UTC is 02:00 on the 5th in this zone, so both the day and the hour shown come from the
    // converted time.
    EXPECT_EQ(CircleTimeUtil::format(QStringLiteral("2026-01-04T18:00:00+00:00")), QStringLiteral("昨天 02:00"));
    EXPECT_TRUE(CircleTimeUtil::_parse(QStringLiteral("2026-01-04 18:00")).has_value());
    // Blank text yields no value rather than an invalid time.
    EXPECT_FALSE(CircleTimeUtil::_parse(QStringLiteral("   ")).has_value());
}

} // namespace
