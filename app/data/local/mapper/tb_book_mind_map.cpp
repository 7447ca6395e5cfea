/*
 * Stores mind maps, each with its whole document as one JSON text in documentJson. Plain row work
 * goes to SyncedRowLifeCycle, while title, document, restore and erase use narrow SQL with
 * conditions of their own. Removing targets or markers means loading the documents, rewriting them
 * with MindMapDocumentUtil and saving those that changed; the public methods run that through
 * inMindMapTransaction, and the methods ending in In do the work on the mapper they are called on.
 */
#include "data/local/mapper/tb_book_mind_map.h"

#include "data/local/mapper/mapper_support.h"
#include "data/local/mapper/synced_row_life_cycle.h"
#include "utils/mind_map/mind_map_document_util.h"

namespace {

// The 11 column names pair by position with the 11 arguments in _values; change both together.
constexpr SyncedTable<BookMindMapEntity> kMindMapRows{
    .name = "book_mind_map",
    .columns = "id,bookId,title,documentJson,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt",
    .values = &TBBookMindMap::_values,
    .requiresId = false};

// Runs `body(mapper)` on the mapper's transaction, or in a transaction of its own that
// commits when the body ends and rolls back (rethrowing) when it fails.
template<typename R, typename F>
QCoro::Task<R> inMindMapTransaction(TBBookMindMap mapper, F body)
{
    // A mapper already on a transaction joins it, so committing stays with whoever opened it, and
    // the body's writes stand or fall with the rest of that work.
    if (mapper.transaction()) {
        QCoro::Task<R> work = body(mapper);
        co_return co_await std::move(work);
    }
    const WriterSession session = mapper.session();
    // A coroutine lambda reads its captures through the closure object, so both closures are named
    // locals that stay alive while their tasks are awaited. Capturing body and session by
    // reference holds for the same reason: this frame does not end before running is finished.
    auto inDatabase = [&body, &session](WriterDB::Handle db) -> QCoro::Task<R> {
        auto scoped = [&body, &session](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<R> {
            // The body has to work on this bound mapper. Calls on the mapper first passed in would
            // not belong to the transaction opened here.
            const TBBookMindMap bound(WriterTransaction{std::move(txn), session});
            QCoro::Task<R> work = body(bound);
            co_return co_await std::move(work);
        };
        QCoro::Task<R> transaction = db->transaction(scoped);
        co_return co_await std::move(transaction);
    };
    QCoro::Task<R> running = WriterDB::instance().useCurrentDatabase(inDatabase, session);
    co_return co_await std::move(running);
}

} // namespace

core::SqlArgs TBBookMindMap::_values(const BookMindMapEntity &e)
{
    return core::sqlArgs(e.id, e.bookId, e.title, e.documentJson, e.sort, e.usn, e.dirty, e.expunged, e.createdAt,
                         e.updatedAt, e.deletedAt);
}

QString TBBookMindMap::_insertStatement()
{
    return syncedRowInsertStatement(kMindMapRows);
}

QCoro::Task<qint64> TBBookMindMap::createMindMap(BookMindMapEntity &entity, bool isMergeData, bool isSyncData) const
{
    // insert takes isSyncData before isMergeData, the reverse of this method's own parameters.
    return SyncedRowLifeCycle(*this, kMindMapRows).insert(entity, isSyncData, isMergeData);
}

QCoro::Task<qint64> TBBookMindMap::updateMindMap(BookMindMapEntity &entity, bool isSyncData) const
{
    return SyncedRowLifeCycle(*this, kMindMapRows).update(entity, isSyncData);
}

QCoro::Task<qint64> TBBookMindMap::updateMindMapTitle(QString id, QString title) const
{
    const TBBookMindMap self = *this;
    // Writes the title without the document, so a rename cannot put an older copy of the document
    // back.
    const QString sql = QStringLiteral("UPDATE book_mind_map SET title=?, dirty=1, updatedAt=? WHERE id=?");
    auto args = core::sqlArgs(title, mapper::now(), id);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<qint64> TBBookMindMap::updateMindMapDocument(QString id, QString documentJson) const
{
    const TBBookMindMap self = *this;
    // A map in the trash or already erased matches no row, so a late save neither changes it nor
    // marks it dirty.
    const QString sql = QStringLiteral(
        "UPDATE book_mind_map SET documentJson=?, dirty=1, updatedAt=? WHERE id=? AND deletedAt=0 AND expunged!=1");
    auto args = core::sqlArgs(documentJson, mapper::now(), id);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

// Saves only if the stored document is still the expected one. If the caller read A and another
// writer stored B meanwhile, replacing A with C matches no row and B stays. IFNULL on both sides
// makes NULL and empty text equal; a plain comparison with NULL would never match.
QCoro::Task<qint64> TBBookMindMap::replaceMindMapDocument(QString id, QString expected, QString documentJson) const
{
    const TBBookMindMap self = *this;
    // Both texts pass the same binding, so a stored text compares equal to the text it
    // was written from (a lone surrogate included).
    const QString sql = QStringLiteral(
        "UPDATE book_mind_map SET documentJson=?, dirty=1, updatedAt=? WHERE id=? AND deletedAt=0 AND expunged!=1 "
        "AND IFNULL(documentJson,'')=IFNULL(?,'')");
    // The order follows the placeholders, not the parameters: the new text comes first and
    // expected last. Both are QString, so swapping them compiles.
    auto args = core::sqlArgs(documentJson, mapper::now(), id, expected);
    QCoro::Task<qint64> writing = self.rawUpdate(sql, std::move(args));
    co_return co_await std::move(writing);
}

// Finds the row by id whatever its state, trash included. The result carries no documentJson, so
// do not hand it to updateMindMap, which takes the entity whole.
QCoro::Task<std::optional<BookMindMapEntity>> TBBookMindMap::findMindMapWithoutDocument(QString id) const
{
    const TBBookMindMap self = *this;
    const QString sql = QStringLiteral("SELECT id, bookId, title, sort, usn, dirty, expunged, createdAt, updatedAt, "
                                       "deletedAt FROM book_mind_map WHERE id=?");
    auto args = core::sqlArgs(id);
    QCoro::Task<core::SqlRows> query = self.rawQuery(sql, std::move(args));
    const core::SqlRows rows = co_await std::move(query);
    co_return mapper::firstRecord<BookMindMapEntity>(rows);
}

QCoro::Task<std::optional<BookMindMapEntity>> TBBookMindMap::findMindMap(QString id) const
{
    return SyncedRowLifeCycle(*this, kMindMapRows).find(std::move(id));
}

QCoro::Task<QList<BookMindMapEntity>> TBBookMindMap::findMindMapList(std::optional<QString> bookId,
                                                                     std::optional<bool> isDeleted,
                                                                     std::optional<bool> isDirty,
                                                                     std::optional<bool> isExpunged) const
{
    QueryConditionBuilder builder;
    SyncedRowFilter{bookId, isDeleted, isDirty, isExpunged}.addTo(builder);
    return SyncedRowLifeCycle(*this, kMindMapRows).list(std::move(builder), "sort ASC, createdAt ASC");
}

QCoro::Task<qint64> TBBookMindMap::nextSort(QString bookId) const
{
    // If maxSort answers with the -1 passed here, the result is 0; if it answers 4, the result is
    // 5. Nothing is reserved: two callers that both read before either inserts get the same
    // number.
    QCoro::Task<qint64> reading = SyncedRowLifeCycle(*this, kMindMapRows).maxSort(std::move(bookId), -1);
    co_return co_await std::move(reading) + 1;
}

QCoro::Task<qint64> TBBookMindMap::softDeleteMindMap(QString id) const
{
    return SyncedRowLifeCycle(*this, kMindMapRows).softDelete(std::move(id));
}

// Matches only a map in the trash, so restoring a live one leaves dirty and updatedAt alone. The
// expunged test is needed because hardDeleteMindMap leaves deletedAt above 0 on the rows it marks,
// and they must not come back.
QCoro::Task<qint64> TBBookMindMap::restoreMindMap(QString id) const
{
    const TBBookMindMap self = *this;
    const QString sql = QStringLiteral("UPDATE book_mind_map SET dirty=1, updatedAt=?, deletedAt=0 "
                                       "WHERE id=? AND deletedAt>0 AND IFNULL(expunged,0)!=1");
    auto args = core::sqlArgs(mapper::now(), id);
    QCoro::Task<qint64> restoring = self.rawUpdate(sql, std::move(args));
    co_return co_await std::move(restoring);
}

// Works only on a map in the trash. With isFromDB and usn 0 the row itself is deleted. With usn 7
// the DELETE matches nothing and the UPDATE below marks the row expunged and dirty instead. If the
// map was restored meanwhile, deletedAt is 0 and neither statement touches it.
QCoro::Task<qint64> TBBookMindMap::hardDeleteMindMap(QString id, bool isFromDB) const
{
    const TBBookMindMap self = *this;
    qint64 deleted = 0;
    if (isFromDB) {
        // A usn means a sync uploaded the map meanwhile: the service must hear of the erasure.
        const QString sql = QStringLiteral("DELETE FROM book_mind_map WHERE id=? AND deletedAt>0 "
                                           "AND IFNULL(expunged,0)!=1 AND IFNULL(usn,0)=0");
        auto args = core::sqlArgs(id);
        QCoro::Task<qint64> deleting = self.rawDelete(sql, std::move(args));
        deleted = co_await std::move(deleting);
    }
    // Reached with 0 both when isFromDB is false and when the DELETE matched no row; the two cases
    // share the marking below.
    if (deleted > 0) co_return deleted;
    const qint64 t = mapper::now();
    const QString sql = QStringLiteral("UPDATE book_mind_map SET expunged=1, dirty=1, updatedAt=?, deletedAt=? "
                                       "WHERE id=? AND deletedAt>0 AND IFNULL(expunged,0)!=1");
    auto args = core::sqlArgs(t, t, id);
    QCoro::Task<qint64> erasing = self.rawUpdate(sql, std::move(args));
    co_return co_await std::move(erasing);
}

QCoro::Task<qint64> TBBookMindMap::deleteMindMapFromDB(QString id) const
{
    return SyncedRowLifeCycle(*this, kMindMapRows).deleteFromDB(std::move(id));
}

QCoro::Task<qint64> TBBookMindMap::deleteByBookId(QString bookId) const
{
    return SyncedRowLifeCycle(*this, kMindMapRows).deleteByBook(std::move(bookId));
}

QCoro::Task<void> TBBookMindMap::clearTargetBindings(QString targetId, bool isSyncData) const
{
    QCoro::Task<void> work = clearTargetBindings(QSet<QString>{targetId}, isSyncData);
    co_await std::move(work);
}

QCoro::Task<void> TBBookMindMap::clearTargetBindings(QSet<QString> targetIds, bool isSyncData) const
{
    // Returns before a transaction is opened, as there is nothing to look for.
    if (targetIds.isEmpty()) co_return;
    // Captures copies and calls the method on bound, the mapper it is given, so that reading and
    // writing share one transaction.
    auto body = [targetIds, isSyncData](TBBookMindMap bound) { return bound.clearTargetBindingsIn(targetIds, isSyncData); };
    QCoro::Task<void> work = inMindMapTransaction<void>(*this, body);
    co_await std::move(work);
}

// Goes through the maps of all books, those in the trash included, so a map restored later does
// not bring back a link to a removed target. Each document is written back whole and without
// comparing it first, so this needs the transaction: a change saved between the listing and the
// update would be overwritten.
QCoro::Task<void> TBBookMindMap::clearTargetBindingsIn(QSet<QString> targetIds, bool isSyncData) const
{
    const TBBookMindMap self = *this;
    auto listing = self.findMindMapList(std::nullopt, std::nullopt, std::nullopt, false);
    const auto mindMaps = co_await std::move(listing);
    const qint64 t = mapper::now();
    for (const auto &mindMap : mindMaps) {
        const std::optional<QString> rewritten = MindMapDocumentUtil::clearTargetBinding(mindMap.documentJson, targetIds);
        // No result means the document needs no change; skipping it keeps untouched maps from
        // being marked dirty.
        if (!rewritten) continue;
        const QString sql = QStringLiteral("UPDATE book_mind_map SET documentJson=?, dirty=?, updatedAt=? WHERE id=?");
        // During a sync the row keeps its own flag and time: dirty 0 and updatedAt 100 stay as
        // they are. Otherwise they become 1 and t.
        auto args = core::sqlArgs(*rewritten, isSyncData ? mindMap.dirty : qint64(1),
                                  isSyncData ? mindMap.updatedAt : t, mindMap.id);
        co_await self.rawUpdate(sql, std::move(args));
    }
}

// Adds up the counts of the book's documents, trash included. Two maps with 3 and 2 matches give
// 5, whereas clearMarkersByBookId would report 2 if it changed both.
QCoro::Task<qint64> TBBookMindMap::countMarkerReferences(QString bookId, QSet<QString> markerIds) const
{
    const TBBookMindMap self = *this;
    auto listing = self.findMindMapList(bookId, std::nullopt, std::nullopt, false);
    const auto mindMaps = co_await std::move(listing);
    qint64 count = 0;
    for (const auto &mindMap : mindMaps) count += MindMapDocumentUtil::countNodeMarkers(mindMap.documentJson, markerIds);
    co_return count;
}

QCoro::Task<qint64> TBBookMindMap::clearMarkersByBookId(QString bookId, QSet<QString> markerIds) const
{
    // With no ids the answer is 0 changed maps, and no document is loaded.
    if (markerIds.isEmpty()) co_return 0;
    auto body = [bookId, markerIds](TBBookMindMap bound) { return bound.clearMarkersIn(bookId, markerIds); };
    QCoro::Task<qint64> work = inMindMapTransaction<qint64>(*this, body);
    co_return co_await std::move(work);
}

// Expects to run in a transaction for the same reason as clearTargetBindingsIn. There is no sync
// variant, so each rewritten map is marked dirty, with one shared time for the whole run.
QCoro::Task<qint64> TBBookMindMap::clearMarkersIn(QString bookId, QSet<QString> markerIds) const
{
    const TBBookMindMap self = *this;
    const qint64 t = mapper::now();
    auto listing = self.findMindMapList(bookId, std::nullopt, std::nullopt, false);
    const auto mindMaps = co_await std::move(listing);
    qint64 changed = 0;
    for (const auto &mindMap : mindMaps) {
        const std::optional<QString> rewritten = MindMapDocumentUtil::clearNodeMarkers(mindMap.documentJson, markerIds);
        if (!rewritten) continue;
        const QString sql = QStringLiteral("UPDATE book_mind_map SET documentJson=?, dirty=1, updatedAt=? WHERE id=?");
        auto args = core::sqlArgs(*rewritten, t, mindMap.id);
        co_await self.rawUpdate(sql, std::move(args));
        // Counts maps rewritten, not markers removed.
        ++changed;
    }
    co_return changed;
}

QCoro::Task<qint64> TBBookMindMap::getTotalRow() const
{
    // Counts dirty rows, not all maps.
    return SyncedRowLifeCycle(*this, kMindMapRows).countDirty();
}
