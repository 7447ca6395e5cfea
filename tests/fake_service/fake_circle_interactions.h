#pragma once

// What a reader and a community manager do to a post's comments and its author on the
// fake community: comment creation rules (a closed or unpublished post answers 400, the
// first comment of a user on a post with an available red packet claims its share,
// the created comment joins the post's comment list and count), support and oppose,
// deleting (own comments; any for a manager on the manager path, 403 for others),
// pinning (managers; one pinned root per post, listed first), the manager's comment
// pages (403 for others) and supporting the author (points moved between the users'
// records, "积分不足" when the balance is short).
//
//   fake::CircleInteractionWorld interactions(service, accounts, circle, comments);
//   interactions.serve(12);
//
// `holdReactions`, `holdSupports`, `holdTops`, `holdDeletes` hold the replies (release
// with what `answerNow` gives).

#include "fake_service/fake_account.h"
#include "fake_service/fake_circle.h"
#include "fake_service/fake_circle_comments.h"
#include "fake_service/fake_service.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class CircleInteractionWorld {
public:
    using Json = nlohmann::ordered_json;

    CircleInteractionWorld(Service &service, AccountService &accounts, CircleWorld &circle, CircleCommentWorld &comments);

    // Serves the manager comment pages and the support route of a post.
    void serve(qint64 postId);
    // Serves following and blocking user `userId` (the answer: the new state).
    void serveUser(qint64 userId);

    // ---- post actions ----
    // user → followed / blocked user ids
    QHash<qint64, QSet<qint64>> follows;
    QHash<qint64, QSet<qint64>> blocks;
    // Bodies in arrival order: "delete" (own), "manageDelete", "commentStatus", "report".
    QList<QPair<QString, Json>> actionBodies;
    std::optional<int> actionFailStatus;
    bool holdActions = false;

    // The comment with `id` in the post's list (a root or a reply); null when none.
    Json *findComment(qint64 postId, qint64 id);

    // New root comments go to the end of the list instead of the front.
    bool newRootsLast = false;
    // What the user's earlier reaction to a comment was.
    void seedReaction(qint64 commentId, qint64 userId, int reaction) { m_reactions[commentId][userId] = reaction; }

    // Faults and holds.
    std::optional<int> reactionFailStatus;
    bool reactionAsText = false;
    std::optional<int> supportFailStatus;
    std::optional<int> topFailStatus;
    std::optional<int> deleteFailStatus;
    bool holdReactions = false;
    bool holdSupports = false;
    bool holdTops = false;
    bool holdDeletes = false;

    // ---- journal ----
    QList<Json> reactionBodies;
    QList<Json> supportBodies;
    QList<Json> topBodies;
    // "comment:<id>" or "manage:<id>" per delete request.
    QStringList deleteRequests;
    // Pages of the manager comment list asked for, with their query.
    QList<QList<QPair<QString, QString>>> manageCommentQueries;

    Reply answerNow(const Request &request);

private:
    static bool isManager(const Json &user);
    qint64 postOfComment(qint64 commentId) const;
    Reply react(const Request &request);
    Reply setTop(const Request &request);
    Reply remove(const Request &request, bool manage);
    Reply manageComments(const Request &request, qint64 postId);
    Reply support(const Request &request, qint64 postId);
    Reply postAction(const Request &request, const QString &kind);
    Reply toggleUser(const Request &request, qint64 userId, bool block);
    std::optional<Reply> beforeCreate(const Request &request, qint64 userId, const Json &body);
    void afterCreate(Json &data, qint64 commentId, qint64 userId, const Json &body, bool repeat);

    Service &m_service;
    AccountService &m_accounts;
    CircleWorld &m_circle;
    CircleCommentWorld &m_comments;
    QSet<qint64> m_served;
    QHash<qint64, QHash<qint64, int>> m_reactions; // comment → user → reaction
    QHash<qint64, qint64> m_claims;                // comment → gold claimed
    QSet<QString> m_claimedBy;                     // "<post>:<user>"
};

} // namespace fake
