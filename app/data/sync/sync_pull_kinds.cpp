/*
 * Pulls the simpler kinds of synced data page by page and merges them into the local tables. A
 * public pull function describes its kind in a spec and hands it, with a row rule, to one shared
 * runner; the pager feeds that runner pages, and a page's rows are applied in one transaction
 * before any event goes out. Rules compare the local row's usn and dirty mark with the pulled row:
 * a newer cloud row replaces a clean row, while a dirty one usually keeps its content and learns
 * the new usn. Statistics are the exception, where the cloud's values simply win.
 */
#include "data/sync/sync_pull_kinds.h"

#include <QDir>

#include "data/http/api.h"
#include "data/local/mapper/mapper_values.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_group.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_group.h"
#include "data/local/mapper/tb_statistic.h"
#include "data/local/mapper/tb_volume.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_cloud_version_keeper.h"
#include "data/sync/sync_pager.h"
#include "data/sync/sync_util.h"
#include "entity/book/book_entity.h"
#include "entity/book/group_entity.h"
#include "entity/book/volume_entity.h"
#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_group_entity.h"
#include "entity/character/book_character_relation_entity.h"
#include "entity/foreshadow/book_foreshadow_entity.h"
#include "entity/memo/memo_asset_entity.h"
#include "entity/memo/memo_group_entity.h"
#include "entity/statistic/statistic_entity.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/file_util.h"
#include "utils/log_util.h"

#include <QSet>

