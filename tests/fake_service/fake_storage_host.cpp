/*
 * Plays an object storage on top of a fake::Service: uploads come in as one form or as a started,
 * filled and completed multipart upload, and both ways end in storedReply(), which puts the bytes
 * where download() finds them. A token must come from issueToken() first, since refuseToken()
 * looks it up in the table of issued ones. Parts stay with their upload until complete() joins
 * them or abort() drops them. With holdParts set, part requests are parked in the service and
 * answered later by releaseOldestPart(), through the same answerPart() as direct ones.
 */
#include "fake_service/fake_storage_host.h"

#include <QCryptographicHash>

#include <nlohmann/json.hpp>
#include <zlib.h>

namespace fake {

namespace {

// Checked on completion, not when a part arrives, because only the finished list tells which part
// is the last one.
constexpr qsizetype kStorageMinPartSize = 1024 * 1024;

struct StorageFormField {
    QByteArray name;
    QByteArray value;
};

// The fields of a multipart/form-data body; empty when it does not parse.
QList<StorageFormField> storageFormFields(const Request &request)
{
    const QByteArray contentType = request.header("Content-Type").value_or(QByteArray());
    const qsizetype at = contentType.indexOf("boundary=");
    if (!contentType.startsWith("multipart/form-data") || at < 0) return {};
    QByteArray boundary = contentType.mid(at + 9).trimmed();
    // The header may quote the boundary, but the body's delimiter lines carry it without quotes.
    if (boundary.startsWith('"') && boundary.endsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    const QByteArray &body = request.body;

    QList<StorageFormField> fields;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") return fields; // the closing delimiter
        if (body.mid(pos, 2) != "\r\n") return {};
        pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0) return {};
        const QByteArray head = body.mid(pos, headEnd - pos);
        // The line break before a delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the value. Line breaks inside the value are kept.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0) return {};
        StorageFormField field;
        const qsizetype nameAt = head.indexOf("name=\"");
        if (nameAt < 0) return {};
        // The opening name=" is 6 characters long; the length is the distance from there to the
        // closing quote.
        field.name = head.mid(nameAt + 6, head.indexOf('"', nameAt + 6) - nameAt - 6);
        field.value = body.mid(headEnd + 4, next - headEnd - 4);
        fields.append(field);
        // Skips just the line break, so that the next round starts on the delimiter itself, as the
        // first round does.
        pos = next + 2;
    }
    // Reached when the body holds no delimiter at all; once inside the loop, each way out is a
    // return.
    return {};
}

// The first field of that name wins. A field that is present but empty gives an empty value, which
// differs from nullopt for an absent one.
std::optional<QByteArray> storageFormValue(const QList<StorageFormField> &fields, const QByteArray &name)
{
    for (const auto &field : fields)
        if (field.name == name) return field.value;
    return std::nullopt;
}

// Depends on the bytes alone, so equal content gives equal hashes. It also serves as the key of an
// upload that names none.
QString storageHash(const QByteArray &bytes)
{
    return QStringLiteral("Fh") + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(26));
}

QString storageMd5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

Reply storageError(int status, const char *error)
{
    return Reply::json(status, {{"error", error}});
}

} // namespace

