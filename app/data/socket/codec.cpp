/*
 * Turns packets into messages of a binary header and a JSON body, and back. Encoding merges
 * version, command and fields into one object, refuses what JSON cannot hold, then writes the
 * header and copies the text behind it. Decoding first offers the body to the room-update reader;
 * what that declines passes the size, UTF-8 and nesting checks, then the parser, and last the
 * extraction of version and command. Because the checks run in this order, an error names the
 * first rule the message breaks.
 */
#include "data/socket/codec.h"
#include "core/json/json_nesting.h"

#include "data/socket/byte_array.h"
#include "data/socket/packet.h"
#include "entity/room/room_update_text.h"

#include "core/json/json.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Whether `data` is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// beyond U+10FFFF).
bool packetBodyIsValidUtf8(const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *end = p + size;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        // The smallest code point that needs this many bytes; a lower result is an overlong form.
        // C0 80 decodes to 0, which is below 0x80, and is refused.
        quint32 min = 0;
        quint32 cp = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
            cp = c & 0x07;
        } else {
            return false;
        }
        // With two continuation bytes expected, three bytes must be left, so the reads below stay
        // inside the body.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // ED A0 80, for example, has a valid bit pattern but decodes to the surrogate 0xD800.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

// Whether objects and arrays nest deeper than `limit`, counted outside strings.
bool packetHasNonFiniteNumber(const core::Json &value)
{
    // The library's dump writes NaN and infinities as null without an error, so encode searches
    // the whole value here before dumping it.
    if (value.is_number_float()) return !std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto &item : value)
            if (packetHasNonFiniteNumber(item)) return true;
    }
    return false;
}

std::optional<int> packetHeaderInt(const core::Json &value)
{
    if (value.is_number_unsigned()) {
        const auto v = value.get<quint64>();
        if (v > quint64(std::numeric_limits<int>::max())) return std::nullopt;
        return int(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<qint64>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
        return int(v);
    }
    return std::nullopt;
}

} // namespace

PacketDecodeError::PacketDecodeError(Kind kind, qsizetype byteCount)
    : std::runtime_error(QStringLiteral("%1, bytes=%2").arg(kindName(kind)).arg(byteCount).toStdString()), m_kind(kind),
      m_byteCount(byteCount)
{
}

QString PacketDecodeError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::tooShort: return QStringLiteral("数据长度不足");
    case Kind::emptyBody: return QStringLiteral("数据包体为空");
    case Kind::invalidUtf8: return QStringLiteral("包体不是有效的UTF-8");
    case Kind::invalidJson: return QStringLiteral("包体不是有效的JSON");
    case Kind::notAnObject: return QStringLiteral("包体不是JSON对象");
    case Kind::tooDeep: return QStringLiteral("包体嵌套过深");
    case Kind::badVersion: return QStringLiteral("version缺失或不是整数");
    case Kind::badCommand: return QStringLiteral("command缺失或不是整数");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("未知错误");
}

QByteArray CodeC::encode(const Packet &packet)
{
    // Version and command are inserted first because the object keeps insertion order and the body
    // has to start with them.
    core::Json body = core::Json::object();
    body["version"] = packet.version;
    body["command"] = packet.command;
    if (packet.fields.is_object()) {
        // A field named "version" or "command" overwrites the header's copy in place.
        for (auto it = packet.fields.begin(); it != packet.fields.end(); ++it) body[it.key()] = it.value();
    }
    if (packetHasNonFiniteNumber(body)) throw PacketEncodeError("数据包含无法编码为JSON的数值");
    std::string text;
    try {
        // With its default settings dump throws on a string that is not valid UTF-8.
        text = body.dump();
    } catch (const nlohmann::ordered_json::exception &) {
        throw PacketEncodeError("数据包含无法编码为JSON的文本");
    }
    const auto length = qsizetype(text.size());
    // The header length is subtracted from the limit, not added to the length, so the int sum
    // below cannot overflow.
    if (length > std::numeric_limits<qint32>::max() - kHeaderLength) throw PacketEncodeError("数据包过大");

    ByteArray out(int(length) + kHeaderLength);
    // The header holds only the low 8 bits of the version and the low 16 bits of the command;
    // decoding takes both from the body, where they are whole.
    out.writeInt(kMagic);
    out.writeByte(packet.version);
    out.writeByte(kFlag);
    out.writeShort(qint16(packet.command));
    out.writeInt(qint32(length));
    // This copy shares the writer's data until begin() detaches it; the text then replaces the
    // zeros behind the header.
    QByteArray bytes = out.buffer();
    std::copy(text.begin(), text.end(), bytes.begin() + kHeaderLength);
    return bytes;
}

