/*
 * Hands out drafts and turns submitted or edited bodies into posts, with scripts deciding the
 * review result. Drafts and new posts take their ids from one counter, `nextId`, so a draft's id
 * sent back as `postId` becomes the id of the post. `submit` and `edit` share `postFrom`, but only
 * `submit` writes to the CircleWorld and takes points. The journals fill as requests arrive, and
 * `openDrafts` derives from them which drafts are still unused.
 */
#include "fake_service/fake_circle_posts.h"

namespace fake {

namespace {

std::string postText(const QString &text)
{
    return text.toStdString();
}

// A missing key, a text or a fraction gives the fallback, so callers choose what absence means: 0
// for points and sizes, 1 for the number of shares in a red packet.
qint64 postInt(const nlohmann::ordered_json &map, const char *key, qint64 fallback = 0)
{
    if (!map.is_object() || !map.contains(key) || !map.at(key).is_number_integer()) return fallback;
    return map.at(key).get<qint64>();
}

} // namespace

CirclePostWorld::CirclePostWorld(Service &service, AccountService &accounts, CircleWorld &circle)
    : m_service(service), m_accounts(accounts), m_circle(circle)
{
    service.route("POST", QStringLiteral("/app/circle/post/draft"), [this](const Request &r) { return draft(r); });
    service.route("POST", QStringLiteral("/app/circle/post/submit"), [this](const Request &r) { return submit(r); });
    // A prefix route, because the draft id is the last part of the path; `abandon` reads it from
    // there.
    service.routePrefix("DELETE", QStringLiteral("/app/circle/post/draft/"), [this](const Request &r) { return abandon(r); });
}

// The post id is bound into the handler, so `edit` gets it without parsing the path. Each post to
// be edited needs its own call.
void CirclePostWorld::allowEdit(qint64 postId)
{
    m_service.route("POST", QStringLiteral("/app/circle/post/%1/edit").arg(postId),
                    [this, postId](const Request &r) { return edit(postId, r); });
}

QList<qint64> CirclePostWorld::openDrafts() const
{
    QList<qint64> open;
    for (qint64 id : drafts)
        if (!abandonedDrafts.contains(id) && !submittedDrafts.contains(id)) open << id;
    return open;
}

// `draftRequests` counts refused calls too, while `drafts` holds only those that got an id.
Reply CirclePostWorld::draft(const Request &request)
{
    ++draftRequests;
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (draftFailStatus) return Reply::envelope(*draftFailStatus, QStringLiteral("草稿服务繁忙"));
    const qint64 id = nextId++;
    drafts << id;
    // The draft is already recorded here, so a reply with unusable data still leaves an open draft
    // behind.
    if (draftDataNotMap) return Reply::envelope(200, QStringLiteral("ok"), "draft");
    Json data = Json::object();
    data["id"] = id;
    data["status"] = "0";
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

Reply CirclePostWorld::abandon(const Request &request)
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (abandonFailStatus) return Reply::envelope(*abandonFailStatus, QStringLiteral("草稿服务繁忙"));
    bool ok = false;
    // ".../draft/9001" gives 9001; a last part that is empty or no number leaves `ok` false and
    // ends in 404.
    const qint64 id = request.path.section(QLatin1Char('/'), -1).toLongLong(&ok);
    if (!ok || !drafts.contains(id)) return Reply::envelope(404, QStringLiteral("草稿不存在"));
    // The id stays in `drafts`, which is a record of creation. Abandoning the same draft again
    // answers 200 and changes nothing.
    abandonedDrafts.insert(id);
    return Reply::envelope(200, QStringLiteral("ok"), true);
}

// Starts from the world's default post and writes the body's values over it, using defaults for
// what the body leaves out. It changes no state, so the caller decides whether the post is stored.
CirclePostWorld::Json CirclePostWorld::postFrom(qint64 id, qint64 userId, const Json &body, const QString &status) const
{
    Json post = CircleWorld::post(id, QString::fromStdString(body.value("title", std::string())), userId);
    post["content"] = body.value("content", std::string());
    post["summary"] = body.value("content", std::string());
    post["aiGenerated"] = body.value("aiGenerated", false);
    post["supportEnabled"] = body.value("supportEnabled", false);
    post["status"] = postText(status);
    // The reason appears only on a rejected post ("3") and only if the test set one; otherwise the
    // key is present with null.
    post["reviewReason"] = status == QLatin1String("3") && !reviewReason.isEmpty() ? Json(postText(reviewReason)) : Json(nullptr);
    post["announcement"] = body.value("announcement", false);
    post["activity"] = body.value("activity", false);
    const std::string topic = body.value("topicName", std::string());
    post["topic"] = topic.empty() ? Json(nullptr) : Json{{"id", 77}, {"name", topic}};
    Json images = Json::array();
    qint64 sort = 0;
    for (const Json &image : body.value("images", Json::array())) {
        // Image ids derive from the post id: post 9001 gets 900100, 900101 and so on, which stay
        // apart from post 9002's for up to 100 images.
        Json stored = CircleWorld::image(id * 100 + sort, id, int(postInt(image, "width")), int(postInt(image, "height")));
        stored["qiniuKey"] = image.value("qiniuKey", std::string());
        stored["sort"] = sort++;
        images.push_back(stored);
    }
    post["imageList"] = images;
    post["imageCount"] = images.size();
    // The first image is the cover. The empty test must come first, as `front()` on an empty array
    // is undefined.
    post["coverImage"] = images.empty() ? Json(nullptr) : images.front()["qiniuKey"];
    if (body.contains("poll") && body["poll"].is_object()) {
        Json poll = Json::object();
        poll["id"] = id;
        poll["title"] = body["poll"].value("title", std::string());
        poll["multipleChoice"] = body["poll"].value("multipleChoice", false);
        poll["totalVoteCount"] = 0;
        poll["voted"] = false;
        poll["myOptionIds"] = Json::array();
        Json options = Json::array();
        qint64 n = 0;
        // Option ids follow the same idea with a factor of ten: 90010, 90011 for post 9001. `n`
        // grows only after the option is built, so id and `sort` agree.
        for (const Json &text : body["poll"].value("optionList", Json::array()))
            options.push_back(Json{{"id", id * 10 + n}, {"optionText", text}, {"voteCount", 0}, {"sort", n}, {"selected", false}}), ++n;
        poll["optionList"] = options;
        poll["endAt"] = "2026-01-08 09:00:00";
        post["poll"] = poll;
    }
    if (body.contains("redPacket") && body["redPacket"].is_object()) {
        const qint64 total = postInt(body["redPacket"], "totalGold");
        const qint64 count = postInt(body["redPacket"], "totalCount", 1);
        // Whole points only: 100 points for 3 users give 33 each. A count of 0 gives 0 instead of
        // a division by zero.
        post["redPacket"] = Json{{"id", id},         {"totalGold", total}, {"totalCount", count},
                                 {"perUserGold", count > 0 ? total / count : 0}, {"claimedGold", 0}, {"claimedCount", 0},
                                 {"refundedGold", 0}, {"status", 1},         {"available", true},
                                 {"expireAt", "2026-01-08 09:00:00"}};
    }
    return post;
}

Reply CirclePostWorld::submit(const Request &request)
{
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const Json body = request.json();
    submissions << body;
    // Comes before the points and the script, so a failed submission costs nothing and the
    // scripted status waits for the retry.
    if (submitFailStatus) return Reply::envelope(*submitFailStatus, QStringLiteral("发布服务繁忙"));
    if (body.contains("redPacket") && body["redPacket"].is_object()) {
        const qint64 total = postInt(body["redPacket"], "totalGold");
        const qint64 gold = m_accounts.gold(*user).value_or(0);
        // Spending the whole balance is allowed: 50 of 50 passes and leaves 0. The return also
        // keeps the script entry unused.
        if (total > gold) return Reply::envelope(400, QStringLiteral("积分不足"));
        m_accounts.setGold(*user, gold - total);
    }
    const QString status = reviewScript.isEmpty() ? QStringLiteral("1") : reviewScript.takeFirst();
    // A body with a `postId` continues that draft or post; without one the submission gets a fresh
    // id.
    qint64 id = body.contains("postId") && body["postId"].is_number_integer() ? body["postId"].get<qint64>() : nextId++;
    if (drafts.contains(id)) submittedDrafts.insert(id);
    Json post = postFrom(id, *user, body, status);
    Json &stored = m_circle.postById(id);
    // A post the world knows is replaced in place whatever its new status. An unknown one enters
    // the feed only when published, so one under review or rejected exists only in the reply.
    if (stored.is_object()) stored = post;
    else if (status == QLatin1String("2")) m_circle.insertPost(0, post);
    // Only the reply is altered: the post is stored and the points are taken by now.
    if (submitDataNotMap) return Reply::envelope(200, QStringLiteral("ok"), true);
    return Reply::envelope(200, QStringLiteral("ok"), post);
}

// The answer keeps status "2", as the post stays published while `editStatus` tells how the review
// of the edit went. Nothing is written to the world, so the feed keeps the old post, and a red
// packet in the body takes no points.
Reply CirclePostWorld::edit(qint64 postId, const Request &request)
{
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const Json body = request.json();
    edits << qMakePair(postId, body);
    if (submitFailStatus) return Reply::envelope(*submitFailStatus, QStringLiteral("发布服务繁忙"));
    const int editStatus = editScript.isEmpty() ? 1 : editScript.takeFirst();
    Json post = postFrom(postId, *user, body, QStringLiteral("2"));
    post["editStatus"] = editStatus;
    post["editReviewReason"] = editStatus == 3 && !reviewReason.isEmpty() ? Json(postText(reviewReason)) : Json(nullptr);
    if (submitDataNotMap) return Reply::envelope(200, QStringLiteral("ok"), true);
    return Reply::envelope(200, QStringLiteral("ok"), post);
}

} // namespace fake
