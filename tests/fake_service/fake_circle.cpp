#include "fake_service/fake_circle.h"

namespace fake {

namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

const QString kPrefix = QStringLiteral("/app/circle/");

// The id of ".../post/<id>/<tail>"; none when it is not a number.
std::optional<qint64> segmentId(const QString &path, int index)
{
    bool ok = false;
    const qint64 id = path.section(QLatin1Char('/'), index, index).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

int intOf(const nlohmann::ordered_json &value, int fallback)
{
    if (value.is_number_integer()) return value.get<int>();
    if (value.is_string()) {
        bool ok = false;
        const int v = QString::fromStdString(value.get<std::string>()).toInt(&ok);
        if (ok) return v;
    }
    return fallback;
}

} // namespace

CircleWorld::CircleWorld(Service &service, AccountService &accounts) : m_accounts(accounts)
{
    service.routePrefix("GET", kPrefix, [this](const Request &r) { return answer(r); });
    service.routePrefix("POST", kPrefix, [this](const Request &r) { return answer(r); });
}

// ---- builders -------------------------------------------------------------------

CircleWorld::Json CircleWorld::author(qint64 id, const QString &nick, bool decorated)
{
    Json a = Json::object();
    a["id"] = id;
    a["nick"] = s(nick);
    a["avatar"] = s(QStringLiteral("https://img.example.invalid/avatar/%1.png").arg(id));
    a["avatarAvailable"] = true;
    a["gender"] = "1";
    a["provinceCity"] = "浙江 杭州";
    a["bio"] = "写到天亮";
    a["communityRole"] = "";
    a["vip"] = {{"name", "月度会员"}, {"icon", "https://img.example.invalid/vip/1.png"},
                {"iconUrl", "https://img.example.invalid/vip/1@2x.png"}, {"level", decorated ? 3 : 0}};
    if (decorated) {
        Json frame = {{"id", 11},          {"itemCode", "frame_gold"}, {"itemName", "金色头像框"},
                      {"itemType", "avatar_frame"}, {"assetFormat", "png"}, {"renderMode", "static"},
                      {"iconUrl", "https://img.example.invalid/frame.png"}, {"previewUrl", nullptr},
                      {"resourceUrl", "https://img.example.invalid/frame@2x.png"}, {"configJson", "{}"},
                      {"description", "限定"}, {"owned", true}, {"equipped", true}, {"expired", false},
                      {"expireAt", nullptr}};
        Json badge = frame;
        badge["id"] = 12;
        badge["itemCode"] = "badge_pen";
        badge["itemName"] = "笔耕不辍";
        badge["itemType"] = "badge";
        a["decorationMap"] = {{"avatar_frame", frame}, {"badge", badge}};
    } else {
        a["decorationMap"] = Json::object();
    }
    a["self"] = false;
    a["followedByMe"] = false;
    a["followsMe"] = false;
    a["friend"] = false;
    return a;
}

CircleWorld::Json CircleWorld::image(qint64 id, qint64 postId, int width, int height)
{
    return Json{{"id", id},
                {"postId", postId},
                {"userId", 1},
                {"qiniuKey", s(QStringLiteral("https://img.example.invalid/post/%1.jpg").arg(id))},
                {"auditPreviewUrl", nullptr},
                {"sort", id},
                {"width", width},
                {"height", height},
                {"sizeBytes", 123456},
                {"imageAvailable", true}};
}

CircleWorld::Json CircleWorld::topic(qint64 id, const QString &name)
{
    return Json{{"id", id},           {"name", s(name)}, {"description", s(name + QStringLiteral("的讨论"))},
                {"postCount", 10 * id}, {"heatValue", 1000 * id}, {"rankHeatValue", 900 * id},
                {"rankTag", "热"},      {"createdAt", "2026-01-01 10:00:00"}};
}

CircleWorld::Json CircleWorld::post(qint64 id, const QString &title, qint64 authorId)
{
    Json p = Json::object();
    p["id"] = id;
    p["title"] = s(title.isEmpty() ? QStringLiteral("帖子%1").arg(id) : title);
    p["content"] = s(QStringLiteral("第%1篇帖子的正文。").arg(id));
    p["summary"] = s(QStringLiteral("第%1篇帖子的摘要").arg(id));
    p["coverImage"] = nullptr;
    p["coverImageAvailable"] = true;
    p["aiGenerated"] = false;
    p["supportEnabled"] = true;
    p["commentClosed"] = false;
    p["imageCount"] = 0;
    p["status"] = "2";
    p["reviewReason"] = nullptr;
    p["top"] = false;
    p["bottom"] = false;
    p["feedSelfOnly"] = false;
    p["essence"] = false;
    p["announcement"] = false;
    p["activity"] = false;
    p["viewCount"] = 100 + id;
    p["likeCount"] = id % 7;
    p["commentCount"] = id % 5;
    p["favoriteCount"] = 0;
    p["shareCount"] = 0;
    p["supportCount"] = 0;
    p["supportUserCount"] = 0;
    p["heatValue"] = 10 * id;
    p["liked"] = false;
    p["favorited"] = false;
    p["pendingEdit"] = false;
    p["pendingEditId"] = nullptr;
    p["editId"] = nullptr;
    p["editStatus"] = nullptr;
    p["editReviewReason"] = nullptr;
    p["editCreatedAt"] = nullptr;
    p["editReviewedAt"] = nullptr;
    p["publishedAt"] = "2026-01-05 08:00:00";
    p["createdAt"] = "2026-01-05 08:00:00";
    p["updatedAt"] = "2026-01-05 08:00:00";
    p["author"] = author(authorId, QStringLiteral("作者%1").arg(authorId));
    p["topic"] = nullptr;
    p["firstComment"] = nullptr;
    p["poll"] = nullptr;
    p["redPacket"] = nullptr;
    p["imageList"] = Json::array();
    p["supporterList"] = Json::array();
    return p;
}

CircleWorld::Json CircleWorld::comment(qint64 id, qint64 postId, const QString &content, const Json &replies)
{
    return Json{{"id", id},
                {"postId", postId},
                {"parentId", 0},
                {"rootId", 0},
                {"floorNo", id},
                {"content", s(content)},
                {"richContent", {{"version", 1}, {"parts", {{{"type", "text"}, {"text", s(content)}}}}}},
                {"images", Json::array()},
                {"author", author(2, QStringLiteral("评论者"))},
                {"replyToUser", nullptr},
                {"supportCount", 0},
                {"opposeCount", 0},
                {"myReaction", 0},
                {"redPacketClaimed", false},
                {"redPacketGold", nullptr},
                {"deleted", false},
                {"top", false},
                {"replies", replies},
                {"createdAt", "2026-01-05 08:30:00"}};
}

CircleWorld::Json CircleWorld::supporter(qint64 id, qint64 userId, qint64 gold)
{
    return Json{{"id", id},
                {"user", author(userId, QStringLiteral("读者%1").arg(userId))},
                {"gold", gold},
                {"createdAt", "2026-01-05 09:00:00"}};
}

// ---- the feed -------------------------------------------------------------------

void CircleWorld::addPost(Json post)
{
    m_posts.append(std::move(post));
}

void CircleWorld::insertPost(qsizetype index, Json post)
{
    m_posts.insert(index, std::move(post));
}

void CircleWorld::removePost(qint64 id)
{
    m_posts.removeIf([id](const Json &p) { return p.value("id", Json()) == Json(id); });
}

CircleWorld::Json &CircleWorld::postById(qint64 id)
{
    for (Json &p : m_posts)
        if (p.value("id", Json()) == Json(id)) return p;
    static Json none;
    none = nullptr;
    return none;
}

QList<qint64> CircleWorld::feedIds() const
{
    QList<qint64> ids;
    for (const Json &p : m_posts) ids.append(p.value("id", qint64(0)));
    return ids;
}

qsizetype CircleWorld::listRequestCount(const QString &route) const
{
    qsizetype n = 0;
    for (const ListRequest &r : listRequests) n += r.route == route ? 1 : 0;
    return n;
}

void CircleWorld::checkFeedBody(const Json &body)
{
    if (!body.is_object()) {
        bodyProblems << QStringLiteral("body is no object");
        return;
    }
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
    QStringList expected{QStringLiteral("pageSize"), QStringLiteral("sortType")};
    expected << (body.contains("topicId") ? QStringLiteral("topicId") : QStringLiteral("tab"));
    if (body.contains("keyword")) expected << QStringLiteral("keyword");
    expected << QStringLiteral("page");
    if (keys != expected)
        bodyProblems << QStringLiteral("keys %1, expected %2").arg(keys.join(u','), expected.join(u','));
}

QList<CircleWorld::Json> CircleWorld::feedItems(const Json &body) const
{
    const Json topicId = body.value("topicId", Json());
    const QString tab = QString::fromStdString(body.value("tab", std::string("all")));
    const QString keyword = QString::fromStdString(body.value("keyword", std::string()));
    QList<Json> items;
    for (const Json &p : m_posts) {
        if (!topicId.is_null()) {
            const Json t = p.value("topic", Json());
            if (!t.is_object() || t.value("id", Json()) != topicId) continue;
        } else if (tab == QLatin1String("essence") || tab == QLatin1String("announcement")
                   || tab == QLatin1String("activity")) {
            if (p.value(s(tab), false) != true) continue;
        }
        if (!keyword.isEmpty()) {
            const QString title = QString::fromStdString(p.value("title", std::string()));
            const QString content = QString::fromStdString(p.value("content", std::string()));
            if (!title.contains(keyword) && !content.contains(keyword)) continue;
        }
        items.append(p);
    }
    return items;
}

// ---- routes ---------------------------------------------------------------------

namespace {

bool isListPath(const QString &path)
{
    if (path == QLatin1String("/app/circle/post/list")) return true;
    return path.startsWith(QLatin1String("/app/circle/post/"))
           && (path.endsWith(QLatin1String("/comments")) || path.endsWith(QLatin1String("/supporters")));
}

} // namespace

Reply CircleWorld::answer(const Request &request)
{
    ++m_counts[request.path];
    if (isListPath(request.path)) {
        journal(request);
        if (holdPages) return Reply::hold();
        return listReply(request);
    }
    const QString path = request.path;
    if (holdLikes && path.endsWith(QLatin1String("/like"))) return Reply::hold();
    if (holdTopicDetail && path.startsWith(QLatin1String("/app/circle/topic/")) && !path.endsWith(QLatin1String("/rank")))
        return Reply::hold();
    if (holdPromotions && path == QLatin1String("/app/circle/promotion/list")) return Reply::hold();
    if (holdCheckInStatus && path == QLatin1String("/app/circle/check-in/status")) return Reply::hold();
    if (holdPinned && (path.endsWith(QLatin1String("/tops")) || path.endsWith(QLatin1String("/announcements"))))
        return Reply::hold();
    return answerOther(request);
}

void CircleWorld::journal(const Request &request)
{
    const ListSpec spec = listSpec(request);
    ListRequest entry{spec.route, spec.page, {}, spec.body, m_accounts.userOf(request)};
    entry.sessionId = QString::fromUtf8(request.header("X-Circle-List-Session").value_or(QByteArray()));
    if (spec.route == QLatin1String("posts")) checkFeedBody(spec.body);
    listRequests.append(entry);
}

CircleWorld::ListSpec CircleWorld::listSpec(const Request &request) const
{
    ListSpec spec;
    const QString path = request.path;
    if (path == QLatin1String("/app/circle/post/list")) {
        spec.route = QStringLiteral("posts");
        spec.body = request.json();
        spec.page = intOf(spec.body.value("page", Json()), 1);
        spec.pageSize = intOf(spec.body.value("pageSize", Json()), 12);
        return spec;
    }
    const bool comments = path.endsWith(QLatin1String("/comments"));
    spec.postId = segmentId(path, 4).value_or(0);
    spec.route = (comments ? QStringLiteral("comments:") : QStringLiteral("supporters:")) + QString::number(spec.postId);
    spec.page = request.queryValue(QStringLiteral("page")).value_or(QStringLiteral("1")).toInt();
    spec.pageSize = request.queryValue(QStringLiteral("pageSize"))
                        .value_or(comments ? QStringLiteral("10") : QStringLiteral("20"))
                        .toInt();
    return spec;
}

Reply CircleWorld::listReply(const Request &request)
{
    const ListSpec spec = listSpec(request);
    if (answer410Next > 0 || answer410AtPage.removeOne(spec.page)) {
        if (answer410Next > 0) --answer410Next;
        return Reply::json(410, Json{{"status", 410}, {"message", "列表已过期"}, {"data", nullptr}});
    }
    const QString sessionId = QString::fromUtf8(request.header("X-Circle-List-Session").value_or(QByteArray()));
    QList<Json> items;
    if (spec.page <= 1) {
        // Page 1 opens the session, or renews it, and freezes the list's order.
        if (spec.route == QLatin1String("posts")) items = feedItems(spec.body);
        else if (spec.route.startsWith(QLatin1String("comments:"))) items = m_comments.value(spec.postId);
        else items = m_supporters.value(spec.postId);
        if (!sessionId.isEmpty()) m_sessions.insert(sessionId, Session{spec.route, items});
    } else {
        const auto it = m_sessions.constFind(sessionId);
        if (sessionId.isEmpty() || it == m_sessions.constEnd() || it->route != spec.route)
            return Reply::json(410, Json{{"status", 410}, {"message", "列表已过期"}, {"data", nullptr}});
        items = it->items;
        if (spec.route == QLatin1String("posts")) {
            // The order stays; the posts are as they are now (a deleted one is left out).
            QList<Json> current;
            for (const Json &item : items) {
                const Json &now = postById(item.value("id", qint64(0)));
                if (now.is_object()) current.append(now);
            }
            items = current;
        }
    }
    const int pageSize = std::max(1, spec.pageSize);
    const int total = int(items.size());
    const int totalPage = std::max(1, (total + pageSize - 1) / pageSize);
    Json list = Json::array();
    // Read-only access: indexing the shared list would copy every item of the session.
    for (int i = (spec.page - 1) * pageSize; i < std::min(total, spec.page * pageSize); ++i)
        if (i >= 0) list.push_back(items.at(i));

    PageFault applied = fault;
    if (!nextFaults.isEmpty()) applied = nextFaults.takeFirst();
    Json data{{"currentPage", spec.page},
              {"pageSize", pageSize},
              {"totalPage", claimedTotalPage.value_or(totalPage)},
              {"totalCount", total},
              {"list", list}};
    switch (applied) {
    case PageFault::none: break;
    case PageFault::wrongCurrentPage: data["currentPage"] = spec.page + 1; break;
    case PageFault::totalPageNegative: data["totalPage"] = -1; break;
    case PageFault::dataNotObject: return Reply::envelope(200, QStringLiteral("ok"), "not a page");
    case PageFault::missingKeys: data = Json{{"list", list}}; break;
    case PageFault::nullElement: data["list"].push_back(nullptr); break;
    case PageFault::unreadableElement: {
        Json bad = post(990000 + spec.page, QStringLiteral("坏帖子"));
        bad["imageList"] = Json::array({nullptr});
        data["list"].push_back(bad);
        break;
    }
    case PageFault::repeatedItem:
        if (!list.empty()) data["list"].push_back(list.front());
        break;
    case PageFault::listNotArray: data["list"] = Json::object(); break;
    }
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

CircleWorld::Json CircleWorld::promotionItem(qint64 orderId, qint64 endsAt, const Json &post)
{
    return Json{{"orderId", orderId}, {"endsAt", endsAt}, {"post", post}};
}

Reply CircleWorld::answerOther(const Request &request)
{
    const QString path = request.path;
    const auto listOf = [](const QList<Json> &items) {
        Json list = Json::array();
        for (const Json &item : items) list.push_back(item);
        return list;
    };
    if (request.method == "GET") {
        if (path == QLatin1String("/app/circle/post/tops")) return Reply::envelope(200, QStringLiteral("ok"), listOf(tops));
        if (path == QLatin1String("/app/circle/post/announcements"))
            return Reply::envelope(200, QStringLiteral("ok"), listOf(announcements));
        if (path == QLatin1String("/app/circle/topic/rank")) return Reply::envelope(200, QStringLiteral("ok"), listOf(topics));
        if (path.startsWith(QLatin1String("/app/circle/topic/"))) {
            const auto id = segmentId(path, 4);
            for (const Json &topic : topics) {
                if (!id || topic.value("id", qint64(0)) != *id) continue;
                Json detail = topic;
                for (auto it = topicDetailExtra.begin(); it != topicDetailExtra.end(); ++it) detail[it.key()] = it.value();
                return Reply::envelope(200, QStringLiteral("ok"), detail);
            }
            return Reply::envelope(404, QStringLiteral("话题不存在"));
        }
        if (path == QLatin1String("/app/circle/check-in/status")) {
            if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
            return Reply::envelope(200, QStringLiteral("ok"), checkInStatus);
        }
        if (path == QLatin1String("/app/circle/promotion/list")) {
            if (promotionFailStatus) return Reply::envelope(*promotionFailStatus, QStringLiteral("推广服务繁忙"));
            Json data = Json::object();
            if (promotionServerNow) data["serverNow"] = *promotionServerNow;
            data["currentGold"] = promotionGold ? Json(*promotionGold) : Json(nullptr);
            Json list = listOf(promotions);
            if (promotionListUnreadable) list.push_back(nullptr);
            data["list"] = list;
            return Reply::envelope(200, QStringLiteral("ok"), data);
        }
    }
    if (request.method == "POST" && path.startsWith(QLatin1String("/app/circle/post/")) && path.endsWith(QLatin1String("/like"))) {
        const auto user = m_accounts.userOf(request);
        if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
        if (likeFailStatus) return Reply::envelope(*likeFailStatus, QStringLiteral("操作太频繁"));
        const qint64 id = segmentId(path, 4).value_or(0);
        QSet<qint64> &liked = m_likes[*user];
        const bool now = !liked.contains(id);
        if (now) liked.insert(id);
        else liked.remove(id);
        Json &post = postById(id);
        if (post.is_object()) post["likeCount"] = std::max<qint64>(0, post.value("likeCount", qint64(0)) + (now ? 1 : -1));
        switch (likeData) {
        case LikeData::boolean: return Reply::envelope(200, QStringLiteral("ok"), now);
        case LikeData::text: return Reply::envelope(200, QStringLiteral("ok"), now ? "true" : "false");
        case LikeData::number: return Reply::envelope(200, QStringLiteral("ok"), now ? 1 : 0);
        }
    }
    return Reply::envelope(404, QStringLiteral("接口不存在"));
}

} // namespace fake
