/*
 * Sends the purchase of a promotion and keeps a stored record of it until the outcome is settled.
 * A call first looks for a running request under the key of its user and post and waits for that
 * one's result; otherwise it reads the stored body or makes a new one, writes it, sends it and
 * removes it once the reply settles the matter. The same key serves the store and the table of
 * running requests. Store and transport are replaceable functions.
 */
#include "pages/circle/promotion/circle_promotion_purchases.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/http/account_request.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

#include <QUuid>

#include <stdexcept>

// One request under way; callers that join it wait on `done` and get the same reply or the same
// exception as the first.
struct CirclePromotionPurchases::Running {
    core::Completer<ResponseEntity> done;
};

namespace {

// The stored body of an earlier attempt, when it is one this post can resend.
std::optional<core::Json> storedPurchaseBody(const QString &text, qint64 postId)
{
    const QByteArray utf8 = text.toUtf8();
    // Parsing without exceptions: damaged text gives a discarded value, which the next line turns
    // into none.
    const core::Json body = core::Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (body.is_discarded() || !body.is_object()) return std::nullopt;
    const auto post = body.find("postId");
    const auto version = body.find("configVersion");
    const auto number = body.find("requestNo");
    // The post inside the body must match as well as the key: a body for post 7 stored under post
    // 9 is refused, or it would buy for the wrong post.
    if (post == body.end() || !post->is_number_integer() || post->get<qint64>() != postId) return std::nullopt;
    if (version == body.end() || !version->is_number_integer()) return std::nullopt;
    if (number == body.end() || !number->is_string() || number->get<std::string>().empty()) return std::nullopt;
    return body;
}

} // namespace

CirclePromotionPurchases::CirclePromotionPurchases(Read read, Write write, Remove remove, Send send)
    : m_read(read ? std::move(read) : Read([](const QString &key) { return HiveUtil().getString(key); })),
      m_write(write ? std::move(write) : Write([](QString key, QString text) -> QCoro::Task<> {
          QCoro::Task<> writing = HiveUtil().setBool(key, text);
          co_await std::move(writing);
      })),
      m_remove(remove ? std::move(remove) : Remove([](QString key) -> QCoro::Task<> {
          QCoro::Task<> removing = HiveUtil().remove(key);
          co_await std::move(removing);
      })),
      m_send(send ? std::move(send) : Send([](core::Json body) -> QCoro::Task<ResponseEntity> {
          QCoro::Task<ResponseEntity> sending = accountRequest(API::purchaseCirclePromotion(), {.data = std::move(body)});
          co_return co_await std::move(sending);
      }))
{
}

CirclePromotionPurchases::~CirclePromotionPurchases() = default;

QString CirclePromotionPurchases::_key(qint64 userId, qint64 postId)
{
    // User 12 and post 345 give "circlePromotionPending:12:345"; two accounts on one device
    // therefore never share a record.
    return QStringLiteral("circlePromotionPending:%1:%2").arg(userId).arg(postId);
}

bool CirclePromotionPurchases::hasPending(qint64 userId, qint64 postId) const
{
    // Any stored text counts, even one that cannot be resent; that is found out when the purchase
    // is tried.
    return !m_read(_key(userId, postId)).isEmpty();
}

bool CirclePromotionPurchases::settles(const ResponseEntity &reply)
{
    // A 200 with {"order": {"id": 5}} settles; a 200 with an empty order does not, and the record
    // stays for a resend.
    if (reply.status == 200 && reply.data.is_object()) {
        const auto order = reply.data.find("order");
        if (order != reply.data.end() && order->is_object()) {
            const auto id = order->find("id");
            if (id != order->end() && !id->is_null()) return true;
        }
    }
    // The status counts only if the request itself did not fail, so a canceled or broken request
    // leaves the record in place.
    return reply.failureKind == HttpFailureKind::none && (reply.status == 400 || reply.status == 403);
}

QCoro::Task<ResponseEntity> CirclePromotionPurchases::purchase(qint64 configVersion, AccountRequestGuard::Check check,
                                                               qint64 postId, qint64 userId)
{
    const QString key = _key(userId, postId);
    // A joining caller's own `configVersion` and `check` are not used; the request runs under
    // those of the first caller.
    if (const auto running = m_inFlight.value(key)) {
        const core::Completer<ResponseEntity> joined = running->done;
        co_return co_await joined;
    }
    auto running = std::make_shared<Running>();
    // Entered before the first wait, so an overlapping call finds it.
    m_inFlight.insert(key, running);
    std::exception_ptr failure;
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> submitting = _submit(key, postId, configVersion, std::move(check));
        reply = co_await std::move(submitting);
    } catch (...) {
        failure = std::current_exception();
    }
    // The entry goes before the waiting callers are woken; one that buys again at once then starts
    // a new request instead of joining a finished one.
    if (m_inFlight.value(key) == running) m_inFlight.remove(key);
    if (failure) {
        // Joined callers must be given the failure too, otherwise they would wait forever.
        running->done.fail(failure);
        std::rethrow_exception(failure);
    }
    running->done.complete(reply);
    co_return reply;
}

QCoro::Task<ResponseEntity> CirclePromotionPurchases::_submit(QString key, qint64 postId, qint64 configVersion,
                                                              AccountRequestGuard::Check check)
{
    core::Json body;
    const QString stored = m_read(key);
    if (!stored.isEmpty()) {
        std::optional<core::Json> earlier = storedPurchaseBody(stored, postId);
        if (!earlier) {
            // A record this post cannot resend (damaged, or another post's) would make every
            // later purchase fail: it goes, and this purchase asks the user to try again.
            LogUtil::w(QStringLiteral("推广购买记录无效，已移除: ") + key);
            QCoro::Task<> removing = m_remove(key);
            co_await std::move(removing);
            throw std::runtime_error("unreadable pending promotion purchase");
        }
        // The earlier body goes out unchanged, request number and configuration version included,
        // even if the offer has a newer version by now.
        body = std::move(*earlier);
    } else {
        body = core::Json{{"postId", postId},
                          {"configVersion", configVersion},
                          {"requestNo", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()}};
    }
    // Awaited before sending: if the app ends or the reply is lost after this point, the request
    // number is still there for the resend. A failed write throws, and nothing is sent.
    QCoro::Task<> writing = m_write(key, QString::fromStdString(body.dump()));
    co_await std::move(writing);
    // The account may have changed during the write. Nothing is sent then, and the record stays
    // because this return comes before the removal below.
    if (!check || !check()) co_return ResponseEntity(401, QString(), nullptr, HttpFailureKind::canceled);
    QCoro::Task<ResponseEntity> sending = m_send(body);
    const ResponseEntity reply = co_await std::move(sending);
    if (settles(reply)) {
        QCoro::Task<> removing = m_remove(key);
        co_await std::move(removing);
    }
    co_return reply;
}
