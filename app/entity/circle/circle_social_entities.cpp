/*
 * Holds the key tables of the profile, message, check-in and ranking records and generates their
 * readers and writers. A call to fromJson or toJson goes through the type's jsonFields(), which
 * builds its table on first use and returns the same object from then on. Nested authors, posts,
 * check-in records and rank items are converted by their own types. How a nested value is held
 * decides what a bad one costs: under a scalar key it is dropped alone, in a list it takes the
 * owning record with it.
 */
#include "entity/circle/circle_social_entities.h"

const core::JsonFields<CircleUserProfileEntity> &CircleUserProfileEntity::jsonFields()
{
    using E = CircleUserProfileEntity;
    // Key and member are paired by hand. Many members here share one type, so binding
    // "followerCount" to followingCount would compile and silently swap the numbers; check both
    // halves of a line when editing it.
    static const auto fields = core::JsonFields<E>()
                                   .field("user", &E::user)
                                   .field("profilePinnedPost", &E::profilePinnedPost)
                                   .field("followingCount", &E::followingCount)
                                   .field("followerCount", &E::followerCount)
                                   .field("friendCount", &E::friendCount)
                                   .field("badgeCount", &E::badgeCount)
                                   .field("postCount", &E::postCount)
                                   .field("commentCount", &E::commentCount)
                                   .field("favoriteCount", &E::favoriteCount)
                                   .field("likedPostCount", &E::likedPostCount)
                                   .field("receivedLikeCount", &E::receivedLikeCount)
                                   .field("receivedFavoriteCount", &E::receivedFavoriteCount)
                                   .field("receivedCommentSupportCount", &E::receivedCommentSupportCount)
                                   .field("receivedInteractionCount", &E::receivedInteractionCount)
                                   .field("joinedDays", &E::joinedDays)
                                   .field("self", &E::self)
                                   .field("followed", &E::followed)
                                   .field("blocked", &E::blocked);
    return fields;
}
// Failures stop at the nearest scalar key. If the pinned post's `poll` has a bad option, only the
// poll goes absent; if the post's own `supporterList` is bad, the whole `profilePinnedPost` does.
// In both cases the profile keeps its user and counters.
SORV_CIRCLE_RECORD_IO(CircleUserProfileEntity)

const core::JsonFields<CircleMessageEntity> &CircleMessageEntity::jsonFields()
{
    using E = CircleMessageEntity;
    // `relatedId` means nothing without `relatedType`: 12 is the id of a post only when the type
    // is "post". The two are read independently, so either may be absent while the other is set.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("messageType", &E::messageType)
                                   .field("actionType", &E::actionType)
                                   .field("title", &E::title)
                                   .field("content", &E::content)
                                   .field("actor", &E::actor)
                                   .field("relatedType", &E::relatedType)
                                   .field("relatedId", &E::relatedId)
                                   .field("read", &E::read)
                                   .field("createdAt", &E::createdAt);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CircleMessageEntity)

const core::JsonFields<CircleCheckInRecordEntity> &CircleCheckInRecordEntity::jsonFields()
{
    using E = CircleCheckInRecordEntity;
    // The date is kept as text and not parsed, so the reader does not check its form.
    static const auto fields = core::JsonFields<E>().field("date", &E::date).field("type", &E::type);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CircleCheckInRecordEntity)

const core::JsonFields<CircleCheckInStatusEntity> &CircleCheckInStatusEntity::jsonFields()
{
    using E = CircleCheckInStatusEntity;
    // `missedDates` and `recentRecords` are the only list keys here. One element that does not
    // convert fails the whole status, including the gold and day counts that read correctly.
    static const auto fields = core::JsonFields<E>()
                                   .field("checkedIn", &E::checkedIn)
                                   .field("rewarded", &E::rewarded)
                                   .field("awardGold", &E::awardGold)
                                   .field("currentGold", &E::currentGold)
                                   .field("taskName", &E::taskName)
                                   .field("message", &E::message)
                                   .field("totalDays", &E::totalDays)
                                   .field("continuousDays", &E::continuousDays)
                                   .field("maxContinuousDays", &E::maxContinuousDays)
                                   .field("rankNo", &E::rankNo)
                                   .field("makeupCostGold", &E::makeupCostGold)
                                   .field("makeupLimitDays", &E::makeupLimitDays)
                                   .field("missedDates", &E::missedDates)
                                   .field("recentRecords", &E::recentRecords);
    return fields;
}
// A default status is written as fourteen keys: twelve nulls and two empty arrays.
SORV_CIRCLE_RECORD_IO(CircleCheckInStatusEntity)

const core::JsonFields<CircleCheckInRankItemEntity> &CircleCheckInRankItemEntity::jsonFields()
{
    using E = CircleCheckInRankItemEntity;
    // `userId` stands beside the nested `user`, so a row can still be tied to its user when the
    // author record goes absent.
    static const auto fields = core::JsonFields<E>()
                                   .field("rankNo", &E::rankNo)
                                   .field("userId", &E::userId)
                                   .field("totalDays", &E::totalDays)
                                   .field("continuousDays", &E::continuousDays)
                                   .field("maxContinuousDays", &E::maxContinuousDays)
                                   .field("lastCheckInDate", &E::lastCheckInDate)
                                   .field("user", &E::user);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CircleCheckInRankItemEntity)

const core::JsonFields<CircleCheckInRankEntity> &CircleCheckInRankEntity::jsonFields()
{
    using E = CircleCheckInRankEntity;
    // `list` and `myRank` carry the same item type but fail differently: a bad element in `list`
    // fails the whole ranking, while a bad `myRank` only goes absent and leaves the list usable.
    static const auto fields = core::JsonFields<E>()
                                   .field("rankType", &E::rankType)
                                   .field("list", &E::list)
                                   .field("myRank", &E::myRank);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CircleCheckInRankEntity)

SORV_REGISTER_JSON_RECORD(CircleUserProfileEntity)
SORV_REGISTER_JSON_RECORD(CircleMessageEntity)
SORV_REGISTER_JSON_RECORD(CircleCheckInRecordEntity)
SORV_REGISTER_JSON_RECORD(CircleCheckInStatusEntity)
SORV_REGISTER_JSON_RECORD(CircleCheckInRankItemEntity)
SORV_REGISTER_JSON_RECORD(CircleCheckInRankEntity)
