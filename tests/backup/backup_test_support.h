#pragma once

// Helpers of the backup and diagnostics tests: the guest's real writer database in the
// test's private folders, the settings store, virtual time, and books written with
// plain statements so that fixtures can hold what the mappers would refuse.

#include "database/db_test_support.h"

#include "await.h"
#include "running_task.h"
#include "virtual_time.h"

#include "core/async.h"
#include "data/book_io/book_archive_exporter.h"
#include "data/local/bak_util.h"
#include "data/local/tb_base.h"
#include "data/local/writer_session.h"
#include "utils/book_io/book_archive_codec.h"
#include "utils/format_error.h"
#include "utils/hive_util.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>

namespace backuptest {

// 2026-01-05 09:00 UTC+8, the virtual clock's start.
inline constexpr qint64 kStartMs = 1767574800000;
inline constexpr qint64 kDayMs = 86400000;

template<typename T>
T run(QCoro::Task<T> &&task)
{
    return testenv::await(std::move(task));
}

inline qint64 exec(const QString &sql, core::SqlArgs args = {})
{
    return run(TBBase(WriterSession::capture()).rawUpdate(sql, std::move(args)));
}

inline core::SqlRows query(const QString &sql, core::SqlArgs args = {})
{
    return run(TBBase(WriterSession::capture()).rawQuery(sql, std::move(args)));
}

inline void insertBook(const QString &id, const QString &name, qint64 deletedAt = 0, qint64 expunged = 0,
                       const QString &author = QStringLiteral("某人"))
{
    exec(QStringLiteral("INSERT INTO book(id, groupId, recentChapterId, name, author, sort, usn, dirty, expunged, "
                        "createdAt, updatedAt, deletedAt) VALUES(?, '', '', ?, ?, 0, 0, 1, ?, 1, 1, ?)"),
         core::sqlArgs(id, name, author, expunged, deletedAt));
}

inline void insertVolume(const QString &id, const QString &bookId, const QString &title, qint64 sort)
{
    exec(QStringLiteral("INSERT INTO book_volume(id, bookId, title, sort, usn, dirty, expunged, createdAt, updatedAt, "
                        "deletedAt) VALUES(?, ?, ?, ?, '0', 1, '0', 1, 1, 0)"),
         core::sqlArgs(id, bookId, title, sort));
}

// A null `title` makes a damaged row (the column allows it; the records require it).
inline void insertChapter(const QString &id, const QString &bookId, const core::SqlValue &title,
                          const QString &content, qint64 sort = 1, const QString &volumeId = {}, qint64 type = 0)
{
    exec(QStringLiteral("INSERT INTO book_chapter(id, bookId, volumeId, title, content, wordCount, type, sort, usn, "
                        "conflict, dirty, expunged, createdAt, updatedAt, deletedAt) "
                        "VALUES(?, ?, ?, ?, ?, 0, ?, ?, 0, 0, 1, 0, 1, 1, 0)"),
         core::sqlArgs(id, bookId, volumeId, title, content, type, sort));
}

// The default backup folder: "Sorvantine备份" in the documents folder of the test's HOME.
inline QString defaultBackupFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Sorvantine备份");
}

inline QStringList runFolders(const QString &base = defaultBackupFolder())
{
    return QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

inline QString readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<unreadable>");
    return QString::fromUtf8(file.readAll());
}

// An archive writer standing in for the real one: a recognisable text, the format's
// size cap, and hooks into the middle of a run.
class FakeArchiveExporter : public BookArchiveExporter {
public:
    // Books with more characters than this are refused like the real archive refuses
    // payloads beyond its cap.
    qsizetype capCharacters = 12'000'000;
    // Runs before each book is encoded (the run is then in the middle).
    std::function<void(const BookEntity &)> onEncode;
    // When set, every encode waits for it.
    std::optional<core::Completer<void>> hold;
    QStringList encoded;
    QList<int> levels;

    QCoro::Task<QString> encode(BookEntity book, WriterSession session, int compressionLevel) override
    {
        Q_UNUSED(session);
        levels << compressionLevel;
        if (onEncode) onEncode(book);
        if (hold) {
            core::Completer<void> gate = *hold;
            co_await gate;
        }
        qsizetype characters = 0;
        for (const auto &c : book.chapterList) characters += c->content.size();
        for (const auto &v : book.volumeList)
            for (const auto &c : v->chapterList) characters += c->content.size();
        if (characters > capCharacters) throw FormatError(QStringLiteral("书籍归档压缩数据过大"));
        encoded << book.id.value();
        co_return QStringLiteral("###VREK-BOOK-ARCHIVE###\n") + book.name.value() + QStringLiteral(":%1").arg(characters);
    }
};

// Runs the automatic backup to its end: the books are read and written on the database
// and worker threads, and each time the run pauses between two books virtual time moves
// on by the pause. Gives the result and, in `pauses`, how many pauses it took.
inline BookBackupResult runAutomatic(testenv::VirtualTime &time, int *pauses = nullptr)
{
    const int timersBefore = time.pendingTimers();
    testenv::Running<BookBackupResult> running(BakUtil::doOnceBak(true));
    int paused = 0;
    for (;;) {
        const bool settled = dbtest::spinUntil(
            [&running, &time, timersBefore] { return running.done() || time.pendingTimers() > timersBefore; });
        if (!settled) throw std::runtime_error("the automatic backup neither ended nor paused");
        if (running.done()) break;
        time.advance(BakUtil::kAutomaticBookPauseMs);
        ++paused;
    }
    if (pauses) *pauses = paused;
    if (running.failed()) std::rethrow_exception(running.error());
    return running.value();
}

class BackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        time = testenv::VirtualTime::install(kStartMs);
        account = dbtest::installAccount();
        run(HiveUtil::init());
    }

    std::shared_ptr<FakeArchiveExporter> installArchive()
    {
        auto fake = std::make_shared<FakeArchiveExporter>();
        BookArchiveExporter::install(fake);
        return fake;
    }

    std::shared_ptr<testenv::VirtualTime> time;
    std::shared_ptr<SimpleAccountSessionSource> account;
};

} // namespace backuptest
