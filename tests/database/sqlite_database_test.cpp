// The SQLite wrapper on real files: values, errors, transactions that span awaits,
// closing, and the schema-version callbacks of opening.

#include "db_test_support.h"

#include "core/async.h"
#include "core/memory_trim.h"
#include "core/sqlite/sqlite_database.h"
#include "test_env.h"

#include <QDir>
#include <QStringList>
#include <QFile>

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>

using core::SqlArgs;
using core::SqliteDatabase;
using core::SqliteException;
using core::SqlValue;
using dbtest::run;

namespace {

QString tempPath(const QString &name)
{
    return QDir(testenv::testRoot()).filePath(name);
}

std::shared_ptr<SqliteDatabase> openWithTable(const QString &path)
{
    auto db = run(SqliteDatabase::open(path));
    run(db->execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, v)")));
    return db;
}

} // namespace

TEST(SqliteDatabase, ValuesKeepTheirStorageClass)
{
    auto db = openWithTable(tempPath(QStringLiteral("values.db")));
    const QString text = QStringLiteral("第一章 风起😀\n\"引号\" 'single'");
    const QByteArray blob("\x00\x01\xff binary", 10);
    const std::vector<SqlValue> values = {SqlValue(qint64(9007199254740993LL)), SqlValue(2.5), SqlValue(text),
                                          SqlValue(blob), SqlValue()};
    for (const auto &v : values) run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {v}));

    const auto rows = run(db->query(QStringLiteral("SELECT id, v, typeof(v) AS kind FROM t ORDER BY id")));
    ASSERT_EQ(rows.size(), values.size());
    const QStringList kinds = {"integer", "real", "text", "blob", "null"};
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(rows[i].value(QStringLiteral("v")), values[i]) << i;
        EXPECT_EQ(rows[i].value(QStringLiteral("kind")).toString(), kinds[int(i)]);
    }
    // The JSON form keeps integers apart from reals and carries the columns in order.
    const auto json = rows[0].toJson();
    EXPECT_EQ(json.begin().key(), "id");
    EXPECT_TRUE(json["v"].is_number_integer());
    EXPECT_EQ(json["v"].get<qint64>(), 9007199254740993LL);
    EXPECT_TRUE(rows[1].toJson()["v"].is_number_float());
    EXPECT_EQ(QString::fromStdString(rows[2].toJson()["v"].get<std::string>()), text);
    EXPECT_TRUE(rows[0].value(QStringLiteral("missing")).isNull());
}

TEST(SqliteDatabase, RowsReadInPlaceMatchTheCopiedRows)
{
    auto db = openWithTable(tempPath(QStringLiteral("cursor.db")));
    const QString text = QStringLiteral("第一章 风起😀");
    // A lone surrogate at the end (half of a deleted emoji) reads as the copied rows read it.
    const QString lone = QStringLiteral("半个表情") + QChar(0xD83D);
    const std::vector<SqlValue> values = {SqlValue(qint64(42)), SqlValue(2.5), SqlValue(text), SqlValue(QString()),
                                          SqlValue(QByteArray("\x00\x01", 2)), SqlValue(), SqlValue(lone)};
    for (const auto &v : values) run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {v}));
    const QString sql = QStringLiteral("SELECT id, v FROM t WHERE id > ? ORDER BY id");
    const auto copied = run(db->query(sql, {SqlValue(0)}));

    std::vector<core::SqlRow> inPlace;
    QList<bool> sameText;
    QList<SqlValue::Type> types;
    QStringList texts;
    run(db->withConnection([&](core::SqliteConnection &c) {
        c.forEachRow(sql, {SqlValue(0)}, [&](const core::SqliteRowCursor &row) {
            if (row.type(1) == SqlValue::Type::Text) texts << row.text(1);
            inPlace.push_back(row.row());
            types << row.type(1);
            sameText << (row.type(1) == SqlValue::Type::Text && row.text(1) == text && row.utf8(1) == text.toUtf8());
        });
    }));
    ASSERT_EQ(inPlace.size(), copied.size());
    for (size_t i = 0; i < copied.size(); ++i) {
        EXPECT_EQ(inPlace[i].value(QStringLiteral("v")), copied[i].value(QStringLiteral("v"))) << i;
        EXPECT_EQ(types[int(i)], copied[i].value(1).type()) << i;
    }
    EXPECT_EQ(sameText, (QList<bool>{false, false, true, false, false, false, false}));
    EXPECT_EQ(texts, (QStringList{text, QString(), copied[6].value(1).toString()}));

    // A statement that fails while stepping and a reader that throws both end the read
    // with the error; the connection serves the next statement.
    const auto failing = [&](const QString &statement, std::function<void(const core::SqliteRowCursor &)> onRow) {
        try {
            run(db->withConnection([&](core::SqliteConnection &c) { c.forEachRow(statement, {}, onRow); }));
        } catch (const std::exception &) {
            return true;
        }
        return false;
    };
    EXPECT_TRUE(failing(QStringLiteral("SELECT nosuch FROM t"), [](const core::SqliteRowCursor &) {}));
    EXPECT_TRUE(failing(QStringLiteral("SELECT v FROM t"),
                        [](const core::SqliteRowCursor &) { throw std::runtime_error("reader failed"); }));
    EXPECT_EQ(run(db->query(QStringLiteral("SELECT count(*) FROM t"))).front().value(0).toInt64(), 7);
}

