#include "data/local/mapper/tb_memo_group.h"

#include "data/local/mapper/mapper_support.h"

QCoro::Task<qint64> TBMemoGroup::createMemoGroup(MemoGroupEntity &entity, bool isSyncData) const
{
    const TBMemoGroup self = *this;
    mapper::stampForWrite(entity, true, isSyncData);
    const QString sql = QStringLiteral(
        "INSERT INTO memo_group(id, name, sort, usn, dirty, expunged, createdAt, updatedAt, deletedAt) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    auto args = core::sqlArgs(entity.id, entity.name, entity.sort, entity.usn, entity.dirty, entity.expunged,
                              entity.createdAt, entity.updatedAt, entity.deletedAt);
    co_return co_await self.rawInsert(sql, std::move(args));
}

QCoro::Task<qint64> TBMemoGroup::updateMemoGroup(MemoGroupEntity &entity, bool isSyncData) const
{
    const TBMemoGroup self = *this;
    mapper::stampForWrite(entity, false, isSyncData);
    const QString sql = QStringLiteral(
        "UPDATE memo_group SET name=?, sort=?, usn=?, dirty=?, expunged=?, updatedAt=?, deletedAt=? WHERE id=?");
    auto args = core::sqlArgs(entity.name, entity.sort, entity.usn, entity.dirty, entity.expunged, entity.updatedAt,
                              entity.deletedAt, entity.id);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<std::optional<MemoGroupEntity>> TBMemoGroup::findMemoGroup(QString id) const
{
    const TBMemoGroup self = *this;
    const QString sql = QStringLiteral("SELECT * FROM memo_group WHERE id=?");
    auto args = core::sqlArgs(id);
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    if (rows.empty()) co_return std::nullopt;
    co_return MemoGroupEntity::fromJson(rows.front().toJson());
}

QCoro::Task<QList<MemoGroupEntity>> TBMemoGroup::findMemoGroupList(std::optional<bool> isDirty,
                                                                   std::optional<bool> isExpunged) const
{
    const TBMemoGroup self = *this;
    QueryConditionBuilder builder;
    mapper::addBool(builder, QStringLiteral("dirty"), isDirty);
    mapper::addBool(builder, QStringLiteral("expunged"), isExpunged);
    const QString sql = QStringLiteral("SELECT * FROM memo_group WHERE ") + builder.joinConditions()
        + QStringLiteral(" ORDER BY sort ASC, createdAt ASC");
    auto args = builder.arguments;
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    QList<MemoGroupEntity> out;
    for (const auto &row : rows) out.append(MemoGroupEntity::fromJson(row.toJson()));
    co_return out;
}

QCoro::Task<qint64> TBMemoGroup::hardDeleteMemoGroup(QString id, bool isFromDB) const
{
    const TBMemoGroup self = *this;
    if (isFromDB) {
        auto del = self.deleteMemoGroupFromDB(id);
        co_return co_await std::move(del);
    }
    const qint64 t = mapper::now();
    const QString sql = QStringLiteral("UPDATE memo_group SET expunged=?, dirty=?, updatedAt=?, deletedAt=? WHERE id=?");
    auto args = core::sqlArgs(1, 1, t, t, id);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<qint64> TBMemoGroup::deleteMemoGroupFromDB(QString id) const
{
    const TBMemoGroup self = *this;
    auto run = mapper::deleteRow(self, QStringLiteral("memo_group"), id);
    co_return co_await std::move(run);
}

QCoro::Task<qint64> TBMemoGroup::getTotalRow() const
{
    const TBMemoGroup self = *this;
    const QString sql = QStringLiteral("SELECT COUNT(id) FROM memo_group WHERE dirty = ?");
    auto args = core::sqlArgs(1);
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    co_return mapper::firstInteger(rows);
}
