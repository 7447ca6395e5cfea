/*
 * Converts the invitation records between JSON and structs. Users and reward stages pass through a
 * static table of key and member pairs that serves both reading and writing, while a user's
 * decoration map is handled by hand beside its table. The home record has no table: it checks each
 * key itself and hands the inviter and the stages to their own fromJson. Only the home can refuse
 * its input as a whole.
 */
#include "entity/invite/invite_entities.h"

// ---- InviteUserEntity ----------------------------------------------------------------------

const core::JsonFields<InviteUserEntity> &InviteUserEntity::jsonFields()
{
    // Built once, on the first call, and shared from then on. decorationMap is not in this table,
    // so fromJson and toJson must each deal with it separately.
    static const auto fields = core::JsonFields<InviteUserEntity>()
                                   .field("userId", &InviteUserEntity::userId)
                                   .field("nick", &InviteUserEntity::nick)
                                   .field("vipActive", &InviteUserEntity::vipActive)
                                   .field("avatar", &InviteUserEntity::avatar)
                                   .field("avatarAvailable", &InviteUserEntity::avatarAvailable)
                                   .field("createdAt", &InviteUserEntity::createdAt)
                                   .field("bindAt", &InviteUserEntity::bindAt);
    return fields;
}

InviteUserEntity InviteUserEntity::fromJson(const core::Json &map)
{
    InviteUserEntity user;
    // The table and the find below are reached only with an object; other input gives a user whose
    // fields are all absent.
    if (!map.is_object()) return user;
    jsonFields().read(user, map);
    // A present key is passed on whatever its type, null included, so parseMap decides what the
    // field becomes.
    if (const auto it = map.find("decorationMap"); it != map.end()) user.decorationMap = DecorationItemEntity::parseMap(*it);
    return user;
}

core::Json InviteUserEntity::toJson() const
{
    core::Json out = jsonFields().write(*this);
    // Absent is written as null and an empty map as {}, which keeps the two states apart in the
    // output.
    if (decorationMap) {
        core::Json map = core::Json::object();
        // QMap iterates in ascending key order, so the slots are written sorted, not in the order
        // they were received.
        for (auto it = decorationMap->cbegin(); it != decorationMap->cend(); ++it) map[it.key().toStdString()] = it.value().toJson();
        out["decorationMap"] = std::move(map);
    } else {
        out["decorationMap"] = nullptr;
    }
    return out;
}

// Gives nothing both when the user has no decoration map and when the map lacks the slot. The item
// is returned as a copy, so it outlives changes to the user.
std::optional<DecorationItemEntity> InviteUserEntity::avatarFrame() const
{
    if (!decorationMap) return std::nullopt;
    const auto it = decorationMap->constFind(QStringLiteral("avatar_frame"));
    if (it == decorationMap->cend()) return std::nullopt;
    return *it;
}

// ---- InviteRewardStageEntity ----------------------------------------------------------------

const core::JsonFields<InviteRewardStageEntity> &InviteRewardStageEntity::jsonFields()
{
    static const auto fields = core::JsonFields<InviteRewardStageEntity>()
                                   .field("stageCode", &InviteRewardStageEntity::stageCode)
                                   .field("stageName", &InviteRewardStageEntity::stageName)
                                   .field("requiredInviteCount", &InviteRewardStageEntity::requiredInviteCount)
                                   .field("awardGold", &InviteRewardStageEntity::awardGold)
                                   .field("description", &InviteRewardStageEntity::description)
                                   .field("sort", &InviteRewardStageEntity::sort)
                                   .field("claimStatus", &InviteRewardStageEntity::claimStatus)
                                   .field("canClaim", &InviteRewardStageEntity::canClaim)
                                   .field("claimedAt", &InviteRewardStageEntity::claimedAt);
    return fields;
}

// There is no object check here; InviteHomeEntity::fromJson makes that check on each element
// before calling.
InviteRewardStageEntity InviteRewardStageEntity::fromJson(const core::Json &map)
{
    InviteRewardStageEntity stage;
    jsonFields().read(stage, map);
    return stage;
}

core::Json InviteRewardStageEntity::toJson() const
{
    return jsonFields().write(*this);
}

// ---- InviteHomeEntity -----------------------------------------------------------------------

std::optional<InviteHomeEntity> InviteHomeEntity::fromJson(const core::Json &map)
{
    if (!map.is_object()) return std::nullopt;
    InviteHomeEntity home;
    // Takes texts only, without conversion: an inviteCode of 12 stays absent instead of becoming
    // "12".
    const auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = map.find(key);
        if (it == map.end() || !it->is_string()) return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    home.inviteCode = text("inviteCode");
    home.inviteUrl = text("inviteUrl");
    // A real number such as 5.0 or a text "5" is not an integer here and leaves the count absent.
    if (const auto it = map.find("invitedCount"); it != map.end() && it->is_number_integer())
        home.invitedCount = it->get<qint64>();
    if (const auto it = map.find("canBindInviteCode"); it != map.end() && it->is_boolean())
        home.canBindInviteCode = it->get<bool>();
    // A null inviter stays absent, but an empty object gives a present inviter without an id, for
    // which hasProfile() is false.
    if (const auto it = map.find("inviter"); it != map.end() && it->is_object()) home.inviter = InviteUserEntity::fromJson(*it);
    if (const auto it = map.find("rewardStages"); it != map.end() && it->is_array()) {
        for (const core::Json &element : *it) {
            // One bad element drops the whole home: [{...}, null] gives nothing, even though the
            // first stage was read.
            if (!element.is_object()) return std::nullopt;
            home.rewardStages.append(InviteRewardStageEntity::fromJson(element));
        }
    }
    return home;
}

core::Json InviteHomeEntity::toJson() const
{
    core::Json out = core::Json::object();
    // Serves the integer and the boolean, which JSON holds directly. The QString fields below are
    // first converted to UTF-8 std::string.
    const auto put = [&](const char *key, const auto &value) {
        if (value) out[key] = *value;
        else out[key] = nullptr;
    };
    out["inviteCode"] = inviteCode ? core::Json(inviteCode->toStdString()) : core::Json(nullptr);
    out["inviteUrl"] = inviteUrl ? core::Json(inviteUrl->toStdString()) : core::Json(nullptr);
    put("invitedCount", invitedCount);
    put("canBindInviteCode", canBindInviteCode);
    out["inviter"] = inviter ? inviter->toJson() : core::Json(nullptr);
    // An array is written even without stages, so a home read without rewardStages is written back
    // with [].
    core::Json stages = core::Json::array();
    for (const InviteRewardStageEntity &stage : rewardStages) stages.push_back(stage.toJson());
    out["rewardStages"] = std::move(stages);
    return out;
}
