/*
 * Applies the service's log of erased records to the local database. pullTrash lets SyncPager
 * fetch pages, trashPullPage sorts the entries into a map from kind name to ids, and the engine
 * runs applyPage on that map in one transaction. There trashPullApply walks a fixed table of
 * steps, where a kind has either a function of its own, which also tends the rows around it, or
 * one DELETE per id. Kind names tie this together: kinds() supplies the map's keys and the table
 * looks them up. Events follow only after the transaction has succeeded.
 */
#include "data/sync/sync_pull_trash.h"

#include "data/http/api.h"
#include "data/local/mapper/mapper_values.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/mapper/tb_group.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_pager.h"
#include "data/sync/sync_util.h"
#include "entity/trash/trash_entity.h"
#include "event/app_events.h"
#include "utils/log_util.h"

#include <QHash>
#include <QSet>

namespace {

using TrashIds = QMap<QString, QStringList>; // kind name → erased ids in page order

// Runs `sql` once for each id, the id as its only argument.
QCoro::Task<void> trashPullEachId(TBBase db, QString sql, QStringList ids)
{
    // The statements run one after another in list order, and an empty list runs nothing. An id
    // without a row here matches nothing, so repeating a page does no further work.
    for (const QString &id : ids) {
        const core::SqlArgs args = core::sqlArgs(id);
        QCoro::Task<qint64> running = db.rawUpdate(sql, args);
        co_await running;
    }
}

QCoro::Task<void> trashPullMarkScanStale(WriterTransaction transaction, QString bookId)
{
    QCoro::Task<qint64> marking = TBCharacterScanMeta(transaction).markStale(bookId);
    co_await marking;
}

// Works in two halves: it first reads which books lose body text, while the chapter rows still
// exist, then deletes the rows and clears what points at them. Deleting first would lose the
// bookId that is needed to mark the character scan as stale.
QCoro::Task<void> trashPullChapters(WriterTransaction transaction, QStringList ids)
{
    const TBBase db(transaction);
    // Body text that goes changes what the book's characters are mentioned in.
    const QString find = QStringLiteral("SELECT bookId, type FROM book_chapter WHERE id=?");
    for (const QString &id : ids) {
        const core::SqlArgs args = core::sqlArgs(id);
        QCoro::Task<core::SqlRows> finding = db.rawQuery(find, args);
        const core::SqlRows rows = co_await finding;
        if (rows.empty()) continue;
        const core::Json row = rows.front().toJson();
        const auto type = row.find("type");
        // A missing or null type counts as body text, just like 0. A row with type 1, or with a
        // type that is not a number, is not body text, and its book's scan mark is left as it is.
        const bool isBody = type == row.end() || type->is_null() || (type->is_number() && type->get<qint64>() == 0);
        const auto bookId = row.find("bookId");
        if (!isBody || bookId == row.end() || !bookId->is_string()) continue;
        QCoro::Task<void> marking = trashPullMarkScanStale(transaction, QString::fromStdString(bookId->get<std::string>()));
        co_await marking;
    }
    QCoro::Task<void> deleting =
        trashPullEachId(db, QStringLiteral("DELETE FROM book_chapter WHERE id=?"), ids);
    co_await deleting;

    const TBBookForeshadow foreshadows(transaction);
    const QString outline = QStringLiteral("UPDATE book_character SET outlineChapterId='',dirty=1,updatedAt=? WHERE "
                                           "outlineChapterId=?");
    const QString mentions = QStringLiteral("DELETE FROM book_character_mention WHERE chapterId=?");
    for (const QString &id : ids) {
        // Characters outlive the chapter their outline pointed to, so the reference is emptied
        // instead of the row being deleted. The change is marked dirty with a fresh time so that
        // it goes up; the mentions below exist only for the chapter and are simply removed.
        const core::SqlArgs outlineArgs = core::sqlArgs(mapper::now(), id);
        QCoro::Task<qint64> unbinding = db.rawUpdate(outline, outlineArgs);
        co_await unbinding;
        const core::SqlArgs idArgs = core::sqlArgs(id);
        QCoro::Task<qint64> forgetting = db.rawUpdate(mentions, idArgs);
        co_await forgetting;
        QCoro::Task<qint64> clearing = foreshadows.clearChapterBindings(id, true);
        co_await clearing;
    }
    // Node bindings to the erased chapters leave every live mind map, each map read once
    // for the whole page. The maps keep their dirty flag and time: the chapters went in
    // the cloud, so the cloud's maps lose the bindings as well.
    const QSet<QString> chapterIds(ids.begin(), ids.end());
    // The set also removes duplicate ids, and passing the whole page at once avoids going through
    // the maps again for every chapter.
    QCoro::Task<void> mindMaps = TBBookMindMap(transaction).clearTargetBindings(chapterIds, true);
    co_await mindMaps;
}

QCoro::Task<void> trashPullCharacters(WriterTransaction transaction, QStringList ids)
{
    const TBBase db(transaction);
    const TBBookCharacter characters(transaction);
    const QString relations = QStringLiteral("DELETE FROM book_character_relation WHERE characterAId=? OR characterBId=?");
    const QString mentions = QStringLiteral("DELETE FROM book_character_mention WHERE characterId=?");
    const QString rows = QStringLiteral("DELETE FROM book_character WHERE id=?");
    for (const QString &id : ids) {
        // The character is looked up before its row is deleted because its bookId tells which scan
        // becomes stale. If it is not found, only the marking is skipped; relations and mentions
        // that still carry the id are cleaned up all the same.
        QCoro::Task<std::optional<BookCharacterEntity>> finding = characters.findCharacter(id);
        const std::optional<BookCharacterEntity> local = co_await finding;
        if (local) {
            QCoro::Task<void> marking = trashPullMarkScanStale(transaction, local->bookId);
            co_await marking;
        }
        // A character can stand on either side of a relation, so the same id fills both
        // placeholders.
        const core::SqlArgs pair = core::sqlArgs(id, id);
        QCoro::Task<qint64> unrelating = db.rawUpdate(relations, pair);
        co_await unrelating;
        const core::SqlArgs one = core::sqlArgs(id);
        QCoro::Task<qint64> forgetting = db.rawUpdate(mentions, one);
        co_await forgetting;
        QCoro::Task<qint64> deleting = db.rawUpdate(rows, one);
        co_await deleting;
    }
}

QCoro::Task<void> trashPullGroups(WriterTransaction transaction, QStringList ids)
{
    // The group's live books move to the top of the shelf first.
    const TBGroup groups(transaction);
    for (const QString &id : ids) {
        // Groups are removed one by one through the mapper, because a plain DELETE would not take
        // care of the books inside them.
        QCoro::Task<qint64> deleting = groups.deleteGroupFromDB(id);
        co_await deleting;
    }
}

QCoro::Task<void> trashPullBooks(WriterTransaction transaction, QStringList ids)
{
    // Volumes and chapters of the book come with entries of their own.
    static const char *const kTrashPullBookChildren[] = {
        "DELETE FROM book_character_relation WHERE bookId=?", "DELETE FROM book_character_mention WHERE bookId=?",
        "DELETE FROM character_scan_meta WHERE bookId=?",     "DELETE FROM book_character WHERE bookId=?",
        "DELETE FROM book_character_group WHERE bookId=?",    "DELETE FROM book_foreshadow WHERE bookId=?",
        "DELETE FROM book_mind_map WHERE bookId=?",
    };
    const TBBase db(transaction);
    for (const QString &id : ids) {
        const core::SqlArgs args = core::sqlArgs(id);
        // All child tables are emptied for one book before the next book is handled, and the book
        // rows go last in a single batch. Each statement has exactly one placeholder, the book id,
        // so a table added to the list must be reachable by bookId alone.
        for (const char *sql : kTrashPullBookChildren) {
            QCoro::Task<qint64> deleting = db.rawUpdate(QString::fromUtf8(sql), args);
            co_await deleting;
        }
    }
    QCoro::Task<void> deleting = TBBook(transaction).deleteBatchBookFromDB(ids);
    co_await deleting;
}

QCoro::Task<void> trashPullMemoGroups(WriterTransaction transaction, QStringList ids)
{
    // The notes stay, ungrouped, and go up with their new place.
    const TBBase db(transaction);
    const QString moving = QStringLiteral("UPDATE memo_note SET groupId=?, dirty=?, updatedAt=? WHERE groupId=? AND expunged=?");
    for (const QString &id : ids) {
        // The arguments follow the placeholders: new group, dirty flag, time, old group, expunged.
        // Notes already marked as expunged keep their old group id and are not made dirty.
        const core::SqlArgs args = core::sqlArgs(QString(), 1, mapper::now(), id, 0);
        QCoro::Task<qint64> ungrouping = db.rawUpdate(moving, args);
        co_await ungrouping;
    }
    QCoro::Task<void> deleting = trashPullEachId(db, QStringLiteral("DELETE FROM memo_group WHERE id=?"), ids);
    co_await deleting;
}

QCoro::Task<void> trashPullCharacterGroups(WriterTransaction transaction, QStringList ids)
{
    const TBBase db(transaction);
    // Members have to leave the group before its row is deleted below, or they would refer to a
    // group that is gone. Unlike the memo version, this one has no expunged condition and touches
    // every character of the group.
    const QString moving = QStringLiteral("UPDATE book_character SET groupId='',dirty=1,updatedAt=? WHERE groupId=?");
    for (const QString &id : ids) {
        const core::SqlArgs args = core::sqlArgs(mapper::now(), id);
        QCoro::Task<qint64> ungrouping = db.rawUpdate(moving, args);
        co_await ungrouping;
    }
    QCoro::Task<void> deleting = trashPullEachId(db, QStringLiteral("DELETE FROM book_character_group WHERE id=?"), ids);
    co_await deleting;
}

// One deletion step of a page: either its own work or one statement per erased id.
struct TrashPullStep {
    // Looked up in the erased map, so it must be spelled exactly like a Kind::name. With a
    // differing spelling the lookup gives an empty list and the step is silently passed over.
    const char *kind;
    // Takes precedence when set; eachId is then not read and may be null.
    QCoro::Task<void> (*work)(WriterTransaction transaction, QStringList ids);
    // Needed when work is null, and must have a single placeholder for the id.
    const char *eachId;
};

// The twelve steps of one page, in their order; a step runs only for a kind the page
// erases. A row that does not exist here makes its statements change nothing; rows
// with local changes were moved out of the way by the deletion keeper before.
QCoro::Task<void> trashPullApply(WriterTransaction transaction, TrashIds erased)
{
    // The order matters where steps touch the same rows. The characterGroup step ungroups its
    // members and marks them dirty, and the character step after it still removes those members
    // that were erased too. In the same way the chapter step may update a character that is
    // deleted further down.
    static const TrashPullStep kTrashPullSteps[] = {
        {"group", trashPullGroups, nullptr},
        {"book", trashPullBooks, nullptr},
        {"volume", nullptr, "DELETE FROM book_volume WHERE id=?"},
        {"chapter", trashPullChapters, nullptr},
        {"memoGroup", trashPullMemoGroups, nullptr},
        {"memoNote", nullptr, "DELETE FROM memo_note WHERE id=?"},
        // The image files stay on disk.
        {"memoAsset", nullptr, "DELETE FROM memo_asset WHERE id=?"},
        {"characterRelation", nullptr, "DELETE FROM book_character_relation WHERE id=?"},
        {"characterGroup", trashPullCharacterGroups, nullptr},
        {"character", trashPullCharacters, nullptr},
        {"foreshadow", nullptr, "DELETE FROM book_foreshadow WHERE id=?"},
        {"mindMap", nullptr, "DELETE FROM book_mind_map WHERE id=?"},
    };
    const TBBase db(transaction);
    for (const TrashPullStep &step : kTrashPullSteps) {
        const QStringList ids = erased.value(QString::fromLatin1(step.kind));
        if (ids.isEmpty()) continue;
        if (step.work) {
            QCoro::Task<void> working = step.work(transaction, ids);
            co_await working;
        } else {
            QCoro::Task<void> deleting = trashPullEachId(db, QString::fromUtf8(step.eachId), ids);
            co_await deleting;
        }
    }
}

QCoro::Task<bool> trashPullPage(std::shared_ptr<SyncUtil> engine, core::Json entries, QString message,
                                WriterSession session)
{
    TrashIds erased;
    // Every kind gets an entry, even an empty one, so the map given to the engine has all twelve
    // keys whatever the page contains.
    for (const SyncPullTrash::Kind &kind : SyncPullTrash::kinds()) erased.insert(kind.name, {});
    for (const core::Json &entry : entries) {
        const TrashEntity read = TrashEntity::fromJson(entry);
        // An entry without a data id or type names no row that could be erased, so it is passed
        // over and the rest of the page still applies.
        if (!read.dataId || read.dataId->isEmpty() || !read.dataType) continue;
        const std::optional<SyncPullTrash::Kind> kind = SyncPullTrash::kindOf(*read.dataType);
        if (!kind) continue; // counted for the page size only
        // Ids keep page order and are not made unique. An id listed twice is deleted twice, and
        // the second DELETE finds no row.
        erased[kind->name].append(*read.dataId);
    }

    SyncUtil::PullApply body = [erased](WriterTransaction transaction) {
        return SyncPullTrash::applyPage(transaction, erased);
    };
    // The map is passed twice: captured in the body, which does the deleting, and as the list of
    // erased ids for the engine. The empty third argument is the condition that
    // _deleteCloudDeletedLocalBook fills in; a trash page has none.
    QCoro::Task<bool> running = engine->_runPullTransaction(body, erased, {}, session);
    const bool applied = co_await running;
    if (!applied) {
        LogUtil::e(QStringLiteral("下载垃圾数据成功，更新本地数据事务操作失败"));
        engine->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(SyncPullTrash::kTransactionFailed), SyncStatus::error),
                           session);
        co_return false;
    }
    // Follows the order of kinds(), not that of the deletion steps: characters are announced
    // before their groups, although the groups are deleted first. Kinds without ids on this page
    // fire no event.
    for (const SyncPullTrash::Kind &kind : SyncPullTrash::kinds()) {
        const QStringList ids = erased.value(kind.name);
        if (ids.isEmpty()) continue;
        engine->_fireDataSynced(SyncDataDirection::pull, kind.category, ids, message, session);
    }
    co_return true;
}

} // namespace

