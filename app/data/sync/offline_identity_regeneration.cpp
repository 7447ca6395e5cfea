// The renumbering of the guest's working copy before its rows are merged into a
// newly logged-in account: every synced record gets an id that neither database
// holds, every reference inside the copy follows, every writing-plan series gets a
// new series id and the account's user, and every renumbered row is dirty with usn 0,
// so the account's next sync uploads it. One transaction on the copy; the account's
// database is only read, before that transaction begins.

#include "data/sync/sync_identity_repair_util.h"

#include "core/async.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "utils/time_util.h"

#include <QHash>

#include <optional>

namespace {

// Tables whose deleted rows are dropped before renumbering (statistics and writing
// plans have no deletion state).
constexpr const char *kRegenerationExpungedTables[] = {
    "book_group",   "book",       "book_volume",          "book_chapter",   "memo_group",
    "memo_note",    "memo_asset", "book_character_group", "book_character", "book_character_relation",
    "book_foreshadow", "book_mind_map",
};

// Bounds the retries of one draw, so that a generator that keeps returning empty or taken ids ends
// in an error instead of an endless loop.
constexpr int kRegenerationMaxDraws = 1000;

// What the account's database already holds, so that no new id meets it.
struct RegenerationForbidden {
    // Keyed by table name, not by kind: filling and lookup both go through tableOf(kind). A table
    // the account lacks has no entry, and value() then yields an empty set.
    QHash<QString, QSet<QString>> idsByTable;
    QSet<QString> series;
};

// Reads column 0 of each row into a set. Null and empty values are left out, and duplicates
// collapse, as when many plan rows share one series.
QSet<QString> regenerationNonEmptyValues(const core::SqlRows &rows)
{
    QSet<QString> values;
    for (const core::SqlRow &row : rows) {
        const QString value = row.value(0).toString();
        if (!value.isEmpty()) values.insert(value);
    }
    return values;
}

// The non-empty values of `column` in the account's `table`; none when the table is
// missing. Both names are fixed names of this file.
QCoro::Task<std::optional<QSet<QString>>> regenerationReadValues(std::shared_ptr<core::SqliteDatabase> account,
                                                                 QString table, QString column)
{
    const std::shared_ptr<core::SqliteExecutor> executor = account;
    QCoro::Task<bool> probing = SyncIdentityRepairUtil::_tableExists(executor, table);
    const bool exists = co_await probing;
    // nullopt tells a missing table from one that exists but holds no values, which gives an empty
    // set.
    if (!exists) co_return std::nullopt;
    const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(column, table);
    QCoro::Task<core::SqlRows> reading = account->query(sql);
    const core::SqlRows rows = co_await reading;
    co_return regenerationNonEmptyValues(rows);
}

// Collects the account's ids table by table, then two extras: the chapter ids of its conflict
// copies and the series of its writing plans. The result is complete before the copy's transaction
// opens, so no account read happens inside it.
QCoro::Task<RegenerationForbidden> regenerationReadForbidden(std::shared_ptr<core::SqliteDatabase> account)
{
    RegenerationForbidden forbidden;
    const QString idColumn = QStringLiteral("id");
    for (const QString &kind : SyncIdentityRepairUtil::kinds()) {
        // The table name is one of the fixed fourteen.
        const QString table = SyncIdentityRepairUtil::tableOf(kind);
        QCoro::Task<std::optional<QSet<QString>>> reading = regenerationReadValues(account, table, idColumn);
        const std::optional<QSet<QString>> ids = co_await reading;
        if (ids) forbidden.idsByTable.insert(table, *ids);
    }
    // A conflict copy carries its chapter's id, so those ids are taken for chapters too.
    const QString conflictTable = QStringLiteral("book_chapter_conflict");
    QCoro::Task<std::optional<QSet<QString>>> conflicts = regenerationReadValues(account, conflictTable, idColumn);
    const std::optional<QSet<QString>> conflictIds = co_await conflicts;
    // operator[] creates the chapter entry when the account has no chapter table, so the conflict
    // ids are kept even then.
    if (conflictIds) forbidden.idsByTable[QStringLiteral("book_chapter")].unite(*conflictIds);
    const QString planTable = QStringLiteral("code_word_plan");
    const QString seriesColumn = QStringLiteral("seriesId");
    QCoro::Task<std::optional<QSet<QString>>> plans = regenerationReadValues(account, planTable, seriesColumn);
    const std::optional<QSet<QString>> series = co_await plans;
    if (series) forbidden.series = *series;
    co_return forbidden;
}

// Checked on the connection already in use, so it sees the copy as the running transaction has it.
bool regenerationTableExistsOn(core::SqliteConnection &db, const char *table)
{
    const QString sql = QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=? LIMIT 1");
    return !db.query(sql, core::sqlArgs(QString::fromLatin1(table))).empty();
}

void regenerationDropExpungedOn(core::SqliteConnection &db)
{
    for (const char *table : kRegenerationExpungedTables) {
        if (!regenerationTableExistsOn(db, table)) continue;
        // SQL cannot bind a table name, so it is spliced in; it comes from the fixed array above.
        db.update(QStringLiteral("DELETE FROM %1 WHERE expunged=1").arg(QLatin1String(table)));
    }
}

// Every non-empty id of each of the fourteen tables the copy has, by kind.
QHash<QString, QStringList> regenerationIdsOn(core::SqliteConnection &db)
{
    QHash<QString, QStringList> idsByKind;
    for (const QString &kind : SyncIdentityRepairUtil::kinds()) {
        const QString table = SyncIdentityRepairUtil::tableOf(kind);
        if (!regenerationTableExistsOn(db, table.toLatin1().constData())) continue;
        QStringList ids;
        for (const core::SqlRow &row : db.query(QStringLiteral("SELECT id FROM %1 ORDER BY rowid").arg(table))) {
            const QString id = row.value(0).toString();
            if (!id.isEmpty()) ids << id;
        }
        // A table with no usable ids still gets an entry with an empty list; only a table the copy
        // lacks is absent, and the caller skips by that.
        idsByKind.insert(kind, ids);
    }
    return idsByKind;
}

// Draws ids until one is neither empty nor in `taken`, and records it there. The caller passes the
// same set to each draw, so two series of one run cannot receive the same id.
QString regenerationDrawSeries(QSet<QString> &taken)
{
    for (int draw = 0; draw < kRegenerationMaxDraws; ++draw) {
        const QString candidate = IDUtil::getId();
        if (candidate.isEmpty() || taken.contains(candidate)) continue;
        taken.insert(candidate);
        return candidate;
    }
    // Thrown inside the copy's transaction, so it fails the whole renumbering rather than leaving
    // some plans with their old series.
    throw SyncIdentityRepairError(QStringLiteral("code_word_plan 标识修复无法生成新标识"));
}

// Gives each old series one new id, shared by its rows, and each row without a series an id of its
// own. With rows of series A, A, B and one empty, three ids are drawn: one for both A rows, one
// for B, one for the last row.
void regenerationPlanSeriesOn(core::SqliteConnection &db, qint64 userId, qint64 time,
                              const QSet<QString> &forbiddenSeries)
{
    if (!regenerationTableExistsOn(db, "code_word_plan")) return;
    const core::SqlRows rows = db.query(QStringLiteral("SELECT id, seriesId FROM code_word_plan ORDER BY rowid"));
    // The old series of the copy count as taken as well as the account's. A new id equal to an old
    // series still waiting its turn would be matched by that series' later UPDATE, and two series
    // would merge.
    QSet<QString> taken = forbiddenSeries;
    for (const core::SqlRow &row : rows) {
        const QString series = row.value(1).toString();
        if (!series.isEmpty()) taken.insert(series);
    }

    QList<QPair<QString, QString>> seriesOrder; // old series → new, by first appearance
    QSet<QString> seen;
    QStringList withoutSeries;                  // row ids, in the order read
    for (const core::SqlRow &row : rows) {
        const QString series = row.value(1).toString();
        if (series.isEmpty()) {
            // A row whose id is null is skipped because "WHERE id=?" matches no row for null.
            if (!row.value(0).isNull()) withoutSeries << row.value(0).toString();
            continue;
        }
        // Later rows of a series already listed need no draw: the UPDATE by seriesId reaches all
        // of them at once.
        if (seen.contains(series)) continue;
        seen.insert(series);
        seriesOrder.append({series, regenerationDrawSeries(taken)});
    }

    // userId is set along with the series because the rows pass from the guest to the account that
    // is logging in.
    core::SqliteStatement bySeries = db.prepare(QStringLiteral(
        "UPDATE code_word_plan SET seriesId=?, userId=?, usn=0, dirty=1, updatedAt=? WHERE seriesId=?"));
    for (const auto &[oldSeries, newSeries] : seriesOrder) bySeries.update(core::sqlArgs(newSeries, userId, time, oldSeries));

    core::SqliteStatement byId = db.prepare(
        QStringLiteral("UPDATE code_word_plan SET seriesId=?, userId=?, usn=0, dirty=1, updatedAt=? WHERE id=?"));
    // The draw sits inside the loop on purpose: rows without a series were never linked, and one
    // shared id would join them.
    for (const QString &id : withoutSeries) byId.update(core::sqlArgs(regenerationDrawSeries(taken), userId, time, id));
}

// The steps inside the copy's transaction.
QCoro::Task<void> regenerationInTransaction(WriterTransaction transaction, RegenerationForbidden forbidden,
                                            SyncIdentityRepairUtil::PreparedStep onPrepared, qint64 userId)
{
    // One timestamp serves all steps, so the rows touched by this run carry the same update time.
    const qint64 time = TimeUtil::currentMilliseconds();

    transaction.session.check();
    // Deleted rows go first, so that the id lists read next do not contain them and no new ids are
    // drawn for them.
    QCoro::Task<void> dropping = transaction.transaction->withConnection(regenerationDropExpungedOn);
    co_await dropping;

    transaction.session.check();
    // The connection step returns nothing, so the lists come out through this shared holder, which
    // the lambda keeps alive while it runs.
    auto idsHolder = std::make_shared<QHash<QString, QStringList>>();
    QCoro::Task<void> reading = transaction.transaction->withConnection(
        [idsHolder](core::SqliteConnection &db) { *idsHolder = regenerationIdsOn(db); });
    co_await reading;

    // Every old-to-new map is made before the first key changes, so the draws work from the ids as
    // they were read.
    SyncIdentityReplacementsByKind byKind;
    for (const QString &kind : SyncIdentityRepairUtil::kinds()) {
        if (!idsHolder->contains(kind)) continue;
        const QString table = SyncIdentityRepairUtil::tableOf(kind);
        const QStringList ids = idsHolder->value(kind);
        const QSet<QString> forbiddenIds = forbidden.idsByTable.value(table);
        QCoro::Task<SyncIdentityReplacements> made =
            SyncIdentityRepairUtil::_createReplacements(transaction, table, ids, forbiddenIds);
        const SyncIdentityReplacements replacements = co_await made;
        byKind.set(kind, replacements);
    }

    // Rows get their new keys first; the columns that refer to them follow in one later pass.
    // Between the two, references in the copy still name old ids, so neither step may be committed
    // alone.
    for (const QString &kind : byKind.kinds()) {
        const QString table = SyncIdentityRepairUtil::tableOf(kind);
        const SyncIdentityReplacements replacements = byKind.of(kind);
        QCoro::Task<void> moving = SyncIdentityRepairUtil::_replacePrimaryKeys(transaction, table, replacements, time);
        co_await moving;
    }

    // Takes the maps of all kinds together, since a row of one table can refer to rows of several
    // others.
    QCoro::Task<void> rewriting = SyncIdentityRepairUtil::_rewriteAllReferences(transaction, byKind, time);
    co_await rewriting;

    // Series are handled apart from the primary keys because a series is a value shared by several
    // plan rows, not the id of one.
    QCoro::Task<void> renumbering =
        SyncIdentityRepairUtil::_regeneratePlanSeriesIds(transaction, userId, time, forbidden.series);
    co_await renumbering;

    transaction.session.check();
    // The caller's own step joins this transaction: if it throws, the renumbering is undone with
    // it.
    QCoro::Task<void> marking = onPrepared(transaction);
    co_await marking;
    // The last check before the commit, for a session that ended while the caller's step was
    // awaited.
    transaction.session.check();
}

QCoro::Task<bool> regenerationTask(std::shared_ptr<core::SqliteDatabase> copy,
                                   std::shared_ptr<core::SqliteDatabase> account,
                                   SyncIdentityRepairUtil::PreparedStep onPrepared, qint64 userId,
                                   WriterSession session)
{
    try {
        // The argument checks stand inside the try, so a missing database or step is logged and
        // answered with false like any later failure.
        if (!copy || !account) throw SyncIdentityRepairError(QStringLiteral("数据库未打开"));
        if (!onPrepared) throw SyncIdentityRepairError(QStringLiteral("缺少工作副本准备步骤"));
        session.check();
        QCoro::Task<RegenerationForbidden> reading = regenerationReadForbidden(account);
        const RegenerationForbidden forbidden = co_await reading;
        // The account was read across several suspensions, so the session is checked again before
        // the copy is touched.
        session.check();

        // Captures by reference are enough here: this coroutine awaits the transaction below, and
        // its locals live until that ends.
        auto body = [&forbidden, &onPrepared, &session, userId](
                        std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<void> {
            const WriterTransaction transaction{std::move(txn), session};
            QCoro::Task<void> steps = regenerationInTransaction(transaction, forbidden, onPrepared, userId);
            co_await steps;
        };
        QCoro::Task<void> running = copy->transaction(body);
        co_await running;
        co_return true;
    } catch (...) {
        LogUtil::e(QStringLiteral("访客数据标识重建失败: ") + core::describeException(std::current_exception()));
    }
    co_return false;
}

} // namespace

QCoro::Task<bool> SyncIdentityRepairUtil::regenerateOfflineDatabaseIdentities(
    std::shared_ptr<core::SqliteDatabase> copy, std::shared_ptr<core::SqliteDatabase> account,
    PreparedStep onPrepared, qint64 userId, WriterSession session)
{
    return regenerationTask(std::move(copy), std::move(account), std::move(onPrepared), userId, std::move(session));
}

// Not a coroutine: a failed session check throws straight to the caller, and the task returned is
// the connection step itself. The lambda owns copies of its values because this function may
// return before the step has finished.
QCoro::Task<void> SyncIdentityRepairUtil::_regeneratePlanSeriesIds(WriterTransaction transaction, qint64 userId,
                                                                   qint64 time, QSet<QString> forbiddenSeries)
{
    transaction.session.check();
    return transaction.transaction->withConnection([userId, time, forbiddenSeries](core::SqliteConnection &db) {
        regenerationPlanSeriesOn(db, userId, time, forbiddenSeries);
    });
}
