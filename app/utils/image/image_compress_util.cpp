/*
 * Turns picked pictures into temporary files ready for upload, and picture bytes or decoded images
 * into JPEG data. Header metadata drives the decisions: preparePickedImageForUpload reads it on a
 * worker thread, then either copies the picture in its own format or re-encodes it, with a
 * validated copy as the fallback when encoding fails. The functions ending in Now block the
 * calling thread; the coroutines queue them through QtConcurrent and await the result. Files are
 * written under a fresh name from IDUtil, so repeated preparations of one picture do not share a
 * target.
 */
#include "utils/image/image_compress_util.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/later_turn.h"
#include "utils/argument_error.h"
#include "utils/file_util.h"
#include "utils/id_util.h"
#include "utils/image/image_decode.h"
#include "utils/image/image_header_reader.h"
#include "utils/image/image_validation_util.h"
#include "utils/image/jpeg_integrity_util.h"
#include "utils/log_util.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// For log lines: a picture without readable metadata shows as 0x0.
QString preparedSizeText(const std::optional<ImageFileMetadata> &m)
{
    return QStringLiteral("%1x%2").arg(m ? m->width() : 0).arg(m ? m->height() : 0);
}

QString preparedFormatName(const std::optional<ImageFileMetadata> &m)
{
    return m ? imageFileFormatExtension(m->format) : QStringLiteral("unknown");
}

// JPEG has no transparency: transparent parts are laid on white, as the picture looks
// on a page, rather than on whatever colour hides under zero alpha.
QImage flattenForJpeg(const QImage &image)
{
    if (!image.hasAlphaChannel()) return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    // Without the same ratio the painter would scale the picture: one with ratio 2 would cover
    // only a quarter of a ratio 1 canvas.
    flat.setDevicePixelRatio(image.devicePixelRatio());
    flat.fill(Qt::white);
    QPainter p(&flat);
    p.drawImage(0, 0, image);
    p.end();
    return flat;
}

// Gives nothing when the writer fails or produces no bytes, so a returned array is never empty.
std::optional<QByteArray> encodeJpegBytes(const QImage &image, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, "jpeg");
    // Clamping turns 120 into 100 and -1 into 0; to Qt, -1 would otherwise mean its default
    // quality rather than the lowest.
    writer.setQuality(std::clamp(quality, 0, 100));
    if (!writer.write(flattenForJpeg(image))) return std::nullopt;
    if (out.isEmpty()) return std::nullopt;
    return out;
}

// Must be called inside a catch block, as there is no current exception to describe outside one.
QString describeCompressFailure()
{
    return core::describeException(std::current_exception());
}

// Two forms of the same location: path is absolute, relativePath is relative to the sandbox's
// temporary directory.
struct PreparedTarget {
    QString path;
    QString relativePath;
};

PreparedTarget preparedTarget(const QString &namePrefix, const QString &relativeDirectory, const QString &extension)
{
    const QString fileName = namePrefix + QLatin1Char('_') + IDUtil::getId() + QLatin1Char('.') + extension;
    // Rejects a prefix that would move the file to another folder: with "a/b" the name's last part
    // starts at "b" and no longer equals the whole. The backslash needs its own test because
    // QFileInfo treats it as a separator only on Windows. This runs before mkpath, so a bad prefix
    // creates no folder.
    if (namePrefix.isEmpty() || QFileInfo(fileName).fileName() != fileName || fileName.contains(QLatin1Char('\\')))
        throw ArgumentError(QStringLiteral("namePrefix"), QStringLiteral("文件名前缀无效"), namePrefix);
    const QString directory = FileUtil::absolutePathFromSandBox(relativeDirectory, DirectoryType::temporary);
    if (!QDir().mkpath(directory)) throw ImagePreparationError(ImageCompressUtil::storageFailedText());
    return {directory + QLatin1Char('/') + fileName, relativeDirectory + QLatin1Char('/') + fileName};
}

