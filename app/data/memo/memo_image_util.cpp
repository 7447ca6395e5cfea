/*
 * Turns a picked or pasted picture into a file in the note's folder plus a record describing it,
 * and decides which stored paths may be touched later. Saving keeps a fixed order: read within the
 * cap, repair, re-encode a JPEG, validate, write, then describe the very bytes that were written.
 * Copying takes its source file through ownLocalPath, and folder deletion checks the note id and
 * each file name against the same id alphabet. The worker lambdas fill locals of the waiting
 * coroutine by reference, so those locals may be read only after the await. Neither saving nor
 * copying inserts a row; that is left to the caller.
 */
#include "data/memo/memo_image_util.h"

#include "core/worker_task.h"
#include "utils/argument_error.h"
#include "utils/file_util.h"
#include "utils/id_util.h"
#include "utils/image/image_compress_util.h"
#include "utils/image/image_validation_util.h"
#include "utils/image/jpeg_integrity_util.h"
#include "utils/log_util.h"
#include "utils/text_file_util.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QRegularExpression &memoSafeIdPattern()
{
    // Neither a dot nor a slash is in the set, so an id cannot climb out of its folder or add a
    // level to the path. An empty id does not match.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z_-]{1,64}$"));
    return pattern;
}

// The file's bytes, read in a worker; refused when larger than the limit (also when it
// grew past it while being read).
QCoro::Task<QByteArray> memoReadPickedImage(QString filePath)
{
    const QFileInfo info(filePath);
    if (filePath.isEmpty() || !info.isFile()) throw ImagePreparationError(ImageCompressUtil::readFailedText());
    // Exactly 20971520 bytes still pass; one more is refused. The reader gets the same limit
    // because the file may change after this look at its size.
    if (info.size() > MemoImageUtil::kMaxPickedImageBytes) throw ImagePreparationError(MemoImageUtil::tooLargeText());
    TextFileUtil::WholeFile file;
    auto work = [filePath, &file]() { file = TextFileUtil::readWholeFile(filePath, MemoImageUtil::kMaxPickedImageBytes); };
    QCoro::Task<void> reading = core::runInWorker(std::move(work));
    co_await reading;
    if (file.status == TextFileUtil::WholeFileStatus::tooLarge) throw ImagePreparationError(MemoImageUtil::tooLargeText());
    if (file.status != TextFileUtil::WholeFileStatus::read) throw ImagePreparationError(ImageCompressUtil::readFailedText());
    co_return std::move(file.bytes);
}

QString memoExtensionOf(const std::optional<ImageFileMetadata> &metadata, const QString &fileName)
{
    // The format found in the bytes wins over the name: PNG data in a file called photo.jpg is
    // stored as png. The name decides only when no metadata could be read.
    if (!metadata) return MemoImageUtil::normalizedExtension(fileName);
    switch (metadata->format) {
    case ImageFileFormat::png: return QStringLiteral("png");
    case ImageFileFormat::gif: return QStringLiteral("gif");
    case ImageFileFormat::webp: return QStringLiteral("webp");
    case ImageFileFormat::jpeg:
    case ImageFileFormat::unknown: break;
    }
    // An unknown format is treated as JPEG too, which sends it through the re-encoding in
    // savePickedImage.
    return QStringLiteral("jpg");
}

} // namespace

bool MemoImageUtil::isSafeId(const QString &id)
{
    return memoSafeIdPattern().match(id).hasMatch();
}

QString MemoImageUtil::normalizedExtension(const QString &fileName)
{
    // Only the part after the last dot counts, in lower case: "a.b.PNG" gives png, while
    // "photo.jpeg" and a name without a dot both give jpg.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == QLatin1String("png") || extension == QLatin1String("gif") || extension == QLatin1String("webp"))
        return extension;
    return QStringLiteral("jpg");
}

