// A room update read straight from the packet body gives what the document decoder and
// the room form's reader give: the same room, the same remaining fields, the same
// decoding error, for a table of packets (every field kind, absent fields, wrong types,
// repeated keys, room forms that do not read, malformed and truncated bodies).

#include "data/socket/codec.h"
#include "data/socket/packet.h"
#include "entity/room/room_entity.h"
#include "entity/room/room_update_text.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using Json = core::Json;

// Builds a packet by hand: eight fixed bytes with the command in the last two, a four-byte length,
// then the body. Numbers are written high byte first, so command 2000 becomes 07 D0 and a body of
// 300 bytes gets the length 00 00 01 2C.
QByteArray roomTextMessage(const std::string &body, int command = SocketCommand::roomChanged)
{
    QByteArray out = QByteArray::fromHex("1234567801010000");
    out[6] = char((command >> 8) & 0xFF);
    out[7] = char(command & 0xFF);
    const auto n = quint32(body.size());
    // Each conversion to char keeps only the lowest byte, so the four shifts write the length from
    // its highest byte to its lowest.
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return out + QByteArray(body.data(), qsizetype(body.size()));
}

Json roomTextMember(int i)
{
    // The values are picked to exercise a text reader: a null, JSON inside a string, a line break
    // and quotes that have to be escaped, and both values of a boolean.
    Json frame = {{"id", 3},
                  {"itemCode", "frame_spring"},
                  {"itemName", "春日头像框"},
                  {"itemType", "avatar_frame"},
                  {"assetFormat", "png"},
                  {"renderMode", "overlay"},
                  {"iconUrl", "https://cdn.example.com/deco/frame_spring_icon.png"},
                  {"previewUrl", nullptr},
                  {"resourceUrl", "https://cdn.example.com/deco/frame_spring.png"},
                  {"configJson", "{\"glow\":true}"},
                  {"description", "春天\n\"限定\""},
                  {"owned", true},
                  {"equipped", true},
                  {"expired", false},
                  {"expireAt", "2026-03-01 00:00:00"}};
    // Values vary with i, so swapped or repeated members show up in a comparison. Member 1 has
    // userId 8, a word count of 1251 and vipActive false, and the emoji in the nick needs four
    // bytes in UTF-8.
    return {{"id", 50000 + i},
            {"roomId", 1001},
            {"userId", 7 + i},
            {"userNick", "写手" + std::to_string(i) + "号·长夜未眠😀"},
            {"vipActive", i % 3 == 0},
            {"userAvatar", "https://cdn.example.com/avatar/" + std::to_string(i) + ".png"},
            {"userAvatarAvailable", true},
            {"deviceId", 900 + i},
            {"deviceName", "作者的MacBook Pro"},
            {"deviceUuid", "5F1E77AB-" + std::to_string(1000 + i)},
            {"wordCount", 1234 + i * 17},
            {"status", "3"},
            {"joinIndex", i},
            {"lastWriteAt", "2026-01-05 09:12:30"},
            {"createdAt", "2026-01-05 08:31:00"},
            {"updatedAt", nullptr},
            {"decorationMap", {{"avatar_frame", frame}, {"badge", frame}}}};
}

