// The account's cloud backgrounds: list, select, delete and upload against the service.

#include "pages/book/appearance/editor_background_logic.h"

#include "core/async.h"
#include "data/http/http.h"
#include "data/http/qny_util.h"
#include "data/local/account_session_source.h"
#include "data/local/writer_database_exceptions.h"
#include "data/sync/sync_identity_repair_util.h"
#include "entity/editor/editor_background_entity.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "platform/file_dialog_service.h"
#include "utils/file_util.h"
#include "utils/id_util.h"
#include "utils/image/image_compress_util.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <QFileInfo>

namespace {

// Sent with every request made here, in the query for the list and in the body for the others.
constexpr const char *kCloudBgClientFamily = "desktop";
// The kind of record that parseConflict is asked to look for in a confirmation reply.
constexpr const char *kCloudBgConflictKind = "editorBackground";

// An empty text shows nothing, so a refusal without a message stays silent. The toast runs
// detached and the calling coroutine does not wait for it.
void cloudBgToast(const QString &text)
{
    if (text.isEmpty()) return;
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("EditorBackgroundLogic.toast"));
}

// A member of the token reply read as text; missing or of another kind gives empty text.
QString cloudBgReplyText(const nlohmann::ordered_json &data, const char *key)
{
    // A number is returned as its JSON text, so 42 gives "42"; a boolean, null or nested value
    // gives empty text, which the caller treats like a missing member.
    const auto found = data.find(key);
    if (found == data.end()) return {};
    if (found->is_string()) return QString::fromStdString(found->get<std::string>());
    if (found->is_number()) return QString::fromStdString(found->dump());
    return {};
}

QCoro::Task<ResponseEntity> cloudBgRequest(API api, nlohmann::ordered_json body, bool asQuery)
{
    // The session is captured when the request is made, not when the user's action began. Callers
    // therefore compare the generation they noted themselves after the reply, besides catching the
    // session exception.
    HttpRequest request{WriterSession::capture()};
    if (asQuery) request.queryParameters = std::move(body);
    else request.data = std::move(body);
    QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
    ResponseEntity reply = co_await std::move(sending);
    co_return reply;
}

// Selecting and deleting send this same body.
nlohmann::ordered_json cloudBgIdBody(const QString &id)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["id"] = id.toStdString();
    body["clientFamily"] = kCloudBgClientFamily;
    return body;
}

// Gives the current place of an item after a wait, or -1 when it has left the list.
int cloudBgIndexOf(const QList<EditorBackgroundItemEntity> &items, const QString &id)
{
    for (int i = 0; i < items.size(); ++i)
        if (items[i].id == id) return i;
    return -1;
}

} // namespace

// State shared by uploadCloudBgImage and runCloudUpload. It is held through a shared pointer so
// that the outer coroutine can still find the temporary file after the steps returned early or
// threw.
struct EditorBackgroundLogic::CloudUpload {
    QByteArray bytes;
    qint64 generation = 0;
    StillShown shown;
    // Replaced when the service refuses it during confirmation; the temporary file's name and the
    // upload token keep the first id.
    QString id;
    // Relative path of the temporary copy once it was written.
    QString savedFile;
};

// An equal generation is not enough by itself: the session must also be signed in and ready at
// this moment.
bool EditorBackgroundLogic::sessionHolds(qint64 generation) const
{
    const EditorConfigNeighbours &account = m_config->neighbours();
    return account.isLogin() && account.isSessionReady() && account.sessionGeneration() == generation;
}

