/*
 * Reads the body of a room-update packet straight from its text, so that the long lists of members
 * and challenge progress become records without a JSON tree for each in the usual case. A cursor
 * walks the body once: the two lists are read through the text tables, and the other keys are
 * collected as JSON and handed to RoomEntity::fromResponseData. Where a single record does not
 * suit its table, that record alone is read through its fromJson. Where the body as a whole does
 * not suit, the result is none and no partial room comes out.
 */
#include "entity/room/room_update_text.h"

#include "core/json/json_text_fields.h"
#include "data/socket/packet.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The tables: the same keys, in the same order, as each record's own descriptor.

template<>
const core::JsonTextFields<DecorationItemEntity> &core::jsonTextFields<DecorationItemEntity>()
{
    using E = DecorationItemEntity;
    // One shared table, built on first use. A key added to the record's own descriptor must be
    // added here too, or the text reader and fromJson would no longer give the same record.
    static const auto fields = core::JsonTextFields<E>()
                                   .field("id", &E::id)
                                   .field("itemCode", &E::itemCode)
                                   .field("itemName", &E::itemName)
                                   .field("itemType", &E::itemType)
                                   .field("assetFormat", &E::assetFormat)
                                   .field("renderMode", &E::renderMode)
                                   .field("iconUrl", &E::iconUrl)
                                   .field("previewUrl", &E::previewUrl)
                                   .field("resourceUrl", &E::resourceUrl)
                                   .field("configJson", &E::configJson)
                                   .field("description", &E::description)
                                   .field("owned", &E::owned)
                                   .field("equipped", &E::equipped)
                                   .field("expired", &E::expired)
                                   .field("expireAt", &E::expireAt)
                                   .done();
    return fields;
}

namespace {

using core::JsonTextCursor;

// A decoration map as DecorationItemEntity::parseMap reads it: the entries that are
// objects, each read as a decoration.
bool roomTextReadDecorationMap(RoomUserEntity &user, JsonTextCursor &c)
{
    const JsonTextCursor::Kind kind = c.peek();
    // Null leaves the field as it stands and another kind clears it; on the new records made by
    // roomTextReadObjects both end as none.
    if (kind == JsonTextCursor::Kind::null) {
        c.readNull();
        return true;
    }
    if (kind != JsonTextCursor::Kind::object) {
        c.skipValue();
        user.decorationMap = std::nullopt;
        return true;
    }
    QMap<QString, DecorationItemEntity> map;
    // Holds the keys of skipped entries too, which `map` cannot show. In {"a":{},"a":5} the last
    // value is no decoration, so keeping the first would be wrong; the repeat is noticed and the
    // function returns false before it has stored anything in `user`.
    std::vector<std::string> seen;
    for (bool more = c.firstMember(); more; more = c.nextMember()) {
        std::string key(c.key());
        // A key given twice reads as its last value in the document.
        for (const std::string &s : seen)
            if (s == key) return false;
        // An entry that is not an object is left out without failing the rest of the map. Its
        // value must still be skipped, or the cursor would not stand at the next member.
        if (c.peek() != JsonTextCursor::Kind::object) {
            c.skipValue();
            seen.push_back(std::move(key));
            continue;
        }
        // The mark is taken before the attempt because a failed read may have moved the cursor;
        // valueJson(start) goes back to the whole value. Assigning the result replaces whatever
        // the attempt had already put in `item`.
        const JsonTextCursor::Mark start = c.mark();
        DecorationItemEntity item;
        if (!core::jsonTextReadRecord(c, item)) item = DecorationItemEntity::fromJson(c.valueJson(start));
        map.insert(QString::fromUtf8(key.data(), qsizetype(key.size())), std::move(item));
        // The key is moved only now, after the insert above has read its bytes.
        seen.push_back(std::move(key));
    }
    user.decorationMap = std::move(map);
    return true;
}

} // namespace

