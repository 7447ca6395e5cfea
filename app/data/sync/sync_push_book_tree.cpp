// The push of volumes, chapters and statistics, with the parent-book checks before
// volumes and chapters go up.

#include "data/sync/sync_push_book_tree.h"

#include "core/worker_task.h"
#include "core/later_turn.h"
#include "data/http/api.h"
#include "data/local/mapper/mapper_values.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_deletion_preserver.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_identity_repair_util.h"
#include "data/sync/sync_push_groups_books.h"
#include "data/sync/sync_push_kind.h"
#include "data/sync/sync_request.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_upload_ack.h"
#include "data/sync/sync_util.h"
#include "entity/book/book_entity.h"
#include "entity/http/response_entity.h"
#include "event/app_events.h"
#include "utils/gzip_util.h"
#include "utils/id_util.h"
#include "utils/list_util.h"
#include "utils/log_util.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

using BookTreePassOutcome = SyncUtil::PushPassOutcome;

QString bookTreePayloadId(const core::Json &payload)
{
    // A payload whose id is missing or not a string gives an empty string instead of throwing.
    const auto it = payload.find("id");
    return it != payload.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

core::Json bookTreeChapterRowPayload(const core::Json &row)
{
    // Passing the stored row through the entity gives it the same fields and types as a payload
    // built by chapterPayload, apart from the userId added there. The acknowledgement uses this
    // function to render rows in that form.
    return ChapterEntity::fromJson(row).toJson();
}

QCoro::Task<core::SqlRows> bookTreeQuery(TBBase db, QString sql, core::SqlArgs args)
{
    // The statement and its arguments are taken by value and so live in this coroutine's frame
    // until the query ends. That allows callers to pass temporaries.
    QCoro::Task<core::SqlRows> reading = db.rawQuery(sql, args);
    co_return co_await reading;
}

QCoro::Task<qint64> bookTreeExec(TBBase db, QString sql, core::SqlArgs args)
{
    QCoro::Task<qint64> running = db.rawUpdate(sql, args);
    co_return co_await running;
}

QCoro::Task<bool> bookTreeIsActiveParent(TBBook books, QString bookId)
{
    QCoro::Task<QHash<QString, SyncParentState>> finding = books.findActiveSyncParents(QStringList{bookId});
    const QHash<QString, SyncParentState> parents = co_await finding;
    // The mapper's result holds only active parents, so a missing key covers both a book that does
    // not exist and one that is not active.
    co_return parents.contains(bookId);
}

// The marking of one orphan row, for volumes and chapters alike: `select` reads the
// row's usn when it is still a dirty live orphan candidate. A never-synced row is
// deleted only with `deleteNeverSynced` (volumes); a chapter's text is never deleted
// here (bookTreeKeepOrphanChapters keeps it).
QCoro::Task<bool> bookTreeMarkOrphan(QString table, QString select, QString rowId, QString bookId,
                                     bool deleteNeverSynced, WriterSession session)
{
    // This lambda is itself a coroutine and reads its captures from the closure object while it
    // runs. Keeping it in the named local `body`, which lives until the await below is over, keeps
    // those captures valid.
    auto body = [table, select, rowId, bookId, deleteNeverSynced](WriterTransaction transaction) -> QCoro::Task<void> {
        const TBBase db(transaction);
        QCoro::Task<core::SqlRows> reading = bookTreeQuery(db, select, core::sqlArgs(rowId, bookId));
        const core::SqlRows rows = co_await reading;
        // No row means the candidate has changed since it was listed: uploaded, deleted, or moved
        // to a new id by bookTreeKeepOrphanChapters. The transaction then ends without a change,
        // which still counts as success for the caller.
        if (rows.empty()) co_return;
        // The book may have come back meanwhile: then the row has a parent again.
        QCoro::Task<bool> asking = bookTreeIsActiveParent(TBBook(transaction), bookId);
        const bool active = co_await asking;
        if (active) co_return;
        const core::SqlValue usn = rows.front().value(QStringLiteral("usn"));
        // The usn is read as text and turned into a number, so null, "0" and text that is no
        // number all become 0 and mean never synced.
        const qint64 stored = usn.isNull() ? 0 : SyncPushBookTree::storedUsnNumber(usn.toString());
        if (stored == 0) {
            if (!deleteNeverSynced) co_return;
            // Never reached the service: nothing to tell it.
            QCoro::Task<qint64> deleting =
                bookTreeExec(db, QStringLiteral("DELETE FROM %1 WHERE id=?").arg(table), core::sqlArgs(rowId));
            co_await deleting;
            co_return;
        }
        const qint64 now = mapper::now();
        // A row the service knows is only marked, because the deletion still has to be uploaded.
        // With dirty=1 and expunged=1 a chapter is picked up by the deleted pass of the chapter
        // push; removing the row here would leave the cloud's copy in place.
        QCoro::Task<qint64> marking = bookTreeExec(
            db, QStringLiteral("UPDATE %1 SET expunged=1, dirty=1, updatedAt=?, deletedAt=? WHERE id=?").arg(table),
            core::sqlArgs(now, now, rowId));
        co_await marking;
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
    const bool committed = co_await running;
    session.check();
    // True says that the transaction went through, not that a row was changed: the early returns
    // in the body give true as well.
    co_return committed;
}

// Keeps the never-uploaded pending chapters of a book that exists neither here nor in
// the cloud, as the deletion preserver keeps local work: each moves to a new id (its
// references follow), gets "（本机保留）" after its title and goes into a new local
// book named after the lost one (with the same mark), outside any volume. Gives the
// chapters' replacements (empty when nothing was kept: the book came back meanwhile, or
// there was nothing to keep).
QCoro::Task<SyncIdentityRepairResult> bookTreeKeepOrphanChapters(WriterTransaction transaction, QString bookId)
{
    const TBBase db(transaction);
    // Takes only chapters with a usn of 0, where a missing usn counts as 0 too. These are the rows
    // bookTreeMarkOrphan refuses to delete; chapters with a real usn are left for that function to
    // mark.
    QCoro::Task<core::SqlRows> reading = bookTreeQuery(
        db,
        QStringLiteral("SELECT id FROM book_chapter WHERE COALESCE(bookId,'')=? AND dirty=1 AND expunged=0 AND "
                       "conflict=0 AND COALESCE(CAST(usn AS INTEGER),0)=0 ORDER BY sort, rowid"),
        core::sqlArgs(bookId));
    const core::SqlRows rows = co_await reading;
    if (rows.empty()) co_return SyncIdentityRepairResult();
    // The book may have come back meanwhile: then the chapters have a parent again.
    QCoro::Task<bool> asking = bookTreeIsActiveParent(TBBook(transaction), bookId);
    const bool active = co_await asking;
    if (active) co_return SyncIdentityRepairResult();

    QStringList ids;
    for (const core::SqlRow &row : rows) ids << row.value(QStringLiteral("id")).toString();
    // The name is read without asking whether the row is expunged, so a book deleted here but
    // still in the table can lend its name. Without a row, or with a blank name, the untitled name
    // is used.
    QCoro::Task<core::SqlRows> naming =
        bookTreeQuery(db, QStringLiteral("SELECT name FROM book WHERE id=?"), core::sqlArgs(bookId));
    const core::SqlRows named = co_await naming;
    QString name = named.empty() ? QString() : named.front().value(0).toString();
    if (name.trimmed().isEmpty()) name = QString::fromUtf8(SyncPushBookTree::kUntitledBook);

    const TBBook books(transaction);
    BookEntity kept;
    kept.id = IDUtil::getId();
    kept.name = name + QString::fromUtf8(SyncDeletionPreserver::kPreservedSuffix);
    QCoro::Task<qint64> sorting = books.getBookMaxSort(QString());
    // co_await binds tighter than the plus sign, so 1 is added to the awaited maximum: with a
    // highest sort of 4 the new book gets 5.
    kept.sort = co_await sorting + 1;
    QCoro::Task<qint64> creating = books.createBook(kept);
    co_await creating;

    // Gives the chapters new ids and reports each old id with its replacement. It runs before the
    // chapters are moved, so the UPDATE below has to address them by the new ids.
    QCoro::Task<SyncIdentityRepairResult> repairing =
        SyncIdentityRepairUtil::repairInTransaction(transaction, QStringLiteral("chapter"), ids);
    const SyncIdentityRepairResult repaired = co_await repairing;
    const SyncIdentityRepairResult::Replacements moved = repaired.replacementsFor(QStringLiteral("chapter"));
    for (const QString &id : ids) {
        const QString newId = moved.value(id);
        // Each chapter must have a replacement. Throwing leaves the transaction body before it
        // completes, instead of moving some chapters and leaving others under the lost book.
        if (newId.isEmpty()) throw SyncIdentityRepairError(QStringLiteral("book_chapter 本机保留副本缺少新标识"));
        // COALESCE is needed because joining NULL with text gives NULL in SQL, and a chapter
        // without a title would lose the mark. A title 第一章 becomes 第一章（本机保留）.
        QCoro::Task<qint64> moving = bookTreeExec(
            db,
            QStringLiteral("UPDATE book_chapter SET bookId=?, volumeId='', title=COALESCE(title,'')||?, dirty=1, "
                           "updatedAt=? WHERE id=?"),
            core::sqlArgs(kept.id.value(), QString::fromUtf8(SyncDeletionPreserver::kPreservedSuffix), mapper::now(),
                          newId));
        co_await moving;
    }
    LogUtil::w(QStringLiteral("书籍已不存在，未上传的章节已保留为本机副本 bookId=") + bookId +
               QStringLiteral(", keptBookId=") + kept.id.value());
    co_return repaired;
}

// Sends a large value (a novel's payloads) to a worker thread to be freed there when
// its owner ends, whichever way the owner returns.
template<typename T>
class BookTreeWorkerRelease {
public:
    // Keeps a reference, not a copy, so the value must be declared before this object. Locals are
    // destroyed in reverse order, and the value is then still alive when the destructor below
    // empties it.
    explicit BookTreeWorkerRelease(T &value) : m_value(value) {}
    // Two copies would both refer to the same value and both move from it, so copying is ruled
    // out.
    BookTreeWorkerRelease(const BookTreeWorkerRelease &) = delete;
    BookTreeWorkerRelease &operator=(const BookTreeWorkerRelease &) = delete;
    ~BookTreeWorkerRelease()
    {
        // The value is moved into the lambda, which leaves only an emptied object for the owner's
        // thread to destroy. Inside the worker it moves once more into a local, so the memory is
        // freed when the lambda body ends and not when the lambda object itself is destroyed.
        auto release = [held = std::move(m_value)]() mutable { T gone = std::move(held); };
        (void)QtConcurrent::run(std::move(release));
    }

private:
    T &m_value;
};

// One request of the chapter push: a batch (or part of one) compressed and sent, then
// acknowledged; everything but a refusal about the rows, which the caller narrows down.
QCoro::Task<SyncPushKind::Attempt> bookTreeSendChapters(std::shared_ptr<SyncUtil> engine, bool deleted,
                                                        int contentRetries, QList<core::Json> batch,
                                                        WriterSession session)
{
    using Attempt = SyncPushKind::Attempt;
    LogUtil::d(QStringLiteral("上传章节数量: ") + QString::number(batch.size()));
    QStringList ids;
    ids.reserve(batch.size());
    for (const core::Json &payload : batch) ids << bookTreePayloadId(payload);

    // The uncompressed batch is kept next to the compressed body, because the acknowledgement
    // further down compares with the payloads themselves.
    QCoro::Task<core::Json> compressing = SyncPushBookTree::compressBatch(batch);
    SyncRequest request;
    request.data = co_await compressing;
    const API endpoint = deleted ? API::pushReduceChapter() : API::pushUpdateChapter();
    QCoro::Task<ResponseEntity> sending = engine->_requestSync(endpoint, request, session);
    const ResponseEntity reply = co_await sending;

    // Both conditions must hold. A success without a JSON object as its data cannot be
    // acknowledged, so it falls through to the error handling and ends with the malformed-reply
    // message.
    if (reply.isSuccess() && reply.data.is_object()) {
        SyncUploadAck::Options ackOptions;
        // chapterPayload blanks these two fields for a deleted chapter, and the deleted pass does
        // not even read the text. What was sent therefore differs from the stored row in both,
        // which the acknowledgement has to know.
        ackOptions.deletedPayloadFields = {QStringLiteral("content"), QStringLiteral("wordCount")};
        QCoro::Task<bool> acknowledging = SyncUploadAck::apply(bookTreeChapterRowPayload, batch,
                                                               QStringLiteral("book_chapter"), reply.data, ackOptions,
                                                               session);
        const bool acknowledged = co_await acknowledging;
        session.check();
        if (!acknowledged) {
            LogUtil::e(QString::fromUtf8(SyncPushBookTree::kChapterAckFailedLog));
            engine->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(SyncPushBookTree::kAckFailed), SyncStatus::error),
                               session);
            // The service has accepted the batch, but its result could not be recorded here. The
            // push stops with an error event and announces no chapters as synced.
            co_return Attempt{.outcome = BookTreePassOutcome::failed};
        }
        engine->_fireDataSynced(SyncDataDirection::push, SyncDataCategory::chapter, ids, reply.message, session);
        co_return Attempt{};
    }

    if (SyncUtil::_mayRetryContentVersionConflict(reply, QStringLiteral("chapter"), contentRetries))
        co_return Attempt{.outcome = BookTreePassOutcome::contentVersionConflict};

    // Batches acknowledged before this one stay acknowledged; the rest stay dirty.
    if (!deleted) {
        // Only live chapters go through identity repair. `repaired` and `failed` end the attempt
        // with outcomes of their own; with any other status the reply goes on to the refusal check
        // below.
        const std::shared_ptr<SyncRunSteps> steps = engine->runSteps();
        QCoro::Task<_IdentityRepairStatus> repairing = steps->repairIdentityConflict(
            engine, reply, SyncDataCategory::chapter, QStringLiteral("chapter"), ids, session);
        const _IdentityRepairStatus repair = co_await repairing;
        if (repair == _IdentityRepairStatus::repaired) co_return Attempt{.outcome = BookTreePassOutcome::identityRepaired};
        if (repair == _IdentityRepairStatus::failed) co_return Attempt{.outcome = BookTreePassOutcome::failed};
    }
    if (SyncPushKind::isRowRefusal(reply))
        co_return Attempt{.rowsRefused = true, .status = reply.status, .message = reply.message};
    // Reached when no earlier case claimed the reply. A reply that calls itself successful would
    // carry no useful error text, so the fixed message for a malformed reply takes its place.
    const QString message = reply.isSuccess() ? QString::fromUtf8(SyncUtil::kMalformedSyncReply) : reply.message;
    LogUtil::e(QString::fromUtf8(SyncPushBookTree::kChapterPushFailedLog) + message);
    engine->_fireEvent(SyncStateUpdateEvent(message, SyncStatus::error), session);
    co_return Attempt{.outcome = BookTreePassOutcome::failed};
}