QCoro::Task<void> SyncPullTrash::applyPage(WriterTransaction transaction, QMap<QString, QStringList> erased)
{
    QCoro::Task<void> applying = trashPullApply(std::move(transaction), std::move(erased));
    co_await applying;
}

const std::vector<SyncPullTrash::Kind> &SyncPullTrash::kinds()
{
    using C = SyncDataCategory;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The position in the list, not the number in the code, sets the event order: "8" and
    // "10" come before "9".
    static const std::vector<Kind> all = {
        {QStringLiteral("0"), QStringLiteral("group"), C::group},
        {QStringLiteral("1"), QStringLiteral("book"), C::book},
        {QStringLiteral("2"), QStringLiteral("volume"), C::volume},
        {QStringLiteral("3"), QStringLiteral("chapter"), C::chapter},
        {QStringLiteral("5"), QStringLiteral("memoGroup"), C::memoGroup},
        {QStringLiteral("6"), QStringLiteral("memoNote"), C::memoNote},
        {QStringLiteral("7"), QStringLiteral("memoAsset"), C::memoAsset},
        {QStringLiteral("8"), QStringLiteral("character"), C::character},
        {QStringLiteral("10"), QStringLiteral("characterGroup"), C::characterGroup},
        {QStringLiteral("9"), QStringLiteral("characterRelation"), C::characterRelation},
        {QStringLiteral("11"), QStringLiteral("foreshadow"), C::foreshadow},
        {QStringLiteral("12"), QStringLiteral("mindMap"), C::mindMap},
    };
    return all;
}

