/*
 * Converts a book row to and from JSON and answers questions about its catalogue held in memory.
 * The key table covers the stored columns and the counts computed by queries; fromJson adds the
 * visibility values separately, and the catalogue lists are filled by other code. Those lists hold
 * shared pointers, so lookups return the same chapter objects the book holds, and an edit through
 * one is seen by every holder. Null entries in the lists are tolerated.
 */
#include "entity/book/book_entity.h"

#include "entity/book/visibility_fields.h"

const core::JsonFields<BookEntity> &BookEntity::jsonFields()
{
    static const auto fields = core::JsonFields<BookEntity>()
                                   .field("id", &BookEntity::id)
                                   .field("userId", &BookEntity::userId)
                                   .field("groupId", &BookEntity::groupId)
                                   .field("recentChapterId", &BookEntity::recentChapterId)
                                   .field("cover", &BookEntity::cover)
                                   .field("coverPreset", &BookEntity::coverPreset)
                                   .field("mindMapMarkerJson", &BookEntity::mindMapMarkerJson)
                                   .field("name", &BookEntity::name)
                                   .field("author", &BookEntity::author)
                                   .field("tag", &BookEntity::tag)
                                   .field("quickInput", &BookEntity::quickInput)
                                   .field("sort", &BookEntity::sort)
                                   .field("usn", &BookEntity::usn)
                                   .field("dirty", &BookEntity::dirty)
                                   .field("expunged", &BookEntity::expunged)
                                   .field("createdAt", &BookEntity::createdAt)
                                   .field("updatedAt", &BookEntity::updatedAt)
                                   .field("deletedAt", &BookEntity::deletedAt)
                                   .field("volumeCount", &BookEntity::volumeCount)
                                   .field("chapterCount", &BookEntity::chapterCount)
                                   .field("outlineCount", &BookEntity::outlineCount)
                                   .field("chapterWordCount", &BookEntity::chapterWordCount)
                                   .field("outlineWordCount", &BookEntity::outlineWordCount);
    return fields;
}

BookEntity BookEntity::fromJson(const core::Json &map)
{
    BookEntity e;
    jsonFields().read(e, map);
    // The visibility values are read outside the table, so toJson never writes them back. Only the
    // number 1 counts as hidden: a JSON true or the text "1" gives false.
    e.visibilityHidden = visibility::holdsOne(map, "visibilityHidden");
    e.visibilitySyncError = visibility::syncError(map);
    e.groupVisibilityHidden = visibility::holdsOne(map, "groupVisibilityHidden");
    return e;
}

core::Json BookEntity::toJson() const
{
    return jsonFields().write(*this);
}

QString BookEntity::visibilityLabel() const
{
    // The book's own setting is tested first, so a book hidden both by itself and through its
    // group shows the label for its own.
    if (visibilityHidden) return QStringLiteral("已隐藏");
    if (groupVisibilityHidden) return QStringLiteral("随组隐藏");
    return {};
}

QList<BookCatalogueItem> BookEntity::itemList() const
{
    QList<BookCatalogueItem> items;
    // The items share ownership with the book's lists, and null pointers are carried over, so
    // users of the result must check each one.
    items.reserve(volumeList.size() + chapterList.size());
    for (const auto &v : volumeList) items.append(v);
    for (const auto &c : chapterList) items.append(c);
    return items;
}

ChapterEntityPtr BookEntity::getChapterEntity(const QString &chapterId) const
{
    // The match is chosen by a fixed precedence when an id occurs more than once: an outline wins,
    // then the first chapter outside volumes, then the last match inside the volumes. The volumes
    // come first in itemList, so a match found there is only provisional.
    ChapterEntityPtr candidate;
    bool stop = false;
    for (const auto &item : itemList()) {
        if (stop) break;
        if (const auto *volume = std::get_if<VolumeEntityPtr>(&item)) {
            if (!*volume) continue;
            // The loop does not stop at a match, so a later chapter or a later volume with the
            // same id replaces the candidate.
            for (const auto &c : (*volume)->chapterList)
                if (c && c->id == chapterId) candidate = c;
        } else if (const auto *chapter = std::get_if<ChapterEntityPtr>(&item)) {
            if (*chapter && (*chapter)->id == chapterId) {
                // Overrides a candidate found in a volume and ends the search of the catalogue,
                // but not the outline search below.
                candidate = *chapter;
                stop = true;
            }
        }
    }
    for (const auto &o : outlineList)
        if (o && o->id == chapterId) return o;
    return candidate;
}

void BookEntity::removeChapter(const QString &chapterId)
{
    // The null check lets the same predicate run over all the lists; null entries are left in
    // place.
    const auto matches = [&chapterId](const ChapterEntityPtr &c) { return c && c->id == chapterId; };
    chapterList.removeIf(matches);
    outlineList.removeIf(matches);
    // The volumes are shared objects, so the removal also shows to others holding the same volume.
    // The book's chapterCount and word counts keep the values they were read with.
    for (const auto &v : volumeList)
        if (v) v->chapterList.removeIf(matches);
}

SORV_REGISTER_JSON_RECORD(BookEntity)
