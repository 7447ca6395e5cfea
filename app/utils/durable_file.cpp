#include "utils/durable_file.h"

#include "utils/file_util.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

} // namespace

DurableFile::DurableFile(const QString &path) : m_file(std::make_unique<QSaveFile>(path))
{
    // Never write through to the target: a crash must not leave a partial file there.
    m_file->setDirectWriteFallback(false);
    if (!m_file->open(QIODevice::WriteOnly))
        throw FileSystemError(QStringLiteral("文件写入失败"), path, m_file->errorString());
}

DurableFile::~DurableFile() = default; // QSaveFile discards what was not committed

void DurableFile::write(const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = m_file->write(data + done, size - done);
        if (n <= 0) throw FileSystemError(QStringLiteral("文件写入失败"), m_file->fileName(), m_file->errorString());
        done += n;
    }
}

void DurableFile::writeUtf8(QStringView text)
{
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype n = qMin(kDurableChunkUnits, text.size() - pos);
        // A surrogate pair stays in one piece, or both halves would turn into "?".
        if (pos + n < text.size() && n > 1 && text.at(pos + n - 1).isHighSurrogate()) --n;
        const QByteArray bytes = text.mid(pos, n).toUtf8();
        write(bytes.constData(), bytes.size());
        pos += n;
    }
}

void DurableFile::commit()
{
    // The data reaches the disk before the rename makes it visible under its name, and
    // the rename itself is flushed with the folder.
    if (!m_file->flush())
        throw FileSystemError(QStringLiteral("文件写入失败"), m_file->fileName(), m_file->errorString());
    if (::fsync(m_file->handle()) != 0)
        throw FileSystemError(QStringLiteral("文件写入失败"), m_file->fileName(), durableOsError(errno));
    if (!m_file->commit())
        throw FileSystemError(QStringLiteral("文件写入失败"), m_file->fileName(), m_file->errorString());
    const QByteArray folder = QFile::encodeName(QFileInfo(m_file->fileName()).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        // The file is complete under its name already; a folder that cannot be flushed
        // (some file systems refuse) changes nothing about that.
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void DurableFile::writeUtf8(const QString &path, const QString &text)
{
    DurableFile file(path);
    file.writeUtf8(QStringView(text));
    file.commit();
}

void DurableFile::copy(const QString &source, const QString &path)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("文件读取失败"), source, in.errorString());
    DurableFile file(path);
    QByteArray buffer(kDurableCopyBytes, Qt::Uninitialized);
    while (true) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) throw FileSystemError(QStringLiteral("文件读取失败"), source, in.errorString());
        if (n == 0) break;
        file.write(buffer.constData(), n);
    }
    file.commit();
}
