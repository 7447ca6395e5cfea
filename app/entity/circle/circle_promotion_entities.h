#pragma once

// Paid promotion of a post: the offer for one post with the running and the previous
// order, the reply to a purchase, and the feed of promoted posts. Times are integers,
// milliseconds on the service's clock; `serverNow` is the service's present, and
// remaining times are measured against it, never against the local clock.

#include "entity/circle/circle_post_entity.h"
#include "entity/circle/circle_record.h"

#include <QList>
#include <QString>

#include <optional>

struct CirclePromotionOrderEntity {
    std::optional<qint64> id;
    std::optional<qint64> postId;
    std::optional<qint64> costGold;
    std::optional<qint64> durationMinutes;
    std::optional<qint64> startedAt;
    std::optional<qint64> endsAt;
    std::optional<qint64> terminatedAt;
    std::optional<qint64> refundGold;
    std::optional<QString> status; // "active", "terminated", "expired"
    std::optional<QString> reason;

    SORV_CIRCLE_RECORD(CirclePromotionOrderEntity)
};

struct CirclePromotionOfferEntity {
    std::optional<bool> enabled;
    std::optional<qint64> maxActive;
    std::optional<qint64> costGold;
    std::optional<qint64> durationMinutes;
    std::optional<qint64> dailyLimit;
    std::optional<qint64> configVersion;
    std::optional<qint64> remainingSlots;
    std::optional<qint64> purchasesToday;
    std::optional<qint64> currentGold;
    std::optional<qint64> serverNow;
    std::optional<bool> canPurchase;
    std::optional<QString> disabledReason;
    std::optional<CirclePromotionOrderEntity> activeOrder;
    std::optional<CirclePromotionOrderEntity> lastOrder;

    SORV_CIRCLE_RECORD(CirclePromotionOfferEntity)
};

struct CirclePromotionPurchaseEntity {
    std::optional<CirclePromotionOrderEntity> order;
    std::optional<qint64> currentGold;
    std::optional<qint64> serverNow;

    SORV_CIRCLE_RECORD(CirclePromotionPurchaseEntity)
};

struct CirclePromotionItemEntity {
    std::optional<qint64> orderId;
    std::optional<qint64> endsAt;
    std::optional<CirclePostEntity> post;

    SORV_CIRCLE_RECORD(CirclePromotionItemEntity)
};

struct CirclePromotionFeedEntity {
    std::optional<qint64> serverNow;
    std::optional<qint64> currentGold;
    QList<CirclePromotionItemEntity> list;

    SORV_CIRCLE_RECORD(CirclePromotionFeedEntity)
};
