/*
 * Builds the diagnostics ZIP of the local databases inside a temporary work folder. create()
 * clears stale work folders, makes a new one, awaits the account's snapshot into its db subfolder
 * and runs _pack in a worker, which streams each file, records its size and SHA-256 and adds the
 * manifest last. saveTo() copies the finished ZIP elsewhere, and release() deletes the work
 * folder. WriterDB::snapshotDiagnosticFiles, at the end, closes the databases under nested gates
 * and has copyFiles copy them in a worker.
 */
#include "data/local/database_diagnostic_export.h"

#include "core/clock.h"
#include "core/worker_task.h"
#include "data/local/account_local_data.h"
#include "data/local/name_db.h"
#include "data/local/writer_db.h"
#include "utils/durable_file.h"
#include "utils/file_util.h"
#include "utils/package_util.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/json/json.h"
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Size of the one read buffer that _pack allocates and lends to every addToArchive call, so memory
// use does not grow with the files.
constexpr qint64 kPackReadBytes = qint64(1) << 20;
// Archives from here on get ZIP64 records (offsets and sizes past 4 GiB).
constexpr qint64 kPackZip64FromBytes = qint64(2) << 30;
// Fast deflate: database pages compress well already at this level, and a gigabyte of
// them packs several times faster than at the default.
constexpr int kPackCompressionLevel = Z_BEST_SPEED;

const QString &guestMigrationsFolderName()
{
    static const QString name = QStringLiteral("guest_migrations");
    return name;
}

// Describes the path itself, so a link is seen as a link. On false, errno still holds the reason,
// which copyDatabaseFile puts into its error.
bool snapshotLstat(const QString &path, struct stat &info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isRegularSnapshotFile(const QString &path)
{
    struct stat info {};
    return snapshotLstat(path, info) && S_ISREG(info.st_mode);
}

bool isRealSnapshotFolder(const QString &path)
{
    struct stat info {};
    return snapshotLstat(path, info) && S_ISDIR(info.st_mode);
}

// A copy with the source's bytes, permissions and modification time (the package keeps
// both).
void copyDatabaseFile(const QString &source, const QString &target)
{
    struct stat info {};
    if (!snapshotLstat(source, info)) throw FileSystemError(QStringLiteral("读取数据库文件失败"), source, std::strerror(errno));
    // QFile::copy refuses an existing target. The result needs no check: a missing target is the
    // usual case, and one that cannot be removed makes the copy below fail.
    QFile::remove(target);
    QFile in(source);
    if (!in.copy(target)) throw FileSystemError(QStringLiteral("复制数据库文件失败"), source, in.errorString());
    // utimensat takes the access time first, then the modification time. It runs after the copy,
    // since writing the target sets its times anew; a refusal costs the times, not the copy.
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0);
}

// The regular files directly in `source` whose names pass `accept`, copied into
// `target` (made at the first match).
void copyMatchingFiles(const QString &source, const QString &target, bool (*accept)(const QString &))
{
    const QStringList names =
        QDir(source).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Stays false when nothing matches, so a guest_migrations folder without a single guest copy
    // leaves no empty folder in the snapshot.
    bool made = false;
    for (const QString &name : names) {
        const QString path = QDir(source).filePath(name);
        if (!accept(name) || !isRegularSnapshotFile(path)) continue;
        if (!made) {
            ensureStorageDirectory(target);
            made = true;
        }
        copyDatabaseFile(path, QDir(target).filePath(name));
    }
}

struct PackedFile {
    QString absolutePath;
    QString entryName;
};

QList<PackedFile> filesToPack(const QString &dbFolder)
{
    QList<PackedFile> files;
    const QDir root(dbFolder);
    QDirIterator it(dbFolder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!isRegularSnapshotFile(path)) continue;
        // With dbFolder /tmp/w/db, the file /tmp/w/db/guest_migrations/7_a.source.db gets the
        // entry name db/guest_migrations/7_a.source.db. The db prefix is fixed and does not depend
        // on the folder's own name.
        files.append({path, QStringLiteral("db/") + root.relativeFilePath(path)});
    }
    std::sort(files.begin(), files.end(),
              [](const PackedFile &a, const PackedFile &b) { return a.entryName < b.entryName; });
    return files;
}

