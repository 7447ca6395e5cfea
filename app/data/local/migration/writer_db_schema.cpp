// The create and upgrade steps of the writer databases.

#include "data/local/migration/schema_log.h"
#include "data/local/migration/writer_schema.h"
#include "data/local/writer_db.h"

#include <mutex>

namespace writer_schema {

namespace {
// Guards g_stepHook, which may be set on one thread while the database thread reads it.
std::mutex g_hookMutex;
std::function<void(int)> g_stepHook;
} // namespace

// An empty function switches the seam off again. The hook is global, so it sees the steps of every
// writer database opened while it is set.
void setStepHookForTesting(std::function<void(int)> hook)
{
    std::lock_guard<std::mutex> guard(g_hookMutex);
    g_stepHook = std::move(hook);
}

void afterStep(int step)
{
    std::function<void(int)> hook;
    {
        // The hook is copied under the lock and called after the release. std::mutex is not
        // recursive, so a hook that itself called setStepHookForTesting() would otherwise block on
        // its own thread.
        std::lock_guard<std::mutex> guard(g_hookMutex);
        hook = g_stepHook;
    }
    if (hook) hook(step);
}

// Only builds the text; the caller runs it. The statement has no IF NOT EXISTS, so it fails on a
// table that is already there. The definition of lastInputPosition is repeated in
// _addChapterLastInputPositionColumns() and must stay the same in both.
QString chapterTableSQL(const QString &table)
{
    return QStringLiteral(R"sql(CREATE TABLE %1 (
  id TEXT PRIMARY KEY,
  bookId TEXT,
  volumeId TEXT,
  title TEXT,
  content TEXT,
  lastInputPosition INTEGER NOT NULL DEFAULT -1,
  wordCount INTEGER,
  type INTEGER,
  sort INTEGER,
  usn INTEGER,
  conflict INTEGER,
  dirty INTEGER,
  expunged INTEGER,
  createdAt INTEGER,
  updatedAt INTEGER,
  deletedAt INTEGER
))sql")
        .arg(table);
}

// The split knows nothing of SQL: a semicolon inside a comment line or a quoted string would cut a
// statement in two. Trigger bodies contain semicolons, so the trigger texts go to execute() whole
// and never through here. A comment line without one stays in front of the statement that follows
// it, where SQLite skips it.
void runIndexScript(core::SqliteConnection &db, const QString &script)
{
    const QStringList pieces = script.split(QLatin1Char(';'));
    for (const QString &raw : pieces) {
        const QString piece = raw.trimmed();
        // The text after the last semicolon is usually just a line break. A script with one
        // statement gives two pieces, and the second is dropped here.
        if (piece.isEmpty()) continue;
        db.execute(piece + QLatin1Char(';'));
    }
}

// Matches ordinary tables only, not views or indexes, and compares the name case-sensitively, so
// pass it spelled as in the DDL.
bool hasTable(core::SqliteConnection &db, const QString &table)
{
    const auto rows = db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?"), {table});
    return !rows.empty();
}

bool hasColumn(core::SqliteConnection &db, const QString &table, const QString &column)
{
    // Table names here are our own constants, never input.
    const auto rows = db.query(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    for (const auto &row : rows)
        if (row.value(QStringLiteral("name")).toString() == column) return true;
    return false;
}

// SQLite's ADD COLUMN has no IF NOT EXISTS, hence the check. It matters for tables that an earlier
// step of the same run has just created from the current DDL, column included. An added column
// lands at the end of the table, so files of the same version can differ in column order; address
// columns by name.
void addColumnIfMissing(core::SqliteConnection &db, const QString &table, const QString &column,
                        const QString &definition)
{
    if (hasColumn(db, table, column)) return;
    db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, definition));
}

// Each column is checked by itself, so a file that has only some of the three gets the rest.
void upgradeStatisticSessionTiming(core::SqliteConnection &db)
{
    for (const char *column : {"timingVersion", "sessionSeconds", "idleSeconds"})
        addColumnIfMissing(db, QStringLiteral("book_statistic"), QString::fromUtf8(column), QStringLiteral("INTEGER"));
}

void upgradeStatisticTotalWordCount(core::SqliteConnection &db)
{
    addColumnIfMissing(db, QStringLiteral("book_statistic"), QStringLiteral("totalInputWordCount"),
                       QStringLiteral("INTEGER"));
}

