/*
 * Value types that carry server replies to the social screens, with no logic beyond what
 * SORV_CIRCLE_RECORD declares. They reuse the author and post records, which is why both headers
 * are included in full: an optional member needs the complete type. Smaller check-in records are
 * defined ahead of the ones that hold them, and that order has to stay.
 */
#pragma once

// What the community's social features receive: a user's profile with its counters,
// an entry of the community messages, the daily check-in status with its recent days,
// and the check-in ranking.

#include "entity/circle/circle_author_entity.h"
#include "entity/circle/circle_post_entity.h"
#include "entity/circle/circle_record.h"

#include <QList>
#include <QString>

#include <optional>

struct CircleUserProfileEntity {
    std::optional<CircleAuthorEntity> user;
    std::optional<CirclePostEntity> profilePinnedPost;
    std::optional<qint64> followingCount;
    std::optional<qint64> followerCount;
    std::optional<qint64> friendCount;
    std::optional<qint64> badgeCount;
    std::optional<qint64> postCount;
    std::optional<qint64> commentCount;
    std::optional<qint64> favoriteCount;
    std::optional<qint64> likedPostCount;
    std::optional<qint64> receivedLikeCount;
    std::optional<qint64> receivedFavoriteCount;
    std::optional<qint64> receivedCommentSupportCount;
    std::optional<qint64> receivedInteractionCount;
    std::optional<qint64> joinedDays;
    // Testing an optional flag directly asks only whether it is present: `if (followed)` is true
    // for a stored false. Compare with true, or use value_or(false), to read the answer.
    std::optional<bool> self;
    std::optional<bool> followed;
    std::optional<bool> blocked;

    SORV_CIRCLE_RECORD(CircleUserProfileEntity)
};

struct CircleMessageEntity {
    std::optional<qint64> id;
    std::optional<qint64> messageType;
    std::optional<QString> actionType; // "comment_post", "reply_comment", … "user_mute"
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<CircleAuthorEntity> actor;
    std::optional<QString> relatedType; // "post" for a post
    // Read together with `relatedType`, which says what kind of thing the id belongs to.
    std::optional<qint64> relatedId;
    std::optional<bool> read;
    std::optional<QString> createdAt;

    SORV_CIRCLE_RECORD(CircleMessageEntity)
};

struct CircleCheckInRecordEntity {
    std::optional<QString> date;
    std::optional<QString> type;

    SORV_CIRCLE_RECORD(CircleCheckInRecordEntity)
};

// The user's daily check-in status; also the reply to a check-in and a make-up one.
struct CircleCheckInStatusEntity {
    // Absent means the reply did not say, which is not the same as false.
    std::optional<bool> checkedIn;
    std::optional<bool> rewarded;
    std::optional<qint64> awardGold;
    std::optional<qint64> currentGold;
    std::optional<QString> taskName;
    std::optional<QString> message;
    std::optional<qint64> totalDays;
    std::optional<qint64> continuousDays;
    std::optional<qint64> maxContinuousDays;
    std::optional<qint64> rankNo;
    std::optional<qint64> makeupCostGold;
    std::optional<qint64> makeupLimitDays;
    // Lists cannot be absent; with no entries they are empty.
    QList<QString> missedDates;
    QList<CircleCheckInRecordEntity> recentRecords;

    SORV_CIRCLE_RECORD(CircleCheckInStatusEntity)
};

struct CircleCheckInRankItemEntity {
    std::optional<qint64> rankNo;
    std::optional<qint64> userId;
    std::optional<qint64> totalDays;
    std::optional<qint64> continuousDays;
    std::optional<qint64> maxContinuousDays;
    std::optional<QString> lastCheckInDate;
    std::optional<CircleAuthorEntity> user;

    SORV_CIRCLE_RECORD(CircleCheckInRankItemEntity)
};

struct CircleCheckInRankEntity {
    std::optional<QString> rankType; // "continuous" or "total"
    QList<CircleCheckInRankItemEntity> list;
    // Stored apart from `list`; nothing here ties it to a row there, so the user may appear in
    // both, in one or in neither.
    std::optional<CircleCheckInRankItemEntity> myRank;

    SORV_CIRCLE_RECORD(CircleCheckInRankEntity)
};
