#pragma once

// Reads a picture's format, stored size and EXIF orientation from its first bytes,
// without decoding it. The bytes come from anywhere (picked files, downloads), so
// every offset, length and count is checked against the data in 64-bit arithmetic
// before it is read.

#include "utils/image/image_file_metadata.h"

#include <QByteArray>

#include <optional>

namespace imageheader {

std::optional<ImageFileMetadata> readJpeg(const QByteArray &bytes);
std::optional<ImageFileMetadata> readPng(const QByteArray &bytes);
std::optional<ImageFileMetadata> readGif(const QByteArray &bytes);
std::optional<ImageFileMetadata> readWebp(const QByteArray &bytes);

// The orientation in an APP1 payload that starts at `start` and is `length` bytes long
// (offsets into the whole data); nothing when the payload holds no valid one.
std::optional<int> readExifOrientation(const QByteArray &bytes, qint64 start, qint64 length);

// JPEG, then PNG, then GIF, then WebP: the first reader that recognises the data.
std::optional<ImageFileMetadata> read(const QByteArray &bytes);

} // namespace imageheader
