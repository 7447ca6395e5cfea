// The room channel's packet format: the encoder's exact bytes, the decoder's refusals
// and its leniency about the header, the big-endian writer, and a seeded fuzz run.

#include "data/socket/byte_array.h"
#include "data/socket/codec.h"
#include "data/socket/packet.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using Json = core::Json;

// Turns hex digits into raw bytes, two digits to a byte, so "03EE" gives 0x03 and 0xEE. The tests
// use it for whole messages and for single slices of an expected header.
QByteArray header(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Puts a 12-byte header with a correct length before a hand-written body. The command argument
// goes into the header alone; the body carries its own, so a test can make the two disagree.
QByteArray withHeader(const QByteArray &body, int command = 1000)
{
    // Eight bytes of the header; the last two are zeros that the next lines overwrite with the
    // command.
    QByteArray out = QByteArray::fromHex("1234567801010000") ;
    // High byte first: 1007 is 0x03EF, so byte 6 becomes 0x03 and byte 7 becomes 0xEF.
    out[6] = char((command >> 8) & 0xFF);
    out[7] = char(command & 0xFF);
    // Each narrowing to char keeps the low 8 bits of the shifted value, so a 28-byte body appends
    // 00 00 00 1C.
    const auto n = quint32(body.size());
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return out + body;
}

TEST(RoomCodec, TheHeartbeatEncodesToItsGoldenBytes)
{
    // With no fields the body holds just the two header copies. It is 28 bytes long, which is the
    // 0x1C that ends the header, and command 1000 is the 03E8 before the length.
    const QByteArray bytes = CodeC::encode(Packet::createPacket(Json::object(), SocketCommand::heartbeat));
    EXPECT_EQ(bytes.left(12), header("12345678010103E80000001C"));
    EXPECT_EQ(bytes.mid(12), QByteArray(R"({"version":1,"command":1000})"));
    EXPECT_EQ(bytes.mid(12).size(), 28);
}

TEST(RoomCodec, TheBodyIsCompactUtf8AndItsLengthCountsBytes)
{
    Json fields = Json::object();
    fields["roomId"] = 17;
    fields["content"] = "你好";
    const QByteArray bytes = CodeC::encode(Packet::createPacket(fields, SocketCommand::chatMessage));
    const QByteArray body = bytes.mid(12);
    EXPECT_EQ(body, QByteArray(R"({"version":1,"command":1006,"roomId":17,"content":"你好"})"));
    // Two Chinese characters are six bytes; the length field counts bytes.
    EXPECT_EQ(QByteArray("你好").size(), 6);
    // The length sits in bytes 8 to 11. The cast to quint8 must come before the widening: where
    // char is signed, a byte of 0x80 or more would otherwise fill the upper bits with ones.
    const quint32 declared = (quint32(quint8(bytes[8])) << 24) | (quint32(quint8(bytes[9])) << 16)
                             | (quint32(quint8(bytes[10])) << 8) | quint8(bytes[11]);
    EXPECT_EQ(declared, quint32(body.size()));
    // 0x03EE is 1006, so the header and the body name the same command here.
    EXPECT_EQ(bytes.mid(6, 2), header("03EE"));
}

// A caller's field can override the command in the body. The value changes but the key keeps its
// second place, and decoding takes it out of the fields again, so the packet comes back with
// command 42 and the single field x.
TEST(RoomCodec, AFieldNamedLikeTheHeaderReplacesItsCopyAndIsDroppedOnDecoding)
{
    Json fields = Json::object();
    fields["command"] = 42;
    fields["x"] = true;
    const QByteArray bytes = CodeC::encode(Packet::createPacket(fields, 1006));
    EXPECT_EQ(bytes.mid(12), QByteArray(R"({"version":1,"command":42,"x":true})"));
    const Packet back = CodeC::decode(bytes);
    EXPECT_EQ(back.command, 42); // the body is authoritative
    EXPECT_EQ(back.fields, Json({{"x", true}}));
}

// The keys z, a, m are not in alphabetical order, so a container that sorts its keys would fail
// here.
TEST(RoomCodec, ARoundTripKeepsFieldsInTheirOrder)
{
    Json fields = Json::object();
    fields["z"] = "末";
    fields["a"] = Json::array({1, 2.5, nullptr, Json::object({{"k", "v"}})});
    fields["m"] = false;
    const Packet back = CodeC::decode(CodeC::encode(Packet::createPacket(fields, 1010)));
    EXPECT_EQ(back.version, 1);
    EXPECT_EQ(back.command, 1010);
    // Comparing the dumped texts checks the key order as well as the values, nested ones included.
    EXPECT_EQ(back.fields.dump(), fields.dump());
    // The count of 3 covers z, a and m; version and command are not counted.
    EXPECT_EQ(back.toString(), QStringLiteral("Packet{version: 1, command: 1010, fieldCount: 3}"));
}

TEST(RoomCodec, TheHeaderIsNotInspected)
{
    // Header 1007, body 1009: handled as 1009. A wrong magic, version, flag and length pass too.
    QByteArray bytes = withHeader(R"({"version":3,"command":1009,"success":true})", 1007);
    // These writes damage the first magic byte, the version, the flag and the low length byte. The
    // header then declares 1 byte while the body has 43, and the decoder still reads the whole
    // body after byte 12.
    bytes[0] = 0x00;
    bytes[4] = 9;
    bytes[5] = 0;
    bytes[11] = 1;
    const Packet packet = CodeC::decode(bytes);
    EXPECT_EQ(packet.command, 1009);
    EXPECT_EQ(packet.version, 3); // stored, not validated
    EXPECT_EQ(packet.fields, Json({{"success", true}}));
}

// Each kind of refusal has at least one message that triggers it, and the error must also report
// the message's size without quoting the body.
TEST(RoomCodec, MalformedMessagesAreErrorsOfTheirKind)
{
    using Kind = PacketDecodeError::Kind;
    struct Case {
        const char *name;
        QByteArray bytes;
        Kind kind;
    };
    // This text stands in the body that lacks its closing brace, where a parser's own error
    // message could quote the input.
    const QByteArray token = "tok-SECRET-123";
    // Eleven bytes is one short of a header, and twelve is a header with no body. C3 must be
    // followed by a continuation byte, which 28 is not; C0 AF is a two-byte spelling of a one-byte
    // character; ED A0 80 encodes a surrogate. A version of 1.0 is refused because it is not
    // written as an integer, and 99999999999 does not fit in 32 bits.
    const std::vector<Case> cases = {
        {"empty message", QByteArray(), Kind::tooShort},
        {"eleven bytes", header("12345678010103E8000000"), Kind::tooShort},
        {"header only", header("12345678010103E800000000"), Kind::emptyBody},
        {"invalid UTF-8", withHeader("{\"version\":1,\"command\":1,\"t\":\"\xC3\x28\"}"), Kind::invalidUtf8},
        {"overlong UTF-8", withHeader("{\"version\":1,\"command\":1,\"t\":\"\xC0\xAF\"}"), Kind::invalidUtf8},
        {"encoded surrogate", withHeader("{\"version\":1,\"command\":1,\"t\":\"\xED\xA0\x80\"}"), Kind::invalidUtf8},
        {"not JSON", withHeader("{\"version\":1,\"command\":1,\"token\":\"" + token + "\""), Kind::invalidJson},
        {"trailing garbage", withHeader(R"({"version":1,"command":1}x)"), Kind::invalidJson},
        {"an array", withHeader(R"([1,2])"), Kind::notAnObject},
        {"a text", withHeader(R"("x")"), Kind::notAnObject},
        {"no version", withHeader(R"({"command":1000})"), Kind::badVersion},
        {"version as text", withHeader(R"({"version":"1","command":1000})"), Kind::badVersion},
        {"version as decimal", withHeader(R"({"version":1.0,"command":1000})"), Kind::badVersion},
        {"no command", withHeader(R"({"version":1})"), Kind::badCommand},
        {"command null", withHeader(R"({"version":1,"command":null})"), Kind::badCommand},
        {"command too large", withHeader(R"({"version":1,"command":99999999999})"), Kind::badCommand},
        {"nested too deep", withHeader(QByteArray(R"({"version":1,"command":1,"a":)") + QByteArray(200, '[')
                                       + QByteArray(200, ']') + "}"),
         Kind::tooDeep},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A plain try block is used because the kind, size and text of the exception are checked.
        // An exception of another type leaves the block and fails the test.
        try {
            CodeC::decode(c.bytes);
            ADD_FAILURE() << "decoded";
        } catch (const PacketDecodeError &e) {
            EXPECT_EQ(e.kind(), c.kind);
            // The size is that of the whole message with its header, so the header-only case
            // reports 12 and the empty one 0.
            EXPECT_EQ(e.byteCount(), c.bytes.size());
            // The text names the kind and the size, never the content.
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(token)));
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("bytes=%1").arg(c.bytes.size())));
        }
    }
}

