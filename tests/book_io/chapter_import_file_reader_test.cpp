// The chapter file reader on real files: each status, the extension's case, and the text
// as the author wrote it (only CR changed).

#include "docx_fixture.h"

#include "await.h"
#include "test_env.h"

#include "data/book_io/chapter_import_file_reader.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace docxtest;

namespace {

using Status = ChapterImportFileReadStatus;

// Writes a fixture below the test root and returns its path. The name is the identity of the file:
// reusing one overwrites the earlier fixture. A failed write is recorded with ADD_FAILURE, which,
// unlike FAIL, may be used in a function that returns a value, so the path still comes back and
// the test goes on with it.
QString chapterFile(const QString &name, const QByteArray &bytes)
{
    const QString path = testenv::testRoot() + QStringLiteral("/chapters/") + name;
    QDir().mkpath(testenv::testRoot() + QStringLiteral("/chapters"));
    QFile file(path);
    // The count of written bytes is compared too, so a short write does not pass for a fixture.
    // The file is closed when `file` goes out of scope, before a caller reads the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// Uses the last segment of the path as the file name, for tests where the two agree. Tests about a
// name that differs from the path call read() themselves.
ChapterImportFileReadResult readChapter(const QString &path)
{
    return testenv::await(ChapterImportFileReader::read(path, path.section(QLatin1Char('/'), -1)));
}

// GBK is looked up by name and is not among the encodings QStringConverter always has, so these
// cases depend on the Qt build. encode() returns a proxy tied to the encoder; it becomes a
// QByteArray in the return, while the encoder still exists.
QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

TEST(ChapterImportFileReader, EveryOutcomeIsAStatus)
{
    // Ideographic and plain indents, a run of blank lines and no final line break: a reader that
    // trims, collapses or appends would not return this text unchanged.
    const QString text = QStringLiteral("　　第一段，有缩进。\n\n\n    第二段前有空行。\n结尾");
    struct Case {
        const char *name;
        QString path;
        Status status;
        // nullopt means that the result must carry no content, which is not the same as an empty
        // string.
        std::optional<QString> content;
    };
    // The two sides of the limit: one byte over is refused, the exact size is read. The filler is
    // ASCII, so bytes and characters agree and the text expected at the limit has kMaxFileBytes
    // characters.
    const QString tooLarge = chapterFile(QStringLiteral("大.txt"), QByteArray(ChapterImportFileReader::kMaxFileBytes + 1, 'a'));
    const QString atLimit = chapterFile(QStringLiteral("刚好.txt"), QByteArray(ChapterImportFileReader::kMaxFileBytes, 'a'));
    // The whole table is built before the first read, so all its fixtures lie in the folder
    // together and need distinct names.
    const std::vector<Case> cases = {
        {"UTF-8", chapterFile(QStringLiteral("第一章.txt"), text.toUtf8()), Status::success, text},
        {"capital extension, GBK with CR LF", chapterFile(QStringLiteral("第二章.TXT"), gbk(QString(text).replace(u'\n', QStringLiteral("\r\n")))),
         Status::success, text},
        {"lone CR", chapterFile(QStringLiteral("cr.txt"), QByteArrayLiteral("a\rb\r\rc")), Status::success, QStringLiteral("a\nb\n\nc")},
        {"UTF-16 with its mark", chapterFile(QStringLiteral("u16.txt"), QByteArrayLiteral("\xFF\xFE\x2D\x4E\x87\x65")), Status::success,
         QStringLiteral("中文")},
        {"a Word document", chapterFile(QStringLiteral("第三章.docx"),
                                        docx(para(QStringLiteral("　　第一段"), QStringLiteral("Heading1")) + QStringLiteral("<w:p/>")
                                             + para(QStringLiteral("第二段")))),
         Status::success, QStringLiteral("　　第一段\n\n第二段")},
        {"over 20 MB", tooLarge, Status::fileTooLarge, std::nullopt},
        {"exactly 20 MB", atLimit, Status::success, QString(ChapterImportFileReader::kMaxFileBytes, u'a')},
        {"empty", chapterFile(QStringLiteral("空.txt"), {}), Status::empty, std::nullopt},
        {"spaces and line breaks", chapterFile(QStringLiteral("空白.txt"), QByteArrayLiteral("  \r\n\t \n\xE3\x80\x80")), Status::empty,
         std::nullopt},
        {"a Word document without text", chapterFile(QStringLiteral("空白.docx"), docx(para(QStringLiteral("   ")))), Status::empty,
         std::nullopt},
        {"not text", chapterFile(QStringLiteral("乱码.txt"), QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8).repeated(20)),
         Status::invalidEncoding, std::nullopt},
        {"a UTF-8 mark before GBK", chapterFile(QStringLiteral("混合.txt"), QByteArrayLiteral("\xEF\xBB\xBF") + gbk(QStringLiteral("中文内容"))),
         Status::invalidEncoding, std::nullopt},
        {"a .docx that is no ZIP", chapterFile(QStringLiteral("假的.docx"), text.toUtf8()), Status::invalidDocx, std::nullopt},
        {"a ZIP that is no Word document", chapterFile(QStringLiteral("压缩包.docx"), zipOf({{QStringLiteral("a.txt"), "a"}})),
         Status::invalidDocx, std::nullopt},
        {"gone", testenv::testRoot() + QStringLiteral("/chapters/不存在.txt"), Status::fileNotFound, std::nullopt},
        {"a folder", testenv::testRoot() + QStringLiteral("/chapters"), Status::fileNotFound, std::nullopt},
    };
    // A folder needs a name that passes the format check.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder's own last segment, "chapters", has no extension and would end as
        // unsupportedFormat, so the fileNotFound expected here would not be reached.
        const QString name = QString::fromLatin1(c.name) == QLatin1String("a folder") ? QStringLiteral("chapters.txt")
                                                                                     : c.path.section(QLatin1Char('/'), -1);
        const ChapterImportFileReadResult result = testenv::await(ChapterImportFileReader::read(c.path, name));
        // Comparing the names makes a failure print words instead of enum values.
        EXPECT_EQ(chapterImportFileReadStatusName(result.status), chapterImportFileReadStatusName(c.status));
        EXPECT_EQ(result.content.has_value(), c.content.has_value());
        // EXPECT_EQ would print both strings in full, about 20 MB each in the case at the limit;
        // this form shows 80 characters. The condition guards the dereferences, and a mismatch in
        // presence has already been reported by the check before it.
        if (c.content && result.content) EXPECT_TRUE(*result.content == *c.content) << result.content->left(80).toStdString();
    }
}

