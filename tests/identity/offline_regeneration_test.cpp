// Renumbering the guest's working copy before it is merged into an account: fresh ids
// that neither file holds, every reference inside the copy following, the writing
// plans moved to the account, and on any failure a copy exactly as it was.

#include "identity_test_support.h"

#include "data/local/account_session_source.h"
#include "data/local/writer_db.h"
#include "utils/id_util.h"

#include <QFile>

#include <stdexcept>

using identitytest::IdentityTest;
using identitytest::kRepairTime;
using identitytest::RowWriter;

namespace {

// The number selects the account's database file and is also the userId the writing plans must
// carry afterwards. It has to differ from the copy's number, or both handles would open the same
// file.
constexpr qint64 kRegenerationAccountUser = 7;
constexpr qint64 kRegenerationCopyFile = 900;

// Built once from the repair's own list of kinds, so a new kind joins the loops below by itself.
// The first test then also needs an entry in expectedIds, since a table without one is expected to
// hold no rows.
const QStringList &regenerationTestTables()
{
    static const QStringList tables = [] {
        QStringList list;
        for (const QString &kind : SyncIdentityRepairUtil::kinds()) list << SyncIdentityRepairUtil::tableOf(kind);
        return list;
    }();
    return tables;
}

// What the guest migration's callback does: records the copy as prepared, inside the
// renumbering's own transaction.
QCoro::Task<void> markCopyPrepared(WriterTransaction transaction)
{
    // SQLite rolls back CREATE TABLE together with the rest of a transaction. The failure test
    // relies on this when it looks for the table's name after a failed run.
    const QString create = QStringLiteral("CREATE TABLE IF NOT EXISTS guest_migration_prepared (migration_id TEXT "
                                          "PRIMARY KEY, user_id INTEGER NOT NULL, source_hash TEXT NOT NULL)");
    QCoro::Task<void> creating = transaction.transaction->execute(create);
    co_await creating;
    const QString insert =
        QStringLiteral("INSERT INTO guest_migration_prepared(migration_id, user_id, source_hash) VALUES(?,?,?)");
    const core::SqlArgs args = core::sqlArgs(QStringLiteral("m1"), kRegenerationAccountUser, QStringLiteral("hash"));
    QCoro::Task<void> inserting = transaction.transaction->execute(insert, args);
    co_await inserting;
}

// Adds two separately opened files to the base fixture: the guest's working copy and the account's
// database. Each has a RowWriter sharing its handle, so tests write and check through the same
// connection the renumbering uses.
class OfflineRegeneration : public IdentityTest {
protected:
    void SetUp() override
    {
        // The base goes first so that the virtual clock and the seeded ids are in place before the
        // two databases are opened.
        IdentityTest::SetUp();
        copyDb = testenv::await(WriterDB::_initDB(kRegenerationCopyFile));
        accountDb = testenv::await(WriterDB::_initDB(kRegenerationAccountUser));
        copy = RowWriter(copyDb);
        account = RowWriter(accountDb);
    }
    void TearDown() override
    {
        // copy and account hold the same shared handles, so dropping copyDb and accountDb would
        // not end the connections. Both are closed explicitly, before the base takes down the log
        // capture.
        testenv::await(copyDb->close());
        testenv::await(accountDb->close());
        IdentityTest::TearDown();
    }

    // A failure comes back as false, even when the step throws. The default session is captured
    // anew at each call, not once for the fixture.
    bool regenerate(SyncIdentityRepairUtil::PreparedStep step, WriterSession session = WriterSession::capture())
    {
        return testenv::await(SyncIdentityRepairUtil::regenerateOfflineDatabaseIdentities(
            copyDb, accountDb, std::move(step), kRegenerationAccountUser, std::move(session)));
    }

