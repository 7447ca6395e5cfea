// Safe file names, the general text form of a book, the text of several chapters and
// the paragraph layout of the format actions.

#include "await.h"

#include "data/book_io/book_ie_util.h"
#include "data/local/bak_util.h"
#include "utils/book_io/book_file_name_util.h"
#include "utils/book_io/common_book_text_codec.h"

#include <gtest/gtest.h>

namespace {

// Builds a chapter whose title doubles as its id, so chapters of one test need different titles if
// their ids matter. The type stays 0 for body text, and the tests pass 1 for outlines.
ChapterEntityPtr textChapter(const QString &title, const QString &content, qint64 type = 0)
{
    auto c = std::make_shared<ChapterEntity>();
    c->id = title;
    c->bookId = QStringLiteral("b");
    c->title = title;
    c->content = content;
    c->type = type;
    return c;
}

} // namespace

TEST(BookFileNameUtil, SanitizeTable)
{
    struct Case {
        QString text;
        QString fallback;
        QString expected;
    };
    const QString hundred = QString(100, QLatin1Char('x'));
    // 79 letters and then a character outside the basic plane: the cut would split it.
    const QString split = QString(79, QLatin1Char('x')) + QString::fromUcs4(U"\U00020000") + QStringLiteral("yy");
    // Forbidden and control characters become one underscore each, and white space and dots at the
    // end are dropped. The fallback is used when nothing is left. Trimming comes before the cut to
    // 80 units, as the last row shows.
    const Case cases[] = {
        {"a:b*c", "", "a_b_c"},
        {"<>:\"/\\|?*", "", "_________"},
        {QStringLiteral("a\tb\nc") + QChar(0x1F), "", "a_b_c_"},
        {"  书名. . ", "", "书名"},
        {". . .", "未命名", "未命名"},
        {"", "book", "book"},
        {QStringLiteral("\u3000\uFEFF长夜\u3000"), "", "长夜"},
        {"v1.0.", "", "v1.0"},
        {hundred, "", QString(80, QLatin1Char('x'))},
        {split, "", QString(79, QLatin1Char('x'))},
        // The cut may expose trailing dots or spaces; they stay.
        {QString(79, QLatin1Char('x')) + QStringLiteral(" yz"), "", QString(79, QLatin1Char('x')) + QLatin1Char(' ')},
    };
    for (const Case &c : cases) EXPECT_EQ(BookFileNameUtil::sanitize(c.text, c.fallback), c.expected) << c.text.toStdString();
}

