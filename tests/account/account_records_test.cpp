// The user, device and storage records: their JSON forms as the service sends them
// and as the account session stores the user.

#include "entity/account/device_entity.h"
#include "entity/account/storage_entity.h"
#include "entity/account/user_entity.h"

#include <gtest/gtest.h>

namespace {

core::Json parse(const char *text)
{
    return core::Json::parse(text);
}

// Covers both directions: fromJson must not lose a field and toJson must not add, rename or
// reorder one. A new field of the record needs an entry in the text below and a higher key count.
TEST(UserEntity, AFullRecordSurvivesTheRoundTripWithItsKeysInOrder)
{
    const core::Json sent = parse(R"({
        "id": 7, "mobile": "13800000007", "mobileCountryCode": "+86", "nick": "青山", "vipActive": true,
        "avatar": "https://img.example/a.png", "avatarAvailable": false, "birthday": 946684800000,
        "gender": "1", "provinceCity": "浙江-杭州", "bio": "写字的人", "status": "normal",
        "communityRole": "author", "gold": 120, "vipExp": 35,
        "vip": {"level": 3, "name": "白银", "icon": "https://img.example/v3.png", "extra": [1, 2]},
        "vipEndAt": "2027-01-01 00:00:00", "createdAt": "2024-03-01 12:00:00",
        "openApple": false, "openQQ": true, "openWB": false, "openWX": true,
        "decorationMap": {"avatar_frame": {"id": 3, "itemCode": "frame_gold", "equipped": true}}
    })");
    const UserEntity user = UserEntity::fromJson(sent);
    EXPECT_EQ(user.userId, 7);
    EXPECT_EQ(user.nick, QStringLiteral("青山"));
    EXPECT_EQ(user.vip, sent["vip"]) << "the VIP record is kept verbatim";
    ASSERT_TRUE(user.avatarFrame().has_value());
    // avatarFrame() is the "avatar_frame" slot of the decoration map, returned as the JSON object
    // the service sent.
    EXPECT_EQ((*user.avatarFrame())["itemCode"], "frame_gold");

    const core::Json written = user.toJson();
    EXPECT_EQ(written, sent) << written.dump();
    QStringList keys;
    for (auto it = written.begin(); it != written.end(); ++it) keys << QString::fromStdString(it.key());
    // Counts top-level keys only; those inside vip and decorationMap are not included. Together
    // with the first and last key this pins the ends of the written order.
    EXPECT_EQ(keys.size(), 23);
    EXPECT_EQ(keys.first(), QStringLiteral("id"));
    EXPECT_EQ(keys.last(), QStringLiteral("decorationMap"));
    EXPECT_EQ(UserEntity::fromJson(written), user);
}

TEST(UserEntity, AbsentFieldsAreWrittenAsNullAndReadBackAbsent)
{
    const UserEntity user = UserEntity::fromJson(parse(R"({"id": 9})"));
    const core::Json written = user.toJson();
    // The key has to be there with a null value, not left out: `written` is const, and a const
    // JSON object must not be indexed with a key it lacks.
    EXPECT_TRUE(written["nick"].is_null());
    EXPECT_TRUE(written["vip"].is_null());
    EXPECT_TRUE(written["decorationMap"].is_null());
    EXPECT_EQ(UserEntity::fromJson(written), user);
    // Null comes back as no map at all, which is different from an empty map. The cases of the
    // next test keep the two apart.
    EXPECT_FALSE(UserEntity::fromJson(written).decorationMap.has_value());
}