    // Reads the file itself, past the open connection, so it notices writes that leave the rows
    // equal. A file that cannot be opened gives an empty array.
    QByteArray accountBytes() const
    {
        QFile file(WriterDB::databasePath(kRegenerationAccountUser));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A guest's working copy that uses every kind, with deleted rows and references.
    void fillCopy()
    {
        // The order of the inserts matters: ids() returns rowid order, and the first test hands
        // out scripted ids row by row. Moving a plan, for example, would change which one becomes
        // P1.
        copy.synced("book_group", "g1");
        copy.synced("book", "b1", {{"groupId", "g1"}, {"recentChapterId", "c1"}});
        copy.synced("book", "bDeleted", {{"expunged", 1}});
        copy.synced("book_volume", "v1", {{"bookId", "b1"}});
        copy.synced("book_chapter", "c1", {{"bookId", "b1"}, {"volumeId", "v1"}, {"content", "第一章正文"}});
        // A deleted chapter whose history row stays behind. The chapter must vanish while the
        // history keeps the old id c2, so this pair shows that the renumbering does not tidy up
        // orphans.
        copy.synced("book_chapter", "c2", {{"bookId", "b1"}, {"volumeId", "v1"}, {"expunged", 1}});
        for (const char *chapter : {"c1", "c2"})
            copy.insert("book_chapter_history", {{"chapterId", chapter}, {"content", "旧稿"}, {"createdAt", 1}});
        // The conflict copy has the id of its chapter, so both must receive the same new id.
        // insert() adds no defaults, which is why expunged is written out here.
        copy.insert("book_chapter_conflict", {{"id", "c1"}, {"bookId", "b1"}, {"volumeId", "v1"}, {"expunged", 0}});
        copy.synced("book_statistic", "s1");
        // The four plans cover the series cases: p1 and p2 share S, p3 has an empty text and p4
        // has NULL. The last two both count as having no series, so the expected result is SER1,
        // SER1, SER2, SER3.
        copy.synced("code_word_plan", "p1", {{"seriesId", "S"}, {"revision", 1}, {"userId", 0}});
        copy.synced("code_word_plan", "p2", {{"seriesId", "S"}, {"revision", 2}, {"userId", 0}});
        copy.synced("code_word_plan", "p3", {{"seriesId", ""}, {"userId", 0}});
        copy.synced("code_word_plan", "p4", {{"seriesId", core::SqlValue()}, {"userId", 0}});
        copy.synced("memo_group", "mg1");
        // The asset id is buried in the JSON text of the note, not in a column of its own.
        // Renumbering a1 to A1 has to rewrite the content as well, or the note would point at an
        // image that no longer exists under that id.
        copy.synced("memo_note", "n1", {{"groupId", "mg1"}, {"contentDelta", R"([{"insert":{"image":"memo-image://a1"}}])"}});
        copy.synced("memo_note", "nDeleted", {{"expunged", 1}});
        copy.synced("memo_asset", "a1", {{"noteId", "n1"}});
        copy.synced("book_character_group", "cg1", {{"bookId", "b1"}});
        copy.synced("book_character", "ch1", {{"bookId", "b1"}, {"groupId", "cg1"}, {"outlineChapterId", "c1"}});
        copy.synced("book_character_relation", "r1", {{"bookId", "b1"}, {"characterAId", "ch1"}, {"characterBId", "ch1"}});
        copy.synced("book_foreshadow", "f1", {{"bookId", "b1"}, {"plantChapterId", "c1"}});
        copy.synced("book_mind_map", "m1", {{"bookId", "b1"}});
        copy.insert("book_character_mention",
                    {{"bookId", "b1"}, {"chapterId", "c1"}, {"characterId", "ch1"}, {"generation", 1}});
        copy.insert("character_scan_meta", {{"bookId", "b1"}});
        // This table is keyed by its target and has no entry among the renumbered ids. The usn of
        // 3 makes the later check for usn 0 and dirty 1 meaningful.
        copy.insert("content_visibility", {{"targetType", "book"}, {"targetId", "b1"}, {"hidden", 1}, {"usn", 3}});
    }

    // The account already holds several of the guest's ids (the guest copy came from
    // it once) and ids the draws below run into.
    void fillAccount()
    {
        // In each of these pairs the first id is also in the copy, and the second is one the
        // scripted source offers first, so that the draw must be refused.
        for (const char *id : {"g1", "ag"}) account.synced("book_group", id);
        for (const char *id : {"b1", "ab"}) account.synced("book", id);
        for (const char *id : {"c1", "ac"}) account.synced("book_chapter", id, {{"bookId", "b1"}});
        // aconf exists only in the conflict table, not in book_chapter. A chapter draw checked
        // against the chapter rows alone would accept it.
        account.insert("book_chapter_conflict", {{"id", "aconf"}, {"bookId", "b1"}});
        // Series ids are checked apart from row ids: AS is taken in the account only, while S is
        // taken in both files. The script offers both before SER1.
        account.synced("code_word_plan", "ap1", {{"seriesId", "S"}});
        account.synced("code_word_plan", "ap2", {{"seriesId", "AS"}});
        account.synced("memo_note", "n1");
    }

    std::shared_ptr<core::SqliteDatabase> copyDb;
    std::shared_ptr<core::SqliteDatabase> accountDb;
    RowWriter copy;
    RowWriter account;
};

} // namespace

TEST_F(OfflineRegeneration, EveryRecordGetsAnIdNeitherFileHoldsAndEveryReferenceFollows)
{
    fillCopy();
    fillAccount();
    // Both snapshots come after fillAccount(), so a later difference can only stem from the
    // renumbering.
    const QByteArray accountBefore = accountBytes();
    const QString accountDump = account.dump();
    // The draws in order: each kind's rows by the walk, then the plan series. A draw
    // the account or the copy already holds is drawn again.
    IDUtil::setSourceForTesting(IDUtil::scriptedSource({"ag", "G1",                  // group: the account's "ag"
                                                        "ab", "B1",                  // book: the account's "ab"
                                                        "V1",                        //
                                                        "aconf", "ac", "C1",         // chapter: conflict copy, row
                                                        "S1", "P1", "P2", "P3", "P4",
                                                        "MG1", "N1", "A1", "CG1", "CH1", "R1", "F1", "M1",
                                                        "AS", "S", "SER1",           // series: account's, copy's own
                                                        "SER2", "SER3"}));

    ASSERT_TRUE(regenerate(markCopyPrepared)) << log->lines().join('\n').toStdString();

    // These are the scripted draws without the refused ones. The chapter, for instance, uses up
    // three: aconf is in the account's conflict table, ac is one of its chapters, and C1 is kept.
    // Deleted rows such as bDeleted and c2 take no draw, so one extra draw would shift all ids
    // after it.
    const QMap<QString, QStringList> expectedIds{
        {"book_group", {"G1"}},       {"book", {"B1"}},         {"book_volume", {"V1"}},
        {"book_chapter", {"C1"}},     {"book_statistic", {"S1"}}, {"code_word_plan", {"P1", "P2", "P3", "P4"}},
        {"memo_group", {"MG1"}},      {"memo_note", {"N1"}},    {"memo_asset", {"A1"}},
        {"book_character_group", {"CG1"}}, {"book_character", {"CH1"}}, {"book_character_relation", {"R1"}},
        {"book_foreshadow", {"F1"}},  {"book_mind_map", {"M1"}}};
    for (const QString &table : regenerationTestTables()) {
        SCOPED_TRACE(table.toStdString());
        const QStringList ids = copy.ids(table);
        EXPECT_EQ(ids, expectedIds.value(table)) << "deleted rows are gone, live ones renumbered";
        for (const QString &id : ids) EXPECT_EQ(account.count(table, "id=?", core::sqlArgs(id)), 0);
        // The rows started with usn 5, dirty 0 and updatedAt 1000, so a count equal to ids.size()
        // means that each remaining row was marked with the repair time.
        EXPECT_EQ(copy.count(table, "usn=0 AND dirty=1 AND updatedAt=?", core::sqlArgs(kRepairTime)), ids.size());
    }
    // The conflict table has no entry in expectedIds, so the loop above does not look for the new
    // chapter id there.
    EXPECT_EQ(account.count("book_chapter_conflict", "id='C1'"), 0);

    // References inside the copy.
    const core::SqlRow book = copy.row("book", "B1");
    EXPECT_EQ(book.value("groupId").toString(), QStringLiteral("G1"));
    EXPECT_EQ(book.value("recentChapterId").toString(), QStringLiteral("C1"));
    const core::SqlRow chapter = copy.row("book_chapter", "C1");
    EXPECT_EQ(chapter.value("bookId").toString(), QStringLiteral("B1"));
    EXPECT_EQ(chapter.value("volumeId").toString(), QStringLiteral("V1"));
    EXPECT_EQ(chapter.value("content").toString(), QStringLiteral("第一章正文"));
    EXPECT_EQ(copy.count("book_chapter_conflict", "id='C1' AND bookId='B1' AND volumeId='V1'"), 1);
    EXPECT_EQ(copy.count("book_chapter_history", "chapterId='C1'"), 1);
    EXPECT_EQ(copy.count("book_chapter_history", "chapterId='c2'"), 1) << "no orphan clean-up in the copy";
    const core::SqlRow note = copy.row("memo_note", "N1");
    EXPECT_EQ(note.value("groupId").toString(), QStringLiteral("MG1"));
    EXPECT_EQ(note.value("contentDelta").toString(), QStringLiteral(R"([{"insert":{"image":"memo-image://A1"}}])"));
    EXPECT_EQ(copy.row("memo_asset", "A1").value("noteId").toString(), QStringLiteral("N1"));
    EXPECT_EQ(copy.row("book_character_group", "CG1").value("bookId").toString(), QStringLiteral("B1"));
    const core::SqlRow character = copy.row("book_character", "CH1");
    EXPECT_EQ(character.value("groupId").toString(), QStringLiteral("CG1"));
    EXPECT_EQ(character.value("outlineChapterId").toString(), QStringLiteral("C1"));
    EXPECT_EQ(copy.count("book_character_relation", "characterAId='CH1' AND characterBId='CH1' AND bookId='B1'"), 1);
    EXPECT_EQ(copy.row("book_foreshadow", "F1").value("plantChapterId").toString(), QStringLiteral("C1"));
    EXPECT_EQ(copy.row("book_mind_map", "M1").value("bookId").toString(), QStringLiteral("B1"));
    EXPECT_EQ(copy.count("book_character_mention", "bookId='B1' AND chapterId='C1' AND characterId='CH1'"), 1);
    EXPECT_EQ(copy.text("SELECT bookId FROM character_scan_meta"), QStringLiteral("B1"));
    EXPECT_EQ(copy.count("content_visibility", "targetId='B1' AND usn=0 AND dirty=1"), 1);

    // Writing plans: a shared series stays shared, rows without one get one each, and
    // every plan belongs to the account.
    QStringList series;
    // Looks the plans up by id, so each position in the list belongs to a known plan: the first
    // two must agree and the others must differ.
    for (const char *plan : {"P1", "P2", "P3", "P4"}) series << copy.row("code_word_plan", plan).value("seriesId").toString();
    EXPECT_EQ(series, (QStringList{"SER1", "SER1", "SER2", "SER3"}));
    EXPECT_EQ(copy.count("code_word_plan", "userId=?", core::sqlArgs(kRegenerationAccountUser)), 4);

    EXPECT_EQ(copy.count("guest_migration_prepared"), 1);
    EXPECT_EQ(account.dump(), accountDump);
    EXPECT_EQ(accountBytes(), accountBefore) << "the account's file is only read";
}

// Uses the seeded source from SetUp() instead of a script. The new ids are therefore not spelled
// out; only their distance from the old ids and from the account is checked.
TEST_F(OfflineRegeneration, IdsDrawnAtRandomStayClearOfBothFiles)
{
    fillCopy();
    fillAccount();
    // The account holds every id the copy has, as after an earlier merge of the same
    // guest data.
    for (const QString &table : regenerationTestTables()) {
        // Ids from fillAccount() are skipped, or they would be inserted a second time: b1 is
        // already there, while bDeleted is added.
        for (const QString &id : copy.ids(table))
            if (account.count(table, "id=?", core::sqlArgs(id)) == 0) account.synced(table, id);
    }
    QMap<QString, QStringList> before;
    for (const QString &table : regenerationTestTables()) before.insert(table, copy.ids(table));

    ASSERT_TRUE(regenerate(markCopyPrepared));

    for (const QString &table : regenerationTestTables()) {
        SCOPED_TRACE(table.toStdString());
        for (const QString &id : copy.ids(table)) {
            EXPECT_FALSE(before.value(table).contains(id));
            EXPECT_EQ(account.count(table, "id=?", core::sqlArgs(id)), 0);
        }
    }
}

TEST_F(OfflineRegeneration, AnyFailureLeavesTheCopyAsItWasAndUnmarked)
{
    fillCopy();
    fillAccount();
    const QString before = copy.dump();
    const QByteArray accountBefore = accountBytes();
    auto source = std::make_shared<SimpleAccountSessionSource>();
    AccountSessionSource::install(source);

    struct Case {
        const char *why;
        // A factory, so that each case builds its own step when its turn comes.
        std::function<SyncIdentityRepairUtil::PreparedStep()> step;
    };
    const Case cases[] = {
        {"the callback fails",
         [] {
             return [](WriterTransaction transaction) -> QCoro::Task<void> {
                 QCoro::Task<void> marking = markCopyPrepared(transaction);
                 co_await marking;
                 // Thrown after the mark was written, so the rollback has a created table and a
                 // row to take back along with the new ids.
                 throw std::runtime_error("标记失败");
             };
         }},
        {"the account session ends meanwhile",
         [source] {
             return [source](WriterTransaction transaction) -> QCoro::Task<void> {
                 QCoro::Task<void> marking = markCopyPrepared(transaction);
                 co_await marking;
                 // The step itself ends normally here. The run can only fail if the session is
                 // checked again after the step and before the changes are kept.
                 source->raiseGeneration();
             };
         }},
        {"no callback", [] { return SyncIdentityRepairUtil::PreparedStep(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The session is captured anew for each case. The second case raises the generation, so a
        // session taken before the loop would be outdated in the third, which would then fail for
        // the wrong reason.
        EXPECT_FALSE(regenerate(c.step(), WriterSession::capture()));
        EXPECT_EQ(copy.dump(), before);
        EXPECT_EQ(copy.count("sqlite_master", "name='guest_migration_prepared'"), 0);
    }
    // One line per case over the whole loop: each failure is logged exactly once.
    EXPECT_EQ(log->matching("访客数据标识重建失败: ").size(), 3) << log->lines().join('\n').toStdString();
    EXPECT_EQ(accountBytes(), accountBefore);
    // The installed source is global and must not reach the next test. The checks above are
    // EXPECT, not ASSERT, so a failed one still gets here.
    AccountSessionSource::install(nullptr);
}

TEST_F(OfflineRegeneration, TablesMissingFromEitherFileAreSkipped)
{
    fillCopy();
    fillAccount();
    // Two of these tables hold records with ids of their own, and the other two only refer to
    // records, so both the walk and the rewriting of references meet a missing table.
    for (const char *table : {"book_mind_map", "memo_asset", "content_visibility", "book_character_mention"})
        copy.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    // A table the account lacks cannot hold a clashing id, so the copy's rows of that kind are
    // still renumbered. The four plans checked below prove it for code_word_plan.
    for (const char *table : {"book_chapter_conflict", "book_character", "code_word_plan", "memo_note"})
        account.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));

    ASSERT_TRUE(regenerate(markCopyPrepared)) << log->lines().join('\n').toStdString();

    EXPECT_EQ(copy.count("book", "id='b1'"), 0);
    // Reads the new id back, because it comes from the seeded source. The deleted book is gone by
    // now, so the first id is that of the live book.
    const QString bookId = copy.ids("book").value(0);
    EXPECT_EQ(copy.row("book_chapter", copy.ids("book_chapter").value(0)).value("bookId").toString(), bookId);
    EXPECT_EQ(copy.count("code_word_plan", "dirty=1 AND userId=?", core::sqlArgs(kRegenerationAccountUser)), 4);
    EXPECT_EQ(copy.count("guest_migration_prepared"), 1);
}
