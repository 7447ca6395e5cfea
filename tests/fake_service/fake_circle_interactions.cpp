/*
 * Answers the write requests readers and managers make on the fake community, changing the post
 * and comment JSON held by the CircleWorld and the gold held by the AccountService. The
 * constructor, serve and serveUser register routes whose handlers note the request in a journal
 * and then either hold the reply or run the matching private method. A test releases a held reply
 * with answerNow, which picks the same method from the path and therefore works on the state as it
 * is at release time. Creating a comment takes another path: two hooks on the CircleCommentWorld
 * first check the request and afterwards enter the comment in the post's list. Posts, comments,
 * reactions and balances are shared by these methods, so one request shapes the answers to later
 * ones.
 */
#include "fake_service/fake_circle_interactions.h"

#include <algorithm>

namespace fake {

namespace {

// Takes one '/'-separated section of the path as a number. The leading slash makes section 0
// empty, so in "/app/circle/comment/42" the id is section 4, and under
// "/app/circle/manage/comment/42" it is section 5. Text that isn't a whole number gives nullopt,
// which callers turn into 0.
std::optional<qint64> interactionId(const QString &path, int index)
{
    bool ok = false;
    const qint64 id = path.section(QLatin1Char('/'), index, index).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// Reads an integer without throwing: a missing key, a non-object, a string or a fraction all give
// the fallback. Booleans count as 1 or 0. Callers comparing ids pass -1 as the fallback, so that a
// missing id doesn't equal the 0 an unreadable request id becomes.
qint64 interactionInt(const nlohmann::ordered_json &object, const char *key, qint64 fallback = 0)
{
    if (!object.is_object() || !object.contains(key)) return fallback;
    const auto &value = object[key];
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    return fallback;
}

// True just for a JSON true; the number 1 or the text "true" counts as false.
bool interactionFlag(const nlohmann::ordered_json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object[key].is_boolean() && object[key].get<bool>();
}

} // namespace

// The handlers and the two comment hooks capture this, so the object has to stay alive and in
// place for as long as the service or the comment world may call them.
CircleInteractionWorld::CircleInteractionWorld(Service &service, AccountService &accounts, CircleWorld &circle,
                                               CircleCommentWorld &comments)
    : m_service(service), m_accounts(accounts), m_circle(circle), m_comments(comments)
{
    service.route("POST", QStringLiteral("/app/circle/comment/reaction"), [this](const Request &r) {
        // The body is journaled before the hold is looked at, so a test can see a held request
        // arrive. Releasing it through answerNow doesn't journal it a second time.
        reactionBodies.append(r.json());
        return holdReactions ? Reply::hold() : react(r);
    });
    service.route("POST", QStringLiteral("/app/circle/manage/comment/top"), [this](const Request &r) {
        topBodies.append(r.json());
        return holdTops ? Reply::hold() : setTop(r);
    });
    service.routePrefix("DELETE", QStringLiteral("/app/circle/manage/comment/"), [this](const Request &r) {
        // An id that can't be read is journaled as 0, giving "manage:0".
        deleteRequests << QStringLiteral("manage:%1").arg(interactionId(r.path, 5).value_or(0));
        return holdDeletes ? Reply::hold() : remove(r, true);
    });
    service.routePrefix("DELETE", QStringLiteral("/app/circle/comment/"), [this](const Request &r) {
        deleteRequests << QStringLiteral("comment:%1").arg(interactionId(r.path, 4).value_or(0));
        return holdDeletes ? Reply::hold() : remove(r, false);
    });
    const QList<QPair<QString, QString>> actions{{QStringLiteral("/app/circle/post/delete"), QStringLiteral("delete")},
                                                 {QStringLiteral("/app/circle/manage/post/delete"), QStringLiteral("manageDelete")},
                                                 {QStringLiteral("/app/circle/post/comment-status"), QStringLiteral("commentStatus")},
                                                 {QStringLiteral("/app/circle/report"), QStringLiteral("report")}};
    for (const auto &[path, kind] : actions)
        service.route("POST", path, [this, kind](const Request &r) {
            // Each handler owns a copy of kind, since the actions list is gone once the
            // constructor returns. The kind is stored beside the body because the four routes
            // share one journal.
            actionBodies.append({kind, r.json()});
            return holdActions ? Reply::hold() : postAction(r, kind);
        });
    // beforeCreate can refuse a comment by returning a reply; afterCreate fills in the data of the
    // answer and updates the post.
    comments.beforeCreate = [this](const Request &r, qint64 userId, const Json &body) { return beforeCreate(r, userId, body); };
    comments.afterCreate = [this](Json &data, qint64 id, qint64 userId, const Json &body, bool repeat) {
        afterCreate(data, id, userId, body, repeat);
    };
}

void CircleInteractionWorld::serve(qint64 postId)
{
    // A repeated call for the same post does nothing, so its two routes are registered once.
    if (m_served.contains(postId)) return;
    m_served.insert(postId);
    const QString id = QString::number(postId);
    m_service.route("GET", QStringLiteral("/app/circle/manage/post/%1/comments").arg(id),
                    [this, postId](const Request &r) { return manageComments(r, postId); });
    m_service.route("POST", QStringLiteral("/app/circle/post/%1/support").arg(id), [this, postId](const Request &r) {
        supportBodies.append(r.json());
        return holdSupports ? Reply::hold() : support(r, postId);
    });
}

void CircleInteractionWorld::serveUser(qint64 userId)
{
    for (const bool block : {false, true})
        m_service.route("POST", QStringLiteral("/app/circle/user/%1/%2").arg(userId).arg(block ? "block" : "follow"),
                        [this, userId, block](const Request &r) {
                            // The user id comes from the route, so the journal gets a small object
                            // built here and not the request's own body.
                            actionBodies.append({block ? QStringLiteral("block") : QStringLiteral("follow"), Json{{"userId", userId}}});
                            return holdActions ? Reply::hold() : toggleUser(r, userId, block);
                        });
}

// Follows or blocks on the first request and undoes it on the next; the answer carries the new
// state. If user 3 follows user 8 twice, the answers are true and then false. Follows and blocks
// are separate sets, so blocking somebody leaves the follow in place.
Reply CircleInteractionWorld::toggleUser(const Request &request, qint64 userId, bool block)
{
    const std::optional<qint64> user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    // The forced failure comes after the sign-in check and before any change, so a failed request
    // leaves the sets as they were.
    if (actionFailStatus) return Reply::envelope(*actionFailStatus, QStringLiteral("操作失败"));
    if (userId == *user) return Reply::envelope(400, block ? QStringLiteral("不能拉黑自己") : QStringLiteral("不能关注自己"));
    QSet<qint64> &set = (block ? blocks : follows)[*user];
    const bool now = !set.contains(userId);
    if (now) set.insert(userId);
    else set.remove(userId);
    return Reply::envelope(200, QStringLiteral("ok"), now);
}

Reply CircleInteractionWorld::postAction(const Request &request, const QString &kind)
{
    const std::optional<qint64> user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (actionFailStatus) return Reply::envelope(*actionFailStatus, QStringLiteral("操作失败"));
    const Json body = request.json();
    // A report is settled before the post lookup because its target may also be a user or a
    // comment. It needs a known targetType, a targetId above 0 and a reason that isn't empty; the
    // target itself isn't looked up, and nothing is stored beyond the journal entry.
    if (kind == QLatin1String("report")) {
        static const QSet<QString> types{QStringLiteral("post"), QStringLiteral("user"), QStringLiteral("comment")};
        if (!types.contains(QString::fromStdString(body.value("targetType", std::string()))) || interactionInt(body, "targetId") <= 0
            || body.value("reason", std::string()).empty())
            return Reply::envelope(400, QStringLiteral("投诉参数错误"));
        return Reply::envelope(200, QStringLiteral("ok"), true);
    }
    const qint64 postId = interactionInt(body, "postId");
    Json &post = m_circle.postById(postId);
    if (!post.is_object()) return Reply::envelope(404, QStringLiteral("帖子不存在"));
    const bool manager = isManager(m_accounts.user(*user));
    const bool author = interactionInt(post["author"], "id", -1) == *user;
    if (kind == QLatin1String("manageDelete")) {
        if (!manager) return Reply::envelope(403, QStringLiteral("无权操作"));
        // Deleting keeps the post and changes its status. beforeCreate and support both require
        // status "2", so a deleted post takes no more comments or gold.
        post["status"] = "5";
        return Reply::envelope(200, QStringLiteral("ok"), true);
    }
    // From here on the kind is "delete" or "commentStatus". The author may do both; a manager who
    // isn't the author may only change the comment status, and deletes through "manageDelete"
    // instead.
    if (!author && !(manager && kind == QLatin1String("commentStatus"))) return Reply::envelope(403, QStringLiteral("无权操作"));
    if (kind == QLatin1String("delete")) {
        post["status"] = "5";
        return Reply::envelope(200, QStringLiteral("ok"), true);
    }
    // A body without a boolean commentClosed counts as false and opens the comments.
    post["commentClosed"] = interactionFlag(body, "commentClosed");
    return Reply::envelope(200, QStringLiteral("ok"), true);
}

// Carries out a request that was held, ignoring the hold flags and writing no entry to the
// hold-aware journals. The fail statuses still apply, with the values they have now. The general
// DELETE and "/support" tests come after the exact paths; a path that matches none of them, such
// as the manager's comment page, gets 404.
Reply CircleInteractionWorld::answerNow(const Request &request)
{
    const QString path = request.path;
    if (path.startsWith(QLatin1String("/app/circle/user/")))
        return toggleUser(request, interactionId(path, 4).value_or(0), path.endsWith(QLatin1String("/block")));
    if (path == QLatin1String("/app/circle/post/delete")) return postAction(request, QStringLiteral("delete"));
    if (path == QLatin1String("/app/circle/manage/post/delete")) return postAction(request, QStringLiteral("manageDelete"));
    if (path == QLatin1String("/app/circle/post/comment-status")) return postAction(request, QStringLiteral("commentStatus"));
    if (path == QLatin1String("/app/circle/report")) return postAction(request, QStringLiteral("report"));
    if (path == QLatin1String("/app/circle/comment/reaction")) return react(request);
    if (path == QLatin1String("/app/circle/manage/comment/top")) return setTop(request);
    if (request.method == "DELETE") return remove(request, path.startsWith(QLatin1String("/app/circle/manage/")));
    if (path.endsWith(QLatin1String("/support"))) return support(request, interactionId(path, 4).value_or(0));
    return Reply::envelope(404, QStringLiteral("接口不存在"));
}

// The role has to be the text "1"; a numeric 1 doesn't compare equal to it.
bool CircleInteractionWorld::isManager(const Json &user)
{
    return user.is_object() && user.contains("communityRole") && user["communityRole"] == "1";
}

// Looks through the roots and the single level of replies beneath them. The pointer leads into the
// stored list, so writing through it changes the stored comment, and inserting into or removing
// from that list can leave it dangling.
CircleInteractionWorld::Json *CircleInteractionWorld::findComment(qint64 postId, qint64 id)
{
    for (Json &root : m_circle.commentsOf(postId)) {
        if (interactionInt(root, "id", -1) == id) return &root;
        if (root.contains("replies") && root["replies"].is_array())
            for (Json &reply : root["replies"])
                if (interactionInt(reply, "id", -1) == id) return &reply;
    }
    return nullptr;
}

// Reaction and delete requests name just the comment, so its post is found by searching the posts
// in feedIds(). A comment on a post outside that list counts as not found, and 0 means none.
qint64 CircleInteractionWorld::postOfComment(qint64 commentId) const
{
    // findComment is not const because it hands out a writable pointer; here the result is only
    // tested for null.
    auto *self = const_cast<CircleInteractionWorld *>(this);
    for (const qint64 postId : m_circle.feedIds())
        if (self->findComment(postId, commentId)) return postId;
    return 0;
}

// ---- creating ------------------------------------------------------------------------

std::optional<Reply> CircleInteractionWorld::beforeCreate(const Request &, qint64, const Json &body)
{
    // Nullopt at the end means no objection. The closed check precedes the status check, so a post
    // that is both closed and deleted answers that its comments are closed. A parentId of 0 or
    // none stands for a root comment; any other must exist on this same post.
    const qint64 postId = interactionInt(body, "postId");
    const Json &post = m_circle.postById(postId);
    if (!post.is_object()) return Reply::envelope(404, QStringLiteral("帖子不存在"));
    if (interactionFlag(post, "commentClosed")) return Reply::envelope(400, QStringLiteral("帖子已关闭评论"));
    if (post.value("status", std::string()) != "2") return Reply::envelope(400, QStringLiteral("当前帖子暂不可评论"));
    const qint64 parentId = interactionInt(body, "parentId");
    if (parentId != 0 && !findComment(postId, parentId)) return Reply::envelope(404, QStringLiteral("回复的评论不存在"));
    return std::nullopt;
}

void CircleInteractionWorld::afterCreate(Json &data, qint64 commentId, qint64 userId, const Json &body, bool repeat)
{
    const qint64 postId = interactionInt(body, "postId");
    // A repeated creation answers with the comment already stored and returns early, so it is not
    // listed, counted or paid for twice.
    if (repeat) {
        if (Json *stored = findComment(postId, commentId)) data = *stored;
        return;
    }
    Json &post = m_circle.postById(postId);
    const Json user = m_accounts.user(userId);
    const QString nick = QString::fromStdString(user.value("nick", std::string("用户")));
    Json comment = CircleWorld::comment(commentId, postId, QString::fromStdString(body.value("content", std::string())));
    comment["author"] = CircleWorld::author(userId, nick);
    if (body.contains("richContent")) comment["richContent"] = body["richContent"];
    if (body.contains("images") && body["images"].is_array()) comment["images"] = body["images"];
    comment["createdAt"] = "2026-01-06 10:00:00";
    // The first comment of a user on a post with an available red packet claims a share.
    const QString claimKey = QStringLiteral("%1:%2").arg(postId).arg(userId);
    // The share is tied to post and user, with a key such as "12:3". Deleting the comment doesn't
    // remove the key, so commenting again earns nothing more. With perUserGold 5, a first claim
    // raises claimedCount by 1, claimedGold by 5 and the user's balance by 5.
    if (post.is_object() && post.contains("redPacket") && post["redPacket"].is_object()
        && interactionFlag(post["redPacket"], "available") && !m_claimedBy.contains(claimKey)) {
        Json &packet = post["redPacket"];
        const qint64 gold = interactionInt(packet, "perUserGold");
        m_claimedBy.insert(claimKey);
        m_claims.insert(commentId, gold);
        comment["redPacketClaimed"] = true;
        comment["redPacketGold"] = gold;
        packet["claimedCount"] = interactionInt(packet, "claimedCount") + 1;
        packet["claimedGold"] = interactionInt(packet, "claimedGold") + gold;
        if (gold > 0) m_accounts.setGold(userId, m_accounts.gold(userId).value_or(0) + gold);
    }
    const qint64 parentId = interactionInt(body, "parentId");
    QList<Json> &list = m_circle.commentsOf(postId);
    if (parentId == 0) {
        // Newest first, after a pinned comment.
        qsizetype at = 0;
        while (at < list.size() && interactionFlag(list[at], "top")) ++at;
        // Overrides the position found above, putting the new root behind all the others.
        if (newRootsLast) at = list.size();
        list.insert(at, comment);
    } else {
        // Replies are kept flat under their root. If reply 11 has rootId 10, an answer to 11 gets
        // parentId 11 and rootId 10 and joins the replies of comment 10. A parent without a rootId
        // is itself the root.
        Json *parent = findComment(postId, parentId);
        const qint64 rootId = parent ? interactionInt(*parent, "rootId") : 0;
        const qint64 root = rootId != 0 ? rootId : parentId;
        comment["parentId"] = parentId;
        comment["rootId"] = root;
        // Must be read before the push_back below: the parent may sit in that same replies array,
        // which can move its elements when it grows.
        if (parent) comment["replyToUser"] = (*parent)["author"];
        for (Json &r : list)
            if (interactionInt(r, "id", -1) == root) r["replies"].push_back(comment);
    }
    if (post.is_object()) post["commentCount"] = interactionInt(post, "commentCount") + 1;
    data = comment;
}

// ---- reacting, pinning, deleting -----------------------------------------------------

Reply CircleInteractionWorld::react(const Request &request)
{
    const std::optional<qint64> user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (reactionFailStatus) return Reply::envelope(*reactionFailStatus, QStringLiteral("操作太频繁"));
    const Json body = request.json();
    const qint64 commentId = interactionInt(body, "commentId");
    const int reaction = int(interactionInt(body, "reaction"));
    const qint64 postId = postOfComment(commentId);
    Json *comment = postId ? findComment(postId, commentId) : nullptr;
    if (!comment) return Reply::envelope(404, QStringLiteral("评论不存在"));
    // Creates an entry of 0, meaning no reaction, for a user who hasn't reacted to this comment
    // yet.
    int &mine = m_reactions[commentId][*user];
    // Sending the same reaction again withdraws it. The old reaction is first taken off its count
    // and then the new one added: going from 1 to -1 with counts 4 and 1 gives supportCount 3 and
    // opposeCount 2, while sending 1 again gives 3 and 1.
    const int now = mine == reaction ? 0 : reaction;
    // The floor of 0 matters for seedReaction, which records a reaction without raising the
    // comment's count.
    const auto adjust = [&](const char *key, int by) {
        (*comment)[key] = std::max<qint64>(0, interactionInt(*comment, key) + by);
    };
    if (mine == 1) adjust("supportCount", -1);
    if (mine == -1) adjust("opposeCount", -1);
    if (now == 1) adjust("supportCount", 1);
    if (now == -1) adjust("opposeCount", 1);
    mine = now;
    (*comment)["myReaction"] = now;
    // Sends the same value as text, "1" in place of 1, for tests of a client that must accept
    // both.
    if (reactionAsText) return Reply::envelope(200, QStringLiteral("ok"), std::to_string(now));
    return Reply::envelope(200, QStringLiteral("ok"), now);
}

Reply CircleInteractionWorld::setTop(const Request &request)
{
    const std::optional<qint64> user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (!isManager(m_accounts.user(*user))) return Reply::envelope(403, QStringLiteral("无权操作"));
    if (topFailStatus) return Reply::envelope(*topFailStatus, QStringLiteral("置顶失败"));
    const Json body = request.json();
    const qint64 postId = interactionInt(body, "postId");
    const qint64 commentId = interactionInt(body, "commentId");
    const bool active = interactionFlag(body, "active");
    QList<Json> &list = m_circle.commentsOf(postId);
    qsizetype at = -1;
    // Just the roots are searched, so the id of a reply ends in 404. When pinning, every other
    // root loses its mark, which keeps one pinned comment per post.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (interactionInt(list[i], "id", -1) == commentId) at = i;
        else if (active) list[i]["top"] = false;
    }
    if (at < 0) return Reply::envelope(404, QStringLiteral("评论不存在"));
    // The comment is taken out first, so that the search for its new place doesn't meet the
    // comment itself.
    Json comment = list.takeAt(at);
    comment["top"] = active;
    if (active) {
        list.prepend(comment);
    } else {
        // Back among the others in floor order (newest first).
        qsizetype to = 0;
        // Skips pinned roots and those with a higher floor. A comment with floorNo 4 returning to
        // floors 5, 3, 2 lands at index 1, between 5 and 3.
        while (to < list.size()
               && (interactionFlag(list[to], "top")
                   || interactionInt(list[to], "floorNo") > interactionInt(comment, "floorNo")))
            ++to;
        list.insert(to, comment);
    }
    return Reply::envelope(200, QStringLiteral("ok"), true);
}

Reply CircleInteractionWorld::remove(const Request &request, bool manage)
{
    const std::optional<qint64> user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (deleteFailStatus) return Reply::envelope(*deleteFailStatus, QStringLiteral("删除失败"));
    // The manager path has one more section, which moves the id from 4 to 5.
    const qint64 commentId = interactionId(request.path, manage ? 5 : 4).value_or(0);
    const qint64 postId = postOfComment(commentId);
    Json *comment = postId ? findComment(postId, commentId) : nullptr;
    if (!comment) return Reply::envelope(404, QStringLiteral("评论不存在"));
    // Existence is checked before the rights, so an unknown comment answers 404 even to somebody
    // who isn't a manager. On the manager path authorship plays no part; on the ordinary path
    // being a manager gives no extra right.
    if (manage && !isManager(m_accounts.user(*user))) return Reply::envelope(403, QStringLiteral("无权操作"));
    if (!manage && interactionInt((*comment)["author"], "id", -1) != *user)
        return Reply::envelope(403, QStringLiteral("只能删除自己的评论"));
    QList<Json> &list = m_circle.commentsOf(postId);
    qint64 removed = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (interactionInt(list[i], "id", -1) == commentId) {
            // A root takes its replies with it: one with 3 replies lowers commentCount by 4, a
            // single reply by 1. The size has to be read before the root is removed.
            removed = 1 + qint64(list[i]["replies"].size());
            list.removeAt(i);
            break;
        }
        // A root without "replies" gets a null entry here, which has nothing to iterate over, so
        // the loop is skipped.
        Json &replies = list[i]["replies"];
        for (auto it = replies.begin(); it != replies.end(); ++it)
            if (interactionInt(*it, "id", -1) == commentId) {
                // Erasing invalidates the iterator, so the loop must end right away; the check on
                // removed then ends the outer loop too.
                replies.erase(it);
                removed = 1;
                break;
            }
        if (removed) break;
    }
    Json &post = m_circle.postById(postId);
    if (post.is_object()) post["commentCount"] = std::max<qint64>(0, interactionInt(post, "commentCount") - removed);
    return Reply::envelope(200, QStringLiteral("ok"), true);
}

