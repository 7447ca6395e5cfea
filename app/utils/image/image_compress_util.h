#pragma once

// Image headers, size budgets, JPEG re-encoding and the preparation of a picked picture
// for upload.
//
// Decoding, resizing and encoding run in a background worker, one per call, which
// receives only plain data (bytes or paths, quality, target size) and shares nothing.

#include "utils/image/image_file_metadata.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class QImage;

#include <optional>
#include <stdexcept>

// A picked picture cannot be prepared; the message is meant for a toast.
class ImagePreparationError : public std::runtime_error {
public:
    explicit ImagePreparationError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

struct ImageCompressOptions {
    // Bounding box; the picture is shrunk into it (never enlarged). Unset or 0: no bound.
    std::optional<qint64> maxWidth{};
    std::optional<qint64> maxHeight{};
    int quality = 82;
};

class ImageCompressUtil {
public:
    static constexpr qint64 kHeaderReadLimit = 1048576;
    static constexpr qint64 kMaxEditableSide = 16384;
    static constexpr qint64 kEditorPixelBudget = 24000000;
    static constexpr qint64 kCompressionPixelBudget = 48000000;
    static constexpr qint64 kUploadMaxSide = 30000;
    static constexpr int kDefaultQuality = 82;

    // Texts of the preparation's failures.
    static QString readFailedText() { return QStringLiteral("图片读取失败，请重新选择"); }
    static QString tooLargeText() { return QStringLiteral("图片最长边不能超过30000像素，请先压缩后再上传"); }
    static QString unrecognisedText() { return QStringLiteral("无法识别图片格式，请重新选择"); }
    static QString damagedText() { return QStringLiteral("图片文件不完整或已损坏，请重新选择"); }
    static QString resultUnrecognisedText() { return QStringLiteral("图片处理结果无法识别"); }
    static QString storageFailedText() { return QStringLiteral("图片处理失败，请检查存储空间后重试"); }

    // JPEG, PNG, GIF, then WebP header; nothing when none recognises the bytes.
    static std::optional<ImageFileMetadata> readImageMetadata(const QByteArray &bytes);
    // The header of the file's first MiB; nothing for an empty path, a missing or empty
    // file, or a read error (logged). Never fails.
    static QCoro::Task<std::optional<ImageFileMetadata>> readImageFileMetadata(QString path);
    // The same on the calling thread.
    static std::optional<ImageFileMetadata> readImageFileMetadataNow(const QString &path);
    // The oriented size from the header, else from decoding the whole picture.
    static std::optional<ImagePixelSize> readImageSize(const QByteArray &bytes);

    // Both sides within 16384 and at most 24,000,000 pixels.
    static bool isWithinDesktopEditorBudget(ImagePixelSize size);
    // Both sides within 16384 and at most 48,000,000 pixels.
    static bool isWithinDesktopCompressionBudget(ImagePixelSize size);

    // The size that fits `size` into the bounds, or nothing when it already fits (or
    // there is no size).
    static std::optional<ImagePixelSize> targetSizeForMaxBounds(std::optional<ImagePixelSize> size,
                                                                std::optional<qint64> maxWidth,
                                                                std::optional<qint64> maxHeight);

    // JPEG bytes of the picture, shrunk into the bounds; nothing for empty bytes or any
    // failure (logged). Each call runs its own worker.
    static QCoro::Task<std::optional<QByteArray>> tryCompressJpgInQueue(QByteArray bytes,
                                                                        ImageCompressOptions options = {});

    // Turns a picked picture into a temporary file ready for upload, named
    // "<namePrefix>_<id>.<ext>" in `relativeDirectory` of the temporary directory.
    // Fails with ImagePreparationError carrying the text to show.
    static QCoro::Task<PreparedImageFile> preparePickedImageForUpload(QString sourcePath, QString namePrefix,
                                                                      QString relativeDirectory);

    // The worker's steps on the calling thread. `target` resizes to exactly that size
    // when it differs from the decoded one (with no target and no header size, bounds
    // apply to the decoded size).
    static std::optional<QByteArray> compressBytesNow(const QByteArray &bytes, int quality,
                                                      std::optional<ImagePixelSize> target,
                                                      std::optional<qint64> maxWidth = std::nullopt,
                                                      std::optional<qint64> maxHeight = std::nullopt);
    // Reads `source`, re-encodes it at quality 82 and writes `target` (flushed and
    // synced); false when nothing decodes or nothing could be written.
    static bool compressFileNow(const QString &source, const QString &target, std::optional<ImagePixelSize> size);
    // JPEG bytes of a raster at `quality` (transparency laid on white); nothing when the
    // encoder gives nothing. On the calling thread.
    static std::optional<QByteArray> encodeJpegNow(const QImage &image, int quality);
};