// Must follow createChapterReplay(): the first trigger sits on book_chapter_replay, and the two
// usage triggers update the counter row seeded there. Within the list, each table comes before the
// index and triggers that are attached to it.
void createReplayBaselines(core::SqliteConnection &db)
{
    db.execute(QString::fromUtf8(kReplayPieceTableSQL));
    db.execute(QString::fromUtf8(kReplayBaselineTableSQL));
    db.execute(QString::fromUtf8(kReplayBaselineIndexSQL));
    db.execute(QString::fromUtf8(kReplayBaselineDeleteTriggerSQL));
    db.execute(QString::fromUtf8(kReplayPieceReleaseTriggerSQL));
    db.execute(QString::fromUtf8(kReplayPieceUsageInsertTriggerSQL));
    db.execute(QString::fromUtf8(kReplayPieceUsageDeleteTriggerSQL));
}

void createChapterReplay(core::SqliteConnection &db)
{
    db.execute(QString::fromUtf8(kReplayTableSQL));
    db.execute(QString::fromUtf8(kReplayStepTableSQL));
    db.execute(QString::fromUtf8(kReplayIndexSQL));
    db.execute(QString::fromUtf8(kReplayUsageTableSQL));
    // Seeded before the counting triggers exist, so segments already in the file are summed once
    // here and later changes are counted by the triggers.
    db.execute(QString::fromUtf8(kReplayUsageSeedSQL));
    db.execute(QString::fromUtf8(kReplayUsageInsertTriggerSQL));
    db.execute(QString::fromUtf8(kReplayUsageUpdateTriggerSQL));
    db.execute(QString::fromUtf8(kReplayUsageDeleteTriggerSQL));
    // These last two triggers are attached to book_chapter, which therefore has to exist before
    // this function runs.
    db.execute(QString::fromUtf8(kReplayChapterDeleteTriggerSQL));
    db.execute(QString::fromUtf8(kReplayChapterExpungeTriggerSQL));
}

// _createIndex() covers the search indexes and the scripts. The four statements below are
// otherwise run next to their own tables, so a full rebuild has to name them itself. Every indexed
// table must exist by now.
void createAllIndexes(core::SqliteConnection &db)
{
    WriterDB::_createIndex(db);
    db.execute(QString::fromUtf8(kPetWritingOutboxIndexSQL));
    db.execute(QString::fromUtf8(kContentVisibilityIndexSQL));
    db.execute(QString::fromUtf8(kReplayIndexSQL));
    db.execute(QString::fromUtf8(kReplayBaselineIndexSQL));
}

} // namespace writer_schema

using namespace writer_schema;

// Negating the time makes an ascending index run newest first, with id settling ties: updatedAt
// 200, 100 and NULL give the keys -200, -100 and 0. SQLite uses such an index only for queries
// that spell the same expression and whose conditions imply the WHERE part. Rows with a NULL
// deletedAt or expunged are not indexed.
void BookSearchSchema::createIndexes(core::SqliteConnection &db)
{
    for (const char *table : {"book", "book_volume", "book_chapter"}) {
        const QString t = QString::fromUtf8(table);
        db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_global_search ON %1"
                                  "(-COALESCE(updatedAt, 0), id) WHERE deletedAt = 0 AND expunged = 0")
                       .arg(t));
    }
}

// For the table texts without IF NOT EXISTS. A table that exists is left exactly as it is; columns
// it lacks need addColumnIfMissing().
void WriterDB::_createTableIfMissing(core::SqliteConnection &db, const QString &table, const QString &createSql)
{
    if (!hasTable(db, table)) db.execute(createSql);
}

