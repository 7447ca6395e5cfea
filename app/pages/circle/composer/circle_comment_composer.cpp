/*
 * Keeps one comment draft, uploads its images and sends it. The coroutines hold a shared pointer
 * to the composer and take a Guard of draft revision and login before they wait; when current()
 * fails afterwards, the result is dropped or cleaned up instead of reaching a newer draft. Images
 * run from pickImages() through uploadImage(), which opens the upload session on first need,
 * obtains a token, stores the file and confirms it. submit() keeps its request body until the
 * outcome is known, and reset() ends the draft and makes older guards stale.
 */
#include "pages/circle/composer/circle_comment_composer.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/http/account_request.h"
#include "data/http/http.h"
#include "data/http/qny_resource.h"
#include "data/local/writer_session.h"
#include "entity/circle/circle_author_entity.h"
#include "entity/http/json_text.h"
#include "pages/circle/emoji/circle_comment_emoji_catalog.h"
#include "pages/circle/comments/circle_comment_rich_content.h"
#include "platform/file_dialog_service.h"
#include "utils/id_util.h"
#include "utils/image/image_compress_util.h"
#include "utils/image/image_validation_util.h"
#include "utils/log_sanitizer.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kComposerWhere = QStringLiteral("CircleCommentComposer");

// A blank message from the service gives way to a general network text, so the user never sees an
// empty error.
QString replyMessage(const ResponseEntity &reply)
{
    const QString message = reply.message.trimmed();
    return message.isEmpty() ? QStringLiteral("网络异常，请稍后重试") : message;
}

// One failure of an upload, carried to the attachment's error.
struct ComposerUploadFailure {
    QString message;
};

void composerLog(const QString &line)
{
    // The lines carry texts from exceptions and server replies, so they are sanitized before they
    // are logged.
    LogUtil::w(LogSanitizer::sanitizeText(line));
}

} // namespace

// The coroutines call shared_from_this(), which throws unless a shared_ptr already owns the
// object.
std::shared_ptr<CircleCommentComposer> CircleCommentComposer::create()
{
    return std::shared_ptr<CircleCommentComposer>(new CircleCommentComposer());
}

CircleCommentComposer::CircleCommentComposer() : m_clientRequestId(circleCommentClientRequestId())
{
    // The listener holds a bare this, so dispose() has to remove it. The flag also keeps it silent
    // while dispose() empties the text.
    m_textListener = m_text.addListener([this] {
        if (!m_disposed) emit changed();
    });
}

CircleCommentComposer::~CircleCommentComposer()
{
    // Runs inside the destructor, where shared_from_this() no longer works, so neither dispose()
    // nor what it calls may use it.
    if (!m_disposed) dispose();
}

// ---- guards --------------------------------------------------------------------------

qint64 CircleCommentComposer::accountKey()
{
    return Account::instance().sessionGeneration();
}

// Take it before the first co_await; taken later, it would accept a draft that had already been
// replaced.
CircleCommentComposer::Guard CircleCommentComposer::guard() const
{
    return Guard{m_revision, accountKey()};
}

bool CircleCommentComposer::current(const Guard &guard) const
{
    // The revision changes only in reset(), the account key with the login session. Either change
    // makes work begun earlier stale.
    return !m_disposed && guard.revision == m_revision && guard.accountKey == accountKey();
}

void CircleCommentComposer::notify()
{
    if (!m_disposed) emit changed();
}

void CircleCommentComposer::toast(const QString &message)
{
    // A handler that has been set replaces the on-screen message completely.
    if (m_toast) {
        m_toast(message);
        return;
    }
    core::spawnDetached(HUDUtil::showToast(message), kComposerWhere);
}

// ---- read-only values ----------------------------------------------------------------

bool CircleCommentComposer::hasContent() const
{
    // Text of blanks alone does not count, but one image without text does.
    return !m_text.text().trimmed().isEmpty() || !m_attachments.isEmpty();
}

// removeImage() sets busy too, so a deletion under way also counts and blocks sending and picking.
bool CircleCommentComposer::uploading() const
{
    for (const auto &a : m_attachments)
        if (a->busy) return true;
    return false;
}