namespace {

// What sets one kind's pull apart from the others.
struct PullKindSpec {
    API endpoint;
    // Sent with the data-synced event of a page, so listeners can tell which kind changed.
    SyncDataCategory category;
    // The deletion map's key; empty: a plain transaction (no editor save, no keeping of
    // deleted rows).
    QString deletionKey;
    // "分组" for the log lines "下载分组失败:…"; empty: no log lines of its own.
    QString word;
    // The error event of a failed page transaction.
    QString transactionFailure = QString::fromUtf8(SyncPullKinds::kTransactionFailed);
};

// A plain function pointer, so a rule carries no state of its own: what it needs comes from the
// transaction and the row, which it receives by value and may move from.
template<typename Record>
using PullKindRule = QCoro::Task<void> (*)(WriterTransaction transaction, Record row);
using PullKindAfterPage = std::function<void(const core::Json &rows)>;

// Applies the rows one after another in page order, so a later row sees what an earlier one wrote.
// The list is taken by value: the non-const loop detaches it, so moving rows out leaves the
// caller's captured records intact.
template<typename Record>
QCoro::Task<void> pullKindsApplyRows(WriterTransaction transaction, QList<Record> rows, PullKindRule<Record> rule)
{
    for (Record &row : rows) {
        QCoro::Task<void> applying = rule(transaction, std::move(row));
        co_await applying;
    }
}

// Throws when the id is missing or is not a JSON string; a number is not converted.
QString pullKindsRowId(const core::Json &row)
{
    return QString::fromStdString(row.at("id").get<std::string>());
}

// Reads the removal mark in the shapes it may arrive in: 1, 1.0 and "1" count as removed, while 0,
// "0", null, a JSON boolean or a missing field count as live.
bool pullKindsRowDeleted(const core::Json &row)
{
    const auto it = row.find("expunged");
    if (it == row.end()) return false;
    if (it->is_number()) return it->get<double>() == 1;
    if (it->is_string()) return it->get<std::string>() == "1";
    return false;
}

// Stores one page and then announces it. The order matters: listeners read the database when an
// event arrives, so nothing about new data is fired before the transaction has succeeded. A false
// result follows an error event.
template<typename Record>
QCoro::Task<bool> pullKindsApplyPage(PullKindSpec spec, std::shared_ptr<SyncUtil> engine, PullKindRule<Record> rule,
                                     PullKindAfterPage afterPage, core::Json rows, QString message,
                                     WriterSession session)
{
    // The page is parsed in full before the transaction opens, so a row without a usable id throws
    // before anything of this page is written. Removed rows appear in both lists: ids names all
    // that changed, deleted only those to be removed.
    QList<Record> records;
    QStringList ids;
    QStringList deleted;
    for (const core::Json &row : rows) {
        records.append(Record::fromJson(row));
        const QString id = pullKindsRowId(row);
        ids << id;
        if (pullKindsRowDeleted(row)) deleted << id;
    }

    // The keeper's count is only compared with its value after the transaction; a difference means
    // the rules stored cloud versions as memo notes while this page was applied.
    const int notesBefore = SyncCloudVersionKeeper::notesKept();
    bool applied = false;
    // Statistics take this branch, as their spec has no deletion key and their rule removes no
    // rows.
    if (spec.deletionKey.isEmpty()) {
        // The lambda is no coroutine itself; it copies its captures into the parameters of the one
        // it calls. The running task therefore does not depend on the lambda's lifetime.
        auto body = [records, rule](WriterTransaction transaction) {
            return pullKindsApplyRows<Record>(transaction, records, rule);
        };
        QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
        applied = co_await running;
        // A transaction of an ended session did not commit: the run stops without a word.
        session.check();
    } else {
        // The ids go in under the kind's key even when the list is empty, so the engine learns of
        // the removals before the rules delete the rows.
        SyncDeletedIds deletion;
        deletion.insert(spec.deletionKey, deleted);
        SyncUtil::PullApply body = [records, rule](WriterTransaction transaction) {
            return pullKindsApplyRows<Record>(transaction, records, rule);
        };
        QCoro::Task<bool> running = engine->_runPullTransaction(body, deletion, {}, session);
        applied = co_await running;
    }
    // A failed page ends here with false: no data event and no after-page step, since the tables
    // did not take the rows.
    if (!applied) {
        if (!spec.word.isEmpty())
            LogUtil::e(QStringLiteral("下载") + spec.word + QStringLiteral("数据成功，更新本地数据事务操作失败"));
        engine->_fireEvent(SyncStateUpdateEvent(spec.transactionFailure, SyncStatus::error), session);
        co_return false;
    }

    engine->_fireDataSynced(SyncDataDirection::pull, spec.category, ids, message, session);
    // Gets the raw JSON of the page, removed rows included, and runs only once the page is stored.
    // Kinds that pass no callback leave the function empty.
    if (afterPage) afterPage(rows);
    // Cloud versions kept as memo notes: the memo views show them.
    if (SyncCloudVersionKeeper::notesKept() != notesBefore) eventBus.fire(MemoDataChangedEvent());
    co_return true;
}

// Joins the pager and the page step for one kind. The spec, rule and callback are parameters by
// value, so callers may pass locals and return the task at once.
template<typename Record>
QCoro::Task<bool> pullKindsRun(PullKindSpec spec, std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                               PullKindRule<Record> rule, WriterSession session, PullKindAfterPage afterPage = {})
{
    // An empty word leaves the pager's own default for the failure log in place.
    SyncPagerSpec pager{.endpoint = spec.endpoint, .count = SyncPullKinds::kPageSize};
    if (!spec.word.isEmpty()) pager.requestFailureLog = QStringLiteral("下载") + spec.word + QStringLiteral("失败:");
    // Called by the pager with the rows of a page. It captures everything by value, and its result
    // tells the pager whether the page was stored.
    SyncPager::ApplyPage apply = [spec, engine, rule, afterPage, session](core::Json rows, QString message) {
        return pullKindsApplyPage<Record>(spec, engine, rule, afterPage, std::move(rows), std::move(message), session);
    };
    // Awaited here instead of being returned, which keeps pager and apply alive in this frame
    // until the paging has ended.
    QCoro::Task<bool> paging = SyncPager::run(engine, pager, afterUsn, isFull, apply, session);
    co_return co_await paging;
}

// One statement of a row rule (its task made before it is awaited).
QCoro::Task<void> pullKindsExec(TBBase db, QString sql, core::SqlArgs args)
{
    // The text and arguments live in this coroutine's frame while the statement runs. The returned
    // number is dropped, so an UPDATE or DELETE that matches no row passes as done.
    QCoro::Task<qint64> running = db.rawUpdate(sql, args);
    co_await running;
}

// ---- row rules ------------------------------------------------------------------------

// A live pulled row of a kind whose table applies it (a dirty local row wins): the
// cloud's texts the local row replaces are kept first.
template<typename Record>
QCoro::Task<void> pullKindsKeepReplaced(WriterTransaction transaction, QString kind, std::optional<Record> local,
                                        Record row)
{
    // Nothing is lost to the author unless an unsent local edit stands against a newer live row. A
    // dirty row at usn 10 meeting a pulled usn 12 gets the cloud's text kept; at a pulled usn of
    // 10 or lower, or when the local row is clean, there is nothing to keep.
    if (row.expunged == 1 || !local || local->dirty != 1 || local->usn >= row.usn) co_return;
    QCoro::Task<bool> keeping = SyncCloudVersionKeeper::keep(transaction, kind, local->toJson(), row.toJson());
    co_await keeping;
}

// The table's own applySyncGroup decides what is written, for live and removed rows alike. The
// local row has to be read and the cloud's text kept before that call, because afterwards the usn
// comparison would see the row already updated.
QCoro::Task<void> pullKindsGroupRule(WriterTransaction transaction, GroupEntity row)
{
    const TBGroup groups(transaction);
    QCoro::Task<std::optional<GroupEntity>> finding = groups.findGroup(row.id.value());
    std::optional<GroupEntity> local = co_await finding;
    QCoro::Task<void> keeping = pullKindsKeepReplaced<GroupEntity>(transaction, QStringLiteral("group"), local, row);
    co_await keeping;
    // The row is moved only here, after the keeping step has received its own copy.
    QCoro::Task<void> applying = groups.applySyncGroup(std::move(row));
    co_await applying;
}

// Works in the same order as the group rule: read the local book, keep the cloud's texts that a
// dirty book would replace, then let applySyncBook write.
QCoro::Task<void> pullKindsBookRule(WriterTransaction transaction, BookEntity row)
{
    const TBBook books(transaction);
    QCoro::Task<std::optional<BookEntity>> finding = books.findBook(row.id.value(), false);
    std::optional<BookEntity> local = co_await finding;
    QCoro::Task<void> keeping = pullKindsKeepReplaced<BookEntity>(transaction, QStringLiteral("book"), local, row);
    co_await keeping;
    QCoro::Task<void> applying = books.applySyncBook(std::move(row));
    co_await applying;
}

// Entities declare their id either as a plain QString or as a core::Required one; the two
// overloads let the templates below read both in the same way.
QString pullKindsIdText(const QString &id)
{
    return id;
}

QString pullKindsIdText(const core::Required<QString> &id)
{
    return id.value();
}

// How a kind finds and writes its rows.
template<typename Record>
struct PullKindsWriters {
    // The local row with the pulled row's id, if any.
    std::function<QCoro::Task<std::optional<Record>>(const QString &id)> find;
    // Inserts the pulled row (dirty 0).
    std::function<QCoro::Task<qint64>(Record &record)> create;
    // Writes every column; `isSyncData` false stores a local edit (dirty 1, updatedAt now).
    std::function<QCoro::Task<qint64>(Record &record, bool isSyncData)> update;
    // Set for the kinds whose dirty row only learns the cloud's usn (the table); empty
    // for those that store their dirty row again as a fresh local edit.
    QString usnOnlyTable;
    // The kind's name when the cloud version a dirty row replaces is kept as a memo note
    // (SyncCloudVersionKeeper); empty for kinds with nothing of the author's to keep.
    QString keptKind = {};
};

// A live pulled row: inserted when new here. When the cloud's row is newer, a clean row
// takes it; a dirty row keeps its content and goes up in the push over the cloud's,
// the cloud's texts it replaces kept in a memo note. A row here that is not older stays
// as it is.
template<typename Record>
QCoro::Task<void> pullKindsMergeLive(WriterTransaction transaction, Record row, std::optional<Record> local,
                                     PullKindsWriters<Record> writers)
{
    // A row new to this database has no local edit to weigh, so it is stored without any
    // comparison.
    if (!local) {
        QCoro::Task<qint64> creating = writers.create(row);
        co_await creating;
        co_return;
    }
    // Equal numbers count as already merged, which makes pulling the same rows twice harmless. A
    // local usn of 12 ignores a pulled 12 or 11 and goes on only from 13.
    if (local->usn >= row.usn) co_return;
    // A clean row holds nothing unsent, so the pulled row overwrites it as sync data, its usn
    // included.
    if (local->dirty != 1) {
        QCoro::Task<qint64> overwriting = writers.update(row, true);
        co_await overwriting;
        co_return;
    }
    // Runs before local->usn is raised below, so the JSON handed to the keeper still carries the
    // number the local edit was based on.
    if (!writers.keptKind.isEmpty()) {
        QCoro::Task<bool> keeping = SyncCloudVersionKeeper::keep(transaction, writers.keptKind, local->toJson(), row.toJson());
        co_await keeping;
    }
    if (!writers.usnOnlyTable.isEmpty()) {
        // Only the table name is put into the text; the values are bound. A dirty row at usn 5
        // that meets a pulled 9 becomes usn 9, still dirty and with its old updatedAt, so the same
        // cloud row is passed over next time and the local content goes up.
        const QString sql = QStringLiteral("UPDATE %1 SET usn=? WHERE id=?").arg(writers.usnOnlyTable);
        QCoro::Task<void> learning = pullKindsExec(TBBase(transaction), sql, core::sqlArgs(row.usn, pullKindsIdText(local->id)));
        co_await learning;
    } else {
        // The local content is written back with the cloud's number. With dirty at usn 5 and a
        // pulled 9, the row ends at usn 9 and dirty, but here updatedAt moves to now as well.
        local->usn = row.usn;
        QCoro::Task<qint64> restoring = writers.update(*local, false);
        co_await restoring;
    }
}

// A live pulled row merged with the local row of its id.
template<typename Record>
QCoro::Task<void> pullKindsFindAndMerge(WriterTransaction transaction, Record row, PullKindsWriters<Record> writers)
{
    // Needs writers.find to be set, since calling an empty std::function throws. The volume and
    // memo asset rules leave it empty because they look the row up themselves and go straight to
    // pullKindsMergeLive.
    QCoro::Task<std::optional<Record>> finding = writers.find(pullKindsIdText(row.id));
    std::optional<Record> local = co_await finding;
    QCoro::Task<void> merging = pullKindsMergeLive(transaction, std::move(row), std::move(local), writers);
    co_await merging;
}

// What else goes when a row of a kind is removed in the cloud (rows that point at it).
using PullKindsDependants = QCoro::Task<void> (*)(WriterTransaction transaction, QString id);

// A pulled row of a kind kept in one table: a removed row is deleted there (after its
// dependants), a live one merged.
template<typename Record>
QCoro::Task<void> pullKindsApplyOwnRow(WriterTransaction transaction, Record row, QString table,
                                       PullKindsWriters<Record> writers, PullKindsDependants dependants = nullptr)
{
    // A removal looks at neither the dirty mark nor the usn of the local row. Repeating it does no
    // harm, because a DELETE for an id that is already gone matches nothing.
    if (row.expunged == 1) {
        const QString id = pullKindsIdText(row.id);
        // The dependants are handled in the same transaction as the row, so rows pointing at it
        // and the row itself change together or not at all.
        if (dependants) {
            QCoro::Task<void> clearing = dependants(transaction, id);
            co_await clearing;
        }
        QCoro::Task<void> deleting =
            pullKindsExec(TBBase(transaction), QStringLiteral("DELETE FROM %1 WHERE id=?").arg(table), core::sqlArgs(id));
        co_await deleting;
        co_return;
    }
    QCoro::Task<void> merging = pullKindsFindAndMerge(transaction, std::move(row), std::move(writers));
    co_await merging;
}

// Volumes are removed through their mapper instead of the plain DELETE in pullKindsApplyOwnRow, so
// this rule finds the row first and shares only the merge of live rows.
QCoro::Task<void> pullKindsVolumeRule(WriterTransaction transaction, VolumeEntity row)
{
    const TBVolume volumes(transaction);
    const QString id = row.id.value();
    QCoro::Task<std::optional<VolumeEntity>> finding = volumes.findVolume(id);
    std::optional<VolumeEntity> local = co_await finding;
    // A removed volume that was never stored here needs no work.
    if (row.expunged == 1) {
        if (local) co_await volumes.deleteVolumeFromDB(id);
        co_return;
    }
    const PullKindsWriters<VolumeEntity> writers{
        {}, [volumes](VolumeEntity &r) { return volumes.createVolume(r, true); },
        [volumes](VolumeEntity &r, bool sync) { return volumes.updateVolume(r, sync); }, QStringLiteral("book_volume"), QStringLiteral("volume")};
    QCoro::Task<void> merging = pullKindsMergeLive(transaction, std::move(row), std::move(local), writers);
    co_await merging;
}

QCoro::Task<void> pullKindsStatisticRule(WriterTransaction transaction, StatisticEntity row)
{
    // The service keeps the day's counters: its values win over any local row.
    const TBStatistic statistics(transaction);
    QCoro::Task<std::optional<StatisticEntity>> finding = statistics.findStatistic(row.id.value());
    const std::optional<StatisticEntity> local = co_await finding;
    // Unlike the other rules, this one compares neither usn nor dirty: an existing row is
    // overwritten even when it has unsent changes.
    if (!local) {
        co_await statistics.createStatistic(row, {.isSyncData = true});
    } else {
        // The stored counters now equal the service's, so the row must not look like a local edit
        // waiting to be pushed.
        row.dirty = 0;
        co_await statistics.updateStatistic(row);
    }
}

// A memo group removed in the cloud leaves its notes here, ungrouped; they go up with
// their new place.
QCoro::Task<void> pullKindsUngroupMemoNotes(WriterTransaction transaction, QString groupId)
{
    // Only notes with expunged 0 are touched. A group with three live notes and one removed note
    // leaves three dirty rows to push, and the removed one stays as it was.
    QCoro::Task<void> ungrouping = pullKindsExec(
        TBBase(transaction), QStringLiteral("UPDATE memo_note SET groupId=?, dirty=?, updatedAt=? WHERE groupId=? AND expunged=?"),
        core::sqlArgs(QString(), 1, mapper::now(), groupId, 0));
    co_await ungrouping;
}

// Names its table in the writers, so a dirty group only has its usn raised and keeps its
// updatedAt. When the group is removed, its notes are ungrouped first.
QCoro::Task<void> pullKindsMemoGroupRule(WriterTransaction transaction, MemoGroupEntity row)
{
    const TBMemoGroup groups(transaction);
    const PullKindsWriters<MemoGroupEntity> writers{
        [groups](const QString &id) { return groups.findMemoGroup(id); },
        [groups](MemoGroupEntity &r) { return groups.createMemoGroup(r, true); },
        [groups](MemoGroupEntity &r, bool sync) { return groups.updateMemoGroup(r, sync); }, QStringLiteral("memo_group"), QStringLiteral("memoGroup")};
    QCoro::Task<void> applying = pullKindsApplyOwnRow(transaction, std::move(row), QStringLiteral("memo_group"), writers,
                                                      pullKindsUngroupMemoNotes);
    co_await applying;
}

// Finds the row itself because removal and merging both need to know whether it exists. No kept
// kind is set: a newer cloud version of a dirty asset leaves no memo note, and the local row just
// learns the usn.
QCoro::Task<void> pullKindsMemoAssetRule(WriterTransaction transaction, MemoAssetEntity row)
{
    const TBMemoAsset assets(transaction);
    QCoro::Task<std::optional<MemoAssetEntity>> finding = assets.findMemoAsset(row.id);
    std::optional<MemoAssetEntity> local = co_await finding;
    if (row.expunged == 1) {
        // The image file stays on disk; only the row goes.
        if (!local) co_return;
        QCoro::Task<void> deleting =
            pullKindsExec(assets, QStringLiteral("DELETE FROM memo_asset WHERE id=?"), core::sqlArgs(row.id));
        co_await deleting;
        co_return;
    }
    // Where the file lies comes from another machine: only a path inside the memo image
    // folder is taken (an update never rewrites it anyway).
    const QString sentPath = row.localPath;
    // Cleaned before the merge, since a row new to this database is inserted with this path. A
    // refused path becomes empty, and the row is still stored.
    row.localPath = SyncPullKinds::acceptedMemoImagePath(sentPath);
    if (row.localPath != sentPath)
        LogUtil::w(QStringLiteral("云端备忘录图片的本地路径不在图片目录内，已忽略 id=") + row.id);
    // An update writes the metadata only: where the file lies is this machine's.
    const PullKindsWriters<MemoAssetEntity> writers{
        {}, [assets](MemoAssetEntity &r) { return assets.createMemoAsset(r, false, true); },
        [assets](MemoAssetEntity &r, bool) { return assets.updateMemoAsset(r); }, QStringLiteral("memo_asset")};
    QCoro::Task<void> merging = pullKindsMergeLive(transaction, std::move(row), std::move(local), writers);
    co_await merging;
}

// The characters of a character group removed in the cloud stay, ungrouped.
QCoro::Task<void> pullKindsUngroupCharacters(WriterTransaction transaction, QString groupId)
{
    // Setting dirty to 1 sends the characters up with their new place; without it the cloud would
    // keep them under the removed group.
    QCoro::Task<void> ungrouping = pullKindsExec(
        TBBase(transaction), QStringLiteral("UPDATE book_character SET groupId='',dirty=1,updatedAt=? WHERE groupId=?"),
        core::sqlArgs(mapper::now(), groupId));
    co_await ungrouping;
}

// The table for usn-only updates is left empty, so a dirty group is stored again as a fresh local
// edit with the cloud's number.
QCoro::Task<void> pullKindsCharacterGroupRule(WriterTransaction transaction, BookCharacterGroupEntity row)
{
    const TBBookCharacterGroup groups(transaction);
    const PullKindsWriters<BookCharacterGroupEntity> writers{
        [groups](const QString &id) { return groups.findGroup(id); },
        [groups](BookCharacterGroupEntity &r) { return groups.createGroup(r, true); },
        [groups](BookCharacterGroupEntity &r, bool sync) { return groups.updateGroup(r, sync); }, QString(),
        QStringLiteral("characterGroup")};
    QCoro::Task<void> applying = pullKindsApplyOwnRow(transaction, std::move(row), QStringLiteral("book_character_group"),
                                                      writers, pullKindsUngroupCharacters);
    co_await applying;
}

// A character removed in the cloud takes its relations and counted mentions along.
QCoro::Task<void> pullKindsForgetCharacter(WriterTransaction transaction, QString characterId)
{
    // The character can stand on either side of a relation, so the same id is bound twice.
    QCoro::Task<void> unrelating = pullKindsExec(
        TBBase(transaction), QStringLiteral("DELETE FROM book_character_relation WHERE characterAId=? OR characterBId=?"),
        core::sqlArgs(characterId, characterId));
    co_await unrelating;
    QCoro::Task<void> forgetting = pullKindsExec(
        TBBase(transaction), QStringLiteral("DELETE FROM book_character_mention WHERE characterId=?"), core::sqlArgs(characterId));
    co_await forgetting;
}

// The mentions are marked stale before the row is examined, so this also happens for a removed
// character and for a row the merge then ignores as not newer. The mark belongs to the page's
// transaction and is undone with it.
QCoro::Task<void> pullKindsCharacterRule(WriterTransaction transaction, BookCharacterEntity row)
{
    const TBBookCharacter characters(transaction);
    // Names may have changed: the book's mentions are counted again.
    QCoro::Task<qint64> marking = TBCharacterScanMeta(transaction).markStale(row.bookId);
    co_await marking;
    const PullKindsWriters<BookCharacterEntity> writers{
        [characters](const QString &id) { return characters.findCharacter(id); },
        [characters](BookCharacterEntity &r) { return characters.createCharacter(r, true); },
        [characters](BookCharacterEntity &r, bool sync) { return characters.updateCharacter(r, sync); }, QString(),
        QStringLiteral("character")};
    QCoro::Task<void> applying = pullKindsApplyOwnRow(transaction, std::move(row), QStringLiteral("book_character"),
                                                      writers, pullKindsForgetCharacter);
    co_await applying;
}

// Passes no dependants: a removed relation is deleted alone, and the characters it joined stay
// untouched.
QCoro::Task<void> pullKindsRelationRule(WriterTransaction transaction, BookCharacterRelationEntity row)
{
    const TBBookCharacterRelation relations(transaction);
    const PullKindsWriters<BookCharacterRelationEntity> writers{
        [relations](const QString &id) { return relations.findRelation(id); },
        [relations](BookCharacterRelationEntity &r) { return relations.createRelation(r, false, true); },
        [relations](BookCharacterRelationEntity &r, bool sync) { return relations.updateRelation(r, sync); }, QString(),
        QStringLiteral("characterRelation")};
    QCoro::Task<void> applying =
        pullKindsApplyOwnRow(transaction, std::move(row), QStringLiteral("book_character_relation"), writers);
    co_await applying;
}

// A removed foreshadow is a single DELETE. A dirty one that meets a newer cloud row is stored
// again as a local edit, with the cloud's text kept first.
QCoro::Task<void> pullKindsForeshadowRule(WriterTransaction transaction, BookForeshadowEntity row)
{
    const TBBookForeshadow foreshadows(transaction);
    const PullKindsWriters<BookForeshadowEntity> writers{
        [foreshadows](const QString &id) { return foreshadows.findForeshadow(id); },
        [foreshadows](BookForeshadowEntity &r) { return foreshadows.createForeshadow(r, true); },
        [foreshadows](BookForeshadowEntity &r, bool sync) { return foreshadows.updateForeshadow(r, sync); }, QString(),
        QStringLiteral("foreshadow")};
    QCoro::Task<void> applying =
        pullKindsApplyOwnRow(transaction, std::move(row), QStringLiteral("book_foreshadow"), writers);
    co_await applying;
}

// Fires one event for a book however many of its rows came in the page: rows of books A, B, A give
// two events. Rows without a text bookId are skipped. It serves as the after-page step, so
// listeners find the rows already stored.
void pullKindsAnnounceForeshadowBooks(const core::Json &rows)
{
    QSet<QString> seen;
    for (const core::Json &row : rows) {
        const auto it = row.find("bookId");
        if (it == row.end() || !it->is_string()) continue;
        const QString bookId = QString::fromStdString(it->get<std::string>());
        if (seen.contains(bookId)) continue;
        seen.insert(bookId);
        eventBus.fire(ForeshadowDataChangedEvent(bookId));
    }
}

} // namespace

