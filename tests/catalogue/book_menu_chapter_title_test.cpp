// The next chapter's proposed title.

#include "pages/book/catalogue/create/book_menu_chapter_title.h"

#include "utils/chinese_number.h"

#include <gtest/gtest.h>

namespace {

// Checks how the next chapter's title is proposed, on chapters built in memory without a database.
// One test feeds single titles to `nextAfter`; the other gives whole lists to `next`, where the
// sort decides which chapter is counted on from, and tries the digit counter alone.
ChapterEntityPtr titledChapter(const QString &title, qint64 sort)
{
    auto c = std::make_shared<ChapterEntity>();
    c->id = title;
    c->bookId = QStringLiteral("b");
    c->title = title;
    c->sort = sort;
    return c;
}

TEST(BookMenuChapterTitle, ProposalAfterTheLastNumberedTitle)
{
    struct Case {
        const char *title;
        QString expected;
    };
    // Arabic digits stay Arabic and lose leading zeros (009 gives 10), Chinese numerals stay
    // Chinese, and text after 章 is dropped. In 第一卷 第三章 the numerals 一 and 三 read as 13, so the
    // proposal is 14. A leading number without 第 gives a bare number.
    const Case cases[] = {
        {"第99章", QStringLiteral("第100章")},
        {"第009章 重逢", QStringLiteral("第10章")},
        {"第九十九章", u'第' + ChineseNumberParser::toSimplifiedChineseNumber(qint64(100)) + u'章'},
        {"第十九章 风起", QStringLiteral("第二十章")},
        {"第十章", QStringLiteral("第一十一章")},
        {"第1.5章", u'第' + ChineseNumberParser::toSimplifiedChineseNumber(2.5) + u'章'},
        {"楔子", QStringLiteral("未命名章节")},
        {"3. 开端", QStringLiteral("4")},
        {"12 风起", QStringLiteral("13")},
        {"章第3章", QStringLiteral("未命名章节")},
        {"第章", QStringLiteral("未命名章节")},
        // Between the first 第 and the first 章, every numeral counts.
        {"第一卷 第三章", QStringLiteral("第一十四章")},
        // Decimal numbers of any length are counted up as digit strings.
        {"第9999999999章", QStringLiteral("第10000000000章")},
        {"99999999999999999999 终章", QStringLiteral("100000000000000000000")},
        {"18446744073709551615", QStringLiteral("18446744073709551616")},
        // A numeral beyond what can be written exactly proposes no number.
        {"第亿亿亿章", QStringLiteral("未命名章节")},
        {"第九百万亿亿章", QStringLiteral("未命名章节")},
        {"", QStringLiteral("未命名章节")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(book_menu_chapter_title::nextAfter(QString::fromUtf8(c.title)), c.expected);
    }
}

TEST(BookMenuChapterTitle, ReferenceIsTheLastChapterWithAPositiveSort)
{
    EXPECT_EQ(book_menu_chapter_title::next({}), QStringLiteral("第1章"));
    // 番外 stands last but has sort 0, so 第2章 is the reference and 3 follows.
    EXPECT_EQ(book_menu_chapter_title::next({titledChapter(QStringLiteral("第1章"), 1),
                                             titledChapter(QStringLiteral("第2章"), 2),
                                             titledChapter(QStringLiteral("番外"), 0)}),
              QStringLiteral("第3章"));
    // Chapters exist but none has a positive sort, so the result is the unnamed title, not the 第1章
    // of an empty list.
    EXPECT_EQ(book_menu_chapter_title::next({titledChapter(QStringLiteral("第5章"), 0),
                                             titledChapter(QStringLiteral("第6章"), -3)}),
              QStringLiteral("未命名章节"));
    EXPECT_EQ(book_menu_chapter_title::incrementDigits(QStringLiteral("0")), QStringLiteral("1"));
    // The carry runs through three nines into the leading zero, so the length stays four.
    EXPECT_EQ(book_menu_chapter_title::incrementDigits(QStringLiteral("0999")), QStringLiteral("1000"));
}

} // namespace
