/*
 * Keeps the trash of the writer database: it lists what was deleted, restores chapters, moves
 * volumes to the trash, erases rows and tells how long an item has left. Creating the instance
 * schedules a check that walks six kinds of items and erases the expired ones. A row is in the
 * trash while deletedAt is above 0 and expunged is 0; erasing either deletes the row or sets
 * expunged so that the deletion can be uploaded. Each erase, restore or delete runs in one
 * transaction bound to the caller's session, and a flag on the instance keeps checks from
 * overlapping.
 */
#include "utils/trash_util.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/local/mapper/mapper_support.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "data/local/mapper/tb_chapter_replay.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_group.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/log_util.h"

#include <algorithm>

namespace {

// Owns the one instance. It sits behind a function so that it is constructed on first use,
// whatever the order in which static objects are initialised.
std::unique_ptr<TrashUtil> &slot()
{
    static std::unique_ptr<TrashUtil> util;
    return util;
}

// Kept apart from the instance so that a readiness check can be set without creating the instance,
// which would start its timers.
std::function<bool()> &readinessSlot()
{
    static std::function<bool()> check;
    return check;
}

// Registered during static initialisation. After a reset the next instance() call builds a new
// object with new timers, and no readiness check is in force until one is set again.
const bool kReset = core::registerSingletonReset([] {
    slot().reset();
    readinessSlot() = nullptr;
});

// The chapter columns without the text.
const QString kChapterColumns = QStringLiteral(
    "id, bookId, volumeId, title, lastInputPosition, wordCount, type, sort, usn, conflict, dirty, expunged, "
    "createdAt, updatedAt, deletedAt");

// Builds the entities through their JSON form and puts the latest deletion first. The sort is
// stable, so rows with the same deletedAt, such as the chapters deleted together with a volume,
// keep the order in which the query returned them.
template<typename T>
QList<T> newestDeletedFirst(const core::SqlRows &rows)
{
    QList<T> out;
    for (const auto &row : rows) out.append(T::fromJson(row.toJson()));
    std::stable_sort(out.begin(), out.end(), [](const T &a, const T &b) { return a.deletedAt > b.deletedAt; });
    return out;
}

// The same order for lists that a mapper has already turned into entities.
template<typename T>
QList<T> newestDeletedFirst(QList<T> list)
{
    std::stable_sort(list.begin(), list.end(), [](const T &a, const T &b) { return a.deletedAt > b.deletedAt; });
    return list;
}

// Erases one row by the synced-row rule: a row that never reached the service is
// deleted, any other stays with expunged 1 so that the deletion is uploaded.
QCoro::Task<void> eraseRow(TBBase db, QString table, QString id, bool neverSynced)
{
    auto run = neverSynced ? mapper::deleteRow(db, table, id) : mapper::expungeRow(db, table, id);
    co_await std::move(run);
}

// Erased text must not survive: a chapter's history versions and its conflict copy go
// with it.
QCoro::Task<void> eraseChapterTexts(TBBase db, QString chapterId)
{
    // The transaction pointer is dereferenced here, so db must have been built from a running
    // transaction and not from a bare session.
    const TBChapterHistory history(*db.transaction());
    auto clearing = history.clearExcessHistory(chapterId, 0);
    co_await std::move(clearing);
    const QString sql = QStringLiteral("DELETE FROM book_chapter_conflict WHERE id=?");
    auto args = core::sqlArgs(chapterId);
    co_await db.rawDelete(sql, std::move(args));
}

// The volume when it is in the trash (deleted, not erased): its usn.
QCoro::Task<std::optional<qint64>> trashedVolumeUsn(TBBase db, QString volumeId)
{
    // A chapter that names no volume needs no query.
    if (volumeId.isEmpty()) co_return std::nullopt;
    const QString sql = QStringLiteral(
        "SELECT CAST(usn AS INTEGER) AS usn FROM book_volume WHERE id=? AND deletedAt > 0 "
        "AND CAST(expunged AS INTEGER) = 0");
    auto args = core::sqlArgs(volumeId);
    const auto rows = co_await db.rawQuery(sql, std::move(args));
    if (rows.empty()) co_return std::nullopt;
    // The usn may be 0, for a volume that was never uploaded, so callers must test whether there
    // is a value and not whether the number is non-zero.
    co_return rows.front().value(0).toInt64();
}

// Counts every chapter row that names the volume, whatever its deletedAt and expunged say. A
// trashed chapter therefore still holds on to its volume.
QCoro::Task<qint64> chaptersNamingVolume(TBBase db, QString volumeId)
{
    const QString sql = QStringLiteral("SELECT COUNT(id) FROM book_chapter WHERE volumeId=?");
    auto args = core::sqlArgs(volumeId);
    const auto rows = co_await db.rawQuery(sql, std::move(args));
    co_return mapper::firstInteger(rows);
}

// Binds a transaction to the session the caller started with, so that work begun for one session
// is not carried out in another.
TBTransactionOptions inSession(WriterSession session)
{
    return TBTransactionOptions{.rollbackOnFalse = false, .session = std::move(session)};
}

} // namespace