// Returns the runner's task without awaiting it, which works because the runner copies the spec
// into its own frame.
QCoro::Task<bool> SyncPullKinds::pullGroup(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                           WriterSession session)
{
    const PullKindSpec spec{API::pullGroup(), SyncDataCategory::group, QStringLiteral("group"), QStringLiteral("分组")};
    return pullKindsRun<GroupEntity>(spec, engine, afterUsn, isFull, pullKindsGroupRule, session);
}

// A coroutine, unlike its neighbours that return the runner's task, because a repair step has to
// follow the last page.
QCoro::Task<bool> SyncPullKinds::pullBook(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                          WriterSession session)
{
    const PullKindSpec spec{API::pullBook(), SyncDataCategory::book, QStringLiteral("book"), QStringLiteral("书籍")};
    QCoro::Task<bool> pulling = pullKindsRun<BookEntity>(spec, engine, afterUsn, isFull, pullKindsBookRule, session);
    const bool pulled = co_await pulling;
    // After a failed page the repair is skipped, as the books are then only partly pulled.
    if (!pulled) co_return false;
    // A group deleted in the cloud may leave books pointing at it.
    QCoro::Task<qint64> repairing = TBBook(session).repairOrphanedGroupBindings();
    // Runs once after the whole pull, outside the page transactions, and even when no book
    // changed: a removed group alone can leave a book with a broken binding.
    co_await repairing;
    co_return true;
}

