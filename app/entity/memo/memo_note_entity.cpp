#include "entity/memo/memo_note_entity.h"

#include "entity/book/visibility_fields.h"

const core::JsonFields<MemoNoteEntity> &MemoNoteEntity::jsonFields()
{
    static const auto fields = core::JsonFields<MemoNoteEntity>()
        .field("id", &MemoNoteEntity::id)
        .field("groupId", &MemoNoteEntity::groupId)
        .field("title", &MemoNoteEntity::title)
        .field("contentDelta", &MemoNoteEntity::contentDelta)
        .field("plainText", &MemoNoteEntity::plainText)
        .field("pinnedAt", &MemoNoteEntity::pinnedAt)
        .field("usn", &MemoNoteEntity::usn)
        .field("dirty", &MemoNoteEntity::dirty)
        .field("expunged", &MemoNoteEntity::expunged)
        .field("createdAt", &MemoNoteEntity::createdAt)
        .field("updatedAt", &MemoNoteEntity::updatedAt)
        .field("deletedAt", &MemoNoteEntity::deletedAt);
    return fields;
}

MemoNoteEntity MemoNoteEntity::fromJson(const core::Json &map)
{
    MemoNoteEntity e;
    jsonFields().read(e, map);
    // The two visibility columns exist only in results of a query that joins them.
    e.isHidden = visibility::holdsOne(map, "visibilityHidden");
    e.visibilitySyncError = visibility::syncError(map);
    return e;
}

core::Json MemoNoteEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(MemoNoteEntity)
