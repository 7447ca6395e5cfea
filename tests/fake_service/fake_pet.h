#pragma once

// The writing pet's routes of the service.
//
//   fake::PetService pet(service, accounts);
//   pet.serverTime = ...;                       // the service's clock, set by the test
//   pet.policies["<eventId>"] = fake::PetService::Policy::refuse;
//
// Clock: GET /app/pet/clock?deviceId → {"anchorId", "anchorTime", "serverTime"}; a new
// anchor id per request unless `anchorId` is set; `clockStatus` other than 200 refuses.
//
// Writing: POST /app/pet/writing {deviceId, events} (signed) → {"acknowledgements": [...]},
// one per event: accepted (the default), accepted for progress only, refused (with a
// reason) or retryable, by `policies` (event id) or `policyFor` (the event); the ledger
// keeps each accepted event once, however often it is sent. `tamperWriting` changes the
// reply data before it leaves (malformed acknowledgements); `holdWriting` holds it;
// `applyThenHoldWriting` takes the events and then holds the reply.

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace fake {

class PetService {
public:
    using Json = nlohmann::ordered_json;

    static constexpr const char *kClockPath = "/app/pet/clock";
    static constexpr const char *kWritingPath = "/app/pet/writing";

    enum class Policy { accept, progressOnly, refuse, retryable };

    PetService(Service &service, AccountService &accounts);

    // ---- clock ----
    qint64 serverTime = 1767574800000;
    // The anchor the clock route hands out; empty: a new one per request ("anchor-<n>").
    QString anchorId;
    // The anchor's time; none: the service time of the request.
    std::optional<qint64> anchorTime;
    int clockStatus = 200;
    // Replaces the data of a clock reply (malformed calibrations).
    std::optional<Json> clockData;
    bool holdClock = false;

    // ---- writing ----
    QHash<QString, Policy> policies;
    std::function<Policy(const Json &event)> policyFor;
    // The reason of a refusal, by event id; else `refuseReason`.
    QHash<QString, QString> reasons;
    QString refuseReason = QStringLiteral("码字时间异常");
    int writingStatus = 200;
    bool holdWriting = false;
    // The upload is taken (ledger, receipts) and then its reply held: a reply lost after
    // the service applied it.
    bool applyThenHoldWriting = false;
    std::function<void(Json &data, const Json &body)> tamperWriting;

    // Every event the service took, by event id, as first received.
    QHash<QString, Json> ledger;
    // How often each event id was sent.
    QHash<QString, int> receipts;
    // The upload bodies in the order they came.
    QList<Json> uploads;

    // What the writing route answers to `request` now (for releasing a held one).
    Reply writingReply(const Request &request);

    int requestCount(const char *path) const;
    // Requests to `path` in the order they came.
    QList<Request> requestsTo(const char *path) const;

private:
    Reply clockReply(const Request &request);
    Policy policyOf(const Json &event) const;

    Service &m_service;
    AccountService &m_accounts;
    int m_anchors = 0;
};

} // namespace fake