QCoro::Task<bool> SyncPullKinds::pullVolume(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                            WriterSession session)
{
    const PullKindSpec spec{API::pullVolume(), SyncDataCategory::volume, QStringLiteral("volume"),
                            QStringLiteral("分卷")};
    return pullKindsRun<VolumeEntity>(spec, engine, afterUsn, isFull, pullKindsVolumeRule, session);
}

QCoro::Task<bool> SyncPullKinds::pullStatistic(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                               WriterSession session)
{
    // The empty deletion key selects the plain transaction in pullKindsApplyPage.
    const PullKindSpec spec{API::pullStatistic(), SyncDataCategory::statistic, QString(), QStringLiteral("统计")};
    return pullKindsRun<StatisticEntity>(spec, engine, afterUsn, isFull, pullKindsStatisticRule, session);
}

QCoro::Task<bool> SyncPullKinds::pullMemoGroup(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                               WriterSession session)
{
    // The empty word only silences the log line of a failed page; its error event is still fired.
    const PullKindSpec spec{API::pullMemoGroup(), SyncDataCategory::memoGroup, QStringLiteral("memoGroup"), QString()};
    return pullKindsRun<MemoGroupEntity>(spec, engine, afterUsn, isFull, pullKindsMemoGroupRule, session);
}

QCoro::Task<bool> SyncPullKinds::pullMemoAsset(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                               WriterSession session)
{
    const PullKindSpec spec{API::pullMemoAsset(), SyncDataCategory::memoAsset, QStringLiteral("memoAsset"), QString()};
    return pullKindsRun<MemoAssetEntity>(spec, engine, afterUsn, isFull, pullKindsMemoAssetRule, session);
}

