#pragma once

// The service's two report routes:
//   POST /app/clientErrorLog/reportBatch   client error reports in the standard envelope;
//       every fingerprint is accepted unless the test drops it;
//   POST /app/clientBehavior/reportBatch   behaviour records, outside the envelope
//       client; the "X-Behavior-Signature" (HMAC-SHA256 of the exact body) is checked
//       with the shared key, and a bad one is answered 403 without acknowledging.
//
//   fake::AnalyticsService analytics(service, "key…");
//   analytics.dropFingerprints.insert(fp);
//   analytics.errorReportBatches()   // what each batch held, and whether it bore a token

#include "fake_service/fake_service.h"

#include <QSet>
#include <QStringList>

namespace fake {

class AnalyticsService {
public:
    static constexpr const char *kErrorPath = "/app/clientErrorLog/reportBatch";
    static constexpr const char *kBehaviorPath = "/app/clientBehavior/reportBatch";

    AnalyticsService(Service &service, QByteArray behaviorKey);

    struct ErrorBatch {
        nlohmann::ordered_json reports;
        std::optional<QByteArray> authorization;
    };
    const QList<ErrorBatch> &errorBatches() const { return m_errorBatches; }

    struct BehaviorBatch {
        nlohmann::ordered_json body;
        bool signatureValid = false;
    };
    const QList<BehaviorBatch> &behaviorBatches() const { return m_behaviorBatches; }
    // Every behaviour record id acknowledged or discarded so far.
    const QSet<QString> &settledIds() const { return m_settled; }

    // Error reports: fingerprints answered as dropped; a status other than 200 answers
    // the envelope with it.
    QSet<QString> dropFingerprints;
    int errorStatus = 200;
    // Error batches are held until the test releases them with errorReplyFor.
    bool holdErrors = false;
    // Behaviour: ids answered as discarded, ids added to the acknowledgement that were
    // not sent, and a raw reply body in place of the normal one.
    QSet<QString> discardIds;
    QStringList extraAcknowledged;
    std::optional<nlohmann::ordered_json> behaviorReply;

    // The answer to an error batch (also for a held one).
    Reply errorReplyFor(const Request &request) const;

private:
    Reply behaviorReplyFor(const Request &request);

    QByteArray m_key;
    QList<ErrorBatch> m_errorBatches;
    QList<BehaviorBatch> m_behaviorBatches;
    QSet<QString> m_settled;
};

} // namespace fake
