/*
 * Reads and writes the records under a user's speech folder: the installation id, the unfinished
 * task list and the manifests of installed packages. Reading is forgiving: a bad id is replaced, a
 * bad task entry or package folder is skipped, and a damaged task list is flagged as unreadable
 * instead of thrown. Package folders are named by their sha256, which loadInstalled compares with
 * the manifest inside. safeError turns failures into text for the user.
 */
#include "data/speech/speech_download_store.h"

#include "data/http/http_client.h"
#include "utils/durable_file.h"
#include "utils/file_util.h"
#include "utils/format_error.h"
#include "utils/state_error.h"
#include "utils/text_file_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace {

// The store's own small records (the installation id, the task list, a package's
// manifest): anything larger was not written here and is read as damaged.
constexpr qint64 kMaxRecordFileBytes = qint64(4) << 20;

} // namespace

QString SpeechDownloadStore::speechRoot()
{
    return FileUtil::directoryPath(DirectoryType::applicationSupport) + QStringLiteral("/speech-v1");
}

QString SpeechDownloadStore::userRoot(qint64 userId)
{
    return speechRoot() + QStringLiteral("/user-") + QString::number(userId);
}

QString SpeechDownloadStore::installation(const QString &root)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{16,64}$"));
    const QString path = root + QStringLiteral("/installation");
    const TextFileUtil::WholeFile file = TextFileUtil::readWholeFile(path, kMaxRecordFileBytes);
    const QString text = QString::fromUtf8(file.bytes).trimmed();
    // A missing or damaged file yields text that fails the pattern, and a new id replaces it. A
    // UUID without braces has 36 characters, hex digits and hyphens, so it passes this check on
    // the next start.
    if (valid.match(text).hasMatch()) return text;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(root);
    DurableFile::writeUtf8(path, made);
    return made;
}

bool SpeechDownloadStore::isPackageId(const QString &sha256)
{
    static const QRegularExpression hex(QStringLiteral("^[a-f0-9]{64}$"));
    return hex.match(sha256).hasMatch();
}

QString SpeechDownloadStore::directory(const QString &root, const QString &sha256)
{
    // Checked before the path is built, so a value such as "../x" throws and never becomes part of
    // a path.
    if (!isPackageId(sha256)) throw FormatError(QStringLiteral("模型标识无效"));
    return root + u'/' + sha256;
}

SpeechDownloadStore::Tasks SpeechDownloadStore::loadTasks(const QString &root)
{
    Tasks out;
    QString path = root + QStringLiteral("/tasks.json");
    // The backup is read only when the main file is missing; a main file that exists but is
    // damaged is reported as unreadable.
    if (!QFileInfo::exists(path) && QFileInfo::exists(path + QStringLiteral(".bak"))) path += QStringLiteral(".bak");
    // No list at all is the normal first start: empty records, with unreadable left false.
    if (!QFileInfo::exists(path)) return out;
    const TextFileUtil::WholeFile file = TextFileUtil::readWholeFile(path, kMaxRecordFileBytes);
    if (file.status != TextFileUtil::WholeFileStatus::read) {
        out.unreadable = true;
        return out;
    }
    core::Json json;
    try {
        json = core::Json::parse(file.bytes.toStdString());
    } catch (const std::exception &) {
        out.unreadable = true;
        return out;
    }
    if (!json.is_object()) {
        out.unreadable = true;
        return out;
    }
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        bool ok = false;
        const qint64 id = key.toLongLong(&ok);
        // toLongLong alone would accept "+5" or "-5", so the key must be digits only; ok is false
        // for numbers beyond qint64. A bad entry is skipped and the others are kept.
        if (!decimal.match(key).hasMatch() || !ok || !it->is_object()) continue;
        out.records[id] = *it;
    }
    return out;
}

void SpeechDownloadStore::saveTasks(const QString &root, const std::map<qint64, core::Json> &records)
{
    core::Json json = core::Json::object();
    for (const auto &[id, record] : records) json[std::to_string(id)] = record;
    // One durable replace: the new list is on disk before it takes the name, so a crash
    // leaves either the old list or the new one.
    DurableFile::writeUtf8(root + QStringLiteral("/tasks.json"), QString::fromStdString(json.dump()));
    // Removed only after the new list is written, because until then the backup may be the only
    // list. Left in place, loadTasks would bring back its old tasks if tasks.json ever went
    // missing.
    const QString bak = root + QStringLiteral("/tasks.json.bak");
    if (QFileInfo::exists(bak)) QFile::remove(bak);
}

QMap<QString, SpeechPackageEntity> SpeechDownloadStore::loadInstalled(const QString &root)
{
    QMap<QString, SpeechPackageEntity> out;
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // Other folders under the root are ignored, and so are links, even with a valid package
        // name.
        if (!isPackageId(name) || entry.isSymLink()) continue;
        const TextFileUtil::WholeFile file =
            TextFileUtil::readWholeFile(entry.filePath() + QStringLiteral("/installed.json"), kMaxRecordFileBytes);
        if (file.status != TextFileUtil::WholeFileStatus::read) continue;
        try {
            const core::Json json = core::Json::parse(file.bytes.toStdString());
            if (!json.is_object()) continue;
            const SpeechPackageEntity package = SpeechPackageEntity::fromJson(json);
            // The manifest must name the folder it lies in, so a folder copied or renamed to
            // another id does not count as installed.
            if (package.sha256 != name) continue;
            // Only the presence of the model and voice files is tested here, not their content.
            if (!QFileInfo::exists(entry.filePath() + QStringLiteral("/model.int8.onnx")) ||
                !QFileInfo::exists(entry.filePath() + QStringLiteral("/voices.bin")))
                continue;
            out.insert(name, package);
        } catch (const std::exception &) {
            // One broken manifest hides its own package only; the loop goes on with the rest.
            continue;
        }
    }
    return out;
}

// Maps an exception to display text by rethrowing it and catching by type, the specific types
// ahead of std::exception. Network and file errors get fixed sentences, while FormatError and
// StateError pass their own message on, so those messages must be fit to show. A null pointer or a
// type not derived from std::exception ends at the general text.
QString SpeechDownloadStore::safeError(std::exception_ptr error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const HttpClientException &e) {
        // Cancelling a transfer surfaces as an HTTP client error, so it is told apart here and
        // worded as a pause instead of a connection failure.
        if (e.type() == HttpClientErrorType::cancel) return QStringLiteral("下载已暂停，可在同一任务内继续");
        return QStringLiteral("下载连接失败，请检查网络后继续当前任务");
    } catch (const FileSystemError &) {
        return QStringLiteral("文件读写失败，请检查可用空间和目录权限");
    } catch (const FormatError &e) {
        return e.message();
    } catch (const StateError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("操作失败");
}
