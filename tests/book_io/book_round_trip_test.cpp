// A long book through every way it leaves and comes back: ten million characters
// exported as an archive, backed up by the daily backup, and both files imported back
// into the shelf, equal to the book that was written. The archives of such a book are
// larger than the import's 20 MiB cap for text files.

#include "backup/backup_test_support.h"
#include "book_io_test_support.h"
#include "log_capture.h"
#include "test_env.h"

#include "data/book_io/book_export_content_loader.h"
#include "data/book_io/book_ie_util.h"
#include "data/local/bak_util.h"
#include "utils/book_io/book_archive_codec.h"
#include "utils/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace backuptest;

namespace {

constexpr int kRoundTripChapters = 200;
constexpr qsizetype kRoundTripChapterLength = 50'000;

// A chapter of `length` characters: paragraphs of two ideographic spaces and about two
// hundred characters drawn from two thousand (as hard to compress as a real novel, so
// that the archive is as large as a real one), made the same on every run.
QString roundTripChapter(quint32 &seed, qsizetype length)
{
    QString text;
    text.reserve(length);
    while (text.size() < length) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += QStringLiteral("\u3000\u3000");
        for (int i = 0; i < 200 && text.size() < length; ++i) {
            seed = seed * 1664525u + 1013904223u;
            text += QChar(char16_t(0x4E00 + (seed >> 16) % 2048));
        }
    }
    text.truncate(length);
    return text;
}

struct RoundTripSeen {
    QStringList toasts;
};

class BookRoundTrip : public BackupTest {
protected:
    static QString folder() { return testenv::testRoot() + QStringLiteral("/导出"); }

    bool importFile(const QString &path, const QString &toast)
    {
        auto seen = std::make_shared<RoundTripSeen>();
        BookImportFeedback feedback;
        feedback.showToast = [seen](const QString &message) { seen->toasts << message; };
        const bool written = run(BookIEUtil::importBook(path, feedback));
        EXPECT_EQ(seen->toasts, QStringList{toast});
        return written;
    }

    static std::optional<BookEntity> bookNamed(const QString &name)
    {
        const core::SqlRows rows = query(QStringLiteral("SELECT id FROM book WHERE name=?"), core::sqlArgs(name));
        if (rows.size() != 1) return std::nullopt;
        return run(BookIEUtil::readBookWithTexts(rows.front().value(0).toString(), WriterSession::capture()));
    }
};

