/*
 * Converts the whole home reply in one step, the nested banner, venue type and tab records
 * included.
 */
#include "entity/youth_home/youth_home_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthHomeEntity> &YouthHomeEntity::jsonFields()
{
    using E = YouthHomeEntity;
    static const auto fields = core::JsonFields<E>()
                                   .field("title", &E::title)
                                   .field("slogan", &E::slogan)
                                   .field("banners", &E::banners)
                                   .field("venueTypes", &E::venueTypes)
                                   .field("contentTabs", &E::contentTabs);
    return fields;
}

YouthHomeEntity YouthHomeEntity::fromJson(const core::Json &map)
{
    YouthHomeEntity record;
    // An element that does not convert in any of the three lists throws out of here, so the caller
    // gets no home at all instead of one with a shorter list.
    jsonFields().read(record, map);
    return record;
}

core::Json YouthHomeEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthHomeEntity)