// The first call has a side effect: constructing the object starts the clean-up schedule.
TrashUtil &TrashUtil::instance()
{
    auto &util = slot();
    if (!util) util.reset(new TrashUtil());
    return *util;
}

TrashUtil::TrashUtil()
{
    auto &scheduler = core::Scheduler::instance();
    // The instance is looked up when a timer fires, not now: the slot is still empty while the
    // constructor runs.
    auto check = [] { core::spawnDetached(TrashUtil::instance().checkTrashData(), QStringLiteral("TrashUtil.checkTrashData")); };
    // The periodic timer is started by the first check, so the checks come at the first delay,
    // then one interval later, then two, and so on. Both handles are kept in members.
    m_firstCheck = scheduler.after(kFirstCheckDelayMs, [this, check] {
        check();
        m_periodicCheck = core::Scheduler::instance().every(kCheckIntervalMs, check);
    });
}

void TrashUtil::setReadinessCheck(std::function<bool()> check)
{
    // Replaces any earlier check. An empty function removes the gate, because checkTrashData asks
    // only a check that is set.
    readinessSlot() = std::move(check);
}

QCoro::Task<void> TrashUtil::checkTrashData()
{
    // A run can outlast the interval between two checks; the later check then simply gives up its
    // turn.
    if (m_cleaning) co_return;
    const auto &ready = readinessSlot();
    // Without a readiness check the clean-up goes ahead. When the check says no, nothing is queued
    // for later: the next timer tick asks again.
    if (ready && !ready()) co_return;
    // Not awaited, so a slow or failing refresh does not hold up the clean-up. Rows are judged by
    // whatever number of days is current when each of them is looked at.
    core::spawnDetached(m_policy.refreshNormalDays(), QStringLiteral("TrashRetentionPolicy.refreshNormalDays"));
    // No co_await lies between the test of the flag and this line, so a check that starts while
    // this one is suspended finds the flag set.
    m_cleaning = true;
    try {
        // The lambda is a local of this coroutine, so it and its captured this stay in place until
        // the awaited clean-up has finished.
        auto run = [this](WriterSession session) { return _cleanTrashData(session); };
        QCoro::Task<void> cleaning = WriterDB::inCurrentSession(run);
        co_await std::move(cleaning);
    } catch (const WriterDatabaseSessionChangedException &) {
        // The account changed: the next check starts afresh.
    } catch (...) {
        // The flag must be cleared before the exception leaves; otherwise every later check would
        // return at the first line and nothing would be cleaned again. The session-change case
        // above reaches the reset after the try block instead.
        m_cleaning = false;
        throw;
    }
    m_cleaning = false;
}

