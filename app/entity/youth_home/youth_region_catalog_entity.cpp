/*
 * Reads and writes the top of a region tree in which the catalogue holds provinces and each
 * province holds its cities.
 */
#include "entity/youth_home/youth_region_catalog_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthRegionCatalogEntity> &YouthRegionCatalogEntity::jsonFields()
{
    using E = YouthRegionCatalogEntity;
    static const auto fields = core::JsonFields<E>()
                                   .field("nationalCode", &E::nationalCode)
                                   .field("nationalName", &E::nationalName)
                                   .field("provinces", &E::provinces);
    return fields;
}

YouthRegionCatalogEntity YouthRegionCatalogEntity::fromJson(const core::Json &map)
{
    YouthRegionCatalogEntity record;
    // One province that does not convert makes this throw, and the record filled so far is lost
    // with it.
    jsonFields().read(record, map);
    return record;
}

core::Json YouthRegionCatalogEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthRegionCatalogEntity)
