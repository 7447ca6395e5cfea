#pragma once

// The logged-in user's profile as the service sends it. The account session caches it
// and keeps its JSON text in the settings store ("user"), so toJson and fromJson must
// give the same record back. Every field may be absent; absent fields are written as
// JSON null.

#include "core/json/json_fields.h"
#include "entity/decoration/decoration_item_entity.h"

#include <QString>

#include <optional>

struct UserEntity {
    static constexpr const char *jsonTypeName = "UserEntity";

    // The slot key of the avatar frame among the equipped decorations.
    static constexpr const char *kAvatarFrameSlot = "avatar_frame";

    std::optional<qint64> userId; // JSON key "id"
    std::optional<QString> mobile;
    std::optional<QString> mobileCountryCode;
    std::optional<QString> nick;
    std::optional<bool> vipActive;
    std::optional<QString> avatar;
    std::optional<bool> avatarAvailable;
    std::optional<qint64> birthday;
    std::optional<QString> gender;
    std::optional<QString> provinceCity;
    std::optional<QString> bio;
    std::optional<QString> status;
    std::optional<QString> communityRole;
    std::optional<qint64> gold;
    std::optional<qint64> vipExp;
    // The VIP level record exactly as the service sent it (an object).
    std::optional<core::Json> vip;
    std::optional<QString> vipEndAt;
    std::optional<QString> createdAt;
    std::optional<bool> openApple;
    std::optional<bool> openQQ;
    std::optional<bool> openWB;
    std::optional<bool> openWX;
    // Equipped decorations: an object from slot key to one decoration record, in the
    // order the service sent them. Each record is kept verbatim.
    std::optional<core::Json> decorationMap;

    // The decoration in the avatar-frame slot.
    std::optional<core::Json> avatarFrame() const { return decoration(QString::fromLatin1(kAvatarFrameSlot)); }
    std::optional<core::Json> decoration(const QString &slotKey) const;
    // A copy of the map with `item` under `slotKey`, or without the key when `item` is
    // absent.
    void setDecoration(const QString &slotKey, const std::optional<core::Json> &item);
    // The same as records. The map itself stays verbatim so that keys a newer service
    // adds to an item survive a save of the user.
    std::optional<DecorationItemEntity> equippedDecoration(const QString &slotKey) const;
    QMap<QString, DecorationItemEntity> equippedDecorations() const;

    // Keeps the entries whose value is an object (keys as text); none for anything
    // that is not an object.
    static std::optional<core::Json> _parseDecorationMap(const core::Json &raw);

    static const core::JsonFields<UserEntity> &jsonFields();
    static UserEntity fromJson(const core::Json &map);
    core::Json toJson() const;

    bool operator==(const UserEntity &other) const = default;
};
