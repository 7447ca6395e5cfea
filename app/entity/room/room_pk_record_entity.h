#pragma once

// Past rooms of the current user (history pages) and a member's profile as seen from
// inside a room. Lenient like every room record.

#include "core/json/json_fields.h"
#include "entity/circle/circle_author_entity.h"

#include <QString>

#include <optional>

struct RoomPkRecordEntity {
    static constexpr const char *jsonTypeName = "RoomPkRecordEntity";

    std::optional<qint64> id;
    std::optional<qint64> userId;
    std::optional<QString> participate; // worded by the service, shown unchanged
    std::optional<QString> progress;    // worded by the service, shown unchanged
    std::optional<QString> roomMode;
    std::optional<QString> status; // "1" completed, "2" abstained, "3" failed
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static const core::JsonFields<RoomPkRecordEntity> &jsonFields();
    static RoomPkRecordEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const RoomPkRecordEntity &other) const = default;
};

struct RoomMemberProfileEntity {
    static constexpr const char *jsonTypeName = "RoomMemberProfileEntity";

    // The member's community profile; none unless the service sent an object.
    std::optional<CircleAuthorEntity> user;
    std::optional<QString> roomStatus;
    std::optional<QString> roomUserStatus;
    std::optional<bool> owner;
    std::optional<bool> canKick;

    static const core::JsonFields<RoomMemberProfileEntity> &jsonFields();
    static RoomMemberProfileEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const RoomMemberProfileEntity &other) const = default;
};
