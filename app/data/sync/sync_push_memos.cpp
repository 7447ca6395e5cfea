// The memo steps of the push: image files, then groups, notes and image rows.

#include "data/sync/sync_push_memos.h"

#include "data/http/api.h"
#include "core/later_turn.h"
#include "data/http/qny_resource.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/tb_base.h"
#include "data/memo/memo_image_util.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_pull_memo_notes.h"
#include "data/sync/sync_push_book_tree.h"
#include "data/sync/sync_push_groups_books.h"
#include "data/sync/sync_push_kind.h"
#include "data/sync/sync_request.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_upload_ack.h"
#include "data/sync/sync_util.h"
#include "entity/http/response_entity.h"
#include "entity/memo/memo_asset_entity.h"
#include "entity/memo/memo_group_entity.h"
#include "entity/memo/memo_note_entity.h"
#include "event/app_events.h"
#include "utils/file_util.h"
#include "utils/list_util.h"
#include "utils/log_util.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

using MemoPassOutcome = SyncUtil::PushPassOutcome;

// Used for the log in memoNoteSend and handed to the narrowing in memoNotePass, so both write
// their failures with the same prefix.
constexpr const char *kMemoNotePushFailedLog = "上传备忘录条目失败:";

// A round trip through the entity: the row's columns become typed fields and are written out
// again, so the upload has the entity's JSON form rather than the table's.
core::Json memoGroupPayload(const core::Json &row)
{
    return MemoGroupEntity::fromJson(row).toJson();
}

// The acknowledgement in memoNoteSend converts rows with this function, while memoNoteBatches
// makes the same round trip itself before it adds the user id and blanks deleted notes. A change
// to the conversion belongs in both places.
core::Json memoNotePayload(const core::Json &row)
{
    return MemoNoteEntity::fromJson(row).toJson();
}

// Throws for a row the entity cannot read; the image step catches that for each row, so one bad
// row does not hold back the others.
core::Json memoAssetPayload(const core::Json &row)
{
    return MemoAssetEntity::fromJson(row).toJson();
}

// Callers return a failure right after this call, which keeps a failed step to one error event.
// Rows that are merely left behind do not come through here.
void memoReport(const std::shared_ptr<SyncUtil> &engine, const QString &text, const WriterSession &session)
{
    engine->_fireEvent(SyncStateUpdateEvent(text, SyncStatus::error), session);
}

// ---- notes -------------------------------------------------------------------------------

// The dirty notes' payloads, newest first, as live and deleted batches; made in worker
// threads (documents can be large). A row that cannot be read is left out and named.
struct MemoNoteBatches {
    // Both lists keep the order of the query, so the newest note is in the first batch of its
    // kind.
    QList<QList<core::Json>> live;
    QList<QList<core::Json>> deleted;
    // Ids only: without a readable entity there is no payload to send, and the id is what the
    // caller needs to mark the row as skipped.
    QStringList unreadable;
};

// Takes the rows by value because they are moved on into the worker. The worker sorts them into
// live, deleted and unreadable; the splitting into batches follows once it has finished.
QCoro::Task<MemoNoteBatches> memoNoteBatches(core::SqlRows rows, qint64 userId)
{
    struct Payloads {
        QList<core::Json> live;
        QList<core::Json> deleted;
        QStringList unreadable;
    };
    // The closure owns the rows, so nothing else has to stay alive while the worker runs; it is
    // mutable so that the work can move from them and empty them.
    auto work = [rows = std::move(rows), userId]() mutable {
        Payloads out;
        for (const core::SqlRow &row : rows) {
            // The try sits inside the loop: a row that throws costs that row alone, and the
            // remaining notes still go up.
            try {
                const MemoNoteEntity note = MemoNoteEntity::fromJson(row.toJson());
                core::Json payload = note.toJson();
                // The user id travels with the upload only; the table has no such column.
                payload["userId"] = userId;
                // Decides the list as well as the content: deleted notes are kept apart so that
                // memoNotePass can push the image rows between the two kinds.
                if (note.expunged == 1) {
                    // A deleted note travels without its content.
                    payload["contentDelta"] = "";
                    payload["plainText"] = "";
                    out.deleted.append(std::move(payload));
                } else {
                    out.live.append(std::move(payload));
                }
            } catch (const std::exception &) {
                // The id comes from the raw row, since the entity was not built when the
                // conversion threw.
                out.unreadable << row.value(QStringLiteral("id")).toString();
            }
        }
        // Swapping with an empty container frees the rows here in the worker; otherwise they would
        // live on until the closure itself is destroyed.
        core::SqlRows().swap(rows);
        return out;
    };
    QFuture<Payloads> future = QtConcurrent::run(std::move(work));
    Payloads payloads = co_await core::laterTurn(future);
    MemoNoteBatches batches;
    batches.unreadable = std::move(payloads.unreadable);
    QCoro::Task<QList<QList<core::Json>>> splittingLive = ListUtil::splitListBySize(std::move(payloads.live));
    batches.live = co_await splittingLive;
    QCoro::Task<QList<QList<core::Json>>> splittingDeleted = ListUtil::splitListBySize(std::move(payloads.deleted));
    batches.deleted = co_await splittingDeleted;
    co_return batches;
}