void removePreparedFile(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path)) QFile::remove(path);
}

// A copy of the source in its own format, proved to decode.
QCoro::Task<PreparedImageFile> copyPickedToTemporaryFile(QString source, ImageFileMetadata metadata, QString namePrefix,
                                                   QString relativeDirectory)
{
    const PreparedTarget target =
        preparedTarget(namePrefix, relativeDirectory, imageFileFormatExtension(metadata.format));
    if (!QFile::copy(source, target.path)) {
        removePreparedFile(target.path);
        throw ImagePreparationError(ImageCompressUtil::storageFailedText());
    }
    bool sound = true;
    try {
        // Both steps work on the copy, so the picked file stays untouched. Repair comes first so
        // that validation judges the bytes as they will be uploaded; an exception from either one
        // marks the copy as damaged.
        co_await JpegIntegrityUtil::repairFile(target.path);
        co_await ImageValidationUtil::validateFile(target.path);
    } catch (...) {
        LogUtil::w(QStringLiteral("图片副本校验失败：") + describeCompressFailure());
        sound = false;
    }
    if (!sound) {
        removePreparedFile(target.path);
        throw ImagePreparationError(ImageCompressUtil::damagedText());
    }
    // The metadata is what the caller read from the source; it is not read again from the copy.
    co_return PreparedImageFile{target.path, target.relativePath, metadata, false};
}

} // namespace

std::optional<ImageFileMetadata> ImageCompressUtil::readImageMetadata(const QByteArray &bytes)
{
    return imageheader::read(bytes);
}

// Blocking. A missing path, a folder, an empty file and an unreadable file all give nothing; only
// failures to open or read are logged.
std::optional<ImageFileMetadata> ImageCompressUtil::readImageFileMetadataNow(const QString &path)
{
    if (path.isEmpty()) return std::nullopt;
    QFile file(path);
    if (!QFileInfo(path).isFile()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        LogUtil::w(QStringLiteral("读取图片信息失败：") + file.errorString() + QLatin1Char('\n'));
        return std::nullopt;
    }
    const qint64 length = file.size();
    if (length < 1) return std::nullopt;
    // Only the start of the file is loaded, at most kHeaderReadLimit bytes, so a large picture
    // costs no more memory than its header needs.
    const QByteArray head = file.read(std::min(length, kHeaderReadLimit));
    if (head.isEmpty() && file.error() != QFileDevice::NoError) {
        LogUtil::w(QStringLiteral("读取图片信息失败：") + file.errorString() + QLatin1Char('\n'));
        return std::nullopt;
    }
    return readImageMetadata(head);
}

// The path is taken by value because the coroutine outlives the call expression, and the worker's
// lambda holds its own copy.
QCoro::Task<std::optional<ImageFileMetadata>> ImageCompressUtil::readImageFileMetadata(QString path)
{
    auto work = [path]() { return readImageFileMetadataNow(path); };
    QFuture<std::optional<ImageFileMetadata>> future = QtConcurrent::run(std::move(work));
    const std::optional<ImageFileMetadata> metadata = co_await core::laterTurn(future);
    co_return metadata;
}

std::optional<ImagePixelSize> ImageCompressUtil::readImageSize(const QByteArray &bytes)
{
    if (bytes.isEmpty()) return std::nullopt;
    // The header is tried first because it is cheap. Only bytes it cannot explain are decoded, and
    // that happens on the calling thread.
    if (const auto metadata = readImageMetadata(bytes)) return metadata->size();
    const QImage image = imagedecode::decodeFirstFrame(bytes);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    return ImagePixelSize{image.width(), image.height()};
}

bool ImageCompressUtil::isWithinDesktopEditorBudget(ImagePixelSize size)
{
    // Both sides are limited before they are multiplied, so the product is only formed from
    // bounded numbers.
    return size.width > 0 && size.height > 0 && size.width <= kMaxEditableSide && size.height <= kMaxEditableSide
        && size.width * size.height <= kEditorPixelBudget;
}

