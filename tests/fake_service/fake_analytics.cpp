/*
 * Receives error and behaviour reports, journals each batch and answers which entries it took.
 * Error batches may be held and answered later through errorReplyFor; behaviour batches must carry
 * a valid signature before their ids are settled.
 */
#include "fake_service/fake_analytics.h"

#include <QMessageAuthenticationCode>

namespace fake {

AnalyticsService::AnalyticsService(Service &service, QByteArray behaviorKey) : m_key(std::move(behaviorKey))
{
    service.route("POST", QString::fromLatin1(kErrorPath), [this](const Request &r) {
        const nlohmann::ordered_json body = r.json();
        // Recorded before holding, so a test can see the batch while its reply is pending.
        m_errorBatches.append({body.is_object() && body.contains("reports") ? body["reports"]
                                                                            : nlohmann::ordered_json::array(),
                               r.header("Authorization")});
        return holdErrors ? Reply::hold() : errorReplyFor(r);
    });
    service.route("POST", QString::fromLatin1(kBehaviorPath), [this](const Request &r) { return behaviorReplyFor(r); });
}

// Adds nothing to the journal, so releasing a held batch does not count it twice. Status and
// dropped fingerprints are read when the reply is built: for reports a and b with b dropped, a is
// accepted.
Reply AnalyticsService::errorReplyFor(const Request &request) const
{
    const nlohmann::ordered_json body = request.json();
    const nlohmann::ordered_json reports =
        body.is_object() && body.contains("reports") ? body["reports"] : nlohmann::ordered_json::array();
    if (errorStatus != 200) return Reply::envelope(errorStatus, QStringLiteral("服务繁忙"));
    nlohmann::ordered_json accepted = nlohmann::ordered_json::array();
    nlohmann::ordered_json dropped = nlohmann::ordered_json::array();
    for (const auto &report : reports) {
        const std::string fp = report.value("fingerprint", std::string());
        if (dropFingerprints.contains(QString::fromStdString(fp))) dropped.push_back(fp);
        else accepted.push_back(fp);
    }
    nlohmann::ordered_json data;
    data["acceptedFingerprints"] = accepted;
    data["droppedFingerprints"] = dropped;
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

Reply AnalyticsService::behaviorReplyFor(const Request &request)
{
    // The HMAC covers the raw bytes, since parsing and writing the JSON again could change them.
    // toHex gives lowercase, so an uppercase signature fails, as does a missing header.
    const QByteArray expected =
        QMessageAuthenticationCode::hash(request.body, m_key, QCryptographicHash::Sha256).toHex();
    const bool valid = request.header("X-Behavior-Signature").value_or(QByteArray()) == expected;
    // Invalid batches are journalled too, marked by the flag.
    m_behaviorBatches.append({request.json(), valid});
    if (!valid) return Reply::json(403, {{"status", 403}, {"message", "signature"}});
    // A replacement reply returns before any id reaches m_settled.
    if (behaviorReply) return Reply::json(200, *behaviorReply);
    nlohmann::ordered_json acknowledged = nlohmann::ordered_json::array();
    nlohmann::ordered_json discarded = nlohmann::ordered_json::array();
    const nlohmann::ordered_json body = request.json();
    if (body.is_object() && body.contains("records") && body["records"].is_array()) {
        for (const auto &record : body["records"]) {
            const QString id = QString::fromStdString(record.value("id", std::string()));
            m_settled.insert(id);
            if (discardIds.contains(id)) discarded.push_back(id.toStdString());
            else acknowledged.push_back(id.toStdString());
        }
    }
    // These ids go into the reply only and are not added to m_settled.
    for (const QString &id : extraAcknowledged) acknowledged.push_back(id.toStdString());
    return Reply::json(200, {{"status", 200}, {"data", {{"acknowledged", acknowledged}, {"discarded", discarded}}}});
}

} // namespace fake