// Streams one file into the open archive; gives its size and SHA-256.
std::pair<qint64, QByteArray> addToArchive(QuaZip &zip, const QString &path, const QString &entryName,
                                           QByteArray &buffer)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("读取数据库文件失败"), path, in.errorString());
    QuaZipNewInfo info(entryName, path); // modification time and mode of the file
    QuaZipFile out(&zip);
    if (!out.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, kPackCompressionLevel))
        throw FileSystemError(QStringLiteral("写入数据库诊断包失败"), entryName);
    QCryptographicHash sha(QCryptographicHash::Sha256);
    qint64 bytes = 0;
    while (true) {
        // A file of 2.5 MiB takes reads of 1 MiB, 1 MiB and 0.5 MiB, then one that returns 0 and
        // ends the loop. A negative count is a read error, not the end.
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) throw FileSystemError(QStringLiteral("读取数据库文件失败"), path, in.errorString());
        if (n == 0) break;
        // Digest and size are taken from the very bytes that go into the archive, so the manifest
        // describes the entry and not a later reading of the file.
        sha.addData(QByteArrayView(buffer.constData(), n));
        if (out.write(buffer.constData(), n) != n)
            throw FileSystemError(QStringLiteral("写入数据库诊断包失败"), entryName);
        bytes += n;
    }
    // Closing flushes the last compressed data and finishes the entry, so a full disk may show up
    // only now, and getZipError has to be asked afterwards.
    out.close();
    if (out.getZipError() != ZIP_OK) throw FileSystemError(QStringLiteral("写入数据库诊断包失败"), entryName);
    return {bytes, sha.result().toHex()};
}

void writeManifestFile(const QString &path, const std::string &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileSystemError(QStringLiteral("写入诊断清单失败"), path, file.errorString());
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.flush())
        throw FileSystemError(QStringLiteral("写入诊断清单失败"), path, file.errorString());
}

QString packageVersionField(bool build)
{
    PackageUtil &package = PackageUtil::instance();
    if (package.isInitialized()) return build ? package.buildNumber() : package.version();
    const PackageInfo info = PackageUtil::platformPackageInfo();
    return build ? info.buildNumber : info.version;
}

} // namespace

bool DatabaseDiagnosticExport::isDatabaseFileName(const QString &name)
{
    // Accepts writer_database_12.db, name_database.db and either with -wal, -shm or -journal;
    // rejects writer_database_.db and name_database.db.bak. The side files matter, because
    // committed pages may still be only in the -wal.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:writer_database_[0-9]+|name_database)\\.db(?:-wal|-shm|-journal)?$"));
    return pattern.match(name).hasMatch();
}

bool DatabaseDiagnosticExport::isGuestCopyFileName(const QString &name)
{
    // Accepts 7_ab-1.source.db, the same with .completed, .prepared or .prepared.tmp, and any of
    // these with a side-file ending, such as 7_ab-1.source.db.prepared.tmp-wal. A name ending in
    // .completed.tmp is rejected.
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9]+_[a-zA-Z0-9-]+\\.source\\.db(?:\\.(?:completed|prepared(?:\\.tmp)?))?(?:-wal|-shm|-journal)?$"));
    return pattern.match(name).hasMatch();
}

void DatabaseDiagnosticExport::copyFiles(const QString &source, const QString &target)
{
    if (!isRealSnapshotFolder(source)) throw FileSystemError(QStringLiteral("本机数据库目录不可用"), source);
    ensureStorageDirectory(target);
    copyMatchingFiles(source, target, &DatabaseDiagnosticExport::isDatabaseFileName);
    const QString guestCopies = QDir(source).filePath(guestMigrationsFolderName());
    if (isRealSnapshotFolder(guestCopies)) {
        copyMatchingFiles(guestCopies, QDir(target).filePath(guestMigrationsFolderName()),
                          &DatabaseDiagnosticExport::isGuestCopyFileName);
    }
}

