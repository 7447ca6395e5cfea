// The memo repairs before the memo push: cloud-deleted groups and notes, orphan notes
// and orphan images.

#include "data/sync/sync_repair_memos.h"

#include "core/json/json_convert.h"
#include "data/http/api.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_group.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_pager.h"
#include "data/sync/sync_request.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "entity/http/response_entity.h"
#include "entity/memo/memo_asset_entity.h"
#include "entity/memo/memo_group_entity.h"
#include "entity/memo/memo_note_entity.h"
#include "utils/log_util.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <utility>

namespace {

using MemoRepairList = std::shared_ptr<SyncCloudMemoList>;
// Parent id → the last decided answer of a look-up or recovery in this step.
using MemoRepairAnswers = QHash<QString, bool>;

// A parent reference of only white space names nothing.
bool memoRepairBlank(const QString &id)
{
    return id.trimmed().isEmpty();
}

// A missing id, or one that is not a string, gives an empty string, which the page reader leaves
// out of its list. The row must be a JSON object; the one caller tests that first.
QString memoRepairRowId(const core::Json &row)
{
    const auto it = row.find("id");
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The ids in order, each once, blank ones left out.
class MemoRepairCandidates {
public:
    void add(const QString &id)
    {
        // Trimming serves the test only: an id with outer spaces is kept exactly as it stands,
        // because it is later compared with stored ids. Adding g1, a blank and g1 again leaves
        // just g1.
        if (memoRepairBlank(id) || m_seen.contains(id)) return;
        m_seen.insert(id);
        m_ids << id;
    }
    const QStringList &ids() const { return m_ids; }

private:
    // Both members hold the same ids. The list keeps the order in which the repairs run, the set
    // answers whether an id was seen without walking the list, so add must fill them together.
    QStringList m_ids;
    QSet<QString> m_seen;
};

// Looks an id up in the cloud list, which is read in full for the first id that needs it and then
// shared by later look-ups. A completed result without a row means the cloud holds no live row of
// that id. A result that is not completed means nobody knows, and callers must not act on it as a
// deletion.
QCoro::Task<SyncCloudMemoLookup> memoRepairLookup(std::shared_ptr<SyncUtil> engine, MemoRepairList list, QString id,
                                                  WriterSession session)
{
    // A blank id is settled without a request: it names no parent, so the answer is a completed
    // look-up with no row.
    if (memoRepairBlank(id)) co_return SyncCloudMemoLookup{.completed = true, .row = std::nullopt};
    if (!list->live()) {
        QCoro::Task<SyncRepairMemos::CloudRead> reading =
            SyncRepairMemos::readActiveCloudMemos(engine, list->kind(), session);
        SyncRepairMemos::CloudRead read = co_await reading;
        if (!read.live) {
            const bool group = list->kind() == SyncCloudMemoList::Kind::group;
            LogUtil::e((group ? QStringLiteral("查询云端备忘录父分组失败: groupId=")
                              : QStringLiteral("查询云端备忘录父条目失败: noteId=")) +
                       id + QStringLiteral(", message=") + read.failure);
            // The list stays unset after a failed read, so the next look-up asks the cloud again.
            // Storing an empty list here would make every id look deleted in the cloud.
            co_return SyncCloudMemoLookup{};
        }
        list->setLive(std::move(*read.live));
    }
    const auto found = list->live()->constFind(id);
    if (found == list->live()->cend()) co_return SyncCloudMemoLookup{.completed = true, .row = std::nullopt};
    co_return SyncCloudMemoLookup{.completed = true, .row = *found};
}

// Folds a look-up into three answers: true for a live cloud row, false for a completed look-up
// without one, and nothing when the cloud could not be read. The empty answer must stay apart from
// false, because false leads to local deletions.
QCoro::Task<std::optional<bool>> memoRepairHasActive(std::shared_ptr<SyncUtil> engine, MemoRepairList list, QString id,
                                                     WriterSession session)
{
    QCoro::Task<SyncCloudMemoLookup> looking = memoRepairLookup(std::move(engine), std::move(list), id, session);
    const SyncCloudMemoLookup lookup = co_await looking;
    if (!lookup.completed) co_return std::nullopt;
    co_return lookup.row.has_value();
}

// The answer kept for `id`, else `ask`'s, kept when decided.
template<typename Ask>
QCoro::Task<std::optional<bool>> memoRepairCachedAnswer(MemoRepairAnswers *answers, QString id, Ask ask)
{
    // Only true and false are kept. An undecided answer is left out of the map, so the next row
    // with the same parent asks again. The map is held by pointer and must outlive this coroutine,
    // which holds because the callers await it while the map is their own local.
    const auto kept = answers->constFind(id);
    if (kept != answers->cend()) co_return bool(*kept);
    QCoro::Task<std::optional<bool>> asking = ask();
    const std::optional<bool> answer = co_await asking;
    if (answer) answers->insert(id, *answer);
    co_return answer;
}

// One write transaction; `changed` tells whether the body changed the row it was
// about. False when nothing changed or the transaction did not commit.
template<typename Body>
QCoro::Task<bool> memoRepairWrite(Body body, WriterSession session)
{
    // The flag is shared so that the lambda, and any copy of it, writes the same value that is
    // read after the transaction has ended.
    const auto changed = std::make_shared<bool>(false);
    auto run = [body, changed](WriterTransaction transaction) -> QCoro::Task<void> {
        QCoro::Task<bool> writing = body(transaction);
        *changed = co_await writing;
    };
    QCoro::Task<bool> running = TBBase::runTransaction(run, {.session = session});
    const bool committed = co_await running;
    session.check();
    // Both conditions are needed: the body may have set the flag before a commit that then failed,
    // and in that case nothing was changed in the database.
    co_return committed && *changed;
}

// The cloud's deletion of a local row of `kind` in a pull transaction: the preserver
// first moves a row holding unpushed work to a new id; `remove` then deletes what is
// still under the old one and says whether it did.
QCoro::Task<bool> memoRepairDeleteThroughPull(std::shared_ptr<SyncUtil> engine, QString kind, QString id,
                                              std::function<QCoro::Task<bool>(WriterTransaction)> remove,
                                              WriterSession session)
{
    const auto deleted = std::make_shared<bool>(false);
    SyncUtil::PullApply apply = [remove, deleted](WriterTransaction transaction) -> QCoro::Task<void> {
        QCoro::Task<bool> removing = remove(transaction);
        *deleted = co_await removing;
    };
    SyncDeletedIds deletedIds;
    deletedIds.insert(kind, QStringList{id});
    QCoro::Task<bool> running = engine->_runPullTransaction(apply, deletedIds, {}, session);
    const bool applied = co_await running;
    // A committed transaction is not enough for a true result. When the preserver moved the row to
    // a new id, remove finds nothing under the old one, and the caller must not count or log a
    // deletion.
    co_return applied && *deleted;
}

// Tests for the bare row, deleted or not, unlike memoRepairLiveIn. The cloud deletions use it to
// learn whether anything is left under the old id once the preserver has run.
QCoro::Task<bool> memoRepairRowExists(TBBase db, QString table, QString id)
{
    // The table is one of the two fixed names below; the id is bound.
    QCoro::Task<core::SqlRows> reading =
        db.rawQuery(QStringLiteral("SELECT 1 FROM %1 WHERE id=?").arg(table), core::sqlArgs(id));
    const core::SqlRows rows = co_await reading;
    co_return !rows.empty();
}

// The images the push will send: the dirty live ones, then those waiting for upload;
// each image once, in its first position.
QCoro::Task<QList<MemoAssetEntity>> memoRepairPendingAssets(WriterSession session)
{
    const TBMemoAsset assets(session);
    QCoro::Task<QList<MemoAssetEntity>> readingDirty = assets.findMemoAssetList(std::nullopt, true, false);
    const QList<MemoAssetEntity> rows = co_await readingDirty;
    QCoro::Task<QList<MemoAssetEntity>> readingWaiting = assets.findMemoAssetList(std::nullopt, {}, {}, true);
    const QList<MemoAssetEntity> waiting = co_await readingWaiting;
    // An image that is both dirty and waiting comes back from both queries. With a and b dirty and
    // b and c waiting, the result is a, b, c, so no image is repaired or counted twice.
    QSet<QString> seen;
    QList<MemoAssetEntity> merged;
    for (const QList<MemoAssetEntity> *list : {&rows, &waiting})
        for (const MemoAssetEntity &asset : *list) {
            if (seen.contains(asset.id)) continue;
            seen.insert(asset.id);
            merged << asset;
        }
    co_return merged;
}

// Reads the notes a push would send as changes: dirty and not deleted. Three of the four repair
// steps start from this list, so a change to the filter changes what each of them looks at.
QCoro::Task<QList<MemoNoteEntity>> memoRepairDirtyLiveNotes(WriterSession session)
{
    MemoNoteFilter filter;
    filter.isDirty = true;
    filter.isExpunged = false;
    QCoro::Task<QList<MemoNoteEntity>> reading = TBMemoNote(session).findMemoNoteList(filter);
    co_return co_await reading;
}

// What the two cloud-deletion steps differ in.
struct MemoRepairDeletedKind {
    // Selects the cloud list to read, and through it the endpoint. It must match the rows that the
    // two functions below work on, or ids of one kind would be looked up among rows of the other.
    SyncCloudMemoList::Kind list;
    // A live row with the id exists here and has been synced.
    std::function<QCoro::Task<bool>(QString id, WriterSession session)> syncedHere;
    // True only when the row was deleted under this id and the transaction committed; a row the
    // preserver moved away gives false.
    std::function<QCoro::Task<bool>(std::shared_ptr<SyncUtil> engine, QString id, WriterSession session)> remove;
    QString deletedLine; // followed by the id
    QString summaryLine; // %1: the count
};

// Each candidate that has reached the cloud and that the cloud no longer holds live is
// deleted here; gives how many were.
QCoro::Task<int> memoRepairCloudDeleted(std::shared_ptr<SyncUtil> engine, QStringList candidates,
                                        MemoRepairDeletedKind kind, WriterSession session)
{
    // One cloud list serves the whole loop, so after one successful read the remaining candidates
    // are answered from memory.
    const auto cloud = std::make_shared<SyncCloudMemoList>(kind.list);
    MemoRepairAnswers answers;
    int count = 0;
    for (const QString &id : candidates) {
        // The local row is read afresh, since a candidate may be just the parent id named by a
        // child and need not exist here. A row that has not been synced is passed over: its
        // absence from the cloud is normal and says nothing about a deletion.
        QCoro::Task<bool> checking = kind.syncedHere(id, session);
        const bool syncedHere = co_await checking;
        if (!syncedHere) continue;
        QCoro::Task<std::optional<bool>> asking =
            memoRepairCachedAnswer(&answers, id, [&] { return memoRepairHasActive(engine, cloud, id, session); });
        const std::optional<bool> inCloud = co_await asking;
        // The comparison is with an optional: an empty one also differs from false. So both "live
        // in the cloud" and "could not be asked" are skipped, and only a definite absence goes on
        // to the deletion. Writing this as a plain test of the optional would change its meaning.
        if (inCloud != false) continue;
        QCoro::Task<bool> deleting = kind.remove(engine, id, session);
        const bool deleted = co_await deleting;
        if (!deleted) continue;
        LogUtil::i(kind.deletedLine + id);
        ++count;
    }
    if (count > 0) LogUtil::i(kind.summaryLine.arg(count));
    co_return count;
}

} // namespace


// ---- writes of one row inside a transaction ---------------------------------------------

namespace {

// A live note whose group is missing or deleted goes to no group; true when it did.
QCoro::Task<bool> memoRepairMoveNoteIn(WriterTransaction transaction, QString noteId)
{
    // The note is read again inside the transaction, because the caller chose it from an earlier
    // read. A note that has since gone, been deleted or gained a live group is left alone and
    // gives false.
    const TBMemoNote notes(transaction);
    QCoro::Task<std::optional<MemoNoteEntity>> finding = notes.findMemoNote(noteId);
    std::optional<MemoNoteEntity> note = co_await finding;
    if (!note || note->expunged == 1) co_return false;
    if (!memoRepairBlank(note->groupId)) {
        QCoro::Task<std::optional<MemoGroupEntity>> findingGroup = TBMemoGroup(transaction).findMemoGroup(note->groupId);
        const std::optional<MemoGroupEntity> group = co_await findingGroup;
        if (group && group->expunged != 1) co_return false;
    }
    // Reached when the group is blank, absent or deleted. The false passed with the update sets it
    // apart from the writes of cloud rows, which pass true: this is a local change and not a state
    // taken from the cloud.
    note->groupId = QString();
    QCoro::Task<qint64> saving = notes.updateMemoNote(*note, false);
    co_await saving;
    co_return true;
}

// A live image whose note is missing or deleted is erased; true when it was.
QCoro::Task<bool> memoRepairExpungeAssetIn(WriterTransaction transaction, QString assetId)
{
    // Both the image and its note are read again inside the transaction before anything is erased.
    // A live note found now saves the image, even if it was missing when the image was planned as
    // an orphan.
    const TBMemoAsset assets(transaction);
    QCoro::Task<std::optional<MemoAssetEntity>> finding = assets.findMemoAsset(assetId);
    const std::optional<MemoAssetEntity> asset = co_await finding;
    if (!asset || asset->expunged == 1) co_return false;
    if (!memoRepairBlank(asset->noteId)) {
        QCoro::Task<std::optional<MemoNoteEntity>> findingNote = TBMemoNote(transaction).findMemoNote(asset->noteId);
        const std::optional<MemoNoteEntity> note = co_await findingNote;
        if (note && note->expunged != 1) co_return false;
    }
    // Never synced: the service has nothing to delete, the row just goes.
    QCoro::Task<qint64> erasing = assets.hardDeleteMemoAsset(assetId, !asset->isSynced());
    co_await erasing;
    co_return true;
}

// The cloud's row written here as synced, over a local row of the same id.
QCoro::Task<void> memoRepairWriteCloudGroupIn(WriterTransaction transaction, MemoGroupEntity cloud)
{
    // The search also finds a locally deleted group, so such a row is overwritten with the cloud's
    // live one. Testing for a live row instead would lead to a create with an id that is already
    // in the table.
    const TBMemoGroup mapper(transaction);
    QCoro::Task<std::optional<MemoGroupEntity>> finding = mapper.findMemoGroup(cloud.id);
    const std::optional<MemoGroupEntity> local = co_await finding;
    QCoro::Task<qint64> writing = local ? mapper.updateMemoGroup(cloud, true) : mapper.createMemoGroup(cloud, true);
    co_await writing;
}

// Works as the group version does, with the update or create chosen by whether any row of this id
// exists, live or deleted. The note's group is not looked at here; the batch writes its groups
// before its notes.
QCoro::Task<void> memoRepairWriteCloudNoteIn(WriterTransaction transaction, MemoNoteEntity cloud)
{
    const TBMemoNote mapper(transaction);
    QCoro::Task<std::optional<MemoNoteEntity>> finding = mapper.findMemoNote(cloud.id);
    const std::optional<MemoNoteEntity> local = co_await finding;
    QCoro::Task<qint64> writing =
        local ? mapper.updateMemoNote(cloud, true) : mapper.createMemoNote(cloud, false, true);
    co_await writing;
}

// Tells whether a parent is live as the transaction sees it, including parents that the same batch
// wrote a moment earlier. The batch relies on this to decide between keeping a child and repairing
// it.
QCoro::Task<bool> memoRepairLiveIn(WriterTransaction transaction, const char *table, QString id)
{
    // The table is one of two fixed names; the id is bound.
    QCoro::Task<core::SqlRows> reading = TBBase(transaction).rawQuery(
        QStringLiteral("SELECT 1 FROM %1 WHERE id=? AND expunged!=1").arg(QString::fromLatin1(table)),
        core::sqlArgs(id));
    const core::SqlRows rows = co_await reading;
    co_return !rows.empty();
}

// The orphan repairs a step decided, written together: a transaction per row made a
// step wait for the disk once per row. Parents from the cloud go first, then each
// orphan in its order, each checked again against the rows as they are inside the
// transaction. A transaction that fails changes nothing: every row stays as it was and
// goes up unchanged, as when the cloud could not be asked. Lines are logged only once
// the rows are written.
class MemoRepairBatch {
public:
    // Enough rows to make the commit cheap, few enough to keep the writer's turn short.
    static constexpr int kRows = 500;

