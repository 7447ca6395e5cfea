// The older sectioned book text: book information, outlines, chapters inside and
// outside volumes, and the lines that only look like headings.

#include "utils/book_io/legacy_book_import_parser.h"

#include <gtest/gtest.h>

namespace {

// Feeds small hand-written books to LegacyBookImportParser and compares the resulting BookEntity
// field by field. The input is usually a list of lines joined by newlines, with none after the
// last line. Section headings switch what the following lines mean: book fields, outlines or
// chapters. In the outline and chapter sections, lines before the first entry vanish, while a line
// that resembles an entry heading but breaks its form stays in the text of the entry above it. The
// header test calls the line parser directly; the others go through parse.
QString legacyLines(std::initializer_list<const char16_t *> lines)
{
    QStringList list;
    for (const char16_t *l : lines) list << QString::fromUtf16(l);
    return list.join(u'\n');
}

// A null pointer makes ASSERT_TRUE leave this helper, not the calling test, which goes on to its
// next check. The id is compared by length because the legacy text carries none, so its value
// can't be known beforehand. Chapters are expected to have type 0; outlines pass the number from
// their heading.
void expectLegacyChapter(const ChapterEntityPtr &c, const QString &title, const QString &content, qint64 sort,
                         qint64 type = 0)
{
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title.value(), title);
    EXPECT_EQ(c->content, content);
    EXPECT_EQ(c->sort, sort);
    EXPECT_EQ(c->type, type);
    EXPECT_EQ(c->id.value().size(), 32);
}

} // namespace

