/*
 * Serves topic search, topic ranking and friend pages from the two lists a test fills in. The
 * route handlers log the request first, then either hold the reply or build it with search(),
 * rank() or friendPage(). Those builders are const and leave the logs alone, so answerNow() can
 * later produce the reply to a held request without counting it twice.
 */
#include "fake_service/fake_circle_topics.h"

namespace fake {

namespace {

const QString kSearch = QStringLiteral("/app/circle/topic/search");
const QString kRank = QStringLiteral("/app/circle/topic/rank");
const QString kFriends = QStringLiteral("/app/circle/friends");

// Removes white space anywhere in the text, not just at the ends, and lowers the case: "Sci Fi"
// becomes "scifi". Keyword and name both pass through it before they are compared.
QString squeezed(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace()) out.append(c);
    return out.toLower();
}

} // namespace

CircleTopicWorld::CircleTopicWorld(Service &service, AccountService &accounts) : m_accounts(accounts)
{
    service.route("GET", kSearch, [this](const Request &r) {
        searchedKeywords.append(r.queryValue(QStringLiteral("keyword")).value_or(QString()));
        return holdSearch ? Reply::hold() : search(r);
    });
    service.route("GET", kRank, [this](const Request &) {
        ++rankRequests;
        return holdRank ? Reply::hold() : rank();
    });
    service.route("GET", kFriends, [this](const Request &r) {
        // Logs the number as sent: page 0 is stored as 0, although friendPage() serves it as page
        // 1.
        friendPages.append(r.queryValue(QStringLiteral("page")).value_or(QStringLiteral("1")).toInt());
        return holdFriends ? Reply::hold() : friendPage(r);
    });
}

CircleTopicWorld::Json CircleTopicWorld::topic(qint64 id, const QString &name, qint64 heat, qint64 posts,
                                               const QString &rankTag, const QString &description)
{
    Json t = Json::object();
    t["id"] = id;
    t["name"] = name.toStdString();
    t["description"] = description.toStdString();
    t["postCount"] = posts;
    t["heatValue"] = heat;
    // The one heat argument fills both heat fields; a test that needs them to differ changes the
    // returned object.
    t["rankHeatValue"] = heat;
    t["rankTag"] = rankTag.toStdString();
    t["createdAt"] = "2026-12-01 10:00:00";
    return t;
}

// Ignores the hold flags and reads the lists and failure switches at the time of the call, so
// changes made while a reply was held show up in it. Any path other than the two topic paths is
// answered as a friend page.
Reply CircleTopicWorld::answerNow(const Request &request) const
{
    if (request.path == kSearch) return search(request);
    if (request.path == kRank) return rank();
    return friendPage(request);
}

Reply CircleTopicWorld::search(const Request &request) const
{
    if (searchFailStatus) return Reply::envelope(*searchFailStatus, QStringLiteral("话题服务繁忙"));
    if (dataNotList) return Reply::envelope(200, QStringLiteral("ok"), Json{{"list", Json::array()}});
    const QString keyword = squeezed(request.queryValue(QStringLiteral("keyword")).value_or(QString()));
    const int pageSize = request.queryValue(QStringLiteral("pageSize")).value_or(QStringLiteral("20")).toInt();
    Json list = Json::array();
    for (const Json &t : topics) {
        // A pageSize of 0, below 0 or not a number still lets one topic through.
        if (int(list.size()) >= std::max(1, pageSize)) break;
        const QString name = QString::fromStdString(t.value("name", std::string()));
        if (keyword.isEmpty() || squeezed(name).contains(keyword)) list.push_back(t);
    }
    return Reply::envelope(200, QStringLiteral("ok"), list);
}

Reply CircleTopicWorld::rank() const
{
    if (rankFailStatus) return Reply::envelope(*rankFailStatus, QStringLiteral("话题服务繁忙"));
    if (dataNotList) return Reply::envelope(200, QStringLiteral("ok"), Json{{"list", Json::array()}});
    Json list = Json::array();
    // Keeps the test's order and does not sort by heat; every topic is sent.
    for (const Json &t : topics) list.push_back(t);
    return Reply::envelope(200, QStringLiteral("ok"), list);
}

Reply CircleTopicWorld::friendPage(const Request &request) const
{
    // Sign-in comes first, so an anonymous request gets 401 even while friendsFailStatus is set.
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (friendsFailStatus) return Reply::envelope(*friendsFailStatus, QStringLiteral("好友列表加载失败"));
    const int page = std::max(1, request.queryValue(QStringLiteral("page")).value_or(QStringLiteral("1")).toInt());
    const int pageSize = std::max(1, request.queryValue(QStringLiteral("pageSize")).value_or(QStringLiteral("20")).toInt());
    const int total = int(friends.size());
    const int totalPage = std::max(1, (total + pageSize - 1) / pageSize);
    Json list = Json::array();
    const int from = (page - 1) * pageSize;
    // With pageSize 2, page 2 starts at index 2 and first repeats friends[1], so it can hold three
    // items. The bound keeps pages far past the end from indexing outside the list; the totals do
    // not count the repeat.
    if (repeatAcrossPages && page > 1 && from - 1 < total) list.push_back(friends[from - 1]);
    for (int i = from; i < std::min(total, page * pageSize); ++i) list.push_back(friends[i]);
    return Reply::envelope(200, QStringLiteral("ok"),
                           Json{{"currentPage", page}, {"pageSize", pageSize}, {"totalPage", totalPage}, {"totalCount", total},
                                {"list", list}});
}

} // namespace fake
