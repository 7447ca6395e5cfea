// Files of every older schema version, built here from the DDL of their time, upgrade
// to the schema of a new file with their rows intact; a failure at any step leaves
// the file exactly as it was, and the next open tries again.

#include "db_test_support.h"

#include "data/local/migration/writer_schema.h"
#include "data/local/writer_db.h"
#include "data/local/mapper/tb_chapter_edit_journal.h"
#include "data/local/writer_extra_indexes.h"
#include "test_env.h"

#include <QDir>

using dbtest::run;

namespace {

// ---- the DDL of the older versions --------------------------------------------------

QString bookTable(int v)
{
    // The columns common to all versions come first and later ones are appended, which is also
    // where ALTER TABLE ADD COLUMN puts them. Version 5, for example, has coverPreset but not yet
    // mindMapMarkerJson.
    QStringList cols = {"id TEXT PRIMARY KEY", "groupId TEXT", "recentChapterId TEXT", "cover TEXT", "name TEXT",
                        "author TEXT", "tag TEXT", "quickInput TEXT", "sort INTEGER", "usn INTEGER", "dirty INTEGER",
                        "expunged INTEGER", "createdAt INTEGER", "updatedAt INTEGER", "deletedAt INTEGER"};
    if (v >= 4) cols << "coverPreset TEXT DEFAULT ''";
    if (v >= 7) cols << "mindMapMarkerJson TEXT DEFAULT ''";
    return QStringLiteral("CREATE TABLE book (%1)").arg(cols.join(", "));
}

QString volumeTable(int v)
{
    // Before version 3 the sort column was declared TEXT.
    return QStringLiteral("CREATE TABLE book_volume (id TEXT PRIMARY KEY, bookId TEXT, title TEXT, sort %1, usn TEXT, "
                          "dirty INTEGER, expunged TEXT, createdAt INTEGER, updatedAt INTEGER, deletedAt INTEGER)")
        .arg(v >= 3 ? "INTEGER" : "TEXT");
}

// Serves both book_chapter and book_chapter_conflict, which share one layout, so a column added
// here by version appears in both tables of a fixture.
QString chapterTable(const QString &name, int v)
{
    QStringList cols = {"id TEXT PRIMARY KEY", "bookId TEXT", "volumeId TEXT", "title TEXT", "content TEXT",
                        "wordCount INTEGER", "type INTEGER", "sort INTEGER", "usn INTEGER", "conflict INTEGER",
                        "dirty INTEGER", "expunged INTEGER", "createdAt INTEGER", "updatedAt INTEGER",
                        "deletedAt INTEGER"};
    // SQLite accepts a NOT NULL column in ALTER TABLE only with a default that is not NULL;
    // through that default, rows stored before the column existed read as -1.
    if (v >= 5) cols << "lastInputPosition INTEGER NOT NULL DEFAULT -1";
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(name, cols.join(", "));
}

QString statisticTable(int v)
{
    QStringList cols = {"id TEXT PRIMARY KEY", "inputSeconds INTEGER", "inputWordCount INTEGER", "usn INTEGER",
                        "dirty INTEGER", "createdAt INTEGER", "updatedAt INTEGER"};
    // Two separate steps: a version-10 file has the three timing columns but not the total, which
    // arrives with 11. None of the four has a default, so older rows read NULL in them.
    if (v >= 10) cols << "timingVersion INTEGER" << "sessionSeconds INTEGER" << "idleSeconds INTEGER";
    if (v >= 11) cols << "totalInputWordCount INTEGER";
    return QStringLiteral("CREATE TABLE book_statistic (%1)").arg(cols.join(", "));
}

QString featureSyncStateTable(int v)
{
    // The short form stands for versions 4 to 8, since buildFixture creates the table from version
    // 4 on.
    return v >= 9 ? QString::fromUtf8(writer_schema::kFeatureSyncStateTableSQL)
                  : QStringLiteral("CREATE TABLE feature_sync_state (feature TEXT PRIMARY KEY, initialized INTEGER, "
                                   "initializedAt INTEGER)");
}

// What a release of schema version `v` created for a new file.
void buildFixture(core::SqliteConnection &db, int v)
{
    using namespace writer_schema;
    // Tables taken from the writer_schema constants have the form a new file gets today; the ones
    // whose columns changed are spelled out above. If a later step alters one of the shared
    // tables, its older form has to be written here too, or old fixtures would already contain the
    // change and the step would go untested.
    db.execute(QString::fromUtf8(kGroupTableSQL));
    db.execute(bookTable(v));
    db.execute(volumeTable(v));
    db.execute(chapterTable(QStringLiteral("book_chapter"), v));
    db.execute(QString::fromUtf8(kChapterHistoryTableSQL));
    db.execute(chapterTable(QStringLiteral("book_chapter_conflict"), v));
    db.execute(statisticTable(v));
    db.execute(QString::fromUtf8(kSyncTableSQL));
    if (v >= 4) {
        for (const char *t : {kMemoGroupTableSQL, kMemoNoteTableSQL, kMemoAssetTableSQL, kCodeWordPlanTableSQL,
                              kBookCharacterTableSQL, kBookCharacterGroupTableSQL, kBookCharacterRelationTableSQL,
                              kBookCharacterMentionTableSQL, kCharacterScanMetaTableSQL, kBookForeshadowTableSQL})
            db.execute(QString::fromUtf8(t));
        db.execute(featureSyncStateTable(v));
    }
    if (v >= 6) db.execute(QString::fromUtf8(kBookMindMapTableSQL));
    if (v >= 9) {
        db.execute(QString::fromUtf8(kContentVisibilityTableSQL));
        db.execute(QString::fromUtf8(kContentVisibilityIndexSQL));
    }
    if (v >= 12) createChapterReplay(db);
    if (v >= 17) createReplayBaselines(db);
    // The outbox table came with 14 and its index with 16, so versions 14 and 15 have the table
    // without the index. The upgrade must add the index to those files without creating the table
    // again.
    if (v >= 14) db.execute(QString::fromUtf8(kPetWritingOutboxTableSQL));
    if (v >= 16) db.execute(QString::fromUtf8(kPetWritingOutboxIndexSQL));

    if (v == 1) {
        // The first release's few indexes, one of them gone from later scripts.
        db.execute(QStringLiteral("CREATE INDEX idx_book_groupId ON book(groupId)"));
        db.execute(QStringLiteral("CREATE INDEX idx_book_chapter_bookId ON book_chapter(bookId)"));
        db.execute(QStringLiteral("CREATE INDEX idx_book_chapter_title ON book_chapter(title)"));
        db.execute(QStringLiteral("CREATE INDEX idx_book_volume_bookId ON book_volume(bookId)"));
    } else {
        // The indexes come after all the tables, because CREATE INDEX fails when its table is
        // missing. For the same reason the memo and character scripts wait for version 4 and the
        // mind map script for version 6, like their tables.
        QList<const char *> scripts = {kBookIndexSQL, kChapterIndexSQL, kGroupIndexSQL, kStatisticIndexSQL,
                                       kSyncIndexSQL, kVolumeIndexSQL};
        if (v >= 4)
            scripts << kMemoGroupIndexSQL << kMemoNoteIndexSQL << kMemoAssetIndexSQL << kCodeWordPlanIndexSQL
                    << kBookCharacterIndexSQL << kBookCharacterGroupIndexSQL << kBookCharacterRelationIndexSQL
                    << kBookCharacterMentionIndexSQL << kCharacterScanMetaIndexSQL << kFeatureSyncStateIndexSQL
                    << kBookForeshadowIndexSQL;
        if (v >= 6) scripts << kBookMindMapIndexSQL;
        for (const char *s : scripts) runIndexScript(db, s);
        // The history script before version 15 had two indexes.
        db.execute(QStringLiteral("CREATE INDEX idx_book_chapter_history_chapterId ON book_chapter_history(chapterId)"));
        db.execute(QStringLiteral("CREATE INDEX idx_book_chapter_history_createdAt ON book_chapter_history(createdAt)"));
        // Versions 2 to 14 have just the two history indexes above; the one over chapter and time
        // comes with 15.
        if (v >= 15) db.execute(QString::fromUtf8(kChapterHistoryRecentIndexSQL));
        if (v >= 8) BookSearchSchema::createIndexes(db);
    }
    // The stamp tells the opening code how old the file is, and thereby which steps it runs.
    db.setUserVersion(v);
}

// Rows an author had in that file.
void addRows(core::SqliteConnection &db, int v)
{
    // There is no column list here, nor for book_volume below, so the number of values must match
    // the table exactly; a column added to either table makes the insert fail.
    db.execute(QStringLiteral("INSERT INTO book_group VALUES ('g1', '连载', 1, 5, 0, 0, 100, 200)"));
    // The columns are named because the table is wider in later versions. The same statement then
    // fits all of them, and the newer columns take their defaults.
    db.execute(QStringLiteral("INSERT INTO book(id, groupId, name, author, sort, usn, dirty, expunged, createdAt, "
                              "updatedAt, deletedAt) VALUES ('b1', 'g1', '长夜', '作者', 1, 9, 1, 0, 100, 200, 0)"));
    // Before version 3 the sort value is the text '12', afterwards the integer 12. Both must end
    // as the integer 12, while usn '80' and expunged '0' have to stay text.
    db.execute(QStringLiteral("INSERT INTO book_volume VALUES ('v1', 'b1', '第一卷', ?, '80', 0, '0', 100, 200, 0)"),
               {v < 3 ? core::SqlValue(QStringLiteral("12")) : core::SqlValue(12)});
    db.execute(QStringLiteral("INSERT INTO book_chapter(id, bookId, volumeId, title, content, wordCount, type, sort, "
                              "usn, conflict, dirty, expunged, createdAt, updatedAt, deletedAt) VALUES ('c1', 'b1', "
                              "'v1', '第一章', ?, 4, 0, 1, 0, 0, 1, 0, 100, 200, 0)"),
               {QStringLiteral("夜色很深。")});
    db.execute(QStringLiteral("INSERT INTO book_chapter_history(chapterId, title, content, wordCount, createdAt, "
                              "updatedAt) VALUES ('c1', '第一章', '旧稿', 2, 50, 50)"));
    db.execute(QStringLiteral("INSERT INTO book_statistic(id, inputSeconds, inputWordCount, usn, dirty, createdAt, "
                              "updatedAt) VALUES ('s1', 60, 300, 0, 1, 100, 160)"));
    db.execute(QStringLiteral("INSERT INTO book_sync(lastSyncUsn) VALUES (42)"));
    if (v >= 4) {
        db.execute(QStringLiteral("INSERT INTO memo_note(id, title, plainText, usn, dirty, expunged, createdAt, "
                                  "updatedAt, deletedAt) VALUES ('m1', '灵感', '一只猫', 3, 0, 0, 1, 2, 0)"));
        // Names just the three columns that the short and the long form of the table share.
        db.execute(QStringLiteral("INSERT INTO feature_sync_state(feature, initialized, initializedAt) VALUES "
                                  "('memo', 1, 5)"));
    }
    if (v >= 12) {
        // The byteCount of 33 differs on purpose-free grounds from the one-byte baseline x'00': a
        // usage figure of 33 can come from the column but not from the length of the blob.
        db.execute(QStringLiteral("INSERT INTO book_chapter_replay(id, chapterId, createdAt, updatedAt, baseline, "
                                  "reason, wordCount, byteCount) VALUES ('r1', 'c1', 1, 1, x'00', 'typing', 0, 33)"));
    }
}

// The rows that must survive, read back as text.
QStringList rowsOf(core::SqliteConnection &db)
{
    QStringList out;
    // Names columns that exist in all versions instead of using `*`, so the lists taken before and
    // after an upgrade can be compared line by line. There is no ORDER BY because addRows stores a
    // single row in each of these tables. typeof(sort) is read as well, since the text '12' and
    // the integer 12 look the same once printed.
    const QStringList queries = {
        "SELECT id, name, sort, usn, dirty, expunged, createdAt, updatedAt FROM book_group",
        "SELECT id, groupId, name, author, sort, usn, dirty, createdAt, updatedAt, deletedAt FROM book",
        "SELECT id, bookId, title, sort, typeof(sort), usn, expunged FROM book_volume",
        "SELECT id, bookId, volumeId, title, content, wordCount, dirty, createdAt, updatedAt FROM book_chapter",
        "SELECT id, chapterId, content, createdAt FROM book_chapter_history",
        "SELECT id, inputSeconds, inputWordCount, dirty FROM book_statistic",
        "SELECT id, lastSyncUsn FROM book_sync",
    };
    for (const QString &q : queries) {
        for (const auto &row : db.query(q)) {
            QStringList values;
            for (int i = 0; i < row.size(); ++i) values << row.value(i).toString();
            // One line per row, its values joined by bars: the volume of a version-2 file reads
            // v1|b1|第一卷|12|text|80|0.
            out << values.join(QLatin1Char('|'));
        }
    }
    return out;
}

// Needs a user id whose file does not exist yet, because the tables are created without IF NOT
// EXISTS. The raw connection ends with the function, so the caller can open the path through
// _initDB afterwards.
QString placeFixture(qint64 userId, int version)
{
    QDir().mkpath(WriterDB::databaseFolder());
    const QString path = WriterDB::databasePath(userId);
    auto db = dbtest::openRaw(path);
    buildFixture(*db, version);
    addRows(*db, version);
    return path;
}

// The yardstick for the upgrades: a file that _initDB creates from nothing, under a user id that
// no fixture uses.
QString freshDump()
{
    auto db = run(WriterDB::_initDB(999));
    run(db->close());
    return dbtest::schemaDumpOf(WriterDB::databasePath(999), true);
}

// The steps an upgrade from `version` runs (the version each brings the file to);
// the full index rebuild of a version-1 file runs last and reports as 2.
QList<int> stepsFrom(int version)
{
    QList<int> steps;
    for (int s = version + 1; s <= 17; ++s)
        if (s >= 3 && s != 13) steps << s;
    if (version < 2) steps << 2;
    return steps;
}

// The hook outlives the test that sets it. Clearing it in a destructor also covers a test left
// early by an exception, after which the hook would otherwise go on throwing in later tests.
struct HookReset {
    ~HookReset() { writer_schema::setStepHookForTesting(nullptr); }
};

} // namespace

