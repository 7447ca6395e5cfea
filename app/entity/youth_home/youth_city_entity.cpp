/*
 * Converts a city and its nested districts to and from JSON with a single key table.
 */
#include "entity/youth_home/youth_city_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthCityEntity> &YouthCityEntity::jsonFields()
{
    using E = YouthCityEntity;
    static const auto fields = core::JsonFields<E>()
                                   .field("cityCode", &E::cityCode)
                                   .field("cityName", &E::cityName)
                                   .field("districts", &E::districts);
    return fields;
}

YouthCityEntity YouthCityEntity::fromJson(const core::Json &map)
{
    YouthCityEntity record;
    // An exception from a bad district list leaves through here before the return, so the caller
    // never gets a city with only part of its data.
    jsonFields().read(record, map);
    return record;
}

core::Json YouthCityEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthCityEntity)