// One request of the note push: a batch (or part of one) compressed, sent and
// acknowledged; everything but a refusal about the rows, which the caller narrows down.
QCoro::Task<SyncPushKind::Attempt> memoNoteSend(std::shared_ptr<SyncUtil> engine, int contentRetries,
                                                QList<core::Json> batch, WriterSession session)
{
    using Attempt = SyncPushKind::Attempt;
    // Collected up front from the payloads: the sync event and the identity repair both need the
    // ids of this very request, which may be a narrowed part of a batch.
    QStringList ids;
    ids.reserve(batch.size());
    for (const core::Json &payload : batch) ids << SyncPushKind::payloadId(payload);
    LogUtil::d(QStringLiteral("上传备忘录条目数量: ") + QString::number(batch.size()));

    QCoro::Task<core::Json> compressing = SyncPushBookTree::compressBatch(batch);
    SyncRequest request;
    request.data = co_await compressing;
    // The session may have ended while the body was being compressed; the check keeps the request
    // from going out for it.
    session.check();
    QCoro::Task<ResponseEntity> sending = engine->_requestSync(API::pushMemoNote(), request, session);
    const ResponseEntity reply = co_await sending;

    // A success whose data is not an object is not acknowledged: it falls through the tests below
    // and ends as a malformed reply, with the rows still dirty.
    if (reply.isSuccess() && reply.data.is_object()) {
        SyncUploadAck::Options options;
        // Blanked in the upload of a deleted note: not a change of the row.
        options.deletedPayloadFields = {QStringLiteral("contentDelta"), QStringLiteral("plainText")};
        QCoro::Task<bool> acknowledging =
            SyncUploadAck::apply(memoNotePayload, batch, QStringLiteral("memo_note"), reply.data, options, session);
        const bool acknowledged = co_await acknowledging;
        // A transaction of an ended session did not commit: the run stops without a word.
        session.check();
        if (!acknowledged) {
            LogUtil::e(QStringLiteral("上传备忘录条目数据成功，更新本地数据事务操作失败"));
            memoReport(engine, QString::fromUtf8(SyncPushMemos::kAckFailed), session);
            co_return Attempt{.outcome = MemoPassOutcome::failed};
        }
        // Fired once the acknowledgement has committed, so a listener that reads the table again
        // finds the settled rows.
        engine->_fireDataSynced(SyncDataDirection::push, SyncDataCategory::memoNote, ids, reply.message, session);
        co_return Attempt{};
    }

    // Tested before the repair and the row refusal, and returned without an error event, because
    // the outer loop can still pull the notes and run the pass again.
    if (SyncUtil::_mayRetryContentVersionConflict(reply, QStringLiteral("memoNote"), contentRetries))
        co_return Attempt{.outcome = MemoPassOutcome::contentVersionConflict};

    // A repaired id makes the whole pass run again, as the payloads in hand carry the old one. A
    // failed repair ends the push without a report from here. Any other status means the reply was
    // no identity conflict, and the tests go on.
    const std::shared_ptr<SyncRunSteps> steps = engine->runSteps();
    QCoro::Task<_IdentityRepairStatus> repairing =
        steps->repairIdentityConflict(engine, reply, SyncDataCategory::memoNote, QStringLiteral("memoNote"), ids, session);
    const _IdentityRepairStatus repair = co_await repairing;
    if (repair == _IdentityRepairStatus::repaired) co_return Attempt{.outcome = MemoPassOutcome::identityRepaired};
    if (repair == _IdentityRepairStatus::failed) co_return Attempt{.outcome = MemoPassOutcome::failed};

    // Not reported here: status and message travel back so that the narrowing can send smaller
    // parts and find the rows the service refuses.
    if (SyncPushKind::isRowRefusal(reply))
        co_return Attempt{.rowsRefused = true, .status = reply.status, .message = reply.message};
    const QString message = reply.isSuccess() ? QString::fromUtf8(SyncUtil::kMalformedSyncReply) : reply.message;
    LogUtil::e(QString::fromUtf8(kMemoNotePushFailedLog) + message);
    memoReport(engine, message, session);
    co_return Attempt{.outcome = MemoPassOutcome::failed};
}

