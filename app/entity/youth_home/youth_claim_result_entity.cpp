/*
 * Moves the reply to a claim between JSON and a record, using the same seven keys both ways.
 */
#include "entity/youth_home/youth_claim_result_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthClaimResultEntity> &YouthClaimResultEntity::jsonFields()
{
    using E = YouthClaimResultEntity;
    static const auto fields = core::JsonFields<E>()
                                   .field("rightId", &E::rightId)
                                   .field("businessNo", &E::businessNo)
                                   .field("contentType", &E::contentType)
                                   .field("pointsCost", &E::pointsCost)
                                   .field("pointsBalance", &E::pointsBalance)
                                   .field("status", &E::status)
                                   .field("duplicateRequest", &E::duplicateRequest);
    return fields;
}

YouthClaimResultEntity YouthClaimResultEntity::fromJson(const core::Json &map)
{
    // Begins with the member defaults: a pointsCost that is not set reads as 0, while a
    // pointsBalance that is not set stays empty, so an unknown balance is not mistaken for a
    // balance of 0. Keep that difference when adding fields.
    YouthClaimResultEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json YouthClaimResultEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthClaimResultEntity)