Json roomTextBody(int members, int command = SocketCommand::roomChanged)
{
    // Version and command go in first because the order matters: a body that names its command
    // before its version is not read directly.
    Json body = Json::object();
    body["version"] = 1;
    body["command"] = command;
    body["room"] = {{"id", 1001},          {"ownerUserId", 7},       {"name", "周末万字冲刺房"},
                    {"remark", "一起写"},   {"maxUserCount", members}, {"mode", "3"},
                    {"target", 10000},      {"status", "2"},           {"autoStart", 0},
                    {"allowMidJoin", true}, {"challengeDifficulty", 2}, {"startedAt", "2026-01-05 09:00:00"}};
    Json users = Json::array();
    for (int i = 0; i < members; ++i) users.push_back(roomTextMember(i));
    body["roomUserList"] = users;
    Json progress = Json::array();
    for (int i = 0; i < members; ++i)
        progress.push_back({{"id", i},
                            {"roomId", 1001},
                            {"userId", 7 + i},
                            {"currentStageNo", 2},
                            {"currentStageWordCount", 300 + i},
                            {"totalWordCount", 2300 + i},
                            {"completedStageCount", 1},
                            {"status", "1"},
                            {"currentStageStartedAt", "2026-01-05 09:10:00"},
                            {"completedAt", nullptr},
                            {"failedAt", nullptr}});
    body["challengeProgressList"] = progress;
    body["ownerOrganizerLevel"] = 2;
    body["ownerOrganizerLevelName"] = "金牌组织者";
    // The ids are in falling order, so a reader that sorted them or turned them round would be
    // noticed.
    body["rankingUserIds"] = {9, 8, 7};
    body["settlementRuleVersion"] = 2;
    body["reason"] = "房主修改了房间";
    body["entryNotice"] = {{"userId", 8}, {"text", "欢迎"}};
    return body;
}

// Each edit works on a freshly built body, so one case cannot affect another. With the default of
// three members, the indexes 0 to 2 exist for an edit to change.
template<typename F>
std::string roomTextEdit(F edit, int members = 3)
{
    Json body = roomTextBody(members);
    edit(body);
    return body.dump();
}

// A room as the controller reads a decoded packet: the decoder's, or the form's reader.
std::variant<RoomEntity, std::string> roomTextRoomOf(const Packet &packet)
{
    // A room already read by the decoder is used as it is. Otherwise the form's reader works on
    // the fields, and its failure is returned as text so that both ways can be compared even when
    // they fail.
    if (packet.room) return *packet.room;
    try {
        return RoomEntity::fromResponseData(packet.fields);
    } catch (const std::exception &e) {
        return std::string(e.what());
    }
}

struct RoomTextPacket {
    std::string name;
    QByteArray bytes;
    bool direct; // the room read by the decoder
};

