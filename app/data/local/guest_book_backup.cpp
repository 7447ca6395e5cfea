/*
 * Backs up the books of a sealed guest database into a folder of the backup directory, one file
 * per book plus an index of digests. run() lists the books and, for each, keeps an earlier copy
 * that still matches the index or writes a new one, as an archive or, when that cannot be encoded,
 * as plain text. New files go through _writeAtomically, whose digest enters the index that
 * _previousHashes reads on the next attempt. The sealed database is closed before any failure is
 * reported.
 */
#include "data/local/guest_book_backup.h"

#include "core/async.h"
#include "core/json/json.h"
#include "core/sqlite/sqlite_database.h"
#include "core/worker_task.h"
#include "data/account/account_hooks.h"
#include "data/book_io/book_archive_exporter.h"
#include "data/local/guest_migration/guest_migration_copy.h"
#include "data/local/guest_migration/guest_migration_store.h"
#include "data/local/bak_util.h"
#include "data/local/local_data_progress.h"
#include "data/local/mapper/tb_book.h"
#include "utils/book_io/book_file_name_util.h"
#include "utils/book_io/common_book_text_codec.h"
#include "utils/format_error.h"
#include "utils/file_util.h"
#include "utils/log_util.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString guestBackupOsError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// write() may take fewer bytes than it is given: of 10000 bytes the first call may store 4096, and
// the next then starts at offset 4096 and asks for 5904. An interrupted call has stored nothing
// and is repeated. Empty input writes nothing.
void guestBackupWriteAll(int fd, const QByteArray &bytes, const QString &path)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileSystemError(QStringLiteral("作品备份写入失败"), path, guestBackupOsError(errno));
        }
        written += n;
    }
}

// Failures are ignored: the folder is removed either after the copy is in place or while another
// error is already on its way to the caller.
void guestBackupRemoveFolder(const QString &folder)
{
    QDir(folder).removeRecursively();
}

// The digest of a regular file's bytes; empty when it is not one.
QString guestBackupDigestOf(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile()) return {};
    try {
        return GuestMigrationSource::fileDigest(path);
    } catch (const std::exception &) {
        return {};
    }
}

// Encoding, writing, syncing and checking a book's copy take long for a long book: they
// run on a worker while the merge's cover shows the progress, never on the UI thread.
QCoro::Task<QString> guestBackupWriteInWorker(QString file, QString text)
{
    return core::computeInWorker<QString>([file, text] { return GuestBookBackup::_writeAtomically(file, text); },
                                          "GuestBookBackup.write");
}

} // namespace

QString GuestBookBackup::textFileNameFor(const QString &bookName, const QString &bookId)
{
    // Built from fileNameFor, so both forms of a book share the name and the hash. The ending
    // chopped here must stay the same text as the one appended there.
    QString name = fileNameFor(bookName, bookId);
    name.chop(QStringLiteral("-专用格式.vrekbook").size());
    return name + QStringLiteral("-通用格式.txt");
}

QString GuestBookBackup::fileNameFor(const QString &bookName, const QString &bookId)
{
    // The first 36 code points (never half a surrogate pair).
    QString head;
    // Counts code points, while i counts UTF-16 units: 40 emoji of two units each are cut to 36
    // points, which is 72 units.
    int points = 0;
    for (qsizetype i = 0; i < bookName.size() && points < 36; ++i, ++points) {
        head += bookName.at(i);
        if (bookName.at(i).isHighSurrogate() && i + 1 < bookName.size()) head += bookName.at(++i);
    }
    const QString namePart = BookFileNameUtil::sanitize(head, QStringLiteral("未命名"));
    // The hash keeps books of the same name apart and has 64 digits, however long the id. Before
    // sanitizing, the file name needs at most 144 + 1 + 64 + 22 = 231 bytes in UTF-8, below the
    // usual Linux limit of 255.
    const QString idHash =
        QString::fromLatin1(QCryptographicHash::hash(bookId.toUtf8(), QCryptographicHash::Sha256).toHex());
    const QString idPart = BookFileNameUtil::sanitize(idHash, QStringLiteral("book"));
    return namePart + QStringLiteral("-") + idPart + QStringLiteral("-专用格式.vrekbook");
}

