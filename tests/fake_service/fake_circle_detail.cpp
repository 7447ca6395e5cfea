/*
 * Serves single posts, their like and favourite toggles and poll votes on top of the post objects
 * owned by the CircleWorld. Toggles and votes write into those shared objects, so a later detail
 * request shows the new counts. Who liked what is kept here, per user, and is laid over a copy of
 * the post when it is read. Route handlers log the request and may hold it; answerNow then runs
 * the same work without logging again.
 */
#include "fake_service/fake_circle_detail.h"

namespace fake {

namespace {

// Indexes count the empty section before the leading slash: "/app/circle/post/12" has its id at 4,
// the manage path at 5. A section that is not a number gives nullopt.
std::optional<qint64> idOfPath(const QString &path, int index)
{
    bool ok = false;
    const qint64 id = path.section(QLatin1Char('/'), index, index).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

CircleDetailWorld::CircleDetailWorld(Service &service, AccountService &accounts, CircleWorld &circle)
    : m_service(service)
    , m_accounts(accounts)
    , m_circle(circle)
{
    m_service.route("POST", QStringLiteral("/app/circle/post/vote"), [this](const Request &r) {
        // Logged before the hold is decided, so held votes are listed too.
        voteBodies.append(r.json());
        return holdVotes ? Reply::hold() : vote(r);
    });
}

CircleDetailWorld::Json CircleDetailWorld::poll(qint64 id, const QStringList &texts, bool multiple)
{
    Json options = Json::array();
    // Option ids come from the poll id: poll 7 gets 71, 72 and so on. They stay distinct between
    // polls only up to ten options, as an eleventh in poll 7 would be 81, the first id of poll 8.
    for (int i = 0; i < texts.size(); ++i)
        options.push_back(Json{{"id", id * 10 + i + 1},
                               {"optionText", texts.at(i).toStdString()},
                               {"voteCount", 0},
                               {"sort", i},
                               {"selected", false}});
    return Json{{"id", id},
                {"title", "你最喜欢哪种开篇"},
                {"multipleChoice", multiple},
                {"totalVoteCount", 0},
                {"voted", false},
                {"myOptionIds", Json::array()},
                {"optionList", options},
                {"endAt", "2026-02-01 00:00:00"}};
}

CircleDetailWorld::Json CircleDetailWorld::redPacket(bool available, qint64 totalGold, qint64 totalCount, qint64 perUserGold,
                                                     qint64 claimedCount)
{
    // claimedGold is derived, so it agrees with the claim count: the defaults give 3 * 10 = 30 of
    // 100.
    return Json{{"id", 1},
                {"totalGold", totalGold},
                {"totalCount", totalCount},
                {"perUserGold", perUserGold},
                {"claimedGold", claimedCount * perUserGold},
                {"claimedCount", claimedCount},
                {"refundedGold", 0},
                {"status", available ? 1 : 2},
                {"available", available},
                {"expireAt", "2026-01-08 09:00:00"}};
}

// A second call for the same post does nothing. The handlers capture only the id and look the post
// up per request, so changes made to it after this call are seen.
void CircleDetailWorld::serve(qint64 postId)
{
    if (m_served.contains(postId)) return;
    m_served.insert(postId);
    const QString id = QString::number(postId);
    m_service.route("GET", QStringLiteral("/app/circle/post/") + id, [this, postId](const Request &r) {
        detailRequests << QStringLiteral("post:%1").arg(postId);
        return holdDetail ? Reply::hold() : detail(r, postId, false);
    });
    m_service.route("GET", QStringLiteral("/app/circle/manage/post/") + id, [this, postId](const Request &r) {
        detailRequests << QStringLiteral("manage:%1").arg(postId);
        return holdDetail ? Reply::hold() : detail(r, postId, true);
    });
    for (const bool like : {true, false}) {
        // postId and like are captured by value because the handler outlives both this call and
        // the loop variable.
        m_service.route("POST", QStringLiteral("/app/circle/post/%1/%2").arg(id, like ? QStringLiteral("like") : QStringLiteral("favorite")),
                        [this, postId, like](const Request &r) {
                            ++toggleCount;
                            return holdToggles ? Reply::hold() : toggle(r, postId, like);
                        });
    }
}

Reply CircleDetailWorld::answerNow(const Request &request)
{
    const QString path = request.path;
    if (path == QLatin1String("/app/circle/post/vote")) return vote(request);
    // Tested before the general case because the id sits one section further along in manage
    // paths.
    if (path.startsWith(QLatin1String("/app/circle/manage/post/")))
        return detail(request, idOfPath(path, 5).value_or(0), true);
    const qint64 id = idOfPath(path, 4).value_or(0);
    if (path.endsWith(QLatin1String("/like"))) return toggle(request, id, true);
    if (path.endsWith(QLatin1String("/favorite"))) return toggle(request, id, false);
    return detail(request, id, false);
}

Reply CircleDetailWorld::detail(const Request &request, qint64 postId, bool)
{
    if (detailFailStatus) return Reply::envelope(*detailFailStatus, QStringLiteral("帖子不存在"));
    const Json &stored = m_circle.postById(postId);
    if (!stored.is_object()) return Reply::envelope(404, QStringLiteral("帖子不存在"));
    // A copy, so that one user's liked and favorited flags are not written into the post that all
    // users share.
    Json post = stored;
    if (const auto user = m_accounts.userOf(request)) {
        // Flags are only ever raised here; an unset one shows what the stored post says. A request
        // without a signed-in user gets the post as stored.
        if (m_likes.value(*user).contains(postId)) post["liked"] = true;
        if (m_favorites.value(*user).contains(postId)) post["favorited"] = true;
    }
    if (detailUnreadable) post["imageList"] = Json::array({nullptr});
    return Reply::envelope(200, QStringLiteral("ok"), post);
}

Reply CircleDetailWorld::toggle(const Request &request, qint64 postId, bool like)
{
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (toggleFailStatus) return Reply::envelope(*toggleFailStatus, QStringLiteral("操作太频繁"));
    // operator[] adds an empty set for a user seen for the first time, and the reference lets the
    // change below reach the member.
    QSet<qint64> &set = (like ? m_likes : m_favorites)[*user];
    Json &post = m_circle.postById(postId);
    // The user's state as the post told it, when this world has not seen a toggle yet.
    const bool before = set.contains(postId) || (post.is_object() && post.value(like ? "liked" : "favorited", false) == true);
    const bool now = !before;
    if (now) set.insert(postId);
    else set.remove(postId);
    if (post.is_object()) {
        const char *key = like ? "likeCount" : "favoriteCount";
        // Clamped so that taking a like away from a post with no count stays at 0.
        post[key] = std::max<qint64>(0, post.value(key, qint64(0)) + (now ? 1 : -1));
        // From here on the user's set holds the state. If the stored flag stayed true, before
        // would be true on every toggle and the like could never be switched on again.
        post[like ? "liked" : "favorited"] = false;
    }
    if (fixedToggleData) return Reply::envelope(200, QStringLiteral("ok"), *fixedToggleData);
    switch (toggleData) {
    case ToggleData::boolean: return Reply::envelope(200, QStringLiteral("ok"), now);
    case ToggleData::text: return Reply::envelope(200, QStringLiteral("ok"), now ? "true" : "false");
    case ToggleData::number: return Reply::envelope(200, QStringLiteral("ok"), now ? 1 : 0);
    }
    return Reply::envelope(500, QStringLiteral("服务异常"));
}

Reply CircleDetailWorld::vote(const Request &request)
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (voteFailStatus) return Reply::envelope(*voteFailStatus, QStringLiteral("投票已截止"));
    // Returns before anything is counted, so this reply leaves the poll unchanged.
    if (voteDataNotMap) return Reply::envelope(200, QStringLiteral("投票结果异常"), "voted");
    const Json body = request.json();
    Json &post = m_circle.postById(body.value("postId", qint64(0)));
    if (!post.is_object() || !post.value("poll", Json()).is_object()) return Reply::envelope(400, QStringLiteral("投票不存在"));
    // A reference into the stored post: the votes written below appear in its next detail reply.
    Json &poll = post["poll"];
    const Json ids = body.value("optionIds", Json::array());
    // Ids that match no option are ignored.
    for (Json &option : poll["optionList"])
        for (const Json &id : ids)
            if (option.value("id", Json()) == id) option["voteCount"] = option.value("voteCount", qint64(0)) + 1;
    // Rises by one per vote request, not per option: choosing 71 and 73 adds one to each of them
    // but only one here.
    poll["totalVoteCount"] = poll.value("totalVoteCount", qint64(0)) + 1;
    poll["voted"] = true;
    poll["myOptionIds"] = ids;
    return Reply::envelope(200, QStringLiteral("ok"), poll);
}

} // namespace fake
