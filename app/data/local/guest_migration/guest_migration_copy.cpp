/*
 * Moves the rows of a guest working copy into an account database and keeps the records that make
 * a retry possible. checkForHistoricalImport refuses a copy whose ids the account already holds,
 * markPrepared and isPrepared track the renumbering inside the working copy, and copy() writes the
 * rows and a receipt in one account transaction, reading each row back. Tables are either copied
 * or never copied; one in neither list must be empty. Marks and receipts tie a migration id to a
 * user and a source hash, and a mismatch throws instead of counting as absent.
 */
#include "core/singletons.h"
#include "data/local/guest_migration/guest_migration_copy.h"

#include "core/clock.h"
#include "core/json/json.h"
#include "data/account/account_hooks.h"
#include "data/local/guest_migration/guest_migration_store.h"
#include "data/local/mapper/tb_sync.h"

#include <QSet>

#include <sqlite3.h>

#include <limits>
#include <utility>
#include <vector>

namespace {

// Holds the test hook in a function-local static; the reset registered below empties it again.
std::function<void(const QString &, qint64)> &guestCopyBatchHook()
{
    static std::function<void(const QString &, qint64)> hook;
    return hook;
}
const bool kGuestCopyBatchHookReset = core::registerSingletonReset([] { guestCopyBatchHook() = nullptr; });

QSet<QString> guestCopySetOf(const QStringList &tables)
{
    return QSet<QString>(tables.cbegin(), tables.cend());
}

// Built once from the list, as hasData and copy() look up the table names of a database in it.
const QSet<QString> &guestCopyNeverCopiedSet()
{
    static const QSet<QString> set = guestCopySetOf(GuestMigrationCopy::neverCopiedTables());
    return set;
}

const QSet<QString> &guestCopyCopiedSet()
{
    static const QSet<QString> set = guestCopySetOf(GuestMigrationCopy::copiedTables());
    return set;
}

// The generated key each table gives up so that the account assigns its own.
QString guestCopyDroppedColumn(const QString &table)
{
    if (table == QLatin1String("book_chapter_history")) return QStringLiteral("id");
    if (table == QLatin1String("book_chapter_replay")) return QStringLiteral("sortId");
    // Empty means that the table keeps all its columns.
    return {};
}

// Groups and books share one root order, so both have their sort replaced with numbers from the
// same counter.
bool guestCopyTakesRootSort(const QString &table)
{
    return table == QLatin1String("book_group") || table == QLatin1String("book");
}

// One batch as it goes to the account's database thread.
struct GuestCopyBatch {
    // Each row holds its values in the order of `columns`. The INSERT and the read-back both match
    // values to columns by position alone.
    QString table;
    QStringList columns;
    std::vector<core::SqlArgs> rows;
};

// The alias keeps the paging rowid apart from the table's own columns, which follow it through
// `*`.
constexpr const char *kGuestCopyRowidColumn = "__guest_copy_rowid";

} // namespace

QString guestBookBackupFailureText()
{
    return QStringLiteral("登录前作品备份未完成，游客原始数据库已保留");
}

QString guestMigrationHistoryConflictText()
{
    return QStringLiteral("游客数据与账号库存在相同标识，但没有迁移回执；已停止自动导入并保留原始副本");
}

// Both the probe and the copy walk the tables in this order. A name in this list also counts as
// known to copy(), which refuses rows in unknown tables.
const QStringList &GuestMigrationCopy::copiedTables()
{
    // The synced tables first, in their order, then the local ones.
    static const QStringList tables = TBSync::syncedTables()
        + QStringList{QStringLiteral("book_chapter_conflict"),    QStringLiteral("book_chapter_history"),
                      QStringLiteral("book_character_mention"),   QStringLiteral("character_scan_meta"),
                      QStringLiteral("content_visibility"),       QStringLiteral("book_chapter_replay"),
                      QStringLiteral("book_chapter_replay_baseline"), QStringLiteral("book_chapter_replay_piece"),
                      QStringLiteral("book_chapter_replay_step")};
    return tables;
}

