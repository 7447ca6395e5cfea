/*
 * Answers the pet routes of a test service from public members that a test sets beforehand and
 * reads afterwards. The constructor registers the handlers; one that has a hold flag looks at it
 * first and otherwise passes the request to a reply method, which checks the account and
 * configured failures before it settles anything. `home` is the shared state: actions and settings
 * change it and raise its stateVersion, and homeForReply copies it for the answers. The writing
 * and action ledgers are keyed by id, so a repeated send settles once.
 */
#include "fake_service/fake_pet.h"

namespace fake {

// The handlers capture `this` and read the flags when a request arrives, so a test may change them
// between requests. The object must stay alive, at the same address, as long as the service can
// still call its routes.
PetService::PetService(Service &service, AccountService &accounts) : m_service(service), m_accounts(accounts)
{
    m_service.route("GET", QString::fromLatin1(kClockPath), [this](const Request &request) {
        // Held before clockReply runs, so a held request uses up no anchor number.
        if (holdClock) return Reply::hold();
        return clockReply(request);
    });
    m_service.route("POST", QString::fromLatin1(kWritingPath), [this](const Request &request) {
        if (holdWriting) return Reply::hold();
        // writingReply is called for its effects and its answer dropped. `holdWriting` wins when
        // both flags are set, and then nothing is recorded. If the client sends the event again,
        // its receipt count becomes 2 while the ledger keeps the first copy.
        if (applyThenHoldWriting) {
            writingReply(request);
            return Reply::hold();
        }
        return writingReply(request);
    });
    m_service.route("GET", QString::fromLatin1(kHomePath), [this](const Request &request) {
        if (holdHome) return Reply::hold();
        return homeReply(request, false);
    });
    m_service.route("GET", QString::fromLatin1(kCatalogPath), [this](const Request &request) {
        if (holdHome) return Reply::hold();
        return homeReply(request, true);
    });
    // Both action paths share one handler and one ledger, so a requestId settled on one path is a
    // replay on the other.
    for (const char *path : {kActionPath, kSocialActionPath}) {
        m_service.route("POST", QString::fromLatin1(path), [this](const Request &request) {
            if (holdActions) return Reply::hold();
            if (applyThenDrop) {
                actionReply(request);
                return Reply::closeConnection();
            }
            return actionReply(request);
        });
    }
    m_service.routePrefix("GET", QString::fromLatin1(kSocialVisitPrefix), [this](const Request &request) {
        if (holdVisits) return Reply::hold();
        return visitReply(request);
    });
    m_service.route("POST", QString::fromLatin1(kObservationsPath), [this](const Request &request) {
        if (holdObservations) return Reply::hold();
        return observationsReply(request);
    });
    m_service.route("POST", QString::fromLatin1(kJournalReadPath), [this](const Request &request) {
        if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
        // A body without a cursor counts as cursor 0, which is recorded and echoed like any other.
        const qint64 cursor = request.json().value("cursor", qint64(0));
        journalCursors.append(cursor);
        return Reply::envelope(200, QStringLiteral("ok"), Json{{"readId", cursor}});
    });
    m_service.route("POST", QString::fromLatin1(kSocialReadPath), [this](const Request &request) {
        if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
        socialCursors.append(request.json().value("cursor", qint64(0)));
        return Reply::envelope(200, QStringLiteral("ok"), homeForReply(false));
    });
    m_service.route("PUT", QString::fromLatin1(kSocialSettingsPath), [this](const Request &request) {
        if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
        const Json body = request.json();
        socialSettings.append(body);
        // Starts from the stored settings, so a key that the body leaves out keeps its earlier
        // value. Only the four listed keys are copied; others show up in `socialSettings` alone.
        Json social = home.value("social", Json::object());
        for (const char *key : {"allowVisits", "allowFeed", "allowGifts", "noticeEnabled"})
            if (body.contains(key)) social[key] = body[key];
        home["social"] = social;
        home["stateVersion"] = home.value("stateVersion", qint64(0)) + 1;
        return Reply::envelope(200, QStringLiteral("ok"), homeForReply(false));
    });
}

PetService::Json PetService::homeForReply(bool catalogue) const
{
    // Works on a copy, so the catalogue lists and the clock never leak into `home`. A catalogue
    // key replaces a home key of the same name, and serverTime is written last so that it
    // overrides whatever either of them held.
    Json data = home;
    if (catalogue || !omitCatalogLists)
        for (auto it = catalog.begin(); it != catalog.end(); ++it) data[it.key()] = it.value();
    data["serverTime"] = serverTime;
    return data;
}

Reply PetService::homeReply(const Request &request, bool catalogue)
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (homeStatus != 200) return Reply::envelope(homeStatus, homeStatus == 500 ? QString() : QStringLiteral("宠物服务维护中"));
    // Sent exactly as given: no catalogue lists are merged and no serverTime is filled in.
    if (homeData) return Reply::envelope(200, QStringLiteral("ok"), *homeData);
    return Reply::envelope(200, QStringLiteral("ok"), homeForReply(catalogue));
}