// An image counts as one character: a text of length 20 with three images gives 23.
int CircleCommentComposer::contentLength() const
{
    return m_text.contentLength() + int(m_attachments.size());
}

// An unconfirmed result does not block sending here, so the same comment can be submitted again.
// An image that failed does block it until it is retried or removed.
bool CircleCommentComposer::canSend() const
{
    if (m_sending || uploading() || !hasContent() || m_attachments.size() > kMaxImages) return false;
    for (const auto &a : m_attachments)
        if (!a->ready()) return false;
    return contentLength() <= kMaxLength;
}

QList<CircleCommentEmojiPack> CircleCommentComposer::emojiPacks() const
{
    return CircleCommentEmojiCatalog::availablePacks(m_supported);
}

// Unconfirmed means the comment may exist although no success was read. A timeout with status 0 or
// a 502 gives true; a 404, or an envelope read with status 200 that reports an error, gives false.
// A status of 500 or more counts as unconfirmed even when its envelope was read.
bool CircleCommentComposer::isUnconfirmed(const ResponseEntity &reply)
{
    if (reply.isSuccess()) return false;
    // An envelope was read, or the server answered with an HTTP error status of its
    // own: the service saw the request and refused it.
    const bool replyRead = reply.failureKind == HttpFailureKind::none || (reply.status > 0 && reply.status < 500);
    return !replyRead || reply.status >= 500;
}

// ---- configuration -------------------------------------------------------------------

QCoro::Task<> CircleCommentComposer::loadConfig()
{
    // After a failed load m_richEnabled is still false, so a later call asks again; after a
    // success further calls do nothing.
    if (m_disposed || m_loadingConfig || m_richEnabled) co_return;
    auto self = shared_from_this();
    m_loadingConfig = true;
    notify();
    QCoro::Task<std::optional<ResponseEntity>> asking = accountRequestInSession(API::getCircleCommentConfig());
    const std::optional<ResponseEntity> reply = co_await std::move(asking);
    // Only disposal is tested, not the guard, because the configuration belongs to no single draft
    // and reset() leaves it in place.
    if (m_disposed) co_return;
    if (reply && reply->isSuccess() && reply->data.is_object()) {
        const auto version = reply->data.find("version");
        // The type is tested before get(), which would throw on a string. Any version other than 1
        // leaves rich content off, and with it mentions, emoji and picking images.
        if (version != reply->data.end() && version->is_number_integer() && version->get<qint64>() == 1) {
            m_richEnabled = true;
            const auto packs = reply->data.find("emojiPacks");
            m_supported = CircleCommentEmojiCatalog::supportedCodes(packs != reply->data.end() ? *packs : core::Json());
            // The text gets the same set of codes that emojiPacks() offers for choice.
            m_text.setSupportedEmojiCodes(m_supported);
        }
    }
    m_loadingConfig = false;
    notify();
}

// ---- text ----------------------------------------------------------------------------

bool CircleCommentComposer::mention(const CircleAuthorEntity &author)
{
    // Refused while a body is being sent or is unconfirmed, as the kept body would not contain the
    // new mention.
    if (m_disposed || m_sending || m_unconfirmed || !m_richEnabled) return false;
    if (!m_text.insertMention(author)) {
        toast(QStringLiteral("最多提及20位好友，请检查好友信息"));
        return false;
    }
    return true;
}

bool CircleCommentComposer::insertEmoji(const CircleCommentEmoji &emoji)
{
    if (m_disposed || m_sending || m_unconfirmed || !m_richEnabled) return false;
    m_text.insertEmoji(emoji);
    return true;
}

// ---- sending -------------------------------------------------------------------------

