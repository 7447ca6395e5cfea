#include "utils/durable_file.h"

#include "utils/file_util.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringView>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Large enough to write quickly, small enough that a 30-million-character book needs no
// second full copy in memory.
constexpr qsizetype kDurableChunkUnits = qsizetype(1) << 20;
constexpr qint64 kDurableCopyBytes = qint64(1) << 20;

QString durableOsError(int error)
{
    return error ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

void writeAll(QSaveFile &file, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.write(data + done, size - done);
        if (n <= 0) throw FileSystemError(QStringLiteral("文件写入失败"), file.fileName(), file.errorString());
        done += n;
    }
}

void openForReplacement(QSaveFile &file)
{
    // Never write through to the target: a crash must not leave a partial file there.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemError(QStringLiteral("文件写入失败"), file.fileName(), file.errorString());
}

// The data reaches the disk before the rename makes it visible under its name, and the
// rename itself is flushed with the folder.
void commitDurably(QSaveFile &file)
{
    if (!file.flush()) throw FileSystemError(QStringLiteral("文件写入失败"), file.fileName(), file.errorString());
    if (::fsync(file.handle()) != 0) {
        const int error = errno;
        file.cancelWriting();
        throw FileSystemError(QStringLiteral("文件写入失败"), file.fileName(), durableOsError(error));
    }
    if (!file.commit()) throw FileSystemError(QStringLiteral("文件写入失败"), file.fileName(), file.errorString());
    const QByteArray folder = QFile::encodeName(QFileInfo(file.fileName()).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        // The file is complete under its name already; a folder that cannot be flushed
        // (some file systems refuse) changes nothing about that.
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace

void DurableFile::writeUtf8(const QString &path, const QString &text)
{
    QSaveFile file(path);
    openForReplacement(file);
    const QStringView view(text);
    qsizetype pos = 0;
    while (pos < view.size()) {
        qsizetype n = qMin(kDurableChunkUnits, view.size() - pos);
        // A surrogate pair stays in one piece, or both halves would turn into "?".
        if (pos + n < view.size() && n > 1 && view.at(pos + n - 1).isHighSurrogate()) --n;
        const QByteArray bytes = view.mid(pos, n).toUtf8();
        writeAll(file, bytes.constData(), bytes.size());
        pos += n;
    }
    commitDurably(file);
}

void DurableFile::copy(const QString &source, const QString &path)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("文件读取失败"), source, in.errorString());
    QSaveFile file(path);
    openForReplacement(file);
    QByteArray buffer(kDurableCopyBytes, Qt::Uninitialized);
    while (true) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) throw FileSystemError(QStringLiteral("文件读取失败"), source, in.errorString());
        if (n == 0) break;
        writeAll(file, buffer.constData(), n);
    }
    commitDurably(file);
}
