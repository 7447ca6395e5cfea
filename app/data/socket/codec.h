#pragma once

// The wire form of a room-channel packet: a 12-byte big-endian header (magic
// 0x12345678, version, flag 1, command, body length) followed by the body, the
// compact UTF-8 JSON text of one object that starts with "version" and "command" and
// goes on with the packet's fields.
//
// Decoding skips the header without looking at it: the command in the body is the one
// that counts. Any malformed message is a PacketDecodeError whose text names only the
// kind of fault and the message's size, never the parser's text (which may quote a
// token it met).

#include <QByteArray>
#include <QString>

#include <stdexcept>

struct Packet;

class PacketDecodeError : public std::runtime_error {
public:
    enum class Kind { tooShort, emptyBody, invalidUtf8, invalidJson, notAnObject, tooDeep, badVersion, badCommand };

    PacketDecodeError(Kind kind, qsizetype byteCount);

    Kind kind() const { return m_kind; }
    qsizetype byteCount() const { return m_byteCount; }
    static QString kindName(Kind kind);

private:
    Kind m_kind;
    qsizetype m_byteCount;
};

// A packet whose fields JSON cannot represent (a number that is not finite).
class PacketEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CodeC {
public:
    static constexpr qint32 kMagic = 0x12345678;
    static constexpr int kHeaderLength = 12;
    static constexpr int kFlag = 1;
    // Deeper bodies are refused before they are parsed; no packet of the service
    // nests anywhere near this.
    static constexpr int kMaxNesting = 64;

    static QByteArray encode(const Packet &packet);
    // A room update (2000, 2002) comes with its room read from the body (Packet::room).
    static Packet decode(const QByteArray &bytes);
    // The whole body read as one JSON document, without reading a room update's room:
    // what decode gives for every other packet, its errors included.
    static Packet decodeAsDocument(const QByteArray &bytes);
};
