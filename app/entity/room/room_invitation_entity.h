#pragma once

// An invitation from a friend to a writing room, as the room channel delivers it, and
// one friend the user may invite, with availability. Lenient like every room record.

#include "core/json/json_fields.h"
#include "entity/circle/circle_author_entity.h"
#include "entity/decoration/decoration_item_entity.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

// An expiry that no time can hold.
class RoomInvitationExpiryError : public std::range_error {
public:
    using std::range_error::range_error;
};

struct RoomInvitationEntity {
    static constexpr const char *jsonTypeName = "RoomInvitationEntity";

    std::optional<QString> inviteToken;
    std::optional<QString> inviteNo;
    std::optional<qint64> roomId;
    std::optional<qint64> inviterUserId;
    std::optional<QString> inviterNick;
    std::optional<QString> inviterAvatar;
    std::optional<bool> inviterAvatarAvailable;
    std::optional<QString> roomName;
    std::optional<QString> roomRemark;
    std::optional<QString> roomMode;
    std::optional<qint64> roomTarget;
    std::optional<qint64> currentUserCount;
    std::optional<qint64> maxUserCount;
    std::optional<bool> passwordProtected;
    std::optional<QString> expiresAt;
    std::optional<qint64> expiresAtEpochMillis;
    std::optional<QMap<QString, DecorationItemEntity>> inviterDecorationMap;

    // The expiry: `expiresAtEpochMillis` when 1 or more (local time), else `expiresAt`
    // read as an ISO 8601 date-time (local time without a zone); none when neither
    // gives one (an invitation without an expiry counts as expired). Throws
    // RoomInvitationExpiryError for epoch milliseconds beyond 100,000,000 days.
    std::optional<QDateTime> expiration() const;
    // The decoration in the inviter's "avatar_frame" slot.
    std::optional<DecorationItemEntity> inviterAvatarFrame() const;

    static const core::JsonFields<RoomInvitationEntity> &jsonFields();
    static RoomInvitationEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const RoomInvitationEntity &other) const = default;
};

struct RoomInvitationFriendEntity {
    static constexpr const char *jsonTypeName = "RoomInvitationFriendEntity";

    static constexpr const char *kAvailable = "AVAILABLE";
    static constexpr const char *kInRoom = "IN_ROOM";
    static constexpr const char *kOffline = "OFFLINE";

    // The friend's community profile; none unless the service sent an object.
    std::optional<CircleAuthorEntity> user;
    std::optional<QString> availability;

    static const core::JsonFields<RoomInvitationFriendEntity> &jsonFields();
    static RoomInvitationFriendEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const RoomInvitationFriendEntity &other) const = default;
};
