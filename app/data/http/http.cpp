/*
 * Turns an endpoint and a request into headers, a body and a query for the network client, then
 * maps whatever comes back to one envelope. The account's token and session generation are read
 * once at the start; the session is checked before sending and again after the wait, and a 401 is
 * weighed against that first reading. Header building must finish before signing, because the
 * signature hashes header values already in the map. Failures are first stored as values and
 * turned into envelopes later, with two parallel mappings giving their kind and their user text.
 */
#include "data/http/http.h"

#include "core/clock.h"
#include "core/singletons.h"
#include "data/http/network_client_factory.h"
#include "data/local/writer_db.h"
#include "entity/http/json_text.h"
#include "utils/gzip_util.h"
#include "utils/log_util.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QStringList>
#include <QUrl>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

// Replaces the service's own text on every envelope with business status 401.
const QString kBusinessUnauthorizedMessage = QStringLiteral("登录过期，请重新登录");
const QString kInvalidResponseMessage = QStringLiteral("服务器响应格式异常");
const QString kJsonContentType = QString::fromLatin1(API::kJsonContentType);

// The pointer lives in a function, so it is constructed on first call, whatever the order in which
// static objects are initialised. Resetting it destroys the client, and the next instance() builds
// a new one: do not keep an Http reference across a reset.
std::unique_ptr<Http> &httpSlot()
{
    static std::unique_ptr<Http> instance;
    return instance;
}

// The constant exists for its initialiser, which registers the reset while static objects are set
// up; its value is never used.
const bool kHttpReset = core::registerSingletonReset([] { httpSlot().reset(); });

// A descriptor whose path argument was refused.
class InvalidEndpointException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A request that would travel unencrypted to another machine.
class InsecureRequestException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Gives "(anonymous namespace)::InvalidEndpointException" as "InvalidEndpointException": the
// prefix cut off is 23 characters long, so the test and the number must change together. A name
// that cannot be demangled is returned as it came.
QString demangle(const char *name)
{
    int status = 0;
    char *readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString result = QString::fromLatin1(status == 0 && readable ? readable : name);
    // The demangler allocates its result with malloc, so it is released with free, and only after
    // the QString has copied it. On failure the pointer is null, which free accepts.
    std::free(readable);
    // Our own error classes are named without their namespaces, like the log expects.
    if (result.startsWith(QLatin1String("(anonymous namespace)::"))) result = result.mid(23);
    return result;
}

// Works only while an exception is being handled, which is why the handlers in request() store the
// name at once. It also names exceptions caught by catch (...), where there is no object to ask.
QString currentExceptionTypeName()
{
    const std::type_info *type = abi::__cxa_current_exception_type();
    return type ? demangle(type->name()) : QStringLiteral("unknown");
}

QString valueText(const nlohmann::ordered_json &value)
{
    // Strings are taken without JSON quotes, so "a b" stays a b in a query; numbers, booleans and
    // nested values take their compact JSON form.
    if (value.is_string()) return jsontext::fromStd(value.get_ref<const std::string &>());
    return jsontext::fromStd(jsontext::compact(value));
}

// Flattens an object in its own key order: {"id":[1,2],"q":null} gives id=1, id=2 and q with an
// empty value. An empty list adds no pair, so its key vanishes, and anything but an object gives
// no query. Percent encoding is left to the client's fetch.
QList<QPair<QString, QString>> queryPairs(const nlohmann::ordered_json &parameters)
{
    QList<QPair<QString, QString>> pairs;
    if (!parameters.is_object()) return pairs;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        const QString key = jsontext::fromStd(it.key());
        if (it->is_array()) {
            for (const auto &element : *it) pairs.append({key, element.is_null() ? QString() : valueText(element)});
        } else {
            pairs.append({key, it->is_null() ? QString() : valueText(*it)});
        }
    }
    return pairs;
}