void DatabaseDiagnosticExport::_pack(const QString &dbFolder, const QString &zipPath,
                                     const DiagnosticManifest &manifest)
{
    const QList<PackedFile> files = filesToPack(dbFolder);
    if (files.isEmpty()) throw FileSystemError(QStringLiteral("没有可导出的本地数据库"), dbFolder);
    // The sum is needed before the first entry is written, to choose ZIP64 for the archive. Three
    // databases of 700 MiB make 2100 MiB, past the 2048 MiB limit, and turn it on.
    qint64 total = 0;
    for (const PackedFile &f : files) total += QFileInfo(f.absolutePath).size();

    QuaZip zip(zipPath);
    zip.setUtf8Enabled(true);
    zip.setZip64Enabled(total >= kPackZip64FromBytes);
    if (!zip.open(QuaZip::mdCreate)) throw FileSystemError(QStringLiteral("无法创建数据库诊断包"), zipPath);
    try {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        QByteArray buffer(kPackReadBytes, Qt::Uninitialized);
        for (const PackedFile &f : files) {
            const auto [bytes, sha] = addToArchive(zip, f.absolutePath, f.entryName, buffer);
            nlohmann::ordered_json entry;
            entry["path"] = f.entryName.toStdString();
            entry["bytes"] = bytes;
            entry["sha256"] = sha.toStdString();
            list.push_back(std::move(entry));
        }
        nlohmann::ordered_json json;
        json["scope"] = "allLocalAccountsAndGuest";
        json["activeUserId"] = manifest.activeUserId;
        json["version"] = manifest.version.toStdString();
        json["build"] = manifest.build.toStdString();
        json["platform"] = "linux";
        json["createdAt"] = manifest.createdAt.toStdString();
        json["files"] = std::move(list);
        // For /tmp/w/db this is /tmp/w/manifest.json. The manifest comes after the loop because it
        // needs every digest, and so it does not list itself.
        const QString manifestPath =
            QDir(QFileInfo(dbFolder).absolutePath()).filePath(QStringLiteral("manifest.json"));
        writeManifestFile(manifestPath, json.dump(2));
        addToArchive(zip, manifestPath, QStringLiteral("manifest.json"), buffer);
    } catch (...) {
        zip.close();
        throw;
    }
    // close() writes the archive's central directory, without which the ZIP cannot be read
    // normally, so an error here counts as a failed package.
    zip.close();
    if (zip.getZipError() != ZIP_OK) throw FileSystemError(QStringLiteral("写入数据库诊断包失败"), zipPath);
}

void DatabaseDiagnosticExport::_removeStaleWorkFolders(const QString &folder, qint64 nowMs)
{
    const QString prefix = QString::fromLatin1(kWorkFolderPrefix);
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const uid_t me = ::getuid();
    for (const QString &name : names) {
        if (!name.startsWith(prefix)) continue;
        const QString path = QDir(folder).filePath(name);
        struct stat info {};
        // lstat: a link named like a work folder is never followed, whatever it points at.
        if (!snapshotLstat(path, info) || !S_ISDIR(info.st_mode) || info.st_uid != me) continue;
        const qint64 modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
        // An age of exactly one day is kept, and so is a folder whose time lies in the future. The
        // limit spares a recent folder that another process may still be using.
        if (nowMs - modifiedMs <= kStaleWorkFolderMs) continue;
        // Links inside are removed, not followed; what cannot be removed stays.
        QDir(path).removeRecursively();
    }
}

QCoro::Task<std::shared_ptr<DatabaseDiagnosticExport>> DatabaseDiagnosticExport::create(qint64 generation,
                                                                                         qint64 activeUserId)
{
    const QString temporary = FileUtil::directoryPath(DirectoryType::temporary);
    _removeStaleWorkFolders(temporary, core::Clock::instance().nowMs());
    QTemporaryDir work(QDir(temporary).filePath(QString::fromLatin1(kWorkFolderPrefix) + QStringLiteral("XXXXXX")));
    if (!work.isValid()) throw FileSystemError(QStringLiteral("无法创建临时目录"), temporary, work.errorString());
    work.setAutoRemove(false); // from here on release() owns it
    std::shared_ptr<DatabaseDiagnosticExport> result(new DatabaseDiagnosticExport(work.path()));

    std::exception_ptr failure;
    try {
        const QString dbFolder = QDir(result->m_workDirectory).filePath(QStringLiteral("db"));
        const std::shared_ptr<AccountLocalData> account = AccountLocalData::current();
        QCoro::Task<QString> snapshot = account->snapshotForDiagnosis(dbFolder, generation, activeUserId);
        result->m_databaseDirectory = co_await snapshot;

        const QDateTime now = core::Clock::instance().now();
        result->m_zipFile = QDir(result->m_workDirectory)
                                .filePath(QString::fromLatin1(kPackagePrefix)
                                          + QString::number(now.toMSecsSinceEpoch()) + QStringLiteral(".zip"));
        DiagnosticManifest manifest;
        manifest.activeUserId = activeUserId;
        manifest.version = packageVersionField(false);
        manifest.build = packageVersionField(true);
        // Qt writes no offset for a plain local time. Converted to a fixed offset, the text ends
        // like 10:00:00.000+08:00 and stays clear on a computer in another time zone.
        manifest.createdAt = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
        const QString zipPath = result->m_zipFile;
        auto pack = [dbFolder, zipPath, manifest]() { _pack(dbFolder, zipPath, manifest); };
        QCoro::Task<void> packing = core::runInWorker(std::move(pack));
        co_await packing;
    } catch (...) {
        failure = std::current_exception();
    }
    // Once the folder exists, a failure of the snapshot or of packing ends here: the work folder
    // goes, with any half-written ZIP, and the caller gets the original exception.
    if (failure) {
        QDir(result->m_workDirectory).removeRecursively();
        std::rethrow_exception(failure);
    }
    co_return result;
}

