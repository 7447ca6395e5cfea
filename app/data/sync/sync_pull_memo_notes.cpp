/*
 * Brings changed memo notes from the cloud into the local table while keeping text the user has
 * not uploaded yet. SyncPager hands over each page, which is parsed as a whole, compared with the
 * local notes and searched for the images that conflict copies need; only then are transactions
 * opened, one for each batch. Inside a transaction applyPulledNote settles a single note from a
 * fresh read of its row. A failure ends the pull with false, and batches applied before it are not
 * undone here.
 */
#include "data/sync/sync_pull_memo_notes.h"

#include "data/http/api.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_pager.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/list_util.h"
#include "utils/log_util.h"

#include <QHash>
#include <QStringList>

namespace {

// The statement and its arguments are taken by value, so they live in the coroutine's frame after
// the caller's temporaries are gone. The row count is dropped: a statement that matches no row is
// not treated as a failure.
QCoro::Task<void> pullMemoNotesExec(TBBase db, QString sql, core::SqlArgs args)
{
    QCoro::Task<qint64> running = db.rawUpdate(sql, args);
    co_await running;
}

void pullMemoNotesFail(const std::shared_ptr<SyncUtil> &engine, const WriterSession &session)
{
    engine->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(SyncPullMemoNotes::kTransactionFailed), SyncStatus::error),
                       session);
}

// The local notes of the page, read outside any transaction (for the conflict test).
QCoro::Task<QHash<QString, MemoNoteEntity>> pullMemoNotesLocal(QStringList ids, WriterSession session)
{
    // Ids without a local row are simply absent from the hash, which the caller reads as a note
    // new to this device. Without ids the loop never runs, so no empty IN list is built.
    QHash<QString, MemoNoteEntity> local;
    const TBBase db(session);
    constexpr qsizetype kSlice = 300;
    // Slices bound the placeholders of one statement: 650 ids would be read as 300, 300 and 50,
    // while a page of 100 needs a single slice.
    for (qsizetype start = 0; start < ids.size(); start += kSlice) {
        const QStringList slice = ids.mid(start, kSlice);
        core::SqlArgs args;
        for (const QString &id : slice) args.emplace_back(id);
        const QString sql =
            QStringLiteral("SELECT id,groupId,title,contentDelta,plainText,pinnedAt,usn,dirty,expunged,createdAt,"
                           "updatedAt,deletedAt FROM memo_note WHERE id IN (%1)")
                .arg(QStringList(slice.size(), QStringLiteral("?")).join(QLatin1Char(',')));
        QCoro::Task<core::SqlRows> reading = db.rawQuery(sql, std::move(args));
        const core::SqlRows rows = co_await reading;
        for (const core::SqlRow &row : rows) {
            MemoNoteEntity note = MemoNoteEntity::fromJson(row.toJson());
            local.insert(note.id, std::move(note));
        }
    }
    co_return local;
}

QCoro::Task<bool> pullMemoNotesApplyPage(std::shared_ptr<SyncUtil> engine, core::Json rows, QString message,
                                         WriterSession session)
{
    QList<MemoNoteEntity> notes;
    QStringList ids;
    try {
        for (const core::Json &row : rows) {
            MemoNoteEntity note = MemoNoteEntity::fromJson(row);
            // Taken before the move in the next statement, after which note.id can no longer be
            // relied on.
            ids << note.id;
            notes << std::move(note);
        }
    } catch (const std::exception &e) {
        // A damaged record leaves the whole page unapplied; the next run asks again.
        LogUtil::e(QStringLiteral("云端备忘录条目数据格式异常，整页未应用: ") + QString::fromUtf8(e.what()));
        pullMemoNotesFail(engine, session);
        co_return false;
    }
    if (notes.isEmpty()) co_return true;

    // The conflicts of the page and the cloud images their copies need, read once.
    QCoro::Task<QHash<QString, MemoNoteEntity>> readingLocal = pullMemoNotesLocal(ids, session);
    const QHash<QString, MemoNoteEntity> local = co_await readingLocal;
    // The account may have been switched while the read was suspended, so the session is checked
    // again before its rows are used.
    session.check();
    QStringList imageIds;
    for (const MemoNoteEntity &cloud : notes) {
        const auto mine = local.constFind(cloud.id);
        const std::optional<MemoNoteEntity> localNote =
            mine == local.cend() ? std::nullopt : std::optional<MemoNoteEntity>(*mine);
        // Only conflicting notes contribute images. The verdict itself is not passed on:
        // applyPulledNote decides again from the row it reads in the transaction.
        if (!MemoSyncConflict::isConflict(cloud, localNote)) continue;
        for (const QString &id : MemoSyncConflict::imageIds(cloud.contentDelta))
            if (!imageIds.contains(id)) imageIds << id;
    }
    QCoro::Task<std::optional<MemoCloudAssets>> readingAssets =
        MemoSyncConflict::readConflictAssets(engine, imageIds, session);
    const std::optional<MemoCloudAssets> cloudAssets = co_await readingAssets;
    // Nothing of the page has been written at this point. Unlike the other failure exits of this
    // function, this one fires no event itself.
    if (!cloudAssets) co_return false;

    QCoro::Task<QList<QList<MemoNoteEntity>>> splitting = ListUtil::splitListBySize(std::move(notes));
    const QList<QList<MemoNoteEntity>> batches = co_await splitting;
    session.check();
    // When a later batch fails, the earlier ones stay applied. Pulling the page again does no harm
    // to them, since an overwritten note then has the cloud's usn and is skipped.
    for (const QList<MemoNoteEntity> &batch : batches) {
        QStringList batchIds;
        QStringList deleted;
        for (const MemoNoteEntity &note : batch) {
            // Deleted notes are listed here too, so the announcement below covers them; the
            // separate list tells the transaction which local notes may need keeping first.
            batchIds << note.id;
            if (note.expunged == 1) deleted << note.id;
        }
        SyncDeletedIds deletion;
        deletion.insert(QStringLiteral("memoNote"), deleted);
        const MemoCloudAssets assets = *cloudAssets;
        // A lambda coroutine reaches its captures through the closure and not through its own
        // frame. The captures are therefore values, and body stays alive until the transaction has
        // been awaited.
        SyncUtil::PullApply body = [batch, assets](WriterTransaction transaction) -> QCoro::Task<void> {
            for (const MemoNoteEntity &note : batch) {
                QCoro::Task<void> applying = SyncPullMemoNotes::applyPulledNote(transaction, note, assets);
                co_await applying;
            }
        };
        QCoro::Task<bool> running = engine->_runPullTransaction(body, deletion, {}, session);
        const bool applied = co_await running;
        if (!applied) {
            LogUtil::e(QStringLiteral("下载备忘录条目数据成功，更新本地数据事务操作失败"));
            pullMemoNotesFail(engine, session);
            co_return false;
        }
        engine->_fireDataSynced(SyncDataDirection::pull, SyncDataCategory::memoNote, batchIds, message, session);
    }
    eventBus.fire(MemoDataChangedEvent());
    co_return true;
}

} // namespace

