// The schema of a new writer file, checked against the dump kept with the tests, and
// the replay triggers that keep the usage row equal to the stored bytes.

#include "db_test_support.h"

#include "data/local/writer_db.h"
#include "data/local/mapper/tb_chapter_edit_journal.h"
#include "data/local/writer_extra_indexes.h"
#include "test_env.h"

#include <QDir>
#include <QFile>

using dbtest::run;

namespace {

QString fixturePath()
{
    return QStringLiteral(SORV_SOURCE_DIR "/tests/fixtures/database/writer_schema_v17.txt");
}

// A fixture that cannot be opened reads as an empty string, so the trouble shows up in the dump
// comparison and not here.
QString readFixture()
{
    QFile f(fixturePath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// Runs the real opening code and closes the connection again, so the tests that follow look at
// what reached the disk through a raw connection of their own.
QString newFile(qint64 userId)
{
    auto db = run(WriterDB::_initDB(userId));
    run(db->close());
    return WriterDB::databasePath(userId);
}

} // namespace

TEST(WriterSchema, NewFileMatchesTheKeptDump)
{
    const QString path = newFile(0);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/vrek_db/writer_database_0.db")));
    EXPECT_TRUE(path.contains(QStringLiteral("Sorvantine")));
    const QString dump = dbtest::schemaDumpOf(path, false);
    // With the variable set, the current dump replaces the kept one before the comparison, which
    // then compares the dump with itself. The inner block matters: `f` is closed and flushed at
    // its end, before readFixture() opens the same path.
    if (qEnvironmentVariableIsSet("SORV_WRITE_FIXTURES")) {
        QFile f(fixturePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(dump.toUtf8());
    }
    EXPECT_EQ(dump.toStdString(), readFixture().toStdString());

    auto db = dbtest::openRaw(path);
    // 27 from the numbered steps and our own edit journal, created at every open.
    EXPECT_EQ(dbtest::tableNames(*db).size(), 28);
    EXPECT_TRUE(dbtest::tableNames(*db).contains(QString::fromLatin1(TBChapterEditJournal::kTable)));
    // 82 from the numbered steps, our own 4 extra indexes and the journal's, created at
    // every open.
    EXPECT_EQ(dbtest::indexNames(*db).size(), 87);
    for (const char *extra : {WriterExtraIndexes::kChapterCatalogueIndex, WriterExtraIndexes::kChapterDirtyIndex,
                              WriterExtraIndexes::kChapterConflictIndex, WriterExtraIndexes::kMemoNoteSearchIndex})
        EXPECT_TRUE(dbtest::indexNames(*db).contains(QString::fromLatin1(extra))) << extra;
    // The lists are compared in order, and the names stand here alphabetically, so a new trigger
    // has to be entered at its place in the alphabet.
    EXPECT_EQ(dbtest::triggerNames(*db),
              QStringList({"replay_baseline_delete", "replay_chapter_delete", "replay_chapter_expunge",
                           "replay_piece_release", "replay_piece_usage_delete", "replay_piece_usage_insert",
                           "replay_usage_delete", "replay_usage_insert", "replay_usage_update"}));
    EXPECT_EQ(db->userVersion(), 17);
    // The usage row must exist from the start with 0 bytes. The helper `count` takes a SELECT and
    // returns its value, or a bare table name and counts its rows, as on the next line.
    EXPECT_EQ(dbtest::count(*db, QStringLiteral("SELECT bytes FROM book_chapter_replay_usage WHERE id=1")), 0);
    EXPECT_EQ(dbtest::count(*db, QStringLiteral("book_chapter_replay_usage")), 1);
    // The column facts that hold exactly as they are.
    const auto volumeColumns = db->query(QStringLiteral("SELECT name, type FROM pragma_table_info('book_volume')"));
    QStringList typed;
    for (const auto &c : volumeColumns) typed << c.value(0).toString() + QLatin1Char(' ') + c.value(1).toString();
    // These two columns are declared TEXT, unlike their INTEGER namesakes in other tables. SQLite
    // turns a number stored in such a column into text, so changing the declared type would change
    // what is stored.
    EXPECT_TRUE(typed.contains(QStringLiteral("usn TEXT")));
    EXPECT_TRUE(typed.contains(QStringLiteral("expunged TEXT")));
    EXPECT_TRUE(typed.contains(QStringLiteral("sort INTEGER")));
    // The line break at the end of the pattern keeps longer names that begin with `book_chapter`
    // out of the count.
    EXPECT_EQ(dbtest::schemaDump(*db, true).count(QStringLiteral("table book_chapter\n")), 1);
}

TEST(WriterSchema, ReplayTriggersKeepTheUsageRowEqualToTheStoredBytes)
{
    const QString path = newFile(0);
    auto db = dbtest::openRaw(path);
    auto usage = [&] { return dbtest::count(*db, QStringLiteral("SELECT bytes FROM book_chapter_replay_usage WHERE id=1")); };
    // Stores one segment with one step. The usage row follows the segment's byteCount column, not
    // the length of the 4-byte baseline and not the step's own byteCount: three calls with 100, 30
    // and 7 give 137.
    auto addSegment = [&](const QString &id, const QString &chapter, qint64 bytes) {
        db->execute(QStringLiteral("INSERT INTO book_chapter_replay(id, chapterId, createdAt, updatedAt, baseline, "
                                   "reason, wordCount, byteCount) VALUES(?,?,0,0,?,'typing',0,?)"),
                    {id, chapter, QByteArray("base"), bytes});
        db->execute(QStringLiteral("INSERT INTO book_chapter_replay_step(segmentId, sequence, createdAt, payload, "
                                   "byteCount) VALUES(?,1,0,'{}',1)"),
                    {id});
    };
    for (const char *c : {"c1", "c2"})
        db->execute(QStringLiteral("INSERT INTO book_chapter(id, bookId, title, expunged) VALUES(?, 'b', 't', 0)"),
                    {QString::fromUtf8(c)});
    addSegment(QStringLiteral("s1"), QStringLiteral("c1"), 100);
    addSegment(QStringLiteral("s2"), QStringLiteral("c1"), 30);
    addSegment(QStringLiteral("s3"), QStringLiteral("c2"), 7);
    EXPECT_EQ(usage(), 137);

    // The update must apply the difference: 137 - 100 + 40 = 77.
    db->execute(QStringLiteral("UPDATE book_chapter_replay SET byteCount=40 WHERE id='s1'"));
    EXPECT_EQ(usage(), 77);

    // Setting expunged back to 0 removes nothing; any non-zero value removes the segments.
    db->execute(QStringLiteral("UPDATE book_chapter SET expunged=0 WHERE id='c1'"));
    EXPECT_EQ(dbtest::count(*db, QStringLiteral("book_chapter_replay")), 3);
    // Chapter c1 loses s1 (40) and s2 (30) together with their steps, so 77 - 70 = 7 remains,
    // which is s3 of chapter c2.
    db->execute(QStringLiteral("UPDATE book_chapter SET expunged=2 WHERE id='c1'"));
    EXPECT_EQ(dbtest::count(*db, QStringLiteral("book_chapter_replay")), 1);
    EXPECT_EQ(dbtest::count(*db, QStringLiteral("book_chapter_replay_step")), 1);
    EXPECT_EQ(usage(), 7);

    // Deleting the chapter row itself must clear its segments and steps just as expunging does,
    // and the last 7 bytes go with them.
    db->execute(QStringLiteral("DELETE FROM book_chapter WHERE id='c2'"));
    EXPECT_EQ(dbtest::count(*db, QStringLiteral("book_chapter_replay")), 0);
    EXPECT_EQ(dbtest::count(*db, QStringLiteral("book_chapter_replay_step")), 0);
    EXPECT_EQ(usage(), 0);
}

TEST(WriterSchema, FileAboveTheCurrentVersionIsNeverWrittenDown)
{
    const QString path = WriterDB::databasePath(7);
    {
        // The file is made by hand before _initDB runs, and SQLite does not create missing
        // folders.
        QDir().mkpath(WriterDB::databaseFolder());
        auto raw = dbtest::openRaw(path);
        raw->execute(QStringLiteral("CREATE TABLE future_table (x)"));
        raw->execute(QStringLiteral("INSERT INTO future_table VALUES (1)"));
        // One above the 17 that this code supports.
        raw->setUserVersion(18);
    }
    // Must exist before the open, since the warning is logged while _initDB runs.
    dbtest::LogCapture log;
    auto db = run(WriterDB::_initDB(7));
    EXPECT_EQ(db->versionAtOpen(), 18);
    EXPECT_EQ(run(db->query(QStringLiteral("SELECT x FROM future_table"))).size(), 1u);
    run(db->close());
    EXPECT_TRUE(log.contains(QStringLiteral("写作数据库版本 18 高于本版本支持的 17")));
    auto raw = dbtest::openRaw(path);
    EXPECT_EQ(raw->userVersion(), 18);
    // The list holds this one table, so the open did not even add the edit journal, which files of
    // a supported version receive at every open.
    EXPECT_EQ(dbtest::tableNames(*raw), QStringList({"future_table"}));
}