TEST(RoomCodec, AnEmptyFieldMapStillCarriesVersionAndCommand)
{
    const QByteArray bytes = CodeC::encode(Packet::createPacket(Json::object(), 1002));
    EXPECT_EQ(bytes.mid(12), QByteArray(R"({"version":1,"command":1002})"));
    EXPECT_TRUE(CodeC::decode(bytes).fields.empty());
}

TEST(RoomCodec, AValueJsonCannotHoldMakesTheEncoderThrow)
{
    Json fields = Json::object();
    // JSON has no way to write NaN, so the encoder has to refuse the packet as a whole.
    fields["n"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(CodeC::encode(Packet::createPacket(fields, 1006)), PacketEncodeError);
    Json bad = Json::object();
    // The second cause is a text that is not valid UTF-8, and it must surface as the same
    // exception type.
    bad["t"] = std::string("\xC3\x28");
    EXPECT_THROW(CodeC::encode(Packet::createPacket(bad, 1006)), PacketEncodeError);
}

// Damages a valid message in 20000 rounds and accepts two outcomes: a packet with well-formed
// fields, or a PacketDecodeError. Another exception type would end the test.
TEST(RoomCodec, SeededRandomDamageNeverCrashesTheDecoder)
{
    // The fixed seed gives the same sequence of edits in each run, so a failing round can be
    // reproduced.
    QRandomGenerator random(20260105);
    Json fields = Json::object();
    fields["roomId"] = 9;
    fields["content"] = "写作的日子";
    fields["list"] = Json::array({1, "二", Json::object({{"three", 3}})});
    const QByteArray good = CodeC::encode(Packet::createPacket(fields, 1007));
    int decoded = 0;
    int refused = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes = good;
        // One to six edits, applied one after another, so a later edit works on what the earlier
        // ones left.
        const int edits = 1 + int(random.bounded(6));
        for (int e = 0; e < edits; ++e) {
            switch (random.bounded(4)) {
            case 0: // flip a byte
                // An earlier cut may have left no bytes, and then there is no valid index to write
                // to.
                if (!bytes.isEmpty()) bytes[int(random.bounded(int(bytes.size())))] = char(random.bounded(256));
                break;
            case 1: // cut
                // The added 1 lets the cut fall anywhere from 0, which empties the message, to the
                // full size, which leaves it as it was.
                bytes.truncate(int(random.bounded(int(bytes.size()) + 1)));
                break;
            case 2: // insert
                bytes.insert(int(random.bounded(int(bytes.size()) + 1)), char(random.bounded(256)));
                break;
            default: // duplicate a slice
                if (bytes.size() > 2) {
                    const int at = int(random.bounded(int(bytes.size()) - 1));
                    // Copies one to eight bytes and puts the copy in front of the original. Near
                    // the end mid() returns just the bytes that are left.
                    bytes.insert(at, bytes.mid(at, 1 + int(random.bounded(8))));
                }
            }
        }
        try {
            const Packet p = CodeC::decode(bytes);
            EXPECT_TRUE(p.fields.is_object());
            // Version is moved out of the body into the packet, so it must not remain among the
            // fields.
            EXPECT_FALSE(p.fields.contains("version"));
            ++decoded;
        } catch (const PacketDecodeError &) {
            ++refused;
        }
    }
    // Both counters must move; if they did not, the damage would be exercising one path of the
    // decoder alone.
    EXPECT_GT(refused, 0);
    EXPECT_GT(decoded, 0); // header damage alone still decodes
}

