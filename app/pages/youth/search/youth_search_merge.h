#pragma once

// The youth search's pure parts: merging a further result page into the shown one
// without repeating an item, and the list of recent keywords kept in the settings store.

#include "entity/youth_home/youth_search_result_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>

// `existing` in order (its own repeats stay), then each item of `incoming` whose id has
// not been seen yet; an appended id counts as seen, so repeats inside `incoming` drop.
// (`existing` is taken by value: a caller that moves its list in saves the copy.)
template<typename T>
QList<T> youthAppendUnique(QList<T> existing, const QList<T> &incoming)
{
    QSet<qint64> seen;
    seen.reserve(existing.size() + incoming.size());
    for (const T &item : existing) seen.insert(item.id);
    existing.reserve(existing.size() + incoming.size());
    for (const T &item : incoming) {
        if (seen.contains(item.id)) continue;
        seen.insert(item.id);
        existing.append(item);
    }
    return existing;
}

// Keyword, page, page size, "more" and the four totals of `next`; the four lists of both.
// Moving `current` in avoids copying the lists already shown.
YouthSearchResultEntity mergeYouthSearchResults(YouthSearchResultEntity current, const YouthSearchResultEntity &next);

namespace youth_recent_searches {
inline constexpr const char *kKey = "youthHomeRecentSearches";
inline constexpr int kLimit = 8;

using Writer = std::function<QCoro::Task<>(QStringList list)>;

// The stored list (empty when absent).
QStringList read();
// `keyword` first, then the entries of `recent` other than it, at most eight.
QStringList withKeyword(const QStringList &recent, const QString &keyword);
// Writes the list through the writer (the settings store unless a test put one in).
QCoro::Task<> write(QStringList list);
QCoro::Task<> clear();
void setWriterForTesting(Writer writer);
} // namespace youth_recent_searches
