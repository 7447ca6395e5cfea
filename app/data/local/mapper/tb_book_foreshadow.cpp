/*
 * Stores foreshadows through one shared table description, kForeshadowRows. Most methods build a
 * SyncedRowLifeCycle from this mapper and that description and hand back its task; the description
 * also supplies the value list and the status rules for entity writes. clearChapterBindings goes
 * its own way with a single SQL statement, so it has to apply the status rules for its rows
 * itself.
 */
#include "data/local/mapper/tb_book_foreshadow.h"

#include "data/local/mapper/mapper_support.h"
#include "data/local/mapper/synced_row_life_cycle.h"

namespace {

// The names in columns pair by position with the arguments in _values, 22 on each side. Swapping
// two text columns in one list only would raise no error and store each text under the other's
// name.
constexpr SyncedTable<BookForeshadowEntity> kForeshadowRows{
    .name = "book_foreshadow",
    .columns = "id,bookId,title,note,status,plantChapterId,plantText,plantOffsetHint,plantPrefix,plantSuffix,"
               "payoffChapterId,payoffText,payoffOffsetHint,payoffPrefix,payoffSuffix,completedAt,usn,dirty,expunged,"
               "createdAt,updatedAt,deletedAt",
    .values = &TBBookForeshadow::_values,
    .normalize = &TBBookForeshadow::_normalizeStatusDependentFields};

} // namespace

// Changes the caller's entity in place. With status 1 the plant anchor stays and the payoff fields
// are reset; with status 2 nothing is touched.
void TBBookForeshadow::_normalizeStatusDependentFields(BookForeshadowEntity &e)
{
    // The plant texts go only together with a chapter id. clearChapterBindings leaves rows in
    // status 0 with an empty plantChapterId but their plantText kept, and this test lets that text
    // survive a later normalisation.
    if (e.status == 0 && !e.plantChapterId.isEmpty()) {
        e.plantChapterId.clear();
        e.plantText.clear();
        e.plantPrefix.clear();
        e.plantSuffix.clear();
        e.plantOffsetHint = -1;
    }
    // Covers every status but 2, so a foreshadow moved back from 2 loses its payoff and completion
    // time.
    if (e.status != 2) {
        e.payoffChapterId.clear();
        e.payoffText.clear();
        e.payoffPrefix.clear();
        e.payoffSuffix.clear();
        e.payoffOffsetHint = -1;
        e.completedAt = 0;
    }
}

core::SqlArgs TBBookForeshadow::_values(const BookForeshadowEntity &e)
{
    return core::sqlArgs(e.id, e.bookId, e.title, e.note, e.status, e.plantChapterId, e.plantText, e.plantOffsetHint,
                         e.plantPrefix, e.plantSuffix, e.payoffChapterId, e.payoffText, e.payoffOffsetHint,
                         e.payoffPrefix, e.payoffSuffix, e.completedAt, e.usn, e.dirty, e.expunged, e.createdAt,
                         e.updatedAt, e.deletedAt);
}

QString TBBookForeshadow::_insertStatement()
{
    return syncedRowInsertStatement(kForeshadowRows);
}

QCoro::Task<qint64> TBBookForeshadow::createForeshadow(BookForeshadowEntity &entity, bool isSyncData) const
{
    // This is not a coroutine: the life cycle object is a temporary that is gone once the task is
    // returned, while entity must live until the task ends.
    return SyncedRowLifeCycle(*this, kForeshadowRows).insert(entity, isSyncData);
}

QCoro::Task<qint64> TBBookForeshadow::updateForeshadow(BookForeshadowEntity &entity, bool isSyncData) const
{
    return SyncedRowLifeCycle(*this, kForeshadowRows).update(entity, isSyncData);
}

QCoro::Task<std::optional<BookForeshadowEntity>> TBBookForeshadow::findForeshadow(QString id) const
{
    return SyncedRowLifeCycle(*this, kForeshadowRows).find(std::move(id));
}

