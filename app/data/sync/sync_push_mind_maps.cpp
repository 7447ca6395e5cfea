/*
 * Uploads the dirty mind maps of every book in batches and writes the service's answer back into
 * the table. Each round of the push reads the dirty rows, cleans their marker tags, splits them
 * and sends the batches in order; a batch is then acknowledged in one transaction, or its conflict
 * is settled. Conflicts and repaired ids lead to a new round, because the rows in hand no longer
 * match the table. The sets of handled conflicts and skipped ids outlive the rounds, so that the
 * same conflict is not settled twice. Scanning, cleaning, splitting and compressing run in worker
 * threads, and the session is checked after waits so that an ended one does not go on.
 */
#include "data/sync/sync_push_mind_maps.h"

#include "data/http/api.h"
#include "core/later_turn.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_pull_mind_maps.h"
#include "data/sync/sync_push_kind.h"
#include "data/sync/sync_request.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "entity/book/book_entity.h"
#include "entity/http/response_entity.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/gzip_util.h"
#include "utils/log_util.h"
#include "utils/mind_map/mind_map_document_util.h"
#include "utils/mind_map/mind_map_node_marker_config.h"
#include "utils/mind_map/mind_map_sync_util.h"

#include "core/sqlite/sqlite_connection.h"

#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <stdexcept>