QCoro::Task<std::optional<ResponseEntity>> CircleCommentComposer::submit(qint64 postId, qint64 parentId)
{
    // An empty result means that nothing was sent or that the reply no longer concerns this draft.
    // Refusals and network failures come back as a reply.
    if (m_disposed) co_return std::nullopt;
    if (!canSend()) {
        if (uploading()) toast(QStringLiteral("图片处理中，请稍后"));
        else if (contentLength() <= kMaxLength) toast(QStringLiteral("请填写评论，并处理上传失败的图片"));
        else toast(QStringLiteral("评论内容最多1000字"));
        co_return std::nullopt;
    }
    auto self = shared_from_this();
    const Guard started = guard();
    // After an unconfirmed result the kept body is sent again unchanged, with the same client
    // request id. The draft and both arguments are not read in that case.
    if (!m_pendingBody) {
        CircleCommentCreateRequest request;
        request.postId = postId;
        request.parentId = parentId;
        request.content = m_text.text().trimmed();
        request.richEnabled = m_richEnabled;
        request.clientRequestId = m_clientRequestId;
        if (m_richEnabled) {
            request.richContent = m_text.document();
            request.uploadSessionId = m_uploadSessionId;
            for (const auto &a : m_attachments)
                request.images << CircleCommentImageReference{a->qiniuKey.value_or(QString()), a->width, a->height};
        }
        m_pendingBody = circleCommentCreateBody(request);
    }
    // A copy, because reset() can clear m_pendingBody while the request is running.
    const core::Json body = *m_pendingBody;
    m_sending = true;
    notify();
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(API::createCircleComment(), {.data = body});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!current(started) || !reply) {
        // The account changed under the same draft: the reply belongs to nobody, but the
        // send is over.
        if (!m_disposed && m_revision == started.revision && m_sending) {
            // Reached only for the same revision: after a reset() the flag is already cleared, and
            // it may by now belong to a send of the next draft.
            m_sending = false;
            notify();
        }
        co_return std::nullopt;
    }
    m_sending = false;
    if (isUnconfirmed(*reply)) {
        // m_pendingBody stays set here, and the flag blocks changes to images, mentions and emoji
        // so that the draft does not drift from it.
        m_unconfirmed = true;
        composerLog(QStringLiteral("评论发送结果未确认 status=%1, failureKind=%2")
                        .arg(QString::number(reply->status), toString(reply->failureKind)));
    } else {
        // Success and a clear refusal both drop the body, so a try after a refusal is built from
        // the edited draft. The text and images stay even on success; reset() is what empties
        // them.
        m_unconfirmed = false;
        m_pendingBody.reset();
    }
    notify();
    co_return reply;
}

// ---- images --------------------------------------------------------------------------

QCoro::Task<> CircleCommentComposer::pickImages(qint64 postId)
{
    // Picking needs the rich configuration, because submit() puts images into the request only
    // then.
    if (m_disposed || m_sending || m_unconfirmed || uploading() || !m_richEnabled
        || m_attachments.size() >= kMaxImages)
        co_return;
    auto self = shared_from_this();
    const Guard started = guard();
    try {
        QList<FileTypeGroup> groups{
            FileTypeGroup{QStringLiteral("图片"), {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                                 QStringLiteral("webp"), QStringLiteral("gif")}}};
        QCoro::Task<QStringList> picking = FileDialogService::instance().openFiles(std::move(groups));
        QStringList files = co_await std::move(picking);
        // The dialog may have been open for long; the draft can have been sent or reset in the
        // meantime.
        if (!current(started) || m_sending || m_unconfirmed) co_return;
        // Counted after the dialog closes. With 7 of 9 images present and 4 files picked, the
        // first 2 are taken and the rest dropped with a message.
        const qsizetype room = kMaxImages - m_attachments.size();
        if (files.size() > room) {
            toast(QStringLiteral("评论最多添加9张图片"));
            files = files.mid(0, room);
        }
        for (const QString &file : std::as_const(files)) {
            // Without this, files picked for the old draft would be added to the one that replaced
            // it.
            if (!current(started)) break;
            auto attachment = std::make_shared<CircleCommentAttachment>();
            attachment->file = file;
            attachment->localId = IDUtil::getId();
            m_attachments << attachment;
            // Files upload one after another. A failed upload is recorded on its attachment and
            // not thrown, so the loop goes on with the next file.
            QCoro::Task<> uploadingOne = uploadImage(attachment, postId);
            co_await std::move(uploadingOne);
        }
    } catch (const std::exception &e) {
        if (!m_disposed) toast(QStringLiteral("图片选择失败，请重新选择"));
        composerLog(QStringLiteral("评论图片选择失败 error=%1").arg(QString::fromUtf8(e.what())));
    }
    notify();
}