// The same side limits as for the editor, but with the pixel budget for compression.
// preparePickedImageForUpload uses it to decide whether a picture may be decoded at all.
bool ImageCompressUtil::isWithinDesktopCompressionBudget(ImagePixelSize size)
{
    return size.width > 0 && size.height > 0 && size.width <= kMaxEditableSide && size.height <= kMaxEditableSide
        && size.width * size.height <= kCompressionPixelBudget;
}

// Gives the largest size with the same proportions that fits both bounds. No result means that
// nothing has to shrink, or that the size is unknown or invalid; a missing or non-positive bound
// is ignored.
std::optional<ImagePixelSize> ImageCompressUtil::targetSizeForMaxBounds(std::optional<ImagePixelSize> size,
                                                                        std::optional<qint64> maxWidth,
                                                                        std::optional<qint64> maxHeight)
{
    if (!size || size->width <= 0 || size->height <= 0) return std::nullopt;
    double s = 1.0;
    if (maxWidth && *maxWidth > 0 && size->width > *maxWidth) s = std::min(1.0, double(*maxWidth) / size->width);
    // The smaller factor wins: 4000x3000 within 2000x1000 gives 0.5 for the width, then 0.333 for
    // the height, and ends as 1333x1000. Starting from 1.0 means that a picture is never enlarged.
    if (maxHeight && *maxHeight > 0 && size->height > *maxHeight) s = std::min(s, double(*maxHeight) / size->height);
    if (s >= 1.0) return std::nullopt;
    // std::round rounds halves away from zero.
    return ImagePixelSize{std::max<qint64>(1, qint64(std::round(size->width * s))),
                          std::max<qint64>(1, qint64(std::round(size->height * s)))};
}

