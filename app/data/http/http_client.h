#pragma once

// The HTTP client library of the application: one object per kind of use (the API
// client, download and report clients), each over its own QNetworkAccessManager.
//
// What it guarantees, whatever the caller:
// - only HTTP statuses 200 to 299 are replies; any other status is a failure that
//   carries the reply (type badResponse);
// - a gzip reply (Content-Encoding: gzip) is inflated here, so a damaged or cut-off
//   one is a format failure, never a half body; a reply that declares a JSON type is
//   decoded as JSON, any other stays text;
// - time-outs run on core::Scheduler: the connect time-out until the request goes
//   out, the send time-out between two signs of progress of the body going out, the
//   receive time-out between two signs of the reply. Qt reports every abort as a
//   cancellation, so the reason for an abort is recorded here and reported instead;
// - with a reply limit, a reply that announces or brings more bytes than that, or
//   whose gzip inflates past it, is stopped and fails (underlying `tooLarge`);
// - TLS errors are never ignored; redirects are followed only within the same origin,
//   so a token never travels to another host.

#include "data/http/cancel_token.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include "core/json/json.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The library's failure categories.
enum class HttpClientErrorType {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    unknown,
};
QString httpClientErrorTypeName(HttpClientErrorType type);

// What lies under an `unknown` failure.
enum class HttpUnderlyingError { none, socket, handshake, format, tooLarge, other };

struct HttpClientOptions {
    std::optional<qint64> connectTimeoutMs;
    std::optional<qint64> sendTimeoutMs;
    std::optional<qint64> receiveTimeoutMs;
    // The most bytes a reply may bring, and the most its gzip may inflate to.
    std::optional<qint64> maxReplyBytes = std::nullopt;
    // Without it a redirect is not followed: its reply is the answer.
    bool followRedirects = true;
};

// Request headers in the order they were put; names compare without letter case.
class HttpHeaders {
public:
    // Replaces every entry of the same name (any letter case) by one at the end.
    void set(const QString &name, const QString &value);
    void remove(const QString &name);
    bool contains(const QString &name) const;
    // The value of the first entry of that name; nothing when absent.
    std::optional<QString> value(const QString &name) const;
    const QList<QPair<QString, QString>> &entries() const { return m_entries; }
    bool operator==(const HttpHeaders &other) const = default;

private:
    QList<QPair<QString, QString>> m_entries;
};

struct HttpClientRequest {
    QString method; // any letter case
    QString url;
    QList<QPair<QString, QString>> query;
    HttpHeaders headers;
    // Nothing: no body at all.
    std::optional<QByteArray> body;
    std::shared_ptr<CancelToken> cancelToken;
    // Told how much of the body has gone out (bytes sent, bytes in all); optional.
    std::function<void(qint64 sent, qint64 total)> sendProgress;
    // The request changes something on the service and goes out at most once. Qt's
    // HTTP layer on its own sends a request again, whatever its method, when a kept-alive
    // connection closes before the reply; such a request cannot be sent again there (its
    // body, empty or not, can only be read once), and a failure once it may have reached
    // the service says so (HttpClientException::outcomeUnknown).
    bool sendOnce = false;
};

struct HttpClientResponse {
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The decoded body: JSON when the reply declared a JSON content type (null for an
    // empty one), text otherwise.
    bool isJson = false;
    nlohmann::ordered_json json;
    QString text;

    // The first value of a header (any letter case); nothing when absent.
    std::optional<QByteArray> header(const QByteArray &name) const;
    // The decoded body's type name for log lines.
    QString bodyTypeName() const;
};

// The head of a streamed reply: its status and headers.
struct HttpStreamHead {
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The first value of a header (any letter case); nothing when absent.
    std::optional<QByteArray> header(const QByteArray &name) const;
};

class HttpClientException : public std::exception {
public:
    HttpClientException(HttpClientErrorType type, QString detail,
                        HttpUnderlyingError underlying = HttpUnderlyingError::none, QString underlyingType = {},
                        std::optional<HttpClientResponse> response = std::nullopt);

    HttpClientErrorType type() const { return m_type; }
    HttpUnderlyingError underlying() const { return m_underlying; }
    // The name of the underlying error ("RemoteHostClosedError", "FormatException" …);
    // empty when there is none.
    const QString &underlyingType() const { return m_underlyingType; }
    // The reply of a badResponse failure.
    const std::optional<HttpClientResponse> &response() const { return m_response; }
    // A request sent once (HttpClientRequest::sendOnce) that may have reached the
    // service, whose answer never came: the connection dropped after it went out, the
    // reply was cut short, or the receive time-out ran out.
    bool outcomeUnknown() const { return m_outcomeUnknown; }
    void setOutcomeUnknown(bool unknown) { m_outcomeUnknown = unknown; }
    const QString &detail() const { return m_detail; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    HttpClientErrorType m_type;
    QString m_detail;
    HttpUnderlyingError m_underlying;
    QString m_underlyingType;
    std::optional<HttpClientResponse> m_response;
    bool m_outcomeUnknown = false;
    std::string m_what;
};

class HttpClient {
public:
    using ConnectionFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;

    HttpClient(HttpClientOptions options, ConnectionFactory connectionFactory);
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    const HttpClientOptions &options() const { return m_options; }

    // Requests whose request has gone out and whose reply has not ended yet (they are
    // in the receive phase).
    int awaitingReplyCount() const { return *m_awaitingReply; }

    // Sends one request and completes with its reply; throws HttpClientException for
    // every failure. The client may be destroyed while requests run: they end as
    // cancelled.
    QCoro::Task<HttpClientResponse> fetch(HttpClientRequest request);

    // The read buffer of a streamed reply: the socket is not read further while this
    // much waits, so a fast server cannot fill the memory.
    static constexpr qint64 kStreamBufferBytes = 256 * 1024;

    // Sends `request` and hands the reply's body to `onChunk` piece by piece as it
    // arrives, after `onHead` has seen the status and headers; the body is never held
    // whole, so no reply size limit applies. A status outside `acceptedStatuses` fails as
    // badResponse (its body unread). An exception of a callback aborts the request and is
    // rethrown. Time-outs, the cancel token and failures as for fetch.
    QCoro::Task<HttpStreamHead> stream(HttpClientRequest request, QList<int> acceptedStatuses,
                                       std::function<void(const HttpStreamHead &)> onHead,
                                       std::function<void(const QByteArray &)> onChunk);

private:
    HttpClientOptions m_options;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    // Shared with running requests, which may outlive the client.
    std::shared_ptr<int> m_awaitingReply = std::make_shared<int>(0);
};
