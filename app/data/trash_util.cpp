/*
 * Keeps the trash of the local database: lists what is in it, restores or erases entries, trashes
 * volumes, and periodically erases entries whose retention period has run out. The erase functions
 * in the anonymous namespace each work inside a transaction opened by their caller, so the manual
 * hardDelete methods and the timed clean-up share the same rules. The timers set up with the
 * instance call checkTrashData, which runs _cleanTrashData for the current session; that calls
 * eraseExpired kind by kind, page by page. Log lines, events and picture files are dealt with
 * after a transaction has committed, because none of them can be rolled back. Runs that are
 * waiting hold a shared pointer to the instance, and m_retired and the session checks stop them
 * between transactions.
 */
#include "data/trash_util.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/local/account_session_source.h"
#include "data/local/mapper/mapper_support.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "data/local/mapper/tb_chapter_replay.h"
#include "data/local/mapper/tb_group.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_group.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/memo/memo_image_util.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/log_util.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Shared: a run under way holds its instance until it ends.
std::shared_ptr<TrashUtil> &trashSlot()
{
    // A function-local static is built on first use, so the slot is ready whichever translation
    // unit asks for it first. It starts out null.
    static std::shared_ptr<TrashUtil> util;
    return util;
}

// Holds the optional gate in front of the clean-up. An empty function means there is no gate:
// checkTrashData then goes ahead without asking.
std::function<bool()> &trashReadinessSlot()
{
    static std::function<bool()> check;
    return check;
}

// Registered while the program's statics are initialised. The reset retires the instance as well
// as forgetting it, since a pending timer would otherwise call instance() and bring a new one to
// life.
const bool kTrashReset = core::registerSingletonReset([] {
    TrashUtil::_dropInstance();
    trashReadinessSlot() = nullptr;
});

// The chapter columns without the text.
const QString kChapterColumns = QStringLiteral(
    "id, bookId, volumeId, title, lastInputPosition, wordCount, type, sort, usn, conflict, dirty, expunged, "
    "createdAt, updatedAt, deletedAt");

// Equal times keep the order the list came in, because the sort is stable: entries deleted at 5, 9
// and 5 come out as 9, the first 5, the second 5.
template<typename T>
QList<T> newestTrashedFirst(QList<T> list)
{
    std::stable_sort(list.begin(), list.end(), [](const T &a, const T &b) { return a.deletedAt > b.deletedAt; });
    return list;
}

// Erases one row by the synced-row rule: a row that never reached the service is
// deleted, any other stays with expunged 1 so that the deletion is uploaded.
QCoro::Task<void> eraseTrashRow(TBBase db, QString table, QString id, bool neverSynced)
{
    // The parameters are taken by value because this is a coroutine: its frame keeps the copies
    // while it waits, even when a caller passed temporaries.
    auto run = neverSynced ? mapper::deleteRow(db, table, id) : mapper::expungeRow(db, table, id);
    co_await std::move(run);
}

// The volume when it is in the trash (deleted, not erased): its usn.
QCoro::Task<std::optional<qint64>> trashedVolumeUsn(TBBase db, QString volumeId)
{
    // An empty id belongs to a chapter that lies outside volumes, so there is nothing to look up.
    if (volumeId.isEmpty()) co_return std::nullopt;
    const QString sql = QStringLiteral(
        "SELECT CAST(usn AS INTEGER) AS usn FROM book_volume WHERE id=? AND deletedAt > 0 "
        "AND CAST(expunged AS INTEGER) = 0");
    auto args = core::sqlArgs(volumeId);
    const auto rows = co_await db.rawQuery(sql, std::move(args));
    // No row covers three cases the callers need not tell apart: the volume does not exist, is
    // live, or is already erased.
    if (rows.empty()) co_return std::nullopt;
    co_return rows.front().value(0).toInt64();
}

// Counts rows in any state: live, trashed and erased but still waiting for upload. A volume may be
// erased only when this is 0, otherwise a remaining row would name a volume that is gone.
QCoro::Task<qint64> chaptersNamingVolume(TBBase db, QString volumeId)
{
    const QString sql = QStringLiteral("SELECT COUNT(id) FROM book_chapter WHERE volumeId=?");
    auto args = core::sqlArgs(volumeId);
    const auto rows = co_await db.rawQuery(sql, std::move(args));
    co_return mapper::firstInteger(rows);
}

// Options shared by the transactions here. Most bodies return nothing, so there is no false to
// roll back on; restoreBook switches rollbackOnFalse on for its own body.
TBTransactionOptions trashTransaction(WriterSession session)
{
    return TBTransactionOptions{.rollbackOnFalse = false, .session = std::move(session)};
}

// ---- what each erase changes, inside the caller's transaction ------------------------