QString sniffImageMimeType(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return QStringLiteral("image/png");
    if (bytes.startsWith("\xff\xd8\xff")) return QStringLiteral("image/jpeg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return QStringLiteral("image/gif");
    // Bytes 4 to 7 of a RIFF file hold its size and differ from file to file, so they are left out
    // of the comparison.
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return QStringLiteral("image/webp");
    if (bytes.startsWith("BM")) return QStringLiteral("image/bmp");
    return {};
}

// Starting and completing are both POSTs below /buckets/ and are told apart by the upload id in
// the path. A path of the wrong shape has no id, so it goes to startUpload(), which answers 400.
// The handlers keep a pointer to this object, so it must outlive the requests and must not move.
StorageHost::StorageHost(Service &service, QString bucket) : m_service(service), m_bucket(std::move(bucket))
{
    service.route("POST", QStringLiteral("/"), [this](const Request &r) { return form(r); });
    service.routePrefix("POST", QStringLiteral("/buckets/"), [this](const Request &r) {
        return parsePath(r.path).uploadId.isEmpty() ? startUpload(r) : complete(r);
    });
    service.routePrefix("PUT", QStringLiteral("/buckets/"), [this](const Request &r) { return part(r); });
    service.routePrefix("DELETE", QStringLiteral("/buckets/"), [this](const Request &r) { return abort(r); });
    service.routePrefix("GET", QStringLiteral("/"), [this](const Request &r) { return download(r); });
}

Reply StorageHost::download(const Request &request)
{
    const QString key = request.path.mid(1);
    // Noted before the lookup, so downloads() also lists keys that were answered with 404.
    m_downloads << key;
    const auto it = m_objects.constFind(key);
    if (key.isEmpty() || it == m_objects.cend()) return storageError(404, "no such object");
    const QString type = sniffImageMimeType(*it);
    return Reply::bytes(200, *it, type.isEmpty() ? QByteArray("application/octet-stream") : type.toLatin1());
}

QString StorageHost::issueToken(const std::optional<QString> &key)
{
    // The counter goes up here, before the token text below uses it: the first token gets "sign1"
    // and a deadline ending in 401. Two tokens for the same scope therefore differ.
    nlohmann::ordered_json policy = {{"scope", (key ? m_bucket + QLatin1Char(':') + *key : m_bucket).toStdString()},
                                     {"deadline", 1767578400 + ++m_issued}};
    const QByteArray encoded = QByteArray::fromStdString(policy.dump()).toBase64(QByteArray::Base64UrlEncoding);
    // Long and distinctive, so a test can look for it in every log line.
    const QString token = QStringLiteral("fakeAccessKey7Qx:sign%1Zr4Wm9Tb2Lc=:").arg(m_issued) + QString::fromLatin1(encoded);
    // This entry is what refuseToken() later checks; the policy inside the token is not decoded
    // again.
    m_tokens.insert(token, key);
    return token;
}

StorageHost::ObjectPath StorageHost::parsePath(const QString &path)
{
    // /buckets/<bucket>/objects/<key>/uploads[/<uploadId>[/<partNumber>]]
    const QStringList parts = path.split(QLatin1Char('/'));
    ObjectPath result;
    // The leading slash makes parts[0] empty, so a start has 6 pieces, a path with an upload id 7
    // and one with a part number 8. "/buckets/b/objects/~/uploads/upload1/3" gives upload id
    // "upload1" and part 3.
    if (parts.size() < 6 || parts.size() > 8 || parts[1] != QLatin1String("buckets")
        || parts[3] != QLatin1String("objects") || parts[5] != QLatin1String("uploads"))
        return result;
    result.bucket = parts[2];
    result.encodedKey = parts[4];
    if (parts.size() >= 7) result.uploadId = parts[6];
    if (parts.size() == 8) {
        bool ok = false;
        result.partNumber = parts[7].toInt(&ok);
        // Returns with `valid` still false although the other fields are filled in, so callers
        // must look at `valid` before they use them.
        if (!ok || result.partNumber < 1 || result.partNumber > 10000) return result;
    }
    result.valid = true;
    return result;
}

// An empty result means the token is accepted. `key` is the key the upload asks for and is only
// read. A token without a key in its scope covers any key of the bucket, and also an upload that
// names none.
std::optional<Reply> StorageHost::refuseToken(const QString &token, const QString &bucket,
                                              std::optional<QString> *key) const
{
    const auto it = m_tokens.constFind(token);
    if (it == m_tokens.constEnd()) return storageError(401, "bad token");
    if (bucket != m_bucket) return storageError(403, "bucket doesn't match with scope");
    if (*it) {
        if (!*key) return storageError(403, "key doesn't match with scope");
        if (**key != **it) return storageError(403, "key doesn't match with scope");
    }
    return std::nullopt;
}

Reply StorageHost::failure() const
{
    return storageError(options.failStatus, "storage failure");
}

Reply StorageHost::storedReply(const QString &key, const QByteArray &bytes)
{
    // An object already stored under this key is replaced.
    m_objects.insert(key, bytes);
    nlohmann::ordered_json reply = {{"hash", storageHash(bytes).toStdString()}};
    if (!options.replyWithoutKey) reply["key"] = key.toStdString();
    return Reply::json(200, reply);
}

Reply StorageHost::form(const Request &request)
{
    if (options.failStatus) return failure();
    const QList<StorageFormField> fields = storageFormFields(request);
    const auto token = storageFormValue(fields, "token");
    const auto file = storageFormValue(fields, "file");
    if (!token || !file) return storageError(400, "invalid multipart format");
    std::optional<QString> key;
    if (const auto given = storageFormValue(fields, "key")) key = QString::fromUtf8(*given);
    // A form names no bucket, so the host's own is passed and the key alone decides about the
    // scope. The token is checked before the checksum, so a request with both wrong gets the
    // token's error.
    if (auto refusal = refuseToken(QString::fromUtf8(*token), m_bucket, &key)) return *refusal;
    if (const auto crc = storageFormValue(fields, "crc32")) {
        // The inner call yields zlib's start value for a checksum. The form's field is read as a
        // decimal number; text that is not one counts as 0.
        const uLong actual = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(file->constData()), uInt(file->size()));
        if (crc->toULongLong() != actual) return storageError(406, "crc32 not match");
    }
    return storedReply(key.value_or(storageHash(*file)), *file);
}