// Builds an empty file directly at the current schema, without walking through the upgrade steps.
// Whatever an upgrade step adds must therefore also be in the texts used here, or new and upgraded
// files would differ.
void WriterDB::_onCreateTable(core::SqliteConnection &db, int version, SchemaLog &log)
{
    const QStringList batch = {
        QString::fromUtf8(kGroupTableSQL),
        QString::fromUtf8(kBookTableSQL),
        QString::fromUtf8(kVolumeTableSQL),
        chapterTableSQL(QStringLiteral("book_chapter")),
        QString::fromUtf8(kChapterHistoryTableSQL),
        chapterTableSQL(QStringLiteral("book_chapter_conflict")),
        QString::fromUtf8(kStatisticTableSQL),
        QString::fromUtf8(kPetWritingOutboxTableSQL),
        QString::fromUtf8(kCodeWordPlanTableSQL),
        QString::fromUtf8(kSyncTableSQL),
        QString::fromUtf8(kMemoGroupTableSQL),
        QString::fromUtf8(kMemoNoteTableSQL),
        QString::fromUtf8(kMemoAssetTableSQL),
        QString::fromUtf8(kBookCharacterTableSQL),
        QString::fromUtf8(kBookCharacterGroupTableSQL),
        QString::fromUtf8(kBookCharacterRelationTableSQL),
        QString::fromUtf8(kBookCharacterMentionTableSQL),
        QString::fromUtf8(kBookForeshadowTableSQL),
        QString::fromUtf8(kBookMindMapTableSQL),
        QString::fromUtf8(kCharacterScanMetaTableSQL),
        QString::fromUtf8(kFeatureSyncStateTableSQL),
        QString::fromUtf8(kContentVisibilityTableSQL),
        QString::fromUtf8(kContentVisibilityIndexSQL),
    };
    for (const QString &statement : batch) db.execute(statement);
    db.execute(QString::fromUtf8(kPetWritingOutboxIndexSQL));
    // Comes after the batch because its triggers need book_chapter, and before the baselines,
    // which build on its tables.
    createChapterReplay(db);
    createReplayBaselines(db);
    log.d(QStringLiteral("创建写作数据表 %1").arg(version));
    // The shorter _createIndex() is enough: the outbox, visibility and both replay indexes have
    // been created above.
    _createIndex(db);
    log.d(QStringLiteral("创建写作数据表 %1 中的索引").arg(version));
    afterStep(0);
}

// Needs all the tables the scripts name; one missing table fails the step. Existing indexes are
// skipped by name, so a changed definition under an old name would not take effect here.
void WriterDB::_createIndex(core::SqliteConnection &db)
{
    BookSearchSchema::createIndexes(db);
    for (const char *script :
         {kBookIndexSQL, kChapterIndexSQL, kChapterHistoryIndexSQL, kGroupIndexSQL, kStatisticIndexSQL,
          kCodeWordPlanIndexSQL, kSyncIndexSQL, kVolumeIndexSQL, kMemoGroupIndexSQL, kMemoNoteIndexSQL,
          kMemoAssetIndexSQL, kBookCharacterIndexSQL, kBookCharacterGroupIndexSQL, kBookCharacterRelationIndexSQL,
          kBookCharacterMentionIndexSQL, kBookForeshadowIndexSQL, kBookMindMapIndexSQL, kCharacterScanMetaIndexSQL,
          kFeatureSyncStateIndexSQL})
        runIndexScript(db, script);
}

void WriterDB::_optimizeIndex(core::SqliteConnection &db, SchemaLog &log)
{
    // Names starting with sqlite_ belong to the indexes SQLite makes for PRIMARY KEY and UNIQUE,
    // which cannot be dropped. All others go, including any that createAllIndexes() does not bring
    // back.
    const auto rows =
        db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%'"));
    for (const auto &row : rows) {
        // The name comes from the file's own catalogue; quote it as an identifier.
        QString name = row.value(0).toString();
        // Inside a quoted identifier a double quote is written twice: a"b becomes "a""b".
        name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        db.execute(QStringLiteral("DROP INDEX IF EXISTS \"%1\";").arg(name));
    }
    // Rebuilt after every table step, so the full current set (including the two
    // indexes that belong to single steps) can be created.
    createAllIndexes(db);
    log.i(QStringLiteral("数据库所有索引已更新"));
}

// SQLite cannot change a column's type in place, so the table is renamed, created anew, filled and
// the old one dropped. The cast turns the text '12' into 12, keeps NULL, and makes 0 of text with
// no leading number. Only the columns listed in the INSERT survive.
void WriterDB::_fixVolumeTableOfSort(core::SqliteConnection &db)
{
    const QStringList batch = {
        QStringLiteral("ALTER TABLE book_volume RENAME TO book_volume_temp"),
        QString::fromUtf8(kVolumeTableSQL),
        QStringLiteral("INSERT INTO book_volume (id, bookId, title, sort, usn, dirty, expunged, createdAt, updatedAt, "
                       "deletedAt) SELECT id, bookId, title, CAST(sort AS INTEGER), usn, dirty, expunged, createdAt, "
                       "updatedAt, deletedAt FROM book_volume_temp"),
        QStringLiteral("DROP TABLE IF EXISTS book_volume_temp"),
    };
    // The order is fixed. The rename frees the name for a plain CREATE TABLE, and the drop must
    // precede the index script: a renamed table keeps its indexes under their names, and IF NOT
    // EXISTS would then skip the new ones.
    for (const QString &statement : batch) db.execute(statement);
    // The old table took its indexes with it; the rebuilt one gets them back.
    runIndexScript(db, kVolumeIndexSQL);
}

