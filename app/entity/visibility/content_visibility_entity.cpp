/*
 * Keeps two key tables for one record: a narrow one for writing JSON and a wider one for reading.
 * The wider table is built from the narrow one, so a key added to the narrow one is both read and
 * written, while a key added only to the wider one is read but never written.
 */
#include "entity/visibility/content_visibility_entity.h"

namespace {

// The six keys of the JSON form, in their order.
const core::JsonFields<ContentVisibilityEntity> &visibilityWireFields()
{
    static const auto fields = core::JsonFields<ContentVisibilityEntity>()
        .field("targetType", &ContentVisibilityEntity::targetType)
        .field("targetId", &ContentVisibilityEntity::targetId)
        .field("hidden", &ContentVisibilityEntity::hidden)
        .field("usn", &ContentVisibilityEntity::usn)
        .field("updatedAt", &ContentVisibilityEntity::updatedAt)
        .field("expunged", &ContentVisibilityEntity::expunged);
    return fields;
}

} // namespace

const core::JsonFields<ContentVisibilityEntity> &ContentVisibilityEntity::jsonFields()
{
    static const auto fields = [] {
        // A copy, so adding the two local keys leaves the shared table that toJson uses at six.
        core::JsonFields<ContentVisibilityEntity> all = visibilityWireFields();
        all.field("dirty", &ContentVisibilityEntity::dirty);
        all.field("localRevision", &ContentVisibilityEntity::localRevision);
        return all;
    }();
    return fields;
}

ContentVisibilityEntity ContentVisibilityEntity::fromJson(const core::Json &map)
{
    ContentVisibilityEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json ContentVisibilityEntity::toJson() const
{
    return visibilityWireFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(ContentVisibilityEntity)
