#pragma once

// The one client through which every call to the service goes. A caller names an
// endpoint of the catalogue and passes a body, query parameters and optional
// callbacks; the client adds the standard headers (device, version, token, request
// signature), compresses the bodies of the gzip endpoints, sends the request and turns
// every outcome into one ResponseEntity. It never retries and never throws, except
// for the one error that tells a caller its account session has gone.
//
// A request that changes something (any method but GET and HEAD: the catalogue's
// GET routes only read) reaches the service at most once: the HTTP stack below may
// not send it again either. When its answer never comes (the connection dropped after
// it went out, the reply was cut short, the receive time-out ran out) the envelope's
// kind is `outcomeUnknown` with kOutcomeUnknownMessage (unless the device reports no
// network, which overrides every failure): the service may have applied it, so the
// caller reloads instead of sending it again. Reads keep their kinds and texts.
//
// Logging: one line when a request starts and one when it ends, with the route (the
// URL's path) and a summary of the body; tokens and bodies are never written.

#include "data/http/api.h"
#include "data/http/cancel_token.h"
#include "data/http/http_client.h"
#include "data/http/http_environment.h"
#include "data/local/writer_session.h"
#include "entity/http/response_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include "core/json/json.h"

#include <functional>
#include <memory>
#include <optional>

// A body encoded before the request is made (off the UI thread, for the large ones):
// the bytes sent and the texts its signature covers, both as Http::encodeAhead gives
// them for the body and the endpoint.
struct HttpEncodedBody {
    QByteArray bytes;
    QByteArray signedValues;
};

// Per-request options of the client library that the caller may set.
struct HttpRequestOptions {
    // Extra headers; an "Authorization" among them is dropped, and the standard
    // headers win over the same names.
    HttpHeaders headers;
    // Overrides the endpoint's method.
    std::optional<QString> method;
    // Overrides "application/json;charset=UTF-8".
    std::optional<QString> contentType;
};

struct HttpRequest {
    // A request cannot be made without naming its session.
    explicit HttpRequest(WriterSession requestSession) : session(std::move(requestSession)) {}

    // The account session the work belongs to (WriterSession::capture(), or the one of
    // WriterDB::inCurrentSession); a request whose session has ended is abandoned.
    // Always given, first: `HttpRequest request{session};`. Only a request that
    // belongs to no account (sent without the token) passes the unscoped session.
    WriterSession session;
    // The body; null sends none. An object is sent as JSON (or gzip for the gzip
    // endpoints), a text as it is, binary data as bytes (for a gzip endpoint: bytes
    // the caller already compressed).
    nlohmann::ordered_json data;
    // The body already encoded; when set it is sent and signed instead of `data`.
    std::shared_ptr<const HttpEncodedBody> encoded;
    // An object of query parameters; a list value repeats its key.
    nlohmann::ordered_json queryParameters;
    std::optional<HttpRequestOptions> options;
    std::shared_ptr<CancelToken> cancelToken;
    // Called synchronously with the envelope the request then completes with:
    // `success` for business status 200 only, `fail` for every other outcome.
    std::function<void(const ResponseEntity &)> success;
    std::function<void(const ResponseEntity &)> fail;
    // Without it no token is sent and a 401 never counts as this login's expiry.
    bool includeAuthorization = true;
    // Without it an expired login fires no TokenInvalidEvent.
    bool notifyTokenInvalid = true;
};

class Http {
public:
    static constexpr qint64 kConnectTimeoutMs = 60'000;
    static constexpr qint64 kReceiveTimeoutMs = 60'000;
    // An upload that makes no progress for this long fails as a time-out.
    static constexpr qint64 kSendStallTimeoutMs = 60'000;
    // The largest reply, as it arrives and once inflated.
    static constexpr qint64 kMaxReplyBytes = 64LL * 1024 * 1024;
    static constexpr const char *kReplyTooLargeMessage = "服务器响应数据过大";
    static constexpr const char *kOutcomeUnknownMessage = "请求结果未知，请刷新后确认";
    static constexpr const char *kClientCapabilities =
        "circle_rich_comment_v1,circle_paid_post_v1,spelling_running_kick_v1,content_visibility_v1,sync_safety_v1";

    // The process-wide client, created on first use.
    static Http &instance();
    static Http &_getInstance() { return instance(); }

    // Completes with the envelope of the outcome. Throws only
    // WriterDatabaseSessionChangedException, when `request.session` no longer holds
    // (before sending, after the wait, or on a failure); then neither callback runs.
    QCoro::Task<ResponseEntity> request(API api, HttpRequest request);

    // The header map of a request: the caller's headers without any authorization,
    // then the standard headers in their fixed order, then the signature when the
    // endpoint is signed. `token` is the token captured for the request.
    static HttpHeaders buildRequestHeaders(const API &api, const std::optional<HttpRequestOptions> &options,
                                           const nlohmann::ordered_json &data, const std::optional<QString> &token,
                                           const HttpDeviceFields &device, const QString &signingSecret);

    // X-SIGNATURE: MD5 (hex) of the MD5 (hex) of the app version, device id, encoded
    // device name and device version headers, the body's values in key order, and the
    // secret.
    static QString requestSignature(const HttpHeaders &headers, const nlohmann::ordered_json &body,
                                    const QString &signingSecret);
    // The body of a request to `api` as the client would send and sign it; it touches
    // nothing shared, so it may run on any thread.
    static HttpEncodedBody encodeAhead(const API &api, const nlohmann::ordered_json &data);

    // Whether a request to `url` stays encrypted on its way: https, or plain http to
    // this machine only.
    static bool isSecureUrl(const QString &url);

    // URI-component encoding: everything but letters, digits and - _ . ! ~ * ' ( ).
    static QString percentEncode(const QString &text);

    // Whether a request of this method (any letter case) changes something and so goes
    // out at most once.
    static bool changesState(const QString &method);

    // Classification of a transport failure: its kind and the user text.
    static HttpFailureKind failureKind(const HttpClientException &failure);
    static QString getFailureMessage(const HttpClientException &failure);
    // The trimmed message of an error reply's envelope; empty when there is none.
    static QString getServerMessage(const std::optional<HttpClientResponse> &response);

    // The underlying client (diagnostics).
    const HttpClient &client() const { return *m_client; }

    ~Http();

private:
    Http();

    std::unique_ptr<HttpClient> m_client;
};
