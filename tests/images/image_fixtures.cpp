/*
 * Builds test images as byte arrays in memory. Real encodings start as pixels from picture() and
 * go through encode(), while GIFs and bare JPEG headers are put together byte by byte. JPEG
 * assembly works in layers: a payload function makes the content, segment() adds the marker and
 * length, and jpegHeader() or withSegmentsAfterSoi() places the result behind the start marker.
 * The functions share no state, and pixel noise depends on the seed alone, so the same arguments
 * give the same pixels.
 */
#include "image_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

namespace imagefixtures {

QImage picture(int width, int height, quint32 seed, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    quint32 state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Unsigned 32-bit arithmetic wraps by definition, so the sequence for a seed is the
            // same on every platform.
            state = state * 1664525u + 1013904223u; // a cheap generator: pictures get large
            // The top byte is used because the low bits of such a generator repeat quickly; the
            // noise lies in 0..39.
            const int noise = int((state >> 24) % 40);
            // max(1, ...) avoids a division by zero for a picture one pixel wide. The mask wraps
            // instead of clamping: at the right edge 255 + 39 = 294 becomes 38.
            const int r = (x * 255 / std::max(1, width - 1) + noise) & 0xFF;
            const int g = (y * 255 / std::max(1, height - 1) + noise) & 0xFF;
            const int b = ((x + y) * 3 + noise) & 0xFF;
            line[x] = qRgba(r, g, b, alpha ? ((x * 7 + y) & 0xFF) : 255);
        }
    }
    return image;
}

QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality leaves the encoder's own default in place.
    if (quality >= 0) writer.setQuality(quality);
    writer.write(image);
    return out;
}

QByteArray jpeg(int width, int height, int quality, quint32 seed)
{
    return encode(picture(width, height, seed), "jpeg", quality);
}

QByteArray png(int width, int height, quint32 seed)
{
    return encode(picture(width, height, seed), "png");
}

QByteArray webp(int width, int height, bool lossless)
{
    // Qt's WebP writer switches to lossless coding at quality 100, so the flag travels as a
    // quality number.
    return encode(picture(width, height), "webp", lossless ? 100 : 60);
}

QByteArray bmp(int width, int height)
{
    return encode(picture(width, height), "bmp");
}

