#include "data/http/object_storage_client.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/singletons.h"
#include "core/worker_task.h"
#include "data/http/cancel_token.h"
#include "data/http/http.h"
#include "data/http/http_client.h"
#include "data/http/http_environment.h"
#include "data/http/network_client_factory.h"
#include "entity/http/json_text.h"
#include "utils/log_util.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include "core/json/json.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 kObjectStorageMiB = 1024 * 1024;
constexpr qint64 kObjectStorageTimeoutMs = 60'000;

ObjectStorageClient::Factory &objectStorageFactorySlot()
{
    static ObjectStorageClient::Factory factory;
    return factory;
}

const bool kObjectStorageFactoryReset = core::registerSingletonReset([] { objectStorageFactorySlot() = nullptr; });

ObjectStorageException objectStorageCancelled()
{
    return ObjectStorageException(ObjectStorageException::Kind::cancelled, QStringLiteral("上传已取消"),
                                  HttpFailureKind::canceled);
}

ObjectStorageException objectStorageInvalidReply()
{
    return ObjectStorageException(ObjectStorageException::Kind::invalidReply, QStringLiteral("存储服务响应格式异常"),
                                  HttpFailureKind::invalidResponse);
}

// What the storage's requests share: where they go and with which token.
struct ObjectStorageTarget {
    std::shared_ptr<HttpClient> client;
    QString baseUrl;
    QString token;
    std::shared_ptr<ObjectStoragePutController> controller;
};

HttpClientRequest objectStorageRequest(const ObjectStorageTarget &target, const QString &method, const QString &url)
{
    HttpClientRequest request;
    request.method = method;
    request.url = url;
    // The storage's own scheme: the token travels in this header (or the form), never
    // in the address.
    request.headers.set(QStringLiteral("Authorization"), QStringLiteral("UpToken ") + target.token);
    return request;
}

// Sends one request to the storage; every failure becomes an ObjectStorageException
// whose message is one of the client's own texts (the storage's reply text is not
// repeated, so nothing of the request can leak through it).
QCoro::Task<HttpClientResponse> objectStorageFetch(std::shared_ptr<HttpClient> client, HttpClientRequest request,
                                                   std::shared_ptr<ObjectStoragePutController> controller)
{
    std::optional<HttpClientException> failure;
    try {
        QCoro::Task<HttpClientResponse> fetching = client->fetch(std::move(request));
        co_return co_await std::move(fetching);
    } catch (const HttpClientException &e) {
        failure = e;
    }
    if (failure->type() == HttpClientErrorType::cancel || (controller && controller->isCancelled()))
        throw objectStorageCancelled();
    const std::optional<int> status =
        failure->response() ? std::optional<int>(failure->response()->statusCode) : std::nullopt;
    throw ObjectStorageException(ObjectStorageException::Kind::transport, Http::getFailureMessage(*failure),
                                 Http::failureKind(*failure), status);
}

// The storage answers JSON objects; a text body that holds one is accepted too.
nlohmann::ordered_json objectStorageReplyObject(const HttpClientResponse &response)
{
    if (response.isJson) {
        if (response.json.is_object()) return response.json;
        throw objectStorageInvalidReply();
    }
    try {
        const std::string text = jsontext::toStd(response.text);
        nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
        if (json.is_object()) return json;
    } catch (const nlohmann::ordered_json::exception &) {
    }
    throw objectStorageInvalidReply();
}

QString objectStorageText(const nlohmann::ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return jsontext::fromStd(it->get_ref<const std::string &>());
}

ObjectStoragePutResponse objectStoragePutResponse(const nlohmann::ordered_json &reply)
{
    ObjectStoragePutResponse response;
    const QString key = objectStorageText(reply, "key");
    if (!key.isEmpty()) response.key = key;
    response.hash = objectStorageText(reply, "hash");
    return response;
}

