/*
 * Stores the bookshelf groups and keeps books from pointing at a group that is gone, by running
 * moveBooksToTopLevel before a deletion touches the group row. Local edits set dirty and a fresh
 * time, while rows from the sync are stored clean with their own times. applySyncGroup chooses
 * between insert, overwrite, usn-only update and removal, and acknowledgeSync finishes an upload.
 * These are separate awaited statements, so a caller that needs all or none of them must supply
 * the transaction.
 */
#include "data/local/mapper/tb_group.h"

#include "data/local/mapper/mapper_support.h"
#include "data/local/query_condition_builder.h"

// Statement texts and argument lists are built before each co_await: GCC 12 cannot
// keep an initializer list alive across a suspension inside one expression.


namespace {

// The text ends in an open WHERE, so the caller must append the conditions. The visibility fields
// are selected only when a scope is given.
QString groupSelect(const std::optional<ContentVisibilityScope> &visibility)
{
    QString sql = QStringLiteral("SELECT book_group.*");
    if (visibility)
        sql += QStringLiteral(", ")
            + ContentVisibilityQuery::itemFields(QString::fromUtf8(ContentVisibilityQuery::kBookGroup),
                                                 QStringLiteral("book_group.id"));
    return sql + QStringLiteral(" FROM book_group WHERE ");
}

void addVisibility(QueryConditionBuilder &where, const std::optional<ContentVisibilityScope> &visibility)
{
    if (visibility)
        where.add(visibility->itemCondition(QString::fromUtf8(ContentVisibilityQuery::kBookGroup),
                                            QStringLiteral("book_group.id")));
}

} // namespace

QCoro::Task<qint64> TBGroup::createGroup(GroupEntity &group, bool isSyncData) const
{
    const TBGroup self = *this;
    if (isSyncData) {
        group.dirty = 0;
    } else {
        group.dirty = 1;
        const qint64 now = mapper::now();
        group.createdAt = now;
        group.updatedAt = now;
    }
    const QString sql = QStringLiteral(
        "INSERT INTO book_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt) VALUES(?,?,?,?,?,?,?,?)");
    const core::SqlArgs args = core::sqlArgs(group.id.value(), group.name.value(), group.sort, group.usn,
                                             group.dirty, group.expunged, group.createdAt, group.updatedAt);
    co_return co_await self.rawInsert(sql, args);
}

QCoro::Task<bool> TBGroup::checkIgnoreUpdate(GroupEntity group) const
{
    const TBGroup self = *this;
    auto stored = co_await self.findGroup(group.id.value());
    if (!stored) co_return false;
    // userId is not among the columns this mapper writes, so it is copied over before comparing;
    // otherwise a differing userId alone would force a write.
    stored->userId = group.userId;
    co_return mapper::sameJsonText(*stored, group);
}

QCoro::Task<qint64> TBGroup::updateGroup(GroupEntity &group, bool isSyncData) const
{
    const TBGroup self = *this;
    // Must come before the stamping below: a new dirty or updatedAt value would make the record
    // differ from the stored one, and an unchanged group would be written and uploaded again.
    if (co_await self.checkIgnoreUpdate(group)) co_return 0;
    if (isSyncData) {
        group.dirty = 0;
    } else {
        group.dirty = 1;
        group.updatedAt = mapper::now();
    }
    const QString sql =
        QStringLiteral("UPDATE book_group SET name=?,sort=?,usn=?,dirty=?,expunged=?,updatedAt=? WHERE id=?");
    const core::SqlArgs args = core::sqlArgs(group.name.value(), group.sort, group.usn, group.dirty, group.expunged,
                                             group.updatedAt, group.id.value());
    co_return co_await self.rawUpdate(sql, args);
}

QCoro::Task<std::optional<GroupEntity>> TBGroup::findGroup(QString id,
                                                           std::optional<ContentVisibilityScope> visibility) const
{
    const TBGroup self = *this;
    QueryConditionBuilder where;
    addVisibility(where, visibility);
    where.add(QStringLiteral("book_group.id = ?"), core::sqlArgs(id));
    const QString sql = groupSelect(visibility) + where.joinConditions();
    const core::SqlRows rows = co_await self.rawQuery(sql, where.arguments);
    co_return mapper::firstRecord<GroupEntity>(rows);
}

QCoro::Task<QList<GroupEntityPtr>> TBGroup::findGroupList(GroupListFilter filter) const
{
    const TBGroup self = *this;
    QueryConditionBuilder where;
    addVisibility(where, filter.visibility);
    if (filter.isDirty) where.addBool(QStringLiteral("dirty"), *filter.isDirty);
    if (filter.isExpunged) where.addBool(QStringLiteral("expunged"), *filter.isExpunged);
    const QString sql = groupSelect(filter.visibility) + where.joinConditions() + QStringLiteral(" ORDER BY sort");
    const core::SqlRows rows = co_await self.rawQuery(sql, where.arguments);
    co_return mapper::sharedRecords<GroupEntity>(rows);
}