QString GuestBookBackup::_writeAtomically(const QString &file, const QString &text)
{
    const QString folder = QFileInfo(file).absolutePath();
    // The temporary folder lies beside the target, since rename() works only within one file
    // system. mkdtemp() overwrites the XXXXXX in place, so pattern holds the real name afterwards.
    QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/.writing-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        throw FileSystemError(QStringLiteral("作品备份写入失败"), folder, guestBackupOsError(errno));
    const QString temp = QFile::decodeName(pattern);
    const QString data = temp + QStringLiteral("/data");
    try {
        const QByteArray bytes = text.toUtf8();
        const int fd = ::open(QFile::encodeName(data).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw FileSystemError(QStringLiteral("作品备份写入失败"), data, guestBackupOsError(errno));
        // Closes the descriptor on a failed write or sync; the outer handler then removes the
        // temporary folder. An earlier file at the target is untouched until the rename.
        try {
            guestBackupWriteAll(fd, bytes, data);
            // Without the sync, a crash soon after the rename could leave the final name on a file
            // whose data never reached the disk.
            if (::fsync(fd) != 0) throw FileSystemError(QStringLiteral("作品备份写入失败"), data, guestBackupOsError(errno));
        } catch (...) {
            ::close(fd);
            throw;
        }
        // Outside the inner try, so that a failed close is not followed by a second one on the
        // same descriptor.
        if (::close(fd) != 0) throw FileSystemError(QStringLiteral("作品备份写入失败"), data, guestBackupOsError(errno));
        // Reads the file back and compares it with the digest of the bytes in memory, before it
        // may replace an earlier copy.
        const QString digest = GuestMigrationSource::fileDigest(data);
        const QString expected =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        if (digest != expected) throw FileSystemError(QStringLiteral("作品备份校验失败"), file);
        // rename(2) replaces an existing file in one step (QFile::rename refuses to).
        if (::rename(QFile::encodeName(data).constData(), QFile::encodeName(file).constData()) != 0)
            throw FileSystemError(QStringLiteral("作品备份写入失败"), file, guestBackupOsError(errno));
        guestBackupRemoveFolder(temp);
        return digest;
    } catch (...) {
        guestBackupRemoveFolder(temp);
        throw;
    }
}

QMap<QString, QString> GuestBookBackup::_previousHashes(const QString &file, const QString &sourceHash)
{
    // Maps file names to digests. It stays empty, and nothing is reused, when the index is
    // missing, a link, malformed or made from another source. An index that exists but cannot be
    // opened is an error.
    QMap<QString, QString> hashes;
    const QFileInfo info(file);
    if (info.isSymLink() || !info.isFile()) return hashes;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("无法读取备份索引"), file, in.errorString());
    const QByteArray bytes = in.readAll();
    core::Json json;
    try {
        json = core::Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const core::Json::parse_error &) {
        return hashes; // malformed: every book is written again
    }
    if (!json.is_object()) return hashes;
    const auto hash = json.find("sourceHash");
    const auto files = json.find("files");
    // The recorded digests hold only for the sealed file they were made from; with another
    // sourceHash the books may have other text.
    if (hash == json.end() || !hash->is_string() || QString::fromStdString(hash->get<std::string>()) != sourceHash)
        return hashes;
    if (files == json.end() || !files->is_object()) return hashes;
    for (auto it = files->begin(); it != files->end(); ++it)
        if (it.value().is_string())
            hashes.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    return hashes;
}

