// The database diagnostics package: what the snapshot copies, the archive and its
// manifest, the gates held while copying, where the package may be saved, and the
// clean-up of old work folders.

#include "backup_test_support.h"
#include "test_env.h"

#include "data/local/account_local_data.h"
#include "data/local/database_diagnostic_export.h"
#include "data/local/mapper/db_random_name.h"
#include "data/local/name_db.h"
#include "data/local/writer_db.h"
#include "utils/file_util.h"
#include "utils/state_error.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace backuptest;

namespace {

// Entries come back in archive order, because callers compare the names as an ordered list and
// take the last entry as the manifest. An archive that does not open gives an empty list and an
// entry that does not open is left out, so either shows up as a mismatch in the caller's expected
// names.
QList<std::pair<QString, QByteArray>> readZip(const QString &path)
{
    QList<std::pair<QString, QByteArray>> entries;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) return entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly)) continue;
        entries.append({zip.getCurrentFileName(), file.readAll()});
    }
    return entries;
}

// Replaces what the file held before. The assertion records a failure but only leaves this helper,
// since a fatal gtest assertion returns from the function it stands in; the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A small real database file, made outside the application's access.
void makeSqliteFile(const QString &path)
{
    // SQLite creates a missing file but not a missing folder, so the folder has to come first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto raw = dbtest::openRaw(path);
    raw->executeScript(QStringLiteral("CREATE TABLE t(x); INSERT INTO t VALUES('副本');"));
}

// SQLite answers with the single row "ok" for a sound database. No row at all becomes an empty
// string, which fails the callers' comparison with "ok" instead of reading the front of an empty
// result.
QString quickCheck(const QString &path)
{
    auto raw = dbtest::openRaw(path);
    const auto rows = raw->query(QStringLiteral("PRAGMA quick_check"));
    return rows.empty() ? QString() : rows.front().value(0).toString();
}

// Changes the entry itself and not what a link points to. The clean-up test needs this to date a
// link separately from the folder behind it.
void setModified(const QString &path, qint64 ms)
{
    // Splits milliseconds into whole seconds and the remaining nanoseconds: 1500 becomes 1 s and
    // 500,000,000 ns.
    const timespec t{time_t(ms / 1000), long(ms % 1000) * 1'000'000};
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    const timespec times[2] = {t, t};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

class DiagnosticExport : public BackupTest {
protected:
    QString vrek() const { return WriterDB::databaseFolder(); }

    // The guest's database, an account's that logged out again, the random names, and
    // leftovers next to them.
    void seedDatabases()
    {
        // The order of these steps decides which database each book lands in: the first goes to
        // the guest's, the second to account 42's, and the logout makes the guest's the current
        // one again for the queries after the export.
        insertBook(QStringLiteral("g1"), QStringLiteral("游客的书"));
        account->login(42, QStringLiteral("token-42"));
        insertBook(QStringLiteral("a1"), QStringLiteral("账号的书"));
        account->logout();
        // The random-name file is made by its first use, so asking for the count is enough to have
        // it in the folder.
        run(DBRandomName::getTotalRow());
        // Companion files of a database 9 that has no main file here. They must still be packed,
        // each under its own name.
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            writeFile(vrek() + QStringLiteral("/writer_database_9.db") + QLatin1String(suffix), "companion");
        // This file and the next have names that do not fit the patterns; the second fails only by
        // its added ending.
        writeFile(vrek() + QStringLiteral("/notes.txt"), "not a database");
        writeFile(vrek() + QStringLiteral("/writer_database_1.db.bak"), "not a database");
        writeFile(testenv::testRoot() + QStringLiteral("/outside.db"), "outside");
        // The name fits the pattern, so being a link is the one thing that keeps this entry, and
        // the outside file behind it, out of the package.
        QFile::link(testenv::testRoot() + QStringLiteral("/outside.db"), vrek() + QStringLiteral("/writer_database_5.db"));
    }

    // Five names that belong in the package and two that do not: a plain text file, and a copy
    // whose name starts with a letter where the user id's digits belong.
    void seedGuestCopies()
    {
        const QString store = vrek() + QStringLiteral("/guest_migrations/");
        makeSqliteFile(store + QStringLiteral("42_a1b2-c3.source.db"));
        makeSqliteFile(store + QStringLiteral("42_a1b2-c3.source.db.prepared"));
        makeSqliteFile(store + QStringLiteral("42_a1b2-c3.source.db.prepared.tmp"));
        makeSqliteFile(store + QStringLiteral("7_x.source.db.completed"));
        writeFile(store + QStringLiteral("7_x.source.db.completed-journal"), "journal");
        writeFile(store + QStringLiteral("readme.md"), "no");
        writeFile(store + QStringLiteral("x_abc.source.db"), "no");
    }

    // Reads the session generation at the moment of the call, so it always matches the current
    // session. A test that wants a stale generation has to capture one earlier and call create
    // itself. The default user id 0 stands for the guest.
    std::shared_ptr<DatabaseDiagnosticExport> createNow(qint64 userId = 0)
    {
        return run(DatabaseDiagnosticExport::create(account->sessionGeneration(), userId));
    }
};

} // namespace