// One pass of the note push: every dirty note read anew.
QCoro::Task<MemoPassOutcome> memoNotePass(std::shared_ptr<SyncUtil> engine, int contentRetries,
                                          std::shared_ptr<SyncPushKind::RefusalState> state, WriterSession session)
{
    // rowid breaks ties between notes with the same updatedAt, so a repeated pass sends them in
    // the same order.
    QCoro::Task<core::SqlRows> reading = TBBase(session).rawQuery(
        QStringLiteral("SELECT * FROM memo_note WHERE dirty=1 ORDER BY updatedAt DESC, rowid"));
    core::SqlRows rows = co_await reading;
    session.check();
    // Rows skipped by an earlier pass are still dirty and come back with the query; without this
    // they would be sent and refused again.
    SyncPushKind::dropSkippedRows(rows, *state);
    if (rows.empty()) co_return MemoPassOutcome::succeeded;
    LogUtil::d(QStringLiteral("需要上传") + QString::number(rows.size()) + QStringLiteral("条备忘录条目数据"));

    // A session without a user id sends 0 as userId.
    QCoro::Task<MemoNoteBatches> preparing = memoNoteBatches(std::move(rows), session.userId().value_or(0));
    const MemoNoteBatches batches = co_await preparing;
    session.check();
    SyncPushKind::skipUnreadableRows(*engine, *state, QStringLiteral("memoNote"), batches.unreadable);

    // The narrowing calls this again with smaller lists, so everything but the rows is bound here.
    SyncPushKind::SendRows send = [engine, contentRetries, session](QList<core::Json> batch) {
        return memoNoteSend(engine, contentRetries, std::move(batch), session);
    };
    // Every image row reaches the service before the first note deletion of this pass.
    bool assetsPushed = false;
    QList<QList<core::Json>> ordered = batches.live;
    // Marks where deleted batches begin. With two live batches and one deleted, liveCount is 2:
    // indexes 0 and 1 go straight up, and index 2 pushes the image rows first.
    const qsizetype liveCount = ordered.size();
    ordered.append(batches.deleted);
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        // Stands before the image test, so an empty deleted batch does not set off the image push.
        if (ordered[i].isEmpty()) continue;
        if (i >= liveCount && !assetsPushed) {
            assetsPushed = true;
            // This can lead back into _pushMemoNote when image ids are repaired, so a note push
            // may run inside this one, with a state of its own.
            QCoro::Task<bool> pushingAssets = SyncPushMemos::_pushMemoAsset(engine, session);
            const bool pushed = co_await pushingAssets;
            if (!pushed) co_return MemoPassOutcome::failed;
        }
        QCoro::Task<MemoPassOutcome> sending =
            SyncPushKind::sendNarrowingRefusals(engine, QStringLiteral("memoNote"),
                                                QString::fromUtf8(kMemoNotePushFailedLog), ordered[i], send, state,
                                                session);
        const MemoPassOutcome outcome = co_await sending;
        // Stops at the first batch that did not succeed and leaves the decision to the retry loop.
        // Batches acknowledged before are no longer dirty unless edited meanwhile, so a new pass
        // does not send them again.
        if (outcome != MemoPassOutcome::succeeded) co_return outcome;
    }
    co_return MemoPassOutcome::succeeded;
}

// ---- images ------------------------------------------------------------------------------

// Leaves a waiting image behind for this run: its row stays dirty and waiting.
void memoSkipImage(SyncUtil &engine, const MemoAssetEntity &asset, const char *reason)
{
    // A warning and a count, without an error event: the caller goes on with the next image and
    // the push is not stopped.
    LogUtil::w(QString::fromUtf8(reason) + QStringLiteral(" assetId=") + asset.id + QStringLiteral(", noteId=") +
               asset.noteId);
    engine._noteSkippedRows(1);
}

