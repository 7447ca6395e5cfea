/*
 * Converts cloud backgrounds and their list reply to and from JSON, each through its own field
 * table. A single item is read directly, while the list reader also absorbs a list error, so a
 * reply with damaged items still yields a usable record.
 */
#include "entity/editor/editor_background_entity.h"

#include "core/json/json_fields.h"

const core::JsonFields<EditorBackgroundItemEntity> &EditorBackgroundItemEntity::jsonFields()
{
    static const auto fields = core::JsonFields<EditorBackgroundItemEntity>()
                                   .field("id", &EditorBackgroundItemEntity::id)
                                   .field("qiniuKey", &EditorBackgroundItemEntity::qiniuKey)
                                   .field("selected", &EditorBackgroundItemEntity::selected)
                                   .field("sizeBytes", &EditorBackgroundItemEntity::sizeBytes)
                                   .field("mimeType", &EditorBackgroundItemEntity::mimeType)
                                   .field("updatedAt", &EditorBackgroundItemEntity::updatedAt);
    return fields;
}

EditorBackgroundItemEntity EditorBackgroundItemEntity::fromJson(const core::Json &map)
{
    EditorBackgroundItemEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json EditorBackgroundItemEntity::toJson() const
{
    return jsonFields().write(*this);
}

const core::JsonFields<EditorBackgroundListEntity> &EditorBackgroundListEntity::jsonFields()
{
    // The list is declared after the three plain members, which the recovery in fromJson means to
    // keep.
    static const auto fields = core::JsonFields<EditorBackgroundListEntity>()
                                   .field("clientFamily", &EditorBackgroundListEntity::clientFamily)
                                   .field("enabled", &EditorBackgroundListEntity::enabled)
                                   .field("limit", &EditorBackgroundListEntity::limit)
                                   .field("items", &EditorBackgroundListEntity::items);
    return fields;
}

EditorBackgroundListEntity EditorBackgroundListEntity::fromJson(const core::Json &map)
{
    // Declared outside the try block so that what was already read survives the exception and can
    // be returned.
    EditorBackgroundListEntity e;
    try {
        // Only JsonListError is absorbed here; any other exception reaches the caller. Items read
        // before the damaged one are dropped as well, so the list is never partial.
        jsonFields().read(e, map);
    } catch (const core::JsonListError &) {
        // A damaged list is no list; the members read before it stay.
        e.items.clear();
    }
    return e;
}

core::Json EditorBackgroundListEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(EditorBackgroundItemEntity)
SORV_REGISTER_JSON_RECORD(EditorBackgroundListEntity)
