#pragma once

// The AI correction side of the fake service (/app/correction/v2/…): a tier catalogue,
// priced quotes, tasks that the test moves through their life cycle, results, cancels,
// refusals with the service's codes (with a task inside when asked), expiry, held
// replies and lost answers. Quotes charge the account's "gold" of /app/user/info (the
// AccountService's user record) and a cancelled queued task refunds it.
//
//   fake::CorrectionService correction(service, accounts);
//   correction.now = [&] { return vt->nowMs(); };
//   ... the client submits ...
//   correction.setStatus(correction.lastTaskId(), "RUNNING");
//   correction.succeed(correction.lastTaskId(), {{{"id","e1"},{"start",0},{"end",1},…}});
//
// Paths are split on the target as sent, each segment percent-decoded on its own, so an
// identifier holding an encoded "/" stays one segment.

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace fake {

class CorrectionService {
public:
    static constexpr const char *kPrefix = "/app/correction/v2/";

    // A refusal the test scripts for the next call of one kind.
    struct Refusal {
        int status = 409;
        QString code;          // empty: no "code" in the data
        QString message = QStringLiteral("请求被拒绝");
        bool withTask = false; // the data carries the task the call created or named
        nlohmann::ordered_json task = nullptr; // or this task in place of it
        std::optional<qint64> retryForSeconds;
        bool dataNotMap = false; // "data" is a text instead of a map
    };

    enum class Call { catalog, quote, submit, task, byRequest, result, cancel };

    CorrectionService(Service &service, AccountService &accounts);

    // The catalogue's "data" exactly as sent (defaults: "basic" and "pro", both open).
    void setTiers(nlohmann::ordered_json tiers);
    nlohmann::ordered_json tiers() const { return m_tiers; }

    // The next call of `call` is refused so (once); `always` keeps refusing.
    void refuseNext(Call call, Refusal refusal, bool always = false);
    // The next call of `call` is held (release through service.heldReplies()).
    void holdNext(Call call) { m_hold.insert(int(call), 1); }
    // While set, a submission creates its task (once per request id) and the connection
    // closes unanswered, also when the client library sends it again on its own.
    bool loseSubmitAnswer = false;
    // Changes every task reply before it is sent (a mismatching reply).
    std::function<void(nlohmann::ordered_json &)> tamperTask;
    // Changes every quote reply before it is sent.
    std::function<void(nlohmann::ordered_json &)> tamperQuote;
    // Changes every result reply before it is sent.
    std::function<void(nlohmann::ordered_json &)> tamperResult;
    // "Now" in milliseconds, for quote validity (the test's virtual clock).
    std::function<qint64()> now;
    qint64 quoteValidityMs = 10 * 60 * 1000;

    // Task life cycle, driven by the test.
    QString lastTaskId() const { return m_lastTaskId; }
    nlohmann::ordered_json task(const QString &taskId) const { return m_tasks.value(taskId); }
    void setStatus(const QString &taskId, const QString &status, nlohmann::ordered_json extra = nullptr);
    // SUCCEEDED with these edits (a list of edit maps, any JSON for malformed ones).
    void succeed(const QString &taskId, nlohmann::ordered_json edits);
    // The task's result is gone (RESULT_EXPIRED).
    void expireResult(const QString &taskId) { m_expiredResults.insert(taskId); }
    // The service forgets the task (TASK_NOT_FOUND for both lookups).
    void forget(const QString &taskId);
    int taskCount() const { return m_tasks.size(); }

    // The requests of one call kind so far (their paths as sent).
    QList<Request> requestsOf(Call call) const;
    int countOf(Call call) const { return requestsOf(call).size(); }

    // The path segments of a request below the prefix, each decoded.
    static QStringList segmentsOf(const Request &request);
    static std::optional<Call> callOf(const Request &request);

    // Default tier maps.
    static nlohmann::ordered_json tier(const QString &id, const QString &name, qint64 pricePer1000, qint64 freeChars,
                                       qint64 maxChars, bool available = true);

private:
    Reply answer(const Request &request);
    Reply refusalReply(const Refusal &refusal, const nlohmann::ordered_json &task) const;
    std::optional<Refusal> takeRefusal(Call call);
    Reply quote(const Request &request, qint64 userId);
    Reply submit(const Request &request, qint64 userId);
    Reply cancel(const QString &taskId, qint64 userId);
    Reply taskReply(nlohmann::ordered_json task) const;
    nlohmann::ordered_json tierById(const QString &tierId) const;
    qint64 nowMs() const;

    Service &m_service;
    AccountService &m_accounts;
    nlohmann::ordered_json m_tiers;
    QHash<int, Refusal> m_refusals;
    QHash<int, bool> m_refuseAlways;
    QHash<int, int> m_hold;
    QHash<QString, nlohmann::ordered_json> m_quotes;     // quoteId → quote (+ "used", "userId", "text")
    QHash<QString, nlohmann::ordered_json> m_tasks;      // taskId → task
    QHash<QString, qint64> m_taskOwner;                  // taskId → user
    QHash<QString, nlohmann::ordered_json> m_results;    // taskId → edits
    QSet<QString> m_expiredResults;
    QString m_lastTaskId;
    int m_quoteCount = 0;
    int m_taskNumber = 0;
};

} // namespace fake