TEST(SqliteDatabase, InsertUpdateDeleteResults)
{
    auto db = openWithTable(tempPath(QStringLiteral("results.db")));
    EXPECT_EQ(run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {1})), 1);
    EXPECT_EQ(run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {1})), 2);
    EXPECT_EQ(run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {2})), 3);
    EXPECT_EQ(run(db->update(QStringLiteral("UPDATE t SET v=? WHERE v=?"), {5, 1})), 2);
    EXPECT_EQ(run(db->update(QStringLiteral("UPDATE t SET v=? WHERE v=?"), {5, 99})), 0);
    EXPECT_EQ(run(db->remove(QStringLiteral("DELETE FROM t WHERE v=?"), {5})), 2);
    EXPECT_EQ(run(db->query(QStringLiteral("SELECT * FROM t"))).size(), 1u);
}

TEST(SqliteDatabase, ErrorsAreClearAndNameTheStatementNotTheValues)
{
    auto db = openWithTable(tempPath(QStringLiteral("errors.db")));
    struct Case {
        const char *name;
        QString sql;
        SqlArgs args;
        QString fragment;
    };
    const std::vector<Case> cases = {
        {"syntax", QStringLiteral("SELEC nothing"), {}, QStringLiteral("syntax error")},
        {"missing table", QStringLiteral("SELECT * FROM nowhere"), {}, QStringLiteral("no such table")},
        {"too few arguments", QStringLiteral("INSERT INTO t(v) VALUES(?)"), {}, QStringLiteral("参数")},
        {"too many arguments", QStringLiteral("SELECT ?"), {1, 2}, QStringLiteral("参数")},
        {"two statements", QStringLiteral("SELECT 1; DELETE FROM t"), {}, QStringLiteral("一条语句")},
    };
    for (const auto &c : cases) {
        try {
            run(db->query(c.sql, c.args));
            ADD_FAILURE() << c.name << " did not fail";
        } catch (const SqliteException &e) {
            EXPECT_TRUE(e.message().contains(c.fragment)) << c.name << ": " << e.what();
        }
    }
    // A secret value bound to a failing statement never shows in the error.
    run(db->execute(QStringLiteral("CREATE UNIQUE INDEX u ON t(v)")));
    run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {QStringLiteral("作者的秘密正文")}));
    try {
        run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {QStringLiteral("作者的秘密正文")}));
        ADD_FAILURE() << "unique violation not reported";
    } catch (const SqliteException &e) {
        EXPECT_EQ(e.primaryCode(), 19); // SQLITE_CONSTRAINT
        EXPECT_FALSE(e.message().contains(QStringLiteral("秘密")));
    }
    // A comment after the statement is not a second statement.
    EXPECT_EQ(run(db->query(QStringLiteral("SELECT 1; -- trailing note"))).size(), 1u);
}

TEST(SqliteDatabase, TransactionCommitsOrRollsBackAsAWhole)
{
    auto db = openWithTable(tempPath(QStringLiteral("txn.db")));
    const int result = run(db->transaction([](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<int> {
        auto pending17 = txn->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), core::sqlArgs(1));
        co_await pending17;
        auto pending18 = txn->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), core::sqlArgs(2));
        co_await pending18;
        co_return 7;
    }));
    EXPECT_EQ(result, 7);
    EXPECT_EQ(run(db->query(QStringLiteral("SELECT * FROM t"))).size(), 2u);

    std::shared_ptr<core::SqliteTransaction> leaked;
    EXPECT_THROW(run(db->transaction([&leaked](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<void> {
                     leaked = txn;
                     auto pending19 = txn->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), core::sqlArgs(3));
                     co_await pending19;
                     throw std::runtime_error("body failed");
                 })),
                 std::runtime_error);
    EXPECT_EQ(run(db->query(QStringLiteral("SELECT * FROM t"))).size(), 2u);
    // A transaction object used after its end refuses instead of writing outside it.
    ASSERT_TRUE(leaked);
    EXPECT_FALSE(leaked->isActive());
    EXPECT_THROW(run(leaked->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {4})), SqliteException);
    EXPECT_EQ(run(db->query(QStringLiteral("SELECT * FROM t"))).size(), 2u);
}

