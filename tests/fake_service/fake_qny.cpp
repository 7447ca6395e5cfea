/*
 * Plays the server side of an upload: token() hands out a storage token, confirm() compares the
 * client's claims with the object now in the storage host, and remove() deletes it. The object key
 * links the three steps. Each handler records its request before any check, so refused requests
 * show up in the lists too. The options are read on each request and can be switched in between.
 */
#include "fake_service/fake_qny.h"

#include <QCryptographicHash>

namespace fake {

namespace {

// contains() is false for anything but an object, so a body that failed to parse counts as lacking
// the key. It must run before body[key], because a const JSON object may not be indexed with a
// missing key.
bool qnyHasText(const nlohmann::ordered_json &body, const char *key)
{
    return body.contains(key) && body[key].is_string();
}

QString qnyText(const nlohmann::ordered_json &body, const char *key)
{
    return qnyHasText(body, key) ? QString::fromStdString(body[key].get<std::string>()) : QString();
}

// The owner rules of the community's resource types: post and comment images belong to
// a draft or an upload session (businessId required), report evidence to nobody (no
// businessId in the token query, an empty one in confirmations and deletes). Other
// types are not judged here. Gives the problem, or an empty text.
QString qnyCircleOwnerProblem(const QString &type, const std::optional<QString> &businessId)
{
    const bool owned = type == QLatin1String("circle_image") || type == QLatin1String("circle_comment_image");
    const bool ownerless = type == QLatin1String("circle_report_evidence") || type == QLatin1String("room_report_evidence");
    if (owned && (!businessId || businessId->isEmpty())) return QStringLiteral("缺少业务ID");
    if (ownerless && businessId && !businessId->isEmpty()) return QStringLiteral("该资源不属于任何业务");
    return {};
}

} // namespace

// The routes keep this object's address and m_storage is a reference, so both objects must outlive
// the requests.
QnyService::QnyService(Service &service, StorageHost &storage) : m_storage(storage)
{
    service.route("GET", QStringLiteral("/app/qny/resourceToken"), [this](const Request &r) { return token(r); });
    service.route("POST", QStringLiteral("/app/qny/resource/confirm"), [this](const Request &r) { return confirm(r); });
    service.route("POST", QStringLiteral("/app/qny/resource/delete"), [this](const Request &r) { return remove(r); });
}

QString QnyService::keyFor(const QString &resourceType, const QString &resourceId, const QString &ext)
{
    // keyFor("circle_image", "42", "png") gives "sorv/circle_image/42.png". The three texts go in
    // with one arg() call, so a "%1" inside an id is not replaced again.
    return QStringLiteral("sorv/%1/%2.%3").arg(resourceType, resourceId, ext);
}

Reply QnyService::token(const Request &request)
{
    m_tokenQueries.append(request.query);
    // A scripted failure wins over the parameter checks, so even a malformed query gets the 500.
    if (options.tokenFailure) return Reply::envelope(500, *options.tokenFailure);
    const auto type = request.queryValue(QStringLiteral("resourceType"));
    const auto id = request.queryValue(QStringLiteral("resourceId"));
    const auto ext = request.queryValue(QStringLiteral("ext"));
    if (!type || !id || !ext || type->isEmpty() || id->isEmpty() || ext->isEmpty())
        return Reply::envelope(400, QStringLiteral("参数错误"));
    const QString ownerProblem = qnyCircleOwnerProblem(*type, request.queryValue(QStringLiteral("businessId")));
    if (!ownerProblem.isEmpty()) return Reply::envelope(400, ownerProblem);
    // Leaves before a token is issued, so issuedTokens() does not grow for this reply.
    if (options.dataNotMap) return Reply::envelope(200, QStringLiteral("ok"), "token");

    const QString key = keyFor(*type, *id, *ext);
    // The storage host is given the key only when the reply names it too; otherwise it gets no
    // key.
    const QString token = m_storage.issueToken(options.keyInReply ? std::optional<QString>(key) : std::nullopt);
    // Recorded even when omitToken keeps the token out of the reply.
    m_issued << token;
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    if (!options.omitToken) data["token"] = token.toStdString();
    data["key"] = options.keyInReply ? nlohmann::ordered_json(key.toStdString()) : nlohmann::ordered_json(nullptr);
    // An assigned id changes only this field; the key above is still built from the id the client
    // asked for.
    if (*type == QLatin1String("circle_comment_image"))
        data["resourceId"] = options.assignedResourceId.value_or(*id).toStdString();
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

Reply QnyService::confirm(const Request &request)
{
    const nlohmann::ordered_json body = request.json();
    m_confirmations.append(body);
    if (options.confirmFailure) return Reply::envelope(500, *options.confirmFailure);
    // The six fields must be present as texts but may be empty here. Empty mimeType and sha256
    // skip their comparisons below, and an empty businessId is judged by the owner rules.
    for (const char *key : {"resourceId", "resourceType", "businessId", "qiniuKey", "mimeType", "sha256"})
        if (!qnyHasText(body, key)) return Reply::envelope(400, QStringLiteral("参数错误"));
    // A size sent as a text or as 12.0 is refused; get<qint64>() below relies on this check.
    if (!body.contains("sizeBytes") || !body["sizeBytes"].is_number_integer())
        return Reply::envelope(400, QStringLiteral("参数错误"));

    const QString ownerProblem = qnyCircleOwnerProblem(qnyText(body, "resourceType"), qnyText(body, "businessId"));
    if (!ownerProblem.isEmpty()) return Reply::envelope(400, ownerProblem);
    const QString key = qnyText(body, "qiniuKey");
    if (!m_storage.hasObject(key)) return Reply::envelope(404, QStringLiteral("资源不存在"));
    const QByteArray bytes = m_storage.object(key);
    // The claim is held against the stored bytes: claiming 6 for a 5-byte object gives 400.
    if (body["sizeBytes"].get<qint64>() != bytes.size()) return Reply::envelope(400, QStringLiteral("文件大小不符"));
    const QString mimeType = qnyText(body, "mimeType");
    if (!mimeType.isEmpty() && mimeType != sniffImageMimeType(bytes))
        return Reply::envelope(400, QStringLiteral("文件类型不符"));
    const QString sha256 = qnyText(body, "sha256");
    // toHex() writes lower case and the comparison is case-sensitive, so a digest in upper case
    // does not match.
    if (!sha256.isEmpty()
        && sha256 != QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))
        return Reply::envelope(400, QStringLiteral("文件摘要不符"));

    // Without confirmedId, comment images get the plain `true` that the other types get.
    if (qnyText(body, "resourceType") == QLatin1String("circle_comment_image") && options.confirmedId)
        return Reply::envelope(200, QStringLiteral("ok"), {{"id", options.confirmedId->toStdString()}});
    return Reply::envelope(200, QStringLiteral("ok"), true);
}

Reply QnyService::remove(const Request &request)
{
    const nlohmann::ordered_json body = request.json();
    m_deletions.append(body);
    // Grows together with m_deletions, so the same index in both lists means the same request.
    m_deletionsSigned.append(request.hasHeader("X-SIGNATURE"));
    if (!qnyHasText(body, "resourceType") || !qnyHasText(body, "businessId") || !qnyHasText(body, "qiniuKey"))
        return Reply::envelope(400, QStringLiteral("参数错误"));
    const QString ownerProblem = qnyCircleOwnerProblem(qnyText(body, "resourceType"), qnyText(body, "businessId"));
    if (!ownerProblem.isEmpty()) return Reply::envelope(400, ownerProblem);
    // Only a delete that passed the checks above uses up a refusal. With refuseDeletions at 2, two
    // valid deletes fail and the third removes the object; a malformed one in between leaves the
    // count alone.
    if (options.refuseDeletions > 0) {
        --options.refuseDeletions;
        return Reply::envelope(500, QStringLiteral("删除失败"));
    }
    m_storage.removeObject(qnyText(body, "qiniuKey"));
    return Reply::envelope(200, QStringLiteral("ok"), true);
}

} // namespace fake
