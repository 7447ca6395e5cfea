/*
 * Holds the JSON key tables for a community post and the records that go with it: images, poll and
 * options, red packet, supporters, topic and first comment. Every record follows one pattern:
 * jsonFields() builds its table once, SORV_CIRCLE_RECORD_IO supplies the reading and writing, and
 * a registration at the end names the record. A new record needs all three, and a new member needs
 * an entry in its table. No totals are computed or cross-checked here; related values are carried
 * as separate keys.
 */
#include "entity/circle/circle_post_entity.h"

const core::JsonFields<CirclePostImageEntity> &CirclePostImageEntity::jsonFields()
{
    using E = CirclePostImageEntity;
    // The string is the key in the JSON and the pointer is the member it fills. A wrong member
    // name stops the build, but a misspelt key compiles and simply never matches. This table
    // resembles that of CircleCommentImageEntity without being interchangeable: it has postId,
    // userId, auditPreviewUrl and sort, and lacks resourceId.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("postId", &E::postId)
                                   .field("userId", &E::userId)
                                   .field("qiniuKey", &E::qiniuKey)
                                   .field("auditPreviewUrl", &E::auditPreviewUrl)
                                   .field("sort", &E::sort)
                                   .field("width", &E::width)
                                   .field("height", &E::height)
                                   .field("sizeBytes", &E::sizeBytes)
                                   .field("imageAvailable", &E::imageAvailable);
    // The table is a function-local static, so the reference stays valid after the call and later
    // calls do no building.
    return fields;
}
SORV_CIRCLE_RECORD_IO(CirclePostImageEntity)

const core::JsonFields<CirclePollOptionEntity> &CirclePollOptionEntity::jsonFields()
{
    using E = CirclePollOptionEntity;
    // Both voteCount and selected belong to the single option; the poll has its own
    // totalVoteCount, voted and myOptionIds.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("optionText", &E::optionText)
                                   .field("voteCount", &E::voteCount)
                                   .field("sort", &E::sort)
                                   .field("selected", &E::selected);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CirclePollOptionEntity)

const core::JsonFields<CirclePollEntity> &CirclePollEntity::jsonFields()
{
    using E = CirclePollEntity;
    // Nothing here derives the poll's values from its options or the other way round. Code that
    // records a vote locally has to update both sides: for an option with id 7, its selected and
    // voteCount as well as the poll's myOptionIds, voted and totalVoteCount.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("title", &E::title)
                                   .field("multipleChoice", &E::multipleChoice)
                                   .field("totalVoteCount", &E::totalVoteCount)
                                   .field("voted", &E::voted)
                                   .field("myOptionIds", &E::myOptionIds)
                                   .field("optionList", &E::optionList)
                                   .field("endAt", &E::endAt);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CirclePollEntity)

const core::JsonFields<CircleRedPacketEntity> &CircleRedPacketEntity::jsonFields()
{
    using E = CircleRedPacketEntity;
    // The total, claimed and refunded amounts are separate entries and there is no key for what
    // remains, so code that needs the remainder has to work it out. "status" and "available" are
    // likewise independent entries; neither is computed from the other.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("totalGold", &E::totalGold)
                                   .field("totalCount", &E::totalCount)
                                   .field("perUserGold", &E::perUserGold)
                                   .field("claimedGold", &E::claimedGold)
                                   .field("claimedCount", &E::claimedCount)
                                   .field("refundedGold", &E::refundedGold)
                                   .field("status", &E::status)
                                   .field("available", &E::available)
                                   .field("expireAt", &E::expireAt);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CircleRedPacketEntity)

const core::JsonFields<CircleSupporterEntity> &CircleSupporterEntity::jsonFields()
{
    using E = CircleSupporterEntity;
    // The person is nested under "user" here, while posts and comments use "author". Reusing the
    // wrong key would compile and leave the member unfilled.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("user", &E::user)
                                   .field("gold", &E::gold)
                                   .field("createdAt", &E::createdAt);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CircleSupporterEntity)

const core::JsonFields<CircleTopicEntity> &CircleTopicEntity::jsonFields()
{
    using E = CircleTopicEntity;
    // "heatValue" and "rankHeatValue" are two different keys with their own members, so one does
    // not stand in for the other when it is absent. The post table has a "heatValue" of its own
    // too.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("name", &E::name)
                                   .field("description", &E::description)
                                   .field("postCount", &E::postCount)
                                   .field("heatValue", &E::heatValue)
                                   .field("rankHeatValue", &E::rankHeatValue)
                                   .field("rankTag", &E::rankTag)
                                   .field("createdAt", &E::createdAt);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CircleTopicEntity)

