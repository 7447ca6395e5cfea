#pragma once

// Where the application's files live.
//
// Files are referred to by paths relative to one of two directories, with "/" between
// the parts ("vrek_images/cover.png"); records store these relative paths, never
// absolute ones. A relative path may not climb out of its directory: such paths come
// from records (some synced from other devices), so they are refused rather than
// followed.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

enum class DirectoryType {
    applicationSupport, // the application's private support directory (the default everywhere)
    temporary,          // the application's temporary directory (per user, owner-only)
};

// A file-system failure: a fixed message, the path it concerns and, when the system
// gave one, its reason.
class FileSystemError : public std::runtime_error {
public:
    FileSystemError(QString message, QString path, QString osError = {});
    const QString &message() const { return m_message; }
    const QString &path() const { return m_path; }
    const QString &osError() const { return m_osError; }

private:
    QString m_message;
    QString m_path;
    QString m_osError;
};

class FileUtil {
public:
    // Folder names under the application support directory.
    static constexpr const char *kHiveFolder = "hive";
    // The default backup folder's name inside the documents folder.
    static const QString &defaultBakFolderName();

    // The directory itself, created when missing. The temporary directory is made
    // owner-only (0700).
    static QString directoryPath(DirectoryType dirType = DirectoryType::applicationSupport);

    // The chosen directory joined with `relativePath`, or the directory itself for an
    // empty path. Throws FileSystemError for a path that leaves the directory.
    static QString absolutePathFromSandBox(const QString &relativePath,
                                           DirectoryType dirType = DirectoryType::applicationSupport);
    static QCoro::Task<QString> getAbsolutePathFromSandBox(QString relativePath,
                                                           DirectoryType dirType = DirectoryType::applicationSupport);

    // The file's absolute path when `relativePath` is not empty and names an existing
    // file; otherwise nothing (an empty path does not touch the disk).
    static QCoro::Task<std::optional<QString>> getFileFromSandBox(
        QString relativePath, DirectoryType dirType = DirectoryType::applicationSupport);

    // Deletes the file when `relativePath` is not empty and the file exists; otherwise
    // does nothing. A file that exists but cannot be deleted fails.
    static QCoro::Task<> deleteFileFromSandBox(QString relativePath,
                                               DirectoryType dirType = DirectoryType::applicationSupport);

    // Writes `bytes` to `relativeDir`/`fileName` (folders created as needed, content
    // replaced through a temporary file, so a failed write leaves the old file) and
    // returns the relative path: "relativeDir/fileName", or "fileName" for an empty
    // folder. `fileName` must be a plain name.
    static QCoro::Task<QString> saveFileToSandBox(QByteArray bytes, QString fileName, QString relativeDir,
                                                  DirectoryType dirType = DirectoryType::applicationSupport);

    // The documents folder joined with "Sorvantine备份"; not created here.
    static QString defaultBakPath();
    static QCoro::Task<QString> getDefaultBakPath();
};

// Makes sure `directory` exists as a directory (links followed), creating missing
// parents. Throws FileSystemError "存储目录发生变化" when it cannot be made a
// directory, "存储目录不是普通目录" when something else is in the way.
void ensureStorageDirectory(const QString &directory);

// The canonical form of a path that may not exist yet: the existing ancestor with its
// links resolved, followed by the missing components. Throws FileSystemError
// "无法解析存储路径" when no ancestor exists.
QString resolveStoragePathNow(const QString &path);
QCoro::Task<QString> resolveStoragePath(QString path);
