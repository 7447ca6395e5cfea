/*
 * Answers the managers' POST routes by changing posts in the shared CircleWorld through the
 * references `postById` gives. A request is journaled in `bodies`, then either held or passed to
 * `answer`, which settles sign-in, role, scripted failure and post before it branches on the kind.
 * A held request changes nothing until `answerNow` runs the same `answer` for it, and that call
 * adds no second journal entry.
 */
#include "fake_service/fake_circle_moderation.h"

namespace fake {

namespace {

// Gives 0 for a missing key or anything but an integer, so the text "7" reads as 0. The `contains`
// test must come before `object[key]`, since a const object may not be indexed by a key it lacks.
qint64 moderationInt(const nlohmann::ordered_json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_number_integer()) return 0;
    return object[key].get<qint64>();
}

// Only a JSON true counts; a post that never got the mark, or one holding 1 or "true", reads as
// unmarked.
bool moderationFlag(const nlohmann::ordered_json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object[key].is_boolean() && object[key].get<bool>();
}

// The constructor and `answerNow` both walk this table, so a path has the same kind in each. The
// kind is also the name journaled in `bodies` and the one `answer` branches on.
const QList<QPair<QString, QString>> &moderationRoutes()
{
    static const QList<QPair<QString, QString>> routes{{QStringLiteral("/app/circle/manage/status"), QStringLiteral("status")},
                                                       {QStringLiteral("/app/circle/manage/mark"), QStringLiteral("mark")},
                                                       {QStringLiteral("/app/circle/manage/post/feed-visibility"),
                                                        QStringLiteral("feedVisibility")},
                                                       {QStringLiteral("/app/circle/manage/mute"), QStringLiteral("mute")}};
    return routes;
}

} // namespace

CircleModerationWorld::CircleModerationWorld(Service &service, AccountService &accounts, CircleWorld &circle)
    : m_service(service), m_accounts(accounts), m_circle(circle)
{
    // The handler keeps `this`, so this world has to live as long as the service may call its
    // routes.
    for (const auto &[path, kind] : moderationRoutes())
        service.route("POST", path, [this, kind](const Request &r) {
            // Journaled ahead of every check, so requests that end in 401, 403 or a hold appear
            // too.
            bodies.append({kind, r.json()});
            return hold ? Reply::hold() : answer(r, kind);
        });
}

Reply CircleModerationWorld::answerNow(const Request &request)
{
    for (const auto &[path, kind] : moderationRoutes())
        if (request.path == path) return answer(request, kind);
    return Reply::envelope(404, QStringLiteral("接口不存在"));
}

int CircleModerationWorld::countMarked(const char *field) const
{
    int n = 0;
    for (const qint64 id : m_circle.feedIds()) n += moderationFlag(m_circle.postById(id), field) ? 1 : 0;
    return n;
}