QCoro::Task<void> eraseBookIn(WriterTransaction txn, QString bookId, bool neverSynced)
{
    // Built from the transaction, not from the session, so that each statement below joins the
    // caller's transaction and is undone with it.
    const TBBase db(txn);
    // No condition on deletedAt: volumes that are live inside the trashed book go as well as those
    // trashed on their own.
    const QString volumesSql = QStringLiteral("SELECT id, CAST(usn AS INTEGER) AS usn FROM book_volume WHERE bookId=?");
    auto volumeArgs = core::sqlArgs(bookId);
    const auto volumes = co_await db.rawQuery(volumesSql, std::move(volumeArgs));
    for (const auto &volume : volumes) {
        // The choice is made per volume from its own usn, not from the book's: a synced book may
        // hold a volume that was added later and still has usn 0, and that row is simply deleted.
        auto erase = eraseTrashRow(db, QStringLiteral("book_volume"), volume.value(0).toString(), volume.value(1).toInt64() == 0);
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
    // The statement has two placeholders for the same book, one for copies that carry the book id
    // and one for copies found through the chapter rows, so the id is bound twice.
    auto conflictArgs = core::sqlArgs(bookId, bookId);
    co_await db.rawDelete(conflictSql, std::move(conflictArgs));

    const QString chaptersSql = QStringLiteral("SELECT id, usn FROM book_chapter WHERE bookId=?");
    auto chapterArgs = core::sqlArgs(bookId);
    const auto chapters = co_await db.rawQuery(chaptersSql, std::move(chapterArgs));
    for (const auto &chapter : chapters) {
        // Replay rows go with the chapter rows through the triggers.
        auto erase = eraseTrashRow(db, QStringLiteral("book_chapter"), chapter.value(0).toString(), chapter.value(1).toInt64() == 0);
        co_await std::move(erase);
    }

    // From here on the book's characters and their relations, mentions, scan state and groups go,
    // then its foreshadows and mind maps. Each mapper is built on the same transaction, so a
    // failure in any of them leaves the whole book as it was.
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

    // The book row goes last, by its own sync state. A book that was synced stays as an expunged
    // row until its deletion is uploaded.
    auto erase = eraseTrashRow(db, QStringLiteral("book"), bookId, neverSynced);
    co_await std::move(erase);
}

// One chapter or outline to erase.
struct ChapterToErase {
    // The id is used for every dependent table; volumeId, which may be empty, is needed to find
    // volumes left without chapters.
    QString id;
    QString volumeId;
    // True when the usn is 0. This alone does not decide how the row goes: eraseChaptersIn also
    // looks at whether an account is signed in.
    bool neverSynced = false;
};

// Erases chapters with everything that depends on them, in the caller's transaction,
// with a number of statements that does not grow with the number of chapters (the
// clean-up erases them by the thousand): the rows, the anchors of foreshadows and the
// bindings of mind-map nodes in them, a trashed volume left without chapter rows, and
// the texts that must not outlive them (history versions, conflict copies, replay).
QCoro::Task<void> eraseChaptersIn(WriterTransaction txn, QList<ChapterToErase> chapters)
{
    // An empty list is normal: eraseExpired calls this for the other kinds too, with nothing
    // collected, and for a page whose entries are all set apart. The IN lists below need at least
    // one id.
    if (chapters.isEmpty()) co_return;
    const TBBase db(txn);
    // In an account's database a chapter without a usn may still have reached the
    // service (its acknowledgement lost on the way): it stays as a pending deletion until
    // the service confirms it, or the next pull would bring it back. Only the guest's
    // chapters, which never reach the service, go at once.
    const bool mayHaveReachedService = AccountSessionSource::current().isLogin();
    // Splits the ids by how their row goes. With an account signed in, a chapter with usn 0 lands
    // in `synced` and is expunged; for the guest it lands in `unsynced` and is deleted. A chapter
    // with a usn is expunged in both cases. volumeIds collects each non-empty volume once, so that
    // it is examined once however many of its chapters are erased.
    QStringList ids, unsynced, synced, volumeIds;
    for (const ChapterToErase &c : chapters) {
        ids << c.id;
        (c.neverSynced && !mayHaveReachedService ? unsynced : synced) << c.id;
        if (!c.volumeId.isEmpty() && !volumeIds.contains(c.volumeId)) volumeIds << c.volumeId;
    }
    // One placeholder per id, reused by the statements below; the arguments must follow with
    // exactly as many values. The foreshadow query binds the ids twice, so a batch of n chapters
    // needs 2n parameters, which the database's limit on bound parameters must allow.
    const QString in = mapper::placeholders(ids.size());
    core::SqlArgs idArgs;
    for (const QString &id : ids) idArgs.push_back(id);

    // Replay rows of deleted rows go with them through the triggers.
    const QString chapterTable = QStringLiteral("book_chapter");
    auto deleting = mapper::deleteRows(db, chapterTable, unsynced);
    co_await std::move(deleting);
    auto expunging = mapper::expungeRows(db, chapterTable, synced);
    co_await std::move(expunging);
    // Erasing a chapter in sync conflict settles the conflict: the deletion is what the
    // author decided. Left in conflict, the erased row would never be uploaded (the push
    // passes over chapters in conflict) and its cloud copy would outlive it.
    const QString settleSql =
        QStringLiteral("UPDATE book_chapter SET conflict=0 WHERE conflict=1 AND id IN (%1)").arg(in);
    // idArgs is passed without std::move here and below, because later statements bind the same
    // ids again.
    QCoro::Task<qint64> settling = db.rawUpdate(settleSql, idArgs);
    co_await std::move(settling);
    const QString copiesSql = QStringLiteral("DELETE FROM book_chapter_conflict WHERE id IN (%1)").arg(in);
    QCoro::Task<qint64> dropping = db.rawDelete(copiesSql, idArgs);
    co_await std::move(dropping);

    // arg() replaces both occurrences of %1, so the condition holds two lists of placeholders and
    // the arguments must be repeated. For the ids a and b the bound values are a, b, a, b.
    const QString anchoredSql = QStringLiteral("SELECT plantChapterId, payoffChapterId FROM book_foreshadow WHERE ")
        + QStringLiteral("plantChapterId IN (%1) OR payoffChapterId IN (%1)").arg(in);
    core::SqlArgs anchoredArgs = idArgs;
    for (const QString &id : ids) anchoredArgs.push_back(id);
    const auto anchoredRows = co_await db.rawQuery(anchoredSql, std::move(anchoredArgs));
    // Holds both ends of each foreshadow found, so it can name chapters that are not being erased.
    // With one planted in c1 and paid off in c9, erasing c1 puts both into the set; the loop goes
    // over `ids` and therefore clears c1 alone.
    QSet<QString> anchored;
    for (const auto &row : anchoredRows) anchored << row.value(0).toString() << row.value(1).toString();
    const TBBookForeshadow foreshadows(txn);
    // One call per chapter that really anchors a foreshadow. Asking first, with one query, keeps
    // the thousands of chapters without an anchor from costing a statement each.
    for (const QString &id : ids)
        if (anchored.contains(id)) co_await foreshadows.clearChapterBindings(id, false);
    const TBBookMindMap mindMaps(txn);
    // Mind maps are given the whole set at once, so they are not gone through again for each
    // chapter.
    const QSet<QString> targets(ids.begin(), ids.end());
    co_await mindMaps.clearTargetBindings(targets, false);

    // Runs after the chapter rows were deleted or expunged, since the count below must see the
    // result. If a guest's trashed volume has three chapters and this batch erases two, the count
    // is 1 and the volume stays; the batch that erases the third finds 0 and takes the volume
    // along.
    for (const QString &volumeId : volumeIds) {
        auto volumeLookup = trashedVolumeUsn(db, volumeId);
        const std::optional<qint64> volumeUsn = co_await std::move(volumeLookup);
        // A live volume is left alone even when it has just lost its last chapter; it is an empty
        // volume the user still sees.
        if (!volumeUsn) continue;
        // A synced chapter erased above keeps its row and so still names the volume.
        auto counting = chaptersNamingVolume(db, volumeId);
        // co_await binds tighter than the comparison, so it is the awaited count that is compared
        // with 0.
        if (co_await std::move(counting) > 0) continue;
        auto eraseVolume = eraseTrashRow(db, QStringLiteral("book_volume"), volumeId, *volumeUsn == 0);
        co_await std::move(eraseVolume);
    }

    // Selected by the id list and not through book_chapter, as eraseBookIn does, because at this
    // point some of the chapter rows no longer exist.
    const QString historySql = QStringLiteral("DELETE FROM book_chapter_history WHERE chapterId IN (%1)").arg(in);
    co_await db.rawDelete(historySql, idArgs);
    const QString conflictSql = QStringLiteral("DELETE FROM book_chapter_conflict WHERE id IN (%1)").arg(in);
    co_await db.rawDelete(conflictSql, idArgs);
    // The replay table is asked for first: a query on a table that is not there would fail and
    // undo the whole erasure.
    auto checking = TBChapterReplay::exists(txn.transaction);
    if (co_await std::move(checking)) {
        // Chapters whose rows were deleted lost their replay through the triggers, so what is
        // found here belongs to rows that were only expunged. DISTINCT gives each chapter once,
        // however many replay rows it has.
        const QString replaySql = QStringLiteral("SELECT DISTINCT chapterId FROM book_chapter_replay WHERE chapterId IN (%1)").arg(in);
        const auto replayRows = co_await db.rawQuery(replaySql, idArgs);
        const TBChapterReplay replay(txn);
        for (const auto &row : replayRows) {
            const std::optional<QString> chapterId = row.value(0).toString();
            co_await replay.clear(chapterId);
        }
    }
}

// Erases the note and its asset rows, but not the picture files. A file cannot be brought back by
// a rollback, so both callers of this path delete the files after the commit.
QCoro::Task<void> eraseMemoIn(WriterTransaction txn, QString id, bool neverSynced)
{
    const TBMemoNote notes(txn);
    co_await notes.hardDeleteMemoNote(id, neverSynced);
    const TBMemoAsset assets(txn);
    co_await assets.hardDeleteMemoAssetsByNoteId(id);
}

// Relations and mentions name the character by id, so they are removed before the character
// itself; in one transaction, no reader finds a relation that points to an erased character.
QCoro::Task<void> eraseCharacterIn(WriterTransaction txn, QString id, bool neverSynced)
{
    const TBBookCharacterRelation relations(txn);
    co_await relations.hardDeleteByCharacter(id);
    const TBBookCharacterMention mentions(txn);
    co_await mentions.deleteByCharacter(id);
    const TBBookCharacter characters(txn);
    co_await characters.hardDeleteCharacter(id, neverSynced);
}

// The same signature as the other single-entry functions, so that a plain function pointer of type
// EraseOne can stand for any of them.
QCoro::Task<void> eraseForeshadowIn(WriterTransaction txn, QString id, bool neverSynced)
{
    const TBBookForeshadow foreshadows(txn);
    co_await foreshadows.hardDeleteForeshadow(id, neverSynced);
}

QCoro::Task<void> eraseMindMapIn(WriterTransaction txn, QString id, bool neverSynced)
{
    const TBBookMindMap mindMaps(txn);
    co_await mindMaps.hardDeleteMindMap(id, neverSynced);
}

// Lets the event loop run (input, painting) before the work goes on. A queued call,
// not a timer: it follows the event loop in tests as in the program.
QCoro::Task<> letTheEventLoopRun()
{
    // Without an application object nothing would deliver the call (a tool run).
    if (!QCoreApplication::instance()) co_return;
    core::Completer<void> turn;
    // Qt::QueuedConnection posts the call as an event even though the receiver may live in this
    // thread. A direct call would complete `turn` on the spot and no waiting input or painting
    // would be handled in between.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [turn]() mutable { turn.complete(); }, Qt::QueuedConnection);
    co_await turn;
}

// One entry erased in a transaction of its own.
using EraseOne = QCoro::Task<void> (*)(WriterTransaction, QString, bool);
// Yields whether the transaction was committed. The hardDelete methods for a single book, memo,
// character, foreshadow and mind map go through here; chapters do not, as they need their volume
// too.
QCoro::Task<bool> eraseAlone(EraseOne erase, QString id, bool neverSynced, WriterSession session)
{
    // The lambda captures by value and hands copies on, so the body does not depend on anything
    // local to the caller that started the erasure.
    auto body = [erase, id, neverSynced](WriterTransaction txn) { return erase(txn, id, neverSynced); };
    QCoro::Task<bool> running = TBBase::runTransaction(body, trashTransaction(std::move(session)));
    co_return co_await std::move(running);
}

// Both events are sent because erasing a chapter can clear foreshadow anchors and mind-map
// bindings. They go out whether or not this chapter had any, so listeners must accept an event
// without a change.
void fireChapterErased(const QString &bookId)
{
    eventBus.fire(ForeshadowDataChangedEvent(bookId));
    eventBus.fire(MindMapDataChangedEvent(bookId));
}

} // namespace

