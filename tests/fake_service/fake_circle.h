#pragma once

// The community of the fake service: a feed of posts with their comments and
// supporters, served as paged lists under list sessions, on the users, tokens and
// points of an AccountService.
//
//   fake::Service service;
//   fake::AccountService accounts(service);
//   fake::CircleWorld circle(service, accounts);
//   for (int i = 1; i <= 30; ++i) circle.addPost(fake::CircleWorld::post(i, QString("帖子%1").arg(i)));
//
// Lists: POST /app/circle/post/list {pageSize, sortType, topicId | tab, keyword?, page}
// (the order of the body's keys is checked: `bodyProblems`), GET
// /app/circle/post/<id>/comments and /supporters (?page&pageSize). Page 1 opens (or
// renews) the list session named by X-Circle-List-Session and freezes the order of the
// list for it; a later page under a session the service does not know answers HTTP 410,
// as do the next `answer410Next` list requests. `expireSession` forgets a session.
//
// Faults of list replies: `fault` on every reply, `nextFaults` one reply each (oldest
// first): a wrong currentPage, totalPage -1, data that is no object, a page without
// its counts, a null or an unreadable element, an item repeated, a list that is no
// array; `claimedTotalPage` lies about the page total; `holdPages` holds the replies
// (release one with `listReply(request)`).

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class CircleWorld {
public:
    using Json = nlohmann::ordered_json;

    CircleWorld(Service &service, AccountService &accounts);

    // ---- builders: objects with the keys the service writes ----
    // An author summary; `decorated` equips an avatar frame and a badge.
    static Json author(qint64 id, const QString &nick, bool decorated = false);
    // A published post ("status" "2") by `authorId` with every key of the record.
    static Json post(qint64 id, const QString &title = {}, qint64 authorId = 1);
    static Json image(qint64 id, qint64 postId, int width = 800, int height = 600);
    static Json topic(qint64 id, const QString &name);
    static Json comment(qint64 id, qint64 postId, const QString &content, const Json &replies = Json::array());
    static Json supporter(qint64 id, qint64 userId, qint64 gold);

    // ---- the feed, in server order ----
    void addPost(Json post);
    void insertPost(qsizetype index, Json post);
    void removePost(qint64 id);
    // The stored object of a post (changed in place by the test); null when unknown.
    Json &postById(qint64 id);
    QList<qint64> feedIds() const;
    qsizetype postCount() const { return m_posts.size(); }

    void setComments(qint64 postId, QList<Json> comments) { m_comments[postId] = std::move(comments); }
    void setSupporters(qint64 postId, QList<Json> supporters) { m_supporters[postId] = std::move(supporters); }
    // The post's comments as served (changed in place by the interactions).
    QList<Json> &commentsOf(qint64 postId) { return m_comments[postId]; }
    QList<Json> &supportersOf(qint64 postId) { return m_supporters[postId]; }

    // ---- list sessions ----
    QStringList sessionIds() const { return m_sessions.keys(); }
    bool hasSession(const QString &id) const { return m_sessions.contains(id); }
    void expireSession(const QString &id) { m_sessions.remove(id); }
    void expireAllSessions() { m_sessions.clear(); }
    int answer410Next = 0;
    // The next request for each of these pages answers HTTP 410 (once per entry).
    QList<int> answer410AtPage;

    // ---- faults of list replies ----
    enum class PageFault {
        none,
        wrongCurrentPage,  // currentPage one above the page asked for
        totalPageNegative, // totalPage -1
        dataNotObject,     // data is a text
        missingKeys,       // only "list"
        nullElement,       // a null among the items
        unreadableElement, // an item whose "imageList" holds null
        repeatedItem,      // the first item once more at the end
        listNotArray,      // "list" is an object
    };
    PageFault fault = PageFault::none;
    QList<PageFault> nextFaults;
    std::optional<int> claimedTotalPage;
    bool holdPages = false;

    // What a list route answers to `request` now (for releasing a held one).
    Reply listReply(const Request &request);

    // ---- journal ----
    struct ListRequest {
        QString route; // "posts", "comments:<id>", "supporters:<id>"
        int page = 0;
        QString sessionId;
        Json body;
        std::optional<qint64> userId;
    };
    QList<ListRequest> listRequests;
    QStringList bodyProblems;
    qsizetype listRequestCount(const QString &route) const;

    AccountService &accounts() { return m_accounts; }

    // ---- pins, topics, check-in, likes, promotions ----
    // GET /app/circle/post/tops and /announcements answer these lists.
    QList<Json> tops;
    QList<Json> announcements;
    // GET /app/circle/topic/rank; GET /app/circle/topic/<id> answers the topic with that
    // id (with `topicDetailExtra` merged in), or 404 "话题不存在".
    QList<Json> topics;
    Json topicDetailExtra = Json::object();
    // GET /app/circle/check-in/status of the signed-in user (envelope 401 without one).
    Json checkInStatus = Json{{"checkedIn", false}, {"continuousDays", 3}, {"totalDays", 12}, {"taskName", "网文社区每日签到"}};
    // POST /app/circle/post/<id>/like toggles the user's like of a post of the feed and
    // answers the new state: JSON true/false, or (switched) the text "true" or 1.
    enum class LikeData { boolean, text, number };
    LikeData likeData = LikeData::boolean;
    std::optional<int> likeFailStatus;
    // GET /app/circle/promotion/list: {serverNow, currentGold, list of {orderId, endsAt,
    // post}}; `promotionServerNow` none leaves the key out.
    std::optional<qint64> promotionServerNow = 1767574800000;
    std::optional<qint64> promotionGold;
    QList<Json> promotions;
    std::optional<int> promotionFailStatus;
    bool promotionListUnreadable = false; // a null among the items
    // Held: the reply waits (release with what `answerNow` gives).
    bool holdLikes = false;
    bool holdTopicDetail = false;
    bool holdPromotions = false;
    bool holdCheckInStatus = false;
    bool holdPinned = false;
    Reply answerNow(const Request &request) { return answerOther(request); }
    int requestCount(const QString &path) const { return m_counts.value(path); }
    // The posts `userId` likes now (the like toggle's record).
    QSet<qint64> likedPostIds(qint64 userId) const { return m_likes.value(userId); }
    static Json promotionItem(qint64 orderId, qint64 endsAt, const Json &post);

private:
    struct Session {
        QString route;
        QList<Json> items; // frozen at page 1
    };
    struct ListSpec {
        QString route;
        int page = 1;
        int pageSize = 12;
        qint64 postId = 0;
        Json body;
    };
    Reply answer(const Request &request);
    Reply answerOther(const Request &request);
    void journal(const Request &request);
    ListSpec listSpec(const Request &request) const;
    void checkFeedBody(const Json &body);
    QList<Json> feedItems(const Json &body) const;

    AccountService &m_accounts;
    QList<Json> m_posts;
    QHash<qint64, QList<Json>> m_comments;
    QHash<qint64, QList<Json>> m_supporters;
    QHash<QString, Session> m_sessions;
    QHash<QString, int> m_counts;
    QHash<qint64, QSet<qint64>> m_likes; // user → liked post ids
};

} // namespace fake
