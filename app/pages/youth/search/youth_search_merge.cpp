/*
 * Combines two pages of search results and maintains the stored list of recent keywords. In a
 * merge the newer page decides the query fields and totals, while the item lists grow through
 * youthAppendUnique. For the keywords, a caller reads the list, puts a keyword in front with
 * withKeyword and hands the result to write.
 */
#include "pages/youth/search/youth_search_merge.h"

#include "utils/hive_util.h"

YouthSearchResultEntity mergeYouthSearchResults(YouthSearchResultEntity current, const YouthSearchResultEntity &next)
{
    YouthSearchResultEntity merged;
    merged.keyword = next.keyword;
    merged.page = next.page;
    merged.pageSize = next.pageSize;
    merged.hasMore = next.hasMore;
    merged.venueTotal = next.venueTotal;
    merged.serviceTotal = next.serviceTotal;
    merged.voucherTotal = next.voucherTotal;
    merged.activityTotal = next.activityTotal;
    merged.venues = youthAppendUnique(std::move(current.venues), next.venues);
    merged.services = youthAppendUnique(std::move(current.services), next.services);
    merged.vouchers = youthAppendUnique(std::move(current.vouchers), next.vouchers);
    merged.activities = youthAppendUnique(std::move(current.activities), next.activities);
    return merged;
}

namespace youth_recent_searches {
namespace {
Writer &recentSearchWriter()
{
    static Writer writer;
    return writer;
}
} // namespace

QStringList read()
{
    return HiveUtil().getStringList(QString::fromLatin1(kKey));
}

QStringList withKeyword(const QStringList &recent, const QString &keyword)
{
    // The new keyword counts towards the limit. With eight stored entries and a keyword not among
    // them, seven are kept and the oldest position drops off; a keyword already stored just moves
    // to the front.
    QStringList out{keyword};
    for (const QString &entry : recent) {
        if (out.size() >= kLimit) break;
        if (entry != keyword) out.append(entry);
    }
    return out;
}

QCoro::Task<> write(QStringList list)
{
    // An empty std::function tests false, so the settings store is used until a writer is set.
    if (const Writer &writer = recentSearchWriter()) return writer(std::move(list));
    return HiveUtil().setStringList(QString::fromLatin1(kKey), list);
}

QCoro::Task<> clear()
{
    return HiveUtil().remove(QString::fromLatin1(kKey));
}

void setWriterForTesting(Writer writer)
{
    recentSearchWriter() = std::move(writer);
}
} // namespace youth_recent_searches
