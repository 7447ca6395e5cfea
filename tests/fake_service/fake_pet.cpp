#include "fake_service/fake_pet.h"

namespace fake {

PetService::PetService(Service &service, AccountService &accounts) : m_service(service), m_accounts(accounts)
{
    m_service.route("GET", QString::fromLatin1(kClockPath), [this](const Request &request) {
        if (holdClock) return Reply::hold();
        return clockReply(request);
    });
    m_service.route("POST", QString::fromLatin1(kWritingPath), [this](const Request &request) {
        if (holdWriting) return Reply::hold();
        if (applyThenHoldWriting) {
            writingReply(request);
            return Reply::hold();
        }
        return writingReply(request);
    });
}

Reply PetService::clockReply(const Request &request)
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (!request.queryValue(QStringLiteral("deviceId"))) return Reply::envelope(400, QStringLiteral("deviceId 缺失"));
    if (clockStatus != 200) return Reply::envelope(clockStatus, QStringLiteral("服务繁忙"));
    if (clockData) return Reply::envelope(200, QStringLiteral("ok"), *clockData);
    const QString anchor = anchorId.isEmpty() ? QStringLiteral("anchor-%1").arg(++m_anchors) : anchorId;
    return Reply::envelope(200, QStringLiteral("ok"),
                           Json{{"anchorId", anchor.toStdString()},
                                {"anchorTime", anchorTime.value_or(serverTime)},
                                {"serverTime", serverTime}});
}

PetService::Policy PetService::policyOf(const Json &event) const
{
    const QString id = QString::fromStdString(event.value("eventId", std::string()));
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
    uploads.append(body);
    if (writingStatus != 200) return Reply::envelope(writingStatus, QStringLiteral("服务繁忙"));
    Json acks = Json::array();
    for (const Json &event : body["events"]) {
        const std::string id = event.value("eventId", std::string());
        const QString key = QString::fromStdString(id);
        receipts[key] += 1;
        Json ack{{"eventId", id}};
        switch (policyOf(event)) {
        case Policy::accept:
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
    for (const Request &r : m_service.requests())
        if (r.path == QString::fromLatin1(path)) out.append(r);
    return out;
}

} // namespace fake
