/*
 * Moves volume records to and from the table book_volume and keeps the marks that sync relies on.
 * A local write sets dirty to 1 and stamps the time, while a write of synced data sets dirty to 0
 * and keeps the times the record came with. Updates first compare the record with the stored row
 * and skip the write when they are equal. Removal, restoring and expunging go through helpers
 * shared by the mappers, with the table's name as argument.
 */
#include "data/local/mapper/tb_volume.h"

#include "data/local/mapper/mapper_support.h"
#include "data/local/query_condition_builder.h"

// Statement texts and argument lists are built before each co_await: GCC 12 cannot
// keep an initializer list alive across a suspension inside one expression.

using mapper::flag;

// The marks are set in the caller's own object before the insert runs, so they remain there even
// when the insert fails.
QCoro::Task<qint64> TBVolume::createVolume(VolumeEntity &volume, bool isSyncData) const
{
    const TBVolume self = *this;
    if (isSyncData) {
        volume.dirty = 0;
    } else {
        volume.dirty = 1;
        const qint64 now = mapper::now();
        volume.createdAt = now;
        volume.updatedAt = now;
    }
    const QString sql = _insertStatement();
    const core::SqlArgs args = _values(volume);
    co_return co_await self.rawInsert(sql, args);
}

QString TBVolume::_insertStatement()
{
    return QStringLiteral(
        "INSERT INTO book_volume(id,bookId,title,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
        "VALUES(?,?,?,?,?,?,?,?,?,?)");
}

core::SqlArgs TBVolume::_values(const VolumeEntity &volume)
{
    // The order must match the column list of _insertStatement: a column added there needs its
    // value at the same position here and one more placeholder.
    return core::sqlArgs(volume.id.value(), volume.bookId.value(), volume.title.value(), volume.sort, volume.usn,
                         volume.dirty, volume.expunged, volume.createdAt, volume.updatedAt, volume.deletedAt);
}

QCoro::Task<bool> TBVolume::checkIgnoreUpdate(VolumeEntity volume) const
{
    const TBVolume self = *this;
    auto stored = co_await self.findVolume(volume.id.value());
    if (!stored) co_return false;
    // The insert has no userId column, so the stored record takes the value from the incoming one;
    // otherwise that field alone could make equal volumes look different.
    stored->userId = volume.userId;
    co_return mapper::sameJsonText(*stored, volume);
}

// The record is used again after the first suspension, so the caller must keep it alive until the
// task has finished.
QCoro::Task<qint64> TBVolume::updateVolume(VolumeEntity &volume, bool isSyncData) const
{
    const TBVolume self = *this;
    // Comes before the stamping below, so that a fresh dirty or updatedAt can't influence the
    // comparison, and a record equal to the stored one is left as it was.
    if (co_await self.checkIgnoreUpdate(volume)) co_return 0;
    if (isSyncData) {
        volume.dirty = 0;
    } else {
        volume.dirty = 1;
        volume.updatedAt = mapper::now();
    }
    // bookId and createdAt are not among the columns set: an update neither moves a volume to
    // another book nor changes its creation time, even if the record holds other values.
    const QString sql = QStringLiteral(
        "UPDATE book_volume SET title=?,sort=?,usn=?,dirty=?,expunged=?,updatedAt=?,deletedAt=? WHERE id=?");
    const core::SqlArgs args = core::sqlArgs(volume.title.value(), volume.sort, volume.usn, volume.dirty,
                                             volume.expunged, volume.updatedAt, volume.deletedAt,
                                             volume.id.value());
    co_return co_await self.rawUpdate(sql, args);
}

QCoro::Task<std::optional<VolumeEntity>> TBVolume::findVolume(QString id, std::optional<bool> isDeleted,
                                                              std::optional<bool> isExpunged) const
{
    const TBVolume self = *this;
    QueryConditionBuilder where;
    where.add(QStringLiteral("id = ?"), core::sqlArgs(id));
    // A deletedAt of 0 stands for a volume that is not deleted. Without a value for isDeleted
    // there is no condition, and the volume is found in either state.
    if (isDeleted) where.add(*isDeleted ? QStringLiteral("deletedAt > ?") : QStringLiteral("deletedAt = ?"), {0});
    if (isExpunged) where.addBool(QStringLiteral("expunged"), *isExpunged);
    const QString sql = QStringLiteral("SELECT * FROM book_volume WHERE ") + where.joinConditions();
    const auto rows = co_await self.rawQuery(sql, where.arguments);
    co_return mapper::firstRecord<VolumeEntity>(rows);
}

