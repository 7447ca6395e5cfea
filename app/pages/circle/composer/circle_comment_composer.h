#pragma once

// The logic of writing one comment: its text (a CircleCommentTextController), up to nine
// images uploaded to the object storage while the user still writes, the service's rich
// comment configuration, and sending with an identical repeat after an unclear outcome.
//
// The post detail creates one composer per open post (`create`), hands it to the
// composer view, calls `submit` when the user sends, `reset(true)` after a comment was
// published, `reset()` when the reply target or the account changes and `dispose` when
// it closes. Every asynchronous step notes the revision and the account's session
// generation when it starts and stops (cleaning up) as soon as either moved on or the
// composer was disposed.
//
// Upload tokens and storage keys never reach a log line.

#include "core/json/json.h"
#include "data/http/qny_util.h"
#include "entity/http/response_entity.h"
#include "pages/circle/composer/circle_comment_text_controller.h"
#include "pages/circle/emoji/circle_comment_emoji.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct CircleAuthorEntity;

// One image of the comment. Mutable; the composer owns it.
struct CircleCommentAttachment {
    // The picked file; after preparation the prepared copy.
    QString file;
    // The file is a prepared copy in the temporary folder, deleted by the composer.
    bool prepared = false;
    // Proposed as resource id with the token request; renewed when a failed upload
    // starts again after its object was deleted.
    QString localId;
    std::optional<QString> resourceId;
    std::optional<QString> qiniuKey;
    std::optional<QString> error;
    qint64 width = 0;
    qint64 height = 0;
    bool busy = false;

    bool ready() const { return !busy && !error && qiniuKey && !qiniuKey->isEmpty(); }
};
using CircleCommentAttachmentPtr = std::shared_ptr<CircleCommentAttachment>;

class CircleCommentComposer : public QObject, public std::enable_shared_from_this<CircleCommentComposer> {
    Q_OBJECT
public:
    static constexpr int kMaxImages = 9;
    static constexpr int kMaxLength = 1000;
    static constexpr qint64 kMaxImageBytes = 10485760;

    static std::shared_ptr<CircleCommentComposer> create();
    ~CircleCommentComposer() override;

    // ---- state ----
    CircleCommentTextController &textController() { return m_text; }
    const CircleCommentTextController &textController() const { return m_text; }
    const QList<CircleCommentAttachmentPtr> &attachments() const { return m_attachments; }
    const QString &clientRequestId() const { return m_clientRequestId; }
    const std::optional<QString> &uploadSessionId() const { return m_uploadSessionId; }
    const std::optional<core::Json> &pendingBody() const { return m_pendingBody; }
    int revision() const { return m_revision; }
    bool sending() const { return m_sending; }
    bool resultUnconfirmed() const { return m_unconfirmed; }
    bool richEnabled() const { return m_richEnabled; }
    bool loadingConfig() const { return m_loadingConfig; }
    const QSet<QString> &supportedEmojiCodes() const { return m_supported; }
    bool disposed() const { return m_disposed; }

    // ---- read-only values ----
    bool hasContent() const;
    bool uploading() const;
    int contentLength() const;
    bool canSend() const;
    QList<CircleCommentEmojiPack> emojiPacks() const;

    // ---- operations ----
    QCoro::Task<> loadConfig();
    // The reply of the send, or none when refused before sending or overtaken by a
    // reset, an account change or dispose.
    QCoro::Task<std::optional<ResponseEntity>> submit(qint64 postId, qint64 parentId);
    bool mention(const CircleAuthorEntity &author);
    bool insertEmoji(const CircleCommentEmoji &emoji);
    QCoro::Task<> pickImages(qint64 postId);
    QCoro::Task<> uploadImage(CircleCommentAttachmentPtr attachment, qint64 postId);
    QCoro::Task<> removeImage(CircleCommentAttachmentPtr attachment);
    void reset(bool published = false);
    void dispose();

    // ---- seams ----
    // Shows a toast (HUDUtil by default).
    void setToastSink(std::function<void(const QString &)> sink) { m_toast = std::move(sink); }
    // The storage put (QnyUtil::upload by default).
    void setUploadStep(QnyUploadFunction step) { m_uploadStep = std::move(step); }

    // Whether a send that got `reply` may have reached the service: no reply was read
    // (no envelope and no HTTP error status below 500), or the status is 500 or above.
    static bool isUnconfirmed(const ResponseEntity &reply);

signals:
    void changed();

private:
    CircleCommentComposer();

    struct Guard {
        int revision = 0;
        qint64 accountKey = 0;
    };
    Guard guard() const;
    bool current(const Guard &guard) const;
    static qint64 accountKey();
    void notify();
    void toast(const QString &message);

    QCoro::Task<QString> ensureSession(qint64 postId);
    void abandon(const QString &sessionId, qint64 sessionAccountKey);
    QCoro::Task<bool> deleteRemote(CircleCommentAttachmentPtr attachment, std::optional<QString> sessionId);
    static void deleteLocal(const CircleCommentAttachment &attachment);

    CircleCommentTextController m_text;
    int m_textListener = 0;
    QList<CircleCommentAttachmentPtr> m_attachments;
    QString m_clientRequestId;
    std::optional<QString> m_uploadSessionId;
    // The account generation the upload session was opened under.
    qint64 m_sessionAccountKey = 0;
    std::optional<core::Json> m_pendingBody;
    int m_revision = 0;
    bool m_sending = false;
    bool m_unconfirmed = false;
    bool m_richEnabled = false;
    bool m_loadingConfig = false;
    QSet<QString> m_supported;
    bool m_disposed = false;
    std::function<void(const QString &)> m_toast;
    QnyUploadFunction m_uploadStep;
};
