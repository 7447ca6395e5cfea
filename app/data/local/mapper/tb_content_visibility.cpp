/*
 * Applies local hides and service answers to content_visibility, with the sync's row rules written
 * as plain functions over one connection. The coroutine methods hand those functions to
 * onConnection, so a whole page of receipts or downloads runs as one job. Two counters tie the
 * steps together: localRevision tells whether a row changed since it was read for upload, and usn
 * which cloud state it already knows. The caller must therefore pass acknowledge the row exactly
 * as pending gave it. The pull cursor lives apart, in feature_sync_state.
 */
#include "data/local/mapper/tb_content_visibility.h"

#include "data/local/content_visibility_query.h"
#include "data/local/mapper/mapper_support.h"
#include "data/local/mapper/tb_sync.h"
#include "utils/argument_error.h"

// Statement texts and argument lists are built before each co_await: GCC 12 cannot
// keep an initializer list alive across a suspension inside one expression.

namespace {

// Shares the mapper's transaction when there is one, so that the last usn moves together with the
// visibility rows it was computed from. On the session alone it could be kept while those rows are
// rolled back.
TBSync visibilitySyncMapper(const TBContentVisibility &mapper)
{
    if (mapper.transaction()) return TBSync(*mapper.transaction());
    return TBSync(mapper.session());
}

// A local hide or unhide: the row becomes pending with a raised revision and no refusal.
QString visibilityLocalChangeSql()
{
    // Binds targetType, targetId, hidden and the time, in that order. The raised revision protects
    // an edit made during an upload: a row sent at revision 3 and changed again is at 4, so an
    // "ok" for 3 no longer clears dirty. The usn is left alone because downloads are compared with
    // it.
    return QStringLiteral("INSERT INTO content_visibility(targetType,targetId,hidden,dirty,localRevision,updatedAt) "
                          "VALUES(?,?,?,1,1,?)\n"
                          "ON CONFLICT(targetType,targetId) DO UPDATE SET hidden=excluded.hidden,dirty=1,\n"
                          "localRevision=content_visibility.localRevision+1,updatedAt=excluded.updatedAt,syncError=''");
}

// The sync's row rules, run on the database thread: a page of them is one job there
// instead of a round trip per statement.

std::optional<ContentVisibilityEntity> visibilityRowOn(core::SqliteConnection &db, const QString &targetType,
                                                       const QString &targetId)
{
    const core::SqlRows rows = db.query(
        QStringLiteral("SELECT * FROM content_visibility WHERE targetType=? AND targetId=?"),
        core::sqlArgs(targetType, targetId));
    return mapper::firstRecord<ContentVisibilityEntity>(rows);
}

void visibilitySaveCloudOn(core::SqliteConnection &db, const ContentVisibilityEntity &state)
{
    // localRevision is not in the statement, so an existing row keeps its count and its next local
    // change still gets a higher number. dirty=0 drops a pending change, so callers must decide
    // first whether it may go.
    db.update(
        QStringLiteral("INSERT INTO content_visibility(targetType,targetId,hidden,usn,updatedAt,expunged) VALUES(?,?,?,?,?,?)\n"
                       "ON CONFLICT(targetType,targetId) DO UPDATE SET hidden=excluded.hidden,usn=excluded.usn,updatedAt=excluded.updatedAt,\n"
                       "expunged=excluded.expunged,dirty=0,syncError=''"),
        core::sqlArgs(state.targetType, state.targetId, state.hidden, state.usn, state.updatedAt, state.expunged));
}

void visibilityAcknowledgeOn(core::SqliteConnection &db, const ContentVisibilityReceipt &receipt)
{
    const ContentVisibilityEntity &sent = receipt.sent;
    const std::optional<ContentVisibilityEntity> local = visibilityRowOn(db, sent.targetType, sent.targetId);
    // No row under the sent id, for instance after replaceIdentity moved it: the answer is dropped
    // and the moved row stays pending.
    if (!local) return;
    // Tested before the revisions, so a deletion also overrides a change made during the upload.
    // The void row is written under the target named in receipt.state.
    if (receipt.state.expunged == 1 || receipt.status == QLatin1String("deleted")) {
        ContentVisibilityEntity gone = receipt.state;
        gone.expunged = 1;
        visibilitySaveCloudOn(db, gone);
        return;
    }
    // Unchanged since it was read. With revision 3 sent and 3 stored, "ok" gives dirty 0 and an
    // empty syncError, while "conflict" gives dirty 2 and keeps that word. MAX preserves a higher
    // usn that a download has stored meanwhile.
    if (local->localRevision == sent.localRevision) {
        const bool accepted = receipt.status == QLatin1String("ok");
        db.update(QStringLiteral("UPDATE content_visibility SET usn=MAX(usn,?),dirty=?,syncError=? "
                                 "WHERE targetType=? AND targetId=?"),
                  core::sqlArgs(receipt.state.usn, accepted ? 0 : 2, accepted ? QString() : receipt.status,
                                sent.targetType, sent.targetId));
        return;
    }
    // Changed while it was being uploaded: the newer value goes up next time.
    db.update(QStringLiteral("UPDATE content_visibility SET usn=MAX(usn,?) WHERE targetType=? AND targetId=?"),
              core::sqlArgs(receipt.state.usn, sent.targetType, sent.targetId));
}

void visibilityApplyCloudOn(core::SqliteConnection &db, const ContentVisibilityEntity &state)
{
    const std::optional<ContentVisibilityEntity> local = visibilityRowOn(db, state.targetType, state.targetId);
    if (local && state.usn < local->usn) return;
    // An equal usn still gets this far. An expunged state wins even over a pending local change;
    // otherwise only a missing or clean row is overwritten.
    if (state.expunged == 1 || !local || local->dirty == 0) {
        visibilitySaveCloudOn(db, state);
        return;
    }
    // A local change is pending or blocked.
    const QString sql =
        QStringLiteral("UPDATE content_visibility SET usn=?,dirty=?,syncError=? WHERE targetType=? AND targetId=?");
    // Both sides agree already, so no upload is needed: the row turns clean, even out of a block.
    if (state.hidden == local->hidden) {
        db.update(sql, core::sqlArgs(state.usn, 0, QString(), state.targetType, state.targetId));
        return;
    }
    // Older states have left above, so this catches the equal usn, which the local change already
    // takes into account. With a pending hide at usn 7, a visible state at 7 changes nothing,
    // while one at 9 stores usn 9, dirty 2 and "conflict".
    if (local->usn >= state.usn) return;
    // Another value, newer than what the local change was based on: the local value
    // stays, blocked, until the author decides.
    db.update(sql, core::sqlArgs(state.usn, 2, QString::fromUtf8(TBContentVisibility::kConflict), state.targetType,
                                 state.targetId));
}

} // namespace