QCoro::Task<void> SyncPullMemoNotes::applyPulledNote(WriterTransaction transaction, MemoNoteEntity cloud,
                                                     MemoCloudAssets cloudAssets)
{
    const TBMemoNote notes(transaction);
    QCoro::Task<std::optional<MemoNoteEntity>> finding = notes.findMemoNote(cloud.id);
    const std::optional<MemoNoteEntity> local = co_await finding;

    if (!local) {
        if (cloud.expunged == 1) co_return;
        QCoro::Task<qint64> creating = notes.createMemoNote(cloud, false, true);
        co_await creating;
        co_return;
    }
    // Tested before the usn and the dirty flag, so a deletion wins even over a local row with a
    // higher usn. Unpushed changes must have been kept by the transaction's deletion step before
    // this runs.
    if (cloud.expunged == 1) {
        QCoro::Task<void> deleting =
            pullMemoNotesExec(notes, QStringLiteral("DELETE FROM memo_note WHERE id=?"), core::sqlArgs(cloud.id));
        co_await deleting;
        co_return;
    }
    // Equal counts as already known: local usn 7 skips cloud usn 7 and goes on for 8. This makes a
    // repeated pull harmless.
    if (local->usn >= cloud.usn) co_return;
    if (local->dirty != 1) {
        QCoro::Task<qint64> overwriting = notes.updateMemoNote(cloud, true);
        co_await overwriting;
        co_return;
    }
    // Only these two fields can cause a copy; a note that differs merely in its group or pin time
    // takes this branch.
    if (local->title == cloud.title && local->contentDelta == cloud.contentDelta) {
        // The same content: the local row is the cloud's version, and its other values
        // still go up.
        QCoro::Task<void> learning = pullMemoNotesExec(notes, QStringLiteral("UPDATE memo_note SET usn=? WHERE id=?"),
                                                       core::sqlArgs(cloud.usn, cloud.id));
        co_await learning;
        co_return;
    }
    // With local usn 5 and cloud usn 9, the local row ends at 9, so pulling version 9 again stops
    // at the usn test and makes no second copy.
    QCoro::Task<void> keeping = MemoSyncConflict::keepCloudCopy(transaction, std::move(cloud), std::move(cloudAssets));
    co_await keeping;
}

QCoro::Task<bool> SyncPullMemoNotes::pullMemoNote(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                                  WriterSession session)
{
    SyncPagerSpec pager{.endpoint = API::pullMemoNote(), .count = kPageSize};
    pager.requestFailureLog = QStringLiteral("下载备忘录条目失败:");
    // This lambda is no coroutine itself: it passes its captures by value to one, whose frame then
    // owns them.
    SyncPager::ApplyPage apply = [engine, session](core::Json rows, QString message) {
        return pullMemoNotesApplyPage(engine, std::move(rows), std::move(message), session);
    };
    QCoro::Task<bool> paging = SyncPager::run(engine, pager, afterUsn, isFull, apply, session);
    co_return co_await paging;
}
