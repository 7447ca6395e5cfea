/*
 * Moves the state of a registration between JSON and its struct through one key table. The values
 * are taken over one by one: no step here compares the status with the review time, the refund
 * flag or the quota flag.
 */
#include "entity/youth_home/youth_registration_result_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthRegistrationResultEntity> &YouthRegistrationResultEntity::jsonFields()
{
    using E = YouthRegistrationResultEntity;
    // rightId and pointsBalance are optional members, so having no value stays distinct from 0,
    // whereas pointsCost is a plain number that starts at 0. Changing one of them to the other
    // kind changes what callers can tell apart.
    static const auto fields = core::JsonFields<E>()
                                   .field("registrationId", &E::registrationId)
                                   .field("registrationNo", &E::registrationNo)
                                   .field("status", &E::status)
                                   .field("statusText", &E::statusText)
                                   .field("rightId", &E::rightId)
                                   .field("businessNo", &E::businessNo)
                                   .field("pointsCost", &E::pointsCost)
                                   .field("pointsBalance", &E::pointsBalance)
                                   .field("reviewReason", &E::reviewReason)
                                   .field("quotaRestored", &E::quotaRestored)
                                   .field("pointsRefunded", &E::pointsRefunded)
                                   .field("submittedAt", &E::submittedAt)
                                   .field("reviewedAt", &E::reviewedAt)
                                   .field("duplicateRequest", &E::duplicateRequest);
    return fields;
}

YouthRegistrationResultEntity YouthRegistrationResultEntity::fromJson(const core::Json &map)
{
    YouthRegistrationResultEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json YouthRegistrationResultEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthRegistrationResultEntity)
