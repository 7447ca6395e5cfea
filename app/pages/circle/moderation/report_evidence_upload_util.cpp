/*
 * Prepares a report's evidence picture and later uploads it. pickImage() asks for a file, reads it
 * in a worker, tries to compress it to JPEG, stores the result in the temporary sandbox folder and
 * returns its path; upload() takes such a path and returns the resource id and key that the report
 * body needs. The stored file's extension links the two steps, since upload() takes the picture's
 * type from it. The failures they handle become a toast and an empty result, so a caller has
 * nothing more to say; a cancelled pick is also empty, but silent.
 */
#include "pages/circle/moderation/report_evidence_upload_util.h"

#include "core/async.h"
#include "core/later_turn.h"
#include "data/http/qny_resource.h"
#include "data/local/writer_session.h"
#include "platform/file_dialog_service.h"
#include "utils/file_util.h"
#include "utils/id_util.h"
#include "utils/image/image_compress_util.h"
#include "utils/image/image_util.h"
#include "utils/log_sanitizer.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

void evidenceToast(const ReportEvidenceUploadUtil::ToastFn &toast, const QString &message)
{
    if (toast) toast(message);
    else core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("ReportEvidenceUploadUtil"));
}

// A failure of picking, shown as it is.
struct EvidencePickFailure {
    QString message;
};

// Goes by the content, not the file's name. Bytes whose metadata cannot be read get the JPEG
// extension.
QString evidenceExtensionOfBytes(const QByteArray &bytes)
{
    const std::optional<ImageFileMetadata> metadata = ImageCompressUtil::readImageMetadata(bytes);
    if (!metadata) return QString::fromLatin1(QnyResource::kJpegExtension);
    return QnyResource::extensionForImageFormat(imageFileFormatExtension(metadata->format));
}

// Has three outcomes: bytes present means success, tooLarge means the cap was exceeded, and
// neither means the file was unreadable or empty.
struct EvidenceFileRead {
    QByteArray bytes; // empty when the file cannot be read
    bool tooLarge = false;
};

// The picked file's bytes in a worker, never more than the cap (the file may grow while
// it is read).
QCoro::Task<EvidenceFileRead> readEvidenceFile(QString path)
{
    // The path is captured by value, so the worker thread has its own copy.
    auto work = [path]() {
        EvidenceFileRead read;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return read;
        const qint64 cap = ReportEvidenceUploadUtil::kMaxReadBytes;
        // Turns away an oversized file before any of it is read into memory.
        if (file.size() > cap) {
            read.tooLarge = true;
            return read;
        }
        // The extra byte tells a file that just fits from one that has grown. With a cap of 10, a
        // 10-byte file gives 10 bytes and passes, while a 12-byte file gives 11 and is refused.
        QByteArray bytes = file.read(cap + 1);
        // A read that broke off returns no bytes, so a partial picture is never passed on.
        if (file.error() != QFileDevice::NoError) return read;
        if (bytes.size() > cap) read.tooLarge = true;
        else read.bytes = std::move(bytes);
        return read;
    };
    QFuture<EvidenceFileRead> future = QtConcurrent::run(std::move(work));
    EvidenceFileRead read = co_await core::laterTurn(future);
    co_return read;
}

} // namespace

// The case of the suffix does not matter: "shot.PNG" gives "png". JPEG names, unknown suffixes
// such as "shot.bmp" and names without a suffix all get the JPEG extension.
QString ReportEvidenceUploadUtil::uploadExtension(const QString &file)
{
    QString ext = QFileInfo(file).suffix().toLower();
    if (ext == QLatin1String("jpeg")) ext = QStringLiteral("jpg");
    if (ext == QLatin1String("png") || ext == QLatin1String("webp") || ext == QLatin1String("gif")) return ext;
    return QString::fromLatin1(QnyResource::kJpegExtension);
}