// An explicit target takes precedence; maxWidth and maxHeight count only when there is no usable
// target. With neither, the picture keeps its decoded size.
std::optional<QByteArray> ImageCompressUtil::compressBytesNow(const QByteArray &bytes, int quality,
                                                              std::optional<ImagePixelSize> target,
                                                              std::optional<qint64> maxWidth,
                                                              std::optional<qint64> maxHeight)
{
    if (bytes.isEmpty()) return std::nullopt;
    std::optional<QSize> scaled;
    // QSize holds ints, so a target beyond INT_MAX, or with a side below 1, is dropped instead of
    // being narrowed.
    if (target && target->width > 0 && target->height > 0 && target->width <= INT_MAX && target->height <= INT_MAX)
        scaled = QSize(int(target->width), int(target->height));
    QImage image = imagedecode::decodeFirstFrame(bytes, scaled);
    if (image.isNull()) return std::nullopt;
    if (!scaled && (maxWidth || maxHeight)) {
        // The header did not tell the size: the bounds apply to the decoded picture.
        if (const auto fit = targetSizeForMaxBounds(ImagePixelSize{image.width(), image.height()}, maxWidth, maxHeight))
            scaled = QSize(int(fit->width), int(fit->height));
    }
    // Covers a decoder result that is not exactly the target size. Ignoring the aspect ratio is
    // right here because the proportions were settled when the target was calculated, and the
    // exact rounded size is wanted.
    if (scaled && image.size() != *scaled)
        image = image.scaled(*scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return encodeJpegBytes(image, quality);
}

std::optional<QByteArray> ImageCompressUtil::encodeJpegNow(const QImage &image, int quality)
{
    if (image.isNull()) return std::nullopt;
    return encodeJpegBytes(image, quality);
}

// Reads the whole source into memory and encodes it at the default quality. Without a size the
// pixel dimensions stay as decoded, since no bounds are passed on. Failures are reported as false.
bool ImageCompressUtil::compressFileNow(const QString &source, const QString &target, std::optional<ImagePixelSize> size)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = in.readAll();
    in.close();
    const auto jpeg = compressBytesNow(bytes, kDefaultQuality, size);
    if (!jpeg || jpeg->isEmpty()) return false;
    // QSaveFile writes to a temporary file and renames it on commit, so a failed or short write
    // leaves no partial file at the target.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (out.write(*jpeg) != jpeg->size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

// Failures, exceptions included, are logged and come back as nothing, so the caller has a single
// case to handle.
QCoro::Task<std::optional<QByteArray>> ImageCompressUtil::tryCompressJpgInQueue(QByteArray bytes,
                                                                                ImageCompressOptions options)
{
    if (bytes.isEmpty()) co_return std::nullopt;
    std::optional<QByteArray> result;
    try {
        imagedecode::applyAllocationLimit();
        // The header gives the target here; a picture without a readable header is
        // measured by the worker after decoding, so the UI thread never decodes.
        const std::optional<ImageFileMetadata> metadata = readImageMetadata(bytes);
        std::optional<ImagePixelSize> target;
        if (metadata) target = targetSizeForMaxBounds(metadata->size(), options.maxWidth, options.maxHeight);
        const bool measureInWorker = !metadata.has_value();
        const int quality = options.quality;
        // The bounds go to the worker only when the header was unreadable. With a readable header,
        // a missing target already means that the picture fits.
        const auto maxWidth = measureInWorker ? options.maxWidth : std::nullopt;
        const auto maxHeight = measureInWorker ? options.maxHeight : std::nullopt;
        auto work = [bytes, quality, target, maxWidth, maxHeight]() {
            return compressBytesNow(bytes, quality, target, maxWidth, maxHeight);
        };
        QFuture<std::optional<QByteArray>> future = QtConcurrent::run(std::move(work));
        result = co_await core::laterTurn(future);
    } catch (...) {
        LogUtil::w(QStringLiteral("图片压缩失败：") + describeCompressFailure() + QLatin1Char('\n'));
        result.reset();
    }
    co_return result;
}

QCoro::Task<PreparedImageFile> ImageCompressUtil::preparePickedImageForUpload(QString sourcePath, QString namePrefix,
                                                                              QString relativeDirectory)
{
    const QFileInfo info(sourcePath);
    if (sourcePath.isEmpty() || !info.isFile() || info.size() <= 0) throw ImagePreparationError(readFailedText());

    const std::optional<ImageFileMetadata> metadata = co_await readImageFileMetadata(sourcePath);
    LogUtil::d(QStringLiteral("图片上传预处理 format=") + preparedFormatName(metadata) + QStringLiteral(", size=")
               + preparedSizeText(metadata) + QStringLiteral(", bytes=") + QString::number(info.size())
               + QStringLiteral(", name=") + info.fileName());

    std::optional<ImagePixelSize> size;
    if (metadata) size = metadata->size();
    // Used purely as a test: a target exists only when a side exceeds kUploadMaxSide, so a side
    // exactly at the limit passes. An unknown size counts as within the limit until the encoded
    // result is measured.
    const bool overLimit = targetSizeForMaxBounds(size, kUploadMaxSide, kUploadMaxSide).has_value();

    // Re-encoding would keep just the first frame of a GIF and lay transparent parts on white, so
    // these formats and long pictures are copied as they are. They are not scaled down either: one
    // over the limit is refused.
    const bool keepFormat = metadata
        && (metadata->format == ImageFileFormat::gif || metadata->format == ImageFileFormat::webp
            || metadata->format == ImageFileFormat::png || metadata->isLongImage());
    if (keepFormat) {
        if (overLimit) throw ImagePreparationError(tooLargeText());
        if (metadata->format == ImageFileFormat::unknown) throw ImagePreparationError(unrecognisedText());
        PreparedImageFile kept = co_await copyPickedToTemporaryFile(sourcePath, *metadata, namePrefix, relativeDirectory);
        LogUtil::d(QStringLiteral("图片保留原格式上传 format=") + preparedFormatName(metadata) + QStringLiteral(", size=")
                   + preparedSizeText(metadata) + QStringLiteral(", name=") + info.fileName());
        co_return kept;
    }

    // A picture without metadata is tried too, since the decoder may understand what the header
    // reader did not. A known size above the pixel budget skips decoding.
    if (!metadata || isWithinDesktopCompressionBudget(metadata->size())) {
        QString temporaryPath;
        bool passOn = false;
        QString passOnText;
        try {
            const PreparedTarget target = preparedTarget(namePrefix, relativeDirectory, QStringLiteral("jpg"));
            temporaryPath = target.path;
            const qint64 started = core::Clock::instance().monotonicMs();
            imagedecode::applyAllocationLimit();
            // The over-limit target is always none here: the picture keeps its size.
            auto work = [sourcePath, path = target.path]() { return compressFileNow(sourcePath, path, std::nullopt); };
            QFuture<bool> future = QtConcurrent::run(std::move(work));
            const bool written = co_await core::laterTurn(future);
            const QFileInfo result(target.path);
            if (written && result.isFile() && result.size() > 0) {
                const std::optional<ImageFileMetadata> resultMetadata = co_await readImageFileMetadata(target.path);
                // The exceptions thrown in this block are caught just below. Apart from the
                // too-large one, they do not end the preparation but lead to the fallback copy, if
                // the source's format is known.
                if (!resultMetadata) throw ImagePreparationError(resultUnrecognisedText());
                if (resultMetadata->width() > kUploadMaxSide || resultMetadata->height() > kUploadMaxSide) {
                    removePreparedFile(target.path);
                    throw ImagePreparationError(tooLargeText());
                }
                co_await ImageValidationUtil::validateFile(target.path);
                LogUtil::d(QStringLiteral("图片压缩完成 耗时=%1ms, 原图=%2, 结果=%3x%4")
                               .arg(core::Clock::instance().monotonicMs() - started)
                               .arg(preparedSizeText(metadata))
                               .arg(resultMetadata->width())
                               .arg(resultMetadata->height()));
                co_return PreparedImageFile{target.path, target.relativePath, *resultMetadata, false};
            }
        } catch (const ImagePreparationError &e) {
            LogUtil::w(QStringLiteral("图片压缩上传失败：") + e.message() + QLatin1Char('\n'));
            // Recognises the error by its wording, so this prefix must match the beginning of
            // tooLargeText(). It matters most for a source without metadata, whose size first
            // becomes known from the result; without a match it would be reported as unrecognised.
            if (e.message().startsWith(QStringLiteral("图片最长边不能超过"))) {
                passOn = true;
                passOnText = e.message();
            }
        } catch (const ArgumentError &) {
            throw;
        } catch (...) {
            LogUtil::w(QStringLiteral("图片压缩上传失败：") + describeCompressFailure() + QLatin1Char('\n'));
        }
        // Reached after a logged exception and also when the worker returned false. The path is
        // still empty if no target was made, which removePreparedFile accepts, as it does a file
        // already deleted.
        removePreparedFile(temporaryPath);
        if (passOn) throw ImagePreparationError(passOnText);
        if (overLimit) throw ImagePreparationError(tooLargeText());
        // Copying needs a known format for the file extension, so without one the failed encoding
        // is final.
        if (!metadata || metadata->format == ImageFileFormat::unknown) throw ImagePreparationError(unrecognisedText());
    } else if (overLimit) {
        throw ImagePreparationError(tooLargeText());
    }

    // Metadata is present on both ways here: the check above throws without it, and the
    // over-budget branch is entered only with it.
    PreparedImageFile copied = co_await copyPickedToTemporaryFile(sourcePath, *metadata, namePrefix, relativeDirectory);
    // Tells this copy, made because encoding failed or the picture was over the budget, from one
    // that kept its format by choice, where the flag stays false.
    copied.isUncompressedFallback = true;
    co_return copied;
}
