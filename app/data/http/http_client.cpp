#include "data/http/http_client.h"

#include "core/async.h"
#include "core/clock.h"
#include "entity/http/json_text.h"
#include "utils/gzip_util.h"
#include "core/json/json_nesting.h"

#include <QIODevice>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Deeper than any reply of the service: record readers stop at 128 levels themselves.
constexpr int kMaxReplyNesting = 512;

// How far an upload moves between two reports to the caller's progress callback.
constexpr qint64 kSendProgressStepBytes = 64 * 1024;

enum class AbortReason { none, connectTimeout, sendTimeout, receiveTimeout, cancel, tooLarge, rejected };

// One running request: its reply, the timer of the current phase and why it was
// aborted. Shared with the signal handlers, which may outlive the coroutine's wait.
struct Watch {
    QPointer<QNetworkReply> reply;
    HttpClientOptions options;
    AbortReason reason = AbortReason::none;
    bool sawSslErrors = false;
    bool connected = false;
    bool sent = false;
    core::TimerHandle timer;
    std::shared_ptr<int> awaitingReply;
    bool counted = false;
    // The body's size and how much of it has gone out; a sign of the reply ends the
    // sending however much went.
    qint64 bodyBytes = 0;
    qint64 uploaded = 0;
    bool replying = false;

    bool uploading() const { return !replying && uploaded < bodyBytes; }

    void stopCounting()
    {
        if (counted) --*awaitingReply;
        counted = false;
    }

    void abort(AbortReason why)
    {
        if (reason != AbortReason::none || !reply || reply->isFinished()) return;
        reason = why;
        timer.cancel();
        reply->abort();
    }
};

void arm(const std::shared_ptr<Watch> &watch, std::optional<qint64> ms, AbortReason why)
{
    watch->timer.cancel();
    if (!ms || *ms <= 0) return;
    std::weak_ptr<Watch> weak = watch;
    watch->timer = core::Scheduler::instance().after(*ms, [weak, why] {
        if (auto w = weak.lock()) w->abort(why);
    });
}

void onConnected(const std::shared_ptr<Watch> &watch)
{
    if (watch->connected) return;
    watch->connected = true;
    if (!watch->sent) arm(watch, watch->options.sendTimeoutMs, AbortReason::sendTimeout);
}

// From here on the request waits for its reply: the receive time-out runs between two
// signs of it.
void awaitReply(const std::shared_ptr<Watch> &watch)
{
    if (!watch->counted && watch->reply && !watch->reply->isFinished()) {
        watch->counted = true;
        ++*watch->awaitingReply;
    }
    arm(watch, watch->options.receiveTimeoutMs, AbortReason::receiveTimeout);
}

// Qt may say the request went out while its body is still on the way: the send
// time-out then keeps running between the steps of the body, and the wait for the
// reply starts once all of it went.
void onRequestSent(const std::shared_ptr<Watch> &watch)
{
    watch->connected = true;
    watch->sent = true;
    if (watch->uploading()) {
        arm(watch, watch->options.sendTimeoutMs, AbortReason::sendTimeout);
        return;
    }
    awaitReply(watch);
}

// Another part of the body went out: a slow upload that keeps moving is never cut off.
void onUploadProgress(const std::shared_ptr<Watch> &watch, qint64 sent)
{
    watch->uploaded = std::max(watch->uploaded, sent);
    watch->connected = true;
    if (watch->uploading() || !watch->sent) {
        arm(watch, watch->options.sendTimeoutMs, AbortReason::sendTimeout);
        return;
    }
    awaitReply(watch);
}

void onReplySign(const std::shared_ptr<Watch> &watch)
{
    watch->connected = true;
    watch->sent = true;
    watch->replying = true;
    awaitReply(watch);
}

bool isJsonContentType(const QByteArray &contentType)
{
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

bool hasGzipEncoding(const QByteArray &contentEncoding)
{
    for (const QByteArray &part : contentEncoding.split(','))
        if (part.trimmed().toLower() == "gzip") return true;
    return false;
}

QString networkErrorName(QNetworkReply::NetworkError error)
{
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(int(error));
    return key ? QString::fromLatin1(key) : QStringLiteral("NetworkError%1").arg(int(error));
}

bool validHeaderText(const QString &text)
{
    for (const QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) return false;
    return true;
}

bool validHeaderName(const QString &name)
{
    if (name.isEmpty()) return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (u <= 0x20 || u >= 0x7f || QStringLiteral("()<>@,;:\\\"/[]?={}").contains(c)) return false;
    }
    return true;
}

