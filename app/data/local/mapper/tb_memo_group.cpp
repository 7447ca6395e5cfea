/*
 * Keeps memo groups in the memo_group table. Apart from the update, which writes its own
 * statement, the methods pass their work to SyncedRowLifeCycle together with kMemoGroupRows, the
 * description of table, columns and values. The flag that tells synced data from a local edit is
 * passed on to the code that inserts or stamps the row.
 */
#include "data/local/mapper/tb_memo_group.h"

#include "data/local/mapper/mapper_support.h"
#include "data/local/mapper/synced_row_life_cycle.h"

namespace {

// Nine values in the order of the nine names in kMemoGroupRows; they are paired by position, so
// both change together.
core::SqlArgs memoGroupRowValues(const MemoGroupEntity &e)
{
    return core::sqlArgs(e.id, e.name, e.sort, e.usn, e.dirty, e.expunged, e.createdAt, e.updatedAt, e.deletedAt);
}

constexpr SyncedTable<MemoGroupEntity> kMemoGroupRows{
    .name = "memo_group",
    .columns = "id,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt",
    .values = &memoGroupRowValues};

} // namespace

QCoro::Task<qint64> TBMemoGroup::createMemoGroup(MemoGroupEntity &entity, bool isSyncData) const
{
    return SyncedRowLifeCycle(*this, kMemoGroupRows).insert(entity, isSyncData);
}

QCoro::Task<qint64> TBMemoGroup::updateMemoGroup(MemoGroupEntity &entity, bool isSyncData) const
{
    const TBMemoGroup self = *this;
    syncedRowRequireId(entity.id);
    // Every column but createdAt, which stays this machine's.
    mapper::stampForWrite(entity, false, isSyncData);
    const QString sql = QStringLiteral(
        "UPDATE memo_group SET name=?, sort=?, usn=?, dirty=?, expunged=?, updatedAt=?, deletedAt=? WHERE id=?");
    // Built after stampForWrite, so that the bound values include what the stamping set on the
    // entity; the id comes last, for the WHERE clause.
    auto args = core::sqlArgs(entity.name, entity.sort, entity.usn, entity.dirty, entity.expunged, entity.updatedAt,
                              entity.deletedAt, entity.id);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<std::optional<MemoGroupEntity>> TBMemoGroup::findMemoGroup(QString id) const
{
    return SyncedRowLifeCycle(*this, kMemoGroupRows).find(std::move(id));
}

QCoro::Task<QList<MemoGroupEntity>> TBMemoGroup::findMemoGroupList(std::optional<bool> isDirty,
                                                                   std::optional<bool> isExpunged) const
{
    QueryConditionBuilder builder;
    SyncedRowFilter{.isDirty = isDirty, .isExpunged = isExpunged}.addTo(builder);
    // createdAt breaks ties: of two groups with sort 3, the older one comes first.
    return SyncedRowLifeCycle(*this, kMemoGroupRows).list(std::move(builder), "sort ASC, createdAt ASC");
}

QCoro::Task<qint64> TBMemoGroup::hardDeleteMemoGroup(QString id, bool isFromDB) const
{
    return SyncedRowLifeCycle(*this, kMemoGroupRows).erase(std::move(id), isFromDB);
}

QCoro::Task<qint64> TBMemoGroup::deleteMemoGroupFromDB(QString id) const
{
    return SyncedRowLifeCycle(*this, kMemoGroupRows).deleteFromDB(std::move(id));
}

QCoro::Task<qint64> TBMemoGroup::getTotalRow() const
{
    return SyncedRowLifeCycle(*this, kMemoGroupRows).countDirty();
}
