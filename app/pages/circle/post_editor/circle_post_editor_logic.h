#pragma once

// The logic of the post editor: a new post, a rejected post written again, or a
// published post changed (the change goes to review). It holds the texts, the images
// uploaded to the object storage while the author writes (owned by a draft post of a
// new post, or by the post being changed), the queue of uploads to delete again, the
// friends mentioned, the poll and red packet settings, and submits or discards.
//
// The editor screen creates one logic per opening, re-applies its state on `changed()`
// and hands it the dialogs it opens (`Openers`). Every image operation is refused while
// another upload, a submit or a discard runs. Storage keys and tokens never reach a log
// line.

#include "core/async.h"
#include "core/json/json.h"
#include "data/http/qny_util.h"
#include "entity/circle/circle_author_entity.h"
#include "entity/circle/circle_post_entity.h"
#include "pages/circle/circle_community_dialogs.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One image of the editor.
struct CircleEditorImage {
    // Absolute path of the prepared copy that was uploaded; empty for an image of the
    // post being changed.
    QString file;
    // "circle_images/<name>" under the temporary directory; none for a stored image.
    std::optional<QString> localPath;
    // The object-storage key; it identifies the image inside the editor.
    QString qiniuKey;
    // The post that owns the upload: the draft, or the post being changed.
    qint64 businessId = 0;
    qint64 width = 0;
    qint64 height = 0;
    bool existing = false;
    bool imageAvailable = true;

    // At least four times as high as wide.
    bool isLongImage() const;
    core::Json toSubmitJson() const;
};

class CirclePostEditorLogic : public QObject, public std::enable_shared_from_this<CirclePostEditorLogic> {
    Q_OBJECT
public:
    static constexpr int kMaxImages = 9;
    static constexpr int kMaxTitleLength = 50;
    static constexpr int kMaxContentLength = 15000;
    static constexpr int kMaxPollOptions = 10;
    static constexpr const char *kTag = "circle_post_editor_dialog";
    static constexpr const char *kDiscardTag = "circle_post_editor_discard_confirm";
    static constexpr const char *kPollTag = "circle_post_poll_dialog";
    static constexpr const char *kRedPacketTag = "circle_post_red_packet_dialog";

    enum class Mode { create, republish, publishedEdit };

    // What the editor opens and closes. The screen fills them with the real dialogs;
    // tests record them.
    struct Openers {
        std::function<void(std::optional<core::Json> initial, std::function<void(core::Json)> onSave)> poll;
        std::function<void(std::optional<core::Json> initial, std::function<void(core::Json)> onSave)> redPacket;
        std::function<void(QString initialTopic, std::function<void(const QString &)> onSelected)> topic;
        std::function<void(QSet<qint64> selected, std::function<void(const CircleAuthorEntity &)> onSelected)> mentionFriend;
        // The image markup editor: the exported file, or none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(std::optional<QString> file, QString imageKey)> markup;
        std::function<void(QList<CirclePostImageEntity> images, int index)> preview;
        // The discard confirmation: `onDiscard` after "放弃".
        std::function<void(bool changingPost, std::function<void()> onDiscard)> discardConfirm;
        // Closes a dialog of the editor by its tag (the editor itself, the friend picker).
        std::function<void(const QString &tag)> closeTag;
        // The loading indicator: a text shows it, none closes it.
        std::function<void(std::optional<QString> text)> loading;
        std::function<void(const QString &)> toast;
    };

    static std::shared_ptr<CirclePostEditorLogic> create(
        std::optional<CirclePostEntity> post, std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted);
    ~CirclePostEditorLogic() override;

    void setOpeners(Openers openers);
    // The storage put (QnyUtil::upload when empty).
    void setUploadStep(QnyUploadFunction step) { m_uploadStep = std::move(step); }
    Openers &openers() { return m_openers; }

    // ---- state ----
    Mode mode() const;
    std::optional<qint64> editingPostId() const { return m_editingPostId; }
    bool isPublishedEdit() const { return m_isPublishedEdit; }
    std::optional<qint64> draftPostId() const { return m_draftPostId; }
    const QString &title() const { return m_title; }
    const QString &topic() const { return m_topic; }
    const QString &content() const { return m_content; }
    int selectionStart() const { return m_selStart; }
    int selectionEnd() const { return m_selEnd; }
    const QList<CircleEditorImage> &images() const { return m_images; }
    const QList<CircleEditorImage> &pendingDeleteImages() const { return m_pendingDelete; }
    const QList<CircleAuthorEntity> &mentionFriends() const { return m_mentionFriends; }
    const std::optional<core::Json> &pollData() const { return m_pollData; }
    const std::optional<core::Json> &redPacketData() const { return m_redPacketData; }
    const QString &officialType() const { return m_officialType; }
    bool aiGenerated() const { return m_aiGenerated; }
    bool supportEnabled() const { return m_supportEnabled; }
    bool uploading() const { return m_uploading; }
    bool submitting() const { return m_submitting; }
    bool discarding() const { return m_discarding; }
    bool submitted() const { return m_submitted; }
    // The last submit got no answer (or a server failure): the post may exist, so the
    // next submit first looks at the author's newest post.
    bool outcomeUnknown() const { return m_outcomeUnknown; }
    bool busy() const { return m_uploading || m_submitting || m_discarding; }
    bool flushingDeletes() const { return m_flush.isRunning(); }
    std::optional<int> draggingIndex() const { return m_draggingIndex; }
    std::optional<int> hoverIndex() const { return m_hoverIndex; }
    // A community manager (the account's communityRole "1").
    static bool isCommunityManager();
    // The account's points; 0 without a user.
    static qint64 accountGold();

