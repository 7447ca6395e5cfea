// Sentence splitting under both rule sets: the offsets are editor ranges, so every case
// checks start, end and text.

#include "data/speech/speech_sentence.h"

#include <gtest/gtest.h>

namespace {

// Repeats seven neighbouring characters, each a single UTF-16 unit, so `count` is also the length
// in offsets. There is no punctuation in it, which leaves the forced break as the one way to split
// it.
QString cjk(int count, char16_t base = u'字')
{
    QString out;
    for (int i = 0; i < count; ++i) out.append(QChar(char16_t(base + (i % 7))));
    return out;
}

// A half-open range in UTF-16 units: `end` is the offset just after the last character.
struct Expected {
    int start;
    int end;
};

// `offline` chooses the rule set, and `resumeOffset`, when set, forces a sentence to begin there.
struct SplitCase {
    const char *name;
    QString text;
    bool offline;
    std::optional<int> resumeOffset;
    QList<Expected> sentences;
};

TEST(SpeechSentence, SplitsByTheRuleSet)
{
    const QString ideographicSpace = QString(QChar(0x3000));
    const QString longClause = QStringLiteral("他看了看表，已经是晚上十一点三十分了，街上的行人越来越少，只有几家店还亮着灯。");
    // In the long clause the comma after 6 units comes too early, the one at 19 units splits, and
    // the next, 10 units further on, is again too early, so the rest runs to 39. In the time case
    // the 32-unit limit falls inside 12:30, which occupies 30 to 34, so the break moves to 35.
    const QList<SplitCase> cases = {
        {"closing quote stays with its terminator", QStringLiteral("他说：“你好。”然后走了！！"), false, {}, {{0, 8}, {8, 14}}},
        {"indented heading and line feed",
         ideographicSpace + ideographicSpace + QStringLiteral("第一章 开端\n") + ideographicSpace + ideographicSpace
             + QStringLiteral("天色已晚。"),
         false, {}, {{2, 8}, {11, 16}}},
        {"a decimal point is no terminator", QStringLiteral("价格是3.5元. 好的"), false, {}, {{0, 8}, {9, 11}}},
        {"offline pause mark after twelve", longClause, true, {}, {{0, 19}, {19, 39}}},
        {"online keeps the clause whole", longClause, false, {}, {{0, 39}}},
        {"forced break at 32 offline", cjk(40), true, {}, {{0, 32}, {32, 40}}},
        {"the forced break waits for the ASCII word", cjk(30) + QStringLiteral("ABCDEFGHIJ") + cjk(5), true, {},
         {{0, 40}, {40, 45}}},
        {"nothing readable", QStringLiteral("……"), false, {}, {}},
        {"resume offset starts a sentence", QStringLiteral("第一句。第二句。"), false, 2, {{0, 2}, {2, 4}, {4, 8}}},
        // U+20000 takes the code units 31 and 32: the break falls after the pair.
        {"surrogate pair at the forced break", cjk(31) + QString::fromUcs4(U"\U00020000") + cjk(4), true, {},
         {{0, 33}, {33, 37}}},
        {"an offline time is one unit", cjk(30) + QStringLiteral("12:30") + cjk(3), true, {}, {{0, 35}, {35, 38}}},
        {"an offline percentage is one unit", cjk(29) + QStringLiteral("3.5%") + cjk(3), true, {}, {{0, 33}, {33, 36}}},
        {"dots in a web address end sentences", QStringLiteral("访问www.example.com获取"), false, {},
         {{0, 6}, {6, 14}, {14, 19}}},
        {"empty", QString(), false, {}, {}},
        {"white space and punctuation only", QStringLiteral("  ，。\n\u3000！"), true, {}, {}},
        {"a carriage return does not break", QStringLiteral("第一行\r第二行"), false, {}, {{0, 7}}},
        {"a run of mixed terminators", QStringLiteral("真的？！好。"), false, {}, {{0, 4}, {4, 6}}},
        {"a pause mark too early online", QStringLiteral("你好，世界"), false, {}, {{0, 5}}},
        {"byte-order mark and no-break space are trimmed", QStringLiteral("\uFEFF\u00A0你好。\u00A0"), false, {},
         {{2, 5}}},
        {"ASCII sentence", QStringLiteral("Hello world. Bye"), false, {}, {{0, 12}, {13, 16}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto sentences = SpeechSentence::split(c.text, {c.offline, c.resumeOffset});
        // Has to be an ASSERT: the loop below indexes both lists with the same i.
        ASSERT_EQ(sentences.size(), c.sentences.size());
        for (qsizetype i = 0; i < sentences.size(); ++i) {
            EXPECT_EQ(sentences[i].start, c.sentences[i].start) << i;
            EXPECT_EQ(sentences[i].end, c.sentences[i].end) << i;
            // The text must be exactly the slice its offsets describe, so trimming has to move the
            // offsets and not just shorten the string.
            EXPECT_EQ(sentences[i].text, c.text.mid(c.sentences[i].start, c.sentences[i].end - c.sentences[i].start)) << i;
        }
    }
}

TEST(SpeechSentence, ResumingAtASentenceOfTheOtherRules)
{
    const QString text = QStringLiteral("他看了看表，已经是晚上十一点三十分了，街上的行人越来越少，只有几家店还亮着灯。后来呢？");
    const auto offline = SpeechSentence::split(text, {true, {}});
    ASSERT_GE(offline.size(), 2);
    // The offline rules split this clause at its second comma, offset 19, where the online rules
    // alone would not break.
    const int resume = offline[1].start;
    // An offset saved under one rule set must still be the start of a sentence under the other, so
    // that reading can go on from the same place.
    const auto online = SpeechSentence::split(text, {false, resume});
    const bool found = std::any_of(online.begin(), online.end(), [&](const SpeechSentence &s) { return s.start == resume; });
    EXPECT_TRUE(found);
}

TEST(SpeechSentence, SplitResultsKeepTheirInvariants)
{
    // Mixes quotes, blank lines, a decimal, a web address, a time and half-width marks, then adds
    // 200 characters without punctuation so that the length limit is reached as well.
    const QString text = QStringLiteral("“走吧！”他说。\n\n  这是3.14，也是www.a.com……对吗？）12:30开会;ok!  ")
                             .repeated(20)
        + cjk(200);
    for (bool offline : {false, true}) {
        int previousEnd = 0;
        for (const auto &s : SpeechSentence::split(text, {offline, {}})) {
            // Ranges come in order and do not overlap. A gap between two of them is allowed, since
            // trimmed white space and unreadable pieces belong to no sentence.
            EXPECT_GE(s.start, previousEnd);
            EXPECT_LT(s.start, s.end);
            EXPECT_FALSE(s.text.front().isSpace());
            EXPECT_FALSE(s.text.back().isSpace());
            EXPECT_TRUE(SpeechSentence::hasReadableText(s.text));
            previousEnd = s.end;
        }
    }
}

TEST(SpeechSentence, ReadableText)
{
    EXPECT_TRUE(SpeechSentence::hasReadableText(u"好"));
    EXPECT_TRUE(SpeechSentence::hasReadableText(u"…7"));
    // This character is a surrogate pair, so the test must look at whole code points; neither half
    // is a letter by itself.
    EXPECT_TRUE(SpeechSentence::hasReadableText(QString::fromUcs4(U"\U00020000")));
    EXPECT_FALSE(SpeechSentence::hasReadableText(u"……！？ \u3000"));
    EXPECT_FALSE(SpeechSentence::hasReadableText(u""));
}

} // namespace