// One pass of the chapter push (deleted or live). A batch the service refuses because
// of its rows is narrowed down as for every other kind: the refused rows stay dirty and
// are counted, the rest of the batch and the batches after it go up.
QCoro::Task<BookTreePassOutcome> bookTreeChapterPass(std::shared_ptr<SyncUtil> engine, bool deleted,
                                                     int contentRetries,
                                                     std::shared_ptr<SyncPushKind::RefusalState> state,
                                                     WriterSession session)
{
    // The deleted pass leaves the text where it is: it is not sent.
    const QString columns = deleted ? QStringLiteral("id,bookId,volumeId,title,'' AS content,lastInputPosition,wordCount,"
                                                     "type,sort,usn,conflict,dirty,expunged,createdAt,updatedAt,deletedAt")
                                    : QStringLiteral("*");
    // The deleted pass selects expunged=1 and the live pass expunged=0, so together they cover all
    // dirty chapters without overlap. Chapters with an open conflict are in neither pass and stay
    // dirty.
    QCoro::Task<core::SqlRows> reading = bookTreeQuery(
        TBBase(session),
        QStringLiteral("SELECT %1 FROM book_chapter WHERE dirty=1 AND conflict=0 AND expunged=? ORDER BY sort, rowid")
            .arg(columns),
        core::sqlArgs(deleted ? 1 : 0));
    core::SqlRows rows = co_await reading;
    session.check();
    // The chapters of a book the service refused wait for it: left behind and counted.
    const QSet<QString> &heldBack = engine->heldBackBooks();
    if (!heldBack.isEmpty()) {
        // The books were held back by _repairOrphanChaptersBeforePush, so that check must have run
        // before this pass for their chapters to be found here.
        for (const core::SqlRow &row : rows) {
            const QString bookId = row.value(QStringLiteral("bookId")).toString();
            if (!heldBack.contains(bookId)) continue;
            const QString id = row.value(QStringLiteral("id")).toString();
            // The pass can run again with the same state, and the warning is written only when the
            // chapter was not skipped before.
            if (!state->skippedIds.contains(id))
                LogUtil::w(QStringLiteral("所属书籍未能上传，章节已保留在本机 bookId=") + bookId + QStringLiteral(", id=") + id);
            SyncPushKind::skipRow(*engine, *state, QStringLiteral("chapter"), id);
        }
    }
    // Takes out the rows skipped just now as well as those refused in an earlier run of this pass.
    // Without it a retry would send the same refused chapters again.
    SyncPushKind::dropSkippedRows(rows, *state);
    if (rows.empty()) co_return BookTreePassOutcome::succeeded;
    const qsizetype count = qsizetype(rows.size());

    LogUtil::d(QStringLiteral("需要上传") + QString::number(count) + QStringLiteral("条章节数据"));
    SyncStateUpdateDetails announce;
    announce.syncProgressStage = QString::fromUtf8(SyncPushBookTree::kChapterUploadStage);
    engine->_fireEvent(
        SyncStateUpdateEvent(SyncPushBookTree::chapterBatchesAnnouncement(count), SyncStatus::syncing, announce),
        session);

    const qint64 userId = session.userId().value_or(0);
    // The rows are moved into the preparation and must not be used afterwards; the count needed
    // for the announcement was taken before.
    QCoro::Task<SyncPushBookTree::PreparedBatches> preparing =
        SyncPushBookTree::prepareChapterBatches(std::move(rows), userId);
    SyncPushBookTree::PreparedBatches prepared = co_await preparing;
    // Must stay below `prepared`, whose content it hands to a worker on every way out: the normal
    // end, an early return from the batch loop, or an exception from the session check that
    // follows.
    const BookTreeWorkerRelease<SyncPushBookTree::PreparedBatches> releasing(prepared);
    session.check();
    SyncPushKind::skipUnreadableRows(*engine, *state, QStringLiteral("chapter"), prepared.unreadable);

    SyncPushKind::SendRows send = [engine, deleted, contentRetries, session](QList<core::Json> batch) {
        return bookTreeSendChapters(engine, deleted, contentRetries, std::move(batch), session);
    };
    // Batches go up one at a time and in order. The first outcome other than success ends the pass
    // and is handed up, so that the retry logic in _pushChapter can act on it; rows acknowledged
    // by then are not sent again.
    for (const QList<core::Json> &batch : prepared.batches) {
        QCoro::Task<BookTreePassOutcome> sending =
            SyncPushKind::sendNarrowingRefusals(engine, QStringLiteral("chapter"),
                                                QString::fromUtf8(SyncPushBookTree::kChapterPushFailedLog), batch, send,
                                                state, session);
        const BookTreePassOutcome outcome = co_await sending;
        if (outcome != BookTreePassOutcome::succeeded) co_return outcome;
    }
    co_return BookTreePassOutcome::succeeded;
}

} // namespace

