// WriterDB on real files: one opening shared by concurrent callers, closing under
// running work, account switches, and the session scope that keeps the work of an
// ended session out of both files.

#include "db_test_support.h"

#include "core/async.h"
#include "data/local/query_condition_builder.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using dbtest::run;
using Handle = WriterDB::Handle;

namespace {

// The rows of a marker table, created on demand in a writer file.
QCoro::Task<void> writeMarker(Handle db, QString value)
{
    // Several operations may write markers to one file, so the table is created only if it is not
    // there yet.
    auto pending1 = db->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS marker (v TEXT)"));
    co_await pending1;
    const QString sql = QStringLiteral("INSERT INTO marker(v) VALUES(?)");
    auto pending2 = db->insert(sql, core::sqlArgs(value));
    co_await pending2;
}

// Opens the user's file by its path instead of asking WriterDB, so the count shows what reached
// that file. A file without the marker table counts as 0, because selecting from a missing table
// would fail.
qint64 markersIn(qint64 userId)
{
    auto raw = dbtest::openRaw(WriterDB::databasePath(userId));
    if (!dbtest::tableNames(*raw).contains(QStringLiteral("marker"))) return 0;
    return dbtest::count(*raw, QStringLiteral("marker"));
}

// Unlike markersIn, this does not check for the table. The file must already have its schema, so a
// test has to open it through WriterDB first.
qint64 chaptersIn(qint64 userId)
{
    auto raw = dbtest::openRaw(WriterDB::databasePath(userId));
    return dbtest::count(*raw, QStringLiteral("book_chapter"));
}

// The mapper and id are taken by value because a coroutine keeps its parameters in its own frame.
// Callers pass temporaries such as TBBase(session), and a reference to one could dangle after a
// suspension. Only the id varies, so inserting the same id twice makes the second insert fail.
QCoro::Task<qint64> insertChapter(TBBase mapper, QString id)
{
    const QString sql = QStringLiteral("INSERT INTO book_chapter(id, bookId, title) VALUES(?, 'b', 't')");
    auto pending3 = mapper.rawInsert(sql, core::sqlArgs(id));
    co_return co_await pending3;
}

} // namespace

TEST(WriterDB, ConcurrentFirstAccessesShareOneOpening)
{
    auto account = dbtest::installAccount();
    account->login(11, QStringLiteral("token-a"));
    auto &wdb = WriterDB::instance();
    Handle first, second;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine frame.
    // Keeping the lambda in a local variable that outlives its task keeps those references valid
    // across suspensions.
    auto a = [&]() -> QCoro::Task<void> {
        auto pending4 = wdb.useOnlineDatabase([](Handle db) -> QCoro::Task<Handle> { co_return db; }, dbtest::unscoped());
        first = co_await pending4;
    };
    auto b = [&]() -> QCoro::Task<void> {
        auto pending5 = wdb.useOnlineDatabase([](Handle db) -> QCoro::Task<Handle> { co_return db; }, dbtest::unscoped());
        second = co_await pending5;
    };
    // QCoro tasks start running when called, so both accesses are requested before the wait below
    // begins.
    auto t1 = a();
    auto t2 = b();
    ASSERT_TRUE(dbtest::spinUntil([&] { return first && second; }));
    // Comparing the pointers shows there was one opening: two openings would give two different
    // objects, even for the same path.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(first->path().endsWith(QStringLiteral("writer_database_11.db")));
    EXPECT_EQ(wdb.onlineDatabase().get(), first.get());
}

TEST(WriterDB, LaterAccessesKeepUsingTheOpenFile)
{
    auto account = dbtest::installAccount();
    auto &wdb = WriterDB::instance();
    // The session is captured again on each call, so the same helper serves the guest in round 0
    // and the account in round 1. A session captured once outside would be stale after the login.
    auto handle = [&wdb]() {
        auto current = [](Handle db) -> QCoro::Task<Handle> { co_return db; };
        return run(wdb.useCurrentDatabase(current, WriterSession::capture()));
    };
    // The guest's file, then an account's: each is opened once, whatever the number of
    // accesses (a second connection would no longer share the first one's lock).
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) account->login(12, QStringLiteral("token-b"));
        const Handle first = handle();
        EXPECT_EQ(handle().get(), first.get());
        EXPECT_EQ(handle().get(), first.get());
        // Round 0 must have used the guest's file and round 1 the account's, so the handle is
        // compared with the matching accessor.
        EXPECT_EQ((round == 0 ? wdb.offlineDatabase() : wdb.onlineDatabase()).get(), first.get());
    }
}