// Reads `length` bytes at `offset` on a worker thread; the file must still hold them.
QCoro::Task<QByteArray> objectStorageReadFile(QString path, qint64 offset, qint64 length)
{
    QByteArray data;
    bool complete = false;
    auto work = [&data, &complete, path, offset, length] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) return;
        data = file.read(length);
        complete = data.size() == length;
    };
    QCoro::Task<> reading = core::runInWorker(std::move(work));
    co_await std::move(reading);
    if (!complete)
        throw ObjectStorageException(ObjectStorageException::Kind::unreadableFile, QStringLiteral("读取图片文件失败"));
    co_return data;
}

// A value inside a quoted form-data parameter.
QByteArray objectStorageFormQuoted(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return bytes;
}

QCoro::Task<ObjectStoragePutResponse> objectStoragePutForm(ObjectStorageTarget target, QString path, qint64 size,
                                                           std::optional<QString> key)
{
    QCoro::Task<QByteArray> reading = objectStorageReadFile(path, 0, size);
    const QByteArray bytes = co_await std::move(reading);
    if (target.controller && target.controller->isCancelled()) throw objectStorageCancelled();

    const QByteArray boundary = "----SorvantineFormBoundary" + QUuid::createUuid().toByteArray(QUuid::Id128);
    auto field = [&boundary](const QByteArray &name, const QByteArray &value) {
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    const quint32 crc = quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                                      uInt(bytes.size())));
    QByteArray body = field("token", target.token.toUtf8());
    if (key) body += field("key", key->toUtf8());
    body += field("crc32", QByteArray::number(crc));
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
            + objectStorageFormQuoted(QFileInfo(path).fileName())
            + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    body += bytes;
    body += "\r\n--" + boundary + "--\r\n";

    HttpClientRequest request;
    request.method = QStringLiteral("POST");
    request.url = target.baseUrl + QLatin1Char('/');
    request.headers.set(QStringLiteral("Content-Type"),
                        QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary));
    request.body = std::move(body);
    if (target.controller) {
        request.cancelToken = target.controller->cancelToken();
        request.sendProgress = [controller = target.controller, size](qint64 sent, qint64 total) {
            controller->reportProgress(sent * size / total, size);
        };
    }
    QCoro::Task<HttpClientResponse> fetching = objectStorageFetch(target.client, std::move(request), target.controller);
    const HttpClientResponse response = co_await std::move(fetching);
    co_return objectStoragePutResponse(objectStorageReplyObject(response));
}

// One multipart upload in progress, shared by its part lanes.
struct ObjectStoragePartsRun {
    ObjectStorageTarget target;
    QString path;
    QString uploadUrl; // …/uploads/<uploadId>
    qint64 size = 0;
    qint64 partSize = 0;
    int count = 0;
    int next = 0;
    std::vector<QString> etags;
    // Cancelled by the controller or by the first failure; stops every lane.
    std::shared_ptr<CancelToken> stop = CancelToken::create();
    std::exception_ptr firstError;
    qint64 finishedBytes = 0;
    std::map<int, qint64> sentByPart;

    void reportProgress()
    {
        if (!target.controller) return;
        qint64 sent = finishedBytes;
        for (const auto &[part, bytes] : sentByPart) sent += bytes;
        target.controller->reportProgress(std::min(sent, size), size);
    }
};

// Takes the next part until none is left or the run stops.
QCoro::Task<> objectStoragePartLane(std::shared_ptr<ObjectStoragePartsRun> run)
{
    while (!run->firstError && !run->stop->isCancelled() && run->next < run->count) {
        const int index = run->next++;
        try {
            const qint64 offset = qint64(index) * run->partSize;
            QCoro::Task<QByteArray> reading =
                objectStorageReadFile(run->path, offset, std::min(run->partSize, run->size - offset));
            const QByteArray bytes = co_await std::move(reading);
            if (run->stop->isCancelled()) break;

            HttpClientRequest request = objectStorageRequest(run->target, QStringLiteral("PUT"),
                                                             run->uploadUrl + QLatin1Char('/') + QString::number(index + 1));
            request.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream"));
            request.body = bytes;
            request.cancelToken = run->stop;
            std::weak_ptr<ObjectStoragePartsRun> weak = run;
            request.sendProgress = [weak, index](qint64 sent, qint64) {
                if (auto r = weak.lock()) {
                    r->sentByPart[index] = sent;
                    r->reportProgress();
                }
            };
            QCoro::Task<HttpClientResponse> fetching =
                objectStorageFetch(run->target.client, std::move(request), run->target.controller);
            const HttpClientResponse response = co_await std::move(fetching);
            const QString etag = objectStorageText(objectStorageReplyObject(response), "etag");
            if (etag.isEmpty()) throw objectStorageInvalidReply();
            run->etags[size_t(index)] = etag;
            run->sentByPart.erase(index);
            run->finishedBytes += bytes.size();
            run->reportProgress();
        } catch (...) {
            if (!run->firstError) run->firstError = std::current_exception();
            run->stop->cancel();
            break;
        }
    }
}

