#pragma once

// Copies a prepared guest working copy into an account database: the 21 guest tables
// in a fixed order, row by row with a read-back check of each row, and a receipt row,
// all in one transaction of the account database. Also the checks around it: the
// receipt, the prepared mark of the working copy, the historical-import probe and
// the integrity check.
//
// Safe SQL: only names from the fixed table list are ever copied; every table and
// column name that reaches a statement is quoted as an identifier; values are bound.

#include "core/sqlite/sqlite_database.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class GuestMigrationCopy {
public:
    using Database = std::shared_ptr<core::SqliteDatabase>;
    using Executor = std::shared_ptr<core::SqliteExecutor>;
    using Progress = std::function<void(const QString &table, qint64 done, qint64 total)>;

    static constexpr int kCopyBatch = 20;
    static constexpr int kProbePage = 200;

    // The copied tables, in copy order, and the tables that are never guest data.
    static const QStringList &copiedTables();
    static const QStringList &neverCopiedTables();

    static QCoro::Task<void> copy(Database workingCopy, Database accountDatabase, QString migrationId,
                                  Progress onProgress, QString sourceHash, qint64 userId);
    // Whether the account holds the receipt of `migrationId`; a receipt of another user
    // or source fails with "游客迁移回执不匹配".
    static QCoro::Task<bool> hasReceipt(Executor database, QString migrationId, QString sourceHash, qint64 userId);
    static QCoro::Task<bool> exists(Executor database, QString table);
    static QCoro::Task<void> ensureReceiptTable(Executor transaction);
    static QCoro::Task<void> markPrepared(Executor transaction, QString migrationId, QString sourceHash, qint64 userId);
    static QCoro::Task<bool> isPrepared(Executor database, QString migrationId, QString sourceHash, qint64 userId);
    // Throws GuestMigrationHistoryConflict when a live id of the copy is already in the
    // account.
    static QCoro::Task<void> checkForHistoricalImport(Database workingCopy, Database accountDatabase);
    // PRAGMA quick_check must say "ok".
    static QCoro::Task<void> checkDatabase(Executor database);
    // Whether a table outside the never-copied set holds a row.
    static QCoro::Task<bool> hasData(Executor database);
    static QCoro::Task<qint64> _nextRootSort(Executor transaction);
    static bool _sameValue(const core::SqlValue &written, const core::SqlValue &readBack);

    // A name as an SQL identifier: in double quotes, inner quotes doubled.
    static QString quoteIdentifier(const QString &name);

    // Tests: runs after each batch is written inside the copy transaction.
    static void setBatchHookForTesting(std::function<void(const QString &table, qint64 done)> hook);

private:
    static QCoro::Task<void> _copyInTransaction(std::shared_ptr<core::SqliteTransaction> transaction,
                                                Database workingCopy, QStringList presentTables, QString migrationId,
                                                Progress onProgress, QString sourceHash, qint64 userId);
};

// The exception texts of the guest-data work the account session tells apart.
QString guestBookBackupFailureText();
QString guestMigrationHistoryConflictText();
