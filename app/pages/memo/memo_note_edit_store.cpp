/*
 * Stores the editor's text without writing over a version it was not based on. store() first tries
 * a conditional update. If no row took it, it reads the note again to learn whether it changed or
 * went, copies the pictures, and inserts a new note with its picture rows in one transaction. The
 * outcome carries that note and the map from old to new picture ids, and following() uses it to
 * redirect a later save. A save that waited for another therefore goes through following() before
 * store().
 */
#include "pages/memo/memo_note_edit_store.h"

#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/tb_base.h"
#include "data/memo/memo_image_reference_util.h"
#include "data/memo/memo_image_util.h"
#include "data/sync/memo_sync_conflict.h"
#include "utils/file_util.h"
#include "utils/id_util.h"
#include "utils/log_util.h"

#include <memory>
#include <stdexcept>

QString MemoNoteEditStore::message(const MemoNoteEditOutcome &outcome)
{
    switch (outcome.kind) {
    case MemoNoteEditOutcome::Kind::keptBesideChanged: return keptBesideChangedMessage();
    case MemoNoteEditOutcome::Kind::keptAfterDeletion: return keptAfterDeletionMessage();
    case MemoNoteEditOutcome::Kind::written: break;
    }
    return {};
}

Delta MemoNoteEditStore::withImageIds(const Delta &document, const QHash<QString, QString> &imageIds)
{
    if (imageIds.isEmpty()) return document;
    Delta renamed;
    renamed.reserve(document.ops().size());
    // Each op is taken by value, so the document passed in stays as it was. With the map a -> b, a
    // picture of asset a points to b afterwards; pictures missing from the map and all other ops
    // pass through unchanged.
    for (DeltaOp op : document.ops()) {
        if (op.embed && op.embed->type == QLatin1String("image")) {
            const std::optional<QString> id = MemoImageReferenceUtil::assetIdFromValue(op.embed->valueText().trimmed());
            if (id && imageIds.contains(*id))
                op.embed->value = core::Json(MemoImageReferenceUtil::imageValue(imageIds.value(*id)).toStdString());
        }
        renamed.push(std::move(op));
    }
    return renamed;
}

MemoNoteEdit MemoNoteEditStore::following(MemoNoteEdit edit, const MemoNoteEditInFlight &earlier)
{
    // Without an outcome, or for another note, the edit keeps the opened version it came with.
    if (!earlier.outcome || edit.noteId != earlier.edit.noteId) return edit;
    const MemoNoteEditOutcome &outcome = *earlier.outcome;
    if (outcome.kind == MemoNoteEditOutcome::Kind::written) {
        // The row now holds the earlier text, so the next comparison has to be made against that
        // and not against what the editor first opened.
        edit.openedTitle = earlier.edit.title;
        edit.openedBody = earlier.edit.body;
        return edit;
    }
    if (!outcome.copy) return edit;
    // A title untouched since the earlier write takes the copy's marked title; otherwise this save
    // would rename the copy back. A title the author has changed meanwhile is kept.
    if (edit.title == earlier.edit.title) edit.title = outcome.copy->title;
    if (!outcome.imageIds.isEmpty()) {
        // The editor's body still names the old note's pictures. A body that does not parse is
        // left as it is.
        if (const std::optional<Delta> document = Delta::parse(edit.body))
            edit.body = withImageIds(*document, outcome.imageIds).toJsonString();
    }
    edit.noteId = outcome.copy->id;
    edit.openedTitle = outcome.copy->title;
    edit.openedBody = outcome.copy->contentDelta;
    edit.groupId = outcome.copy->groupId;
    return edit;
}

