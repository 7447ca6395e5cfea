/*
 * Gives picture formats their log text and file extension, and tells very tall pictures from the
 * rest.
 */
#include "utils/image/image_file_metadata.h"

QString imageFileFormatText(ImageFileFormat format)
{
    switch (format) {
    case ImageFileFormat::jpeg: return QStringLiteral("ImageFileFormat.jpeg");
    case ImageFileFormat::png: return QStringLiteral("ImageFileFormat.png");
    case ImageFileFormat::gif: return QStringLiteral("ImageFileFormat.gif");
    case ImageFileFormat::webp: return QStringLiteral("ImageFileFormat.webp");
    case ImageFileFormat::unknown: break;
    }
    return QStringLiteral("ImageFileFormat.unknown");
}

QString imageFileFormatExtension(ImageFileFormat format)
{
    switch (format) {
    case ImageFileFormat::png: return QStringLiteral("png");
    case ImageFileFormat::gif: return QStringLiteral("gif");
    case ImageFileFormat::webp: return QStringLiteral("webp");
    default: return QStringLiteral("jpg");
    }
}

bool ImageFileMetadata::isLongImage() const
{
    const qint64 w = width();
    const qint64 h = height();
    // Works on the oriented sides: a JPEG stored as 4000 × 1000 with orientation 6 counts as 1000
    // × 4000, exactly 4.0, so it is long. Testing w first keeps the division from meeting zero.
    return w > 0 && h > 0 && double(h) / double(w) >= 4.0;
}