// Creates the instance on the first call, which also starts its timers. The object is owned by a
// shared_ptr from the beginning, because shared_from_this in the running methods depends on it.
// The reference returned here does not keep it alive.
TrashUtil &TrashUtil::instance()
{
    auto &util = trashSlot();
    if (!util) util = std::shared_ptr<TrashUtil>(new TrashUtil());
    return *util;
}

void TrashUtil::_dropInstance()
{
    // Moving out empties the slot before anything else happens, so a call to instance() from now
    // on makes a new object. If no run holds the old one, it is destroyed at the end of this
    // function.
    const std::shared_ptr<TrashUtil> util = std::move(trashSlot());
    if (util) util->retire();
}

// Cancels the checks still to come and marks the object. A run under way is not interrupted inside
// a transaction: it sees the flag before the next kind or the next page and ends there with what
// it has committed.
void TrashUtil::retire()
{
    m_retired = true;
    m_firstCheck.cancel();
    m_periodicCheck.cancel();
}

TrashUtil::TrashUtil()
{
    auto &scheduler = core::Scheduler::instance();
    // The task is detached because a timer callback has nobody to wait for it; the name given with
    // it identifies the task.
    auto check = [] { core::spawnDetached(TrashUtil::instance().checkTrashData(), QStringLiteral("TrashUtil.checkTrashData")); };
    // The periodic timer is started by the first check, so the second check comes
    // kFirstCheckDelayMs + kCheckIntervalMs after construction. The callback uses `this`, which
    // holds because retire() cancels both timers before the slot's reference is let go.
    m_firstCheck = scheduler.after(kFirstCheckDelayMs, [this, check] {
        check();
        m_periodicCheck = core::Scheduler::instance().every(kCheckIntervalMs, check);
    });
}

// Replaces any earlier check; passing an empty function removes the gate.
void TrashUtil::setReadinessCheck(std::function<bool()> check)
{
    trashReadinessSlot() = std::move(check);
}

QCoro::Task<void> TrashUtil::checkTrashData()
{
    // A check that arrives while a clean-up is running is dropped, not queued; the next periodic
    // one takes its place.
    if (m_cleaning || m_retired) co_return;
    // Asked afresh at every check, so a program that is not ready now is simply tried again at the
    // next interval.
    const auto &ready = trashReadinessSlot();
    if (ready && !ready()) co_return;
    // Held until the run ends: the instance may be dropped while it waits.
    const std::shared_ptr<TrashUtil> keep = shared_from_this();
    // The owner is a parameter and not a capture. A coroutine's frame keeps its parameters, but
    // captures live in the lambda object, which is gone once this method ends, possibly before the
    // request does.
    auto refresh = [](std::shared_ptr<TrashUtil> owner) -> QCoro::Task<void> {
        QCoro::Task<void> refreshing = owner->m_policy.refreshNormalDays();
        co_await std::move(refreshing);
    };
    // Not waited for: an unreachable service must not delay the clean-up. Each page reads the
    // period anew, so an answer that arrives during the run applies from the next page on.
    core::spawnDetached(refresh(keep), QStringLiteral("TrashRetentionPolicy.refreshNormalDays"));
    // There is no co_await between the test at the top and this line, so a second check cannot
    // slip in between them on the same thread.
    m_cleaning = true;
    try {
        auto run = [this](WriterSession session) { return _cleanTrashData(session); };
        QCoro::Task<void> cleaning = WriterDB::inCurrentSession(run);
        co_await std::move(cleaning);
    } catch (const WriterDatabaseSessionChangedException &) {
        // The account changed: the next check starts afresh.
    } catch (...) {
        // The flag must be cleared on this path too, or every later check would return at once.
        // The error then goes on to whoever started the task.
        m_cleaning = false;
        throw;
    }
    m_cleaning = false;
}