QString MemoImageUtil::mimeTypeOf(const QString &extension)
{
    if (extension == QLatin1String("png")) return QStringLiteral("image/png");
    if (extension == QLatin1String("gif")) return QStringLiteral("image/gif");
    if (extension == QLatin1String("webp")) return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

QString MemoImageUtil::localPathFor(const QString &noteId, const QString &assetId, const QString &extension)
{
    return QStringLiteral("memo/") + noteId + QLatin1Char('/') + assetId + QLatin1Char('.') + extension;
}

std::optional<QString> MemoImageUtil::ownLocalPath(const MemoAssetEntity &asset)
{
    // An empty path is the ordinary case of an asset without a local file, so it is not logged.
    if (asset.localPath.isEmpty()) return std::nullopt;
    if (isSafeId(asset.noteId) && isSafeId(asset.id)) {
        // The expected path is rebuilt and compared whole instead of taking the stored one apart.
        // For note n1 and asset a1, "memo/n1/a1.png" matches, but "memo/n1/../a1.png" and
        // "memo/n1/a1.jpeg" do not.
        for (const char *extension : {"png", "jpg", "gif", "webp"}) {
            if (asset.localPath == localPathFor(asset.noteId, asset.id, QLatin1String(extension))) return asset.localPath;
        }
    }
    // The id may come from outside and be of any length, so the log takes at most 64 characters of
    // it.
    LogUtil::w(QStringLiteral("备忘录图片的本地路径不是本机存放位置，已忽略: assetId=") + asset.id.left(64));
    return std::nullopt;
}

QCoro::Task<> MemoImageUtil::deleteNoteFiles(QString noteId)
{
    // The id becomes part of a folder path below, so an unusable one ends the call before any path
    // is built.
    if (!isSafeId(noteId)) co_return;
    QString folder;
    try {
        folder = FileUtil::absolutePathFromSandBox(QStringLiteral("memo/") + noteId);
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("删除备忘录图片文件失败: noteId=") + noteId + QStringLiteral(", error=")
                   + QString::fromUtf8(e.what()));
        co_return;
    }
    QStringList failed;
    auto work = [folder, &failed]() {
        const QDir dir(folder);
        if (!dir.exists()) return;
        // "a1.png" is deleted, while "a1.jpeg" and "notes.txt" stay.
        static const QRegularExpression name(QStringLiteral("^[0-9A-Za-z_-]{1,64}\\.(png|jpg|gif|webp)$"));
        // Hidden and System widen the listing beyond ordinary files; on Unix, System also brings
        // in broken links, which would otherwise stay behind and keep the folder from being
        // removed.
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            // Only what this machine stored there; a link is removed, never followed.
            if (!name.match(entry.fileName()).hasMatch()) continue;
            if (!QFile::remove(entry.filePath())) failed << entry.fileName();
        }
        // QDir::rmdir removes only an empty folder, so a file that was skipped or could not be
        // deleted keeps it in place.
        dir.rmdir(folder);
    };
    QCoro::Task<void> removing = core::runInWorker(std::move(work));
    co_await removing;
    if (!failed.isEmpty())
        LogUtil::w(QStringLiteral("删除备忘录图片文件失败: noteId=") + noteId + QStringLiteral(", files=")
                   + failed.join(QLatin1Char(',')));
}