const core::JsonFields<CirclePostFirstCommentEntity> &CirclePostFirstCommentEntity::jsonFields()
{
    using E = CirclePostFirstCommentEntity;
    // A flat record, not a shortened CircleCommentEntity: the author appears as userId and
    // authorNick instead of a nested "author" object. JSON in the full comment's shape would fill
    // id, content and createdAt here but leave the author's members unset. There is no "replies"
    // key either, so this record does not nest and needs no depth limit.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("userId", &E::userId)
                                   .field("authorNick", &E::authorNick)
                                   .field("content", &E::content)
                                   .field("createdAt", &E::createdAt);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CirclePostFirstCommentEntity)

const core::JsonFields<CirclePostEntity> &CirclePostEntity::jsonFields()
{
    using E = CirclePostEntity;
    // Several groups look alike and must not be crossed. "status" and "reviewReason" stand beside
    // "editStatus" and "editReviewReason", "pendingEditId" beside "editId", and "supportCount"
    // beside "supportUserCount". The pointers do not guard against a mix-up between members of the
    // same type, so check key and member together when adding a line. "imageCount" is also read as
    // its own value and not taken from the length of imageList.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("title", &E::title)
                                   .field("content", &E::content)
                                   .field("summary", &E::summary)
                                   .field("coverImage", &E::coverImage)
                                   .field("coverImageAvailable", &E::coverImageAvailable)
                                   .field("aiGenerated", &E::aiGenerated)
                                   .field("supportEnabled", &E::supportEnabled)
                                   .field("commentClosed", &E::commentClosed)
                                   .field("imageCount", &E::imageCount)
                                   .field("status", &E::status)
                                   .field("reviewReason", &E::reviewReason)
                                   .field("top", &E::top)
                                   .field("bottom", &E::bottom)
                                   .field("feedSelfOnly", &E::feedSelfOnly)
                                   .field("essence", &E::essence)
                                   .field("announcement", &E::announcement)
                                   .field("activity", &E::activity)
                                   .field("viewCount", &E::viewCount)
                                   .field("likeCount", &E::likeCount)
                                   .field("commentCount", &E::commentCount)
                                   .field("favoriteCount", &E::favoriteCount)
                                   .field("shareCount", &E::shareCount)
                                   .field("supportCount", &E::supportCount)
                                   .field("supportUserCount", &E::supportUserCount)
                                   .field("heatValue", &E::heatValue)
                                   .field("liked", &E::liked)
                                   .field("favorited", &E::favorited)
                                   .field("pendingEdit", &E::pendingEdit)
                                   .field("pendingEditId", &E::pendingEditId)
                                   .field("editId", &E::editId)
                                   .field("editStatus", &E::editStatus)
                                   .field("editReviewReason", &E::editReviewReason)
                                   .field("editCreatedAt", &E::editCreatedAt)
                                   .field("editReviewedAt", &E::editReviewedAt)
                                   .field("publishedAt", &E::publishedAt)
                                   .field("createdAt", &E::createdAt)
                                   .field("updatedAt", &E::updatedAt)
                                   .field("author", &E::author)
                                   .field("topic", &E::topic)
                                   .field("firstComment", &E::firstComment)
                                   .field("poll", &E::poll)
                                   .field("redPacket", &E::redPacket)
                                   .field("imageList", &E::imageList)
                                   .field("supporterList", &E::supporterList);
    return fields;
}
// The whole post goes through the shared reader, unlike CircleCommentEntity, whose fromJson treats
// two keys separately. In particular, imageList gets no limit of nine and no skipping of bad
// elements in this file; whatever the common rules do with a malformed value applies to it as
// well.
SORV_CIRCLE_RECORD_IO(CirclePostEntity)

SORV_REGISTER_JSON_RECORD(CirclePostImageEntity)
SORV_REGISTER_JSON_RECORD(CirclePollOptionEntity)
SORV_REGISTER_JSON_RECORD(CirclePollEntity)
SORV_REGISTER_JSON_RECORD(CircleRedPacketEntity)
SORV_REGISTER_JSON_RECORD(CircleSupporterEntity)
SORV_REGISTER_JSON_RECORD(CircleTopicEntity)
SORV_REGISTER_JSON_RECORD(CirclePostFirstCommentEntity)
SORV_REGISTER_JSON_RECORD(CirclePostEntity)