TEST(SqliteDatabase, StatementsWaitForATransactionThatSpansAwaits)
{
    auto db = openWithTable(tempPath(QStringLiteral("interleave.db")));
    core::Completer<void> release;
    bool bodyWaiting = false;
    auto txnBody = [&](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<void> {
        auto pending20 = txn->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), core::sqlArgs(QStringLiteral("txn-1")));
        co_await pending20;
        bodyWaiting = true;
        co_await release; // the body waits on something else while it holds the database
        auto pending21 = txn->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), core::sqlArgs(QStringLiteral("txn-2")));
        co_await pending21;
    };
    bool txnDone = false;
    bool outsideDone = false;
    auto startTxn = [&]() -> QCoro::Task<void> {
        auto pending22 = db->transaction(txnBody);
        co_await pending22;
        txnDone = true;
    };
    auto startOutside = [&]() -> QCoro::Task<void> {
        auto pending23 = db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), core::sqlArgs(QStringLiteral("outside")));
        co_await pending23;
        outsideDone = true;
    };
    auto t1 = startTxn();
    ASSERT_TRUE(dbtest::spinUntil([&] { return bodyWaiting; }));
    auto t2 = startOutside();
    // However long the body waits, the outside statement does not slip in.
    for (int i = 0; i < 20; ++i) dbtest::drainEvents();
    EXPECT_FALSE(outsideDone);
    EXPECT_TRUE(db->isBusy());
    release.complete();
    ASSERT_TRUE(dbtest::spinUntil([&] { return txnDone && outsideDone; }));
    const auto rows = run(db->query(QStringLiteral("SELECT v FROM t ORDER BY id")));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].value(0).toString(), QStringLiteral("txn-1"));
    EXPECT_EQ(rows[1].value(0).toString(), QStringLiteral("txn-2"));
    EXPECT_EQ(rows[2].value(0).toString(), QStringLiteral("outside"));
}

TEST(SqliteDatabase, ConcurrentReadModifyWriteTransactionsLoseNoUpdate)
{
    auto db = openWithTable(tempPath(QStringLiteral("counter.db")));
    run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(0)")));
    int finished = 0;
    auto increment = [&]() -> QCoro::Task<void> {
        co_await db->transaction([](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<void> {
            auto pending24 = txn->query(QStringLiteral("SELECT v FROM t WHERE id=1"));
            const auto rows = co_await pending24;
            const qint64 v = rows.front().value(0).toInt64();
            auto pending25 = txn->update(QStringLiteral("UPDATE t SET v=? WHERE id=1"), core::sqlArgs(v + 1));
            co_await pending25;
        });
        ++finished;
    };
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < 25; ++i) tasks.push_back(increment());
    ASSERT_TRUE(dbtest::spinUntil([&] { return finished == 25; }));
    EXPECT_EQ(run(db->query(QStringLiteral("SELECT v FROM t WHERE id=1"))).front().value(0).toInt64(), 25);
}

TEST(SqliteDatabase, BatchIsAllOrNothing)
{
    auto db = openWithTable(tempPath(QStringLiteral("batch.db")));
    EXPECT_THROW(run(db->executeBatch({QStringLiteral("INSERT INTO t(v) VALUES(1)"),
                                       QStringLiteral("INSERT INTO nowhere VALUES(2)")})),
                 SqliteException);
    EXPECT_TRUE(run(db->query(QStringLiteral("SELECT * FROM t"))).empty());
    run(db->executeBatch({QStringLiteral("INSERT INTO t(v) VALUES(1)"), QStringLiteral("INSERT INTO t(v) VALUES(2)")}));
    EXPECT_EQ(run(db->query(QStringLiteral("SELECT * FROM t"))).size(), 2u);
    // Inside a transaction a failed batch leaves the transaction's earlier work alone.
    run(db->transaction([](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<void> {
        auto pending26 = txn->insert(QStringLiteral("INSERT INTO t(v) VALUES(3)"));
        co_await pending26;
        try {
            const QStringList batch = {QStringLiteral("INSERT INTO t(v) VALUES(4)"), QStringLiteral("BOGUS")};
            auto pending27 = txn->executeBatch(batch);
            co_await pending27;
        } catch (const SqliteException &) {
        }
    }));
    const auto rows = run(db->query(QStringLiteral("SELECT v FROM t ORDER BY id")));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].value(0).toInt64(), 3);
}

