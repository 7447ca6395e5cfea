// Reading a book from plain text: the line patterns, the heading candidates and the
// rules that choose the headings, the header, and a round trip with the writing side.

#include "utils/book_io/common_book_text_codec.h"
#include "utils/book_io/common_book_text_reading.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

// The tests climb from single line patterns to the candidate made from one line, then to whole
// books, the header check and a round trip through the encoder. A line is first stripped of its
// heading mark, then rated as a candidate with a kind and a weight, and the candidates of the
// whole text decide where chapters begin. Most expectations sit in tables, and the whole-book
// tests share one helper that compares chapters. The mark is taken from the reader itself, so the
// tests follow it if it changes.
const QString kHeadingMark = CommonBookTextReading::explicitHeadingMark().toString();

// Both lists hold pointers to string literals, which live as long as the program, so copying a
// case is harmless.
struct PatternCase {
    BookTextPattern pattern;
    std::vector<const char16_t *> matching;
    std::vector<const char16_t *> notMatching;
};

// Serves as the expectation in the decode table and as both source and expectation in the round
// trip.
struct DecodedChapter {
    QString title;
    QString content;
};

void expectChapters(const BookEntity &book, const std::vector<DecodedChapter> &expected)
{
    // The sizes must agree before the loop, which indexes the expected list by the book's
    // positions. A mismatch ends only this helper, not the calling test.
    ASSERT_EQ(book.chapterList.size(), qsizetype(expected.size()));
    for (qsizetype i = 0; i < book.chapterList.size(); ++i) {
        const ChapterEntity &c = *book.chapterList.at(i);
        EXPECT_EQ(c.title.value(), expected[size_t(i)].title) << "chapter " << i;
        EXPECT_EQ(c.content, expected[size_t(i)].content) << "chapter " << i;
        EXPECT_EQ(c.sort, i + 1);
        EXPECT_EQ(c.type, 0);
        // The id is not in the text, so its length is all that can be checked; in the round trip
        // it also differs from the short ids given to the source chapters.
        EXPECT_EQ(c.id.value().size(), 32);
    }
    EXPECT_TRUE(book.volumeList.isEmpty());
    EXPECT_TRUE(book.outlineList.isEmpty());
}

// Lines are joined, not terminated: {"a", "b"} gives "a\nb", and a final line feed needs an empty
// last element.
QString decodeLines(std::initializer_list<const char16_t *> lines)
{
    QStringList list;
    for (const char16_t *l : lines) list << QString::fromUtf16(l);
    return list.join(u'\n');
}

} // namespace