// Lists at most the first 12 keys and no values, which keeps the log line short and free of what
// the user typed.
QString queryKeysForLog(const nlohmann::ordered_json &parameters)
{
    QStringList keys;
    if (parameters.is_object())
        for (auto it = parameters.begin(); it != parameters.end() && keys.size() < 12; ++it)
            keys << jsontext::fromStd(it.key());
    return QLatin1Char('[') + keys.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::optional<QByteArray> encodeBody(const API &api, const nlohmann::ordered_json &data)
{
    // No body differs from an empty one: for a GET, fetch passes a body to Qt only when this
    // optional is set.
    if (data.is_null()) return std::nullopt;
    // Bytes go as they are, also to a gzip endpoint: there they are a body the caller
    // compressed itself (off the UI thread, for the large uploads).
    if (data.is_binary()) {
        const auto &bytes = data.get_binary();
        return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    }
    // The order of the tests matters: binary data has already returned, so it is not compressed
    // twice, while a text for a gzip endpoint is compressed here before the plain text case is
    // reached.
    if (api.contentEncoding == QLatin1String(API::kGzip)) return GZipUtil::gzipEncodeData(data);
    if (data.is_string()) return QByteArray::fromStdString(data.get_ref<const std::string &>());
    return QByteArray::fromStdString(jsontext::compact(data));
}

// The text of one body value in the signature.
void appendSignedValue(QByteArray &text, const nlohmann::ordered_json &value)
{
    // Strings go in raw, without quotes or escapes, and nothing separates one value from the next.
    // The service has to build the same text, so any change of format here invalidates signatures.
    if (value.is_string()) {
        const auto &s = value.get_ref<const std::string &>();
        text.append(s.data(), qsizetype(s.size()));
    } else if (value.is_binary()) {
        // Bytes count as a list of numbers.
        text += '[';
        bool first = true;
        for (const auto byte : value.get_binary()) {
            if (!first) text += ',';
            first = false;
            text += QByteArray::number(int(byte));
        }
        text += ']';
    } else {
        const std::string s = jsontext::compact(value);
        text.append(s.data(), qsizetype(s.size()));
    }
}

// The body's values in ascending order of their keys' UTF-16 code units, as signed.
QByteArray signedValuesOf(const nlohmann::ordered_json &body)
{
    QByteArray text;
    // Only an object contributes to the signature. With a text, list, binary or null body the
    // signature covers just the headers and the secret.
    if (!body.is_object() || body.empty()) return text;
    std::vector<std::pair<QString, const nlohmann::ordered_json *>> entries;
    entries.reserve(body.size());
    for (auto it = body.begin(); it != body.end(); ++it) entries.emplace_back(jsontext::fromStd(it.key()), &*it);
    // The JSON type keeps insertion order, so sorting is what makes {"b":2,"a":"x"} sign as x2.
    // QString compares UTF-16 units, which differs from UTF-8 byte order: U+1F600 starts with the
    // unit D83D and sorts before U+FF01. Sorting the std::string keys directly would break such
    // signatures. The entries point into the body, which must stay unchanged until the loop below
    // ends.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &entry : entries) appendSignedValue(text, *entry.second);
    return text;
}

QString signatureOf(const HttpHeaders &headers, const QByteArray &signedValues, const QString &signingSecret)
{
    // The header names are hashed in this fixed order and without separators; a header that is
    // absent adds nothing. The values are read as they will be sent, so the device name counts in
    // its percent-encoded form.
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const char *name : {"X-APP-VERSION", "X-DEVICE-ID", "X-DEVICE-NAME", "X-DEVICE-VERSION"})
        hash.addData(headers.value(QString::fromLatin1(name)).value_or(QString()).toUtf8());
    hash.addData(signedValues);
    hash.addData(signingSecret.toUtf8());
    // The second round hashes the 32 lowercase hex characters of the first digest, not its 16 raw
    // bytes.
    const QByteArray first = hash.result().toHex();
    return QString::fromLatin1(QCryptographicHash::hash(first, QCryptographicHash::Md5).toHex());
}

struct Stopwatch {
    // Timing starts when the object is created, through this initialiser.
    qint64 start = core::Clock::instance().monotonicMs();
    qint64 elapsed() const { return core::Clock::instance().monotonicMs() - start; }
};

} // namespace

Http &Http::instance()
{
    // Marks the constant as used, so that compilers do not warn about it.
    Q_UNUSED(kHttpReset);
    auto &s = httpSlot();
    if (!s) s.reset(new Http());
    return *s;
}

// Every request of this client shares these limits. The reply limit is 64 * 1024 * 1024 =
// 67,108,864 bytes, and the client tests it against the announced length, the bytes received and
// the inflated size.
Http::Http()
    : m_client(NetworkClientFactory::createApiClient(HttpClientOptions{.connectTimeoutMs = kConnectTimeoutMs,
                                                                      .sendTimeoutMs = kSendStallTimeoutMs,
                                                                      .receiveTimeoutMs = kReceiveTimeoutMs,
                                                                      .maxReplyBytes = kMaxReplyBytes}))
{
}

