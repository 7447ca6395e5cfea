#pragma once

// The summary of a community user as posts, comments, messages, profiles and rankings
// show it, with the membership display and the equipped decorations by slot.

#include "entity/account/vip_level_entity.h"
#include "entity/circle/circle_record.h"
#include "entity/decoration/decoration_item_entity.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Slot key → decoration, in the order the service sent the slots.
using CircleDecorationMap = QList<QPair<QString, DecorationItemEntity>>;

struct CircleAuthorEntity {
    std::optional<qint64> id;
    std::optional<QString> nick;
    std::optional<QString> avatar;
    std::optional<bool> avatarAvailable;
    std::optional<QString> gender;
    std::optional<QString> provinceCity;
    std::optional<QString> bio;
    std::optional<QString> communityRole; // "1" administrator, "2" moderator
    std::optional<VipLevelEntity> vip;
    // Read and written apart from the other fields (see fromJson, toJson).
    std::optional<CircleDecorationMap> decorationMap;
    std::optional<bool> self;
    std::optional<bool> followedByMe;
    std::optional<bool> followsMe;
    std::optional<bool> friend_; // JSON key "friend"

    // The decoration in the "avatar_frame" slot; none without a map or that slot.
    std::optional<DecorationItemEntity> avatarFrame() const { return decoration(QStringLiteral("avatar_frame")); }
    // The decoration in the "badge" slot.
    std::optional<DecorationItemEntity> badge() const { return decoration(QStringLiteral("badge")); }
    std::optional<DecorationItemEntity> decoration(const QString &slot) const;

    // The map of a "decorationMap" value: none unless it is an object; then every entry
    // whose value is an object, in order (others skipped). Never fails.
    static std::optional<CircleDecorationMap> readDecorationMap(const core::Json &value);

    // The fields but the decoration map; the map is read from "decorationMap" after
    // them and written last.
    SORV_CIRCLE_RECORD(CircleAuthorEntity)
};