TEST(CommonBookTextPatterns, EachPatternAgainstMatchingAndOtherLines)
{
    using P = BookTextPattern;
    const std::vector<PatternCase> cases = {
        {P::bookTitle, {u"《长夜》", u"《长夜》续》"}, {u"《长夜》 续", u"《》", u"长夜"}},
        {P::namedBookTitle, {u"书名：长夜", u"书\u3000名:长夜", u"作品名：\uFEFF长夜"}, {u"书名长夜", u"书名：", u"书籍名：长夜"}},
        {P::author, {u"作者：", u"作\u3000者: 某人", u"著者：某"}, {u"作家：某", u"作者某人"}},
        {P::markdownTitle, {u"## 第一章", u"#\u3000标题", u"###### x"}, {u"#标题", u"####### x", u"# a\u2028b"}},
        {P::chapterUnitTitle,
         {u"第一章", u"第12章 风起", u"第１２章：风起", u"第三回—夜", u"第3章\u3000风起", u"第3章\uFEFF风起"},
         {u"第 3 章 风起", u"第一章风起", u"第章 风起", u"第x章"}},
        {P::prefixedChapterUnit, {u"卷三 风起", u"章12", u"回１：夜"}, {u"卷 三", u"卷三风起", u"书三"}},
        {P::englishChapter,
         {u"Chapter 12: Dawn", u"PROLOGUE", u"part iv", u"Book 2 - The End", u"Epilogue", u"Chapter 12\u2028Dawn"},
         {u"Chapters 12", u"prologue2", u"Chapter １２", u"Chapter"}},
        {P::chapterUnitWithoutSeparator, {u"第一章风起", u"第12回夜宴"},
         {u"第一章风起，云涌", u"第一章风\u3000起", u"第一章风\uFEFF起", u"第一章"}},
        {P::supplementaryTitle, {u"序章", u"番外３ 春日", u"附录：人物表", u"楔子", u"尾声\u3000归来"},
         {u"序章风起", u"番外篇", u"序"}},
        {P::numberedTitle, {u"1. 开端", u"（三）出发", u"１２、 风起", u"(2)", u"3．", u"一、开端", u"\u30001、开端"},
         {u"2024年", u"一二三", u"1 开端", u"1234567. 太长"}},
        {P::numberOnlyTitle, {u"12", u"１２", u"123456"}, {u"1234567", u"12a", u"\u0661"}},
        {P::bracketedNumberPrefix, {u"[12] 第3章", u"[\u300012\u3000]第3章", u"[１]第"}, {u"[12] 风起", u"[a] 第3章", u" [1]第"}},
        {P::extendedChapterUnitTitle, {u"第 3 章 风起", u"第\u3000３\u3000章", u"第 十二 回：夜"}, {u"第 3 章风起", u"第 3 x"}},
        {P::volumeHeading, {u"第一卷 风起", u"卷二", u"Volume 2", u"VOLUME iv：始", u"第 3 部"},
         {u"第一章 风起", u"Volumes 2", u"卷二风起"}},
        {P::leadingArabicNumber, {u"（１２）出发", u"3. x", u"(7"}, {u"第3章", u"x3"}},
        {P::chapterUnitPrefix, {u"第 3 章 请参见附录。", u"第十二回"}, {u"第x章", u"3章"}},
        {P::chapterTitleSeparator, {u"：风起", u"— 风起", u"-"}, {u"风起", u" ：风起"}},
        {P::chapterReferenceSubject, {u"本章内容请参见", u"原书中的这一章说明", u"此章"}, {u"请参见", u"这本书"}},
        {P::chapterReferenceCue, {u"请参见", u"可以参阅", u"应当", u"节选自"}, {u"本章", u"风起"}},
        {P::chapterReferenceAction,
         {u"请参见附录。", u"参见第五章", u"请结合《长夜》第3章阅读", u"详见原文，仅作参考。", u"参见 第 3 章的相关内容"},
         {u"参见", u"风起", u"请参见附录，然后继续"}},
    };
    // A pattern added without a row fails here. Only the counts are compared, so each pattern
    // needs exactly one row.
    ASSERT_EQ(int(cases.size()), kBookTextPatternCount);
    for (const PatternCase &c : cases) {
        const EcmaRegex &regex = bookTextPattern(c.pattern);
        // An invalid expression matches nothing, so without this stop the lines that must not
        // match would pass for the wrong reason.
        ASSERT_TRUE(regex.isValid()) << int(c.pattern) << ' ' << regex.regex().errorString().toStdString();
        for (const char16_t *s : c.matching)
            EXPECT_TRUE(regex.test(s)) << int(c.pattern) << " should match " << QString::fromUtf16(s).toStdString();
        for (const char16_t *s : c.notMatching)
            EXPECT_FALSE(regex.test(s)) << int(c.pattern) << " should not match " << QString::fromUtf16(s).toStdString();
    }
}