    // The two recovered kinds expect the parent to be back and check that inside the transaction;
    // if it is not live they are handled as the plain orphan kind. The orphan kinds go straight to
    // the repair, which makes its own check of the parent.
    enum class Kind { noteUnderRecoveredGroup, orphanNote, imageUnderRecoveredNote, orphanImage };
    struct Item {
        Kind kind;
        QString id;
        QString parentId;
        // Used in the log line only; no decision depends on it. Like the parent id, it is the
        // value the row had when it was planned.
        qint64 usn = 0;
    };

    // Counts parents as well as orphans, since each is a row to write. The callers test it after
    // adding an orphan, so the limit can be passed by a little: at 499, an image whose note and
    // group both come back adds three and the batch is written at 502.
    bool full() const { return m_items.size() + m_groups.size() + m_notes.size() >= kRows; }
    void restoreGroup(MemoGroupEntity cloud)
    {
        // The id is taken before the entity is moved into the list, as the moved-from entity can
        // no longer be relied on to hold it.
        m_plannedGroups.insert(cloud.id);
        m_groups << std::move(cloud);
    }
    void restoreNote(MemoNoteEntity cloud)
    {
        m_plannedNotes.insert(cloud.id);
        m_notes << std::move(cloud);
    }
    // Answers for this unwritten batch only. Once write has run the sets are empty, and a group
    // that was written is found by the ordinary local look-up instead.
    bool restoresGroup(const QString &id) const { return m_plannedGroups.contains(id); }
    bool restoresNote(const QString &id) const { return m_plannedNotes.contains(id); }
    void add(Item item) { m_items << std::move(item); }

