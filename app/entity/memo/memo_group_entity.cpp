/*
 * Maps a memo group to and from JSON with one shared table, so a key added there takes effect in
 * both directions. The in-memory noteCount is not in the table: a record from fromJson starts with
 * 0 and toJson leaves the count out.
 */
#include "entity/memo/memo_group_entity.h"

const core::JsonFields<MemoGroupEntity> &MemoGroupEntity::jsonFields()
{
    static const auto fields = core::JsonFields<MemoGroupEntity>()
        .field("id", &MemoGroupEntity::id)
        .field("userId", &MemoGroupEntity::userId)
        .field("name", &MemoGroupEntity::name)
        .field("sort", &MemoGroupEntity::sort)
        .field("usn", &MemoGroupEntity::usn)
        .field("dirty", &MemoGroupEntity::dirty)
        .field("expunged", &MemoGroupEntity::expunged)
        .field("createdAt", &MemoGroupEntity::createdAt)
        .field("updatedAt", &MemoGroupEntity::updatedAt)
        .field("deletedAt", &MemoGroupEntity::deletedAt);
    return fields;
}

MemoGroupEntity MemoGroupEntity::fromJson(const core::Json &map)
{
    MemoGroupEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json MemoGroupEntity::toJson() const
{
    // The test stands on the writing side only; fromJson does not check the id itself.
    if (id.isEmpty()) throw core::JsonRequiredFieldError(QStringLiteral("id"));
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(MemoGroupEntity)
