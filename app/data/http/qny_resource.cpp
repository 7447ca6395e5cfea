/*
 * Takes an image file through a token request, a storage upload and a confirmation with the
 * service, and holds the per-type rules that steer those steps. upload() runs the sequence:
 * requestToken() yields a grant, the upload step turns it into a storage key, and confirm()
 * registers that key, with deleteObject() as the clean-up for some types. The rules come from one
 * constant table, so the code here keeps no mutable state between calls. Each request goes through
 * a replaceable request function, with the shared Http instance as the default. Refusals by the
 * service surface from upload() as QnyUploadException with the stage that failed, whereas the
 * single steps hand back the reply for their caller to judge.
 */
#include "data/http/qny_resource.h"

#include "entity/http/json_text.h"
#include "utils/image/image_validation_util.h"
#include "utils/log_util.h"

#include <QFileInfo>

#include <array>

namespace {

// Rules of one resource type. sendsBusinessId decides whether the owner's id travels with
// requests, flow picks the user's failure text, and deletesAfterFailedConfirm decides whether
// upload() removes an object the service did not accept.
struct QnyResourceRow {
    QnyResourceType type;
    const char *name;
    bool sendsBusinessId;
    QnyUploadFlow flow;
    bool deletesAfterFailedConfirm;
};

// The resource table: one row per kind of resource the service stores.
constexpr std::array<QnyResourceRow, 7> kQnyResourceTable{{
    {QnyResourceType::avatar, "avatar", false, QnyUploadFlow::avatar, false},
    {QnyResourceType::bookCover, "book_cover", true, QnyUploadFlow::cloudSync, false},
    {QnyResourceType::memoImage, "memo_image", true, QnyUploadFlow::cloudSync, false},
    {QnyResourceType::circleImage, "circle_image", true, QnyUploadFlow::circlePostImage, true},
    {QnyResourceType::circleCommentImage, "circle_comment_image", true, QnyUploadFlow::circleCommentImage, false},
    {QnyResourceType::circleReportEvidence, "circle_report_evidence", false, QnyUploadFlow::reportEvidence, true},
    {QnyResourceType::roomReportEvidence, "room_report_evidence", false, QnyUploadFlow::reportEvidence, true},
}};

// A type without a row gets the first row, avatar, so the row order matters and a new type needs
// its own row to have its own name and rules.
const QnyResourceRow &qnyResourceRow(QnyResourceType type)
{
    for (const QnyResourceRow &row : kQnyResourceTable)
        if (row.type == type) return row;
    return kQnyResourceTable.front();
}

// A text of the reply's data; a number counts as its decimal text. Empty texts count
// as none, so an empty key is never passed on as a key.
std::optional<QString> qnyReplyText(const nlohmann::ordered_json &data, const char *key)
{
    if (!data.is_object()) return std::nullopt;
    const auto it = data.find(key);
    if (it == data.end()) return std::nullopt;
    // Only strings and integers count: 42 gives "42", while a fraction, a boolean, null or a
    // nested value leaves the text unset.
    std::optional<QString> text;
    if (it->is_string()) text = jsontext::fromStd(it->get_ref<const std::string &>());
    else if (it->is_number_integer()) text = QString::number(it->get<qint64>());
    if (text && text->isEmpty()) return std::nullopt;
    return text;
}

// Resolving twice is harmless: a function that is already set comes back unchanged, so upload()
// can resolve once and pass the result to steps that resolve again.
QnyRequestFunction qnyRequestRoad(QnyRequestFunction request)
{
    if (request) return request;
    return [](API api, HttpRequest httpRequest) { return Http::instance().request(std::move(api), std::move(httpRequest)); };
}

// The owner as the confirmation and the delete send it.
QString qnyOwnerOnWire(QnyResourceType type, const QString &businessId)
{
    // For types that send no owner the field stays in the body as an empty text, unlike
    // tokenQuery(), which leaves the parameter out.
    return QnyResource::sendsBusinessId(type) ? businessId : QString();
}

// The line carries only type, size and outcome; token, storage key and file path stay out of the
// log.
void qnyLogOutcome(QnyResourceType type, qint64 sizeBytes, const QString &outcome, bool failed)
{
    const QString line = QStringLiteral("QNY资源上传 resourceType=%1, sizeBytes=%2, outcome=%3")
                             .arg(QnyResource::typeName(type), QString::number(sizeBytes), outcome);
    if (failed) LogUtil::w(line);
    else LogUtil::i(line);
}

} // namespace