// Rows in these tables are left behind without an error, and hasData ignores them, so a database
// with rows in these tables alone counts as empty. A new table that can hold guest rows belongs in
// one of the two lists, or copy() throws once it has a row.
const QStringList &GuestMigrationCopy::neverCopiedTables()
{
    static const QStringList tables = {
        QStringLiteral("android_metadata"),          QStringLiteral("book_sync"),
        QStringLiteral("feature_sync_state"),        QStringLiteral("pet_writing_outbox"),
        QStringLiteral("book_chapter_replay_usage"), QStringLiteral("guest_migration_prepared"),
        QStringLiteral("guest_migration_receipt"),
    };
    return tables;
}

// SQLite cannot bind a table or column name as a parameter, so names are quoted into the
// statement. An inner quote is doubled: a"b becomes "a""b".
QString GuestMigrationCopy::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void GuestMigrationCopy::setBatchHookForTesting(std::function<void(const QString &, qint64)> hook)
{
    guestCopyBatchHook() = std::move(hook);
}

bool GuestMigrationCopy::_sameValue(const core::SqlValue &written, const core::SqlValue &readBack)
{
    // Blobs compare byte for byte through QByteArray's equality; every other kind by
    // value and storage class.
    return written == readBack;
}

// Lets callers treat a missing table as having no rows instead of running into an SQL error. Views
// do not count.
QCoro::Task<bool> GuestMigrationCopy::exists(Executor database, QString table)
{
    QCoro::Task<core::SqlRows> asking = database->query(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"), core::sqlArgs(table));
    const core::SqlRows rows = co_await asking;
    co_return !rows.empty();
}

QCoro::Task<void> GuestMigrationCopy::checkDatabase(Executor database)
{
    core::SqlRows rows;
    try {
        QCoro::Task<core::SqlRows> checking = database->query(QStringLiteral("PRAGMA quick_check"));
        rows = co_await checking;
    } catch (const core::SqliteException &) {
        rows.clear(); // a file too damaged to answer fails the check like one that answers
    }
    // SQLite answers a sound file with the single row "ok" and a damaged one with rows that
    // describe the problems, so anything but exactly that one row is a failure. The rows emptied
    // in the catch above end here too.
    if (rows.size() != 1 || rows.front().size() != 1 || rows.front().value(0).toString() != QLatin1String("ok"))
        throw GuestMigrationStateError(QStringLiteral("本地数据库完整性检查失败，已保留游客恢复副本"));
}

// Stops at the first row found in a table outside the never-copied list. SQLite's own tables, such
// as sqlite_sequence, are left out by name.
QCoro::Task<bool> GuestMigrationCopy::hasData(Executor database)
{
    QCoro::Task<core::SqlRows> listing = database->query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"));
    const core::SqlRows tables = co_await listing;
    for (const core::SqlRow &row : tables) {
        const QString name = row.value(0).toString();
        if (guestCopyNeverCopiedSet().contains(name)) continue;
        QCoro::Task<core::SqlRows> probing =
            database->query(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoteIdentifier(name)));
        const core::SqlRows hit = co_await probing;
        if (!hit.empty()) co_return true;
    }
    co_return false;
}

// Called at the start of each copy, so it has to accept an existing table. The primary key allows
// one receipt per migration id.
QCoro::Task<void> GuestMigrationCopy::ensureReceiptTable(Executor transaction)
{
    QCoro::Task<void> creating = transaction->execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS guest_migration_receipt (migration_id TEXT PRIMARY KEY, user_id INTEGER NOT NULL, "
        "source_hash TEXT NOT NULL, row_counts TEXT NOT NULL, completed_at INTEGER NOT NULL)"));
    co_await creating;
}

// Three outcomes: false when the table or the row is missing, true when user and hash both match,
// and an exception when the id is recorded for another user or another source. Returning false in
// the last case would let the caller import under an id that is already taken.
QCoro::Task<bool> GuestMigrationCopy::hasReceipt(Executor database, QString migrationId, QString sourceHash,
                                                 qint64 userId)
{
    QCoro::Task<bool> looking = exists(database, QStringLiteral("guest_migration_receipt"));
    if (!co_await looking) co_return false;
    QCoro::Task<core::SqlRows> reading = database->query(
        QStringLiteral("SELECT user_id, source_hash FROM guest_migration_receipt WHERE migration_id=?"),
        core::sqlArgs(migrationId));
    const core::SqlRows rows = co_await reading;
    if (rows.empty()) co_return false;
    const core::SqlRow &row = rows.front();
    if (row.value(0).toInt64() == userId && row.value(1).toString() == sourceHash) co_return true;
    throw GuestMigrationStateError(QStringLiteral("游客迁移回执不匹配"));
}