QCoro::Task<bool> SyncPullKinds::pullCharacterGroup(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                                    WriterSession session)
{
    const PullKindSpec spec{API::pullCharacterGroup(), SyncDataCategory::characterGroup,
                            QStringLiteral("characterGroup"), QString()};
    return pullKindsRun<BookCharacterGroupEntity>(spec, engine, afterUsn, isFull, pullKindsCharacterGroupRule, session);
}

QCoro::Task<bool> SyncPullKinds::pullCharacter(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                               WriterSession session)
{
    const PullKindSpec spec{API::pullCharacter(), SyncDataCategory::character, QStringLiteral("character"),
                            QString()};
    return pullKindsRun<BookCharacterEntity>(spec, engine, afterUsn, isFull, pullKindsCharacterRule, session);
}

QCoro::Task<bool> SyncPullKinds::pullCharacterRelation(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                                       WriterSession session)
{
    const PullKindSpec spec{API::pullCharacterRelation(), SyncDataCategory::characterRelation,
                            QStringLiteral("characterRelation"), QString()};
    return pullKindsRun<BookCharacterRelationEntity>(spec, engine, afterUsn, isFull, pullKindsRelationRule, session);
}

QCoro::Task<bool> SyncPullKinds::pullForeshadow(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                                WriterSession session)
{
    // Replaces the default transaction failure text with one of its own, shown when a page of
    // foreshadows cannot be stored.
    const PullKindSpec spec{API::pullForeshadow(), SyncDataCategory::foreshadow, QStringLiteral("foreshadow"),
                            QString(), QString::fromUtf8(kForeshadowSaveFailed)};
    return pullKindsRun<BookForeshadowEntity>(spec, engine, afterUsn, isFull, pullKindsForeshadowRule, session, pullKindsAnnounceForeshadowBooks);
}