bool TBContentVisibility::isTargetType(const QString &targetType)
{
    return ContentVisibilityQuery::targetTypes().contains(targetType);
}

QCoro::Task<std::optional<ContentVisibilityEntity>> TBContentVisibility::find(QString targetType,
                                                                              QString targetId) const
{
    // The task may outlive the mapper it was called on, such as a temporary, so the coroutine
    // copies it before the first suspension and then uses only the copy. The parameters are taken
    // by value for the same reason.
    const TBContentVisibility self = *this;
    const QString sql = QStringLiteral("SELECT * FROM content_visibility WHERE targetType=? AND targetId=?");
    const core::SqlArgs args = core::sqlArgs(targetType, targetId);
    const core::SqlRows rows = co_await self.rawQuery(sql, args);
    co_return mapper::firstRecord<ContentVisibilityEntity>(rows);
}

QCoro::Task<QList<ContentVisibilityEntity>> TBContentVisibility::pending(bool includeBlocked) const
{
    const TBContentVisibility self = *this;
    const QString sql = includeBlocked
                            ? QStringLiteral("SELECT * FROM content_visibility WHERE dirty>0 ORDER BY targetType,targetId")
                            : QStringLiteral("SELECT * FROM content_visibility WHERE dirty=1 ORDER BY targetType,targetId");
    const core::SqlRows rows = co_await self.rawQuery(sql);
    co_return mapper::records<ContentVisibilityEntity>(rows);
}

QCoro::Task<bool> TBContentVisibility::hasDirty() const
{
    const TBContentVisibility self = *this;
    const QString sql = QStringLiteral("SELECT 1 FROM content_visibility WHERE dirty>0 LIMIT 1");
    const core::SqlRows rows = co_await self.rawQuery(sql);
    co_return !rows.empty();
}