// One expired entry as the clean-up needs it.
struct TrashUtil::Expired {
    // Filled from one row of selectPage; the id also breaks ties between entries deleted at the
    // same moment.
    QString id;
    QString bookId;   // chapters only
    QString volumeId; // chapters only
    // True when the row's usn is 0. For chapters eraseChaptersIn weighs this against the signed-in
    // state; for the other kinds it is passed straight to their erase function.
    bool neverSynced = false;
    // Together with the id of the last entry this becomes the cursor for the next page.
    qint64 deletedAt = 0;
};

namespace {

struct TrashKindText {
    // The texts are UTF-8 bytes and are converted with QString::fromUtf8 where they are used.
    const char *table;
    const char *erasedLine;   // + id, for each entry
    const char *summaryLine;  // "清理了" + count + this
};

// `kind` is the number of a TrashUtil::Kind and is used directly as an index without a range
// check, so the rows must stay in the order of that enum, and a new kind needs a row here.
TrashKindText trashKindText(int kind)
{
    static const TrashKindText texts[] = {
        {"book", "清理过期书籍，id=", "条过期书籍数据"},
        {"book_chapter", "清理过期章节，id=", "条过期章节数据"},
        {"memo_note", "清理过期备忘录，id=", "条过期备忘录数据"},
        {"book_character", "清理过期角色，id=", "条过期角色数据"},
        {"book_foreshadow", "清理过期伏笔，id=", "条过期伏笔数据"},
        {"book_mind_map", "清理过期脑图，id=", "条过期脑图数据"},
    };
    return texts[kind];
}

// Where the previous page of a kind ended, newest deleted first.
struct TrashPageCursor {
    // Both fields are needed. The time alone would lose entries when several were deleted in the
    // same millisecond and a page ended among them.
    qint64 deletedAt = 0;
    QString id;
};

} // namespace

QCoro::Task<void> TrashUtil::_cleanTrashData(WriterSession session)
{
    // Keeps the object alive for this coroutine in its own right, independently of the reference
    // checkTrashData holds.
    const std::shared_ptr<TrashUtil> keep = shared_from_this();
    QHash<int, qint64> erased;
    // Books come first: erasing one also removes its chapters, characters, foreshadows and mind
    // maps, so these are not met again, counted or logged one by one under their own kinds.
    for (const Kind kind : {Kind::book, Kind::chapter, Kind::memo, Kind::character, Kind::foreshadow, Kind::mindMap}) {
        // Leaves the loop but not the method: the kinds already erased are still announced below.
        if (m_retired) break;
        // A changed session stops the run at its next database step.
        QCoro::Task<qint64> erasing = eraseExpired(kind, session);
        erased[int(kind)] = co_await std::move(erasing);
    }

    // Writes nothing for a count of 0, so a run that finds nothing leaves no summary in the log.
    auto summary = [&erased](Kind kind) {
        const qint64 count = erased.value(int(kind));
        if (count > 0)
            LogUtil::i(QStringLiteral("清理了") + QString::number(count) + QString::fromUtf8(trashKindText(int(kind)).summaryLine));
    };
    // One event per kind and run, however many entries went. The events for books, chapters and
    // memos are sent here, after all kinds are done; chapters have also sent their per-book events
    // from noteErased.
    if (erased.value(int(Kind::book)) > 0) eventBus.fire(AutoCleanBookTrashEvent());
    summary(Kind::book);
    if (erased.value(int(Kind::chapter)) > 0) eventBus.fire(AutoCleanChapterTrashEvent());
    summary(Kind::chapter);
    if (erased.value(int(Kind::memo)) > 0) eventBus.fire(AutoCleanMemoTrashEvent());
    summary(Kind::memo);
    summary(Kind::character);
    summary(Kind::foreshadow);
    summary(Kind::mindMap);
}