// The base class is initialised first, so it copies the text before the member initialiser moves
// it away.
QnyUploadException::QnyUploadException(Stage stage, QString message, ResponseEntity envelope)
    : std::runtime_error(message.toStdString()), m_stage(stage), m_message(std::move(message)),
      m_envelope(std::move(envelope))
{
}

QString QnyResource::typeName(QnyResourceType type)
{
    return QString::fromLatin1(qnyResourceRow(type).name);
}

// Matches the exact, case-sensitive name. An unknown name gives none, with no fallback to avatar
// as in the lookup by type.
std::optional<QnyResourceType> QnyResource::typeFromName(const QString &name)
{
    for (const QnyResourceRow &row : kQnyResourceTable)
        if (name == QLatin1String(row.name)) return row.type;
    return std::nullopt;
}

bool QnyResource::sendsBusinessId(QnyResourceType type)
{
    return qnyResourceRow(type).sendsBusinessId;
}

QnyUploadFlow QnyResource::flowOf(QnyResourceType type)
{
    return qnyResourceRow(type).flow;
}

bool QnyResource::deletesAfterFailedConfirm(QnyResourceType type)
{
    return qnyResourceRow(type).deletesAfterFailedConfirm;
}

// The user's text for a flow when there is nothing better to show: upload() uses it for a failed
// storage upload, a missing key, and a service refusal that has no message.
QString QnyResource::noKeyText(QnyUploadFlow flow)
{
    switch (flow) {
    case QnyUploadFlow::avatar: return QStringLiteral("上传失败，请联系客服");
    case QnyUploadFlow::reportEvidence: return QStringLiteral("证据图上传失败，请稍后重试");
    case QnyUploadFlow::circlePostImage: return QStringLiteral("图片上传失败，请稍后重试");
    case QnyUploadFlow::circleCommentImage: return QStringLiteral("图片上传失败，点击重试");
    case QnyUploadFlow::cloudSync: return QStringLiteral("QNY服务异常");
    case QnyUploadFlow::editorBackground: return QStringLiteral("图片上传失败");
    }
    return QStringLiteral("图片上传失败");
}

// Compares the whole trimmed type, so " IMAGE/PNG " gives "png", while an empty, unlisted or
// parameterised type falls back to the JPEG extension.
QString QnyResource::extensionForMimeType(const QString &mimeType)
{
    // Media types compare without letter case.
    const QString lower = mimeType.trimmed().toLower();
    if (lower == QLatin1String("image/png")) return QStringLiteral("png");
    if (lower == QLatin1String("image/webp")) return QStringLiteral("webp");
    if (lower == QLatin1String("image/gif")) return QStringLiteral("gif");
    return QString::fromLatin1(kJpegExtension);
}

QString QnyResource::extensionForImageFormat(const QString &format)
{
    const QString lower = format.trimmed().toLower();
    if (lower == QLatin1String("png") || lower == QLatin1String("gif") || lower == QLatin1String("webp")) return lower;
    return QString::fromLatin1(kJpegExtension);
}

// Expects the bare extension: "PNG" matches, but ".png" or " png" does not and gets the JPEG type.
QString QnyResource::mimeTypeForUploadExtension(const QString &ext)
{
    const QString lower = ext.toLower();
    if (lower == QLatin1String("png")) return QStringLiteral("image/png");
    if (lower == QLatin1String("webp")) return QStringLiteral("image/webp");
    if (lower == QLatin1String("gif")) return QStringLiteral("image/gif");
    return QString::fromLatin1(kJpegMimeType);
}

nlohmann::ordered_json QnyResource::tokenQuery(QnyResourceType type, const QString &businessId,
                                               const QString &resourceId, const QString &ext)
{
    nlohmann::ordered_json query = nlohmann::ordered_json::object();
    query["resourceType"] = jsontext::toStd(typeName(type));
    // An avatar or report evidence query has no businessId parameter at all, even when the caller
    // passed one.
    if (sendsBusinessId(type)) query["businessId"] = jsontext::toStd(businessId);
    query["resourceId"] = jsontext::toStd(resourceId);
    query["ext"] = jsontext::toStd(ext);
    return query;
}