QCoro::Task<void> GuestBookBackup::run(GuestMigrationSource source, QString sourceHash, WriterSession session)
{
    LocalDataProgress::setCurrent(LocalDataProgress::make(QStringLiteral("正在备份游客作品"), QStringLiteral("读取已封存的游客作品")));
    std::shared_ptr<core::SqliteDatabase> sealed;
    // C++ allows no co_await in a handler, and closing the sealed database needs one. The
    // exception is therefore kept here and dealt with after the close.
    std::exception_ptr failure;
    int bookCount = 0;
    try {
        // Opening creates a missing file: a sealed copy that is gone must not turn into
        // an empty one.
        if (!QFileInfo(source.file).isFile())
            throw GuestMigrationStateError(QStringLiteral("封存的游客数据库不存在"));
        QCoro::Task<std::shared_ptr<core::SqliteDatabase>> opening = core::SqliteDatabase::open(source.file);
        sealed = co_await opening;
        // Read through a transaction of the sealed connection (reads only; nothing is
        // written to the file).
        auto listBooks = [session](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<QList<BookEntityPtr>> {
            const TBBook mapper(WriterTransaction{txn, session});
            BookListFilter filter;
            filter.isDeleted = false;
            filter.isExpunged = false;
            return mapper.findBookList(filter);
        };
        QCoro::Task<QList<BookEntityPtr>> listing = sealed->transaction(std::move(listBooks));
        const QList<BookEntityPtr> books = co_await listing;
        bookCount = int(books.size());
        if (!books.isEmpty()) {
            QCoro::Task<QString> locating = BakUtil::getBakDirectory();
            const QString bakDirectory = co_await locating;
            const QString base = QDir(bakDirectory).filePath(QString::fromUtf8(kFolderName));
            // One folder for each user and migration, such as 12_ab-1, so a retry finds the index
            // and the copies of its own earlier attempt.
            const QString folder = QDir(base).filePath(QStringLiteral("%1_%2").arg(source.userId).arg(source.migrationId));
            ensureStorageDirectory(base);
            ensureStorageDirectory(folder);
            const QMap<QString, QString> previous =
                _previousHashes(QDir(folder).filePath(QString::fromUtf8(kIndexName)), sourceHash);
            core::Json files = core::Json::object();
            for (int i = 0; i < books.size(); ++i) {
                // The text counts from one and the progress value from zero: the third of 8 books
                // shows 3 / 8 with 2 of 8 done.
                LocalDataProgress::setCurrent(LocalDataProgress::make(
                    QStringLiteral("正在备份游客作品"),
                    QStringLiteral("正在备份第 %1 / %2 本").arg(i + 1).arg(books.size()), i, books.size()));
                const BookEntity &listed = *books.at(i);
                const QString name = fileNameFor(listed.name.value(), listed.id.value());
                const QString textName = textFileNameFor(listed.name.value(), listed.id.value());
                // A retry keeps what an earlier attempt wrote, in whichever form.
                bool kept = false;
                // Both names are tried, because an earlier attempt may have fallen back to text. A
                // copy is kept only if the index records it and its digest still matches, so a
                // changed or missing file is written again.
                for (const QString &earlier : {name, textName}) {
                    const auto recorded = previous.constFind(earlier);
                    if (recorded == previous.constEnd()) continue;
                    const QString earlierPath = QDir(folder).filePath(earlier);
                    QCoro::Task<QString> checking = core::computeInWorker<QString>(
                        [earlierPath] { return guestBackupDigestOf(earlierPath); }, "GuestBookBackup.digest");
                    const QString digest = co_await std::move(checking);
                    if (digest != *recorded) continue;
                    files[earlier.toStdString()] = recorded->toStdString();
                    kept = true;
                    break;
                }
                if (kept) continue;
                const QString bookId = listed.id.value();
                auto readBook = [session, bookId](std::shared_ptr<core::SqliteTransaction> txn)
                    -> QCoro::Task<std::optional<BookEntity>> {
                    const TBBook mapper(WriterTransaction{txn, session});
                    BookFindOptions options;
                    options.containsContent = true;
                    options.isDeleted = false;
                    options.isExpunged = false;
                    return mapper.findBook(bookId, true, options);
                };
                QCoro::Task<std::optional<BookEntity>> reading = sealed->transaction(std::move(readBook));
                const std::optional<BookEntity> book = co_await reading;
                // A book that was listed but cannot be read fails the whole backup; skipping it
                // would leave the user without a copy and without notice.
                if (!book) throw GuestMigrationStateError(QStringLiteral("封存库中的作品无法读取"));
                const std::shared_ptr<BookArchiveExporter> exporter = BookArchiveExporter::installed();
                QString archive;
                // The handlers only note the message, since the fallback has to await. Just these
                // two exception types lead to the text form; any other ends the run.
                QString archiveFailure;
                try {
                    QCoro::Task<QString> encoding = exporter->encodeFromDatabase(*book, sealed);
                    archive = co_await encoding;
                } catch (const BookArchiveExportException &e) {
                    archiveFailure = e.message();
                } catch (const FormatError &e) {
                    archiveFailure = e.message();
                }
                if (archiveFailure.isEmpty()) {
                    QCoro::Task<QString> writing = guestBackupWriteInWorker(QDir(folder).filePath(name), std::move(archive));
                    const QString digest = co_await std::move(writing);
                    files[name.toStdString()] = digest.toStdString();
                    continue;
                }
                // Its text is kept all the same, in the form every reader takes.
                LogUtil::w(QStringLiteral("登录前作品备份改用通用格式 book=%1: %2").arg(bookId, archiveFailure));
                const BookEntity readBack = *book;
                QCoro::Task<QString> encodingText = core::computeInWorker<QString>(
                    [readBack] { return CommonBookTextCodec::encode(readBack, BookExportScope::all); },
                    "GuestBookBackup.encode");
                QString text = co_await std::move(encodingText);
                QCoro::Task<QString> writing = guestBackupWriteInWorker(QDir(folder).filePath(textName), std::move(text));
                const QString digest = co_await std::move(writing);
                files[textName.toStdString()] = digest.toStdString();
            }
            core::Json index = core::Json::object();
            index["userId"] = source.userId;
            index["migrationId"] = source.migrationId.toStdString();
            index["sourceHash"] = sourceHash.toStdString();
            index["files"] = files;
            // Written after the last book, so the index lists finished copies only. If the run
            // stops earlier, the previous index, if any, stays as it was.
            QCoro::Task<QString> writingIndex =
                guestBackupWriteInWorker(QDir(folder).filePath(QString::fromUtf8(kIndexName)), QString::fromStdString(index.dump()));
            co_await std::move(writingIndex);
            LogUtil::i(QStringLiteral("登录前作品备份完成 migration=%1, books=%2").arg(source.migrationId).arg(books.size()));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (sealed) {
        try {
            QCoro::Task<void> closing = sealed->close();
            co_await closing;
        } catch (...) {
            // The first failure wins; a failed close counts only when nothing went wrong before.
            if (!failure) failure = std::current_exception();
        }
    }
    Q_UNUSED(bookCount);
    // The cause goes to the log alone; the caller gets one fixed text, whatever went wrong.
    if (failure) {
        LogUtil::e(QStringLiteral("登录前作品备份失败 migration=%1: %2").arg(source.migrationId, core::describeException(failure)));
        throw GuestBookBackupFailure(guestBookBackupFailureText().toStdString());
    }
}