QCoro::Task<> CircleCommentComposer::uploadImage(CircleCommentAttachmentPtr attachment, qint64 postId)
{
    if (m_disposed || m_sending || m_unconfirmed || !attachment || attachment->busy) co_return;
    auto self = shared_from_this();
    const Guard started = guard();
    // Set before the first wait, so a second call for the same image returns at once.
    attachment->busy = true;
    attachment->error.reset();
    notify();
    try {
        // A key from an earlier try may name a stored object, so that is deleted before a new one
        // is made under a fresh local id. If the deletion fails, the key is kept and the next
        // retry tries again.
        if (attachment->qiniuKey) {
            QCoro::Task<bool> deleting = deleteRemote(attachment, m_uploadSessionId);
            const bool deleted = co_await std::move(deleting);
            if (!deleted) throw ComposerUploadFailure{QStringLiteral("暂时无法重试，请检查网络")};
            attachment->qiniuKey.reset();
            attachment->resourceId.reset();
            attachment->localId = IDUtil::getId();
        }

        QCoro::Task<PreparedImageFile> preparing = ImageCompressUtil::preparePickedImageForUpload(
            attachment->file, QStringLiteral("comment"), QStringLiteral("circle_comments"));
        const PreparedImageFile prepared = co_await std::move(preparing);
        // On a retry the copy from the last try is removed, but only if the new one has another
        // path. This must come before file is overwritten, as the old path would be lost.
        if (attachment->prepared && prepared.file != attachment->file) deleteLocal(*attachment);
        attachment->file = prepared.file;
        // From here on deleteLocal() may remove the file.
        attachment->prepared = true;
        attachment->width = prepared.metadata.width();
        attachment->height = prepared.metadata.height();
        if (attachment->width < 1 || attachment->height < 1) throw ComposerUploadFailure{QStringLiteral("无法识别图片尺寸")};
        // The limit applies to the prepared copy, not the picked file, and the same size is
        // reported in the confirmation.
        const qint64 sizeBytes = QFileInfo(attachment->file).size();
        if (sizeBytes > kMaxImageBytes) throw ComposerUploadFailure{QStringLiteral("图片过大，请压缩后重新选择")};

        // If the draft ended during preparation, no request is made and the code goes straight to
        // the clean-up at the end.
        if (current(started)) {
            QCoro::Task<QString> opening = ensureSession(postId);
            const QString sessionId = co_await std::move(opening);
            const qint64 sessionKey = m_sessionAccountKey;
            if (!current(started)) {
                // abandon() compares the key itself, so after a change of login this does nothing.
                abandon(sessionId, sessionKey);
            } else {
                const QString ext = QnyResource::extensionForImageFormat(imageFileFormatExtension(prepared.metadata.format));
                QCoro::Task<QnyTokenReply> asking =
                    QnyResource::requestToken(WriterSession::capture(), QnyResourceType::circleCommentImage, sessionId,
                                              attachment->localId, ext);
                const QnyTokenReply token = co_await std::move(asking);
                if (!token.isSuccess()) throw ComposerUploadFailure{replyMessage(token.envelope)};
                // Recorded before the upload starts, so that a retry or removal can delete the
                // object even if the upload breaks off halfway.
                attachment->qiniuKey = token.grant->key;
                attachment->resourceId = token.grant->resourceId;
                if (!current(started)) {
                    abandon(sessionId, sessionKey);
                } else {
                    // An upload function that has been set takes the place of QnyUtil::upload.
                    const QnyUploadFunction step = m_uploadStep ? m_uploadStep : QnyUploadFunction(&QnyUtil::upload);
                    std::optional<QString> stored;
                    try {
                        QCoro::Task<std::optional<QString>> putting =
                            step(attachment->file, token.grant->token, token.grant->key, nullptr);
                        stored = co_await std::move(putting);
                    } catch (const ImageValidationException &e) {
                        throw ComposerUploadFailure{e.message()};
                    } catch (const ObjectStorageException &) {
                        // A storage failure becomes an empty result, so it ends in the same
                        // general message as a missing key.
                        stored.reset();
                    }
                    if (!stored || stored->isEmpty()) throw ComposerUploadFailure{QStringLiteral("图片上传失败，点击重试")};
                    // The storage may have chosen the key; that one is stored and must be
                    // the one deleted later.
                    attachment->qiniuKey = *stored;
                    if (current(started)) {
                        QnyConfirmation body;
                        body.resourceId = attachment->resourceId.value_or(attachment->localId);
                        body.resourceType = QnyResourceType::circleCommentImage;
                        body.businessId = sessionId;
                        body.qiniuKey = *stored;
                        body.sizeBytes = sizeBytes;
                        QCoro::Task<ResponseEntity> confirming = QnyResource::confirm(WriterSession::capture(), body);
                        const ResponseEntity confirmed = co_await std::move(confirming);
                        // The object is stored by now and its key stays on the attachment, so a
                        // retry deletes it first.
                        if (!confirmed.isSuccess()) throw ComposerUploadFailure{replyMessage(confirmed)};
                        if (const auto id = QnyResource::confirmedResourceId(confirmed)) attachment->resourceId = *id;
                    }
                }
            }
        }
    } catch (const ComposerUploadFailure &failure) {
        attachment->error = failure.message;
    } catch (const ImagePreparationError &e) {
        attachment->error = e.message();
    } catch (const WriterDatabaseSessionChangedException &) {
        // The account changed on the way: the step is no longer current.
        attachment->error = QStringLiteral("图片上传失败，点击重试");
    } catch (const std::exception &e) {
        attachment->error = QString::fromUtf8(e.what());
    }
    if (attachment->error)
        composerLog(QStringLiteral("评论图片上传失败 error=%1").arg(*attachment->error));
    // Cleared before notify(), so that listeners see the finished state.
    attachment->busy = false;
    // reset() skips the files of busy images because they are in use here; this is where such a
    // file is deleted.
    if (current(started)) notify();
    else deleteLocal(*attachment);
}

