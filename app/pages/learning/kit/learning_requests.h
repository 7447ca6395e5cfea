#pragma once

// The bodies and queries of the learning endpoints, keys in the order the service reads
// them. A channel is sent only when one is chosen ("全部栏目" sends none).

#include "core/json/json.h"

#include <QString>

#include <optional>

namespace learning_requests {

constexpr int kListPageSize = 10;
constexpr int kBookArticlePageSize = 20;

// {sectionCode, looseOnly: true, page, pageSize 10, [channelId]}: the section's articles
// that belong to no book.
core::Json articleListBody(const QString &sectionCode, int page, std::optional<qint64> channelId);
// {sectionCode, page, pageSize 10, [channelId]}
core::Json bookListBody(const QString &sectionCode, int page, std::optional<qint64> channelId);
// {page, pageSize 20}
core::Json bookArticlesBody(int page);
// {keyword, page, pageSize 10}; the caller passes the trimmed, non-empty search text.
core::Json searchBody(const QString &keyword, int page);
// {targetType, page, pageSize 10}
core::Json favoritesBody(const QString &targetType, int page);
// {targetType, targetId}
core::Json toggleFavoriteBody(const QString &targetType, qint64 targetId);
// The book preview's query: {channelId} when a channel is chosen, else null (no query).
core::Json bookPreviewQuery(std::optional<qint64> channelId);

} // namespace learning_requests
