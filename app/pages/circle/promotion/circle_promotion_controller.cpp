/*
 * Keeps the list of promoted posts for the signed-in account and carries out the purchase of a
 * promotion. A purchase ends by firing CirclePromotionChangedEvent; a subscribed controller
 * answers it by fetching the feed again, so the two halves meet only through the event bus. A
 * session change empties the list at once. Work that spans a suspension carries an
 * AccountRequestGuard check and repeats it after each co_await, so a late reply cannot write into
 * another account's state. Listeners hear of list changes through notify().
 */
#include "pages/circle/promotion/circle_promotion_controller.h"

#include "data/http/account_request.h"
#include "pages/circle/promotion/circle_promotion_purchases.h"

#include "data/account/account.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/hive_util.h"
#include "widget/hud_util.h"

#include <QSet>

namespace {

void promotionToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CirclePromotionPurchase.toast"));
}

} // namespace

bool CirclePromotionUtil::canOffer(const CirclePostEntity &post)
{
    // Unset flags count as false, so a published post with an id and no flags qualifies, while a
    // single true flag rules it out.
    if (!post.id || !post.isPublished()) return false;
    for (const auto *flag : {&post.top, &post.bottom, &post.announcement, &post.activity, &post.feedSelfOnly})
        if (flag->value_or(false)) return false;
    return true;
}

// `expectedRevision` is the user revision read before the request went out. If the user record has
// changed since, the gold in the reply may be older than the local value and is dropped.
QCoro::Task<> CirclePromotionUtil::syncGold(std::optional<qint64> gold, AccountRequestGuard::Check check,
                                            qint64 expectedRevision)
{
    if (!gold || !check || !check()) co_return;
    Account &account = Account::instance();
    if (!account.isLogin() || account.userRevision() != expectedRevision) co_return;
    QCoro::Task<> updating = account.updateLocalGold(*gold, expectedRevision);
    co_await std::move(updating);
    // Checked again because the update suspends: the account may have changed meanwhile, and then
    // its listeners must not be told.
    if (check()) eventBus.fire(UserInfoUpdatedEvent());
}

QString CirclePromotionUtil::pendingKey(qint64 userId, qint64 postId)
{
    return CirclePromotionPurchases::_key(userId, postId);
}

bool CirclePromotionUtil::hasPending(qint64 postId)
{
    const auto &user = Account::instance().user();
    // Without a user id there is no key to look up, so nothing counts as pending.
    if (!user || !user->userId) return false;
    return _purchases().hasPending(*user->userId, postId);
}

std::shared_ptr<CirclePromotionController> CirclePromotionController::create(Fetch fetch)
{
    std::shared_ptr<CirclePromotionController> controller(new CirclePromotionController());
    controller->m_fetch = fetch ? std::move(fetch) : Fetch([]() -> QCoro::Task<ResponseEntity> {
        QCoro::Task<ResponseEntity> sending = accountRequest(API::getCirclePromotionFeed());
        co_return co_await std::move(sending);
    });
    // Subscribing has to wait until the shared_ptr owns the object; in the constructor
    // weak_from_this() would still be empty.
    controller->subscribe();
    return controller;
}

CirclePromotionController::~CirclePromotionController() = default;

void CirclePromotionController::subscribe()
{
    // The handlers hold a weak pointer, so a subscription does not keep the controller alive.
    const std::weak_ptr<CirclePromotionController> weak = weak_from_this();
    m_sessionSubscription = std::make_unique<EventSubscription>(
        eventBus.on<AccountSessionChangedEvent>([weak](const AccountSessionChangedEvent &) {
            if (auto self = weak.lock()) self->clear();
        }));
    m_subscription = std::make_unique<EventSubscription>(
        eventBus.on<CirclePromotionChangedEvent>([weak](const CirclePromotionChangedEvent &event) {
            auto self = weak.lock();
            if (!self || self->m_disposed) return;
            // An event fired for an earlier session says nothing about the present account's feed.
            if (event.generation != Account::instance().sessionGeneration()) return;
            core::spawnDetached(self->refresh(), QStringLiteral("CirclePromotionController.changed"));
        }));
}

