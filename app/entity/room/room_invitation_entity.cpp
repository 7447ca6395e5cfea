/*
 * Maps a room invitation and an invitable friend between JSON and their records, and works out
 * when an invitation expires. Each record has one table of keys and members that fromJson reads
 * through and toJson writes through, so the two directions share the same keys. The inviter's
 * decorations are outside that table and are handled by hand in both directions. The expiry and
 * the avatar frame are not stored: each call derives them from the fields as they stand.
 */
#include "entity/room/room_invitation_entity.h"

#include "entity/room/room_entity.h"

#include <QTimeZone>

namespace {
// 100,000,000 days come to 8,640,000,000,000,000 ms. The LL suffix makes the whole product 64-bit;
// in a 32-bit int it would overflow at the first factor of 24.
constexpr qint64 kLatestInvitationExpiryMs = 100'000'000LL * 24 * 60 * 60 * 1000;
} // namespace

const core::JsonFields<RoomInvitationEntity> &RoomInvitationEntity::jsonFields()
{
    using I = RoomInvitationEntity;
    // Built on the first call and shared by later ones. "inviterDecorationMap" is missing here
    // because fromJson and toJson treat it separately; a plain field added to the record needs a
    // line here to be read and written.
    static const auto fields = core::JsonFields<I>()
                                   .field("inviteToken", &I::inviteToken)
                                   .field("inviteNo", &I::inviteNo)
                                   .field("roomId", &I::roomId)
                                   .field("inviterUserId", &I::inviterUserId)
                                   .field("inviterNick", &I::inviterNick)
                                   .field("inviterAvatar", &I::inviterAvatar)
                                   .field("inviterAvatarAvailable", &I::inviterAvatarAvailable)
                                   .field("roomName", &I::roomName)
                                   .field("roomRemark", &I::roomRemark)
                                   .field("roomMode", &I::roomMode)
                                   .field("roomTarget", &I::roomTarget)
                                   .field("currentUserCount", &I::currentUserCount)
                                   .field("maxUserCount", &I::maxUserCount)
                                   .field("passwordProtected", &I::passwordProtected)
                                   .field("expiresAt", &I::expiresAt)
                                   .field("expiresAtEpochMillis", &I::expiresAtEpochMillis);
    return fields;
}

RoomInvitationEntity RoomInvitationEntity::fromJson(const core::Json &map)
{
    RoomInvitationEntity invitation;
    jsonFields().read(invitation, map);
    if (map.is_object()) {
        // An absent or null map leaves the field empty; any other value goes to parseMap, which
        // decides what to keep of it.
        const auto it = map.find("inviterDecorationMap");
        if (it != map.end() && !it->is_null()) invitation.inviterDecorationMap = DecorationItemEntity::parseMap(*it);
    }
    return invitation;
}

core::Json RoomInvitationEntity::toJson() const
{
    core::Json json = jsonFields().write(*this);
    // The key is written even without decorations, then as null.
    json["inviterDecorationMap"] = roomDecorationMapToJson(inviterDecorationMap);
    return json;
}

std::optional<QDateTime> RoomInvitationEntity::expiration() const
{
    // Zero and negative milliseconds count as not given, so the text field gets its turn.
    if (expiresAtEpochMillis && *expiresAtEpochMillis >= 1) {
        // The limit itself is still accepted; one millisecond more throws. The check applies to
        // the milliseconds only, not to the text.
        if (*expiresAtEpochMillis > kLatestInvitationExpiryMs)
            throw RoomInvitationExpiryError("邀请过期时间超出范围");
        return QDateTime::fromMSecsSinceEpoch(*expiresAtEpochMillis, QTimeZone::systemTimeZone());
    }
    if (!expiresAt) return std::nullopt;
    QString text = expiresAt->trimmed();
    if (text.isEmpty()) return std::nullopt;
    // Trimming comes first so that index 10 is the place just after "yyyy-MM-dd". "2024-05-01
    // 12:30:00" becomes "2024-05-01T12:30:00", while a text of ten characters or fewer is left
    // alone.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) text[10] = QLatin1Char('T');
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid()) return std::nullopt;
    return when;
}

std::optional<DecorationItemEntity> RoomInvitationEntity::inviterAvatarFrame() const
{
    // No map and a map without the slot both give none; otherwise the caller gets a copy of the
    // decoration.
    if (!inviterDecorationMap) return std::nullopt;
    const auto it = inviterDecorationMap->constFind(QString::fromLatin1(DecorationType::kAvatarFrame));
    if (it == inviterDecorationMap->cend()) return std::nullopt;
    return *it;
}

const core::JsonFields<RoomInvitationFriendEntity> &RoomInvitationFriendEntity::jsonFields()
{
    static const auto fields = core::JsonFields<RoomInvitationFriendEntity>()
                                   .nested("user", &RoomInvitationFriendEntity::user)
                                   .field("availability", &RoomInvitationFriendEntity::availability);
    return fields;
}

RoomInvitationFriendEntity RoomInvitationFriendEntity::fromJson(const core::Json &map)
{
    RoomInvitationFriendEntity entity;
    jsonFields().read(entity, map);
    return entity;
}

core::Json RoomInvitationFriendEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(RoomInvitationEntity)
SORV_REGISTER_JSON_RECORD(RoomInvitationFriendEntity)
