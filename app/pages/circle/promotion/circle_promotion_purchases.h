#pragma once

// Buying a points promotion for a post without ever paying twice. Before a purchase is
// sent its body (post, configuration version and a client request number) is stored
// as a pending record of that user and post; a resend carries the same body, so the
// service recognises it as the same purchase. The record goes only once the result is
// known: an order came back, or the service refused outright (400 or 403). Anything
// else (a lost reply, a time-out, a reply without an order) keeps it, and the dialog
// offers to confirm again. Purchases of one user and post that overlap share one
// request.

#include "data/account/account_request_guard.h"
#include "entity/circle/circle_promotion_entities.h"
#include "entity/http/response_entity.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CirclePromotionPurchases {
public:
    using Read = std::function<QString(const QString &key)>;
    using Write = std::function<QCoro::Task<>(QString key, QString text)>;
    using Remove = std::function<QCoro::Task<>(QString key)>;
    using Send = std::function<QCoro::Task<ResponseEntity>(core::Json body)>;

    // Unset operations use the settings store and the HTTP client.
    CirclePromotionPurchases(Read read = {}, Write write = {}, Remove remove = {}, Send send = {});
    ~CirclePromotionPurchases();

    // The reply of the purchase of `postId` by `userId`; joins one already running.
    QCoro::Task<ResponseEntity> purchase(qint64 configVersion, AccountRequestGuard::Check check, qint64 postId,
                                         qint64 userId);
    bool hasPending(qint64 userId, qint64 postId) const;

    static QString _key(qint64 userId, qint64 postId);
    QCoro::Task<ResponseEntity> _submit(QString key, qint64 postId, qint64 configVersion,
                                        AccountRequestGuard::Check check);
    // Whether a reply settles the purchase: an order with an id, or a plain refusal.
    static bool settles(const ResponseEntity &reply);

private:
    struct Running;
    Read m_read;
    Write m_write;
    Remove m_remove;
    Send m_send;
    QHash<QString, std::shared_ptr<Running>> m_inFlight;
};