std::vector<RoomTextPacket> roomTextPackets()
{
    // The header names the same command in every case, whatever the body says. The cases with
    // another command, or with none, therefore test what is read from the body.
    const auto body = [](const std::string &name, const std::string &text, bool direct) {
        return RoomTextPacket{name, roomTextMessage(text), direct};
    };
    // The unedited text is kept for the cases that damage it from outside: text after it, a second
    // body, a byte order mark and the cuts.
    const std::string full = roomTextBody(3).dump();
    // The last value says whether the decoder itself must produce the room. Odd values inside a
    // member or the room keep that path, even a key given twice in a member. A wrong shape of the
    // room or its lists, a key repeated at the top level, or an unusual header falls back to the
    // document. The command 4294969296 is 2^32 + 2000, so cutting it to 32 bits would wrongly give
    // 2000.
    std::vector<RoomTextPacket> packets = {
        body("a 100-member room", roomTextBody(100).dump(), true),
        body("room started", roomTextBody(2, SocketCommand::roomStarted).dump(), true),
        body("indented", roomTextBody(2).dump(2), true),
        body("no members", roomTextEdit([](Json &b) { b["roomUserList"] = Json::array(); }), true),
        body("no optional keys", R"({"version":1,"command":2000,"room":{},"roomUserList":[{}]})", true),
        body("progress list null", roomTextEdit([](Json &b) { b["challengeProgressList"] = nullptr; }), true),
        body("progress list absent", roomTextEdit([](Json &b) { b.erase("challengeProgressList"); }), true),
        body("members before the room", R"({"version":1,"command":2000,"roomUserList":[{"id":1}],"room":{"id":5}})", true),
        body("unknown keys", roomTextEdit([](Json &b) { b["x"] = {{"a", {1, 2.5, nullptr}}}; b["roomUserList"][0]["y"] = {true}; }), true),
        // Values a member's reader takes leniently: that member is read from its parsed value.
        body("member id as text", roomTextEdit([](Json &b) { b["roomUserList"][1]["userId"] = "8"; }), true),
        body("word count as a fraction", roomTextEdit([](Json &b) { b["roomUserList"][0]["wordCount"] = 12.5; }), true),
        body("boolean as 1", roomTextEdit([](Json &b) { b["roomUserList"][0]["vipActive"] = 1; }), true),
        body("nick as a number", roomTextEdit([](Json &b) { b["roomUserList"][0]["userNick"] = 42; }), true),
        body("status as a number", roomTextEdit([](Json &b) { b["challengeProgressList"][0]["status"] = 2; }), true),
        body("member key given twice", R"({"version":1,"command":2000,"room":{},"roomUserList":[{"userId":1,"userId":2}]})", true),
        body("decoration map as text", roomTextEdit([](Json &b) { b["roomUserList"][0]["decorationMap"] = "x"; }), true),
        body("decoration map null", roomTextEdit([](Json &b) { b["roomUserList"][0]["decorationMap"] = nullptr; }), true),
        body("decoration entry not an object", roomTextEdit([](Json &b) { b["roomUserList"][0]["decorationMap"]["badge"] = 5; }), true),
        body("decoration field wrongly typed", roomTextEdit([](Json &b) { b["roomUserList"][0]["decorationMap"]["badge"]["owned"] = "true"; }), true),
        body("decoration key given twice", R"({"version":1,"command":2000,"room":{},"roomUserList":[{"decorationMap":{"a":{"id":1},"a":3}}]})", true),
        body("room fields wrongly typed", roomTextEdit([](Json &b) { b["room"]["id"] = "1001"; b["room"]["allowMidJoin"] = "1"; }), true),
        body("organizer level as text", roomTextEdit([](Json &b) { b["ownerOrganizerLevel"] = " 3 "; b["ownerOrganizerLevelName"] = 5; }), true),
        body("settlement version null", roomTextEdit([](Json &b) { b["settlementRuleVersion"] = nullptr; }), true),
        // Room forms that do not read: decoded as a document, the form's error later.
        body("no room", roomTextEdit([](Json &b) { b.erase("room"); }), false),
        body("room not an object", roomTextEdit([](Json &b) { b["room"] = "r"; }), false),
        body("no member list", roomTextEdit([](Json &b) { b.erase("roomUserList"); }), false),
        body("member list null", roomTextEdit([](Json &b) { b["roomUserList"] = nullptr; }), false),
        body("member list not a list", roomTextEdit([](Json &b) { b["roomUserList"] = {{"id", 1}}; }), false),
        body("member not an object", roomTextEdit([](Json &b) { b["roomUserList"][1] = 7; }), false),
        body("progress not a list", roomTextEdit([](Json &b) { b["challengeProgressList"] = "p"; }), false),
        body("progress entry not an object", roomTextEdit([](Json &b) { b["challengeProgressList"][0] = nullptr; }), false),
        body("ranking not a list", roomTextEdit([](Json &b) { b["rankingUserIds"] = 3; }), false),
        body("ranking id not an integer", roomTextEdit([](Json &b) { b["rankingUserIds"] = {1, "x"}; }), false),
        body("member list given twice", R"({"version":1,"command":2000,"room":{},"roomUserList":[],"roomUserList":[{}]})", false),
        body("a field given twice", R"({"version":1,"command":2000,"room":{},"roomUserList":[],"reason":"a","reason":"b"})", false),
        body("header given twice", R"({"version":1,"command":2000,"room":{},"roomUserList":[],"command":2002})", false),
        // Headers.
        body("command before version", R"({"command":2000,"version":1,"room":{},"roomUserList":[]})", false),
        body("another command", R"({"version":1,"command":1007,"room":{},"roomUserList":[]})", false),
        body("version as text", R"({"version":"1","command":2000,"room":{},"roomUserList":[]})", false),
        body("command as a fraction", R"({"version":1,"command":2000.0,"room":{},"roomUserList":[]})", false),
        body("command beyond an int", R"({"version":1,"command":4294969296,"room":{},"roomUserList":[]})", false),
        body("no command", R"({"version":1})", false),
        body("negative version", R"({"version":-1,"command":2000,"room":{},"roomUserList":[]})", true),
        // Malformed bodies: the decoder's own error.
        body("not an object", "[1]", false),
        body("trailing comma", R"({"version":1,"command":2000,"room":{},"roomUserList":[],})", false),
        body("text after the body", full + " x", false),
        body("two bodies", full + full, false),
        body("number beyond a double", R"({"version":1,"command":2000,"room":{},"roomUserList":[{"wordCount":1e999}]})", false),
        body("bad escape", R"({"version":1,"command":2000,"room":{},"roomUserList":[{"userNick":"\q"}]})", false),
        body("lone surrogate", R"({"version":1,"command":2000,"room":{},"roomUserList":[{"userNick":"\udc01"}]})", false),
        body("control character", "{\"version\":1,\"command\":2000,\"room\":{},\"roomUserList\":[{\"userNick\":\"\x02\"}]}", false),
        body("invalid UTF-8", "{\"version\":1,\"command\":2000,\"room\":{},\"roomUserList\":[{\"userNick\":\"\xFF\"}]}", false),
        body("byte order mark", "\xEF\xBB\xBF" + full, false),
        body("nested too deep", R"({"version":1,"command":2000,"room":{},"roomUserList":[],"x":)" + std::string(70, '[') +
                                    std::string(70, ']') + "}", false),
        body("empty body", "", false),
        {"too short", QByteArray::fromHex("12345678"), false},
    };
    // Cuts fall at 1, 90, 179 and so on, and stay short of the full length. Each piece lacks at
    // least the closing brace, so it must fail, and its error must be the same in both decoders.
    for (size_t cut = 1; cut < full.size(); cut += 89)
        packets.push_back(body("cut at " + std::to_string(cut), full.substr(0, cut), false));
    return packets;
}

} // namespace

