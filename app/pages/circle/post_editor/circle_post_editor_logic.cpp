/*
 * Holds the state of a post being written or changed and runs the uploads and deletions its images
 * need; changed() tells the screen to apply that state again. A picked file and an export of the
 * markup editor take the same path: a prepared copy, a post id to own it, the upload, then a new
 * or replaced entry in the image list. Images taken out go to a delete queue that one flush at a
 * time works through. Coroutines hold the object through shared_from_this(), and after a wait they
 * look again at the flags and the list, which may have changed.
 */
#include "pages/circle/post_editor/circle_post_editor_logic.h"

#include "data/account/account.h"
#include "data/http/account_request.h"
#include "data/http/http.h"
#include "data/http/qny_resource.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "platform/file_dialog_service.h"
#include "utils/file_util.h"
#include "utils/id_util.h"
#include "utils/image/image_compress_util.h"
#include "utils/log_sanitizer.h"
#include "utils/log_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kEditorWhere = QStringLiteral("CirclePostEditorLogic");

// A failure of one step of the upload chain, with the text to show.
struct EditorStepFailure {
    // Not derived from std::exception, so a handler for that type does not catch it; callers need
    // a handler of their own for this one.
    QString message;
};

QString editorReplyMessage(const ResponseEntity &reply)
{
    const QString message = reply.message.trimmed();
    // A blank server message falls back to a general text, so the toast is never empty.
    return message.isEmpty() ? QStringLiteral("网络异常，请稍后重试") : message;
}

void editorLog(const QString &line)
{
    // Error texts can carry data from outside, so each line passes the sanitizer before it is
    // written.
    LogUtil::w(LogSanitizer::sanitizeText(line));
}

QString trimmedText(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed();
}

} // namespace

// ---- the image record -------------------------------------------------------------------

bool CircleEditorImage::isLongImage() const
{
    // 1000 x 4000 counts as long, 1000 x 3999 does not. An unknown size, stored as 0, is not long,
    // and testing it first avoids a division by zero.
    return width > 0 && height > 0 && double(height) / double(width) >= 4.0;
}

core::Json CircleEditorImage::toSubmitJson() const
{
    // Only the key and the pixel size are sent; paths, flags and the owning id stay on this side.
    core::Json json = core::Json::object();
    json["qiniuKey"] = qiniuKey.toStdString();
    json["width"] = width;
    json["height"] = height;
    return json;
}

// ---- creation ------------------------------------------------------------------------------

std::shared_ptr<CirclePostEditorLogic> CirclePostEditorLogic::create(
    std::optional<CirclePostEntity> post, std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted)
{
    // The object has to be owned by a shared_ptr from the start: shared_from_this() throws without
    // one.
    return std::shared_ptr<CirclePostEditorLogic>(new CirclePostEditorLogic(std::move(post), std::move(onSubmitted)));
}

CirclePostEditorLogic::CirclePostEditorLogic(std::optional<CirclePostEntity> post,
                                             std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted)
    : m_post(std::move(post)), m_onSubmitted(std::move(onSubmitted))
{
    // Defaults for the three openers that need no editor dialog. The code below tests markup and
    // preview before it calls them.
    m_openers.toast = [](const QString &text) {
        core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("CirclePostEditorLogic.toast"));
    };
    m_openers.loading = [](std::optional<QString> text) {
        if (text) core::spawnDetached(HUDUtil::showLoading(*text), QStringLiteral("CirclePostEditorLogic.loading"));
        else core::spawnDetached(HUDUtil::dismiss(), QStringLiteral("CirclePostEditorLogic.loading"));
    };
    m_openers.closeTag = [](const QString &tag) {
        core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CirclePostEditorLogic.close"));
    };
    _applyInitialPost(m_post);
}

// Disposal releases the texts only: no upload is deleted and no draft abandoned here.
CirclePostEditorLogic::~CirclePostEditorLogic() = default;

// Replaces the whole set: toast, loading and closeTag fall back to the current ones, while an
// empty markup or preview also clears one set before.
void CirclePostEditorLogic::setOpeners(Openers openers)
{
    // Keep the defaults for what the caller leaves empty.
    if (!openers.toast) openers.toast = m_openers.toast;
    if (!openers.loading) openers.loading = m_openers.loading;
    if (!openers.closeTag) openers.closeTag = m_openers.closeTag;
    m_openers = std::move(openers);
}