QCoro::Task<MemoNoteEditOutcome> MemoNoteEditStore::store(MemoNoteEdit edit, WriterSession session)
{
    const TBMemoNote notes(session);
    QCoro::Task<qint64> replacing = notes.replaceMemoNoteContent(edit.noteId, edit.openedTitle, edit.openedBody,
                                                                 edit.title, edit.body, edit.plainText, edit.updatedAt);
    // A count above 0 means a row still held the opened title and body and has taken the edit.
    if (co_await replacing > 0) co_return MemoNoteEditOutcome{};

    // Not written: the stored note is another version now, or gone.
    QCoro::Task<std::optional<MemoNoteEntity>> reading = notes.findMemoNote(edit.noteId);
    const std::optional<MemoNoteEntity> stored = co_await reading;
    // A row marked as expunged counts as gone, just like a missing one.
    const bool gone = !stored || stored->expunged == 1;
    // It holds this very text already (an earlier write of the same edit).
    if (!gone && stored->title == edit.title && stored->contentDelta == edit.body) co_return MemoNoteEditOutcome{};
    MemoNoteEditOutcome outcome;
    outcome.kind = gone ? MemoNoteEditOutcome::Kind::keptAfterDeletion : MemoNoteEditOutcome::Kind::keptBesideChanged;

    // Shared, so that the transaction body and the code after it work on the same note and picture
    // list.
    auto copy = std::make_shared<MemoNoteEntity>();
    copy->id = IDUtil::getId();
    copy->groupId = gone ? edit.groupId : stored->groupId;
    MemoNoteEntity shown;
    shown.title = edit.title;
    shown.plainText = edit.plainText;
    copy->title = MemoSyncConflict::keptEditTitle(shown);
    copy->plainText = edit.plainText;

    // The pictures become the copy's own, so that tidying the note's never takes them.
    // One that cannot be copied keeps its reference (it shows as missing, as a pasted
    // one would).
    auto assets = std::make_shared<QList<MemoAssetEntity>>();
    const TBMemoAsset assetTable(session);
    for (const QString &id : MemoImageReferenceUtil::parse(edit.body).assetIds()) {
        try {
            QCoro::Task<std::optional<MemoAssetEntity>> finding = assetTable.findMemoAsset(id);
            const std::optional<MemoAssetEntity> source = co_await finding;
            if (!source || source->expunged == 1) continue;
            const QString newId = IDUtil::getId();
            QCoro::Task<MemoAssetEntity> copying = MemoImageUtil::copyAssetToNote(*source, copy->id, newId);
            assets->append(co_await copying);
            // Entered only once the copy has succeeded, so the body is never pointed to a picture
            // that was not copied.
            outcome.imageIds.insert(id, newId);
        } catch (const std::exception &e) {
            LogUtil::e(QStringLiteral("复制备忘录图片失败：assetId=") + id + QStringLiteral(", error=") +
                       QString::fromUtf8(e.what()));
        }
    }
    session.check();
    const std::optional<Delta> document = Delta::parse(edit.body);
    // With no picture copied the body is stored exactly as the editor gave it, without a trip
    // through the parser and back.
    copy->contentDelta =
        document && !outcome.imageIds.isEmpty() ? withImageIds(*document, outcome.imageIds).toJsonString() : edit.body;

    // Note and picture rows go into one transaction, so the copy is never stored with only part of
    // its rows.
    auto body = [copy, assets](WriterTransaction transaction) -> QCoro::Task<void> {
        QCoro::Task<qint64> inserting = TBMemoNote(transaction).createMemoNote(*copy);
        co_await inserting;
        const TBMemoAsset pictures(transaction);
        for (MemoAssetEntity &asset : *assets) {
            QCoro::Task<qint64> adding = pictures.createMemoAsset(asset);
            co_await adding;
        }
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
    if (!co_await running) {
        // Nothing stored: the copied files go, the text stays in the editor.
        for (const MemoAssetEntity &asset : std::as_const(*assets)) {
            // Caught for each file, so that one failed deletion does not keep the others from
            // being tried.
            try {
                QCoro::Task<> deleting = FileUtil::deleteFileFromSandBox(asset.localPath);
                co_await deleting;
            } catch (const std::exception &e) {
                LogUtil::w(QStringLiteral("删除未保存的备忘录图片副本失败：") + QString::fromUtf8(e.what()));
            }
        }
        throw std::runtime_error("备忘录另存为新条目失败");
    }
    LogUtil::i(QStringLiteral("备忘录已在别处") + (gone ? QStringLiteral("删除") : QStringLiteral("更新")) +
               QStringLiteral("，编辑器中的修改已另存为新条目 noteId=") + edit.noteId + QStringLiteral(", copyId=") +
               copy->id);
    outcome.copy = *copy;
    outcome.copyAssets = *assets;
    co_return outcome;
}
