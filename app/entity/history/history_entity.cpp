/*
 * Reads and writes a stored chapter version through one field table, so the JSON keys are the same
 * in both directions.
 */
#include "entity/history/history_entity.h"

const core::JsonFields<HistoryEntity> &HistoryEntity::jsonFields()
{
    // A member added to the record also needs an entry here, or it will be missing from the JSON
    // without a compile error.
    static const auto fields = core::JsonFields<HistoryEntity>()
        .field("id", &HistoryEntity::id)
        .field("chapterId", &HistoryEntity::chapterId)
        .field("title", &HistoryEntity::title)
        .field("content", &HistoryEntity::content)
        .field("wordCount", &HistoryEntity::wordCount)
        .field("createdAt", &HistoryEntity::createdAt)
        .field("updatedAt", &HistoryEntity::updatedAt);
    return fields;
}

HistoryEntity HistoryEntity::fromJson(const core::Json &map)
{
    HistoryEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json HistoryEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(HistoryEntity)
