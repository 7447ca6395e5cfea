#include "fake_service/fake_learning.h"

namespace fake {

namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

// The id in ".../<id>" or ".../<id>/<tail>" after `prefix`; none when it is not a number.
std::optional<qint64> idAfter(const QString &path, const QString &prefix)
{
    const QString rest = path.mid(prefix.size());
    bool ok = false;
    const qint64 id = rest.section(QLatin1Char('/'), 0, 0).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

LearningService::LearningService(Service &service)
{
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
    service.routePrefix("GET", books, [this, books](const Request &request) {
        ++bookRequests;
        if (holdBook) return Reply::hold();
        const auto id = idAfter(request.path, books);
        return id ? bookReply(*id) : Reply::envelope(404, QStringLiteral("书籍不存在"));
    });
    service.routePrefix("POST", books, [this, books](const Request &request) {
        ++articleListRequests;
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
    const qint64 id = m_nextFavoriteId++;
    m_favorites.append({id, type, targetId, title, summary, coverUrl, channelName,
                        QStringLiteral("2026-12-%1 10:00").arg(1 + id % 28, 2, 10, QLatin1Char('0'))});
}

int LearningService::favoriteCount(const QString &type) const
{
    int count = 0;
    for (const Favorite &f : m_favorites) count += f.type == type ? 1 : 0;
    return count;
}

bool LearningService::isFavorite(const QString &type, qint64 targetId) const
{
    for (const Favorite &f : m_favorites)
        if (f.type == type && f.targetId == targetId) return true;
    return false;
}

nlohmann::ordered_json LearningService::page(const nlohmann::ordered_json &items, int page, int pageSize, int total,
                                             bool malformed)
{
    if (malformed) return {{"list", items}, {"currentPage", "第一页"}};
    const int pages = pageSize > 0 ? std::max(1, (total + pageSize - 1) / pageSize) : 1;
    return {{"currentPage", page}, {"pageSize", pageSize}, {"totalPage", pages}, {"list", items}, {"totalCount", total}};
}

Reply LearningService::favoritesReply(const Request &request) const
{
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    const auto body = request.json();
    const QString type = QString::fromStdString(body.value("targetType", std::string("article")));
    const int pageNumber = std::max(1, body.value("page", 1));
    const int pageSize = std::max(1, body.value("pageSize", 10));
    QList<Favorite> matching;
    // Newest first.
    for (auto it = m_favorites.crbegin(); it != m_favorites.crend(); ++it)
        if (it->type == type) matching.append(*it);
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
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

Reply LearningService::bookReply(qint64 id) const
{
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    for (const Book &b : m_books) {
        if (b.id != id) continue;
        return Reply::envelope(200, QStringLiteral("ok"),
                               {{"id", b.id},
                                {"sectionId", 1},
                                {"sectionName", "写作技巧"},
                                {"channelId", 2},
                                {"channelName", "人物"},
                                {"title", s(b.title)},
                                {"summary", s(b.summary)},
                                {"coverUrl", s(b.coverUrl)},
                                {"articleCount", b.articleCount},
                                {"favorited", isFavorite(QStringLiteral("book"), b.id)},
                                {"viewCount", 10},
                                {"favoriteCount", 3},
                                {"publishedAt", "2026-11-01 09:00"}});
    }
    return Reply::envelope(404, QStringLiteral("书籍不存在"));
}

Reply LearningService::articlesReply(qint64 bookId, const Request &request) const
{
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    const auto body = request.json();
    const int pageNumber = std::max(1, body.value("page", 1));
    const int pageSize = std::max(1, body.value("pageSize", 20));
    QList<Article> matching;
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

Reply LearningService::toggleReply(const Request &request)
{
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    const auto body = request.json();
    const QString type = QString::fromStdString(body.value("targetType", std::string()));
    const qint64 targetId = body.value("targetId", qint64(0));
    for (int i = 0; i < m_favorites.size(); ++i) {
        if (m_favorites.at(i).type == type && m_favorites.at(i).targetId == targetId) {
            m_favorites.removeAt(i);
            return Reply::envelope(200, QStringLiteral("ok"), false);
        }
    }
    QString title;
    for (const Book &b : m_books)
        if (b.id == targetId) title = b.title;
    addFavorite(type, targetId, title);
    return Reply::envelope(200, QStringLiteral("ok"), true);
}

} // namespace fake
