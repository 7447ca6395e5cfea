// The book import from a picked file to the database: the open dialog answered for the
// author, real files (text in UTF-8 and GBK, archives, Word documents written here), a
// real guest database, and the one toast each import ends with.

#include "backup/backup_test_support.h"
#include "book_io_test_support.h"
#include "docx_fixture.h"

#include "log_capture.h"
#include "test_env.h"

#include "data/book_io/book_ie_util.h"
#include "data/book_io/book_import_content_router.h"
#include "data/local/mapper/tb_book.h"
#include "platform/file_dialog_service.h"
#include "utils/book_io/book_archive_codec.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

using namespace backuptest;
using namespace docxtest;

namespace {

// Answers the open dialog with a prepared path (nothing: cancelled) and keeps what it
// was asked.
class ImportFileDialogs final : public FileDialogService {
public:
    // Set by importPicked before each run; std::nullopt stands for a dialog closed without a
    // choice.
    std::optional<QString> answer;
    // One entry for each call of openFile, in call order. A cancelled dialog is recorded too,
    // because the groups are stored before the answer is given.
    QList<QList<FileTypeGroup>> asked;

    QCoro::Task<std::optional<QString>> getSaveLocation(QString, QList<FileTypeGroup>, QString) override
    {
        // Answers as a cancelled save would, since these tests pick files to open and save none.
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup> groups, QString) override
    {
        asked << groups;
        // The answer is copied out, so the member keeps its value and a second call would get the
        // same path.
        std::optional<QString> copy = answer;
        co_return copy;
    }
};

// What one import did to its feedback callbacks. The callbacks and the fixture share it through a
// shared_ptr, so it lives as long as whichever of them lasts longest.
struct ImportSeen {
    int loadings = 0;
    int dismissals = 0;
    QStringList toasts;
};

class BookImportPipeline : public BackupTest {
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        dialogs = std::make_shared<ImportFileDialogs>();
        // The service gets the same object the fixture holds, which is how a test can change the
        // answer and read the recorded groups after the hand-over.
        FileDialogService::setInstance(dialogs);
        // fileWith does not create the folder itself, so it has to exist before a test writes a
        // file. One case also picks the folder itself as the import's path.
        QDir().mkpath(folder());
    }

    static QString folder() { return testenv::testRoot() + QStringLiteral("/导入"); }