// Success needs both a successful envelope and a non-empty text token. Otherwise the grant stays
// unset and failureMessage holds the service's trimmed message, which may be empty; the envelope
// is kept in both cases.
QnyTokenReply QnyResource::readTokenReply(const ResponseEntity &envelope)
{
    QnyTokenReply reply;
    reply.envelope = envelope;
    // The token must be text; a number in its place is no token.
    const bool tokenIsText = envelope.data.is_object() && envelope.data.contains("token") && envelope.data.at("token").is_string();
    const std::optional<QString> token =
        envelope.isSuccess() && tokenIsText ? qnyReplyText(envelope.data, "token") : std::nullopt;
    if (!token) {
        reply.failureMessage = envelope.message.trimmed();
        return reply;
    }
    // Key and resource id are optional in a grant, and either may arrive as a number.
    reply.grant = QnyTokenGrant{*token, qnyReplyText(envelope.data, "key"), qnyReplyText(envelope.data, "resourceId")};
    return reply;
}

QCoro::Task<QnyTokenReply> QnyResource::requestToken(WriterSession session, QnyResourceType type, QString businessId,
                                                     QString resourceId, QString ext, QnyRequestFunction request)
{
    HttpRequest httpRequest{session};
    httpRequest.queryParameters = tokenQuery(type, businessId, resourceId, ext);
    // The function object lives in this coroutine until the reply is there. A lambda coroutine
    // reads its captures from that object, so it must outlast the task it started.
    const QnyRequestFunction road = qnyRequestRoad(std::move(request));
    QCoro::Task<ResponseEntity> asking = road(API::getQnyResourceToken(), std::move(httpRequest));
    const ResponseEntity envelope = co_await std::move(asking);
    co_return readTokenReply(envelope);
}

nlohmann::ordered_json QnyResource::confirmBody(const QnyConfirmation &body)
{
    return nlohmann::ordered_json{
        {"resourceId", jsontext::toStd(body.resourceId)},
        {"resourceType", jsontext::toStd(typeName(body.resourceType))},
        {"businessId", jsontext::toStd(qnyOwnerOnWire(body.resourceType, body.businessId))},
        {"qiniuKey", jsontext::toStd(body.qiniuKey)},
        {"sizeBytes", body.sizeBytes},
        {"mimeType", jsontext::toStd(body.mimeType)},
        {"sha256", jsontext::toStd(body.sha256)},
    };
}

// A refusal is returned, not thrown here; the caller has to check isSuccess().
QCoro::Task<ResponseEntity> QnyResource::confirm(WriterSession session, QnyConfirmation body,
                                                 QnyRequestFunction request)
{
    HttpRequest httpRequest{session};
    httpRequest.data = confirmBody(body);
    const QnyRequestFunction road = qnyRequestRoad(std::move(request));
    QCoro::Task<ResponseEntity> confirming = road(API::confirmQnyResource(), std::move(httpRequest));
    co_return co_await std::move(confirming);
}

// The id may be text or an integer: {"id": 42} gives "42". A failed envelope gives none even if it
// carries an id.
std::optional<QString> QnyResource::confirmedResourceId(const ResponseEntity &envelope)
{
    if (!envelope.isSuccess()) return std::nullopt;
    return qnyReplyText(envelope.data, "id");
}

QCoro::Task<ResponseEntity> QnyResource::deleteObject(WriterSession session, QnyResourceType type, QString businessId,
                                                      QString qiniuKey, QnyRequestFunction request)
{
    HttpRequest httpRequest{session};
    httpRequest.data = nlohmann::ordered_json{
        {"resourceType", jsontext::toStd(typeName(type))},
        {"businessId", jsontext::toStd(qnyOwnerOnWire(type, businessId))},
        {"qiniuKey", jsontext::toStd(qiniuKey)},
    };
    const QnyRequestFunction road = qnyRequestRoad(std::move(request));
    QCoro::Task<ResponseEntity> deleting = road(API::deleteQnyResource(), std::move(httpRequest));
    co_return co_await std::move(deleting);
}