    // ---- plain setters (each notifies) ----
    void setTitle(const QString &title);
    // The content field's text and selection; runs _onContentInputChanged when the text
    // changed.
    void setContent(const QString &text, int selectionStart, int selectionEnd);
    void setSelection(int start, int end);
    void setOfficialType(const QString &type);
    void setAiGenerated(bool on);
    void setSupportEnabled(bool on);
    void setPollData(std::optional<core::Json> data);
    void setRedPacketData(std::optional<core::Json> data);
    void setDragIndexes(std::optional<int> dragging, std::optional<int> hover);

    // ---- images ----
    QCoro::Task<qint64> _ensureDraftPostId();
    QCoro::Task<> _pickImages();
    QCoro::Task<CircleEditorImage> _prepareAndUploadImage(QString pickedPath);
    QCoro::Task<CircleEditorImage> _uploadCircleImage(QString file, QString extension, QString localPath, qint64 height,
                                                      qint64 width);
    void _queueDeleteUploadedImageResource(const CircleEditorImage &image);
    QCoro::Task<> _flushPendingDeleteImages(bool includeExisting = false);
    QCoro::Task<bool> _deleteUploadedImageResource(CircleEditorImage image);
    QCoro::Task<bool> _deleteUploadedImageKey(qint64 businessId, QString key);
    static QCoro::Task<> _deleteLocalTempImage(QString relativePath);
    QCoro::Task<> _deleteLocalTempImages();
    // Appends an image that finished uploading (at most nine).
    void _appendImage(const CircleEditorImage &image);
    void _removeImage(const CircleEditorImage &image);
    void _reorderImage(int from, int to);
    QCoro::Task<> _editImage(int index);
    void _previewEditorImages(int index);

    // ---- settings, topic, mentions ----
    std::optional<core::Json> _normalizedPollData() const;
    QString _pollValidationMessage() const;
    std::optional<core::Json> _normalizedRedPacketData() const;
    QString _redPacketValidationMessage() const;
    static QString _normalizeTopicInput(const QString &text);
    void _setTopic(const QString &name);
    void _showPollDialog();
    void _showRedPacketDialog();
    void _showTopicSelectDialog();
    void _showMentionFriendDialog(std::optional<int> replaceStart = std::nullopt, std::optional<int> replaceEnd = std::nullopt);
    QList<CircleAuthorEntity> _activeMentionFriends() const;
    void _onContentInputChanged(const QString &text);
    bool _insertMention(const CircleAuthorEntity &friendUser, std::optional<int> replaceStart = std::nullopt,
                        std::optional<int> replaceEnd = std::nullopt);

    // ---- submit and close ----
    bool _validateBeforeSubmit();
    void _requestSubmit();
    QCoro::Task<> _submitPost();
    core::Json _buildSubmitBody(const std::optional<core::Json> &poll, const std::optional<core::Json> &redPacket) const;
    CirclePostEditorSubmitResult _buildSubmitResult(const core::Json &data) const;
    void _showSubmitToast(const CirclePostEditorSubmitResult &result);
    bool _hasDraftContent() const;
    void _requestClose();
    void _showDiscardConfirm();
    QCoro::Task<> _discardAndClose();

    // Texts of the screen.
    static QString _durationText(const core::Json &value);
    static qint64 _redPacketPerUserGold(const core::Json &data);
    // An integer from a number or a numeric text; none otherwise.
    static std::optional<qint64> intValue(const core::Json &map, const char *key);

signals:
    void changed();

private:
    CirclePostEditorLogic(std::optional<CirclePostEntity> post,
                          std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted);
    void _applyInitialPost(const std::optional<CirclePostEntity> &post);
    void notify();
    void toast(const QString &text);
    void showLoading(const QString &text);
    void hideLoading();
    void closeEditor();
    QCoro::Task<> flushCore(bool includeExisting);
    // After the service took the post: tidies up (failures only logged), tells and closes.
    QCoro::Task<> _finishPublished(core::Json data, std::optional<CirclePostEntity> found, bool spentPoints);

    std::optional<CirclePostEntity> m_post;
    std::function<void(const CirclePostEditorSubmitResult &)> m_onSubmitted;
    Openers m_openers;
    QnyUploadFunction m_uploadStep;

    std::optional<qint64> m_editingPostId;
    bool m_isPublishedEdit = false;
    std::optional<qint64> m_draftPostId;
    QString m_title;
    QString m_topic;
    QString m_content;
    int m_selStart = 0;
    int m_selEnd = 0;
    QList<CircleEditorImage> m_images;
    QList<CircleEditorImage> m_pendingDelete;
    QList<CircleAuthorEntity> m_mentionFriends; // insertion order, one per user id
    std::optional<core::Json> m_pollData;
    std::optional<core::Json> m_redPacketData;
    QString m_officialType = QStringLiteral("normal");
    bool m_aiGenerated = false;
    bool m_supportEnabled = false;
    bool m_uploading = false;
    bool m_submitting = false;
    bool m_discarding = false;
    bool m_submitted = false;
    bool m_outcomeUnknown = false;
    bool m_closed = false;
    core::SharedOperation<void> m_flush;
    std::optional<int> m_draggingIndex;
    std::optional<int> m_hoverIndex;
};