// Guards against the two lists of keys drifting apart: a field added to an entity's descriptor but
// not to the text reader, or the other way round, fails here. The lists are compared in order, so
// the order of the keys has to match too.
TEST(RoomUpdateText, EveryRoomRecordHasTheKeysOfItsDescriptor)
{
    const QHash<QString, QStringList> keys = roomUpdateTextReaderKeys();
    EXPECT_EQ(keys.value(QStringLiteral("DecorationItemEntity")), DecorationItemEntity::jsonFields().keys());
    // The decoration map is not part of the member's descriptor, so its key is added by hand, at
    // the end where the reader has it.
    EXPECT_EQ(keys.value(QStringLiteral("RoomUserEntity")),
              RoomUserEntity::jsonFields().keys() + QStringList{QStringLiteral("decorationMap")});
    EXPECT_EQ(keys.value(QStringLiteral("RoomChallengeProgressEntity")), RoomChallengeProgressEntity::jsonFields().keys());
}

TEST(RoomUpdateText, DecodesAsTheDocumentDecoderAndTheRoomFormDo)
{
    // Standard error is captured for the whole table, because decoding the bad packets may write
    // to it and would bury the test's own report.
    testing::internal::CaptureStderr();
    for (const RoomTextPacket &p : roomTextPackets()) {
        // Both decoders run on the same bytes, and each leaves either a packet or an error text.
        // Only PacketDecodeError is caught, so an exception of another type fails the test.
        std::optional<Packet> document;
        std::string documentError;
        try {
            document = CodeC::decodeAsDocument(p.bytes);
        } catch (const PacketDecodeError &e) {
            documentError = e.what();
        }
        std::optional<Packet> direct;
        std::string directError;
        try {
            direct = CodeC::decode(p.bytes);
        } catch (const PacketDecodeError &e) {
            directError = e.what();
        }
        // This has to stop the test on a mismatch, since the checks below use both packets.
        ASSERT_EQ(direct.has_value(), document.has_value()) << p.name;
        EXPECT_EQ(directError, documentError) << p.name;
        // When both decoders refuse the bytes, the error texts have been compared and there is no
        // packet to look at.
        if (!document) continue;
        // Without this check the test would still pass if the direct path were never taken,
        // because the fallback gives the same results.
        EXPECT_EQ(direct->room != nullptr, p.direct) << p.name;
        EXPECT_EQ(direct->version, document->version) << p.name;
        EXPECT_EQ(direct->command, document->command) << p.name;
        // The room the controller gets, or the form's error.
        const auto room = roomTextRoomOf(*direct);
        const auto expected = roomTextRoomOf(*document);
        // The index tells a room from an error: 0 is the room, 1 the form's message. It must agree
        // before std::get, which throws when asked for the other alternative.
        ASSERT_EQ(room.index(), expected.index()) << p.name;
        if (room.index() == 0) {
            EXPECT_EQ(std::get<0>(room), std::get<0>(expected)) << p.name;
            // The JSON forms are compared in addition to the entities, so a difference that
            // equality on the entity might not cover still shows.
            EXPECT_EQ(std::get<0>(room).toJson(), std::get<0>(expected).toJson()) << p.name;
        } else {
            EXPECT_EQ(std::get<1>(room), std::get<1>(expected)) << p.name;
        }
        // Every other field as the document has it.
        Json fields = document->fields;
        // A room read directly takes the two lists out of the fields, so they are removed from the
        // document's copy before comparing. After a fallback the lists remain in both.
        if (direct->room) {
            fields.erase("roomUserList");
            fields.erase("challengeProgressList");
        }
        EXPECT_EQ(direct->fields, fields) << p.name;
        // The written text is compared too, which tells apart a number kept as 1 from one kept as
        // 1.0.
        EXPECT_EQ(direct->fields.dump(), fields.dump()) << p.name;
    }
    // Ends the capture and gives standard error back. The captured text is dropped, since the
    // checks do not depend on it.
    testing::internal::GetCapturedStderr();
}