Reply CircleInteractionWorld::manageComments(const Request &request, qint64 postId)
{
    const std::optional<qint64> user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (!isManager(m_accounts.user(*user))) return Reply::envelope(403, QStringLiteral("无权查看"));
    // Journaled after the role check, so refused requests don't show up in this list.
    manageCommentQueries.append(request.query);
    Request ordinary = request;
    // The manager's page is the ordinary comment page behind a role check. The copy keeps the
    // query and gets the ordinary path before it goes to listReply.
    ordinary.path = QStringLiteral("/app/circle/post/%1/comments").arg(postId);
    return m_circle.listReply(ordinary);
}

// ---- supporting ----------------------------------------------------------------------

Reply CircleInteractionWorld::support(const Request &request, qint64 postId)
{
    const std::optional<qint64> user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (supportFailStatus) return Reply::envelope(*supportFailStatus, QStringLiteral("服务繁忙"));
    Json &post = m_circle.postById(postId);
    if (!post.is_object()) return Reply::envelope(404, QStringLiteral("帖子不存在"));
    const qint64 authorId = interactionInt(post["author"], "id", -1);
    if (authorId == *user) return Reply::envelope(400, QStringLiteral("不能给自己的帖子赠送积分"));
    if (!interactionFlag(post, "supportEnabled") || post.value("status", std::string()) != "2")
        return Reply::envelope(400, QStringLiteral("当前帖子暂不可支持"));
    const qint64 gold = interactionInt(request.json(), "gold");
    if (gold < 1) return Reply::envelope(400, QStringLiteral("支持积分最少1"));
    // An account without a gold record counts as having 0. All refusals come before the first
    // setGold, so a refused request moves no points.
    const qint64 balance = m_accounts.gold(*user).value_or(0);
    if (balance < gold) return Reply::envelope(400, QStringLiteral("积分不足"));
    m_accounts.setGold(*user, balance - gold);
    // The author is credited only when both a user record and a balance exist; the giver pays in
    // either case.
    if (m_accounts.user(authorId).is_object() && m_accounts.gold(authorId))
        m_accounts.setGold(authorId, *m_accounts.gold(authorId) + gold);
    QList<Json> &supporters = m_circle.supportersOf(postId);
    bool known = false;
    // A user has one place in the list: the earlier entry is dropped and a new one goes to the
    // front. Remembering that it was there keeps supportUserCount from rising again.
    for (qsizetype i = 0; i < supporters.size(); ++i)
        if (interactionInt(supporters[i]["user"], "id", -1) == *user) {
            supporters.removeAt(i);
            known = true;
            break;
        }
    Json entry = CircleWorld::supporter(9000 + supporters.size(), *user, gold);
    entry["user"] = CircleWorld::author(*user, QString::fromStdString(m_accounts.user(*user).value("nick", std::string("用户"))));
    supporters.prepend(entry);
    // supportCount adds up gold, not people. A user who gives 10 and later 5 raises it by 15 in
    // total and supportUserCount by 1, and the new list entry is built with the 5 alone.
    post["supportCount"] = interactionInt(post, "supportCount") + gold;
    if (!known) post["supportUserCount"] = interactionInt(post, "supportUserCount") + 1;
    // The post carries its own copy of the newest supporters, at most 36, so it has to be rebuilt
    // after each change to the full list.
    Json list = Json::array();
    for (qsizetype i = 0; i < std::min<qsizetype>(36, supporters.size()); ++i) list.push_back(supporters[i]);
    post["supporterList"] = list;
    return Reply::envelope(200, QStringLiteral("ok"), true);
}

} // namespace fake
