/*
 * Converts the user profile to and from JSON and gives access to the equipped decorations by slot.
 * The plain members go through the key table, while decorationMap is handled by hand in fromJson
 * and toJson because it is filtered on the way in. The decoration methods all work on that one
 * JSON object: decoration and setDecoration deal in raw values, and the equipped variants build
 * typed records from it on each call.
 */
#include "entity/account/user_entity.h"

const core::JsonFields<UserEntity> &UserEntity::jsonFields()
{
    // decorationMap has no row here, so code that uses this table alone neither reads nor writes
    // it.
    static const auto fields = core::JsonFields<UserEntity>()
                                   .field("id", &UserEntity::userId)
                                   .field("mobile", &UserEntity::mobile)
                                   .field("mobileCountryCode", &UserEntity::mobileCountryCode)
                                   .field("nick", &UserEntity::nick)
                                   .field("vipActive", &UserEntity::vipActive)
                                   .field("avatar", &UserEntity::avatar)
                                   .field("avatarAvailable", &UserEntity::avatarAvailable)
                                   .field("birthday", &UserEntity::birthday)
                                   .field("gender", &UserEntity::gender)
                                   .field("provinceCity", &UserEntity::provinceCity)
                                   .field("bio", &UserEntity::bio)
                                   .field("status", &UserEntity::status)
                                   .field("communityRole", &UserEntity::communityRole)
                                   .field("gold", &UserEntity::gold)
                                   .field("vipExp", &UserEntity::vipExp)
                                   .field("vip", &UserEntity::vip)
                                   .field("vipEndAt", &UserEntity::vipEndAt)
                                   .field("createdAt", &UserEntity::createdAt)
                                   .field("openApple", &UserEntity::openApple)
                                   .field("openQQ", &UserEntity::openQQ)
                                   .field("openWB", &UserEntity::openWB)
                                   .field("openWX", &UserEntity::openWX);
    return fields;
}

std::optional<core::Json> UserEntity::_parseDecorationMap(const core::Json &raw)
{
    // A JSON null ends up here too, so the null that toJson writes for an unset map reads back as
    // unset.
    if (!raw.is_object()) return std::nullopt;
    // With {"avatar_frame": {...}, "x": 3} the result holds only "avatar_frame". An object with no
    // usable entry gives an empty object, which is distinct from no value.
    core::Json map = core::Json::object();
    // A key of an object is always text already; a numeric slot key sent as 7 arrives
    // as the text "7". Lists, texts and numbers in place of a record are skipped.
    for (auto it = raw.begin(); it != raw.end(); ++it)
        if (it.value().is_object()) map[it.key()] = it.value();
    return map;
}

UserEntity UserEntity::fromJson(const core::Json &map)
{
    UserEntity user;
    jsonFields().read(user, map);
    if (map.is_object()) {
        const auto it = map.find("decorationMap");
        // A missing key skips this and leaves the map unset, the same result as a value that is
        // not an object.
        if (it != map.end()) user.decorationMap = _parseDecorationMap(*it);
    }
    return user;
}

core::Json UserEntity::toJson() const
{
    core::Json json = jsonFields().write(*this);
    // The key is written even when the map is unset, in line with the other absent fields.
    json["decorationMap"] = decorationMap ? *decorationMap : core::Json(nullptr);
    return json;
}

std::optional<core::Json> UserEntity::decoration(const QString &slotKey) const
{
    // decorationMap is a public member that can be assigned any JSON value, so its shape is
    // checked again before the lookup.
    if (!decorationMap || !decorationMap->is_object()) return std::nullopt;
    const auto it = decorationMap->find(slotKey.toStdString());
    if (it == decorationMap->end()) return std::nullopt;
    // The caller gets a copy; changing it does not alter the user, which takes a call to
    // setDecoration.
    return *it;
}

void UserEntity::setDecoration(const QString &slotKey, const std::optional<core::Json> &item)
{
    // Works on a copy and starts from an empty object when there is no usable map. Removing a slot
    // from a user with an unset map therefore leaves an empty object, which toJson writes as {}
    // instead of null and which makes the user compare unequal to its former state.
    core::Json map = decorationMap && decorationMap->is_object() ? *decorationMap : core::Json::object();
    if (item) map[slotKey.toStdString()] = *item;
    else map.erase(slotKey.toStdString());
    decorationMap = std::move(map);
}

std::optional<DecorationItemEntity> UserEntity::equippedDecoration(const QString &slotKey) const
{
    const std::optional<core::Json> raw = decoration(slotKey);
    // setDecoration stores its item without checking the shape, so a slot can hold something other
    // than an object.
    if (!raw || !raw->is_object()) return std::nullopt;
    return DecorationItemEntity::fromJson(*raw);
}

QMap<QString, DecorationItemEntity> UserEntity::equippedDecorations() const
{
    // An unset map and a map that parseMap gives no result for both end as an empty QMap, so
    // callers cannot tell the two apart.
    return decorationMap ? DecorationItemEntity::parseMap(*decorationMap).value_or(QMap<QString, DecorationItemEntity>())
                         : QMap<QString, DecorationItemEntity>();
}

SORV_REGISTER_JSON_RECORD(UserEntity)
