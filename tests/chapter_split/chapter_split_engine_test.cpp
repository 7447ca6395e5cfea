// The split engine: heading lines, the length limits, the word-count search, segments and
// the preview cuts.

#include "utils/chapter_split/chapter_split_engine.h"
#include "utils/format_error.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Checks the split engine on plain strings, without a page or a database. analyze() turns a text
// into a document of line starts, sentence ends, headings and word counts; headingBoundaries() and
// wordBoundaries() find split points in it, segments() makes chapters from points, and
// previewOffsets() cuts the text for display. Positions are UTF-16 units throughout, so an emoji
// takes two and a point must not fall inside it. refusal() runs a call and returns the message of
// its FormatError, or an empty string when none is thrown; other exceptions pass through and fail
// the test.
QString refusal(const std::function<void()> &call)
{
    try {
        call();
    } catch (const FormatError &e) {
        return e.message();
    }
    return QString();
}

// The default character is a single UTF-16 unit and counts as one word, so n is at once the length
// and the word count.
QString units(int n, QChar c = QChar(u'字'))
{
    return QString(n, c);
}

TEST(ChapterSplitEngine, DetectsHeadingLinesAsTheTableSays)
{
    struct Case {
        QString line;
        // No value means that the line must not be taken for a heading.
        std::optional<QString> title;
    };
    // Seventeen numerals are one too many; the same line with sixteen is accepted further down the
    // table.
    const QString seventeen = QStringLiteral("第") + QString(17, QChar(u'一')) + QStringLiteral("章");
    // After the number a heading either ends or goes on after a separator such as a space, colon
    // or dash, so 第一章开端 is refused while 第1章：开端 is accepted. Titles come back cleaned: without the
    // leading # marks, the byte order mark and the surrounding ideographic spaces.
    const QList<Case> cases = {
        {QStringLiteral("第一章"), QStringLiteral("第一章")},
        {QStringLiteral("第1章：开端"), QStringLiteral("第1章：开端")},
        {QStringLiteral("第十二回 风起"), QStringLiteral("第十二回 风起")},
        {QStringLiteral("第３节—夜"), QStringLiteral("第３节—夜")},
        {QStringLiteral("第一章开端"), std::nullopt},
        {QStringLiteral("第十七卷"), std::nullopt},
        {seventeen, std::nullopt},
        {QStringLiteral("第") + QString(16, QChar(u'一')) + QStringLiteral("章"),
         QStringLiteral("第") + QString(16, QChar(u'一')) + QStringLiteral("章")},
        {QStringLiteral("楔子"), QStringLiteral("楔子")},
        {QStringLiteral("番外"), QStringLiteral("番外")},
        {QStringLiteral("番外三 重逢"), QStringLiteral("番外三 重逢")},
        {QStringLiteral("尾声：归来"), QStringLiteral("尾声：归来")},
        {QStringLiteral("番外篇"), std::nullopt},
        {QStringLiteral("Chapter 12: The Storm"), QStringLiteral("Chapter 12: The Storm")},
        {QStringLiteral("CHAPTER IV"), QStringLiteral("CHAPTER IV")},
        {QStringLiteral("Prologue"), QStringLiteral("Prologue")},
        {QStringLiteral("Chapters 3"), std::nullopt},
        {QStringLiteral("Chapter twelve"), std::nullopt},
        {QStringLiteral("## 第三章"), QStringLiteral("第三章")},
        {QStringLiteral("\uFEFF第一章"), QStringLiteral("第一章")},
        {QStringLiteral("\u3000\u3000第二章 雨夜\u3000"), QStringLiteral("第二章 雨夜")},
        {QStringLiteral("第一章 ") + units(117), std::nullopt}, // 121 units after cleaning
        {QStringLiteral("第一章 ") + units(116), QStringLiteral("第一章 ") + units(116)},
    };
    for (const Case &c : cases) {
        // The foreword and its line break take four units, so the line under test starts at offset
        // 4, which is its key in headings.
        const ChapterSplitDocument document = ChapterSplitEngine::analyze(QStringLiteral("前言。\n") + c.line + QStringLiteral("\n正文。"));
        const auto it = document.headings.constFind(4);
        if (c.title) {
            ASSERT_NE(it, document.headings.cend()) << c.line.toStdString();
            EXPECT_EQ(it->title, *c.title) << c.line.toStdString();
            // The end lies behind the line break and is measured on the raw line, not on the
            // cleaned title. For 第一章 it is 4 + 3 + 1 = 8.
            EXPECT_EQ(it->end, 4 + c.line.size() + 1);
        } else {
            EXPECT_EQ(it, document.headings.cend()) << c.line.toStdString();
        }
    }
}