namespace {

using MindMapRows = std::shared_ptr<QList<BookMindMapEntity>>;

// Mind maps read on the database thread: a map holds its whole document, and turning a
// hundred of them into records must not hold up the window.
constexpr const char *kMindMapPushColumns =
    "id,bookId,title,documentJson,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt";

// `where` is pasted into the statement and may carry an ORDER BY; values belong in `args`. The
// mapper decides the context: built from a session it reads on its own, built from a transaction
// it reads inside it.
QCoro::Task<QList<BookMindMapEntity>> mindMapReadRows(TBBase mapper, QString where, core::SqlArgs args)
{
    const QString sql = QStringLiteral("SELECT ") + QString::fromLatin1(kMindMapPushColumns) +
                        QStringLiteral(" FROM book_mind_map WHERE ") + where;
    // Shared with the callback, so the list stays alive for as long as the reader holds on to it.
    auto rows = std::make_shared<QList<BookMindMapEntity>>();
    auto onRow = [rows](const core::SqliteRowCursor &row) {
        BookMindMapEntity map;
        // The numbers are positions in kMindMapPushColumns, from 0 for id to 10 for deletedAt. A
        // column added in the middle shifts all that follow. userId is not read here; the push
        // sets it later.
        map.id = row.text(0);
        map.bookId = row.text(1);
        map.title = row.text(2);
        map.documentJson = row.text(3);
        map.sort = row.integer(4);
        map.usn = row.integer(5);
        map.dirty = row.integer(6);
        map.expunged = row.integer(7);
        map.createdAt = row.integer(8);
        map.updatedAt = row.integer(9);
        map.deletedAt = row.integer(10);
        rows->append(std::move(map));
    };
    QCoro::Task<void> reading = mapper.rawQueryEach(sql, std::move(args), onRow);
    co_await reading;
    // Moved out after the read has ended, when the callback adds no more rows; the documents are
    // not copied.
    co_return std::move(*rows);
}

// Empty when no row has the id. It reads the same columns as the push itself, so an
// acknowledgement compares like with like.
QCoro::Task<std::optional<BookMindMapEntity>> mindMapReadOne(TBBase mapper, QString id)
{
    QCoro::Task<QList<BookMindMapEntity>> reading =
        mindMapReadRows(std::move(mapper), QStringLiteral("id=?"), core::sqlArgs(id));
    const QList<BookMindMapEntity> rows = co_await reading;
    if (rows.isEmpty()) co_return std::nullopt;
    co_return rows.front();
}

// Lets go of large documents in a worker thread: freeing a hundred documents of a
// mebibyte would otherwise hold up the window for a while.
template<typename T>
void mindMapReleaseOffThread(T &value)
{
    // The value is moved into the closure and must not be used by the caller afterwards. `gone`
    // dies at the end of the worker's body, which is where the memory is freed, provided nobody
    // else still shares it. The future is dropped: nobody waits for the release.
    auto release = [held = std::move(value)]() mutable { T gone = std::move(held); };
    (void)QtConcurrent::run(std::move(release));
}

// Which rows may hold marker tags worth cleaning: live rows whose document mentions
// one (JSON may spell the class name with \u escapes, so such a text is always looked
// at). Off the UI thread: the documents can be large.
QCoro::Task<QList<qsizetype>> mindMapMarkerCandidates(MindMapRows rows)
{
    // Holds the shared list rather than a copy, so the rows must not change during the scan; the
    // caller waits for the result before it touches them.
    auto work = [rows]() {
        QList<qsizetype> candidates;
        const QLatin1String prefix(MindMapDocumentUtil::kMarkerPrefix);
        for (qsizetype i = 0; i < rows->size(); ++i) {
            const BookMindMapEntity &row = rows->at(i);
            // The second search is for the two characters backslash and u. It lets some maps
            // through that hold no marker, which costs a needless cleaning but misses none that is
            // escaped.
            if (row.expunged != 1
                && (row.documentJson.contains(prefix) || row.documentJson.contains(QLatin1String("\\u"))))
                candidates.append(i);
        }
        return candidates;
    };
    // The result holds indexes into `rows`, not ids, so it is valid only while that list keeps its
    // order and length.
    QFuture<QList<qsizetype>> future = QtConcurrent::run(std::move(work));
    co_return co_await core::laterTurn(future);
}

// One self-contained job: the document with the marker names of its book, so that the workers need
// neither the database nor the shared rows.
struct MindMapMarkerCleaning {
    QString documentJson;
    QHash<QString, QString> names;
};

// Every document cleaned at once, spread over the worker threads.
QCoro::Task<QList<std::optional<QString>>> mindMapSanitizeOffThread(QList<MindMapMarkerCleaning> jobs)
{
    // This outer work blocks its own worker thread until all documents are done, which keeps the
    // waiting away from the caller's thread.
    auto work = [jobs = std::move(jobs)]() {
        std::function<std::optional<QString>(const MindMapMarkerCleaning &)> clean =
            [](const MindMapMarkerCleaning &job) { return MindMapDocumentUtil::sanitizeNodeMarkers(job.documentJson, job.names); };
        // The mapped results keep the order of the jobs; mindMapCleanMarkers relies on result i
        // belonging to job i.
        return QtConcurrent::blockingMapped<QList<std::optional<QString>>>(jobs, clean);
    };
    QFuture<QList<std::optional<QString>>> future = QtConcurrent::run(std::move(work));
    co_return co_await core::laterTurn(future);
}

// The marker names of a book, read once per book; none when the book is gone.
using MindMapBookMarkerNames = std::shared_ptr<QHash<QString, std::optional<QHash<QString, QString>>>>;

// Ten maps of one book cost a single read of that book. The cache lives as long as one cleaning
// transaction, so names changed later are read anew next time.
QCoro::Task<std::optional<QHash<QString, QString>>> mindMapMarkerNamesOf(WriterTransaction transaction,
                                                                          QString bookId,
                                                                          MindMapBookMarkerNames known)
{
    // A hit may hold an empty value: a missing book is remembered too, and is not looked up again
    // for its other maps.
    if (const auto it = known->constFind(bookId); it != known->constEnd()) co_return *it;
    QCoro::Task<std::optional<BookEntity>> finding = TBBook(transaction).findBook(bookId, false);
    const std::optional<BookEntity> book = co_await finding;
    std::optional<QHash<QString, QString>> names;
    if (book) names = MindMapNodeMarkerConfig::decode(book->mindMapMarkerJson).markerNames();
    known->insert(bookId, names);
    co_return names;
}

// Works in three steps inside one transaction: gather the current rows with their marker names,
// clean all documents at once in the workers, then save the changed ones. The transaction stays
// open while the workers run.
QCoro::Task<void> mindMapCleanMarkers(WriterTransaction transaction, MindMapRows rows, QList<qsizetype> candidates)
{
    const TBBookMindMap maps(transaction);
    const auto known = std::make_shared<QHash<QString, std::optional<QHash<QString, QString>>>>();
    // `cleaned`, `stored` and `jobs` run in parallel. With candidates 1, 4 and 7 and no book for
    // 4, `cleaned` is {1, 7} and index 1 in all three means row 7.
    QList<qsizetype> cleaned;
    QList<BookMindMapEntity> stored;
    QList<MindMapMarkerCleaning> jobs;
    for (const qsizetype at : candidates) {
        const BookMindMapEntity &row = rows->at(at);
        QCoro::Task<std::optional<QHash<QString, QString>>> naming = mindMapMarkerNamesOf(transaction, row.bookId, known);
        const std::optional<QHash<QString, QString>> names = co_await naming;
        // A map whose book is not here keeps its markers: nothing says which are stale.
        if (!names) continue;
        // The stored row, not the one read before: an editor may have saved since, and
        // its newer document must not be overwritten by the older one.
        QCoro::Task<std::optional<BookMindMapEntity>> finding = mindMapReadOne(TBBase(transaction), row.id);
        std::optional<BookMindMapEntity> current = co_await finding;
        // A map removed or erased since the first read is not cleaned; its entry in `rows` stays
        // as it was read.
        if (!current || current->expunged == 1) continue;
        cleaned << at;
        jobs << MindMapMarkerCleaning{current->documentJson, *names};
        // Moved last, because the job above still takes the document from it.
        stored << std::move(*current);
    }
    if (jobs.isEmpty()) co_return;
    QCoro::Task<QList<std::optional<QString>>> cleaning = mindMapSanitizeOffThread(std::move(jobs));
    const QList<std::optional<QString>> documents = co_await cleaning;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        // No result means there is nothing to save, and the entry in `rows` remains the earlier
        // reading. If an editor saved meanwhile, the acknowledgement notices the difference and
        // leaves the map dirty.
        if (!documents[i]) continue;
        BookMindMapEntity &map = stored[i];
        map.documentJson = *documents[i];
        // The cleaned row is stored and also replaces its entry in the upload list. Without the
        // second part the old document would go up, and the acknowledgement would find a stored
        // row that differs from the one sent.
        QCoro::Task<qint64> saving = maps.updateMindMap(map);
        co_await saving;
        (*rows)[cleaned[i]] = map;
    }
    mindMapReleaseOffThread(stored);
}

