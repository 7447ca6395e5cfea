/*
 * Turns encoded picture bytes into one opaque colour. The bytes are checked and decoded by
 * decodeBounded, shrunk by two passes of box averaging, and the remaining cells are averaged in
 * linear light with their alpha as weight. Any failure on that path is an empty optional, not an
 * exception or a substitute colour. The work keeps no state between calls, so sample can run it in
 * a worker on its own copy of the bytes.
 */
#include "pages/book/appearance/editor_background_color_sampler.h"

#include "core/worker_task.h"
#include "pages/book/appearance/editor_background_color.h"

#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Large pictures are decoded at a reduced size where the decoder can do it cheaply
// (JPEG scales while decoding); the colour mean hardly moves, the time falls tenfold.
constexpr qint64 kSamplerDirectDecodePixels = 1024LL * 1024;

// Area-weighted resampling of one axis: each output cell averages the source cells it
// covers, weighted by how much of each it covers.
struct SamplerBoxSpan {
    // The source cell that weights[0] belongs to; weights[i] belongs to cell first + i.
    int first = 0;
    std::vector<double> weights;
};

// Neighbouring spans may share a source cell, split by coverage. Five cells onto two have scale
// 2.5: the first output takes cells 0, 1, 2 with weights 0.4, 0.4, 0.2, the second starts at cell
// 2 with 0.2, 0.4, 0.4. Each set sums to 1, so a flat colour stays unchanged.
std::vector<SamplerBoxSpan> samplerBoxSpans(int sourceLength, int targetLength)
{
    std::vector<SamplerBoxSpan> spans(static_cast<size_t>(targetLength));
    const double scale = double(sourceLength) / double(targetLength);
    for (int o = 0; o < targetLength; ++o) {
        const double from = o * scale;
        const double to = (o + 1) * scale;
        SamplerBoxSpan &span = spans[size_t(o)];
        span.first = int(std::floor(from));
        // The upper bound keeps floating-point rounding of `to` from naming a cell past the end of
        // the source.
        const int last = std::min(sourceLength - 1, int(std::ceil(to)) - 1);
        for (int s = span.first; s <= last; ++s) {
            const double overlap = std::min(to, double(s + 1)) - std::max(from, double(s));
            span.weights.push_back(std::max(0.0, overlap) / scale);
        }
    }
    return spans;
}

// Shrinks a non-premultiplied RGBA8888 picture to `width` × `height` by box averaging,
// giving 8-bit RGBA values row by row.
std::vector<unsigned char> samplerBoxAverage(const QImage &image, int width, int height)
{
    const int sw = image.width();
    const int sh = image.height();
    const auto xs = samplerBoxSpans(sw, width);
    const auto ys = samplerBoxSpans(sh, height);
    // Horizontal pass into doubles.
    std::vector<double> rows(size_t(sh) * size_t(width) * 4, 0.0);
    // This pass narrows the rows but keeps all source rows, and it stays in doubles so that values
    // are rounded to 8 bits just once, after the vertical pass.
    for (int y = 0; y < sh; ++y) {
        const uchar *line = image.constScanLine(y);
        double *out = rows.data() + size_t(y) * size_t(width) * 4;
        for (int ox = 0; ox < width; ++ox) {
            const SamplerBoxSpan &span = xs[size_t(ox)];
            double acc[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < span.weights.size(); ++i) {
                const uchar *px = line + size_t(span.first + int(i)) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += px[c] * span.weights[i];
            }
            for (int c = 0; c < 4; ++c) out[size_t(ox) * 4 + size_t(c)] = acc[c];
        }
    }
    std::vector<unsigned char> result(size_t(width) * size_t(height) * 4);
    for (int oy = 0; oy < height; ++oy) {
        const SamplerBoxSpan &span = ys[size_t(oy)];
        for (int ox = 0; ox < width; ++ox) {
            double acc[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < span.weights.size(); ++i) {
                // The vertical pass stays in one output column and steps through the source rows
                // of the span, hence the stride of `width` cells.
                const double *px = rows.data() + (size_t(span.first + int(i)) * size_t(width) + size_t(ox)) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += px[c] * span.weights[i];
            }
            for (int c = 0; c < 4; ++c)
                result[(size_t(oy) * size_t(width) + size_t(ox)) * 4 + size_t(c)] =
                    static_cast<unsigned char>(std::clamp<long>(std::lround(acc[c]), 0, 255));
        }
    }
    return result;
}