// Belongs in the transaction that renews the ids. OR ABORT makes a second mark for the same id
// fail instead of replacing the first.
QCoro::Task<void> GuestMigrationCopy::markPrepared(Executor transaction, QString migrationId, QString sourceHash,
                                                   qint64 userId)
{
    QCoro::Task<void> creating = transaction->execute(
        QStringLiteral("CREATE TABLE IF NOT EXISTS guest_migration_prepared (migration_id TEXT PRIMARY KEY, user_id "
                       "INTEGER NOT NULL, source_hash TEXT NOT NULL)"));
    co_await creating;
    QCoro::Task<qint64> inserting = transaction->insert(
        QStringLiteral("INSERT OR ABORT INTO guest_migration_prepared(migration_id, user_id, source_hash) VALUES(?,?,?)"),
        core::sqlArgs(migrationId, userId, sourceHash));
    co_await inserting;
}

QCoro::Task<bool> GuestMigrationCopy::isPrepared(Executor database, QString migrationId, QString sourceHash,
                                                 qint64 userId)
{
    QCoro::Task<bool> looking = exists(database, QStringLiteral("guest_migration_prepared"));
    if (!co_await looking) co_return false;
    // All rows are read, not just those of this migration, because a working copy serves a single
    // one. A second row is a mismatch even if the first fits.
    QCoro::Task<core::SqlRows> reading =
        database->query(QStringLiteral("SELECT migration_id, user_id, source_hash FROM guest_migration_prepared"));
    const core::SqlRows rows = co_await reading;
    if (rows.empty()) co_return false;
    if (rows.size() == 1 && rows.front().value(0).toString() == migrationId && rows.front().value(1).toInt64() == userId
        && rows.front().value(2).toString() == sourceHash)
        co_return true;
    throw GuestMigrationStateError(QStringLiteral("游客迁移工作副本不匹配"));
}

// Gives the first sort number above everything at the account's root. With a highest sort of 4 in
// book_group and 7 in book, next becomes 5 and then 8, and 8 is returned. It does not go below 0,
// and a missing table is skipped.
QCoro::Task<qint64> GuestMigrationCopy::_nextRootSort(Executor transaction)
{
    qint64 next = 0;
    static const QStringList rootTables = {QStringLiteral("book_group"), QStringLiteral("book")};
    for (const QString &table : rootTables) {
        QCoro::Task<bool> looking = exists(transaction, table);
        if (!co_await looking) continue;
        QCoro::Task<core::SqlRows> reading =
            transaction->query(QStringLiteral("SELECT MAX(sort) FROM %1").arg(quoteIdentifier(table)));
        const core::SqlRows rows = co_await reading;
        const qint64 max = rows.empty() ? 0 : rows.front().value(0).toInt64();
        if (max >= next) next = max + 1;
    }
    co_return next;
}