// The rows' payloads as one compressed JSON array, built off the UI thread.
QFuture<core::Json> mindMapCompressedBody(QList<BookMindMapEntity> batch)
{
    // The closure owns its batch, so the caller may move or release its own list while the
    // compression is still running.
    auto work = [batch = std::move(batch)]() {
        core::Json list = core::Json::array();
        // The user's id travels in the record's JSON; the table has no such column.
        for (const BookMindMapEntity &row : batch) list.push_back(row.toJson());
        // The compressed bytes are wrapped as a binary JSON value, which holds them as they are;
        // they are not text and must not be treated as a string.
        const QByteArray bytes = GZipUtil::gzipEncodeData(list);
        return core::Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    };
    // Returns the running future instead of waiting, which lets the push start the next body while
    // the current batch is being sent.
    return QtConcurrent::run(std::move(work));
}

// Takes the rows by value so that callers can move them in and no second set of documents is made
// on the way.
QCoro::Task<QList<QList<BookMindMapEntity>>> mindMapSplitOffThread(QList<BookMindMapEntity> rows)
{
    auto work = [rows = std::move(rows)]() { return MindMapSyncUtil::splitPushBatches(rows); };
    QFuture<QList<QList<BookMindMapEntity>>> future = QtConcurrent::run(std::move(work));
    co_return co_await core::laterTurn(future);
}