QCoro::Task<> EditorBackgroundLogic::loadCloudBgList(bool force, bool silent)
{
    auto self = shared_from_this();
    const EditorConfigNeighbours &account = m_config->neighbours();
    const std::optional<QString> token = AccountSessionSource::current().token();
    // These conditions are tested before beginCloudBgLoad, so leaving here does not leave a load
    // marked as running.
    if (!account.isLogin() || !account.isSessionReady() || !token || token->isEmpty()) co_return;
    const qint64 generation = account.sessionGeneration();
    // Once this returned true, finishCloudBgLoad has to be called exactly once, or the load would
    // stay open; `finished` tracks that over the normal, refused and throwing ways out.
    if (!m_config->beginCloudBgLoad(force)) co_return;

    bool finished = false;
    try {
        nlohmann::ordered_json query = nlohmann::ordered_json::object();
        query["clientFamily"] = kCloudBgClientFamily;
        QCoro::Task<ResponseEntity> sending = cloudBgRequest(API::getEditorBackgroundList(), std::move(query), true);
        const ResponseEntity reply = co_await std::move(sending);
        // A reply that arrives after the session changed is dropped without a message, even when
        // the load is not silent.
        if (sessionHolds(generation)) {
            if (reply.status == 200 && reply.data.is_object()) {
                // The load is closed and flagged before the reply is parsed, so an exception from
                // parsing or updating does not close it a second time in the handler below.
                m_config->finishCloudBgLoad(true);
                finished = true;
                m_config->updateCloudBgList(EditorBackgroundListEntity::fromJson(reply.data));
            } else if (!silent) {
                cloudBgToast(reply.message);
            }
        }
    } catch (const WriterDatabaseSessionChangedException &) {
        // The session ended while the list was on its way: the new session loads its own.
    } catch (...) {
        if (!finished) m_config->finishCloudBgLoad(false);
        throw;
    }
    // Reached with the flag unset after a refusal, a changed session or a session exception; the
    // load then counts as failed.
    if (!finished) m_config->finishCloudBgLoad(false);
    // A load for the new session could not begin while this one was open, so it is started here
    // once that session is ready. It is unforced and silent, and runs detached so that this
    // coroutine can end.
    if (account.sessionGeneration() != generation && account.isLogin() && account.isSessionReady())
        core::spawnDetached(loadCloudBgList(), QStringLiteral("EditorBackgroundLogic.reload"));
}

QCoro::Task<> EditorBackgroundLogic::selectCloudBgImage(StillShown shown, int index)
{
    auto self = shared_from_this();
    // The index refers to the list as it is now, so the id is read before the first wait and used
    // from then on.
    const QList<EditorBackgroundItemEntity> items = m_config->cloudBgList();
    const EditorConfigNeighbours &account = m_config->neighbours();
    if (index < 0 || index >= items.size() || !account.isLogin() || !account.isSessionReady()) co_return;
    // An empty check counts as shown; calling an empty std::function would throw.
    if (shown && !shown()) co_return;
    const qint64 generation = account.sessionGeneration();
    const QString id = items[index].id;
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> sending = cloudBgRequest(API::selectEditorBackground(), cloudBgIdBody(id), false);
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return;
    }
    // The service may already have made the change, but a closed screen or a changed session gets
    // neither a message nor a local selection.
    if ((shown && !shown()) || account.sessionGeneration() != generation) co_return;
    if (reply.status != 200) {
        cloudBgToast(reply.message);
        co_return;
    }
    // The list may have moved during the request: an item chosen at index 2 is found at 1 if an
    // earlier one was removed meanwhile. If it is gone, nothing is selected.
    const int now = cloudBgIndexOf(m_config->cloudBgList(), id);
    if (now >= 0) m_config->selectCloudBg(now);
}

QCoro::Task<> EditorBackgroundLogic::removeCloudBgImage(int index)
{
    auto self = shared_from_this();
    const QList<EditorBackgroundItemEntity> items = m_config->cloudBgList();
    const EditorConfigNeighbours &account = m_config->neighbours();
    if (index < 0 || index >= items.size() || !account.isLogin() || !account.isSessionReady()) co_return;
    const qint64 generation = account.sessionGeneration();
    const QString id = items[index].id;
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> sending = cloudBgRequest(API::deleteEditorBackground(), cloudBgIdBody(id), false);
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return;
    }
    // Unlike selecting, deleting takes no screen check: the local entry is removed even if the
    // panel was closed meanwhile, as long as the session holds.
    if (!sessionHolds(generation)) co_return;
    if (reply.status != 200) {
        cloudBgToast(reply.message);
        co_return;
    }
    const int now = cloudBgIndexOf(m_config->cloudBgList(), id);
    // Only after the service accepted the deletion does the local entry go; -1 means that it
    // already left the list, for instance through a reload.
    if (now >= 0) m_config->removeCloudBg(now);
}

