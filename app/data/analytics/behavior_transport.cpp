/*
 * Posts a batch of records as signed JSON and returns the ids the service has finished with. send
 * encodes the body once, checks its size, signs those bytes and sends them, then checks the reply
 * step by step. A reply of the wrong shape ends in an exception, so a returned set always comes
 * from a well-formed answer.
 */
#include "data/analytics/behavior_transport.h"

#include "data/http/api.h"
#include "data/http/http_client.h"
#include "data/http/http_settings.h"
#include "data/http/network_client_factory.h"
#include "utils/format_error.h"

#include <QMessageAuthenticationCode>

#ifndef SORV_DEFAULT_BEHAVIOR_SIGNING_KEY
#define SORV_DEFAULT_BEHAVIOR_SIGNING_KEY ""
#endif

namespace {
using Json = nlohmann::ordered_json;
}

BehaviorTransport::BehaviorTransport()
{
    HttpClientOptions options;
    options.connectTimeoutMs = kTimeoutMs;
    options.sendTimeoutMs = kTimeoutMs;
    options.receiveTimeoutMs = kTimeoutMs;
    options.followRedirects = false;
    m_client = NetworkClientFactory::createApiClient(options);
}

// Defined here because the header only declares HttpClient, and unique_ptr needs the full type to
// delete it.
BehaviorTransport::~BehaviorTransport() = default;

QByteArray BehaviorTransport::signingKey()
{
    return httpSetting(QString::fromLatin1(kSigningKeySetting), QStringLiteral(SORV_DEFAULT_BEHAVIOR_SIGNING_KEY)).toUtf8();
}

QByteArray BehaviorTransport::encodeBody(const QString &installationId, int platform,
                                         const QList<BehaviorRecord> &records)
{
    Json body;
    body["schemaVersion"] = 1;
    body["installationId"] = installationId.toStdString();
    body["platform"] = platform;
    Json list = Json::array();
    for (const BehaviorRecord &record : records) list.push_back(record.toWire());
    body["records"] = std::move(list);
    return QByteArray::fromStdString(body.dump());
}

QString BehaviorTransport::sign(const QByteArray &body, const QByteArray &key)
{
    // The message comes before the key in this call. The result is 64 lower-case hex digits.
    return QString::fromLatin1(QMessageAuthenticationCode::hash(body, key, QCryptographicHash::Sha256).toHex());
}

// The parameters are taken by value because the coroutine still reads records after the wait, when
// a caller's own list might be gone.
QCoro::Task<QSet<QString>> BehaviorTransport::send(QString installationId, int platform, QList<BehaviorRecord> records)
{
    const QByteArray body = encodeBody(installationId, platform, records);
    // A body of exactly 65536 bytes passes; one byte more throws before anything is sent.
    if (body.size() > kMaxBodyBytes) throw FormatError(QStringLiteral("behavior batch size"));

    HttpClientRequest request;
    request.method = QStringLiteral("POST");
    request.url = API::reportClientBehaviorBatch().url;
    request.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    // The signature covers the same bytes that become the request body; any change to body between
    // the two would make them disagree.
    request.headers.set(QString::fromLatin1(kSignatureHeader), sign(body, signingKey()));
    request.body = body;
    const HttpClientResponse reply = co_await m_client->fetch(std::move(request));

    const Json &json = reply.json;
    if (!reply.isJson || !json.is_object()) throw FormatError(QStringLiteral("behavior response"));
    const auto status = json.find("status");
    const auto data = json.find("data");
    // This is the status field inside the JSON, and it must be the integer 200; the text "200" is
    // refused. The tests against end() come before each dereference.
    if (status == json.end() || !status->is_number_integer() || status->get<qint64>() != 200 || data == json.end() ||
        !data->is_object())
        throw FormatError(QStringLiteral("behavior response"));
    const auto acknowledged = data->find("acknowledged");
    const auto discarded = data->find("discarded");
    // Both lists must be present, even if empty.
    if (acknowledged == data->end() || !acknowledged->is_array() || discarded == data->end() || !discarded->is_array())
        throw FormatError(QStringLiteral("behavior acknowledgement"));

    QSet<QString> sent;
    for (const BehaviorRecord &record : std::as_const(records)) sent.insert(record.id);
    QSet<QString> result;
    // Discarded ids count as finished too. If a and b were sent and the reply acknowledges a and
    // discards b, c and the number 5, the result is a and b.
    for (const Json *list : {&*acknowledged, &*discarded})
        for (const Json &element : *list)
            if (element.is_string()) {
                const QString id = QString::fromStdString(element.get<std::string>());
                if (sent.contains(id)) result.insert(id);
            }
    co_return result;
}
