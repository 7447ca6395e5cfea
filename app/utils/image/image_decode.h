#pragma once

// The one way pictures are decoded here: QImageReader over the bytes, with the EXIF
// orientation applied (so decoded sizes match ImageFileMetadata's width and height),
// under the process-wide decode allocation cap. The cap makes a picture that would
// need more memory than it allows fail like a damaged one instead of exhausting
// memory.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace imagedecode {

// Settings key of the cap, in MiB, and its default. The default holds a picture at the
// re-encoding budget (48,000,000 pixels of 4 bytes).
inline constexpr const char *kAllocationLimitKey = "imageDecodeAllocationLimitMb";
inline constexpr int kDefaultAllocationLimitMb = 256;

// The cap from the settings (the default until the store is open, or for a value
// below 1). UI thread only.
int allocationLimitMb();
// Hands the cap to the decoder. UI thread only; the decoders in workers then use it.
void applyAllocationLimit();

// The picture's size as decoding will give it (orientation applied), from the header;
// invalid when the decoder cannot tell.
QSize orientedSize(const QByteArray &bytes);

// The first frame, oriented. With `scaledTo`, decoded at that size (pictures smaller
// than it are not enlarged). A null image when nothing decodes.
QImage decodeFirstFrame(const QByteArray &bytes, std::optional<QSize> scaledTo = std::nullopt);

// Whether the first frame decodes at 1 × 1 pixel (no picture is ever enlarged).
bool decodesFirstFrame(const QByteArray &bytes);

// How a decode size applies: `exact` takes both sides as given (one side given: the
// other follows the aspect ratio), `fit` shrinks the picture into the box keeping its
// aspect ratio. Pictures are never enlarged.
struct DecodeSize {
    std::optional<int> width;
    std::optional<int> height;
    bool fit = false;
    bool operator==(const DecodeSize &) const = default;
};
// The size to decode a picture of `original` pixels at; `original` itself when no
// side is given.
QSize decodeTarget(QSize original, const DecodeSize &size);
// Reads the file and decodes its first frame at `size` (on the calling thread).
QImage decodeFile(const QString &path, const DecodeSize &size);

// `size` shrunk to fit inside `box` keeping its aspect ratio, never enlarged; each
// side at least 1.
QSize fitWithin(QSize size, QSize box);

} // namespace imagedecode