int CirclePromotionController::addListener(std::function<void()> listener)
{
    // Ids only count up and are not reused, so removing an old id twice cannot hit a newer
    // listener.
    const int id = m_nextListener++;
    m_listeners.append({id, std::move(listener)});
    return id;
}

void CirclePromotionController::removeListener(int id)
{
    m_listeners.removeIf([id](const auto &entry) { return entry.first == id; });
}

void CirclePromotionController::notify()
{
    if (m_disposed) return;
    // Iterates over a copy, since a listener may add or remove listeners while it runs. One
    // removed during the round is still called in that round.
    const auto listeners = m_listeners;
    for (const auto &entry : listeners) entry.second();
}

void CirclePromotionController::clear()
{
    // Invalidated first, so that a fetch still in flight fails its check and cannot refill the
    // emptied list.
    m_guard.invalidate();
    m_items.clear();
    notify();
}

QCoro::Task<> CirclePromotionController::refresh(std::optional<bool> enabled)
{
    // Keeps the controller alive across the suspensions below, even if its owner lets go of it.
    auto self = shared_from_this();
    if (m_disposed) co_return;
    // The value is remembered: refreshes without an argument, as from the event or syncPost,
    // follow the last choice.
    if (enabled) m_enabled = *enabled;
    if (!m_enabled) {
        clear();
        co_return;
    }
    // Refreshes share one key, so a newer one supersedes an older one and only the latest reply is
    // used.
    const AccountRequestGuard::Check check = m_guard.start(QStringLiteral("feed"));
    if (!check()) co_return;
    // Read before the fetch, so that syncGold can tell whether the user record changed while the
    // reply was under way.
    const qint64 revision = Account::instance().userRevision();
    std::optional<ResponseEntity> reply;
    // Only the session change is swallowed. Other exceptions leave the coroutine with the current
    // list untouched.
    try {
        QCoro::Task<ResponseEntity> fetching = m_fetch();
        reply = co_await std::move(fetching);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return; // the account changed while the list was on its way
    }
    if (self->m_disposed || !check()) co_return;
    if (reply->status != 200 || !reply->data.is_object()) {
        clear();
        co_return;
    }
    // A list that does not read throws here, before anything changed.
    const CirclePromotionFeedEntity feed = CirclePromotionFeedEntity::fromJson(reply->data);
    // Expiry is judged by the server's clock, not the device's; without it no item can be shown to
    // be still running.
    if (!feed.serverNow) {
        clear();
        co_return;
    }
    QCoro::Task<> syncing = CirclePromotionUtil::syncGold(feed.currentGold, check, revision);
    co_await std::move(syncing);
    if (self->m_disposed || !check()) co_return;
    QList<CirclePromotionItemEntity> items;
    // The end is exclusive: with serverNow 1000, an item ending at 1000 is dropped and one ending
    // at 1001 stays. A missing end counts as 0.
    for (const CirclePromotionItemEntity &item : feed.list)
        if (item.post && item.post->id && item.endsAt.value_or(0) > *feed.serverNow) items.append(item);
    m_items = std::move(items);
    notify();
}

// Brings a changed post into the promoted list; an empty `post` means it is gone. Posts that are
// not in the list are ignored, without a notification.
void CirclePromotionController::syncPost(qint64 postId, const std::optional<CirclePostEntity> &post)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [postId](const auto &item) { return item.post && item.post->id == postId; });
    if (it == m_items.end()) return;
    if (!post || !CirclePromotionUtil::canOffer(*post)) {
        // A reply requested before this change could bring the post back, so it is invalidated
        // before the replacement is fetched.
        m_guard.invalidate();
        m_items.erase(it);
        // The task runs up to its first suspension right here and may clear m_items, so `it` must
        // not be used afterwards.
        core::spawnDetached(refresh(), QStringLiteral("CirclePromotionController.syncPost"));
    } else {
        it->post = *post;
    }
    notify();
}

void CirclePromotionController::dispose()
{
    // Set first: a refresh that resumes later sees it and stops before touching the list.
    m_disposed = true;
    m_subscription.reset();
    m_sessionSubscription.reset();
    m_guard.dispose();
    m_listeners.clear();
}