// Goes through the kinds one after another, and each item is erased in a transaction of its own.
// If one erase throws, the run ends there, but the items erased before it stay erased.
QCoro::Task<void> TrashUtil::_cleanTrashData(WriterSession session)
{
    // Zero milliseconds left already counts as expired. getRemainingTime draws the same line with
    // r < 1, so the text shown and the clean-up agree; change both together.
    auto expired = [this](qint64 deletedAt) { return _getRemainingDurationMillis(deletedAt) <= 0; };
    auto note = [](const char *what, const QString &id) { LogUtil::i(QString::fromUtf8(what) + id); };
    qint64 books = 0, chapters = 0, memos = 0, characters = 0, foreshadows = 0, mindMaps = 0;

    // A changed session stops the run at its next database step.
    auto listBooks = getDeletedBooks(session);
    const auto listBooksEntries = co_await std::move(listBooks);
    for (const auto &book : listBooksEntries) {
        // Asked again for each row, because the session may have changed while the previous erase
        // was being awaited.
        session.check();
        if (!expired(book.deletedAt)) continue;
        auto erase = hardDeleteBook(book, session);
        // An erase that was not committed is neither counted nor logged. The item stays in the
        // trash, and a later check finds it again.
        if (!co_await std::move(erase)) continue;
        ++books;
        note("清理过期书籍，id=", book.id);
    }
    // Listed only after the book loop: the chapters of an erased book are by now deleted or marked
    // expunged, so they do not turn up here a second time.
    auto listChapters = getAllDeletedChapters(session);
    const auto listChaptersEntries = co_await std::move(listChapters);
    for (const auto &chapter : listChaptersEntries) {
        session.check();
        if (!expired(chapter.deletedAt)) continue;
        auto erase = hardDeleteChapter(chapter, session);
        if (!co_await std::move(erase)) continue;
        ++chapters;
        note("清理过期章节，id=", chapter.id);
    }
    auto listMemos = getAllDeletedMemos(session);
    const auto listMemosEntries = co_await std::move(listMemos);
    for (const auto &memo : listMemosEntries) {
        session.check();
        if (!expired(memo.deletedAt)) continue;
        auto erase = hardDeleteMemo(memo, session);
        if (!co_await std::move(erase)) continue;
        ++memos;
        note("清理过期备忘录，id=", memo.id);
    }
    auto listCharacters = getAllDeletedCharacters(session);
    const auto listCharactersEntries = co_await std::move(listCharacters);
    for (const auto &character : listCharactersEntries) {
        session.check();
        if (!expired(character.deletedAt)) continue;
        auto erase = hardDeleteCharacter(character, session);
        if (!co_await std::move(erase)) continue;
        ++characters;
        note("清理过期角色，id=", character.id);
    }
    auto listForeshadows = getAllDeletedForeshadows(session);
    const auto listForeshadowsEntries = co_await std::move(listForeshadows);
    for (const auto &foreshadow : listForeshadowsEntries) {
        session.check();
        if (!expired(foreshadow.deletedAt)) continue;
        auto erase = hardDeleteForeshadow(foreshadow, session);
        if (!co_await std::move(erase)) continue;
        ++foreshadows;
        note("清理过期伏笔，id=", foreshadow.id);
    }
    auto listMindMaps = getAllDeletedMindMaps(session);
    const auto listMindMapsEntries = co_await std::move(listMindMaps);
    for (const auto &mindMap : listMindMapsEntries) {
        session.check();
        if (!expired(mindMap.deletedAt)) continue;
        auto erase = hardDeleteMindMap(mindMap, session);
        if (!co_await std::move(erase)) continue;
        ++mindMaps;
        note("清理过期脑图，id=", mindMap.id);
    }

    auto summary = [](qint64 count, const char *what) {
        if (count > 0) LogUtil::i(QStringLiteral("清理了") + QString::number(count) + QString::fromUtf8(what));
    };
    // The events come after all the loops and once per kind, so three erased books cause one
    // refresh and not three.
    if (books > 0) eventBus.fire(AutoCleanBookTrashEvent());
    summary(books, "条过期书籍数据");
    if (chapters > 0) eventBus.fire(AutoCleanChapterTrashEvent());
    summary(chapters, "条过期章节数据");
    if (memos > 0) eventBus.fire(AutoCleanMemoTrashEvent());
    summary(memos, "条过期备忘录数据");
    // The last three kinds get a log line only; no clean-up event is fired for them here.
    summary(characters, "条过期角色数据");
    summary(foreshadows, "条过期伏笔数据");
    summary(mindMaps, "条过期脑图数据");
}