// Detects guest data that reached the account without leaving a receipt, by looking for the same
// text ids on both sides. A table missing from either side cannot overlap and is skipped. One
// shared id is enough to stop the migration.
QCoro::Task<void> GuestMigrationCopy::checkForHistoricalImport(Database workingCopy, Database accountDatabase)
{
    for (const QString &table : copiedTables()) {
        QCoro::Task<bool> inCopy = exists(workingCopy, table);
        if (!co_await inCopy) continue;
        QCoro::Task<bool> inAccount = exists(accountDatabase, table);
        if (!co_await inAccount) continue;
        const QString quoted = quoteIdentifier(table);
        QCoro::Task<core::SqlRows> describing =
            workingCopy->query(QStringLiteral("PRAGMA table_info(%1)").arg(quoted));
        const core::SqlRows info = co_await describing;
        // Only an id column declared as TEXT is compared. Integer ids can be generated by each
        // database separately, so equal numbers would not prove that the rows are the same.
        bool textId = false;
        bool hasExpunged = false;
        for (const core::SqlRow &column : info) {
            const QString name = column.value(QStringLiteral("name")).toString();
            if (name == QLatin1String("id"))
                textId = column.value(QStringLiteral("type")).toString().toUpper().contains(QLatin1String("TEXT"));
            // Where this column exists, guest rows with the value 1 are left out of the probe,
            // while NULL counts as not expunged. The account's rows are matched without that
            // filter.
            if (name == QLatin1String("expunged")) hasExpunged = true;
        }
        if (!textId) continue;
        // Paged by rowid: the same ids in the same order as OFFSET paging, without
        // rescanning the pages before each one.
        const QString page = QStringLiteral("SELECT rowid, id FROM %1 WHERE id IS NOT NULL AND id<>''%2 AND rowid > ? "
                                            "ORDER BY rowid LIMIT %3")
                                 .arg(quoted,
                                      hasExpunged ? QStringLiteral(" AND (expunged IS NULL OR expunged<>1)") : QString())
                                 .arg(kProbePage);
        // Starts at the lowest 64-bit value instead of 0, because SQLite allows negative rowids.
        qint64 after = std::numeric_limits<qint64>::min();
        while (true) {
            QCoro::Task<core::SqlRows> paging = workingCopy->query(page, core::sqlArgs(after));
            const core::SqlRows rows = co_await paging;
            if (rows.empty()) break;
            // One placeholder per id, so kProbePage also limits how many parameters the account
            // query binds.
            core::SqlArgs ids;
            QStringList marks;
            for (const core::SqlRow &row : rows) {
                ids.push_back(row.value(1));
                marks << QStringLiteral("?");
            }
            after = rows.back().value(0).toInt64();
            QCoro::Task<core::SqlRows> probing = accountDatabase->query(
                QStringLiteral("SELECT 1 FROM %1 WHERE id IN (%2) LIMIT 1").arg(quoted, marks.join(QLatin1Char(','))),
                ids);
            const core::SqlRows hit = co_await probing;
            if (!hit.empty()) throw GuestMigrationHistoryConflict(guestMigrationHistoryConflictText().toStdString());
            // A short page is the last one, which saves a query. If the last page is exactly full,
            // the next query returns nothing and ends the loop above.
            if (int(rows.size()) < kProbePage) break;
        }
    }
}

QCoro::Task<void> GuestMigrationCopy::copy(Database workingCopy, Database accountDatabase, QString migrationId,
                                           Progress onProgress, QString sourceHash, qint64 userId)
{
    // Both databases are checked and unknown tables refused before the account transaction opens,
    // so these failures happen before any account row is written.
    QCoro::Task<void> copyChecked = checkDatabase(workingCopy);
    co_await copyChecked;
    QCoro::Task<void> accountChecked = checkDatabase(accountDatabase);
    co_await accountChecked;

    QCoro::Task<core::SqlRows> listing = workingCopy->query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"));
    const core::SqlRows tables = co_await listing;
    QStringList present;
    for (const core::SqlRow &row : tables) {
        const QString name = row.value(0).toString();
        present << name;
        // A table in neither list is tolerated while it is empty. With a row in it the whole copy
        // stops, since going on would leave guest data behind unnoticed.
        if (guestCopyCopiedSet().contains(name) || guestCopyNeverCopiedSet().contains(name)) continue;
        QCoro::Task<core::SqlRows> probing =
            workingCopy->query(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoteIdentifier(name)));
        const core::SqlRows hit = co_await probing;
        if (!hit.empty()) throw GuestMigrationStateError(QStringLiteral("发现尚未支持的游客数据表，已保留恢复副本"));
    }

    // A plain lambda that returns the task of _copyInTransaction: the captured values are copied
    // into that coroutine's own parameters, so it does not depend on the closure staying alive.
    auto body = [workingCopy, present, migrationId, onProgress, sourceHash,
                 userId](std::shared_ptr<core::SqliteTransaction> transaction) -> QCoro::Task<void> {
        return _copyInTransaction(std::move(transaction), workingCopy, present, migrationId, onProgress, sourceHash,
                                  userId);
    };
    QCoro::Task<void> copying = accountDatabase->transaction(std::move(body));
    co_await copying;
}