QCoro::Task<> EditorBackgroundLogic::selectNewCloudBgImage(StillShown shown)
{
    auto self = shared_from_this();
    const EditorConfigNeighbours &account = m_config->neighbours();
    if (!account.isLogin() || !account.isSessionReady() || (shown && !shown())) co_return;
    // Noted before the dialogs open and carried through to the upload, so that the picture belongs
    // to the account that began the action.
    const qint64 generation = account.sessionGeneration();
    if (m_config->cloudBgList().size() >= m_config->cloudBgDisplayLimit()) {
        // Without a word the author would not know why nothing opens.
        cloudBgToast(cloudLimitText());
        co_return;
    }
    QCoro::Task<std::optional<QString>> choose = FileDialogService::instance().openFile(pictureFileGroups());
    const std::optional<QString> path = co_await std::move(choose);
    // Cancelling the dialog, closing the screen and changing the session all end the action
    // quietly.
    if (!path || (shown && !shown()) || account.sessionGeneration() != generation) co_return;

    QCoro::Task<std::optional<QByteArray>> read = readPictureForCrop(*path);
    std::optional<QByteArray> cropInput = co_await std::move(read);
    // Tested before the result is looked at, so a screen that is gone gets no message about an
    // unreadable picture.
    if ((shown && !shown()) || account.sessionGeneration() != generation) co_return;
    if (!cropInput) {
        cloudBgToast(ImageCompressUtil::unrecognisedText());
        co_return;
    }
    std::weak_ptr<EditorBackgroundLogic> weak = self;
    // The callback carries the generation of the start rather than reading a new one. A crop
    // confirmed after an account change therefore fails the first check in uploadCloudBgImage and
    // is not sent under the other account.
    openCropDialog(std::move(*cropInput), [weak, generation, shown](const QByteArray &cropped) {
        if (auto logic = weak.lock())
            core::spawnDetached(logic->uploadCloudBgImage(cropped, generation, shown),
                                QStringLiteral("EditorBackgroundLogic.upload"));
    });
}

QCoro::Task<> EditorBackgroundLogic::uploadCloudBgImage(QByteArray bytes, qint64 generation, StillShown shown)
{
    auto self = shared_from_this();
    auto upload = std::make_shared<CloudUpload>();
    upload->bytes = std::move(bytes);
    upload->generation = generation;
    upload->shown = std::move(shown);
    // The lambda uses a plain `this`, which stays valid because `self` above holds the object for
    // the whole coroutine.
    const auto canContinue = [this, upload] {
        return (!upload->shown || upload->shown()) && sessionHolds(upload->generation);
    };
    if (!canContinue()) co_return;
    // The list may have filled up while the file and crop dialogs were open. Leaving here is still
    // free of cleanup, because neither the indicator nor the file exists yet.
    if (m_config->cloudBgList().size() >= m_config->cloudBgDisplayLimit()) {
        cloudBgToast(cloudLimitText());
        co_return;
    }
    upload->id = IDUtil::getId();
    QCoro::Task<> loading = HUDUtil::showLoading(uploadingText(), HUDUtil::kDefaultLoadingMs, true);
    co_await std::move(loading);

    bool failed = false;
    try {
        // The steps show their own messages for refusals and then simply return, so only an
        // exception sets `failed` and leads to the general message at the end.
        QCoro::Task<> steps = runCloudUpload(upload);
        co_await std::move(steps);
    } catch (const WriterDatabaseSessionChangedException &) {
        // The account changed while the upload waited: nothing local is touched.
    } catch (const std::exception &error) {
        LogUtil::w(QStringLiteral("云端背景上传失败: ") + QString::fromUtf8(error.what()));
        failed = true;
    }
    // Every way out closes the indicator and removes the temporary copy.
    QCoro::Task<> dismiss = HUDUtil::dismiss();
    co_await std::move(dismiss);
    // Still empty when saving did not complete, in which case there is nothing to delete.
    if (!upload->savedFile.isEmpty()) {
        try {
            QCoro::Task<> removing = FileUtil::deleteFileFromSandBox(upload->savedFile);
            co_await std::move(removing);
        } catch (const std::exception &error) {
            // A failed deletion is only logged; it does not change the outcome of the upload
            // reported to the author.
            LogUtil::w(QStringLiteral("云端背景临时文件删除失败: ") + QString::fromUtf8(error.what()));
        }
    }
    // Shown after the indicator was dismissed, and only to the screen and session that started the
    // upload.
    if (failed && canContinue()) cloudBgToast(uploadFailedText());
}