QCoro::Task<std::optional<QString>> ReportEvidenceUploadUtil::pickImage(ToastFn toast)
{
    try {
        QList<FileTypeGroup> groups{FileTypeGroup{
            QStringLiteral("images"),
            {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp")}}};
        QCoro::Task<std::optional<QString>> asking = FileDialogService::instance().openFile(std::move(groups));
        const std::optional<QString> picked = co_await std::move(asking);
        // Cancelling is not a failure, so it ends without a toast.
        if (!picked || picked->isEmpty()) co_return std::nullopt;

        QCoro::Task<EvidenceFileRead> reading = readEvidenceFile(*picked);
        const EvidenceFileRead read = co_await std::move(reading);
        // Tested before the empty check, because an oversized file also comes back without bytes
        // and would otherwise be reported as unreadable.
        if (read.tooLarge) throw EvidencePickFailure{QStringLiteral("图片过大，请压缩后重新选择")};
        const QByteArray &bytes = read.bytes;
        if (bytes.isEmpty()) throw EvidencePickFailure{ImageCompressUtil::readFailedText()};

        ImageCompressOptions options;
        options.maxWidth = kMaxSide;
        options.maxHeight = kMaxSide;
        options.quality = kQuality;
        QCoro::Task<std::optional<QByteArray>> compressing = ImageCompressUtil::tryCompressJpgInQueue(bytes, options);
        const std::optional<QByteArray> compressed = co_await std::move(compressing);
        // Without a result the picture's own bytes stay, under their own extension.
        const QByteArray stored = compressed ? *compressed : bytes;
        // The extension has to match the bytes actually stored, because upload() derives both the
        // extension and the MIME type from this file's name.
        const QString ext = compressed ? QString::fromLatin1(QnyResource::kJpegExtension) : evidenceExtensionOfBytes(bytes);
        const QString name = QStringLiteral("report_evidence_") + IDUtil::getId() + QLatin1Char('.') + ext;

        QCoro::Task<QString> saving =
            FileUtil::saveFileToSandBox(stored, name, QString::fromLatin1(kFolder), DirectoryType::temporary);
        const QString relative = co_await std::move(saving);
        // Saving yields a path relative to the sandbox. It is resolved here to the file that the
        // form keeps and later hands to upload().
        QCoro::Task<std::optional<QString>> looking = FileUtil::getFileFromSandBox(relative, DirectoryType::temporary);
        const std::optional<QString> file = co_await std::move(looking);
        if (!file) throw EvidencePickFailure{QStringLiteral("图片处理失败，请重新选择")};
        co_return file;
    } catch (const EvidencePickFailure &failure) {
        // EvidencePickFailure does not derive from std::exception, so it needs this handler of its
        // own. Its text is meant for the user; the handlers below log the details and show a
        // general message instead.
        evidenceToast(toast, failure.message);
    } catch (const FileSystemError &e) {
        LogUtil::w(LogSanitizer::sanitizeText(QStringLiteral("证据图保存失败 error=%1").arg(e.message())));
        evidenceToast(toast, QStringLiteral("图片处理失败，请重新选择"));
    } catch (const std::exception &e) {
        LogUtil::w(LogSanitizer::sanitizeText(QStringLiteral("证据图选择失败 error=%1").arg(QString::fromUtf8(e.what()))));
        evidenceToast(toast, QStringLiteral("图片处理失败，请重新选择"));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ReportEvidenceUploadResult>> ReportEvidenceUploadUtil::upload(QString file,
                                                                                       QString resourceType,
                                                                                       ToastFn toast)
{
    const QString failedText = QnyResource::noKeyText(QnyUploadFlow::reportEvidence);
    const std::optional<QnyResourceType> type = QnyResource::typeFromName(resourceType);
    // An unknown type name, or a type belonging to another upload flow, is refused before any
    // request is made.
    if (!type || QnyResource::flowOf(*type) != QnyUploadFlow::reportEvidence) {
        evidenceToast(toast, failedText);
        co_return std::nullopt;
    }
    try {
        // The session is captured before the first wait, so the request names the one that was
        // current when the upload began.
        QnyUploadRequest request{.session = WriterSession::capture()};
        request.resourceType = *type;
        request.resourceId = IDUtil::getId();
        request.ext = uploadExtension(file);
        request.filePath = file;
        request.mimeType = QnyResource::mimeTypeForUploadExtension(request.ext);
        // Copied out because the request is moved away on the next line, and the result still
        // needs the id.
        const QString resourceId = request.resourceId;
        QCoro::Task<QnyUploadOutcome> uploading = QnyResource::upload(std::move(request));
        const QnyUploadOutcome outcome = co_await std::move(uploading);
        co_return ReportEvidenceUploadResult{resourceId, outcome.key};
    } catch (const QnyUploadException &e) {
        // A token reply of status 200 without a token names no failure of its own.
        const bool unnamed = e.message().isEmpty() || e.envelope().isSuccess();
        // A failure with its own message shows that message; an empty one, or one with a success
        // envelope, falls back to the general text.
        evidenceToast(toast, unnamed ? failedText : e.message());
    } catch (const std::exception &e) {
        LogUtil::w(LogSanitizer::sanitizeText(QStringLiteral("证据图上传失败 error=%1").arg(QString::fromUtf8(e.what()))));
        evidenceToast(toast, failedText);
    }
    // Reached only from the handlers above, so the user has already been told why.
    co_return std::nullopt;
}