TEST(ChapterSplitEngine, AnalysesTwoMillionUnitsAndRefusesOneMore)
{
    QString text = units(ChapterSplitEngine::kMaxTextLength);
    // Puts a line break at 500, 1000 and so on up to 1999500. That is 3999 breaks and thus 4000
    // lines, the same as (2000000 - 1) / 500 + 1.
    for (int i = 500; i < text.size(); i += 500) text[i] = u'\n';
    const ChapterSplitDocument document = ChapterSplitEngine::analyze(text);
    // One entry more than there are units, because the position behind the last unit has a count
    // as well.
    EXPECT_EQ(document.prefixCounts.size(), text.size() + 1);
    EXPECT_EQ(document.lineStarts.size(), (text.size() - 1) / 500 + 1);
    text.append(u'字');
    EXPECT_EQ(refusal([&] { ChapterSplitEngine::analyze(text); }),
              QStringLiteral("当前正文超过200万字符，请先分段整理后重试"));
}

TEST(ChapterSplitEngine, CountsLinesSentencesAndWordsOfMixedText)
{
    const QString text = QStringLiteral("他说：“走！”她笑了。\r\n\u3000好 😀\rA;B");
    const ChapterSplitDocument document = ChapterSplitEngine::analyze(text);
    // The pair of carriage return and line feed at 11 and 12 is one break, so the next line starts
    // at 13. The lone carriage return at 18 is a break too and gives 19.
    EXPECT_EQ(document.lineStarts, (QList<int>{0, 13, 19}));
    // After "！" the closing quote is passed over; "。" and ";" end sentences too.
    EXPECT_EQ(document.sentenceEnds, (QList<int>{7, 11, 21}));
    // Line breaks, the space and the ideographic space are not counted; the emoji is two.
    EXPECT_EQ(document.totalWordCount(), 11 + 3 + 3);
}

TEST(ChapterSplitEngine, SearchesWordCountPointsAsTheTargetAsks)
{
    const QString sixty = units(60);
    struct Case {
        const char *name;
        QString text;
        int target;
        QList<int> points;
    };
    const QString para = units(5000);
    // In these cases points fall only at line starts, so a single long line gives none. With three
    // lines of sixty, the first ends at 60 words and the second at 120, which is closer to 100;
    // the third line starts at 2 × 61 = 122.
    const QList<Case> cases = {
        {"exactly the target", units(100), 100, {}},
        {"three lines of sixty", sixty + u'\n' + sixty + u'\n' + sixty, 100, {122}},
        {"one line of three hundred", units(300), 100, {}},
        {"a long paragraph stays whole", para + u'\n' + units(800) + u'\n' + units(800), 1000, {5001, 5802}},
        {"blank lines are passed over", units(90) + QStringLiteral("\n\n\u3000\u3000") + units(90), 100, {94}},
    };
    for (const Case &c : cases) {
        const ChapterSplitDocument document = ChapterSplitEngine::analyze(c.text);
        EXPECT_EQ(ChapterSplitEngine::wordBoundaries(document, c.target), c.points) << c.name;
    }
    const ChapterSplitDocument small = ChapterSplitEngine::analyze(units(10));
    // 99 and 100001 lie just outside the allowed range on either side.
    EXPECT_EQ(refusal([&] { ChapterSplitEngine::wordBoundaries(small, 99); }),
              QStringLiteral("目标字数需在100至100000之间"));
    EXPECT_EQ(refusal([&] { ChapterSplitEngine::wordBoundaries(small, 100001); }),
              QStringLiteral("目标字数需在100至100000之间"));
    // 1000 chapters of 100 words would need the 1000th point.
    QString many;
    // Each line meets the target exactly, so 1001 lines would make one chapter more than the limit
    // of 1000.
    for (int i = 0; i < 1001; ++i) many += units(100) + u'\n';
    const ChapterSplitDocument tooMany = ChapterSplitEngine::analyze(many);
    EXPECT_EQ(refusal([&] { ChapterSplitEngine::wordBoundaries(tooMany, 100); }),
              QStringLiteral("拆分结果超过1000章，请增加目标字数"));
}