QCoro::Task<void> TBContentVisibility::replaceIdentity(QString targetType, QString oldId, QString newId) const
{
    const TBContentVisibility self = *this;
    // The new id counts as unknown to the service, so usn and expunged restart at 0. The pair
    // (targetType, targetId) is unique, as the upserts here require, so newId must not have a row
    // yet or the update fails.
    const QString sql = QStringLiteral("UPDATE content_visibility SET targetId=?,usn=0,expunged=0,dirty=1,"
                                       "localRevision=localRevision+1,syncError=? WHERE targetType=? AND targetId=?");
    const core::SqlArgs args = core::sqlArgs(newId, QString(), targetType, oldId);
    co_await self.rawUpdate(sql, args);
}

QCoro::Task<void> TBContentVisibility::setHidden(QString targetType, QString targetId, bool hidden) const
{
    const TBContentVisibility self = *this;
    const QString invalid = QString::fromUtf8(kInvalidTarget);
    if (!isTargetType(targetType)) throw ArgumentError(QStringLiteral("targetType"), invalid, targetType);
    if (targetId.isEmpty()) throw ArgumentError(QStringLiteral("targetId"), invalid, targetId);
    const QString sql = visibilityLocalChangeSql();
    const core::SqlArgs args = core::sqlArgs(targetType, targetId, hidden ? 1 : 0, mapper::now());
    co_await self.rawUpdate(sql, args);
}

QCoro::Task<int> TBContentVisibility::setHiddenWhereLive(QString targetType, QStringList targetIds, bool hidden) const
{
    const TBContentVisibility self = *this;
    const QString invalid = QString::fromUtf8(kInvalidTarget);
    if (!isTargetType(targetType)) throw ArgumentError(QStringLiteral("targetType"), invalid, targetType);
    // Each target type is also the name of its table: a checked, fixed name.
    const bool trashable = targetType != QLatin1String(ContentVisibilityQuery::kBookGroup);
    // A table name cannot be bound, so it is joined into the text through checkedTargetType. For a
    // book the statement ends in "WHERE id=? AND expunged=0 AND deletedAt=0"; book_group gets no
    // deletedAt test because groups have no trash.
    const QString find = QStringLiteral("SELECT id FROM ") + ContentVisibilityQuery::checkedTargetType(targetType)
                         + QStringLiteral(" WHERE id=? AND expunged=0")
                         + (trashable ? QStringLiteral(" AND deletedAt=0") : QString());
    const QString write = visibilityLocalChangeSql();
    const qint64 now = mapper::now();
    // The job's captures are const copies, so a plain int could be neither raised there nor read
    // back here; the shared pointer gives both sides the same number.
    const auto written = std::make_shared<int>(0);
    QCoro::Task<void> job = self.onConnection([=](core::SqliteConnection &db) {
        for (const QString &id : targetIds) {
            // An id listed twice is written twice: its revision rises by 2 and it adds 2 to the
            // result.
            if (id.isEmpty() || db.query(find, core::sqlArgs(id)).empty()) continue;
            db.update(write, core::sqlArgs(targetType, id, hidden ? 1 : 0, now));
            ++*written;
        }
    });
    co_await std::move(job);
    co_return *written;
}

// ---- the sync's steps -------------------------------------------------------------------

QCoro::Task<void> TBContentVisibility::discardDeletedLocalTargets() const
{
    const TBContentVisibility self = *this;
    // One awaited statement per type, so only a surrounding transaction makes them atomic
    // together. The test ignores deletedAt: a target in the trash that is not erased keeps its
    // pending setting.
    for (const QString &type : ContentVisibilityQuery::targetTypes()) {
        // `type` is one of the three fixed table names, never outside input.
        const QString sql = QStringLiteral("UPDATE content_visibility SET expunged=1,dirty=0,syncError='' "
                                           "WHERE targetType=? AND dirty>0 AND NOT EXISTS (SELECT 1 FROM ")
            + ContentVisibilityQuery::checkedTargetType(type)
            + QStringLiteral(" t WHERE t.id=content_visibility.targetId AND t.expunged=0)");
        const core::SqlArgs args = core::sqlArgs(type);
        co_await self.rawUpdate(sql, args);
    }
}

