#include "entity/character/book_character_entity.h"

const core::JsonFields<BookCharacterEntity> &BookCharacterEntity::jsonFields()
{
    static const auto fields = core::JsonFields<BookCharacterEntity>()
        .field("id", &BookCharacterEntity::id)
        .field("bookId", &BookCharacterEntity::bookId)
        .field("groupId", &BookCharacterEntity::groupId)
        .field("name", &BookCharacterEntity::name)
        .field("aliasesJson", &BookCharacterEntity::aliasesJson)
        .field("summary", &BookCharacterEntity::summary)
        .field("tagsJson", &BookCharacterEntity::tagsJson)
        .field("attributesJson", &BookCharacterEntity::attributesJson)
        .field("outlineChapterId", &BookCharacterEntity::outlineChapterId)
        .field("highlightColor", &BookCharacterEntity::highlightColor)
        .field("sort", &BookCharacterEntity::sort)
        .field("usn", &BookCharacterEntity::usn)
        .field("dirty", &BookCharacterEntity::dirty)
        .field("expunged", &BookCharacterEntity::expunged)
        .field("createdAt", &BookCharacterEntity::createdAt)
        .field("updatedAt", &BookCharacterEntity::updatedAt)
        .field("deletedAt", &BookCharacterEntity::deletedAt);
    return fields;
}

BookCharacterEntity BookCharacterEntity::fromJson(const core::Json &map)
{
    BookCharacterEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json BookCharacterEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(BookCharacterEntity)
