/*
 * Reads a venue in full, tidies its text lists and offers its tags as one list for display.
 * fromJson first fills the record from the key table and then drops blank entries from three
 * lists, so a later toJson writes the shortened lists. displayTags works on whatever the two tag
 * lists hold at the time of the call and stores nothing.
 */
#include "entity/youth_home/youth_venue_detail_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthVenueDetailEntity> &YouthVenueDetailEntity::jsonFields()
{
    using E = YouthVenueDetailEntity;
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
                                   .field("unavailableReason", &E::unavailableReason)
                                   .field("notice", &E::notice)
                                   .field("contactPhone", &E::contactPhone)
                                   .field("businessHoursJson", &E::businessHoursJson)
                                   .field("albumResourceKeys", &E::albumResourceKeys)
                                   .field("customTags", &E::customTags)
                                   .field("detailHtml", &E::detailHtml)
                                   .field("services", &E::services)
                                   .field("vouchers", &E::vouchers)
                                   .field("activities", &E::activities);
    return fields;
}

YouthVenueDetailEntity YouthVenueDetailEntity::fromJson(const core::Json &map)
{
    YouthVenueDetailEntity record;
    jsonFields().read(record, map);
    // Has to follow read, since the lists are still empty before it. From "WiFi", "  " and "
    // Quiet" the first and last remain, the last with its leading space.
    youth_record::keepNonBlank(record.facilityTags);
    youth_record::keepNonBlank(record.albumResourceKeys);
    youth_record::keepNonBlank(record.customTags);
    return record;
}

core::Json YouthVenueDetailEntity::toJson() const
{
    return jsonFields().write(*this);
}

// Joins both tag lists without repeats, facility tags first, each tag at the place where it first
// appears. With facilityTags A, B and customTags B, C the result is A, B, C.
QStringList YouthVenueDetailEntity::displayTags() const
{
    QStringList out;
    // Goes through pointers to avoid copying the lists; their order here sets the order of the
    // result. The comparison is exact, so "WiFi", "wifi" and " WiFi" count as three tags. Blank
    // tags are not filtered here, so a record filled without fromJson can still show them.
    for (const QStringList *tags : {&facilityTags, &customTags})
        for (const QString &tag : *tags)
            if (!out.contains(tag)) out << tag;
    return out;
}

SORV_REGISTER_JSON_RECORD(YouthVenueDetailEntity)
