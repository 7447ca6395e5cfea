/*
 * Converts a received erasure to and from JSON through one field table shared by both directions.
 */
#include "entity/trash/trash_entity.h"

const core::JsonFields<TrashEntity> &TrashEntity::jsonFields()
{
    static const auto fields = core::JsonFields<TrashEntity>()
                                   .field("dataId", &TrashEntity::dataId)
                                   .field("dataType", &TrashEntity::dataType)
                                   .field("usn", &TrashEntity::usn);
    return fields;
}

TrashEntity TrashEntity::fromJson(const core::Json &map)
{
    // Starts with all three fields empty, so a field that the read does not set stays empty rather
    // than turning into 0 or "".
    TrashEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json TrashEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(TrashEntity)
