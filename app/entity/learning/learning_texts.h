#pragma once

// The small texts the learning views share: a book's summary line, an article's meta
// line, a favourite's cover address and the page a pager's jump field names.

#include "entity/learning/learning_entities.h"

#include <QString>

#include <optional>

// The trimmed summary, or "暂无简介~" when there is none.
QString learningBookSummaryText(const std::optional<QString> &summary);
// Both trimmed and joined by " · "; one alone when the other is empty; "独立文章" when both are.
QString learningArticleMetaText(const std::optional<QString> &first, const std::optional<QString> &second);
// The trimmed cover address of a "book" favourite; none for an article or a blank one.
std::optional<QString> learningFavoriteCoverUrl(const LearningFavoriteEntity &favorite);
// The trimmed text as a whole number clamped to 1..pageCount; none when it is not a
// number or there are no pages.
std::optional<int> learningPagerJumpTarget(const QString &text, int pageCount);
