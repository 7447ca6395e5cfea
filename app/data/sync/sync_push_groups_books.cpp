// The push of bookshelf groups and books with their covers, and the check of the books
// that children are about to be uploaded under.

#include "data/sync/sync_push_groups_books.h"

#include "utils/mind_map/mind_map_sync_util.h"

#include "core/json/json_convert.h"
#include "data/http/api.h"
#include "data/http/qny_resource.h"
#include "data/local/mapper/mapper_support.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_group.h"
#include "data/local/mapper/tb_volume.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_pager.h"
#include "data/sync/sync_request.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_upload_ack.h"
#include "data/sync/sync_util.h"
#include "entity/book/group_entity.h"
#include "entity/http/response_entity.h"
#include "event/app_events.h"
#include "utils/file_util.h"
#include "utils/id_util.h"
#include "utils/log_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Gives an empty string when the id is missing or is not a JSON string, so callers test for
// emptiness instead of catching an error.
QString groupsBooksPayloadId(const core::Json &payload)
{
    const auto it = payload.find("id");
    return it != payload.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Looks the id up with at(), which expects the key to be there. The acknowledgement path asks
// SyncUploadAck::covers first, and that order has to stay.
qint64 groupsBooksAckUsn(const core::Json &usnById, const QString &id)
{
    return usnById.at(id.toStdString()).get<qint64>();
}

// A book pushed as erased: the mapper removes one erased with 1; a row marked 2 (the
// service's word for gone) is removed the same way when unchanged since.
QCoro::Task<void> groupsBooksAcknowledgeBook(WriterTransaction transaction, BookEntity pushed, qint64 usn)
{
    // Two cases reach the ordinary acknowledgement at the end: any book not marked 2, and one
    // marked 2 whose row has changed or vanished since it was sent. Only an unchanged row marked 2
    // is deleted here, so an edit made while the upload was running is not thrown away with the
    // row.
    const TBBook books(transaction);
    if (pushed.expunged == 2) {
        QCoro::Task<core::SqlRows> reading =
            books.rawQuery(QStringLiteral("SELECT * FROM book WHERE id=?"), core::sqlArgs(pushed.id.value()));
        const core::SqlRows rows = co_await reading;
        if (!rows.empty() && mapper::rowUnchangedSince(rows.front(), pushed)) {
            QCoro::Task<qint64> deleting = books.deleteBookFromDB(pushed.id.value());
            co_await deleting;
            co_return;
        }
    }
    QCoro::Task<void> acknowledging = books.acknowledgeSync(pushed, usn);
    co_await acknowledging;
}

// Same signature as the book version, because both are passed as template arguments to
// groupsBooksAcknowledgeRow.
QCoro::Task<void> groupsBooksAcknowledgeGroup(WriterTransaction transaction, GroupEntity pushed, qint64 usn)
{
    QCoro::Task<void> acknowledging = TBGroup(transaction).acknowledgeSync(pushed, usn);
    co_await acknowledging;
}

using GroupsBooksRowAck = QCoro::Task<void> (*)(WriterTransaction transaction, core::Json payload, qint64 usn);

// Turns a typed acknowledgement into the plain GroupsBooksRowAck signature, so one slicing routine
// serves groups and books. The entity is rebuilt from the payload that was sent, not read from the
// table, which lets the acknowledgement compare the sent state with the row as it is now.
template<typename Entity, QCoro::Task<void> (*Acknowledge)(WriterTransaction, Entity, qint64)>
QCoro::Task<void> groupsBooksAcknowledgeRow(WriterTransaction transaction, core::Json payload, qint64 usn)
{
    QCoro::Task<void> acknowledging = Acknowledge(transaction, Entity::fromJson(payload), usn);
    co_await acknowledging;
}

// Every payload acknowledged in one transaction, in slices of `batch` rows, each slice
// finished before the next; nothing is written unless the reply holds a usn for every
// payload. The rows of a slice go one after another: they share the transaction's one
// connection, so running them side by side would only interleave the same statements.
SyncPushKind::Acknowledge groupsBooksAcknowledge(GroupsBooksRowAck acknowledgeRow, int batch,
                                                 std::function<void()> afterCommit)
{
    // The captures live in the closure, not in the coroutine's frame, so the function object has
    // to outlive the task it returns: batch and afterCommit are still used after the first
    // suspension.
    return [acknowledgeRow, batch, afterCommit](QList<core::Json> payloads, core::Json usnById,
                                                WriterSession session) -> QCoro::Task<bool> {
        // False here means the reply did not cover the payloads. The transaction is not opened,
        // and the rows keep the state they had.
        if (!SyncUploadAck::covers(payloads, usnById)) co_return false;
        // The body refers to payloads and usnById in the enclosing frame, and is itself a named
        // local, so all three stay alive until the transaction has been awaited below.
        auto body = [&payloads, &usnById, acknowledgeRow, batch](WriterTransaction transaction) -> QCoro::Task<void> {
            // With 5 payloads and a batch of 2, the slices are 0 to 2, 2 to 4 and 4 to 5; min cuts
            // the last one short. The batch must be positive, since a batch of 0 would leave start
            // where it is and the loop would not end.
            for (qsizetype start = 0; start < payloads.size(); start += batch) {
                const qsizetype end = std::min(payloads.size(), start + batch);
                for (qsizetype i = start; i < end; ++i) {
                    const qint64 usn = groupsBooksAckUsn(usnById, groupsBooksPayloadId(payloads[i]));
                    QCoro::Task<void> acknowledging = acknowledgeRow(transaction, payloads[i], usn);
                    co_await acknowledging;
                }
            }
        };
        QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
        const bool committed = co_await running;
        // The hook runs only after a commit, so a rolled back acknowledgement cannot mark the
        // books as pushed. Groups pass an empty function, hence the test before the call.
        if (committed && afterCommit) afterCommit();
        co_return committed;
    };
}

// Payloads keep the order of the rows. The userId is set after toJson, so the session's user
// replaces whatever value the entity wrote under that key.
template<typename Entity>
QList<core::Json> groupsBooksPayloads(const QList<std::shared_ptr<Entity>> &rows, qint64 userId)
{
    QList<core::Json> payloads;
    for (const std::shared_ptr<Entity> &row : rows) {
        core::Json payload = row->toJson();
        payload["userId"] = userId;
        payloads.append(std::move(payload));
    }
    return payloads;
}

// Mind-map rows are read directly: their mapper is not part of this build yet.
QCoro::Task<core::SqlRows> groupsBooksDirtyMindMaps(WriterSession session)
{
    // Selecting from a table that does not exist is an SQL error, so the schema is asked first. A
    // database without book_mind_map gives an empty result, which the parent check treats as no
    // mind maps waiting.
    const TBBase db(session);
    QCoro::Task<core::SqlRows> checking =
        db.rawQuery(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='book_mind_map'"));
    const core::SqlRows present = co_await checking;
    if (present.empty()) co_return core::SqlRows{};
    QCoro::Task<core::SqlRows> reading =
        db.rawQuery(QStringLiteral("SELECT id, bookId, dirty, expunged FROM book_mind_map WHERE dirty=1 AND expunged=0"));
    co_return co_await reading;
}

// Wraps the message in an error state event, bound to the session the work was started for.
void groupsBooksFireError(const std::shared_ptr<SyncUtil> &engine, const QString &message, const WriterSession &session)
{
    engine->_fireEvent(SyncStateUpdateEvent(message, SyncStatus::error), session);
}

} // namespace

// ---- helpers -----------------------------------------------------------------------------------

QnyRequestFunction SyncPushGroupsBooks::uploadRoad(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    // Lets the cover upload send its service calls through the engine's own request path. Only the
    // body and the query parameters are carried over from the HttpRequest. The captured shared
    // pointer keeps the engine alive for as long as the returned function exists.
    return [engine, session](API api, HttpRequest http) -> QCoro::Task<ResponseEntity> {
        SyncRequest request;
        request.data = http.data;
        request.queryParameters = http.queryParameters;
        QCoro::Task<ResponseEntity> sending = engine->_requestSync(std::move(api), std::move(request), session);
        co_return co_await sending;
    };
}

SyncPushKind SyncPushGroupsBooks::groupKind()
{
    // The payload is made by a round trip through the entity, so a raw table row and an entity
    // read by the mapper go up in the same shape.
    SyncPushKind kind{.category = SyncDataCategory::group,
                      .dataType = QStringLiteral("group"),
                      .word = QStringLiteral("分组"),
                      .endpoint = API::pushGroup(),
                      .table = QStringLiteral("book_group"),
                      .toPayload = [](const core::Json &row) { return GroupEntity::fromJson(row).toJson(); }};
    kind.readPayloads = [](std::shared_ptr<SyncUtil>, WriterSession session)
        -> QCoro::Task<std::optional<SyncPushKind::PreparedPayloads>> {
        GroupListFilter dirty;
        dirty.isDirty = true;
        QCoro::Task<QList<GroupEntityPtr>> reading = TBGroup(session).findGroupList(dirty);
        const QList<GroupEntityPtr> rows = co_await reading;
        // A session without a user sends userId 0. An empty list is still a prepared result,
        // unlike nullopt, which the book kind uses for a failed preparation.
        co_return groupsBooksPayloads(rows, session.userId().value_or(0));
    };
    kind.acknowledge = groupsBooksAcknowledge(&groupsBooksAcknowledgeRow<GroupEntity, groupsBooksAcknowledgeGroup>,
                                              kGroupAckBatch, {});
    return kind;
}

SyncPushKind SyncPushGroupsBooks::bookKind(std::shared_ptr<SyncUtil> engine)
{
    SyncPushKind kind{.category = SyncDataCategory::book,
                      .dataType = QStringLiteral("book"),
                      .word = QStringLiteral("书籍"),
                      .endpoint = API::pushBook(),
                      .table = QStringLiteral("book"),
                      .toPayload = [](const core::Json &row) { return BookEntity::fromJson(row).toJson(); }};
    // Every pass (a pass after an id repair too) binds orphaned books to the top level
    // and uploads local covers before it reads the rows it sends.
    kind.readPayloads = [](std::shared_ptr<SyncUtil> self, WriterSession session)
        -> QCoro::Task<std::optional<SyncPushKind::PreparedPayloads>> {
        // The order matters: both the binding repair and the cover upload may change book rows, so
        // the dirty rows are read last and the payloads carry the repaired group and the new cover
        // key.
        QCoro::Task<qint64> repairing = TBBook(session).repairOrphanedGroupBindings();
        co_await repairing;
        QCoro::Task<bool> uploading = self->_uploadBookCover(session);
        const bool uploaded = co_await uploading;
        // _uploadBookCover has already fired its error event when it gives false, so nullopt stops
        // the push without a second one from here.
        if (!uploaded) co_return std::nullopt;
        BookListFilter dirty;
        dirty.isDirty = true;
        QCoro::Task<QList<BookEntityPtr>> reading = TBBook(session).findBookList(dirty);
        const QList<BookEntityPtr> rows = co_await reading;
        co_return groupsBooksPayloads(rows, session.userId().value_or(0));
    };
    // Held weakly so that the kind, which may be stored or copied, does not keep the engine alive.
    // If the engine is gone by the time of the commit, the rows stay acknowledged and the flag is
    // simply not set.
    const std::weak_ptr<SyncUtil> weakEngine = engine;
    kind.acknowledge = groupsBooksAcknowledge(&groupsBooksAcknowledgeRow<BookEntity, groupsBooksAcknowledgeBook>,
                                              kBookAckBatch, [weakEngine] {
                                                  if (const auto engine = weakEngine.lock()) engine->_setBooksPushed(true);
                                              });
    return kind;
}

// Converts the raw rows into entities with just the three fields filled in here, then leaves the
// choice of parents to MindMapSyncUtil. The set has no fixed order, so a caller that needs one has
// to sort.
QSet<QString> SyncPushGroupsBooks::dirtyActiveParentBookIds(const core::SqlRows &mindMapRows)
{
    QList<BookMindMapEntity> maps;
    maps.reserve(qsizetype(mindMapRows.size()));
    for (const core::SqlRow &row : mindMapRows) {
        BookMindMapEntity map;
        map.bookId = row.value(QStringLiteral("bookId")).toString();
        map.dirty = row.value(QStringLiteral("dirty")).toInt64();
        map.expunged = row.value(QStringLiteral("expunged")).toInt64();
        maps.append(std::move(map));
    }
    const QStringList ids = MindMapSyncUtil::dirtyActiveParentBookIds(maps);
    return QSet<QString>(ids.begin(), ids.end());
}

// Gives either the complete list or nullopt, not a partial one. The push check deletes local books
// that are absent from this list, so a list cut short by a failed page would make books that still
// exist in the cloud look deleted.
QCoro::Task<std::optional<SyncCloudBooks>> SyncPushGroupsBooks::readActiveCloudBooks(std::shared_ptr<SyncUtil> engine,
                                                                                     WriterSession session)
{
    SyncCloudBooks books;
    qint64 afterUsn = 0;
    // Pages by usn: each request asks for rows after the highest usn seen so far. If a page held 2
    // rows and the first reply brought usn 5 and 9, the next request would use afterUsn 9, and a
    // reply with 1 row would end the loop.
    for (;;) {
        SyncRequest page;
        page.queryParameters = core::Json::object();
        page.queryParameters["afterUsn"] = afterUsn;
        page.queryParameters["count"] = kCloudBookPage;
        page.queryParameters["isFull"] = true;
        QCoro::Task<ResponseEntity> asking = engine->_requestSync(API::pullBook(), page, session);
        const ResponseEntity reply = co_await asking;
        // A successful status with a body that is not an array counts as a failure too, since it
        // cannot be told apart from a damaged list.
        if (!reply.isSuccess() || !reply.data.is_array()) {
            const QString message =
                reply.isSuccess() ? QString::fromUtf8(SyncUtil::kMalformedSyncReply) : reply.message;
            LogUtil::w(QStringLiteral("查询云端父书籍失败 status=") + QString::number(reply.status) +
                       QStringLiteral(", message=") + message);
            co_return std::nullopt;
        }
        qint64 lastUsn = afterUsn;
        for (const core::Json &row : reply.data) {
            if (!row.is_object()) continue;
            const QString id = groupsBooksPayloadId(row);
            const auto expunged = row.find("expunged");
            // A tombstone (1) is as gone as an erased book (2): children must not go up
            // under it. It says nothing of a live row of the same id elsewhere in the list.
            const std::optional<qint64> state =
                expunged != row.end() ? core::JsonConvert::asInt(*expunged) : std::optional<qint64>();
            // A row without an expunged field leaves state empty, which equals neither 1 nor 2, so
            // the book counts as live. Doubt is settled in favour of keeping the local book.
            const bool erased = state == 1 || state == 2;
            if (!id.isEmpty() && !erased) books.live.insert(id, row);
            // Erased rows move the cursor as well; if only live rows did, a full page of
            // tombstones would look like a stall.
            if (const std::optional<qint64> usn = SyncPager::wholeUsn(row)) lastUsn = std::max(lastUsn, *usn);
        }
        // The size counts every entry of the reply, including those skipped above, because a short
        // page is the sign that the service has no more rows.
        if (qsizetype(reply.data.size()) < kCloudBookPage) co_return books;
        // A full page that brought no usn above the cursor would be asked for again without end.
        // Giving up with nullopt breaks that loop and still avoids returning a partial list.
        if (lastUsn <= afterUsn) {
            LogUtil::w(QString::fromUtf8(kStalledCloudBookPages));
            co_return std::nullopt;
        }
        afterUsn = lastUsn;
    }
}

// ---- the engine's steps --------------------------------------------------------------------

QCoro::Task<bool> SyncUtil::_pushGroup(WriterSession session)
{
    // The strong reference sits in the coroutine's frame and keeps the engine alive across each
    // suspension. It requires that the engine is already owned by a shared_ptr. The other engine
    // steps below do the same.
    auto self = shared_from_this();
    QCoro::Task<bool> pushing = SyncPushKind::run(SyncPushGroupsBooks::groupKind(), self, session);
    co_return co_await pushing;
}

QCoro::Task<bool> SyncUtil::_pushBook(WriterSession session)
{
    auto self = shared_from_this();
    QCoro::Task<bool> pushing = SyncPushKind::run(SyncPushGroupsBooks::bookKind(self), self, session);
    co_return co_await pushing;
}

// Collects the books that dirty local rows belong to, then removes those that were synced before
// but are no longer live in the cloud, so that children do not go up under a missing parent. Gives
// true when there is nothing to check, and false after one error event when the cloud list or a
// deletion fails.
QCoro::Task<bool> SyncUtil::_repairCloudDeletedLocalBooksBeforePush(WriterSession session)
{
    auto self = shared_from_this();
    const std::shared_ptr<SyncRunSteps> steps = self->m_runSteps;

    BookListFilter bookFilter;
    bookFilter.isDirty = true;
    bookFilter.isExpunged = false;
    QCoro::Task<QList<BookEntityPtr>> readingBooks = TBBook(session).findBookList(bookFilter);
    const QList<BookEntityPtr> books = co_await readingBooks;
    VolumeListFilter volumeFilter;
    volumeFilter.isDirty = true;
    volumeFilter.isExpunged = false;
    QCoro::Task<QList<VolumeEntityPtr>> readingVolumes = TBVolume(session).findVolumeList(volumeFilter);
    const QList<VolumeEntityPtr> volumes = co_await readingVolumes;
    QCoro::Task<QHash<QString, qint64>> counting = TBChapter(session).pendingSyncChapterCountsByBook();
    const QHash<QString, qint64> chapterCounts = co_await counting;
    QCoro::Task<core::SqlRows> readingMaps = groupsBooksDirtyMindMaps(session);
    const core::SqlRows mindMaps = co_await readingMaps;

    bool chaptersWaiting = false;
    // The counts may include books with 0 pending chapters, so the values are looked at rather
    // than the size of the hash. Mind maps, volumes and books alone do not raise the progress
    // event.
    for (auto it = chapterCounts.cbegin(); it != chapterCounts.cend(); ++it) chaptersWaiting |= it.value() > 0;
    if (chaptersWaiting) {
        SyncStateUpdateDetails more;
        more.syncProgressStage = QString::fromUtf8(kParentBookCheckStage);
        self->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(kParentBookCheckStarted), SyncStatus::syncing, more),
                         session);
    }

    // The candidates in a fixed order, each once.
    QStringList candidates;
    QSet<QString> seen;
    const auto addCandidate = [&candidates, &seen](const QString &id) {
        if (id.trimmed().isEmpty() || seen.contains(id)) return;
        seen.insert(id);
        candidates << id;
    };
    for (const BookEntityPtr &book : books)
        if (book->usn != 0) addCandidate(book->id.value());
    for (const VolumeEntityPtr &volume : volumes) addCandidate(volume->bookId.value());
    // Hash keys come in no fixed order, so they are sorted to make runs repeatable. Example: dirty
    // book A with usn 7, volumes under A and B, and chapter counts of B 3 and C 0 give the
    // candidates A, B.
    QStringList chapterBooks = chapterCounts.keys();
    chapterBooks.sort();
    for (const QString &bookId : chapterBooks)
        if (chapterCounts.value(bookId) > 0) addCandidate(bookId);
    QStringList mapBooks = SyncPushGroupsBooks::dirtyActiveParentBookIds(mindMaps).values();
    mapBooks.sort();
    for (const QString &bookId : mapBooks) addCandidate(bookId);
    if (candidates.isEmpty()) co_return true;

    QCoro::Task<QHash<QString, SyncParentState>> finding = TBBook(session).findActiveSyncParents(candidates);
    const QHash<QString, SyncParentState> parents = co_await finding;

    // The cloud's books are read once for the whole pass (and shared with the rest of
    // the push), only when a candidate has reached the service before.
    std::optional<SyncCloudBooks> cloudBooks;
    bool cloudBooksRead = false;
    for (const QString &bookId : candidates) {
        const auto parent = parents.constFind(bookId);
        // This test guards the deletion below: a candidate that came in through a volume, chapter
        // or mind map may be a new book not yet uploaded, or have no active row here. Neither may
        // be taken for a book deleted in the cloud.
        if (parent == parents.cend() || !parent->isSynced) continue;
        if (!cloudBooksRead) {
            QCoro::Task<std::optional<SyncCloudBooks>> listing = self->_activeCloudBooks(session);
            cloudBooks = co_await listing;
            cloudBooksRead = true;
        }
        // Without a complete list nothing can be judged, so the check ends before any book is
        // deleted. An empty list is different: it is a valid answer saying that no book is live.
        if (!cloudBooks) {
            groupsBooksFireError(self, QString::fromUtf8(kParentBookCheckUnsettled), session);
            co_return false;
        }
        if (cloudBooks->live.contains(bookId)) continue;
        QCoro::Task<bool> deleting = steps->deleteCloudDeletedLocalBook(self, bookId, session);
        const bool deleted = co_await deleting;
        if (!deleted) {
            groupsBooksFireError(self, QString::fromUtf8(kParentBookCheckUnsettled), session);
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<std::optional<SyncCloudBooks>> SyncUtil::_activeCloudBooks(WriterSession session)
{
    auto self = shared_from_this();
    // The slot is held weakly and has three states: expired when nobody owns it, present but empty
    // before the first successful read, and filled afterwards. Locking it here also keeps it alive
    // while the list is being read.
    const std::shared_ptr<std::optional<SyncCloudBooks>> shared = self->m_pushCloudBooks.lock();
    if (shared && *shared) co_return std::optional<SyncCloudBooks>(**shared);
    const std::shared_ptr<SyncRunSteps> steps = self->m_runSteps;
    QCoro::Task<std::optional<SyncCloudBooks>> reading = steps->activeCloudBooks(self, session);
    const std::optional<SyncCloudBooks> books = co_await reading;
    // A failed read is not stored, so a later caller asks the service again instead of inheriting
    // the failure.
    if (books && shared) *shared = books;
    co_return books;
}

QCoro::Task<bool> SyncUtil::_uploadBookCover(WriterSession session)
{
    auto self = shared_from_this();
    BookListFilter dirty;
    dirty.isDirty = true;
    QCoro::Task<QList<BookEntityPtr>> reading = TBBook(session).findBookList(dirty);
    const QList<BookEntityPtr> books = co_await reading;

    // Covers are uploaded one at a time. A failure ends the loop, but books already switched to
    // their new key keep it, and the next pass no longer sees a local file for them.
    for (const BookEntityPtr &book : books) {
        // An erased book's cover would never be taken by the update below.
        if (book->expunged == 1) continue;
        // The value is remembered as it was before the upload, because the update below uses it to
        // detect that the author has changed the cover in the meantime.
        const QString oldCover = book->cover;
        const std::optional<QString> file = _localCoverFile(oldCover);
        // Empty covers, web addresses and keys that do not name an existing file in the cover
        // folder end here, and the book goes up with its value unchanged.
        if (!file) continue;
        const QString bookId = book->id.value();
        const QString ext = _getFileExt(oldCover);

        QnyUploadRequest upload{.session = session};
        upload.resourceType = QnyResourceType::bookCover;
        upload.businessId = bookId;
        // A new id is drawn for each attempt, so a repeat after a failure does not reuse the
        // earlier resource id.
        upload.resourceId = IDUtil::getId();
        upload.ext = ext;
        upload.filePath = *file;
        upload.sizeBytes = QFileInfo(*file).size();
        upload.mimeType = _getImageMimeType(ext);
        upload.sha256 = QString();
        upload.request = SyncPushGroupsBooks::uploadRoad(self, session);

        QString key;
        try {
            QCoro::Task<QnyUploadOutcome> uploading = QnyResource::upload(std::move(upload));
            const QnyUploadOutcome outcome = co_await uploading;
            key = outcome.key;
        } catch (const QnyUploadException &e) {
            // An unreadable image would fail again on each run and hold back every book, so it is
            // passed over. Other upload failures may pass with time; they stop the push with the
            // error shown.
            if (e.stage() == QnyUploadException::Stage::invalidImage) {
                // The book goes up with its cover value as it is; the file stays for the
                // author to replace. The path is the author's business, not the log's.
                LogUtil::w(QStringLiteral("书籍封面不是有效图片，已跳过上传 bookId=") + bookId);
                continue;
            }
            LogUtil::e(QStringLiteral("上传书籍封面失败 bookId=") + bookId + QStringLiteral(", message=") + e.message());
            groupsBooksFireError(self, e.message(), session);
            co_return false;
        }
        // The session may have ended while the upload was suspended, so it is checked again before
        // the database is written under it.
        session.check();

        // Only the cover that was uploaded is replaced: a cover the author picked
        // meanwhile stays, and so does the file of the old one.
        QCoro::Task<qint64> switching = TBBase(session).rawUpdate(
            QStringLiteral("UPDATE book SET cover=?, dirty=1, updatedAt=? WHERE id=? AND cover=? AND expunged=0"),
            core::sqlArgs(key, mapper::now(), bookId, oldCover));
        const qint64 changed = co_await switching;
        // The file is removed only once the row no longer names it; the other order could leave a
        // row pointing at a missing file. Zero changed rows means the cover or the book changed
        // meanwhile, and the file stays. A failed removal is only logged, since the book already
        // carries the uploaded key.
        if (changed > 0 && !QFile::remove(*file))
            LogUtil::w(QStringLiteral("已上传的书籍封面文件未能删除 bookId=") + bookId);
    }
    co_return true;
}

// Matching ignores case, and jpg needs its own case because the registered type is image/jpeg. An
// unlisted extension is appended as given, so bmp becomes image/bmp.
QString SyncUtil::_getImageMimeType(const QString &ext)
{
    const QString lower = ext.toLower();
    if (lower == QLatin1String("png")) return QStringLiteral("image/png");
    if (lower == QLatin1String("webp")) return QStringLiteral("image/webp");
    if (lower == QLatin1String("gif")) return QStringLiteral("image/gif");
    if (lower == QLatin1String("jpeg") || lower == QLatin1String("jpg")) return QStringLiteral("image/jpeg");
    return QStringLiteral("image/") + ext;
}

// Gives a lowercase extension made of ASCII letters and digits only, with jpg as the fallback:
// "cover.PNG" gives png, while "cover" and "cover." both give jpg.
QString SyncUtil::_getFileExt(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == path.size() - 1) return QStringLiteral("jpg");
    QString ext;
    for (const QChar c : path.mid(dot + 1).toLower())
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            ext += c;
    return ext.isEmpty() ? QStringLiteral("jpg") : ext;
}

// Decides whether a cover value names a local file that may be uploaded and then deleted. The text
// is checked first, then the path on disk; nullopt means the value is left alone.
std::optional<QString> SyncUtil::_localCoverFile(const QString &cover)
{
    // A backslash separates folders on Windows but is not seen by the split on "/" below, so a
    // value containing one is refused outright.
    if (cover.isEmpty() || QDir::isAbsolutePath(cover) || cover.contains(QLatin1Char('\\'))) return std::nullopt;
    const QStringList parts = cover.split(QLatin1Char('/'));
    if (parts.size() < 2 || parts.front() != QLatin1String(SyncPushGroupsBooks::kCoverFolder)) return std::nullopt;
    // Only a whole part equal to ".." is refused; a file name such as "a..b.png" passes.
    if (parts.contains(QStringLiteral(".."))) return std::nullopt;

    // canonicalFilePath gives an empty string for a path that does not exist, which is why each
    // result is tested before it is used as a prefix.
    const QString root = QFileInfo(FileUtil::directoryPath()).canonicalFilePath();
    if (root.isEmpty()) return std::nullopt;
    // Links are followed, and where they lead must still be the image folder: a cover
    // is deleted once uploaded, and that must never reach a database or a setting.
    const QString folder =
        QFileInfo(root + QLatin1Char('/') + QLatin1String(SyncPushGroupsBooks::kCoverFolder)).canonicalFilePath();
    if (folder.isEmpty() || !folder.startsWith(root + QLatin1Char('/'))) return std::nullopt;
    const QFileInfo named(root + QLatin1Char('/') + cover);
    const QString canonical = named.canonicalFilePath();
    // The added slash makes the prefix end at a folder boundary: with a folder /data/x, the path
    // /data/x2/a.png does not match, and neither does the folder itself.
    if (canonical.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/'))) return std::nullopt;
    const QFileInfo target(canonical);
    // A subfolder passes the prefix test, so directories are turned away here.
    if (!target.isFile()) return std::nullopt;
    // Returns the resolved path, so the upload and the later removal act on the very file that was
    // checked, not on a link that leads to it.
    return canonical;
}
