#pragma once

// A line of a room's chat (a member's message, a line of the room itself such as the
// start countdown, or a notice from a room update) and the notice that a member has
// entered the room. Lenient like every room record.

#include "core/json/json_fields.h"
#include "entity/account/user_entity.h"

#include <QString>

#include <optional>

struct RoomMessageEntity {
    static constexpr const char *jsonTypeName = "RoomMessageEntity";

    // Type codes: "1" a member's message, "2" a line of the room, "3" a room-update notice.
    static constexpr const char *kTypeChat = "1";
    static constexpr const char *kTypeRoom = "2";
    static constexpr const char *kTypeNotice = "3";

    std::optional<QString> content;
    std::optional<UserEntity> fromUser; // none for lines of the room itself
    std::optional<QString> type;
    std::optional<QString> time; // "yyyy-MM-dd HH:mm:ss" for lines made here

    static const core::JsonFields<RoomMessageEntity> &jsonFields();
    static RoomMessageEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const RoomMessageEntity &other) const = default;
};

struct RoomEntryNoticeEntity {
    static constexpr const char *jsonTypeName = "RoomEntryNoticeEntity";

    std::optional<QString> eventId;
    std::optional<qint64> roomId;
    std::optional<qint64> occurredAtEpochMillis;
    std::optional<UserEntity> fromUser;

    // "尊贵的<nickname>进入了拼字房间": the nickname with line breaks and tabs made spaces
    // and trimmed, "会员" when that leaves nothing.
    QString content() const;

    static const core::JsonFields<RoomEntryNoticeEntity> &jsonFields();
    static RoomEntryNoticeEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const RoomEntryNoticeEntity &other) const = default;
};

// A nested user record: read from an object only.
std::optional<UserEntity> roomNestedUser(const core::Json &map, const char *key);