TEST(ChapterSplitEngine, BuildsSegmentsWithTitlesAndExtractedHeadings)
{
    const QString text = QStringLiteral("\n\n第一章 起\n甲。\n第二章 承\n乙。\n") + QStringLiteral("第三章 ")
                         + units(41) + QStringLiteral("\n丙。");
    const ChapterSplitDocument document = ChapterSplitEngine::analyze(text);
    // Only blank lines stand before the first heading, so a point there would cut off an empty
    // chapter. The points are the starts of the second and third headings, at 11 and 20.
    const QList<int> points = ChapterSplitEngine::headingBoundaries(document);
    ASSERT_EQ(points.size(), 2); // the first heading is not a point
    const auto headings = ChapterSplitEngine::segments(document, points, true, ChapterSplitMode::headings,
                                                       QStringLiteral("原章"), 1);
    ASSERT_EQ(headings.size(), 3);
    EXPECT_EQ(headings[0].title, QStringLiteral("第一章 起"));
    // The heading line is taken out of the middle of the segment, together with its own line
    // break; the blank lines before it stay.
    EXPECT_EQ(headings[0].content(text), QStringLiteral("\n\n甲。\n"));
    EXPECT_EQ(headings[1].title, QStringLiteral("第二章 承"));
    EXPECT_EQ(headings[1].content(text), QStringLiteral("乙。\n"));
    // Over 40 characters: numbered, and the line stays in the body.
    EXPECT_EQ(headings[2].title, QStringLiteral("第3章"));
    EXPECT_FALSE(headings[2].heading.has_value());
    // 乙 and the full stop; the extracted heading is not counted.
    EXPECT_EQ(headings[1].wordCount(document), 2);

    // In manual mode the first segment keeps the original title and a later one takes the title
    // given for its start point. The first number, 5, is used for neither, and the first segment's
    // heading stays in the body.
    const auto manual = ChapterSplitEngine::segments(document, {points[0]}, true, ChapterSplitMode::manual,
                                                     QStringLiteral("原章"), 5, {{points[0], QStringLiteral("自拟")}});
    EXPECT_EQ(manual[0].title, QStringLiteral("原章"));
    EXPECT_EQ(manual[1].title, QStringLiteral("自拟"));
    EXPECT_FALSE(manual[0].heading.has_value());
    // The two ends of the text and the repeated point are dropped, which leaves one real point and
    // two segments, numbered from 12.
    const auto counted = ChapterSplitEngine::segments(document, {points[0], 0, int(text.size()), points[0]}, true,
                                                      ChapterSplitMode::wordCount, QStringLiteral("原章"), 12);
    ASSERT_EQ(counted.size(), 2);
    EXPECT_EQ(counted[0].title, QStringLiteral("第12章"));
    EXPECT_EQ(counted[1].title, QStringLiteral("第13章"));
}

TEST(ChapterSplitEngine, RefusesUnsafeBoundariesAndTooManySegments)
{
    const QString text = QStringLiteral("甲\r\n乙😀丙");
    const ChapterSplitDocument document = ChapterSplitEngine::analyze(text);
    const QString invalid = QStringLiteral("分章位置无效，请重新预览");
    // Offset 2 lies between the carriage return and its line feed, 5 inside the emoji's surrogate
    // pair, and 99 behind the end of the text.
    EXPECT_EQ(refusal([&] { ChapterSplitEngine::segments(document, {2}, true, ChapterSplitMode::manual, {}, 1); }), invalid);
    EXPECT_EQ(refusal([&] { ChapterSplitEngine::segments(document, {5}, true, ChapterSplitMode::manual, {}, 1); }), invalid);
    EXPECT_EQ(refusal([&] { ChapterSplitEngine::segments(document, {99}, true, ChapterSplitMode::manual, {}, 1); }), invalid);
    // 3, 4 and 6 are the starts of 乙, the emoji and 丙, so all three are accepted.
    EXPECT_TRUE(refusal([&] { ChapterSplitEngine::segments(document, {3, 4, 6}, true, ChapterSplitMode::manual, {}, 1); }).isEmpty());

    const QString long1000 = units(1000);
    const ChapterSplitDocument big = ChapterSplitEngine::analyze(long1000);
    QList<int> points;
    // 999 points make 1000 segments, exactly the limit. With one more unit and one more point
    // below it becomes 1001.
    for (int i = 1; i < 1000; ++i) points.append(i);
    EXPECT_EQ(ChapterSplitEngine::segments(big, points, true, ChapterSplitMode::manual, {}, 1).size(), 1000);
    const ChapterSplitDocument bigger = ChapterSplitEngine::analyze(units(1001));
    points.append(1000);
    EXPECT_EQ(refusal([&] { ChapterSplitEngine::segments(bigger, points, true, ChapterSplitMode::manual, {}, 1); }),
              QStringLiteral("单次最多拆分1000章"));
}