// The JPEG decoder fills a picture cut off inside its scan with grey and reports
// success; such a picture must give no colour rather than a wrong one.
bool samplerJpegIsComplete(const QByteArray &bytes)
{
    // FF DA starts a scan and FF D9 ends the picture. The last end marker has to lie after the
    // first scan marker; other bytes may follow it.
    const qsizetype scan = bytes.indexOf(QByteArrayView("\xFF\xDA", 2));
    return scan >= 0 && bytes.lastIndexOf(QByteArrayView("\xFF\xD9", 2)) > scan;
}

} // namespace

std::optional<QImage> EditorBackgroundColorSampler::decodeBounded(const QByteArray &bytes, qint64 reducedPixels)
{
    if (bytes.isEmpty()) return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer);
    // Orientation metadata is left unapplied, so the decoded sides keep the order of the header's
    // size used below; turning a picture would not change its mean colour.
    reader.setAutoTransform(false);
    if (reader.format() == "jpeg" && !samplerJpegIsComplete(bytes)) return std::nullopt;
    const QSize size = reader.size();
    // The header decides before any pixel memory is taken.
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    if (size.width() > EditorBackgroundColorSampler::kMaxSide || size.height() > EditorBackgroundColorSampler::kMaxSide)
        return std::nullopt;
    const qint64 pixels = qint64(size.width()) * qint64(size.height());
    // The limit itself still passes: 8192 × 8192 is exactly kMaxPixels.
    if (pixels > EditorBackgroundColorSampler::kMaxPixels) return std::nullopt;
    if (pixels > reducedPixels && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // The root spreads the reduction over both sides. For 4000 × 3000 and a limit of 1024 ×
        // 1024 the factor is about 3.383, giving 1183 × 887. The inner maximum keeps at least
        // kSampleSide pixels on a narrow side, and the outer minimum prevents enlarging a side
        // that is shorter than that.
        const double factor = std::sqrt(double(pixels) / double(reducedPixels));
        const int side = EditorBackgroundColorSampler::kSampleSide;
        const int w = std::min(size.width(), std::max(side, int(std::ceil(size.width() / factor))));
        const int h = std::min(size.height(), std::max(side, int(std::ceil(size.height() / factor))));
        reader.setScaledSize(QSize(w, h));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    return image;
}

double EditorBackgroundColorSampler::toSrgb(double linear) { return EditorColorMath::linearToSrgb(linear); }

std::optional<QRgb> EditorBackgroundColorSampler::sampleArgb(const QByteArray &bytes)
{
    std::optional<QImage> decoded = decodeBounded(bytes, kSamplerDirectDecodePixels);
    if (!decoded || decoded->isNull()) return std::nullopt;
    // samplerBoxAverage and the loop below read bytes in the order red, green, blue, alpha, which
    // this format guarantees whatever the decoder delivered.
    decoded = decoded->convertToFormat(QImage::Format_RGBA8888);
    // Each side is capped separately, so a small picture is not enlarged and the aspect ratio may
    // be lost, which does not matter to a mean.
    const int width = std::min(decoded->width(), kSampleSide);
    const int height = std::min(decoded->height(), kSampleSide);
    const std::vector<unsigned char> pixels = samplerBoxAverage(*decoded, width, height);

    double alphaSum = 0.0;
    double sums[3] = {0.0, 0.0, 0.0};
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const double a = pixels[i + 3] / 255.0;
        // Nearly transparent cells do not count: alpha 12 (0.047) is skipped, 13 (0.051) is used.
        if (a <= 0.05) continue;
        for (int c = 0; c < 3; ++c) sums[c] += EditorColorMath::srgbToLinear(pixels[i + size_t(c)] / 255.0) * a;
        alphaSum += a;
    }
    // The sum stays zero when every cell was skipped; leaving here also prevents a division by
    // zero.
    if (!(alphaSum > 0.0)) return std::nullopt;
    int channel[3];
    for (int c = 0; c < 3; ++c) {
        // Opaque cells, half of them black and half white, have the linear mean 0.5, which becomes
        // 0.735 in sRGB and channel value 188; averaging the sRGB values would give 128.
        const double srgb = toSrgb(sums[c] / alphaSum);
        channel[c] = std::clamp(int(std::lround(srgb * 255.0)), 0, 255);
    }
    return qRgba(channel[0], channel[1], channel[2], 255);
}

QCoro::Task<std::optional<QColor>> EditorBackgroundColorSampler::sample(QByteArray bytes)
{
    // The lambda owns the bytes, so the worker does not depend on the caller's array.
    QCoro::Task<std::optional<QRgb>> sampling = core::computeInWorker<std::optional<QRgb>>(
        [data = std::move(bytes)]() { return sampleArgb(data); }, "EditorBackgroundColorSampler.sample");
    const std::optional<QRgb> argb = co_await std::move(sampling);
    if (!argb) co_return std::nullopt;
    co_return QColor::fromRgba(*argb);
}
