#pragma once

// The service's learning library: the home, a section's book preview, its loose
// articles and its books (paged, by channel), the search, the user's favourites
// (articles and books, paged), a book with its paged articles, one article with its HTML
// body, and the favourite toggle. Any route can be held or fail with a status; the paged
// routes can answer with a page that is not one, the home with a malformed record.
//
//   fake::LearningService learning(service);
//   learning.addBook(5, "人物塑造十讲", 12);
//   learning.addFavorite("book", 5, "人物塑造十讲");

#include "fake_service/fake_service.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class LearningService {
public:
    explicit LearningService(Service &service);

    struct Book {
        qint64 id = 0;
        QString title;
        QString summary;
        QString coverUrl;
        qint64 articleCount = 0;
    };
    struct Article {
        qint64 id = 0;
        qint64 bookId = 0;
        QString title;
        QString summary;
        QString channelName;
        QString html;
        QString sectionCode = QStringLiteral("writing");
        qint64 channelId = 2;
    };

    void addBook(const Book &book) { m_books.append(book); }
    void addArticle(const Article &article) { m_articles.append(article); }
    // A favourite of `type` ("article" or "book") on target `targetId`; newest last.
    void addFavorite(const QString &type, qint64 targetId, const QString &title, const QString &summary = {},
                     const QString &coverUrl = {}, const QString &channelName = {});
    int favoriteCount(const QString &type) const;
    bool isFavorite(const QString &type, qint64 targetId) const;

    std::optional<int> failStatus;
    QString failMessage = QStringLiteral("服务繁忙");
    bool holdFavorites = false;
    bool holdBook = false;
    bool holdArticles = false;
    bool holdArticle = false;
    bool holdToggle = false;
    // The favourites and the book's articles answer with a page that lacks its counts.
    bool malformedPages = false;

    // The home's data; the default is a small home of one section.
    nlohmann::ordered_json home;
    // The home's banners arrive as an object (a record that does not convert).
    bool malformedHome = false;
    bool holdHome = false;
    bool holdPreview = false;
    bool holdSectionArticles = false;
    bool holdBookList = false;
    bool holdSearch = false;
    // Books of a section for the preview and the book list: section code → books.
    QHash<QString, QList<Book>> sectionBooks;

    QList<nlohmann::ordered_json> favoriteRequests;
    int homeRequests = 0;
    // The preview's query pairs and section of every request, in order.
    QList<QList<QPair<QString, QString>>> previewQueries;
    QStringList previewSections;
    QList<nlohmann::ordered_json> sectionArticleBodies;
    QList<nlohmann::ordered_json> bookListBodies;
    QList<nlohmann::ordered_json> searchBodies;
    QList<nlohmann::ordered_json> bookArticleBodies;
    int bookRequests = 0;
    int articleListRequests = 0;
    int articleRequests = 0;
    int toggleRequests = 0;

    Reply favoritesReply(const Request &request) const;
    Reply bookReply(qint64 id) const;
    Reply articlesReply(qint64 bookId, const Request &request) const;
    Reply articleReply(qint64 id) const;
    Reply toggleReply(const Request &request);
    Reply homeReply() const;
    Reply previewReply(const QString &sectionCode, const Request &request) const;
    Reply sectionArticlesReply(const Request &request) const;
    Reply bookListReply(const Request &request) const;
    Reply searchReply(const Request &request) const;

private:
    struct Favorite {
        qint64 id;
        QString type;
        qint64 targetId;
        QString title;
        QString summary;
        QString coverUrl;
        QString channelName;
        QString createdAt;
    };
    static nlohmann::ordered_json bookJson(const Book &book, bool favorited);
    static nlohmann::ordered_json page(const nlohmann::ordered_json &items, int page, int pageSize, int total,
                                       bool malformed);

    QList<Book> m_books;
    QList<Article> m_articles;
    QList<Favorite> m_favorites;
    qint64 m_nextFavoriteId = 1;
};

} // namespace fake
