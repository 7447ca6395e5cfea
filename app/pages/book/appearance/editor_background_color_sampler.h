#pragma once

// The base colour of a picture behind the editor: the alpha-weighted mean of its pixels
// in linear light, taken from a copy shrunk to at most 24 × 24. The picture bytes come
// from the author's files or the service and are not trusted: a picture whose header
// announces more pixels than the limit below is refused before anything is decoded.

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QRgb>

#include <optional>

class EditorBackgroundColorSampler {
public:
    // Pictures announcing more pixels, or a longer side, than these are refused.
    static constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;
    static constexpr int kMaxSide = 32768;
    static constexpr int kSampleSide = 24;

    // The work itself, on the calling thread: an opaque ARGB colour, or nothing when the
    // bytes do not decode, are too large, or have no pixel with alpha above 0.05.
    static std::optional<QRgb> sampleArgb(const QByteArray &bytes);
    // The same in a background worker.
    static QCoro::Task<std::optional<QColor>> sample(QByteArray bytes);

    // Decodes untrusted picture bytes within the limits above; a picture of more than
    // `reducedPixels` pixels is decoded smaller where the decoder can do so cheaply.
    // Nothing for bytes that do not decode completely.
    static std::optional<QImage> decodeBounded(const QByteArray &bytes, qint64 reducedPixels);

    // One linear component back to sRGB (0..1).
    static double toSrgb(double linear);
};