Http::~Http() = default;

QString Http::percentEncode(const QString &text)
{
    // "My Phone (2)" becomes "My%20Phone%20(2)", and "é" becomes "%C3%A9" through UTF-8. The
    // result is pure ASCII, so fromLatin1 loses nothing. The query encoder in the client excludes
    // no extra characters and would turn the brackets into %28 and %29.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

bool Http::isSecureUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    // This only parses a literal address and looks nothing up, so a host name other than localhost
    // gives a null address and is refused even if it would resolve to this machine.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

HttpHeaders Http::buildRequestHeaders(const API &api, const std::optional<HttpRequestOptions> &options,
                                      const nlohmann::ordered_json &data, const std::optional<QString> &token,
                                      const HttpDeviceFields &device, const QString &signingSecret)
{
    // Setting a header removes any entry of the same name, in any letter case, and appends the new
    // one. Caller headers therefore have to go in first for the standard ones to win.
    HttpHeaders headers;
    if (options) {
        for (const auto &[name, value] : options->headers.entries()) {
            // A caller may add headers but never supply a token of its own.
            if (name.toLower() == QLatin1String("authorization")) continue;
            headers.set(name, value);
        }
    }
    // Once this header is set by hand, Qt no longer inflates replies itself; the client's reply
    // decoding does it, with the size limit applied.
    headers.set(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip"));
    if (api.contentEncoding) headers.set(QStringLiteral("Content-Encoding"), *api.contentEncoding);
    if (token && !token->isEmpty())
        headers.set(QStringLiteral("Authorization"), (QStringLiteral("Bearer ") + *token).trimmed());
    headers.set(QStringLiteral("X-PLATFORM"), QString::number(device.platform));
    headers.set(QStringLiteral("X-APP-VERSION"), device.appVersion.trimmed());
    headers.set(QStringLiteral("X-CLIENT-CAPABILITIES"), QString::fromLatin1(kClientCapabilities));
    headers.set(QStringLiteral("X-DEVICE-ID"), device.deviceUuid.trimmed());
    headers.set(QStringLiteral("X-DEVICE-VERSION"), device.deviceVersion.trimmed());
    // Trimming comes before encoding, since afterwards an outer blank would be a %20 that
    // trimmed() cannot remove. Encoding also keeps line breaks and non-ASCII letters out of the
    // header, and the client refuses a request whose header holds a line break.
    headers.set(QStringLiteral("X-DEVICE-NAME"), percentEncode(device.deviceName.trimmed()));
    headers.set(QStringLiteral("X-DEVICE-MODEL"), percentEncode(device.deviceModel));
    headers.set(QStringLiteral("X-DEVICE-ID-SOURCE"), percentEncode(device.deviceIdSource));
    headers.set(QStringLiteral("X-DEVICE-ID-QUALITY"), percentEncode(device.deviceIdQuality));
    headers.set(QStringLiteral("X-DEVICE-ID-FALLBACK-REASON"), percentEncode(device.fallbackReason));
    headers.set(QStringLiteral("X-RAW-DEVICE-ID-HASH"), device.rawDeviceIdHash);
    headers.set(QStringLiteral("X-DEVICE-NET"), percentEncode(device.deviceNet));
    // Has to follow the version, id, name and device version headers, because it hashes their
    // values from the map.
    if (api.sign) headers.set(QStringLiteral("X-SIGNATURE"), requestSignature(headers, data, signingSecret));
    return headers;
}

QString Http::requestSignature(const HttpHeaders &headers, const nlohmann::ordered_json &body,
                               const QString &signingSecret)
{
    return signatureOf(headers, signedValuesOf(body), signingSecret);
}

HttpEncodedBody Http::encodeAhead(const API &api, const nlohmann::ordered_json &data)
{
    HttpEncodedBody encoded;
    // Null data becomes empty bytes here, so a request using this result carries an empty body
    // rather than none.
    encoded.bytes = encodeBody(api, data).value_or(QByteArray());
    // Taken from the data and not from the bytes, since a compressed body no longer shows its keys
    // and values.
    encoded.signedValues = signedValuesOf(data);
    return encoded;
}

HttpFailureKind Http::failureKind(const HttpClientException &failure)
{
    // Tested first because a receive time-out of a request sent once also carries this mark, and
    // would otherwise count as a plain time-out that invites sending again.
    if (failure.outcomeUnknown()) return HttpFailureKind::outcomeUnknown;
    switch (failure.type()) {
    case HttpClientErrorType::connectionTimeout:
    case HttpClientErrorType::sendTimeout:
    case HttpClientErrorType::receiveTimeout: return HttpFailureKind::timeout;
    case HttpClientErrorType::badCertificate: return HttpFailureKind::certificate;
    case HttpClientErrorType::badResponse: {
        // A failure without a reply gives -1 and so falls to unknown, as do statuses such as 404
        // or 500.
        const int status = failure.response() ? failure.response()->statusCode : -1;
        return status == 502 || status == 503 || status == 504 ? HttpFailureKind::serverUnavailable
                                                                : HttpFailureKind::unknown;
    }
    case HttpClientErrorType::cancel: return HttpFailureKind::canceled;
    case HttpClientErrorType::connectionError: return HttpFailureKind::connection;
    case HttpClientErrorType::unknown: break;
    }
    // Reached only for the type unknown, where the underlying error is the one clue left: a
    // connection closed by the server, for example, arrives as socket.
    switch (failure.underlying()) {
    case HttpUnderlyingError::socket: return HttpFailureKind::connection;
    case HttpUnderlyingError::handshake: return HttpFailureKind::certificate;
    case HttpUnderlyingError::format:
    case HttpUnderlyingError::tooLarge: return HttpFailureKind::invalidResponse;
    case HttpUnderlyingError::none:
    case HttpUnderlyingError::other: break;
    }
    return HttpFailureKind::unknown;
}

bool Http::changesState(const QString &method)
{
    const QString lower = method.trimmed().toLower();
    // Anything not recognised as a read, even an empty method, counts as a change, so a doubtful
    // request is sent once rather than repeated.
    return lower != QLatin1String("get") && lower != QLatin1String("head");
}

QString Http::getFailureMessage(const HttpClientException &failure)
{
    if (failure.outcomeUnknown()) return QString::fromUtf8(kOutcomeUnknownMessage);
    switch (failure.type()) {
    case HttpClientErrorType::connectionTimeout:
    case HttpClientErrorType::sendTimeout:
    case HttpClientErrorType::receiveTimeout: return QStringLiteral("请求超时，请稍后再试");
    case HttpClientErrorType::badCertificate: return QStringLiteral("安全证书异常，请检查系统时间或网络证书");
    case HttpClientErrorType::badResponse: {
        // For 502, 503 and 504 the fixed text wins even when the reply carries a message; other
        // statuses show the service's message if it is not blank.
        if (failureKind(failure) == HttpFailureKind::serverUnavailable) return QStringLiteral("服务暂时不可用，请稍后再试");
        const QString message = getServerMessage(failure.response());
        return message.isEmpty() ? QStringLiteral("服务器响应异常") : message;
    }
    case HttpClientErrorType::cancel: return QStringLiteral("请求取消");
    case HttpClientErrorType::connectionError: return QStringLiteral("暂时无法连接服务，请稍后再试");
    case HttpClientErrorType::unknown: break;
    }
    switch (failure.underlying()) {
    case HttpUnderlyingError::socket: return QStringLiteral("暂时无法连接服务，请稍后再试");
    case HttpUnderlyingError::handshake: return QStringLiteral("安全连接失败，请检查系统时间或网络证书");
    case HttpUnderlyingError::format: return kInvalidResponseMessage;
    case HttpUnderlyingError::tooLarge: return QString::fromUtf8(kReplyTooLargeMessage);
    case HttpUnderlyingError::none:
    case HttpUnderlyingError::other: break;
    }
    return QStringLiteral("网络请求失败，请稍后重试");
}

QString Http::getServerMessage(const std::optional<HttpClientResponse> &response)
{
    if (!response) return {};
    if (response->isJson) {
        if (!response->json.is_object()) return {};
        return ResponseEntity::fromJson(response->json).message.trimmed();
    }
    const QString text = response->text.trimmed();
    // Error replies can hold an envelope without a JSON content type, so text that looks like an
    // object is tried too. Text that fails to parse simply yields no message.
    if (!text.startsWith(QLatin1Char('{'))) return {};
    try {
        const auto json = nlohmann::ordered_json::parse(text.toStdString());
        if (json.is_object()) return ResponseEntity::fromJson(json).message.trimmed();
    } catch (const nlohmann::ordered_json::exception &) {
    }
    return {};
}

QCoro::Task<ResponseEntity> Http::request(API api, HttpRequest request)
{
    // Stands outside the try blocks, so a session that has ended throws straight to the caller
    // before anything is read or sent.
    WriterDB::checkSessionScope(request.session);

    const HttpAccountState account = httpenv::accountState();
    const std::optional<QString> token = request.includeAuthorization ? account.token : std::nullopt;
    const qint64 generation = account.sessionGeneration;

    const nlohmann::ordered_json noBody;
    // With an encoded body the headers are first signed as if there were no body, and the
    // signature is replaced just below. The null value is a named local because this reference
    // must stay valid.
    const nlohmann::ordered_json &signedData = request.encoded ? noBody : request.data;
    HttpHeaders headers = buildRequestHeaders(api, request.options, signedData, token, httpenv::deviceFields(),
                                              HttpSettings::signingSecret());
    // An encoded body is signed with the texts encoded beside it.
    if (request.encoded && api.sign)
        headers.set(QStringLiteral("X-SIGNATURE"),
                    signatureOf(headers, request.encoded->signedValues, HttpSettings::signingSecret()));
    const QString method = (request.options && request.options->method) ? *request.options->method : api.method;
    const QString contentType =
        (request.options && request.options->contentType) ? *request.options->contentType : kJsonContentType;
    const QString route = httpenv::routeForLog(api.url);
    const Stopwatch stopwatch;

    // Everything the client does itself with the reply runs inside this protected
    // section; whatever escapes it becomes a processing-error envelope.
    auto processingError = [&](const QString &typeName, bool formatError) {
        // Both shapes carry status -1; only the second shows the exception's type to the user. It
        // calls `fail` itself, so callers just return its result.
        ResponseEntity envelope = formatError
                                      ? ResponseEntity(-1, kInvalidResponseMessage, nullptr, HttpFailureKind::invalidResponse)
                                      : ResponseEntity(-1, QStringLiteral("请求处理异常：") + typeName, nullptr,
                                                       HttpFailureKind::unknown);
        if (request.fail) request.fail(envelope);
        LogUtil::e(QStringLiteral("HTTP处理异常 route=%1, exceptionType=%2, durationMs=%3")
                       .arg(route, typeName, QString::number(stopwatch.elapsed())));
        return envelope;
    };

    // After the try block exactly one of these three is set: a reply, a failure reported by the
    // client, or the type name of any other exception.
    std::optional<HttpClientResponse> response;
    std::optional<HttpClientException> transportFailure;
    std::optional<QString> sendError;
    bool sendFormatError = false;
    try {
        // Thrown inside the try block on purpose, so that a refused endpoint or address ends as an
        // envelope and not as an exception.
        if (api.isRefused()) throw InvalidEndpointException(api.refusal.toStdString());
        if (!isSecureUrl(api.url)) throw InsecureRequestException("非 https 地址");

        HttpClientRequest clientRequest;
        clientRequest.method = method;
        clientRequest.url = api.url;
        clientRequest.query = queryPairs(request.queryParameters);
        clientRequest.headers = headers;
        // Set last, so it also replaces a Content-Type among the caller's extra headers; only the
        // contentType option changes it.
        clientRequest.headers.set(QStringLiteral("Content-Type"), contentType);
        clientRequest.body = request.encoded ? std::optional<QByteArray>(request.encoded->bytes)
                                             : encodeBody(api, request.data);
        clientRequest.cancelToken = request.cancelToken;
        clientRequest.sendOnce = changesState(method);

        LogUtil::d(QStringLiteral("HTTP请求 method=%1, route=%2, body=%3, queryKeys=%4")
                       .arg(api.method, route,
                            request.encoded ? QStringLiteral("bytes(length=%1)").arg(request.encoded->bytes.size())
                                            : httpenv::describeForLog(request.data),
                            queryKeysForLog(request.queryParameters)));
        try {
            response = co_await m_client->fetch(std::move(clientRequest));
        } catch (const HttpClientException &failure) {
            transportFailure = failure;
        }
    } catch (const WriterDatabaseSessionChangedException &) {
        // This handler must stay ahead of the catch-all, which would turn an ended session into an
        // ordinary failure envelope.
        throw;
    } catch (const nlohmann::ordered_json::parse_error &) {
        sendError = currentExceptionTypeName();
        sendFormatError = true;
    } catch (...) {
        sendError = currentExceptionTypeName();
    }
    if (sendError) co_return processingError(*sendError, sendFormatError);

    // The wait may have crossed an account switch.
    WriterDB::checkSessionScope(request.session);

    if (transportFailure) {
        const HttpClientException &failure = *transportFailure;
        const std::optional<int> httpStatus =
            failure.response() ? std::optional<int>(failure.response()->statusCode) : std::nullopt;
        ResponseEntity envelope(httpStatus.value_or(-1), getFailureMessage(failure), nullptr, failureKind(failure));
        // Replaces status, text and kind together, so the callback, the result and the logged kind
        // agree.
        if (httpenv::deviceOffline()) envelope = ResponseEntity(600, QStringLiteral("无网络连接"), nullptr, HttpFailureKind::noNetwork);
        if (request.fail) request.fail(envelope);
        LogUtil::w(QStringLiteral("HTTP网络异常 route=%1, type=%2, httpStatus=%3, failureKind=%4, rawErrorType=%5, durationMs=%6")
                       .arg(route, httpClientErrorTypeName(failure.type()),
                            httpStatus ? QString::number(*httpStatus) : QStringLiteral("null"),
                            toString(envelope.failureKind),
                            failure.underlyingType().isEmpty() ? QStringLiteral("null") : failure.underlyingType(),
                            QString::number(stopwatch.elapsed())));
        co_return envelope;
    }

    std::optional<QString> replyError;
    bool replyFormatError = false;
    try {
        const QString length = [&] {
            const auto value = response->header("content-length");
            bool ok = false;
            // A missing or non-numeric length leaves ok false and is logged as unknown, not as 0.
            const qint64 n = value ? value->trimmed().toLongLong(&ok) : 0;
            return ok ? QString::number(n) : QStringLiteral("unknown");
        }();
        // Also catches an empty reply with a JSON content type, which the client delivers as JSON
        // null. The envelope gets status 500 whatever the HTTP status was; the log keeps the real
        // one.
        if (!response->isJson || !response->json.is_object()) {
            const ResponseEntity envelope(500, kInvalidResponseMessage, nullptr, HttpFailureKind::invalidResponse);
            if (request.fail) request.fail(envelope);
            LogUtil::e(QStringLiteral("HTTP响应格式错误 route=%1, httpStatus=%2, responseType=%3, responseContentLength=%4, durationMs=%5")
                           .arg(route, QString::number(response->statusCode), response->bodyTypeName(), length,
                                QString::number(stopwatch.elapsed())));
            co_return envelope;
        }
        ResponseEntity envelope = ResponseEntity::fromJson(response->json);
        // This is the status inside the envelope. The client has already turned HTTP statuses
        // outside 200 to 299 into failures, so a reply with HTTP 200 and {"status":404} goes on to
        // the business failure below.
        if (envelope.status == 200) {
            if (request.success) request.success(envelope);
            LogUtil::d(QStringLiteral("HTTP响应成功 route=%1, httpStatus=%2, businessStatus=%3, responseContentLength=%4, durationMs=%5")
                           .arg(route, QString::number(response->statusCode), QString::number(envelope.status), length,
                                QString::number(stopwatch.elapsed())));
            co_return envelope;
        }
        if (envelope.status == 401) {
            const HttpAccountState now = httpenv::accountState();
            // Guards against a late answer: if the request left with generation 3 and the user has
            // since signed in as generation 4, its 401 says nothing about the new login and
            // announces nothing. The caller still gets the expiry message.
            const bool current = token.has_value() && now.token == token && now.sessionGeneration == generation;
            LogUtil::w(QStringLiteral("HTTP认证异常 route=%1, status=%2, currentRequest=%3, durationMs=%4")
                           .arg(route, QString::number(envelope.status),
                                current ? QStringLiteral("true") : QStringLiteral("false"),
                                QString::number(stopwatch.elapsed())));
            if (current && request.notifyTokenInvalid) httpenv::announceTokenInvalid(generation);
            envelope.message = kBusinessUnauthorizedMessage;
        }
        if (request.fail) request.fail(envelope);
        LogUtil::w(QStringLiteral("HTTP业务失败 route=%1, status=%2, durationMs=%3")
                       .arg(route, QString::number(envelope.status), QString::number(stopwatch.elapsed())));
        co_return envelope;
    } catch (const WriterDatabaseSessionChangedException &) {
        throw;
    } catch (const nlohmann::ordered_json::parse_error &) {
        replyError = currentExceptionTypeName();
        replyFormatError = true;
    } catch (...) {
        replyError = currentExceptionTypeName();
    }
    // The name is always set here: each path through the try block returns, and the one handler
    // that does not store it rethrows.
    co_return processingError(*replyError, replyFormatError);
}