QCoro::Task<void> TBContentVisibility::onConnection(std::function<void(core::SqliteConnection &)> job) const
{
    return _withDatabase([job = std::move(job)](core::SqliteExecutor &db) { return db.withConnection(job); });
}

QCoro::Task<void> TBContentVisibility::acknowledge(ContentVisibilityEntity sent, ContentVisibilityEntity state,
                                                   QString status) const
{
    ContentVisibilityReceipt receipt{std::move(sent), std::move(state), std::move(status)};
    return onConnection([receipt = std::move(receipt)](core::SqliteConnection &db) { visibilityAcknowledgeOn(db, receipt); });
}

QCoro::Task<void> TBContentVisibility::acknowledgePage(QList<ContentVisibilityReceipt> receipts) const
{
    return onConnection([receipts = std::move(receipts)](core::SqliteConnection &db) {
        for (const ContentVisibilityReceipt &receipt : receipts) visibilityAcknowledgeOn(db, receipt);
    });
}

QCoro::Task<qint64> TBContentVisibility::cursor() const
{
    const TBContentVisibility self = *this;
    const QString sql = QStringLiteral("SELECT lastUsn FROM feature_sync_state WHERE feature=?");
    const core::SqlArgs args = core::sqlArgs(QString::fromUtf8(kCursorFeature));
    const core::SqlRows rows = co_await self.rawQuery(sql, args);
    co_return mapper::firstInteger(rows);
}

QCoro::Task<void> TBContentVisibility::applyCloud(ContentVisibilityEntity state) const
{
    return onConnection([state = std::move(state)](core::SqliteConnection &db) { visibilityApplyCloudOn(db, state); });
}

QCoro::Task<void> TBContentVisibility::applyCloudPage(QList<ContentVisibilityEntity> states) const
{
    return onConnection([states = std::move(states)](core::SqliteConnection &db) {
        for (const ContentVisibilityEntity &state : states) visibilityApplyCloudOn(db, state);
    });
}

QCoro::Task<void> TBContentVisibility::_saveCloud(ContentVisibilityEntity state) const
{
    return onConnection([state = std::move(state)](core::SqliteConnection &db) { visibilitySaveCloudOn(db, state); });
}

QCoro::Task<void> TBContentVisibility::saveCursor(qint64 lastUsn, bool initialized) const
{
    const TBContentVisibility self = *this;
    // With 40 stored and the mark set, a call with 25 and false leaves lastUsn 40 and initialized
    // 1, and replaces only initializedAt.
    const QString sql = QStringLiteral(
        "INSERT INTO feature_sync_state(feature,initialized,initializedAt,lastUsn) VALUES(?,?,?,?)\n"
        "ON CONFLICT(feature) DO UPDATE SET lastUsn=MAX(feature_sync_state.lastUsn,excluded.lastUsn),\n"
        "initialized=MAX(feature_sync_state.initialized,excluded.initialized),initializedAt=excluded.initializedAt");
    const core::SqlArgs args =
        core::sqlArgs(QString::fromUtf8(kCursorFeature), initialized ? 1 : 0, mapper::now(), lastUsn);
    co_await self.rawUpdate(sql, args);
}

QCoro::Task<void> TBContentVisibility::advanceContentSyncUsn() const
{
    const TBContentVisibility self = *this;
    const TBSync sync = visibilitySyncMapper(self);
    const qint64 start = co_await sync.findLastSyncUsn();
    // A last usn of 0 stays 0, even when a setting with usn 1 exists.
    if (start == 0) co_return;
    // DISTINCT matters: two settings with the same usn would otherwise end the run at the second
    // one.
    const QString sql = QStringLiteral("SELECT DISTINCT usn FROM content_visibility WHERE usn>? ORDER BY usn");
    const core::SqlArgs args = core::sqlArgs(start);
    const core::SqlRows rows = co_await self.rawQuery(sql, args);
    qint64 reached = start;
    for (const core::SqlRow &row : rows) {
        // From a start of 10 with usns 11, 12 and 14, the loop reaches 12 and stops, because no
        // setting here accounts for 13 and passing it could skip a content change not yet pulled.
        if (row.value(0).toInt64() != reached + 1) break;
        reached += 1;
    }
    if (reached > start) co_await sync.updateSyncUsn(reached);
}