namespace {

// Packs variable-width codes least significant bit first, as GIF wants.
class BitWriter {
public:
    // Fewer than 8 bits wait between calls, so widths up to 24 fit the accumulator. The code must
    // fit its width, or its extra bits spill into the next one. Codes 4, 0, 1 at 3 bits give 4 | 0
    // << 3 | 1 << 6 = 0x44: that byte goes out and one zero bit stays.
    void put(int code, int width)
    {
        m_acc |= quint32(code) << m_bits;
        m_bits += width;
        while (m_bits >= 8) {
            m_out.append(char(m_acc & 0xFF));
            m_acc >>= 8;
            m_bits -= 8;
        }
    }
    // Flushes the last partial byte, its unused high bits zero. Call it once, after the last
    // put(): the pending bits are not cleared.
    QByteArray finish()
    {
        if (m_bits > 0) m_out.append(char(m_acc & 0xFF));
        return m_out;
    }

private:
    QByteArray m_out;
    quint32 m_acc = 0;
    int m_bits = 0;
};

void le16(QByteArray &out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

} // namespace

QByteArray gif(int width, int height, int frames)
{
    QByteArray out("GIF89a");
    le16(out, width);
    le16(out, height);
    out.append(char(0x81)); // global colour table of 4 entries
    out.append(char(0));
    out.append(char(0));
    const uchar palette[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    out.append(reinterpret_cast<const char *>(palette), 12);
    if (frames > 1) {
        out.append(QByteArray::fromHex("21FF0B4E45545343415045322E3003010000" "00"));
    }
    for (int f = 0; f < frames; ++f) {
        out.append(QByteArray::fromHex("21F904")); // graphic control: delay 10
        out.append(char(0x00));
        // GIF delays count hundredths of a second, so 10 means 100 ms per frame.
        le16(out, 10);
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2C));
        le16(out, 0);
        le16(out, 0);
        le16(out, width);
        le16(out, height);
        out.append(char(0));
        // LZW with a minimum code size of 2: a clear code before every few pixels keeps
        // the code width at 3 bits (no compression, but valid).
        out.append(char(2));
        BitWriter bits;
        const int clear = 4;
        const int end = 5;
        int sinceClear = 0;
        bits.put(clear, 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // After a clear, the second pixel makes the decoder add code 6. A third would add
                // code 7, fill the 3-bit range and widen the following codes to 4 bits.
                if (sinceClear == 2) {
                    bits.put(clear, 3);
                    sinceClear = 0;
                }
                // The frame number shifts the diagonal pattern, so neighbouring frames differ;
                // frame 4 looks like frame 0 again.
                bits.put((x + y + f) % 4, 3);
                ++sinceClear;
            }
        }
        bits.put(end, 3);
        const QByteArray data = bits.finish();
        // A sub-block's length is a single byte, so the data is split at 255: 600 bytes become
        // 255, 255 and 90.
        for (qsizetype k = 0; k < data.size(); k += 255) {
            const QByteArray block = data.mid(k, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        // An empty sub-block ends the frame's pixel data.
        out.append(char(0));
    }
    out.append(char(0x3B));
    return out;
}

QByteArray segment(uchar marker, const QByteArray &payload)
{
    QByteArray out;
    out.append(char(0xFF));
    out.append(char(marker));
    // The length field counts its own two bytes but not the marker, so a payload may hold at most
    // 65533 bytes.
    const int length = int(payload.size()) + 2;
    out.append(char((length >> 8) & 0xFF));
    out.append(char(length & 0xFF));
    out.append(payload);
    return out;
}

// The single entry is written straight after the 8-byte TIFF header whatever the parameters claim,
// so a directoryOffset other than 8 or an entryCount above 1 describes data that is not there. The
// result is 32 bytes long.
QByteArray exifPayload(const ExifParams &p)
{
    auto u16 = [&](QByteArray &out, quint32 v) {
        if (p.littleEndian) {
            out.append(char(v & 0xFF));
            out.append(char((v >> 8) & 0xFF));
        } else {
            out.append(char((v >> 8) & 0xFF));
            out.append(char(v & 0xFF));
        }
    };
    auto u32 = [&](QByteArray &out, quint32 v) {
        if (p.littleEndian) {
            u16(out, v & 0xFFFF);
            u16(out, v >> 16);
        } else {
            u16(out, v >> 16);
            u16(out, v & 0xFFFF);
        }
    };
    QByteArray out("Exif");
    out.append(char(0));
    out.append(char(0));
    out.append(p.littleEndian ? "II" : "MM");
    u16(out, 42);
    u32(out, p.directoryOffset);
    u16(out, p.entryCount);
    u16(out, p.tag);
    u16(out, p.type);
    u32(out, p.count);
    // A 16-bit value sits in the first two bytes of the 4-byte value field in both byte orders, so
    // the padding follows it.
    u16(out, quint32(p.orientation));
    u16(out, 0);
    u32(out, 0); // next directory
    return out;
}

QByteArray sofPayload(int width, int height)
{
    QByteArray out;
    out.append(char(8));
    // JPEG stores the height before the width.
    out.append(char((height >> 8) & 0xFF));
    out.append(char(height & 0xFF));
    out.append(char((width >> 8) & 0xFF));
    out.append(char(width & 0xFF));
    out.append(char(1));
    out.append(QByteArray::fromHex("011100"));
    return out;
}

QByteArray jpegHeader(const QList<QByteArray> &segments, bool withEoi)
{
    QByteArray out = QByteArray::fromHex("FFD8");
    for (const QByteArray &s : segments) out.append(s);
    if (withEoi) out.append(QByteArray::fromHex("FFD9"));
    return out;
}

QByteArray withSegmentsAfterSoi(const QByteArray &jpeg, const QList<QByteArray> &segments)
{
    QByteArray out = jpeg.left(2);
    for (const QByteArray &s : segments) out.append(s);
    out.append(jpeg.mid(2));
    return out;
}

// Hops from segment to segment by their length fields: a 32-byte payload at offset 2 has length
// 34, so the next marker is at 38. Returns -1 when a marker is not where expected or the data ends
// before a scan. The result itself is not compared with the array size.
qsizetype scanDataStart(const QByteArray &jpeg)
{
    qsizetype i = 2;
    while (i + 4 <= jpeg.size()) {
        if (uchar(jpeg[i]) != 0xFF) return -1;
        const uchar marker = uchar(jpeg[i + 1]);
        const int length = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        if (marker == 0xDA) return i + 2 + length;
        i += 2 + length;
    }
    return -1;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    file.close();
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

} // namespace imagefixtures
