#pragma once

// The invitation records: the state of the user's invitations (their code and link, how
// many they invited, the inviter once bound and the reward stages), a user on either
// side of an invitation, and one reward stage. Every field stays absent until a JSON key
// of its type sets it; readers substitute their own defaults.

#include "core/json/json_fields.h"
#include "entity/decoration/decoration_item_entity.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

struct InviteUserEntity {
    static constexpr const char *jsonTypeName = "InviteUserEntity";

    std::optional<qint64> userId;
    std::optional<QString> nick;
    std::optional<bool> vipActive;
    std::optional<QString> avatar;
    std::optional<bool> avatarAvailable;
    std::optional<QString> createdAt;
    std::optional<QString> bindAt;
    std::optional<QMap<QString, DecorationItemEntity>> decorationMap;

    // The frame worn in the "avatar_frame" slot, if any.
    std::optional<DecorationItemEntity> avatarFrame() const;
    // A profile exists to open (an id of 1 or more).
    bool hasProfile() const { return userId.value_or(0) >= 1; }

    static const core::JsonFields<InviteUserEntity> &jsonFields();
    static InviteUserEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};

struct InviteRewardStageEntity {
    static constexpr const char *jsonTypeName = "InviteRewardStageEntity";

    std::optional<QString> stageCode;
    std::optional<QString> stageName;
    std::optional<qint64> requiredInviteCount;
    std::optional<qint64> awardGold;
    std::optional<QString> description;
    std::optional<qint64> sort;
    std::optional<QString> claimStatus;
    std::optional<bool> canClaim;
    std::optional<QString> claimedAt;

    bool isClaimed() const { return claimStatus == QLatin1String("claimed"); }
    bool isAvailable() const { return claimStatus == QLatin1String("available") || canClaim == true; }
    // Available and not yet claimed.
    bool isClaimableNow() const { return isAvailable() && !isClaimed(); }

    static const core::JsonFields<InviteRewardStageEntity> &jsonFields();
    static InviteRewardStageEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};

struct InviteHomeEntity {
    static constexpr const char *jsonTypeName = "InviteHomeEntity";

    std::optional<QString> inviteCode;
    std::optional<QString> inviteUrl;
    std::optional<qint64> invitedCount;
    std::optional<bool> canBindInviteCode;
    std::optional<InviteUserEntity> inviter;
    // In the order received; empty when the key is missing or not a list.
    QList<InviteRewardStageEntity> rewardStages;

    // None when `map` is not an object or a stage element is not one: a reply with an
    // unreadable stage is unreadable as a whole.
    static std::optional<InviteHomeEntity> fromJson(const core::Json &map);
    core::Json toJson() const;
};
