#pragma once

// A community manager's work on posts on the fake community: hiding and restoring
// (status 2 or 4), the five marks (community top and sink exclude each other; at most 5
// posts on top and 3 announcements; top, sink and essence refused on an announcement
// or an activity), limiting a post's exposure in the feed, and muting a post's author.
// A request with a `promotionEndReason` ends the post's running promotion. Others than
// managers get 403.
//
//   fake::CircleModerationWorld moderation(service, accounts, circle);
//
// `hold` holds the replies (release with what `answerNow` gives).

#include "fake_service/fake_account.h"
#include "fake_service/fake_circle.h"
#include "fake_service/fake_service.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class CircleModerationWorld {
public:
    using Json = nlohmann::ordered_json;

    static constexpr int kTopLimit = 5;
    static constexpr int kAnnouncementLimit = 3;

    CircleModerationWorld(Service &service, AccountService &accounts, CircleWorld &circle);

    // Bodies in arrival order: "status", "mark", "feedVisibility", "mute".
    QList<QPair<QString, Json>> bodies;
    // post → the reason its promotion was ended with.
    QHash<qint64, QString> endedPromotions;
    // Muted user → {postId, durationMinutes, reasonType, reason}.
    QHash<qint64, Json> mutes;
    std::optional<int> failStatus;
    bool hold = false;

    Reply answerNow(const Request &request);

private:
    Reply answer(const Request &request, const QString &kind);
    // The refusal of a mark, or none once it is applied.
    std::optional<Reply> mark(Json &post, const Json &body);
    int countMarked(const char *field) const;

    Service &m_service;
    AccountService &m_accounts;
    CircleWorld &m_circle;
};

} // namespace fake
