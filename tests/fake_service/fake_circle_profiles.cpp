/*
 * Serves user profiles, their lists, the follow and block toggles and the pin, all worked out from
 * the CircleWorld and this class's public tables at the time of the answer. Route handlers journal
 * or count a request and then hold it or pass it on; `answerNow` enters behind that step, so
 * releasing a reply records nothing twice. The viewer comes from the request's sign-in and decides
 * what is visible, and a guest is an empty optional. The pin journals its body inside `pin`
 * itself, once the viewer is known.
 */
#include "fake_service/fake_circle_profiles.h"

#include <algorithm>

namespace fake {

namespace {

// Accepts a number or its text, so 3 and "3" both give 3. Null, a fraction or other text gives the
// fallback, which is how a missing `page` becomes 1.
int profileWorldInt(const nlohmann::ordered_json &value, int fallback)
{
    if (value.is_number_integer()) return value.get<int>();
    if (value.is_string()) {
        bool ok = false;
        const int v = QString::fromStdString(value.get<std::string>()).toInt(&ok);
        if (ok) return v;
    }
    return fallback;
}

// 0 stands for a post without a usable author.
qint64 profileWorldAuthorOf(const nlohmann::ordered_json &post)
{
    const auto author = post.value("author", nlohmann::ordered_json());
    return author.is_object() ? author.value("id", qint64(0)) : 0;
}

// A post without a status counts as published.
QString profileWorldStatus(const nlohmann::ordered_json &post)
{
    return QString::fromStdString(post.value("status", std::string("2")));
}

const QString kProfilePinPath = QStringLiteral("/app/circle/post/profile-pin");

} // namespace

CircleProfileWorld::CircleProfileWorld(Service &service, AccountService &accounts, CircleWorld &world)
    : m_service(service), m_accounts(accounts), m_world(world)
{
    // One route serves all users, because the owner is the signed-in viewer and not part of the
    // path.
    m_service.route("POST", kProfilePinPath, [this](const Request &r) { return holdPin ? Reply::hold() : pin(r); });
}

// Registers the routes for this id and keeps the nick for `profileOf`. The handlers read the hold
// flags when a request arrives, so a test can switch them at any time.
void CircleProfileWorld::addUser(qint64 userId, const QString &nick)
{
    m_nicks.insert(userId, nick);
    const QString base = QStringLiteral("/app/circle/user/%1/").arg(userId);
    m_service.route("GET", base + QStringLiteral("profile"), [this, userId](const Request &r) {
        // Counted before the hold, so a test can wait for a held request to arrive.
        ++m_profileRequests[userId];
        return holdProfile ? Reply::hold() : answer(r, userId, QStringLiteral("profile"));
    });
    for (const QString &tab : {QStringLiteral("posts"), QStringLiteral("favorites"), QStringLiteral("liked")}) {
        m_service.route("POST", base + tab, [this, userId, tab](const Request &r) {
            const Json body = r.json();
            // Records what was asked, not what is served: a missing page size is journaled as 0,
            // while `page` falls back to 12.
            listRequests.append({userId, tab, profileWorldInt(body.value("page", Json()), 1), body,
                                 profileWorldInt(body.value("pageSize", Json()), 0)});
            return holdLists ? Reply::hold() : answer(r, userId, tab);
        });
    }
    m_service.route("GET", base + QStringLiteral("comments"), [this, userId](const Request &r) {
        // Comments are a GET, so paging comes from the query and the journaled body is null.
        listRequests.append({userId, QStringLiteral("comments"),
                             r.queryValue(QStringLiteral("page")).value_or(QStringLiteral("1")).toInt(), nullptr,
                             r.queryValue(QStringLiteral("pageSize")).value_or(QStringLiteral("0")).toInt()});
        return holdLists ? Reply::hold() : answer(r, userId, QStringLiteral("comments"));
    });
    m_service.route("POST", base + QStringLiteral("follow"), [this, userId](const Request &r) {
        return holdFollow ? Reply::hold() : answer(r, userId, QStringLiteral("follow"));
    });
    m_service.route("POST", base + QStringLiteral("block"), [this, userId](const Request &r) {
        return holdBlock ? Reply::hold() : answer(r, userId, QStringLiteral("block"));
    });
}

// Counts the tab's requests over all users; the user is not compared.
int CircleProfileWorld::listRequestCount(const QString &tab) const
{
    return int(std::count_if(listRequests.cbegin(), listRequests.cend(),
                             [&](const ListRequest &r) { return r.tab == tab; }));
}

CircleProfileWorld::Json CircleProfileWorld::comment(qint64 id, qint64 postId, qint64 authorId, const QString &content)
{
    Json c = CircleWorld::comment(id, postId, content);
    c["author"] = CircleWorld::author(authorId, QStringLiteral("作者%1").arg(authorId));
    return c;
}

Reply CircleProfileWorld::answerNow(const Request &request)
{
    // Has to come first: the pin path has four parts and would fail the test for five below.
    if (request.path == kProfilePinPath) return pin(request);
    const QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // app circle user <id> <what>
    if (parts.size() != 5) return Reply::envelope(404, QStringLiteral("接口不存在"));
    // "/app/circle/user/9/posts" splits into five parts, with the id at index 3 and the wanted
    // list or action at index 4.
    return answer(request, parts[3].toLongLong(), parts[4]);
}

// Keeps the order of the feed. An empty `viewer` is unequal to every id, so a guest is treated
// like any other visitor.
QList<CircleProfileWorld::Json> CircleProfileWorld::postsOf(qint64 userId, std::optional<qint64> viewer) const
{
    QList<Json> posts;
    for (const qint64 id : m_world.feedIds()) {
        const Json &post = const_cast<CircleWorld &>(m_world).postById(id);
        if (!post.is_object() || profileWorldAuthorOf(post) != userId) continue;
        const QString status = profileWorldStatus(post);
        // Hidden even from the owner, so this test stands before the one on the viewer. A status
        // "3" post passes here and is dropped below for others.
        if (status == QLatin1String("5")) continue;
        if (viewer != userId && status != QLatin1String("2")) continue;
        posts.append(post);
    }
    return posts;
}

QList<CircleProfileWorld::Json> CircleProfileWorld::itemsOf(qint64 userId, const QString &tab,
                                                             std::optional<qint64> viewer) const
{
    if (tab == QLatin1String("posts")) return postsOf(userId, viewer);
    if (tab == QLatin1String("comments")) return comments.value(userId);
    QList<Json> items;
    // Posts and comments are answered above for everyone; from here on the lists belong to the
    // owner, and others get an empty one.
    if (viewer != userId) return items;
    auto &world = const_cast<CircleWorld &>(m_world);
    if (tab == QLatin1String("favorites")) {
        for (const qint64 id : favorites.value(userId)) {
            // A copy, so the flag set below goes into the reply and not into the world's post.
            // Favourites whose post is unknown are skipped.
            Json post = world.postById(id);
            if (!post.is_object()) continue;
            post["favorited"] = true;
            items.append(post);
        }
        return items;
    }
    const QSet<qint64> liked = m_world.likedPostIds(userId);
    // Walks the feed and not the set, because a QSet has no order; the liked posts come out in
    // feed order.
    for (const qint64 id : m_world.feedIds()) {
        if (!liked.contains(id)) continue;
        Json post = world.postById(id);
        post["liked"] = true;
        items.append(post);
    }
    return items;
}

// Counts everything afresh on each call, so a profile reflects follows, likes and pins changed
// just before. Several counters are fixed values that no state drives.
CircleProfileWorld::Json CircleProfileWorld::profileOf(qint64 userId, std::optional<qint64> viewer) const
{
    Json user = CircleWorld::author(userId, m_nicks.value(userId));
    const Json fields = userFields.value(userId, Json::object());
    for (const auto &[key, value] : fields.items()) user[key] = value;
    // Set after the extra fields, so a "self" in `userFields` cannot override it.
    user["self"] = viewer == userId;
    Json profile = Json::object();
    profile["user"] = user;
    // Stays null when nothing is pinned or the pinned post is unknown to the world.
    Json pinned = nullptr;
    if (pinnedPostId.contains(userId)) {
        const Json &post = const_cast<CircleWorld &>(m_world).postById(pinnedPostId.value(userId));
        if (post.is_object()) pinned = post;
    }
    profile["profilePinnedPost"] = pinned;
    qint64 followers = 0;
    // Only followed ids are stored, so followers are found by searching every set: if 7 and 9 both
    // follow 5, user 5 has 2.
    for (auto it = follows.cbegin(); it != follows.cend(); ++it) followers += it->contains(userId) ? 1 : 0;
    profile["followingCount"] = follows.value(userId).size();
    profile["followerCount"] = followers;
    profile["friendCount"] = 0;
    profile["badgeCount"] = 0;
    // Asks as the owner whoever is looking, so visitors see a count that includes posts still
    // under review, though their list leaves those out.
    profile["postCount"] = postsOf(userId, userId).size();
    profile["commentCount"] = comments.value(userId).size();
    profile["favoriteCount"] = favorites.value(userId).size();
    profile["likedPostCount"] = m_world.likedPostIds(userId).size();
    qint64 receivedLikes = 0;
    for (const Json &post : postsOf(userId, userId)) receivedLikes += post.value("likeCount", qint64(0));
    profile["receivedLikeCount"] = receivedLikes;
    profile["receivedFavoriteCount"] = 0;
    profile["receivedCommentSupportCount"] = 0;
    profile["receivedInteractionCount"] = receivedLikes;
    profile["joinedDays"] = 30;
    profile["self"] = viewer == userId;
    // Testing `viewer` first gives a guest false and keeps the empty optional from being read.
    profile["followed"] = viewer && follows.value(*viewer).contains(userId);
    profile["blocked"] = viewer && blocks.value(*viewer).contains(userId);
    return profile;
}

Reply CircleProfileWorld::answer(const Request &request, qint64 userId, const QString &what)
{
    const std::optional<qint64> viewer = m_accounts.userOf(request);
    if (what == QLatin1String("profile")) {
        if (profileDataNotObject) {
            // Cleared on use, so only one profile reply is spoiled.
            profileDataNotObject = false;
            return Reply::envelope(200, QStringLiteral("ok"), "not a profile");
        }
        Json profile = profileOf(userId, viewer);
        // Changes the outer "self" of this reply only; `user.self` and the pin's profile keep the
        // computed value.
        if (answerSelf) profile["self"] = *answerSelf;
        return Reply::envelope(200, QStringLiteral("ok"), profile);
    }
    if (what == QLatin1String("follow") || what == QLatin1String("block")) {
        if (!viewer) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
        if (actionFailStatus) return Reply::envelope(*actionFailStatus, QStringLiteral("操作太频繁"));
        // Indexing creates an empty set for a viewer's first action and gives a reference, so the
        // toggle below changes the table itself. The first call adds and answers true, the second
        // removes and answers false.
        QSet<qint64> &set = (what == QLatin1String("follow") ? follows : blocks)[*viewer];
        const bool now = !set.contains(userId);
        if (now) set.insert(userId);
        else set.remove(userId);
        return Reply::envelope(200, QStringLiteral("ok"), now);
    }
    return page(request, userId, what);
}

Reply CircleProfileWorld::page(const Request &request, qint64 userId, const QString &tab)
{
    const std::optional<qint64> viewer = m_accounts.userOf(request);
    int page = 1;
    int pageSize = 12;
    if (tab == QLatin1String("comments")) {
        page = request.queryValue(QStringLiteral("page")).value_or(QStringLiteral("1")).toInt();
        pageSize = request.queryValue(QStringLiteral("pageSize")).value_or(QStringLiteral("12")).toInt();
    } else {
        const Json body = request.json();
        page = profileWorldInt(body.value("page", Json()), 1);
        pageSize = profileWorldInt(body.value("pageSize", Json()), 12);
    }
    // The override beats the request, and the minimum of 1 prevents a division by zero below.
    pageSize = std::max(1, pageSizeOverride.value_or(pageSize));
    const QList<Json> items = itemsOf(userId, tab, viewer);
    const int total = int(items.size());
    // Rounds up: 25 items at 12 per page give (25 + 11) / 12 = 3 pages. An empty list still
    // reports one page.
    const int totalPage = std::max(1, (total + pageSize - 1) / pageSize);
    Json list = Json::array();
    // Page 3 of those 25 items runs from 24 up to 25 and holds one. A page past the end, or page
    // 0, gives an empty list.
    for (int i = std::max(0, (page - 1) * pageSize); i < std::min(total, page * pageSize); ++i) list.push_back(items[i]);
    return Reply::envelope(200, QStringLiteral("ok"),
                           Json{{"currentPage", page},
                                {"pageSize", pageSize},
                                {"totalPage", totalPage},
                                {"totalCount", total},
                                {"list", list}});
}

Reply CircleProfileWorld::pin(const Request &request)
{
    const std::optional<qint64> viewer = m_accounts.userOf(request);
    if (!viewer) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const Json body = request.json();
    pinBodies.append(body);
    // The body is journaled by now, but the pin is untouched.
    if (actionFailStatus) return Reply::envelope(*actionFailStatus, QStringLiteral("操作太频繁"));
    const qint64 postId = body.value("postId", qint64(0));
    const bool active = body.value("active", false);
    const Json &post = m_world.postById(postId);
    // An unknown post gets the same 403 as somebody else's.
    if (!post.is_object() || profileWorldAuthorOf(post) != *viewer)
        return Reply::envelope(403, QStringLiteral("只能置顶自己的帖子"));
    if (active) {
        // Only pinning needs a published post; a pin can be removed whatever the post's status has
        // become.
        if (profileWorldStatus(post) != QLatin1String("2")) return Reply::envelope(400, QStringLiteral("帖子未发布"));
        // One pin per user: a new one replaces the old.
        pinnedPostId.insert(*viewer, postId);
    } else if (pinnedPostId.value(*viewer) == postId) {
        // Reached only if this post is the pinned one, so unpinning another post leaves the pin
        // standing.
        pinnedPostId.remove(*viewer);
    }
    // Built after the change, so the reply shows the new pin. With `pinAnswersUser` naming someone
    // else the viewer stays the same, and "self" comes out false.
    Json profile = profileOf(pinAnswersUser.value_or(*viewer), viewer);
    if (pinAnswersWithoutSelf) profile.erase("self");
    return Reply::envelope(200, QStringLiteral("ok"), profile);
}

} // namespace fake
