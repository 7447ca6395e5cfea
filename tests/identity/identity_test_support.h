#pragma once

// Shared set-up of the identity tests: virtual time (the repair time is the clock's
// "now"), ids from a seeded source, a log capture, and rows written straight into a
// real writer database file: the guest's current database, or a separately opened
// file (the working copy and the account's database of the renumbering).

#include "await.h"
#include "log_capture.h"
#include "virtual_time.h"

#include "core/sqlite/sql_value.h"
#include "core/sqlite/sqlite_database.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_identity_repair_util.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace identitytest {

// 2026-01-05 09:00 UTC+8, the virtual clock's start: every repair time in these tests.
inline constexpr qint64 kRepairTime = 1767574800000;
// The usn and time rows start with, so that a repair's marks are told apart.
inline constexpr qint64 kOldUsn = 5;
inline constexpr qint64 kOldTime = 1000;

using Columns = QList<QPair<QString, core::SqlValue>>;

// Where a fixture writes and reads: the current database (no handle) or a file.
class RowWriter {
public:
    explicit RowWriter(std::shared_ptr<core::SqliteDatabase> db = nullptr) : m_db(std::move(db)) {}

    void exec(const QString &sql, core::SqlArgs args = {}) const;
    core::SqlRows query(const QString &sql, core::SqlArgs args = {}) const;
    qint64 count(const QString &table, const QString &where = QStringLiteral("1"), core::SqlArgs args = {}) const;
    // The row of `table` with that id; an empty row when there is none.
    core::SqlRow row(const QString &table, const QString &id) const;
    QString text(const QString &sql, core::SqlArgs args = {}) const;
    QStringList ids(const QString &table) const;
    void insert(const QString &table, const Columns &columns) const;

    // Synced rows with usn kOldUsn, dirty 0 and updatedAt kOldTime unless `extra` says
    // otherwise (a later column of the same name wins).
    void synced(const QString &table, const QString &id, const Columns &extra = {}) const;
    // Every row of every table, as text: for "nothing changed".
    QString dump() const;

private:
    std::shared_ptr<core::SqliteDatabase> m_db;
};

class IdentityTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The guest's current database.
    const RowWriter &db() const { return m_current; }

    std::optional<SyncIdentityRepairResult> repair(const QStringList &ids, const QString &kind);
    // repairInTransaction inside a transaction of the current database; its error
    // reaches the caller.
    SyncIdentityRepairResult repairInTransaction(const QString &kind, const QStringList &ids);
    // Runs `step` inside one transaction of the current database; an error reaches the
    // caller (after the rollback).
    void inTransaction(const std::function<QCoro::Task<void>(WriterTransaction)> &step);

    // The book_reader_progress table some databases carry.
    void addReaderProgressTable();

    std::shared_ptr<testenv::VirtualTime> time;
    std::unique_ptr<testenv::LogCapture> log;

private:
    RowWriter m_current;
};

// A document with one node per target id, each bound to it.
QString mindMapBoundTo(const QStringList &targetIds);

} // namespace identitytest