QCoro::Task<void> GuestMigrationCopy::_copyInTransaction(std::shared_ptr<core::SqliteTransaction> transaction,
                                                         Database workingCopy, QStringList presentTables,
                                                         QString migrationId, Progress onProgress, QString sourceHash,
                                                         qint64 userId)
{
    // Account reads and writes go through this transaction, while guest rows are read from the
    // working copy's own connection.
    const Executor txn = transaction;
    QCoro::Task<void> ensured = ensureReceiptTable(txn);
    co_await ensured;
    // Asked again inside the transaction, because the caller's earlier look was outside it. A copy
    // that has been committed in the meantime is then not written twice.
    QCoro::Task<bool> receipted = hasReceipt(txn, migrationId, sourceHash, userId);
    if (co_await receipted) co_return;
    QCoro::Task<qint64> sorting = _nextRootSort(txn);
    // One counter runs on across both root tables. If it starts at 8 and the first of them has two
    // rows, they get 8 and 9, and the other table continues at 10.
    qint64 nextSort = co_await sorting;

    core::Json counts = core::Json::object();
    for (const QString &table : copiedTables()) {
        if (!presentTables.contains(table)) continue;
        const QString quoted = quoteIdentifier(table);
        QCoro::Task<core::SqlRows> counting = workingCopy->query(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted));
        const core::SqlRows countRows = co_await counting;
        const qint64 total = countRows.empty() ? 0 : countRows.front().value(0).toInt64();
        // An empty table needs no counterpart in the account and does not appear in the receipt's
        // counts.
        if (total == 0) continue;
        QCoro::Task<bool> inAccount = exists(txn, table);
        // With rows to copy, a missing account table is an error; skipping it would lose them.
        if (!co_await inAccount) throw GuestMigrationStateError(QStringLiteral("账号库缺少迁移表 ") + table);
        if (onProgress) onProgress(table, 0, total);

        const QString dropped = guestCopyDroppedColumn(table);
        const bool takesSort = guestCopyTakesRootSort(table);
        // Paged by rowid rather than OFFSET: the same rows in the same order, and each
        // page starts where the last ended instead of stepping over every row before it.
        const QString page = QStringLiteral("SELECT rowid AS %1, * FROM %2 WHERE rowid > ? ORDER BY rowid LIMIT %3")
                                 .arg(QString::fromLatin1(kGuestCopyRowidColumn), quoted)
                                 .arg(kCopyBatch);
        qint64 after = std::numeric_limits<qint64>::min();
        qint64 done = 0;
        // The loop is driven by the count taken beforehand. Too few rows lead to an empty page and
        // throw, and a last page with more rows than counted leaves `done` above `total`, which
        // the check after the loop catches.
        while (done < total) {
            QCoro::Task<core::SqlRows> reading = workingCopy->query(page, core::sqlArgs(after));
            const core::SqlRows rows = co_await reading;
            if (rows.empty()) throw GuestMigrationStateError(QStringLiteral("游客迁移读取数量不一致: ") + table);
            // The next page starts above the last rowid read: after rows 3, 7 and 9 it asks for
            // rowids above 9, so gaps do no harm.
            after = rows.back().value(0).toInt64();

            GuestCopyBatch batch;
            batch.table = table;
            const QStringList columns = rows.front().columns();
            QList<int> kept;
            int sortIndex = -1;
            // Column 0 is the paging rowid and is not copied. `kept` holds positions in the row
            // read, sortIndex a position in the batch. For rowid, id, sort, name of a book, kept
            // is 1, 2, 3 and sortIndex is 1; for rowid, id, text of a chapter history, id is
            // dropped and kept is just 2.
            for (int i = 1; i < columns.size(); ++i) {
                if (!dropped.isEmpty() && columns.at(i) == dropped) continue;
                if (takesSort && columns.at(i) == QLatin1String("sort")) sortIndex = batch.columns.size();
                batch.columns << columns.at(i);
                kept << i;
            }
            for (const core::SqlRow &row : rows) {
                core::SqlArgs values;
                values.reserve(kept.size());
                for (const int i : kept) values.push_back(row.value(i));
                // Replaced before the row enters the batch, so the read-back compares against the
                // new number and not the guest's old one.
                if (sortIndex >= 0) values[sortIndex] = core::SqlValue(nextSort++);
                batch.rows.push_back(std::move(values));
            }
            // Taken now, because the next statement moves the batch into the closure and `batch`
            // must not be read after that.
            const qint64 batchSize = qint64(batch.rows.size());
            std::function<void(core::SqliteConnection &)> write = [batch = std::move(batch)](core::SqliteConnection &c) {
                QStringList names;
                QStringList marks;
                for (const QString &column : batch.columns) {
                    names << quoteIdentifier(column);
                    marks << QStringLiteral("?");
                }
                const QString table = quoteIdentifier(batch.table);
                // A replay piece is known by its content: one the account already holds
                // (the same text written in both) is the same row, and is read back by its
                // key to prove it.
                const int keyColumn = batch.table == QLatin1String("book_chapter_replay_piece")
                    ? int(batch.columns.indexOf(QStringLiteral("pieceKey")))
                    : -1;
                // Everywhere else a key conflict has to fail, hence ABORT; IGNORE applies to
                // replay pieces alone. Both statements are prepared once per batch and reused for
                // each row.
                core::SqliteStatement insert =
                    c.prepare(QStringLiteral("INSERT OR %1 INTO %2 (%3) VALUES (%4)")
                                  .arg(keyColumn >= 0 ? QStringLiteral("IGNORE") : QStringLiteral("ABORT"), table,
                                       names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
                core::SqliteStatement readBack =
                    c.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                                  .arg(names.join(QLatin1Char(',')), table,
                                       keyColumn >= 0 ? QStringLiteral("pieceKey") : QStringLiteral("rowid")));
                for (const core::SqlArgs &values : batch.rows) {
                    insert.update(values);
                    // The last rowid must be read right after the insert, on the same connection,
                    // before another insert changes it. An ignored insert leaves it at an older
                    // row's value, which is why pieces are looked up by their key instead.
                    const core::SqlRows back = keyColumn >= 0
                        ? readBack.query(core::sqlArgs(values[size_t(keyColumn)]))
                        : readBack.query(core::sqlArgs(qint64(sqlite3_last_insert_rowid(c.handle()))));
                    // Exactly one row with the same number of values must come back, and each
                    // value must match. For an ignored piece this also shows that the account's
                    // row has the same content and not just the same key.
                    bool same = back.size() == 1 && back.front().size() == int(values.size());
                    for (int i = 0; same && i < int(values.size()); ++i)
                        same = _sameValue(values[size_t(i)], back.front().value(i));
                    if (!same) throw GuestMigrationStateError(QStringLiteral("游客迁移写入校验失败: ") + batch.table);
                }
            };
            QCoro::Task<void> writing = transaction->withConnection(std::move(write));
            co_await writing;
            // Counts rows handled, not rows added: a piece the account already had is included, so
            // `done` can still reach `total`.
            done += batchSize;
            if (onProgress) onProgress(table, done, total);
            // Runs after the batch is written but before the transaction ends, so a throw from the
            // hook leaves this coroutine just as a failed write would.
            if (guestCopyBatchHook()) guestCopyBatchHook()(table, done);
        }
        if (done != total) throw GuestMigrationStateError(QStringLiteral("游客迁移数量校验失败: ") + table);
        // Becomes one entry of the receipt's row_counts, for example {"book":3} after three books.
        counts[table.toStdString()] = done;
    }

    // Written last and in the same transaction as the rows, so a receipt is committed only
    // together with tables that have all passed their checks. OR ABORT refuses a second receipt
    // for the same id.
    QCoro::Task<qint64> receipt = transaction->insert(
        QStringLiteral("INSERT OR ABORT INTO guest_migration_receipt(migration_id, user_id, source_hash, row_counts, "
                       "completed_at) VALUES(?,?,?,?,?)"),
        core::sqlArgs(migrationId, userId, sourceHash, QString::fromStdString(counts.dump()),
                      core::Clock::instance().nowMs()));
    co_await receipt;
}