TEST(RoomByteArray, WritesBigEndianAndRefusesToRunPastItsEnd)
{
    // Seven bytes are exactly one int, one short and one byte. In two's complement -2 is FFFFFFFE,
    // and its first byte reads back as the signed value -1.
    ByteArray buffer(7);
    buffer.writeInt(-2);
    buffer.writeShort(0x1234);
    buffer.writeByte(0x1FF); // the low 8 bits
    EXPECT_EQ(buffer.buffer(), QByteArray::fromHex("FFFFFFFE1234FF"));
    EXPECT_EQ(buffer[0], qint8(-1));
    EXPECT_EQ(buffer.offset(), 7);

    struct Case {
        const char *name;
        std::function<void(ByteArray &)> run;
        const char *message;
    };
    // A refused write reports the position where it would have ended: an int at 2, a short at 4
    // and a byte at 5 all end at 6, past the length of 5. A refused setOffset reports the
    // requested offset itself.
    const std::vector<Case> cases = {
        {"int", [](ByteArray &b) { b.writeInt(1); }, "attempted to write to offset 6, length is 5"},
        {"short", [](ByteArray &b) { b.setOffset(4); b.writeShort(1); }, "attempted to write to offset 6, length is 5"},
        {"byte", [](ByteArray &b) { b.setOffset(5); b.writeByte(1); }, "attempted to write to offset 6, length is 5"},
        {"offset below", [](ByteArray &b) { b.setOffset(-1); }, "attempting to set offset to -1, length is 5"},
        {"offset beyond", [](ByteArray &b) { b.setOffset(6); }, "attempting to set offset to 6, length is 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ByteArray b(5);
        b.writeShort(0); // position 2
        if (std::string(c.name) == "int") b.setOffset(2);
        try {
            c.run(b);
            ADD_FAILURE() << "no range error";
        } catch (const ByteArrayRangeError &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    ByteArray exact(5);
    exact.setOffset(5); // the end itself is a valid position
    EXPECT_EQ(exact.offset(), 5);
}

TEST(RoomByteArray, EqualityAndTheHashFollowTheBytes)
{
    ByteArray a(4);
    // The bytes 01 FF 7F 80 include -1 and both ends of the signed range, 127 and -128. The third
    // buffer differs from this one in its last byte alone.
    a.writeInt(0x01FF7F80);
    ByteArray b(4);
    b.writeInt(0x01FF7F80);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_EQ(a.offset(), 4); // reading the hash leaves the position
    ByteArray c(4);
    c.writeInt(0x01FF7F81);
    EXPECT_FALSE(a == c);
    EXPECT_NE(a.hashCode(), c.hashCode());
    // Length is part of equality, even when nothing has been written to either buffer.
    EXPECT_FALSE(ByteArray(3) == ByteArray(4));

    // FNV-1a over signed bytes in unsigned 64-bit arithmetic, worked by hand for one byte
    // 0xFF (-1): h = (0x811C9DC5 ^ 0xFFFFFFFFFFFFFFFF) * 16777619 mod 2^64, then the steps.
    ByteArray one(1);
    one.writeByte(0xFF);
    quint64 h = (0x811C9DC5ull ^ ~0ull) * 16777619ull;
    h += h << 13;
    // The cast to qint64 makes the right shift copy the sign bit. The left shifts and additions
    // stay unsigned so that they wrap around instead of overflowing a signed type.
    h ^= quint64(qint64(h) >> 7);
    h += h << 3;
    h ^= quint64(qint64(h) >> 17);
    h += h << 5;
    EXPECT_EQ(one.hashCode(), qint64(h));
    // The empty buffer hashes the offset basis alone.
    quint64 e = 0x811C9DC5ull;
    // With no bytes to mix in, the closing steps still run, so the hash of an empty buffer is not
    // the bare starting value.
    e += e << 13;
    e ^= quint64(qint64(e) >> 7);
    e += e << 3;
    e ^= quint64(qint64(e) >> 17);
    e += e << 5;
    EXPECT_EQ(ByteArray(0).hashCode(), qint64(e));
}

} // namespace