template<>
const core::JsonTextFields<RoomUserEntity> &core::jsonTextFields<RoomUserEntity>()
{
    using E = RoomUserEntity;
    // The decorations need a reader of their own, since their value is a map of records and not a
    // single value. It gets the whole user, not just the field.
    static const auto fields = core::JsonTextFields<E>()
                                   .field("id", &E::id)
                                   .field("roomId", &E::roomId)
                                   .field("userId", &E::userId)
                                   .field("userNick", &E::userNick)
                                   .field("vipActive", &E::vipActive)
                                   .field("userAvatar", &E::userAvatar)
                                   .field("userAvatarAvailable", &E::userAvatarAvailable)
                                   .field("deviceId", &E::deviceId)
                                   .field("deviceName", &E::deviceName)
                                   .field("deviceUuid", &E::deviceUuid)
                                   .field("wordCount", &E::wordCount)
                                   .field("status", &E::status)
                                   .field("joinIndex", &E::joinIndex)
                                   .field("lastWriteAt", &E::lastWriteAt)
                                   .field("createdAt", &E::createdAt)
                                   .field("updatedAt", &E::updatedAt)
                                   .custom("decorationMap", roomTextReadDecorationMap)
                                   .done();
    return fields;
}

template<>
const core::JsonTextFields<RoomChallengeProgressEntity> &core::jsonTextFields<RoomChallengeProgressEntity>()
{
    using E = RoomChallengeProgressEntity;
    // Plain values only, so no custom reader is needed. The rows are matched to members by
    // `userId` later, not here.
    static const auto fields = core::JsonTextFields<E>()
                                   .field("id", &E::id)
                                   .field("roomId", &E::roomId)
                                   .field("userId", &E::userId)
                                   .field("currentStageNo", &E::currentStageNo)
                                   .field("currentStageWordCount", &E::currentStageWordCount)
                                   .field("totalWordCount", &E::totalWordCount)
                                   .field("completedStageCount", &E::completedStageCount)
                                   .field("status", &E::status)
                                   .field("currentStageStartedAt", &E::currentStageStartedAt)
                                   .field("completedAt", &E::completedAt)
                                   .field("failedAt", &E::failedAt)
                                   .done();
    return fields;
}