// Drops the parts of an upload that will not be completed. Best effort: the storage
// expires them by itself as well.
QCoro::Task<> objectStorageAbortUpload(std::shared_ptr<HttpClient> client, HttpClientRequest request)
{
    try {
        QCoro::Task<HttpClientResponse> fetching = client->fetch(std::move(request));
        co_await std::move(fetching);
    } catch (...) {
    }
}

QCoro::Task<ObjectStoragePutResponse> objectStoragePutParts(ObjectStorageTarget target, QString path, qint64 size,
                                                            std::optional<QString> key, qint64 partSize,
                                                            int maxInFlight, int *partCount)
{
    const std::optional<QString> bucket = HttpObjectStorageClient::bucketOfToken(target.token);
    if (!bucket)
        throw ObjectStorageException(ObjectStorageException::Kind::invalidToken, QStringLiteral("上传凭证无效"));

    auto run = std::make_shared<ObjectStoragePartsRun>();
    run->target = target;
    run->path = path;
    run->size = size;
    run->partSize = partSize;
    run->count = int((size + partSize - 1) / partSize);
    run->etags.resize(size_t(run->count));
    *partCount = run->count;

    quint64 controllerListener = 0;
    if (target.controller) {
        std::weak_ptr<CancelToken> stop = run->stop;
        controllerListener = target.controller->cancelToken()->addListener([stop] {
            if (auto s = stop.lock()) s->cancel();
        });
    }
    struct ListenerRemoval {
        std::shared_ptr<ObjectStoragePutController> controller;
        quint64 id;
        ~ListenerRemoval()
        {
            if (controller) controller->cancelToken()->removeListener(id);
        }
    } removal{target.controller, controllerListener};

    const QString encodedKey = key ? QString::fromLatin1(key->toUtf8().toBase64(QByteArray::Base64UrlEncoding))
                                   : QStringLiteral("~");
    const QString objectUrl = target.baseUrl + QStringLiteral("/buckets/")
                              + QString::fromLatin1(QUrl::toPercentEncoding(*bucket)) + QStringLiteral("/objects/")
                              + encodedKey + QStringLiteral("/uploads");

    HttpClientRequest starting = objectStorageRequest(target, QStringLiteral("POST"), objectUrl);
    starting.cancelToken = run->stop;
    QCoro::Task<HttpClientResponse> startFetch = objectStorageFetch(target.client, std::move(starting), target.controller);
    const HttpClientResponse started = co_await std::move(startFetch);
    const QString uploadId = objectStorageText(objectStorageReplyObject(started), "uploadId");
    if (uploadId.isEmpty()) throw objectStorageInvalidReply();
    run->uploadUrl = objectUrl + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(uploadId));

    std::vector<QCoro::Task<>> lanes;
    const int laneCount = std::clamp(maxInFlight, 1, run->count);
    lanes.reserve(size_t(laneCount));
    for (int i = 0; i < laneCount; ++i) lanes.push_back(objectStoragePartLane(run));
    for (auto &lane : lanes) co_await std::move(lane);

    std::exception_ptr failure = run->firstError;
    if (target.controller && target.controller->isCancelled()) failure = std::make_exception_ptr(objectStorageCancelled());
    if (failure) {
        core::spawnDetached(objectStorageAbortUpload(target.client,
                                               objectStorageRequest(target, QStringLiteral("DELETE"), run->uploadUrl)),
                      QStringLiteral("ObjectStorage.abortUpload"));
        std::rethrow_exception(failure);
    }

    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    for (int i = 0; i < run->count; ++i)
        parts.push_back({{"etag", jsontext::toStd(run->etags[size_t(i)])}, {"partNumber", i + 1}});
    nlohmann::ordered_json completion = {{"parts", std::move(parts)},
                                         {"fname", jsontext::toStd(QFileInfo(path).fileName())}};
    HttpClientRequest completing = objectStorageRequest(target, QStringLiteral("POST"), run->uploadUrl);
    completing.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    completing.body = QByteArray::fromStdString(jsontext::compact(completion));
    if (target.controller) completing.cancelToken = target.controller->cancelToken();
    QCoro::Task<HttpClientResponse> completeFetch =
        objectStorageFetch(target.client, std::move(completing), target.controller);
    const HttpClientResponse completed = co_await std::move(completeFetch);
    co_return objectStoragePutResponse(objectStorageReplyObject(completed));
}

