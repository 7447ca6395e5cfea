/*
 * Converts a chapter or outline to and from JSON through one shared key table, and compares two
 * records by their stored content. The table and the comparison list the members separately, so a
 * new stored member has to be added to both.
 */
#include "entity/book/chapter_entity.h"

const core::JsonFields<ChapterEntity> &ChapterEntity::jsonFields()
{
    // isSelected and key have no rows, so a record fresh from fromJson has them at their defaults:
    // not selected and no key.
    static const auto fields = core::JsonFields<ChapterEntity>()
                                   .field("id", &ChapterEntity::id)
                                   .field("userId", &ChapterEntity::userId)
                                   .field("bookId", &ChapterEntity::bookId)
                                   .field("volumeId", &ChapterEntity::volumeId)
                                   .field("title", &ChapterEntity::title)
                                   .field("content", &ChapterEntity::content)
                                   .field("lastInputPosition", &ChapterEntity::lastInputPosition)
                                   .field("wordCount", &ChapterEntity::wordCount)
                                   .field("type", &ChapterEntity::type)
                                   .field("sort", &ChapterEntity::sort)
                                   .field("usn", &ChapterEntity::usn)
                                   .field("conflict", &ChapterEntity::conflict)
                                   .field("dirty", &ChapterEntity::dirty)
                                   .field("expunged", &ChapterEntity::expunged)
                                   .field("createdAt", &ChapterEntity::createdAt)
                                   .field("updatedAt", &ChapterEntity::updatedAt)
                                   .field("deletedAt", &ChapterEntity::deletedAt);
    return fields;
}

ChapterEntity ChapterEntity::fromJson(const core::Json &map)
{
    ChapterEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json ChapterEntity::toJson() const
{
    return jsonFields().write(*this);
}

bool ChapterEntity::isEqualTo(const ChapterEntity *other) const
{
    // Must come before the comparison, which dereferences the pointer.
    if (!other) return false;
    // Compares 16 of the 17 members in the table. The bookkeeping values count as well: two
    // chapters with the same text but dirty 0 and 1 are unequal. A record from a list query that
    // skipped the texts differs from its full version as soon as the chapter has any content. The
    // in-memory isSelected and key are ignored.
    return id == other->id && bookId == other->bookId && volumeId == other->volumeId && title == other->title
        && content == other->content && lastInputPosition == other->lastInputPosition
        && wordCount == other->wordCount && type == other->type && sort == other->sort && usn == other->usn
        && conflict == other->conflict && dirty == other->dirty && expunged == other->expunged
        && createdAt == other->createdAt && updatedAt == other->updatedAt && deletedAt == other->deletedAt;
}

SORV_REGISTER_JSON_RECORD(ChapterEntity)
