/*
 * Recognises four picture formats by their leading bytes and takes the size from fixed offsets or,
 * for JPEG, by walking the segments. Each reader wraps the data in HeaderBytes, whose reads come
 * back empty outside the data; a reader dereferences such a result only after a length check has
 * covered the offset. The JPEG walk also hands APP1 segments to the Exif reader for the
 * orientation. Sizes are returned as stored, leaving the swap of sides to the metadata type.
 */
#include "utils/image/image_header_reader.h"

namespace imageheader {

namespace {

// Bounds-checked reads: each answers nothing when the field does not lie wholly inside
// the data.
class HeaderBytes {
public:
    explicit HeaderBytes(const QByteArray &data) : m_data(reinterpret_cast<const uchar *>(data.constData())), m_size(data.size()) {}

    qint64 size() const { return m_size; }
    bool has(qint64 offset, qint64 length) const
    {
        // Subtracting from m_size instead of adding offset and length keeps huge values from
        // overflowing.
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }
    std::optional<quint32> u8(qint64 at) const
    {
        if (!has(at, 1)) return std::nullopt;
        return m_data[at];
    }
    std::optional<quint32> be16(qint64 at) const
    {
        if (!has(at, 2)) return std::nullopt;
        return (quint32(m_data[at]) << 8) | m_data[at + 1];
    }
    std::optional<quint32> le16(qint64 at) const
    {
        if (!has(at, 2)) return std::nullopt;
        return quint32(m_data[at]) | (quint32(m_data[at + 1]) << 8);
    }
    std::optional<quint32> le24(qint64 at) const
    {
        if (!has(at, 3)) return std::nullopt;
        return quint32(m_data[at]) | (quint32(m_data[at + 1]) << 8) | (quint32(m_data[at + 2]) << 16);
    }
    std::optional<quint32> be32(qint64 at) const
    {
        if (!has(at, 4)) return std::nullopt;
        return (quint32(m_data[at]) << 24) | (quint32(m_data[at + 1]) << 16) | (quint32(m_data[at + 2]) << 8)
            | m_data[at + 3];
    }
    std::optional<quint32> le32(qint64 at) const
    {
        if (!has(at, 4)) return std::nullopt;
        return quint32(m_data[at]) | (quint32(m_data[at + 1]) << 8) | (quint32(m_data[at + 2]) << 16)
            | (quint32(m_data[at + 3]) << 24);
    }
    std::optional<quint32> u16(qint64 at, bool littleEndian) const { return littleEndian ? le16(at) : be16(at); }
    std::optional<quint32> u32(qint64 at, bool littleEndian) const { return littleEndian ? le32(at) : be32(at); }
    bool startsWith(qint64 at, const char *text, qint64 length) const
    {
        if (!has(at, length)) return false;
        for (qint64 k = 0; k < length; ++k)
            if (m_data[at + k] != uchar(text[k])) return false;
        return true;
    }

private:
    const uchar *m_data;
    qint64 m_size;
};

ImageFileMetadata headerMetadata(ImageFileFormat format, qint64 width, qint64 height, int orientation = 1)
{
    return {.format = format, .storedWidth = width, .storedHeight = height, .orientation = orientation};
}

bool isHeaderFrameMarker(quint32 marker)
{
    // The frame headers that carry the size lie in C0 to CF, except C4 (Huffman tables), C8
    // (reserved) and CC (arithmetic coding conditions).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

std::optional<ImageFileMetadata> readPng(const QByteArray &data)
{
    const HeaderBytes b(data);
    static const char kSignature[] = {char(137), 80, 78, 71, 13, 10, 26, 10};
    // 24 bytes reach the end of the height field, which makes both reads below valid.
    if (b.size() < 24 || !b.startsWith(0, kSignature, 8)) return std::nullopt;
    return headerMetadata(ImageFileFormat::png, *b.be32(16), *b.be32(20));
}

std::optional<ImageFileMetadata> readGif(const QByteArray &data)
{
    const HeaderBytes b(data);
    if (b.size() < 10 || !(b.startsWith(0, "GIF87a", 6) || b.startsWith(0, "GIF89a", 6))) return std::nullopt;
    return headerMetadata(ImageFileFormat::gif, *b.le16(6), *b.le16(8));
}

std::optional<ImageFileMetadata> readWebp(const QByteArray &data)
{
    const HeaderBytes b(data);
    // 30 bytes cover the furthest field read below, in the VP8X and VP8 layouts alike.
    if (b.size() < 30 || !b.startsWith(0, "RIFF", 4) || !b.startsWith(8, "WEBP", 4)) return std::nullopt;
    // VP8X stores each side minus one in 24 bits, so a stored 1919 means 1920.
    if (b.startsWith(12, "VP8X", 4))
        return headerMetadata(ImageFileFormat::webp, qint64(*b.le24(24)) + 1, qint64(*b.le24(27)) + 1);
    // The lower 14 bits hold the side; the upper two are a scaling hint and are masked off.
    if (b.startsWith(12, "VP8 ", 4) && *b.u8(23) == 0x9D && *b.u8(24) == 0x01 && *b.u8(25) == 0x2A)
        return headerMetadata(ImageFileFormat::webp, *b.le16(26) & 0x3FFF, *b.le16(28) & 0x3FFF);
    if (b.startsWith(12, "VP8L", 4) && b.size() >= 25 && *b.u8(20) == 0x2F) {
        const quint32 v = *b.le32(21);
        // Both sides are packed minus one: width in bits 0 to 13, height in bits 14 to 27. For
        // example, 802915 is 99 + 49 × 16384, giving 100 × 50.
        return headerMetadata(ImageFileFormat::webp, qint64(v & 0x3FFF) + 1, qint64((v >> 14) & 0x3FFF) + 1);
    }
    // A WebP whose size this reader cannot tell is still a WebP.
    return headerMetadata(ImageFileFormat::webp, 0, 0);
}

std::optional<int> readExifOrientation(const QByteArray &data, qint64 p, qint64 m)
{
    const HeaderBytes b(data);
    const qint64 n = b.size();
    if (m < 14 || p < 0 || p > n || m > n - p) return std::nullopt;
    // 14 bytes are the 6-byte Exif prefix plus the 8-byte TIFF header.
    if (!b.startsWith(p, "Exif", 4) || n < p + 14) return std::nullopt;
    bool little;
    if (b.startsWith(p + 6, "II", 2)) little = true;
    else if (b.startsWith(p + 6, "MM", 2)) little = false;
    else return std::nullopt;
    // An empty read also differs from 42, so it is rejected here too.
    if (b.u16(p + 8, little) != 42u) return std::nullopt;
    const qint64 tiff = p + 6;
    const auto first = b.u32(p + 10, little);
    if (!first) return std::nullopt;
    // TIFF offsets count from the byte order mark, not from the start of the file.
    const qint64 directory = tiff + qint64(*first); // at most 2^32 past the start: no overflow in 64 bits
    const auto count = b.u16(directory, little);
    if (directory < tiff || !count) return std::nullopt;
    for (qint64 k = 0; k < qint64(*count); ++k) {
        // Entries of 12 bytes follow the 2-byte count. The count may claim more than the data
        // holds; the check below ends the loop there.
        const qint64 entry = directory + 2 + k * 12;
        if (!b.has(entry, 12)) break;
        // Only tag 0x0112 stored as a 16-bit number (type 3) qualifies; its value sits in the
        // first two bytes of the entry's value field.
        if (*b.u16(entry, little) != 0x0112 || *b.u16(entry + 2, little) != 3 || *b.u32(entry + 4, little) < 1)
            continue;
        const quint32 value = *b.u16(entry + 8, little);
        if (value >= 1 && value <= 8) return int(value);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ImageFileMetadata> readJpeg(const QByteArray &data)
{
    const HeaderBytes b(data);
    const qint64 n = b.size();
    if (n < 4 || *b.u8(0) != 0xFF || *b.u8(1) != 0xD8) return std::nullopt;
    qint64 i = 2;
    int orientation = 1;
    qint64 width = 0;
    qint64 height = 0;
    while (i + 4 <= n) {
        // Steps over stray bytes until the next possible marker.
        if (*b.u8(i) != 0xFF) {
            ++i;
            continue;
        }
        quint32 marker = *b.u8(i + 1);
        qint64 j = i + 2;
        // A marker may be preceded by extra FF fill bytes; j ends up just past the real marker
        // code.
        while (marker == 0xFF && j < n) {
            marker = *b.u8(j);
            ++j;
        }
        // After the end marker or the start of scan data there are no more header segments to
        // walk.
        if (marker == 0xD9 || marker == 0xDA || j + 2 > n) break;
        // The length includes its own two bytes, so the payload starts at j + 2 and is length - 2
        // long.
        const qint64 length = *b.be16(j);
        if (length < 2 || j + length > n) break;
        if (marker == 0xE1) {
            // A segment without a valid orientation leaves an earlier one in place.
            if (const auto found = readExifOrientation(data, j + 2, length - 2)) orientation = *found;
        }
        // Seven bytes cover the length, the sample precision, then height before width.
        if (isHeaderFrameMarker(marker) && length >= 7) {
            height = *b.be16(j + 3);
            width = *b.be16(j + 5);
        }
        // With a marker at 2, j is 4; a length of 16 puts the next marker at 20.
        i = j + length;
    }
    // Data cut off before the frame header ends here too, so a JPEG without a size is not
    // recognised, unlike a WebP.
    if (width <= 0 || height <= 0) return std::nullopt;
    return headerMetadata(ImageFileFormat::jpeg, width, height, orientation);
}

std::optional<ImageFileMetadata> read(const QByteArray &bytes)
{
    if (auto m = readJpeg(bytes)) return m;
    if (auto m = readPng(bytes)) return m;
    if (auto m = readGif(bytes)) return m;
    return readWebp(bytes);
}

} // namespace imageheader