TEST(SqliteDatabase, CloseWaitsForTheTransactionThenRefusesStatements)
{
    const QString path = tempPath(QStringLiteral("close.db"));
    auto db = openWithTable(path);
    core::Completer<void> release;
    bool bodyWaiting = false;
    bool closed = false;
    auto txn = [&]() -> QCoro::Task<void> {
        co_await db->transaction([&](std::shared_ptr<core::SqliteTransaction> t) -> QCoro::Task<void> {
            bodyWaiting = true;
            co_await release;
            auto pending28 = t->insert(QStringLiteral("INSERT INTO t(v) VALUES(1)"));
            co_await pending28;
        });
    };
    auto closer = [&]() -> QCoro::Task<void> {
        co_await db->close();
        closed = true;
    };
    auto t1 = txn();
    ASSERT_TRUE(dbtest::spinUntil([&] { return bodyWaiting; }));
    auto t2 = closer();
    EXPECT_FALSE(db->isOpen());
    dbtest::drainEvents();
    EXPECT_FALSE(closed);
    release.complete();
    ASSERT_TRUE(dbtest::spinUntil([&] { return closed; }));
    try {
        run(db->query(QStringLiteral("SELECT * FROM t")));
        ADD_FAILURE() << "a closed database answered";
    } catch (const SqliteException &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("数据库已关闭")));
    }
    run(db->close()); // harmless
    // The transaction's row reached the file before the close.
    auto raw = dbtest::openRaw(path);
    EXPECT_EQ(dbtest::count(*raw, QStringLiteral("t")), 1);
}

TEST(SqliteDatabase, OpeningCreatesTheFolderAndReportsUnusablePaths)
{
    const QString nested = tempPath(QStringLiteral("a/b/c/new.db"));
    auto db = run(SqliteDatabase::open(nested));
    EXPECT_TRUE(QFile::exists(nested));
    run(db->close());

    QFile blocker(tempPath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(run(SqliteDatabase::open(tempPath(QStringLiteral("blocker/x.db")))), SqliteException);

    // A file that is not a database: a clear error, and the file is left as it was.
    QFile junk(tempPath(QStringLiteral("junk.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    core::SqliteOpenOptions options;
    options.version = 3;
    options.onCreate = [](core::SqliteConnection &, int) {};
    EXPECT_THROW(run(SqliteDatabase::open(tempPath(QStringLiteral("junk.db")), options)), SqliteException);
    QFile check(tempPath(QStringLiteral("junk.db")));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray(4096, 'x'));
}

TEST(SqliteDatabase, VersionCallbacksRunOnceInOneTransaction)
{
    const QString path = tempPath(QStringLiteral("versions.db"));
    std::vector<std::pair<int, int>> calls; // (old, new); old 0 = create
    auto options = [&](int version, bool failUpgrade) {
        core::SqliteOpenOptions o;
        o.version = version;
        o.onCreate = [&calls](core::SqliteConnection &c, int v) {
            calls.emplace_back(0, v);
            c.execute(QStringLiteral("CREATE TABLE t (v)"));
        };
        o.onUpgrade = [&calls, failUpgrade](core::SqliteConnection &c, int oldV, int newV) {
            calls.emplace_back(oldV, newV);
            c.execute(QStringLiteral("ALTER TABLE t ADD COLUMN w"));
            if (failUpgrade) throw std::runtime_error("step failed");
        };
        return o;
    };
    auto db = run(SqliteDatabase::open(path, options(2, false)));
    EXPECT_EQ(db->versionAtOpen(), 0);
    run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {QStringLiteral("row")}));
    run(db->close());
    db.reset();

    // A failing upgrade: the file keeps its version, columns and rows; the next open retries.
    EXPECT_THROW(run(SqliteDatabase::open(path, options(3, true))), std::runtime_error);
    {
        auto raw = dbtest::openRaw(path);
        EXPECT_EQ(raw->userVersion(), 2);
        EXPECT_EQ(raw->query(QStringLiteral("PRAGMA table_info(t)")).size(), 1u);
        EXPECT_EQ(dbtest::count(*raw, QStringLiteral("t")), 1);
    }
    db = run(SqliteDatabase::open(path, options(3, false)));
    EXPECT_EQ(db->versionAtOpen(), 2);
    run(db->close());
    db.reset();

    // Same version: nothing runs. A newer file is never touched or written down.
    db = run(SqliteDatabase::open(path, options(3, false)));
    run(db->close());
    db.reset();
    {
        auto raw = dbtest::openRaw(path);
        raw->setUserVersion(9);
    }
    db = run(SqliteDatabase::open(path, options(3, false)));
    EXPECT_EQ(db->versionAtOpen(), 9);
    run(db->close());
    db.reset();
    EXPECT_EQ(dbtest::openRaw(path)->userVersion(), 9);

    const std::vector<std::pair<int, int>> expected = {{0, 2}, {2, 3}, {2, 3}};
    EXPECT_EQ(calls, expected);
}

// Long texts reach SQLite in UTF-8 encoded by the wrapper: they are stored as SQLite
// stores them from UTF-16 (the same bytes, a lone surrogate left to SQLite), and the
// stored size of a value is read from the row without reading the value.
TEST(SqliteDatabase, LongTextsAreStoredAsSqliteStoresThemAndTheirSizeIsKnown)
{
    auto db = openWithTable(tempPath(QStringLiteral("long.db")));
    const QString prose = QString(5000, QChar(u'夜')) + QStringLiteral("😀 ascii é ") + QChar(u'\0') + QStringLiteral("尾");
    const QString lone = QString(5000, QChar(u'夜')) + QChar(0xD83D);
    const QString shortText = QStringLiteral("短😀");
    for (const QString &text : {prose, lone, shortText})
        run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {SqlValue(text)}));
    run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {SqlValue(QByteArray(777, 'b'))}));
    run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {SqlValue(qint64(5))}));
    run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {SqlValue()}));

    const auto rows = run(db->query(QStringLiteral("SELECT v, hex(v), length(CAST(v AS BLOB)) FROM t ORDER BY id")));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].value(0).toString(), prose);
    EXPECT_EQ(rows[0].value(2).toInt64(), prose.toUtf8().size());
    EXPECT_EQ(rows[2].value(0).toString(), shortText);
    // The lone surrogate is stored as SQLite's own conversion stores it.
    const auto reference = run(db->query(QStringLiteral("SELECT hex(?)"), {SqlValue(lone)}));
    EXPECT_EQ(rows[1].value(1), reference.front().value(0));

    std::vector<std::optional<qint64>> sizes;
    run(db->withConnection([&](core::SqliteConnection &c) {
        for (qint64 id = 1; id <= 7; ++id) sizes.push_back(c.storedBytes(QStringLiteral("t"), QStringLiteral("v"), id));
    }));
    const std::vector<std::optional<qint64>> expected = {rows[0].value(2).toInt64(), rows[1].value(2).toInt64(),
                                                         rows[2].value(2).toInt64(), 777, std::nullopt, std::nullopt,
                                                         std::nullopt};
    EXPECT_EQ(sizes, expected);
}