namespace {

// The checks every message goes through before its body is read.
void packetCheckMessage(const QByteArray &bytes)
{
    using Kind = PacketDecodeError::Kind;
    const qsizetype size = bytes.size();
    if (size < CodeC::kHeaderLength) throw PacketDecodeError(Kind::tooShort, size);
    const char *body = bytes.constData() + CodeC::kHeaderLength;
    const qsizetype bodySize = size - CodeC::kHeaderLength;
    // A message of exactly 12 bytes passes the length check above but is a header alone.
    if (bodySize == 0) throw PacketDecodeError(Kind::emptyBody, size);
    if (!packetBodyIsValidUtf8(body, bodySize)) throw PacketDecodeError(Kind::invalidUtf8, size);
    if (core::jsonTextNestsDeeperThan(body, bodySize, CodeC::kMaxNesting)) throw PacketDecodeError(Kind::tooDeep, size);
}

// Expects packetCheckMessage to have passed: the body pointer is formed without another length
// check.
Packet packetFromDocument(const QByteArray &bytes)
{
    using Kind = PacketDecodeError::Kind;
    const qsizetype size = bytes.size();
    const char *body = bytes.constData() + CodeC::kHeaderLength;
    const qsizetype bodySize = size - CodeC::kHeaderLength;
    // With exceptions off, bad text gives a discarded value, and the parser's own message never
    // arises.
    core::Json json = core::Json::parse(body, body + bodySize, nullptr, false);
    if (json.is_discarded()) throw PacketDecodeError(Kind::invalidJson, size);
    if (!json.is_object()) throw PacketDecodeError(Kind::notAnObject, size);

    const auto versionIt = json.find("version");
    const std::optional<int> version = versionIt == json.end() ? std::nullopt : packetHeaderInt(*versionIt);
    if (!version) throw PacketDecodeError(Kind::badVersion, size);
    const auto commandIt = json.find("command");
    const std::optional<int> command = commandIt == json.end() ? std::nullopt : packetHeaderInt(*commandIt);
    if (!command) throw PacketDecodeError(Kind::badCommand, size);
    // Erasing from an ordered object shifts the later entries, so both values were copied out as
    // ints beforehand. What remains are the command's own fields.
    json.erase("version");
    json.erase("command");

    Packet packet;
    packet.version = *version;
    packet.command = *command;
    packet.fields = std::move(json);
    return packet;
}

} // namespace

Packet CodeC::decode(const QByteArray &bytes)
{
    // A room update, the largest packet by far, goes straight into its room. A body the
    // direct reader takes is well-formed UTF-8 and nested within the limit, so it would
    // pass the checks below.
    if (bytes.size() > kHeaderLength) {
        const char *body = bytes.constData() + kHeaderLength;
        // Getting nothing back is not an error here: the document route below reads the message or
        // names its fault.
        if (std::optional<RoomUpdateBody> update = roomUpdateFromBody(body, bytes.constData() + bytes.size(), kMaxNesting)) {
            Packet packet;
            packet.version = update->version;
            packet.command = update->command;
            packet.fields = std::move(update->fields);
            packet.room = std::move(update->room);
            return packet;
        }
    }
    // Messages of 12 bytes or fewer skip the direct reader and get their error here.
    packetCheckMessage(bytes);
    return packetFromDocument(bytes);
}

Packet CodeC::decodeAsDocument(const QByteArray &bytes)
{
    packetCheckMessage(bytes);
    return packetFromDocument(bytes);
}
