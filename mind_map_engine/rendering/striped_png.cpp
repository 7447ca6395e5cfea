/*
 * Rows are split into stripes, each filtered and deflated by a worker that writes to its own
 * record, and the calling thread then joins the records in image order. Workers share only the
 * read-only image, so no lock is needed. The deflate runs are raw, so the zlib header and the
 * Adler-32 trailer are written once, around all of them. One failed stripe makes the whole result
 * empty.
 */
#include "mind_map_engine/rendering/striped_png.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace mind_map {

namespace {

// Caps the stripe count by height: 200 rows allow at most 200 / 64 = 3 stripes, and fewer than 128
// rows give one.
constexpr int kMinRowsPerStripe = 64;

void appendBigEndian(QByteArray &out, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

// The length goes first and stays outside the CRC, so `start` is taken after it: the CRC covers
// the type and the data only. With size 0 it covers the four type bytes alone.
void appendChunk(QByteArray &out, const char type[4], const char *data, qsizetype size)
{
    appendBigEndian(out, quint32(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, size);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(out.constData() + start), uInt(size + 4));
    appendBigEndian(out, quint32(crc));
}

// `adler` starts at 1, the Adler-32 of no data, and `rawSize` is kept because combining checksums
// needs the length behind each. `ok` stays false when compression returns early.
struct Stripe {
    int firstRow = 0;
    int rows = 0;
    bool last = false;
    QByteArray deflated;
    uLong adler = 1;
    uLong rawSize = 0;
    bool ok = false;
};

// The filtered rows of one stripe: each row "Up" against the row above it (the first
// row of the image against nothing), which suits the flat colour of a map.
void compressStripe(const QImage &image, Stripe &stripe, int level)
{
    const int width = image.width();
    // One filter byte, then three bytes per pixel: a width of 100 gives 301 bytes.
    const std::size_t rowBytes = 1 + std::size_t(width) * 3;
    std::vector<unsigned char> raw(rowBytes * std::size_t(stripe.rows));
    std::vector<unsigned char> previous(std::size_t(width) * 3, 0), current(std::size_t(width) * 3);
    const auto rgbRow = [&](int y, std::vector<unsigned char> &out) {
        // Reading pixels as QRgb needs a 32-bit format, which the caller ensures by converting
        // first.
        const QRgb *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            out[std::size_t(x) * 3] = uchar(qRed(pixels[x]));
            out[std::size_t(x) * 3 + 1] = uchar(qGreen(pixels[x]));
            out[std::size_t(x) * 3 + 2] = uchar(qBlue(pixels[x]));
        }
    };
    // The row above a later stripe belongs to the stripe before it. It is read from the image, so
    // stripes need not wait for each other; with zeros instead, the seam rows would decode to
    // wrong colours.
    if (stripe.firstRow > 0) rgbRow(stripe.firstRow - 1, previous);
    for (int r = 0; r < stripe.rows; ++r) {
        rgbRow(stripe.firstRow + r, current);
        unsigned char *out = raw.data() + rowBytes * std::size_t(r);
        out[0] = 2; // Up
        // Differences wrap modulo 256: 3 - 5 is stored as 254, and the decoder's 254 + 5 wraps
        // back to 3.
        for (std::size_t i = 0; i < current.size(); ++i) out[1 + i] = uchar(current[i] - previous[i]);
        std::swap(previous, current);
    }
    stripe.rawSize = uLong(raw.size());
    // The checksum covers the uncompressed bytes, filter bytes included, as zlib's trailer
    // requires.
    stripe.adler = adler32(1, raw.data(), uInt(raw.size()));

    z_stream z{};
    // Negative window bits ask for raw deflate with a 32K window, without header or trailer, so
    // the runs can be joined end to end.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    stripe.deflated.resize(qsizetype(deflateBound(&z, uLong(raw.size())) + 16));
    z.next_in = raw.data();
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef *>(stripe.deflated.data());
    z.avail_out = uInt(stripe.deflated.size());
    // A stripe before the last ends on a byte boundary without closing the stream.
    const int result = deflate(&z, stripe.last ? Z_FINISH : Z_SYNC_FLUSH);
    stripe.ok = stripe.last ? result == Z_STREAM_END : (result == Z_OK && z.avail_in == 0);
    stripe.deflated.resize(qsizetype(z.total_out));
    deflateEnd(&z);
}

} // namespace

QByteArray encodeStripedPng(const QImage &source, int stripes, int level)
{
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) return {};
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
        ? source
        : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return {};
    const int height = image.height();
    if (stripes <= 0) stripes = std::max(1, QThread::idealThreadCount());
    // The inner max keeps the upper bound at 1 for images under 64 rows, since clamp needs its low
    // bound not to exceed its high one.
    stripes = std::clamp(stripes, 1, std::max(1, height / kMinRowsPerStripe));
    std::vector<Stripe> parts(static_cast<std::size_t>(stripes));
    for (int i = 0; i < stripes; ++i) {
        // Each stripe ends where the next starts, so no row is lost or repeated: 200 rows in 3
        // stripes start at 0, 66 and 133. The product is 64-bit so that it cannot overflow int.
        parts[std::size_t(i)].firstRow = int(qint64(height) * i / stripes);
        parts[std::size_t(i)].rows = int(qint64(height) * (i + 1) / stripes) - parts[std::size_t(i)].firstRow;
        parts[std::size_t(i)].last = i == stripes - 1;
    }
    // The calling thread takes part, so this also works from a pool thread.
    QtConcurrent::blockingMap(parts, [&](Stripe &stripe) { compressStripe(image, stripe, level); });

    QByteArray zlib;
    zlib.append(char(0x78));
    zlib.append(char(0x01)); // deflate, 32K window, no dictionary; (0x7801 % 31 == 0)
    uLong adler = 1;
    for (const Stripe &stripe : parts) {
        if (!stripe.ok) return {};
        zlib.append(stripe.deflated);
        adler = adler32_combine(adler, stripe.adler, z_off_t(stripe.rawSize));
    }
    appendBigEndian(zlib, quint32(adler));

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(image.width()));
    appendBigEndian(header, quint32(height));
    header.append(char(8)); // bit depth
    header.append(char(2)); // truecolour
    header.append(char(0)); // deflate
    header.append(char(0)); // adaptive filtering
    header.append(char(0)); // no interlace
    appendChunk(png, "IHDR", header.constData(), header.size());
    // Readers join the data of consecutive IDAT chunks, so the stream may be cut at any byte,
    // regardless of stripe borders.
    constexpr qsizetype kChunk = 1 << 20;
    for (qsizetype at = 0; at < zlib.size(); at += kChunk)
        appendChunk(png, "IDAT", zlib.constData() + at, std::min(kChunk, zlib.size() - at));
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

} // namespace mind_map
