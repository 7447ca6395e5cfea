/*
 * Maps a stored mind map to and from JSON through one table used for both reading and writing.
 * documentJson passes through as an ordinary string, so its content is neither parsed nor checked
 * here.
 */
#include "entity/mind_map/book_mind_map_entity.h"

const core::JsonFields<BookMindMapEntity> &BookMindMapEntity::jsonFields()
{
    static const auto fields = core::JsonFields<BookMindMapEntity>()
        .field("id", &BookMindMapEntity::id)
        .field("userId", &BookMindMapEntity::userId)
        .field("bookId", &BookMindMapEntity::bookId)
        .field("title", &BookMindMapEntity::title)
        .field("documentJson", &BookMindMapEntity::documentJson)
        .field("sort", &BookMindMapEntity::sort)
        .field("usn", &BookMindMapEntity::usn)
        .field("dirty", &BookMindMapEntity::dirty)
        .field("expunged", &BookMindMapEntity::expunged)
        .field("createdAt", &BookMindMapEntity::createdAt)
        .field("updatedAt", &BookMindMapEntity::updatedAt)
        .field("deletedAt", &BookMindMapEntity::deletedAt);
    return fields;
}

BookMindMapEntity BookMindMapEntity::fromJson(const core::Json &map)
{
    BookMindMapEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json BookMindMapEntity::toJson() const
{
    // Unlike the memo records, this function does not test the id before writing, so a caller that
    // depends on one must check it beforehand.
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(BookMindMapEntity)