std::optional<SyncPullTrash::Kind> SyncPullTrash::kindOf(const QString &code)
{
    // Codes are compared as exact text, so "08" does not match "8". The list is short enough to be
    // searched from the front each time.
    for (const Kind &kind : kinds())
        if (kind.code == code) return kind;
    return std::nullopt;
}

QCoro::Task<bool> SyncPullTrash::pullTrash(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                           WriterSession session)
{
    // A full pull reads the trash beforehand, from the oldest number this database holds.
    if (isFull) co_return true;
    // Entries are identified by dataId, but the pager is told that the id may be missing, which
    // fits trashPullPage passing over such entries. One incomplete log entry therefore does not
    // stop the whole pull.
    SyncPagerSpec pager{.endpoint = API::pullTrash(),
                        .count = kPageSize,
                        .sendIsFull = false,
                        .idKey = QStringLiteral("dataId"),
                        .idRequired = false,
                        .requestFailureLog = QStringLiteral("下载垃圾失败:")};
    SyncPager::ApplyPage apply = [engine, session](core::Json entries, QString message) {
        return trashPullPage(engine, std::move(entries), std::move(message), session);
    };
    // The flag for a full pull is a plain false, since a full pull has already returned above.
    QCoro::Task<bool> paging = SyncPager::run(engine, pager, afterUsn, false, apply, session);
    co_return co_await paging;
}
