#pragma once

// The upload of behaviour records: POST "/app/clientBehavior/reportBatch" on the API
// host, outside the standard client (no standard headers, no envelope handling), 5 s
// time-outs, no redirects. The body is signed with HMAC-SHA256 over its exact bytes in
// "X-Behavior-Signature"; the key is the setting "behaviorSigningKey" (a default
// fixed when the program is built), never logged.

#include "data/analytics/behavior_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

class HttpClient;

class BehaviorTransport {
public:
    static constexpr const char *kSigningKeySetting = "behaviorSigningKey";
    static constexpr const char *kSignatureHeader = "X-Behavior-Signature";
    static constexpr qsizetype kMaxBodyBytes = 65'536;
    static constexpr qint64 kTimeoutMs = 5'000;

    BehaviorTransport();
    ~BehaviorTransport();

    // The ids of `records` that the service acknowledged or discarded. Throws
    // FormatError ("behavior batch size", "behavior response", "behavior
    // acknowledgement") or the client's error for a failed request.
    QCoro::Task<QSet<QString>> send(QString installationId, int platform, QList<BehaviorRecord> records);

    // The body as sent, and its signature under `key`.
    static QByteArray encodeBody(const QString &installationId, int platform, const QList<BehaviorRecord> &records);
    static QString sign(const QByteArray &body, const QByteArray &key);
    // The key in use: the setting, or the build's default when it is empty.
    static QByteArray signingKey();

private:
    std::unique_ptr<HttpClient> m_client;
};