// ---- helpers -----------------------------------------------------------------------------------

QString SyncPushBookTree::chapterBatchesAnnouncement(qsizetype count)
{
    return QStringLiteral("准备分批上传 ") + QString::number(count) + QStringLiteral(" 条章节");
}

// The index counts from 1, and the chapter number is the total over all books, not that of the
// book being checked. For the second of five books with 40 chapters in all, the text shows 2 / 5
// and 40.
QString SyncPushBookTree::orphanCheckProgress(qsizetype index, qsizetype parents, qint64 chapters)
{
    return QStringLiteral("正在检查第 ") + QString::number(index) + QStringLiteral(" / ") + QString::number(parents) +
           QStringLiteral(" 本书，共 ") + QString::number(chapters) + QStringLiteral(" 条章节");
}

core::Json SyncPushBookTree::chapterPayload(const ChapterEntity &chapter, qint64 userId)
{
    core::Json payload = chapter.toJson();
    payload["userId"] = userId;
    // A deletion needs no text, so content and word count are blanked in the payload only; the
    // entity and the stored row keep theirs. The acknowledgement is told about exactly these two
    // fields.
    if (chapter.expunged == 1) {
        payload["content"] = "";
        payload["wordCount"] = 0;
    }
    return payload;
}

QCoro::Task<QList<QList<core::Json>>> SyncPushBookTree::prepareChapterBatches(QList<ChapterEntityPtr> chapters,
                                                                              qint64 userId)
{
    // Building the payloads copies every chapter's text, so it is done on a worker thread. The
    // list is moved into the lambda and no longer depends on the caller.
    auto work = [chapters = std::move(chapters), userId]() {
        QList<core::Json> payloads;
        payloads.reserve(chapters.size());
        for (const ChapterEntityPtr &chapter : chapters) payloads.append(chapterPayload(*chapter, userId));
        return payloads;
    };
    QFuture<QList<core::Json>> future = QtConcurrent::run(std::move(work));
    QList<core::Json> payloads = co_await core::laterTurn(future);
    QCoro::Task<QList<QList<core::Json>>> splitting = ListUtil::splitListBySize(std::move(payloads));
    co_return co_await splitting;
}