TEST(LegacyBookImportParser, BookInformation)
{
    const BookEntity book = LegacyBookImportParser::parse(legacyLines({
                                                              u"旧版导出",
                                                              u"书名：被忽略",
                                                              u"###书籍信息###",
                                                              u"书名：长夜",
                                                              u"作者： 某人 ",
                                                              u"简介：第一行",
                                                              u"第二行",
                                                              u"快捷输入： 甲;乙",
                                                              u"这一行不属于简介",
                                                          }))
                                .book;
    // The 书名 line above the section heading must not count, though it comes first.
    EXPECT_EQ(book.name.value(), QStringLiteral("长夜"));
    EXPECT_EQ(book.author, QStringLiteral("某人"));
    // The introduction takes in following lines until 快捷输入 opens another field. The line after
    // 快捷输入 is dropped: it joins neither the introduction nor the quick input.
    EXPECT_EQ(book.tag, QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(book.quickInput, QStringLiteral("甲;乙"));
    EXPECT_EQ(book.id.value().size(), 32);

    // An introduction keeps its spaces and runs until the next section.
    const BookEntity open = LegacyBookImportParser::parse(
                                legacyLines({u"###书籍信息###", u"简介： 开头", u"", u" 尾 ", u"###大纲内容###", u"大纲前的行"}))
                                .book;
    // The blank line is kept as an empty piece of the join, which gives two newlines in a row. The
    // outer spaces stay too, while the author above loses them.
    EXPECT_EQ(open.tag, QStringLiteral(" 开头\n\n 尾 "));

    // A section heading with nothing under it still gives a book, with a substitute name and empty
    // lists.
    const BookEntity empty = LegacyBookImportParser::parse(QStringLiteral("###书籍信息###")).book;
    EXPECT_EQ(empty.name.value(), QStringLiteral("未命名"));
    EXPECT_TRUE(empty.chapterList.isEmpty());
    EXPECT_TRUE(empty.volumeList.isEmpty());
    EXPECT_TRUE(empty.outlineList.isEmpty());
    EXPECT_TRUE(empty.author.isEmpty());
}

TEST(LegacyBookImportParser, OutlinesChaptersAndVolumes)
{
    const BookEntity book = LegacyBookImportParser::parse(legacyLines({
                                                              u"###书籍信息###",
                                                              u"书名：长夜",
                                                              u"###大纲内容###",
                                                              u"大纲之前的行被忽略",
                                                              u"#O#大纲一#O#2",
                                                              u"#O##O#2",
                                                              u"#O#大纲#O#x",
                                                              u"#O#大纲二#O#-1",
                                                              u"",
                                                              u"###章节内容###",
                                                              u"章节之前的行被忽略",
                                                              u"#C#第一章#C# | #V#卷一#V#",
                                                              u"甲",
                                                              u"#C#第二章#C# | #V#卷一#V#",
                                                              u"乙",
                                                              u"#C#第三章#C# | #V#卷二#V#",
                                                              u"#C##C#",
                                                              u"#C#第五章#C#",
                                                              u"戊一",
                                                              u"",
                                                              u"戊二",
                                                              u"#C#第六章#C# | #V#卷二#V#",
                                                              u"己",
                                                              u"",
                                                              u"",
                                                              u"",
                                                          }))
                                .book;
    ASSERT_EQ(book.outlineList.size(), 2);
    // The number after the second #O# becomes the type. An empty title (#O##O#2) or a type that is
    // no number (x) makes the line ordinary text, so both land in the content of 大纲一.
    expectLegacyChapter(book.outlineList.at(0), QStringLiteral("大纲一"), QStringLiteral("#O##O#2\n#O#大纲#O#x"), 1, 2);
    // A negative type is accepted. The blank line before the next section is trimmed away, leaving
    // this outline's content empty.
    expectLegacyChapter(book.outlineList.at(1), QStringLiteral("大纲二"), QString(), 2, -1);

    // 卷二 comes back after a chapter outside volumes: the last volume has that title,
    // so it continues.
    ASSERT_EQ(book.volumeList.size(), 2);
    EXPECT_EQ(book.volumeList.at(0)->title.value(), QStringLiteral("卷一"));
    EXPECT_EQ(book.volumeList.at(0)->sort, 1);
    EXPECT_EQ(book.volumeList.at(1)->title.value(), QStringLiteral("卷二"));
    EXPECT_EQ(book.volumeList.at(1)->sort, 2);
    // Sorts start at 1 in each volume and are not shared: 第三章 has sort 1 in 卷二 although two
    // chapters precede it in 卷一.
    ASSERT_EQ(book.volumeList.at(0)->chapterList.size(), 2);
    expectLegacyChapter(book.volumeList.at(0)->chapterList.at(0), QStringLiteral("第一章"), QStringLiteral("甲"), 1);
    expectLegacyChapter(book.volumeList.at(0)->chapterList.at(1), QStringLiteral("第二章"), QStringLiteral("乙"), 2);
    ASSERT_EQ(book.volumeList.at(1)->chapterList.size(), 2);
    expectLegacyChapter(book.volumeList.at(1)->chapterList.at(0), QStringLiteral("第三章"), QStringLiteral("#C##C#"), 1);
    // 第五章 stands between 第三章 and this one but takes no number from the volume, so this is 2. The
    // three blank lines at the end of the text are cut from the content.
    expectLegacyChapter(book.volumeList.at(1)->chapterList.at(1), QStringLiteral("第六章"), QStringLiteral("己"), 2);

    ASSERT_EQ(book.chapterList.size(), 1);
    // The blank line between the two paragraphs stays, since it is inside the content and not at
    // its end.
    expectLegacyChapter(book.chapterList.at(0), QStringLiteral("第五章"), QStringLiteral("戊一\n\n戊二"), 1);
}

TEST(LegacyBookImportParser, ChapterHeaderLines)
{
    using Header = LegacyBookImportParser::ChapterHeader;
    // Takes a single line without its line end. An empty optional means the line is body text and
    // not a heading.
    const auto header = [](const char16_t *line) { return LegacyBookImportParser::_parseChapterHeader(line); };
    EXPECT_EQ(header(u"#C#第一章#C#")->chapterTitle, QStringLiteral("第一章"));
    EXPECT_EQ(header(u"#C#第一章#C#")->volumeTitle, std::nullopt);
    const std::optional<Header> inVolume = header(u"#C#第一章 #C# | #V#卷 一#V#");
    ASSERT_TRUE(inVolume);
    // Spaces inside the markers belong to the title and are not trimmed, either here or in the
    // volume's name.
    EXPECT_EQ(inVolume->chapterTitle, QStringLiteral("第一章 "));
    EXPECT_EQ(inVolume->volumeTitle, QStringLiteral("卷 一"));
    // The last separator divides the titles.
    EXPECT_EQ(header(u"#C#a#C# | #V#b#C# | #V#c#V#")->chapterTitle, QStringLiteral("a#C# | #V#b"));
    // Both markers are present but the title between them is empty, which is why 第三章 above keeps
    // this same line as its content.
    EXPECT_EQ(header(u"#C##C#"), std::nullopt);
    EXPECT_EQ(header(u"#C#x#C#")->chapterTitle, QStringLiteral("x"));
    EXPECT_EQ(header(u"#C##C# | #V#卷#V#"), std::nullopt);
    // A broken volume part rejects the whole line. It doesn't fall back to a chapter outside
    // volumes, so 章 is not taken as a title here or in the next case.
    EXPECT_EQ(header(u"#C#章#C# | #V##V#"), std::nullopt);
    EXPECT_EQ(header(u"#C#章#C# | #V#"), std::nullopt);
    // The marker must be the first character; one leading space turns the heading into text.
    EXPECT_EQ(header(u" #C#章#C#"), std::nullopt);
    EXPECT_EQ(header(u"正文"), std::nullopt);
}

TEST(LegacyBookImportParser, CarriageReturnsAreLineEnds)
{
    const BookEntity book =
        LegacyBookImportParser::parse(QStringLiteral("###书籍信息###\r\n书名：长夜\r\n###章节内容###\r\n#C#第一章#C#\r\n甲\r\n\r\n")).book;
    // A carriage return left on the line would show up here as an extra character at the end of
    // the name.
    EXPECT_EQ(book.name.value(), QStringLiteral("长夜"));
    ASSERT_EQ(book.chapterList.size(), 1);
    // The content must be 甲 alone: neither its own carriage return nor the blank line that follows
    // may remain.
    expectLegacyChapter(book.chapterList.at(0), QStringLiteral("第一章"), QStringLiteral("甲"), 1);
}
