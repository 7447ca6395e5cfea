/*
 * Reads and writes the community user summary. Plain members go through the key table, while the
 * decorations take their own path: fromJson hands the "decorationMap" value to readDecorationMap,
 * and toJson rebuilds an object from the resulting list. Lookups by slot then search that list.
 */
#include "entity/circle/circle_author_entity.h"

const core::JsonFields<CircleAuthorEntity> &CircleAuthorEntity::jsonFields()
{
    static const auto fields = core::JsonFields<CircleAuthorEntity>()
                                   .field("id", &CircleAuthorEntity::id)
                                   .field("nick", &CircleAuthorEntity::nick)
                                   .field("avatar", &CircleAuthorEntity::avatar)
                                   .field("avatarAvailable", &CircleAuthorEntity::avatarAvailable)
                                   .field("gender", &CircleAuthorEntity::gender)
                                   .field("provinceCity", &CircleAuthorEntity::provinceCity)
                                   .field("bio", &CircleAuthorEntity::bio)
                                   .field("communityRole", &CircleAuthorEntity::communityRole)
                                   .field("vip", &CircleAuthorEntity::vip)
                                   .field("self", &CircleAuthorEntity::self)
                                   .field("followedByMe", &CircleAuthorEntity::followedByMe)
                                   .field("followsMe", &CircleAuthorEntity::followsMe)
                                   .field("friend", &CircleAuthorEntity::friend_);
    return fields;
}

std::optional<CircleDecorationMap> CircleAuthorEntity::readDecorationMap(const core::Json &value)
{
    // No map and an empty map stay distinct: null gives nullopt, while {} gives an empty list.
    if (!value.is_object()) return std::nullopt;
    CircleDecorationMap map;
    map.reserve(qsizetype(value.size()));
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_object()) continue;
        map.append({QString::fromStdString(it.key()), DecorationItemEntity::fromJson(it.value())});
    }
    return map;
}

std::optional<DecorationItemEntity> CircleAuthorEntity::decoration(const QString &slot) const
{
    if (!decorationMap) return std::nullopt;
    // The first match wins in this linear search. A list built in code with a repeated slot would
    // differ when written, since toJson assigns by key and keeps the last entry.
    for (const auto &entry : *decorationMap)
        if (entry.first == slot) return entry.second;
    return std::nullopt;
}

CircleAuthorEntity CircleAuthorEntity::fromJson(const core::Json &map)
{
    CircleAuthorEntity author;
    jsonFields().read(author, map);
    // The key is looked up only in an object; when it is absent, decorationMap stays nullopt.
    if (map.is_object()) {
        const auto it = map.find("decorationMap");
        if (it != map.end()) author.decorationMap = readDecorationMap(*it);
    }
    return author;
}

core::Json CircleAuthorEntity::toJson() const
{
    core::Json out = jsonFields().write(*this);
    if (!decorationMap) {
        // The key is written even without a map, as null, which readDecorationMap turns back into
        // nullopt.
        out["decorationMap"] = nullptr;
    } else {
        // Starting from an explicit object makes an empty map come out as {} and not as null.
        core::Json bySlot = core::Json::object();
        for (const auto &entry : *decorationMap) bySlot[entry.first.toStdString()] = entry.second.toJson();
        out["decorationMap"] = std::move(bySlot);
    }
    return out;
}

SORV_REGISTER_JSON_RECORD(CircleAuthorEntity)
