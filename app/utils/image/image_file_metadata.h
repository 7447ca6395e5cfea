#pragma once

// What the image helpers know about a picture file without decoding it: its format,
// its size as the header stores it and its EXIF orientation.

#include <QString>
#include <QtGlobal>

#include <optional>

enum class ImageFileFormat { jpeg, png, gif, webp, unknown };

// "ImageFileFormat.jpeg" …
QString imageFileFormatText(ImageFileFormat format);
// "png", "gif", "webp" for those three, "jpg" for every other value; also the name a
// format goes by in log lines.
QString imageFileFormatExtension(ImageFileFormat format);

struct ImagePixelSize {
    qint64 width = 0;
    qint64 height = 0;
    bool operator==(const ImagePixelSize &) const = default;
};

struct ImageFileMetadata {
    ImageFileFormat format = ImageFileFormat::unknown;
    qint64 storedWidth = 0;
    qint64 storedHeight = 0;
    // EXIF orientation 1 … 8; always 1 for formats other than JPEG.
    int orientation = 1;

    // Orientations 5 to 8 turn the picture by a quarter: width and height swap. Every
    // consumer reads these, never the stored values.
    bool swapsSides() const { return orientation >= 5 && orientation <= 8; }
    qint64 width() const { return swapsSides() ? storedHeight : storedWidth; }
    qint64 height() const { return swapsSides() ? storedWidth : storedHeight; }
    ImagePixelSize size() const { return {width(), height()}; }
    // At least four times as high as wide.
    bool isLongImage() const;

    bool operator==(const ImageFileMetadata &) const = default;
};

// The result of preparing a picked picture for upload. The file belongs to the caller,
// who deletes it when done.
struct PreparedImageFile {
    QString file;         // absolute path of the prepared temporary file
    QString relativePath; // relative to the temporary directory: "<dir>/<name>"
    ImageFileMetadata metadata;
    // The picture was due to be re-encoded but its own bytes were kept.
    bool isUncompressedFallback = false;
};