// Each sent map ends in one of four ways: gone and skipped, edited and numbered, erased and
// removed, or unchanged and marked clean. It runs in a transaction, so a throw for one map keeps
// the others from being settled as well.
QCoro::Task<void> mindMapAcknowledge(WriterTransaction transaction, QList<BookMindMapEntity> batch,
                                     QHash<QString, qint64> usns)
{
    const TBBookMindMap maps(transaction);
    for (const BookMindMapEntity &sent : batch) {
        // A missing id would give 0 here, but _acknowledgedUsns has already refused a reply that
        // lacks one.
        const qint64 usn = usns.value(sent.id);
        QCoro::Task<std::optional<BookMindMapEntity>> finding = mindMapReadOne(TBBase(transaction), sent.id);
        const std::optional<BookMindMapEntity> stored = co_await finding;
        if (!stored) {
            // An erased map may go away meanwhile; a live one must not.
            if (sent.expunged == 1) continue;
            throw std::runtime_error(SyncPushMindMaps::kDeletedDuringUpload);
        }
        // If the service answers 42, a map edited meanwhile gets usn=42 and keeps its dirty mark,
        // while an unchanged one gets usn=42 and dirty=0. The test stands before the removal
        // below, so an erased map that has changed since is not deleted.
        if (!MindMapSyncUtil::hasSameSnapshot(*stored, sent)) {
            // Edited during the upload: the edit goes up in a later sync.
            QCoro::Task<qint64> numbering =
                maps.rawUpdate(QStringLiteral("UPDATE book_mind_map SET usn=? WHERE id=?"), core::sqlArgs(usn, sent.id));
            co_await numbering;
            continue;
        }
        // The row had to stay until now, as it was the record that a deletion was still to be
        // sent.
        if (sent.expunged == 1) {
            QCoro::Task<qint64> deleting = maps.deleteMindMapFromDB(sent.id);
            co_await deleting;
            continue;
        }
        // The stored row is the one sent: only the usn and the mark change.
        QCoro::Task<qint64> settling = maps.rawUpdate(
            QStringLiteral("UPDATE book_mind_map SET usn=?, dirty=0 WHERE id=?"), core::sqlArgs(usn, sent.id));
        co_await settling;
    }
}

// Settles the conflict on `conflictId`; a locally kept copy's new id lands in `kept`.
QCoro::Task<void> mindMapSettle(WriterTransaction transaction, QString conflictId, std::optional<core::Json> cloudRow,
                                std::shared_ptr<QMap<QString, QString>> kept)
{
    const TBBookMindMap maps(transaction);
    // Read inside the transaction, so the decision rests on the map as it is now and not on the
    // copy that was sent.
    QCoro::Task<std::optional<BookMindMapEntity>> finding = maps.findMindMap(conflictId);
    std::optional<BookMindMapEntity> local = co_await finding;
    // Without the local row there is nothing to settle; the throw ends the transaction and the
    // caller marks the conflict as unsettled.
    if (!local) throw std::runtime_error(SyncPushMindMaps::kLocalMapChanged);

    if (cloudRow) {
        const BookMindMapEntity cloud = BookMindMapEntity::fromJson(*cloudRow);
        // Taken over before the comparison, so both ways below store the cloud's number: whether
        // the maps agree or the local one goes up again, the row is based on the cloud's state.
        local->usn = cloud.usn;
        if (SyncPullMindMaps::sameContent(*local, cloud)) {
            // Both sides hold the same map: nothing needs uploading.
            QCoro::Task<qint64> settling = maps.updateMindMap(*local, true);
            co_await settling;
            co_return;
        }
        // When the contents differ, neither is lost: the cloud's map is stored as a copy of its
        // own, and the local one keeps the id.
        QCoro::Task<BookMindMapEntity> copying = SyncPullMindMaps::createCloudConflictCopy(transaction, cloud);
        co_await copying;
        // Changed now, so that the local content goes up over the cloud's.
        QCoro::Task<qint64> keeping = maps.updateMindMap(*local);
        co_await keeping;
        co_return;
    }
    // Without a cloud row the service no longer has the map. If it is erased or in the trash here
    // too, both sides agree and the row can go.
    if (local->expunged == 1 || local->isDeleted()) {
        QCoro::Task<qint64> deleting = maps.deleteMindMapFromDB(local->id);
        co_await deleting;
        co_return;
    }
    // Live local content outlasts the deletion in the cloud under a new id; the pair of old and
    // new id is what the caller publishes.
    QCoro::Task<BookMindMapEntity> keeping = SyncPullMindMaps::preserveLocalAfterCloudDeletion(transaction, *local);
    const BookMindMapEntity copy = co_await keeping;
    kept->insert(local->id, copy.id);
}