// The order is fixed: the token must exist before the upload, and the confirmation needs the key
// the upload returns. The session is checked again after the token reply and after the upload,
// before either result is used.
QCoro::Task<QnyUploadOutcome> QnyResource::upload(QnyUploadRequest request)
{
    const QnyResourceType type = request.resourceType;
    const QString flowText = noKeyText(flowOf(type));
    // Measured once, before the upload, so the log and the confirmation state the same number.
    // QFileInfo reports 0 for a file that does not exist.
    const qint64 sizeBytes = request.sizeBytes.value_or(QFileInfo(request.filePath).size());
    const QnyRequestFunction road = qnyRequestRoad(request.request);

    QCoro::Task<QnyTokenReply> asking =
        requestToken(request.session, type, request.businessId, request.resourceId, request.ext, road);
    const QnyTokenReply tokenReply = co_await std::move(asking);
    // A caller's own road may not check the session itself.
    request.session.check();
    if (!tokenReply.isSuccess()) {
        qnyLogOutcome(type, sizeBytes, QStringLiteral("tokenFailed"), true);
        const QString message = tokenReply.failureMessage.isEmpty() ? flowText : tokenReply.failureMessage;
        throw QnyUploadException(QnyUploadException::Stage::token, message, tokenReply.envelope);
    }
    const QnyTokenGrant grant = *tokenReply.grant;
    // The service's resource id wins over the caller's, and the confirmation must use the same
    // one.
    QString resourceId = grant.resourceId.value_or(request.resourceId);

    std::optional<QString> key;
    // Failures are kept, not thrown from the handlers, so that the session check below also runs
    // after a failed upload. Other exception types pass straight through, without an outcome line.
    std::optional<QnyUploadException> uploadFailure;
    try {
        const QnyUploadFunction step = request.uploadStep ? request.uploadStep : QnyUploadFunction(&QnyUtil::upload);
        QCoro::Task<std::optional<QString>> uploading = step(request.filePath, grant.token, grant.key, request.putController);
        key = co_await std::move(uploading);
    } catch (const ImageValidationException &e) {
        uploadFailure.emplace(QnyUploadException::Stage::invalidImage, e.message());
    } catch (const ObjectStorageException &e) {
        // Cancelling keeps its own stage and message; every other storage failure is shown to the
        // user as the flow's text.
        if (e.kind() == ObjectStorageException::Kind::cancelled)
            uploadFailure.emplace(QnyUploadException::Stage::cancelled, e.message());
        else
            uploadFailure.emplace(QnyUploadException::Stage::upload, flowText);
    }
    // The upload can take minutes: the account may have changed meanwhile, and the
    // object must not be confirmed into another user's items.
    request.session.check();
    if (uploadFailure) {
        // Cancelling is logged as information, the other failures as warnings.
        const bool cancelled = uploadFailure->stage() == QnyUploadException::Stage::cancelled;
        qnyLogOutcome(type, sizeBytes,
                      cancelled ? QStringLiteral("cancelled")
                                : uploadFailure->stage() == QnyUploadException::Stage::invalidImage
                                      ? QStringLiteral("invalidImage")
                                      : QStringLiteral("uploadFailed"),
                      !cancelled);
        throw *uploadFailure;
    }
    if (!key || key->isEmpty()) {
        qnyLogOutcome(type, sizeBytes, QStringLiteral("noKey"), true);
        throw QnyUploadException(QnyUploadException::Stage::upload, flowText);
    }

    // Confirms the key the upload step returned, not the one in the grant, which may be absent.
    const QnyConfirmation body{resourceId, type, request.businessId, *key, sizeBytes, request.mimeType, request.sha256};
    QCoro::Task<ResponseEntity> confirming = confirm(request.session, body, road);
    const ResponseEntity confirmed = co_await std::move(confirming);
    if (!confirmed.isSuccess()) {
        const bool deletes = deletesAfterFailedConfirm(type);
        if (deletes) {
            // The object would stay unowned in the storage; its outcome changes nothing
            // for the user, who sees the confirmation's message either way.
            QCoro::Task<ResponseEntity> deleting = deleteObject(request.session, type, request.businessId, *key, road);
            co_await std::move(deleting);
        }
        // "deleted=true" tells that the delete was sent and answered; its reply is not read.
        qnyLogOutcome(type, sizeBytes,
                      deletes ? QStringLiteral("confirmFailed, deleted=true") : QStringLiteral("confirmFailed"), true);
        const QString message = confirmed.message.trimmed().isEmpty() ? flowText : confirmed.message.trimmed();
        throw QnyUploadException(QnyUploadException::Stage::confirm, message, confirmed);
    }
    // Only a comment image takes its final id from the confirmation. With a granted id "a1" and a
    // confirmed id 42 the outcome carries "42"; any other type keeps "a1", as does a comment image
    // whose reply has no id.
    if (type == QnyResourceType::circleCommentImage)
        if (const auto id = confirmedResourceId(confirmed)) resourceId = *id;
    qnyLogOutcome(type, sizeBytes, QStringLiteral("success"), false);
    co_return QnyUploadOutcome{*key, resourceId};
}