void CirclePostEditorLogic::_applyInitialPost(const std::optional<CirclePostEntity> &post)
{
    if (!post || !post->id) return;
    const QString status = post->status.value_or(QString());
    // A post without an id or with another status is ignored as a whole: the fields keep their
    // defaults and mode() stays at create.
    if (status != QLatin1String(CirclePostEntity::kStatusPublished)
        && status != QLatin1String(CirclePostEntity::kStatusRejected))
        return;
    m_editingPostId = *post->id;
    m_isPublishedEdit = status == QLatin1String(CirclePostEntity::kStatusPublished);
    m_title = post->title.value_or(QString());
    m_topic = post->topic ? post->topic->name.value_or(QString()) : QString();
    m_content = post->content.value_or(QString());
    // The caret starts behind the text.
    m_selStart = m_selEnd = int(m_content.size());
    m_aiGenerated = post->aiGenerated.value_or(false);
    m_supportEnabled = post->supportEnabled.value_or(false);
    if (!m_isPublishedEdit) {
        // Read only for a rejected post. If both flags are set, the announcement wins.
        if (post->announcement.value_or(false)) m_officialType = QStringLiteral("announcement");
        else if (post->activity.value_or(false)) m_officialType = QStringLiteral("activity");
        else m_officialType = QStringLiteral("normal");
    }
    for (const CirclePostImageEntity &stored : post->imageList) {
        const QString key = trimmedText(stored.qiniuKey);
        if (key.isEmpty()) continue;
        CircleEditorImage image;
        image.qiniuKey = key;
        // The stored images belong to the post itself, and a later delete request needs that id.
        image.businessId = *post->id;
        image.width = stored.width.value_or(0);
        image.height = stored.height.value_or(0);
        image.imageAvailable = stored.imageAvailable.value_or(true);
        // Marks an image the server already had with the post: once removed, it waits in the queue
        // for a flush that includes existing images, where a new upload is deleted at once.
        image.existing = true;
        m_images << image;
    }
    // A published post keeps its poll and red packet out of the editor; only a rejected one loads
    // them.
    if (m_isPublishedEdit) return;
    if (post->poll && post->poll->optionList.size() >= 2) {
        core::Json options = core::Json::array();
        for (const CirclePollOptionEntity &option : post->poll->optionList) {
            const QString text = option.optionText.value_or(QString());
            if (!text.trimmed().isEmpty()) options.push_back(text.toStdString());
        }
        // Title, choice mode and options come from the post, while the duration is set to 3 days
        // and not read from it.
        m_pollData = core::Json{{"title", post->poll->title.value_or(QString()).toStdString()},
                                {"multipleChoice", post->poll->multipleChoice.value_or(false)},
                                {"durationDays", 3},
                                {"optionList", options}};
    }
    if (post->redPacket) {
        m_redPacketData = core::Json{{"totalGold", post->redPacket->totalGold.value_or(0)},
                                     {"totalCount", post->redPacket->totalCount.value_or(0)},
                                     {"expireDays", 3}};
    }
}

// ---- state -----------------------------------------------------------------------------------

CirclePostEditorLogic::Mode CirclePostEditorLogic::mode() const
{
    // Derived on each call from the post id and the published flag, so there is no third value to
    // keep in step.
    if (!m_editingPostId) return Mode::create;
    return m_isPublishedEdit ? Mode::publishedEdit : Mode::republish;
}

bool CirclePostEditorLogic::isCommunityManager()
{
    const auto &user = Account::instance().user();
    return user && user->communityRole.value_or(QString()) == QLatin1String("1");
}

qint64 CirclePostEditorLogic::accountGold()
{
    const auto &user = Account::instance().user();
    // Without a signed-in user the balance is 0.
    return user ? user->gold.value_or(0) : 0;
}

void CirclePostEditorLogic::notify()
{
    emit changed();
}

void CirclePostEditorLogic::toast(const QString &text)
{
    if (m_openers.toast) m_openers.toast(text);
}

void CirclePostEditorLogic::showLoading(const QString &text)
{
    if (m_openers.loading) m_openers.loading(text);
}

void CirclePostEditorLogic::hideLoading()
{
    if (m_openers.loading) m_openers.loading(std::nullopt);
}

void CirclePostEditorLogic::closeEditor()
{
    // Set before the dialog is asked to close: a coroutine still waiting for a file dialog or the
    // markup editor checks it when it resumes and stops.
    m_closed = true;
    if (m_openers.closeTag) m_openers.closeTag(QString::fromLatin1(kTag));
}

