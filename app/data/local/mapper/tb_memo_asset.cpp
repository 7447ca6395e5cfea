#include "data/local/mapper/tb_memo_asset.h"

#include "data/local/mapper/mapper_support.h"

QCoro::Task<qint64> TBMemoAsset::createMemoAsset(MemoAssetEntity &entity, bool isMergeData, bool isSyncData) const
{
    const TBMemoAsset self = *this;
    mapper::stampForWrite(entity, true, isSyncData, isMergeData);
    const QString sql = QStringLiteral(
        "INSERT INTO memo_asset(id, noteId, qiniuKey, localPath, mimeType, sizeBytes, sha256, width, height, status, "
        "usn, dirty, expunged, createdAt, updatedAt, deletedAt) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    auto args = core::sqlArgs(entity.id, entity.noteId, entity.qiniuKey, entity.localPath, entity.mimeType,
                              entity.sizeBytes, entity.sha256, entity.width, entity.height, entity.status, entity.usn,
                              entity.dirty, entity.expunged, entity.createdAt, entity.updatedAt, entity.deletedAt);
    co_return co_await self.rawInsert(sql, std::move(args));
}

QCoro::Task<qint64> TBMemoAsset::updateMemoAsset(MemoAssetEntity &entity) const
{
    const TBMemoAsset self = *this;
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
    const TBMemoAsset self = *this;
    const QString sql = QStringLiteral("SELECT * FROM memo_asset WHERE id=?");
    auto args = core::sqlArgs(id);
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    if (rows.empty()) co_return std::nullopt;
    co_return MemoAssetEntity::fromJson(rows.front().toJson());
}

QCoro::Task<QList<MemoAssetEntity>> TBMemoAsset::findMemoAssetList(std::optional<QString> noteId,
                                                                   std::optional<bool> isDirty,
                                                                   std::optional<bool> isExpunged,
                                                                   bool needUpload) const
{
    const TBMemoAsset self = *this;
    QueryConditionBuilder builder;
    mapper::addText(builder, QStringLiteral("noteId"), noteId);
    mapper::addBool(builder, QStringLiteral("dirty"), isDirty);
    mapper::addBool(builder, QStringLiteral("expunged"), isExpunged);
    if (needUpload) {
        builder.add(QStringLiteral("qiniuKey = ''"));
        builder.add(QStringLiteral("localPath != ''"));
        builder.add(QStringLiteral("expunged = 0"));
    }
    const QString sql =
        QStringLiteral("SELECT * FROM memo_asset WHERE ") + builder.joinConditions() + QStringLiteral(" ORDER BY createdAt ASC");
    auto args = builder.arguments;
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    QList<MemoAssetEntity> out;
    for (const auto &row : rows) out.append(MemoAssetEntity::fromJson(row.toJson()));
    co_return out;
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
    const TBMemoAsset self = *this;
    auto run = mapper::deleteRow(self, QStringLiteral("memo_asset"), id);
    co_return co_await std::move(run);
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
    const TBMemoAsset self = *this;
    const QString sql = QStringLiteral("SELECT COUNT(id) FROM memo_asset WHERE dirty = ?");
    auto args = core::sqlArgs(1);
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    co_return mapper::firstInteger(rows);
}