QCoro::Task<SyncPushBookTree::PreparedBatches> SyncPushBookTree::prepareChapterBatches(core::SqlRows rows,
                                                                                        qint64 userId)
{
    auto work = [rows = std::move(rows), userId]() mutable {
        // Each row's payload and its JSON length, spread over the worker threads.
        const qsizetype count = qsizetype(rows.size());
        // All slots exist before the parallel part starts, and each call writes only to its own
        // index. The vectors are not resized meanwhile, so no lock is needed.
        std::vector<core::Json> payloads(static_cast<std::size_t>(count));
        // A length of -1 stands for a row that could not be read, and it stays there until the
        // payload's length is known.
        std::vector<qint64> lengths(static_cast<std::size_t>(count), -1);
        QList<qsizetype> indices(count);
        std::iota(indices.begin(), indices.end(), qsizetype(0));
        // The call blocks until every row is done, which is why the lambda may refer to these
        // locals. Standard exceptions are caught per row, so one unreadable chapter does not end
        // the preparation of the others.
        QtConcurrent::blockingMap(indices, [&rows, &payloads, &lengths, userId](qsizetype i) {
            const auto at = static_cast<std::size_t>(i);
            try {
                payloads[at] = chapterPayload(ChapterEntity::fromJson(rows[at].toJson()), userId);
                lengths[at] = ListUtil::jsonByteLength(payloads[at]);
            } catch (const std::exception &) {
                lengths[at] = -1;
            }
        });
        PreparedBatches prepared;
        QList<core::Json> readable;
        QList<qint64> readableLengths;
        readable.reserve(count);
        readableLengths.reserve(count);
        for (std::size_t at = 0; at < payloads.size(); ++at) {
            if (lengths[at] < 0) {
                prepared.unreadable << rows[at].value(QStringLiteral("id")).toString();
                continue;
            }
            // Payload and length are appended together, so equal positions in the two lists belong
            // to the same chapter. The batch sizes are worked out from the lengths and then
            // applied to the payloads.
            readable.append(std::move(payloads[at]));
            readableLengths.append(lengths[at]);
        }
        // The stored text is let go here, not on the thread that waits.
        core::SqlRows().swap(rows);
        std::vector<core::Json>().swap(payloads);
        const SplitParams<core::Json> limits;
        qsizetype next = 0;
        for (const qsizetype size : ListUtil::batchSizes(readableLengths, limits.itemLimit, limits.byteLimit)) {
            // The sizes cut the list into consecutive pieces. Sizes 3 and 2 for five payloads give
            // the ranges 0 to 2 and 3 to 4, so the stored order is kept across batches.
            prepared.batches.append(readable.mid(next, size));
            next += size;
        }
        return prepared;
    };
    // The batches come back through a local of this coroutine, its only copy: a future's
    // result store would keep another, and whichever copy went last, the store's with
    // its watcher on this thread too, would free tens of megabytes where it stood.
    PreparedBatches prepared;
    // The lambda writes to a local of the suspended coroutine by reference. That holds because the
    // coroutine waits for the worker below before it goes on or returns.
    auto into = [&prepared, work = std::move(work)]() mutable { prepared = work(); };
    QCoro::Task<void> preparing = core::runInWorker(std::move(into));
    co_await preparing;
    co_return prepared;
}