QCoro::Task<qint64> TBGroup::getTotalRow() const
{
    const TBGroup self = *this;
    // Despite the method's name, only rows with dirty 1 count, erased ones waiting for upload
    // included.
    const QString sql = QStringLiteral("SELECT COUNT(id) FROM book_group WHERE dirty = 1");
    const core::SqlRows rows = co_await self.rawQuery(sql);
    co_return mapper::firstInteger(rows);
}

QCoro::Task<qint64> TBGroup::getZeroGroupBookAndGroupSort() const
{
    const TBGroup self = *this;
    // An empty groupId marks a top-level book. With groups at 3 and 5 and such a book at 8, the
    // result is 8.
    const QString sql = QStringLiteral(
        "SELECT MAX(sort) FROM (SELECT sort FROM book_group UNION ALL SELECT sort FROM book WHERE groupId = '')");
    const core::SqlRows rows = co_await self.rawQuery(sql);
    co_return mapper::firstInteger(rows);
}

QCoro::Task<qint64> TBGroup::moveBooksToTopLevel(QString groupId) const
{
    const TBGroup self = *this;
    // dirty=1 marks the moved books for upload as well. Erased books keep their groupId.
    const QString sql =
        QStringLiteral("UPDATE book SET groupId='', dirty=1, updatedAt=? WHERE groupId=? AND expunged=0");
    const core::SqlArgs args = core::sqlArgs(mapper::now(), groupId);
    co_return co_await self.rawUpdate(sql, args);
}

QCoro::Task<qint64> TBGroup::hardDeleteGroup(QString id, bool isFromDB) const
{
    const TBGroup self = *this;
    // With isFromDB the row goes at once; otherwise it stays, erased and dirty, because the
    // deletion still has to be uploaded. The result counts the group row, not the moved books.
    if (isFromDB) co_return co_await self.deleteGroupFromDB(id);
    co_await self.moveBooksToTopLevel(id);
    const QString sql = QStringLiteral("UPDATE book_group SET expunged=1, dirty=1, updatedAt=? WHERE id=?");
    const core::SqlArgs args = core::sqlArgs(mapper::now(), id);
    co_return co_await self.rawUpdate(sql, args);
}

QCoro::Task<qint64> TBGroup::deleteGroupFromDB(QString id) const
{
    const TBGroup self = *this;
    // Books first: if the second statement fails, an emptied group remains rather than books
    // holding the id of a missing one.
    co_await self.moveBooksToTopLevel(id);
    auto run = mapper::deleteRow(self, QStringLiteral("book_group"), id);
    co_return co_await std::move(run);
}

QCoro::Task<void> TBGroup::deleteBatchGroupFromDB(QStringList ids) const
{
    const TBGroup self = *this;
    for (const QString &id : ids) co_await self.deleteGroupFromDB(id);
}

QCoro::Task<void> TBGroup::applySyncGroup(GroupEntity pulled) const
{
    const TBGroup self = *this;
    const QString id = pulled.id.value();
    // Tested before the local state, so an erasure also discards a group with pending local
    // changes.
    if (pulled.expunged == 1) {
        // The books move out even when the group never existed here.
        co_await self.deleteGroupFromDB(id);
        co_return;
    }
    const auto local = co_await self.findGroup(id);
    if (!local) {
        co_await self.createGroup(pulled, true);
    } else if (local->isDirty()) {
        // A pending local edit keeps its fields and its dirty mark; only the usn rises. COALESCE
        // is needed because SQLite's two-argument MAX gives NULL when either side is NULL: with a
        // null usn stored and 12 pulled, the result is 12.
        const QString sql = QStringLiteral("UPDATE book_group SET usn=MAX(COALESCE(usn,0),?) WHERE id=?");
        const core::SqlArgs args = core::sqlArgs(pulled.usn, id);
        co_await self.rawUpdate(sql, args);
    } else {
        co_await self.updateGroup(pulled, true);
    }
}

QCoro::Task<void> TBGroup::acknowledgeSync(GroupEntity pushed, qint64 usn) const
{
    const TBGroup self = *this;
    const QString id = pushed.id.value();
    auto acknowledge = mapper::acknowledgeSyncRow<GroupEntity>(self, QStringLiteral("book_group"), pushed, usn);
    const bool erase = co_await std::move(acknowledge);
    // An erased row has to stay until its upload is answered. Removing it through
    // deleteGroupFromDB also moves out books that joined the group in the meantime.
    if (erase) co_await self.deleteGroupFromDB(id);
}