    // Writes what was planned and forgets it; the number of orphans repaired.
    QCoro::Task<int> write(WriterSession session)
    {
        // Nothing planned means no transaction at all, so the closing write after a loop costs
        // nothing when the batch is empty.
        if (m_items.isEmpty() && m_groups.isEmpty() && m_notes.isEmpty()) co_return 0;
        // The plan is moved out before the first wait, which leaves the batch ready for new rows
        // whether or not the transaction commits. Shared pointers keep the rows alive for the
        // lambda and its copies.
        const auto groups = std::make_shared<QList<MemoGroupEntity>>(std::exchange(m_groups, {}));
        const auto notes = std::make_shared<QList<MemoNoteEntity>>(std::exchange(m_notes, {}));
        const auto items = std::make_shared<QList<Item>>(std::exchange(m_items, {}));
        m_plannedGroups.clear();
        m_plannedNotes.clear();
        const auto lines = std::make_shared<QStringList>();
        const auto repaired = std::make_shared<int>(0);
        auto run = [groups, notes, items, lines, repaired](WriterTransaction transaction) -> QCoro::Task<void> {
            // The order matters: groups, then notes, then orphans. Each orphan is checked against
            // the database inside this same transaction, so if orphans came first their recovered
            // parents would still be missing, and notes would lose their group and images would be
            // erased.
            for (const MemoGroupEntity &group : *groups) {
                QCoro::Task<void> writing = memoRepairWriteCloudGroupIn(transaction, group);
                co_await writing;
            }
            for (const MemoNoteEntity &note : *notes) {
                QCoro::Task<void> writing = memoRepairWriteCloudNoteIn(transaction, note);
                co_await writing;
            }
            for (const Item &item : *items) {
                QCoro::Task<bool> applying = apply(transaction, item, *lines);
                // A child that stays because its parent came back adds a log line but returns
                // false, so the count covers only orphans that were moved or erased.
                if (co_await applying) ++*repaired;
            }
        };
        QCoro::Task<bool> running = TBBase::runTransaction(run, {.session = session});
        const bool committed = co_await running;
        session.check();
        // After a failed transaction the collected lines are dropped along with the count, because
        // they describe changes that did not take place.
        if (!committed) co_return 0;
        for (const QString &line : *lines) LogUtil::i(line);
        co_return *repaired;
    }

private:
    // Settles one orphan and adds its log line to the list instead of logging it at once, as the
    // commit is still to come. True means the orphan's own row was changed.
    static QCoro::Task<bool> apply(WriterTransaction transaction, const Item &item, QStringList &lines)
    {
        switch (item.kind) {
        case Kind::noteUnderRecoveredGroup: {
            QCoro::Task<bool> checking = memoRepairLiveIn(transaction, "memo_group", item.parentId);
            // The recovered group is checked as a row, not taken from the plan. If it is live the
            // note keeps its group and needs no write of its own.
            if (co_await checking) {
                lines << QStringLiteral("已恢复孤儿备忘录条目的父分组，继续上传条目: noteId=") + item.id +
                             QStringLiteral(", groupId=") + item.parentId;
                co_return false;
            }
            [[fallthrough]];
        }
        case Kind::orphanNote: {
            QCoro::Task<bool> moving = memoRepairMoveNoteIn(transaction, item.id);
            // False here means the note no longer needs the repair: it is gone, deleted, or has a
            // live group by now. It gets neither a log line nor a place in the count.
            if (!co_await moving) co_return false;
            lines << QStringLiteral("检测到孤儿备忘录条目，已改为未分组并继续同步: noteId=") + item.id +
                         QStringLiteral(", groupId=") + item.parentId + QStringLiteral(", usn=") +
                         QString::number(item.usn);
            co_return true;
        }
        case Kind::imageUnderRecoveredNote: {
            QCoro::Task<bool> checking = memoRepairLiveIn(transaction, "memo_note", item.parentId);
            // As for notes, a live parent ends the matter and the image goes up unchanged.
            // Otherwise control falls into the orphan case below, which erases it.
            if (co_await checking) {
                lines << QStringLiteral("已恢复孤儿备忘录资源的父条目，继续上传资源: assetId=") + item.id +
                             QStringLiteral(", noteId=") + item.parentId;
                co_return false;
            }
            [[fallthrough]];
        }
        case Kind::orphanImage: {
            QCoro::Task<bool> erasing = memoRepairExpungeAssetIn(transaction, item.id);
            if (!co_await erasing) co_return false;
            lines << QStringLiteral("检测到孤儿备忘录资源，已转为彻底删除并交给云同步清理: assetId=") + item.id +
                         QStringLiteral(", noteId=") + item.parentId + QStringLiteral(", usn=") +
                         QString::number(item.usn);
            co_return true;
        }
        }
        co_return false;
    }

