/*
 * Keeps guest databases as sealed files in one folder and moves each through its states by file
 * name. capture() renames a closed database to its sealed name, pending() finds the sealed names
 * again later, prepareCopy() derives a verified working copy beside one, and markCompleted()
 * renames the sealed file so that pending() no longer matches it. No other record exists: the
 * folder's contents are the whole state, so each change appears under its final name through a
 * rename or a link. Hashing and copying run on a worker, while the renames and folder scans run on
 * the caller's thread.
 */
#include "core/singletons.h"
#include "data/local/guest_migration/guest_migration_store.h"

#include "core/worker_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// 1 << 20 is 1,048,576 bytes, the most that hashing or copying holds in memory at a time, whatever
// the size of the database.
constexpr qint64 kGuestStoreChunk = 1 << 20;

// Matches sealed names only. "42_ab-1.source.db" yields "42" and "ab-1", while the same name with
// ".prepared", ".prepared.tmp" or ".completed" after it fails at the end anchor and is therefore
// not pending.
const QRegularExpression &guestStorePendingPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)_([a-zA-Z0-9-]+)\\.source\\.db$"));
    return pattern;
}

// A companion file that still carries work: a non-empty "-wal", or a "-journal" whose
// header is not zeroed (SQLite zeroes it once the journal is spent).
bool guestStoreCompanionIsLive(const QString &path, bool isJournal)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0) return false;
    if (!isJournal) return true;
    QFile journal(path);
    // A journal that cannot be opened counts as live, so doubt stops the capture instead of
    // letting it go on.
    if (!journal.open(QIODevice::ReadOnly)) return true;
    const QByteArray header = journal.read(28);
    // Fewer than 28 bytes cannot show a zeroed header, so a short file counts as live too.
    if (header.size() != 28) return true;
    for (const char c : header)
        if (c != 0) return true;
    return false;
}

// Flushes a written file's bytes to the disk; a failure is an error, not a warning:
// the rename that follows must not publish bytes that may not be there.
void guestStoreSyncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw GuestMigrationStateError(QStringLiteral("游客恢复副本写入失败: ") + QString::fromLocal8Bit(std::strerror(errno)));
    const int rc = ::fsync(fd);
    // errno is saved before close(), which may overwrite it, so the message reports the fsync
    // failure.
    const int error = errno;
    ::close(fd);
    if (rc != 0) throw GuestMigrationStateError(QStringLiteral("游客恢复副本写入失败: ") + QString::fromLocal8Bit(std::strerror(error)));
}

std::function<void(const QString &)> &guestStoreCopyHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}
// Drops a hook left by one test when the singletons are reset, so it does not run in the next.
const bool kGuestStoreCopyHookReset = core::registerSingletonReset([] { guestStoreCopyHook() = nullptr; });

} // namespace

void GuestMigrationSource::setCopyHookForTesting(std::function<void(const QString &)> hook)
{
    guestStoreCopyHook() = std::move(hook);
}

GuestMigrationSource::GuestMigrationSource(qint64 userId, QString migrationId, QString file)
    : userId(userId), migrationId(std::move(migrationId)), file(std::move(file))
{
}

// An empty id fails because at least one character is needed. Slashes and dots fail as well, which
// keeps an id from leading out of the store folder or imitating one of the suffixes.
bool GuestMigrationSource::isValidMigrationId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9-]+$"));
    return pattern.match(id).hasMatch();
}

QString GuestMigrationSource::fileDigest(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw GuestMigrationStateError(QStringLiteral("无法读取游客数据文件: ") + in.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kGuestStoreChunk);
        // An empty chunk with an error set is a failed read, not the end of the file; without this
        // test a digest of partial content could be returned.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw GuestMigrationStateError(QStringLiteral("无法读取游客数据文件: ") + in.errorString());
        hash.addData(chunk);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<QString> GuestMigrationSource::fingerprint() const
{
    const QString path = file;
    QString digest;
    // The worker gets its own copy of the path but writes the digest into this coroutine's frame,
    // so the task has to be awaited before the frame ends.
    std::function<void()> work = [path, &digest] { digest = fileDigest(path); };
    QCoro::Task<void> hashing = core::runInWorker(std::move(work));
    co_await hashing;
    co_return digest;
}

QCoro::Task<void> GuestMigrationSource::prepareCopy() const
{
    const QString sealed = file;
    const QString prepared = preparedPath();
    // Existence is proof enough, since the name appears only after the digest check below. The
    // content is not hashed again, because a working copy may be changed after it is made.
    if (QFileInfo::exists(prepared)) co_return;
    const QString tmp = prepared + QStringLiteral(".tmp");
    // The hook is copied here, on the calling thread, so the worker does not read the shared
    // static.
    const std::function<void(const QString &)> hook = guestStoreCopyHook();
    std::function<void()> work = [sealed, prepared, tmp, hook] {
        // The expected digest comes from the sealed file before copying, so a fault in either the
        // read or the write shows up as a mismatch.
        const QString expected = fileDigest(sealed);
        {
            QFile in(sealed);
            QFile out(tmp);
            // Truncate discards what an interrupted attempt left in the temporary file.
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw GuestMigrationStateError(QStringLiteral("游客恢复副本写入失败: ") + out.errorString());
            while (!in.atEnd()) {
                const QByteArray chunk = in.read(kGuestStoreChunk);
                if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                    throw GuestMigrationStateError(QStringLiteral("游客恢复副本写入失败: ") + in.errorString());
                // A short write, as on a full disk, counts as a failure.
                if (out.write(chunk) != chunk.size())
                    throw GuestMigrationStateError(QStringLiteral("游客恢复副本写入失败: ") + out.errorString());
            }
            if (!out.flush()) throw GuestMigrationStateError(QStringLiteral("游客恢复副本写入失败: ") + out.errorString());
        }
        // Runs after the block above has closed both files, and before the rename that publishes
        // the copy.
        guestStoreSyncFile(tmp);
        if (hook) hook(tmp);
        if (fileDigest(tmp) != expected) throw GuestMigrationStateError(QStringLiteral("游客恢复副本校验失败"));
        // Both names are in the same folder, so the rename is atomic: the prepared name is either
        // absent or refers to the complete copy.
        if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(prepared).constData()) != 0)
            throw GuestMigrationStateError(QStringLiteral("游客恢复副本写入失败: ")
                                           + QString::fromLocal8Bit(std::strerror(errno)));
    };
    QCoro::Task<void> copying = core::runInWorker(std::move(work));
    co_await copying;
}

