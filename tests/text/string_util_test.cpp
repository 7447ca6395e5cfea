/*
 * Tests the small text helpers: ids, character counts, cuts by length, masked phone numbers, index
 * checks and the measured size of a text. Two ways of counting must be kept apart.
 * getTextContentCount works in UTF-16 units, where an emoji such as 😀 counts as two, while
 * getRuneLength and the cutting functions work in code points, where it counts as one. The fast
 * counter is also compared with a plain loop over a long text.
 */
#include "utils/id_util.h"
#include "utils/list_ext.h"
#include "utils/string_util.h"
#include "utils/text_util.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

TEST(IDUtilTest, IdsAre32LowercaseHexDigitsOfAVersion4Uuid)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = IDUtil::getId();
        // ASSERT, because the two checks below index into the id and need its full length.
        ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        // With the hyphens removed, the version is the 13th digit of a UUID and the variant the
        // 17th.
        EXPECT_EQ(id[12], QLatin1Char('4'));                               // version
        EXPECT_TRUE(QStringLiteral("89ab").contains(id[16])) << id.toStdString(); // RFC 4122 variant
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000);
}

struct CountCase {
    const char16_t *text;
    qsizetype count;
};

TEST(StringUtilTest, WordCountSkipsOnlyLineBreaksSpacesAndIdeographicSpaces)
{
    // Only the four blanks in the test's name are skipped. Tabs count, and so does punctuation:
    // the two spoken sentences give 8 + 4 = 12 once their line breaks are left out.
    const std::vector<CountCase> cases = {
        {u"", 0},
        {u"\r\n \u3000", 0},
        {u"a\tb", 3},
        {u"你好，世界", 5},
        {u"😀", 2},                  // a surrogate pair counts as two units
        {u"\u3000\u3000第一章", 3},  // paragraph indent is not counted
        {u"a\u00A0b", 3},            // a non-breaking space counts
        {u"他说：“走吧。”\n\n她没动。", 12},
        {u"𠀀字", 3},                // a rare Han character outside the BMP
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(StringUtil::getTextContentCount(text), c.count) << text.toStdString();
    }
}

TEST(StringUtilTest, WordCountMatchesAPlainLoopOnLongMixedText)
{
    // Longer than the fast loop's internal runs, with blanks at every position and a
    // stretch of nothing but blanks (the most any one counter has to hold).
    QString text;
    const QString pieces[] = {QStringLiteral("第"), QStringLiteral(" "), QStringLiteral("\n"),
                              QStringLiteral("\u3000"), QStringLiteral("😀"), QStringLiteral("\r"),
                              QStringLiteral("a")};
    // i * 7 adds nothing modulo 7, so i / 3 picks the piece and each one comes three times in a
    // row.
    for (int i = 0; i < 300000; ++i) text += pieces[(i * 7 + i / 3) % 7];
    text += QString(600000, QChar(u'\u3000'));
    // Here i * 5 visits all seven pieces in each seven steps and i / 7 shifts the order by one
    // each time, so the blanks keep changing position.
    for (int i = 0; i < 300001; ++i) text += pieces[(i * 5 + i / 7) % 7];
    qsizetype expected = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // The reference rule, written out unit by unit. It must name the same four blanks as the
        // counter, here and in the range loop below.
        expected += (u != u'\n' && u != u'\r' && u != u' ' && u != u'\u3000') ? 1 : 0;
    }
    EXPECT_EQ(StringUtil::getTextContentCount(text), expected);
    // The ranges start at odd offsets. The first lies within the first mixed part, the second runs
    // on into the long stretch of blanks, and the third covers just seven units.
    for (const auto &[start, end] : {std::pair<qsizetype, qsizetype>{70001, 190003}, {3, 900007}, {5, 12}}) {
        qsizetype inRange = 0;
        for (qsizetype i = start; i < end; ++i) {
            const char16_t u = text[i].unicode();
            inRange += (u != u'\n' && u != u'\r' && u != u' ' && u != u'\u3000') ? 1 : 0;
        }
        EXPECT_EQ(StringUtil::getTextContentCountInRange(text, start, end), inRange) << start << ".." << end;
    }
}

TEST(StringUtilTest, WordCountInRangeChecksTheRange)
{
    const QString text = QStringLiteral("abc");
    // The end is exclusive: 1 to 3 covers b and c.
    EXPECT_EQ(StringUtil::getTextContentCountInRange(text, 1, 3), 2);
    // An empty range at the very end of the text is valid and counts nothing.
    EXPECT_EQ(StringUtil::getTextContentCountInRange(text, 3, 3), 0);
    // A reversed range, a negative start and an end past the text all throw; none of them is
    // clamped.
    EXPECT_THROW(StringUtil::getTextContentCountInRange(text, 2, 1), std::out_of_range);
    EXPECT_THROW(StringUtil::getTextContentCountInRange(text, -1, 2), std::out_of_range);
    EXPECT_THROW(StringUtil::getTextContentCountInRange(text, 0, 4), std::out_of_range);
}

