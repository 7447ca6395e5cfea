#pragma once

// The writing pet's journal pages: GET /app/pet/journal {kind, chapter?, cursor, snapshot}.
//
//   fake::PetJournalService journal(service);
//   journal.page("memories", "", fake::PetJournalService::data({memory(1, "初见")}, 40, "c2", true));
//   journal.page("memories", "c2", ...);                 // the page after cursor "c2"
//   journal.reply("daily", "", fake::Reply::envelope(500, "忙"));   // any reply, faults too
//
// A page is looked up by kind, chapter and cursor; one not scripted answers an empty last
// page at snapshot 0. `queries` keeps every request's query pairs in the order they came.

#include "fake_service/fake_service.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

namespace fake {

class PetJournalService {
public:
    using Json = nlohmann::ordered_json;
    using Query = QList<QPair<QString, QString>>;
    static constexpr const char *kPath = "/app/pet/journal";

    explicit PetJournalService(Service &service);

    void page(const QString &kind, const QString &cursor, const Json &data, const QString &chapter = QString());
    void reply(const QString &kind, const QString &cursor, const Reply &reply, const QString &chapter = QString());

    // The reply data of one page.
    static Json data(const Json &list, const Json &snapshot, const QString &nextCursor = QString(), bool hasMore = false);
    // `{memory(1, "a")}` is always a list here, also with one entry.
    static Json data(std::initializer_list<Json> list, const Json &snapshot, const QString &nextCursor = QString(),
                     bool hasMore = false);
    static Json memory(qint64 id, const QString &title, const QString &key = QString());
    static Json day(const QString &day, qint64 words);

    QList<Query> queries;

private:
    static QString pageKey(const QString &kind, const QString &chapter, const QString &cursor);
    QHash<QString, Reply> m_pages;
};

} // namespace fake
