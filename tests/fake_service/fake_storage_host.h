#pragma once

// The cloud object storage as the tests see it, on a second fake::Service: it takes
// the storage's form uploads (POST /) and multipart uploads (POST
// /buckets/<bucket>/objects/<url-safe base64 key or ~>/uploads, PUT …/<uploadId>/<n>,
// POST …/<uploadId> to complete, DELETE …/<uploadId> to abort), accepts only the upload
// tokens it issued, stores the bytes and answers with the key.
//
//   fake::Service storageService;
//   fake::StorageHost storage(storageService);
//   const QString token = storage.issueToken("covers/a.png");   // or std::nullopt
//   ... upload ...
//   EXPECT_EQ(storage.object("covers/a.png"), bytes);
//
// It also serves what it stores, as the storage's download host does: GET /<key> answers
// the object's bytes with the content type of the picture (404 for an unknown key).
//
// Its checks are its own: the token and its scope (bucket, and key when the token
// names one), the form's crc32, each part's etag on completion, and that every part
// but the last is at least 1 MiB.

#include "fake_service/fake_service.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace fake {

class StorageHost {
public:
    // Faults and variants, switched by the test at any time.
    struct Options {
        bool replyWithoutKey = false; // form and completion replies name no key
        int failStatus = 0;           // every upload request (form, start, part, complete) answers this status
        int failPart = 0;             // this part number answers 503
        bool holdParts = false;       // part requests wait until releaseOldestPart()
    };

    explicit StorageHost(Service &service, QString bucket = QStringLiteral("sorv-images"));

    // A token in the storage's form (access key, signature, url-safe base64 of the put
    // policy) whose scope is the bucket, or the bucket and `key`.
    QString issueToken(const std::optional<QString> &key);
    const QString &bucket() const { return m_bucket; }

    bool hasObject(const QString &key) const { return m_objects.contains(key); }
    QByteArray object(const QString &key) const { return m_objects.value(key); }
    QStringList keys() const { return m_objects.keys(); }
    void removeObject(const QString &key) { m_objects.remove(key); }
    // An object stored earlier (an image of a post that already exists).
    void putObjectForTest(const QString &key, const QByteArray &bytes) { m_objects.insert(key, bytes); }

    // The URL a stored object is served at (on `service`'s base URL); the keys downloaded.
    static QString objectPath(const QString &key) { return QLatin1Char('/') + key; }
    const QStringList &downloads() const { return m_downloads; }

    // Multipart uploads started, and those aborted.
    int uploadsStarted() const { return m_uploadsStarted; }
    const QStringList &abortedUploads() const { return m_aborted; }
    // Part requests received (held ones included), and their sizes in arrival order.
    const QList<qsizetype> &partSizes() const { return m_partSizes; }

    // Held part requests not yet answered.
    int heldPartCount() const;
    // Answers the oldest held part as it would have been answered at once; false when
    // none is held.
    bool releaseOldestPart();
    // The most part requests that were open at once while parts were held.
    int maxPartsInFlight() const { return m_maxPartsInFlight; }

    Options options;

private:
    struct Upload {
        std::optional<QString> key;
        QMap<int, QByteArray> parts;
    };
    struct ObjectPath {
        QString bucket;
        QString encodedKey;
        QString uploadId;  // empty for the start
        int partNumber = 0; // 0 when not a part
        bool valid = false;
    };

    static ObjectPath parsePath(const QString &path);
    // The scope key of a known token; an error reply when the token is unknown or
    // does not cover `bucket` and `key`.
    std::optional<Reply> refuseToken(const QString &token, const QString &bucket,
                                     std::optional<QString> *key) const;
    Reply failure() const;
    Reply storedReply(const QString &key, const QByteArray &bytes);

    Reply form(const Request &request);
    Reply startUpload(const Request &request);
    Reply part(const Request &request);
    Reply answerPart(const Request &request);
    Reply complete(const Request &request);
    Reply abort(const Request &request);
    Reply download(const Request &request);

    Service &m_service;
    QString m_bucket;
    QHash<QString, std::optional<QString>> m_tokens; // token → the key of its scope
    QHash<QString, QByteArray> m_objects;
    QHash<QString, Upload> m_uploads;
    QStringList m_aborted;
    QStringList m_downloads;
    QList<qsizetype> m_partSizes;
    int m_issued = 0;
    int m_uploadsStarted = 0;
    int m_maxPartsInFlight = 0;
};

// The storage's content types of a picture by its first bytes ("image/png",
// "image/jpeg", "image/gif", "image/webp", "image/bmp"); empty when unknown.
QString sniffImageMimeType(const QByteArray &bytes);

} // namespace fake
