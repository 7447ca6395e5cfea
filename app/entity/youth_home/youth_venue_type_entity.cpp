/*
 * Converts a venue kind to and from JSON through one key table used in both directions, with no
 * clean-up after reading.
 */
#include "entity/youth_home/youth_venue_type_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthVenueTypeEntity> &YouthVenueTypeEntity::jsonFields()
{
    using E = YouthVenueTypeEntity;
    // Created once, on first use; a new member needs a row here to take part in both reading and
    // writing.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("typeCode", &E::typeCode)
                                   .field("typeName", &E::typeName)
                                   .field("appIconSvg", &E::appIconSvg)
                                   .field("sort", &E::sort);
    return fields;
}

YouthVenueTypeEntity YouthVenueTypeEntity::fromJson(const core::Json &map)
{
    YouthVenueTypeEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json YouthVenueTypeEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthVenueTypeEntity)
