#pragma once

// The client of the correction service (/app/correction/v2/…) and the store of the one
// in-flight submission.
//
// Every refusal of the service and every transport failure reaches the caller as a
// CorrectionApiError carrying the message to show. A success reply whose data has the
// wrong shape raises CorrectionFormatError. Identifiers go into the path one segment
// each (an identifier that cannot be one segment is refused before anything is sent)
// and into the query percent-encoded.

#include "data/http/api.h"
#include "entity/correction/correction_entities.h"
#include "entity/http/response_entity.h"

#include "core/async.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

// The one error type of the service calls.
class CorrectionApiError : public std::runtime_error {
public:
    static constexpr qint64 kDefaultRetrySeconds = 75;

    CorrectionApiError(QString code, QString message, std::optional<CorrectionTaskEntity> task = std::nullopt,
                       qint64 retryForSeconds = kDefaultRetrySeconds);

    QString code;
    // Shown to the user.
    QString message;
    // A task the service reported together with the refusal.
    std::optional<CorrectionTaskEntity> task;
    qint64 retryForSeconds = kDefaultRetrySeconds;
    // No reply of the service came back (the road failed): whether it acted is unknown.
    bool transport = false;

    // The error of a refused or failed reply (any status but 200).
    static CorrectionApiError fromResponse(const ResponseEntity &reply);
};

// A reply, result or text that does not have the form it must have.
class CorrectionFormatError : public std::runtime_error {
public:
    explicit CorrectionFormatError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// What a submission sends, written in this key order.
struct CorrectionSubmitBody {
    QString clientRequestId;
    QString quoteId;
    QString tierId;
    QString text;
    QString bookId;
    QString chapterId;

    core::Json toJson() const;
};

class CorrectionApi {
public:
    static constexpr const char *kBalanceUnavailable = "积分余额暂未获取";

    QCoro::Task<QList<CorrectionTierEntity>> catalog();
    QCoro::Task<CorrectionQuoteEntity> quote(QString tierId, QString text);
    QCoro::Task<CorrectionTaskEntity> submit(CorrectionSubmitBody body);
    QCoro::Task<CorrectionTaskEntity> task(QString taskId);
    // The task of a submission, found by the client's request id (and the quote, when known).
    QCoro::Task<CorrectionTaskEntity> byRequest(QString clientRequestId, QString quoteId);
    QCoro::Task<CorrectionResultEntity> result(QString taskId);
    QCoro::Task<CorrectionTaskEntity> cancel(QString taskId);
    // The user's points from /app/user/info; BALANCE_UNAVAILABLE when the reply has no
    // integer "gold". The account's cached user record is left as it is.
    QCoro::Task<qint64> balance();

private:
    // One call: the reply's data on success, CorrectionApiError otherwise.
    QCoro::Task<core::Json> request(QList<PathSegment> segments, core::Json body, core::Json query);
};

// The one in-flight submission on disk ("correction_v2_current" in the settings
// store). Writes run strictly in the order they were issued, each after the one before
// it has finished (failed or not); reading is synchronous and does not wait for them.
class CorrectionCurrentTaskStore {
public:
    static constexpr const char *kKey = "correction_v2_current";

    using Reader = std::function<QString()>;
    using Writer = std::function<QCoro::Task<>(QString)>;

    CorrectionCurrentTaskStore(Reader reader, Writer writer);
    // Bound to the settings store under kKey.
    static CorrectionCurrentTaskStore forSettings();

    // Writes the record's JSON text, or the empty text for none. Completes when this
    // write has finished; fails when this write failed.
    QCoro::Task<> save(std::optional<CorrectionPendingEntity> pending);
    // None for an empty, unreadable or non-map value.
    std::optional<CorrectionPendingEntity> read() const;

private:
    Reader m_reader;
    Writer m_writer;
    std::optional<core::Completer<void>> m_lastWrite;
};
