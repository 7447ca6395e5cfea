/*
 * Turns a known model file into a patched copy beside it and returns the path to load. prepare()
 * reuses a copy whose size and digest match; otherwise it verifies the source, unpacks the patch
 * table and has writePatched() stream the source into a .part file with the listed ranges
 * replaced. That file gets its final name only after its own size and digest have matched. A model
 * the plan does not describe is returned as it is, while a failure during patching removes the
 * .part file and is rethrown.
 */
#include "vrek_onnxruntime/kokoro_cpu_model.h"

#include "vrek_onnxruntime/sha256.h"
#include "vrek_onnxruntime/speech_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <sys/statvfs.h>
#include <unistd.h>
#include <fcntl.h>
#include <zlib.h>

namespace vrek {

qint64 availableDiskBytes(const QString &path)
{
    struct statvfs info {};
    if (statvfs(QFile::encodeName(path).constData(), &info) != 0)
        throw SpeechError::fileSystem(QStringLiteral("无法读取磁盘可用空间"));
    // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize. Both are
    // widened first so that the product is computed in 64 bits.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

namespace {

QByteArray inflateZlib(const QByteArray &input)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return {};
    QByteArray out;
    char buffer[65536];
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    int rc = Z_OK;
    // Input that ends early makes inflate report Z_BUF_ERROR, which leaves the loop and yields an
    // empty result.
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        // Caps the unpacked size at 64 MiB. It is tested after each block of at most 64 KiB, so
        // the buffer can pass the cap by no more than that before it is dropped.
        if (out.size() > 64 * 1024 * 1024) {
            rc = Z_DATA_ERROR;
            break;
        }
    }
    inflateEnd(&stream);
    return rc == Z_STREAM_END ? out : QByteArray();
}

SpeechError badPatchData()
{
    return SpeechError::format(QStringLiteral("模型优化数据异常"));
}

void removeIfThere(const QString &path)
{
    if (QFileInfo::exists(path)) QFile::remove(path);
}

} // namespace

