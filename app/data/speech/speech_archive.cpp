/*
 * Checks a downloaded archive, unpacks it into a staging folder and checks the result against the
 * manifest inside. The order runs from outside to inside: size and digest of the archive, then the
 * entry list, then the unpacked bytes, then the manifest and the model files, so nothing is
 * written before the archive and its list have passed. The first failed check throws and leaves
 * the staging folder as it is at that point. inBackground runs the same steps on a worker and
 * raises the error again on the awaiting side.
 */
#include "data/speech/speech_archive.h"

#include "core/worker_task.h"
#include "utils/file_util.h"
#include "utils/format_error.h"
#include "vrek_onnxruntime/sha256.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <sys/stat.h>

namespace {

// Files are hashed and unpacked in pieces of 1 MiB, so memory use does not grow with the size of a
// model file.
constexpr qint64 kBlock = 1024 * 1024;

[[noreturn]] void fail(const char16_t *message)
{
    throw FormatError(QString::fromUtf16(message));
}

// A folder or link can be marked by its name, by Unix mode bits or by the DOS flag, depending on
// the tool that made the archive, so one sign is enough to refuse the entry.
bool isLinkOrFolder(const QuaZipFileInfo64 &info)
{
    if (info.name.endsWith(u'/') || info.name.endsWith(u'\\')) return true;
    // Archives made on Unix keep the file's mode in the high half of the external attributes.
    const quint32 mode = info.externalAttr >> 16;
    // For example, attributes 0xA1FF0000 give mode 0xA1FF, and masking with S_IFMT leaves 0xA000,
    // which is S_IFLNK.
    const quint32 type = mode & S_IFMT;
    return type == S_IFLNK || type == S_IFDIR || (info.externalAttr & 0x10) != 0; // 0x10: the DOS folder flag
}

} // namespace

// The number of names here must agree with the entry count that extract demands.
const QStringList &SpeechArchive::entryNames()
{
    static const QStringList names = {"model.int8.onnx", "voices.bin", "tokens.txt",  "lexicon-zh.txt",
                                      "lexicon-us-en.txt", "manifest.json", "LICENSE", "NOTICE.txt"};
    return names;
}

// The files that need a digest in the manifest; the manifest and the two licence texts are covered
// only by the digest of the whole archive.
const QStringList &SpeechArchive::modelFiles()
{
    static const QStringList names = {"model.int8.onnx", "voices.bin", "tokens.txt", "lexicon-zh.txt",
                                      "lexicon-us-en.txt"};
    return names;
}

QString SpeechArchive::fileSha256(const QString &path)
{
    return QString::fromLatin1(vrek::Sha256::fileHex(path, kBlock));
}