Reply PetService::actionReply(const Request &request)
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (!request.hasHeader("X-SIGNATURE")) return Reply::envelope(403, QStringLiteral("签名校验失败"));
    const Json body = request.json();
    if (!body.is_object() || !body.contains("requestId") || !body.contains("action"))
        return Reply::envelope(400, QStringLiteral("参数错误"));
    Json echo{{"requestId", body["requestId"]}, {"action", body["action"]}};
    if (body.contains("targetUserId")) echo["targetUserId"] = body["targetUserId"];
    // Rejection and failure status come before the ledger lookup, so while either is set even a
    // replay of a settled requestId is refused, and stateVersion stays put.
    if (rejectActions) return Reply::envelope(400, rejectMessage, Json{{"actionRejected", echo}});
    if (actionStatus != 200) return Reply::envelope(actionStatus, QStringLiteral("服务繁忙"));
    const QString requestId = QString::fromStdString(body["requestId"].get<std::string>());
    if (!actionLedger.contains(requestId)) {
        Json feedback = echo;
        // Zero defaults that `applyAction` may overwrite, since it receives the feedback by
        // reference.
        feedback["health"] = 0.0;
        feedback["satiety"] = 0.0;
        feedback["mood"] = 0.0;
        // The version rises before the hook runs and the reply is copied after it, so the stored
        // data holds both changes. From stateVersion 1 the first action stores 2; its replay still
        // answers 2 after a second action has moved `home` to 3.
        home["stateVersion"] = home.value("stateVersion", qint64(0)) + 1;
        if (applyAction) applyAction(home, body, feedback);
        Json data = homeForReply(false);
        data["actionFeedback"] = feedback;
        actionLedger.insert(requestId, data);
    }
    Json data = actionLedger.value(requestId);
    // Changes only the local copy; the ledger keeps the true requestId for later replays.
    if (mismatchEcho) data["actionFeedback"]["requestId"] = "another-request";
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

Reply PetService::visitReply(const Request &request)
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    bool ok = false;
    // The id is what follows the prefix: "/app/pet/social/visit/42" gives 42. An empty or
    // non-numeric rest leaves `ok` false and is answered with 400, unrecorded.
    const qint64 userId = request.path.mid(int(qstrlen(kSocialVisitPrefix))).toLongLong(&ok);
    if (!ok) return Reply::envelope(400, QStringLiteral("参数错误"));
    // Recorded before the status and lookup checks, so refused and unknown visits are listed too.
    visitRequests.append(userId);
    if (visitStatus != 200) return Reply::envelope(visitStatus, visitMessage);
    if (visitData) return Reply::envelope(200, QStringLiteral("ok"), *visitData);
    if (!visits.contains(userId)) return Reply::envelope(404, QStringLiteral("好友不存在"));
    Json data = visits.value(userId);
    if (!data.contains("serverTime")) data["serverTime"] = serverTime;
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