TEST(StringUtilTest, CodePointLengthAndCuts)
{
    const QString text = QStringLiteral("a😀b");
    EXPECT_EQ(StringUtil::getRuneLength(text), 3);
    EXPECT_EQ(StringUtil::getRuneLength(QString(QChar(0xD800))), 1); // a lone surrogate is one
    // Two code points are three UTF-16 units here, so cutting by units would have split the emoji.
    EXPECT_EQ(StringUtil::splitStringAtRuneLength(text, 2), QStringLiteral("a😀"));
    EXPECT_EQ(StringUtil::splitStringAtRuneLength(text, 1), QStringLiteral("a"));
    EXPECT_EQ(StringUtil::splitStringAtRuneLength(text, 0), QString());
    // A negative length acts like zero, and one beyond the text returns all of it.
    EXPECT_EQ(StringUtil::splitStringAtRuneLength(text, -3), QString());
    EXPECT_EQ(StringUtil::splitStringAtRuneLength(text, 3), text);
    EXPECT_EQ(StringUtil::splitStringAtRuneLength(text, 99), text);
    // A cut never splits a surrogate pair.
    EXPECT_EQ(StringUtil::limitStringLength(QStringLiteral("😀😀😀"), 2), QStringLiteral("😀😀"));
}

TEST(StringUtilTest, ConcealMobileCountsPositionsNotDigits)
{
    // The five characters from position 3 on become stars, provided the text is longer than ten
    // characters.
    EXPECT_EQ(StringUtil::concealMobile(QStringLiteral("13812345678")), QStringLiteral("138*****678"));
    // Ten characters are too few, so the number comes back unmasked.
    EXPECT_EQ(StringUtil::concealMobile(QStringLiteral("1381234567")), QStringLiteral("1381234567"));
    // The prefix takes up the first three positions, so the stars hide 13812 and six digits stay
    // readable.
    EXPECT_EQ(StringUtil::concealMobile(QStringLiteral("+8613812345678")), QStringLiteral("+86*****345678"));
    EXPECT_EQ(StringUtil::concealMobile(QString()), QString());
}

TEST(StringUtilTest, IsNotEmpty)
{
    EXPECT_FALSE(StringUtil::isNotEmpty(QString()));
    EXPECT_FALSE(StringUtil::isNotEmpty(QStringLiteral("")));
    // An absent string counts as empty, while the single blank in the next check does not, since
    // nothing is trimmed.
    EXPECT_FALSE(StringUtil::isNotEmpty(std::optional<QString>()));
    EXPECT_TRUE(StringUtil::isNotEmpty(std::optional<QString>(QStringLiteral(" "))));
}

TEST(ListExtTest, IsValidIndex)
{
    const QList<int> empty;
    // Index 0 is invalid in an empty list; the upper bound is the size itself, which is left out.
    EXPECT_FALSE(ListExt::isValidIndex(empty, 0));
    EXPECT_FALSE(ListExt::isValidIndex(empty, -1));
    const QList<int> three{1, 2, 3};
    EXPECT_TRUE(ListExt::isValidIndex(three, 0));
    EXPECT_TRUE(ListExt::isValidIndex(three, 2));
    EXPECT_FALSE(ListExt::isValidIndex(three, 3));
    EXPECT_FALSE(ListExt::isValidIndex(three, -1));
}

TEST(TextUtilTest, BoundingSizeWrapsAt290)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // A size in pixels, so the line estimates below do not depend on the screen's resolution.
    font.setPixelSize(14);
    // Empty text has no size at all, not even the height of one line.
    EXPECT_EQ(TextUtil::boundingTextSize(font, QString()), QSizeF(0, 0));

    const QSizeF one = TextUtil::boundingTextSize(font, QStringLiteral("短句"));
    EXPECT_GT(one.width(), 0);
    EXPECT_LT(one.width(), 290);
    EXPECT_GT(one.height(), 0);

    const QSizeF wrapped = TextUtil::boundingTextSize(font, QString(60, QChar(u'字')));
    // About 20 characters of 14 px fit into 290, which fills only 280, yet a wrapped text reports
    // the full 290.
    EXPECT_EQ(wrapped.width(), 290);
    EXPECT_GE(wrapped.height(), 2.5 * one.height()); // 60 × 14 px needs at least three lines

    // A word longer than a line is broken inside rather than overflowing.
    const QSizeF longWord = TextUtil::boundingTextSize(font, QString(100, QLatin1Char('m')));
    EXPECT_EQ(longWord.width(), 290);
    EXPECT_GE(longWord.height(), 2 * one.height());

    const QSizeF twoLines = TextUtil::boundingTextSize(font, QStringLiteral("短句\n短句"));
    // A line break alone does not widen the result: two equal short lines are as wide as one.
    EXPECT_EQ(twoLines.width(), one.width());
    // The one pixel allows for rounding in the measured heights.
    EXPECT_GE(twoLines.height(), 2 * one.height() - 1);
}

} // namespace
