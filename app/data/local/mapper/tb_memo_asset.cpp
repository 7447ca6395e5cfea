/*
 * Stores and reads the image rows of memo notes. Inserts, single reads, lists, physical deletes
 * and the dirty count go to SyncedRowLifeCycle, which works from one shared table description,
 * while partial updates and erasures write their own SQL here. The dirty column ties these paths
 * together: updateMemoAsset clears it, whereas an upload change or an erasure sets it, so the row
 * counts as unsynced.
 */
#include "data/local/mapper/tb_memo_asset.h"

#include "data/local/mapper/mapper_support.h"
#include "data/local/mapper/synced_row_life_cycle.h"

namespace {

// The order must match the column list in kMemoAssetRows one for one, 16 values against 16 names,
// since the pairing is by position; a new column has to go into both at the same place.
core::SqlArgs memoAssetRowValues(const MemoAssetEntity &e)
{
    return core::sqlArgs(e.id, e.noteId, e.qiniuKey, e.localPath, e.mimeType, e.sizeBytes, e.sha256, e.width, e.height,
                         e.status, e.usn, e.dirty, e.expunged, e.createdAt, e.updatedAt, e.deletedAt);
}

constexpr SyncedTable<MemoAssetEntity> kMemoAssetRows{
    .name = "memo_asset",
    .columns = "id,noteId,qiniuKey,localPath,mimeType,sizeBytes,sha256,width,height,status,usn,dirty,expunged,"
               "createdAt,updatedAt,deletedAt",
    .values = &memoAssetRowValues};

} // namespace

QCoro::Task<qint64> TBMemoAsset::createMemoAsset(MemoAssetEntity &entity, bool isMergeData, bool isSyncData) const
{
    // The helper takes the sync flag before the merge flag, the reverse of this method's own
    // parameters; both are bool, so a mix-up would still compile.
    return SyncedRowLifeCycle(*this, kMemoAssetRows).insert(entity, isSyncData, isMergeData);
}

QCoro::Task<qint64> TBMemoAsset::updateMemoAsset(MemoAssetEntity &entity) const
{
    // A copy held in the coroutine frame: the mapper that `this` points to may be gone by the time
    // a suspended call resumes.
    const TBMemoAsset self = *this;
    syncedRowRequireId(entity.id);
    entity.dirty = 0;
    const QString sql = QStringLiteral(
        "UPDATE memo_asset SET noteId=?, qiniuKey=?, mimeType=?, sizeBytes=?, sha256=?, width=?, height=?, status=?, "
        "usn=?, dirty=?, expunged=?, updatedAt=?, deletedAt=? WHERE id=?");
    auto args = core::sqlArgs(entity.noteId, entity.qiniuKey, entity.mimeType, entity.sizeBytes, entity.sha256,
                              entity.width, entity.height, entity.status, entity.usn, entity.dirty, entity.expunged,
                              entity.updatedAt, entity.deletedAt, entity.id);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<qint64> TBMemoAsset::updateUploadState(MemoAssetEntity &entity) const
{
    const TBMemoAsset self = *this;
    syncedRowRequireId(entity.id);
    // The mark and the time are set on the entity itself, so the caller's object shows them
    // afterwards, even if no row has this id.
    entity.dirty = 1;
    entity.updatedAt = mapper::now();
    const QString sql = QStringLiteral(
        "UPDATE memo_asset SET qiniuKey=?, mimeType=?, sizeBytes=?, sha256=?, width=?, height=?, status=?, dirty=?, "
        "updatedAt=? WHERE id=?");
    auto args = core::sqlArgs(entity.qiniuKey, entity.mimeType, entity.sizeBytes, entity.sha256, entity.width,
                              entity.height, entity.status, entity.dirty, entity.updatedAt, entity.id);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<std::optional<MemoAssetEntity>> TBMemoAsset::findMemoAsset(QString id) const
{
    return SyncedRowLifeCycle(*this, kMemoAssetRows).find(std::move(id));
}

QCoro::Task<QList<MemoAssetEntity>> TBMemoAsset::findMemoAssetList(std::optional<QString> noteId,
                                                                   std::optional<bool> isDirty,
                                                                   std::optional<bool> isExpunged,
                                                                   bool needUpload) const
{
    QueryConditionBuilder builder;
    mapper::addText(builder, QStringLiteral("noteId"), noteId);
    SyncedRowFilter{.isDirty = isDirty, .isExpunged = isExpunged}.addTo(builder);
    // These tests pick images that have a local file but no key yet, erased ones left out. A NULL
    // qiniuKey fails the comparison with '' and is not picked.
    if (needUpload) {
        builder.add(QStringLiteral("qiniuKey = ''"));
        builder.add(QStringLiteral("localPath != ''"));
        builder.add(QStringLiteral("expunged = 0"));
    }
    return SyncedRowLifeCycle(*this, kMemoAssetRows).list(std::move(builder), "createdAt ASC");
}

QCoro::Task<qint64> TBMemoAsset::hardDeleteMemoAsset(QString id, bool isFromDB) const
{
    const TBMemoAsset self = *this;
    if (isFromDB) {
        auto del = self.deleteMemoAssetFromDB(id);
        co_return co_await std::move(del);
    }
    const qint64 t = mapper::now();
    const QString sql =
        QStringLiteral("UPDATE memo_asset SET status=?, expunged=?, dirty=?, updatedAt=?, deletedAt=? WHERE id=?");
    // status 2, expunged 1 and dirty 1, then one time for both updatedAt and deletedAt. The row
    // itself stays in the table; the isFromDB branch above is the one that removes it.
    auto args = core::sqlArgs(2, 1, 1, t, t, id);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<qint64> TBMemoAsset::hardDeleteMemoAssetsByNoteId(QString noteId) const
{
    const TBMemoAsset self = *this;
    const qint64 t = mapper::now();
    const QString sql =
        QStringLiteral("UPDATE memo_asset SET status=?, expunged=?, dirty=?, updatedAt=?, deletedAt=? WHERE noteId=?");
    auto args = core::sqlArgs(2, 1, 1, t, t, noteId);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<qint64> TBMemoAsset::deleteMemoAssetFromDB(QString id) const
{
    return SyncedRowLifeCycle(*this, kMemoAssetRows).deleteFromDB(std::move(id));
}

QCoro::Task<void> TBMemoAsset::deleteBatchMemoAssetFromDB(QStringList ids) const
{
    const TBMemoAsset self = *this;
    for (const QString &id : ids) {
        auto del = self.deleteMemoAssetFromDB(id);
        co_await std::move(del);
    }
}

QCoro::Task<qint64> TBMemoAsset::getTotalRow() const
{
    return SyncedRowLifeCycle(*this, kMemoAssetRows).countDirty();
}