QCoro::Task<MemoAssetEntity> MemoImageUtil::copyAssetToNote(MemoAssetEntity source, QString noteId, QString assetId)
{
    if (!isSafeId(noteId)) throw ArgumentError(QStringLiteral("noteId"), QStringLiteral("备忘录标识无效"), noteId.left(64));
    if (!isSafeId(assetId)) throw ArgumentError(QStringLiteral("assetId"), QStringLiteral("图片标识无效"), assetId.left(64));
    // Starts from the whole source, so the description of the picture and the upload key carry
    // over; the fields set below give the copy its own identity and a fresh state. The path is
    // cleared at once so that the early return cannot hand out a record pointing at the source's
    // file.
    MemoAssetEntity copy = source;
    copy.id = assetId;
    copy.noteId = noteId;
    copy.localPath.clear();
    copy.usn = 0;
    copy.dirty = 0;
    copy.expunged = 0;
    copy.status = 0;
    copy.deletedAt = 0;
    std::optional<QString> file;
    // Must be asked of the source: the copy already has new ids and an empty path.
    if (const std::optional<QString> relative = ownLocalPath(source)) {
        QCoro::Task<std::optional<QString>> locating = FileUtil::getFileFromSandBox(*relative);
        file = co_await locating;
    }
    if (!file) co_return copy; // shown from its uploaded copy, when it has one
    QByteArray bytes;
    bool readable = false;
    auto work = [path = *file, &bytes, &readable]() {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) return;
        bytes = in.readAll();
        // readAll gives back whatever it got and does not report a failure, so the device's error
        // state tells a complete read from a partial one.
        readable = in.error() == QFileDevice::NoError;
    };
    QCoro::Task<void> reading = core::runInWorker(std::move(work));
    co_await reading;
    // A file that was found but cannot be read fails the copy, whereas a missing one falls back to
    // the uploaded key above.
    if (!readable) throw ImagePreparationError(ImageCompressUtil::readFailedText());
    const QString extension = QFileInfo(*file).suffix().toLower();
    QCoro::Task<QString> saving =
        FileUtil::saveFileToSandBox(bytes, assetId + QLatin1Char('.') + extension, QStringLiteral("memo/") + noteId);
    copy.localPath = co_await saving;
    // Its own file: uploaded again under its own key, never sharing the source's.
    copy.qiniuKey.clear();
    co_return copy;
}

QCoro::Task<MemoAssetEntity> MemoImageUtil::savePickedImage(QString filePath, QString noteId)
{
    if (!isSafeId(noteId)) throw ArgumentError(QStringLiteral("noteId"), QStringLiteral("备忘录标识无效"), noteId.left(64));

    QCoro::Task<QByteArray> reading = memoReadPickedImage(filePath);
    QByteArray bytes = co_await reading;

    try {
        QCoro::Task<QByteArray> repairing = JpegIntegrityUtil::repairBytes(bytes);
        bytes = co_await repairing;
    } catch (...) {
        // Whatever went wrong in the repair, the caller sees one kind of error: a damaged picture.
        throw ImageValidationException();
    }

    const QString extension = memoExtensionOf(ImageCompressUtil::readImageMetadata(bytes), filePath);
    // The other three formats skip this step and keep the bytes they have after the repair.
    if (extension == QLatin1String("jpg")) {
        // Always re-encoded, even when larger: the stored JPEG is upright (EXIF applied)
        // and decodes within the cap.
        QCoro::Task<std::optional<QByteArray>> compressing =
            ImageCompressUtil::tryCompressJpgInQueue(bytes, ImageCompressOptions{.quality = kJpegQuality});
        const std::optional<QByteArray> jpeg = co_await compressing;
        // Without a usable result the repaired bytes stay in use, and the validation below still
        // has to accept them.
        if (jpeg && !jpeg->isEmpty()) bytes = *jpeg;
    }

    // Runs after the re-encoding, so what is checked and measured is what gets stored, not the
    // file as picked.
    QCoro::Task<ImageValidationResult> validating = ImageValidationUtil::validateBytes(bytes);
    const ImageValidationResult validated = co_await validating;

    MemoAssetEntity asset;
    asset.id = IDUtil::getId();
    asset.noteId = noteId;
    asset.mimeType = mimeTypeOf(extension);
    // Folder and name are put together as in localPathFor, because ownLocalPath later accepts the
    // file only under that exact path. If the write throws, no record is returned.
    QCoro::Task<QString> saving = FileUtil::saveFileToSandBox(bytes, asset.id + QLatin1Char('.') + extension,
                                                              QStringLiteral("memo/") + noteId);
    asset.localPath = co_await saving;
    // Size and hash describe the stored bytes; after re-encoding they can differ from those of the
    // picked file.
    asset.sizeBytes = bytes.size();
    asset.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    asset.width = validated.width;
    asset.height = validated.height;
    co_return asset;
}