// Erases in two passes: first the entries set apart by an earlier failed batch, each in its own
// transaction, then everything else in pages. Yields the number of entries whose erasure was
// committed in this run.
QCoro::Task<qint64> TrashUtil::eraseExpired(Kind kind, WriterSession session)
{
    // A table name cannot be bound as a parameter, so it is put into the SQL text; it comes from
    // the fixed table above.
    const QString table = QString::fromUtf8(trashKindText(int(kind)).table);
    const bool chapters = kind == Kind::chapter;
    // The page is chosen inside the transaction that erases it: an entry restored
    // after an earlier page was read is no longer in the trash and stays.
    auto selectPage = [table, chapters](TBBase db, std::optional<TrashPageCursor> after,
                                                std::optional<QString> onlyId) -> QCoro::Task<QList<Expired>> {
        // Expired: deletedAt + the retention period is not after now.
        const qint64 cutoff =
            core::Clock::instance().nowMs() - TrashRetentionPolicy::currentDays() * TrashRetention::kDayMs;
        // Kinds without a book and volume select two empty strings in their place, so the usn is
        // at position 3 and deletedAt at position 4 for every kind.
        QString sql = QStringLiteral("SELECT id, ")
            + (chapters ? QStringLiteral("bookId, volumeId, ") : QStringLiteral("'', '', "))
            + QStringLiteral("CAST(usn AS INTEGER), deletedAt FROM ") + table
            + QStringLiteral(" WHERE deletedAt > 0 AND expunged = 0 AND deletedAt <= ?");
        // With a period of 7 days, 604800000 ms, and now at 1000000000, the cutoff is 395200000.
        // An entry deleted exactly then has 0 ms left and goes; one deleted at 395200001 has 1 ms
        // left and stays. This agrees with TrashRetention::remainingMilliseconds.
        core::SqlArgs args = core::sqlArgs(cutoff);
        // Narrows the search to one entry but keeps the other conditions, so an entry that was
        // restored after it had been set apart yields an empty page and is not erased.
        if (onlyId) {
            sql += QStringLiteral(" AND id = ?");
            args.push_back(*onlyId);
        }
        // Continues after the cursor in the sort order below. After a page that ended at time 500
        // with id "m", the next one takes "n" at 500 and "a" at 499, but not "c" at 500. Counting
        // rows with an offset would not work, since erased rows vanish from the result while
        // failed ones remain in it.
        if (after) {
            sql += QStringLiteral(" AND (deletedAt < ? OR (deletedAt = ? AND id > ?))");
            args.push_back(after->deletedAt);
            args.push_back(after->deletedAt);
            args.push_back(after->id);
        }
        // The order has to match the cursor condition: time descending, then id ascending.
        sql += QStringLiteral(" ORDER BY deletedAt DESC, id LIMIT ?");
        args.push_back(qint64(kEraseBatchSize));
        const auto rows = co_await db.rawQuery(sql, std::move(args));
        QList<Expired> page;
        page.reserve(qsizetype(rows.size()));
        for (const auto &row : rows)
            page.append(Expired{row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                                row.value(3).toInt64() == 0, row.value(4).toInt64()});
        co_return page;
    };
    // Chapters are erased together, below; every other kind one entry at a time.
    EraseOne eraseOne = nullptr;
    // For chapters eraseOne stays null; eraseAll looks at `chapters` first and never calls it
    // then.
    switch (kind) {
    case Kind::book: eraseOne = eraseBookIn; break;
    case Kind::chapter: break;
    case Kind::memo: eraseOne = eraseMemoIn; break;
    case Kind::character: eraseOne = eraseCharacterIn; break;
    case Kind::foreshadow: eraseOne = eraseForeshadowIn; break;
    case Kind::mindMap: eraseOne = eraseMindMapIn; break;
    }
    // Erases the entries of `page` that are not set apart, in one transaction.
    auto eraseAll = [chapters, eraseOne](WriterTransaction txn, QList<Expired> page,
                                         QSet<QString> skipped) -> QCoro::Task<void> {
        QList<ChapterToErase> toErase;
        for (const Expired &e : page) {
            // Entries set apart are passed over here and not in the query, so they still count
            // towards the page size and the cursor moves past them.
            if (skipped.contains(e.id)) continue;
            if (chapters) {
                toErase.append(ChapterToErase{e.id, e.volumeId, e.neverSynced});
                continue;
            }
            QCoro::Task<void> erasing = eraseOne(txn, e.id, e.neverSynced);
            co_await std::move(erasing);
        }
        // Does nothing for the other kinds, whose list is empty. For chapters the whole page goes
        // in one call, so its number of statements does not follow the page size.
        QCoro::Task<void> erasingChapters = eraseChaptersIn(txn, toErase);
        co_await std::move(erasingChapters);
    };

    qint64 count = 0;
    // An empty cursor starts at the newest expired entry.
    const std::optional<TrashPageCursor> fromStart;
    const QSet<QString> skipNone;

    // Entries of a batch that failed before: one transaction each.
    const QSet<QString> alone = m_isolated.value(int(kind));
    for (const QString &id : alone) {
        if (m_retired) co_return count;
        session.check();
        QList<Expired> found;
        const std::optional<QString> onlyId = id;
        // The references captured here stay valid: this coroutine is suspended at the co_await
        // below, with its locals in place, until the transaction has ended.
        auto body = [&](WriterTransaction txn) -> QCoro::Task<void> {
            const TBBase db(txn);
            QCoro::Task<QList<Expired>> selecting = selectPage(db, fromStart, onlyId);
            found = co_await std::move(selecting);
            QCoro::Task<void> erasing = eraseAll(txn, found, skipNone);
            co_await std::move(erasing);
        };
        QCoro::Task<bool> running = TBBase::runTransaction(body, trashTransaction(session));
        const bool committed = co_await std::move(running);
        // Checked again after the wait: the account may have changed meanwhile, and then this run
        // must not go on to touch m_isolated, the log or the picture files.
        session.check();
        // The entry failed on its own as well. It stays set apart and is tried again at the next
        // check, while the others go on.
        if (!committed) continue;
        // Also reached when nothing was found, because the entry has left the trash or is not
        // expired now; there is no longer a reason to treat it apart.
        m_isolated[int(kind)].remove(id);
        QCoro::Task<qint64> noting = noteErased(kind, found);
        count += co_await std::move(noting);
    }

    // Then page by page, one transaction per page.
    const std::optional<QString> anyId;
    std::optional<TrashPageCursor> cursor;
    for (;;) {
        if (m_retired) co_return count;
        session.check();
        QList<Expired> page;
        // Read anew for each page. Say a page of a, b and c fails because of b: all three are set
        // apart. At the next check a and c go on their own, b fails again and stays in this set,
        // and the pages that follow pass over it instead of failing with it.
        const QSet<QString> skipped = m_isolated.value(int(kind));
        auto body = [&](WriterTransaction txn) -> QCoro::Task<void> {
            const TBBase db(txn);
            QCoro::Task<QList<Expired>> selecting = selectPage(db, cursor, anyId);
            page = co_await std::move(selecting);
            QCoro::Task<void> erasing = eraseAll(txn, page, skipped);
            co_await std::move(erasing);
        };
        QCoro::Task<bool> running = TBBase::runTransaction(body, trashTransaction(session));
        const bool committed = co_await std::move(running);
        session.check();
        // Nothing was selected: the end has been reached, or the transaction failed before its
        // query gave a result. Either way there is no last entry to continue from.
        if (page.isEmpty()) break;
        // Moves on even when the transaction failed. The entries of a failed page are still in the
        // trash, and without this the same page would be chosen again endlessly.
        cursor = TrashPageCursor{page.last().deletedAt, page.last().id};
        QList<Expired> done;
        for (const Expired &e : page) {
            if (skipped.contains(e.id)) continue;
            // A failure cannot be traced to one entry from here, so the whole page is set apart
            // and sorted out one by one at the next check.
            if (committed) done.append(e);
            else m_isolated[int(kind)].insert(e.id);
        }
        QCoro::Task<qint64> noting = noteErased(kind, done);
        count += co_await std::move(noting);
        // A page that is not full was the last one, which saves a further transaction that would
        // find nothing.
        if (page.size() < kEraseBatchSize) break;
    }
    co_return count;
}

// Call it with committed entries only, as its log lines, events and file deletions cannot be
// undone. It yields the number of entries given, so an empty list gives 0.
QCoro::Task<qint64> TrashUtil::noteErased(Kind kind, QList<Expired> entries) const
{
    // A log line per entry and, for chapters, their data-changed events, a few entries
    // per turn of the event loop: a thousand lines at once would hold up typing.
    const QString line = QString::fromUtf8(trashKindText(int(kind)).erasedLine);
    qint64 noted = 0;
    for (const Expired &e : entries) {
        // The pause comes before an entry, and not before the first. If kNotesPerTurn were 10, it
        // would come before the 11th and the 21st entry, and a list of 10 would have none.
        if (noted > 0 && noted % kNotesPerTurn == 0) {
            QCoro::Task<> turn = letTheEventLoopRun();
            co_await std::move(turn);
        }
        ++noted;
        LogUtil::i(line + e.id);
        if (kind == Kind::chapter) fireChapterErased(e.bookId);
        // An expired memo's pictures: their files go once its erasure is committed.
        if (kind == Kind::memo) {
            QCoro::Task<> deleting = MemoImageUtil::deleteNoteFiles(e.id);
            co_await std::move(deleting);
        }
    }
    co_return noted;
}