    // Writes a file into the import folder and returns its path. WriteOnly truncates, so a second
    // call with the same name replaces the first file; tests that need both must name them apart.
    // The file is closed when the function returns, so an import started afterwards finds all its
    // bytes.
    static QString fileWith(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder() + QLatin1Char('/') + name;
        QFile file(path);
        // A short write counts as a failure too. ADD_FAILURE is used because the ASSERT macros
        // need a function that returns void; the test is marked failed but goes on with the path.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    // Picks `path` in the dialog and runs the import to its end; the toasts it showed.
    QStringList importPicked(const std::optional<QString> &path)
    {
        // A new record for each run keeps the counts to one import. The callbacks hold their own
        // pointer to it, so one that came late would still write to the run it belongs to.
        seen = std::make_shared<ImportSeen>();
        dialogs->answer = path;
        BookImportFeedback feedback;
        const auto s = seen;
        feedback.showLoading = [s] { ++s->loadings; };
        feedback.dismissLoading = [s] { ++s->dismissals; };
        feedback.showToast = [s](const QString &message) { s->toasts << message; };
        run(BookIEUtil::showSelectImportBookFileDialog(feedback));
        return seen->toasts;
    }

    // Counts every row of the table, trashed books included. COUNT(*) gives one row even for an
    // empty table, so front() has something to read.
    static qint64 bookCount() { return query(QStringLiteral("SELECT COUNT(*) FROM book")).front().value(0).toInt64(); }
    static qint64 chapterCount() { return query(QStringLiteral("SELECT COUNT(*) FROM book_chapter")).front().value(0).toInt64(); }

    // The one book of that name, with its catalogue and texts.
    static std::optional<BookEntity> bookNamed(const QString &name)
    {
        // The name has to match exactly one row: no book and two books of the same name are both
        // reported as failures, and the caller gets std::nullopt, which it must check before it
        // dereferences.
        const core::SqlRows rows = query(QStringLiteral("SELECT id FROM book WHERE name=?"), core::sqlArgs(name));
        if (rows.size() != 1) {
            ADD_FAILURE() << rows.size() << " books named " << name.toStdString();
            return std::nullopt;
        }
        return run(BookIEUtil::readBookWithTexts(rows.front().value(0).toString(), WriterSession::capture()));
    }

    // Titles in the order of chapterList, so comparing the result checks the order of the chapters
    // as well as their number and words.
    static QStringList chapterTitles(const BookEntity &book)
    {
        QStringList titles;
        for (const ChapterEntityPtr &chapter : book.chapterList) titles << chapter->title.value();
        return titles;
    }

    std::shared_ptr<ImportFileDialogs> dialogs;
    std::shared_ptr<ImportSeen> seen;
};

QByteArray gbkOf(const QString &text)
{
    // GBK is not among the fixed encodings of QStringConverter, so finding it by name depends on
    // the codecs the Qt build offers, such as those from ICU.
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

// Two chapters without a title or author header, so the book's name has to come from the file
// name. Each body starts with two full-width spaces, which let a test see that the indent
// survives, and a blank line parts the chapters.
const QString kPlainBook = QStringLiteral("第一章 起\n　　风从北方来。\n\n第二章 承\n　　雪落了一夜。\n");

TEST_F(BookImportPipeline, TheOpenDialogOffersBooksAndACancelDoesNothing)
{
    EXPECT_TRUE(importPicked(std::nullopt).isEmpty());
    // A cancel ends the import before the loading indicator is shown.
    EXPECT_EQ(seen->loadings, 0);
    // Fatal checks, because the lines below index into both lists.
    ASSERT_EQ(dialogs->asked.size(), 1);
    ASSERT_EQ(dialogs->asked[0].size(), 1);
    const FileTypeGroup group = dialogs->asked[0][0];
    EXPECT_EQ(group.label, QStringLiteral("book"));
    // The extensions carry no dot, and list equality makes their order part of what is checked.
    EXPECT_EQ(group.extensions, (QStringList{QStringLiteral("vrekbook"), QStringLiteral("txt"), QStringLiteral("docx")}));
    EXPECT_EQ(group.mimeTypes,
              (QStringList{QStringLiteral("application/vnd.sorvantine.vrek-book"), QStringLiteral("application/octet-stream"),
                           QStringLiteral("text/plain"),
                           QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")}));
    EXPECT_EQ(bookCount(), 0);
}

// Runs one table of files through the import, one after another in the same database. Each row
// must end in exactly one toast and either add one book or leave the book and chapter counts as
// they were.
TEST_F(BookImportPipeline, EachFileEndsWithItsOneToast)
{
    // Has to exist before the first import, since the log is searched only after the whole table
    // has run.
    testenv::LogCapture log;
    const QString archive = bookiotest::withMagic(BookArchiveCodec::encode(bookiotest::sampleArchive()));
    QString damaged = archive;
    // Skips the seven characters of "SHA256#" and overwrites the four after them, so the recorded
    // checksum no longer fits the body while the length and the rest of the archive stay as they
    // were.
    damaged.replace(damaged.indexOf(QStringLiteral("SHA256#")) + 7, 4, QStringLiteral("0000"));
    // Encoded after the name is set, so its checksum fits its contents: what refuses this archive
    // is the check of its fields, not the check for damage.
    BookArchiveData longNamed = bookiotest::sampleArchive();
    longNamed.name = QString(41, QChar(0x5B57));
    // One character over the 40 a book name may have. It is used both as a plain text header and
    // as a legacy name, which end in different toasts.
    const QString overLong = QString(41, QChar(0x540D));
    // A file of exactly 20 MiB: blank lines in front of an archive are no content.
    const QByteArray archiveBytes = archive.toUtf8();
    // Each newline is one byte, so the padding is the cap less the archive's size: an archive of
    // 5,000 bytes would get 20,966,520 newlines in front and come to 20,971,520 in all.
    const QByteArray exactly = QByteArray(BookIEUtil::kMaxImportFileBytes - archiveBytes.size(), '\n') + archiveBytes;
    ASSERT_EQ(exactly.size(), BookIEUtil::kMaxImportFileBytes);
    // 44 code points in 45 code units. A cut that counted units would stop after 40 of them, which
    // is 39 code points, and lose the last 十 the expected name has.
    const QString longFileName = QStringLiteral("一二三四五六七八九十𠀋二三四五六七八九十一二三四五六七八九十一二三四五六七八九十多出来的");

    struct Case {
        const char *name;
        QString path;
        QString toast;
        // The book it wrote (its name), or none.
        std::optional<QString> book;
    };
    // All the files are written while this list is built, before the first import, so every row
    // needs a file name of its own. Several rows differ in one thing: the same text fails as
    // .vrekbook and becomes a book as .txt, and a name of over 40 characters is refused when it
    // stands in the contents but shortened when it is the file's name.
    const std::vector<Case> cases = {
        {"missing", folder() + QStringLiteral("/不存在.txt"), QStringLiteral("无法读取该文件，请确认文件仍然存在"), std::nullopt},
        {"a folder", folder(), QStringLiteral("无法读取该文件，请确认文件仍然存在"), std::nullopt},
        {"0 bytes", fileWith(QStringLiteral("空.txt"), {}), QStringLiteral("文件内容为空，无法导入"), std::nullopt},
        {"20,971,521 bytes", fileWith(QStringLiteral("太大.txt"), QByteArray(BookIEUtil::kMaxImportFileBytes + 1, 'a')),
         QStringLiteral("文件不能超过20MB"), std::nullopt},
        {"20,971,520 bytes", fileWith(QStringLiteral("刚好.txt"), exactly), QStringLiteral("导入《长夜将明》成功"),
         QStringLiteral("长夜将明")},
        {"text in a .vrekbook", fileWith(QStringLiteral("假备份.vrekbook"), kPlainBook.toUtf8()),
         QStringLiteral("该书籍备份已损坏或格式不正确"), std::nullopt},
        {"the same text as .txt", fileWith(QStringLiteral("北风.txt"), kPlainBook.toUtf8()), QStringLiteral("导入《北风》成功"),
         QStringLiteral("北风")},
        {"GBK with a header", fileWith(QStringLiteral("文件名不算.txt"), gbkOf(QStringLiteral("《某书》\r\n作者：某人\r\n\r\n") + kPlainBook)),
         QStringLiteral("导入《某书》成功"), QStringLiteral("某书")},
        {"an archive in a .txt behind a BOM and blank lines",
         fileWith(QStringLiteral("备份.txt"), QByteArrayLiteral("\xEF\xBB\xBF\r\n  \r\n\t") + archiveBytes), QStringLiteral("导入《长夜将明》成功"),
         QStringLiteral("长夜将明")},
        {"a damaged archive", fileWith(QStringLiteral("坏了.vrekbook"), damaged.toUtf8()), QStringLiteral("备份数据已损坏，未执行导入"),
         std::nullopt},
        {"a marker without the archive", fileWith(QStringLiteral("只有标记.vrekbook"), QByteArrayLiteral("###VREK-BOOK-ARCHIVE###\n正文")),
         QStringLiteral("备份数据已损坏，未执行导入"), std::nullopt},
        {"an archive the validator refuses",
         fileWith(QStringLiteral("名字太长.vrekbook"), bookiotest::withMagic(BookArchiveCodec::encode(longNamed)).toUtf8()),
         QStringLiteral("备份数据已损坏或字段不符合要求，未执行导入"), std::nullopt},
        {"legacy text over a limit",
         fileWith(QStringLiteral("旧格式.txt"), (QStringLiteral("###书籍信息###\n书名：") + overLong + QStringLiteral("\n")).toUtf8()),
         QStringLiteral("备份数据已损坏或字段不符合要求，未执行导入"), std::nullopt},
        {"a Word document of legacy text",
         fileWith(QStringLiteral("旧格式.docx"),
                  docx(para(QStringLiteral("###书籍信息###")) + para(QStringLiteral("书名：长夜")) + para(QStringLiteral("作者：某人"))
                       + para(QStringLiteral("###章节内容###")) + para(QStringLiteral("#C#第一章#C# | #V#卷一#V#")) + para(QStringLiteral("正文")))),
         QStringLiteral("导入《长夜》成功"), QStringLiteral("长夜")},
        {"no header: the file name cut to 40 code points", fileWith(longFileName + QStringLiteral(".txt"), kPlainBook.toUtf8()),
         QStringLiteral("导入《") + longFileName.left(41) + QStringLiteral("》成功"), longFileName.left(41)},
        {"an undecodable text", fileWith(QStringLiteral("乱码.txt"), QByteArray("\x01\x02\x03\x04\x05\x06", 6).repeated(50)),
         QStringLiteral("导入《乱码》失败"), std::nullopt},
        {"a header name of 41 characters", fileWith(QStringLiteral("长名.txt"), (QStringLiteral("《") + overLong + QStringLiteral("》\n") + kPlainBook).toUtf8()),
         QStringLiteral("导入《") + overLong + QStringLiteral("》失败"), std::nullopt},
        {"a Word file that is no ZIP", fileWith(QStringLiteral("坏文档.docx"), kPlainBook.toUtf8()),
         QStringLiteral("导入《坏文档》失败：不是 Word 文档"), std::nullopt},
        {"another extension", fileWith(QStringLiteral("笔记.md"), kPlainBook.toUtf8()), QStringLiteral("导入《笔记》失败"), std::nullopt},
        // A ZIP archive is no book, whatever it is called: the toast says so.
        {"a ZIP archive", fileWith(QStringLiteral("资料包.zip"), docx(para(QStringLiteral("正文")))),
         QStringLiteral("导入《资料包》失败：压缩包不是可导入的书籍"), std::nullopt},
        {"a ZIP archive named .txt", fileWith(QStringLiteral("改名.txt"), docx(para(QStringLiteral("正文")))),
         QStringLiteral("导入《改名》失败：压缩包不是可导入的书籍"), std::nullopt},
        {"a ZIP archive named .vrekbook", fileWith(QStringLiteral("打包.vrekbook"), docx(para(QStringLiteral("正文")))),
         QStringLiteral("导入《打包》失败：压缩包不是可导入的书籍"), std::nullopt},
        {"an empty ZIP archive", fileWith(QStringLiteral("空包.zip"), QByteArrayLiteral("PK\x05\x06") + QByteArray(18, '\0')),
         QStringLiteral("导入《空包》失败：压缩包不是可导入的书籍"), std::nullopt},
        // Blank lines are no empty text: a book of one blank chapter.
        {"only blank lines", fileWith(QStringLiteral("空行.txt"), QByteArrayLiteral("\r\n\r\n   \n")), QStringLiteral("导入《空行》成功"),
         QStringLiteral("空行")},
    };
    // "𠀋" is one code point of two units: 40 code points are 41 units.
    ASSERT_EQ(longFileName.left(41).toUcs4().size(), 40);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Books from earlier rows stay in the database, so each row is measured against the counts
        // just before it.
        const qint64 books = bookCount();
        const qint64 chapters = chapterCount();
        EXPECT_EQ(importPicked(c.path), QStringList{c.toast});
        // Holds for every row, even for a path that does not exist: the indicator comes up once
        // whether or not the file can be used.
        EXPECT_EQ(seen->loadings, 1);
        if (c.book) {
            EXPECT_EQ(bookCount(), books + 1);
            EXPECT_TRUE(bookNamed(*c.book)) << "on the shelf";
            // Frees the name for later rows. Two rows import 长夜将明; if the first kept it, the
            // second would be called 长夜将明(2) and miss its expected toast.
            exec(QStringLiteral("UPDATE book SET name=name||'（已查）' WHERE name=?"), core::sqlArgs(*c.book));
        } else {
            EXPECT_EQ(bookCount(), books) << "nothing written";
            // Chapters are counted apart from books, so chapter rows left behind without a book
            // would show up here.
            EXPECT_EQ(chapterCount(), chapters);
        }
    }
    // Both messages are looked for once over the whole table; this does not tie either of them to
    // a particular row.
    EXPECT_TRUE(log.contains(QStringLiteral("解析导入书籍数据失败: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("导入书籍数据未通过写入前校验: ")));
}

// Imports one plain text, one Word document and one archive, and reads each back from the database
// to compare its contents, where the table of toasts checks little more than that a book exists.
TEST_F(BookImportPipeline, WhatLandsOnTheShelf)
{
    // Plain text: the file's name, the chapters at their headings, the body as written.
    ASSERT_EQ(importPicked(fileWith(QStringLiteral("北风.txt"), gbkOf(kPlainBook))), QStringList{QStringLiteral("导入《北风》成功")});
    const auto plainBook = bookNamed(QStringLiteral("北风"));
    ASSERT_TRUE(plainBook);
    EXPECT_EQ(chapterTitles(*plainBook), (QStringList{QStringLiteral("第一章 起"), QStringLiteral("第二章 承")}));
    // The heading line and the blank line before the next chapter are gone from the body, while
    // its two full-width spaces are kept.
    EXPECT_EQ(plainBook->chapterList[0]->content, QStringLiteral("　　风从北方来。"));
    EXPECT_TRUE(plainBook->groupId.isEmpty());

    // A Word manuscript: chapters at the author's headings, whatever their words.
    const QByteArray manuscript = manuscriptDocx({QStringLiteral("楔子"), QStringLiteral("风雪夜归人"), QStringLiteral("尾声")},
                                                 {QStringLiteral("　　很久以前。"), QStringLiteral("　　门开了。\n　　他回来了。"),
                                                  QStringLiteral("　　完。")});
    ASSERT_EQ(importPicked(fileWith(QStringLiteral("手稿.docx"), manuscript)), QStringList{QStringLiteral("导入《手稿》成功")});
    const auto wordBook = bookNamed(QStringLiteral("手稿"));
    ASSERT_TRUE(wordBook);
    EXPECT_EQ(chapterTitles(*wordBook), (QStringList{QStringLiteral("楔子"), QStringLiteral("风雪夜归人"), QStringLiteral("尾声")}));
    // The break between the two lines of this chapter comes back as a single newline, with the
    // indent of both lines intact.
    EXPECT_EQ(wordBook->chapterList[1]->content, QStringLiteral("　　门开了。\n　　他回来了。"));

    // An archive: every section, with new ids.
    const BookArchiveData sample = bookiotest::sampleArchive();
    ASSERT_EQ(importPicked(fileWith(QStringLiteral("备份.vrekbook"),
                                    bookiotest::withMagic(BookArchiveCodec::encode(sample)).toUtf8())),
              QStringList{QStringLiteral("导入《长夜将明》成功")});
    const auto archived = bookNamed(QStringLiteral("长夜将明"));
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->outlineList.size(), sample.outlines.size());
    EXPECT_EQ(archived->volumeList.size(), sample.volumes.size());
    // Counted under the id the new book was given, so characters stored under any other id would
    // be missed and the comparison below would fail.
    const qint64 characters = query(QStringLiteral("SELECT COUNT(*) FROM book_character WHERE bookId=?"),
                                    core::sqlArgs(archived->id.value()))
                                  .front()
                                  .value(0)
                                  .toInt64();
    EXPECT_EQ(characters, sample.characterData.characters.size());
    // The newest book sits last on the shelf's top level.
    const core::SqlRows sorts = query(QStringLiteral("SELECT name FROM book ORDER BY sort"));
    // The archive was the third and last import of this test, so its row must have the highest
    // sort value.
    EXPECT_EQ(sorts.back().value(0).toString(), QStringLiteral("长夜将明"));
}

// Calls the router directly, without files or the dialog: first how it detects a format, then what
// parsing gives for a format it is told, and last the background entry point that takes its
// request as strings.
TEST_F(BookImportPipeline, TheRouterTellsTheFormatsApart)
{
    EXPECT_EQ(BookImportContentRouter::detectFormat(QStringLiteral("\r\n\r\n  ###VREK-BOOK-ARCHIVE###\n")), BookImportFormat::archiveV1);
    EXPECT_EQ(BookImportContentRouter::detectFormat(QStringLiteral("\uFEFF###书籍信息###\n书名：甲")), BookImportFormat::legacyDedicatedText);
    // The marker counts at the start of the content, after blanks or a BOM as above; behind other
    // words it is ordinary text.
    EXPECT_EQ(BookImportContentRouter::detectFormat(QStringLiteral("正文 ###VREK-BOOK-ARCHIVE###")), BookImportFormat::commonText);
    // Empty content gives an empty result, not an exception, so callers have to test for it.
    EXPECT_FALSE(BookImportContentRouter::parse(QString(), BookImportFormat::commonText));
    // The format passed in is taken as given and not detected again: text without an archive body
    // throws when it is parsed as an archive.
    EXPECT_EQ(bookiotest::formatErrorOf([] { BookImportContentRouter::parse(QStringLiteral("正文"), BookImportFormat::archiveV1); }),
              QStringLiteral("书籍归档主体缺失"));
    // The format travels by its name in the map, and the result carries it back as the enum value.
    const auto legacy = _parseImportBookContentInBackground(
        {{QStringLiteral("content"), QStringLiteral("###书籍信息###\n书名：甲")}, {QStringLiteral("format"), QStringLiteral("legacyDedicatedText")}});
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->format, BookImportFormat::legacyDedicatedText);
    EXPECT_EQ(legacy->book.name.value(), QStringLiteral("甲"));
    const auto plain = _parseImportBookContentInBackground(
        {{QStringLiteral("content"), QStringLiteral("第一章\n正文")}, {QStringLiteral("format"), QStringLiteral("commonText")}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->format, BookImportFormat::commonText);
    // Plain text has no character section, so this stays unset.
    EXPECT_FALSE(plain->characterData);
}

} // namespace
