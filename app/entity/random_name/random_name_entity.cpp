/*
 * Moves a random-name row between JSON and RandomNameEntity, with one key table behind both
 * directions. The values are mapped as they are; nothing here interprets type, location, category
 * or condition.
 */
#include "entity/random_name/random_name_entity.h"

const core::JsonFields<RandomNameEntity> &RandomNameEntity::jsonFields()
{
    // The table is built once, on the first call, and the returned reference stays usable across
    // later calls.
    static const auto fields = core::JsonFields<RandomNameEntity>()
                                   .field("id", &RandomNameEntity::id)
                                   .field("type", &RandomNameEntity::type)
                                   .field("location", &RandomNameEntity::location)
                                   .field("category", &RandomNameEntity::category)
                                   .field("condition", &RandomNameEntity::condition)
                                   .field("content", &RandomNameEntity::content);
    return fields;
}

RandomNameEntity RandomNameEntity::fromJson(const core::Json &map)
{
    RandomNameEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json RandomNameEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(RandomNameEntity)