TEST(CommonBookTextPatterns, CandidatesOfSingleLines)
{
    // With no kind the line must yield no candidate, and the remaining fields are not looked at.
    struct CandidateCase {
        QString line;
        std::optional<BookHeadingKind> kind;
        int weight = 0;
        QString title = {};
        bool loose = false;
    };
    // The prefix "第一章 " has 4 characters, so 4 + 117 = 121, one more than an unmarked heading may
    // have. A marked line may be that long, but 4 + 252 = 256 is refused even with the mark.
    const QString long121 = QStringLiteral("第一章 ") + QString(117, u'字');
    const QString long256 = QStringLiteral("第一章 ") + QString(252, u'字');
    // The weights rank how sure a heading is: 10 for a mark, 5 for a clear structure, 4 for a
    // supplementary title, and 2 for a numbered line or a unit with its title glued on. A loose
    // match, with spaces inside the unit or a bracketed number before it, keeps weight 5 but is
    // flagged. A line that only refers to a chapter gives nothing, nor does a mark that follows
    // other text.
    const CandidateCase cases[] = {
        {QStringLiteral("第 3 章 风起"), BookHeadingKind::structural, 5, QStringLiteral("第 3 章 风起"), true},
        {QStringLiteral("第 3 章 请参见附录。"), std::nullopt},
        {QStringLiteral("第 3 章 本章内容请参见第五章"), std::nullopt},
        {QStringLiteral("[12] 第3章 风起"), BookHeadingKind::structural, 5, QStringLiteral("[12] 第3章 风起"), true},
        {QStringLiteral("\u3000\uFEFF第一章 风起\u3000"), BookHeadingKind::structural, 5, QStringLiteral("第一章 风起")},
        {QStringLiteral("第一卷 风起"), BookHeadingKind::structural, 5, QStringLiteral("第一卷 风起")},
        {QStringLiteral("Chapter 12: Dawn"), BookHeadingKind::structural, 5, QStringLiteral("Chapter 12: Dawn")},
        {QStringLiteral("PROLOGUE"), BookHeadingKind::structural, 5, QStringLiteral("PROLOGUE")},
        {QStringLiteral("## 夜 "), BookHeadingKind::structural, 5, QStringLiteral("夜")},
        {QStringLiteral("第一章风起"), BookHeadingKind::structural, 2, QStringLiteral("第一章风起")},
        {QStringLiteral("番外一 春日"), BookHeadingKind::supplementary, 4, QStringLiteral("番外一 春日")},
        {QStringLiteral("１２、风起"), BookHeadingKind::numbered, 2, QStringLiteral("１２、风起")},
        {QStringLiteral("\u3000\u2028"), std::nullopt},
        {QStringLiteral("夜色如墨。"), std::nullopt},
        {long121, std::nullopt},
        {kHeadingMark + long121, BookHeadingKind::explicitMark, 10, long121},
        {QStringLiteral(" \u3000") + kHeadingMark + QStringLiteral("夜"), BookHeadingKind::explicitMark, 10, QStringLiteral("夜")},
        {kHeadingMark + long256, std::nullopt},
        {QStringLiteral("正文") + kHeadingMark + QStringLiteral("第一章"), std::nullopt},
    };
    for (const CandidateCase &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QString plain = CommonBookTextReading::_removeExplicitHeadingMarker(c.line);
        // Both forms are passed because removing the mark also removes the evidence of it: the raw
        // line still shows it, while the title must come out without it. The 7 is an arbitrary
        // index that has to come back in lineIndex.
        const std::optional<BookHeadingCandidate> got = CommonBookTextReading::_toHeadingCandidate(7, c.line, plain);
        ASSERT_EQ(got.has_value(), c.kind.has_value());
        if (!got) continue;
        EXPECT_EQ(got->kind, *c.kind);
        EXPECT_EQ(got->weight, c.weight);
        EXPECT_EQ(got->title, c.title);
        EXPECT_EQ(got->looseMatch, c.loose);
        EXPECT_EQ(got->lineIndex, 7);
    }
    // Only numbered candidates carry a number, full-width digits read as ASCII ones.
    EXPECT_EQ(CommonBookTextReading::_toHeadingCandidate(0, u"（１２）出发", u"（１２）出发")->leadingNumber, 12);
    // A Chinese numeral also makes a numbered candidate, but leaves the number empty. The arrow
    // needs a candidate to exist, so both lines rely on that too.
    EXPECT_EQ(CommonBookTextReading::_toHeadingCandidate(0, u"三、出发", u"三、出发")->leadingNumber, std::nullopt);
    // A volume heading, and a heading whose title is a number.
    BookHeadingCandidate volume;
    // Only the title is filled in, so the answer has to come from it, and the bracketed number in
    // front must not hide the volume.
    volume.title = QStringLiteral("[3] 第一卷 风起");
    EXPECT_TRUE(CommonBookTextReading::_isVolumeHeading(volume));
    volume.title = QStringLiteral("第一章 风起");
    EXPECT_FALSE(CommonBookTextReading::_isVolumeHeading(volume));
}

