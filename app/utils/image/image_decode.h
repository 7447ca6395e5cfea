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

// Settings key of the cap, in MiB, and its default: the toolkit's own default, which
// the setting may lower but never raise (a picture decoded at a reduced size needs
// memory for that size only).
inline constexpr const char *kAllocationLimitKey = "imageDecodeAllocationLimitMb";
inline constexpr int kDefaultAllocationLimitMb = 128;

// The cap from the settings (the default until the store is open, for a value below 1
// and for one above the default). UI thread only.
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

// Decodes run on the application's UI thread so far (diagnostics: screens decode in
// workers, so that a large picture never stalls the window).
int uiThreadDecodes();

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
