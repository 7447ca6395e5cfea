/*
 * Picks one of two timestamps and turns it into text.
 */
#include "pages/book/catalogue/time/book_menu_time_text.h"

#include "entity/book/chapter_entity.h"
#include "utils/time_util.h"

namespace book_menu_time_text {

QString format(qint64 createdAtMs, qint64 updatedAtMs, bool showCreatedAt)
{
    const qint64 t = showCreatedAt ? createdAtMs : updatedAtMs;
    // Zero and negative values count as unknown; the other time is not used instead, so a chapter
    // with only a change time shows "创建时间未知" when creation times are chosen.
    if (t > 0) return TimeUtil::dateTimeStr(t);
    return showCreatedAt ? QStringLiteral("创建时间未知") : QStringLiteral("修改时间未知");
}

QString formatChapter(const ChapterEntity &chapter, bool showCreatedAt)
{
    return format(chapter.createdAt, chapter.updatedAt, showCreatedAt);
}

} // namespace book_menu_time_text