TEST(CommonBookTextCodec, DecodeTable)
{
    // Decoding falls back to fixed words: "未命名" for a missing book name, "正文" for the title when
    // no heading is found, and "序言" for text before the first heading.
    struct DecodeCase {
        const char *name;
        QString text;
        QString bookName;
        QString author;
        std::vector<DecodedChapter> chapters;
    };
    // These put the lone numbered line at index 11, where it stays text; the next case has the
    // same line at index 0, where it becomes a heading.
    QStringList eleven;
    for (int i = 0; i < 11; ++i) eleven << QStringLiteral("这是一行文字。");
    const QString long121 = QStringLiteral("第一章 ") + QString(117, u'字');
    // Numbered lines are judged together. 1, 2, 3 split the text, but 3, 1, 2, 1 falls twice, from
    // 3 to 1 and from 2 to 1, so the text stays whole; beside real chapter headings they are plain
    // paragraphs. An author line counts only after a title line. At the end of a chapter, empty
    // lines are dropped until a line with something in it, even just spaces: "甲", "", "  ", "", ""
    // leaves "甲\n\n  ".
    const DecodeCase cases[] = {
        {"header and two chapters",
         decodeLines({u"《长夜》", u"作者：某人", u"", u"第一章 风起", u"正文一", u"第二章 云涌", u"正文二"}),
         QStringLiteral("长夜"),
         QStringLiteral("某人"),
         {{QStringLiteral("第一章 风起"), QStringLiteral("正文一")}, {QStringLiteral("第二章 云涌"), QStringLiteral("正文二")}}},
        {"CR LF and CR line ends", QStringLiteral("《长夜》\r\n作者：某人\r\r第一章 风起\r\n正文一\r\n"), QStringLiteral("长夜"),
         QStringLiteral("某人"), {{QStringLiteral("第一章 风起"), QStringLiteral("正文一")}}},
        {"no heading", decodeLines({u"夜色如墨。", u"", u"长街无人。", u""}), QStringLiteral("未命名"), QString(),
         {{QStringLiteral("正文"), QStringLiteral("夜色如墨。\n\n长街无人。")}}},
        {"empty body", decodeLines({u"《长夜》", u"作者：某人", u""}), QStringLiteral("长夜"), QStringLiteral("某人"),
         {{QStringLiteral("正文"), QString()}}},
        {"empty text", QString(), QStringLiteral("未命名"), QString(), {{QStringLiteral("正文"), QString()}}},
        {"preamble", decodeLines({u"写在前面。", u"", u"第一章 开始", u"正文"}), QStringLiteral("未命名"), QString(),
         {{QStringLiteral("序言"), QStringLiteral("写在前面。")}, {QStringLiteral("第一章 开始"), QStringLiteral("正文")}}},
        {"blank preamble", decodeLines({u"", u"", u"第一章 开始", u"正文"}), QStringLiteral("未命名"), QString(),
         {{QStringLiteral("第一章 开始"), QStringLiteral("正文")}}},
        {"named by 书名, empty author", decodeLines({u"\uFEFF书名：长夜", u"作者：", u"第一章 风起", u"正文"}),
         QStringLiteral("长夜"), QString(), {{QStringLiteral("第一章 风起"), QStringLiteral("正文")}}},
        {"an author line without a title line is body", decodeLines({u"作者：某人", u"第一章 风起", u"正文"}),
         QStringLiteral("未命名"), QString(),
         {{QStringLiteral("序言"), QStringLiteral("作者：某人")}, {QStringLiteral("第一章 风起"), QStringLiteral("正文")}}},
        {"ascending numbers split", decodeLines({u"1. 开端", u"甲", u"2. 发展", u"乙", u"3. 高潮", u"丙"}),
         QStringLiteral("未命名"), QString(),
         {{QStringLiteral("1. 开端"), QStringLiteral("甲")}, {QStringLiteral("2. 发展"), QStringLiteral("乙")},
          {QStringLiteral("3. 高潮"), QStringLiteral("丙")}}},
        {"numbers falling twice do not split", decodeLines({u"3. 甲", u"x", u"1. 乙", u"x", u"2. 丙", u"x", u"1. 丁", u"x"}),
         QStringLiteral("未命名"), QString(), {{QStringLiteral("正文"), QStringLiteral("3. 甲\nx\n1. 乙\nx\n2. 丙\nx\n1. 丁\nx")}}},
        {"one numbered line after eleven lines", (eleven + QStringList{QStringLiteral("1、出发"), QStringLiteral("走。")}).join(u'\n'),
         QStringLiteral("未命名"), QString(),
         {{QStringLiteral("正文"), eleven.join(u'\n') + QStringLiteral("\n1、出发\n走。")}}},
        {"one numbered line near the start", decodeLines({u"1、出发", u"走。"}), QStringLiteral("未命名"), QString(),
         {{QStringLiteral("1、出发"), QStringLiteral("走。")}}},
        {"loose headings", decodeLines({u"第 3 章 风起", u"甲", u"第 4 章 云涌", u"乙"}), QStringLiteral("未命名"), QString(),
         {{QStringLiteral("第 3 章 风起"), QStringLiteral("甲")}, {QStringLiteral("第 4 章 云涌"), QStringLiteral("乙")}}},
        {"a chapter reference stays text", decodeLines({u"第一章 风起", u"第 3 章 请参见附录。", u"第二章 云涌", u"乙"}),
         QStringLiteral("未命名"), QString(),
         {{QStringLiteral("第一章 风起"), QStringLiteral("第 3 章 请参见附录。")}, {QStringLiteral("第二章 云涌"), QStringLiteral("乙")}}},
        {"bracket prefix kept", decodeLines({u"[12] 第3章 风起", u"甲"}), QStringLiteral("未命名"), QString(),
         {{QStringLiteral("[12] 第3章 风起"), QStringLiteral("甲")}}},
        {"English headings", decodeLines({u"PROLOGUE", u"序", u"Chapter 12: Dawn", u"甲"}), QStringLiteral("未命名"), QString(),
         {{QStringLiteral("PROLOGUE"), QStringLiteral("序")}, {QStringLiteral("Chapter 12: Dawn"), QStringLiteral("甲")}}},
        {"numbered paragraphs inside chapters stay text",
         decodeLines({u"第一章 风起", u"1. 甲", u"2. 乙", u"第二章 云涌", u"1. 丙", u"2. 丁"}), QStringLiteral("未命名"), QString(),
         {{QStringLiteral("第一章 风起"), QStringLiteral("1. 甲\n2. 乙")}, {QStringLiteral("第二章 云涌"), QStringLiteral("1. 丙\n2. 丁")}}},
        {"a 121-character line is no heading", decodeLines({u"甲"}) + u'\n' + long121 + QStringLiteral("\n乙"),
         QStringLiteral("未命名"), QString(), {{QStringLiteral("正文"), QStringLiteral("甲\n") + long121 + QStringLiteral("\n乙")}}},
        {"a marked 121-character line is one", QStringLiteral("甲\n") + kHeadingMark + long121 + QStringLiteral("\n乙"),
         QStringLiteral("未命名"), QString(), {{QStringLiteral("序言"), QStringLiteral("甲")}, {long121, QStringLiteral("乙")}}},
        {"a mark after text stays text", QStringLiteral("正文") + kHeadingMark + QStringLiteral("第一章\n乙"), QStringLiteral("未命名"),
         QString(), {{QStringLiteral("正文"), QStringLiteral("正文") + kHeadingMark + QStringLiteral("第一章\n乙")}}},
        {"trailing empty lines leave the content", decodeLines({u"第一章 风起", u"甲", u"", u"  ", u"", u""}),
         QStringLiteral("未命名"), QString(), {{QStringLiteral("第一章 风起"), QStringLiteral("甲\n\n  ")}}},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // There is no failure value to test for: even empty text gives a book, with one chapter
        // that has no content.
        const BookEntity book = CommonBookTextCodec::decode(c.text);
        EXPECT_EQ(book.name.value(), c.bookName);
        EXPECT_EQ(book.author, c.author);
        EXPECT_EQ(book.id.value().size(), 32);
        expectChapters(book, c.chapters);
    }
}