TEST(WriterDB, AccessForAnotherUserClosesTheFirstFileAfterItsWork)
{
    auto account = dbtest::installAccount();
    account->login(1, QStringLiteral("a"));
    auto &wdb = WriterDB::instance();
    // Holds A's operation open until the test completes it, which fixes the order: the second user
    // arrives while the first one's work is still running.
    core::Completer<void> release;
    bool aDone = false;
    auto slowA = [&]() -> QCoro::Task<void> {
        co_await wdb.useOnlineDatabase([&](Handle db) -> QCoro::Task<void> {
            co_await release;
            auto pending6 = writeMarker(db, QStringLiteral("a"));
            co_await pending6;
        }, dbtest::unscoped());
        aDone = true;
    };
    auto t1 = slowA();
    // The login must not happen before A's file is open, or there would be no running work on file
    // 1 to wait for.
    ASSERT_TRUE(dbtest::spinUntil([&] { return wdb.onlineDatabase() != nullptr; }));
    // Keeping a reference lets the test ask this handle whether it is open after WriterDB has
    // moved on to the next user's file.
    const Handle aHandle = wdb.onlineDatabase();

    account->login(2, QStringLiteral("b"));
    bool bDone = false;
    Handle bHandle;
    auto b = [&]() -> QCoro::Task<void> {
        bHandle = co_await wdb.useOnlineDatabase([](Handle db) -> QCoro::Task<Handle> {
            auto pending7 = writeMarker(db, QStringLiteral("b"));
            co_await pending7;
            co_return db;
        }, dbtest::unscoped());
        bDone = true;
    };
    auto t2 = b();
    // Gives B the chance to go as far as it can, so the check below means that B is really held
    // back and not merely unstarted.
    dbtest::drainEvents();
    EXPECT_FALSE(bDone); // waits for A's operation
    release.complete();
    ASSERT_TRUE(dbtest::spinUntil([&] { return aDone && bDone; }));
    // B could finish only after file 1 was closed, and that had to wait for A's write.
    EXPECT_FALSE(aHandle->isOpen());
    EXPECT_TRUE(bHandle->path().endsWith(QStringLiteral("writer_database_2.db")));
    // A wrote its marker after user 2 had logged in, yet it landed in file 1, because the
    // operation keeps the handle it was given. Each file therefore holds exactly one marker.
    EXPECT_EQ(markersIn(1), 1);
    EXPECT_EQ(markersIn(2), 1);
}

