/*
 * Reads a notification in two steps: the key table fills the plain fields, then the destination
 * parameters are derived from the same map.
 */
#include "entity/youth_home/youth_notification_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthNotificationEntity> &YouthNotificationEntity::jsonFields()
{
    using E = YouthNotificationEntity;
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("notificationType", &E::notificationType)
                                   .field("businessType", &E::businessType)
                                   .field("businessId", &E::businessId)
                                   .field("title", &E::title)
                                   .field("content", &E::content)
                                   .field("routeName", &E::routeName)
                                   .field("routeParamsJson", &E::routeParamsJson)
                                   .field("readAt", &E::readAt)
                                   .field("createdAt", &E::createdAt);
    return fields;
}

YouthNotificationEntity YouthNotificationEntity::fromJson(const core::Json &map)
{
    YouthNotificationEntity record;
    jsonFields().read(record, map);
    // Looks in the map itself, not in record.routeParamsJson, because the value may be an object
    // instead of text. A map that is not an object is treated like a missing key.
    const auto raw = map.is_object() ? map.find("routeParamsJson") : map.end();
    // The text {"id":5} gives that object, while [5] gives an empty one. A later change to
    // routeParamsJson does not update routeParams.
    record.routeParams = youth_record::routeParams(raw != map.end() ? *raw : core::Json());
    return record;
}

core::Json YouthNotificationEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthNotificationEntity)
