/*
 * Maps the short form of a content item to and from JSON. A single table pairs each key with its
 * member, and both directions run through it, so a key left out of the table is neither read nor
 * written. The texts, quotas and times are passed on as received; no status, remaining quota or
 * permission is worked out here.
 */
#include "entity/youth_home/youth_content_summary_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthContentSummaryEntity> &YouthContentSummaryEntity::jsonFields()
{
    using E = YouthContentSummaryEntity;
    // YouthContentDetailEntity starts with these same 32 members in the same order, but as its own
    // fields, not through a shared base. A change to a name or type here does not reach it and has
    // to be made there too. The compiler checks the member pointers but not the key strings, so a
    // misspelt key still builds and simply fails to match the JSON.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("contentNo", &E::contentNo)
                                   .field("contentType", &E::contentType)
                                   .field("contentTypeText", &E::contentTypeText)
                                   .field("title", &E::title)
                                   .field("coverResourceKey", &E::coverResourceKey)
                                   .field("operatorId", &E::operatorId)
                                   .field("operatorName", &E::operatorName)
                                   .field("official", &E::official)
                                   .field("venueId", &E::venueId)
                                   .field("venueName", &E::venueName)
                                   .field("venueTypeName", &E::venueTypeName)
                                   .field("cityName", &E::cityName)
                                   .field("districtName", &E::districtName)
                                   .field("address", &E::address)
                                   .field("acquisitionType", &E::acquisitionType)
                                   .field("pointsValue", &E::pointsValue)
                                   .field("totalQuota", &E::totalQuota)
                                   .field("occupiedQuota", &E::occupiedQuota)
                                   .field("remainingQuota", &E::remainingQuota)
                                   .field("recommended", &E::recommended)
                                   .field("recommendationSort", &E::recommendationSort)
                                   .field("effectiveStatus", &E::effectiveStatus)
                                   .field("effectiveStatusText", &E::effectiveStatusText)
                                   .field("canAcquire", &E::canAcquire)
                                   .field("unavailableReason", &E::unavailableReason)
                                   .field("availableStartAt", &E::availableStartAt)
                                   .field("availableEndAt", &E::availableEndAt)
                                   .field("signupStartAt", &E::signupStartAt)
                                   .field("signupEndAt", &E::signupEndAt)
                                   .field("eventStartAt", &E::eventStartAt)
                                   .field("eventEndAt", &E::eventEndAt);
    return fields;
}

YouthContentSummaryEntity YouthContentSummaryEntity::fromJson(const core::Json &map)
{
    // A fresh record for each call, so nothing from an earlier item can show through where a key
    // is absent.
    YouthContentSummaryEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json YouthContentSummaryEntity::toJson() const
{
    // Writes from the table, not from the JSON once read, so keys that the table does not name are
    // lost in a round trip.
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthContentSummaryEntity)