TEST(WriterDB, CloseWaitsForThreeOperationsAndRefusesNewOnes)
{
    auto account = dbtest::installAccount();
    account->login(5, QStringLiteral("t"));
    auto &wdb = WriterDB::instance();
    // One completer per operation lets the test finish them one at a time and look at the close in
    // between.
    std::vector<core::Completer<void>> releases(3);
    int finished = 0;
    auto op = [&](int i) -> QCoro::Task<void> {
        // The index is captured by value, so each body keeps its own number, while the shared
        // completers are captured by reference.
        co_await wdb.useOnlineDatabase([&, i](Handle db) -> QCoro::Task<void> {
            co_await releases[size_t(i)];
            auto pending8 = writeMarker(db, QStringLiteral("op%1").arg(i));
            co_await pending8;
        }, dbtest::unscoped());
        ++finished;
    };
    std::vector<QCoro::Task<void>> ops;
    for (int i = 0; i < 3; ++i) ops.push_back(op(i));
    // Both conditions matter: the gate must have admitted all three operations and the file must
    // be open. Otherwise the close could begin before there is work for it to wait for.
    ASSERT_TRUE(dbtest::spinUntil([&] { return wdb.onlineGate().activeOperations() == 3 && wdb.onlineDatabase(); }));

    bool closed = false;
    int closes = 0;
    auto closer = [&]() -> QCoro::Task<void> {
        co_await wdb.closeOnlineDB();
        ++closes;
        closed = true;
    };
    auto c1 = closer();
    auto c2 = closer(); // a second close joins the first
    bool lateRan = false;
    // The close is already under way, so this access is refused at once instead of being queued
    // behind it. The flag shows that its body never started.
    EXPECT_THROW(run(wdb.useOnlineDatabase([&](Handle) -> QCoro::Task<void> {
                     lateRan = true;
                     co_return;
                 }, dbtest::unscoped())),
                 WriterDatabaseSessionChangedException);
    EXPECT_FALSE(lateRan);
    releases[0].complete();
    releases[1].complete();
    // Two of three operations are done and one is still active, so the close must remain pending.
    // It may finish only when the count of active operations reaches 0.
    ASSERT_TRUE(dbtest::spinUntil([&] { return finished == 2; }));
    EXPECT_FALSE(closed);
    releases[2].complete();
    // Both callers of the close are resumed, the one that started it and the one that joined it.
    ASSERT_TRUE(dbtest::spinUntil([&] { return closed && closes == 2; }));
    EXPECT_EQ(wdb.onlineDatabase(), nullptr);
    // Three markers mean that the close cut off none of the admitted operations, including those
    // released after it began.
    EXPECT_EQ(markersIn(5), 3);
    // The next access opens the file again.
    fprintf(stderr, "DEBUG closing=%d active=%lld login=%d\n", int(wdb.onlineGate().isClosing()), (long long)wdb.onlineGate().activeOperations(), int(AccountSessionSource::current().isLogin()));
    EXPECT_TRUE(run(wdb.useOnlineDatabase([](Handle db) -> QCoro::Task<bool> { co_return db->isOpen(); }, dbtest::unscoped())));
}

TEST(WriterDB, RefusalsWithoutALoginOrDuringGuestMerge)
{
    auto account = dbtest::installAccount();
    auto &wdb = WriterDB::instance();
    dbtest::LogCapture log;
    try {
        run(wdb.useOnlineDatabase([](Handle) -> QCoro::Task<void> { co_return; }, dbtest::unscoped()));
        // Reached only if no exception came, so a missing refusal fails the test instead of
        // passing unnoticed.
        ADD_FAILURE() << "logged out access succeeded";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "在线数据库初始化异常，用户未登录");
    }
    // The refusal is reported twice with the same text: thrown to the caller and written to the
    // log as an error line.
    EXPECT_TRUE(log.contains(QStringLiteral("E 在线数据库初始化异常，用户未登录")));

    // While the guest data is busy, access to the current database is refused even though nobody
    // has logged in or out.
    wdb.setGuestDataBusy(true);
    EXPECT_THROW(run(wdb.useCurrentDatabase([](Handle) -> QCoro::Task<void> { co_return; }, dbtest::unscoped())),
                 WriterDatabaseSessionChangedException);
    // The guest path itself does not look at the flag (the merge reads the guest file).
    EXPECT_NO_THROW(run(wdb.useOfflineDatabase([](Handle) -> QCoro::Task<void> { co_return; }, dbtest::unscoped())));
    wdb.setGuestDataBusy(false);
    // With the flag cleared and no login, the current database is the guest's, which is stored
    // under user id 0.
    EXPECT_TRUE(run(wdb.useCurrentDatabase([](Handle db) -> QCoro::Task<bool> {
        co_return db->path().endsWith(QStringLiteral("writer_database_0.db"));
    }, dbtest::unscoped())));
}