QString percentEncode(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

HttpClientException replyTooLarge()
{
    return HttpClientException(HttpClientErrorType::unknown, QStringLiteral("响应数据超过上限"),
                               HttpUnderlyingError::tooLarge, QStringLiteral("ResponseTooLargeException"));
}

// Decodes a reply body. With `strict`, a body that cannot be decoded (or inflates past
// `maxBytes`) is a failure; otherwise (error replies, read only for their message) it
// stays text.
HttpClientResponse decodeResponse(int status, QList<QPair<QByteArray, QByteArray>> headers, QByteArray raw,
                                  bool strict, std::optional<qint64> maxBytes)
{
    HttpClientResponse response;
    response.statusCode = status;
    response.headers = std::move(headers);
    if (const auto encoding = response.header("content-encoding"); encoding && hasGzipEncoding(*encoding)) {
        GZipUtil::Inflated inflated =
            GZipUtil::gzipDecodeCapped(raw, maxBytes.value_or(std::numeric_limits<qsizetype>::max() / 2));
        if (inflated.status != GZipUtil::Inflated::Status::ok) {
            if (strict && inflated.status == GZipUtil::Inflated::Status::tooLarge) throw replyTooLarge();
            if (strict)
                throw HttpClientException(HttpClientErrorType::unknown, QStringLiteral("gzip 数据无法解压"),
                                          HttpUnderlyingError::format, QStringLiteral("GzipFormatException"));
            response.text = QString::fromUtf8(raw);
            return response;
        }
        raw = std::move(inflated.bytes);
    }
    const auto contentType = response.header("content-type");
    if (contentType && isJsonContentType(*contentType)) {
        if (raw.trimmed().isEmpty()) {
            response.isJson = true;
            return response;
        }
        // Each level of a value costs a level of the stack wherever it is copied or
        // written out: a reply nested deeper than any the service sends is refused.
        if (core::jsonTextNestsDeeperThan(raw.constData(), raw.size(), kMaxReplyNesting)) {
            if (strict)
                throw HttpClientException(HttpClientErrorType::unknown, QStringLiteral("响应数据嵌套过深"),
                                          HttpUnderlyingError::format, QStringLiteral("FormatException"));
            response.text = QString::fromUtf8(raw);
            return response;
        }
        try {
            response.json = nlohmann::ordered_json::parse(raw.constBegin(), raw.constEnd());
            response.isJson = true;
        } catch (const nlohmann::ordered_json::exception &e) {
            if (strict)
                throw HttpClientException(HttpClientErrorType::unknown, QString::fromUtf8(e.what()),
                                          HttpUnderlyingError::format, QStringLiteral("FormatException"));
            response.text = QString::fromUtf8(raw);
        }
        return response;
    }
    response.text = QString::fromUtf8(raw);
    return response;
}

// The body of a request that goes out at most once. Qt's HTTP layer sends a request
// again by itself when its kept-alive connection closes before the reply (the server
// dropped an idle connection just as the request went out, or after reading it), and
// rewinds the body to do so; for any other reason (a redirect that keeps the body, an
// authentication challenge) it rewinds too. This body can never be rewound, so each of
// those ends the request with ContentReSendError instead of a second delivery. Qt is
// told not to copy it into a buffer of its own (which it would rewind instead), and
// reads it on this thread through the reply.
class SendOnceBody final : public QIODevice {
public:
    explicit SendOnceBody(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool atEnd() const override { return m_read >= m_bytes.size(); }
    // Also to the start of a body not yet read, or of an empty one: only a resend asks.
    bool seek(qint64) override { return false; }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, m_bytes.size() - m_read);
        if (count <= 0) return 0;
        std::memcpy(data, m_bytes.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

// Whether a failure of a request sent once leaves open what the service did with it.
// Only the failures that end a request before anything of it reached the service are
// clear: no connection, no such host, a refused handshake or proxy, a cancellation.
// A drop that Qt could not answer with a resend, a connection that closed or broke
// after the request (also one that cuts the reply short) may have come after the
// service applied it.
bool leavesOutcomeOpen(QNetworkReply::NetworkError error, bool sent)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError: return false;
    case QNetworkReply::TimeoutError: return sent;
    default: break;
    }
    return !(error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError);
}

HttpClientException networkFailure(QNetworkReply::NetworkError error, bool sawSslErrors, const QString &detail)
{
    const QString name = networkErrorName(error);
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
        return {HttpClientErrorType::connectionError, detail, HttpUnderlyingError::socket, name};
    case QNetworkReply::TimeoutError:
        return {HttpClientErrorType::connectionTimeout, detail};
    case QNetworkReply::OperationCanceledError:
        return {HttpClientErrorType::cancel, detail};
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError: // a redirect to another origin, not followed
        return {HttpClientErrorType::unknown, detail, HttpUnderlyingError::other, name};
    case QNetworkReply::SslHandshakeFailedError:
        if (sawSslErrors) return {HttpClientErrorType::badCertificate, detail, HttpUnderlyingError::handshake, name};
        return {HttpClientErrorType::unknown, detail, HttpUnderlyingError::handshake, name};
    default:
        break;
    }
    if (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError)
        return {HttpClientErrorType::connectionError, detail, HttpUnderlyingError::socket, name};
    if (error < QNetworkReply::ProxyConnectionRefusedError) // the rest of the connection layer
        return {HttpClientErrorType::unknown, detail, HttpUnderlyingError::socket, name};
    return {HttpClientErrorType::unknown, detail, HttpUnderlyingError::other, name};
}

} // namespace