// Runs the upload in a fixed order: temporary file, token, object storage, confirmation, colour,
// list. Each step needs the result of an earlier one, and the screen and session are tested again
// after the waits. It may return at any point because the caller does the cleanup.
QCoro::Task<> EditorBackgroundLogic::runCloudUpload(std::shared_ptr<CloudUpload> upload)
{
    const auto canContinue = [this, upload] {
        return (!upload->shown || upload->shown()) && sessionHolds(upload->generation);
    };
    const QString fileName = QStringLiteral("cloud_background_%1.jpg").arg(upload->id);
    QCoro::Task<QString> save = FileUtil::saveFileToSandBox(upload->bytes, fileName, EditorConfigLogic::diyBgImageFolder());
    // Stored in the shared state at once, before the next wait, so that the caller can delete the
    // file even if the lookup throws.
    upload->savedFile = co_await std::move(save);
    QCoro::Task<std::optional<QString>> lookUp = FileUtil::getFileFromSandBox(upload->savedFile);
    const std::optional<QString> file = co_await std::move(lookUp);
    if (!canContinue()) co_return;
    if (!file) {
        cloudBgToast(saveFailedText());
        co_return;
    }
    // Measured on the saved file, the one that is uploaded, and reported in the confirmation.
    const qint64 sizeBytes = QFileInfo(*file).size();

    nlohmann::ordered_json tokenBody = nlohmann::ordered_json::object();
    tokenBody["clientFamily"] = kCloudBgClientFamily;
    tokenBody["resourceId"] = upload->id.toStdString();
    tokenBody["ext"] = "jpg";
    QCoro::Task<ResponseEntity> askToken =
        cloudBgRequest(API::getEditorBackgroundUploadToken(), std::move(tokenBody), false);
    const ResponseEntity tokenReply = co_await std::move(askToken);
    if (!canContinue()) co_return;
    if (tokenReply.status != 200 || !tokenReply.data.is_object()) {
        cloudBgToast(tokenReply.message);
        co_return;
    }
    const QString token = cloudBgReplyText(tokenReply.data, "token");
    const QString key = cloudBgReplyText(tokenReply.data, "key");
    // Both values are needed for the storage upload, so a successful reply that lacks either one
    // ends here.
    if (token.isEmpty() || key.isEmpty()) {
        cloudBgToast(tokenErrorText());
        co_return;
    }

    QCoro::Task<std::optional<QString>> put = QnyUtil::upload(*file, token, key);
    const std::optional<QString> storedKey = co_await std::move(put);
    if (!canContinue()) co_return;
    // The confirmation and the colour cache use the key returned by the storage, not the one
    // requested, so an empty one cannot be carried further.
    if (!storedKey || storedKey->isEmpty()) {
        cloudBgToast(uploadFailedText());
        co_return;
    }

    ResponseEntity confirmReply;
    // The first pass uses the original id. Conflicts at retries 0, 1 and 2 each bring a fresh id,
    // and a conflict at 3 gives up, so at most four confirmations are sent.
    for (int retries = 0;; ++retries) {
        if (!canContinue()) co_return;
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["id"] = upload->id.toStdString();
        body["clientFamily"] = kCloudBgClientFamily;
        body["qiniuKey"] = storedKey->toStdString();
        body["sizeBytes"] = sizeBytes;
        body["mimeType"] = "image/jpeg";
        body["sha256"] = "";
        QCoro::Task<ResponseEntity> confirm = cloudBgRequest(API::confirmEditorBackground(), std::move(body), false);
        confirmReply = co_await std::move(confirm);
        if (!canContinue()) co_return;
        const QStringList pushed{upload->id};
        // Leaves the loop for success and for every refusal that is not an id conflict; the status
        // test after the loop tells the two apart.
        if (!SyncIdentityRepairUtil::parseConflict(confirmReply, QString::fromLatin1(kCloudBgConflictKind), pushed))
            break;
        if (retries >= kMaxConfirmIdRetries) {
            cloudBgToast(idConflictText());
            co_return;
        }
        // Only the id changes. The stored object and its key are reused, so the picture is not
        // uploaded again.
        upload->id = IDUtil::getId();
    }
    if (confirmReply.status != 200) {
        cloudBgToast(confirmReply.message);
        co_return;
    }

    // The colour is sampled from the bytes still in memory and awaited before the list reload, so
    // it is dealt with before the new entry can arrive.
    QCoro::Task<> sample = m_config->cacheBackgroundBaseColor(3, upload->bytes, *storedKey);
    co_await std::move(sample);
    if (!canContinue()) co_return;
    // Forced, because an unforced load does nothing for a list already loaded for this account,
    // and not silent, so that a refusal is shown.
    QCoro::Task<> reload = loadCloudBgList(true, false);
    co_await std::move(reload);
    if (canContinue()) cloudBgToast(cloudSavedText());
}