TEST(CommonBookTextCodec, EncodeWritesHeaderOutlinesAndBodyByScope)
{
    BookEntity book;
    book.id = QStringLiteral("b");
    book.name = QStringLiteral("书");
    book.author = QStringLiteral("某");
    auto volume = std::make_shared<VolumeEntity>();
    volume->id = QStringLiteral("v");
    volume->bookId = QStringLiteral("b");
    volume->title = QStringLiteral("卷一");
    volume->chapterList << textChapter(QStringLiteral("第一章"), QStringLiteral("甲"));
    book.volumeList << volume;
    // The copy has its own chapter list, so clearing it leaves the first volume's chapter in
    // place.
    auto empty = std::make_shared<VolumeEntity>(*volume);
    empty->title = QStringLiteral("空卷");
    empty->chapterList.clear();
    book.volumeList << empty;
    book.chapterList << textChapter(QStringLiteral("番外"), QStringLiteral("乙"));

    // The empty volume leaves no trace in the text, because a volume's title appears only behind
    // the titles of its chapters.
    EXPECT_EQ(CommonBookTextCodec::encode(book), QStringLiteral("《书》\n作者：某\n\n第一章 | 卷一\n甲\n番外\n乙\n"));
    // This has to come before the outline is added below, as it checks the outline scope of a book
    // that has none.
    EXPECT_FALSE(CommonBookTextCodec::hasContent(book, BookExportScope::outline));

    book.outlineList << textChapter(QStringLiteral("人物"), QStringLiteral("丙\n丁"), 1);
    struct Case {
        BookExportScope scope;
        QString text;
    };
    // The header is the same in every scope; with all, the outlines come before the body.
    const Case cases[] = {
        {BookExportScope::all, "《书》\n作者：某\n\n人物\n丙\n丁\n第一章 | 卷一\n甲\n番外\n乙\n"},
        {BookExportScope::body, "《书》\n作者：某\n\n第一章 | 卷一\n甲\n番外\n乙\n"},
        {BookExportScope::outline, "《书》\n作者：某\n\n人物\n丙\n丁\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CommonBookTextCodec::encode(book, c.scope), c.text);
        EXPECT_TRUE(CommonBookTextCodec::hasContent(book, c.scope));
    }
    EXPECT_EQ(bookExportScopeLabel(BookExportScope::body), QStringLiteral("仅正文"));
    EXPECT_EQ(bookExportScopeLabel(BookExportScope::outline), QStringLiteral("仅大纲"));

    BookEntity bare;
    bare.id = QStringLiteral("x");
    bare.name = QStringLiteral("空");
    // Even an empty book yields a header, with nothing after the author label, so non-empty text
    // does not prove that there is content. hasContent answers that question.
    EXPECT_EQ(CommonBookTextCodec::encode(bare), QStringLiteral("《空》\n作者：\n\n"));
    EXPECT_FALSE(CommonBookTextCodec::hasContent(bare, BookExportScope::all));
}

TEST(BookIEUtil, ExportContentInTheTextForm)
{
    BookEntity book;
    book.id = QStringLiteral("b");
    book.name = QStringLiteral("书");
    book.chapterList << textChapter(QStringLiteral("第一章"), QStringLiteral("甲"));
    book.outlineList << textChapter(QStringLiteral("人物"), QStringLiteral("丙"), 1);
    const WriterSession session = WriterSession::capture();
    // The false selects the text form. The book holds one chapter and one outline, so each scope
    // must leave out exactly one of them.
    EXPECT_EQ(testenv::await(BookIEUtil::generateExportBookContent(book, false, session, BookExportScope::body)),
              QStringLiteral("《书》\n作者：\n\n第一章\n甲\n"));
    EXPECT_EQ(testenv::await(BookIEUtil::generateExportBookContent(book, false, session, BookExportScope::outline)),
              QStringLiteral("《书》\n作者：\n\n人物\n丙\n"));

    // Several chapters: title, LF, content, LF each, nothing between them.
    const QList<ChapterEntityPtr> chapters = {textChapter(QStringLiteral("一"), QStringLiteral("甲\n乙")),
                                              textChapter(QStringLiteral("二"), QString()),
                                              textChapter(QStringLiteral("三"), QStringLiteral("丙"))};
    // The second chapter has no content but keeps its line feed, which is where the empty line
    // after 二 comes from.
    EXPECT_EQ(BookIEUtil::generateExportMultiChapterContent(chapters), QStringLiteral("一\n甲\n乙\n二\n\n三\n丙\n"));
    EXPECT_EQ(BookIEUtil::generateExportMultiChapterContent({}), QString());
}

TEST(BookIEUtil, FormatChapterContentTable)
{
    struct Case {
        const char *name;
        QString text;
        int blankLines;
        bool indent;
        bool collapseSpaces;
        QString expected;
    };
    const QString ii = QStringLiteral("\u3000\u3000");
    // With n blank lines, paragraphs are joined by n + 1 line feeds: 1 gives two, 0 gives one.
    // Existing empty lines do not add to that unless n is negative; then every line stays, and one
    // holding only white space becomes empty and gets no indent.
    const Case cases[] = {
        {"two paragraphs, one blank line between", QStringLiteral("甲  乙\n\n\n丙"), 1, true, true,
         ii + QStringLiteral("甲 乙\n\n") + ii + QStringLiteral("丙")},
        {"only line breaks with indent", QStringLiteral("\n\r\n\r"), 1, true, false, ii},
        {"only line breaks without indent", QStringLiteral("\n\n"), 1, false, false, QString()},
        {"negative keeps every line", QStringLiteral("  甲\n\n \t\n乙  "), -1, true, false,
         ii + QStringLiteral("甲\n\n\n") + ii + QStringLiteral("乙  ")},
        {"zero joins with one line break", QStringLiteral("甲\r\n\r\n乙\r丙"), 0, false, false,
         QStringLiteral("甲\n乙\n丙")},
        {"two blank lines", QStringLiteral("\u3000甲\n乙"), 2, true, false, ii + QStringLiteral("甲\n\n\n") + ii + QStringLiteral("乙")},
        {"spaces kept without collapsing", QStringLiteral("a   b  "), 0, false, false, QStringLiteral("a   b  ")},
        {"runs of spaces collapsed, other white space kept", QStringLiteral("a   b\t\tc    "), 0, false, true,
         QStringLiteral("a b\t\tc ")},
        {"leading white space of every kind removed", QStringLiteral("\uFEFF\u3000 \t甲"), 1, false, false,
         QStringLiteral("甲")},
        {"empty text", QString(), 1, false, false, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BookIEUtil::formatChapterContent(c.text, c.blankLines, c.indent, c.collapseSpaces), c.expected) << c.name;
}

TEST(BackupFileName, FitsTheFileSystemAndKeepsTheFormatWord)
{
    struct Case {
        QString name;
        QString id;
        bool dedicated;
        QString expected;
    };
    const QString eighty(80, QChar(0x5B57));
    // The name and the id are sanitised separately, each with its own fallback: a name of dots and
    // spaces becomes 未命名, an empty id becomes book.
    const Case cases[] = {
        {"长夜", "b1", true, "长夜-b1-专用格式.vrekbook"},
        {"长夜", "b1", false, "长夜-b1-通用格式.txt"},
        {" . ", "", false, "未命名-book-通用格式.txt"},
        {"a/b\\c", "x:y", true, "a_b_c-x_y-专用格式.vrekbook"},
        // 80 Chinese characters are 240 bytes: cut until the whole name fits 255.
        {eighty, "0123456789abcdef0123456789abcdef", true,
         QString(66, QChar(0x5B57)) + "-0123456789abcdef0123456789abcdef-专用格式.vrekbook"},
    };
    // For the long name the part after it takes 55 bytes: two dashes, 32 for the id, 12 for the
    // format word and 9 for the extension. That leaves 200 bytes, so 66 characters fit (198, 253
    // in all), while 67 would make 256.
    for (const Case &c : cases) {
        const QString name = BakUtil::backupFileName(c.name, c.id, c.dedicated);
        EXPECT_EQ(name, c.expected);
        // The limit is checked in UTF-8 bytes, since the count of characters would hide how long a
        // Chinese name really is.
        EXPECT_LE(name.toUtf8().size(), 255);
    }
}