TEST(WriterDB, WorkOfAnEndedSessionWritesIntoNeitherFile)
{
    auto account = dbtest::installAccount();
    auto &wdb = WriterDB::instance();
    // Make both files exist with their schema.
    run(wdb.useOfflineDatabase([](Handle) -> QCoro::Task<void> { co_return; }, dbtest::unscoped()));
    account->login(3, QStringLiteral("t3"));
    run(wdb.useOnlineDatabase([](Handle) -> QCoro::Task<void> { co_return; }, dbtest::unscoped()));
    // User 3's file now exists with its tables but is closed again, and the guest is current. From
    // here on chaptersIn can count in either file.
    account->logout();
    run(wdb.closeOnlineDB());

    // A guest task that waits across a login.
    core::Completer<void> resume;
    bool failedWithSessionChange = false;
    bool wrote = false;
    auto guestTask = [&]() -> QCoro::Task<void> {
        try {
            // The scope hands its session to the body, and the mappers built from it carry it
            // along. That is how the second insert notices that the session has ended.
            co_await WriterDB::inCurrentSession([&](WriterSession session) -> QCoro::Task<void> {
                auto pending9 = insertChapter(TBBase(session), QStringLiteral("before"));
                co_await pending9;
                co_await resume;
                auto pending10 = insertChapter(TBBase(session), QStringLiteral("after"));
                co_await pending10;
                wrote = true;
            });
        } catch (const WriterDatabaseSessionChangedException &) {
            failedWithSessionChange = true;
        }
    };
    dbtest::LogCapture log;
    auto t = guestTask();
    // The first insert must have reached the guest's file before the login, so that it counts as
    // finished work of a valid session.
    ASSERT_TRUE(dbtest::spinUntil([&] { return chaptersIn(0) == 1; }));
    account->login(3, QStringLiteral("t3"));
    resume.complete();
    ASSERT_TRUE(dbtest::spinUntil([&] { return failedWithSessionChange; }));
    EXPECT_FALSE(wrote);
    // The row from before the login stays in the guest's file. The later one is in neither: not in
    // the guest's, whose session ended, and not in that of user 3, who is logged in by then.
    EXPECT_EQ(chaptersIn(0), 1);
    EXPECT_EQ(chaptersIn(3), 0);
    // The changed session left no error line.
    for (const auto &line : log.lines()) EXPECT_FALSE(line.startsWith(QStringLiteral("E "))) << line.toStdString();

    // A transaction whose body crosses a logout commits nothing and reports false.
    core::Completer<void> resumeTxn;
    bool txnResult = true;
    bool txnDone = false;
    auto txnTask = [&]() -> QCoro::Task<void> {
        // User 3 is logged in here, so the transaction belongs to that account's session and not
        // to the guest's.
        const TBTransactionOptions options{.session = WriterSession::capture()};
        // The body is a named local because it captures by reference and stays suspended across
        // the logout; both it and resumeTxn must outlive the transaction.
        auto body = [&](WriterTransaction txn) -> QCoro::Task<void> {
            const TBBase first(txn);
            QCoro::Task<qint64> a = insertChapter(first, QStringLiteral("in-txn-1"));
            co_await a;
            co_await resumeTxn;
            const TBBase second(txn);
            QCoro::Task<qint64> b = insertChapter(second, QStringLiteral("in-txn-2"));
            co_await b;
        };
        QCoro::Task<bool> running = TBBase::runTransaction(body, options);
        txnResult = co_await running;
        txnDone = true;
    };
    auto t2 = txnTask();
    // Lets the transaction run up to its wait on resumeTxn before the logout makes its session
    // stale.
    dbtest::drainEvents();
    account->logout();
    resumeTxn.complete();
    ASSERT_TRUE(dbtest::spinUntil([&] { return txnDone; }));
    EXPECT_FALSE(txnResult);
    run(wdb.closeOnlineDB());
    // The first insert ran while the session was still valid, but it is rolled back with the rest,
    // so the count is 0 and not 1.
    EXPECT_EQ(chaptersIn(3), 0);
    // The guest's file still has just the row from the first half, so the work of user 3 did not
    // spill over into it after the logout.
    EXPECT_EQ(chaptersIn(0), 1);
}