// The UTF-8 form of a long text is kept from one statement to the next while the author
// types, and let go, with what others registered on the thread, at a pause.
TEST(SqliteDatabase, KeptBuffersAreLetGoAtAPause)
{
    struct Released {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
        int registered = 0;
    };
    auto released = std::make_shared<Released>();
    core::SqliteOpenOptions options;
    options.afterRelease = [released] {
        std::lock_guard<std::mutex> guard(released->mutex);
        ++released->count;
        released->changed.notify_all();
    };
    auto db = run(SqliteDatabase::open(tempPath(QStringLiteral("idle.db")), options));
    run(db->execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, v)")));
    const QString chapter(200000, QChar(u'夜'));
    qsizetype keptWhileBusy = 0;
    int releasesBefore = 0;
    run(db->withConnection([&](core::SqliteConnection &c) {
        core::keepBuffersUntilIdle([released] {
            std::lock_guard<std::mutex> guard(released->mutex);
            ++released->registered;
        });
        c.insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {SqlValue(chapter)});
        keptWhileBusy = c.keptBindBufferBytes();
        c.insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {SqlValue(chapter + QStringLiteral("尾"))});
        std::lock_guard<std::mutex> guard(released->mutex);
        releasesBefore = released->count;
    }));
    EXPECT_GE(keptWhileBusy, chapter.toUtf8().size());
    core::notifyPause();
    {
        std::unique_lock<std::mutex> lock(released->mutex);
        ASSERT_TRUE(released->changed.wait_for(lock, std::chrono::seconds(30),
                                               [&] { return released->count > releasesBefore; }));
        EXPECT_GE(released->registered, 1);
    }
    qsizetype keptAfterPause = -1;
    run(db->withConnection([&](core::SqliteConnection &c) { keptAfterPause = c.keptBindBufferBytes(); }));
    EXPECT_EQ(keptAfterPause, 0);
    // What was written is whole, and a long text is bound as before after the pause.
    run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {SqlValue(chapter)}));
    const auto rows = run(db->query(QStringLiteral("SELECT v FROM t ORDER BY id")));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].value(0).toString(), chapter);
    EXPECT_EQ(rows[1].value(0).toString(), chapter + QStringLiteral("尾"));
    EXPECT_EQ(rows[2].value(0).toString(), chapter);
}