Reply PetService::observationsReply(const Request &request)
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (!request.hasHeader("X-SIGNATURE")) return Reply::envelope(403, QStringLiteral("签名校验失败"));
    const Json body = request.json();
    if (!body.is_object() || !body.contains("events") || !body["events"].is_array())
        return Reply::envelope(400, QStringLiteral("参数错误"));
    observationUploads.append(body);
    Json acknowledged = Json::array();
    for (const Json &event : body["events"]) {
        // Checked before the event is stored: with a limit of 2 and three events, the third is
        // neither acknowledged nor in the ledger. A limit of 0 takes none.
        if (acknowledgeAtMost >= 0 && int(acknowledged.size()) >= acknowledgeAtMost) break;
        const std::string id = event.value("eventId", std::string());
        // A repeated id replaces the earlier observation, unlike the writing ledger, which keeps
        // the first.
        observationLedger.insert(QString::fromStdString(id), event);
        acknowledged.push_back(id);
    }
    // Only the answer is swapped; the events taken above stay in the ledger.
    if (foreignAcknowledgement) acknowledged = Json::array({"not-sent"});
    return Reply::envelope(200, QStringLiteral("ok"), Json{{"acknowledged", acknowledged}});
}

Reply PetService::clockReply(const Request &request)
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (!request.queryValue(QStringLiteral("deviceId"))) return Reply::envelope(400, QStringLiteral("deviceId 缺失"));
    if (clockStatus != 200) return Reply::envelope(clockStatus, QStringLiteral("服务繁忙"));
    if (clockData) return Reply::envelope(200, QStringLiteral("ok"), *clockData);
    // The counter moves only when no fixed anchor is set, so the first generated id is "anchor-1"
    // whatever came before.
    const QString anchor = anchorId.isEmpty() ? QStringLiteral("anchor-%1").arg(++m_anchors) : anchorId;
    return Reply::envelope(200, QStringLiteral("ok"),
                           Json{{"anchorId", anchor.toStdString()},
                                {"anchorTime", anchorTime.value_or(serverTime)},
                                {"serverTime", serverTime}});
}

PetService::Policy PetService::policyOf(const Json &event) const
{
    const QString id = QString::fromStdString(event.value("eventId", std::string()));
    // An entry for the event id wins over `policyFor`, which in turn wins over the default.
    if (policies.contains(id)) return policies.value(id);
    if (policyFor) return policyFor(event);
    return Policy::accept;
}

Reply PetService::writingReply(const Request &request)
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (!request.hasHeader("X-SIGNATURE")) return Reply::envelope(403, QStringLiteral("签名校验失败"));
    const Json body = request.json();
    if (!body.is_object() || !body.contains("deviceId") || !body.contains("events") || !body["events"].is_array())
        return Reply::envelope(400, QStringLiteral("参数错误"));
    // Kept before the status check, so a failed upload is visible here while receipts and ledger
    // stay unchanged.
    uploads.append(body);
    if (writingStatus != 200) return Reply::envelope(writingStatus, QStringLiteral("服务繁忙"));
    Json acks = Json::array();
    for (const Json &event : body["events"]) {
        const std::string id = event.value("eventId", std::string());
        const QString key = QString::fromStdString(id);
        // Counts every delivery, refused and retryable ones included; an id that appears twice in
        // one body adds 2.
        receipts[key] += 1;
        Json ack{{"eventId", id}};
        switch (policyOf(event)) {
        case Policy::accept:
            // The first copy wins, so a resend with other content is accepted without altering the
            // ledger.
            if (!ledger.contains(key)) ledger.insert(key, event);
            ack["accepted"] = true;
            ack["retryable"] = false;
            break;
        case Policy::progressOnly:
            if (!ledger.contains(key)) ledger.insert(key, event);
            ack["accepted"] = true;
            ack["progressOnly"] = true;
            ack["retryable"] = false;
            break;
        case Policy::refuse:
            ack["accepted"] = false;
            ack["reason"] = reasons.value(key, refuseReason).toStdString();
            ack["retryable"] = false;
            break;
        case Policy::retryable:
            ack["accepted"] = false;
            ack["reason"] = "稍后重试";
            ack["retryable"] = true;
            break;
        }
        acks.push_back(ack);
    }
    Json data{{"acknowledgements", acks}};
    // Runs after the events are settled, so it can change the reply but not what was recorded from
    // this upload.
    if (tamperWriting) tamperWriting(data, body);
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

int PetService::requestCount(const char *path) const
{
    return int(requestsTo(path).size());
}

QList<Request> PetService::requestsTo(const char *path) const
{
    QList<Request> out;
    // Compares the whole path, so the visit prefix alone does not find a visit that carries an id.
    for (const Request &r : m_service.requests())
        if (r.path == QString::fromLatin1(path)) out.append(r);
    return out;
}

} // namespace fake
