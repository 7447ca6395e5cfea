#pragma once

// Writing posts on the fake service: drafts that own the images of a new post, the
// submission of a new or rejected post, the edit of a published post, each answered by
// a review script, and the points a red packet takes from its author.
//
//   fake::CirclePostWorld posts(service, accounts, circle);
//   posts.reviewScript = {"2"};          // the next submission is published at once
//   posts.allowEdit(42);                 // POST /app/circle/post/42/edit answers
//
// POST /app/circle/post/draft → data {id} (a new draft of the signed-in user);
// DELETE /app/circle/post/draft/<id> abandons it; POST /app/circle/post/submit
// {title, content, …, postId?} → the post with the status the script gives ("1" when
// the script is empty); a published post joins the front of the feed. A red packet
// whose points exceed the author's answers 400 "积分不足"; otherwise they are taken.

#include "fake_service/fake_account.h"
#include "fake_service/fake_circle.h"
#include "fake_service/fake_service.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class CirclePostWorld {
public:
    using Json = nlohmann::ordered_json;

    CirclePostWorld(Service &service, AccountService &accounts, CircleWorld &circle);

    // Registers the edit route of a post of the feed.
    void allowEdit(qint64 postId);

    // ---- faults and scripts ----
    std::optional<int> draftFailStatus;   // the draft request answers this status, "草稿服务繁忙"
    bool draftDataNotMap = false;         // the draft reply's data is a text
    std::optional<int> submitFailStatus;  // submit and edit answer this status, "发布服务繁忙"
    bool submitDataNotMap = false;        // a successful submit answers data true
    std::optional<int> abandonFailStatus; // the abandon answers this status
    // Status of the next submissions ("1" reviewing, "2" published, "3" rejected), oldest first.
    QStringList reviewScript;
    // editStatus of the next edits (1 reviewing, 2 published, 3 rejected).
    QList<int> editScript;
    QString reviewReason;

    // ---- journal ----
    int draftRequests = 0;
    QList<qint64> drafts;          // created, in order
    QSet<qint64> abandonedDrafts;  // abandoned
    QSet<qint64> submittedDrafts;  // turned into posts
    QList<Json> submissions;       // submit bodies, in order
    QList<QPair<qint64, Json>> edits; // edit bodies with the post id
    qint64 nextId = 9001;

    // Drafts neither abandoned nor submitted.
    QList<qint64> openDrafts() const;

private:
    Reply draft(const Request &request);
    Reply abandon(const Request &request);
    Reply submit(const Request &request);
    Reply edit(qint64 postId, const Request &request);
    Json postFrom(qint64 id, qint64 userId, const Json &body, const QString &status) const;

    Service &m_service;
    AccountService &m_accounts;
    CircleWorld &m_circle;
};

} // namespace fake