QCoro::Task<core::Json> SyncPushBookTree::compressBatch(QList<core::Json> payloads)
{
    auto work = [payloads = std::move(payloads)]() {
        // The payloads are wrapped in an array even when there is only one, so a narrowed request
        // has the same shape as a full batch.
        core::Json list = core::Json::array();
        for (const core::Json &payload : payloads) list.push_back(payload);
        const QByteArray bytes = GZipUtil::gzipEncodeData(list);
        // The compressed bytes travel as a binary JSON value, since they are not text and could
        // not be held in a JSON string.
        return core::Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    };
    QFuture<core::Json> future = QtConcurrent::run(std::move(work));
    core::Json body = co_await core::laterTurn(future);
    co_return body;
}

qint64 SyncPushBookTree::storedUsnNumber(const QString &text)
{
    bool ok = false;
    // Whole numbers are tried first because a double cannot hold every 64-bit value exactly. " 12
    // " gives 12 at once, "12.0" fails here and becomes 12 through the double, "7.9" is cut to 7,
    // and text that is no number gives 0.
    const qint64 whole = text.trimmed().toLongLong(&ok);
    if (ok) return whole;
    const double number = text.trimmed().toDouble(&ok);
    return ok ? qint64(number) : 0;
}

// ---- the engine's steps --------------------------------------------------------------------

QCoro::Task<bool> SyncUtil::_pushVolume(WriterSession session)
{
    // Holding a shared pointer in the coroutine keeps the engine alive while the push is
    // suspended, even if its other owners let go.
    auto self = shared_from_this();
    QCoro::Task<bool> pushing = SyncPushKind::run(SyncPushKind::volume(), self, session);
    co_return co_await pushing;
}

QCoro::Task<bool> SyncUtil::_pushStatistic(WriterSession session)
{
    auto self = shared_from_this();
    QCoro::Task<bool> pushing = SyncPushKind::run(SyncPushKind::statistic(), self, session);
    co_return co_await pushing;
}

QCoro::Task<bool> SyncUtil::_pushChapter(bool deleted, WriterSession session)
{
    auto self = shared_from_this();
    // Rows left behind are counted once, however often the pass runs again.
    const auto state = std::make_shared<SyncPushKind::RefusalState>();
    PushPass pass = [self, deleted, state, session](int contentRetries) {
        return bookTreeChapterPass(self, deleted, contentRetries, state, session);
    };
    // Run between two passes after a content version conflict. It pulls chapters from usn 0
    // without being a full pull, and the next pass then reads the dirty rows anew.
    ContentVersionPull pull = [self, session]() { return self->_pullChapter(0, false, session); };
    QCoro::Task<bool> pushing = _pushWithContentVersionRetries(pass, pull);
    co_return co_await pushing;
}

