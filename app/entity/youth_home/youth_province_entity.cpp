/*
 * Converts a province together with its nested list of cities, using one key table for reading and
 * writing.
 */
#include "entity/youth_home/youth_province_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthProvinceEntity> &YouthProvinceEntity::jsonFields()
{
    using E = YouthProvinceEntity;
    // A member added to the struct but not here is neither read nor written, yet the defaulted
    // operator== still compares it.
    static const auto fields = core::JsonFields<E>()
                                   .field("provinceCode", &E::provinceCode)
                                   .field("provinceName", &E::provinceName)
                                   .field("cities", &E::cities);
    return fields;
}

YouthProvinceEntity YouthProvinceEntity::fromJson(const core::Json &map)
{
    YouthProvinceEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json YouthProvinceEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthProvinceEntity)
