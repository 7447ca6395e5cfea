/*
 * Converts a volume to and from JSON through one shared key table and totals the words of the
 * chapters loaded into it. The chapters are not part of the JSON, so a volume fresh from fromJson
 * has an empty list until other code fills it.
 */
#include "entity/book/volume_entity.h"

const core::JsonFields<VolumeEntity> &VolumeEntity::jsonFields()
{
    static const auto fields = core::JsonFields<VolumeEntity>()
                                   .field("id", &VolumeEntity::id)
                                   .field("userId", &VolumeEntity::userId)
                                   .field("bookId", &VolumeEntity::bookId)
                                   .field("title", &VolumeEntity::title)
                                   .field("sort", &VolumeEntity::sort)
                                   .field("usn", &VolumeEntity::usn)
                                   .field("dirty", &VolumeEntity::dirty)
                                   .field("expunged", &VolumeEntity::expunged)
                                   .field("createdAt", &VolumeEntity::createdAt)
                                   .field("updatedAt", &VolumeEntity::updatedAt)
                                   .field("deletedAt", &VolumeEntity::deletedAt);
    return fields;
}

VolumeEntity VolumeEntity::fromJson(const core::Json &map)
{
    VolumeEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json VolumeEntity::toJson() const
{
    return jsonFields().write(*this);
}

qint64 VolumeEntity::wordCount() const
{
    // Adds up the counts stored in the chapters instead of measuring their text, so it also works
    // when the contents were not loaded. Chapters of 1200 and 800 words plus a null entry give
    // 2000, although chapterCount counts that null entry and returns 3. An empty list gives 0.
    qint64 sum = 0;
    for (const auto &c : chapterList)
        if (c) sum += c->wordCount;
    return sum;
}

SORV_REGISTER_JSON_RECORD(VolumeEntity)