TEST(ChapterImportFileReader, OtherFormatsAreRefusedWithoutTouchingTheFile)
{
    // A name that is no text or Word file: the path is not even looked at.
    for (const QString &name : {QStringLiteral("笔记.md"), QStringLiteral("文档.doc"), QStringLiteral("无扩展名"), QStringLiteral(".txt"),
                                QStringLiteral("a.txt.bak")}) {
        SCOPED_TRACE(name.toStdString());
        // The path does not exist, so a reader that looked at the file first would answer
        // fileNotFound. The status therefore also proves the order of the checks.
        const auto result = testenv::await(ChapterImportFileReader::read(QStringLiteral("/nonexistent/") + name, name));
        EXPECT_EQ(result.status, Status::unsupportedFormat);
        EXPECT_FALSE(result.content);
    }
    // The name decides, not the path.
    const QString md = chapterFile(QStringLiteral("笔记.md"), QByteArrayLiteral("# 标题"));
    EXPECT_EQ(testenv::await(ChapterImportFileReader::read(md, QStringLiteral("笔记.md"))).status, Status::unsupportedFormat);
    EXPECT_EQ(readChapter(md).status, Status::unsupportedFormat);
    // The same .md file is read once the name says .txt, though the path still ends in .md.
    EXPECT_EQ(testenv::await(ChapterImportFileReader::read(md, QStringLiteral("笔记.txt"))).content, QStringLiteral("# 标题"));
}

TEST(ChapterImportFileReader, TheWorkerSpeaksInNames)
{
    const QString path = chapterFile(QStringLiteral("a.txt"), QByteArrayLiteral("正文"));
    // Calls the worker function directly, without awaiting. Request and reply are maps of strings,
    // and the extension arrives as an entry of its own, dot included.
    const QHash<QString, QString> reply = ChapterImportFileReader::_readChapterImportFile(
        {{QStringLiteral("filePath"), path}, {QStringLiteral("extension"), QStringLiteral(".txt")}});
    EXPECT_EQ(reply, (QHash<QString, QString>{{QStringLiteral("status"), QStringLiteral("success")},
                                              {QStringLiteral("content"), QStringLiteral("正文")}}));
    // For a missing file the worker answers readFailed, where read() reports fileNotFound. The
    // whole map is compared, so a failure must not carry a "content" entry either.
    const QHash<QString, QString> gone = ChapterImportFileReader::_readChapterImportFile(
        {{QStringLiteral("filePath"), path + QStringLiteral(".gone")}, {QStringLiteral("extension"), QStringLiteral(".txt")}});
    EXPECT_EQ(gone, (QHash<QString, QString>{{QStringLiteral("status"), QStringLiteral("readFailed")}}));
    // The reply carries the status as a name, so both conversions must agree. The loop relies on
    // the values running from 0 without gaps and on readFailed being the last; a status added
    // after it would not be covered.
    for (int i = 0; i <= int(Status::readFailed); ++i)
        EXPECT_EQ(chapterImportFileReadStatusNamed(chapterImportFileReadStatusName(Status(i))), Status(i));
    EXPECT_FALSE(chapterImportFileReadStatusNamed(QStringLiteral("other")));
}

} // namespace