TEST(UserEntity, DecorationMapsTakeOnlyRecords)
{
    struct Case {
        const char *name;
        const char *map;
        std::optional<QStringList> slotKeys; // none: no decoration map at all
    };
    // A value that is not an object gives no map, while a bad entry inside an object costs only
    // that entry. In the third row "avatar_frame" and "badge" are dropped and "bubble" remains.
    const Case cases[] = {
        {"a list instead of a map", R"([{"id": 1}])", std::nullopt},
        {"a text instead of a map", R"("avatar_frame")", std::nullopt},
        {"text and number entries are skipped", R"({"avatar_frame": "frame_gold", "badge": 3, "bubble": {"id": 4}})",
         QStringList{QStringLiteral("bubble")}},
        {"a list entry is skipped", R"({"avatar_frame": [1], "bubble": {"id": 4}})", QStringList{QStringLiteral("bubble")}},
        {"numeric slot keys are text", R"({"7": {"id": 1}, "12": {"id": 2}})",
         QStringList{QStringLiteral("7"), QStringLiteral("12")}},
        {"an empty map stays a map", R"({})", QStringList{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core::Json sent = parse(R"({"id": 1})");
        sent["decorationMap"] = parse(c.map);
        const UserEntity user = UserEntity::fromJson(sent);
        // Asserted rather than expected, because the loop below dereferences the map and must not
        // run when it is absent.
        ASSERT_EQ(user.decorationMap.has_value(), c.slotKeys.has_value());
        if (!c.slotKeys) continue;
        QStringList slotKeys;
        for (auto it = user.decorationMap->begin(); it != user.decorationMap->end(); ++it)
            slotKeys << QString::fromStdString(it.key());
        EXPECT_EQ(slotKeys, *c.slotKeys);
        // The filtered map is what gets written, so a second reading finds nothing more to drop
        // and gives an equal user.
        EXPECT_EQ(UserEntity::fromJson(user.toJson()), user);
    }
}

TEST(UserEntity, MistypedValuesLeaveTheirFieldsAtTheDefault)
{
    // Values that can be converted are: "15" becomes 15, 1 becomes true and 42 becomes "42". Those
    // that cannot, such as "x" for a number or a text for the VIP record, leave the field unset
    // without spoiling the others.
    const UserEntity user = UserEntity::fromJson(
        parse(R"({"id": "15", "gold": "x", "vip": "gold", "vipActive": 1, "birthday": "946684800000", "nick": 42})"));
    EXPECT_EQ(user.userId, 15) << "an id sent as text still converts";
    EXPECT_EQ(user.gold, std::nullopt);
    EXPECT_EQ(user.vip, std::nullopt) << "only an object is a VIP record";
    EXPECT_EQ(user.vipActive, true);
    EXPECT_EQ(user.birthday, 946684800000LL);
    EXPECT_EQ(user.nick, QStringLiteral("42"));
    // A list in place of the whole record gives a user without an id instead of an exception.
    // Callers therefore have to check the id before they use the result.
    EXPECT_FALSE(UserEntity::fromJson(parse("[]")).userId.has_value());
}

TEST(UserEntity, SettingADecorationReplacesOrRemovesOneSlot)
{
    UserEntity user = UserEntity::fromJson(parse(R"({"id": 1, "decorationMap": {"bubble": {"id": 4}}})"));
    // Adds a slot beside the existing one. nullopt further down removes the named slot and is not
    // stored as a null entry.
    user.setDecoration(QStringLiteral("avatar_frame"), parse(R"({"id": 5})"));
    EXPECT_EQ((*user.avatarFrame())["id"], 5);
    EXPECT_TRUE(user.decoration(QStringLiteral("bubble")).has_value());
    user.setDecoration(QStringLiteral("avatar_frame"), std::nullopt);
    EXPECT_FALSE(user.avatarFrame().has_value());

    UserEntity bare = UserEntity::fromJson(parse(R"({"id": 1})"));
    // This user has no decoration map yet, so setDecoration has to create one before it can place
    // the slot.
    bare.setDecoration(QStringLiteral("avatar_frame"), parse(R"({"id": 6})"));
    EXPECT_EQ(bare.decorationMap->size(), 1u);
}

TEST(DeviceAndStorageEntity, ConvertInTheirKeyOrderAndLeaveMissingKeysUnset)
{
    const core::Json device = parse(R"({"id": 3, "userId": 7, "name": "书房的电脑", "uuid": "QUJD", "status": "1",
        "platform": "linux", "lastLoginAt": "2026-01-05 09:00:00", "createdAt": "2025-01-01 08:00:00",
        "updatedAt": "2026-01-05 09:00:00"})");
    EXPECT_EQ(DeviceEntity::fromJson(device).toJson(), device);
    EXPECT_EQ(DeviceEntity::fromJson(device).name, QStringLiteral("书房的电脑"));

    const StorageEntity full = StorageEntity::fromJson(parse(R"({"usedSP": 12, "totalSP": 500, "expungedSP": 3})"));
    EXPECT_EQ(full.usedSP, 12);
    // Compares the text instead of the JSON value, so the order of the keys counts as well.
    EXPECT_EQ(full.toJson().dump(), R"({"usedSP":12,"totalSP":500,"expungedSP":3})");
    const StorageEntity partial = StorageEntity::fromJson(parse(R"({"totalSP": 500})"));
    // Written back or shown as 0, an unknown usage would look like an empty storage. The optional
    // keeps the difference.
    EXPECT_EQ(partial.usedSP, std::nullopt) << "a missing value is unknown, not 0";
    EXPECT_EQ(partial.expungedSP, std::nullopt);
}

TEST(AccountRecords, AreRegisteredWithTheConverter)
{
    // convert looks the type up through its registration instead of calling fromJson directly, so
    // a record type that is not registered fails here even though its own conversion works.
    const auto user = core::JsonConvert::convert<UserEntity>(parse(R"({"id": 4})"));
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->userId, 4);
    EXPECT_TRUE(core::JsonConvert::convert<DeviceEntity>(parse(R"({"id": 1})")).has_value());
    EXPECT_TRUE(core::JsonConvert::convert<StorageEntity>(parse(R"({"usedSP": 1})")).has_value());
}

} // namespace
