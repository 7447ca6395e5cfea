/*
 * Reads and writes memo notes, from whole-row sync writes to narrow edits of content, pin or
 * group. Filters become SQL through one shared condition builder, so the list and both counts
 * select notes by the same rules. The list and the per-group count step through rows in a callback
 * that fills a shared result, which the coroutine hands back once the read has finished. Local
 * edits made here set dirty=1 and a new updatedAt along with the change. Search has its own
 * statement, whose argument order must follow its text.
 */
#include "data/local/mapper/tb_memo_note.h"

#include "data/local/mapper/mapper_support.h"
#include "data/local/mapper/synced_row_life_cycle.h"

#include "core/sqlite/sqlite_connection.h"

namespace {

const QString kTable = QStringLiteral("memo_note");
const QString kIdExpression = QStringLiteral("memo_note.id");
// The list's row callback reads these by position, 0 for id up to 11 for deletedAt, and expects
// the visibility fields at 12 and 13. Inserting or moving a name here means renumbering the
// callback.
const QString kMemoNoteListColumns = QStringLiteral(
    "memo_note.id, memo_note.groupId, memo_note.title, memo_note.contentDelta, memo_note.plainText, "
    "memo_note.pinnedAt, memo_note.usn, memo_note.dirty, memo_note.expunged, memo_note.createdAt, "
    "memo_note.updatedAt, memo_note.deletedAt");

// Twelve values, paired by position with the twelve names in kMemoNoteRows.
core::SqlArgs memoNoteRowValues(const MemoNoteEntity &e)
{
    return core::sqlArgs(e.id, e.groupId, e.title, e.contentDelta, e.plainText, e.pinnedAt, e.usn, e.dirty,
                         e.expunged, e.createdAt, e.updatedAt, e.deletedAt);
}

constexpr SyncedTable<MemoNoteEntity> kMemoNoteRows{
    .name = "memo_note",
    .columns = "id,groupId,title,contentDelta,plainText,pinnedAt,usn,dirty,expunged,createdAt,updatedAt,deletedAt",
    .values = &memoNoteRowValues};

} // namespace

QString TBMemoNote::sortColumn(MemoNoteSortField field)
{
    switch (field) {
    case MemoNoteSortField::createdAt: return QStringLiteral("createdAt");
    case MemoNoteSortField::title: return QStringLiteral("title");
    case MemoNoteSortField::updatedAt: break;
    }
    // updatedAt leaves the switch by break and lands here, as would a value outside the enum, so
    // the result is a real column name in each case.
    return QStringLiteral("updatedAt");
}

QueryConditionBuilder TBMemoNote::conditions(const MemoNoteFilter &filter)
{
    QueryConditionBuilder builder;
    // The visibility test goes in as text without a bound value, so the builder's arguments come
    // from the filters below, in the order they are added.
    if (filter.visibility) builder.add(filter.visibility->itemCondition(kTable, kIdExpression));
    mapper::addText(builder, QStringLiteral("groupId"), filter.groupId);
    mapper::addBool(builder, QStringLiteral("dirty"), filter.isDirty);
    mapper::addBool(builder, QStringLiteral("expunged"), filter.isExpunged);
    mapper::addDeleted(builder, filter.isDeleted);
    return builder;
}

QCoro::Task<qint64> TBMemoNote::createMemoNote(MemoNoteEntity &entity, bool isMergeData, bool isSyncData) const
{
    // The sync flag goes before the merge flag here, the reverse of this method's parameters; the
    // compiler would not notice a swap of two bools.
    return SyncedRowLifeCycle(*this, kMemoNoteRows).insert(entity, isSyncData, isMergeData);
}