TEST(ChapterSplitEngine, CutsLongGapsForThePreviewWithoutSplittingPairs)
{
    QString text = units(4500);
    const ChapterSplitDocument plain = ChapterSplitEngine::analyze(text);
    EXPECT_EQ(ChapterSplitEngine::previewOffsets(plain, {}), (QList<int>{0, 2000, 4000, 4500}));
    // A surrogate pair now sits on 1999 and 2000, so a cut at 2000 would split it. The cut moves
    // to 2001 and the next is counted from there, giving 4001.
    text[1999] = QChar(0xD83D);
    text[2000] = QChar(0xDE00);
    const ChapterSplitDocument paired = ChapterSplitEngine::analyze(text);
    EXPECT_EQ(ChapterSplitEngine::previewOffsets(paired, {}), (QList<int>{0, 2001, 4001, 4500}));
}

// Random texts of lines, pairs and headings: the segments tile the text and no preview
// piece is longer than 2001 units.
TEST(ChapterSplitEngine, SegmentsTileTheTextAndPreviewPiecesStaySmall)
{
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator random(118);
    // Line break pairs and emoji create offsets where a cut is not allowed, and the piece of 2500
    // units is long enough to force preview cuts inside it.
    const QStringList pieces = {QStringLiteral("字"), QStringLiteral("\n"), QStringLiteral("\r\n"),
                                QStringLiteral("😀"), QStringLiteral("。"), QStringLiteral("\n第一章\n"),
                                QStringLiteral(" "), units(2500)};
    for (int round = 0; round < 60; ++round) {
        QString text;
        // The upper bound is exclusive, so there are 1 to 199 pieces and the text is never empty.
        const int count = int(random.bounded(1, 200));
        for (int i = 0; i < count; ++i) text += pieces[random.bounded(qsizetype(pieces.size()))];
        const ChapterSplitDocument document = ChapterSplitEngine::analyze(text);
        QList<int> points;
        for (int i = 0; i < 8; ++i) {
            // The added 1 lets the end of the text be drawn too.
            const int at = int(random.bounded(qsizetype(text.size() + 1)));
            // segments() refuses the whole call for a single unsafe point, so such points are
            // filtered out here.
            if (ChapterSplitEngine::_safeBoundary(text, at)) points.append(at);
        }
        // The list is neither sorted nor free of repeats at this stage; segments() has to put it
        // in order.
        points += ChapterSplitEngine::headingBoundaries(document);
        const auto segments = ChapterSplitEngine::segments(document, points, true, ChapterSplitMode::headings,
                                                           QStringLiteral("原"), 1);
        int expected = 0;
        QString joined;
        for (const ChapterSplitSegment &s : segments) {
            ASSERT_EQ(s.start, expected);
            ASSERT_LT(s.start, s.end);
            expected = s.end;
            // Joined from the raw ranges and not from content(), which leaves out extracted
            // headings and so could not give the whole text back.
            joined += text.mid(s.start, s.end - s.start);
        }
        ASSERT_EQ(expected, text.size());
        ASSERT_EQ(joined, text);
        const QList<int> offsets = ChapterSplitEngine::previewOffsets(document, segments);
        ASSERT_EQ(offsets.first(), 0);
        ASSERT_EQ(offsets.last(), text.size());
        for (qsizetype i = 1; i < offsets.size(); ++i) {
            ASSERT_GT(offsets[i], offsets[i - 1]);
            // 2000 units, plus one where a cut had to move behind a surrogate pair.
            ASSERT_LE(offsets[i] - offsets[i - 1], 2001);
            ASSERT_TRUE(ChapterSplitEngine::_safeBoundary(text, offsets[i]));
        }
    }
}

} // namespace
