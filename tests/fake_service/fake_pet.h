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
//
// Home: GET /app/pet/home and /app/pet/catalog answer `home` (the catalogue adds the
// catalogue lists of `catalog` over it); `omitCatalogLists` leaves those lists out of the
// home reply; `homeStatus`, `holdHome`, `homeData` (any data, malformed ones too).
// Reads: POST /app/pet/journal/read {cursor} → {"readId": cursor}; POST
// /app/pet/social/read {cursor} → the home. PUT /app/pet/social/settings → the home with
// the settings in "social".
// Actions: POST /app/pet/action and /app/pet/social/action {requestId, action, …}: applied
// once per requestId (stateVersion + 1, `applyAction` may change the home further), the
// reply kept in the action ledger, so a replay gives the same feedback; `rejectActions`
// answers 400 with "actionRejected" (and `rejectMessage`); `mismatchEcho` echoes another
// request id; `applyThenDrop` applies and then closes the connection without a reply;
// `holdActions` holds the reply; `actionStatus` refuses without settling anything.
// Visits: GET /app/pet/social/visit/<userId> answers `visits[userId]`, with the service's
// `serverTime` unless the snapshot sets its own; an unknown friend is refused (404);
// `visitStatus` other than 200 refuses with `visitMessage`; `visitData`
// answers any data instead (malformed ones too).
// Observations: POST /app/pet/observations {deviceId, events} → {"acknowledged": ids}: all,
// only the first `acknowledgeAtMost`, or (`foreignAcknowledgement`) an id not sent.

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
    static constexpr const char *kHomePath = "/app/pet/home";
    static constexpr const char *kCatalogPath = "/app/pet/catalog";
    static constexpr const char *kActionPath = "/app/pet/action";
    static constexpr const char *kSocialActionPath = "/app/pet/social/action";
    static constexpr const char *kObservationsPath = "/app/pet/observations";
    static constexpr const char *kJournalReadPath = "/app/pet/journal/read";
    static constexpr const char *kSocialReadPath = "/app/pet/social/read";
    static constexpr const char *kSocialSettingsPath = "/app/pet/social/settings";
    static constexpr const char *kSocialVisitPrefix = "/app/pet/social/visit/";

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

    // ---- home ----
    Json home = Json{{"stateVersion", 1}, {"status", "healthy"}, {"serverTime", 1767574800000LL},
                     {"pet", {{"name", "奎洛"}, {"hatchedAt", 1760000000000LL}, {"milestones", Json::object()}}}};
    // The catalogue lists the catalogue route adds over the home.
    Json catalog = Json{{"goods", Json::array()}, {"outfits", Json::array()}, {"nests", Json::array()},
                        {"boardingPlans", Json::array()}, {"keepsakeRewards", Json::array()},
                        {"storyChapters", Json::array()}};
    bool omitCatalogLists = true;
    int homeStatus = 200;
    bool holdHome = false;
    std::optional<Json> homeData;

    // ---- actions ----
    QHash<QString, Json> actionLedger; // requestId → the reply data given
    std::function<void(Json &home, const Json &request, Json &feedback)> applyAction;
    bool rejectActions = false;
    QString rejectMessage = QStringLiteral("积分不足");
    bool mismatchEcho = false;
    bool applyThenDrop = false;
    bool holdActions = false;
    // A status other than 200 answers "服务繁忙" without data: nothing settled.
    int actionStatus = 200;

    // ---- visits ----
    QHash<qint64, Json> visits; // friend's user id → visit snapshot
    int visitStatus = 200;
    QString visitMessage = QStringLiteral("好友小院暂不可访问");
    std::optional<Json> visitData;
    bool holdVisits = false;
    // The friends' ids asked for, in order.
    QList<qint64> visitRequests;

    // ---- observations ----
    QHash<QString, Json> observationLedger; // eventId → observation
    int acknowledgeAtMost = -1;               // -1: every one sent
    bool foreignAcknowledgement = false;
    bool holdObservations = false;
    QList<Json> observationUploads;

    // ---- reads ----
    QList<qint64> journalCursors;
    QList<qint64> socialCursors;
    QList<Json> socialSettings;

    // What the home routes answer now (for releasing a held one).
    Reply homeReply(const Request &request, bool catalogue);
    Reply actionReply(const Request &request);
    Reply observationsReply(const Request &request);
    Reply visitReply(const Request &request);

    int requestCount(const char *path) const;
    // Requests to `path` in the order they came.
    QList<Request> requestsTo(const char *path) const;

private:
    Reply clockReply(const Request &request);
    Json homeForReply(bool catalogue) const;
    Policy policyOf(const Json &event) const;

    Service &m_service;
    AccountService &m_accounts;
    int m_anchors = 0;
};

} // namespace fake
