/*
 * Serves one journal GET route from replies that a test files under kind, chapter and cursor.
 * `page` and `reply` fill the table, the route handler looks up the request's query values in it,
 * and the static builders make the JSON for the pages. A request without an entry gets an empty
 * page rather than an error.
 */
#include "fake_service/fake_pet_journal.h"

namespace fake {

PetJournalService::PetJournalService(Service &service)
{
    service.route("GET", QString::fromLatin1(kPath), [this](const Request &request) {
        // Recorded before the lookup, so requests that match no entry are listed as well.
        queries.append(request.query);
        // An absent parameter becomes an empty string and so finds the page stored with that part
        // empty.
        const QString key = pageKey(request.queryValue(QStringLiteral("kind")).value_or(QString()),
                                    request.queryValue(QStringLiteral("chapter")).value_or(QString()),
                                    request.queryValue(QStringLiteral("cursor")).value_or(QString()));
        const auto found = m_pages.find(key);
        if (found != m_pages.end()) return found.value();
        return Reply::envelope(200, QStringLiteral("ok"), data(Json::array(), 0));
    });
}

QString PetJournalService::pageKey(const QString &kind, const QString &chapter, const QString &cursor)
{
    // Kind "a", no chapter and cursor "7" give "a||7". The chapter sits in the middle here
    // although `page` and `reply` take it last.
    return kind + QLatin1Char('|') + chapter + QLatin1Char('|') + cursor;
}

void PetJournalService::page(const QString &kind, const QString &cursor, const Json &pageData, const QString &chapter)
{
    // Storing under the same three values again replaces the earlier answer.
    m_pages.insert(pageKey(kind, chapter, cursor), Reply::envelope(200, QStringLiteral("ok"), pageData));
}

void PetJournalService::reply(const QString &kind, const QString &cursor, const Reply &answer, const QString &chapter)
{
    // Takes a whole reply, so an entry can also be a failure status.
    m_pages.insert(pageKey(kind, chapter, cursor), answer);
}

PetJournalService::Json PetJournalService::data(const Json &list, const Json &snapshot, const QString &nextCursor,
                                                bool hasMore)
{
    Json progress{{"stage", 1}, {"stageName", "相识"}, {"growth", 12}, {"memoryCount", 3}};
    return Json{{"list", list},
                {"progress", progress},
                {"snapshot", snapshot},
                {"nextCursor", nextCursor.toStdString()},
                {"hasMore", hasMore}};
}

PetJournalService::Json PetJournalService::data(std::initializer_list<Json> list, const Json &snapshot,
                                                const QString &nextCursor, bool hasMore)
{
    // Built entry by entry, so a single entry still becomes an array of one.
    Json array = Json::array();
    for (const Json &entry : list) array.push_back(entry);
    return data(array, snapshot, nextCursor, hasMore);
}

PetJournalService::Json PetJournalService::memory(qint64 id, const QString &title, const QString &key)
{
    // With an empty key, id 7 gets "memory:7".
    return Json{{"id", id},
                {"key", key.isEmpty() ? "memory:" + std::to_string(id) : key.toStdString()},
                {"title", title.toStdString()},
                {"caption", "那天阳光很好。"},
                {"occurredAt", 1767574800000LL},
                {"name", "奎洛"},
                {"assetVersion", "quillo-v02"},
                {"art", "idle"}};
}

PetJournalService::Json PetJournalService::day(const QString &dayKey, qint64 words)
{
    // careTiers is 1 for any positive word count, else 0.
    return Json{{"day", dayKey.toStdString()}, {"words", words}, {"careTiers", words > 0 ? 1 : 0}};
}

} // namespace fake
