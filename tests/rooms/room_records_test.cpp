// The room records: the lenient reading of every field, the few strict cases of the
// room reply form and the join preview, the computed values, and a round trip each.

#include "entity/room/room_entity.h"
#include "entity/room/room_invitation_entity.h"
#include "entity/room/room_join_preview_entity.h"
#include "entity/room/room_message_entity.h"
#include "entity/room/room_pk_record_entity.h"

#include "core/json/json_convert.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using Json = core::Json;

Json parse(const char *text)
{
    return Json::parse(text);
}

// Builds a readable reply and lays the given keys over it. The values mix numbers and texts on
// purpose, such as status "3" beside status 2, so that tests built on it also go through the
// lenient reading.
Json replyForm(Json extra = Json::object())
{
    Json form = parse(R"({"room":{"id":17,"status":"2","mode":"1","ownerOrganizerLevel":5},
        "roomUserList":[{"userId":7,"status":"3","wordCount":"120"},{"userId":8,"status":2}]})");
    // Replaces whole top-level values and does not merge into them: {"roomUserList":null} removes
    // both members but leaves the room object alone.
    for (auto it = extra.begin(); it != extra.end(); ++it) form[it.key()] = it.value();
    return form;
}

TEST(RoomRecords, RoomFieldsAreReadLeniently)
{
    // Numbers and texts convert both ways: "17" becomes 17, 3 becomes "3", and 12.9 is cut to 12.
    // A value that cannot be converted, like "abc" for autoStart or true for an id, leaves that
    // one field empty and does not fail the record.
    const RoomEntity room = RoomEntity::fromJson(parse(R"({"id":"17","maxUserCount":2.0,"status":3,"target":12.9,
        "allowMidJoin":"1","autoStart":"abc","name":5,"password":null,"ownerUserId":true})"));
    EXPECT_EQ(room.id, 17);
    EXPECT_EQ(room.maxUserCount, 2);
    EXPECT_EQ(room.status, QStringLiteral("3"));
    EXPECT_EQ(room.target, 12);
    EXPECT_EQ(room.allowMidJoin, true);
    EXPECT_EQ(room.autoStart, std::nullopt);
    EXPECT_EQ(room.name, QStringLiteral("5"));
    EXPECT_EQ(room.password, std::nullopt);
    EXPECT_EQ(room.ownerUserId, std::nullopt);
    EXPECT_TRUE(room.roomUserList.isEmpty()); // fromJson never fills the lists
    EXPECT_FALSE(room.rankingUserIds);
    // Empty here, because the default of 1 for an absent version comes from fromResponseData.
    EXPECT_FALSE(room.settlementRuleVersion);
}

TEST(RoomRecords, FlagsReadTheirTextForms)
{
    struct Case {
        Json value;
        std::optional<bool> expected;
    };
    // Text is matched exactly: "1" and "true" are true, while "yes" and "TRUE" are false and not
    // empty. Null leaves the flag unset, so a reader can tell "no" from "not given".
    const std::vector<Case> cases = {
        {"1", true}, {"0", false}, {"true", true}, {"yes", false}, {"TRUE", false}, {1, true}, {0, false},
        {true, true}, {nullptr, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.dump());
        Json map = Json::object();
        map["vipActive"] = c.value;
        EXPECT_EQ(RoomUserEntity::fromJson(map).vipActive, c.expected);
    }
}

