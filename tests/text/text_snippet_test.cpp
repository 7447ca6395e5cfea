// The snippet every search result list shows: where it is cut around the hit, the marks
// where the text goes on, blanks for line breaks, and surrogate pairs kept whole.

#include "utils/text_snippet.h"

#include <gtest/gtest.h>

TEST(TextSnippet, CutsAroundTheHit)
{
    QString text;
    for (int i = 0; i < 300; ++i) text += QChar(u'a' + i % 26);
    const QString pair = QStringLiteral("😀");
    struct Case {
        const char *name;
        QString text;
        qsizetype start;
        qsizetype length;
        QString snippet;
        bool blankObjects = false;
    };
    const Case cases[] = {
        {"hit at 50 of 300", text, 50, 2, QChar(0x2026) + text.mid(30, 122) + QChar(0x2026)},
        {"hit at 20 starts at the text's start", text, 20, 1, text.left(121) + QChar(0x2026)},
        {"hit near the start", text, 3, 1, text.left(104) + QChar(0x2026)},
        {"no hit: the first 120", text, -1, 0, text.left(120) + QChar(0x2026)},
        {"short text without a hit", QStringLiteral("短文"), -1, 0, QStringLiteral("短文")},
        {"hit near the end", text, 290, 5, QChar(0x2026) + text.mid(270)},
        {"breaks and tabs blank", QStringLiteral("甲\n乙\r\n丙\t丁"), 2, 1, QStringLiteral("甲 乙  丙 丁")},
        {"object replacement kept", QStringLiteral("图\uFFFC文"), -1, 0, QStringLiteral("图\uFFFC文")},
        {"object replacement blanked", QStringLiteral("图\uFFFC文"), -1, 0, QStringLiteral("图 文"), true},
        // Start 21 - 20 = 1 falls on the low half of the pair at 0-1: it moves back to 0.
        {"start keeps a pair", pair + QString(19, QLatin1Char('x')) + QStringLiteral("key"), 21, 3,
         pair + QString(19, QLatin1Char('x')) + QStringLiteral("key")},
        // End 120 falls on the low half of the pair at 119-120: it moves on to 121.
        {"end keeps a pair", QString(119, QLatin1Char('y')) + pair + QStringLiteral("zz"), -1, 0,
         QString(119, QLatin1Char('y')) + pair + QChar(0x2026)},
        {"empty text", QString(), 0, 3, QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(text_search::snippet(c.text, c.start, c.length, {.blankObjectReplacement = c.blankObjects}), c.snippet)
            << c.name;
    }
}