// The indexes are created here because the full rebuild runs only for version-1 files; a file
// coming from version 2 or 3 gets them from this step alone.
void WriterDB::_createMemoTables(core::SqliteConnection &db, SchemaLog &log)
{
    _createTableIfMissing(db, QStringLiteral("memo_group"), QString::fromUtf8(kMemoGroupTableSQL));
    _createTableIfMissing(db, QStringLiteral("memo_note"), QString::fromUtf8(kMemoNoteTableSQL));
    _createTableIfMissing(db, QStringLiteral("memo_asset"), QString::fromUtf8(kMemoAssetTableSQL));
    runIndexScript(db, kMemoGroupIndexSQL);
    runIndexScript(db, kMemoNoteIndexSQL);
    runIndexScript(db, kMemoAssetIndexSQL);
    log.i(QStringLiteral("备忘录数据表已创建"));
}

void WriterDB::_addBookCoverPresetColumn(core::SqliteConnection &db, SchemaLog &log)
{
    addColumnIfMissing(db, QStringLiteral("book"), QStringLiteral("coverPreset"), QStringLiteral("TEXT DEFAULT ''"));
    log.i(QStringLiteral("书籍内置封面字段已更新"));
}

void WriterDB::_createCodeWordPlanTable(core::SqliteConnection &db)
{
    _createTableIfMissing(db, QStringLiteral("code_word_plan"), QString::fromUtf8(kCodeWordPlanTableSQL));
    runIndexScript(db, kCodeWordPlanIndexSQL);
}

// feature_sync_state is created from the current text, so it already has lastUsn and step 9 finds
// nothing to add for these files.
void WriterDB::_createCharacterTables(core::SqliteConnection &db, SchemaLog &log)
{
    _createTableIfMissing(db, QStringLiteral("book_character"), QString::fromUtf8(kBookCharacterTableSQL));
    _createTableIfMissing(db, QStringLiteral("book_character_group"), QString::fromUtf8(kBookCharacterGroupTableSQL));
    _createTableIfMissing(db, QStringLiteral("book_character_relation"),
                          QString::fromUtf8(kBookCharacterRelationTableSQL));
    _createTableIfMissing(db, QStringLiteral("book_character_mention"),
                          QString::fromUtf8(kBookCharacterMentionTableSQL));
    _createTableIfMissing(db, QStringLiteral("character_scan_meta"), QString::fromUtf8(kCharacterScanMetaTableSQL));
    _createTableIfMissing(db, QStringLiteral("feature_sync_state"), QString::fromUtf8(kFeatureSyncStateTableSQL));
    runIndexScript(db, kBookCharacterIndexSQL);
    runIndexScript(db, kBookCharacterGroupIndexSQL);
    runIndexScript(db, kBookCharacterRelationIndexSQL);
    runIndexScript(db, kBookCharacterMentionIndexSQL);
    runIndexScript(db, kCharacterScanMetaIndexSQL);
    runIndexScript(db, kFeatureSyncStateIndexSQL);
    log.i(QStringLiteral("角色管理数据表已创建"));
}

void WriterDB::_createForeshadowTable(core::SqliteConnection &db, SchemaLog &log)
{
    _createTableIfMissing(db, QStringLiteral("book_foreshadow"), QString::fromUtf8(kBookForeshadowTableSQL));
    runIndexScript(db, kBookForeshadowIndexSQL);
    log.i(QStringLiteral("伏笔管理数据表已创建"));
}

// Both tables must keep the same columns. SQLite accepts a NOT NULL column in ADD COLUMN only with
// a non-NULL default; chapters already stored read -1.
void WriterDB::_addChapterLastInputPositionColumns(core::SqliteConnection &db, SchemaLog &log)
{
    for (const char *table : {"book_chapter", "book_chapter_conflict"})
        addColumnIfMissing(db, QString::fromUtf8(table), QStringLiteral("lastInputPosition"),
                           QStringLiteral("INTEGER NOT NULL DEFAULT -1"));
    log.i(QStringLiteral("章节最后输入位置字段已更新"));
}

