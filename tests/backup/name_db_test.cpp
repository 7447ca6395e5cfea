// The random-name database: its file and schema, the random picks, the person-name
// parts, one access at a time, the closed-file section and the insert used by seeding.

#include "database/db_test_support.h"

#include "await.h"

#include "core/async.h"
#include "core/sqlite/sqlite_database.h"
#include "data/local/mapper/db_random_name.h"
#include "data/local/name_db.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

using testenv::await;

namespace {

// One row in the tables below, in the order type, location, category, condition, content. Every
// field becomes a set value, so a test that wants NULL in a column has to build the entity by
// hand.
struct NameRow {
    const char *type;
    const char *location;
    const char *category;
    const char *condition;
    const char *content;
};

// The id stays unset, since the database hands it out.
RandomNameEntity nameRecord(const NameRow &row)
{
    RandomNameEntity e;
    e.type = QString::fromUtf8(row.type);
    e.location = QString::fromUtf8(row.location);
    e.category = QString::fromUtf8(row.category);
    e.condition = QString::fromUtf8(row.condition);
    e.content = QString::fromUtf8(row.content);
    return e;
}

// Seeds the way the name generator does: one access, one transaction, all rows
// deleted first. Gives the new ids.
QList<qint64> seed(const QList<RandomNameEntity> &rows)
{
    // Held in a named variable: a coroutine lambda reads its captures from the closure object
    // after each suspension, so that object must outlive the run.
    auto action = [rows](NameDB::Handle db) -> QCoro::Task<QList<qint64>> {
        auto body = [rows](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<QList<qint64>> {
            // Deleting and inserting share one transaction, so the old rows and the new ones are
            // exchanged in one step.
            co_await txn->execute(QStringLiteral("DELETE FROM random_name"));
            QList<qint64> ids;
            for (const RandomNameEntity &row : rows) {
                QCoro::Task<qint64> insert = DBRandomName::createRandom(row, txn);
                // Awaited one by one, so the ids stand in the order of the rows and the last is
                // the highest.
                ids << co_await insert;
            }
            co_return ids;
        };
        QCoro::Task<QList<qint64>> transaction = db->transaction(body);
        co_return co_await transaction;
    };
    return await(NameDB::instance().useDatabase(action));
}

// Sorted because the picks come in random order and could not otherwise be compared with a fixed
// list. Each row must have its content set.
QStringList contents(const QList<RandomNameEntity> &rows)
{
    QStringList out;
    for (const auto &r : rows) out << r.content.value();
    out.sort();
    return out;
}

} // namespace

TEST(NameDB, NewFileHasTheTableAtVersionOneAndNoRows)
{
    EXPECT_FALSE(QFileInfo::exists(NameDB::databasePath()));
    EXPECT_FALSE(NameDB::isOpen());
    // Must exist before the first access, because that access creates the table and logs it.
    dbtest::LogCapture log;
    EXPECT_EQ(await(DBRandomName::getTotalRow()), 0);
    EXPECT_TRUE(NameDB::isOpen());
    EXPECT_TRUE(log.contains(QStringLiteral("创建名字数据表")));
    EXPECT_EQ(QFileInfo(NameDB::databasePath()).dir().dirName(), QStringLiteral("vrek_db"));

    // The section itself does nothing; it is run to have the application's connection closed
    // before the file is opened directly.
    await(NameDB::instance().withClosedDatabase([]() -> QCoro::Task<void> { co_return; }));
    auto raw = dbtest::openRaw(NameDB::databasePath());
    EXPECT_EQ(raw->userVersion(), 1);
    const auto columns = raw->query(QStringLiteral("PRAGMA table_info(random_name)"));
    QStringList names;
    for (const auto &c : columns) names << c.value(QStringLiteral("name")).toString();
    EXPECT_EQ(names, (QStringList{"id", "type", "location", "category", "condition", "content"}));
    EXPECT_EQ(dbtest::indexNames(*raw), QStringList());
    const auto ddl = raw->query(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='random_name'"));
    // The column listing does not show AUTOINCREMENT, so the table's own SQL text is searched for
    // it.
    EXPECT_TRUE(ddl.front().value(0).toString().contains(QStringLiteral("AUTOINCREMENT")));
}

TEST(NameDB, RandomPicksAreLimitedToTwentyOneAndFilteredByLocation)
{
    QList<RandomNameEntity> rows;
    // Odd numbers get location 2 and even ones location 1, 25 rows each. Both are more than 21, so
    // the limit takes effect with the location filter as well as without it.
    for (int i = 0; i < 50; ++i) {
        RandomNameEntity e = nameRecord({"10", i % 2 ? "2" : "1", "1", "0", ""});
        e.content = QStringLiteral("名%1").arg(i);
        rows << e;
    }
    // Fewer rows than the limit, so a pick of this type has to return all five.
    for (int i = 0; i < 5; ++i) rows << nameRecord({"11", "2", "1", "0", "别的"});
    seed(rows);
    EXPECT_EQ(await(DBRandomName::getTotalRow()), 55);

    const auto picked = await(DBRandomName::findRandomNameList(QStringLiteral("10")));
    ASSERT_EQ(picked.size(), 21);
    QSet<QString> distinct;
    for (const auto &r : picked) {
        EXPECT_EQ(r.type.value(), QStringLiteral("10"));
        EXPECT_GT(r.id.value(), 0);
        distinct.insert(r.content.value());
    }
    // Each content is unique, so 21 different ones mean that no row was picked twice.
    EXPECT_EQ(distinct.size(), 21);

    const auto located = await(DBRandomName::findRandomNameList(QStringLiteral("10"), QStringLiteral("2")));
    EXPECT_EQ(located.size(), 21);
    for (const auto &r : located) EXPECT_EQ(r.location.value(), QStringLiteral("2"));

    EXPECT_TRUE(await(DBRandomName::findRandomNameList(QStringLiteral("99"))).isEmpty());
    EXPECT_EQ(await(DBRandomName::findRandomNameList(QStringLiteral("11"))).size(), 5);
}

TEST(NameDB, PersonNamePartsTakeLocationOneAlwaysAndLocationTwoByCondition)
{
    seed({
        nameRecord({"1", "1", "1", "1", "赵"}),    // location 1: whatever its condition
        nameRecord({"1", "1", "1", "7", "钱"}),    // location 1, another condition
        nameRecord({"1", "2", "1", "2", "云"}),    // location 2, matching condition
        nameRecord({"1", "2", "1", "1", "雨"}),    // location 2, other condition: out
        nameRecord({"1", "1", "1", "1", "   "}),   // blank content: out
        nameRecord({"1", "2", "1", "2", ""}),      // empty content: out
        nameRecord({"1", "1", "2", "2", "孙"}),    // another category: out
        nameRecord({"2", "1", "1", "2", "李"}),    // not a person-name part: out
        nameRecord({"1", "3", "1", "2", "周"}),    // an unknown location: out
    });
    // Asks for category 1 and condition 2. The condition matters only for rows with location 2.
    const auto parts = await(DBRandomName::findPersonNameParts(QStringLiteral("1"), QStringLiteral("2")));
    // In code point order: U+4E91, U+8D75, U+94B1.
    EXPECT_EQ(contents(parts), (QStringList{"云", "赵", "钱"}));
}

TEST(NameDB, AccessesRunOneAfterAnother)
{
    QStringList trace;
    core::Completer<void> firstMayFinish;
    auto first = [&trace, firstMayFinish](NameDB::Handle db) -> QCoro::Task<int> {
        trace << "first begins";
        co_await firstMayFinish;
        co_await db->query(QStringLiteral("SELECT 1"));
        trace << "first ends";
        co_return 1;
    };
    auto second = [&trace](NameDB::Handle db) -> QCoro::Task<int> {
        trace << "second begins";
        co_await db->query(QStringLiteral("SELECT 2"));
        trace << "second ends";
        co_return 2;
    };
    // Both accesses are requested before either is awaited, so they really compete for the
    // database.
    QCoro::Task<int> a = NameDB::instance().useDatabase(first);
    QCoro::Task<int> b = NameDB::instance().useDatabase(second);
    dbtest::spinUntil([&trace] { return !trace.isEmpty(); });
    // Gives the second access a chance to begin while the first is held; the trace must still show
    // only one entry.
    dbtest::drainEvents();
    EXPECT_EQ(trace, QStringList{"first begins"});
    firstMayFinish.complete();
    // The second is awaited first on purpose. It can finish only after the first, whose result
    // waits in its task until it is asked for.
    EXPECT_EQ(await(std::move(b)), 2);
    EXPECT_EQ(await(std::move(a)), 1);
    EXPECT_EQ(trace, (QStringList{"first begins", "first ends", "second begins", "second ends"}));
}

TEST(NameDB, AccessDuringClosedSectionWaitsAndReopens)
{
    // Opens the database and leaves one row, so the section has a file to close and the later
    // count has something to find.
    seed({nameRecord({"10", "1", "1", "1", "甲"})});
    ASSERT_TRUE(NameDB::isOpen());

    core::Completer<void> copyDone;
    bool entered = false;
    bool closedInside = false;
    QByteArray copied;
    // Notes whether the database is closed, reads the file as a copy would, then holds the section
    // open until copyDone.
    auto section = [&entered, &closedInside, &copied, copyDone]() -> QCoro::Task<void> {
        entered = true;
        closedInside = !NameDB::isOpen();
        QFile file(NameDB::databasePath());
        if (file.open(QIODevice::ReadOnly)) copied = file.readAll();
        co_await copyDone;
    };
    QCoro::Task<void> closed = NameDB::instance().withClosedDatabase(section);
    // Requested after the section and before it ends, so it has to queue behind it.
    QCoro::Task<qint64> access = DBRandomName::getTotalRow();
    ASSERT_TRUE(dbtest::spinUntil([&entered] { return entered; }));
    dbtest::drainEvents();
    EXPECT_TRUE(closedInside);
    EXPECT_FALSE(NameDB::isOpen()); // the access is still waiting
    EXPECT_FALSE(copied.isEmpty());

    copyDone.complete();
    await(std::move(closed));
    // The count of 1 is the seeded row, read through a newly opened connection.
    EXPECT_EQ(await(std::move(access)), 1);
    EXPECT_TRUE(NameDB::isOpen());
}

TEST(NameDB, FailuresReachTheCallerAndTheNextAccessOpensAgain)
{
    // A folder where the file belongs: the opening fails and nothing is kept.
    ASSERT_TRUE(QDir().mkpath(NameDB::databasePath()));
    EXPECT_ANY_THROW(await(DBRandomName::getTotalRow()));
    EXPECT_FALSE(NameDB::isOpen());
    // With the obstacle gone the next access succeeds, so the failed opening was not remembered.
    ASSERT_TRUE(QDir(NameDB::databasePath()).removeRecursively());
    EXPECT_EQ(await(DBRandomName::getTotalRow()), 0);

    // A failing closed section leaves the file closed; the next access reopens it.
    auto failing = []() -> QCoro::Task<void> {
        throw std::runtime_error("copy failed");
        co_return;
    };
    // The section's own exception reaches the caller with its type unchanged.
    EXPECT_THROW(await(NameDB::instance().withClosedDatabase(failing)), std::runtime_error);
    EXPECT_FALSE(NameDB::isOpen());
    // Also shows that a failed section gives up its turn; otherwise this access would wait
    // forever.
    EXPECT_EQ(await(DBRandomName::getTotalRow()), 0);
    EXPECT_TRUE(NameDB::isOpen());
}

TEST(NameDB, IdsKeepRisingAfterAReseed)
{
    const auto firstIds = seed({nameRecord({"1", "1", "1", "1", "赵"}), nameRecord({"1", "1", "1", "1", "钱"}),
                                nameRecord({"1", "1", "1", "1", "孙"})});
    ASSERT_EQ(firstIds.size(), 3);
    const auto secondIds = seed({nameRecord({"1", "1", "1", "1", "李"})});
    ASSERT_EQ(secondIds.size(), 1);
    // AUTOINCREMENT remembers the highest id ever given, even when all rows are deleted. After ids
    // 1 to 3 the next is 4, where a plain row id would start at 1 again.
    EXPECT_GT(secondIds.front(), firstIds.back());
    EXPECT_EQ(await(DBRandomName::getTotalRow()), 1);

    // A record without a field stores NULL there, and its own id is never written.
    RandomNameEntity partial;
    // Id 1 is free again after the delete, so writing it would succeed unnoticed; the check that
    // the new id is higher than the last catches that.
    partial.id = 1;
    partial.type = QStringLiteral("1");
    const auto ids = seed({partial});
    EXPECT_GT(ids.front(), secondIds.front());
    auto rows = await(NameDB::instance().useDatabase([](NameDB::Handle db) {
        // IS NULL tells a missing value from an empty text, which would give 0 here.
        return db->query(QStringLiteral("SELECT content IS NULL, location IS NULL FROM random_name"));
    }));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().value(0).toInt64(), 1);
    EXPECT_EQ(rows.front().value(1).toInt64(), 1);
}