// ---- listings ----------------------------------------------------------------------

QCoro::Task<QList<BookEntity>> TrashUtil::getDeletedBooks(WriterSession session) const
{
    // Through the book mapper, so each trashed book carries its real counts.
    BookListFilter filter;
    filter.isDeleted = true;
    // A book marked expunged is only waiting for its deletion to be uploaded. It has left the
    // trash and must not be offered for restoring.
    filter.isExpunged = false;
    auto listing = TBBook(session).findBookList(filter);
    const QList<BookEntityPtr> found = co_await std::move(listing);
    QList<BookEntity> books;
    books.reserve(found.size());
    // Copies the books out of the shared pointers and leaves out null entries, so the result can
    // be shorter than the reserved size.
    for (const auto &book : found)
        if (book) books.append(*book);
    co_return newestDeletedFirst(std::move(books));
}

// The entities come back without the chapter text, since kChapterColumns leaves it out. They serve
// for display and as arguments to the restore and erase methods, which read only ids and the sync
// state from them.
QCoro::Task<QList<ChapterEntity>> TrashUtil::getDeletedChaptersByBookId(QString bookId, WriterSession session) const
{
    const TBBase db(session);
    const QString sql = QStringLiteral("SELECT ") + kChapterColumns
        + QStringLiteral(" FROM book_chapter WHERE bookId = ? AND deletedAt > ? AND expunged = ?");
    // The two zeros stand for deletedAt > 0 and expunged = 0, the definition of being in the
    // trash.
    auto args = core::sqlArgs(bookId, 0, 0);
    const auto rows = co_await db.rawQuery(sql, std::move(args));
    co_return newestDeletedFirst<ChapterEntity>(rows);
}

QCoro::Task<QList<ChapterEntity>> TrashUtil::getAllDeletedChapters(WriterSession session) const
{
    const TBBase db(session);
    const QString sql =
        QStringLiteral("SELECT ") + kChapterColumns + QStringLiteral(" FROM book_chapter WHERE deletedAt > ? AND expunged = ?");
    auto args = core::sqlArgs(0, 0);
    const auto rows = co_await db.rawQuery(sql, std::move(args));
    co_return newestDeletedFirst<ChapterEntity>(rows);
}

QCoro::Task<QList<MemoNoteEntity>> TrashUtil::getAllDeletedMemos(WriterSession session) const
{
    // The same two conditions as for books, set through the memo mapper's own filter.
    MemoNoteFilter filter;
    filter.isDeleted = true;
    filter.isExpunged = false;
    auto listing = TBMemoNote(session).findMemoNoteList(filter);
    auto found = co_await std::move(listing);
    co_return newestDeletedFirst(std::move(found));
}

QCoro::Task<QList<BookCharacterEntity>> TrashUtil::getAllDeletedCharacters(WriterSession session) const
{
    auto listing = TBBookCharacter(session).findCharacterList(std::nullopt, true, std::nullopt, false);
    auto found = co_await std::move(listing);
    co_return newestDeletedFirst(std::move(found));
}

QCoro::Task<QList<BookForeshadowEntity>> TrashUtil::getAllDeletedForeshadows(WriterSession session) const
{
    auto listing = TBBookForeshadow(session).findForeshadowList(std::nullopt, std::nullopt, true, std::nullopt, false);
    auto found = co_await std::move(listing);
    co_return newestDeletedFirst(std::move(found));
}

QCoro::Task<QList<BookMindMapEntity>> TrashUtil::getAllDeletedMindMaps(WriterSession session) const
{
    auto listing = TBBookMindMap(session).findMindMapList(std::nullopt, true, std::nullopt, false);
    auto found = co_await std::move(listing);
    co_return newestDeletedFirst(std::move(found));
}

// ---- erasing -----------------------------------------------------------------------