TEST(WriterUpgrade, EveryOlderVersionReachesTheNewSchemaWithItsRows)
{
    const QString expected = freshDump();
    for (int version = 1; version <= 16; ++version) {
        SCOPED_TRACE(version);
        // The version doubles as the user id, which gives each round its own file.
        const QString path = placeFixture(version, version);
        // The raw connection is a temporary and is gone at the end of this statement, before
        // _initDB opens the file.
        const QStringList before = rowsOf(*dbtest::openRaw(path));
        dbtest::LogCapture log;
        auto db = run(WriterDB::_initDB(version));
        // Reports the version found when the file was opened, not the 17 it has by now.
        EXPECT_EQ(db->versionAtOpen(), version);
        run(db->close());
        EXPECT_TRUE(log.contains(QStringLiteral("更新写作数据表 %1 到 17").arg(version)));
        const QString dump = dbtest::schemaDumpOf(path, true);
        // Compares inside EXPECT_TRUE so that a failure prints the differing lines and not two
        // whole dumps.
        EXPECT_TRUE(dump == expected) << dbtest::lineDiff(expected, dump).toStdString();

        auto raw = dbtest::openRaw(path);
        QStringList after = rowsOf(*raw);
        // The one data change: the volume's text sort became the integer 12.
        EXPECT_TRUE(after.contains(QStringLiteral("v1|b1|第一卷|12|integer|80|0"))) << after.join('\n').toStdString();
        EXPECT_EQ(before.size(), after.size());
        // Rows are matched by position, which works because both lists come from the same queries
        // in the same order. EXPECT_EQ does not end the test when the sizes differ, so the loop is
        // bounded by both lists.
        for (int i = 0; i < before.size() && i < after.size(); ++i) {
            // The volume row is left out because its sort changes type when the file is older than
            // version 3; the check above already covers its final form.
            if (before[i].startsWith(QStringLiteral("v1|"))) continue;
            EXPECT_EQ(before[i], after[i]);
        }
        // New columns: chapters get -1, books '', statistic rows NULL (no back-fill).
        EXPECT_EQ(dbtest::count(*raw, QStringLiteral("SELECT lastInputPosition FROM book_chapter WHERE id='c1'")), -1);
        EXPECT_EQ(raw->query(QStringLiteral("SELECT coverPreset, mindMapMarkerJson FROM book")).front().value(0),
                  core::SqlValue(QString()));
        const auto stat = raw->query(QStringLiteral("SELECT timingVersion, sessionSeconds, idleSeconds, "
                                                    "totalInputWordCount FROM book_statistic"));
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(stat.front().value(i).isNull());
        if (version >= 4) {
            EXPECT_EQ(dbtest::count(*raw, QStringLiteral("memo_note")), 1);
        }
        // The usage row holds the bytes of the segments already stored.
        EXPECT_EQ(dbtest::count(*raw, QStringLiteral("SELECT bytes FROM book_chapter_replay_usage WHERE id=1")),
                  version >= 12 ? 33 : 0);
        // A stored segment keeps its whole stream in its row and lists no pieces.
        if (version >= 12) {
            EXPECT_EQ(raw->query(QStringLiteral("SELECT hex(baseline) FROM book_chapter_replay")).front().value(0),
                      core::SqlValue(QStringLiteral("00")));
            EXPECT_EQ(dbtest::count(*raw, QStringLiteral("book_chapter_replay_baseline")), 0);
        }
        // The obsolete index of the first release is gone; the volume indexes are back.
        EXPECT_FALSE(dbtest::indexNames(*raw).contains(QStringLiteral("idx_book_chapter_title")));
        EXPECT_TRUE(dbtest::indexNames(*raw).contains(QStringLiteral("idx_book_volume_bookId_sort")));
    }
}

