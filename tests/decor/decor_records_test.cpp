// The records of the user centre's decorations, notices, help centre, version check and
// launch promotion, and the one reader of the service's date-time texts.

#include "scoped_time_zone.h"

#include "entity/account/user_entity.h"
#include "entity/decoration/decoration_item_entity.h"
#include "entity/launch_promotion/launch_promotion_entity.h"
#include "entity/notice/notice_entity.h"
#include "entity/version/version_upgrade_entity.h"
#include "utils/date_time_text.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Parses a case's literal into the Json value that the fromJson and parseMap readers below take,
// so each test can state its input as the service would send it.
core::Json decorJson(const char *text)
{
    return core::Json::parse(text);
}

} // namespace

// Each row pairs a text with the instant it must read as, in UTC milliseconds, or with none where
// parse has to refuse it. SCOPED_TRACE puts the row's text into a failure.
TEST(DateTimeText, ReadsIsoTextsWithOrWithoutTimeFractionAndZone)
{
    // A text without a zone is read as local time, so the expected instants hold only while the
    // process zone is pinned here to Shanghai, eight hours ahead of UTC. The object has to live
    // until the loop has ended.
    testenv::ScopedTimeZone zone("Asia/Shanghai");
    struct Case {
        const char *text;
        std::optional<qint64> utcMs; // none: unreadable
    };
    // 2024-05-01 09:30 in Shanghai is 01:30 UTC.
    const qint64 base = QDateTime(QDate(2024, 5, 1), QTime(1, 30), QTimeZone::utc()).toMSecsSinceEpoch();
    // An offset is subtracted: 03:30 at +02:00 is 01:30 UTC, and 20:30 on 30 April at -0500 is
    // 01:30 the next day. A date alone means local midnight, 9 h 30 min before base. Digits past
    // the millisecond are dropped, so .123456 adds 123. Impossible dates, hours and offsets are
    // refused rather than rolled over into a neighbouring day.
    const Case cases[] = {
        {"2024-05-01T09:30:00", base},
        {"2024-05-01 09:30:00", base},
        {"2024-05-01 09:30", base},
        {"  2024-05-01 09:30:00.250  ", base + 250},
        {"2024-05-01T09:30:00.123456", base + 123},
        {"2024-05-01T01:30:00Z", base},
        {"2024-05-01T03:30:00+02:00", base},
        {"2024-04-30T20:30:00-0500", base - 0 + 0},
        {"2024-05-01", base - (9 * 3600 + 30 * 60) * 1000LL},
        {"", std::nullopt},
        {"2024-13-01 00:00:00", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"2024-05-01 25:00", std::nullopt},
        {"1714527000000", std::nullopt},
        {"2024/05/01 09:30", std::nullopt},
        {"2024-05-01T09:30:00+99:00", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = DateTimeText::parse(QString::fromUtf8(c.text));
        // Stops the test when only one side has a value, so the dereference of c.utcMs below is
        // reached only when both are set.
        ASSERT_EQ(read.has_value(), c.utcMs.has_value());
        if (read) EXPECT_EQ(read->toMSecsSinceEpoch(), *c.utcMs);
    }
}

TEST(DecorationItemEntity, DisplayUrlTakesTheFirstNonBlankAddressTrimmed)
{
    // The order is resourceUrl, previewUrl, iconUrl. In the first row the resource address is
    // three spaces and is passed over, so the preview wins although an icon is given too, and it
    // loses its outer spaces. Null, missing and blank addresses are treated alike, and with none
    // left the result is empty.
    struct Case {
        const char *json;
        const char *expected;
    };
    const Case cases[] = {
        {R"({"resourceUrl": "   ", "previewUrl": "  https://a/p.png ", "iconUrl": "https://a/i.png"})", "https://a/p.png"},
        {R"({"resourceUrl": "https://a/r.png", "previewUrl": "https://a/p.png"})", "https://a/r.png"},
        {R"({"resourceUrl": null, "previewUrl": "", "iconUrl": "\thttps://a/i.png"})", "https://a/i.png"},
        {R"({"resourceUrl": "", "previewUrl": " ", "iconUrl": ""})", ""},
        {R"({})", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecorationItemEntity::fromJson(decorJson(c.json)).displayUrl(), QString::fromUtf8(c.expected)) << c.json;
}

TEST(DecorationItemEntity, ParseMapKeepsOnlyObjectEntriesAndConfigMapOnlyObjects)
{
    // An array or null is no map at all and gives none, while an empty object further down gives a
    // map without entries, so a caller can tell the two apart.
    EXPECT_FALSE(DecorationItemEntity::parseMap(decorJson(R"([{"id": 1}])")).has_value());
    EXPECT_FALSE(DecorationItemEntity::parseMap(decorJson("null")).has_value());
    // The 7 under avatar_frame is not an object: that entry is left out and the rest of the map is
    // still read.
    const auto map = DecorationItemEntity::parseMap(decorJson(R"({"badge": {"id": 4, "itemName": "星"}, "avatar_frame": 7})"));
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->keys(), QStringList{QStringLiteral("badge")});
    EXPECT_EQ(map->value(QStringLiteral("badge")).id, 4);
    EXPECT_EQ(map->value(QStringLiteral("badge")).itemName, QStringLiteral("星"));
    EXPECT_TRUE(DecorationItemEntity::parseMap(decorJson("{}"))->isEmpty());

    struct ConfigCase {
        std::optional<QString> configJson;
        int size;
    };
    // configJson is a string that itself holds JSON. Only an object in it yields entries; missing
    // or broken text, an array or a bare string yields an empty map instead of an error.
    const ConfigCase configs[] = {
        {std::nullopt, 0},
        {QString(), 0},
        {QStringLiteral("not json"), 0},
        {QStringLiteral("[1, 2]"), 0},
        {QStringLiteral("\"text\""), 0},
        {QStringLiteral(R"({"textColor": "#fff", "padding": 8})"), 2},
    };
    for (const ConfigCase &c : configs) {
        DecorationItemEntity item;
        item.configJson = c.configJson;
        EXPECT_EQ(item.configMap().size(), c.size) << c.configJson.value_or(QStringLiteral("<none>")).toStdString();
    }
    DecorationItemEntity item;
    item.configJson = QStringLiteral(R"({"padding": 8})");
    EXPECT_EQ(item.configMap().value(QStringLiteral("padding")).toInt(), 8);
}

TEST(DecorationItemEntity, AllFifteenKeysRoundTripAndTheUserRecordReadsItsItems)
{
    // Flags come in mixed forms: the string "1" reads as true and the string "false" as false,
    // next to a plain true. All keys are filled, so a key lost on the way out shows in the count
    // or in the comparison below.
    const core::Json json = decorJson(R"({"id": 9, "itemCode": "gold", "itemName": "金框", "itemType": "avatar_frame",
        "assetFormat": "png", "renderMode": "image", "iconUrl": "i", "previewUrl": "p", "resourceUrl": "r",
        "configJson": "{}", "description": "d", "owned": "1", "equipped": true, "expired": "false",
        "expireAt": "2030-01-01 00:00:00"})");
    const DecorationItemEntity item = DecorationItemEntity::fromJson(json);
    EXPECT_TRUE(item.owned);
    EXPECT_TRUE(item.equipped);
    EXPECT_FALSE(item.expired);
    EXPECT_EQ(item.toJson().size(), 15u);
    EXPECT_EQ(DecorationItemEntity::fromJson(item.toJson()), item);
    // Unconvertible values keep the defaults.
    const DecorationItemEntity odd = DecorationItemEntity::fromJson(decorJson(R"({"id": "x", "owned": [1]})"));
    EXPECT_FALSE(odd.id.has_value());
    EXPECT_FALSE(odd.owned);

    // The user record keeps the map verbatim (a key this client does not know survives)
    // and hands out typed items.
    const UserEntity user = UserEntity::fromJson(decorJson(
        R"({"id": 7, "decorationMap": {"avatar_frame": {"id": 9, "resourceUrl": " https://a/f.png", "future": 1}, "x": 3}})"));
    const auto frame = user.equippedDecoration(QStringLiteral("avatar_frame"));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->displayUrl(), QStringLiteral("https://a/f.png"));
    // The entry x holds 3 and not an object, so the typed view has one item although the raw map
    // has two keys.
    EXPECT_EQ(user.equippedDecorations().size(), 1);
    EXPECT_EQ((*user.decorationMap)["avatar_frame"]["future"], 1);
    EXPECT_FALSE(user.equippedDecoration(QStringLiteral("badge")).has_value());
}

TEST(ServiceRecords, NoticeVersionAndPromotionReadTolerantly)
{
    // Numbers and texts are converted both ways: "12" becomes 12 and 5 becomes "5". A null leaves
    // the optional field unset.
    const NoticeEntity notice = NoticeEntity::fromJson(decorJson(R"({"id": "12", "title": 5, "endAt": null})"));
    EXPECT_EQ(notice.id, 12);
    EXPECT_EQ(notice.title, QStringLiteral("5"));
    EXPECT_FALSE(notice.endAt.has_value());
    const VersionUpgradeEntity version =
        VersionUpgradeEntity::fromJson(decorJson(R"({"hasUpdate": "true", "updateType": "3", "gateStatus": 2.0})"));
    EXPECT_EQ(version.hasUpdate, true);
    EXPECT_EQ(version.updateType, 3);
    EXPECT_EQ(version.gateStatus, 2);
    EXPECT_EQ(VersionUpgradeEntity::fromJson(version.toJson()), version);
    const LaunchPromotionEntity promotion = LaunchPromotionEntity::fromJson(decorJson(R"({"id": 3, "status": 1})"));
    EXPECT_EQ(promotion.status, QStringLiteral("1"));
    // Two keys were read but eighteen are written, so toJson also writes the fields that have no
    // value. A field added to the record changes this count.
    EXPECT_EQ(promotion.toJson().size(), 18u);
}