QCoro::Task<bool> TrashUtil::hardDeleteBook(BookEntity book, WriterSession session)
{
    // Only the id and the sync state are taken from the entity. What belongs to the book is read
    // again inside the transaction, so the entity's counts and lists play no part.
    const QString bookId = book.id;
    const bool bookNeverSynced = !book.isSynced();
    // The captures live in the lambda object and not in the coroutine's frame, so body has to stay
    // alive until the transaction has been awaited. The other methods with a transaction body
    // follow the same pattern.
    auto body = [bookId, bookNeverSynced](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const QString volumesSql = QStringLiteral("SELECT id, CAST(usn AS INTEGER) AS usn FROM book_volume WHERE bookId=?");
        auto volumeArgs = core::sqlArgs(bookId);
        const auto volumes = co_await db.rawQuery(volumesSql, std::move(volumeArgs));
        for (const auto &volume : volumes) {
            // Each volume is judged by its own usn and not by the book's: with usn 0 the row is
            // deleted, with usn 12 it stays as expunged, even within the same book.
            auto erase = eraseRow(db, QStringLiteral("book_volume"), volume.value(0).toString(), volume.value(1).toInt64() == 0);
            co_await std::move(erase);
        }

        // History versions and conflict copies first, while the chapter rows still say
        // which chapters belong to the book.
        const QString historySql = QStringLiteral(
            "DELETE FROM book_chapter_history WHERE chapterId IN (SELECT id FROM book_chapter WHERE bookId=?)");
        auto historyArgs = core::sqlArgs(bookId);
        co_await db.rawDelete(historySql, std::move(historyArgs));
        const QString conflictSql = QStringLiteral(
            "DELETE FROM book_chapter_conflict WHERE bookId=? OR id IN (SELECT id FROM book_chapter WHERE bookId=?)");
        // The book id is bound twice, because a conflict copy is matched either by its own bookId
        // or by the id of one of the book's chapters.
        auto conflictArgs = core::sqlArgs(bookId, bookId);
        co_await db.rawDelete(conflictSql, std::move(conflictArgs));

        const QString chaptersSql = QStringLiteral("SELECT id, usn FROM book_chapter WHERE bookId=?");
        auto chapterArgs = core::sqlArgs(bookId);
        const auto chapters = co_await db.rawQuery(chaptersSql, std::move(chapterArgs));
        for (const auto &chapter : chapters) {
            // Replay rows go with the chapter rows through the triggers.
            auto erase = eraseRow(db, QStringLiteral("book_chapter"), chapter.value(0).toString(), chapter.value(1).toInt64() == 0);
            co_await std::move(erase);
        }

        // Relations and mentions refer to characters, so they go before the characters themselves.
        const TBBookCharacterRelation relations(txn);
        co_await relations.deleteByBookId(bookId);
        const TBBookCharacterMention mentions(txn);
        co_await mentions.deleteByBook(bookId);
        const TBCharacterScanMeta scan(txn);
        co_await scan.deleteByBook(bookId);
        const TBBookCharacter characters(txn);
        co_await characters.deleteByBookId(bookId);
        const TBBookCharacterGroup groups(txn);
        co_await groups.deleteByBookId(bookId);
        const TBBookForeshadow foreshadows(txn);
        co_await foreshadows.deleteByBookId(bookId);
        const TBBookMindMap mindMaps(txn);
        co_await mindMaps.deleteByBookId(bookId);

        // The book row goes last, in the same transaction as everything above, so a book is not
        // left half erased when a step fails.
        auto erase = eraseRow(db, QStringLiteral("book"), bookId, bookNeverSynced);
        co_await std::move(erase);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, inSession(session));
    co_return co_await std::move(running);
}

