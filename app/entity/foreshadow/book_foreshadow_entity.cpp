#include "entity/foreshadow/book_foreshadow_entity.h"

const core::JsonFields<BookForeshadowEntity> &BookForeshadowEntity::jsonFields()
{
    static const auto fields = core::JsonFields<BookForeshadowEntity>()
        .field("id", &BookForeshadowEntity::id)
        .field("bookId", &BookForeshadowEntity::bookId)
        .field("title", &BookForeshadowEntity::title)
        .field("note", &BookForeshadowEntity::note)
        .field("status", &BookForeshadowEntity::status)
        .field("plantChapterId", &BookForeshadowEntity::plantChapterId)
        .field("plantText", &BookForeshadowEntity::plantText)
        .field("plantOffsetHint", &BookForeshadowEntity::plantOffsetHint)
        .field("plantPrefix", &BookForeshadowEntity::plantPrefix)
        .field("plantSuffix", &BookForeshadowEntity::plantSuffix)
        .field("payoffChapterId", &BookForeshadowEntity::payoffChapterId)
        .field("payoffText", &BookForeshadowEntity::payoffText)
        .field("payoffOffsetHint", &BookForeshadowEntity::payoffOffsetHint)
        .field("payoffPrefix", &BookForeshadowEntity::payoffPrefix)
        .field("payoffSuffix", &BookForeshadowEntity::payoffSuffix)
        .field("completedAt", &BookForeshadowEntity::completedAt)
        .field("usn", &BookForeshadowEntity::usn)
        .field("dirty", &BookForeshadowEntity::dirty)
        .field("expunged", &BookForeshadowEntity::expunged)
        .field("createdAt", &BookForeshadowEntity::createdAt)
        .field("updatedAt", &BookForeshadowEntity::updatedAt)
        .field("deletedAt", &BookForeshadowEntity::deletedAt);
    return fields;
}

BookForeshadowEntity BookForeshadowEntity::fromJson(const core::Json &map)
{
    BookForeshadowEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json BookForeshadowEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(BookForeshadowEntity)