QCoro::Task<> CircleCommentComposer::removeImage(CircleCommentAttachmentPtr attachment)
{
    if (m_disposed || m_sending || m_unconfirmed || !attachment || attachment->busy) co_return;
    auto self = shared_from_this();
    // Copied before waiting, as reset() may clear the session or a new one may be opened
    // meanwhile.
    const std::optional<QString> sessionId = m_uploadSessionId;
    const qint64 sessionKey = m_sessionAccountKey;
    attachment->busy = true;
    notify();
    // Without a key there is no object to delete, so a failed early upload can be removed offline.
    bool removable = !attachment->qiniuKey;
    if (!removable) {
        QCoro::Task<bool> deleting = deleteRemote(attachment, sessionId);
        removable = co_await std::move(deleting);
    }
    if (removable) {
        const qsizetype index = m_attachments.indexOf(attachment);
        // A reset() during the wait has already emptied the list, and then the index is -1.
        if (index >= 0) m_attachments.removeAt(index);
        deleteLocal(*attachment);
        // With the last image gone the session has no use. The new client request id keeps the
        // next session from being opened under the old one's id.
        if (m_attachments.isEmpty() && sessionId) {
            abandon(*sessionId, sessionKey);
            // Compared first, since a session opened during the wait must not be forgotten.
            if (m_uploadSessionId == sessionId) m_uploadSessionId.reset();
            m_clientRequestId = circleCommentClientRequestId();
        }
    } else if (!m_disposed) {
        toast(QStringLiteral("移除失败，请检查网络后重试"));
    }
    attachment->busy = false;
    if (m_disposed) deleteLocal(*attachment);
    else notify();
}

// ---- session and clean-up ------------------------------------------------------------

