/*
 * Moves one points log line between JSON and its struct, with a single key table serving both
 * directions; createdAt stays text and changeValue keeps its sign.
 */
#include "entity/points/points_log_entity.h"

const core::JsonFields<PointsLogEntity> &PointsLogEntity::jsonFields()
{
    static const auto fields = core::JsonFields<PointsLogEntity>()
                                   .field("id", &PointsLogEntity::id)
                                   .field("userId", &PointsLogEntity::userId)
                                   .field("changeValue", &PointsLogEntity::changeValue)
                                   .field("reason", &PointsLogEntity::reason)
                                   .field("createdAt", &PointsLogEntity::createdAt);
    return fields;
}

PointsLogEntity PointsLogEntity::fromJson(const core::Json &map)
{
    // Blank before the read, so an absent changeValue can be told from a change of 0.
    PointsLogEntity line;
    jsonFields().read(line, map);
    return line;
}

core::Json PointsLogEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(PointsLogEntity)