TEST(WriterUpgrade, LateVersionsGainOnlyWhatTheirStepsAdd)
{
    // Opens the file just for the call, so no raw connection is left when _initDB runs between the
    // two calls.
    auto objectsOf = [](const QString &path) {
        auto raw = dbtest::openRaw(path);
        return dbtest::tableNames(*raw) + dbtest::indexNames(*raw) + dbtest::triggerNames(*raw);
    };
    struct Case {
        int version;
        QStringList added;
    };
    // Lists what the numbered steps before the last one add; the parts shared by all the cases are
    // appended in the loop. Versions 12 and 13 have equal lists because there is no step 13, and
    // version 14 already has the outbox table but neither of the two indexes.
    const std::vector<Case> cases = {
        {16, {}},
        {15, {"idx_pet_writing_outbox_pending"}},
        {14, {"idx_book_chapter_history_chapterId_createdAt", "idx_pet_writing_outbox_pending"}},
        {13, {"pet_writing_outbox", "idx_book_chapter_history_chapterId_createdAt", "idx_pet_writing_outbox_pending"}},
        {12, {"pet_writing_outbox", "idx_book_chapter_history_chapterId_createdAt", "idx_pet_writing_outbox_pending"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        const QString path = placeFixture(100 + c.version, c.version);
        const QStringList before = objectsOf(path);
        auto db = run(WriterDB::_initDB(100 + c.version));
        run(db->close());
        QStringList gained;
        for (const auto &name : objectsOf(path))
            if (!before.contains(name)) gained << name;
        // Every open also adds our own extra indexes and the edit journal, outside the
        // numbered steps.
        QStringList expected = c.added;
        // And the last step: the starting texts' pieces and lists, an index, four triggers.
        expected << QStringLiteral("book_chapter_replay_piece") << QStringLiteral("book_chapter_replay_baseline")
                 << QStringLiteral("idx_replay_baseline_piece") << QStringLiteral("replay_baseline_delete")
                 << QStringLiteral("replay_piece_release") << QStringLiteral("replay_piece_usage_insert")
                 << QStringLiteral("replay_piece_usage_delete");
        for (const char *extra : {WriterExtraIndexes::kChapterCatalogueIndex, WriterExtraIndexes::kChapterDirtyIndex,
                                  WriterExtraIndexes::kChapterConflictIndex, WriterExtraIndexes::kMemoNoteSearchIndex})
            expected << QString::fromLatin1(extra);
        // The journal brings two names, its table and an index called after the table with
        // `_chapter` added.
        expected << QString::fromLatin1(TBChapterEditJournal::kTable)
                 << QString::fromLatin1(TBChapterEditJournal::kTable) + QStringLiteral("_chapter");
        // The gained names come as tables, indexes and triggers while the expected ones follow the
        // steps, so both are sorted before comparing. For version 16 that makes 13 names: 7 from
        // the last step, 4 extra indexes and 2 for the journal.
        gained.sort();
        expected.sort();
        EXPECT_EQ(gained, expected);
    }

    // A version-11 file gains the replay tables; its usage row then follows each segment.
    const QString path = placeFixture(111, 11);
    auto db = run(WriterDB::_initDB(111));
    run(db->close());
    auto raw = dbtest::openRaw(path);
    EXPECT_EQ(dbtest::count(*raw, QStringLiteral("SELECT bytes FROM book_chapter_replay_usage WHERE id=1")), 0);
    // Inserting a segment shows that the upgraded file has working triggers and not merely the
    // tables: the row goes from 0 to 12 without being written directly.
    raw->execute(QStringLiteral("INSERT INTO book_chapter_replay(id, chapterId, createdAt, updatedAt, baseline, "
                                "reason, wordCount, byteCount) VALUES ('r9', 'c1', 1, 1, x'00', 'typing', 0, 12)"));
    EXPECT_EQ(dbtest::count(*raw, QStringLiteral("SELECT bytes FROM book_chapter_replay_usage WHERE id=1")), 12);
}

TEST(WriterUpgrade, ColumnStepsOnFilesThatHaveTheColumnChangeNothing)
{
    // A version-3 file whose book table already carries coverPreset (written by hand or
    // a half-finished release) upgrades without touching that column's values.
    const QString path = placeFixture(3003, 3);
    {
        auto raw = dbtest::openRaw(path);
        // Version 4 is the one that brings this column, so its step meets a table that already has
        // it. SQLite rejects ADD COLUMN for an existing name, hence the step has to look before it
        // adds.
        raw->execute(QStringLiteral("ALTER TABLE book ADD COLUMN coverPreset TEXT DEFAULT ''"));
        // A value other than the default, so that dropping and adding the column again would be
        // noticed.
        raw->execute(QStringLiteral("UPDATE book SET coverPreset='book_cover_03'"));
    }
    auto db = run(WriterDB::_initDB(3003));
    run(db->close());
    auto raw = dbtest::openRaw(path);
    EXPECT_EQ(raw->query(QStringLiteral("SELECT coverPreset FROM book")).front().value(0).toString(),
              QStringLiteral("book_cover_03"));
    EXPECT_EQ(raw->userVersion(), 17);
}

TEST(WriterUpgrade, AFailureAtAnyStepLeavesTheFileAsItWasAndTheNextOpenRetries)
{
    // Declared ahead of the loops so that the hook is cleared however the test ends.
    HookReset reset;
    for (int version : {1, 2, 3, 8, 11, 14, 15, 16}) {
        SCOPED_TRACE(version);
        const qint64 user = 500 + version;
        const QString path = placeFixture(user, version);
        const QString dumpBefore = dbtest::schemaDumpOf(path, false);
        const QStringList rowsBefore = rowsOf(*dbtest::openRaw(path));
        // All the rounds use the same file, so each one also relies on the previous failure having
        // been undone completely. For version 15 the open fails first at 16 and then at 17; in the
        // second round step 16 has already run and must be rolled back too.
        for (int failing : stepsFrom(version)) {
            SCOPED_TRACE(failing);
            // The step number is captured by value because the stored hook is called later, from
            // inside _initDB. The exception has to come out through run() unchanged in type for
            // the check below to hold.
            writer_schema::setStepHookForTesting([failing](int step) {
                if (step == failing) throw std::runtime_error("injected failure");
            });
            EXPECT_THROW(run(WriterDB::_initDB(user)), std::runtime_error);
            // Read through a new raw connection after the failed open, so it shows the state of
            // the file on disk and not that of the connection that failed.
            const QString dump = dbtest::schemaDumpOf(path, false);
            EXPECT_TRUE(dump == dumpBefore) << dbtest::lineDiff(dumpBefore, dump).toStdString();
            EXPECT_EQ(rowsOf(*dbtest::openRaw(path)), rowsBefore);
        }
        // Without this the hook would still throw at the last step tried, and the retry could not
        // succeed.
        writer_schema::setStepHookForTesting(nullptr);
        auto db = run(WriterDB::_initDB(user));
        run(db->close());
        // The same file that failed at each of its steps now upgrades in full, so no failure left
        // anything behind that blocks a later attempt.
        EXPECT_EQ(dbtest::openRaw(path)->userVersion(), 17);
    }
}
