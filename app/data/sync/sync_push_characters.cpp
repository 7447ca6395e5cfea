/*
 * Builds the push descriptions for four kinds of rows, namely character groups, characters,
 * relations and foreshadows, and hands them to SyncPushKind::run, which does the uploading. A
 * description names the endpoint, the local table, the row order, the conversion to a payload and
 * the way a conflict is settled. Conflicts come back through the settle callback, where a constant
 * rule for the kind supplies the table name and the functions that change local rows. Those
 * changes run inside a transaction, and events, published repairs and toasts follow only after it
 * has committed. The callback's answer tells the push either to try again or to leave the row
 * behind.
 */
#include "data/sync/sync_push_characters.h"

#include "data/http/api.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/tb_base.h"
#include "data/sync/relation_sync_conflict.h"
#include "data/sync/sync_cloud_version_keeper.h"
#include "data/sync/sync_deletion_preserver.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_util.h"
#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_group_entity.h"
#include "entity/character/book_character_relation_entity.h"
#include "entity/foreshadow/book_foreshadow_entity.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/log_util.h"

#include <QSet>

namespace {

// How one kind settles its conflicts.
struct WritingPushRule {
    // Passed to the version keeper and the deletion preserver as the name of the kind, and written
    // in the log lines.
    const char *kind;
    // Goes into the SQL text itself, since a table name can't be a bound parameter, so it must
    // stay a fixed literal.
    const char *table;
    // The local row of a conflict with a cloud row is gone.
    const char *goneText;
    // The local row takes the cloud row's usn and stays dirty, the cloud's texts it
    // replaces kept in a memo note; false when it is gone.
    QCoro::Task<bool> (*takeCloudUsn)(WriterTransaction transaction, QString kind, QString id, core::Json cloudRow);
    // Removes a row the service no longer holds, erased or in the trash here.
    QCoro::Task<void> (*retire)(WriterTransaction transaction, QString id);
};

// One body serves the four kinds: the mapper's find and update methods are template arguments, so
// each instantiation is a plain function that fits the takeCloudUsn pointer.
template<typename Mapper, typename Entity, QCoro::Task<std::optional<Entity>> (Mapper::*Find)(QString) const,
         QCoro::Task<qint64> (Mapper::*Update)(Entity &, bool) const>
QCoro::Task<bool> writingTakeCloudUsn(WriterTransaction transaction, QString kind, QString id, core::Json cloudRow)
{
    const Mapper mapper(transaction);
    QCoro::Task<std::optional<Entity>> finding = (mapper.*Find)(id);
    std::optional<Entity> local = co_await finding;
    if (!local) co_return false;
    const Entity cloud = Entity::fromJson(cloudRow);
    // Only a cloud row with a higher usn has something to save. With local usn 5 and cloud usn 9
    // the cloud's texts are kept first; with 9 and 9 no note is asked for and the row is simply
    // saved again.
    if (local->usn < cloud.usn) {
        QCoro::Task<bool> keeping =
            SyncCloudVersionKeeper::keep(transaction, kind, local->toJson(), cloud.toJson());
        // Awaited before the local row is saved and in the same transaction, so the note and the
        // new usn are committed together or not at all.
        co_await keeping;
    }
    // Taken over whichever side is higher: a local 5 against a cloud 9 becomes 9, and a local 12
    // against a cloud 9 becomes 9 too. The other fields keep their local values.
    local->usn = cloud.usn;
    QCoro::Task<qint64> saving = (mapper.*Update)(*local, false);
    co_await saving;
    co_return true;
}

QCoro::Task<void> writingRetireGroup(WriterTransaction transaction, QString id)
{
    // Its characters stay, without a group, and go up as changed.
    QCoro::Task<qint64> releasing = TBBookCharacter(transaction).clearGroupBinding(id);
    co_await releasing;
    // Comes after the characters are released, within one transaction, so no committed state has a
    // character bound to a group that was removed here.
    QCoro::Task<qint64> deleting = TBBookCharacterGroup(transaction).deleteGroupFromDB(id);
    co_await deleting;
}

// Removes a character together with the relations and mentions that refer to it, and marks its
// book's scan data stale.
QCoro::Task<void> writingRetireCharacter(WriterTransaction transaction, QString id)
{
    const TBBase mapper(transaction);
    // The book id has to be read first, because the row that holds it is deleted at the end of
    // this function.
    QCoro::Task<core::SqlRows> reading =
        mapper.rawQuery(QStringLiteral("SELECT bookId FROM book_character WHERE id=? LIMIT 1"), core::sqlArgs(id));
    const core::SqlRows rows = co_await reading;
    // Without a row there is no book to mark, but the deletions below still run and clear
    // relations or mentions left under this id.
    if (!rows.empty()) {
        QCoro::Task<qint64> marking = TBCharacterScanMeta(transaction).markStale(rows.front().value(0).toString());
        co_await marking;
    }
    QCoro::Task<qint64> relations = TBBookCharacterRelation(transaction).deleteByCharacter(id);
    co_await relations;
    QCoro::Task<qint64> mentions = TBBookCharacterMention(transaction).deleteByCharacter(id);
    co_await mentions;
    QCoro::Task<qint64> deleting = TBBookCharacter(transaction).deleteCharacterFromDB(id);
    co_await deleting;
}

// Nothing else has to be released or removed with a relation, so deleting the row is enough.
QCoro::Task<void> writingRetireRelation(WriterTransaction transaction, QString id)
{
    QCoro::Task<qint64> deleting = TBBookCharacterRelation(transaction).deleteRelationFromDB(id);
    co_await deleting;
}

QCoro::Task<void> writingRetireForeshadow(WriterTransaction transaction, QString id)
{
    QCoro::Task<qint64> deleting = TBBookForeshadow(transaction).deleteForeshadowFromDB(id);
    co_await deleting;
}

// The rules are constants of namespace scope. Settling passes them around as raw pointers across
// suspended coroutines, which holds only because they live as long as the program.
const WritingPushRule kWritingGroupRule{
    "characterGroup", "book_character_group", SyncPushCharacters::kGroupGone,
    writingTakeCloudUsn<TBBookCharacterGroup, BookCharacterGroupEntity, &TBBookCharacterGroup::findGroup,
                        &TBBookCharacterGroup::updateGroup>,
    writingRetireGroup};
const WritingPushRule kWritingCharacterRule{
    "character", "book_character", SyncPushCharacters::kCharacterGone,
    writingTakeCloudUsn<TBBookCharacter, BookCharacterEntity, &TBBookCharacter::findCharacter,
                        &TBBookCharacter::updateCharacter>,
    writingRetireCharacter};
const WritingPushRule kWritingRelationRule{
    "characterRelation", "book_character_relation", SyncPushCharacters::kRelationGone,
    writingTakeCloudUsn<TBBookCharacterRelation, BookCharacterRelationEntity, &TBBookCharacterRelation::findRelation,
                        &TBBookCharacterRelation::updateRelation>,
    writingRetireRelation};
const WritingPushRule kWritingForeshadowRule{
    "foreshadow", "book_foreshadow", SyncPushCharacters::kForeshadowGone,
    writingTakeCloudUsn<TBBookForeshadow, BookForeshadowEntity, &TBBookForeshadow::findForeshadow,
                        &TBBookForeshadow::updateForeshadow>,
    writingRetireForeshadow};

// The row the service no longer holds: kept under a new id while it is live here (it
// may hold work never uploaded), else removed.
QCoro::Task<void> writingKeepOrRetire(WriterTransaction transaction, const WritingPushRule *rule, QString id,
                                      std::shared_ptr<SyncIdentityRepairResult> kept)
{
    const TBBase mapper(transaction);
    // The table comes from the fixed rules above; the id is bound.
    const QString sql =
        QStringLiteral("SELECT expunged, deletedAt FROM %1 WHERE id=? LIMIT 1").arg(QString::fromLatin1(rule->table));
    QCoro::Task<core::SqlRows> reading = mapper.rawQuery(sql, core::sqlArgs(id));
    const core::SqlRows rows = co_await reading;
    // Live means that the row exists and both columns are 0. A row with expunged 0 and a non-zero
    // deletedAt is in the trash and is retired, as is one with expunged 1. A missing row counts as
    // not live as well, so its dependants are still cleared by the retire function.
    const bool live = !rows.empty() && rows.front().value(0).toInt64() == 0 && rows.front().value(1).toInt64() == 0;
    if (live) {
        // The result leaves through the shared `kept`, because the transaction reports only
        // whether it was committed. When the row is retired instead, `kept` stays as it was
        // created, and the caller reads that as nothing preserved.
        QCoro::Task<SyncIdentityRepairResult> keeping =
            SyncDeletionPreserver::keepUnderNewId(transaction, QString::fromLatin1(rule->kind), id);
        *kept = co_await keeping;
        co_return;
    }
    QCoro::Task<void> retiring = rule->retire(transaction, id);
    co_await retiring;
}

using WritingSettled = SyncPushConflicts::Outcome;

// A conflict of the row `conflict.conflictId`: the service holds a newer version (the
// local row takes its usn and goes up over it, the replaced texts kept in a memo note),
// or no longer holds the row (kept under a new id while live here, else removed).
// A settlement that could not be written leaves the row behind for a later run.
QCoro::Task<WritingSettled> writingSettle(const WritingPushRule *rule, std::shared_ptr<SyncUtil> engine,
                                          SyncPushConflict conflict, WriterSession session)
{
    const QString kind = QString::fromLatin1(rule->kind);
    if (conflict.cloudRow) {
        // The keeper reports notes only through a running count, so it is read before the
        // transaction and compared afterwards.
        const int notesBefore = SyncCloudVersionKeeper::notesKept();
        // Shared between this coroutine and the transaction body: the body sets it, and it is read
        // once the commit is known.
        const auto gone = std::make_shared<bool>(false);
        // This lambda is itself a coroutine, and its captures live in the closure object, not in
        // the coroutine frame. The closure must therefore outlive the run, which is why it is a
        // named local that stays until the wait below is over.
        auto body = [rule, kind, id = conflict.conflictId, cloudRow = *conflict.cloudRow,
                     gone](WriterTransaction transaction) -> QCoro::Task<void> {
            QCoro::Task<bool> taking = rule->takeCloudUsn(transaction, kind, id, cloudRow);
            *gone = !co_await taking;
        };
        QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
        const bool committed = co_await running;
        // Checked straight after the wait, before the outcome is logged, announced or returned.
        session.check();
        // Tested before `gone`, since what the body noted means nothing when its transaction was
        // not committed.
        if (!committed) {
            LogUtil::w(QStringLiteral("同步冲突处理未能保存 kind=") + kind + QStringLiteral(", id=") + conflict.conflictId);
            co_return WritingSettled::leftBehind;
        }
        if (*gone) {
            // Deleted here meanwhile: nothing of it goes up any more.
            LogUtil::w(QString::fromUtf8(rule->goneText) + QStringLiteral(" kind=") + kind + QStringLiteral(", id=") +
                       conflict.conflictId);
            co_return WritingSettled::pushAgain;
        }
        // Fired only after the commit, so that listeners reading the memos find the new note, and
        // only when the count has moved.
        if (SyncCloudVersionKeeper::notesKept() != notesBefore) eventBus.fire(MemoDataChangedEvent());
        co_return WritingSettled::pushAgain;
    }

    const auto kept = std::make_shared<SyncIdentityRepairResult>();
    // Unlike the body above, this lambda is no coroutine: it only forwards to one that takes its
    // arguments by value, so the id and the shared result are copied into that coroutine's frame.
    auto body = [rule, id = conflict.conflictId, kept](WriterTransaction transaction) {
        return writingKeepOrRetire(transaction, rule, id, kept);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
    const bool committed = co_await running;
    session.check();
    if (!committed) {
        LogUtil::w(QStringLiteral("同步冲突处理未能保存 kind=") + kind + QStringLiteral(", id=") + conflict.conflictId);
        co_return WritingSettled::leftBehind;
    }
    // Empty when the row was retired; then there is no copy to publish and the user is told
    // nothing.
    if (!kept->byKind().isEmpty()) {
        LogUtil::w(QStringLiteral("云端已删除的数据含有本机内容，已保留为副本 kind=") + kind + QStringLiteral(", id=") +
                   conflict.conflictId);
        // Runs after the commit, when the copy and its new id are already stored.
        QCoro::Task<void> publishing = engine->_publishIdentityRepair(*kept, session);
        co_await publishing;
        engine->showToast(QString::fromUtf8(SyncUtil::kPreservedCopyToast));
    }
    // Reached for a kept copy and for a removed row alike, since in both cases the local data has
    // changed.
    co_return WritingSettled::pushAgain;
}

// Takes engine and conflict by value and moves them on, so the coroutine owns them while it is
// suspended.
QCoro::Task<WritingSettled> writingSettleByRule(const WritingPushRule *rule, std::shared_ptr<SyncUtil> engine,
                                                SyncPushConflict conflict, WriterSession session)
{
    QCoro::Task<WritingSettled> settling = writingSettle(rule, std::move(engine), std::move(conflict), session);
    co_return co_await settling;
}

// Relations have one conflict of their own, on the pair. It is reconciled only when a cloud row
// came with it; a "pair" conflict without one goes through the common rule and ends as a kept copy
// or a removal.
QCoro::Task<WritingSettled> writingSettleRelation(std::shared_ptr<SyncUtil> engine, SyncPushConflict conflict,
                                                  WriterSession session)
{
    if (conflict.conflictType == QLatin1String("pair") && conflict.cloudRow) {
        const BookCharacterRelationEntity cloud = BookCharacterRelationEntity::fromJson(*conflict.cloudRow);
        QCoro::Task<bool> reconciling = RelationSyncConflict::reconcile(conflict.conflictId, cloud, session);
        const bool reconciled = co_await reconciling;
        session.check();
        // Not reconciled: the relation stays as it is, dirty, for a later run.
        co_return reconciled ? WritingSettled::pushAgain : WritingSettled::leftBehind;
    }
    QCoro::Task<WritingSettled> settling = writingSettleByRule(&kWritingRelationRule, engine, conflict, session);
    co_return co_await settling;
}

// The stored row passes through the entity, so the upload holds what the entity's toJson writes
// and not the raw columns.
template<typename Record>
core::Json writingPayload(const core::Json &row)
{
    return Record::fromJson(row).toJson();
}

// Holds the settings the four kinds share. The key and the conflict text differ by kind, and
// foreshadows replace two more texts afterwards.
SyncPushConflicts writingConflicts(const char *cloudRowKey, const char *conflictText, SyncPushConflicts::Settle settle)
{
    return SyncPushConflicts{.cloudRowKey = QString::fromLatin1(cloudRowKey),
                             .conflictText = QString::fromUtf8(conflictText),
                             .malformedText = QString::fromUtf8(SyncUtil::kMalformedSyncReply),
                             .ackFailedText = QString::fromUtf8(SyncPushKind::kAckFailed),
                             .settleEachIdOnce = true,
                             .settle = std::move(settle)};
}

// The closure holds only the pointer to a rule. It returns the task of writingSettleByRule without
// being a coroutine, so nothing in that task refers back to the closure.
SyncPushConflicts::Settle writingSettleBy(const WritingPushRule *rule)
{
    return [rule](std::shared_ptr<SyncUtil> engine, SyncPushConflict conflict, WriterSession session) {
        return writingSettleByRule(rule, std::move(engine), std::move(conflict), std::move(session));
    };
}

} // namespace

SyncPushKind SyncPushCharacters::characterGroupKind()
{
    SyncPushKind kind{.category = SyncDataCategory::characterGroup,
                      .dataType = QStringLiteral("characterGroup"),
                      .word = QStringLiteral("角色分组"),
                      .endpoint = API::pushCharacterGroup(),
                      .table = QStringLiteral("book_character_group"),
                      .toPayload = writingPayload<BookCharacterGroupEntity>};
    // The id comes last as a tie-breaker: two groups with the same sort and createdAt still go up
    // in the same order on every run.
    kind.orderBy = QStringLiteral("sort, createdAt, id");
    kind.conflicts = writingConflicts("cloudCharacterGroup", kGroupConflict, writingSettleBy(&kWritingGroupRule));
    return kind;
}

SyncPushKind SyncPushCharacters::characterKind()
{
    SyncPushKind kind{.category = SyncDataCategory::character,
                      .dataType = QStringLiteral("character"),
                      .word = QStringLiteral("角色"),
                      .endpoint = API::pushCharacter(),
                      .table = QStringLiteral("book_character"),
                      .toPayload = writingPayload<BookCharacterEntity>};
    kind.orderBy = QStringLiteral("sort, createdAt, id");
    kind.conflicts = writingConflicts("cloudCharacter", kCharacterConflict, writingSettleBy(&kWritingCharacterRule));
    return kind;
}

SyncPushKind SyncPushCharacters::characterRelationKind()
{
    SyncPushKind kind{.category = SyncDataCategory::characterRelation,
                      .dataType = QStringLiteral("characterRelation"),
                      .word = QStringLiteral("角色关系"),
                      .endpoint = API::pushCharacterRelation(),
                      .table = QStringLiteral("book_character_relation"),
                      .toPayload = writingPayload<BookCharacterRelationEntity>};
    // The relations changed last come first.
    kind.orderBy = QStringLiteral("updatedAt DESC");
    // Given directly instead of through writingSettleBy, because the pair conflict has to be
    // looked at before the common rule applies.
    kind.conflicts = writingConflicts("cloudRelation", kRelationConflict, writingSettleRelation);
    return kind;
}

SyncPushKind SyncPushCharacters::foreshadowKind()
{
    SyncPushKind kind{.category = SyncDataCategory::foreshadow,
                      .dataType = QStringLiteral("foreshadow"),
                      .word = QStringLiteral("伏笔"),
                      .endpoint = API::pushForeshadow(),
                      .table = QStringLiteral("book_foreshadow"),
                      .toPayload = writingPayload<BookForeshadowEntity>};
    kind.orderBy = QStringLiteral("status ASC, updatedAt DESC, createdAt DESC");
    // Built as a local so that two texts can be replaced; the assignment to the kind copies it, so
    // changes must come before that.
    SyncPushConflicts conflicts =
        writingConflicts("cloudForeshadow", kForeshadowConflict, writingSettleBy(&kWritingForeshadowRule));
    conflicts.malformedText = QString::fromUtf8(kForeshadowMalformed);
    conflicts.ackFailedText = QString::fromUtf8(kForeshadowAckFailed);
    kind.conflicts = conflicts;
    // Each book's open foreshadow views reload once.
    kind.afterAck = [](const QList<core::Json> &payloads) {
        // Collects the distinct book ids in the order they first appear. Payloads of books A, B, A
        // give the list A, B and therefore two events, not three.
        QStringList books;
        for (const core::Json &payload : payloads) {
            const QString bookId = BookForeshadowEntity::fromJson(payload).bookId;
            if (!books.contains(bookId)) books << bookId;
        }
        for (const QString &bookId : books) eventBus.fire(ForeshadowDataChangedEvent(bookId));
    };
    return kind;
}

// This and the three functions below build their description anew for each run and pass on the
// result of the shared push unchanged.
QCoro::Task<bool> SyncPushCharacters::_pushCharacterGroup(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    QCoro::Task<bool> pushing = SyncPushKind::run(characterGroupKind(), std::move(engine), session);
    co_return co_await pushing;
}

QCoro::Task<bool> SyncPushCharacters::_pushCharacter(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    QCoro::Task<bool> pushing = SyncPushKind::run(characterKind(), std::move(engine), session);
    co_return co_await pushing;
}

QCoro::Task<bool> SyncPushCharacters::_pushCharacterRelation(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    QCoro::Task<bool> pushing = SyncPushKind::run(characterRelationKind(), std::move(engine), session);
    co_return co_await pushing;
}

QCoro::Task<bool> SyncPushCharacters::_pushForeshadow(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    QCoro::Task<bool> pushing = SyncPushKind::run(foreshadowKind(), std::move(engine), session);
    co_return co_await pushing;
}
