/*
 * Answers the social list routes out of memory: a handler gathers user ids, and list() counts the
 * request, applies the failure switch, cuts one page and renders its ids through userAs(). Follows
 * and blocks are read from the profile world at request time, while m_order, filled by addUser(),
 * decides who can appear in lists derived from them and in which order. Search differs in that
 * page 1 stores its ids for the later pages. The routes capture this object, so it must live as
 * long as the service may call them.
 */
#include "fake_service/fake_circle_social.h"

#include <algorithm>

namespace fake {

CircleSocialWorld::CircleSocialWorld(Service &service, AccountService &accounts, CircleProfileWorld &profiles)
    : m_service(service), m_accounts(accounts), m_profiles(profiles)
{
    // The sign-in check runs before list(), so a 401 here is not counted in listRequests.
    m_service.route("GET", QStringLiteral("/app/circle/blocks"), [this](const Request &r) {
        const std::optional<qint64> viewer = m_accounts.userOf(r);
        if (!viewer) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
        QList<qint64> ids;
        for (const qint64 id : std::as_const(m_order))
            if (m_profiles.blocks.value(*viewer).contains(id)) ids << id;
        return list(r, QStringLiteral("blocks"), ids);
    });
    m_service.route("GET", QStringLiteral("/app/circle/user/search"), [this](const Request &r) {
        // A held search has not run yet and is missing from userSearches; it is recorded once
        // userSearch() is called with the request.
        return holdUserSearch ? Reply::hold() : userSearch(r);
    });
}

Reply CircleSocialWorld::userSearch(const Request &request)
{
    const QString keyword = request.queryValue(QStringLiteral("keyword")).value_or(QString()).trimmed();
    // toInt() gives 0 for text that is not a number, so such a page, like 0 or a negative one, is
    // served and recorded as 1.
    const int page = std::max(1, request.queryValue(QStringLiteral("page")).value_or(QStringLiteral("1")).toInt());
    userSearches.append({keyword, page});
    const QString session = QString::fromLatin1(request.header("X-Circle-List-Session").value_or(QByteArray()));
    // Page 1 recomputes the matches and replaces the ids stored for the session. Later pages use
    // those ids whatever keyword they carry. Requests without the header share one session.
    if (page == 1) {
        QList<qint64> ids;
        for (const qint64 id : std::as_const(m_order)) {
            const QString nick = QString::fromStdString(m_users.value(id).value("nick", std::string()));
            // contains() would match every nick for an empty keyword, hence the explicit test: an
            // empty search finds nobody.
            if (!keyword.isEmpty() && nick.contains(keyword, Qt::CaseInsensitive)) ids << id;
        }
        m_searchSessions.insert(session, ids);
    } else if (!m_searchSessions.contains(session)) {
        return Reply::json(410, {{"status", 410}, {"message", "列表已过期"}, {"data", nullptr}});
    }
    return list(request, QStringLiteral("search"), m_searchSessions.value(session));
}

// Adding an id again replaces its summary but keeps its place in m_order, so list order stays that
// of the first additions.
void CircleSocialWorld::addUser(qint64 userId, const QString &nick, const QString &region, const QString &bio,
                                bool withProfile)
{
    if (withProfile) m_profiles.addUser(userId, nick);
    Json user = CircleWorld::author(userId, nick);
    user["provinceCity"] = region.toStdString();
    user["bio"] = bio.toStdString();
    m_users.insert(userId, user);
    if (!m_order.contains(userId)) m_order.append(userId);
    const QString base = QStringLiteral("/app/circle/user/%1/").arg(userId);
    m_service.route("GET", base + QStringLiteral("following"), [this, userId](const Request &r) {
        QList<qint64> ids;
        // Only added users are listed: with follows[12] = {7}, user 7 shows up here once
        // addUser(7, ...) has run.
        for (const qint64 id : std::as_const(m_order))
            if (m_profiles.follows.value(userId).contains(id)) ids << id;
        return list(r, QStringLiteral("following:%1").arg(userId), ids);
    });
    m_service.route("GET", base + QStringLiteral("followers"), [this, userId](const Request &r) {
        return list(r, QStringLiteral("followers:%1").arg(userId), followersOf(userId));
    });
    m_service.route("GET", base + QStringLiteral("friends"), [this, userId](const Request &r) {
        if (!m_accounts.userOf(r)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
        QList<qint64> ids;
        for (const qint64 id : followersOf(userId))
            if (m_profiles.follows.value(userId).contains(id)) ids << id;
        return list(r, QStringLiteral("friends:%1").arg(userId), ids);
    });
}

void CircleSocialWorld::setPostLikers(qint64 postId, QList<qint64> userIds)
{
    // The ids are captured by value in the given order, and users never added are still listed,
    // with the fallback summary of userAs().
    m_service.route("GET", QStringLiteral("/app/circle/post/%1/likes").arg(postId), [this, postId, userIds](const Request &r) {
        return list(r, QStringLiteral("likes:%1").arg(postId), userIds);
    });
}

QList<qint64> CircleSocialWorld::followersOf(qint64 userId) const
{
    QList<qint64> ids;
    for (const qint64 id : m_order)
        if (m_profiles.follows.value(id).contains(userId)) ids << id;
    return ids;
}

CircleSocialWorld::Json CircleSocialWorld::userAs(qint64 userId, std::optional<qint64> viewer) const
{
    Json user = m_users.value(userId, CircleWorld::author(userId, QStringLiteral("用户%1").arg(userId)));
    const bool followed = viewer && m_profiles.follows.value(*viewer).contains(userId);
    const bool followsMe = viewer && m_profiles.follows.value(userId).contains(*viewer);
    // An empty optional never equals an id, so without a viewer this is false.
    user["self"] = viewer == userId;
    user["followedByMe"] = followed;
    user["followsMe"] = followsMe;
    user["friend"] = followed && followsMe;
    return user;
}

Reply CircleSocialWorld::list(const Request &request, const QString &name, QList<qint64> ids)
{
    // Counted before the failure switch, so failed requests are included.
    ++listRequests[name];
    if (listFailStatus) return Reply::envelope(*listFailStatus, QStringLiteral("服务繁忙"));
    const std::optional<qint64> viewer = m_accounts.userOf(request);
    const int page = std::max(1, request.queryValue(QStringLiteral("page")).value_or(QStringLiteral("1")).toInt());
    const int pageSize =
        std::max(1, pageSizeOverride.value_or(request.queryValue(QStringLiteral("pageSize")).value_or(QStringLiteral("20")).toInt()));
    const int total = int(ids.size());
    // Rounds up: 41 ids at 20 a page give (41 + 19) / 20 = 3 pages, the last with one item. An
    // empty list still reports one page, and a page past the end has no items.
    const int totalPage = std::max(1, (total + pageSize - 1) / pageSize);
    Json items = Json::array();
    for (int i = (page - 1) * pageSize; i < std::min(total, page * pageSize); ++i) items.push_back(userAs(ids[i], viewer));
    return Reply::envelope(200, QStringLiteral("ok"),
                           Json{{"currentPage", page}, {"pageSize", pageSize}, {"totalPage", totalPage}, {"totalCount", total},
                                {"list", items}});
}

} // namespace fake