bool SyncUtil::_parentCheckFailed(const WriterSession &session)
{
    // Returns false along with the event so that the callers can report and stop in a single
    // co_return statement.
    _fireEvent(SyncStateUpdateEvent(QString::fromUtf8(kParentBookCheckUnsettled), SyncStatus::error), session);
    return false;
}

QCoro::Task<SyncCloudBookLookup> SyncUtil::_lookupActiveCloudBook(QString bookId, WriterSession session)
{
    auto self = shared_from_this();
    // A blank id cannot name a cloud book, so the answer is a complete "not there" without asking
    // the service.
    if (bookId.trimmed().isEmpty()) co_return SyncCloudBookLookup{.complete = true, .book = std::nullopt};
    QCoro::Task<std::optional<SyncCloudBooks>> reading = self->_activeCloudBooks(session);
    const std::optional<SyncCloudBooks> books = co_await reading;
    if (!books) {
        LogUtil::e(QStringLiteral("查询云端父书籍失败: bookId=") + bookId);
        // The default result stands for an unfinished lookup. Callers must not read it as a
        // missing book: they stop the check on it, while a missing book leads to rows being marked
        // or removed.
        co_return SyncCloudBookLookup{};
    }
    const auto found = books->live.constFind(bookId);
    if (found == books->live.cend()) co_return SyncCloudBookLookup{.complete = true, .book = std::nullopt};
    co_return SyncCloudBookLookup{.complete = true, .book = *found};
}

QCoro::Task<std::optional<bool>> SyncUtil::_hasActiveCloudBook(QString bookId, WriterSession session)
{
    auto self = shared_from_this();
    QCoro::Task<SyncCloudBookLookup> looking = self->_lookupActiveCloudBook(bookId, session);
    const SyncCloudBookLookup lookup = co_await looking;
    // Keeps three answers apart: no value when the cloud could not be asked, false when the book
    // is not there, true when it is.
    if (!lookup.complete) co_return std::nullopt;
    co_return lookup.book.has_value();
}

QCoro::Task<std::optional<bool>> SyncUtil::_recoverParentBookBeforeChapterPush(QString bookId, WriterSession session)
{
    auto self = shared_from_this();
    // A blank id cannot be recovered, so the caller goes on to treat the rows as orphans.
    if (bookId.trimmed().isEmpty()) co_return false;
    QCoro::Task<SyncCloudBookLookup> looking = self->_lookupActiveCloudBook(bookId, session);
    const SyncCloudBookLookup lookup = co_await looking;
    if (!lookup.complete) co_return std::nullopt;
    if (!lookup.book) co_return false;

    BookEntity cloud;
    try {
        cloud = BookEntity::fromJson(*lookup.book);
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("云端父书籍数据无法读取: bookId=") + bookId + QStringLiteral(", error=") +
                   QString::fromUtf8(e.what()));
        // The book exists in the cloud but cannot be read. Returning false would make the caller
        // handle its volumes and chapters as orphans, so the outcome is left undecided and the
        // check stops.
        co_return std::nullopt;
    }
    auto body = [cloud, bookId](WriterTransaction transaction) -> QCoro::Task<bool> {
        const TBBook books(transaction);
        // Three local states are told apart: a missing book is created from the cloud's data, an
        // expunged one is overwritten with it, and a live one, perhaps back since the orphans were
        // listed, is left untouched.
        QCoro::Task<std::optional<BookEntity>> finding = books.findBook(bookId, false);
        const std::optional<BookEntity> local = co_await finding;
        BookEntity row = cloud;
        if (!local) {
            QCoro::Task<qint64> creating = books.createBook(row, true);
            co_await creating;
        } else if (local->expunged == 1) {
            QCoro::Task<qint64> restoring = books.updateBook(row, true);
            co_await restoring;
        }
        // The write alone does not prove success, so the book is looked up again as an active
        // parent. If it still is none, the body gives false and the rollbackOnFalse option below
        // undoes the write.
        QCoro::Task<bool> asking = bookTreeIsActiveParent(books, bookId);
        co_return co_await asking;
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.rollbackOnFalse = true, .session = session});
    const bool committed = co_await running;
    session.check();
    if (!committed) co_return std::nullopt;
    co_return true;
}

QCoro::Task<bool> SyncUtil::_markOrphanVolumeExpunged(QString volumeId, QString bookId, WriterSession session)
{
    auto self = shared_from_this();
    // Passes true for deleteNeverSynced: a volume the service has not seen is removed outright,
    // while one it knows is marked for a deletion that is uploaded.
    QCoro::Task<bool> marking = bookTreeMarkOrphan(
        QStringLiteral("book_volume"),
        QStringLiteral("SELECT usn FROM book_volume WHERE id=? AND COALESCE(bookId,'')=? AND dirty=1 AND expunged=0"),
        volumeId, bookId, true, session);
    co_return co_await marking;
}

QCoro::Task<bool> SyncUtil::_markOrphanChapterExpunged(QString chapterId, QString bookId, WriterSession session)
{
    auto self = shared_from_this();
    // Passes false, so a chapter that was never uploaded survives even if _keepOrphanChapters did
    // not move it. The query also leaves out chapters in conflict, as the push itself does.
    QCoro::Task<bool> marking = bookTreeMarkOrphan(
        QStringLiteral("book_chapter"),
        QStringLiteral("SELECT usn FROM book_chapter WHERE id=? AND COALESCE(bookId,'')=? AND dirty=1 AND expunged=0 "
                       "AND conflict=0"),
        chapterId, bookId, false, session);
    co_return co_await marking;
}