TEST(CommonBookTextCodec, HasBookHeader)
{
    // The title must be on the first line that is not blank. Blank lines, a byte-order mark or a
    // heading mark may come before it, and the author line may be missing or empty, but a title of
    // white space alone is no header.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("《长夜》\n作者：某人\n\n第一章 风起"), true},
        {QStringLiteral("书名：长夜\n作者：\n第一章 风起"), true},
        {QStringLiteral("\n\n\uFEFF《长夜》"), true},
        {kHeadingMark + QStringLiteral("《长夜》"), true},
        {QStringLiteral("《 》\n正文"), false},
        {QStringLiteral("正文\n《长夜》"), false},
        {QStringLiteral("作者：某人\n《长夜》"), false},
        {QString(), false},
    };
    for (const auto &[text, expected] : cases) EXPECT_EQ(CommonBookTextCodec::hasBookHeader(text), expected) << text.toStdString();
}

TEST(CommonBookTextCodec, EncodeThenDecodeKeepsABookWithoutVolumes)
{
    BookEntity book;
    book.id = QStringLiteral("b");
    book.name = QStringLiteral("长夜");
    book.author = QStringLiteral("某人");
    // Each content tries something the reader could lose: a blank line with an indented paragraph
    // after it, numbered lines that could be taken for headings, and a chapter with no content
    // directly before the next heading.
    const std::vector<DecodedChapter> chapters = {
        {QStringLiteral("第一章 风起"), QStringLiteral("夜色如墨。\n\n\u3000\u3000长街无人。")},
        {QStringLiteral("第二章 云涌"), QStringLiteral("1. 他想。\n2. 她说。")},
        {QStringLiteral("第三章 空"), QString()},
        {QStringLiteral("番外 春日"), QStringLiteral("完。")},
    };
    qint64 sort = 0;
    for (const DecodedChapter &d : chapters) {
        auto c = std::make_shared<ChapterEntity>();
        // The increment has to come before sort is stored below, so that the chapter with id c1
        // gets sort 1, the first value expectChapters asks for.
        c->id = QStringLiteral("c%1").arg(++sort);
        c->title = d.title;
        c->content = d.content;
        c->sort = sort;
        book.chapterList.append(c);
    }
    // The book has no volumes because expectChapters demands an empty volume list after reading.
    const QString text = CommonBookTextCodec::encode(book, BookExportScope::all);
    EXPECT_TRUE(CommonBookTextCodec::hasBookHeader(text));
    const BookEntity read = CommonBookTextCodec::decode(text);
    EXPECT_EQ(read.name.value(), book.name.value());
    EXPECT_EQ(read.author, book.author);
    // Reading makes a new book: name and author survive, the id does not.
    EXPECT_NE(read.id.value(), book.id.value());
    expectChapters(read, chapters);
}