// ---- listings ----------------------------------------------------------------------

QCoro::Task<QList<BookEntity>> TrashUtil::getDeletedBooks(WriterSession session) const
{
    // Through the book mapper, so each trashed book carries its real counts.
    BookListFilter filter;
    // In the trash means deleted but not expunged; an expunged book only waits for its deletion to
    // be uploaded and must not be offered for restoring.
    filter.isDeleted = true;
    filter.isExpunged = false;
    auto listing = TBBook(session).findBookList(filter);
    const QList<BookEntityPtr> found = co_await std::move(listing);
    QList<BookEntity> books;
    books.reserve(found.size());
    for (const auto &book : found)
        if (book) books.append(*book);
    co_return newestTrashedFirst(std::move(books));
}

QCoro::Task<QList<ChapterEntity>> TrashUtil::getDeletedChaptersByBookId(QString bookId, WriterSession session) const
{
    // The columns leave out the chapter text, so the list costs little even with long chapters;
    // entities from here must not be used as if they carried their text.
    const TBBase db(session);
    const QString sql = QStringLiteral("SELECT ") + kChapterColumns
        + QStringLiteral(" FROM book_chapter WHERE bookId = ? AND deletedAt > ? AND expunged = ?");
    // The two zeros stand for deletedAt > 0 and expunged = 0, the condition for being in the
    // trash.
    auto args = core::sqlArgs(bookId, 0, 0);
    const auto rows = co_await db.rawQuery(sql, std::move(args));
    co_return newestTrashedFirst(mapper::records<ChapterEntity>(rows));
}

QCoro::Task<QList<ChapterEntity>> TrashUtil::getAllDeletedChapters(WriterSession session) const
{
    // The same selection as for one book but across all of them, including chapters whose book is
    // itself in the trash.
    const TBBase db(session);
    const QString sql =
        QStringLiteral("SELECT ") + kChapterColumns + QStringLiteral(" FROM book_chapter WHERE deletedAt > ? AND expunged = ?");
    auto args = core::sqlArgs(0, 0);
    const auto rows = co_await db.rawQuery(sql, std::move(args));
    co_return newestTrashedFirst(mapper::records<ChapterEntity>(rows));
}

QCoro::Task<QList<MemoNoteEntity>> TrashUtil::getAllDeletedMemos(WriterSession session) const
{
    MemoNoteFilter filter;
    filter.isDeleted = true;
    filter.isExpunged = false;
    auto listing = TBMemoNote(session).findMemoNoteList(filter);
    auto found = co_await std::move(listing);
    co_return newestTrashedFirst(std::move(found));
}

QCoro::Task<QList<BookCharacterEntity>> TrashUtil::getAllDeletedCharacters(WriterSession session) const
{
    auto listing = TBBookCharacter(session).findCharacterList(std::nullopt, true, std::nullopt, false);
    auto found = co_await std::move(listing);
    co_return newestTrashedFirst(std::move(found));
}

QCoro::Task<QList<BookForeshadowEntity>> TrashUtil::getAllDeletedForeshadows(WriterSession session) const
{
    auto listing = TBBookForeshadow(session).findForeshadowList(std::nullopt, std::nullopt, true, std::nullopt, false);
    auto found = co_await std::move(listing);
    co_return newestTrashedFirst(std::move(found));
}

QCoro::Task<QList<BookMindMapEntity>> TrashUtil::getAllDeletedMindMaps(WriterSession session) const
{
    auto listing = TBBookMindMap(session).findMindMapList(std::nullopt, true, std::nullopt, false);
    auto found = co_await std::move(listing);
    co_return newestTrashedFirst(std::move(found));
}

// ---- erasing -----------------------------------------------------------------------

QCoro::Task<bool> TrashUtil::hardDeleteBook(BookEntity book, WriterSession session)
{
    // Hands on the task without being a coroutine. The id and the flag are copied into
    // eraseAlone's parameters, so the task does not depend on `book` after this returns.
    return eraseAlone(eraseBookIn, book.id, !book.isSynced(), std::move(session));
}

QCoro::Task<bool> TrashUtil::hardDeleteChapter(ChapterEntity chapter, WriterSession session)
{
    const QString chapterId = chapter.id;
    const QString bookId = chapter.bookId;
    const QString volumeId = chapter.volumeId;
    const bool neverSynced = !chapter.isSynced();
    // A list of one, so that a single erasure follows the same steps as the clean-up, including
    // the trashed volume that may go with its last chapter.
    const QList<ChapterToErase> chapters{ChapterToErase{chapterId, volumeId, neverSynced}};
    auto body = [chapters](WriterTransaction txn) { return eraseChaptersIn(txn, chapters); };
    QCoro::Task<bool> running = TBBase::runTransaction(body, trashTransaction(session));
    const bool committed = co_await std::move(running);
    // Sent after the commit, so a listener that reads the database again finds the chapter gone;
    // after a failure nothing has changed and nothing is sent.
    if (committed) fireChapterErased(bookId);
    co_return committed;
}

QCoro::Task<bool> TrashUtil::hardDeleteMemo(MemoNoteEntity memo, WriterSession session)
{
    // Copied out because the id is needed again after the erasure, for the files.
    const QString id = memo.id;
    QCoro::Task<bool> erasing = eraseAlone(eraseMemoIn, id, !memo.isSynced(), std::move(session));
    const bool committed = co_await std::move(erasing);
    // Its pictures' files go with it, once the erasure is committed.
    if (committed) {
        QCoro::Task<> deleting = MemoImageUtil::deleteNoteFiles(id);
        co_await std::move(deleting);
    }
    co_return committed;
}

QCoro::Task<bool> TrashUtil::hardDeleteCharacter(BookCharacterEntity character, WriterSession session)
{
    return eraseAlone(eraseCharacterIn, character.id, !character.isSynced(), std::move(session));
}

QCoro::Task<bool> TrashUtil::hardDeleteForeshadow(BookForeshadowEntity foreshadow, WriterSession session)
{
    return eraseAlone(eraseForeshadowIn, foreshadow.id, !foreshadow.isSynced(), std::move(session));
}

QCoro::Task<bool> TrashUtil::hardDeleteMindMap(BookMindMapEntity mindMap, WriterSession session)
{
    return eraseAlone(eraseMindMapIn, mindMap.id, !mindMap.isSynced(), std::move(session));
}

// ---- restore and delete ------------------------------------------------------------