// Both ways out answer restart, since the batch was not acknowledged and the table may have
// changed. An unsettled conflict is no error of the push: its map is put on the skip list, which
// takes it out of the next round.
QCoro::Task<_MindMapPushBatchStatus> mindMapSettleConflict(std::shared_ptr<SyncUtil> engine,
                                                           SyncPushConflict conflict, QStringList sentIds,
                                                           std::shared_ptr<SyncPushKind::RefusalState> state,
                                                           WriterSession session)
{
    // Filled inside the transaction and read after it, hence shared. It is looked at only once the
    // commit is certain.
    const auto kept = std::make_shared<QMap<QString, QString>>();
    auto body = [id = conflict.conflictId, cloudRow = conflict.cloudRow, kept](WriterTransaction transaction) {
        return mindMapSettle(transaction, id, cloudRow, kept);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
    const bool committed = co_await running;
    // Comes before the test of the commit, so that an ended session is not mistaken for a conflict
    // that could not be settled.
    session.check();
    if (!committed) {
        // Not settled: the map stays as it is, dirty and counted, and the rest goes up.
        SyncPushKind::skipUnsettledConflict(*engine, *state, QStringLiteral("mindMap"), conflict.conflictId, sentIds,
                                            QString::fromUtf8(SyncPushMindMaps::kSettleFailed));
        co_return _MindMapPushBatchStatus::restart;
    }
    // Filled in one case alone: the cloud had deleted a map that was still live here. The other
    // ways of settling keep the id, so there is nothing for an editor to follow.
    if (!kept->isEmpty()) {
        // An open editor of the map follows it to its new id.
        LogUtil::w(QStringLiteral("云端已删除的脑图含有本机内容，已保留为副本 id=") + conflict.conflictId);
        QCoro::Task<void> publishing =
            engine->_publishIdentityRepair(
                SyncIdentityRepairResult(QMap<QString, SyncIdentityRepairResult::Replacements>{{QStringLiteral("mindMap"), *kept}}),
                session);
        co_await publishing;
        engine->showToast(QString::fromUtf8(SyncUtil::kPreservedCopyToast));
    }
    co_return _MindMapPushBatchStatus::restart;
}

} // namespace

// All or nothing: for a batch of maps a and b, a reply that names only a gives no result, and the
// caller then writes nothing. Ids in the reply that are not part of the batch are ignored.
std::optional<QHash<QString, qint64>> SyncPushMindMaps::_acknowledgedUsns(const core::Json &usnMap,
                                                                          const QList<BookMindMapEntity> &batch)
{
    if (!usnMap.is_object()) return std::nullopt;
    QHash<QString, qint64> usns;
    for (const BookMindMapEntity &row : batch) {
        const auto it = usnMap.find(row.id.toStdString());
        if (it == usnMap.end() || !it->is_number()) return std::nullopt;
        // A number may arrive as a fraction: 12.0 and 12.9 both become 12. Infinity and NaN are
        // refused first, since their conversion to an integer has no defined result.
        if (it->is_number_float()) {
            const double value = it->get<double>();
            if (!std::isfinite(value)) return std::nullopt;
            usns.insert(row.id, qint64(std::trunc(value)));
        } else if (it->is_number_unsigned()) {
            // The JSON library keeps signed and unsigned integers as separate kinds, so each is
            // read by its own type.
            usns.insert(row.id, qint64(it->get<std::uint64_t>()));
        } else {
            usns.insert(row.id, it->get<qint64>());
        }
    }
    return usns;
}