// Follows one package through its whole life: the work folder and archive that create leaves, the
// archive's entries against the manifest, the copies as databases, the live databases afterwards,
// and the release.
TEST_F(DiagnosticExport, PackageHoldsEveryDatabaseFileWithMatchingDigests)
{
    seedDatabases();
    seedGuestCopies();
    const auto pkg = createNow();
    EXPECT_EQ(pkg->databaseDirectory(), vrek());
    EXPECT_TRUE(QFileInfo(pkg->workDirectory()).fileName().startsWith(QStringLiteral("writer-diagnostic-")));
    EXPECT_EQ(QFileInfo(pkg->workDirectory()).absolutePath(), FileUtil::directoryPath(DirectoryType::temporary));
    // The folder holds the books of all local accounts, so neither the group nor others on the
    // machine may read it.
    EXPECT_EQ(QFileInfo(pkg->workDirectory()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // The name carries the time of the test's clock. The exact comparison relies on that clock
    // giving the same value here as it did inside create.
    EXPECT_EQ(QFileInfo(pkg->zipFile()).fileName(),
              QStringLiteral("writer-diagnostic-all-accounts-%1.zip").arg(time->nowMs()));

    const auto entries = readZip(pkg->zipFile());
    QStringList names;
    for (const auto &e : entries) names << e.first;
    // Sorted by path, with the manifest last. Absent are notes.txt, the .bak file, readme.md, the
    // copy starting with a letter, and the linked database 5.
    const QStringList expected = {
        "db/guest_migrations/42_a1b2-c3.source.db",
        "db/guest_migrations/42_a1b2-c3.source.db.prepared",
        "db/guest_migrations/42_a1b2-c3.source.db.prepared.tmp",
        "db/guest_migrations/7_x.source.db.completed",
        "db/guest_migrations/7_x.source.db.completed-journal",
        "db/name_database.db",
        "db/writer_database_0.db",
        "db/writer_database_42.db",
        "db/writer_database_9.db-journal",
        "db/writer_database_9.db-shm",
        "db/writer_database_9.db-wal",
        "manifest.json",
    };
    // Fatal on purpose: the code below takes the last entry as the manifest and reads entries by
    // index.
    ASSERT_EQ(names, expected);

    const QJsonObject manifest = QJsonDocument::fromJson(entries.back().second).object();
    // The text is kept beside the parsed object because QJsonObject sorts its keys and so cannot
    // tell the order in which they were written.
    const QByteArray raw = entries.back().second;
    // Key order is part of the format.
    qsizetype last = -1;
    for (const char *key : {"\"scope\"", "\"activeUserId\"", "\"version\"", "\"build\"", "\"platform\"", "\"createdAt\"",
                            "\"files\""}) {
        // A missing key gives -1, which is not greater than the starting value -1 or any later
        // position, so the check catches absence as well as wrong order.
        const qsizetype at = raw.indexOf(key);
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_EQ(manifest.value("scope").toString(), QStringLiteral("allLocalAccountsAndGuest"));
    // The guest is active, so this is 0 although account 42's database is in the package too.
    EXPECT_EQ(manifest.value("activeUserId").toInteger(), 0);
    EXPECT_EQ(manifest.value("platform").toString(), QStringLiteral("linux"));
    EXPECT_FALSE(manifest.value("version").toString().isEmpty());
    // Compared in milliseconds, so a time written without its fraction would fail unless the clock
    // happened to stand on a whole second.
    EXPECT_EQ(QDateTime::fromString(manifest.value("createdAt").toString(), Qt::ISODateWithMs).toMSecsSinceEpoch(),
              time->nowMs());
    const QJsonArray files = manifest.value("files").toArray();
    // The manifest lists every entry but itself: 12 entries in the archive give 11 files here.
    ASSERT_EQ(files.size(), entries.size() - 1);
    // File i of the manifest describes entry i of the archive, so both must keep the same order.
    for (int i = 0; i < files.size(); ++i) {
        const QJsonObject f = files[i].toObject();
        EXPECT_EQ(f.value("path").toString(), entries[i].first);
        EXPECT_EQ(f.value("bytes").toInteger(), entries[i].second.size());
        // The digest is taken again from the unpacked bytes, so it covers the way through the
        // archive as well as the manifest's own value.
        EXPECT_EQ(f.value("sha256").toString(),
                  QString::fromLatin1(QCryptographicHash::hash(entries[i].second, QCryptographicHash::Sha256).toHex()));
    }

    // Every copied database is whole, and the live ones open again on their next use.
    for (const QString &name : {"writer_database_0.db", "writer_database_42.db", "name_database.db",
                                "guest_migrations/42_a1b2-c3.source.db"})
        EXPECT_EQ(quickCheck(pkg->workDirectory() + QStringLiteral("/db/") + name), QStringLiteral("ok")) << name.toStdString();
    EXPECT_EQ(query(QStringLiteral("SELECT name FROM book")).front().value(0).toString(), QStringLiteral("游客的书"));
    // No names were ever seeded, so the count is 0; what matters is that the database answers at
    // all after its file was closed for copying.
    EXPECT_EQ(run(DBRandomName::getTotalRow()), 0);

    const QString work = pkg->workDirectory();
    pkg->release();
    EXPECT_FALSE(QFileInfo::exists(work));
    // A second release finds its folder already gone and must accept that quietly.
    EXPECT_NO_THROW(pkg->release());
}

TEST_F(DiagnosticExport, MissingGuestCopyFolderIsNoErrorAndTheSessionMustMatch)
{
    insertBook(QStringLiteral("g1"), QStringLiteral("游客的书"));
    const auto pkg = createNow();
    QStringList names;
    for (const auto &e : readZip(pkg->zipFile())) names << e.first;
    // Only the guest's database was used. Neither the guest copies' folder nor the random-name
    // file exists, and the package simply does without them.
    EXPECT_EQ(names, (QStringList{"db/writer_database_0.db", "manifest.json"}));
    pkg->release();

    // A session other than the one the user confirmed in: refused, nothing left behind.
    const QString temporary = FileUtil::directoryPath(DirectoryType::temporary);
    // Captured before the login, which starts another session and so makes this value stale for
    // the create call below.
    const qint64 generation = account->sessionGeneration();
    account->login(5, QStringLiteral("token-5"));
    try {
        run(DatabaseDiagnosticExport::create(generation, 0));
        ADD_FAILURE() << "no refusal";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("账号状态已变更，请重新导出"));
    }
    // An empty list also shows that the first package's release took its folder away.
    EXPECT_EQ(QDir(temporary).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

    // The account session's own refusals (a sync running) pass through the same way.
    struct SyncRunning : AccountLocalData {
        bool canOpenLocalContent() const override { return true; }
        QCoro::Task<QString> snapshotForDiagnosis(QString, qint64, qint64) override
        {
            // The co_return after the throw is never reached, but it makes the function a
            // coroutine. The exception is therefore kept in the task and reaches the caller at its
            // co_await, not at the call.
            throw StateError(QStringLiteral("云同步进行中，请在同步完成后导出"));
            co_return QString();
        }
    };
    // The generation and user id given below are both current, so the refusal has to come from
    // this object and not from the session check.
    AccountLocalData::install(std::make_shared<SyncRunning>());
    EXPECT_THROW(createNow(5), StateError);
    EXPECT_EQ(QDir(temporary).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    // Taken out again, or the next export would be refused as well.
    AccountLocalData::install(nullptr);

    // The logged-in account's own package names it.
    const auto mine = createNow(5);
    const auto entries = readZip(mine->zipFile());
    EXPECT_EQ(QJsonDocument::fromJson(entries.back().second).object().value("activeUserId").toInteger(), 5);
    mine->release();
}

// One transaction is held open while the export starts. The test checks that the export cannot
// finish before the commit, that new writer work is refused meanwhile, and that the copy holds
// what the transaction wrote.
TEST_F(DiagnosticExport, TheSnapshotWaitsForRunningWorkAndShutsOutNewWork)
{
    insertBook(QStringLiteral("g1"), QStringLiteral("第一本"));
    // A transaction whose body spans awaits, still running when the snapshot starts.
    core::Completer<void> mayCommit;
    // Inserts the second book and then stops with the transaction still open until the test
    // completes mayCommit.
    auto body = [mayCommit](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        co_await db.rawInsert(QStringLiteral("INSERT INTO book(id, name, deletedAt, expunged) VALUES('g2', '第二本', 0, 0)"));
        co_await mayCommit;
    };
    // The session is captured before the export starts, so the transaction belongs to the session
    // that is still open.
    const TBTransactionOptions options{false, WriterSession::capture()};
    QCoro::Task<bool> transaction = TBBase::runTransaction(body, options);
    // The export may begin only once the gate counts this transaction as running. Without the
    // wait, the snapshot could get ahead of the work it is meant to wait for.
    ASSERT_TRUE(dbtest::spinUntil([] { return WriterDB::instance().offlineGate().activeOperations() == 1; }));

    bool created = false;
    std::shared_ptr<DatabaseDiagnosticExport> pkg;
    auto creating = [&]() -> QCoro::Task<void> {
        pkg = co_await DatabaseDiagnosticExport::create(account->sessionGeneration(), 0);
        created = true;
    }();
    // New work meanwhile: the writer database refuses it as an ended session; the
    // random-name database queues it behind the snapshot.
    EXPECT_THROW(run(TBBase(WriterSession::capture()).rawQuery(QStringLiteral("SELECT 1"))),
                 WriterDatabaseSessionChangedException);
    // Kept as a task and awaited only after the commit, so the test can go on even while this
    // access has to wait.
    QCoro::Task<qint64> names = DBRandomName::getTotalRow();
    // Gives the export a chance to finish too early, which is what the next check would notice.
    dbtest::drainEvents();
    EXPECT_FALSE(created);

    // From here the order is fixed: the transaction commits, the export gets its turn, and created
    // becomes true.
    mayCommit.complete();
    EXPECT_TRUE(run(std::move(transaction)));
    ASSERT_TRUE(dbtest::spinUntil([&created] { return created; }));
    EXPECT_EQ(run(std::move(names)), 0);

    const QString copy = pkg->workDirectory() + QStringLiteral("/db/writer_database_0.db");
    EXPECT_EQ(quickCheck(copy), QStringLiteral("ok"));
    // Two books mean the copy was taken after the commit; a copy made earlier would hold only the
    // first.
    EXPECT_EQ(dbtest::count(*dbtest::openRaw(copy), QStringLiteral("book")), 2);
    EXPECT_EQ(quickCheck(pkg->workDirectory() + QStringLiteral("/db/name_database.db")), QStringLiteral("ok"));
    pkg->release();
}

// The writer database writes through a log: a snapshot taken right after a write holds
// it in the copied file itself, with no log beside it that a reader would need.
TEST_F(DiagnosticExport, ASnapshotRightAfterAWriteHoldsItInTheFileItself)
{
    insertBook(QStringLiteral("g1"), QStringLiteral("第一本"));
    // 300,000 characters of three UTF-8 bytes each make about 900,000 bytes. The text spreads over
    // many database pages, and its distinct ending shows whether the last of them arrived.
    const QString latest = QString(300000, QChar(u'夜')) + QStringLiteral("最后一句");
    exec(QStringLiteral("UPDATE book SET name=? WHERE id='g1'"), core::sqlArgs(latest));
    // The test's precondition: with an empty log, the write would already be in the main file and
    // the copy would prove nothing.
    ASSERT_TRUE(QFileInfo(vrek() + QStringLiteral("/writer_database_0.db-wal")).size() > 0) << "written through the log";

    const auto pkg = createNow();
    const QString copied = pkg->workDirectory() + QStringLiteral("/db/writer_database_0.db");
    EXPECT_FALSE(QFileInfo::exists(copied + QStringLiteral("-wal")));
    const QString alone = testenv::testRoot() + QStringLiteral("/alone.db");
    // Only the main file goes to another folder, so no companion file beside the copy can help
    // when it is read.
    ASSERT_TRUE(QFile::copy(copied, alone));
    EXPECT_EQ(quickCheck(alone), QStringLiteral("ok"));
    EXPECT_EQ(dbtest::openRaw(alone)->query(QStringLiteral("SELECT name FROM book")).front().value(0).toString(), latest);
    // The live database opens again on its next use, with the write.
    EXPECT_EQ(query(QStringLiteral("SELECT length(name) FROM book")).front().value(0).toInt64(), latest.size());
    pkg->release();
}

TEST_F(DiagnosticExport, SavingRefusesTheDatabaseFolderOtherNamesAndLinks)
{
    insertBook(QStringLiteral("g1"), QStringLiteral("游客的书"));
    const auto pkg = createNow();
    const QString root = testenv::testRoot();
    QDir().mkpath(root + QStringLiteral("/out"));
    QDir().mkpath(vrek() + QStringLiteral("/sub"));
    // This path does not begin with the database folder's name but leads into it, so comparing the
    // texts of the paths would not be enough to refuse it.
    QFile::link(vrek(), root + QStringLiteral("/out/db-link"));
    writeFile(root + QStringLiteral("/out/elsewhere.zip"), "old");
    // Name and folder would both be acceptable; only being a link makes this target refused.
    QFile::link(root + QStringLiteral("/out/elsewhere.zip"), root + QStringLiteral("/out/link.zip"));

    // Four ways into the database folder, including the folder itself, then two names without the
    // .zip ending, then the link to a file.
    const QString refused[] = {
        vrek() + QStringLiteral("/package.zip"),
        vrek() + QStringLiteral("/sub/package.zip"),
        vrek(),
        root + QStringLiteral("/out/db-link/package.zip"), // inside, through a link
        root + QStringLiteral("/out/package.txt"),
        root + QStringLiteral("/out/package"),
        root + QStringLiteral("/out/link.zip"),
    };
    for (const QString &path : refused) {
        try {
            run(pkg->saveTo(path));
            ADD_FAILURE() << "saved to " << path.toStdString();
        } catch (const FileSystemError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("请选择数据库目录以外的 ZIP 文件"));
        }
    }
    // The refused save through link.zip must not have written to the file behind the link.
    EXPECT_EQ(readUtf8(root + QStringLiteral("/out/elsewhere.zip")), QStringLiteral("old"));

    QFile zip(pkg->zipFile());
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    const QByteArray bytes = zip.readAll();
    // The ending is accepted in capitals too. The second path is the file that was refused through
    // its link and is fine when named directly.
    for (const QString &path : {root + QStringLiteral("/out/诊断包.ZIP"), root + QStringLiteral("/out/elsewhere.zip")}) {
        run(pkg->saveTo(path)); // a new file, and one replaced
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), bytes);
    }
    pkg->release();
}

// Creating a package also clears old work folders. Each entry below differs from a removable one
// in a single respect, so that each condition is tested alone.
TEST_F(DiagnosticExport, OnlyOldRealWorkFoldersOfThisUserAreCleanedUp)
{
    insertBook(QStringLiteral("g1"), QStringLiteral("游客的书"));
    const QString temporary = FileUtil::directoryPath(DirectoryType::temporary);
    const QString outside = testenv::testRoot() + QStringLiteral("/keep");
    writeFile(outside + QStringLiteral("/precious.txt"), "precious");

    const QString old = temporary + QStringLiteral("/writer-diagnostic-old");
    writeFile(old + QStringLiteral("/db/writer_database_0.db"), "stale");
    // Removing the old folder must delete this link as an entry and not follow it into the folder
    // to keep.
    QFile::link(outside, old + QStringLiteral("/link-to-keep"));
    const QString young = temporary + QStringLiteral("/writer-diagnostic-young");
    writeFile(young + QStringLiteral("/manifest.json"), "{}");
    const QString link = temporary + QStringLiteral("/writer-diagnostic-link");
    // Carries a work folder's name but is a link to a folder elsewhere.
    QFile::link(outside, link);
    const QString file = temporary + QStringLiteral("/writer-diagnostic-file");
    writeFile(file, "a file");
    const QString other = temporary + QStringLiteral("/something-else");
    QDir().mkpath(other);

    const qint64 now = time->nowMs();
    // One second past the limit. The times are set only after the contents are written, because
    // adding an entry to a folder renews its modification time.
    setModified(old, now - DatabaseDiagnosticExport::kStaleWorkFolderMs - 1000);
    // One minute short of the limit, so this one has to stay.
    setModified(young, now - DatabaseDiagnosticExport::kStaleWorkFolderMs + 60'000);
    // Dated ten days back. What sets the first three apart from the old work folder is being a
    // link, being a plain file, and having another name.
    for (const QString &p : {link, file, other, outside}) setModified(p, now - 10 * kDayMs);

    const auto pkg = createNow();
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(young));
    // Asks about the link itself, while exists would follow it to its target.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(other));
    // Two links led to this file, one inside the removed folder and one beside it.
    EXPECT_EQ(readUtf8(outside + QStringLiteral("/precious.txt")), QStringLiteral("precious"));
    pkg->release();
}

TEST_F(DiagnosticExport, CopyAndPackRefuseWhatIsNotThere)
{
    const QString root = testenv::testRoot();
    const QString target = root + QStringLiteral("/target");
    struct Case {
        QString source;
        const char *message;
    };
    QDir().mkpath(root + QStringLiteral("/real"));
    // The folder behind this link is real, yet the link must be refused with the same message as a
    // folder that is missing.
    QFile::link(root + QStringLiteral("/real"), root + QStringLiteral("/linked"));
    const Case cases[] = {
        {root + QStringLiteral("/missing"), "本机数据库目录不可用"},
        {root + QStringLiteral("/linked"), "本机数据库目录不可用"},
    };
    for (const Case &c : cases) {
        try {
            DatabaseDiagnosticExport::copyFiles(c.source, target);
            ADD_FAILURE() << c.source.toStdString();
        } catch (const FileSystemError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    // A real folder without databases copies nothing, and nothing cannot be packed.
    DatabaseDiagnosticExport::copyFiles(root + QStringLiteral("/real"), target);
    try {
        // The previous step copied nothing, so there is nothing to pack, and an archive with only
        // a manifest must not come out of it.
        DatabaseDiagnosticExport::_pack(target, root + QStringLiteral("/p.zip"), DiagnosticManifest());
        ADD_FAILURE() << "packed nothing";
    } catch (const FileSystemError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("没有可导出的本地数据库"));
    }
}

TEST(DiagnosticFileNames, PatternsTable)
{
    struct Case {
        const char *name;
        bool database;
        bool guestCopy;
    };
    // A database name needs digits for the user and allows one companion ending. A guest copy
    // needs digits, an underscore, then letters, digits or hyphens; a second underscore is
    // refused, and so is .tmp directly after .source.db.
    const Case cases[] = {
        {"writer_database_0.db", true, false},
        {"writer_database_123.db-wal", true, false},
        {"name_database.db-journal", true, false},
        {"name_database.db-shm", true, false},
        {"writer_database_.db", false, false},
        {"writer_database_1.db.bak", false, false},
        {"settings.sqlite", false, false},
        {"42_ab-C9.source.db", false, true},
        {"42_ab.source.db.prepared.tmp-wal", false, true},
        {"42_ab.source.db.completed-journal", false, true},
        {"42_ab.source.db.tmp", false, false},
        {"x_ab.source.db", false, false},
        {"42_a_b.source.db", false, false},
    };
    // Both checks run on every name, so a name that belongs to one group must also be refused by
    // the other.
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(DatabaseDiagnosticExport::isDatabaseFileName(name), c.database) << c.name;
        EXPECT_EQ(DatabaseDiagnosticExport::isGuestCopyFileName(name), c.guestCopy) << c.name;
    }
}