QCoro::Task<bool> TrashUtil::restoreChapter(ChapterEntity chapter, WriterSession session)
{
    // The id is all that is taken from the caller's copy; the transaction reads the rest itself.
    const QString chapterId = chapter.id;
    auto body = [chapterId](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const qint64 t = mapper::now();
        // Where the chapter belongs is read from its row: the caller's copy may be older.
        const QString rowSql = QStringLiteral(
            "SELECT bookId, volumeId, type FROM book_chapter WHERE id=? AND deletedAt > 0 AND expunged = 0");
        auto rowArgs = core::sqlArgs(chapterId);
        const auto found = co_await db.rawQuery(rowSql, std::move(rowArgs));
        // The chapter was restored or erased in the meantime. Nothing has been written at this
        // point, so giving up here leaves the data as it is.
        if (found.empty()) throw std::runtime_error("章节不在回收站中");
        const QString bookId = found.front().value(0).toString();
        const QString volumeId = found.front().value(1).toString();
        const bool isOutline = found.front().value(2).toInt64() > 0;
        bool toTopLevel = false;
        if (!volumeId.isEmpty()) {
            const QString volumeSql = QStringLiteral(
                "SELECT deletedAt, CAST(expunged AS INTEGER) FROM book_volume WHERE id=?");
            auto volumeArgs = core::sqlArgs(volumeId);
            const auto volume = co_await db.rawQuery(volumeSql, std::move(volumeArgs));
            // Two ways for a volume to be gone for good: its row was deleted, or it is still there
            // with expunged set, waiting for upload.
            const bool erased = volume.empty() || volume.front().value(1).toInt64() != 0;
            if (erased) {
                // The volume will never come back: the chapter returns outside volumes,
                // where every list shows it, instead of naming a volume no list has.
                toTopLevel = true;
            } else if (volume.front().value(0).toInt64() > 0) {
                // The volume has to come back with the chapter, or a live chapter would lie in a
                // trashed volume. Its other trashed chapters stay in the trash.
                const QString sql = QStringLiteral("UPDATE book_volume SET dirty=1, updatedAt=?, deletedAt=0 WHERE id=?");
                auto args = core::sqlArgs(t, volumeId);
                co_await db.rawUpdate(sql, std::move(args));
            }
        }
        if (toTopLevel) {
            // Outlines and chapters are ordered separately, so the largest sort is looked up among
            // rows of the same sort of type. If the largest one outside volumes is 5, the chapter
            // gets 6 and appears at the end.
            const QString sortSql = QStringLiteral("SELECT MAX(sort) FROM book_chapter WHERE bookId=? AND volumeId='' AND ")
                + (isOutline ? QStringLiteral("type > 0") : QStringLiteral("type = 0"));
            auto sortArgs = core::sqlArgs(bookId);
            const auto top = co_await db.rawQuery(sortSql, std::move(sortArgs));
            const QString sql = QStringLiteral(
                "UPDATE book_chapter SET dirty=1, updatedAt=?, deletedAt=0, volumeId='', sort=? WHERE id=?");
            auto args = core::sqlArgs(t, mapper::firstInteger(top) + 1, chapterId);
            co_await db.rawUpdate(sql, std::move(args));
            co_return;
        }
        // The volume is live now, so the chapter keeps its volume and its former sort. dirty=1
        // marks the change for upload.
        const QString sql = QStringLiteral("UPDATE book_chapter SET dirty=1, updatedAt=?, deletedAt=0 WHERE id=?");
        auto args = core::sqlArgs(t, chapterId);
        co_await db.rawUpdate(sql, std::move(args));
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, trashTransaction(session));
    co_return co_await std::move(running);
}

QCoro::Task<bool> TrashUtil::restoreBook(BookEntity book, WriterSession session)
{
    const QString bookId = book.id;
    auto body = [bookId](WriterTransaction txn) -> QCoro::Task<bool> {
        const TBBase db(txn);
        // Back on the top level, it takes the place after every group and book there: the
        // sort it had inside its group would share a place with another's.
        auto readSort = TBGroup(txn).getZeroGroupBookAndGroupSort();
        // Read in the same transaction as the update, so no other writer can take the place in
        // between. If the largest sort is 7, the book gets 8.
        const qint64 topSort = co_await std::move(readSort);
        const QString sql = QStringLiteral("UPDATE book SET groupId='', sort=?, dirty=1, updatedAt=?, deletedAt=0 "
                                           "WHERE id=? AND deletedAt>0 AND expunged=0");
        auto args = core::sqlArgs(topSort + 1, mapper::now(), bookId);
        const qint64 changed = co_await db.rawUpdate(sql, std::move(args));
        // 0 rows means the book was restored or erased meanwhile: the condition in the UPDATE no
        // longer matches.
        co_return changed > 0;
    };
    auto options = trashTransaction(std::move(session));
    // Turns that false into a rollback, so the caller learns that nothing was restored.
    options.rollbackOnFalse = true;
    QCoro::Task<bool> running = TBBase::runTransaction(body, options);
    co_return co_await std::move(running);
}

QCoro::Task<bool> TrashUtil::deleteVolume(VolumeEntity volume, WriterSession session)
{
    // Keeps just the committed flag. It is also true when the volume was gone already; callers who
    // need to know that use deleteVolumeAsShown.
    QCoro::Task<VolumeDeletion> deleting = deleteVolumeAsShown(std::move(volume), std::move(session));
    const VolumeDeletion deletion = co_await std::move(deleting);
    co_return deletion.committed;
}