QString objectStorageKindName(ObjectStorageException::Kind kind)
{
    switch (kind) {
    case ObjectStorageException::Kind::cancelled: return QStringLiteral("cancelled");
    case ObjectStorageException::Kind::transport: return QStringLiteral("transport");
    case ObjectStorageException::Kind::invalidReply: return QStringLiteral("invalidReply");
    case ObjectStorageException::Kind::invalidToken: return QStringLiteral("invalidToken");
    case ObjectStorageException::Kind::invalidHost: return QStringLiteral("invalidHost");
    case ObjectStorageException::Kind::unreadableFile: return QStringLiteral("unreadableFile");
    }
    return QStringLiteral("unknown");
}

} // namespace

// --- ObjectStoragePutController ---

ObjectStoragePutController::ObjectStoragePutController() : m_cancelToken(CancelToken::create()) {}

std::shared_ptr<ObjectStoragePutController> ObjectStoragePutController::create()
{
    return std::shared_ptr<ObjectStoragePutController>(new ObjectStoragePutController);
}

void ObjectStoragePutController::cancel()
{
    m_cancelToken->cancel(QStringLiteral("上传已取消"));
}

bool ObjectStoragePutController::isCancelled() const
{
    return m_cancelToken->isCancelled();
}

quint64 ObjectStoragePutController::addProgressListener(ProgressListener listener)
{
    const quint64 id = ++m_nextListener;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void ObjectStoragePutController::removeProgressListener(quint64 id)
{
    m_listeners.erase(id);
}

void ObjectStoragePutController::reportProgress(qint64 sentBytes, qint64 totalBytes)
{
    if (sentBytes <= m_reported) return;
    m_reported = sentBytes;
    const auto listeners = m_listeners; // a listener may remove itself
    for (const auto &[id, listener] : listeners) listener(sentBytes, totalBytes);
}

// --- ObjectStorageException ---

ObjectStorageException::ObjectStorageException(Kind kind, QString message, HttpFailureKind failureKind,
                                               std::optional<int> httpStatus)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(std::move(message)),
      m_failureKind(failureKind), m_httpStatus(httpStatus)
{
}

// --- ObjectStorageClient ---

ObjectStorageClient::~ObjectStorageClient() = default;

std::unique_ptr<ObjectStorageClient> ObjectStorageClient::create()
{
    Q_UNUSED(kObjectStorageFactoryReset);
    if (const Factory &factory = objectStorageFactorySlot()) return factory();
    return std::make_unique<HttpObjectStorageClient>();
}

void ObjectStorageClient::setFactory(Factory factory)
{
    objectStorageFactorySlot() = std::move(factory);
}

// --- HttpObjectStorageClient ---

QString HttpObjectStorageClient::uploadUrl()
{
    QString url = httpSetting(QString::fromLatin1(kUploadUrlKey), QString::fromLatin1(kDefaultUploadUrl)).trimmed();
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

std::optional<QString> HttpObjectStorageClient::bucketOfToken(const QString &token)
{
    // <access key>:<signature>:<url-safe base64 of the put policy>
    const QStringList parts = token.split(QLatin1Char(':'));
    if (parts.size() < 3) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(parts.last().toLatin1(), QByteArray::Base64UrlEncoding
                                                                                    | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    try {
        const nlohmann::ordered_json policy = nlohmann::ordered_json::parse(decoded.decoded.constBegin(), decoded.decoded.constEnd());
        if (!policy.is_object()) return std::nullopt;
        const QString scope = objectStorageText(policy, "scope");
        const QString bucket = scope.section(QLatin1Char(':'), 0, 0);
        if (bucket.isEmpty()) return std::nullopt;
        return bucket;
    } catch (const nlohmann::ordered_json::exception &) {
        return std::nullopt;
    }
}

HttpObjectStorageClient::HttpObjectStorageClient()
    : m_client(NetworkClientFactory::createClient(HttpClientOptions{.connectTimeoutMs = kObjectStorageTimeoutMs,
                                                                    .sendTimeoutMs = kObjectStorageTimeoutMs,
                                                                    .receiveTimeoutMs = kObjectStorageTimeoutMs}))
{
}

HttpObjectStorageClient::~HttpObjectStorageClient() = default;

QCoro::Task<ObjectStoragePutResponse> HttpObjectStorageClient::putFile(QString path, QString token,
                                                                       ObjectStoragePutOptions options)
{
    // Only locals from here on: the client may be destroyed while the put runs.
    const ObjectStorageTarget target{m_client, uploadUrl(), token, options.controller};
    const qint64 started = core::Clock::instance().monotonicMs();
    const qint64 size = QFileInfo(path).size();
    const qint64 partSize = qint64(std::max(1, options.partSizeMiB)) * kObjectStorageMiB;
    const bool single = options.forceBySingle || size < partSize;
    const QString mode = single ? QStringLiteral("form") : QStringLiteral("parts");
    int partCount = 0;

    std::optional<ObjectStoragePutResponse> response;
    std::optional<ObjectStorageException> failure;
    try {
        if (target.controller && target.controller->isCancelled()) throw objectStorageCancelled();
        const QUrl base(target.baseUrl, QUrl::StrictMode);
        if (!base.isValid() || base.host().isEmpty() || !Http::isSecureUrl(target.baseUrl))
            throw ObjectStorageException(ObjectStorageException::Kind::invalidHost, QStringLiteral("存储服务地址无效"));
        if (!QFileInfo(path).isFile())
            throw ObjectStorageException(ObjectStorageException::Kind::unreadableFile, QStringLiteral("读取图片文件失败"));
        if (single) {
            QCoro::Task<ObjectStoragePutResponse> putting = objectStoragePutForm(target, path, size, options.key);
            response = co_await std::move(putting);
        } else {
            QCoro::Task<ObjectStoragePutResponse> putting = objectStoragePutParts(
                target, path, size, options.key, partSize, options.maxPartsInFlight, &partCount);
            response = co_await std::move(putting);
        }
    } catch (const ObjectStorageException &e) {
        failure = e;
    }

    const QString duration = QString::number(core::Clock::instance().monotonicMs() - started);
    if (failure) {
        const bool cancelled = failure->kind() == ObjectStorageException::Kind::cancelled;
        const QString line = QStringLiteral("对象存储上传%1 mode=%2, sizeBytes=%3, parts=%4, kind=%5, httpStatus=%6, "
                                            "failureKind=%7, durationMs=%8")
                                 .arg(cancelled ? QStringLiteral("取消") : QStringLiteral("失败"), mode,
                                      QString::number(size), QString::number(partCount),
                                      objectStorageKindName(failure->kind()),
                                      failure->httpStatus() ? QString::number(*failure->httpStatus()) : QStringLiteral("null"),
                                      toString(failure->failureKind()), duration);
        if (cancelled) LogUtil::i(line);
        else LogUtil::w(line);
        throw *failure;
    }
    if (target.controller) target.controller->reportProgress(size, size);
    LogUtil::i(QStringLiteral("对象存储上传成功 mode=%1, sizeBytes=%2, parts=%3, hasKey=%4, durationMs=%5")
                   .arg(mode, QString::number(size), QString::number(partCount),
                        response->key ? QStringLiteral("true") : QStringLiteral("false"), duration));
    co_return *response;
}