QList<std::shared_ptr<CirclePostEntity>> circleRegularFeedPosts(const QList<std::shared_ptr<CirclePostEntity>> &posts,
                                                                const QList<CirclePromotionItemEntity> &promotions)
{
    QSet<qint64> promoted;
    promoted.reserve(promotions.size());
    for (const auto &item : promotions)
        if (item.post && item.post->id) promoted.insert(*item.post->id);
    QList<std::shared_ptr<CirclePostEntity>> out;
    out.reserve(posts.size());
    // Drops posts already shown as promotions and keeps the order. With 7 promoted, posts 5, 7 and
    // one without an id leave 5 and the one without an id.
    for (const auto &post : posts)
        if (!post->id || !promoted.contains(*post->id)) out.append(post);
    return out;
}

// ---- CirclePromotionUtil's purchase --------------------------------------------------

CirclePromotionPurchases &CirclePromotionUtil::_purchases()
{
    // One instance for the process, made on first use, so hasPending() and purchase() consult the
    // same object.
    static CirclePromotionPurchases purchases;
    return purchases;
}

QCoro::Task<std::optional<CirclePromotionPurchaseEntity>> CirclePromotionUtil::purchase(qint64 configVersion,
                                                                                       qint64 postId)
{
    // Each purchase has its own guard, so a second purchase does not supersede this one. The local
    // shared_ptr keeps the guard alive until the coroutine ends.
    auto guard = std::make_shared<AccountRequestGuard>(
        AccountRequestGuard::SessionFn{},
        [] { return Account::instance().isLogin() && Account::instance().isSessionReadyNow(); });
    const AccountRequestGuard::Check check = guard->start();
    if (!check()) co_return std::nullopt;
    Account &account = Account::instance();
    // Captured before the request, so the events below carry the session that started the
    // purchase.
    const qint64 generation = account.sessionGeneration();
    const qint64 revision = account.userRevision();
    const qint64 userId = account.user() && account.user()->userId ? *account.user()->userId : 0;
    try {
        QCoro::Task<ResponseEntity> buying = _purchases().purchase(configVersion, check, postId, userId);
        const ResponseEntity reply = co_await std::move(buying);
        if (!check()) co_return std::nullopt;
        if (reply.status == 200 && reply.data.is_object()) {
            const CirclePromotionPurchaseEntity result = CirclePromotionPurchaseEntity::fromJson(reply.data);
            // A successful status alone does not prove the purchase: without an order id the
            // result is reported as unconfirmed.
            if (!result.order || !result.order->id) {
                eventBus.fire(CirclePromotionChangedEvent(generation));
                promotionToast(QStringLiteral("购买结果尚未确认，请继续确认上次购买结果"));
                co_return std::nullopt;
            }
            // The gold is updated before the event and the toast, so listeners reacting to them
            // find the new balance.
            QCoro::Task<> syncing = syncGold(result.currentGold, check, revision);
            co_await std::move(syncing);
            if (!check()) co_return std::nullopt;
            eventBus.fire(CirclePromotionChangedEvent(generation));
            promotionToast(result.order->status == QLatin1String("active") ? QStringLiteral("推广成功")
                                                                           : QStringLiteral("该推广订单已结算"));
            co_return result;
        }
        eventBus.fire(CirclePromotionChangedEvent(generation));
        // A purchase still pending is reported as unconfirmed; otherwise the server's own message
        // explains the refusal.
        promotionToast(_purchases().hasPending(userId, postId) ? QStringLiteral("购买结果尚未确认，请继续确认上次购买结果")
                                                               : reply.message);
        co_return std::nullopt;
    } catch (...) {
        // Also reached when the reply does not parse or the gold update throws, so the outcome is
        // called unknown, not failed. After an account change it stays silent.
        if (check()) {
            eventBus.fire(CirclePromotionChangedEvent(generation));
            promotionToast(QStringLiteral("暂时无法确认购买结果，请稍后重试"));
        }
    }
    co_return std::nullopt;
}