Reply StorageHost::startUpload(const Request &request)
{
    if (options.failStatus) return failure();
    const ObjectPath path = parsePath(request.path);
    if (!path.valid) return storageError(400, "invalid path");
    std::optional<QString> key;
    // "~" stands for an upload without a key, which leaves `key` unset until complete() falls back
    // to the hash. Otherwise the piece is decoded, for example "YS5wbmc=" to "a.png".
    if (path.encodedKey != QLatin1String("~")) {
        const auto decoded = QByteArray::fromBase64Encoding(path.encodedKey.toLatin1(), QByteArray::Base64UrlEncoding
                                                                                          | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return storageError(400, "invalid encoded key");
        key = QString::fromUtf8(*decoded);
    }
    const QByteArray auth = request.header("Authorization").value_or(QByteArray());
    if (!auth.startsWith("UpToken ")) return storageError(401, "bad token");
    if (auto refusal = refuseToken(QString::fromUtf8(auth.mid(8)), path.bucket, &key)) return *refusal;
    // One counter feeds both the id and uploadsStarted(), so ids are not reused after an abort:
    // the first is "upload1", the next "upload2".
    const QString uploadId = QStringLiteral("upload%1").arg(++m_uploadsStarted);
    m_uploads.insert(uploadId, Upload{key, {}});
    return Reply::json(200, {{"uploadId", uploadId.toStdString()}, {"expireAt", 1768179600}});
}

int StorageHost::heldPartCount() const
{
    int count = 0;
    // The service's list also keeps replies already released and may hold ones from other routes,
    // hence both conditions.
    for (const auto &held : m_service.heldReplies())
        if (held->isPending() && held->request().method == "PUT") ++count;
    return count;
}

Reply StorageHost::part(const Request &request)
{
    m_partSizes.append(request.body.size());
    if (options.holdParts) {
        // The request being handled is not yet among the held ones, as its hold is returned just
        // below. With two parts pending, a third makes 3.
        m_maxPartsInFlight = std::max(m_maxPartsInFlight, heldPartCount() + 1);
        return Reply::hold();
    }
    return answerPart(request);
}

// Also runs when a held part is released, so it goes by the options and uploads of that moment. An
// upload aborted in the meantime answers 612, and a failPart set after the request came still
// takes effect.
Reply StorageHost::answerPart(const Request &request)
{
    if (options.failStatus) return failure();
    const ObjectPath path = parsePath(request.path);
    if (!path.valid || path.partNumber == 0) return storageError(400, "partNum should be set from 1 to 10000");
    // The default of 0 never matches, because part number 0 was turned away above.
    if (options.failPart == path.partNumber) return storageError(503, "service unavailable");
    const QByteArray auth = request.header("Authorization").value_or(QByteArray());
    if (!auth.startsWith("UpToken ")) return storageError(401, "bad token");
    auto upload = m_uploads.find(path.uploadId);
    if (upload == m_uploads.end()) return storageError(612, "no such uploadId");
    // The key judged here is the one fixed when the upload was started.
    if (auto refusal = refuseToken(QString::fromUtf8(auth.mid(8)), path.bucket, &upload->key)) return *refusal;
    // Sending a part number again replaces its bytes, so completion must name the etag of the
    // latest ones.
    upload->parts.insert(path.partNumber, request.body);
    const std::string md5 = storageMd5(request.body).toStdString();
    return Reply::json(200, {{"etag", md5}, {"md5", md5}});
}

bool StorageHost::releaseOldestPart()
{
    for (const auto &held : m_service.heldReplies()) {
        if (!held->isPending() || held->request().method != "PUT") continue;
        held->release(answerPart(held->request()));
        return true;
    }
    return false;
}

Reply StorageHost::complete(const Request &request)
{
    if (options.failStatus) return failure();
    const ObjectPath path = parsePath(request.path);
    if (!path.valid || path.partNumber != 0) return storageError(400, "invalid path");
    const QByteArray auth = request.header("Authorization").value_or(QByteArray());
    if (!auth.startsWith("UpToken ")) return storageError(401, "bad token");
    const auto upload = m_uploads.constFind(path.uploadId);
    if (upload == m_uploads.constEnd()) return storageError(612, "no such uploadId");
    // A copy, because the upload is removed before the key is used for storing.
    std::optional<QString> key = upload->key;
    if (auto refusal = refuseToken(QString::fromUtf8(auth.mid(8)), path.bucket, &key)) return *refusal;

    nlohmann::ordered_json body;
    try {
        body = nlohmann::ordered_json::parse(request.body.toStdString());
    } catch (const nlohmann::ordered_json::exception &) {
        return storageError(400, "invalid json");
    }
    if (!body.is_object() || !body.contains("parts") || !body["parts"].is_array() || body["parts"].empty())
        return storageError(400, "invalid parts");
    QByteArray assembled;
    int previous = 0;
    const auto &parts = body["parts"];
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto &entry = parts[i];
        if (!entry.is_object() || !entry.contains("partNumber") || !entry["partNumber"].is_number_integer()
            || !entry.contains("etag") || !entry["etag"].is_string())
            return storageError(400, "invalid parts");
        const int number = entry["partNumber"].get<int>();
        // Starting from 0, this rules out zero, negative, repeated and falling numbers. Gaps are
        // allowed: 1, 3 passes if both parts were stored, while 1, 1 is refused.
        if (number <= previous) return storageError(400, "parts must be in ascending order");
        previous = number;
        if (!upload->parts.contains(number)) return storageError(400, "no such part");
        const QByteArray &bytes = upload->parts[number];
        if (QString::fromStdString(entry["etag"].get<std::string>()) != storageMd5(bytes))
            return storageError(400, "etag not match");
        // The last part listed may be of any size, so an upload of a single small part passes.
        // With two parts, a first one of 1048575 bytes is refused.
        if (i + 1 < parts.size() && bytes.size() < kStorageMinPartSize) return storageError(400, "part too small");
        assembled += bytes;
    }
    // Removed once all parts have passed, so a refused completion leaves the upload open for
    // another try. Completing it a second time answers 612.
    m_uploads.remove(path.uploadId);
    return storedReply(key.value_or(storageHash(assembled)), assembled);
}

Reply StorageHost::abort(const Request &request)
{
    const ObjectPath path = parsePath(request.path);
    if (!path.valid || path.uploadId.isEmpty() || path.partNumber != 0) return storageError(400, "invalid path");
    // Removing the upload drops its parts too. Aborting again answers 612 and does not add a
    // second entry to abortedUploads().
    if (!m_uploads.remove(path.uploadId)) return storageError(612, "no such uploadId");
    m_aborted << path.uploadId;
    return Reply::json(200, nlohmann::ordered_json::object());
}

} // namespace fake
