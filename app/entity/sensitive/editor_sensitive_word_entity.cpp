/*
 * Converts the cloud word list and its words to and from JSON. Each type has one static field
 * table that both its reader and its writer go through, so a key cannot differ between the two
 * directions. The list reader then repairs what the table alone would reject or accept too
 * loosely.
 */
#include "entity/sensitive/editor_sensitive_word_entity.h"

#include "core/json/json_fields.h"

const core::JsonFields<EditorSensitiveWordItemEntity> &EditorSensitiveWordItemEntity::jsonFields()
{
    static const auto fields = core::JsonFields<EditorSensitiveWordItemEntity>()
                                   .field("id", &EditorSensitiveWordItemEntity::id)
                                   .field("word", &EditorSensitiveWordItemEntity::word)
                                   .field("updatedAt", &EditorSensitiveWordItemEntity::updatedAt);
    return fields;
}

EditorSensitiveWordItemEntity EditorSensitiveWordItemEntity::fromJson(const core::Json &map)
{
    EditorSensitiveWordItemEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json EditorSensitiveWordItemEntity::toJson() const
{
    return jsonFields().write(*this);
}

const core::JsonFields<EditorSensitiveWordListEntity> &EditorSensitiveWordListEntity::jsonFields()
{
    // "items" stays last: its read can throw, and only fields read before it keep their values.
    static const auto fields = core::JsonFields<EditorSensitiveWordListEntity>()
                                   .field("enabled", &EditorSensitiveWordListEntity::enabled)
                                   .field("limit", &EditorSensitiveWordListEntity::limit)
                                   .field("items", &EditorSensitiveWordListEntity::items);
    return fields;
}

// For example, {"enabled":true,"limit":"50","items":[5]} gives enabled true, limit 0 and no items,
// with no exception from the bad element. A fractional 50.0 also becomes 0, since it is not an
// integer in JSON.
EditorSensitiveWordListEntity EditorSensitiveWordListEntity::fromJson(const core::Json &map)
{
    EditorSensitiveWordListEntity e;
    try {
        jsonFields().read(e, map);
    } catch (const core::JsonListError &) {
        // The list reader is strict; a damaged list is no list, the flags read before it stay.
        e.items.clear();
    }
    // A limit sent as text is no limit: the service's number, or none.
    if (map.is_object() && map.contains("limit") && !map["limit"].is_number_integer()) e.limit = 0;
    return e;
}

core::Json EditorSensitiveWordListEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(EditorSensitiveWordItemEntity)
SORV_REGISTER_JSON_RECORD(EditorSensitiveWordListEntity)