TEST(WriterDB, NestedScopesFailAsSoonAsAnEnclosingOneIsStale)
{
    auto account = dbtest::installAccount();
    const WriterSession outer = WriterSession::capture();
    EXPECT_TRUE(outer.isCurrent());
    // An unscoped session counts as current whatever the account does, which is why other tests
    // here use it for work that has to survive a login.
    EXPECT_TRUE(WriterSession::unscoped().isCurrent());
    EXPECT_FALSE(WriterSession::unscoped().isScoped());
    // A new generation is enough to end the session, without a login or logout call.
    account->raiseGeneration();
    EXPECT_FALSE(WriterDB::isSessionScopeCurrent(outer));
    bool ran = false;
    // The stale outer session is checked before the body starts, so the call throws and the body
    // does not run at all.
    EXPECT_THROW(run(WriterDB::inCurrentSession(
                     [&](WriterSession) -> QCoro::Task<void> {
                         ran = true;
                         co_return;
                     },
                     outer)),
                 WriterDatabaseSessionChangedException);
    EXPECT_FALSE(ran);
    // A token or user change alone also ends the scope.
    const WriterSession s = WriterSession::capture();
    // Each change gets a freshly captured session, since the earlier one is already stale and
    // could not show what this change does by itself.
    account->setToken(QStringLiteral("other"));
    EXPECT_FALSE(s.isCurrent());
    const WriterSession u = WriterSession::capture();
    account->setUser(77);
    EXPECT_FALSE(u.isCurrent());
}

TEST(TBBase, RunTransactionCommitsRollsBackAndNeverThrows)
{
    dbtest::installAccount();
    dbtest::LogCapture log;
    // A body that gives false commits unless rollbackOnFalse is set.
    EXPECT_TRUE(run(TBBase::runTransaction([](WriterTransaction txn) -> QCoro::Task<bool> {
        auto pending11 = insertChapter(TBBase(txn), QStringLiteral("kept"));
        co_await pending11;
        co_return false;
    }, {.session = dbtest::unscoped()})));
    // With rollbackOnFalse set, the same result of false undoes the insert, makes the call report
    // false and leaves a failure line in the log.
    EXPECT_FALSE(run(TBBase::runTransaction(
        [](WriterTransaction txn) -> QCoro::Task<bool> {
            auto pending12 = insertChapter(TBBase(txn), QStringLiteral("dropped"));
            co_await pending12;
            co_return false;
        },
        {.rollbackOnFalse = true, .session = dbtest::unscoped()})));
    EXPECT_TRUE(log.contains(QStringLiteral("runTransaction 失败: 事务操作未完成")));
    // An exception from the body also becomes a result of false, and its message is put into the
    // log line.
    EXPECT_FALSE(run(TBBase::runTransaction([](WriterTransaction txn) -> QCoro::Task<void> {
        auto pending13 = insertChapter(TBBase(txn), QStringLiteral("dropped-too"));
        co_await pending13;
        throw std::runtime_error("磁盘已满");
    }, {.session = dbtest::unscoped()})));
    EXPECT_TRUE(log.contains(QStringLiteral("runTransaction 失败: 磁盘已满")));
    // A failing statement inside: logged by the statement and by the transaction.
    EXPECT_FALSE(run(TBBase::runTransaction([](WriterTransaction txn) -> QCoro::Task<void> {
        auto pending14 = insertChapter(TBBase(txn), QStringLiteral("kept"));
        co_await pending14;
    }, {.session = dbtest::unscoped()})));
    EXPECT_TRUE(log.contains(QStringLiteral("rawInsert 失败: ")));
    const auto rows = run(TBBase(dbtest::unscoped()).rawQuery(QStringLiteral("SELECT id FROM book_chapter ORDER BY id")));
    // Of the four transactions only the first left its row: 'dropped' and 'dropped-too' were
    // rolled back, and the second 'kept' was refused.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(0).toString(), QStringLiteral("kept"));
}