// The table test only shows that two readers agree. This one checks fixed values, so a mistake
// shared by both would still be found.
TEST(RoomUpdateText, AFullMemberIsReadWhole)
{
    const Packet packet = CodeC::decode(roomTextMessage(roomTextBody(2).dump()));
    ASSERT_TRUE(packet.room);
    ASSERT_EQ(packet.room->roomUserList.size(), 2);
    // The second member is used because its nick and ids depend on its index: reading the first
    // member twice would give 写手0号 here.
    const RoomUserEntity &member = packet.room->roomUserList[1];
    EXPECT_EQ(member.userNick, QString::fromUtf8("写手1号·长夜未眠😀"));
    // A JSON null has to arrive as an empty optional, not as an empty text.
    EXPECT_EQ(member.updatedAt, std::nullopt);
    ASSERT_TRUE(member.avatarFrame());
    // The line break and the quotes were escaped in the body, so this shows that the direct reader
    // undoes the escapes.
    EXPECT_EQ(member.avatarFrame()->description, QString::fromUtf8("春天\n\"限定\""));
    EXPECT_EQ(member.avatarFrame()->previewUrl, std::nullopt);
    EXPECT_EQ(packet.room->challengeProgressList.size(), 2);
    EXPECT_EQ(packet.room->rankingUserIds, QList<qint64>({9, 8, 7}));
    EXPECT_EQ(packet.room->ownerOrganizerLevelName, QStringLiteral("金牌组织者"));
    EXPECT_EQ(packet.fields["reason"], "房主修改了房间");
    // The room object itself stays in the fields next to the parsed room; of the keys checked
    // here, only the member list is gone.
    EXPECT_EQ(packet.fields["room"]["id"], 1001);
    EXPECT_FALSE(packet.fields.contains("roomUserList"));
}