// Stores the key on the row while it still waits for it (a row erased or uploaded
// meanwhile is left as it is).
QCoro::Task<bool> memoStoreUploadState(MemoAssetEntity uploaded, WriterSession session)
{
    // The row is read again inside the transaction, because the entity in hand dates from before
    // the upload and says nothing about changes made since.
    auto body = [uploaded](WriterTransaction transaction) mutable -> QCoro::Task<void> {
        const TBMemoAsset assets(transaction);
        QCoro::Task<std::optional<MemoAssetEntity>> finding = assets.findMemoAsset(uploaded.id);
        const std::optional<MemoAssetEntity> current = co_await finding;
        // Leaving early still commits, so a row that is gone, deleted or already has a key counts
        // as success and the caller goes on to the next image.
        if (!current || current->expunged == 1 || !current->qiniuKey.isEmpty()) co_return;
        QCoro::Task<qint64> storing = assets.updateUploadState(uploaded);
        co_await storing;
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
    const bool committed = co_await running;
    // Tells the two reasons for a missing commit apart: an ended session stops the run here, and a
    // failed transaction goes back to the caller as false.
    session.check();
    co_return committed;
}

} // namespace

// Only describes the kind; reading, sending and acknowledging are left to SyncPushKind::run, which
// calls back into the hooks set here.
QCoro::Task<bool> SyncPushMemos::_pushMemoGroup(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    SyncPushKind kind{.category = SyncDataCategory::memoGroup,
                      .dataType = QStringLiteral("memoGroup"),
                      .word = QStringLiteral("备忘录分组"),
                      .endpoint = API::pushMemoGroup(),
                      .table = QStringLiteral("memo_group"),
                      .toPayload = memoGroupPayload};
    kind.orderBy = QStringLiteral("sort ASC, createdAt ASC, rowid");
    // A deleted group leaves its live notes without a group, to go up with their new place.
    kind.ackOptions.beforeDelete = [](WriterTransaction transaction, QString id) -> QCoro::Task<void> {
        // Runs on the transaction the hook is handed, so the unbinding of the notes belongs to the
        // same unit of work as the removal of the group.
        QCoro::Task<qint64> ungrouping = TBMemoNote(transaction).clearGroupBinding(id);
        co_await ungrouping;
    };
    QCoro::Task<bool> pushing = SyncPushKind::run(std::move(kind), std::move(engine), session);
    co_return co_await pushing;
}

// Joins two closures, a push pass and a pull, and leaves it to the retry loop to alternate them.
// Each pass reads the table anew, so it sees what the pull has written.
QCoro::Task<bool> SyncPushMemos::_pushMemoNote(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    // Rows left behind are counted once, however often the pass runs again.
    const auto state = std::make_shared<SyncPushKind::RefusalState>();
    SyncUtil::PushPass pass = [engine, state, session](int contentRetries) {
        return memoNotePass(engine, contentRetries, state, session);
    };
    SyncUtil::ContentVersionPull pull = [engine, session]() {
        return SyncPullMemoNotes::pullMemoNote(engine, 0, false, session);
    };
    QCoro::Task<bool> pushing = SyncUtil::_pushWithContentVersionRetries(pass, pull);
    co_return co_await pushing;
}

// Reached as a step of its own and from memoNotePass before deleted notes. A second run finds no
// more dirty rows than the first one left, so calling it twice does no double work.
QCoro::Task<bool> SyncPushMemos::_pushMemoAsset(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    SyncPushKind kind{.category = SyncDataCategory::memoAsset,
                      .dataType = QStringLiteral("memoAsset"),
                      .word = QStringLiteral("备忘录图片"),
                      .endpoint = API::pushMemoAsset(),
                      .table = QStringLiteral("memo_asset"),
                      .toPayload = memoAssetPayload};
    // An image still waiting for its upload has no object to name: its row waits too.
    kind.readPayloads = [](std::shared_ptr<SyncUtil>, WriterSession session)
        -> QCoro::Task<std::optional<SyncPushKind::PreparedPayloads>> {
        // A row with no key, a local path and expunged=0 is held back. The same row with
        // expunged=1 goes up, as does one whose key is set or which has no local path.
        QCoro::Task<core::SqlRows> reading = TBBase(session).rawQuery(QStringLiteral(
            "SELECT * FROM memo_asset WHERE dirty=1 AND NOT (qiniuKey='' AND localPath!='' AND expunged=0) "
            "ORDER BY createdAt ASC, rowid"));
        const core::SqlRows rows = co_await reading;
        const qint64 userId = session.userId().value_or(0);
        SyncPushKind::PreparedPayloads prepared;
        for (const core::SqlRow &row : rows) {
            try {
                core::Json payload = memoAssetPayload(row.toJson());
                payload["userId"] = userId;
                prepared.payloads.append(std::move(payload));
            } catch (const std::exception &) {
                // Left behind like every unreadable row: kept dirty and counted.
                prepared.unreadable << row.value(QStringLiteral("id")).toString();
            }
        }
        co_return prepared;
    };
    // A pass after an id repair: the notes' references changed, so the notes go first.
    const auto passes = std::make_shared<int>(0);
    kind.beforePass = [passes](std::shared_ptr<SyncUtil> engine, WriterSession session) -> QCoro::Task<bool> {
        // The counter is 1 on the first pass, which goes straight on. From 2 onwards the notes are
        // pushed first, and a false from them stops the image push too.
        if (++*passes == 1) co_return true;
        QCoro::Task<bool> pushingNotes = SyncPushMemos::_pushMemoNote(std::move(engine), session);
        co_return co_await pushingNotes;
    };
    QCoro::Task<bool> pushing = SyncPushKind::run(std::move(kind), std::move(engine), session);
    co_return co_await pushing;
}

