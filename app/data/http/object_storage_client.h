#pragma once

// The client of the cloud object storage that the service's upload tokens are issued
// for. The application never holds storage credentials: every put carries a one-time
// upload token from the service, and the storage answers with the key it stored the
// object under.
//
// The HTTP implementation speaks the storage's upload protocol: one multipart form
// request for a file smaller than a part, otherwise a multipart upload (start, parts in
// parallel, complete; abandoned uploads are aborted). Its host is a setting. TLS
// errors are never ignored, and the token never leaves the request it belongs to: it is
// not logged, not put in a URL and not carried in an error message.

#include "entity/http/http_failure_kind.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

class CancelToken;
class HttpClient;

// Progress and cancellation of one put, shared by the caller and the client. One
// controller serves one put: a retry takes a new one.
class ObjectStoragePutController {
public:
    // Bytes of the file that have gone out, and the file's size.
    using ProgressListener = std::function<void(qint64 sentBytes, qint64 totalBytes)>;

    static std::shared_ptr<ObjectStoragePutController> create();

    // Stops the put: running requests are aborted and the put fails as cancelled. A put
    // started with a cancelled controller sends nothing.
    void cancel();
    bool isCancelled() const;

    // Progress never goes backwards; the last report of a successful put is the whole
    // file.
    quint64 addProgressListener(ProgressListener listener);
    void removeProgressListener(quint64 id);

    // Used by the client.
    const std::shared_ptr<CancelToken> &cancelToken() const { return m_cancelToken; }
    void reportProgress(qint64 sentBytes, qint64 totalBytes);

private:
    ObjectStoragePutController();

    std::shared_ptr<CancelToken> m_cancelToken;
    qint64 m_reported = -1;
    quint64 m_nextListener = 0;
    std::map<quint64, ProgressListener> m_listeners;
};

struct ObjectStoragePutOptions {
    // The key to store under; none lets the storage choose (by the token's rules).
    std::optional<QString> key;
    // One request whatever the size.
    bool forceBySingle = false;
    // Files of at least this size go in parts of this size.
    int partSizeMiB = 4;
    // Part requests in flight at once.
    int maxPartsInFlight = 3;
    // Accelerated upload hosts are not used by this client; the flag is kept so that
    // callers state the option they mean.
    bool accelerateUploading = false;
    std::shared_ptr<ObjectStoragePutController> controller;
};

struct ObjectStoragePutResponse {
    // The key the storage names in its reply; none when it names none (never empty).
    std::optional<QString> key;
    // The storage's content hash, when it names one.
    QString hash;
};

class ObjectStorageException : public std::runtime_error {
public:
    enum class Kind {
        cancelled,     // the put controller cancelled it
        transport,     // the road failed (see failureKind) or the storage refused (httpStatus)
        invalidReply,  // the storage answered something that is not its reply
        invalidToken,  // the upload token cannot be read
        invalidHost,   // the storage host setting is not an encrypted address
        unreadableFile // the file could not be read
    };

    ObjectStorageException(Kind kind, QString message, HttpFailureKind failureKind = HttpFailureKind::unknown,
                           std::optional<int> httpStatus = std::nullopt);

    Kind kind() const { return m_kind; }
    // A Chinese text for the user.
    const QString &message() const { return m_message; }
    HttpFailureKind failureKind() const { return m_failureKind; }
    // The storage's HTTP status when it refused the request.
    std::optional<int> httpStatus() const { return m_httpStatus; }

private:
    Kind m_kind;
    QString m_message;
    HttpFailureKind m_failureKind;
    std::optional<int> m_httpStatus;
};

class ObjectStorageClient {
public:
    using Factory = std::function<std::unique_ptr<ObjectStorageClient>()>;

    virtual ~ObjectStorageClient();

    // Puts the file at `path` with the upload token. Completes with the storage's reply;
    // throws ObjectStorageException for every failure.
    virtual QCoro::Task<ObjectStoragePutResponse> putFile(QString path, QString token,
                                                          ObjectStoragePutOptions options) = 0;

    // A new client with its default configuration: the HTTP client unless a factory was
    // set (tests and callers' test doubles).
    static std::unique_ptr<ObjectStorageClient> create();
    // Replaces the factory of create(); an empty one restores the HTTP client.
    static void setFactory(Factory factory);
};

class HttpObjectStorageClient final : public ObjectStorageClient {
public:
    // Settings key of the storage's upload address (scheme and host, optionally a port).
    static constexpr const char *kUploadUrlKey = "objectStorageUploadUrl";
    static constexpr const char *kDefaultUploadUrl = "https://upload.qiniup.com";

    // The upload address: the setting, trimmed, without trailing slashes; the default
    // when the setting is empty.
    static QString uploadUrl();

    // The bucket named by an upload token's policy; none when the token cannot be read.
    static std::optional<QString> bucketOfToken(const QString &token);

    HttpObjectStorageClient();
    ~HttpObjectStorageClient() override;

    QCoro::Task<ObjectStoragePutResponse> putFile(QString path, QString token, ObjectStoragePutOptions options) override;

private:
    // Shared with running puts, which may outlive the client.
    std::shared_ptr<HttpClient> m_client;
};
