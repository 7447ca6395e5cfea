/*
 * Binds the JSON keys of the promotion records to their members and generates their readers and
 * writers. Each jsonFields() holds the one table used in both directions: fromJson fills an empty
 * record through it and toJson writes through it, so a member missing from the table is neither
 * read nor written. The feed nests items and an item nests a post, each with a table of its own.
 */
#include "entity/circle/circle_promotion_entities.h"

const core::JsonFields<CirclePromotionOrderEntity> &CirclePromotionOrderEntity::jsonFields()
{
    using E = CirclePromotionOrderEntity;
    // Built on the first call and kept until the program ends; C++ runs this initialisation once
    // even when several threads arrive together. Being static, it may be returned by reference.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("postId", &E::postId)
                                   .field("costGold", &E::costGold)
                                   .field("durationMinutes", &E::durationMinutes)
                                   .field("startedAt", &E::startedAt)
                                   .field("endsAt", &E::endsAt)
                                   .field("terminatedAt", &E::terminatedAt)
                                   .field("refundGold", &E::refundGold)
                                   .field("status", &E::status)
                                   .field("reason", &E::reason);
    return fields;
}
// An order read from {"id": 7} has `id` 7 and nine absent fields; written back it has all ten
// keys, nine of them null.
SORV_CIRCLE_RECORD_IO(CirclePromotionOrderEntity)

const core::JsonFields<CirclePromotionOfferEntity> &CirclePromotionOfferEntity::jsonFields()
{
    using E = CirclePromotionOfferEntity;
    // Both orders use the same record type under scalar keys, so one that cannot be read goes
    // absent without failing the offer or the other order.
    static const auto fields = core::JsonFields<E>()
                                   .field("enabled", &E::enabled)
                                   .field("maxActive", &E::maxActive)
                                   .field("costGold", &E::costGold)
                                   .field("durationMinutes", &E::durationMinutes)
                                   .field("dailyLimit", &E::dailyLimit)
                                   .field("configVersion", &E::configVersion)
                                   .field("remainingSlots", &E::remainingSlots)
                                   .field("purchasesToday", &E::purchasesToday)
                                   .field("currentGold", &E::currentGold)
                                   .field("serverNow", &E::serverNow)
                                   .field("canPurchase", &E::canPurchase)
                                   .field("disabledReason", &E::disabledReason)
                                   .field("activeOrder", &E::activeOrder)
                                   .field("lastOrder", &E::lastOrder);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CirclePromotionOfferEntity)

const core::JsonFields<CirclePromotionPurchaseEntity> &CirclePromotionPurchaseEntity::jsonFields()
{
    using E = CirclePromotionPurchaseEntity;
    static const auto fields = core::JsonFields<E>()
                                   .field("order", &E::order)
                                   .field("currentGold", &E::currentGold)
                                   .field("serverNow", &E::serverNow);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CirclePromotionPurchaseEntity)

const core::JsonFields<CirclePromotionItemEntity> &CirclePromotionItemEntity::jsonFields()
{
    using E = CirclePromotionItemEntity;
    // `post` is a scalar key: if the post fails, say because its `imageList` is not an array, the
    // item keeps `orderId` and `endsAt` with `post` absent. Test it before use.
    static const auto fields =
        core::JsonFields<E>().field("orderId", &E::orderId).field("endsAt", &E::endsAt).field("post", &E::post);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CirclePromotionItemEntity)

const core::JsonFields<CirclePromotionFeedEntity> &CirclePromotionFeedEntity::jsonFields()
{
    using E = CirclePromotionFeedEntity;
    // `serverNow` is given once for the feed and `endsAt` per item, so a remaining time needs
    // both: 1000000 and 1090000 leave 90000 ms, or 90 seconds.
    static const auto fields = core::JsonFields<E>()
                                   .field("serverNow", &E::serverNow)
                                   .field("currentGold", &E::currentGold)
                                   .field("list", &E::list);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CirclePromotionFeedEntity)

SORV_REGISTER_JSON_RECORD(CirclePromotionOrderEntity)
SORV_REGISTER_JSON_RECORD(CirclePromotionOfferEntity)
SORV_REGISTER_JSON_RECORD(CirclePromotionPurchaseEntity)
SORV_REGISTER_JSON_RECORD(CirclePromotionItemEntity)
SORV_REGISTER_JSON_RECORD(CirclePromotionFeedEntity)