// Images go up strictly one after another, each with its own transaction for the key. A failure at
// the third image leaves the first two with their keys stored.
QCoro::Task<bool> SyncPushMemos::_uploadMemoImages(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    QCoro::Task<QList<MemoAssetEntity>> reading =
        TBMemoAsset(session).findMemoAssetList(std::nullopt, std::nullopt, std::nullopt, true);
    const QList<MemoAssetEntity> waiting = co_await reading;
    session.check();

    for (const MemoAssetEntity &asset : waiting) {
        // Only the file this machine stores for the image is ever read.
        std::optional<QString> file;
        // No path of this machine's own leaves `file` empty, so that case is skipped below in the
        // same way as a path whose file is missing.
        if (const std::optional<QString> relative = MemoImageUtil::ownLocalPath(asset)) {
            QCoro::Task<std::optional<QString>> finding = FileUtil::getFileFromSandBox(*relative);
            file = co_await finding;
        }
        session.check();
        if (!file) {
            memoSkipImage(*engine, asset, kImageFileMissing);
            continue;
        }

        // The note is the business id and the image the resource id; digest, size and type come
        // from the row, not from the file.
        QnyUploadRequest upload{.session = session};
        upload.resourceType = QnyResourceType::memoImage;
        upload.businessId = asset.noteId;
        upload.resourceId = asset.id;
        upload.ext = QnyResource::extensionForMimeType(asset.mimeType);
        upload.filePath = *file;
        upload.sizeBytes = asset.sizeBytes;
        upload.mimeType = asset.mimeType;
        upload.sha256 = asset.sha256;
        upload.request = SyncPushGroupsBooks::uploadRoad(engine, session);

        QString key;
        // Covers the upload alone and catches only QnyUploadException; any other exception leaves
        // the method. The key is declared outside because it is needed after the block.
        try {
            QCoro::Task<QnyUploadOutcome> uploading = QnyResource::upload(std::move(upload));
            const QnyUploadOutcome outcome = co_await uploading;
            key = outcome.key;
        } catch (const QnyUploadException &e) {
            if (e.stage() == QnyUploadException::Stage::invalidImage) {
                // As lost as a missing file: the author inserts it again.
                memoSkipImage(*engine, asset, kImageInvalid);
                continue;
            }
            LogUtil::e(QStringLiteral("上传备忘录图片失败 assetId=") + asset.id + QStringLiteral(", message=") +
                       e.message());
            memoReport(engine, e.message(), session);
            co_return false;
        }
        // The upload may have taken long; an ended session stops here, before the row is touched.
        session.check();

        // A changed copy of the entity read before the upload; memoStoreUploadState decides
        // against the current row whether it may still be written.
        MemoAssetEntity uploaded = asset;
        uploaded.qiniuKey = key;
        uploaded.status = 1;
        QCoro::Task<bool> storing = memoStoreUploadState(uploaded, session);
        const bool stored = co_await storing;
        // The file is uploaded but its key did not reach the row, so the row still counts as
        // waiting and the push stops with an error.
        if (!stored) {
            LogUtil::e(QStringLiteral("上传备忘录图片成功，更新本地数据事务操作失败 assetId=") + asset.id);
            memoReport(engine, QString::fromUtf8(kAckFailed), session);
            co_return false;
        }
    }
    // Also reached when images were skipped, so that the groups, notes and remaining image rows
    // still get their turn.
    co_return true;
}