QCoro::Task<bool> SyncUtil::_keepOrphanChapters(QString bookId, WriterSession session)
{
    auto self = shared_from_this();
    // The transaction body returns nothing, so the replacements come out through this shared
    // object. It is read only after the transaction has ended.
    auto kept = std::make_shared<SyncIdentityRepairResult>();
    auto body = [bookId, kept](WriterTransaction transaction) -> QCoro::Task<void> {
        QCoro::Task<SyncIdentityRepairResult> keeping = bookTreeKeepOrphanChapters(transaction, bookId);
        *kept = co_await keeping;
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
    const bool committed = co_await running;
    session.check();
    // The new copies are published only once they are committed and only if there are some;
    // otherwise listeners would hear of ids that are not in the database.
    if (committed && !kept->isEmpty()) {
        QCoro::Task<void> publishing = self->_publishPreservedCopies(*kept, session);
        co_await publishing;
    }
    co_return committed;
}

QCoro::Task<bool> SyncUtil::_repairOrphanVolumesBeforePush(WriterSession session)
{
    auto self = shared_from_this();
    const TBBase db(session);
    QCoro::Task<core::SqlRows> reading = bookTreeQuery(
        db, QStringLiteral("SELECT id, COALESCE(bookId,'') AS bookId FROM book_volume WHERE dirty=1 AND expunged=0 "
                           "ORDER BY rowid"),
        {});
    const core::SqlRows volumes = co_await reading;
    if (volumes.empty()) co_return true;

    QStringList bookIds;
    for (const core::SqlRow &row : volumes) bookIds << row.value(QStringLiteral("bookId")).toString();
    QCoro::Task<QHash<QString, SyncParentState>> finding = TBBook(session).findActiveSyncParents(bookIds);
    const QHash<QString, SyncParentState> parents = co_await finding;

    // The orphans by book, the books in the order they first appear.
    QStringList orphanBooks;
    // The hash has no order of its own, so the list above keeps the books' sequence. For orphans
    // v1 of b1, v2 of b2 and v3 of b1, the list is b1, b2 and the hash gives b1 the volumes v1 and
    // v3. Each book is thus recovered once, however many volumes it has.
    QHash<QString, QStringList> orphans;
    for (const core::SqlRow &row : volumes) {
        const QString bookId = row.value(QStringLiteral("bookId")).toString();
        if (parents.contains(bookId)) continue;
        if (!orphans.contains(bookId)) orphanBooks << bookId;
        orphans[bookId] << row.value(QStringLiteral("id")).toString();
    }
    for (const QString &bookId : orphanBooks) {
        QCoro::Task<std::optional<bool>> recovering = self->_recoverParentBookBeforeChapterPush(bookId, session);
        const std::optional<bool> recovered = co_await recovering;
        if (!recovered) co_return self->_parentCheckFailed(session);
        // The parent is back, so its volumes are no longer orphans; they stay dirty and can go up
        // in the normal push.
        if (*recovered) continue;
        for (const QString &volumeId : orphans.value(bookId)) {
            QCoro::Task<bool> marking = self->_markOrphanVolumeExpunged(volumeId, bookId, session);
            const bool marked = co_await marking;
            if (!marked) co_return self->_parentCheckFailed(session);
        }
    }
    co_return true;
}

QCoro::Task<bool> SyncUtil::_repairOrphanChaptersBeforePush(WriterSession session)
{
    auto self = shared_from_this();
    QElapsedTimer stopwatch;
    stopwatch.start();
    const TBBase db(session);
    // Grouping gives one row per parent book, so the parents are checked once per book and not
    // once per chapter. A null bookId falls into the same group as an empty one.
    QCoro::Task<core::SqlRows> counting = bookTreeQuery(
        db, QStringLiteral("SELECT COALESCE(bookId, '') AS parentId, COUNT(*) AS total FROM book_chapter WHERE dirty = 1 "
                           "AND conflict = 0 AND expunged = 0 GROUP BY COALESCE(bookId, '')"),
        {});
    const core::SqlRows counts = co_await counting;
    if (counts.empty()) co_return true;

    qint64 total = 0;
    QStringList parentIds;
    for (const core::SqlRow &row : counts) {
        total += row.value(QStringLiteral("total")).toInt64();
        parentIds << row.value(QStringLiteral("parentId")).toString();
    }
    QCoro::Task<QHash<QString, SyncParentState>> finding = TBBook(session).findActiveSyncParents(parentIds);
    const QHash<QString, SyncParentState> parents = co_await finding;

    for (qsizetype i = 0; i < parentIds.size(); ++i) {
        const QString bookId = parentIds.at(i);
        SyncStateUpdateDetails progress;
        progress.syncProgressStage = QString::fromUtf8(SyncPushBookTree::kOrphanCheckStage);
        self->_fireEvent(SyncStateUpdateEvent(SyncPushBookTree::orphanCheckProgress(i + 1, parentIds.size(), total),
                                              SyncStatus::syncing, progress),
                         session);
        const auto parent = parents.constFind(bookId);
        if (parent == parents.cend()) {
            // The first query only gave counts, so the ids are read now. The list may be empty if
            // the chapters have changed since they were counted, and the book then needs no
            // further work.
            QCoro::Task<core::SqlRows> listing = bookTreeQuery(
                db, QStringLiteral("SELECT id FROM book_chapter WHERE dirty = 1 AND conflict = 0 AND expunged = 0 AND "
                                   "COALESCE(bookId, '') = ?"),
                core::sqlArgs(bookId));
            const core::SqlRows pending = co_await listing;
            if (pending.empty()) continue;
            QCoro::Task<std::optional<bool>> recovering = self->_recoverParentBookBeforeChapterPush(bookId, session);
            const std::optional<bool> recovered = co_await recovering;
            if (!recovered) co_return self->_parentCheckFailed(session);
            if (*recovered) continue;
            // Keeping must come before marking. Chapters without a usn move to new ids and a new
            // book, so the marking below no longer finds their old ids. For one new and one synced
            // chapter, the new one lives on in the kept book and the synced one is marked as
            // deleted.
            QCoro::Task<bool> keeping = self->_keepOrphanChapters(bookId, session);
            const bool kept = co_await keeping;
            if (!kept) co_return self->_parentCheckFailed(session);
            for (const core::SqlRow &row : pending) {
                QCoro::Task<bool> marking =
                    self->_markOrphanChapterExpunged(row.value(QStringLiteral("id")).toString(), bookId, session);
                const bool marked = co_await marking;
                if (!marked) co_return self->_parentCheckFailed(session);
            }
            continue;
        }
        // The book is active here, but the chapters also need it in the cloud. If the cloud cannot
        // be asked, the whole check stops, because a wrong guess could remove the book further
        // down.
        QCoro::Task<std::optional<bool>> asking = self->_hasActiveCloudBook(bookId, session);
        const std::optional<bool> inCloud = co_await asking;
        if (!inCloud) co_return self->_parentCheckFailed(session);
        if (*inCloud) continue;
        // A book the cloud does not know: one never uploaded, or one with local changes,
        // is not for this check to remove. The service refused it in this push (else it
        // would be there now): it stays dirty, and its chapters wait with it, counted in
        // the run's ending, while every other book and every later step goes on.
        if (!parent->isSynced || parent->isDirty) {
            LogUtil::w(QStringLiteral("书籍未能上传，其章节留待下次同步 bookId=") + bookId);
            // Adds the book to the set that bookTreeChapterPass reads through heldBackBooks, which
            // is how its chapters are skipped and counted there.
            self->_holdBackBook(bookId);
            continue;
        }
        // What is left is a book that was synced, has no local changes and is missing in the
        // cloud, so it was deleted there. Passing true repeats the test for local changes inside
        // the transaction, in case the book was edited since the parents were read.
        QCoro::Task<bool> deleting = self->_deleteCloudDeletedLocalBook(bookId, true, session);
        const bool deleted = co_await deleting;
        if (!deleted) co_return self->_parentCheckFailed(session);
    }
    LogUtil::i(QStringLiteral("待上传章节父书检查完成：") + QString::number(total) + QStringLiteral(" 条章节，") +
               QString::number(parentIds.size()) + QStringLiteral(" 本书，耗时 ") + QString::number(stopwatch.elapsed()) +
               QStringLiteral("ms"));
    co_return true;
}

QCoro::Task<bool> SyncUtil::_deleteCloudDeletedLocalBook(QString bookId, bool requireClean, WriterSession session)
{
    auto self = shared_from_this();
    // Repeats the parent check within the transaction, because the caller's knowledge may be out
    // of date by then. A book that is no longer active or was never synced is not deleted.
    PullShouldApply shouldApply = [bookId, requireClean](WriterTransaction transaction) -> QCoro::Task<bool> {
        QCoro::Task<QHash<QString, SyncParentState>> finding =
            TBBook(transaction).findActiveSyncParents(QStringList{bookId});
        const QHash<QString, SyncParentState> parents = co_await finding;
        const auto parent = parents.constFind(bookId);
        if (parent == parents.cend() || !parent->isSynced) co_return false;
        // With requireClean a dirty book is refused; without it the deletion goes on, and local
        // work is left to the preserver that runs before apply.
        co_return !(requireClean && parent->isDirty);
    };
    // Runs after the preserver: a book with local work has moved to a new id by then.
    PullApply apply = [bookId](WriterTransaction transaction) -> QCoro::Task<void> {
        const TBBase db(transaction);
        QCoro::Task<core::SqlRows> checking =
            bookTreeQuery(db, QStringLiteral("SELECT 1 FROM book WHERE id=?"), core::sqlArgs(bookId));
        const core::SqlRows present = co_await checking;
        // If the preserver has moved the book to a new id, no row is left under the old one and
        // there is nothing to delete.
        if (present.empty()) co_return;
        // The book's own row goes last, after the rows that refer to it. Every statement takes the
        // book id as its only argument, so they can share one loop.
        for (const char *sql : {"DELETE FROM book_volume WHERE bookId=?", "DELETE FROM book_chapter WHERE bookId=?",
                                "DELETE FROM book_chapter_conflict WHERE bookId=?",
                                "DELETE FROM book_foreshadow WHERE bookId=?", "DELETE FROM book_mind_map WHERE bookId=?",
                                "DELETE FROM book WHERE id=?"}) {
            QCoro::Task<qint64> deleting = bookTreeExec(db, QString::fromLatin1(sql), core::sqlArgs(bookId));
            co_await deleting;
        }
    };
    SyncDeletedIds deletedIds;
    // Names the book as erased, in the same form as a trash page, so that the engine's transaction
    // knows which local work to preserve before apply runs.
    deletedIds.insert(QStringLiteral("book"), QStringList{bookId});
    QCoro::Task<bool> running = self->_runPullTransaction(apply, deletedIds, shouldApply, session);
    co_return co_await running;
}