QCoro::Task<bool> TrashUtil::hardDeleteChapter(ChapterEntity chapter, WriterSession session)
{
    const QString chapterId = chapter.id;
    // Kept for the events after the commit; the transaction body does not need it.
    const QString bookId = chapter.bookId;
    const QString volumeId = chapter.volumeId;
    const bool neverSynced = !chapter.isSynced();
    auto body = [chapterId, volumeId, neverSynced](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        // The chapter goes before the volume's chapters are counted below, so that a row deleted
        // outright no longer counts.
        auto erase = eraseRow(db, QStringLiteral("book_chapter"), chapterId, neverSynced);
        co_await std::move(erase);
        const TBBookForeshadow foreshadows(txn);
        // Foreshadows and mind maps outlive the chapter, so they lose their link to it instead of
        // being erased.
        co_await foreshadows.clearChapterBindings(chapterId, false);
        const TBBookMindMap mindMaps(txn);
        co_await mindMaps.clearTargetBindings(chapterId, false);

        // A volume is in the trash only on account of its chapters (see deleteVolume). Once the
        // last of them is gone, nothing could bring it back through restoreChapter, so it is
        // erased too. For a volume that is not in the trash the lookup finds nothing, and it is
        // left alone even when it becomes empty.
        auto volumeLookup = trashedVolumeUsn(db, volumeId);
        const std::optional<qint64> volumeUsn = co_await std::move(volumeLookup);
        if (volumeUsn) {
            auto counting = chaptersNamingVolume(db, volumeId);
            if (co_await std::move(counting) == 0) {
                auto eraseVolume = eraseRow(db, QStringLiteral("book_volume"), volumeId, *volumeUsn == 0);
                co_await std::move(eraseVolume);
            }
        }

        // Needed also when the chapter row itself stays as expunged, because the history and the
        // conflict copy lie in other tables.
        auto texts = eraseChapterTexts(db, chapterId);
        co_await std::move(texts);
        // The replay data is touched only when the mapper reports that it exists in this database.
        auto checking = TBChapterReplay::exists(txn.transaction);
        if (co_await std::move(checking)) {
            const TBChapterReplay replay(txn);
            co_await replay.clear(chapterId);
        }
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, inSession(session));
    const bool committed = co_await std::move(running);
    // Fired after the commit, so that a listener which reads the database again sees the cleared
    // links. Without a commit nothing has changed and nobody is told.
    if (committed) {
        eventBus.fire(ForeshadowDataChangedEvent(bookId));
        eventBus.fire(MindMapDataChangedEvent(bookId));
    }
    co_return committed;
}

QCoro::Task<bool> TrashUtil::hardDeleteMemo(MemoNoteEntity memo, WriterSession session)
{
    const QString id = memo.id;
    const bool neverSynced = !memo.isSynced();
    auto body = [id, neverSynced](WriterTransaction txn) -> QCoro::Task<void> {
        // The note and its assets go in one transaction, so a failure cannot leave assets behind
        // without their note.
        const TBMemoNote notes(txn);
        co_await notes.hardDeleteMemoNote(id, neverSynced);
        const TBMemoAsset assets(txn);
        co_await assets.hardDeleteMemoAssetsByNoteId(id);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, inSession(session));
    co_return co_await std::move(running);
}

QCoro::Task<bool> TrashUtil::hardDeleteCharacter(BookCharacterEntity character, WriterSession session)
{
    const QString id = character.id;
    const bool neverSynced = !character.isSynced();
    auto body = [id, neverSynced](WriterTransaction txn) -> QCoro::Task<void> {
        // What refers to the character goes first: its relations to others, then its mentions,
        // then the row itself.
        const TBBookCharacterRelation relations(txn);
        co_await relations.hardDeleteByCharacter(id);
        const TBBookCharacterMention mentions(txn);
        co_await mentions.deleteByCharacter(id);
        const TBBookCharacter characters(txn);
        co_await characters.hardDeleteCharacter(id, neverSynced);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, inSession(session));
    co_return co_await std::move(running);
}

QCoro::Task<bool> TrashUtil::hardDeleteForeshadow(BookForeshadowEntity foreshadow, WriterSession session)
{
    const QString id = foreshadow.id;
    // Decides between deleting the row and leaving it as expunged, as it does for the other kinds.
    const bool neverSynced = !foreshadow.isSynced();
    auto body = [id, neverSynced](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBookForeshadow foreshadows(txn);
        co_await foreshadows.hardDeleteForeshadow(id, neverSynced);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, inSession(session));
    co_return co_await std::move(running);
}