QCoro::Task<qint64> TBMemoNote::updateMemoNote(MemoNoteEntity &entity, bool isSyncData) const
{
    const TBMemoNote self = *this;
    syncedRowRequireId(entity.id);
    // Every column but createdAt, which stays this machine's.
    mapper::stampForWrite(entity, false, isSyncData);
    const QString sql = QStringLiteral(
        "UPDATE memo_note SET groupId=?, title=?, contentDelta=?, plainText=?, pinnedAt=?, usn=?, dirty=?, expunged=?, "
        "updatedAt=?, deletedAt=? WHERE id=?");
    auto args = core::sqlArgs(entity.groupId, entity.title, entity.contentDelta, entity.plainText, entity.pinnedAt,
                              entity.usn, entity.dirty, entity.expunged, entity.updatedAt, entity.deletedAt, entity.id);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<qint64> TBMemoNote::updateMemoNoteContent(QString id, QString title, QString contentDelta,
                                                      QString plainText, qint64 updatedAt) const
{
    const TBMemoNote self = *this;
    syncedRowRequireId(id);
    const QString sql =
        QStringLiteral("UPDATE memo_note SET title=?, contentDelta=?, plainText=?, dirty=?, updatedAt=? WHERE id=?");
    // The literal 1 is the dirty mark. The WHERE clause tests the id alone, so this overwrites
    // whatever content is stored; replaceMemoNoteContent is the variant that checks first.
    auto args = core::sqlArgs(title, contentDelta, plainText, 1, updatedAt, id);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<qint64> TBMemoNote::replaceMemoNoteContent(QString id, QString expectedTitle, QString expectedContentDelta,
                                                       QString title, QString contentDelta, QString plainText,
                                                       qint64 updatedAt) const
{
    const TBMemoNote self = *this;
    syncedRowRequireId(id);
    // The check and the write are one statement, so no other write can slip in between them. If
    // the editor opened title "A" and a sync has since stored "B", the WHERE clause matches
    // nothing and the result is 0. COALESCE lets a stored NULL title or body match an expected
    // empty text, which a plain = would not.
    const QString sql = QStringLiteral(
        "UPDATE memo_note SET title=?, contentDelta=?, plainText=?, dirty=?, updatedAt=? "
        "WHERE id=? AND COALESCE(expunged, 0)<>1 AND COALESCE(title, '')=? AND COALESCE(contentDelta, '')=?");
    // Five values for SET, then the id and the two expected texts for WHERE.
    auto args = core::sqlArgs(title, contentDelta, plainText, 1, updatedAt, id, expectedTitle, expectedContentDelta);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<std::optional<MemoNoteEntity>> TBMemoNote::findMemoNote(QString id,
                                                                    std::optional<ContentVisibilityScope> visibility) const
{
    const TBMemoNote self = *this;
    QString sql = QStringLiteral("SELECT memo_note.*");
    if (visibility) sql += QStringLiteral(", ") + ContentVisibilityQuery::itemFields(kTable, kIdExpression);
    // Neither deletedAt nor expunged is tested, so a note in the trash or an erased one is found
    // too. With a scope given, a note that exists but fails the visibility condition comes back as
    // nullopt, just like a missing id.
    sql += QStringLiteral(" FROM memo_note WHERE id=?");
    if (visibility) sql += QStringLiteral(" AND ") + visibility->itemCondition(kTable, kIdExpression);
    auto args = core::sqlArgs(id);
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    if (rows.empty()) co_return std::nullopt;
    co_return MemoNoteEntity::fromJson(rows.front().toJson());
}

QCoro::Task<QList<MemoNoteEntity>> TBMemoNote::findMemoNoteList(MemoNoteFilter filter, MemoNoteSortField sortField,
                                                                bool descending) const
{
    const TBMemoNote self = *this;
    const QueryConditionBuilder builder = conditions(filter);
    // Named columns read straight into the records on the database thread: a list of
    // thousands of notes is not turned into rows of values and JSON on the way.
    QString sql = QStringLiteral("SELECT ") + kMemoNoteListColumns;
    if (filter.visibility) sql += QStringLiteral(", ") + ContentVisibilityQuery::itemFields(kTable, kIdExpression);
    // A column name and a sort direction can't be bound as arguments, so they are written into the
    // text; sortColumn limits them to fixed literals.
    sql += QStringLiteral(" FROM memo_note WHERE ") + builder.joinConditions() + QStringLiteral(" ORDER BY ")
        + sortColumn(sortField) + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    auto args = builder.arguments;
    // Shared by the callback and this coroutine: rows are appended while the read runs, and the
    // list is moved out only after it has been awaited.
    auto out = std::make_shared<QList<MemoNoteEntity>>();
    const bool withVisibility = filter.visibility.has_value();
    std::function<void(const core::SqliteRowCursor &)> onRow = [out, withVisibility](const core::SqliteRowCursor &row) {
        MemoNoteEntity e;
        e.id = row.text(0);
        e.groupId = row.text(1);
        e.title = row.text(2);
        e.contentDelta = row.text(3);
        e.plainText = row.text(4);
        e.pinnedAt = row.integer(5);
        e.usn = row.integer(6);
        e.dirty = row.integer(7);
        e.expunged = row.integer(8);
        e.createdAt = row.integer(9);
        e.updatedAt = row.integer(10);
        e.deletedAt = row.integer(11);
        // Columns 12 and 13 are in the statement only when a scope was given, so the same
        // condition that added them guards reading them.
        if (withVisibility) {
            // Exactly the number 1, as the record's reader takes it.
            const core::SqlValue hidden = row.value(12);
            e.visibilityHidden = (hidden.type() == core::SqlValue::Type::Integer
                                  || hidden.type() == core::SqlValue::Type::Real)
                                 && hidden.toDouble() == 1.0;
            if (row.type(13) == core::SqlValue::Type::Text) e.visibilitySyncError = row.text(13);
        }
        out->append(std::move(e));
    };
    // Made in a statement of its own: no temporary spans the co_await.
    QCoro::Task<void> reading = self.rawQueryEach(sql, std::move(args), std::move(onRow));
    co_await std::move(reading);
    co_return std::move(*out);
}

QCoro::Task<qint64> TBMemoNote::getTotalRow(MemoNoteFilter filter) const
{
    const TBMemoNote self = *this;
    // The count is never asked about the trash.
    if (filter.isDeleted) filter.isDeleted = false;
    const QueryConditionBuilder builder = conditions(filter);
    const QString sql = QStringLiteral("SELECT COUNT(id) FROM memo_note WHERE ") + builder.joinConditions();
    auto args = builder.arguments;
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    co_return mapper::firstInteger(rows);
}

QCoro::Task<MemoNoteCounts> TBMemoNote::countByGroup(MemoNoteFilter filter) const
{
    const TBMemoNote self = *this;
    if (filter.isDeleted) filter.isDeleted = false;
    // With a group left in the filter, the other groups would be missing from the result and `all`
    // would cover that one group.
    filter.groupId.reset();
    const QueryConditionBuilder builder = conditions(filter);
    const QString sql = QStringLiteral("SELECT groupId, COUNT(id) FROM memo_note WHERE ") + builder.joinConditions()
        + QStringLiteral(" GROUP BY groupId");
    auto args = builder.arguments;
    auto out = std::make_shared<MemoNoteCounts>();
    // Called once per group. The rows ("", 3), ("g1", 2) and (NULL, 1) give all = 6 and byGroup
    // holding 3 and 2, so `all` can exceed the sum of the groups.
    std::function<void(const core::SqliteRowCursor &)> onRow = [out](const core::SqliteRowCursor &row) {
        const qint64 count = row.integer(1);
        out->all += count;
        // A note without a group id at all is in no group, not even the ungrouped one.
        if (row.type(0) != core::SqlValue::Type::Null) out->byGroup[row.text(0)] += count;
    };
    QCoro::Task<void> counting = self.rawQueryEach(sql, std::move(args), std::move(onRow));
    co_await std::move(counting);
    co_return std::move(*out);
}

QString TBMemoNote::searchCandidatesSql(bool afterCursor, const std::optional<ContentVisibilityScope> &visibility)
{
    // Newest first by (-COALESCE(updatedAt, 0), id): the order of the partial index
    // WriterExtraIndexes::kMemoNoteSearchIndex, so a window walks the index and stops
    // after 60 hits instead of sorting every live note. Without statistics the planner
    // takes the equality index on (deletedAt, expunged) for selective and sorts all live
    // notes for each window; likely() tells it nearly every note is live. The cursor's
    // first term is a range on the index's leading expression, so a later window seeks
    // to its start instead of scanning past the earlier ones.
    QString sql = QStringLiteral(
        "SELECT n.id, n.title, n.contentDelta, COALESCE(n.updatedAt, 0) AS updatedAt, "
        "COALESCE(g.name, '未分组') AS groupName FROM memo_note n "
        "LEFT JOIN memo_group g ON g.id = n.groupId AND g.expunged = 0 "
        "WHERE likely(n.deletedAt = 0) AND likely(n.expunged = 0)");
    // The id is given as n.id because this statement aliases the table; the name memo_note.id
    // would not resolve here.
    if (visibility) sql += QStringLiteral(" AND ") + visibility->itemCondition(kTable, QStringLiteral("n.id"));
    // instr compares exact text, case included, and treats % and _ as ordinary characters. A NULL
    // title does not rule a note out if its plainText matches.
    sql += QStringLiteral(" AND (instr(n.title, ?) > 0 OR instr(n.plainText, ?) > 0)");
    if (afterCursor) {
        // For the cursor (500, "m") the bound value is -500. A note from 400 passes, since -400 >
        // -500; one from 500 passes only with an id after "m"; one from 600 fails the first test,
        // as -600 < -500.
        sql += QStringLiteral(" AND -COALESCE(n.updatedAt, 0) >= ? AND (-COALESCE(n.updatedAt, 0) > ? OR n.id > ?)");
    }
    sql += QStringLiteral(" ORDER BY -COALESCE(n.updatedAt, 0), n.id LIMIT ?");
    return sql;
}

QCoro::Task<core::SqlRows> TBMemoNote::findSearchCandidates(std::optional<QString> cursorId,
                                                            std::optional<qint64> cursorUpdatedAt, QString query,
                                                            std::optional<ContentVisibilityScope> visibility) const
{
    const TBMemoNote self = *this;
    // Both halves are required: with just one of them the search starts again from the first
    // window.
    const bool afterCursor = cursorId && cursorUpdatedAt;
    const QString sql = searchCandidatesSql(afterCursor, visibility);
    core::SqlArgs args = core::sqlArgs(query, query);
    if (afterCursor) {
        // Negated to match the statement's -COALESCE(updatedAt, 0), and bound twice, for the >=
        // and the > test. The order here must follow the placeholders, with the limit last.
        args.push_back(-*cursorUpdatedAt);
        args.push_back(-*cursorUpdatedAt);
        args.push_back(*cursorId);
    }
    args.push_back(kSearchPageSize);
    co_return co_await self.rawQuery(sql, std::move(args));
}

QCoro::Task<qint64> TBMemoNote::clearGroupBinding(QString groupId) const
{
    const TBMemoNote self = *this;
    // Notes in the trash lose the group as well, since deletedAt is not tested; erased notes keep
    // it.
    const QString sql = QStringLiteral("UPDATE memo_note SET groupId=?, dirty=?, updatedAt=? WHERE groupId=? AND expunged=?");
    auto args = core::sqlArgs(QString(), 1, mapper::now(), groupId, 0);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<void> TBMemoNote::setBatchMemoNotePinned(QStringList ids, bool pinned) const
{
    const TBMemoNote self = *this;
    // Taken once, so all notes of the batch share one pin time and one updatedAt. Unpinning stores
    // 0 in pinnedAt but still moves updatedAt.
    const qint64 t = mapper::now();
    const qint64 pinnedAt = pinned ? t : 0;
    const QString sql = QStringLiteral("UPDATE memo_note SET pinnedAt=?, dirty=?, updatedAt=? WHERE id=?");
    for (const QString &id : ids) {
        auto args = core::sqlArgs(pinnedAt, 1, t, id);
        co_await self.rawUpdate(sql, std::move(args));
    }
}

QCoro::Task<qint64> TBMemoNote::restoreMemoNote(QString id) const
{
    return SyncedRowLifeCycle(*this, kMemoNoteRows).restore(std::move(id));
}

QCoro::Task<qint64> TBMemoNote::hardDeleteMemoNote(QString id, bool isFromDB) const
{
    // With isFromDB the choice between marking and removing the row is left to the helper;
    // deleteMemoNoteFromDB below goes straight to the removal.
    return SyncedRowLifeCycle(*this, kMemoNoteRows).erase(std::move(id), isFromDB);
}

QCoro::Task<qint64> TBMemoNote::deleteMemoNoteFromDB(QString id) const
{
    return SyncedRowLifeCycle(*this, kMemoNoteRows).deleteFromDB(std::move(id));
}

QCoro::Task<void> TBMemoNote::deleteBatchMemoNoteFromDB(QStringList ids) const
{
    const TBMemoNote self = *this;
    // One delete after another, each awaited before the next starts; an empty list does nothing.
    for (const QString &id : ids) {
        auto del = self.deleteMemoNoteFromDB(id);
        co_await std::move(del);
    }
}
