#pragma once

// The comment writing side of the community on the fake service: the rich comment
// configuration, comment upload sessions and comment creation, plus the badge pages of
// community users. Exact routes (and one DELETE prefix), so they answer before the
// community's other paths.
//
//   fake::CircleCommentWorld comments(service, accounts, &storage);
//
// GET /app/circle/comment/config → `config` (or `configStatus` with "配置加载失败").
// POST /app/circle/comment/upload-session {postId, clientRequestId} (signed in) → {id}.
// DELETE /app/circle/comment/upload-session/<id> closes an open session of that user.
// POST /app/circle/comment: checks the body's key order, at most 20 mentioned users, at
// most 9 images each stored in the storage host (when one is given), an open session
// of the user for images; creates one comment per user and clientRequestId (a repeat
// answers the same comment), then the session belongs to the comment. `nextCreateReplies`
// answer instead (one each, oldest first; Reply::hold() holds it) after the comment was
// made or refused as a normal request would be (`createCommitsFirst`).
// GET /app/circle/user/<id>/badges?page&pageSize: `badges[id]` in pages.

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"
#include "fake_service/fake_storage_host.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace fake {

class CircleCommentWorld {
public:
    using Json = nlohmann::ordered_json;

    CircleCommentWorld(Service &service, AccountService &accounts, StorageHost *storage = nullptr);

    // ---- configuration ----
    // The 32 inline emoji of the basic pack by default.
    Json config;
    std::optional<int> configStatus;
    bool holdConfig = false;
    int configRequests = 0;

    // ---- upload sessions ----
    struct UploadSession {
        QString id;
        qint64 userId = 0;
        qint64 postId = 0;
        QString clientRequestId;
        bool open = true;   // neither abandoned nor used by a comment
        bool used = false;  // a comment owns it
    };
    QList<UploadSession> sessions;
    QStringList openSessionIds() const;
    std::optional<int> sessionFailStatus;
    int abandonRequests = 0;

    // ---- comments ----
    struct Created {
        qint64 id = 0;
        qint64 userId = 0;
        QString clientRequestId;
        Json body;
    };
    QList<Created> comments;
    // Bodies as received, in order (repeats included).
    QList<Json> createBodies;
    QStringList bodyProblems;
    // Replies that answer the next create requests instead of the normal one.
    QList<Reply> nextCreateReplies;
    // With a held or faulty reply, the comment is still made first (the service did the
    // work, the answer got lost).
    bool createCommitsFirst = true;
    // The rules of the post being commented on: a reply here refuses the comment.
    std::function<std::optional<Reply>(const Request &, qint64 userId, const Json &body)> beforeCreate;
    // Completes the created comment's answer (`repeat`: the same clientRequestId again).
    std::function<void(Json &data, qint64 commentId, qint64 userId, const Json &body, bool repeat)> afterCreate;
    // Comments per clientRequestId (for the invariant: at most one each).
    int commentsWithRequestId(const QString &clientRequestId) const;

    // ---- badges ----
    QHash<qint64, QList<Json>> badges;
    std::optional<int> badgeFailStatus;
    bool holdBadges = false;
    QList<int> badgePages; // pages asked for, in arrival order
    void addBadgeUser(qint64 userId);
    static Json badge(qint64 id, const QString &name, const QString &description = {}, const QString &expireAt = {},
                      bool equipped = false, const QString &url = QStringLiteral("https://img.example.invalid/badge.png"));

    Reply answerNow(const Request &request);

private:
    Reply configReply();
    Reply openSession(const Request &request);
    Reply abandonSession(const Request &request);
    Reply createComment(const Request &request);
    Reply commitComment(const Request &request);
    Reply badgePage(const Request &request);

    Service &m_service;
    AccountService &m_accounts;
    StorageHost *m_storage;
    qint64 m_nextComment = 5001;
    int m_nextSession = 1;
};

} // namespace fake
