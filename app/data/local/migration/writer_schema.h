#pragma once

// Building blocks of the writer schema's create and upgrade steps. All of them run
// on the database thread with the connection of the file being opened, inside the
// opening's exclusive transaction.

#include "core/sqlite/sqlite_connection.h"
#include "data/local/migration/writer_schema_sql.h"

#include <functional>

namespace writer_schema {

// Splits an index script at every ";", skips empty pieces and runs each piece.
void runIndexScript(core::SqliteConnection &db, const QString &script);
inline void runIndexScript(core::SqliteConnection &db, const char *script)
{
    runIndexScript(db, QString::fromUtf8(script));
}

bool hasTable(core::SqliteConnection &db, const QString &table);
bool hasColumn(core::SqliteConnection &db, const QString &table, const QString &column);
// ALTER TABLE … ADD COLUMN, only when PRAGMA table_info shows no such column.
void addColumnIfMissing(core::SqliteConnection &db, const QString &table, const QString &column,
                        const QString &definition);

// The statistic table's later columns (no default, no back-fill: older rows read NULL).
void upgradeStatisticSessionTiming(core::SqliteConnection &db);
void upgradeStatisticTotalWordCount(core::SqliteConnection &db);

// The chapter replay tables, their index, the usage row and the triggers; every
// statement tolerates a file that already has them.
void createChapterReplay(core::SqliteConnection &db);
// The starting texts' pieces and lists, and the triggers that remove them with their
// segments and count the pieces' bytes.
void createReplayBaselines(core::SqliteConnection &db);

// Every index of the current schema: the search indexes, the 19 scripts and the two
// indexes that belong to single steps.
void createAllIndexes(core::SqliteConnection &db);

// A seam for the tests: called after each upgrade step (with the version the step
// brings the file to), and after the create step (with 0). An exception thrown by it
// fails the step like a failing statement would.
void setStepHookForTesting(std::function<void(int step)> hook);
void afterStep(int step);

} // namespace writer_schema

// The global search's partial expression indexes on book, volume and chapter.
class BookSearchSchema {
public:
    static void createIndexes(core::SqliteConnection &db);
};