QString httpClientErrorTypeName(HttpClientErrorType type)
{
    switch (type) {
    case HttpClientErrorType::connectionTimeout: return QStringLiteral("connectionTimeout");
    case HttpClientErrorType::sendTimeout: return QStringLiteral("sendTimeout");
    case HttpClientErrorType::receiveTimeout: return QStringLiteral("receiveTimeout");
    case HttpClientErrorType::badCertificate: return QStringLiteral("badCertificate");
    case HttpClientErrorType::badResponse: return QStringLiteral("badResponse");
    case HttpClientErrorType::cancel: return QStringLiteral("cancel");
    case HttpClientErrorType::connectionError: return QStringLiteral("connectionError");
    case HttpClientErrorType::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

void HttpHeaders::set(const QString &name, const QString &value)
{
    remove(name);
    m_entries.append({name, value});
}

void HttpHeaders::remove(const QString &name)
{
    m_entries.removeIf([&](const QPair<QString, QString> &e) { return e.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool HttpHeaders::contains(const QString &name) const
{
    return value(name).has_value();
}

std::optional<QString> HttpHeaders::value(const QString &name) const
{
    for (const auto &e : m_entries)
        if (e.first.compare(name, Qt::CaseInsensitive) == 0) return e.second;
    return std::nullopt;
}

std::optional<QByteArray> HttpClientResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return std::nullopt;
}

QString HttpClientResponse::bodyTypeName() const
{
    return isJson ? jsontext::typeName(json) : QStringLiteral("String");
}

HttpClientException::HttpClientException(HttpClientErrorType type, QString detail, HttpUnderlyingError underlying,
                                         QString underlyingType, std::optional<HttpClientResponse> response)
    : m_type(type), m_detail(std::move(detail)), m_underlying(underlying), m_underlyingType(std::move(underlyingType)),
      m_response(std::move(response))
{
    m_what = (QStringLiteral("HttpClientException[%1]: %2").arg(httpClientErrorTypeName(m_type), m_detail)).toStdString();
}

HttpClient::HttpClient(HttpClientOptions options, ConnectionFactory connectionFactory)
    : m_options(options), m_manager(connectionFactory ? connectionFactory() : std::make_unique<QNetworkAccessManager>())
{
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpClientResponse> HttpClient::fetch(HttpClientRequest request)
{
    if (request.cancelToken && request.cancelToken->isCancelled())
        throw HttpClientException(HttpClientErrorType::cancel, QStringLiteral("请求已取消"));

    QUrl url(request.url, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw HttpClientException(HttpClientErrorType::unknown, QStringLiteral("请求地址无效"),
                                  HttpUnderlyingError::other, QStringLiteral("InvalidUrlException"));
    if (!request.query.isEmpty()) {
        QStringList parts;
        if (url.hasQuery()) parts << url.query(QUrl::FullyEncoded);
        for (const auto &[key, value] : request.query) parts << percentEncode(key) + QLatin1Char('=') + percentEncode(value);
        url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    }

    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                m_options.followRedirects ? QNetworkRequest::SameOriginRedirectPolicy
                                                          : QNetworkRequest::ManualRedirectPolicy);
    // Every step of an upload is told, not one per 100 ms of the wall clock: the stall
    // guard below must see the last step before a pause, whenever it came.
    networkRequest.setAttribute(QNetworkRequest::EmitAllUploadProgressSignalsAttribute, true);
    for (const auto &[name, value] : request.headers.entries()) {
        // A line break in a header would let a value write headers of its own.
        if (!validHeaderName(name) || !validHeaderText(value))
            throw HttpClientException(HttpClientErrorType::unknown, QStringLiteral("请求头无效: ") + name,
                                      HttpUnderlyingError::other, QStringLiteral("InvalidHeaderException"));
        // A null value would remove the header; an empty one is still sent.
        QByteArray bytes = value.toUtf8();
        if (bytes.isNull()) bytes = QByteArray("");
        networkRequest.setRawHeader(name.toLatin1(), bytes);
    }

    const QByteArray verb = request.method.toUpper().toLatin1();
    QNetworkReply *reply = nullptr;
    if (request.sendOnce) {
        auto *body = new SendOnceBody(request.body.value_or(QByteArray()));
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        reply = m_manager->sendCustomRequest(networkRequest, verb, body);
        // Lives as long as Qt may read it.
        body->setParent(reply);
    } else if (request.body) {
        reply = m_manager->sendCustomRequest(networkRequest, verb, *request.body);
    } else if (verb == "POST" || verb == "PUT" || verb == "PATCH") {
        reply = m_manager->sendCustomRequest(networkRequest, verb, QByteArray());
    } else {
        reply = m_manager->sendCustomRequest(networkRequest, verb);
    }

    auto watch = std::make_shared<Watch>();
    watch->reply = reply;
    watch->options = m_options;
    watch->awaitingReply = m_awaitingReply;
    watch->bodyBytes = request.body ? request.body->size() : 0;
    arm(watch, m_options.connectTimeoutMs, AbortReason::connectTimeout);

    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [watch](const QList<QSslError> &) {
        watch->sawSslErrors = true; // not ignored: Qt fails the handshake
    });
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [watch] { onConnected(watch); });
    auto told = std::make_shared<qint64>(0);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [watch, told, progress = request.sendProgress](qint64 sent, qint64 total) {
        // The caller hears of each further 64 KiB and of the end, not of every step.
        if (progress && sent > 0 && total > 0 && (sent >= total || sent - *told >= kSendProgressStepBytes)) {
            *told = sent;
            progress(sent, total);
        }
        if (sent <= 0) return;
        onUploadProgress(watch, sent);
    });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [watch] { onRequestSent(watch); });
    const std::optional<qint64> maxReplyBytes = m_options.maxReplyBytes;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [watch, maxReplyBytes] {
        onReplySign(watch);
        // A reply that announces more than the limit is stopped before it arrives.
        if (!maxReplyBytes || !watch->reply) return;
        bool known = false;
        const qint64 announced = watch->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > *maxReplyBytes) watch->abort(AbortReason::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [watch, maxReplyBytes](qint64 received, qint64) {
        onReplySign(watch);
        if (maxReplyBytes && received > *maxReplyBytes) watch->abort(AbortReason::tooLarge);
    });

    quint64 cancelListener = 0;
    std::weak_ptr<CancelToken> token = request.cancelToken;
    if (request.cancelToken)
        cancelListener = request.cancelToken->addListener([weak = std::weak_ptr<Watch>(watch)] {
            if (auto w = weak.lock()) w->abort(AbortReason::cancel);
        });

    core::Completer<void> done;
    QObject::connect(reply, &QNetworkReply::finished, reply, [done]() mutable { done.complete(); });
    // The manager (and with it the reply) may go while the request runs.
    QObject::connect(reply, &QObject::destroyed, [done]() mutable { done.complete(); });
    if (!reply->isFinished()) co_await done;

    watch->timer.cancel();
    watch->stopCounting();
    if (auto t = token.lock()) t->removeListener(cancelListener);

    if (!watch->reply) throw HttpClientException(HttpClientErrorType::cancel, QStringLiteral("请求已终止"));
    reply->deleteLater();

    switch (watch->reason) {
    case AbortReason::connectTimeout:
        throw HttpClientException(HttpClientErrorType::connectionTimeout, QStringLiteral("连接超时"));
    case AbortReason::sendTimeout:
        throw HttpClientException(HttpClientErrorType::sendTimeout, QStringLiteral("发送超时"));
    case AbortReason::receiveTimeout: {
        // It runs only once the request went out.
        HttpClientException failure(HttpClientErrorType::receiveTimeout, QStringLiteral("接收超时"));
        failure.setOutcomeUnknown(request.sendOnce);
        throw failure;
    }
    case AbortReason::cancel:
        throw HttpClientException(HttpClientErrorType::cancel, QStringLiteral("请求已取消"));
    case AbortReason::tooLarge:
        throw replyTooLarge();
    case AbortReason::rejected:
    case AbortReason::none:
        break;
    }

    const QNetworkReply::NetworkError error = reply->error();
    const auto connectionFailure = [&] {
        HttpClientException failure = networkFailure(error, watch->sawSslErrors, reply->errorString());
        failure.setOutcomeUnknown(request.sendOnce && leavesOutcomeOpen(error, watch->sent));
        return failure;
    };
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A failure of the connection itself (also one that cuts a reply short) outranks
    // the status line that may already have arrived.
    if (error != QNetworkReply::NoError
        && (error < QNetworkReply::ContentAccessDenied || !statusAttribute.isValid()))
        throw connectionFailure();

    const int status = statusAttribute.toInt();
    const QByteArray raw = reply->readAll();
    if (status < 200 || status > 299) {
        HttpClientResponse response = decodeResponse(status, reply->rawHeaderPairs(), raw, false, m_options.maxReplyBytes);
        throw HttpClientException(HttpClientErrorType::badResponse, QStringLiteral("HTTP %1").arg(status),
                                  HttpUnderlyingError::none, QString(), std::move(response));
    }
    if (error != QNetworkReply::NoError) throw connectionFailure();
    co_return decodeResponse(status, reply->rawHeaderPairs(), raw, true, m_options.maxReplyBytes);
}

std::optional<QByteArray> HttpStreamHead::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return std::nullopt;
}