// Unpacks Base64, then zlib, then a JSON array of [offset, length, Base64 data]. The row [100, 4,
// "AAA="] replaces the four bytes from offset 100 with two. A failed inflate gives empty bytes,
// which the JSON parser refuses.
std::vector<KokoroCpuPatch> KokoroCpuModel::decodeTable(const QByteArray &table)
{
    const auto decoded = QByteArray::fromBase64Encoding(table, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw badPatchData();
    const QByteArray json = inflateZlib(*decoded);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) throw badPatchData();
    std::vector<KokoroCpuPatch> out;
    for (const QJsonValue &row : doc.array()) {
        const QJsonArray triple = row.toArray();
        if (triple.size() != 3 || !triple[0].isDouble() || !triple[1].isDouble() || !triple[2].isString())
            throw badPatchData();
        const double offset = triple[0].toDouble();
        const double length = triple[1].toDouble();
        // JSON numbers arrive as doubles, so fractions are refused here: 12.5 becomes 12 and no
        // longer compares equal. Order and range are left to writePatched(), which knows the
        // file's length.
        if (offset != double(qint64(offset)) || length != double(qint64(length))) throw badPatchData();
        const auto data = QByteArray::fromBase64Encoding(triple[2].toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        if (!data) throw badPatchData();
        // The struct takes data, length, offset, which is not the order of the row.
        out.push_back({*data, qint64(length), qint64(offset)});
    }
    return out;
}

QByteArray KokoroCpuModel::encodeTable(const std::vector<KokoroCpuPatch> &patches)
{
    QJsonArray rows;
    for (const KokoroCpuPatch &p : patches)
        rows.append(QJsonArray{double(p.offset), double(p.length), QString::fromLatin1(p.data.toBase64())});
    const QByteArray json = QJsonDocument(rows).toJson(QJsonDocument::Compact);
    // size goes in as the capacity for the worst case and comes back as the bytes used, hence the
    // resize below.
    uLongf size = compressBound(uLong(json.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(json.constData()),
              uLong(json.size()), 9);
    packed.resize(qsizetype(size));
    return packed.toBase64();
}

QByteArray KokoroCpuModel::sha256Hex(const QString &path)
{
    return Sha256::fileHex(path, kBlockBytes);
}

bool KokoroCpuModel::matches(const QString &path, qint64 size, const QByteArray &digest)
{
    const QFileInfo info(path);
    // The size is compared first because it spares hashing a file that cannot match.
    if (!info.exists() || !info.isFile() || info.size() != size) return false;
    const QByteArray actual = sha256Hex(path);
    return !actual.isEmpty() && actual == digest;
}

QString KokoroCpuModel::patchedPath(const QString &modelPath) const
{
    // The digest is part of the name, so a plan with a different result never picks up an earlier
    // plan's copy.
    return QFileInfo(modelPath).absolutePath() + QStringLiteral("/.kokoro-cpu-") + QString::fromLatin1(m_plan.patchedDigest) +
           QStringLiteral(".onnx");
}

QString KokoroCpuModel::prepare(const QString &modelPath) const
{
    if (m_plan.isEmpty()) return modelPath;
    if (QFileInfo(modelPath).size() != m_plan.sourceSize) return modelPath;
    const QString patched = patchedPath(modelPath);
    // The copy is hashed in full on each call, but when it matches, the source need not be read.
    if (matches(patched, m_plan.patchedSize, m_plan.patchedDigest)) return patched;
    // Same size but other content: the offsets would not fit, so the model is used unpatched.
    if (!matches(modelPath, m_plan.sourceSize, m_plan.sourceDigest)) return modelPath;
    if (m_freeSpace(QFileInfo(modelPath).absolutePath()) < m_plan.patchedSize + kHeadroomBytes)
        throw SpeechError::state(QStringLiteral("本机空间不足，请清理约 130 MB 空间后继续朗读"));
    const QString part = patched + QStringLiteral(".part");
    try {
        const std::vector<KokoroCpuPatch> records = decodeTable(m_plan.table);
        writePatched(modelPath, part, records);
        // QFile::rename does not overwrite. A file already under this name has failed the match
        // above and has to go first.
        removeIfThere(patched);
        if (!QFile::rename(part, patched))
            throw SpeechError::fileSystem(QStringLiteral("无法保存优化后的模型：") + patched);
    } catch (...) {
        removeIfThere(part);
        throw;
    }
    removeIfThere(part);
    return patched;
}

void KokoroCpuModel::writePatched(const QString &sourcePath, const QString &targetPath,
                                  const std::vector<KokoroCpuPatch> &patches) const
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        throw SpeechError::fileSystem(sourcePath + QStringLiteral("：") + source.errorString());
    const qint64 sourceLength = source.size();
    qint64 previousEnd = 0;
    for (const KokoroCpuPatch &p : patches) {
        // The whole table is checked before the target is opened: records must be sorted, must not
        // overlap and must end inside the source. With 100 bytes, offset 90 and length 20 fail
        // because 90 > 80. Comparing against the difference avoids overflow in offset + length.
        if (p.offset < previousEnd || p.length < 0 || p.offset > sourceLength - p.length) throw badPatchData();
        previousEnd = p.offset + p.length;
    }

    QFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw SpeechError::fileSystem(targetPath + QStringLiteral("：") + target.errorString());
    QByteArray block(qsizetype(kBlockBytes), Qt::Uninitialized);
    const auto writeAll = [&](const char *data, qint64 n) {
        if (target.write(data, n) != n) throw SpeechError::fileSystem(targetPath + QStringLiteral("：") + target.errorString());
    };
    const auto copy = [&](qint64 n) {
        while (n > 0) {
            const qint64 got = source.read(block.data(), std::min(n, kBlockBytes));
            if (got < 0) throw SpeechError::fileSystem(sourcePath + QStringLiteral("：") + source.errorString());
            // Short reads just continue the loop; no bytes at all means the source ended before
            // the requested amount.
            if (got == 0) throw SpeechError::format(QStringLiteral("模型文件不完整"));
            writeAll(block.constData(), got);
            n -= got;
        }
    };
    qint64 position = 0;
    // Copies the gap before the record, writes its data, then skips the replaced bytes. For offset
    // 100, length 4 and two bytes of data, bytes 0 to 99 are copied and reading resumes at 104, so
    // the result is two bytes shorter.
    for (const KokoroCpuPatch &p : patches) {
        copy(p.offset - position);
        writeAll(p.data.constData(), p.data.size());
        if (!source.seek(p.offset + p.length))
            throw SpeechError::fileSystem(sourcePath + QStringLiteral("：") + source.errorString());
        position = p.offset + p.length;
    }
    copy(sourceLength - position);
    source.close();
    // Moves Qt's own buffer to the system first, since fsync only covers what the system already
    // has.
    if (!target.flush()) throw SpeechError::fileSystem(targetPath + QStringLiteral("：") + target.errorString());
    // On disk before the caller renames it over the old copy: a crash must not leave a
    // copy that has the right name but not its bytes.
    if (::fsync(target.handle()) != 0) throw SpeechError::fileSystem(targetPath + QStringLiteral("：无法写入磁盘"));
    target.close();
    // Reads the finished file back, so a wrong table or a bad write is caught while the file still
    // has its .part name.
    if (!matches(targetPath, m_plan.patchedSize, m_plan.patchedDigest))
        throw SpeechError::format(QStringLiteral("模型优化校验失败，请重新尝试"));
}

} // namespace vrek