TEST_F(BookRoundTrip, TenMillionCharactersExportedBackedUpAndImportedBackEqual)
{
    const QString name = QStringLiteral("雾港夜行录");
    insertBook(QStringLiteral("long"), name);
    QStringList titles;
    QStringList texts;
    quint32 seed = 20260105;
    qsizetype total = 0;
    for (int i = 0; i < kRoundTripChapters; ++i) {
        titles << QStringLiteral("第%1章").arg(i + 1);
        texts << roundTripChapter(seed, kRoundTripChapterLength);
        total += texts.last().size();
        insertChapter(QStringLiteral("c%1").arg(i), QStringLiteral("long"), titles.last(), texts.last(), i + 1);
    }
    ASSERT_EQ(total, 10'000'000);

    // The export dialog's archive, written as the dialog writes it.
    const BookExportContentResult exported =
        run(BookExportContentLoader::loadBook(QStringLiteral("long"), true, BookExportScope::all, WriterSession::capture()));
    ASSERT_TRUE(exported.content) << exported.errorMessage.value_or(QString()).toStdString();
    QDir().mkpath(folder());
    const QString exportPath = folder() + QStringLiteral("/雾港夜行录-专用格式.vrekbook");
    DurableFile::writeUtf8(exportPath, *exported.content);

    // The daily backup, in the archive form, of the same book.
    const BookBackupResult backup = run(BakUtil::doOnceBak(false));
    ASSERT_EQ(backup.message(), QStringLiteral("备份完成，共1本"));
    const QStringList runs = runFolders();
    ASSERT_EQ(runs.size(), 1);
    const QString backupPath = defaultBackupFolder() + QLatin1Char('/') + runs.front() + QStringLiteral("/雾港夜行录-long-专用格式.vrekbook");
    ASSERT_TRUE(QFileInfo::exists(backupPath));

    // Both files are beyond what a text file may be, within what an archive may be.
    for (const QString &path : {exportPath, backupPath}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_GT(QFileInfo(path).size(), BookIEUtil::kMaxImportFileBytes);
        EXPECT_LE(QFileInfo(path).size(), BookArchiveCodec::maxFileBytes());
    }

    // Imported back: a second and a third copy, with names of their own, equal to the first.
    ASSERT_TRUE(importFile(exportPath, QStringLiteral("导入《雾港夜行录(2)》成功")));
    ASSERT_TRUE(importFile(backupPath, QStringLiteral("导入《雾港夜行录(3)》成功")));
    for (const QString &copy : {QStringLiteral("雾港夜行录(2)"), QStringLiteral("雾港夜行录(3)")}) {
        SCOPED_TRACE(copy.toStdString());
        const std::optional<BookEntity> book = bookNamed(copy);
        ASSERT_TRUE(book);
        ASSERT_EQ(book->chapterList.size(), kRoundTripChapters);
        qsizetype read = 0;
        for (int i = 0; i < kRoundTripChapters; ++i) {
            EXPECT_EQ(book->chapterList[i]->title.value(), titles[i]);
            ASSERT_EQ(book->chapterList[i]->content, texts[i]) << "chapter " << i + 1;
            read += book->chapterList[i]->content.size();
        }
        EXPECT_EQ(read, total);
    }
}

TEST_F(BookRoundTrip, AnArchiveFileIsTakenUpToTheLargestArchiveAndATextFileUpTo20MiB)
{
    const QString archive = bookiotest::withMagic(BookArchiveCodec::encode(bookiotest::sampleArchive()));
    const QByteArray archiveBytes = archive.toUtf8();
    QDir().mkpath(folder());
    const auto fileOf = [](const QString &name, qint64 size, const QByteArray &tail) {
        const QString path = folder() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Blank lines in front of a text are no content.
        const QByteArray blank(1 << 20, '\n');
        qint64 left = size - tail.size();
        while (left > 0) {
            const qint64 n = std::min<qint64>(left, blank.size());
            file.write(blank.constData(), n);
            left -= n;
        }
        file.write(tail);
        return path;
    };
    struct Case {
        const char *name;
        QString path;
        QString toast;
    };
    const qint64 largest = BookArchiveCodec::maxFileBytes();
    const Case cases[] = {
        {"an archive of the largest size", fileOf(QStringLiteral("最大.vrekbook"), largest, archiveBytes),
         QStringLiteral("导入《长夜将明》成功")},
        {"an archive one byte larger", fileOf(QStringLiteral("过大.vrekbook"), largest + 1, archiveBytes),
         QStringLiteral("书籍备份文件过大，无法导入")},
        {"a text file over 20 MiB", fileOf(QStringLiteral("过大.txt"), BookIEUtil::kMaxImportFileBytes + 1, archiveBytes),
         QStringLiteral("文件不能超过20MB")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        importFile(c.path, c.toast);
    }
}

TEST_F(BookRoundTrip, TheCapHoldsWhileTheFileIsRead)
{
    // The reading worker is the last word on size: a file that grew after the check is
    // refused as it is read, never read whole.
    QDir().mkpath(folder());
    const QString text = folder() + QStringLiteral("/长.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(BookIEUtil::kMaxImportFileBytes + 1, 'a'));
    file.close();
    const BookIEUtil::ImportFileText read = BookIEUtil::_readImportFile(text, QStringLiteral(".txt"));
    EXPECT_TRUE(read.text.isEmpty());
    EXPECT_EQ(read.refusal, QStringLiteral("文件不能超过20MB"));
    EXPECT_TRUE(BookIEUtil::_readFileData(text).isEmpty());
}

} // namespace
