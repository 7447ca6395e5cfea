/*
 * Tests Chinese numerals in both directions, reading text into numbers and writing numbers as
 * simplified numerals. The two tables pin single cases, and the round trip then feeds the writer's
 * output to the reader, which exposes a disagreement between them. The reader accepts more than
 * the writer produces, such as 廿三, 壹仟 or 12万, so those forms are covered only by the reading
 * table.
 */
#include "utils/chinese_number.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

struct ReadCase {
    const char16_t *text;
    // A double, because plain decimals such as 2.5 are read too; nullopt means that the text holds
    // no number.
    std::optional<double> value;
};

TEST(ChineseNumberTest, ReadsNumerals)
{
    // 三万五千 is 3 × 10000 + 5 × 1000. A 十 with no digit before it counts as one ten, so 一百十 is 110.
    // Digits without units are read by position, 一二三 as 123, and digits behind a unit are added as
    // they stand, 1万25 as 10000 + 25.
    const std::vector<ReadCase> cases = {
        {u"三万五千", 35000},
        {u"一万二千三百四十五", 12345},
        {u"一百零五", 105},
        {u"廿三", 23},
        {u"两千", 2000},
        {u"十二", 12},
        {u"十五", 15},
        {u"一百十", 110},
        {u"12万", 120000},
        {u"1万25", 10025},
        {u"一二三", 123},
        {u"1二", 12},
        {u"第九章", 9},
        {u"第一百二十三章", 123},
        {u"壹仟贰佰叁拾肆", 1234},
        {u"卅", 30},
        {u"12", 12},
        {u"2.5", 2.5},
        {u"-7", -7},
        // 亿 before 万: the part after the last 亿 is a number of its own.
        {u"三亿五千万", 350000000},
        {u"一亿", 100000000},
        {u"一亿零一万", 100010000},
        {u"两亿三千四百五十六万七千八百九十", 234567890},
        {u"一万亿", 1000000000000},
        {u"一亿亿", 1e16},
        // Nothing to read.
        {u"", std::nullopt},
        {u"第", std::nullopt},
        {u"abc", std::nullopt},
        {u"abc万", std::nullopt},
        {u"abc亿", std::nullopt},
        {u"１２", std::nullopt}, // full-width digits are not a plain number
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(ChineseNumber::tryParse(text), c.value) << text.toStdString();
    }
    EXPECT_EQ(ChineseNumber::tryParseInteger(QStringLiteral("三亿五千万")), 350000000);
    // A fraction is refused, not rounded.
    EXPECT_EQ(ChineseNumber::tryParseInteger(QStringLiteral("2.5")), std::nullopt);
    EXPECT_EQ(ChineseNumber::tryParseInteger(QStringLiteral("一亿亿亿")), std::nullopt); // beyond 64 bits
}

struct WriteCase {
    qint64 number;
    const char16_t *text;
};

TEST(ChineseNumberTest, WritesNumerals)
{
    // A gap of zeros between written digits becomes a single 零, as in 一千零一 for 1001, while zeros
    // at the end are dropped. The leading one is always written in these cases: 10 is 一十, although
    // the reader also takes 十.
    const std::vector<WriteCase> cases = {
        {0, u""},
        {1, u"一"},
        {10, u"一十"},
        {11, u"一十一"},
        {20, u"二十"},
        {101, u"一百零一"},
        {110, u"一百一十"},
        {1001, u"一千零一"},
        {1010, u"一千零一十"},
        {10000, u"一万"},
        {10001, u"一万零一"},
        {12345, u"一万二千三百四十五"},
        {100000, u"一十万"},
        {105000, u"一十万五千"},
        {1000001, u"一百万零一"},
        {100000000, u"一亿"},
        {100000001, u"一亿零一"},
        {101000000, u"一亿零一百万"},
        {350000000, u"三亿五千万"},
        {1000000000000, u"一万亿"},
        {1000100000000, u"一万零一亿"},
        {10000000000000000, u"一亿亿"},
        {-12, u"负一十二"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChineseNumberParser::toSimplifiedChineseNumber(c.number), QString::fromUtf16(c.text)) << c.number;

    EXPECT_EQ(ChineseNumberParser::toSimplifiedChineseNumber(2.5), QStringLiteral("二点五"));
    EXPECT_EQ(ChineseNumberParser::toSimplifiedChineseNumber(3.0), QStringLiteral("三"));
    // Digits behind the point are written one by one, so the zero in 10.05 must be kept; 3.0 above
    // has no fraction and gets no 点.
    EXPECT_EQ(ChineseNumberParser::toSimplifiedChineseNumber(10.05), QStringLiteral("一十点零五"));
    // The smallest qint64 has no positive counterpart in 64 bits, so a writer cannot simply negate
    // it. Only a non-empty result is required here.
    EXPECT_FALSE(ChineseNumberParser::toSimplifiedChineseNumber(std::numeric_limits<qint64>::min()).isEmpty());
}

qint64 roundTrip(qint64 number)
{
    // -1 stands for text that could not be read. The callers pass positive numbers only, so it can
    // never look like a match.
    return ChineseNumber::tryParseInteger(ChineseNumberParser::toSimplifiedChineseNumber(number)).value_or(-1);
}

TEST(ChineseNumberTest, EveryWrittenNumberReadsBack)
{
    // Every number up to 100,000, then random ones of every size up to 10^12 with
    // zeros sprinkled into their digits (where the writer has to place 零 and 万).
    for (qint64 n = 1; n <= 100000; ++n) ASSERT_EQ(roundTrip(n), n) << n;

    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    QRandomGenerator random(20240501);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + int(random.bounded(12));
        qint64 n = 0;
        // A third of the digits are forced to zero and a tenth of the others turn out zero by
        // chance, about 40 percent in all. Leading zeros simply make the number shorter.
        for (int d = 0; d < digits; ++d) n = n * 10 + (random.bounded(3) == 0 ? 0 : qint64(random.bounded(10)));
        if (n == 0) continue;
        ASSERT_EQ(roundTrip(n), n) << n << " written as "
                                   << ChineseNumberParser::toSimplifiedChineseNumber(n).toStdString();
    }
    // Values at the edges of the 万 and 亿 groups. The largest qint64 cannot be held exactly by a
    // double, so it also shows whether the integer reading keeps full precision.
    for (qint64 n : {qint64(1000000000000), qint64(999999999999), qint64(100000000000), qint64(100010001000),
                     std::numeric_limits<qint64>::max()})
        EXPECT_EQ(roundTrip(n), n) << n;
}

} // namespace
