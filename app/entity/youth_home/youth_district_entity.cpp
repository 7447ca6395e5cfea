/*
 * Maps a district's code and name to JSON and back with a single key table, which fromJson uses to
 * fill a fresh record and toJson uses to write one out.
 */
#include "entity/youth_home/youth_district_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthDistrictEntity> &YouthDistrictEntity::jsonFields()
{
    using E = YouthDistrictEntity;
    // A key renamed here changes both the accepted and the written form.
    static const auto fields = core::JsonFields<E>()
                                   .field("districtCode", &E::districtCode)
                                   .field("districtName", &E::districtName);
    return fields;
}

YouthDistrictEntity YouthDistrictEntity::fromJson(const core::Json &map)
{
    YouthDistrictEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json YouthDistrictEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthDistrictEntity)
