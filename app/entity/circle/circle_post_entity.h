/*
 * Plain value types in dependency order: the small records come first and CirclePostEntity last,
 * because a std::optional member needs its type complete. SORV_CIRCLE_RECORD declares the same
 * reader, writer, descriptor and memberwise equality for each, so comparing two posts also
 * compares their nested records and lists. Every member that is not a list is optional, which
 * keeps a value the service left out apart from 0, false or an empty string. A new member also
 * needs an entry in its type's jsonFields(), or equality would see it while JSON would not.
 */
#pragma once

// The community post as the service sends it, with the records nested in it: images,
// poll and options, the points red packet, supporters, the topic and the first
// comment. Held by every community screen as a shared object and changed in place by
// actions (a like, a vote, a moderation mark); never stored on disk.
//
// `status`: "1" under review, "2" published, "3" rejected, "4" hidden, "5" deleted.

#include "entity/circle/circle_author_entity.h"
#include "entity/circle/circle_record.h"

#include <QList>
#include <QString>

#include <optional>

struct CirclePostImageEntity {
    std::optional<qint64> id;
    std::optional<qint64> postId;
    std::optional<qint64> userId;
    std::optional<QString> qiniuKey;
    std::optional<QString> auditPreviewUrl;
    std::optional<qint64> sort;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> sizeBytes;
    std::optional<bool> imageAvailable;

    SORV_CIRCLE_RECORD(CirclePostImageEntity)
};

struct CirclePollOptionEntity {
    std::optional<qint64> id;
    std::optional<QString> optionText;
    std::optional<qint64> voteCount;
    std::optional<qint64> sort;
    std::optional<bool> selected;

    SORV_CIRCLE_RECORD(CirclePollOptionEntity)
};

// The user's vote shows in several places: `voted`, `myOptionIds`, and `selected` and `voteCount`
// on the options. Nothing here derives one from another, so code that changes a poll in place has
// to update them together.
struct CirclePollEntity {
    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<bool> multipleChoice;
    std::optional<qint64> totalVoteCount;
    std::optional<bool> voted;
    // Order counts in list equality: [3, 5] and [5, 3] make two polls unequal.
    QList<qint64> myOptionIds;
    QList<CirclePollOptionEntity> optionList;
    std::optional<QString> endAt;

    SORV_CIRCLE_RECORD(CirclePollEntity)
};

struct CircleRedPacketEntity {
    std::optional<qint64> id;
    std::optional<qint64> totalGold;
    std::optional<qint64> totalCount;
    std::optional<qint64> perUserGold;
    std::optional<qint64> claimedGold;
    std::optional<qint64> claimedCount;
    std::optional<qint64> refundedGold;
    // A number, unlike the post's textual `status`; the kStatus constants of CirclePostEntity do
    // not apply to it.
    std::optional<qint64> status;
    // Read from its own key, not worked out from `status`, the counts or `expireAt`.
    std::optional<bool> available;
    std::optional<QString> expireAt;

    SORV_CIRCLE_RECORD(CircleRedPacketEntity)
};

struct CircleSupporterEntity {
    std::optional<qint64> id;
    std::optional<CircleAuthorEntity> user;
    std::optional<qint64> gold;
    std::optional<QString> createdAt;

    SORV_CIRCLE_RECORD(CircleSupporterEntity)
};

struct CircleTopicEntity {
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<qint64> postCount;
    std::optional<qint64> heatValue;
    std::optional<qint64> rankHeatValue;
    std::optional<QString> rankTag;
    std::optional<QString> createdAt;

    SORV_CIRCLE_RECORD(CircleTopicEntity)
};

struct CirclePostFirstCommentEntity {
    std::optional<qint64> id;
    std::optional<qint64> userId;
    std::optional<QString> authorNick;
    std::optional<QString> content;
    std::optional<QString> createdAt;

    SORV_CIRCLE_RECORD(CirclePostFirstCommentEntity)
};

struct CirclePostEntity {
    // Text, since `status` is a string: it holds "2", not the number 2. Wrap a constant in
    // QLatin1String to compare it, as isPublished() does.
    static constexpr const char *kStatusReviewing = "1";
    static constexpr const char *kStatusPublished = "2";
    static constexpr const char *kStatusRejected = "3";
    static constexpr const char *kStatusHidden = "4";
    static constexpr const char *kStatusDeleted = "5";

    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<QString> summary;
    std::optional<QString> coverImage;
    std::optional<bool> coverImageAvailable;
    std::optional<bool> aiGenerated;
    std::optional<bool> supportEnabled;
    std::optional<bool> commentClosed;
    // Read from its own key and not computed from `imageList`, so the two can differ.
    std::optional<qint64> imageCount;
    std::optional<QString> status;
    std::optional<QString> reviewReason;
    std::optional<bool> top;
    std::optional<bool> bottom;
    std::optional<bool> feedSelfOnly;
    std::optional<bool> essence;
    std::optional<bool> announcement;
    std::optional<bool> activity;
    std::optional<qint64> viewCount;
    std::optional<qint64> likeCount;
    std::optional<qint64> commentCount;
    std::optional<qint64> favoriteCount;
    std::optional<qint64> shareCount;
    std::optional<qint64> supportCount;
    std::optional<qint64> supportUserCount;
    std::optional<qint64> heatValue;
    std::optional<bool> liked;
    std::optional<bool> favorited;
    std::optional<bool> pendingEdit;
    std::optional<qint64> pendingEditId;
    std::optional<qint64> editId;
    // An integer for the edit, separate from the post's own textual `status`; isPublished() does
    // not look at it.
    std::optional<qint64> editStatus;
    std::optional<QString> editReviewReason;
    std::optional<QString> editCreatedAt;
    std::optional<QString> editReviewedAt;
    std::optional<QString> publishedAt;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<CircleAuthorEntity> author;
    std::optional<CircleTopicEntity> topic;
    std::optional<CirclePostFirstCommentEntity> firstComment;
    std::optional<CirclePollEntity> poll;
    std::optional<CircleRedPacketEntity> redPacket;
    QList<CirclePostImageEntity> imageList;
    QList<CircleSupporterEntity> supporterList;

    // Published ("2"): the only state that takes likes, comments and votes.
    bool isPublished() const { return status && *status == QLatin1String(kStatusPublished); }

    // Equality covers every member, not just `id`: the same post with likeCount 3 and then 4
    // compares unequal, and an absent count differs from 0. Match on `id` to find a post again
    // after it has changed.
    SORV_CIRCLE_RECORD(CirclePostEntity)
};
