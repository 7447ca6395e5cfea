/*
 * Answers the learning routes from books, articles and favourites held in memory. Each handler
 * records its request, then holds it or hands it to a reply method, and those methods check
 * failStatus before they look at any data. The list replies filter first, cut out one page, and
 * wrap it with page(). Toggling edits m_favorites, which isFavorite reads for the "favorited" flag
 * of books and articles, so the next reply shows the change.
 */
#include "fake_service/fake_learning.h"

namespace fake {

namespace {

// The JSON library keeps text as UTF-8 std::string, which toStdString produces, so each QString
// passes through here on its way into a reply.
std::string s(const QString &text)
{
    return text.toStdString();
}

// The id in ".../<id>" or ".../<id>/<tail>" after `prefix`; none when it is not a number.
std::optional<qint64> idAfter(const QString &path, const QString &prefix)
{
    // For "/app/learning/books/12/articles" the rest is "12/articles" and the id 12. The path must
    // begin with prefix, since only its length is used.
    const QString rest = path.mid(prefix.size());
    bool ok = false;
    const qint64 id = rest.section(QLatin1Char('/'), 0, 0).toLongLong(&ok);
    // toLongLong gives 0 on failure, so ok is what tells a real id 0 from text such as "abc".
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

LearningService::LearningService(Service &service)
{
    // The default home a test may replace. Section 1 and channel 2 are the ids that bookJson gives
    // every book, so keep them matching. array() is written out because the library otherwise
    // decides between array and object from the content of the braces.
    home = {{"banners", nlohmann::ordered_json::array({{{"id", 1}, {"title", "写作营开课"}, {"imageUrl", ""},
                                                       {"targetType", "book"}, {"targetId", 5}, {"sort", 1}}})},
            {"sections", nlohmann::ordered_json::array({{{"id", 1}, {"sectionCode", "writing"}, {"sectionName", "写作技巧"},
                                                        {"channels", nlohmann::ordered_json::array({{{"id", 2}, {"sectionId", 1},
                                                                                                   {"channelName", "人物"}}})}}})},
            {"latestSections", nlohmann::ordered_json::array()},
            {"favoriteCount", 0}};
    service.route("GET", QStringLiteral("/app/learning/home"), [this](const Request &) {
        ++homeRequests;
        if (holdHome) return Reply::hold();
        return homeReply();
    });
    const QString sections = QStringLiteral("/app/learning/sections/");
    // The prefix is captured by copy because the handler runs long after this constructor's local
    // variable is gone.
    service.routePrefix("GET", sections, [this, sections](const Request &request) {
        const QString rest = request.path.mid(sections.size());
        // ".../sections/writing/books/preview" leaves "writing/books/preview", of which the part
        // before the first slash is the section code.
        const QString code = rest.section(QLatin1Char('/'), 0, 0);
        // The two logs grow together, so the same index in both belongs to one request. A path
        // that ends in the 404 below is logged as well.
        previewSections.append(code);
        previewQueries.append(request.query);
        if (holdPreview) return Reply::hold();
        if (!rest.endsWith(QStringLiteral("/books/preview"))) return Reply::envelope(404, QStringLiteral("栏目不存在"));
        return previewReply(code, request);
    });
    service.route("POST", QStringLiteral("/app/learning/articles/list"), [this](const Request &request) {
        // Logged before the hold, so the test can read the page and filter that a held request
        // asked for. The other POST routes do the same, except the toggle, which only counts.
        sectionArticleBodies.append(request.json());
        if (holdSectionArticles) return Reply::hold();
        return sectionArticlesReply(request);
    });
    service.route("POST", QStringLiteral("/app/learning/books/list"), [this](const Request &request) {
        bookListBodies.append(request.json());
        if (holdBookList) return Reply::hold();
        return bookListReply(request);
    });
    service.route("POST", QStringLiteral("/app/learning/search"), [this](const Request &request) {
        searchBodies.append(request.json());
        if (holdSearch) return Reply::hold();
        return searchReply(request);
    });
    service.route("POST", QStringLiteral("/app/learning/favorites/list"), [this](const Request &request) {
        favoriteRequests.append(request.json());
        if (holdFavorites) return Reply::hold();
        return favoritesReply(request);
    });
    service.route("POST", QStringLiteral("/app/learning/favorite/toggle"), [this](const Request &request) {
        ++toggleRequests;
        if (holdToggle) return Reply::hold();
        return toggleReply(request);
    });
    const QString books = QStringLiteral("/app/learning/books/");
    // GET below this prefix means one book and POST means that book's articles; the method
    // decides, and whatever follows the id is not looked at.
    service.routePrefix("GET", books, [this, books](const Request &request) {
        ++bookRequests;
        if (holdBook) return Reply::hold();
        const auto id = idAfter(request.path, books);
        return id ? bookReply(*id) : Reply::envelope(404, QStringLiteral("书籍不存在"));
    });
    // "/app/learning/books/list" starts with this prefix too, so its exact route has to win: here
    // "list" is not a number and would end in the 404.
    service.routePrefix("POST", books, [this, books](const Request &request) {
        ++articleListRequests;
        bookArticleBodies.append(request.json());
        if (holdArticles) return Reply::hold();
        const auto id = idAfter(request.path, books);
        return id ? articlesReply(*id, request) : Reply::envelope(404, QStringLiteral("书籍不存在"));
    });
    const QString articles = QStringLiteral("/app/learning/articles/");
    service.routePrefix("GET", articles, [this, articles](const Request &request) {
        ++articleRequests;
        if (holdArticle) return Reply::hold();
        const auto id = idAfter(request.path, articles);
        return id ? articleReply(*id) : Reply::envelope(404, QStringLiteral("文章不存在"));
    });
}

void LearningService::addFavorite(const QString &type, qint64 targetId, const QString &title, const QString &summary,
                                  const QString &coverUrl, const QString &channelName)
{
    // Numbers only go up; removing a favourite does not free its id, so a favourite added again
    // gets a new one.
    const qint64 id = m_nextFavoriteId++;
    // The fields are filled by position, so their order must follow the struct. The day stays
    // within 1 to 28: id 5 gives 2026-12-06, and id 28 wraps round to 2026-12-01. The dates
    // therefore do not show the order of adding; the position in the list does.
    m_favorites.append({id, type, targetId, title, summary, coverUrl, channelName,
                        QStringLiteral("2026-12-%1 10:00").arg(1 + id % 28, 2, 10, QLatin1Char('0'))});
}

// Counted afresh from the list. The "favoriteCount" inside home is a separate value and does not
// follow it.
int LearningService::favoriteCount(const QString &type) const
{
    int count = 0;
    for (const Favorite &f : m_favorites) count += f.type == type ? 1 : 0;
    return count;
}

// Type and id must both match, since a book and an article can share a number.
bool LearningService::isFavorite(const QString &type, qint64 targetId) const
{
    for (const Favorite &f : m_favorites)
        if (f.type == type && f.targetId == targetId) return true;
    return false;
}

// items is the slice already cut for this page, while total counts all matches before the cut;
// passing the slice's size would make the client stop after page one.
nlohmann::ordered_json LearningService::page(const nlohmann::ordered_json &items, int page, int pageSize, int total,
                                             bool malformed)
{
    // The malformed form has text where the page number belongs and leaves out the page and total
    // counts, while the items stay intact.
    if (malformed) return {{"list", items}, {"currentPage", "第一页"}};
    // Rounds up: 21 items at 10 a page give 30 / 10 = 3. Without the max an empty list would
    // report 0 pages.
    const int pages = pageSize > 0 ? std::max(1, (total + pageSize - 1) / pageSize) : 1;
    return {{"currentPage", page}, {"pageSize", pageSize}, {"totalPage", pages}, {"list", items}, {"totalCount", total}};
}

Reply LearningService::favoritesReply(const Request &request) const
{
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    const auto body = request.json();
    const QString type = QString::fromStdString(body.value("targetType", std::string("article")));
    // Page 0 or a negative one becomes 1, which keeps the first index of the slice from going
    // below zero.
    const int pageNumber = std::max(1, body.value("page", 1));
    const int pageSize = std::max(1, body.value("pageSize", 10));
    // Filtering comes before paging, so the total and the page count cover the requested type
    // only.
    QList<Favorite> matching;
    // Newest first.
    for (auto it = m_favorites.crbegin(); it != m_favorites.crend(); ++it)
        if (it->type == type) matching.append(*it);
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    // With 13 matches and 10 a page, page 2 runs over indexes 10 to 12. Page 3 starts at 20, so
    // the loop does not run and the list is empty while the total stays 13.
    for (int i = (pageNumber - 1) * pageSize; i < std::min<int>(matching.size(), pageNumber * pageSize); ++i) {
        const Favorite &f = matching.at(i);
        items.push_back({{"id", f.id},
                         {"targetType", s(f.type)},
                         {"targetId", f.targetId},
                         {"title", s(f.title)},
                         {"summary", s(f.summary)},
                         {"coverUrl", s(f.coverUrl)},
                         {"sectionId", 1},
                         {"sectionName", "写作技巧"},
                         {"channelId", 2},
                         {"channelName", s(f.channelName)},
                         {"createdAt", s(f.createdAt)}});
    }
    return Reply::envelope(200, QStringLiteral("ok"), page(items, pageNumber, pageSize, int(matching.size()), malformedPages));
}

// Shared by the detail, preview and list replies, so a book looks the same in all three. The view
// and favourite counts are fixed and do not move when a favourite is toggled; only "favorited"
// does, which the caller looks up.
nlohmann::ordered_json LearningService::bookJson(const Book &b, bool favorited)
{
    return {{"id", b.id},
            {"sectionId", 1},
            {"sectionName", "写作技巧"},
            {"channelId", 2},
            {"channelName", "人物"},
            {"title", s(b.title)},
            {"summary", s(b.summary)},
            {"coverUrl", s(b.coverUrl)},
            {"articleCount", b.articleCount},
            {"favorited", favorited},
            {"viewCount", 10},
            {"favoriteCount", 3},
            {"publishedAt", "2026-11-01 09:00"}};
}

Reply LearningService::bookReply(qint64 id) const
{
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    // Searches m_books alone: a book that a test puts only into sectionBooks shows up in previews
    // and lists but gives 404 here.
    for (const Book &b : m_books) {
        if (b.id != id) continue;
        return Reply::envelope(200, QStringLiteral("ok"), bookJson(b, isFavorite(QStringLiteral("book"), b.id)));
    }
    return Reply::envelope(404, QStringLiteral("书籍不存在"));
}

Reply LearningService::homeReply() const
{
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    // Works on a copy, so clearing malformedHome brings back the intact record.
    nlohmann::ordered_json data = home;
    // Puts an object where the client expects the array of banners.
    if (malformedHome) data["banners"] = {{"id", 1}};
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

Reply LearningService::previewReply(const QString &sectionCode, const Request &request) const
{
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    const auto channel = request.queryValue(QStringLiteral("channelId"));
    // An unknown section yields an empty list and a 200, not a 404. The data is a bare array
    // without page fields.
    for (const Book &b : sectionBooks.value(sectionCode)) {
        // bookJson places every book in channel 2, so channelId=2 or no channel gives them all and
        // any other channel gives none.
        if (channel && *channel != QStringLiteral("2")) continue;
        items.push_back(bookJson(b, isFavorite(QStringLiteral("book"), b.id)));
    }
    return Reply::envelope(200, QStringLiteral("ok"), items);
}

Reply LearningService::sectionArticlesReply(const Request &request) const
{
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    const auto body = request.json();
    const QString code = QString::fromStdString(body.value("sectionCode", std::string()));
    const int pageNumber = std::max(1, body.value("page", 1));
    const int pageSize = std::max(1, body.value("pageSize", 10));
    // Presence is asked separately because the fallback 0 below cannot be told from a channelId of
    // 0 that was really sent.
    const bool byChannel = body.contains("channelId");
    const qint64 channel = body.value("channelId", qint64(0));
    QList<Article> matching;
    // bookId 0 marks an article that belongs to no book. Articles with a book are left out here
    // and are listed by articlesReply.
    for (const Article &a : m_articles)
        if (a.bookId == 0 && a.sectionCode == code && (!byChannel || a.channelId == channel)) matching.append(a);
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (int i = (pageNumber - 1) * pageSize; i < std::min<int>(matching.size(), pageNumber * pageSize); ++i) {
        const Article &a = matching.at(i);
        items.push_back({{"id", a.id}, {"channelId", a.channelId}, {"channelName", s(a.channelName)},
                         {"title", s(a.title)}, {"summary", s(a.summary)}, {"publishedAt", "2026-11-02 08:30"}});
    }
    return Reply::envelope(200, QStringLiteral("ok"), page(items, pageNumber, pageSize, int(matching.size()), malformedPages));
}

Reply LearningService::bookListReply(const Request &request) const
{
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    const auto body = request.json();
    const QString code = QString::fromStdString(body.value("sectionCode", std::string()));
    const int pageNumber = std::max(1, body.value("page", 1));
    const int pageSize = std::max(1, body.value("pageSize", 10));
    // An unknown section code gives an empty list, reported as page 1 of 1 with a total of 0.
    const QList<Book> books = sectionBooks.value(code);
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (int i = (pageNumber - 1) * pageSize; i < std::min<int>(books.size(), pageNumber * pageSize); ++i)
        items.push_back(bookJson(books.at(i), isFavorite(QStringLiteral("book"), books.at(i).id)));
    return Reply::envelope(200, QStringLiteral("ok"), page(items, pageNumber, pageSize, int(books.size()), malformedPages));
}

Reply LearningService::searchReply(const Request &request) const
{
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    const auto body = request.json();
    // A missing keyword becomes empty text, which every title contains, so all books and articles
    // are hits. The comparison is case-sensitive and looks at titles only.
    const QString keyword = QString::fromStdString(body.value("keyword", std::string()));
    const int pageNumber = std::max(1, body.value("page", 1));
    const int pageSize = std::max(1, body.value("pageSize", 10));
    nlohmann::ordered_json hits = nlohmann::ordered_json::array();
    // Numbers the hits across both kinds before the page is cut, so an id stays the same whichever
    // page shows it. Two books and three articles get 1 to 5, books first; page 2 with size 2 then
    // holds 3 and 4. "targetId" is the id to open.
    qint64 id = 1;
    for (const Book &b : m_books)
        if (b.title.contains(keyword))
            hits.push_back({{"id", id++}, {"targetType", "book"}, {"targetId", b.id}, {"title", s(b.title)},
                            {"articleCount", b.articleCount}});
    for (const Article &a : m_articles)
        if (a.title.contains(keyword))
            hits.push_back({{"id", id++}, {"targetType", "article"}, {"targetId", a.id}, {"bookId", a.bookId},
                            {"title", s(a.title)}, {"summary", s(a.summary)}});
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (int i = (pageNumber - 1) * pageSize; i < std::min<int>(int(hits.size()), pageNumber * pageSize); ++i)
        items.push_back(hits.at(size_t(i)));
    return Reply::envelope(200, QStringLiteral("ok"), page(items, pageNumber, pageSize, int(hits.size()), malformedPages));
}

Reply LearningService::articlesReply(qint64 bookId, const Request &request) const
{
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    const auto body = request.json();
    const int pageNumber = std::max(1, body.value("page", 1));
    // The default here is 20 a page, against 10 in the other lists.
    const int pageSize = std::max(1, body.value("pageSize", 20));
    QList<Article> matching;
    // A book id that does not exist is not refused; it gives an empty page with 200, unlike
    // bookReply.
    for (const Article &a : m_articles)
        if (a.bookId == bookId) matching.append(a);
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (int i = (pageNumber - 1) * pageSize; i < std::min<int>(matching.size(), pageNumber * pageSize); ++i) {
        const Article &a = matching.at(i);
        items.push_back({{"id", a.id},
                         {"bookId", a.bookId},
                         {"title", s(a.title)},
                         {"summary", s(a.summary)},
                         {"channelName", s(a.channelName)}});
    }
    return Reply::envelope(200, QStringLiteral("ok"), page(items, pageNumber, pageSize, int(matching.size()), malformedPages));
}

Reply LearningService::articleReply(qint64 id) const
{
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    // The only reply that carries the article's HTML; the lists send title and summary. Should two
    // articles share an id, the first one is returned.
    for (const Article &a : m_articles) {
        if (a.id != id) continue;
        return Reply::envelope(200, QStringLiteral("ok"),
                               {{"id", a.id},
                                {"bookId", a.bookId},
                                {"channelName", s(a.channelName)},
                                {"title", s(a.title)},
                                {"summary", s(a.summary)},
                                {"favorited", isFavorite(QStringLiteral("article"), a.id)},
                                {"publishedAt", "2026-11-02 08:30"},
                                {"contentHtml", s(a.html)}});
    }
    return Reply::envelope(404, QStringLiteral("文章不存在"));
}

// The data is a bare boolean with the new state: false when the favourite was removed, true when
// it was added. Two equal calls in a row therefore bring back the starting state.
Reply LearningService::toggleReply(const Request &request)
{
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    const auto body = request.json();
    const QString type = QString::fromStdString(body.value("targetType", std::string()));
    const qint64 targetId = body.value("targetId", qint64(0));
    for (int i = 0; i < m_favorites.size(); ++i) {
        if (m_favorites.at(i).type == type && m_favorites.at(i).targetId == targetId) {
            // Returns at once, as the indexes behind the removed entry have shifted.
            m_favorites.removeAt(i);
            return Reply::envelope(200, QStringLiteral("ok"), false);
        }
    }
    QString title;
    for (const Book &b : m_books)
        if (b.id == targetId) title = b.title;
    // Added at the end of the list, so favoritesReply, which reads it backwards, shows it first.
    addFavorite(type, targetId, title);
    return Reply::envelope(200, QStringLiteral("ok"), true);
}

} // namespace fake