QCoro::Task<QString> CircleCommentComposer::ensureSession(qint64 postId)
{
    // The first image opens the session and the later ones of the draft share it.
    if (m_uploadSessionId) co_return QString(*m_uploadSessionId);
    const Guard started = guard();
    core::Json body = core::Json::object();
    body["postId"] = postId;
    // The same id goes into the comment request, unless it is renewed when the last image is
    // removed.
    body["clientRequestId"] = jsontext::toStd(m_clientRequestId);
    QCoro::Task<std::optional<ResponseEntity>> asking =
        accountRequestInSession(API::createCircleCommentUploadSession(), {.data = std::move(body)});
    const std::optional<ResponseEntity> reply = co_await std::move(asking);
    if (!reply) throw ComposerUploadFailure{QStringLiteral("草稿已关闭")};
    // The types are checked first, because at() and get_ref() would throw errors of their own on
    // an unexpected reply.
    const bool ok = reply->isSuccess() && reply->data.is_object() && reply->data.contains("id")
        && reply->data.at("id").is_string();
    if (!ok) throw ComposerUploadFailure{replyMessage(*reply)};
    const QString id = jsontext::fromStd(reply->data.at("id").get_ref<const std::string &>());
    if (!current(started)) {
        // reset() could not close this session, as its id was not yet stored; only this call knows
        // it.
        abandon(id, started.accountKey);
        throw ComposerUploadFailure{QStringLiteral("草稿已关闭")};
    }
    m_uploadSessionId = id;
    // Kept with the id, because abandon() and deleteRemote() act only under the login that opened
    // the session.
    m_sessionAccountKey = started.accountKey;
    co_return id;
}

void CircleCommentComposer::abandon(const QString &sessionId, qint64 sessionAccountKey)
{
    // A session of another login is not this account's to close.
    if (sessionId.isEmpty() || sessionAccountKey != accountKey()) return;
    // The id is a parameter and not a capture: parameters are copied into the coroutine, while
    // captures would end with the lambda. It uses no member either, so it can run on after the
    // composer is gone. Failures are ignored, as nothing waits for the result.
    auto run = [](QString id) -> QCoro::Task<> {
        try {
            QCoro::Task<std::optional<ResponseEntity>> asking =
                accountRequestInSession(API::abandonCircleCommentUploadSession(id));
            co_await std::move(asking);
        } catch (...) {
        }
    };
    core::spawnDetached(run(sessionId), kComposerWhere);
}

QCoro::Task<bool> CircleCommentComposer::deleteRemote(CircleCommentAttachmentPtr attachment,
                                                      std::optional<QString> sessionId)
{
    // With nothing stored or no session there is nothing to delete, which counts as done.
    if (!attachment->qiniuKey || !sessionId) co_return true;
    // An object stored under another login is not deleted with this one's signature.
    if (m_sessionAccountKey != accountKey()) co_return false;
    try {
        QCoro::Task<ResponseEntity> deleting = QnyResource::deleteObject(
            WriterSession::capture(), QnyResourceType::circleCommentImage, *sessionId, *attachment->qiniuKey);
        const ResponseEntity reply = co_await std::move(deleting);
        // A successful reply whose data is the boolean false still means not deleted; other data,
        // or none, counts as deleted.
        co_return reply.isSuccess() && !(reply.data.is_boolean() && !reply.data.get<bool>());
    } catch (const std::exception &) {
        co_return false;
    }
}

void CircleCommentComposer::deleteLocal(const CircleCommentAttachment &attachment)
{
    // A file the user picked is never deleted, only our own prepared copy.
    if (!attachment.prepared || attachment.file.isEmpty()) return;
    QFile::remove(attachment.file);
}

void CircleCommentComposer::reset(bool published)
{
    // After publishing, the session is left alone because the comment uses its images. This needs
    // the id, so it comes before the fields are cleared.
    if (!published && m_uploadSessionId) abandon(*m_uploadSessionId, m_sessionAccountKey);
    // Makes earlier guards stale, so running uploads and sends stop changing the draft.
    ++m_revision;
    for (const auto &a : std::as_const(m_attachments))
        if (!a->busy) deleteLocal(*a);
    m_attachments.clear();
    m_uploadSessionId.reset();
    m_clientRequestId = circleCommentClientRequestId();
    m_pendingBody.reset();
    m_sending = false;
    m_unconfirmed = false;
    m_text.reset();
    notify();
}

void CircleCommentComposer::dispose()
{
    if (m_disposed) return;
    // Set before reset(), so that its notify() stays silent and the destructor does not dispose
    // twice.
    m_disposed = true;
    reset(false);
    m_text.removeListener(m_textListener);
}
