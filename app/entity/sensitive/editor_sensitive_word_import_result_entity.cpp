/*
 * Converts the outcome of a word import to and from JSON through one field table, then corrects
 * the result on reading: a damaged word list becomes empty and a count that is not a JSON integer
 * becomes 0.
 */
#include "entity/sensitive/editor_sensitive_word_import_result_entity.h"

#include "core/json/json_fields.h"

const core::JsonFields<EditorSensitiveWordImportResultEntity> &EditorSensitiveWordImportResultEntity::jsonFields()
{
    using R = EditorSensitiveWordImportResultEntity;
    // The list comes after the counts so that they are already read when a bad element makes it
    // throw.
    static const auto fields = core::JsonFields<R>()
                                   .field("totalLines", &R::totalLines)
                                   .field("validLines", &R::validLines)
                                   .field("insertedCount", &R::insertedCount)
                                   .field("duplicateCount", &R::duplicateCount)
                                   .field("invalidLines", &R::invalidLines)
                                   .field("overflowCount", &R::overflowCount)
                                   .field("limit", &R::limit)
                                   .field("items", &R::items);
    return fields;
}

EditorSensitiveWordImportResultEntity EditorSensitiveWordImportResultEntity::fromJson(const core::Json &map)
{
    using R = EditorSensitiveWordImportResultEntity;
    EditorSensitiveWordImportResultEntity e;
    try {
        jsonFields().read(e, map);
    } catch (const core::JsonListError &) {
        e.items.clear();
    }
    // Counts are the service's numbers; one sent as text reads as none.
    if (map.is_object()) {
        // A new count must be added here as well as to the table. The pairs must share one type,
        // so only qint64 members fit. The contains test comes first because operator[] on a const
        // object needs the key to exist. "validLines":"12" ends as 0, while 12 is kept.
        for (auto [key, member] : {std::pair{"totalLines", &R::totalLines}, std::pair{"validLines", &R::validLines},
                                   std::pair{"insertedCount", &R::insertedCount}, std::pair{"duplicateCount", &R::duplicateCount},
                                   std::pair{"invalidLines", &R::invalidLines}, std::pair{"overflowCount", &R::overflowCount},
                                   std::pair{"limit", &R::limit}})
            if (map.contains(key) && !map[key].is_number_integer()) e.*member = 0;
    }
    return e;
}

core::Json EditorSensitiveWordImportResultEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(EditorSensitiveWordImportResultEntity)
