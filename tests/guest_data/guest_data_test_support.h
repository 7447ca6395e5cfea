#pragma once

// Shared set-up of the guest-data tests: virtual time, a logged-in account session,
// the real archive writer, and guest and account databases filled with rows of every
// table the merge copies (BLOBs included), on real database files.

#include "await.h"
#include "log_capture.h"
#include "test_env.h"
#include "virtual_time.h"

#include "core/sqlite/sqlite_database.h"
#include "data/account/account_hooks.h"
#include "data/local/account_session_source.h"

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace guestdatatest {

inline constexpr qint64 kGuestUser = 7;

using Database = std::shared_ptr<core::SqliteDatabase>;

// Runs one statement; gives its rows.
core::SqlRows rowsOf(const Database &db, const QString &sql, core::SqlArgs args = {});
qint64 countOf(const Database &db, const QString &table);
// Every table's rows as text, in rowid order (tables by name).
QString dumpOf(const Database &db, const QStringList &skipTables = {});
// Adds `rows` rows to every copied table (values made from `tag`), with a BLOB in the
// replay baselines; books named `bookName` + index.
void fillAllTables(const Database &db, const QString &tag, int rows, const QString &bookName = QStringLiteral("书"));
// The file's digest.
QString fileHash(const QString &path);

// The real archive writer, except that a book named "坏书" fails to encode.
void installArchiveFailingOnBadBook();

class GuestDataTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The guest's database file, filled and closed.
    void makeGuestDatabase(const QString &tag, int rows = 3, const QString &bookName = QStringLiteral("书"));
    // The account's database, with rows of its own, then closed.
    void makeAccountDatabase(int rows = 2);
    // A separate connection to the account's file (closed by TearDown).
    Database openAccount();
    Database openFile(const QString &path);

    GuestMigrationResult migrate(bool captureGuest);
    QString storeFolder() const;
    QString sealedPath(const QString &migrationId) const;

    std::shared_ptr<testenv::VirtualTime> time;
    std::shared_ptr<SimpleAccountSessionSource> session;
    std::unique_ptr<testenv::LogCapture> log;
    QList<Database> opened;
};

} // namespace guestdatatest