QCoro::Task<bool> TrashUtil::hardDeleteMindMap(BookMindMapEntity mindMap, WriterSession session)
{
    const QString id = mindMap.id;
    const bool neverSynced = !mindMap.isSynced();
    auto body = [id, neverSynced](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBookMindMap mindMaps(txn);
        co_await mindMaps.hardDeleteMindMap(id, neverSynced);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, inSession(session));
    co_return co_await std::move(running);
}

// ---- restore and delete ------------------------------------------------------------

QCoro::Task<bool> TrashUtil::restoreChapter(ChapterEntity chapter, WriterSession session)
{
    const QString chapterId = chapter.id;
    const QString volumeId = chapter.volumeId;
    auto body = [chapterId, volumeId](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const qint64 t = mapper::now();
        auto volumeLookup = trashedVolumeUsn(db, volumeId);
        // The condition tests whether a trashed volume was found, so a volume with usn 0 counts as
        // well. It is restored with the chapter, since the chapter would otherwise return to a
        // volume that is still in the trash. The volume's other chapters stay where they are.
        if (co_await std::move(volumeLookup)) {
            const QString sql = QStringLiteral("UPDATE book_volume SET dirty=1, updatedAt=?, deletedAt=0 WHERE id=?");
            auto args = core::sqlArgs(t, volumeId);
            co_await db.rawUpdate(sql, std::move(args));
        }
        // A deletedAt of 0 takes the chapter out of the trash listings, and dirty=1 marks the row
        // as changed.
        const QString sql = QStringLiteral("UPDATE book_chapter SET dirty=1, updatedAt=?, deletedAt=0 WHERE id=?");
        auto args = core::sqlArgs(t, chapterId);
        co_await db.rawUpdate(sql, std::move(args));
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, inSession(session));
    co_return co_await std::move(running);
}

QCoro::Task<bool> TrashUtil::deleteVolume(VolumeEntity volume, WriterSession session)
{
    const QString volumeId = volume.id;
    const QString bookId = volume.bookId;
    const bool volumeNeverSynced = !volume.isSynced();
    QStringList chapterIds;
    // The chapters to move come from the list in the entity passed in, not from a query, so the
    // caller must hand over a volume whose chapterList is filled. Null entries are skipped.
    for (const auto &chapter : volume.chapterList)
        if (chapter) chapterIds << chapter->id.value();
    auto body = [volumeId, bookId, volumeNeverSynced, chapterIds](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        // One timestamp serves the whole deletion, so the volume and its chapters expire at the
        // same moment.
        const qint64 t = mapper::now();
        for (const QString &chapterId : chapterIds) {
            const QString sql = QStringLiteral("UPDATE book_chapter SET dirty=1, updatedAt=?, deletedAt=? WHERE id=?");
            auto args = core::sqlArgs(t, t, chapterId);
            co_await db.rawUpdate(sql, std::move(args));
        }
        // The volume follows its chapters into the trash as long as any chapter row names it, so
        // that restoreChapter can bring it back. An empty volume has nothing to be restored with
        // and is erased at once: with usn 0 the row is deleted, with usn 7 it is marked expunged.
        auto counting = chaptersNamingVolume(db, volumeId);
        if (co_await std::move(counting) > 0) {
            const QString sql = QStringLiteral("UPDATE book_volume SET dirty=1, updatedAt=?, deletedAt=? WHERE id=?");
            auto args = core::sqlArgs(t, t, volumeId);
            co_await db.rawUpdate(sql, std::move(args));
        } else {
            auto erase = eraseRow(db, QStringLiteral("book_volume"), volumeId, volumeNeverSynced);
            co_await std::move(erase);
        }
        const QString bookSql = QStringLiteral("SELECT recentChapterId FROM book WHERE id=?");
        auto bookArgs = core::sqlArgs(bookId);
        const auto books = co_await db.rawQuery(bookSql, std::move(bookArgs));
        // A book that remembers one of these chapters as its most recent one would point into the
        // trash, so that reference is cleared. If the book is not found, or remembers another
        // chapter, it is not touched and does not become dirty.
        if (!books.empty() && chapterIds.contains(books.front().value(0).toString())) {
            const QString sql = QStringLiteral("UPDATE book SET recentChapterId=?, dirty=1, updatedAt=? WHERE id=?");
            auto args = core::sqlArgs(QString(), t, bookId);
            co_await db.rawUpdate(sql, std::move(args));
        }
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, inSession(session));
    co_return co_await std::move(running);
}