QCoro::Task<QList<BookForeshadowEntity>> TBBookForeshadow::findForeshadowList(std::optional<QString> bookId,
                                                                              std::optional<qint64> status,
                                                                              std::optional<bool> isDeleted,
                                                                              std::optional<bool> isDirty,
                                                                              std::optional<bool> isExpunged) const
{
    QueryConditionBuilder builder;
    SyncedRowFilter{bookId, isDeleted, isDirty, isExpunged}.addTo(builder);
    // Tests whether a status was given, not its value, so 0 works as a filter.
    if (status) builder.add(QStringLiteral("status = ?"), core::sqlArgs(*status));
    return SyncedRowLifeCycle(*this, kForeshadowRows)
        .list(std::move(builder), "status ASC, updatedAt DESC, createdAt DESC");
}

QCoro::Task<qint64> TBBookForeshadow::softDeleteForeshadow(QString id) const
{
    return SyncedRowLifeCycle(*this, kForeshadowRows).softDelete(std::move(id));
}

QCoro::Task<qint64> TBBookForeshadow::restoreForeshadow(QString id) const
{
    return SyncedRowLifeCycle(*this, kForeshadowRows).restore(std::move(id));
}

QCoro::Task<qint64> TBBookForeshadow::hardDeleteForeshadow(QString id, bool isFromDB) const
{
    return SyncedRowLifeCycle(*this, kForeshadowRows).erase(std::move(id), isFromDB);
}

QCoro::Task<qint64> TBBookForeshadow::deleteForeshadowFromDB(QString id) const
{
    return SyncedRowLifeCycle(*this, kForeshadowRows).deleteFromDB(std::move(id));
}

QCoro::Task<qint64> TBBookForeshadow::deleteByBookId(QString bookId) const
{
    return SyncedRowLifeCycle(*this, kForeshadowRows).deleteByBook(std::move(bookId));
}

// A row planted in the chapter loses its whole payoff, goes to status 0 and keeps its plant texts.
// A row planted in c2 and paid off in c1, when c1 is cleared, loses only payoffChapterId and
// payoffOffsetHint; its payoff texts, status and completedAt stay.
QCoro::Task<qint64> TBBookForeshadow::clearChapterBindings(QString chapterId, bool isSyncData) const
{
    // The copy lives in the coroutine frame, so the mapper this was called on may be gone when the
    // task resumes.
    const TBBookForeshadow self = *this;
    // Every CASE reads the row as it was before the statement.
    const QString sql = QStringLiteral(
        "UPDATE book_foreshadow SET "
        "payoffChapterId=CASE WHEN plantChapterId=? OR payoffChapterId=? THEN '' ELSE payoffChapterId END, "
        "payoffOffsetHint=CASE WHEN plantChapterId=? OR payoffChapterId=? THEN -1 ELSE payoffOffsetHint END, "
        "payoffText=CASE WHEN plantChapterId=? THEN '' ELSE payoffText END, "
        "payoffPrefix=CASE WHEN plantChapterId=? THEN '' ELSE payoffPrefix END, "
        "payoffSuffix=CASE WHEN plantChapterId=? THEN '' ELSE payoffSuffix END, "
        "plantChapterId=CASE WHEN plantChapterId=? THEN '' ELSE plantChapterId END, "
        "plantOffsetHint=CASE WHEN plantChapterId=? THEN -1 ELSE plantOffsetHint END, "
        "status=CASE WHEN plantChapterId=? THEN 0 ELSE status END, "
        "completedAt=CASE WHEN plantChapterId=? THEN 0 ELSE completedAt END, "
        "dirty=CASE WHEN ?=1 THEN dirty ELSE 1 END, updatedAt=? "
        "WHERE plantChapterId=? OR payoffChapterId=?");
    core::SqlArgs args;
    // The eleven chapter placeholders of the CASE tests: two each for payoffChapterId and
    // payoffOffsetHint, one for each of the seven other columns. Adding or removing a test changes
    // this count, and a wrong count shifts the arguments after it.
    for (int i = 0; i < 11; ++i) args.push_back(chapterId);
    // With 1 the dirty flag keeps its value; updatedAt is set in both cases.
    args.push_back(isSyncData ? 1 : 0);
    args.push_back(mapper::now());
    args.push_back(chapterId);
    args.push_back(chapterId);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<qint64> TBBookForeshadow::getTotalRow() const
{
    // Answers with the dirty count, not with the size of the table.
    return SyncedRowLifeCycle(*this, kForeshadowRows).countDirty();
}