// A file opened with the write-ahead log keeps it; what was committed is in the file
// alone once the last connection closed.
TEST(SqliteDatabase, AWriteAheadLogFileHoldsItsCommitsAfterClosing)
{
    const QString path = tempPath(QStringLiteral("wal.db"));
    core::SqliteOpenOptions options;
    options.writeAheadLog = true;
    auto db = run(SqliteDatabase::open(path, options));
    EXPECT_EQ(run(db->query(QStringLiteral("PRAGMA journal_mode"))).front().value(0).toString(), QStringLiteral("wal"));
    run(db->execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v)")));
    run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {SqlValue(QStringLiteral("已提交"))}));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    run(db->close());
    db.reset();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));

    const QString copy = tempPath(QStringLiteral("wal-copy.db"));
    ASSERT_TRUE(QFile::copy(path, copy));
    auto copied = dbtest::openRaw(copy);
    EXPECT_EQ(copied->query(QStringLiteral("SELECT v FROM t")).front().value(0).toString(), QStringLiteral("已提交"));
    EXPECT_EQ(copied->query(QStringLiteral("PRAGMA journal_mode")).front().value(0).toString(), QStringLiteral("wal"));
}

// A log past its size is copied into the file by a job queued behind the commit that
// filled it: the file alone (what a copy without its "-wal" holds) then has every commit
// before. Below the size the commits stay in the log, and the file alone has none of them.
TEST(SqliteDatabase, ALogPastItsSizeIsCheckpointedIntoTheFileAfterTheCommit)
{
    struct Case {
        const char *name;
        int checkpointPages;
        qint64 rowsInFileAlone;
    };
    const Case cases[] = {{"a small log size", 4, 3}, {"the default size", 8192, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tempPath(QStringLiteral("checkpoint-%1.db").arg(c.checkpointPages));
        core::SqliteOpenOptions options;
        options.writeAheadLog = true;
        options.checkpointPages = c.checkpointPages;
        auto db = run(SqliteDatabase::open(path, options));
        EXPECT_EQ(run(db->query(QStringLiteral("PRAGMA synchronous"))).front().value(0).toInt64(), 2) << "FULL";
        run(db->execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v)")));
        // Three commits of about ten pages each.
        for (int i = 0; i < 3; ++i)
            run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {SqlValue(QString(13000, QChar(u'夜' + i)))}));
        // Runs after the queued checkpoint.
        run(db->query(QStringLiteral("SELECT 1")));

        const QString alone = tempPath(QStringLiteral("checkpoint-alone-%1.db").arg(c.checkpointPages));
        ASSERT_TRUE(QFile::copy(path, alone));
        auto copied = dbtest::openRaw(alone);
        const bool hasTable = !copied->query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='t'")).empty();
        const qint64 rows = hasTable ? dbtest::count(*copied, QStringLiteral("t")) : -1;
        EXPECT_EQ(rows, c.rowsInFileAlone);
        copied.reset();
        run(db->close());
    }
}

// With a quiet time, the checkpoint a commit asks for waits until the database thread has
// nothing to do for that long: the reads behind the commit run first and the file alone
// stays without the commits. A log that reaches the cap is copied at once all the same,
// unless the cap too may wait; closing copies whatever waited.
TEST(SqliteDatabase, ACheckpointWaitsForAQuietMomentUnlessTheLogReachesItsCap)
{
    struct Case {
        const char *name;
        int capPages;
        int capWaitMs;
        qint64 rowsInFileAlone;
    };
    const Case cases[] = {{"below the cap", 100000, 0, -1},
                          {"past the cap", 5, 0, 3},
                          {"past the cap, which may wait", 5, 3'600'000, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tempPath(QStringLiteral("checkpoint-quiet-%1-%2.db").arg(c.capPages).arg(c.capWaitMs));
        core::SqliteOpenOptions options;
        options.writeAheadLog = true;
        options.checkpointPages = 4;
        options.checkpointCapPages = c.capPages;
        options.checkpointCapWaitMs = c.capWaitMs;
        options.checkpointQuietMs = 3'600'000; // never within the test
        auto db = run(SqliteDatabase::open(path, options));
        run(db->execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v)")));
        // Three commits of about ten pages each, each past the log size.
        for (int i = 0; i < 3; ++i)
            run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {SqlValue(QString(13000, QChar(u'夜' + i)))}));
        run(db->query(QStringLiteral("SELECT 1"))); // behind anything queued
        const QString alone =
            tempPath(QStringLiteral("checkpoint-quiet-alone-%1-%2.db").arg(c.capPages).arg(c.capWaitMs));
        ASSERT_TRUE(QFile::copy(path, alone));
        {
            auto copied = dbtest::openRaw(alone);
            const bool hasTable = !copied->query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='t'")).empty();
            EXPECT_EQ(hasTable ? dbtest::count(*copied, QStringLiteral("t")) : -1, c.rowsInFileAlone);
        }
        run(db->close());
        db.reset();
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
        auto reopened = dbtest::openRaw(path);
        EXPECT_EQ(dbtest::count(*reopened, QStringLiteral("t")), 3);
    }
}

