/*
 * Writes big-endian integers into a buffer whose size is fixed at construction. Each write checks
 * its room first, then stores the bytes and moves the position, so a refused write changes
 * neither. Indexing and hashing cover the whole buffer, whatever the position.
 */
#include "data/socket/byte_array.h"

#include <QString>

// A negative length gives an empty buffer.
ByteArray::ByteArray(int length) : m_buffer(qMax(0, length), '\0') {}

void ByteArray::ensureRoom(int bytes) const
{
    // Summed in 64 bits so that the addition cannot overflow. With length 12 and position 10, four
    // bytes would end at 14 and are refused; an end equal to the length passes.
    const qint64 end = qint64(m_offset) + bytes;
    if (end > m_buffer.size()) {
        throw ByteArrayRangeError(QStringLiteral("attempted to write to offset %1, length is %2")
                                      .arg(end)
                                      .arg(m_buffer.size())
                                      .toStdString());
    }
}

void ByteArray::writeInt(qint32 value)
{
    ensureRoom(4);
    // Unsigned, so the shifts never involve a sign bit: 0x12345678 is stored as 12 34 56 78.
    const quint32 v = quint32(value);
    char *out = m_buffer.data() + m_offset;
    out[0] = char((v >> 24) & 0xFF);
    out[1] = char((v >> 16) & 0xFF);
    out[2] = char((v >> 8) & 0xFF);
    out[3] = char(v & 0xFF);
    m_offset += 4;
}

void ByteArray::writeShort(qint16 value)
{
    ensureRoom(2);
    const quint16 v = quint16(value);
    char *out = m_buffer.data() + m_offset;
    out[0] = char((v >> 8) & 0xFF);
    out[1] = char(v & 0xFF);
    m_offset += 2;
}

void ByteArray::writeByte(int value)
{
    ensureRoom(1);
    m_buffer[m_offset] = char(value & 0xFF);
    m_offset += 1;
}

void ByteArray::setOffset(int offset)
{
    // A position equal to the length is valid: it is where the last write leaves it.
    if (offset < 0 || offset > m_buffer.size()) {
        throw ByteArrayRangeError(
            QStringLiteral("attempting to set offset to %1, length is %2").arg(offset).arg(m_buffer.size()).toStdString());
    }
    m_offset = offset;
}

qint8 ByteArray::operator[](int index) const
{
    if (index < 0 || index >= m_buffer.size()) {
        throw ByteArrayRangeError(
            QStringLiteral("index %1 out of range, length is %2").arg(index).arg(m_buffer.size()).toStdString());
    }
    return qint8(m_buffer.at(index));
}

qint64 ByteArray::hashCode() const
{
    // All arithmetic wraps in 64 bits; the right shifts keep the sign (arithmetic).
    quint64 h = 0x811C9DC5u;
    for (const char c : m_buffer) {
        // The byte is sign-extended before the XOR, so 0xFF enters as 64 one bits and not as 255.
        h ^= quint64(qint64(qint8(c)));
        h *= 16777619u;
    }
    const auto sar = [](quint64 v, int n) { return quint64(qint64(v) >> n); };
    h += h << 13;
    h ^= sar(h, 7);
    h += h << 3;
    h ^= sar(h, 17);
    h += h << 5;
    return qint64(h);
}
