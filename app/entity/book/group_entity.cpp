/*
 * Converts a bookshelf group to and from JSON: the shared key table handles the stored columns,
 * and fromJson then adds the two visibility values from the same row.
 */
#include "entity/book/group_entity.h"

#include "entity/book/visibility_fields.h"

const core::JsonFields<GroupEntity> &GroupEntity::jsonFields()
{
    static const auto fields = core::JsonFields<GroupEntity>()
                                   .field("id", &GroupEntity::id)
                                   .field("userId", &GroupEntity::userId)
                                   .field("name", &GroupEntity::name)
                                   .field("sort", &GroupEntity::sort)
                                   .field("usn", &GroupEntity::usn)
                                   .field("dirty", &GroupEntity::dirty)
                                   .field("expunged", &GroupEntity::expunged)
                                   .field("createdAt", &GroupEntity::createdAt)
                                   .field("updatedAt", &GroupEntity::updatedAt);
    return fields;
}

GroupEntity GroupEntity::fromJson(const core::Json &map)
{
    GroupEntity e;
    jsonFields().read(e, map);
    // These two values are outside the table and so are absent from what toJson writes. A missing
    // key gives false or an empty text.
    e.visibilityHidden = visibility::holdsOne(map, "visibilityHidden");
    // Throws std::invalid_argument when the key holds something other than text or null, so the
    // caller gets no group at all in that case.
    e.visibilitySyncError = visibility::syncError(map);
    return e;
}

core::Json GroupEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(GroupEntity)
