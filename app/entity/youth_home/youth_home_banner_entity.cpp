/*
 * Carries a banner item between JSON and its struct, with one key table serving both directions.
 */
#include "entity/youth_home/youth_home_banner_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthHomeBannerEntity> &YouthHomeBannerEntity::jsonFields()
{
    using E = YouthHomeBannerEntity;
    // The three ids share one type, so swapping two member pointers here would still compile.
    // Reading and writing would swap alike, and a round trip through toJson and fromJson would not
    // reveal it.
    static const auto fields = core::JsonFields<E>()
                                   .field("recommendationId", &E::recommendationId)
                                   .field("contentId", &E::contentId)
                                   .field("contentType", &E::contentType)
                                   .field("title", &E::title)
                                   .field("imageResourceKey", &E::imageResourceKey)
                                   .field("venueId", &E::venueId)
                                   .field("venueName", &E::venueName);
    return fields;
}

YouthHomeBannerEntity YouthHomeBannerEntity::fromJson(const core::Json &map)
{
    YouthHomeBannerEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json YouthHomeBannerEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthHomeBannerEntity)
