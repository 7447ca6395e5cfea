/*
 * Converts an entry of the rights list to and from JSON through one key table. The entry can stand
 * for a right or for a registration that has no right yet, so code that uses it has to check
 * rightId before relying on it.
 */
#include "entity/youth_home/youth_right_item_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthRightItemEntity> &YouthRightItemEntity::jsonFields()
{
    using E = YouthRightItemEntity;
    // YouthRightDetailEntity declares these same 21 members at its start but is a separate struct.
    // A key or type changed here does not carry over to it, so the two have to be kept in step by
    // hand.
    static const auto fields = core::JsonFields<E>()
                                   .field("rightId", &E::rightId)
                                   .field("registrationId", &E::registrationId)
                                   .field("businessNo", &E::businessNo)
                                   .field("contentType", &E::contentType)
                                   .field("contentTypeText", &E::contentTypeText)
                                   .field("contentId", &E::contentId)
                                   .field("contentTitle", &E::contentTitle)
                                   .field("venueId", &E::venueId)
                                   .field("venueName", &E::venueName)
                                   .field("operatorName", &E::operatorName)
                                   .field("acquisitionType", &E::acquisitionType)
                                   .field("pointsCost", &E::pointsCost)
                                   .field("status", &E::status)
                                   .field("statusText", &E::statusText)
                                   .field("reason", &E::reason)
                                   .field("pointsRefunded", &E::pointsRefunded)
                                   .field("currentStartAt", &E::currentStartAt)
                                   .field("currentEndAt", &E::currentEndAt)
                                   .field("submittedAt", &E::submittedAt)
                                   .field("usedAt", &E::usedAt)
                                   .field("createdAt", &E::createdAt);
    return fields;
}

YouthRightItemEntity YouthRightItemEntity::fromJson(const core::Json &map)
{
    // Both ids start without a value, not as 0, while contentId and venueId start as 0.
    YouthRightItemEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json YouthRightItemEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthRightItemEntity)