QCoro::Task<void> DatabaseDiagnosticExport::saveTo(QString path) const
{
    // Keeps the object alive until the copy ends, even if the caller drops its pointer meanwhile.
    auto self = shared_from_this();
    const QString refusal = QStringLiteral("请选择数据库目录以外的 ZIP 文件");
    // Asked of the path as given, since the resolved target no longer shows that it was a link.
    const bool isLink = QFileInfo(path).isSymLink();
    const QString database = resolveStoragePathNow(m_databaseDirectory);
    const QString target = resolveStoragePathNow(path);
    // The added slash makes this a folder test: with the database in /home/u/vrek_db, the target
    // /home/u/vrek_db/a.zip is refused here, but /home/u/vrek_db2/a.zip is not.
    const bool inDatabase = target == database || target.startsWith(database + QLatin1Char('/'));
    const bool zipName = QFileInfo(target).fileName().toLower().endsWith(QStringLiteral(".zip"));
    if (isLink || inDatabase || !zipName) throw FileSystemError(refusal, path);

    const QString source = m_zipFile;
    auto copy = [source, path]() { DurableFile::copy(source, path); };
    QCoro::Task<void> copying = core::runInWorker(std::move(copy));
    co_await copying;
}

void DatabaseDiagnosticExport::release()
{
    // A folder already gone is no error, so a second release() does nothing.
    if (!QFileInfo(m_workDirectory).isSymLink() && !QFileInfo::exists(m_workDirectory)) return;
    if (!QDir(m_workDirectory).removeRecursively())
        throw FileSystemError(QStringLiteral("删除临时目录失败"), m_workDirectory);
}

// ---- the snapshot, on WriterDB --------------------------------------------------

QCoro::Task<QString> WriterDB::snapshotDiagnosticFiles(QString targetFolder)
{
    auto self = shared_from_this();
    const QString source = databaseFolder();
    // Copying a gigabyte takes seconds: it runs in a worker while the three gates stay
    // held, so no database work can start meanwhile and the UI keeps running.
    auto copy = [source, targetFolder]() -> QCoro::Task<void> {
        auto work = [source, targetFolder]() { DatabaseDiagnosticExport::copyFiles(source, targetFolder); };
        QCoro::Task<void> copying = core::runInWorker(std::move(work));
        co_await copying;
    };
    // Runs with the guest and account gates held. Both handles are closed before the copy starts,
    // so that these connections cannot change the files during it; withClosedDatabase does the
    // same for the names.
    auto accountSection = [self, &copy]() -> QCoro::Task<void> {
        QCoro::Task<void> guestClosed = self->_closeOfflineHandle();
        co_await guestClosed;
        QCoro::Task<void> accountClosed = self->_closeOnlineHandle();
        co_await accountClosed;
        QCoro::Task<void> names = NameDB::instance().withClosedDatabase(copy);
        co_await names;
    };
    // The lock order of every section that holds several gates: guest, account, names.
    auto guestSection = [self, &accountSection]() -> QCoro::Task<void> {
        QCoro::Task<void> inner = self->m_onlineGate.exclusive(accountSection);
        co_await inner;
    };
    // The guest gate is taken first, then the account gate, and the copy runs innermost. The
    // lambdas capture one another by reference, which holds because this coroutine awaits the
    // whole section before its locals end.
    QCoro::Task<void> section = m_offlineGate.exclusive(guestSection);
    co_await section;
    co_return source;
}
