// The rules of title fields on their own: blank titles, pasted line breaks, and a
// paste cut at the limit on a character boundary.

#include "utils/title_input_rules.h"

#include <gtest/gtest.h>

namespace {

// A negative caret means the end of the text, counted in UTF-16 units. Base and extent are equal,
// so nothing is selected.
TextEditingValue titleValue(const QString &text, int caret = -1)
{
    TextEditingValue value;
    value.text = text;
    value.selectionBase = value.selectionExtent = caret < 0 ? int(text.size()) : caret;
    return value;
}

TEST(TitleInputRules, BlankTitlesAndJoinedLines)
{
    // Empty text counts as blank, and so do the ideographic space U+3000, tabs and line breaks.
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\u3000 \t"), QStringLiteral(" \n ")})
        EXPECT_TRUE(TitleInputRules::isBlank(blank)) << blank.toStdString();
    EXPECT_FALSE(TitleInputRules::isBlank(QStringLiteral(" 夜 ")));

    struct Case {
        QString pasted;
        QString joined;
    };
    // A run of breaks together with the blanks around it becomes one space, and U+2028 and U+2029
    // count as breaks. A leading break still leaves its space, as joining does not trim.
    const Case cases[] = {
        {QStringLiteral("一\n二"), QStringLiteral("一 二")},
        {QStringLiteral("一\r\n二"), QStringLiteral("一 二")},
        {QStringLiteral("一  \r\n\r\n   二"), QStringLiteral("一 二")},
        {QStringLiteral("一\u2028二\u2029三"), QStringLiteral("一 二 三")},
        {QStringLiteral("\n一"), QStringLiteral(" 一")},
        {QStringLiteral("一 二"), QStringLiteral("一 二")},
    };
    for (const Case &c : cases) EXPECT_EQ(TitleInputRules::joinLines(c.pasted), c.joined) << c.pasted.toStdString();
    // The hint is built from the label and the number; the dotted field name does not appear in
    // it.
    EXPECT_EQ(TitleInputRules::limitHint({40, QStringLiteral("tb_book.name"), QStringLiteral("书名")}),
              QStringLiteral("书名最多40个可见字符"));
}

TEST(TitleInputRules, AnEditIsShapedToFitTheLimit)
{
    const TitleLimit limit{10, QStringLiteral("tb_book.name"), QStringLiteral("书名")};
    // Nine characters leave room for exactly one more under the limit of 10.
    const QString nine = QString(9, QChar(0x5b57));
    struct Case {
        const char *name;
        TextEditingValue before;
        TextEditingValue after;
        QString text;
        // Counted in UTF-16 units, unlike the limit: nine characters and one emoji are 10 visible
        // characters, but the caret stands at 9 + 2 = 11. With a skin tone the emoji takes 4
        // units, which gives 13.
        int caret;
        // Stays false when a single character goes past a full title, although that character is
        // dropped. Two characters past it report a cut, with the same resulting text.
        bool cut;
    };
    // What stood around the paste is kept and the pasted part is shortened. With 长 before and 歌
    // after, 8 of the 12 pasted characters fit, and the caret lands behind them at 1 + 8 = 9.
    const Case cases[] = {
        {"typed within", titleValue(QStringLiteral("长")), titleValue(QStringLiteral("长夜")), QStringLiteral("长夜"), 2, false},
        {"lines joined in the middle", titleValue(QStringLiteral("长行"), 1), titleValue(QStringLiteral("长夜\n歌行"), 4),
         QStringLiteral("长夜 歌行"), 4, false},
        {"paste cut at the end", titleValue(QStringLiteral("长夜")), titleValue(QStringLiteral("长夜") + QString(12, QChar(0x6587))),
         QStringLiteral("长夜") + QString(8, QChar(0x6587)), 10, true},
        {"paste cut before what follows", titleValue(QStringLiteral("长歌"), 1),
         titleValue(QStringLiteral("长") + QString(12, QChar(0x6587)) + QStringLiteral("歌"), 13),
         QStringLiteral("长") + QString(8, QChar(0x6587)) + QStringLiteral("歌"), 9, true},
        {"a surrogate pair stays whole", titleValue(nine), titleValue(nine + QStringLiteral("😀😀")),
         nine + QStringLiteral("😀"), 11, true},
        {"a modified emoji stays whole", titleValue(nine), titleValue(nine + QStringLiteral("👍🏽👍🏽")),
         nine + QStringLiteral("👍🏽"), 13, true},
        {"one character past the limit", titleValue(nine + QStringLiteral("字")),
         titleValue(nine + QStringLiteral("字又")), nine + QStringLiteral("字"), 10, false},
        {"a paste with no room at all", titleValue(nine + QStringLiteral("字")),
         titleValue(nine + QStringLiteral("字又又")), nine + QStringLiteral("字"), 10, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool cut = false;
        const TextEditingValue shaped = TitleInputRules::shape(c.before, c.after, limit, &cut);
        EXPECT_EQ(shaped.text, c.text);
        EXPECT_EQ(shaped.selectionExtent, c.caret);
        EXPECT_EQ(cut, c.cut);
    }
}

} // namespace