    // The three lists are in the order in which write goes through them. Parents and children
    // share one batch so that a child is not judged before its recovered parent has been written.
    QList<MemoGroupEntity> m_groups;
    QList<MemoNoteEntity> m_notes;
    QList<Item> m_items;
    // The ids of the groups and notes planned above, kept for quick membership tests. They must be
    // filled and cleared together with the lists, or a later row would count on a parent that
    // nobody is going to write.
    QSet<QString> m_plannedGroups;
    QSet<QString> m_plannedNotes;
};

} // namespace

// ---- the cloud lists -------------------------------------------------------------------

QCoro::Task<SyncRepairMemos::CloudRead> SyncRepairMemos::readActiveCloudMemos(std::shared_ptr<SyncUtil> engine,
                                                                             SyncCloudMemoList::Kind kind,
                                                                             WriterSession session)
{
    // Reads all live cloud rows of one kind, page by page, into a map by id. The result is all or
    // nothing: a failure on any page drops the rows read so far, because an id missing from a
    // partial list would be taken for a row deleted in the cloud and lead to local deletions.
    const API endpoint = kind == SyncCloudMemoList::Kind::group ? API::pullMemoGroup() : API::pullMemoNote();
    QHash<QString, core::Json> live;
    qint64 afterUsn = 0;
    for (;;) {
        SyncRequest page;
        page.queryParameters = core::Json::object();
        page.queryParameters["afterUsn"] = afterUsn;
        page.queryParameters["count"] = kCloudPage;
        page.queryParameters["isFull"] = true;
        QCoro::Task<ResponseEntity> asking = engine->_requestSync(endpoint, page, session);
        const ResponseEntity reply = co_await asking;
        // The message travels with the empty result, so that the look-up can log it next to the id
        // it was asked about.
        if (!reply.isSuccess()) co_return CloudRead{.live = std::nullopt, .failure = reply.message};
        if (!reply.data.is_array())
            co_return CloudRead{.live = std::nullopt, .failure = QString::fromUtf8(SyncUtil::kMalformedSyncReply)};
        // Starts from the current position, so a page whose rows carry no usable number leaves it
        // unmoved and is caught by the stall test below.
        qint64 lastUsn = afterUsn;
        for (const core::Json &row : reply.data) {
            // A row that is not an object is ignored but still counts towards the page size, which
            // is taken from the raw reply. Otherwise one bad row would make a full page look like
            // the last one.
            if (!row.is_object()) continue;
            const QString id = memoRepairRowId(row);
            // A row without the field, or with a value that cannot be read as an integer, leaves
            // the state empty. An empty state differs from 1, so the row is kept as live, which is
            // the side that does not delete local data.
            const auto expunged = row.find("expunged");
            const std::optional<qint64> state =
                expunged != row.end() ? core::JsonConvert::asInt(*expunged) : std::optional<qint64>();
            // A deleted row is passed over: it says nothing of a live row of the same id.
            if (!id.isEmpty() && state != 1) live.insert(id, row);
            if (const std::optional<qint64> usn = SyncPager::wholeUsn(row)) lastUsn = std::max(lastUsn, *usn);
        }
        // A page shorter than the requested size, an empty one included, ends the reading. When
        // the rows fill exactly two pages, a third request is made and its empty reply ends the
        // loop.
        if (qsizetype(reply.data.size()) < kCloudPage) co_return CloudRead{.live = std::move(live), .failure = {}};
        // A full page that does not move on would be asked for again for ever.
        if (lastUsn <= afterUsn) co_return CloudRead{.live = std::nullopt, .failure = QString::fromUtf8(kStalledPage)};
        // The next page starts after the highest number seen, not after the last row's, so the
        // order of rows within a page does not matter. If a full page holds 7, 12 and 9 among
        // lower numbers, the next request asks for rows after 12.
        afterUsn = lastUsn;
    }
}

QCoro::Task<SyncCloudMemoLookup> SyncRepairMemos::_lookupActiveCloudMemoGroup(std::shared_ptr<SyncUtil> engine,
                                                                              std::shared_ptr<SyncCloudMemoList> groups,
                                                                              QString id, WriterSession session)
{
    // The endpoint follows from the kind stored in the list that is passed in, not from the name
    // of this method. The caller must therefore hand over a list made for groups.
    QCoro::Task<SyncCloudMemoLookup> looking = memoRepairLookup(std::move(engine), std::move(groups), id, session);
    co_return co_await looking;
}

QCoro::Task<SyncCloudMemoLookup> SyncRepairMemos::_lookupActiveCloudMemoNote(std::shared_ptr<SyncUtil> engine,
                                                                             std::shared_ptr<SyncCloudMemoList> notes,
                                                                             QString id, WriterSession session)
{
    // The same helper serves notes, so the list must have been made for notes. Passing the same
    // list again for further ids saves reading the cloud once more.
    QCoro::Task<SyncCloudMemoLookup> looking = memoRepairLookup(std::move(engine), std::move(notes), id, session);
    co_return co_await looking;
}

QCoro::Task<std::optional<bool>> SyncRepairMemos::_hasActiveCloudMemoGroup(std::shared_ptr<SyncUtil> engine,
                                                                           std::shared_ptr<SyncCloudMemoList> groups,
                                                                           QString id, WriterSession session)
{
    QCoro::Task<std::optional<bool>> asking = memoRepairHasActive(std::move(engine), std::move(groups), id, session);
    co_return co_await asking;
}

QCoro::Task<std::optional<bool>> SyncRepairMemos::_hasActiveCloudMemoNote(std::shared_ptr<SyncUtil> engine,
                                                                          std::shared_ptr<SyncCloudMemoList> notes,
                                                                          QString id, WriterSession session)
{
    QCoro::Task<std::optional<bool>> asking = memoRepairHasActive(std::move(engine), std::move(notes), id, session);
    co_return co_await asking;
}

// ---- local rows ----------------------------------------------------------------------

QCoro::Task<std::optional<MemoGroupEntity>> SyncRepairMemos::_findActiveLocalMemoGroup(QString id,
                                                                                      WriterSession session)
{
    // Blank, absent and deleted ids all give the same empty result, since for a child each of them
    // means that it has no usable group here.
    if (memoRepairBlank(id)) co_return std::nullopt;
    QCoro::Task<std::optional<MemoGroupEntity>> finding = TBMemoGroup(session).findMemoGroup(id);
    std::optional<MemoGroupEntity> group = co_await finding;
    if (group && group->expunged == 1) co_return std::nullopt;
    co_return group;
}

QCoro::Task<std::optional<MemoNoteEntity>> SyncRepairMemos::_findActiveLocalMemoNote(QString id, WriterSession session)
{
    if (memoRepairBlank(id)) co_return std::nullopt;
    QCoro::Task<std::optional<MemoNoteEntity>> finding = TBMemoNote(session).findMemoNote(id);
    std::optional<MemoNoteEntity> note = co_await finding;
    // A deleted note still has a row in the table, so finding one is not enough. To the image
    // repairs a deleted parent is as good as a missing one.
    if (note && note->expunged == 1) co_return std::nullopt;
    co_return note;
}

// ---- parents -------------------------------------------------------------------------

QCoro::Task<std::optional<bool>> SyncRepairMemos::_recoverParentMemoGroupBeforeNotePush(
    std::shared_ptr<SyncUtil> engine, std::shared_ptr<SyncCloudMemoList> groups, QString groupId, WriterSession session)
{
    // Brings one group back in a transaction of its own. True means it was written, false that the
    // cloud has no live row of it, and nothing that the matter is undecided: the cloud could not
    // be read, its row could not be parsed, or the write did not commit.
    QCoro::Task<SyncCloudMemoLookup> looking = _lookupActiveCloudMemoGroup(engine, groups, groupId, session);
    const SyncCloudMemoLookup lookup = co_await looking;
    if (!lookup.completed) co_return std::nullopt;
    if (!lookup.row) co_return false;
    MemoGroupEntity cloud;
    try {
        cloud = MemoGroupEntity::fromJson(*lookup.row);
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("云端备忘录分组数据无法读取: groupId=") + groupId + QStringLiteral(", error=") +
                   QString::fromUtf8(e.what()));
        // An unreadable row does prove that the cloud has the group, so the answer must not be
        // false; that would let the caller treat the children as orphans.
        co_return std::nullopt;
    }
    auto body = [cloud](WriterTransaction transaction) -> QCoro::Task<bool> {
        const TBMemoGroup mapper(transaction);
        QCoro::Task<std::optional<MemoGroupEntity>> finding = mapper.findMemoGroup(cloud.id);
        const std::optional<MemoGroupEntity> local = co_await finding;
        MemoGroupEntity row = cloud;
        QCoro::Task<qint64> writing = local ? mapper.updateMemoGroup(row, true) : mapper.createMemoGroup(row, true);
        co_await writing;
        co_return true;
    };
    QCoro::Task<bool> writing = memoRepairWrite(body, session);
    const bool written = co_await writing;
    // The body returns true on every path, so a false here can only mean that the transaction did
    // not commit.
    if (!written) co_return std::nullopt;
    co_return true;
}

