#pragma once

// The title the catalogue proposes for the next chapter of a list, from the title of
// the list's last numbered chapter: 第99章 → 第100章, 第十九章 → 第二十章, "12 风起" → 13.

#include "entity/book/chapter_entity.h"

#include <QList>
#include <QString>

namespace book_menu_chapter_title {

inline const QString kUntitled = QStringLiteral("未命名章节");

// `chapters` in stored order (ascending sort); only chapters with a sort above 0 count.
QString next(const QList<ChapterEntityPtr> &chapters);
// The proposal after one reference title (empty: none).
QString nextAfter(const QString &title);
// A decimal digit string plus one, of any length, without leading zeros ("009" → "10").
QString incrementDigits(const QString &digits);

} // namespace book_menu_chapter_title