// Checks the reply first without its optional parts and then with them. The organizer level comes
// from the top of the reply even when the room object holds one of its own.
TEST(RoomRecords, TheReplyFormFillsTheListsAndReplacesTheOrganizerLevel)
{
    const RoomEntity room = RoomEntity::fromResponseData(replyForm());
    EXPECT_EQ(room.id, 17);
    // This has to stop the test on failure, since the next lines index into the list.
    ASSERT_EQ(room.roomUserList.size(), 2);
    EXPECT_EQ(room.roomUserList[0].wordCount, 120);
    EXPECT_EQ(room.roomUserList[1].status, QStringLiteral("2"));
    // The room object's level 5 is replaced by the reply's absent one.
    EXPECT_EQ(room.ownerOrganizerLevel, std::nullopt);
    EXPECT_EQ(room.ownerOrganizerLevelName, std::nullopt);
    EXPECT_EQ(room.settlementRuleVersion, 1); // absent
    EXPECT_TRUE(room.challengeProgressList.isEmpty());
    EXPECT_FALSE(room.rankingUserIds);

    // Here the reply's level "3" wins over the room object's 5. The ids in rankingUserIds may be
    // texts or numbers, and their order is kept: ["8",7] becomes 8, 7.
    const RoomEntity full = RoomEntity::fromResponseData(replyForm(parse(R"({"ownerOrganizerLevel":"3",
        "ownerOrganizerLevelName":4,"settlementRuleVersion":"2","rankingUserIds":["8",7],
        "challengeProgressList":[{"userId":7,"status":"2","totalWordCount":900},{"userId":null,"status":"1"}]})")));
    EXPECT_EQ(full.ownerOrganizerLevel, 3);
    EXPECT_EQ(full.ownerOrganizerLevelName, QStringLiteral("4"));
    EXPECT_EQ(full.settlementRuleVersion, 2);
    EXPECT_EQ(full.rankingUserIds, (QList<qint64>{8, 7}));
    ASSERT_EQ(full.challengeProgressList.size(), 2);
    // Status "2" counts as finished here, and the round-trip test shows the same for "3".
    EXPECT_TRUE(full.challengeProgressFor(7)->isFinished());
    EXPECT_EQ(full.challengeProgressFor(7)->totalWordCount, 900);
    // An empty id finds nothing, not even the row without one.
    EXPECT_FALSE(full.challengeProgressFor(std::nullopt));
    EXPECT_FALSE(full.challengeProgressFor(99));

    // A version that is present but unreadable stays empty, unlike an absent one, which becomes 1.
    const RoomEntity oddVersion = RoomEntity::fromResponseData(replyForm(parse(R"({"settlementRuleVersion":"新"})")));
    EXPECT_EQ(oddVersion.settlementRuleVersion, std::nullopt); // readers treat it as 1
}

// Leniency stops at the shape of the reply: a missing room, a wrong container or one bad list item
// refuses the whole form with RoomReplyFormError.
TEST(RoomRecords, UnreadableReplyFormsAreTypedErrors)
{
    struct Case {
        const char *name;
        Json form;
    };
    Json noUsers = replyForm();
    // replyForm can add or replace keys but not remove them, so the missing list needs an erase.
    noUsers.erase("roomUserList");
    // A null member list is refused just like a missing one. Ranking ids are stricter than
    // ordinary id fields: "8" is accepted elsewhere as a number, but "x" or null makes the reply
    // unreadable where a plain field would stay empty.
    const std::vector<Case> cases = {
        {"not an object", Json::array()},
        {"room missing", parse(R"({"roomUserList":[]})")},
        {"room a text", parse(R"({"room":"17","roomUserList":[]})")},
        {"members missing", noUsers},
        {"members null", replyForm(parse(R"({"roomUserList":null})"))},
        {"members an object", replyForm(parse(R"({"roomUserList":{}})"))},
        {"member not an object", replyForm(parse(R"({"roomUserList":[1]})"))},
        {"progress not a list", replyForm(parse(R"({"challengeProgressList":{}})"))},
        {"progress item not an object", replyForm(parse(R"({"challengeProgressList":["x"]})"))},
        {"ranking not a list", replyForm(parse(R"({"rankingUserIds":"7,8"})"))},
        {"ranking item not an integer", replyForm(parse(R"({"rankingUserIds":[7,"x"]})"))},
        {"ranking item null", replyForm(parse(R"({"rankingUserIds":[null]})"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(RoomEntity::fromResponseData(c.form), RoomReplyFormError);
    }
}

TEST(RoomRecords, MembersCarryTheirDecorations)
{
    // The badge entry is not an object, so it is dropped and its neighbour is kept, which leaves a
    // map of size 1.
    const RoomUserEntity user = RoomUserEntity::fromJson(parse(R"({"userId":7,"decorationMap":{
        "avatar_frame":{"id":3,"itemCode":"frame-3"},"badge":"not an item"}})"));
    ASSERT_TRUE(user.decorationMap);
    EXPECT_EQ(user.decorationMap->size(), 1);
    EXPECT_EQ(user.avatarFrame()->itemCode, QStringLiteral("frame-3"));
    // A decoration map that is a list leaves the whole map empty, and avatarFrame() on a member
    // without a map returns nothing.
    EXPECT_FALSE(RoomUserEntity::fromJson(parse(R"({"decorationMap":[1]})")).decorationMap);
    EXPECT_FALSE(RoomUserEntity::fromJson(parse(R"({"userId":1})")).avatarFrame());
}

// Writes each record to JSON and reads it back. The key counts pin that fields without a value are
// written too, so adding a field to a record means changing its number here.
TEST(RoomRecords, EveryRecordGoesRoundTripInItsKeyOrder)
{
    const RoomEntity room = RoomEntity::fromResponseData(replyForm(parse(R"({"ownerOrganizerLevel":2})")));
    const Json roomJson = room.toJson();
    // The room object in the reply sets four keys, yet 18 are written; the unset ones appear as
    // null.
    EXPECT_EQ(roomJson.size(), 18u);
    EXPECT_EQ(roomJson.begin().key(), "id");
    EXPECT_FALSE(roomJson.contains("roomUserList"));
    EXPECT_EQ(roomJson["ownerOrganizerLevelName"], nullptr);
    RoomEntity again = RoomEntity::fromJson(roomJson);
    // The JSON forms are compared, not the entities: toJson leaves out the member list, so the
    // first room has two members and the one read back has none.
    EXPECT_EQ(again.toJson(), roomJson);

    const RoomUserEntity user = RoomUserEntity::fromJson(parse(R"({"id":1,"roomId":17,"userId":7,"userNick":"青山",
        "vipActive":true,"deviceUuid":"dev-1","wordCount":12,"status":"3","joinIndex":2,
        "decorationMap":{"avatar_frame":{"id":3}}})"));
    const Json userJson = user.toJson();
    EXPECT_EQ(userJson.size(), 17u);
    // Stepping back from end() gives the last key, which fixes where decorationMap is written.
    EXPECT_EQ((--userJson.end()).key(), "decorationMap");
    EXPECT_EQ(RoomUserEntity::fromJson(userJson), user);
    // A record without decorations still writes the key, with null as its value.
    EXPECT_EQ(RoomUserEntity().toJson()["decorationMap"], nullptr);

    const auto progress = RoomChallengeProgressEntity::fromJson(parse(R"({"id":1,"userId":7,"status":"3"})"));
    EXPECT_EQ(RoomChallengeProgressEntity::fromJson(progress.toJson()), progress);
    EXPECT_TRUE(progress.isFinished());
    EXPECT_EQ(progress.toJson().size(), 11u);

    const auto message = RoomMessageEntity::fromJson(parse(R"({"content":"加油","fromUser":{"id":8,"nick":"远山"},
        "type":1,"time":"2026-01-05 09:00:00"})"));
    EXPECT_EQ(message.type, QStringLiteral("1"));
    EXPECT_EQ(message.fromUser->nick, QStringLiteral("远山"));
    EXPECT_EQ(RoomMessageEntity::fromJson(message.toJson()), message);
    // A sender that is a text and not an object leaves fromUser empty, and the message itself is
    // still read.
    EXPECT_FALSE(RoomMessageEntity::fromJson(parse(R"({"fromUser":"8"})")).fromUser);

    const auto record = RoomPkRecordEntity::fromJson(parse(R"({"id":5,"participate":"参与","roomMode":3,"status":"1"})"));
    EXPECT_EQ(record.roomMode, QStringLiteral("3"));
    EXPECT_EQ(RoomPkRecordEntity::fromJson(record.toJson()), record);

    const auto profile = RoomMemberProfileEntity::fromJson(parse(R"({"user":{"id":8,"nick":"远山","friend":true},
        "roomStatus":"2","roomUserStatus":"6","owner":"0","canKick":"1"})"));
    ASSERT_TRUE(profile.user);
    EXPECT_EQ(profile.user->nick, QStringLiteral("远山"));
    // The field ends in an underscore because friend is a C++ keyword; the JSON key has none.
    EXPECT_EQ(profile.user->friend_, true);
    // The text "0" is a definite false, not an empty value.
    EXPECT_EQ(profile.owner, false);
    EXPECT_EQ(profile.canKick, true);
    EXPECT_EQ(RoomMemberProfileEntity::fromJson(profile.toJson()), profile);
    EXPECT_FALSE(RoomMemberProfileEntity::fromJson(parse(R"({"user":[1]})")).user);

    const auto friendEntity = RoomInvitationFriendEntity::fromJson(parse(R"({"user":{"id":9},"availability":"IN_ROOM"})"));
    EXPECT_EQ(RoomInvitationFriendEntity::fromJson(friendEntity.toJson()), friendEntity);

    const auto notice = RoomEntryNoticeEntity::fromJson(parse(R"({"eventId":"e1","roomId":"17",
        "occurredAtEpochMillis":1767574800000,"fromUser":{"id":8,"nick":"远山"}})"));
    EXPECT_EQ(notice.roomId, 17);
    EXPECT_EQ(RoomEntryNoticeEntity::fromJson(notice.toJson()), notice);
}

// Confirmation is needed when the status is "2" and alreadyJoined is not true. A missing
// alreadyJoined counts as not joined, and both fields accept their number and text forms.
TEST(RoomRecords, JoinPreviewsNeedConfirmationOnlyForARunningRoomNotJoined)
{
    struct Case {
        const char *json;
        bool needsConfirmation;
    };
    const std::vector<Case> cases = {
        {R"({"status":"2"})", true},
        {R"({"status":2,"alreadyJoined":false})", true},
        {R"({"status":"2","alreadyJoined":true})", false},
        {R"({"status":"2","alreadyJoined":"1"})", false},
        {R"({"status":"1"})", false},
        {R"({"status":"3"})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(RoomJoinPreviewEntity::fromJson(parse(c.json)).requiresConfirmation(), c.needsConfirmation);
    }
    EXPECT_TRUE(RoomJoinPreviewEntity::fromJson(parse(R"({"mode":1})")).isWordRace());

    // Items that are not texts are turned into text: 2 becomes "2" and an object becomes its
    // compact JSON.
    const auto preview = RoomJoinPreviewEntity::fromJson(parse(R"({"roomId":17,"notices":["一",2,{"x":1}],
        "serverTimeEpochMillis":"1767574800000","canJoin":true})"));
    EXPECT_EQ(preview.notices, (QStringList{QStringLiteral("一"), QStringLiteral("2"), QStringLiteral(R"({"x":1})")}));
    // The value is far above the 32-bit range, so the text has to be read as a 64-bit number.
    EXPECT_EQ(preview.serverTimeEpochMillis, 1767574800000);
    EXPECT_EQ(RoomJoinPreviewEntity::fromJson(preview.toJson()), preview);
    // A null or absent list gives no value, which is different from an empty list.
    EXPECT_FALSE(RoomJoinPreviewEntity::fromJson(parse(R"({"notices":null})")).notices);
    EXPECT_FALSE(RoomJoinPreviewEntity::fromJson(parse(R"({"roomId":1})")).notices);
    // A null inside the list is one of the few strict cases: it refuses the preview with a typed
    // error instead of being skipped.
    EXPECT_THROW(RoomJoinPreviewEntity::fromJson(parse(R"({"notices":["一",null]})")), RoomJoinPreviewFormError);
}

TEST(RoomRecords, InvitationsExpireByEpochMillisFirstThenByTheirText)
{
    struct Case {
        const char *json;
        std::optional<QDateTime> expected;
    };
    // This constructor makes a local time. A text without a zone is expected to be read as local
    // too, so the comparison holds in whatever zone the test runs.
    const QDateTime fromText = QDateTime(QDate(2026, 1, 5), QTime(9, 30));
    // The first row sets the two sources against each other, and the millis win over the text from
    // 2030. A value of 0 counts as not given, so the text is used. A trailing Z makes the text
    // UTC, and a space may stand in for the T. Unreadable, empty and missing texts all mean no
    // expiry.
    const std::vector<Case> cases = {
        {R"({"expiresAtEpochMillis":1767574800000,"expiresAt":"2030-01-01T00:00:00"})",
         QDateTime::fromMSecsSinceEpoch(1767574800000)},
        {R"({"expiresAtEpochMillis":0,"expiresAt":"2026-01-05T09:30:00"})", fromText},
        {R"({"expiresAt":"2026-01-05 09:30:00"})", fromText},
        {R"({"expiresAt":"2026-01-05T01:30:00Z"})", QDateTime(QDate(2026, 1, 5), QTime(1, 30), Qt::UTC)},
        {R"({"expiresAt":"不是时间"})", std::nullopt},
        {R"({"expiresAt":""})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto expiry = RoomInvitationEntity::fromJson(parse(c.json)).expiration();
        // Must stop the test on a mismatch, because the next line reads both values.
        ASSERT_EQ(expiry.has_value(), c.expected.has_value());
        // Comparing milliseconds compares the instants, whether a value is held as local time or
        // as UTC.
        if (expiry) EXPECT_EQ(expiry->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch());
    }
    // A number this large is reported as a typed error and is not treated as an invitation without
    // expiry.
    EXPECT_THROW(RoomInvitationEntity::fromJson(parse(R"({"expiresAtEpochMillis":8640000000000001})")).expiration(),
                 RoomInvitationExpiryError);

    const auto invitation = RoomInvitationEntity::fromJson(parse(R"({"inviteToken":"t","inviteNo":"n-1","roomId":17,
        "inviterNick":"远山","passwordProtected":"1","roomTarget":"30","expiresAtEpochMillis":1767574800000,
        "inviterDecorationMap":{"avatar_frame":{"id":4}}})"));
    EXPECT_EQ(invitation.passwordProtected, true);
    EXPECT_EQ(invitation.roomTarget, 30);
    EXPECT_EQ(invitation.inviterAvatarFrame()->id, 4);
    const Json json = invitation.toJson();
    // Eight keys were given and 17 are written, so the unset ones are included here as well.
    EXPECT_EQ(json.size(), 17u);
    EXPECT_EQ((--json.end()).key(), "inviterDecorationMap");
    EXPECT_EQ(RoomInvitationEntity::fromJson(json), invitation);
}

// The nickname is cleaned before it goes into the sentence, and a generic word takes its place
// when nothing is left of it.
TEST(RoomRecords, EntryNoticesNameTheMember)
{
    struct Case {
        const char *json;
        const char *content;
    };
    // The texts are raw strings, so \n and \t reach the JSON parser as escapes and become real
    // control characters there. The line break inside the name turns into a space, the outer
    // blanks are trimmed, and a name of blanks alone is treated like a missing one.
    const std::vector<Case> cases = {
        {R"({"fromUser":{"nick":"远山"}})", "尊贵的远山进入了拼字房间"},
        {R"({"fromUser":{"nick":" 远\n山\t"}})", "尊贵的远 山进入了拼字房间"},
        {R"({"fromUser":{"nick":"\r\n\t"}})", "尊贵的会员进入了拼字房间"},
        {R"({"fromUser":{}})", "尊贵的会员进入了拼字房间"},
        {R"({})", "尊贵的会员进入了拼字房间"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(RoomEntryNoticeEntity::fromJson(parse(c.json)).content(), QString::fromUtf8(c.content));
    }
}

// Generic conversion relies on the class collection, so a new record also has to be registered
// under its type name and added to this list.
TEST(RoomRecords, EveryRecordIsRegisteredByItsTypeName)
{
    const auto &collection = core::JsonConvert::instance().classCollection();
    // The names are plain texts that the compiler cannot check against the classes, so a renamed
    // class has to be changed here by hand.
    for (const char *name : {"RoomEntity", "RoomUserEntity", "RoomChallengeProgressEntity", "RoomMessageEntity",
                             "RoomPkRecordEntity", "RoomMemberProfileEntity", "RoomJoinPreviewEntity",
                             "RoomInvitationEntity", "RoomInvitationFriendEntity", "RoomEntryNoticeEntity"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(collection.containsKey(QString::fromLatin1(name)));
    }
    // Goes through the generic entry point and not through fromJson, and still reads the id "4"
    // leniently as 4.
    const auto room = core::JsonConvert::convert<RoomEntity>(parse(R"({"id":"4"})"));
    ASSERT_TRUE(room);
    EXPECT_EQ(room->id, 4);
    EXPECT_EQ(roomChallengeDifficultyName(1), QStringLiteral("简单"));
    EXPECT_EQ(roomChallengeDifficultyName(4), QStringLiteral("极限"));
    // An unknown level such as 7 and an empty one share the same fallback name.
    EXPECT_EQ(roomChallengeDifficultyName(7), QStringLiteral("普通"));
    EXPECT_EQ(roomChallengeDifficultyName(std::nullopt), QStringLiteral("普通"));
}

} // namespace