QCoro::Task<HttpStreamHead> HttpClient::stream(HttpClientRequest request, QList<int> acceptedStatuses,
                                               std::function<void(const HttpStreamHead &)> onHead,
                                               std::function<void(const QByteArray &)> onChunk)
{
    if (request.cancelToken && request.cancelToken->isCancelled())
        throw HttpClientException(HttpClientErrorType::cancel, QStringLiteral("请求已取消"));
    QUrl url(request.url, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw HttpClientException(HttpClientErrorType::unknown, QStringLiteral("请求地址无效"),
                                  HttpUnderlyingError::other, QStringLiteral("InvalidUrlException"));
    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &[name, value] : request.headers.entries()) {
        if (!validHeaderName(name) || !validHeaderText(value))
            throw HttpClientException(HttpClientErrorType::unknown, QStringLiteral("请求头无效: ") + name,
                                      HttpUnderlyingError::other, QStringLiteral("InvalidHeaderException"));
        networkRequest.setRawHeader(name.toLatin1(), value.toUtf8());
    }
    QNetworkReply *reply = m_manager->sendCustomRequest(networkRequest, request.method.toUpper().toLatin1());
    reply->setReadBufferSize(kStreamBufferBytes);

    auto watch = std::make_shared<Watch>();
    watch->reply = reply;
    watch->options = m_options;
    watch->awaitingReply = m_awaitingReply;
    arm(watch, m_options.connectTimeoutMs, AbortReason::connectTimeout);
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [watch](const QList<QSslError> &) { watch->sawSslErrors = true; });
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [watch] { onConnected(watch); });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [watch] { onRequestSent(watch); });

    struct Flow {
        std::optional<HttpStreamHead> head;
        bool accepted = false;
        std::exception_ptr error;
    };
    auto flow = std::make_shared<Flow>();
    const auto takeHead = [watch, flow, acceptedStatuses, onHead]() {
        if (flow->head || !watch->reply) return;
        const QVariant status = watch->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;
        flow->head = HttpStreamHead{status.toInt(), watch->reply->rawHeaderPairs()};
        flow->accepted = acceptedStatuses.contains(flow->head->statusCode);
        if (!flow->accepted) {
            watch->abort(AbortReason::rejected);
            return;
        }
        try {
            if (onHead) onHead(*flow->head);
        } catch (...) {
            flow->error = std::current_exception();
            watch->abort(AbortReason::rejected);
        }
    };
    const auto drain = [watch, flow, onChunk]() {
        if (!flow->accepted || flow->error || !watch->reply) return;
        while (watch->reply && watch->reply->bytesAvailable() > 0) {
            const QByteArray chunk = watch->reply->read(kStreamBufferBytes);
            if (chunk.isEmpty()) break;
            try {
                onChunk(chunk);
            } catch (...) {
                flow->error = std::current_exception();
                watch->abort(AbortReason::rejected);
                return;
            }
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [watch, takeHead] {
        onReplySign(watch);
        takeHead();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [watch, takeHead, drain] {
        onReplySign(watch);
        takeHead();
        drain();
    });

    quint64 cancelListener = 0;
    std::weak_ptr<CancelToken> token = request.cancelToken;
    if (request.cancelToken)
        cancelListener = request.cancelToken->addListener([weak = std::weak_ptr<Watch>(watch)] {
            if (auto w = weak.lock()) w->abort(AbortReason::cancel);
        });
    core::Completer<void> done;
    // Queued: a callback that stops the stream aborts the reply inside one of its own
    // signals, and the caller must not resume (and maybe drop the client) in there.
    QObject::connect(reply, &QNetworkReply::finished, reply, [done]() mutable { done.complete(); }, Qt::QueuedConnection);
    QObject::connect(reply, &QObject::destroyed, [done]() mutable { done.complete(); });
    if (!reply->isFinished()) co_await done;

    watch->timer.cancel();
    watch->stopCounting();
    if (auto t = token.lock()) t->removeListener(cancelListener);
    if (!watch->reply) throw HttpClientException(HttpClientErrorType::cancel, QStringLiteral("请求已终止"));
    reply->deleteLater();
    if (flow->error) std::rethrow_exception(flow->error);
    switch (watch->reason) {
    case AbortReason::connectTimeout:
        throw HttpClientException(HttpClientErrorType::connectionTimeout, QStringLiteral("连接超时"));
    case AbortReason::sendTimeout:
        throw HttpClientException(HttpClientErrorType::sendTimeout, QStringLiteral("发送超时"));
    case AbortReason::receiveTimeout:
        throw HttpClientException(HttpClientErrorType::receiveTimeout, QStringLiteral("接收超时"));
    case AbortReason::cancel:
        throw HttpClientException(HttpClientErrorType::cancel, QStringLiteral("请求已取消"));
    case AbortReason::tooLarge:
        throw replyTooLarge();
    case AbortReason::rejected:
    case AbortReason::none:
        break;
    }
    takeHead();
    if (flow->head && !flow->accepted) {
        HttpClientResponse response;
        response.statusCode = flow->head->statusCode;
        response.headers = flow->head->headers;
        throw HttpClientException(HttpClientErrorType::badResponse, QStringLiteral("HTTP %1").arg(flow->head->statusCode),
                                  HttpUnderlyingError::none, QString(), std::move(response));
    }
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError) throw networkFailure(error, watch->sawSslErrors, reply->errorString());
    if (!flow->head) throw HttpClientException(HttpClientErrorType::unknown, QStringLiteral("响应缺少状态"));
    drain(); // what arrived with the end
    if (flow->error) std::rethrow_exception(flow->error);
    co_return *flow->head;
}