// The order of the checks decides which error wins: 401, then 403, then `failStatus`, then 404 for
// the post. A scripted failure therefore reaches managers only.
Reply CircleModerationWorld::answer(const Request &request, const QString &kind)
{
    const std::optional<qint64> user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const Json account = m_accounts.user(*user);
    // The role is compared as text; a number 1 would not match.
    if (!(account.is_object() && account.contains("communityRole") && account["communityRole"] == "1"))
        return Reply::envelope(403, QStringLiteral("无权操作"));
    // Stays in force until the test resets it, and returns before anything is changed.
    if (failStatus) return Reply::envelope(*failStatus, QStringLiteral("操作失败"));
    const Json body = request.json();
    const qint64 postId = moderationInt(body, "postId");
    Json &post = m_circle.postById(postId);
    if (!post.is_object()) return Reply::envelope(404, QStringLiteral("帖子不存在"));

    if (kind == QLatin1String("mute")) {
        const qint64 userId = moderationInt(body, "userId");
        // Both ids read as 0 when missing, so without the `userId <= 0` test a request without a
        // user would match a post without an author id.
        if (userId <= 0 || moderationInt(post["author"], "id") != userId) return Reply::envelope(400, QStringLiteral("禁言对象错误"));
        if (body.value("reason", std::string()).empty()) return Reply::envelope(400, QStringLiteral("请填写禁言原因"));
        // One entry per user: a later mute replaces the earlier one. The return below keeps a mute
        // from reaching the promotion step.
        mutes[userId] = Json{{"postId", postId},
                             {"durationMinutes", moderationInt(body, "durationMinutes")},
                             {"reasonType", body.value("reasonType", std::string())},
                             {"reason", body.value("reason", std::string())}};
        return Reply::envelope(200, QStringLiteral("ok"), true);
    }

    if (kind == QLatin1String("status")) {
        const qint64 status = moderationInt(body, "status");
        if (status != 2 && status != 4) return Reply::envelope(400, QStringLiteral("状态错误"));
        // The status arrives as a number but is stored as text: 4 becomes "4".
        post["status"] = std::to_string(status);
    } else if (kind == QLatin1String("mark")) {
        // A refused mark leaves here, so the post's promotion goes on.
        if (std::optional<Reply> refusal = mark(post, body)) return *refusal;
    } else {
        if (!body.contains("selfOnly") || !body["selfOnly"].is_boolean()) return Reply::envelope(400, QStringLiteral("参数错误"));
        post["feedSelfOnly"] = body["selfOnly"].get<bool>();
    }
    if (body.contains("promotionEndReason") && body["promotionEndReason"].is_string()) {
        endedPromotions[postId] = QString::fromStdString(body["promotionEndReason"].get<std::string>());
        // Runs from the back because `removeAt` shifts the later entries down: with matches at 1
        // and 3, removing 3 first leaves 1 in place.
        for (qsizetype i = m_circle.promotions.size() - 1; i >= 0; --i)
            if (moderationInt(m_circle.promotions[i]["post"], "id") == postId) m_circle.promotions.removeAt(i);
    }
    return Reply::envelope(200, QStringLiteral("ok"), true);
}

// Every refusal comes before the first write, so a refused mark leaves the post as it was.
std::optional<Reply> CircleModerationWorld::mark(Json &post, const Json &body)
{
    const std::string type = body.value("markType", std::string());
    if (!body.contains("active") || !body["active"].is_boolean()) return Reply::envelope(400, QStringLiteral("参数错误"));
    const bool active = body["active"].get<bool>();
    // Doubles as the list of accepted types: an unknown or missing `markType` finds no field, so
    // no other key of the post can be written.
    static const QHash<QString, const char *> fields{{QStringLiteral("top"), "top"},
                                                     {QStringLiteral("bottom"), "bottom"},
                                                     {QStringLiteral("essence"), "essence"},
                                                     {QStringLiteral("announcement"), "announcement"},
                                                     {QStringLiteral("activity"), "activity"}};
    const char *field = fields.value(QString::fromStdString(type), nullptr);
    if (!field) return Reply::envelope(400, QStringLiteral("标记类型错误"));
    // The limits apply only to a mark being newly set. Repeating "top" on a post already on top
    // passes even when five are there, and removing a mark is never refused here.
    if (active && !moderationFlag(post, field)) {
        const bool special = moderationFlag(post, "announcement") || moderationFlag(post, "activity");
        if ((type == "top" || type == "bottom" || type == "essence") && special)
            return Reply::envelope(400, QStringLiteral("公告/活动帖子不支持该标记"));
        // With four posts on top the fifth is accepted; with five the next is refused.
        if (type == "top" && countMarked("top") >= kTopLimit) return Reply::envelope(400, QStringLiteral("社区置顶帖已达上限"));
        if (type == "announcement" && countMarked("announcement") >= kAnnouncementLimit)
            return Reply::envelope(400, QStringLiteral("公告帖已达上限"));
    }
    post[field] = active;
    // Setting one of the pair clears the other; switching one off leaves the other alone.
    if (active && type == "top") post["bottom"] = false;
    if (active && type == "bottom") post["top"] = false;
    return std::nullopt;
}

} // namespace fake