// A job waiting for a quiet moment still runs by its latest time while other jobs keep the
// thread busy, after the jobs queued before it; one brought forward keeps the earlier time.
TEST(SqliteWorker, AQuietJobRunsByItsLatestTimeAfterTheQueuedJobs)
{
    core::detail::SqliteWorker worker;
    std::mutex mutex;
    std::condition_variable ran;
    QStringList order;
    auto record = [&](QString name) {
        return [&, name] {
            std::lock_guard<std::mutex> guard(mutex);
            order.append(name);
            ran.notify_all();
        };
    };
    // The thread is held busy while the jobs are posted, so their order is the worker's choice.
    bool open = false;
    worker.post([&] {
        std::unique_lock<std::mutex> lock(mutex);
        ran.wait(lock, [&] { return open; });
    });
    worker.postWhenQuiet(record(QStringLiteral("quiet")), 3'600'000, 3'600'000);
    worker.hastenQuietJob(0);
    worker.hastenQuietJob(3'600'000); // never later again
    worker.post(record(QStringLiteral("queued")));
    std::unique_lock<std::mutex> lock(mutex);
    open = true;
    ran.notify_all();
    ASSERT_TRUE(ran.wait_for(lock, std::chrono::seconds(30), [&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("queued"), QStringLiteral("quiet")}));
}

// Commits that add new pages to the file are copied into it once they added the growth
// size, long before the log is full; commits that rewrite the same pages stay in the log
// until it is full, as copying them often would copy the same pages again and again.
TEST(SqliteDatabase, ALogOfNewPagesIsCheckpointedSoonerThanALogOfRewrites)
{
    const QString path = tempPath(QStringLiteral("checkpoint-growth.db"));
    core::SqliteOpenOptions options;
    options.writeAheadLog = true;
    options.checkpointPages = 100000;
    options.checkpointGrowthPages = 16;
    auto db = run(SqliteDatabase::open(path, options));
    run(db->execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v)")));
    auto rowsInFileAlone = [&](const QString &name) {
        run(db->query(QStringLiteral("SELECT 1"))); // after any queued checkpoint
        const QString alone = tempPath(name);
        QFile::remove(alone);
        EXPECT_TRUE(QFile::copy(path, alone));
        auto copied = dbtest::openRaw(alone);
        const bool hasTable = !copied->query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='t'")).empty();
        return hasTable ? copied->query(QStringLiteral("SELECT group_concat(c, '') FROM (SELECT substr(v, 1, 1) AS c FROM t ORDER BY id)"))
                              .front()
                              .value(0)
                              .toString()
                        : QStringLiteral("-");
    };

    // About ten new pages a commit: the second passes the growth, the third stays in the log.
    for (int i = 0; i < 3; ++i)
        run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {SqlValue(QString(13000, QChar(u'甲' + i)))}));
    EXPECT_EQ(rowsInFileAlone(QStringLiteral("growth-1.db")), QStringLiteral("甲申"));

    // Twenty rewrites of the first row in place: more than the growth size in the log,
    // no new page, no copy.
    for (int i = 0; i < 20; ++i)
        run(db->update(QStringLiteral("UPDATE t SET v=? WHERE id=1"), {SqlValue(QString(13000, QChar(u'乙')))}));
    EXPECT_EQ(rowsInFileAlone(QStringLiteral("growth-2.db")), QStringLiteral("甲申"));

    // New pages again: the next commit past the growth copies everything before it.
    for (int i = 0; i < 2; ++i)
        run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {SqlValue(QString(13000, QChar(u'丙')))}));
    EXPECT_EQ(rowsInFileAlone(QStringLiteral("growth-3.db")), QStringLiteral("乙申甴丙"));
    run(db->close());
}

