/*
 * Reads and writes one plan revision through a single field table, with the struct's initializers
 * standing in for absent keys.
 */
#include "entity/statistic/code_word_plan_entity.h"

const core::JsonFields<CodeWordPlanEntity> &CodeWordPlanEntity::jsonFields()
{
    // The sync fields "usn" and "dirty" are in the table too, so they survive a round trip through
    // JSON. Values are not checked for range: a cycleType of 7 is kept as 7 and counts as monthly.
    static const auto fields = core::JsonFields<CodeWordPlanEntity>()
                                   .field("id", &CodeWordPlanEntity::id)
                                   .field("userId", &CodeWordPlanEntity::userId)
                                   .field("seriesId", &CodeWordPlanEntity::seriesId)
                                   .field("revision", &CodeWordPlanEntity::revision)
                                   .field("cycleType", &CodeWordPlanEntity::cycleType)
                                   .field("dailyTarget", &CodeWordPlanEntity::dailyTarget)
                                   .field("cycleTargetMode", &CodeWordPlanEntity::cycleTargetMode)
                                   .field("cycleTarget", &CodeWordPlanEntity::cycleTarget)
                                   .field("effectiveDate", &CodeWordPlanEntity::effectiveDate)
                                   .field("endDate", &CodeWordPlanEntity::endDate)
                                   .field("status", &CodeWordPlanEntity::status)
                                   .field("usn", &CodeWordPlanEntity::usn)
                                   .field("dirty", &CodeWordPlanEntity::dirty)
                                   .field("createdAt", &CodeWordPlanEntity::createdAt)
                                   .field("updatedAt", &CodeWordPlanEntity::updatedAt);
    return fields;
}

// {"id":"a","cycleType":1} gives an active weekly plan at revision 1 with a daily target of 2000.
// Nothing is caught here, so an exception from the read reaches the caller.
CodeWordPlanEntity CodeWordPlanEntity::fromJson(const core::Json &map)
{
    CodeWordPlanEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json CodeWordPlanEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(CodeWordPlanEntity)