void CirclePostEditorLogic::setTitle(const QString &title)
{
    // Writing the same text back does not notify, which ends the round trip between the field and
    // the screen's refresh.
    if (title == m_title) return;
    m_title = title;
    notify();
}

void CirclePostEditorLogic::setContent(const QString &text, int selectionStart, int selectionEnd)
{
    const bool textChanged = text != m_content;
    m_content = text;
    // Clamped against the new text, so a selection that belonged to a longer one cannot point past
    // the end.
    m_selStart = std::clamp(selectionStart, 0, int(text.size()));
    m_selEnd = std::clamp(selectionEnd, 0, int(text.size()));
    // A new text goes through the input handler; a mere change of the selection only notifies.
    if (textChanged) _onContentInputChanged(text);
    else notify();
}

void CirclePostEditorLogic::setSelection(int start, int end)
{
    // Stores the caret without notifying, unlike setContent().
    m_selStart = std::clamp(start, 0, int(m_content.size()));
    m_selEnd = std::clamp(end, 0, int(m_content.size()));
}

void CirclePostEditorLogic::setOfficialType(const QString &type)
{
    // While busy the choice is dropped, not kept for later, and no signal is sent.
    if (busy() || type == m_officialType) return;
    m_officialType = type;
    notify();
}

void CirclePostEditorLogic::setAiGenerated(bool on)
{
    if (busy() || on == m_aiGenerated) return;
    m_aiGenerated = on;
    notify();
}

void CirclePostEditorLogic::setSupportEnabled(bool on)
{
    if (busy() || on == m_supportEnabled) return;
    m_supportEnabled = on;
    notify();
}

void CirclePostEditorLogic::setPollData(std::optional<core::Json> data)
{
    // An empty optional takes the poll out. Unlike the switches above, this does not test busy().
    m_pollData = std::move(data);
    notify();
}

void CirclePostEditorLogic::setRedPacketData(std::optional<core::Json> data)
{
    m_redPacketData = std::move(data);
    notify();
}

void CirclePostEditorLogic::setDragIndexes(std::optional<int> dragging, std::optional<int> hover)
{
    // The strip calls this while the pointer moves; only a real change of source or target is
    // passed on.
    if (dragging == m_draggingIndex && hover == m_hoverIndex) return;
    m_draggingIndex = dragging;
    m_hoverIndex = hover;
    notify();
}

// ---- the draft ----------------------------------------------------------------------------

QCoro::Task<qint64> CirclePostEditorLogic::_ensureDraftPostId()
{
    // The owner of an upload is, in this order, the post being edited, the draft made earlier, or
    // a new draft. The draft is requested only when the first upload needs it, so opening the
    // editor creates nothing on the server.
    if (m_editingPostId) co_return *m_editingPostId;
    if (m_draftPostId) co_return *m_draftPostId;
    // Keeps the object alive if the editor is closed while the request is under way.
    auto self = shared_from_this();
    QCoro::Task<ResponseEntity> sending = accountRequest(API::createCirclePostDraft());
    const ResponseEntity reply = co_await std::move(sending);
    if (reply.status != 200) throw EditorStepFailure{editorReplyMessage(reply)};
    if (reply.data.is_object()) {
        const CirclePostEntity draft = CirclePostEntity::fromJson(reply.data);
        if (draft.id) {
            // A second upload that asked meanwhile keeps the first draft.
            if (!m_draftPostId) m_draftPostId = *draft.id;
            // Returns the member and not the reply's own id, so that two requests which overlapped
            // agree on one owner.
            co_return *m_draftPostId;
        }
    }
    // Reached when the reply was a success but held no usable id.
    throw EditorStepFailure{QStringLiteral("帖子草稿创建失败")};
}

// ---- picking and uploading -----------------------------------------------------------------