// The statements of query() and forEachRow() are kept prepared by their text: the same
// text runs again with other arguments, inside its own rows, after the schema changed,
// and more texts than are kept all run.
TEST(SqliteDatabase, KeptStatementsRunAgainWithTheirNewArguments)
{
    auto db = openWithTable(tempPath(QStringLiteral("kept.db")));
    for (int i = 1; i <= 3; ++i) run(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {SqlValue(i * 10)}));
    const QString byId = QStringLiteral("SELECT v FROM t WHERE id=?");
    QList<qint64> found;
    QList<qint64> nested;
    run(db->withConnection([&](core::SqliteConnection &c) {
        for (int id = 1; id <= 3; ++id) found << c.query(byId, {SqlValue(id)}).front().value(0).toInt64();
        // The same text inside its own rows.
        c.forEachRow(QStringLiteral("SELECT id FROM t ORDER BY id"), {}, [&](const core::SqliteRowCursor &row) {
            c.forEachRow(QStringLiteral("SELECT id FROM t ORDER BY id"), {}, [&](const core::SqliteRowCursor &) {});
            nested << c.query(byId, {SqlValue(row.integer(0))}).front().value(0).toInt64();
        });
        // A failed run leaves the kept statement usable.
        EXPECT_THROW(c.query(QStringLiteral("INSERT INTO t(id, v) VALUES(?, ?)"), {SqlValue(1), SqlValue(0)}),
                     SqliteException);
        EXPECT_EQ(c.query(QStringLiteral("INSERT INTO t(id, v) VALUES(?, ?)"), {SqlValue(4), SqlValue(40)}).size(), 0u);
        // A column added after the statement was kept is seen.
        const QString all = QStringLiteral("SELECT * FROM t WHERE id=?");
        EXPECT_EQ(c.query(all, {SqlValue(1)}).front().size(), 2);
        c.execute(QStringLiteral("ALTER TABLE t ADD COLUMN w DEFAULT 7"));
        const auto row = c.query(all, {SqlValue(1)});
        ASSERT_EQ(row.front().size(), 3);
        EXPECT_EQ(row.front().value(2).toInt64(), 7);
        // More texts than are kept.
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(c.query(QStringLiteral("SELECT v + %1 FROM t WHERE id=1").arg(i)).front().value(0).toInt64(), 10 + i);
        EXPECT_EQ(c.query(byId, {SqlValue(2)}).front().value(0).toInt64(), 20);
        // A kept statement holds no read: the table can go.
        c.execute(QStringLiteral("DROP TABLE t"));
        EXPECT_THROW(c.query(byId, {SqlValue(2)}), SqliteException);
    }));
    EXPECT_EQ(found, (QList<qint64>{10, 20, 30}));
    EXPECT_EQ(nested, (QList<qint64>{10, 20, 30}));
}

// The transaction statements a save runs for every key are kept on the connection: each
// mode takes the lock it names, and one that fails (a COMMIT refused by a deferred
// constraint, a BEGIN inside a transaction) leaves the transaction as SQLite left it and
// runs again afterwards.
TEST(SqliteConnection, KeptTransactionStatementsTakeTheirLocksAndRunAgainAfterAFailure)
{
    using Begin = core::SqliteConnection::Begin;
    const QString path = tempPath(QStringLiteral("kept-transactions.db"));
    auto conn = core::SqliteConnection::open(path);
    conn->executeScript(QStringLiteral("PRAGMA foreign_keys = ON;"
                                       "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                                       "CREATE TABLE child (id INTEGER PRIMARY KEY, parent INTEGER "
                                       "REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)"));
    auto other = core::SqliteConnection::open(path);
    sqlite3_busy_timeout(other->handle(), 0);
    const auto otherCanRead = [&other] {
        try {
            other->query(QStringLiteral("SELECT count(*) FROM parent"));
            return true;
        } catch (const SqliteException &) {
            return false;
        }
    };
    const auto otherCanWrite = [&other] {
        try {
            other->begin(Begin::immediate);
        } catch (const SqliteException &e) {
            EXPECT_EQ(e.primaryCode(), SQLITE_BUSY);
            return false;
        }
        other->rollbackQuietly();
        return true;
    };
    struct Case {
        Begin mode;
        bool othersRead;
        bool othersWrite;
    };
    const Case cases[] = {{Begin::deferred, true, true}, {Begin::immediate, true, false}, {Begin::exclusive, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        conn->begin(c.mode);
        EXPECT_TRUE(conn->inTransaction());
        EXPECT_EQ(otherCanRead(), c.othersRead);
        EXPECT_EQ(otherCanWrite(), c.othersWrite);
        conn->insert(QStringLiteral("INSERT INTO parent DEFAULT VALUES"));
        conn->commit();
        EXPECT_FALSE(conn->inTransaction());
    }
    EXPECT_EQ(other->query(QStringLiteral("SELECT count(*) FROM parent")).front().value(0).toInt64(), 3);

    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        conn->begin();
        EXPECT_THROW(conn->begin(), SqliteException);
        conn->insert(QStringLiteral("INSERT INTO child(parent) VALUES(99)"));
        try {
            conn->commit();
            ADD_FAILURE() << "a commit with a broken reference succeeded";
        } catch (const SqliteException &e) {
            EXPECT_EQ(e.primaryCode(), SQLITE_CONSTRAINT);
            EXPECT_TRUE(e.message().contains(QLatin1String("COMMIT"))) << e.message().toStdString();
        }
        // Still open: the caller decides, and rolling back leaves nothing of it.
        EXPECT_TRUE(conn->inTransaction());
        conn->rollbackQuietly();
        EXPECT_FALSE(conn->inTransaction());
    }
    conn->begin();
    conn->insert(QStringLiteral("INSERT INTO child(parent) VALUES(1)"));
    conn->commit();
    EXPECT_EQ(other->query(QStringLiteral("SELECT parent FROM child")).size(), 1u);
    EXPECT_EQ(other->query(QStringLiteral("SELECT parent FROM child")).front().value(0).toInt64(), 1);
}