QCoro::Task<void> GuestMigrationSource::markCompleted() const
{
    const QString completed = completedPath();
    if (QFileInfo::exists(completed)) throw GuestMigrationStateError(QStringLiteral("游客恢复副本名称冲突"));
    // rename(2) would replace a file that appeared meanwhile; link + unlink refuses to.
    const QByteArray from = QFile::encodeName(file);
    const QByteArray to = QFile::encodeName(completed);
    // link() fails with EEXIST in one step when the name is taken. On success both names refer to
    // the same data until unlink() removes the sealed one, so the data has a name throughout.
    if (::link(from.constData(), to.constData()) != 0) {
        if (errno == EEXIST) throw GuestMigrationStateError(QStringLiteral("游客恢复副本名称冲突"));
        // Other link errors, such as a filesystem without hard links, fall back to a rename.
        if (::rename(from.constData(), to.constData()) != 0)
            throw GuestMigrationStateError(QStringLiteral("游客恢复副本归档失败: ")
                                           + QString::fromLocal8Bit(std::strerror(errno)));
        co_return;
    }
    if (::unlink(from.constData()) != 0)
        throw GuestMigrationStateError(QStringLiteral("游客恢复副本归档失败: ") + QString::fromLocal8Bit(std::strerror(errno)));
    co_return;
}

// Every check comes before the rename, so a refused capture leaves the guest database where it
// was. The caller must have closed it first.
GuestMigrationSource GuestMigrationStore::capture(const QString &file, const QString &migrationId, qint64 userId) const
{
    // Checked before any path is built from them.
    if (userId <= 0 || !GuestMigrationSource::isValidMigrationId(migrationId))
        throw GuestMigrationArgumentError(QStringLiteral("无效迁移身份"));
    if (!QDir().mkpath(m_directory))
        throw GuestMigrationStateError(QStringLiteral("无法创建游客迁移目录: ") + m_directory);
    const QString target =
        QDir(m_directory).filePath(QStringLiteral("%1_%2.source.db").arg(userId).arg(migrationId));
    // The archived name counts as taken too, so an id that has already been merged cannot be used
    // again.
    if (QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral(".completed")))
        throw GuestMigrationStateError(QStringLiteral("游客迁移标识重复"));
    // Only the main file is moved. Changes still held in a companion file would be separated from
    // it and lost to the sealed copy.
    if (guestStoreCompanionIsLive(file + QStringLiteral("-wal"), false)
        || guestStoreCompanionIsLive(file + QStringLiteral("-journal"), true))
        throw GuestMigrationStateError(QStringLiteral("游客数据库尚未完成落盘"));
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()) != 0)
        throw GuestMigrationStateError(QStringLiteral("游客数据库封存失败: ") + QString::fromLocal8Bit(std::strerror(errno)));
    return GuestMigrationSource(userId, migrationId, target);
}

QList<GuestMigrationSource> GuestMigrationStore::pending(qint64 userId) const
{
    QList<GuestMigrationSource> sources;
    const QDir dir(m_directory);
    if (!dir.exists()) return sources;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isFile()) continue;
        const auto match = guestStorePendingPattern().match(entry.fileName());
        if (!match.hasMatch()) continue;
        bool ok = false;
        // A digit run too long for qint64 clears ok, and the file is skipped rather than credited
        // to a wrong user.
        const qint64 owner = match.captured(1).toLongLong(&ok);
        if (!ok || owner != userId) continue;
        sources.append(GuestMigrationSource(userId, match.captured(2), entry.absoluteFilePath()));
    }
    // Compares UTF-8 bytes, so the merge order does not depend on locale: "Z1" (0x5A) comes before
    // "a1" (0x61).
    std::sort(sources.begin(), sources.end(), [](const GuestMigrationSource &a, const GuestMigrationSource &b) {
        return a.migrationId.toUtf8() < b.migrationId.toUtf8();
    });
    return sources;
}

QStringList GuestMigrationStore::staleWorkingCopies(qint64 userId) const
{
    QStringList stale;
    const QDir dir(m_directory);
    if (!dir.exists()) return stale;
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)_([a-zA-Z0-9-]+)\\.source\\.db\\.completed$"));
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const auto match = pattern.match(entry.fileName());
        if (!match.hasMatch() || match.captured(1).toLongLong() != userId) continue;
        // Removes the 10 characters of ".completed", so "42_ab.source.db.completed" becomes
        // "42_ab.source.db".
        const QString sealed = entry.absoluteFilePath().chopped(int(qstrlen(".completed")));
        const QString prepared = sealed + QStringLiteral(".prepared");
        // While the sealed file exists its merge is still pending and may reuse the working copy,
        // so only copies without one are listed.
        if (!QFileInfo::exists(sealed) && QFileInfo::exists(prepared)) stale << prepared;
    }
    return stale;
}
