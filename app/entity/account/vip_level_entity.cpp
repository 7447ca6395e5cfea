/*
 * Converts a membership level to and from JSON through one shared key table, and picks the icon
 * address to show from the two the record can carry.
 */
#include "entity/account/vip_level_entity.h"

const core::JsonFields<VipLevelEntity> &VipLevelEntity::jsonFields()
{
    static const auto fields = core::JsonFields<VipLevelEntity>()
                                   .field("name", &VipLevelEntity::name)
                                   .field("icon", &VipLevelEntity::icon)
                                   .field("iconUrl", &VipLevelEntity::iconUrl)
                                   .field("level", &VipLevelEntity::level);
    return fields;
}

VipLevelEntity VipLevelEntity::fromJson(const core::Json &map)
{
    VipLevelEntity entity;
    jsonFields().read(entity, map);
    return entity;
}

core::Json VipLevelEntity::toJson() const
{
    return jsonFields().write(*this);
}

QString VipLevelEntity::iconAddress() const
{
    // The order of this list is the preference. With iconUrl "  " and icon " a.png ", the first
    // trims to nothing and is passed over, and the result is "a.png".
    for (const auto *candidate : {&iconUrl, &icon}) {
        // Pointers to the members avoid copying the optionals; an unset one must be skipped before
        // it is dereferenced below.
        if (!*candidate) continue;
        const QString trimmed = (*candidate)->trimmed();
        if (!trimmed.isEmpty()) return trimmed;
    }
    return QString();
}

SORV_REGISTER_JSON_RECORD(VipLevelEntity)
