// What bounds an import: a Word document's text stops at the import's length limit as
// it is read, the reading workers hold every file to its cap while they read it, a Word
// file that gives nothing says why, and a book whose name is on the shelf already gets a
// name of its own.

#include "backup/backup_test_support.h"
#include "docx_fixture.h"

#include "test_env.h"

#include "data/book_io/book_ie_util.h"
#include "data/book_io/book_import_writer.h"
#include "data/book_io/chapter_import_file_reader.h"
#include "data/book_io/docx_text.h"
#include "utils/book_io/import_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace backuptest;
using namespace docxtest;

namespace {

QString limitsFile(const QString &name, const QByteArray &bytes)
{
    const QString folder = testenv::testRoot() + QStringLiteral("/限度");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QString limitsFormatError(const std::function<void()> &action)
{
    try {
        action();
    } catch (const FormatError &e) {
        return e.message();
    }
    return QStringLiteral("<none>");
}

// A Word document of `paragraphs` paragraphs of `length` random lower-case letters: its
// text hardly compresses, as a real manuscript's does not.
QByteArray buildLettersDocx(int paragraphs, int length)
{
    QString body;
    body.reserve(qsizetype(paragraphs) * (length + 60));
    quint32 seed = 42;
    QString line(length, QLatin1Char('a'));
    for (int p = 0; p < paragraphs; ++p) {
        for (int i = 0; i < length; ++i) {
            seed = seed * 1664525u + 1013904223u;
            line[i] = QLatin1Char(char('a' + (seed >> 16) % 26));
        }
        body += para(line);
    }
    return docx(body);
}

// The document of 2,100 paragraphs of 10,000 letters (21 million characters, some 13 MB
// as a file), made once.
const QByteArray &longLettersDocx()
{
    static const QByteArray bytes = buildLettersDocx(2100, 10'000);
    return bytes;
}

} // namespace

TEST(WordTextLimit, TheTextStopsAtTheLimitAsItIsRead)
{
    // Three paragraphs of ten characters: 30 characters and two line breaks.
    const QByteArray bytes = docx(para(QString(10, u'甲')) + para(QString(10, u'乙')) + para(QString(10, u'丙')));
    EXPECT_EQ(DocxFileTextExtractor::extract(bytes, false, 32).size(), 32);
    EXPECT_EQ(limitsFormatError([&] { DocxFileTextExtractor::extract(bytes, false, 31); }), QStringLiteral("DOCX内容过长"));
    // The heading mark counts as text the import holds.
    const QByteArray headed = docx(para(QStringLiteral("第一章"), {}, 0) + para(QStringLiteral("正文")));
    const QString marked = DocxFileTextExtractor::extract(headed, true);
    EXPECT_EQ(DocxFileTextExtractor::extract(headed, true, marked.size()), marked);
    EXPECT_EQ(limitsFormatError([&] { DocxFileTextExtractor::extract(headed, true, marked.size() - 1); }),
              QStringLiteral("DOCX内容过长"));
    // The import's own limit: what a text file of the import's cap can give at most.
    EXPECT_EQ(ImportText::kMaxImportTextLength, BookIEUtil::kMaxImportFileBytes);

    // Read where it lies: the same text, and a file over its cap (grown since it was
    // checked) is not read at all.
    const QString path = limitsFile(QStringLiteral("三段.docx"), bytes);
    EXPECT_EQ(DocxFileTextExtractor::extractFile(path, bytes.size()), DocxFileTextExtractor::extract(bytes));
    EXPECT_EQ(DocxFileTextExtractor::extractFile(path, bytes.size() - 1), std::nullopt);
    EXPECT_EQ(limitsFormatError([&] { DocxFileTextExtractor::extractFile(path, bytes.size(), false, 31); }),
              QStringLiteral("DOCX内容过长"));
}

TEST(WordTextLimit, EachFailureSaysWhy)
{
    using Failure = DocxFileTextExtractor::Failure;
    const QByteArray good = docx(para(QStringLiteral("正文")));
    struct Case {
        const char *name;
        QByteArray bytes;
        Failure failure;
        QString text;
    };
    const Case cases[] = {
        {"plain text", QByteArrayLiteral("第一章\n正文"), Failure::notWord, QStringLiteral("不是 Word 文档")},
        {"a ZIP of something else", zipOf({{QStringLiteral("a.txt"), "a"}}), Failure::notWord, QStringLiteral("不是 Word 文档")},
        {"a cut-off Word file", good.left(good.size() / 2), Failure::damaged, QStringLiteral("文件已损坏")},
        {"broken XML", docx(QStringLiteral("<w:p><w:r><w:t>正文</w:r></w:p>")), Failure::damaged, QStringLiteral("文件已损坏")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            DocxFileTextExtractor::extract(c.bytes, true);
            ADD_FAILURE() << "no error";
        } catch (const FormatError &e) {
            EXPECT_EQ(DocxFileTextExtractor::failureOf(e), c.failure) << e.message().toStdString();
            EXPECT_EQ(DocxFileTextExtractor::failureText(DocxFileTextExtractor::failureOf(e)), c.text);
        }
    }
    EXPECT_EQ(DocxFileTextExtractor::failureText(Failure::tooLong), QStringLiteral("文件内容过长"));
}

TEST(ChapterFileLimits, TheReadingWorkerHoldsTheCapAndTheWordLimit)
{
    // The worker reads no more than the cap, whatever the file held when it was checked.
    const QString big = limitsFile(QStringLiteral("大.txt"), QByteArray(ChapterImportFileReader::kMaxFileBytes + 1, 'a'));
    QHash<QString, QString> reply =
        ChapterImportFileReader::_readChapterImportFile({{QStringLiteral("filePath"), big}, {QStringLiteral("extension"), QStringLiteral(".txt")}});
    EXPECT_EQ(reply.value(QStringLiteral("status")), QStringLiteral("fileTooLarge"));
    EXPECT_FALSE(reply.contains(QStringLiteral("content")));

    // A Word file of 12 MB whose text is longer than any import takes: refused as too long.
    const QString longWord = limitsFile(QStringLiteral("长.docx"), longLettersDocx());
    ASSERT_LE(QFileInfo(longWord).size(), ChapterImportFileReader::kMaxFileBytes);
    const ChapterImportFileReadResult result = testenv::await(ChapterImportFileReader::read(longWord, QStringLiteral("长.docx")));
    EXPECT_EQ(chapterImportFileReadStatusName(result.status), QStringLiteral("contentTooLong"));
}

class BookImportLimits : public BackupTest {
protected:
    QStringList importPath(const QString &path)
    {
        auto toasts = std::make_shared<QStringList>();
        BookImportFeedback feedback;
        feedback.showToast = [toasts](const QString &message) { *toasts << message; };
        run(BookIEUtil::importBook(path, feedback));
        return *toasts;
    }
    static qint64 bookCount() { return query(QStringLiteral("SELECT COUNT(*) FROM book")).front().value(0).toInt64(); }
};

TEST_F(BookImportLimits, AWordFileThatGivesNoTextSaysWhy)
{
    const QByteArray good = docx(para(QStringLiteral("正文")));
    struct Case {
        const char *name;
        QString path;
        QString toast;
    };
    const Case cases[] = {
        {"no ZIP", limitsFile(QStringLiteral("坏文档.docx"), QByteArrayLiteral("第一章\n正文")),
         QStringLiteral("导入《坏文档》失败：不是 Word 文档")},
        {"cut off", limitsFile(QStringLiteral("半截.docx"), good.left(good.size() / 2)),
         QStringLiteral("导入《半截》失败：文件已损坏")},
        {"a text longer than any import takes", limitsFile(QStringLiteral("长文.docx"), longLettersDocx()),
         QStringLiteral("导入《长文》失败：文件内容过长")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(importPath(c.path), QStringList{c.toast});
    }
    EXPECT_EQ(bookCount(), 0);
}

TEST_F(BookImportLimits, ABookWhoseNameIsOnTheShelfGetsANameOfItsOwn)
{
    const QString path = limitsFile(QStringLiteral("雾港夜行录.txt"), QStringLiteral("第一章 起\n正文\n").toUtf8());
    EXPECT_EQ(importPath(path), QStringList{QStringLiteral("导入《雾港夜行录》成功")});
    EXPECT_EQ(importPath(path), QStringList{QStringLiteral("导入《雾港夜行录(2)》成功")});
    EXPECT_EQ(importPath(path), QStringList{QStringLiteral("导入《雾港夜行录(3)》成功")});
    // A book in the trash does not hold its name.
    exec(QStringLiteral("UPDATE book SET deletedAt=5 WHERE name='雾港夜行录(2)'"));
    EXPECT_EQ(importPath(path), QStringList{QStringLiteral("导入《雾港夜行录(2)》成功")});
    EXPECT_EQ(bookCount(), 4);

    const QString forty = QString(40, u'名');
    // Forty characters, one of them outside the basic plane (two code units).
    const QString withSurrogate = QString(36, u'名') + QStringLiteral("𠀋") + QString(3, u'名');
    struct Case {
        const char *name;
        QString wanted;
        QSet<QString> taken;
        QString given;
    };
    const Case cases[] = {
        {"free", QStringLiteral("长夜"), {QStringLiteral("短歌")}, QStringLiteral("长夜")},
        {"taken", QStringLiteral("长夜"), {QStringLiteral("长夜")}, QStringLiteral("长夜(2)")},
        {"taken twice", QStringLiteral("长夜"), {QStringLiteral("长夜"), QStringLiteral("长夜(2)")}, QStringLiteral("长夜(3)")},
        {"forty characters: the end makes room", forty, {forty}, QString(37, u'名') + QStringLiteral("(2)")},
        {"a character of two units is kept whole", withSurrogate, {withSurrogate},
         QString(36, u'名') + QStringLiteral("𠀋(2)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BookImportWriter::_distinctName(c.wanted, c.taken), c.given);
    }
}
