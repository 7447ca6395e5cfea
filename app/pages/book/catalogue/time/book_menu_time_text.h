#pragma once

// The time text under a catalogue row's title: the chosen time (creation or last
// change) as local "yyyy-MM-dd HH:mm", or a plain word when the row has no such time.

#include <QString>

struct ChapterEntity;

namespace book_menu_time_text {

QString format(qint64 createdAtMs, qint64 updatedAtMs, bool showCreatedAt);
QString formatChapter(const ChapterEntity &chapter, bool showCreatedAt);

} // namespace book_menu_time_text
