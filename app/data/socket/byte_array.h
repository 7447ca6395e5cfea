#pragma once

// A big-endian writer over a zero-filled byte buffer of fixed length: what the room
// channel's packet encoder writes its header and body with. Writing past the end and
// moving the position outside the buffer are range errors; the encoder sizes its
// buffer exactly, so neither happens while encoding.

#include <QByteArray>

#include <stdexcept>

class ByteArrayRangeError : public std::range_error {
public:
    using std::range_error::range_error;
};

class ByteArray {
public:
    explicit ByteArray(int length);

    // Signed 32-bit, big-endian; advances by 4.
    void writeInt(qint32 value);
    // Signed 16-bit, big-endian; advances by 2.
    void writeShort(qint16 value);
    // The low 8 bits of `value`; advances by 1.
    void writeByte(int value);

    int length() const { return int(m_buffer.size()); }
    const QByteArray &buffer() const { return m_buffer; }
    int offset() const { return m_offset; }
    // Throws ByteArrayRangeError below 0 or beyond the length.
    void setOffset(int offset);
    // The byte at `index`, read as a signed 8-bit value.
    qint8 operator[](int index) const;

    bool operator==(const ByteArray &other) const { return m_buffer == other.m_buffer; }
    // FNV-1a over the bytes read as signed values, in unsigned 64-bit arithmetic, then
    // the avalanche steps (arithmetic right shifts). Leaves the position as it is.
    qint64 hashCode() const;

private:
    void ensureRoom(int bytes) const;

    QByteArray m_buffer;
    int m_offset = 0;
};
