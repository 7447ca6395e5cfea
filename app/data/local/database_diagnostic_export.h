#pragma once

// The database diagnostics package for support: a consistent copy of every local
// database file of this computer (the guest's, every account's, the random names', the
// sealed guest copies) and a manifest with their digests, in one ZIP file that the user
// saves somewhere.
//
// A package lives in a work folder of its own ("writer-diagnostic-…") in the per-user
// temporary folder from create() until release(); folders left behind by a crash are
// removed by a later create() once they are a day old. Packing runs in a worker
// thread and streams every file, so neither the size of the databases nor the work
// stalls the UI thread.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

// What the manifest says besides the files.
struct DiagnosticManifest {
    qint64 activeUserId = 0;
    QString version;
    QString build;
    QString createdAt; // local time, ISO 8601
};

class DatabaseDiagnosticExport : public std::enable_shared_from_this<DatabaseDiagnosticExport> {
public:
    static constexpr const char *kWorkFolderPrefix = "writer-diagnostic-";
    static constexpr const char *kPackagePrefix = "writer-diagnostic-all-accounts-";
    // Work folders older than this are left-overs of a crash.
    static constexpr qint64 kStaleWorkFolderMs = 86'400'000;

    // Takes the snapshot for the session of `generation` and `activeUserId` (0: the
    // guest; see AccountLocalData::snapshotForDiagnosis) and packs it. Any failure
    // removes the work folder and passes on.
    static QCoro::Task<std::shared_ptr<DatabaseDiagnosticExport>> create(qint64 generation, qint64 activeUserId);

    const QString &workDirectory() const { return m_workDirectory; }
    // The live "vrek_db" folder the snapshot came from.
    const QString &databaseDirectory() const { return m_databaseDirectory; }
    // The package inside the work folder.
    const QString &zipFile() const { return m_zipFile; }

    // Copies the package to `path` (replacing a file there, never leaving half a file).
    // Refuses with FileSystemError "请选择数据库目录以外的 ZIP 文件" a target in the
    // database folder or below it (links resolved), one not ending in ".zip", and a
    // target that is itself a link.
    QCoro::Task<void> saveTo(QString path) const;
    // Deletes the work folder with its contents. Throws FileSystemError when it stays.
    void release();

    // Copies the database files directly in `source`, and the guest copies directly in
    // `source`/guest_migrations, into `target` (regular files only; links and other
    // names are skipped). Blocking.
    static void copyFiles(const QString &source, const QString &target);
    // Packs every regular file below `dbFolder` as "db/<relative path>" and then
    // "manifest.json" (also written next to `dbFolder`) into a new ZIP at `zipPath`.
    // Blocking, streamed: memory stays small whatever the file sizes.
    static void _pack(const QString &dbFolder, const QString &zipPath, const DiagnosticManifest &manifest);
    // Deletes the real folders named "writer-diagnostic-…" directly in `folder` that
    // belong to this user and were last changed more than a day before `nowMs`. Links
    // are never followed, deletion failures ignored.
    static void _removeStaleWorkFolders(const QString &folder, qint64 nowMs);

    static bool isDatabaseFileName(const QString &name);
    static bool isGuestCopyFileName(const QString &name);

private:
    explicit DatabaseDiagnosticExport(QString workDirectory) : m_workDirectory(std::move(workDirectory)) {}

    QString m_workDirectory;
    QString m_databaseDirectory;
    QString m_zipFile;
};
