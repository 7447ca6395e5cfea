/*
 * Maps chat lines and entry notices between JSON and their records, and words the sentence shown
 * when a member enters. Both records read their plain fields through a key table and then take the
 * sender through roomNestedUser, which is why "fromUser" appears in neither table.
 */
#include "entity/room/room_message_entity.h"

std::optional<UserEntity> roomNestedUser(const core::Json &map, const char *key)
{
    if (!map.is_object()) return std::nullopt;
    const auto it = map.find(key);
    // A sender sent as a text, number, list or null counts as no sender; nothing is thrown for it
    // here.
    if (it == map.end() || !it->is_object()) return std::nullopt;
    return UserEntity::fromJson(*it);
}

const core::JsonFields<RoomMessageEntity> &RoomMessageEntity::jsonFields()
{
    static const auto fields = core::JsonFields<RoomMessageEntity>()
                                   .field("content", &RoomMessageEntity::content)
                                   .field("type", &RoomMessageEntity::type)
                                   .field("time", &RoomMessageEntity::time);
    return fields;
}

RoomMessageEntity RoomMessageEntity::fromJson(const core::Json &map)
{
    RoomMessageEntity message;
    jsonFields().read(message, map);
    message.fromUser = roomNestedUser(map, "fromUser");
    return message;
}

core::Json RoomMessageEntity::toJson() const
{
    // Written key by key and not through the table, so a field added to jsonFields() must be added
    // here as well or it will be read but never written.
    core::Json json = core::Json::object();
    json["content"] = core::toJsonValue(content);
    json["fromUser"] = fromUser ? fromUser->toJson() : core::Json(nullptr);
    json["type"] = core::toJsonValue(type);
    json["time"] = core::toJsonValue(time);
    return json;
}

const core::JsonFields<RoomEntryNoticeEntity> &RoomEntryNoticeEntity::jsonFields()
{
    static const auto fields = core::JsonFields<RoomEntryNoticeEntity>()
                                   .field("eventId", &RoomEntryNoticeEntity::eventId)
                                   .field("roomId", &RoomEntryNoticeEntity::roomId)
                                   .field("occurredAtEpochMillis", &RoomEntryNoticeEntity::occurredAtEpochMillis);
    return fields;
}

RoomEntryNoticeEntity RoomEntryNoticeEntity::fromJson(const core::Json &map)
{
    RoomEntryNoticeEntity notice;
    jsonFields().read(notice, map);
    notice.fromUser = roomNestedUser(map, "fromUser");
    return notice;
}

core::Json RoomEntryNoticeEntity::toJson() const
{
    core::Json json = jsonFields().write(*this);
    // The table does not know the sender, so it is added after the write; without one the key is
    // still there, as null.
    json["fromUser"] = fromUser ? fromUser->toJson() : core::Json(nullptr);
    return json;
}

QString RoomEntryNoticeEntity::content() const
{
    // No sender and a sender without a nickname both start as an empty name and end as "会员", as
    // does a nickname of blanks only.
    QString name = fromUser && fromUser->nick ? *fromUser->nick : QString();
    // Each character is replaced by one space, so "A\r\nB" becomes "A", two spaces, "B". The loop
    // changes a copy; the stored nickname stays as it came.
    for (QChar &c : name)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
    name = name.trimmed();
    if (name.isEmpty()) name = QStringLiteral("会员");
    return QStringLiteral("尊贵的") + name + QStringLiteral("进入了拼字房间");
}

SORV_REGISTER_JSON_RECORD(RoomMessageEntity)
SORV_REGISTER_JSON_RECORD(RoomEntryNoticeEntity)