namespace {

// A list of objects, each read as the room form reads it; false for anything else.
template<typename T>
bool roomTextReadObjects(JsonTextCursor &c, QList<T> &out)
{
    // Null is refused like any other kind; a caller that accepts null must test for it first.
    if (c.peek() != JsonTextCursor::Kind::array) return false;
    for (bool more = c.firstElement(); more; more = c.nextElement()) {
        // Stricter than the decoration map: one element that is not an object, as in [{},5], fails
        // the whole list. Rows read before it stay in `out`, so the caller must drop the list on
        // false.
        if (c.peek() != JsonTextCursor::Kind::object) return false;
        const JsonTextCursor::Mark start = c.mark();
        T record;
        // The same fallback as for decorations: a record the table cannot read is read again from
        // its start through fromJson, and the list goes on.
        if (!core::jsonTextReadRecord(c, record)) record = T::fromJson(c.valueJson(start));
        out.push_back(std::move(record));
    }
    return true;
}

// The packet header's number as the decoder takes it: an integer within an int.
std::optional<int> roomTextHeaderInt(JsonTextCursor &c)
{
    if (c.peek() != JsonTextCursor::Kind::number) return std::nullopt;
    const std::optional<qint64> value = JsonTextCursor::integerOf(c.readNumber());
    // The value is compared while still 64-bit: 3000000000 fits a qint64 but not an int and gives
    // none, where a cast made first would have changed the number.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

// Reads one whole body in a single pass. The header comes first, then the other members in any
// order, then the room is put together. Each form it does not take ends in none, and `body` is
// dropped with what it had gathered.
std::optional<RoomUpdateBody> roomTextReadBody(JsonTextCursor &c)
{
    RoomUpdateBody body;
    if (c.peek() != JsonTextCursor::Kind::object) return std::nullopt;
    // The service, as this application, writes the header's two keys first.
    if (!c.firstMember() || c.key() != "version") return std::nullopt;
    const std::optional<int> version = roomTextHeaderInt(c);
    // The order of the tests matters: the cursor moves on to the second member only after the
    // version has been read. A body that starts with "command" gives none, even if it is otherwise
    // complete.
    if (!version || !c.nextMember() || c.key() != "command") return std::nullopt;
    const std::optional<int> command = roomTextHeaderInt(c);
    // Other commands are turned away here, before any of the room is read. The version is not
    // checked beyond being an int.
    if (!command || (*command != SocketCommand::roomChanged && *command != SocketCommand::roomStarted)) return std::nullopt;
    body.version = *version;
    body.command = *command;

    QList<RoomUserEntity> users;
    QList<RoomChallengeProgressEntity> progress;
    // `usersSeen` catches a repeated list and a missing one. For the progress, `progressSeen`
    // catches a repeat, even of null, while `progressListed` is set only for an array; the two are
    // needed to tell null from an empty list.
    bool usersSeen = false;
    bool progressSeen = false;
    bool progressListed = false;
    while (c.nextMember()) {
        std::string key(c.key());
        // The header keys were taken above, so here they can only be repeats.
        if (key == "version" || key == "command") return std::nullopt;
        if (key == "roomUserList") {
            // Unlike the progress list, null is not accepted for the members; it gives none for
            // the whole body.
            if (usersSeen || !roomTextReadObjects(c, users)) return std::nullopt;
            usersSeen = true;
            continue;
        }
        if (key == "challengeProgressList") {
            if (progressSeen) return std::nullopt;
            progressSeen = true;
            if (c.peek() == JsonTextCursor::Kind::null) {
                // The key is not added to `fields`, so a null progress list looks to the form's
                // reader like an absent one.
                c.readNull();
                continue;
            }
            if (!roomTextReadObjects(c, progress)) return std::nullopt;
            progressListed = true;
            continue;
        }
        // `fields` can hold one value for a key, so a repeat ends the reading instead of choosing
        // between the two.
        if (body.fields.contains(key)) return std::nullopt;
        body.fields[std::move(key)] = c.valueJson(c.mark());
    }
    // Text left after the closing brace and a body without "roomUserList" are both refused.
    if (!c.atEnd() || !usersSeen) return std::nullopt;

    // The rest of the room form is read by the form's own reader, its lists standing
    // empty for the ones read above.
    body.fields["roomUserList"] = core::Json::array();
    // The empty list stands in only where an array was read; for null or an absent key the form's
    // reader sees no key.
    if (progressListed) body.fields["challengeProgressList"] = core::Json::array();
    RoomEntity room;
    try {
        // The form's own errors, such as RoomReplyFormError, become none here, so the caller sees
        // one kind of refusal whatever the cause.
        room = RoomEntity::fromResponseData(body.fields);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    body.fields.erase("roomUserList");
    if (progressListed) body.fields.erase("challengeProgressList");
    // The lists must go in after fromResponseData, whose result replaces the whole room. Without a
    // progress array `progress` is still empty, so the room gets an empty list.
    room.roomUserList = std::move(users);
    room.challengeProgressList = std::move(progress);
    // Shared as const: copies of the body point to the same room, and no holder can change it
    // through this pointer.
    body.room = std::make_shared<const RoomEntity>(std::move(room));
    return body;
}

} // namespace

std::optional<RoomUpdateBody> roomUpdateFromBody(const char *begin, const char *end, int maxNesting)
{
    // The parser passes over a byte order mark; this reader leaves such a body to it.
    if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) return std::nullopt;
    // The nesting limit is handed to the cursor. Malformed text reported as JsonTextError at any
    // depth of the reading is caught below and ends as none, like a form that is not taken.
    JsonTextCursor cursor(begin, end, maxNesting);
    try {
        return roomTextReadBody(cursor);
    } catch (const core::JsonTextError &) {
        return std::nullopt;
    }
}

QHash<QString, QStringList> roomUpdateTextReaderKeys()
{
    // The lists come from the tables in use and not from a second copy, so a comparison with the
    // records' own descriptors shows a key missing on either side. Asking for them builds the
    // tables if nothing has been read yet.
    QHash<QString, QStringList> keys;
    keys.insert(QString::fromUtf8(DecorationItemEntity::jsonTypeName), core::jsonTextFields<DecorationItemEntity>().keys());
    keys.insert(QString::fromUtf8(RoomUserEntity::jsonTypeName), core::jsonTextFields<RoomUserEntity>().keys());
    keys.insert(QString::fromUtf8(RoomChallengeProgressEntity::jsonTypeName),
                core::jsonTextFields<RoomChallengeProgressEntity>().keys());
    return keys;
}
