/*
 * Converts notices to and from JSON through one shared table, and reduces a list of them to a
 * single string of ids that can be stored and compared.
 */
#include "entity/notice/notice_entity.h"

#include <QStringList>

const core::JsonFields<NoticeEntity> &NoticeEntity::jsonFields()
{
    static const auto fields = core::JsonFields<NoticeEntity>()
                                   .field("id", &NoticeEntity::id)
                                   .field("title", &NoticeEntity::title)
                                   .field("url", &NoticeEntity::url)
                                   .field("imgUrl", &NoticeEntity::imgUrl)
                                   .field("endAt", &NoticeEntity::endAt)
                                   .field("createdAt", &NoticeEntity::createdAt)
                                   .field("updatedAt", &NoticeEntity::updatedAt);
    return fields;
}

NoticeEntity NoticeEntity::fromJson(const core::Json &map)
{
    NoticeEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json NoticeEntity::toJson() const
{
    return jsonFields().write(*this);
}

QString NoticeEntity::joinIds(const QList<NoticeEntity> &notices)
{
    QStringList ids;
    // Writing "null" keeps one entry per notice: ids 3, none and 7 give "3,null,7". Skipping the
    // entry would make that list look the same as one holding only 3 and 7.
    for (const NoticeEntity &notice : notices) ids << (notice.id ? QString::number(*notice.id) : QStringLiteral("null"));
    // Order counts, so the same ids rearranged give a different text; an empty list gives an empty
    // string.
    return ids.join(QLatin1Char(','));
}

SORV_REGISTER_JSON_RECORD(NoticeEntity)
