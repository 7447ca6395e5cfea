#pragma once

// Running paid promotions of the community home: the list the strip above the feed
// shows on the "全部" tab, the filter that keeps a promoted post out of the regular
// feed, and what the purchase shares (eligibility, the points of a reply, a pending
// purchase). Times are compared with the service's own present (`serverNow`).

#include "data/account/account_request_guard.h"
#include "entity/circle/circle_promotion_entities.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class CirclePromotionPurchases;
class EventSubscription;
class ResponseEntity;

class CirclePromotionUtil {
public:
    // A published post with an id that is neither pinned, sunk, an announcement, an
    // activity nor limited to its author.
    static bool canOffer(const CirclePostEntity &post);
    // Stores a points balance carried by a reply, while `check` holds and the account's
    // user record is still the one seen when the request started; then announces it.
    static QCoro::Task<> syncGold(std::optional<qint64> gold, AccountRequestGuard::Check check, qint64 expectedRevision);
    // A purchase for the post still waits for its result ("circlePromotionPending:
    // <userId>:<postId>" in the settings store).
    static bool hasPending(qint64 postId);
    static QString pendingKey(qint64 userId, qint64 postId);
    // Buys the promotion of `postId` at the offer's configuration version for the user
    // signed in now. The order, or none when there is nothing to report (a failure, an
    // unconfirmed result, another account by now); the toasts are shown inside.
    static QCoro::Task<std::optional<CirclePromotionPurchaseEntity>> purchase(qint64 configVersion, qint64 postId);
    // The one purchase book of the process.
    static CirclePromotionPurchases &_purchases();
};

class CirclePromotionController : public std::enable_shared_from_this<CirclePromotionController> {
public:
    using Fetch = std::function<QCoro::Task<ResponseEntity>()>;

    // `fetch` none: GET /app/circle/promotion/list through the HTTP client.
    static std::shared_ptr<CirclePromotionController> create(Fetch fetch = {});
    ~CirclePromotionController();

    // With `enabled` given, stores it; when promotions are off, clears. Otherwise loads
    // the list and keeps the items with a post and an end after the service's present.
    // Completes when replaced or dropped; an unreadable list throws and keeps the items.
    QCoro::Task<> refresh(std::optional<bool> enabled = std::nullopt);
    void clear();
    // The detail's report of a changed post (none: deleted).
    void syncPost(qint64 postId, const std::optional<CirclePostEntity> &post);
    void dispose();

    bool enabled() const { return m_enabled; }
    bool isDisposed() const { return m_disposed; }
    const QList<CirclePromotionItemEntity> &items() const { return m_items; }
    QList<CirclePromotionItemEntity> &mutableItems() { return m_items; }
    // Listeners run after each change of the list; the id removes one.
    int addListener(std::function<void()> listener);
    void removeListener(int id);
    void notify();

private:
    CirclePromotionController() = default;
    void subscribe();

    Fetch m_fetch;
    bool m_enabled = false;
    bool m_disposed = false;
    AccountRequestGuard m_guard;
    QList<CirclePromotionItemEntity> m_items;
    QList<QPair<int, std::function<void()>>> m_listeners;
    int m_nextListener = 1;
    std::unique_ptr<EventSubscription> m_subscription;
    std::unique_ptr<EventSubscription> m_sessionSubscription;
};

// The posts that are not among the promotions' posts, in order (posts without id stay).
QList<std::shared_ptr<CirclePostEntity>> circleRegularFeedPosts(const QList<std::shared_ptr<CirclePostEntity>> &posts,
                                                                const QList<CirclePromotionItemEntity> &promotions);
