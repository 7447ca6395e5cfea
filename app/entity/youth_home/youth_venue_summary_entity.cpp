/*
 * Maps a venue list record to and from JSON through one shared table that pairs each key with a
 * member. Reading fills a new record from the table and then drops blank facility tags; writing
 * hands the record to the same table with no filtering step.
 */
#include "entity/youth_home/youth_venue_summary_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthVenueSummaryEntity> &YouthVenueSummaryEntity::jsonFields()
{
    using E = YouthVenueSummaryEntity;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. A member without a row here is neither read nor written, yet the defaulted
    // operator== still compares it, so two records could differ after a round trip.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("venueNo", &E::venueNo)
                                   .field("venueName", &E::venueName)
                                   .field("operatorId", &E::operatorId)
                                   .field("operatorName", &E::operatorName)
                                   .field("official", &E::official)
                                   .field("venueTypeId", &E::venueTypeId)
                                   .field("venueTypeName", &E::venueTypeName)
                                   .field("cityCode", &E::cityCode)
                                   .field("cityName", &E::cityName)
                                   .field("districtCode", &E::districtCode)
                                   .field("districtName", &E::districtName)
                                   .field("address", &E::address)
                                   .field("coverResourceKey", &E::coverResourceKey)
                                   .field("summary", &E::summary)
                                   .field("facilityTags", &E::facilityTags)
                                   .field("serviceCount", &E::serviceCount)
                                   .field("voucherCount", &E::voucherCount)
                                   .field("activityCount", &E::activityCount)
                                   .field("businessStatus", &E::businessStatus)
                                   .field("businessStatusText", &E::businessStatusText)
                                   .field("followed", &E::followed)
                                   .field("canAcquire", &E::canAcquire)
                                   .field("unavailableReason", &E::unavailableReason);
    return fields;
}

YouthVenueSummaryEntity YouthVenueSummaryEntity::fromJson(const core::Json &map)
{
    YouthVenueSummaryEntity record;
    // A JsonListError leaves through here while the record is still local, so the caller never
    // gets a half-filled one.
    jsonFields().read(record, map);
    // Has to follow the read, since it filters in place the list that the read has just filled.
    youth_record::keepNonBlank(record.facilityTags);
    return record;
}

core::Json YouthVenueSummaryEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthVenueSummaryEntity)