TEST(TBBase, MapperOnATransactionWorksInsideAnExclusiveSection)
{
    dbtest::installAccount();
    auto &wdb = WriterDB::instance();
    // The handle is fetched before the exclusive section begins, and the section then works on
    // that handle directly.
    const Handle db = run(wdb._getOfflineDatabase());
    const qint64 inserted = run(wdb.offlineGate().exclusive([db]() -> QCoro::Task<qint64> {
        co_return co_await db->transaction([](std::shared_ptr<core::SqliteTransaction> t) -> QCoro::Task<qint64> {
            // Built on the open transaction, the mapper runs its statement there and does not ask
            // the gate for admission, which the exclusive section is holding closed.
            auto pending15 = insertChapter(TBBase(WriterTransaction{t, dbtest::unscoped()}), QStringLiteral("exclusive"));
            co_return co_await pending15;
        });
    }));
    EXPECT_GT(inserted, 0);
    // Meanwhile a mapper without a transaction would have been refused; now it is admitted.
    EXPECT_EQ(run(TBBase(dbtest::unscoped()).rawQuery(QStringLiteral("SELECT id FROM book_chapter"))).size(), 1u);
}

TEST(TBBase, RawStatementsLogFailuresButNotSessionChanges)
{
    auto account = dbtest::installAccount();
    dbtest::LogCapture log;
    const TBBase mapper(dbtest::unscoped());
    // The table does not exist, so SQLite rejects each of the three statements. The mapper logs
    // the failure under the name of the method and still lets the exception reach the caller.
    EXPECT_THROW(run(mapper.rawQuery(QStringLiteral("SELECT * FROM missing_table"))), core::SqliteException);
    EXPECT_THROW(run(mapper.rawUpdate(QStringLiteral("UPDATE missing_table SET x=1"))), core::SqliteException);
    EXPECT_THROW(run(mapper.rawDelete(QStringLiteral("DELETE FROM missing_table"))), core::SqliteException);
    EXPECT_TRUE(log.contains(QStringLiteral("E rawQuery 失败: 数据库错误")));
    EXPECT_TRUE(log.contains(QStringLiteral("E rawUpdate 失败: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("E rawDelete 失败: ")));

    const WriterSession session = WriterSession::capture();
    account->raiseGeneration();
    // Error lines are counted rather than searched for, because the three failures above have
    // already left some in the same log.
    auto errorLines = [&log] {
        const QStringList lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith(QStringLiteral("E ")); });
    };
    const auto errorsBefore = errorLines();
    // The statement itself is valid, so the ended session is the only reason for it to fail. The
    // equal counts show that such a refusal is thrown but not logged as an error.
    EXPECT_THROW(run(TBBase(session).rawQuery(QStringLiteral("SELECT 1"))), WriterDatabaseSessionChangedException);
    EXPECT_EQ(errorsBefore, errorLines());
}

TEST(QueryConditionBuilder, JoinsConditionsAndKeepsValuesBound)
{
    QueryConditionBuilder empty;
    // With no conditions the result is still a valid expression, so a caller can always put it
    // after WHERE; it then matches every row.
    EXPECT_EQ(empty.joinConditions(), QStringLiteral("1=1"));
    EXPECT_TRUE(empty.arguments.empty());

    QueryConditionBuilder b;
    const QString hostile = QStringLiteral("x' OR 1=1 --");
    // A condition without a placeholder adds no value, and a bool is bound as 1 when true.
    b.add(QStringLiteral("bookId = ?"), {hostile}).addBool(QStringLiteral("dirty"), true).add(QStringLiteral("deletedAt = 0"));
    b.addIn(QStringLiteral("type"), {0, 1});
    EXPECT_EQ(b.joinConditions(), QStringLiteral("bookId = ? AND dirty = ? AND deletedAt = 0 AND type IN (?, ?)"));
    // The values are one for bookId, one for dirty, none for deletedAt and two for type, which
    // makes 4. They are kept in the order of their placeholders, as binding by position needs.
    ASSERT_EQ(b.arguments.size(), 4u);
    EXPECT_EQ(b.arguments[0], core::SqlValue(hostile));
    EXPECT_EQ(b.arguments[1], core::SqlValue(1));
    // Two placeholders with one value are refused when the condition is added, before any
    // statement is built from it.
    EXPECT_THROW(b.add(QStringLiteral("a = ? AND b = ?"), {1}), std::invalid_argument);

    // Bound against a real table, the hostile text matches nothing and changes nothing.
    dbtest::installAccount();
    // One row has to exist, or the empty results below would prove nothing.
    run(insertChapter(TBBase(dbtest::unscoped()), QStringLiteral("c1")));
    QueryConditionBuilder q;
    q.add(QStringLiteral("id = ?"), {hostile});
    // Put into the SQL text, the quote would end the literal and OR 1=1 would match c1. As a bound
    // value it is just an id that no row has.
    EXPECT_TRUE(run(TBBase(dbtest::unscoped()).rawQuery(QStringLiteral("SELECT * FROM book_chapter WHERE ") + q.joinConditions(),
                                      q.arguments))
                    .empty());
    QueryConditionBuilder none;
    // An empty list must match nothing. If the condition were dropped instead, the builder would
    // fall back to 1=1 and the query would return c1.
    none.addIn(QStringLiteral("id"), {});
    EXPECT_TRUE(run(TBBase(dbtest::unscoped()).rawQuery(QStringLiteral("SELECT * FROM book_chapter WHERE ") + none.joinConditions()))
                    .empty());
}

TEST(WriterDB, DatabaseFilesArePrivateAndLooseOnesFromBeforeAreTightened)
{
    dbtest::installAccount();
    // A fixed umask makes the starting modes predictable: a file requested as 0666 ends up as 0666
    // & ~022 = 0644. Under a stricter one the loose files could not be set up this way.
    const mode_t previous = ::umask(022);
    auto modeOf = [](const QString &path) {
        struct stat st {};
        // A file that is missing gives -1, which equals none of the expected modes, so its absence
        // fails a check.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    // What an older release left: a readable folder, a readable database and a stray
    // readable companion.
    const QString folder = WriterDB::databaseFolder();
    const QString guest = WriterDB::databasePath(0);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // Opening creates the database file, and dropping the connection at once leaves it behind
    // closed.
    dbtest::openRaw(guest).reset();
    QFile wal(guest + QStringLiteral("-wal"));
    ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
    wal.close();
    ASSERT_EQ(modeOf(guest), 0644);
    ASSERT_EQ(modeOf(guest + QStringLiteral("-wal")), 0644);

    // The log's index SQLite creates takes the database file's mode (the file writes
    // through its log: no rollback journal is made).
    int indexMode = -1;
    bool rollbackJournal = true;
    const bool committed = run(TBBase::runTransaction(
        [&](WriterTransaction txn) -> QCoro::Task<void> {
            auto pending = insertChapter(TBBase(txn), QStringLiteral("private"));
            co_await pending;
            // The modes are read inside the transaction because SQLite keeps the -shm file only
            // while a connection is open, and a rollback journal would exist only during a write.
            indexMode = modeOf(guest + QStringLiteral("-shm"));
            rollbackJournal = QFile::exists(guest + QStringLiteral("-journal"));
        },
        {.session = WriterSession::capture()}));
    ASSERT_TRUE(committed);
    struct Case {
        QString path;
        int mode;
    };
    // The folder needs 0700 rather than 0600, since its owner must have the execute bit to reach
    // the files in it.
    const Case cases[] = {{folder, 0700}, {guest, 0600}, {guest + QStringLiteral("-wal"), 0600}};
    for (const Case &c : cases) EXPECT_EQ(modeOf(c.path), c.mode) << c.path.toStdString();
    EXPECT_EQ(indexMode, 0600);
    EXPECT_FALSE(rollbackJournal);

    // A new account's file is private from its first byte.
    run(WriterDB::instance()._getOnlineDatabase(5));
    // The umask of 022 alone would have allowed 0644, so 0600 shows that the mode was restricted
    // on purpose.
    EXPECT_EQ(modeOf(WriterDB::databasePath(5)), 0600);
    ::umask(previous);
}
