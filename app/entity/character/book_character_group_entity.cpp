/*
 * Maps the character group record to and from JSON through one table of key and member pairs, so
 * fromJson and toJson use the same keys.
 */
#include "entity/character/book_character_group_entity.h"

const core::JsonFields<BookCharacterGroupEntity> &BookCharacterGroupEntity::jsonFields()
{
    // Built on the first call and shared afterwards; C++ makes that first initialisation
    // thread-safe. A new member has to be entered here too, or neither direction carries it.
    static const auto fields = core::JsonFields<BookCharacterGroupEntity>()
        .field("id", &BookCharacterGroupEntity::id)
        .field("userId", &BookCharacterGroupEntity::userId)
        .field("bookId", &BookCharacterGroupEntity::bookId)
        .field("name", &BookCharacterGroupEntity::name)
        .field("sort", &BookCharacterGroupEntity::sort)
        .field("usn", &BookCharacterGroupEntity::usn)
        .field("dirty", &BookCharacterGroupEntity::dirty)
        .field("expunged", &BookCharacterGroupEntity::expunged)
        .field("createdAt", &BookCharacterGroupEntity::createdAt)
        .field("updatedAt", &BookCharacterGroupEntity::updatedAt)
        .field("deletedAt", &BookCharacterGroupEntity::deletedAt);
    return fields;
}

BookCharacterGroupEntity BookCharacterGroupEntity::fromJson(const core::Json &map)
{
    BookCharacterGroupEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json BookCharacterGroupEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(BookCharacterGroupEntity)
