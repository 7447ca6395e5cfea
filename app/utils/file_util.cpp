#include "utils/file_util.h"

#include "utils/log_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kOutsideText = QStringLiteral("路径超出应用目录");

QString osErrorText(int error)
{
    return error ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

// Creates `path` and its missing parents; returns 0 or the errno of the first failure.
int makePath(const QString &path, mode_t mode)
{
    const QString clean = QDir::cleanPath(path);
    QString built;
    const QStringList parts = clean.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i == 0) {
            built = parts[0].isEmpty() ? QStringLiteral("/") : parts[0];
            if (parts[0].isEmpty()) continue;
        } else {
            if (parts[i].isEmpty()) continue;
            if (!built.endsWith(QLatin1Char('/'))) built += QLatin1Char('/');
            built += parts[i];
        }
        const QByteArray native = QFile::encodeName(built);
        if (::mkdir(native.constData(), mode) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

// `relativePath` cleaned, or a FileSystemError when it would leave its directory.
QString checkedRelative(const QString &relativePath)
{
    if (relativePath.startsWith(QLatin1Char('/')) || relativePath.contains(QChar(0)))
        throw FileSystemError(kOutsideText, relativePath);
    const QString clean = QDir::cleanPath(relativePath);
    if (clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        throw FileSystemError(kOutsideText, relativePath);
    return clean == QLatin1String(".") ? QString() : clean;
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

FileSystemError::FileSystemError(QString message, QString path, QString osError)
    : std::runtime_error((message + QStringLiteral(": ") + path
                          + (osError.isEmpty() ? QString() : QStringLiteral(" (") + osError + QLatin1Char(')')))
                             .toStdString()),
      m_message(std::move(message)), m_path(std::move(path)), m_osError(std::move(osError))
{
}

const QString &FileUtil::defaultBakFolderName()
{
    static const QString name = QStringLiteral("Sorvantine备份");
    return name;
}

QString FileUtil::directoryPath(DirectoryType dirType)
{
    if (dirType == DirectoryType::applicationSupport) {
        // The author's manuscripts live here: only the user may enter (0700), also when
        // an older release made the folder readable by others.
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (dir.isEmpty()) throw FileSystemError(QStringLiteral("无法确定应用目录"), dir);
        const QByteArray native = QFile::encodeName(dir);
        struct stat info {};
        if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            if (const int error = makePath(QFileInfo(dir).absolutePath(), 0755))
                throw FileSystemError(QStringLiteral("无法创建应用目录"), dir, osErrorText(error));
            if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
                throw FileSystemError(QStringLiteral("无法创建应用目录"), dir, osErrorText(errno));
            if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
                throw FileSystemError(QStringLiteral("无法创建应用目录"), dir, osErrorText(ENOTDIR));
        }
        if ((info.st_mode & 0077) != 0 && info.st_uid == ::getuid()) ::chmod(native.constData(), info.st_mode & 0700);
        return dir;
    }
    // Never the shared /tmp: what goes here (avatars being uploaded, shared pictures)
    // is the user's own, so it lives in a folder only the user can enter.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty()) throw FileSystemError(QStringLiteral("无法确定临时目录"), cache);
    const QString dir = cache + QStringLiteral("/tmp");
    const QByteArray native = QFile::encodeName(dir);
    struct stat info {};
    if (::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 0077) == 0) return dir;
    if (const int error = makePath(dir, 0700))
        throw FileSystemError(QStringLiteral("无法创建临时目录"), dir, osErrorText(error));
    if (::chmod(native.constData(), 0700) != 0)
        throw FileSystemError(QStringLiteral("无法创建临时目录"), dir, osErrorText(errno));
    return dir;
}

QString FileUtil::absolutePathFromSandBox(const QString &relativePath, DirectoryType dirType)
{
    const QString relative = checkedRelative(relativePath);
    const QString dir = directoryPath(dirType);
    return relative.isEmpty() ? dir : dir + QLatin1Char('/') + relative;
}

QCoro::Task<QString> FileUtil::getAbsolutePathFromSandBox(QString relativePath, DirectoryType dirType)
{
    co_return absolutePathFromSandBox(relativePath, dirType);
}

QCoro::Task<std::optional<QString>> FileUtil::getFileFromSandBox(QString relativePath, DirectoryType dirType)
{
    if (relativePath.isEmpty()) co_return std::nullopt;
    QString path;
    try {
        path = absolutePathFromSandBox(relativePath, dirType);
    } catch (const FileSystemError &error) {
        if (error.message() != kOutsideText) throw;
        LogUtil::w(QStringLiteral("拒绝读取应用目录以外的文件 path=") + relativePath);
        co_return std::nullopt;
    }
    if (!QFileInfo(path).isFile()) co_return std::nullopt;
    co_return path;
}

QCoro::Task<> FileUtil::deleteFileFromSandBox(QString relativePath, DirectoryType dirType)
{
    if (relativePath.isEmpty()) co_return;
    QString path;
    try {
        path = absolutePathFromSandBox(relativePath, dirType);
    } catch (const FileSystemError &error) {
        if (error.message() != kOutsideText) throw;
        LogUtil::w(QStringLiteral("拒绝删除应用目录以外的文件 path=") + relativePath);
        co_return;
    }
    if (!QFileInfo(path).isFile()) co_return;
    QFile file(path);
    if (!file.remove()) throw FileSystemError(QStringLiteral("文件删除失败"), path, file.errorString());
}

QCoro::Task<QString> FileUtil::saveFileToSandBox(QByteArray bytes, QString fileName, QString relativeDir,
                                                 DirectoryType dirType)
{
    if (!isPlainFileName(fileName)) throw FileSystemError(QStringLiteral("文件名无效"), fileName);
    const QString folder = absolutePathFromSandBox(relativeDir, dirType);
    if (const int error = makePath(folder, 0755))
        throw FileSystemError(QStringLiteral("无法创建目录"), folder, osErrorText(error));
    const QString path = folder + QLatin1Char('/') + fileName;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileSystemError(QStringLiteral("文件写入失败"), path, file.errorString());
    co_return relativeDir.isEmpty() ? fileName : relativeDir + QLatin1Char('/') + fileName;
}

QString FileUtil::defaultBakPath()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    return documents + QLatin1Char('/') + defaultBakFolderName();
}

QCoro::Task<QString> FileUtil::getDefaultBakPath()
{
    co_return defaultBakPath();
}

void ensureStorageDirectory(const QString &directory)
{
    const QFileInfo info(directory); // isDir and exists follow links; isSymLink does not
    const bool nothingThere = !info.exists() && !info.isSymLink();
    if (!nothingThere && !info.isDir())
        throw FileSystemError(QStringLiteral("存储目录不是普通目录"), directory);
    const int error = makePath(directory, 0755);
    if (!QFileInfo(directory).isDir())
        throw FileSystemError(QStringLiteral("存储目录发生变化"), directory, osErrorText(error));
}

QString resolveStoragePathNow(const QString &path)
{
    const QString failure = QStringLiteral("无法解析存储路径");
    if (path.isEmpty()) throw FileSystemError(failure, path);
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    while (!QFileInfo::exists(current)) {
        const QFileInfo info(current);
        const QString parent = info.path();
        if (parent == current) throw FileSystemError(failure, path);
        missing.prepend(info.fileName());
        current = parent;
    }
    const QString canonical = QFileInfo(current).canonicalFilePath();
    if (canonical.isEmpty()) throw FileSystemError(failure, path);
    QString result = canonical;
    for (const QString &part : missing) result += QLatin1Char('/') + part;
    return QDir::cleanPath(result);
}

QCoro::Task<QString> resolveStoragePath(QString path)
{
    co_return resolveStoragePathNow(path);
}