void WriterDB::_createMindMapTable(core::SqliteConnection &db, SchemaLog &log)
{
    _createTableIfMissing(db, QStringLiteral("book_mind_map"), QString::fromUtf8(kBookMindMapTableSQL));
    runIndexScript(db, kBookMindMapIndexSQL);
    log.i(QStringLiteral("脑图数据表已创建"));
}

void WriterDB::_addBookMindMapMarkerJsonColumn(core::SqliteConnection &db, SchemaLog &log)
{
    addColumnIfMissing(db, QStringLiteral("book"), QStringLiteral("mindMapMarkerJson"),
                       QStringLiteral("TEXT DEFAULT ''"));
    log.i(QStringLiteral("书籍脑图节点标记字段已更新"));
}

// Every test compares with the version the file started from, so the steps add up: a file at
// version 11 runs 12, 14, 15, 16 and 17. newVersion only appears in the log line and does not stop
// the steps earlier. A new step goes after the last numbered block, since later steps rely on the
// tables of earlier ones.
void WriterDB::_onUpgradeTable(core::SqliteConnection &db, int oldVersion, int newVersion, SchemaLog &log)
{
    log.d(QStringLiteral("更新写作数据表 %1 到 %2").arg(oldVersion).arg(newVersion));
    // A version-1 file lacks the tables that later steps create, so its full index
    // rebuild runs once those steps are done, at the end.
    const bool rebuildIndexesAtEnd = oldVersion < 2;
    if (oldVersion < 3) {
        _fixVolumeTableOfSort(db);
        afterStep(3);
    }
    if (oldVersion < 4) {
        _createMemoTables(db, log);
        _addBookCoverPresetColumn(db, log);
        _createCodeWordPlanTable(db);
        _createCharacterTables(db, log);
        _createForeshadowTable(db, log);
        afterStep(4);
    }
    if (oldVersion < 5) {
        _addChapterLastInputPositionColumns(db, log);
        afterStep(5);
    }
    if (oldVersion < 6) {
        _createMindMapTable(db, log);
        afterStep(6);
    }
    if (oldVersion < 7) {
        _addBookMindMapMarkerJsonColumn(db, log);
        afterStep(7);
    }
    if (oldVersion < 8) {
        // Has to come after step 3, whose rebuild of book_volume drops that table's indexes and
        // restores only those of its script.
        BookSearchSchema::createIndexes(db);
        afterStep(8);
    }
    if (oldVersion < 9) {
        db.execute(QString::fromUtf8(kContentVisibilityTableSQL));
        db.execute(QString::fromUtf8(kContentVisibilityIndexSQL));
        // Covers both cases: a missing table is created with lastUsn, and an existing one without
        // it gets the column from the next call.
        _createTableIfMissing(db, QStringLiteral("feature_sync_state"), QString::fromUtf8(kFeatureSyncStateTableSQL));
        addColumnIfMissing(db, QStringLiteral("feature_sync_state"), QStringLiteral("lastUsn"),
                           QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
        afterStep(9);
    }
    if (oldVersion < 10) {
        upgradeStatisticSessionTiming(db);
        afterStep(10);
    }
    if (oldVersion < 11) {
        upgradeStatisticTotalWordCount(db);
        afterStep(11);
    }
    if (oldVersion < 12) {
        createChapterReplay(db);
        afterStep(12);
    }
    // Version 13 added nothing to the schema.
    if (oldVersion < 14) {
        db.execute(QString::fromUtf8(kPetWritingOutboxTableSQL));
        afterStep(14);
    }
    if (oldVersion < 15) {
        // Adds just the one index of the history script that such files may lack, instead of
        // running the whole script.
        db.execute(QString::fromUtf8(kChapterHistoryRecentIndexSQL));
        afterStep(15);
    }
    if (oldVersion < 16) {
        db.execute(QString::fromUtf8(kPetWritingOutboxIndexSQL));
        afterStep(16);
    }
    if (oldVersion < 17) {
        // Stored segments keep their whole streams; new ones share pieces.
        createReplayBaselines(db);
        afterStep(17);
    }
    if (rebuildIndexesAtEnd) {
        // Also drops and recreates the indexes that the steps above have just made. The hook
        // therefore reports 2 last, after 17.
        _optimizeIndex(db, log);
        afterStep(2);
    }
}