// Changes `rows` in place, so the caller uploads the cleaned documents. The scan outside the
// transaction is a mere filter; the rows it picks are read again inside.
QCoro::Task<bool> SyncPushMindMaps::_sanitizeDirtyMindMapMarkers(std::shared_ptr<SyncUtil> engine, MindMapRows rows,
                                                                 WriterSession session)
{
    QCoro::Task<QList<qsizetype>> scanning = mindMapMarkerCandidates(rows);
    QList<qsizetype> candidates = co_await scanning;
    session.check();
    // Most of the cost is avoided here: without a candidate no write transaction is opened.
    if (candidates.isEmpty()) co_return true;

    auto body = [rows, candidates](WriterTransaction transaction) {
        return mindMapCleanMarkers(transaction, rows, candidates);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
    const bool committed = co_await running;
    session.check();
    // The one error event of this step; the caller simply returns false.
    if (!committed) SyncPushKind::report(engine, QString::fromUtf8(kMarkerCleanFailed), session);
    co_return committed;
}

namespace {

// One batch whose compressed body is on its way (made while the batch before was sent).
QCoro::Task<_MindMapPushBatchStatus> mindMapSendBatch(std::shared_ptr<SyncUtil> engine, QList<BookMindMapEntity> batch,
                                                      QFuture<core::Json> body,
                                                      SyncPushMindMaps::HandledConflictIds handledConflictIds,
                                                      std::shared_ptr<SyncPushKind::RefusalState> state,
                                                      WriterSession session)
{
    using P = SyncPushMindMaps;
    // Needed on several paths below: the sync event, the repair of ids and the marking of an
    // unsettled conflict.
    QStringList ids;
    ids.reserve(batch.size());
    for (const BookMindMapEntity &row : batch) ids << row.id;
    LogUtil::d(QStringLiteral("上传脑图数量: ") + QString::number(batch.size()));

    SyncRequest request;
    // The body was started earlier and may be finished already; the session is checked after the
    // wait and before the request goes out.
    request.data = co_await core::laterTurn(body);
    session.check();
    QCoro::Task<ResponseEntity> sending = engine->_requestSync(API::pushMindMap(), request, session);
    const ResponseEntity reply = co_await sending;

    if (reply.isSuccess() && reply.data.is_object()) {
        const core::Json &data = reply.data;
        const auto flag = data.find("conflict");
        // Only a true boolean counts. A missing field, null or the text "true" means no conflict,
        // and the reply is read as an acknowledgement.
        const bool conflicted = flag != data.end() && flag->is_boolean() && flag->get<bool>();
        if (conflicted) {
            const SyncPushConflict conflict = SyncPushConflict::fromReply(data, QStringLiteral("cloudMindMap"));
            LogUtil::w(QStringLiteral("云端同步冲突 kind=mindMap, id=") + conflict.conflictId + QStringLiteral(", cloudRow=") +
                       (conflict.cloudRow ? QStringLiteral("1") : QStringLiteral("0")));
            // An id that comes back although it was settled once would otherwise go round without
            // end, and an empty one names no map to settle.
            if (conflict.conflictId.isEmpty() || handledConflictIds->contains(conflict.conflictId)) {
                // Cannot be settled here: the map stays dirty and counted, the rest goes up.
                SyncPushKind::skipUnsettledConflict(*engine, *state, QStringLiteral("mindMap"), conflict.conflictId, ids,
                                                    conflict.conflictReason.value_or(QString::fromUtf8(P::kConflict)));
                co_return _MindMapPushBatchStatus::restart;
            }
            // Remembered before the settling starts, so a second conflict on this map takes the
            // skip branch above, however the first attempt ends.
            handledConflictIds->insert(conflict.conflictId);
            QCoro::Task<_MindMapPushBatchStatus> settling = mindMapSettleConflict(engine, conflict, ids, state, session);
            co_return co_await settling;
        }

        const auto usnMap = data.find("usnMap");
        // A reply without the map of numbers is treated like an incomplete one: an error is
        // reported and the whole batch stays dirty.
        const std::optional<QHash<QString, qint64>> usns =
            usnMap == data.end() ? std::nullopt : P::_acknowledgedUsns(*usnMap, batch);
        if (!usns) {
            LogUtil::e(QStringLiteral("上传脑图失败:") + QString::fromUtf8(P::kMalformedAck));
            SyncPushKind::report(engine, QString::fromUtf8(P::kMalformedAck), session);
            co_return _MindMapPushBatchStatus::error;
        }
        // Takes copies of the batch and the numbers, because the event loop below still reads the
        // batch after the transaction.
        auto body = [batch, usns = *usns](WriterTransaction transaction) {
            return mindMapAcknowledge(transaction, batch, usns);
        };
        QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
        const bool acknowledged = co_await running;
        // A transaction of an ended session did not commit: the run stops without a word.
        session.check();
        if (!acknowledged) {
            LogUtil::e(QStringLiteral("上传脑图数据成功，更新本地数据事务操作失败"));
            SyncPushKind::report(engine, QString::fromUtf8(P::kAckFailed), session);
            co_return _MindMapPushBatchStatus::error;
        }
        engine->_fireDataSynced(SyncDataDirection::push, SyncDataCategory::mindMap, ids, reply.message, session);
        // One event per book, not per map: rows of books A, A and B fire two. A map without a book
        // id fires none.
        QSet<QString> told;
        for (const BookMindMapEntity &row : batch) {
            if (row.bookId.isEmpty() || told.contains(row.bookId)) continue;
            told.insert(row.bookId);
            eventBus.fire(MindMapDataChangedEvent(row.bookId));
        }
        co_return _MindMapPushBatchStatus::success;
    }

    // Reached by refused requests and by successes whose data is no object. The repair gets to see
    // the reply first, since an identity conflict can be put right without an error.
    const std::shared_ptr<SyncRunSteps> steps = engine->runSteps();
    QCoro::Task<_IdentityRepairStatus> repairing =
        steps->repairIdentityConflict(engine, reply, SyncDataCategory::mindMap, QStringLiteral("mindMap"), ids, session);
    const _IdentityRepairStatus repair = co_await repairing;
    // The batches in hand still carry the old ids, so the table has to be read again.
    if (repair == _IdentityRepairStatus::repaired) co_return _MindMapPushBatchStatus::restart;
    // Returned without a report from here, unlike the failure at the end of this method.
    if (repair == _IdentityRepairStatus::failed) co_return _MindMapPushBatchStatus::error;
    // A success status whose data is not an object says nothing a person could act on.
    const QString message = reply.isSuccess() ? QString::fromUtf8(SyncUtil::kMalformedSyncReply) : reply.message;
    LogUtil::e(QStringLiteral("上传脑图失败:") + message);
    SyncPushKind::report(engine, message, session);
    co_return _MindMapPushBatchStatus::error;
}

} // namespace

QCoro::Task<_MindMapPushBatchStatus> SyncPushMindMaps::_pushMindMapBatch(std::shared_ptr<SyncUtil> engine,
                                                                         QList<BookMindMapEntity> batch,
                                                                         HandledConflictIds handledConflictIds,
                                                                         WriterSession session)
{
    // The body is made from a copy of the batch, so this has to come before the batch is moved
    // into the call below.
    QFuture<core::Json> body = mindMapCompressedBody(batch);
    // A fresh state for this single call: what it skips is not remembered for the next one. Acting
    // on a restart is left to the caller.
    const auto state = std::make_shared<SyncPushKind::RefusalState>();
    QCoro::Task<_MindMapPushBatchStatus> sending = mindMapSendBatch(
        std::move(engine), std::move(batch), std::move(body), std::move(handledConflictIds), state, session);
    co_return co_await sending;
}

QCoro::Task<bool> SyncPushMindMaps::_pushMindMap(std::shared_ptr<SyncUtil> engine, WriterSession session,
                                                 HandledConflictIds handledConflictIds)
{
    // Callers may pass no set; one that is passed is shared, so conflicts handled earlier stay
    // known in this push.
    if (!handledConflictIds) handledConflictIds = std::make_shared<QSet<QString>>();
    // The maps this push left behind (conflicts it could not settle): dirty, counted once.
    const auto state = std::make_shared<SyncPushKind::RefusalState>();
    for (;;) {
        // Every book's dirty maps, in the trash and erased ones included.
        QCoro::Task<QList<BookMindMapEntity>> reading =
            mindMapReadRows(TBBase(session), QStringLiteral("dirty=1 ORDER BY sort ASC, createdAt ASC"), {});
        const auto rows = std::make_shared<QList<BookMindMapEntity>>(co_await reading);
        session.check();
        // Skipped maps are still dirty and turn up in each reading. Without this the loop would
        // send them again and meet the same conflict every time.
        rows->removeIf([&state](const BookMindMapEntity &row) { return state->skippedIds.contains(row.id); });
        // Also the way out when nothing but skipped maps is left: they stay for a later sync, and
        // the push itself counts as done.
        if (rows->isEmpty()) co_return true;

        // Has to precede the splitting, because it replaces entries of `rows` and the batches are
        // made from what is there afterwards.
        QCoro::Task<bool> cleaning = _sanitizeDirtyMindMapMarkers(engine, rows, session);
        const bool cleaned = co_await cleaning;
        if (!cleaned) co_return false;

        const qint64 userId = session.userId().value_or(0);
        // Set after the cleaning, which puts freshly read rows into the list, and those carry no
        // user id.
        for (BookMindMapEntity &row : *rows) row.userId = userId;
        LogUtil::d(QStringLiteral("需要上传") + QString::number(rows->size()) + QStringLiteral("条脑图数据"));
        // Moves the rows out of the shared list; from here on the batches hold them, and `rows` is
        // not used again in this round.
        QCoro::Task<QList<QList<BookMindMapEntity>>> splitting = mindMapSplitOffThread(std::move(*rows));
        QList<QList<BookMindMapEntity>> batches = co_await splitting;
        session.check();

        bool restart = false;
        // Each batch is compressed while the one before it is on its way.
        QFuture<core::Json> nextBody = batches.isEmpty() ? QFuture<core::Json>() : mindMapCompressedBody(batches.front());
        for (qsizetype i = 0; i < batches.size(); ++i) {
            QFuture<core::Json> body = nextBody;
            // With three batches, body 0 is started before the loop; while it is sent, body 1 is
            // compressed, then body 2 during the second request. The last turn starts none. At
            // most one body is prepared ahead.
            if (i + 1 < batches.size()) nextBody = mindMapCompressedBody(batches[i + 1]);
            QCoro::Task<_MindMapPushBatchStatus> sending =
                mindMapSendBatch(engine, batches[i], body, handledConflictIds, state, session);
            const _MindMapPushBatchStatus status = co_await sending;
            // The failure has been dealt with further down, so no second event is fired here; the
            // documents are released before leaving.
            if (status == _MindMapPushBatchStatus::error) {
                mindMapReleaseOffThread(batches);
                co_return false;
            }
            // The remaining batches are dropped along with a body already compressed: they were
            // built from rows read before the change, and the next round reads those maps again.
            if (status == _MindMapPushBatchStatus::restart) {
                restart = true;
                break;
            }
        }
        mindMapReleaseOffThread(batches);
        // Every batch was acknowledged. A map edited during the upload is still dirty but is not
        // sent again in this push.
        if (!restart) co_return true;
        // A settled conflict or a repaired identity: everything is read and cleaned anew;
        // the batches acknowledged so far are clean and do not go up again.
    }
}