QCoro::Task<QList<VolumeEntityPtr>> TBVolume::findVolumeList(VolumeListFilter filter) const
{
    const TBVolume self = *this;
    QueryConditionBuilder where;
    if (filter.bookId) where.add(QStringLiteral("bookId = ?"), core::sqlArgs(*filter.bookId));
    if (filter.isDirty) where.addBool(QStringLiteral("dirty"), *filter.isDirty);
    if (filter.isDeleted)
        where.add(*filter.isDeleted ? QStringLiteral("deletedAt > ?") : QStringLiteral("deletedAt = ?"), {0});
    if (filter.isExpunged) where.addBool(QStringLiteral("expunged"), *filter.isExpunged);
    // Volumes with the same sort come in no guaranteed order.
    const QString sql =
        QStringLiteral("SELECT * FROM book_volume WHERE ") + where.joinConditions() + QStringLiteral(" ORDER BY sort");
    const auto rows = co_await self.rawQuery(sql, where.arguments);
    co_return mapper::sharedRecords<VolumeEntity>(rows);
}

QCoro::Task<qint64> TBVolume::getVolumeMaxSort(QString bookId) const
{
    const TBVolume self = *this;
    // Volumes with deletedAt or expunged set count as well, so a number above this maximum can't
    // collide with one that is restored later. For a book without volumes, MAX gives one row
    // holding NULL, not an empty result.
    const QString sql = QStringLiteral("SELECT MAX(sort) FROM book_volume WHERE bookId = ?");
    const core::SqlArgs args = core::sqlArgs(bookId);
    const core::SqlRows rows = co_await self.rawQuery(sql, args);
    co_return mapper::firstInteger(rows);
}

QCoro::Task<qint64> TBVolume::getTotalRow() const
{
    const TBVolume self = *this;
    // Counts the rows still marked dirty, not the whole table.
    const QString sql = QStringLiteral("SELECT COUNT(id) FROM book_volume WHERE dirty = 1");
    const core::SqlRows rows = co_await self.rawQuery(sql);
    co_return mapper::firstInteger(rows);
}

QCoro::Task<qint64> TBVolume::softDeleteVolume(QString id) const
{
    const TBVolume self = *this;
    // The helper is given the copy in this frame, which stays alive until the awaited task is
    // done.
    auto run = mapper::softDeleteRow(self, QStringLiteral("book_volume"), id);
    co_return co_await std::move(run);
}

QCoro::Task<qint64> TBVolume::restoreVolume(QString id) const
{
    const TBVolume self = *this;
    auto run = mapper::restoreRow(self, QStringLiteral("book_volume"), id);
    co_return co_await std::move(run);
}

QCoro::Task<qint64> TBVolume::hardDeleteVolume(QString id, bool isFromDB) const
{
    const TBVolume self = *this;
    // With isFromDB the row itself is deleted; otherwise the volume goes through the expunge
    // helper.
    if (isFromDB) co_return co_await self.deleteVolumeFromDB(id);
    auto run = mapper::expungeRow(self, QStringLiteral("book_volume"), id);
    co_return co_await std::move(run);
}

QCoro::Task<qint64> TBVolume::deleteVolumeFromDB(QString id) const
{
    const TBVolume self = *this;
    auto run = mapper::deleteRow(self, QStringLiteral("book_volume"), id);
    co_return co_await std::move(run);
}

QCoro::Task<void> TBVolume::deleteBatchVolumeFromDB(QStringList ids) const
{
    const TBVolume self = *this;
    // The deletions run one after another, each awaited before the next. An exception ends the
    // loop with the earlier ids already processed, so a caller that needs all or nothing has to
    // hold a transaction around the call. An empty list does nothing.
    for (const QString &id : ids) co_await self.deleteVolumeFromDB(id);
}
