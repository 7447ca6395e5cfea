#pragma once

// The exchange with the service that every image upload shares: a one-time upload
// token (and usually the key to store under) for a resource, the upload itself
// (QnyUtil), the confirmation that records the stored object against its owner, and
// a signed delete of an object that is given up after all.
//
// Callers either run the whole chain with `upload` (each flow with its own texts), or
// use the steps one by one (cloud sync sends them through its own request wrapper by
// passing `request`). The resource table below decides what each kind of resource
// sends.
//
// Logs carry the resource type, the size and the outcome; never the token or the key.

#include "data/http/http.h"
#include "data/http/qny_util.h"
#include "data/local/writer_session.h"
#include "entity/http/response_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

enum class QnyResourceType {
    avatar,               // "avatar"
    bookCover,            // "book_cover"
    memoImage,            // "memo_image"
    circleImage,          // "circle_image" (a community post image)
    circleCommentImage,   // "circle_comment_image"
    circleReportEvidence, // "circle_report_evidence"
    roomReportEvidence,   // "room_report_evidence"
};

// Who uploads, for the texts a flow shows.
enum class QnyUploadFlow {
    avatar,
    reportEvidence,
    circlePostImage,
    circleCommentImage,
    cloudSync, // book covers and memo images (a sync error, not a dialog)
    editorBackground,
};

// What a token request gives when it succeeds.
struct QnyTokenGrant {
    QString token;
    // None: upload without a key (the storage chooses it).
    std::optional<QString> key;
    // The service's own id for the resource (comment images); none when it names none.
    std::optional<QString> resourceId;
};

struct QnyTokenReply {
    ResponseEntity envelope;
    std::optional<QnyTokenGrant> grant;
    // Why there is no grant: the envelope's message (empty when the reply had none).
    QString failureMessage;

    bool isSuccess() const { return grant.has_value(); }
};

// The body of a confirmation, in the service's key order.
struct QnyConfirmation {
    QString resourceId;
    QnyResourceType resourceType = QnyResourceType::avatar;
    // Sent as empty text for the types that have no owner (see sendsBusinessId).
    QString businessId;
    QString qiniuKey;
    qint64 sizeBytes = 0;
    QString mimeType;
    QString sha256;
};

// Sends one request of the exchange; Http::request unless the caller has its own road.
using QnyRequestFunction = std::function<QCoro::Task<ResponseEntity>(API api, HttpRequest request)>;

// One image through the whole chain.
struct QnyUploadRequest {
    // The account session the upload belongs to (WriterSession::capture()).
    WriterSession session;
    QnyResourceType resourceType = QnyResourceType::avatar;
    QString businessId;
    QString resourceId;
    QString ext;
    QString filePath;
    // The length sent on confirm; the file's length when not given.
    std::optional<qint64> sizeBytes;
    QString mimeType;
    QString sha256;
    std::shared_ptr<ObjectStoragePutController> putController;
    // The upload step; QnyUtil::upload when empty.
    QnyUploadFunction uploadStep;
    // The road of the token, confirm and delete requests; Http::request when empty.
    QnyRequestFunction request;
};

struct QnyUploadOutcome {
    QString key;
    // The resource id as the service knows it at the end (a comment image may have got
    // another one from the token reply or the confirmation).
    QString resourceId;
};

// Why an upload chain ended without a confirmed object. The message is the one to
// show: the reply's message for token and confirm failures, the flow's text for a
// failed or keyless upload, the picture's own text for an invalid picture.
class QnyUploadException : public std::runtime_error {
public:
    enum class Stage { token, invalidImage, upload, confirm, cancelled };

    QnyUploadException(Stage stage, QString message, ResponseEntity envelope = {});

    Stage stage() const { return m_stage; }
    const QString &message() const { return m_message; }
    // The reply of a failed token request or confirmation.
    const ResponseEntity &envelope() const { return m_envelope; }

private:
    Stage m_stage;
    QString m_message;
    ResponseEntity m_envelope;
};

class QnyResource {
public:
    static constexpr const char *kJpegExtension = "jpg";
    static constexpr const char *kJpegMimeType = "image/jpeg";

    // --- The resource table ---

    // The wire name ("avatar", "book_cover", …) and back (none for an unknown name).
    static QString typeName(QnyResourceType type);
    static std::optional<QnyResourceType> typeFromName(const QString &name);
    // False for the types without an owner (avatar, report evidence): their token
    // request leaves businessId out, and their confirmation and delete send it empty.
    static bool sendsBusinessId(QnyResourceType type);
    static QnyUploadFlow flowOf(QnyResourceType type);
    // Post images and report evidence delete the stored object when the confirmation
    // fails; the others leave it.
    static bool deletesAfterFailedConfirm(QnyResourceType type);
    // The text shown when the upload step gives no key.
    static QString noKeyText(QnyUploadFlow flow);

    // Memo images: "image/png" gives "png", "image/webp" "webp", "image/gif" "gif",
    // anything else "jpg" (media types in any letter case).
    static QString extensionForMimeType(const QString &mimeType);
    // Post and comment images by the picture's format ("png", "gif", "webp"; every
    // other format "jpg"); any letter case.
    static QString extensionForImageFormat(const QString &format);
    // Post images: "png", "webp" and "gif" (any letter case) give their image types,
    // anything else "image/jpeg".
    static QString mimeTypeForUploadExtension(const QString &ext);

    // --- The exchanges ---

    // GET the upload token with resourceType, businessId (left out where the table says
    // none), resourceId and ext.
    static QCoro::Task<QnyTokenReply> requestToken(WriterSession session, QnyResourceType type, QString businessId,
                                                   QString resourceId, QString ext, QnyRequestFunction request = {});
    // The query of a token request.
    static nlohmann::ordered_json tokenQuery(QnyResourceType type, const QString &businessId, const QString &resourceId,
                                             const QString &ext);
    // Reads a token reply: status 200 with a map `data` holding a non-empty `token`
    // text; `key` and `resourceId` are kept when they are non-empty texts.
    static QnyTokenReply readTokenReply(const ResponseEntity &envelope);

    // POST the confirmation.
    static QCoro::Task<ResponseEntity> confirm(WriterSession session, QnyConfirmation body,
                                               QnyRequestFunction request = {});
    static nlohmann::ordered_json confirmBody(const QnyConfirmation &body);
    // The id a successful confirmation assigns (`data.id`); none when it names none.
    static std::optional<QString> confirmedResourceId(const ResponseEntity &envelope);

    // POST the signed delete of a stored object.
    static QCoro::Task<ResponseEntity> deleteObject(WriterSession session, QnyResourceType type, QString businessId,
                                                    QString qiniuKey, QnyRequestFunction request = {});

    // --- The whole chain ---

    // Token, upload, confirmation; for post images and report evidence a failed
    // confirmation also deletes the stored object. Completes with the confirmed key;
    // throws QnyUploadException, or WriterDatabaseSessionChangedException when the
    // session ended on the way.
    static QCoro::Task<QnyUploadOutcome> upload(QnyUploadRequest request);
};