void SpeechArchive::extract(const QString &archive, const QString &staging, const QString &sha256, qint64 sizeBytes,
                            qint64 unpackedBytes)
{
    // The digest is compared case-sensitively with lower-case hex, so `sha256` must be lower case
    // as well.
    const QFileInfo archiveInfo(archive);
    // The digest is computed only when the size is right.
    if (!archiveInfo.isFile() || archiveInfo.size() != sizeBytes || fileSha256(archive) != sha256)
        fail(u"下载文件校验失败，请续传重试");

    // Files left by an interrupted run are removed first, so the folder ends up with files of this
    // archive only.
    QDir stagingDir(staging);
    if (stagingDir.exists() && !stagingDir.removeRecursively())
        throw FileSystemError(QStringLiteral("无法清理解压目录"), staging);
    if (!QDir().mkpath(staging)) throw FileSystemError(QStringLiteral("无法创建解压目录"), staging);

    QuaZip zip(archive);
    // The list stays empty when the archive cannot be opened, so the count check below reports
    // that case too.
    QList<QuaZipFileInfo64> entries;
    if (zip.open(QuaZip::mdUnzip)) entries = zip.getFileInfoList64();
    // Together with the refusal of unknown and repeated names below, a count of eight proves that
    // each expected file is present exactly once.
    if (entries.size() != 8) fail(u"资源包文件列表不完整");

    QSet<QString> seen;
    qint64 total = 0;
    for (const QuaZipFileInfo64 &entry : entries) {
        if (isLinkOrFolder(entry) || !entryNames().contains(entry.name) || seen.contains(entry.name) ||
            entry.uncompressedSize < 1)
            fail(u"资源包含不支持的文件");
        seen.insert(entry.name);
        total += qint64(entry.uncompressedSize);
        if (total > unpackedBytes || total > kMaxUnpackedBytes) fail(u"资源解压大小超限");
    }
    // The loop has already refused a larger sum, so this catches one that is too small.
    if (total != unpackedBytes) fail(u"资源大小与目录不一致");

    QByteArray buffer(kBlock, Qt::Uninitialized);
    for (const QuaZipFileInfo64 &entry : entries) {
        if (!zip.setCurrentFile(entry.name, QuaZip::csSensitive)) fail(u"资源包文件列表不完整");
        QuaZipFile input(&zip);
        if (!input.open(QIODevice::ReadOnly)) fail(u"资源解压长度错误");
        const QString target = staging + u'/' + entry.name; // one of the eight fixed names
        QFile output(target);
        if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw FileSystemError(QStringLiteral("无法写入语音资源文件"), target, output.errorString());
        const qint64 declared = qint64(entry.uncompressedSize);
        qint64 written = 0;
        // The loop asks for one byte more than declared to notice an overlong stream. With 10
        // declared bytes it first wants 11; after 10 are read it wants 1 more. Reading 0 ends a
        // correct entry, while reading 1 makes `written` 11 and the length check below fails.
        for (;;) {
            // Never more than the entry declared: a stream that goes on past its size
            // cannot fill the disk.
            const qint64 want = std::min<qint64>(kBlock, declared + 1 - written);
            if (want <= 0) break;
            const qint64 n = input.read(buffer.data(), want);
            if (n < 0) fail(u"资源解压长度错误");
            if (n == 0) break;
            if (output.write(buffer.constData(), n) != n)
                throw FileSystemError(QStringLiteral("无法写入语音资源文件"), target, output.errorString());
            written += n;
        }
        input.close();
        // Pushes out buffered bytes, so a late write error is seen here and the size read from the
        // disk below is complete.
        if (!output.flush()) throw FileSystemError(QStringLiteral("无法写入语音资源文件"), target, output.errorString());
        output.close();
        if (written != declared || QFileInfo(target).size() != declared) fail(u"资源解压长度错误");
    }
    zip.close();

    // A manifest that cannot be opened or parsed leaves an empty object, which then fails the
    // engine check.
    QFile manifestFile(staging + QStringLiteral("/manifest.json"));
    QJsonObject manifest;
    if (manifestFile.open(QIODevice::ReadOnly)) manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    // JSON numbers are read as doubles, so 1 and 1.0 both match while the string "1" does not.
    const auto isInteger = [](const QJsonValue &v, qint64 expected) { return v.isDouble() && v.toDouble() == double(expected); };
    if (manifest.value("engine").toString() != QStringLiteral("kokoro-v1") || !isInteger(manifest.value("formatVersion"), 1) ||
        !isInteger(manifest.value("sampleRate"), 24000) || !isInteger(manifest.value("speakerCount"), 103))
        fail(u"此资源格式需要更新客户端");
    const QJsonValue filesValue = manifest.value("files");
    if (!filesValue.isObject()) fail(u"资源清单不完整");
    const QJsonObject files = filesValue.toObject();
    // All names are looked up before any file is hashed, so a missing name is reported as an
    // incomplete manifest and not as a digest failure.
    for (const QString &name : modelFiles())
        if (!files.contains(name)) fail(u"资源清单不完整");
    for (const QString &name : modelFiles()) {
        const QJsonValue expected = files.value(name);
        if (!expected.isString() || fileSha256(staging + u'/' + name) != expected.toString()) fail(u"模型文件校验失败");
    }
    if (QFileInfo(staging + QStringLiteral("/voices.bin")).size() != kVoicesBytes) fail(u"音色文件不完整");
}

QCoro::Task<> SpeechArchive::inBackground(QString archive, QString staging, QString sha256, qint64 sizeBytes,
                                          qint64 unpackedBytes)
{
    // The worker shares nothing with this thread: it gets the five values and hands back
    // the error's kind and message.
    struct Outcome {
        enum Kind { None, Format, FileSystem, Other } kind = None;
        QString message, path, osError;
    };
    // Shared by the job and this coroutine, so the job can still write its result if the coroutine
    // is gone by then.
    auto outcome = std::make_shared<Outcome>();
    auto work = core::runInWorker([=]() {
        try {
            extract(archive, staging, sha256, sizeBytes, unpackedBytes);
        } catch (const FormatError &e) {
            *outcome = {Outcome::Format, e.message(), {}, {}};
        } catch (const FileSystemError &e) {
            *outcome = {Outcome::FileSystem, e.message(), e.path(), e.osError()};
        } catch (const std::exception &e) {
            *outcome = {Outcome::Other, QString::fromUtf8(e.what()), {}, {}};
        }
    });
    co_await std::move(work);
    // The kind has to survive the thread change because SpeechDownload discards the downloaded
    // file only on a FormatError. Other exceptions keep their text but come back as runtime_error.
    switch (outcome->kind) {
    case Outcome::None: co_return;
    case Outcome::Format: throw FormatError(outcome->message);
    case Outcome::FileSystem: throw FileSystemError(outcome->message, outcome->path, outcome->osError);
    case Outcome::Other: throw std::runtime_error(outcome->message.toStdString());
    }
}
