/*
 * Answers the comment, upload-session and badge requests of a fake service from plain public
 * members that a test can change at any time, since the handlers read them per request. A created
 * comment passes through two steps: the route handler logs the body and picks a scripted reply if
 * one is queued, while the commit step does the checks and stores the comment. Sessions link the
 * two halves: one is opened first, then closed by the comment whose images it carried. A held
 * request gets its real reply later through answerNow, which skips the hold flags.
 */
#include "fake_service/fake_circle_comments.h"

#include <QSet>

namespace fake {

namespace {

const QString kCommentConfig = QStringLiteral("/app/circle/comment/config");
const QString kUploadSession = QStringLiteral("/app/circle/comment/upload-session");
const QString kCreateComment = QStringLiteral("/app/circle/comment");

// The checks must run in this order: operator[] on a const json needs an object that has the key,
// so is_string() may only be asked last.
bool commentHasText(const nlohmann::ordered_json &body, const char *key)
{
    return body.is_object() && body.contains(key) && body[key].is_string();
}

// A missing key, a null and a number all come back as an empty string, so callers need only one
// isEmpty() test.
QString commentText(const nlohmann::ordered_json &body, const char *key)
{
    return commentHasText(body, key) ? QString::fromStdString(body[key].get<std::string>()) : QString();
}

// An absent, non-numeric, zero or negative parameter gives the fallback, so the result is at least
// 1 when the fallback is. For example page=0 is read as page 1.
int commentPageParam(const Request &request, const char *key, int fallback)
{
    bool ok = false;
    const int value = request.queryValue(QString::fromLatin1(key)).value_or(QString()).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

CircleCommentWorld::CircleCommentWorld(Service &service, AccountService &accounts, StorageHost *storage)
    : m_service(service), m_accounts(accounts), m_storage(storage)
{
    // Every inline emoji of the basic pack.
    Json basic = Json::array();
    for (const char *name : {"smile", "laugh", "wink", "love", "cool", "think", "surprise", "cry", "angry", "shy", "sleep",
                             "cheer", "sad", "tongue", "sweat", "thanks", "thumbs_up", "clap", "question", "speechless",
                             "facepalm", "hug", "melon", "sigh", "chuckle", "expect", "ok", "wave", "update", "stuck",
                             "idea", "writing"})
        basic.push_back(std::string("basic/") + name);
    config = Json{{"version", 1}, {"emojiPacks", Json::array({Json{{"id", "basic"}, {"codes", basic}}})}};
    // A held request does not reach configReply(), so configRequests rises only once answerNow()
    // is called for it.
    service.route("GET", kCommentConfig, [this](const Request &r) { return holdConfig ? Reply::hold() : answerNow(r); });
    service.route("POST", kUploadSession, [this](const Request &r) { return openSession(r); });
    service.routePrefix("DELETE", kUploadSession + QLatin1Char('/'), [this](const Request &r) { return abandonSession(r); });
    service.route("POST", kCreateComment, [this](const Request &r) { return createComment(r); });
}

QStringList CircleCommentWorld::openSessionIds() const
{
    QStringList ids;
    for (const UploadSession &s : sessions)
        if (s.open) ids << s.id;
    return ids;
}

// Counts over all users, while commitComment() looks for repeats per user: two users sending the
// same id give 2 here.
int CircleCommentWorld::commentsWithRequestId(const QString &clientRequestId) const
{
    int count = 0;
    for (const Created &c : comments)
        if (c.clientRequestId == clientRequestId) ++count;
    return count;
}

// Creation goes straight to commitComment(), so the body is not logged again and no queued reply
// is used up. If the comment was already made before the hold, its clientRequestId is found and
// the stored comment is answered as a repeat.
Reply CircleCommentWorld::answerNow(const Request &request)
{
    if (request.path == kCommentConfig) return configReply();
    if (request.path.endsWith(QLatin1String("/badges"))) return badgePage(request);
    if (request.path == kCreateComment) return commitComment(request);
    return Reply::envelope(404, QStringLiteral("未知接口"));
}

Reply CircleCommentWorld::configReply()
{
    ++configRequests;
    if (configStatus) return Reply::envelope(*configStatus, QStringLiteral("配置加载失败"));
    return Reply::envelope(200, QStringLiteral("ok"), config);
}

Reply CircleCommentWorld::openSession(const Request &request)
{
    const std::optional<qint64> user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (sessionFailStatus) return Reply::envelope(*sessionFailStatus, QStringLiteral("上传会话创建失败"));
    const Json body = request.json();
    if (!body.is_object() || !body.contains("postId") || !commentHasText(body, "clientRequestId"))
        return Reply::envelope(400, QStringLiteral("参数错误"));
    UploadSession session;
    session.id = QStringLiteral("ups%1").arg(m_nextSession++);
    session.userId = *user;
    // A postId that is present but not an integer is stored as 0, not refused.
    session.postId = body["postId"].is_number_integer() ? body["postId"].get<qint64>() : 0;
    session.clientRequestId = commentText(body, "clientRequestId");
    sessions << session;
    return Reply::envelope(200, QStringLiteral("ok"), Json{{"id", session.id.toStdString()}});
}

Reply CircleCommentWorld::abandonSession(const Request &request)
{
    // Counted before the sign-in check, so refused attempts are included.
    ++abandonRequests;
    const std::optional<qint64> user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    // The extra 1 skips the slash after the prefix: ".../upload-session/ups3" gives "ups3".
    const QString id = request.path.mid(kUploadSession.size() + 1);
    for (UploadSession &s : sessions) {
        if (s.id != id) continue;
        if (s.userId != *user) return Reply::envelope(403, QStringLiteral("无权操作"));
        // A session owned by a comment is left as it is, and abandoning it, or abandoning twice,
        // still answers 200.
        if (!s.used) s.open = false;
        return Reply::envelope(200, QStringLiteral("ok"), true);
    }
    return Reply::envelope(404, QStringLiteral("会话不存在"));
}

Reply CircleCommentWorld::createComment(const Request &request)
{
    createBodies << request.json();
    if (nextCreateReplies.isEmpty()) return commitComment(request);
    const Reply reply = nextCreateReplies.takeFirst();
    // The result is dropped on purpose: the caller sees the queued reply even when the commit was
    // refused and stored nothing.
    if (createCommitsFirst) commitComment(request);
    return reply;
}

// The order of the checks matters. Repeats are answered before sessions are looked at, because the
// first request already closed its session and a retry with images would otherwise be refused.
Reply CircleCommentWorld::commitComment(const Request &request)
{
    const std::optional<qint64> user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const Json body = request.json();
    if (!body.is_object()) return Reply::envelope(400, QStringLiteral("参数错误"));

    // The keys in the order the service reads them.
    static const QStringList kOrder{QStringLiteral("postId"),          QStringLiteral("parentId"),
                                    QStringLiteral("content"),         QStringLiteral("clientRequestId"),
                                    QStringLiteral("richContent"),     QStringLiteral("uploadSessionId"),
                                    QStringLiteral("images")};
    // Holds the highest position seen so far. Keys postId, content, parentId have positions 0, 2,
    // 1, so parentId is reported. This needs ordered_json, which keeps insertion order where plain
    // json sorts its keys.
    int last = -1;
    for (auto it = body.begin(); it != body.end(); ++it) {
        const int at = int(kOrder.indexOf(QString::fromStdString(it.key())));
        // An unknown key has position -1 and is reported as well. Problems are only noted in
        // bodyProblems; the request carries on.
        if (at < 0 || at < last) bodyProblems << QStringLiteral("key out of order: %1").arg(QString::fromStdString(it.key()));
        last = std::max(last, at);
    }

    const QString requestId = commentText(body, "clientRequestId");
    // Without a clientRequestId there is nothing to match, so each such request makes a new
    // comment.
    if (!requestId.isEmpty())
        for (const Created &c : std::as_const(comments))
            if (c.userId == *user && c.clientRequestId == requestId) {
                // Built from the stored body, so a repeat sent with different text still gets the
                // first text back.
                Json data{{"id", c.id}, {"content", c.body["content"]}};
                if (afterCreate) afterCreate(data, c.id, c.userId, c.body, true);
                return Reply::envelope(200, QStringLiteral("ok"), data);
            }
    // Runs after the repeat check, so a retry is not judged by the post's rules again, and before
    // any session is closed.
    if (beforeCreate)
        if (std::optional<Reply> refused = beforeCreate(request, *user, body)) return *refused;

    // At most 20 different users mentioned.
    QSet<qint64> mentioned;
    // The set counts a user once however often they are mentioned. Parts without an integer userId
    // are ignored.
    if (body.contains("richContent") && body["richContent"].is_object() && body["richContent"].contains("parts")
        && body["richContent"]["parts"].is_array())
        for (const Json &part : body["richContent"]["parts"])
            if (part.is_object() && part.value("type", std::string()) == "mention" && part.contains("userId")
                && part["userId"].is_number_integer())
                mentioned.insert(part["userId"].get<qint64>());
    if (mentioned.size() > 20) return Reply::envelope(400, QStringLiteral("最多提及20位好友"));

    // A missing "images" counts as an empty list, but an explicit null is not an array and is
    // refused below.
    const Json images = body.contains("images") ? body["images"] : Json::array();
    if (!images.is_array() || images.size() > 9) return Reply::envelope(400, QStringLiteral("评论最多添加9张图片"));
    if (!images.empty()) {
        const QString sessionId = commentText(body, "uploadSessionId");
        UploadSession *session = nullptr;
        for (UploadSession &s : sessions)
            if (s.id == sessionId && s.userId == *user && s.open) session = &s;
        if (!session) return Reply::envelope(400, QStringLiteral("图片会话已失效，请重新上传"));
        // All images are checked before the session changes, so a failed upload leaves it open for
        // another try. Without a storage host only an empty key is refused.
        for (const Json &image : images) {
            const QString key = commentText(image, "qiniuKey");
            if (key.isEmpty() || (m_storage && !m_storage->hasObject(key)))
                return Reply::envelope(400, QStringLiteral("图片未上传完成"));
        }
        session->open = false;
        session->used = true;
    }
    // Images alone are enough, and spaces alone are not text. A request that has just closed its
    // session has images, so it cannot be refused here.
    if (commentText(body, "content").trimmed().isEmpty() && images.empty())
        return Reply::envelope(400, QStringLiteral("评论内容不能为空"));

    Created created;
    created.id = m_nextComment++;
    created.userId = *user;
    created.clientRequestId = requestId;
    created.body = body;
    comments << created;
    Json data{{"id", created.id}, {"content", body["content"]}};
    // The comment is already in the list when the hook runs. The hook gets data by reference and
    // can add to the answer before it is sent.
    if (afterCreate) afterCreate(data, created.id, created.userId, body, false);
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

// ---- badges ----------------------------------------------------------------------------

CircleCommentWorld::Json CircleCommentWorld::badge(qint64 id, const QString &name, const QString &description,
                                                   const QString &expireAt, bool equipped, const QString &url)
{
    Json b = Json::object();
    b["id"] = id;
    b["itemCode"] = QStringLiteral("badge_%1").arg(id).toStdString();
    // An empty name becomes JSON null, not an empty text; expireAt below follows the same rule.
    b["itemName"] = name.isEmpty() ? Json(nullptr) : Json(name.toStdString());
    b["itemType"] = "badge";
    b["iconUrl"] = url.toStdString();
    b["previewUrl"] = nullptr;
    b["resourceUrl"] = nullptr;
    b["description"] = description.toStdString();
    b["owned"] = true;
    b["equipped"] = equipped;
    b["expired"] = false;
    b["expireAt"] = expireAt.isEmpty() ? Json(nullptr) : Json(expireAt.toStdString());
    return b;
}

void CircleCommentWorld::addBadgeUser(qint64 userId)
{
    // The guard keeps badges that were filled in before this call, which insert() would replace
    // with an empty list.
    if (!badges.contains(userId)) badges.insert(userId, {});
    m_service.route("GET", QStringLiteral("/app/circle/user/%1/badges").arg(userId),
                    [this](const Request &r) { return holdBadges ? Reply::hold() : badgePage(r); });
}

Reply CircleCommentWorld::badgePage(const Request &request)
{
    const int page = commentPageParam(request, "page", 1);
    badgePages << page;
    if (badgeFailStatus) return Reply::envelope(*badgeFailStatus, QStringLiteral("徽章加载失败"));
    const int pageSize = commentPageParam(request, "pageSize", 20);
    // The path starts with a slash, so section 0 is empty and "/app/circle/user/7/badges" has the
    // 7 at index 4.
    const qint64 userId = request.path.section(QLatin1Char('/'), 4, 4).toLongLong();
    const QList<Json> all = badges.value(userId);
    // Rounds up: 45 badges at 20 a page give (45 + 19) / 20 = 3 pages. No badges still count as
    // one page.
    const int total = std::max(1, int((all.size() + pageSize - 1) / pageSize));
    Json list = Json::array();
    // Page 3 of those 45 covers indexes 40 to 44; a page past the end gives an empty list. The
    // casts do the multiplication in qsizetype instead of int.
    for (qsizetype i = qsizetype(page - 1) * pageSize; i < std::min<qsizetype>(all.size(), qsizetype(page) * pageSize); ++i)
        list.push_back(all[i]);
    return Reply::envelope(200, QStringLiteral("ok"),
                           Json{{"list", list}, {"currentPage", page}, {"totalPage", total}, {"total", all.size()}});
}

} // namespace fake
