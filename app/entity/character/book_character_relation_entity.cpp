/*
 * Maps the character relation record to and from JSON through a single key table that both
 * directions share.
 */
#include "entity/character/book_character_relation_entity.h"

const core::JsonFields<BookCharacterRelationEntity> &BookCharacterRelationEntity::jsonFields()
{
    // The two ends and the two labels are four independent entries, and fromJson does not reorder
    // them. Code that swaps characterAId and characterBId therefore has to swap aToBLabel and
    // bToALabel as well.
    static const auto fields = core::JsonFields<BookCharacterRelationEntity>()
        .field("id", &BookCharacterRelationEntity::id)
        .field("userId", &BookCharacterRelationEntity::userId)
        .field("bookId", &BookCharacterRelationEntity::bookId)
        .field("characterAId", &BookCharacterRelationEntity::characterAId)
        .field("characterBId", &BookCharacterRelationEntity::characterBId)
        .field("aToBLabel", &BookCharacterRelationEntity::aToBLabel)
        .field("bToALabel", &BookCharacterRelationEntity::bToALabel)
        .field("description", &BookCharacterRelationEntity::description)
        .field("color", &BookCharacterRelationEntity::color)
        .field("usn", &BookCharacterRelationEntity::usn)
        .field("dirty", &BookCharacterRelationEntity::dirty)
        .field("expunged", &BookCharacterRelationEntity::expunged)
        .field("createdAt", &BookCharacterRelationEntity::createdAt)
        .field("updatedAt", &BookCharacterRelationEntity::updatedAt)
        .field("deletedAt", &BookCharacterRelationEntity::deletedAt);
    return fields;
}

BookCharacterRelationEntity BookCharacterRelationEntity::fromJson(const core::Json &map)
{
    // The member initialisers give the numbers a defined 0 before the table is applied.
    BookCharacterRelationEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json BookCharacterRelationEntity::toJson() const
{
    // Writes through the table fromJson reads with, so a key renamed there changes in both
    // directions at once.
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(BookCharacterRelationEntity)