// Answers with the path exactly as given, or with an empty string when it does not lie in the memo
// image folder. The check works on the text alone and does not ask whether the file exists.
QString SyncPullKinds::acceptedMemoImagePath(const QString &localPath)
{
    // A backslash separates folders on Windows and would hide a part from the split on slashes
    // below; a null character would end the path early in C-style file calls.
    if (localPath.isEmpty() || localPath.contains(QLatin1Char('\\')) || localPath.contains(QChar(0))) return {};
    const QString folder = QString::fromLatin1(kMemoImageFolder);
    QString relative = localPath;
    if (QDir::isAbsolutePath(localPath)) {
        // The added slash keeps sibling folders out. With a directory of /data/app, the path
        // /data/app/F/a.png leaves F/a.png to check, while /data/app2/F/a.png is refused.
        const QString root = FileUtil::directoryPath() + QLatin1Char('/');
        if (!localPath.startsWith(root)) return {};
        relative = localPath.mid(root.size());
    }
    // Every part a plain name: no "..", no ".", no empty part.
    const QStringList parts = relative.split(QLatin1Char('/'));
    // At least the folder and one name below it are needed, so the bare folder is refused, while
    // deeper subfolders are allowed. The folder's name must match exactly, case included.
    if (parts.size() < 2 || parts.front() != folder) return {};
    for (const QString &part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return {};
    // An absolute path stays absolute; the relative form served only the check. The caller can
    // thus compare the result with what was sent to see whether it was refused.
    return localPath;
}