QCoro::Task<std::optional<bool>> SyncRepairMemos::_recoverParentMemoNoteBeforeAssetPush(
    std::shared_ptr<SyncUtil> engine, std::shared_ptr<SyncCloudMemoList> notes,
    std::shared_ptr<SyncCloudMemoList> groups, QString noteId, WriterSession session)
{
    // Brings one note back, its group first. The results mean the same as for a group: written,
    // absent from the cloud, or undecided. The group and the note are separate transactions, so a
    // group already recovered stays even if writing the note then fails.
    QCoro::Task<SyncCloudMemoLookup> looking = _lookupActiveCloudMemoNote(engine, notes, noteId, session);
    const SyncCloudMemoLookup lookup = co_await looking;
    if (!lookup.completed) co_return std::nullopt;
    if (!lookup.row) co_return false;
    MemoNoteEntity cloud;
    try {
        cloud = MemoNoteEntity::fromJson(*lookup.row);
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("云端备忘录条目数据无法读取: noteId=") + noteId + QStringLiteral(", error=") +
                   QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    // A note without a group needs no parent and goes straight to the write.
    if (!memoRepairBlank(cloud.groupId)) {
        QCoro::Task<std::optional<MemoGroupEntity>> finding = _findActiveLocalMemoGroup(cloud.groupId, session);
        const std::optional<MemoGroupEntity> group = co_await finding;
        if (!group) {
            // A group the cloud no longer holds does not keep the note out: it comes back
            // with a group that does not exist here, and the note repair handles that.
            QCoro::Task<std::optional<bool>> recovering =
                _recoverParentMemoGroupBeforeNotePush(engine, groups, cloud.groupId, session);
            const std::optional<bool> recovered = co_await recovering;
            // Only an undecided group stops the note. A plain false lets it pass, so the test is
            // on whether there is an answer and not on the answer itself.
            if (!recovered) co_return std::nullopt;
        }
    }
    auto body = [cloud](WriterTransaction transaction) -> QCoro::Task<bool> {
        const TBMemoNote mapper(transaction);
        QCoro::Task<std::optional<MemoNoteEntity>> finding = mapper.findMemoNote(cloud.id);
        const std::optional<MemoNoteEntity> local = co_await finding;
        MemoNoteEntity row = cloud;
        QCoro::Task<qint64> writing =
            local ? mapper.updateMemoNote(row, true) : mapper.createMemoNote(row, false, true);
        co_await writing;
        co_return true;
    };
    QCoro::Task<bool> writing = memoRepairWrite(body, session);
    const bool written = co_await writing;
    if (!written) co_return std::nullopt;
    co_return true;
}

// ---- repairs of one row ----------------------------------------------------------------

QCoro::Task<bool> SyncRepairMemos::_moveOrphanMemoNoteToDefaultGroup(QString noteId, WriterSession session)
{
    // Repairs a single note in its own transaction with the same body that the batch uses, so both
    // ways apply the same checks.
    auto body = [noteId](WriterTransaction transaction) -> QCoro::Task<bool> {
        QCoro::Task<bool> moving = memoRepairMoveNoteIn(transaction, noteId);
        co_return co_await moving;
    };
    QCoro::Task<bool> writing = memoRepairWrite(body, session);
    co_return co_await writing;
}

QCoro::Task<bool> SyncRepairMemos::_markOrphanMemoAssetExpunged(QString assetId, WriterSession session)
{
    auto body = [assetId](WriterTransaction transaction) -> QCoro::Task<bool> {
        QCoro::Task<bool> erasing = memoRepairExpungeAssetIn(transaction, assetId);
        co_return co_await erasing;
    };
    QCoro::Task<bool> writing = memoRepairWrite(body, session);
    co_return co_await writing;
}

QCoro::Task<bool> SyncRepairMemos::_deleteCloudDeletedLocalMemoGroup(std::shared_ptr<SyncUtil> engine, QString groupId,
                                                                     WriterSession session)
{
    auto remove = [groupId](WriterTransaction transaction) -> QCoro::Task<bool> {
        const TBBase db(transaction);
        QCoro::Task<bool> checking = memoRepairRowExists(db, QStringLiteral("memo_group"), groupId);
        const bool present = co_await checking;
        // No row under this id means that the preserver moved it or that it had already gone.
        // Returning here leaves the notes' bindings alone.
        if (!present) co_return false;
        // The binding of the notes is cleared in the same transaction that deletes the group, so a
        // failure cannot leave one done without the other.
        QCoro::Task<qint64> releasing = TBMemoNote(transaction).clearGroupBinding(groupId);
        co_await releasing;
        QCoro::Task<qint64> deleting =
            db.rawDelete(QStringLiteral("DELETE FROM memo_group WHERE id=?"), core::sqlArgs(groupId));
        co_await deleting;
        co_return true;
    };
    // The kind name handed to the preserver is written differently from the table name used in the
    // SQL above. The two are not interchangeable.
    QCoro::Task<bool> deleting =
        memoRepairDeleteThroughPull(std::move(engine), QStringLiteral("memoGroup"), groupId, remove, session);
    co_return co_await deleting;
}

QCoro::Task<bool> SyncRepairMemos::_deleteCloudDeletedLocalMemoNote(std::shared_ptr<SyncUtil> engine, QString noteId,
                                                                    WriterSession session)
{
    auto remove = [noteId](WriterTransaction transaction) -> QCoro::Task<bool> {
        const TBBase db(transaction);
        QCoro::Task<bool> checking = memoRepairRowExists(db, QStringLiteral("memo_note"), noteId);
        const bool present = co_await checking;
        // The return comes before the images are touched: if the note is no longer under its old
        // id, none of the deletions below may run.
        if (!present) co_return false;
        // Every image of the note, whatever its state.
        QCoro::Task<core::SqlRows> listing =
            db.rawQuery(QStringLiteral("SELECT id FROM memo_asset WHERE noteId=?"), core::sqlArgs(noteId));
        const core::SqlRows images = co_await listing;
        for (const core::SqlRow &image : images) {
            QCoro::Task<qint64> deleting = db.rawDelete(QStringLiteral("DELETE FROM memo_asset WHERE id=?"),
                                                        core::sqlArgs(image.value(QStringLiteral("id")).toString()));
            co_await deleting;
        }
        // The note goes last, after its images, and all of it is one transaction. Either the note
        // and its images disappear together or they all stay.
        QCoro::Task<qint64> deleting =
            db.rawDelete(QStringLiteral("DELETE FROM memo_note WHERE id=?"), core::sqlArgs(noteId));
        co_await deleting;
        co_return true;
    };
    QCoro::Task<bool> deleting =
        memoRepairDeleteThroughPull(std::move(engine), QStringLiteral("memoNote"), noteId, remove, session);
    co_return co_await deleting;
}

// ---- the four steps --------------------------------------------------------------------

QCoro::Task<int> SyncRepairMemos::runBeforePush(SyncPushStep step, std::shared_ptr<SyncUtil> engine,
                                                WriterSession session)
{
    // Each memo repair step gives the number of rows it repaired, and any other push step gives 0
    // without touching the database or the cloud.
    switch (step) {
    case SyncPushStep::repairCloudDeletedLocalMemoGroups: {
        QCoro::Task<int> repairing = _repairCloudDeletedLocalMemoGroupsBeforePush(std::move(engine), session);
        co_return co_await repairing;
    }
    case SyncPushStep::repairCloudDeletedLocalMemoNotes: {
        QCoro::Task<int> repairing = _repairCloudDeletedLocalMemoNotesBeforePush(std::move(engine), session);
        co_return co_await repairing;
    }
    case SyncPushStep::repairOrphanMemoNotes: {
        QCoro::Task<int> repairing = _repairOrphanMemoNotesBeforePush(std::move(engine), session);
        co_return co_await repairing;
    }
    case SyncPushStep::repairOrphanMemoAssets: {
        QCoro::Task<int> repairing = _repairOrphanMemoAssetsBeforePush(std::move(engine), session);
        co_return co_await repairing;
    }
    default: break;
    }
    co_return 0;
}

QCoro::Task<int> SyncRepairMemos::_repairCloudDeletedLocalMemoGroupsBeforePush(std::shared_ptr<SyncUtil> engine,
                                                                               WriterSession session)
{
    QCoro::Task<QList<MemoGroupEntity>> readingGroups = TBMemoGroup(session).findMemoGroupList(true, false);
    const QList<MemoGroupEntity> groups = co_await readingGroups;
    QCoro::Task<QList<MemoNoteEntity>> readingNotes = memoRepairDirtyLiveNotes(session);
    const QList<MemoNoteEntity> notes = co_await readingNotes;
    MemoRepairCandidates candidates;
    // Only groups that were synced before can have been deleted in the cloud; a new one is simply
    // waiting for its first upload.
    for (const MemoGroupEntity &group : groups)
        if (group.isSynced()) candidates.add(group.id);
    // The group of a changed note is a candidate even if the group itself is unchanged, because a
    // deleted parent would matter to the note's upload. No synced test is made here, as the group
    // has not been read yet; syncedHere makes it later.
    for (const MemoNoteEntity &note : notes) candidates.add(note.groupId);

    MemoRepairDeletedKind kind{
        .list = SyncCloudMemoList::Kind::group,
        .syncedHere = [](QString id, WriterSession session) -> QCoro::Task<bool> {
            QCoro::Task<std::optional<MemoGroupEntity>> finding = _findActiveLocalMemoGroup(id, session);
            const std::optional<MemoGroupEntity> local = co_await finding;
            co_return local && local->isSynced();
        },
        .remove = &_deleteCloudDeletedLocalMemoGroup,
        .deletedLine = QStringLiteral("检测到云端已删除本地旧备忘录分组，上传前已清理本地分组和子数据: groupId="),
        .summaryLine = QStringLiteral("已清理%1个云端已删除的本地旧备忘录分组，避免旧设备重新上传已删除数据")};
    QCoro::Task<int> repairing = memoRepairCloudDeleted(std::move(engine), candidates.ids(), kind, session);
    co_return co_await repairing;
}

QCoro::Task<int> SyncRepairMemos::_repairCloudDeletedLocalMemoNotesBeforePush(std::shared_ptr<SyncUtil> engine,
                                                                              WriterSession session)
{
    // Candidates are the changed notes that were synced, followed by the parents of the images
    // waiting to go up. A note that is both is looked at once, in its first place.
    QCoro::Task<QList<MemoNoteEntity>> readingNotes = memoRepairDirtyLiveNotes(session);
    const QList<MemoNoteEntity> notes = co_await readingNotes;
    QCoro::Task<QList<MemoAssetEntity>> readingAssets = memoRepairPendingAssets(session);
    const QList<MemoAssetEntity> assets = co_await readingAssets;
    MemoRepairCandidates candidates;
    for (const MemoNoteEntity &note : notes)
        if (note.isSynced()) candidates.add(note.id);
    // An image can be pending while its note is unchanged, so the note would be missed by the
    // dirty list alone. Blank parents are dropped by add and left to the orphan image step.
    for (const MemoAssetEntity &asset : assets) candidates.add(asset.noteId);

    MemoRepairDeletedKind kind{
        .list = SyncCloudMemoList::Kind::note,
        .syncedHere = [](QString id, WriterSession session) -> QCoro::Task<bool> {
            QCoro::Task<std::optional<MemoNoteEntity>> finding = _findActiveLocalMemoNote(id, session);
            const std::optional<MemoNoteEntity> local = co_await finding;
            co_return local && local->isSynced();
        },
        .remove = &_deleteCloudDeletedLocalMemoNote,
        .deletedLine = QStringLiteral("检测到云端已删除本地旧备忘录条目，上传前已清理本地条目和资源: noteId="),
        .summaryLine = QStringLiteral("已清理%1条云端已删除的本地旧备忘录条目，避免旧设备重新上传已删除数据")};
    QCoro::Task<int> repairing = memoRepairCloudDeleted(std::move(engine), candidates.ids(), kind, session);
    co_return co_await repairing;
}

namespace {

// The cloud's row as an entity; none (logged) when it cannot be read.
template<typename Entity>
std::optional<Entity> memoRepairParse(const core::Json &row, const QString &what, const QString &id)
{
    // The exception stops here, so one unreadable row costs only the children that depend on it
    // and the loop goes on with the rest. Callers take the empty result as undecided, not as
    // absent.
    try {
        return Entity::fromJson(row);
    } catch (const std::exception &e) {
        LogUtil::e(what + id + QStringLiteral(", error=") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

const QString kMemoRepairGroupUnreadable = QStringLiteral("云端备忘录分组数据无法读取: groupId=");
const QString kMemoRepairNoteUnreadable = QStringLiteral("云端备忘录条目数据无法读取: noteId=");

// Plans the cloud's group `groupId` back into `batch` unless it is here already or
// planned; false when undecided (the cloud could not be read, or its row not parsed).
QCoro::Task<bool> memoRepairPlanGroup(std::shared_ptr<SyncUtil> engine, MemoRepairList groups, QString groupId,
                                      MemoRepairBatch *batch, WriterSession session)
{
    // True means that nothing stands in the way of the note, not that its group will exist: a
    // blank group passes as well. The test of the batch comes before the database because a
    // planned group has no row yet.
    if (memoRepairBlank(groupId) || batch->restoresGroup(groupId)) co_return true;
    QCoro::Task<std::optional<MemoGroupEntity>> finding = SyncRepairMemos::_findActiveLocalMemoGroup(groupId, session);
    const std::optional<MemoGroupEntity> local = co_await finding;
    if (local) co_return true;
    QCoro::Task<SyncCloudMemoLookup> looking =
        SyncRepairMemos::_lookupActiveCloudMemoGroup(std::move(engine), std::move(groups), groupId, session);
    const SyncCloudMemoLookup lookup = co_await looking;
    if (!lookup.completed) co_return false;
    // A group the cloud no longer holds does not keep a note out: it comes back with a
    // group that does not exist here, and the note repair handles that.
    if (!lookup.row) co_return true;
    std::optional<MemoGroupEntity> cloud =
        memoRepairParse<MemoGroupEntity>(*lookup.row, kMemoRepairGroupUnreadable, groupId);
    if (!cloud) co_return false;
    // The group is only planned here; its row appears when the batch is written. Until then
    // restoresGroup is the one way to know about it.
    batch->restoreGroup(std::move(*cloud));
    co_return true;
}

} // namespace

QCoro::Task<int> SyncRepairMemos::_repairOrphanMemoNotesBeforePush(std::shared_ptr<SyncUtil> engine,
                                                                   WriterSession session)
{
    QCoro::Task<QList<MemoNoteEntity>> reading = memoRepairDirtyLiveNotes(session);
    const QList<MemoNoteEntity> notes = co_await reading;
    if (notes.isEmpty()) co_return 0;

    const auto groups = std::make_shared<SyncCloudMemoList>(SyncCloudMemoList::Kind::group);
    MemoRepairAnswers answers;
    MemoRepairBatch batch;
    int count = 0;
    // Say n1 and n2 name g1, which only the cloud has, and n3 and n4 name g2, which is gone
    // everywhere. n1 plans g1 and is added, n2 is skipped as g1 is planned, n3 asks and is added
    // as an orphan, and n4 uses the kept answer. The write restores g1, ungroups n3 and n4, and
    // the count is 2.
    for (const MemoNoteEntity &note : notes) {
        const QString groupId = note.groupId;
        // A group planned back earlier in this batch counts as here already.
        if (memoRepairBlank(groupId) || batch.restoresGroup(groupId)) continue;
        QCoro::Task<std::optional<MemoGroupEntity>> finding = _findActiveLocalMemoGroup(groupId, session);
        const std::optional<MemoGroupEntity> group = co_await finding;
        if (group) continue;
        const auto kept = answers.constFind(groupId);
        // The kept answer spares a look-up for further notes of the same group. An empty optional
        // at this point means not asked yet, or asked without a decision.
        std::optional<bool> inCloud = kept != answers.cend() ? std::optional<bool>(*kept) : std::nullopt;
        if (!inCloud) {
            QCoro::Task<SyncCloudMemoLookup> looking = _lookupActiveCloudMemoGroup(engine, groups, groupId, session);
            const SyncCloudMemoLookup lookup = co_await looking;
            if (!lookup.completed) continue; // undecided: the note goes up as it is
            if (lookup.row) {
                std::optional<MemoGroupEntity> cloud =
                    memoRepairParse<MemoGroupEntity>(*lookup.row, kMemoRepairGroupUnreadable, groupId);
                // Leaves without keeping an answer, so the note goes up unchanged and the group is
                // not mistaken for one that the cloud has lost.
                if (!cloud) continue;
                batch.restoreGroup(std::move(*cloud));
            }
            inCloud = lookup.row.has_value();
            answers.insert(groupId, *inCloud);
        }
        // A note is added even when its group is coming back, because the batch still has to
        // confirm inside the transaction that the group is live before it leaves the note alone.
        batch.add({.kind = *inCloud ? MemoRepairBatch::Kind::noteUnderRecoveredGroup
                                    : MemoRepairBatch::Kind::orphanNote,
                   .id = note.id,
                   .parentId = groupId,
                   .usn = note.usn});
        if (batch.full()) {
            QCoro::Task<int> writing = batch.write(session);
            count += co_await writing;
        }
    }
    // Writes what is left after the last full batch. Without it a run of fewer than 500 rows would
    // repair nothing.
    QCoro::Task<int> writing = batch.write(session);
    count += co_await writing;
    if (count > 0)
        LogUtil::i(QStringLiteral("已修复%1条孤儿备忘录条目，避免上传条目时因父分组不存在失败").arg(count));
    co_return count;
}

QCoro::Task<int> SyncRepairMemos::_repairOrphanMemoAssetsBeforePush(std::shared_ptr<SyncUtil> engine,
                                                                    WriterSession session)
{
    QCoro::Task<QList<MemoAssetEntity>> reading = memoRepairPendingAssets(session);
    const QList<MemoAssetEntity> images = co_await reading;
    if (images.isEmpty()) co_return 0;

    const auto notes = std::make_shared<SyncCloudMemoList>(SyncCloudMemoList::Kind::note);
    const auto groups = std::make_shared<SyncCloudMemoList>(SyncCloudMemoList::Kind::group);
    MemoRepairAnswers answers;
    // Notes for which a cloud deletion was already attempted, so that several images of one note
    // lead to one attempt.
    QSet<QString> handledNotes;
    MemoRepairBatch batch;
    int count = 0;
    for (const MemoAssetEntity &image : images) {
        // An image already deleted here needs no parent, so it is left for the push as it is.
        if (image.expunged == 1) continue;
        const QString noteId = image.noteId;
        // A note planned back earlier in this batch is here, synced, unchanged and live
        // in the cloud: its images go up as they are.
        if (!memoRepairBlank(noteId) && batch.restoresNote(noteId)) continue;
        // Sees notes written by earlier batches but not those only planned, which the test above
        // covers. A blank id gives no parent, and the image is then planned as an orphan without
        // asking the cloud.
        QCoro::Task<std::optional<MemoNoteEntity>> finding = _findActiveLocalMemoNote(noteId, session);
        const std::optional<MemoNoteEntity> parent = co_await finding;
        if (!parent) {
            bool underRecovered = false;
            if (!memoRepairBlank(noteId)) {
                const auto kept = answers.constFind(noteId);
                std::optional<bool> inCloud = kept != answers.cend() ? std::optional<bool>(*kept) : std::nullopt;
                if (!inCloud) {
                    QCoro::Task<SyncCloudMemoLookup> looking = _lookupActiveCloudMemoNote(engine, notes, noteId, session);
                    const SyncCloudMemoLookup lookup = co_await looking;
                    if (!lookup.completed) continue; // undecided: the image goes up as it is
                    if (lookup.row) {
                        std::optional<MemoNoteEntity> cloud =
                            memoRepairParse<MemoNoteEntity>(*lookup.row, kMemoRepairNoteUnreadable, noteId);
                        if (!cloud) continue;
                        // Its group comes back first; an undecided group leaves the image alone.
                        QCoro::Task<bool> planning = memoRepairPlanGroup(engine, groups, cloud->groupId, &batch, session);
                        // The note is planned only once its group is settled, and no answer is
                        // kept when it is not. A later image of the same note can then try again.
                        if (!co_await planning) continue;
                        batch.restoreNote(std::move(*cloud));
                    }
                    inCloud = lookup.row.has_value();
                    // Kept only after the note has been planned or found absent, so a kept true
                    // does not stand for a note that could not be parsed.
                    answers.insert(noteId, *inCloud);
                }
                underRecovered = *inCloud;
            }
            batch.add({.kind = underRecovered ? MemoRepairBatch::Kind::imageUnderRecoveredNote
                                              : MemoRepairBatch::Kind::orphanImage,
                       .id = image.id,
                       .parentId = noteId,
                       .usn = image.usn});
            if (batch.full()) {
                QCoro::Task<int> writing = batch.write(session);
                count += co_await writing;
            }
            continue;
        }
        // A synced, unchanged note may have been deleted in the cloud by another device.
        if (!parent->isSynced() || parent->dirty != 0) continue;
        // The answers are shared with the orphan branch above. A note recovered in an earlier
        // batch is now found here as synced and unchanged, and its kept true ends the matter
        // without another look-up.
        QCoro::Task<std::optional<bool>> asking = memoRepairCachedAnswer(
            &answers, noteId, [&] { return _hasActiveCloudMemoNote(engine, notes, noteId, session); });
        const std::optional<bool> inCloud = co_await asking;
        // An undecided answer differs from false and is skipped with the live ones, so only a note
        // that the cloud definitely lacks is deleted here.
        if (inCloud != false || handledNotes.contains(noteId)) continue;
        // Noted before the attempt, not after it, so an attempt that fails is not repeated for
        // every further image of the note.
        handledNotes.insert(noteId);
        // What was planned so far is written first, so the rows change in their order.
        QCoro::Task<int> writingBefore = batch.write(session);
        count += co_await writingBefore;
        // Later images of this note may still be in the list read at the start although their rows
        // are gone. They are then planned as orphans, and the batch finds no row for them, changes
        // nothing and counts nothing.
        QCoro::Task<bool> deleting = _deleteCloudDeletedLocalMemoNote(engine, noteId, session);
        const bool deleted = co_await deleting;
        if (!deleted) continue;
        LogUtil::i(QStringLiteral("检测到云端已删除本地旧备忘录条目，已清理本地条目和资源: noteId=") + noteId +
                   QStringLiteral(", dirtyAssetId=") + image.id);
        // Counts the deleted note once, however many images it had. The total therefore mixes
        // erased images and deleted notes.
        ++count;
    }
    QCoro::Task<int> writing = batch.write(session);
    count += co_await writing;
    if (count > 0)
        LogUtil::i(QStringLiteral("已修复%1条孤儿备忘录资源，避免上传资源时因父条目不存在失败").arg(count));
    co_return count;
}