QCoro::Task<TrashUtil::VolumeDeletion> TrashUtil::deleteVolumeAsShown(VolumeEntity volume, WriterSession session)
{
    const QString volumeId = volume.id;
    const QString bookId = volume.bookId;
    const bool volumeNeverSynced = !volume.isSynced();
    // The chapters as the caller's screen had them; null entries are passed over. They are
    // compared with the database inside the transaction.
    QStringList chapterIds;
    for (const auto &chapter : volume.chapterList)
        if (chapter) chapterIds << chapter->id.value();
    // Shared between this method and the transaction body, which captures by value and so could
    // not otherwise pass its findings back.
    auto deletion = std::make_shared<VolumeDeletion>();
    auto body = [volumeId, bookId, volumeNeverSynced, chapterIds, deletion](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const qint64 t = mapper::now();
        // A volume a sync trashed, erased or moved meanwhile is left as it is now.
        const QString volumeSql =
            QStringLiteral("SELECT 1 FROM book_volume WHERE id=? AND bookId=? AND deletedAt=0 AND expunged=0");
        auto volumeArgs = core::sqlArgs(volumeId, bookId);
        const auto live = co_await db.rawQuery(volumeSql, std::move(volumeArgs));
        if (live.empty()) {
            // Not an error: the transaction ends without a change, and all chapters shown are
            // reported as left alone.
            deletion->volumeGone = true;
            deletion->leftAlone = int(chapterIds.size());
            co_return;
        }
        // The chapters the screen showed in the volume, each only while it is still there
        // and live: one a sync moved to another volume or trashed is not touched.
        QStringList trashed;
        // The state is tested in the UPDATE itself, and the number of changed rows tells what
        // happened. With three chapters shown and one moved away by a sync, two are trashed and
        // leftAlone becomes 1.
        for (const QString &chapterId : chapterIds) {
            const QString sql = QStringLiteral("UPDATE book_chapter SET dirty=1, updatedAt=?, deletedAt=? "
                                               "WHERE id=? AND volumeId=? AND deletedAt=0 AND expunged=0");
            auto args = core::sqlArgs(t, t, chapterId, volumeId);
            QCoro::Task<qint64> updating = db.rawUpdate(sql, std::move(args));
            const qint64 changed = co_await std::move(updating);
            if (changed > 0) trashed << chapterId;
            else ++deletion->leftAlone;
        }
        // A chapter a sync or another window put into the volume since it was shown goes
        // to the trash with it, so that no live chapter is left inside a trashed volume.
        const QString liveSql = QStringLiteral(
            "SELECT id FROM book_chapter WHERE volumeId=? AND deletedAt=0 AND expunged=0");
        // Asked after the loop above, so the chapters it trashed no longer match and just the
        // newcomers are found.
        auto liveArgs = core::sqlArgs(volumeId);
        const auto arrived = co_await db.rawQuery(liveSql, std::move(liveArgs));
        for (const core::SqlRow &row : arrived) {
            const QString chapterId = row.value(0).toString();
            const QString sql = QStringLiteral("UPDATE book_chapter SET dirty=1, updatedAt=?, deletedAt=? WHERE id=?");
            auto args = core::sqlArgs(t, t, chapterId);
            co_await db.rawUpdate(sql, std::move(args));
            trashed << chapterId;
        }
        auto counting = chaptersNamingVolume(db, volumeId);
        // Counts chapters in any state. As long as one row names the volume, the volume goes to
        // the trash, where restoreChapter can bring it back; a volume no chapter names is erased
        // directly, as there is nothing to restore it for.
        if (co_await std::move(counting) > 0) {
            const QString sql = QStringLiteral("UPDATE book_volume SET dirty=1, updatedAt=?, deletedAt=? WHERE id=?");
            auto args = core::sqlArgs(t, t, volumeId);
            co_await db.rawUpdate(sql, std::move(args));
        } else {
            auto erase = eraseTrashRow(db, QStringLiteral("book_volume"), volumeId, volumeNeverSynced);
            co_await std::move(erase);
        }
        const QString bookSql = QStringLiteral("SELECT recentChapterId FROM book WHERE id=?");
        auto bookArgs = core::sqlArgs(bookId);
        const auto books = co_await db.rawQuery(bookSql, std::move(bookArgs));
        // The book must not reopen at a chapter that is now in the trash. `trashed` includes the
        // newcomers, so a recent chapter among them is noticed too.
        if (!books.empty() && trashed.contains(books.front().value(0).toString())) {
            const QString sql = QStringLiteral("UPDATE book SET recentChapterId=?, dirty=1, updatedAt=? WHERE id=?");
            auto args = core::sqlArgs(QString(), t, bookId);
            co_await db.rawUpdate(sql, std::move(args));
        }
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, trashTransaction(session));
    const bool committed = co_await std::move(running);
    // After a rollback the findings describe changes that did not last, so an empty result is
    // returned in their place.
    VolumeDeletion result = committed ? *deletion : VolumeDeletion();
    result.committed = committed;
    co_return result;
}

QCoro::Task<bool> TrashUtil::deleteGroup(GroupEntity group, WriterSession session)
{
    const QString groupId = group.id;
    const bool neverSynced = !group.isSynced();
    // A group does not pass through the trash: it is erased at once, and its books survive it.
    auto body = [groupId, neverSynced](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const qint64 t = mapper::now();
        // The group's books that are not erased move to the top level first.
        const QString moveSql =
            QStringLiteral("UPDATE book SET groupId='', dirty=1, updatedAt=? WHERE groupId=? AND expunged=0");
        // Trashed books are moved too, so that none of them names a group that no longer exists.
        auto moveArgs = core::sqlArgs(t, groupId);
        co_await db.rawUpdate(moveSql, std::move(moveArgs));
        // The same rule as eraseTrashRow: a group that never reached the service is deleted, any
        // other is kept as expunged and dirty until the deletion is uploaded.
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
    QCoro::Task<bool> running = TBBase::runTransaction(body, trashTransaction(session));
    co_return co_await std::move(running);
}

QCoro::Task<bool> TrashUtil::deleteMemoGroup(MemoGroupEntity group, WriterSession session)
{
    const QString groupId = group.id;
    auto body = [groupId](WriterTransaction txn) -> QCoro::Task<void> {
        const TBMemoGroup groups(txn);
        auto finding = groups.findMemoGroup(groupId);
        const std::optional<MemoGroupEntity> stored = co_await std::move(finding);
        // Already gone or already erased: the wish is fulfilled, so the body ends without a change
        // and without an error.
        if (!stored || stored->expunged == 1) co_return;
        const TBMemoNote notes(txn);
        // The notes are released before the group goes, in the same transaction, so none is left
        // bound to an erased group. They are kept, not trashed.
        co_await notes.clearGroupBinding(groupId);
        // Uses the usn of the stored row and not of the caller's copy, as the group may have been
        // synced since that copy was made.
        co_await groups.hardDeleteMemoGroup(groupId, stored->usn == 0);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, trashTransaction(session));
    co_return co_await std::move(running);
}

// ---- remaining time ----------------------------------------------------------------

qint64 TrashUtil::_getRemainingDurationMillis(qint64 deletedAt) const
{
    // Uses the stored period at the time of the call, so the remaining time can grow when the
    // service announces a longer one. The result is 0 or negative once the entry has expired.
    return TrashRetention::remainingMilliseconds(TrashRetentionPolicy::currentDays(), deletedAt,
                                                 core::Clock::instance().nowMs());
}

QString TrashUtil::getRemainingTime(qint64 deletedAt) const
{
    const qint64 r = _getRemainingDurationMillis(deletedAt);
    // Covers 0 and negative values, the same boundary at which the clean-up selects an entry.
    if (r < 1) return QStringLiteral("已过期");
    // Each unit is rounded down and the largest that is not 0 is shown alone: 1 day and 23 hours
    // gives 1 day, 86399999 ms gives 23 hours.
    const qint64 days = r / 86400000;
    if (days > 0) return QString::number(days) + QStringLiteral("天");
    const qint64 hours = r / 3600000;
    if (hours >= 1) return QString::number(hours) + QStringLiteral("小时");
    // Reached with less than an hour left: 3599999 ms gives 59 minutes, and the last 59999 ms are
    // shown as 0 minutes.
    return QString::number((r % 3600000) / 60000) + QStringLiteral("分钟");
}
