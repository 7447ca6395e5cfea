// The memo steps inside whole sync runs of the production steps: the repairs before the
// memo push, and a run with every kind dirty.

#include "memo_repair_support.h"

#include "images/image_fixtures.h"

#include "data/local/mapper/tb_code_word_plan.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_pull_driver.h"
#include "entity/statistic/code_word_plan_entity.h"

using namespace memosynctest;

namespace {

// Fixture for whole runs: doSync goes through all production steps, and the tests judge the final
// events, the local tables and the cloud records.
class MemoRun : public MemoSyncTest {
protected:
    void SetUp() override
    {
        // The base has to go first, as it creates the service the next line adds a route to.
        MemoSyncTest::SetUp();
        service->route("POST", QStringLiteral("/app/device/check"), fake::Reply::envelope(200, QStringLiteral("ok")));
    }
    void sync()
    {
        testenv::await(engine()->doSync(SyncTriggerSource::manual));
        // The events of the run are read by the tests right after this returns.
        deliver();
    }
    // Writes one row into any table from column and value pairs. Columns that are not named are
    // left to the table's defaults.
    void insert(const QString &table, const QList<QPair<QString, QVariant>> &values)
    {
        QStringList columns;
        core::SqlArgs args;
        for (const auto &[column, value] : values) {
            columns << column;
            // Text is bound as text and everything else as a 64-bit integer, so a fractional value
            // would lose its fraction here.
            if (value.typeId() == QMetaType::QString) args.emplace_back(value.toString());
            else args.emplace_back(value.toLongLong());
        }
        // Two columns a and b give INSERT INTO t(a,b) VALUES(?,?). The values are bound, but the
        // table and column names are put into the text as they are, so they must come from
        // literals.
        testenv::await(TBBase(WriterSession::capture())
                           .rawInsert(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                                          .arg(table, columns.join(QLatin1Char(',')),
                                               QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                                      std::move(args)));
    }
};

// The tables whose rows a push uploads.
const char *const kSyncedTables[] = {
    "book_group",   "book",         "book_volume", "book_chapter",         "book_statistic",
    "code_word_plan", "memo_group", "memo_note",   "memo_asset",           "book_character_group",
    "book_character", "book_character_relation", "book_foreshadow", "book_mind_map",
};

} // namespace

// Seeds two rows whose parents do not exist, a note in a lost group and an image of a lost note,
// and expects one run to put both right before the memo push without an error.
TEST_F(MemoRun, ARunWithDirtyMemosRepairsThemAndPushesThem)
{
    addNote({.id = QStringLiteral("n-orphan"), .groupId = QStringLiteral("g-lost"), .usn = 0});
    addAsset({.id = QStringLiteral("a-orphan"), .noteId = QStringLiteral("n-gone"), .usn = 0});
    // Both the capture and the listener have to exist before the run, since neither sees what
    // happened earlier.
    testenv::LogCapture log;
    MemoSyncEvents events;

    sync();
    EXPECT_TRUE(events.errors().isEmpty()) << events.errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(log.contains(QString::fromUtf8(SyncRunSteps::kStepLeftOutLog)));
    // Counts the finished events, as a run must announce its end once and not once for each step.
    int finished = 0;
    for (const auto &event : events.events) finished += event->status == SyncStatus::finished;
    EXPECT_EQ(finished, 1);
    // The orphan note went up without its lost group; the orphan image went without a word.
    EXPECT_EQ(queryText(QStringLiteral("SELECT groupId||'/'||dirty FROM memo_note WHERE id='n-orphan'")),
              QStringLiteral("/0"));
    const auto cloud = records->record(kUser, QStringLiteral("memoNote"), QStringLiteral("n-orphan"));
    ASSERT_TRUE(cloud);
    EXPECT_EQ((*cloud)["groupId"], "");
    // The orphan image row was removed locally, and the empty cloud list shows that it was not
    // uploaded on the way.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_asset")), 0);
    EXPECT_TRUE(records->records(kUser, QStringLiteral("memoAsset")).isEmpty());
}

// Puts a dirty row into every synced table, linked to each other by id, and expects a single run
// to upload them all and end without a gap, a skipped row or an error.
TEST_F(MemoRun, ARunWithEveryKindDirtyEndsWithSyncFinished)
{
    // One timestamp for the rows written by insert() and for the plan, as their age plays no part
    // here.
    const qint64 t = 1700000000000;
    insert(QStringLiteral("book_group"), {{"id", "bg1"}, {"name", "书架分组"}, {"sort", 1}, {"usn", 0}, {"dirty", 1},
                                          {"expunged", 0}, {"createdAt", t}, {"updatedAt", t}});
    // The rows form a chain that the later ones rely on: group bg1 holds book b1, the book holds
    // volume v1, and the volume holds chapter c1.
    insert(QStringLiteral("book"), {{"id", "b1"}, {"groupId", "bg1"}, {"name", "星河"}, {"cover", ""}, {"sort", 1},
                                    {"usn", 0}, {"dirty", 1}, {"expunged", 0}, {"createdAt", t}, {"updatedAt", t},
                                    {"deletedAt", 0}});
    // usn and expunged are given as strings here, so insert() binds them as text, unlike in the
    // other tables.
    insert(QStringLiteral("book_volume"), {{"id", "v1"}, {"bookId", "b1"}, {"title", "第一卷"}, {"sort", 1},
                                           {"usn", "0"}, {"dirty", 1}, {"expunged", "0"}, {"createdAt", t},
                                           {"updatedAt", t}, {"deletedAt", 0}});
    insert(QStringLiteral("book_chapter"),
           {{"id", "c1"}, {"bookId", "b1"}, {"volumeId", "v1"}, {"title", "第一章"}, {"content", "开头。"},
            {"wordCount", 3}, {"type", 0}, {"sort", 1}, {"usn", 0}, {"conflict", 0}, {"dirty", 1}, {"expunged", 0},
            {"createdAt", t}, {"updatedAt", t}, {"deletedAt", 0}});
    insert(QStringLiteral("book_statistic"), {{"id", "s1"}, {"inputSeconds", 60}, {"inputWordCount", 3}, {"usn", 0},
                                              {"dirty", 1}, {"createdAt", t}, {"updatedAt", t}});
    // This row is built from the entity, so its unset fields keep the entity's defaults.
    CodeWordPlanEntity plan;
    plan.id = QStringLiteral("p1");
    plan.seriesId = QStringLiteral("series");
    plan.revision = 1;
    plan.effectiveDate = QStringLiteral("2024-03-05");
    plan.status = 1;
    plan.dirty = 1;
    plan.createdAt = t;
    plan.updatedAt = t;
    // _values must yield its 15 values in exactly the order of the columns listed here; a column
    // added to one side has to be added to the other.
    testenv::await(TBBase(WriterSession::capture())
                       .rawInsert(QStringLiteral("INSERT INTO code_word_plan(id,userId,seriesId,revision,cycleType,"
                                                 "dailyTarget,cycleTargetMode,cycleTarget,effectiveDate,endDate,status,"
                                                 "usn,dirty,createdAt,updatedAt) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                                  TBCodeWordPlan::_values(plan)));
    addGroup(QStringLiteral("mg1"), 0, 1);
    addNote({.id = QStringLiteral("mn1"), .groupId = QStringLiteral("mg1")});
    // A deleted note makes the run go through the deletion branch of the note step as well.
    addNote({.id = QStringLiteral("mn-gone"), .usn = 0, .expunged = 1});
    // Needs a real file, because the upload step reads the picture before its row can be pushed.
    const MemoAssetEntity image = addPickedImage(QStringLiteral("mn1"), imagefixtures::png(24, 16), "memo.png");
    insert(QStringLiteral("book_character_group"), {{"id", "cg1"}, {"bookId", "b1"}, {"name", "主角团"}, {"sort", 1},
                                                    {"usn", 0}, {"dirty", 1}, {"expunged", 0}, {"createdAt", t},
                                                    {"updatedAt", t}, {"deletedAt", 0}});
    // Two characters, because the relation below needs one at each end.
    for (const char *id : {"ch1", "ch2"})
        insert(QStringLiteral("book_character"),
               {{"id", id}, {"bookId", "b1"}, {"groupId", "cg1"}, {"name", QString::fromLatin1(id)}, {"aliasesJson", "[]"},
                {"summary", ""}, {"tagsJson", "[]"}, {"attributesJson", "[]"}, {"outlineChapterId", ""},
                {"highlightColor", ""}, {"sort", 1}, {"usn", 0}, {"dirty", 1}, {"expunged", 0}, {"createdAt", t},
                {"updatedAt", t}, {"deletedAt", 0}});
    insert(QStringLiteral("book_character_relation"),
           {{"id", "r1"}, {"bookId", "b1"}, {"characterAId", "ch1"}, {"characterBId", "ch2"}, {"aToBLabel", "师父"},
            {"bToALabel", "徒弟"}, {"description", ""}, {"color", "#3366ff"}, {"usn", 0}, {"dirty", 1}, {"expunged", 0},
            {"createdAt", t}, {"updatedAt", t}, {"deletedAt", 0}});
    insert(QStringLiteral("book_foreshadow"),
           {{"id", "f1"}, {"bookId", "b1"}, {"title", "玉佩"}, {"note", ""}, {"status", 0}, {"plantChapterId", ""},
            {"plantText", ""}, {"plantOffsetHint", -1}, {"plantPrefix", ""}, {"plantSuffix", ""},
            {"payoffChapterId", ""}, {"payoffText", ""}, {"payoffOffsetHint", -1}, {"payoffPrefix", ""},
            {"payoffSuffix", ""}, {"completedAt", 0}, {"usn", 0}, {"dirty", 1}, {"expunged", 0}, {"createdAt", t},
            {"updatedAt", t}, {"deletedAt", 0}});
    insert(QStringLiteral("book_mind_map"), {{"id", "mm1"}, {"bookId", "b1"}, {"title", "脑图"},
                                             {"documentJson", R"({"root":{"text":"中心"}})"}, {"sort", 1}, {"usn", 0},
                                             {"dirty", 1}, {"expunged", 0}, {"createdAt", t}, {"updatedAt", t},
                                             {"deletedAt", 0}});
    // Checks the setup itself. A table without a dirty row would pass the check after the run
    // without having been pushed, so a new entry in the table list fails here until a row is
    // seeded for it.
    for (const char *table : kSyncedTables)
        ASSERT_GT(queryInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE dirty=1").arg(QString::fromLatin1(table))), 0)
            << table;
    testenv::LogCapture log;
    MemoSyncEvents events;

    sync();
    EXPECT_TRUE(events.errors().isEmpty()) << events.errors().join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(events.events.isEmpty());
    EXPECT_EQ(events.events.last()->status, SyncStatus::finished);
    // This message is what a run ends with when nothing was left behind; with skipped rows it
    // would end in an error naming their number.
    EXPECT_EQ(events.events.last()->message, QStringLiteral("同步结束"));
    EXPECT_TRUE(engine()->runGaps().isEmpty());
    EXPECT_EQ(engine()->skippedRowCount(), 0);
    EXPECT_FALSE(log.contains(QString::fromUtf8(SyncRunSteps::kStepLeftOutLog)));
    // The same tables as before the run: each had a dirty row then and must have none now.
    for (const char *table : kSyncedTables)
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE dirty=1").arg(QString::fromLatin1(table))), 0)
            << table;
    // The service's own names for the 14 tables, for example group for book_group. Checking the
    // cloud side matters because a dirty flag would also vanish if the row were merely deleted.
    for (const char *kind : {"group", "book", "volume", "chapter", "statistic", "codeWordPlan", "memoGroup", "memoNote",
                             "memoAsset", "characterGroup", "character", "characterRelation", "foreshadow", "mindMap"})
        EXPECT_FALSE(records->records(kUser, QString::fromLatin1(kind)).isEmpty()) << kind;
    // The image went to the storage first and its row names it; the deleted note is gone.
    const auto cloudImage = records->record(kUser, QStringLiteral("memoAsset"), image.id);
    // Stops the test before the record is dereferenced if the image row did not arrive.
    ASSERT_TRUE(cloudImage);
    // The key in the cloud row has to lead to an object in the storage, which ties the upload step
    // and the image step together.
    EXPECT_TRUE(storage->hasObject(QString::fromStdString((*cloudImage)["qiniuKey"].get<std::string>())));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_note WHERE id='mn-gone'")), 0);
}