QCoro::Task<bool> TrashUtil::deleteGroup(GroupEntity group, WriterSession session)
{
    const QString groupId = group.id;
    const bool neverSynced = !group.isSynced();
    auto body = [groupId, neverSynced](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const qint64 t = mapper::now();
        // The group's books that are not erased move to the top level first.
        const QString moveSql =
            QStringLiteral("UPDATE book SET groupId='', dirty=1, updatedAt=? WHERE groupId=? AND expunged=0");
        // Books in the trash are moved too, because only expunged is tested. A book restored later
        // therefore does not refer to a group that is gone.
        auto moveArgs = core::sqlArgs(t, groupId);
        co_await db.rawUpdate(moveSql, std::move(moveArgs));
        // The same choice as in eraseRow, written out for the group's table.
        if (neverSynced) {
            const QString sql = QStringLiteral("DELETE FROM book_group WHERE id=?");
            auto args = core::sqlArgs(groupId);
            co_await db.rawDelete(sql, std::move(args));
        } else {
            const QString sql = QStringLiteral("UPDATE book_group SET expunged=1, dirty=1, updatedAt=? WHERE id=?");
            auto args = core::sqlArgs(t, groupId);
            co_await db.rawUpdate(sql, std::move(args));
        }
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, inSession(session));
    co_return co_await std::move(running);
}

QCoro::Task<bool> TrashUtil::deleteMemoGroup(MemoGroupEntity group, WriterSession session)
{
    const QString groupId = group.id;
    auto body = [groupId](WriterTransaction txn) -> QCoro::Task<void> {
        const TBMemoGroup groups(txn);
        auto finding = groups.findMemoGroup(groupId);
        const std::optional<MemoGroupEntity> stored = co_await std::move(finding);
        // The row is read again inside the transaction. A group that is missing or already erased
        // ends the body here, before anything is written, so deleting it twice changes nothing
        // more.
        if (!stored || stored->expunged == 1) co_return;
        const TBMemoNote notes(txn);
        // The notes are released from the group before it goes; they are kept.
        co_await notes.clearGroupBinding(groupId);
        // Uses the stored usn and not that of the entity passed in, since the group may have been
        // uploaded after the caller loaded it.
        co_await groups.hardDeleteMemoGroup(groupId, stored->usn == 0);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, inSession(session));
    co_return co_await std::move(running);
}

// ---- remaining time ----------------------------------------------------------------

qint64 TrashUtil::_getRemainingDurationMillis(qint64 deletedAt) const
{
    // The number of days is read on every call, so a change of the retention period also applies
    // to items already in the trash.
    return TrashRetention::remainingMilliseconds(TrashRetentionPolicy::currentDays(), deletedAt,
                                                 core::Clock::instance().nowMs());
}

QString TrashUtil::getRemainingTime(qint64 deletedAt) const
{
    const qint64 r = _getRemainingDurationMillis(deletedAt);
    if (r < 1) return QStringLiteral("已过期");
    // Only the largest unit is shown, rounded down: 255600000 ms, which is 2 days and 23 hours,
    // gives 2 days, and 5400000 ms, an hour and a half, gives 1 hour.
    const qint64 days = r / 86400000;
    if (days > 0) return QString::number(days) + QStringLiteral("天");
    const qint64 hours = r / 3600000;
    if (hours >= 1) return QString::number(hours) + QStringLiteral("小时");
    // Reached only with less than an hour left: 1500000 ms give 25 minutes.
    return QString::number((r % 3600000) / 60000) + QStringLiteral("分钟");
}