QCoro::Task<> CirclePostEditorLogic::_pickImages()
{
    if (m_uploading || m_submitting || m_discarding || m_images.size() >= kMaxImages) co_return;
    auto self = shared_from_this();
    QStringList files;
    try {
        QList<FileTypeGroup> groups{
            FileTypeGroup{QStringLiteral("images"), {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                                    QStringLiteral("webp"), QStringLiteral("gif")}}};
        QCoro::Task<QStringList> picking = FileDialogService::instance().openFiles(std::move(groups));
        files = co_await std::move(picking);
    } catch (const std::exception &e) {
        toast(QStringLiteral("图片选择失败，请重新选择"));
        editorLog(QStringLiteral("帖子图片选择失败 error=%1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    if (files.isEmpty() || m_closed) co_return;
    // The dialog may have been answered while something else began.
    if (m_uploading || m_submitting || m_discarding) co_return;
    // With 7 images in the list and 9 allowed, picking 4 files keeps the first 2.
    const qsizetype room = kMaxImages - m_images.size();
    if (room <= 0) co_return;
    if (files.size() > room) {
        toast(QStringLiteral("最多选择9张图片"));
        files = files.mid(0, room);
    }
    // Nothing is awaited between the last test of the flags and this line, so no second upload can
    // slip in between.
    m_uploading = true;
    notify();
    showLoading(QStringLiteral("上传图片"));
    int uploaded = 0;
    // One file after the other, so the images keep the order in which they were picked. The first
    // failure ends the loop; what was uploaded before it stays in the list.
    for (const QString &file : std::as_const(files)) {
        QString failure;
        try {
            QCoro::Task<CircleEditorImage> preparing = _prepareAndUploadImage(file);
            CircleEditorImage image = co_await std::move(preparing);
            _appendImage(image);
            ++uploaded;
            continue;
        } catch (const EditorStepFailure &f) {
            failure = f.message;
        } catch (const ImagePreparationError &e) {
            failure = e.message();
        } catch (const QnyUploadException &e) {
            failure = e.message();
        } catch (const WriterDatabaseSessionChangedException &) {
            failure = QStringLiteral("登录状态已变化，请重新上传");
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // If the second of three files fails, the text reports 1 uploaded image and the reason,
        // and the third file is not tried. If the first one fails, only the reason is shown.
        toast(uploaded == 0 ? failure : QStringLiteral("已上传%1张，剩余图片上传失败：%2").arg(uploaded).arg(failure));
        break;
    }
    hideLoading();
    m_uploading = false;
    notify();
}

QCoro::Task<CircleEditorImage> CirclePostEditorLogic::_prepareAndUploadImage(QString pickedPath)
{
    auto self = shared_from_this();
    QCoro::Task<PreparedImageFile> preparing =
        ImageCompressUtil::preparePickedImageForUpload(pickedPath, QStringLiteral("circle"), QStringLiteral("circle_images"));
    const PreparedImageFile prepared = co_await std::move(preparing);
    const qint64 width = prepared.metadata.width();
    const qint64 height = prepared.metadata.height();
    // The outcome is stored and handled further down, because a catch block cannot contain
    // co_await and the cleanup has to wait for the deletion.
    std::optional<QString> failure;
    std::exception_ptr error;
    CircleEditorImage image;
    // Tested on the prepared copy, whose size can differ from that of the picked file.
    if (width > ImageCompressUtil::kUploadMaxSide || height > ImageCompressUtil::kUploadMaxSide) {
        failure = ImageCompressUtil::tooLargeText();
    } else {
        try {
            const QString ext = QnyResource::extensionForImageFormat(imageFileFormatExtension(prepared.metadata.format));
            // Height comes before width in this call, the reverse of the usual order; both have
            // the same type, so the compiler would not notice a swap.
            QCoro::Task<CircleEditorImage> uploading = _uploadCircleImage(prepared.file, ext, prepared.relativePath, height, width);
            image = co_await std::move(uploading);
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (failure || error) {
        // Only the prepared copy in the temporary folder goes, never the picked file.
        if (!prepared.relativePath.isEmpty()) {
            QCoro::Task<> deleting = _deleteLocalTempImage(prepared.relativePath);
            co_await std::move(deleting);
        }
        // Rethrown as it was, so the caller's handlers still see the original type and show its
        // own message.
        if (error) std::rethrow_exception(error);
        throw EditorStepFailure{*failure};
    }
    // Reached only after a successful upload: this is a notice, not a failure.
    if (prepared.isUncompressedFallback)
        toast(QStringLiteral("图片未能压缩，已按原图上传；超大图片可直接发布，暂不支持编辑"));
    co_return image;
}

QCoro::Task<CircleEditorImage> CirclePostEditorLogic::_uploadCircleImage(QString file, QString extension,
                                                                         QString localPath, qint64 height, qint64 width)
{
    auto self = shared_from_this();
    // The owner's id is part of the upload request, so this must finish first. If it throws,
    // nothing has been sent.
    QCoro::Task<qint64> owning = _ensureDraftPostId();
    const qint64 businessId = co_await std::move(owning);
    QnyUploadRequest request{
        .session = WriterSession::capture(),
        .resourceType = QnyResourceType::circleImage,
        .businessId = QString::number(businessId),
        .resourceId = IDUtil::getId(),
        .ext = extension,
        .filePath = file,
        .sizeBytes = QFileInfo(file).size(),
        .mimeType = QnyResource::mimeTypeForUploadExtension(extension),
        .sha256 = QString(),
        .putController = nullptr,
        .uploadStep = m_uploadStep,
        .request = {},
    };
    QCoro::Task<QnyUploadOutcome> uploading = QnyResource::upload(std::move(request));
    const QnyUploadOutcome outcome = co_await std::move(uploading);
    CircleEditorImage image;
    // file feeds the tile's picture and the markup editor, while localPath serves only to delete
    // the temporary copy later.
    image.file = file;
    image.localPath = localPath.isEmpty() ? std::nullopt : std::optional<QString>(localPath);
    image.qiniuKey = outcome.key;
    image.businessId = businessId;
    image.width = width;
    image.height = height;
    image.existing = false;
    image.imageAvailable = true;
    co_return image;
}

// ---- the delete queue ------------------------------------------------------------------------

void CirclePostEditorLogic::_queueDeleteUploadedImageResource(const CircleEditorImage &image)
{
    const bool queued = std::any_of(m_pendingDelete.cbegin(), m_pendingDelete.cend(),
                                    [&](const CircleEditorImage &e) { return e.qiniuKey == image.qiniuKey; });
    // One entry per key, so the same object is not asked to be deleted twice.
    if (!queued) m_pendingDelete << image;
    // A new upload belongs to no published content and goes right away. An image the post already
    // had stays queued until a flush with includeExisting set.
    if (!image.existing)
        core::spawnDetached(_flushPendingDeleteImages(false), QStringLiteral("CirclePostEditorLogic.flush"));
}

QCoro::Task<> CirclePostEditorLogic::_flushPendingDeleteImages(bool includeExisting)
{
    auto self = shared_from_this();
    for (;;) {
        if (m_flush.isRunning()) {
            // An empty factory starts nothing and waits for the flush already running.
            QCoro::Task<> joining = m_flush.run({});
            co_await std::move(joining);
            // The running flush may have skipped existing images. A caller that needs those goes
            // round again and starts its own pass; any other caller is done.
            if (!includeExisting) co_return;
            continue;
        }
        if (m_pendingDelete.isEmpty()) co_return;
        // The factory holds its own reference to the object, independent of this coroutine's.
        std::function<QCoro::Task<>()> factory = [self, includeExisting] { return self->flushCore(includeExisting); };
        QCoro::Task<> running = m_flush.run(std::move(factory));
        co_await std::move(running);
        co_return;
    }
}

QCoro::Task<> CirclePostEditorLogic::flushCore(bool includeExisting)
{
    auto self = shared_from_this();
    // The queue's length is read at every step: entries queued meanwhile are reached too.
    for (qsizetype i = 0; i < m_pendingDelete.size();) {
        // A copy, because the queue can change during the waits below and a reference into it
        // would dangle.
        const CircleEditorImage entry = m_pendingDelete.at(i);
        if (entry.existing && !includeExisting) {
            ++i;
            continue;
        }
        QCoro::Task<bool> deleting = _deleteUploadedImageResource(entry);
        // During this wait entries may have been added or removed, so the index is stale and the
        // entry is looked up again by its key.
        const bool deleted = co_await std::move(deleting);
        // Another step (a discard) may have emptied the queue meanwhile.
        const qsizetype at = [&] {
            for (qsizetype j = 0; j < m_pendingDelete.size(); ++j)
                if (m_pendingDelete.at(j).qiniuKey == entry.qiniuKey) return j;
            return qsizetype(-1);
        }();
        if (!deleted) {
            // A failed entry stays queued for a later flush and is stepped over, or the loop would
            // try it forever. If it was at 2 and one before it has gone, it is found at 1 and the
            // loop goes on at 2. If it is no longer there, the index stays.
            i = at < 0 ? i : at + 1;
            continue;
        }
        // Only a confirmed deletion takes the entry out, and only then does its temporary copy go.
        if (at >= 0) m_pendingDelete.removeAt(at);
        if (entry.localPath) {
            QCoro::Task<> removing = _deleteLocalTempImage(*entry.localPath);
            co_await std::move(removing);
        }
        // The removal moved the next entry into this place, so the index does not advance.
        i = at < 0 ? i : at;
    }
}

QCoro::Task<bool> CirclePostEditorLogic::_deleteUploadedImageResource(CircleEditorImage image)
{
    // The image's own id is used, not the current post's, since that is where it was uploaded.
    QCoro::Task<bool> deleting = _deleteUploadedImageKey(image.businessId, image.qiniuKey);
    const bool deleted = co_await std::move(deleting);
    co_return deleted;
}

QCoro::Task<bool> CirclePostEditorLogic::_deleteUploadedImageKey(qint64 businessId, QString key)
{
    try {
        QCoro::Task<ResponseEntity> deleting = QnyResource::deleteObject(
            WriterSession::capture(), QnyResourceType::circleImage, QString::number(businessId), key);
        const ResponseEntity reply = co_await std::move(deleting);
        // Any other status and any exception, a failed session capture included, become false. For
        // the flush that means the entry stays queued, and the user sees no message.
        co_return reply.status == 200;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> CirclePostEditorLogic::_deleteLocalTempImage(QString relativePath)
{
    if (relativePath.isEmpty()) co_return;
    try {
        QCoro::Task<> deleting = FileUtil::deleteFileFromSandBox(relativePath, DirectoryType::temporary);
        co_await std::move(deleting);
    } catch (...) {
        // A copy that cannot be deleted costs disk space only; nothing to tell.
    }
}

QCoro::Task<> CirclePostEditorLogic::_deleteLocalTempImages()
{
    auto self = shared_from_this();
    // A copy of the list, because it can change while the files are being deleted.
    const QList<CircleEditorImage> images = m_images;
    for (const CircleEditorImage &image : images) {
        if (!image.localPath) continue;
        QCoro::Task<> deleting = _deleteLocalTempImage(*image.localPath);
        co_await std::move(deleting);
    }
}

// ---- removing, reordering, editing, preview ------------------------------------------------

void CirclePostEditorLogic::_appendImage(const CircleEditorImage &image)
{
    // A last guard on the limit; an image beyond it is dropped without a message.
    if (m_images.size() >= kMaxImages) return;
    m_images << image;
    notify();
}

// The image passed in must not be an element of m_images: it is read again after the removal, when
// it goes to the queue.
void CirclePostEditorLogic::_removeImage(const CircleEditorImage &image)
{
    if (busy()) return;
    const qsizetype before = m_images.size();
    m_images.removeIf([&](const CircleEditorImage &e) { return e.qiniuKey == image.qiniuKey; });
    // An unknown key changes nothing and, above all, queues no deletion.
    if (m_images.size() == before) return;
    // The screen drops the tile first; the deletion on the server follows in the background.
    notify();
    _queueDeleteUploadedImageResource(image);
}

void CirclePostEditorLogic::_reorderImage(int from, int to)
{
    if (busy()) {
        toast(m_uploading ? QStringLiteral("图片上传中") : QStringLiteral("正在处理"));
        return;
    }
    if (from < 0 || from >= m_images.size() || to < 0 || to >= m_images.size() || from == to) return;
    const CircleEditorImage moving = m_images.takeAt(from);
    // The image ends at index `to` of the final list: in A B C D, moving 0 to 2 gives B C A D, and
    // moving 3 to 1 gives A D B C. Moves that touch index 0 also change the cover.
    m_images.insert(std::clamp<qsizetype>(to, 0, m_images.size()), moving);
    notify();
}

QCoro::Task<> CirclePostEditorLogic::_editImage(int index)
{
    if (index < 0 || index >= m_images.size()) co_return;
    if (busy()) {
        toast(m_uploading ? QStringLiteral("图片上传中") : QStringLiteral("正在处理"));
        co_return;
    }
    auto self = shared_from_this();
    // A copy that outlasts the markup editor; its key finds the place again afterwards, when the
    // index may be wrong.
    const CircleEditorImage image = m_images.at(index);
    if (!image.imageAvailable) {
        toast(QStringLiteral("图片不可显示，暂不能编辑"));
        co_return;
    }
    std::optional<ImageFileMetadata> metadata;
    // The format can be checked only for a local file. One that cannot be read counts as unknown
    // and is refused like a GIF or WebP.
    if (!image.file.isEmpty()) {
        QCoro::Task<std::optional<ImageFileMetadata>> reading = ImageCompressUtil::readImageFileMetadata(image.file);
        metadata = co_await std::move(reading);
        const ImageFileFormat format = metadata ? metadata->format : ImageFileFormat::unknown;
        if (format != ImageFileFormat::jpeg && format != ImageFileFormat::png) {
            toast(QStringLiteral("动图或 WebP 图片可直接发布，暂不支持编辑"));
            co_return;
        }
    }
    ImagePixelSize size;
    // The recorded size comes first, the file's own second. If neither is known, the budget test
    // is skipped.
    if (image.width > 0 && image.height > 0) size = {image.width, image.height};
    else if (metadata) size = metadata->size();
    if (size.width > 0 && size.height > 0 && !ImageCompressUtil::isWithinDesktopEditorBudget(size)) {
        toast(QStringLiteral("该图片尺寸较大，可直接发布；为避免编辑时闪退，当前暂不支持编辑原图"));
        co_return;
    }
    if (!m_openers.markup) co_return;
    // A stored image has no local file, so the markup editor gets only its key.
    std::optional<QString> file = image.file.isEmpty() ? std::nullopt : std::optional<QString>(image.file);
    QCoro::Task<std::optional<QString>> editing = m_openers.markup(file, image.qiniuKey);
    const std::optional<QString> exported = co_await std::move(editing);
    // From here on the exported file belongs to this method, and each way out below deletes it.
    if (!exported || m_closed) {
        if (exported) QFile::remove(*exported);
        co_return;
    }
    if (busy()) {
        // Something else began while the markup editor was open: the export is not used.
        QFile::remove(*exported);
        toast(m_uploading ? QStringLiteral("图片上传中") : QStringLiteral("正在处理"));
        co_return;
    }
    m_uploading = true;
    notify();
    showLoading(QStringLiteral("上传图片"));
    try {
        // The old image stays in the list until the new one is uploaded, so a failure here leaves
        // the post as it was.
        QCoro::Task<CircleEditorImage> uploading = _prepareAndUploadImage(*exported);
        const CircleEditorImage replacement = co_await std::move(uploading);
        const qsizetype at = [&] {
            for (qsizetype j = 0; j < m_images.size(); ++j)
                if (m_images.at(j).qiniuKey == image.qiniuKey) return j;
            return qsizetype(-1);
        }();
        if (at < 0) {
            // The edited image left the list meanwhile: the replacement has no place.
            QCoro::Task<bool> deleting = _deleteUploadedImageResource(replacement);
            co_await std::move(deleting);
            if (replacement.localPath) {
                QCoro::Task<> removing = _deleteLocalTempImage(*replacement.localPath);
                co_await std::move(removing);
            }
        } else {
            m_images[at] = replacement;
            notify();
            // Queued only after the swap, when the list no longer refers to the old image.
            _queueDeleteUploadedImageResource(image);
        }
    } catch (const EditorStepFailure &f) {
        toast(f.message);
    } catch (const ImagePreparationError &e) {
        toast(e.message());
    } catch (const QnyUploadException &e) {
        toast(e.message());
    } catch (const std::exception &e) {
        toast(QString::fromUtf8(e.what()));
    }
    // The file is tested first because the steps above may already have taken it away.
    if (QFile::exists(*exported)) QFile::remove(*exported);
    hideLoading();
    m_uploading = false;
    notify();
}

void CirclePostEditorLogic::_previewEditorImages(int index)
{
    if (index < 0 || index >= m_images.size()) return;
    // Only the clicked image has to be displayable.
    if (!m_images.at(index).imageAvailable) {
        toast(QStringLiteral("图片不可显示"));
        return;
    }
    QList<CirclePostImageEntity> images;
    // No image is left out, so `index` means the same position in the new list; those that cannot
    // be shown carry their flag along.
    for (const CircleEditorImage &image : std::as_const(m_images)) {
        CirclePostImageEntity entity;
        entity.qiniuKey = image.qiniuKey;
        entity.width = image.width;
        entity.height = image.height;
        entity.imageAvailable = image.imageAvailable;
        images << entity;
    }
    if (m_openers.preview) m_openers.preview(images, index);
}
