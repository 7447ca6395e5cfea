/*
 * Tests the settings store behind HiveUtil, which answers reads from memory and commits writes to
 * an SQLite file. A test opens the store with init, works through HiveUtil objects that all share
 * it, and closes it with core::resetSingletons, which drains pending writes; opening it again
 * shows what really reached the disk. Write calls return tasks, and awaiting one reports whether
 * its commit succeeded. Where HiveUtil itself could not produce a situation, a separate SQLite
 * connection or the probe program does. Raw edits of the file happen only while the store is
 * closed.
 */
#include "await.h"
#include "test_env.h"

#include "core/singletons.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <vector>
#include <csignal>
#include <limits>
#include <sys/stat.h>

using testenv::await;

namespace {

QString hiveDir()
{
    return FileUtil::absolutePathFromSandBox(QStringLiteral("hive"));
}

// Spelled out here because some tests prepare or damage the file before any store is open; the
// permission test checks that it agrees with HiveUtil::filePath.
QString storePath()
{
    return hiveDir() + QStringLiteral("/settings.sqlite");
}

// A process restart as far as the store is concerned: it is closed (pending writes
// drained) and opened again from its file.
void restart()
{
    // Closing has to come first, so that init loads everything from the file instead of carrying
    // on with the values in memory.
    core::resetSingletons();
    await(HiveUtil::init());
}

// Gives 0 for a path that cannot be examined, which matches none of the expected modes. The mask
// keeps the setuid, setgid and sticky bits, so a comparison with 0700 also requires those to be
// clear.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs SQL on the store file through a connection of its own.
void rawExec(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    // SQLite allocated the message, so SQLite has to free it; a null pointer, as after success, is
    // accepted.
    sqlite3_free(error);
    // Closing the last connection moves the write-ahead log into the main file, so a later byte
    // comparison of that file covers this edit.
    sqlite3_close(db);
}

// Returns "ok" only for a sound database. A failed open, a failed prepare or reported damage each
// give some other text, so a comparison with "ok" covers them all and the text shows up in the
// test output.
QString integrityOf(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return QStringLiteral("cannot open");
    sqlite3_stmt *stmt = nullptr;
    QString result;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            result += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    } else {
        result = QString::fromUtf8(sqlite3_errmsg(db));
    }
    // The statement must be finalized first, because sqlite3_close refuses to close a connection
    // that still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

// SORV_BIN_DIR is a string literal set by the build and joined to the name at compile time. The
// probe program must have been built before the tests that start it.
QString probePath()
{
    return QStringLiteral(SORV_BIN_DIR "/hive_probe");
}

} // namespace

TEST(HiveUtil, MissingKeysGiveTheDefaults)
{
    await(HiveUtil::init());
    HiveUtil hive;
    EXPECT_FALSE(hive.getBool("x"));
    EXPECT_TRUE(hive.getBool("x", true));
    EXPECT_EQ(hive.getString("x"), QString());
    EXPECT_EQ(hive.getInt("x"), 0);
    EXPECT_EQ(hive.getDouble("x"), 0.0);
    EXPECT_TRUE(hive.getStringList("x").isEmpty());
    EXPECT_TRUE(hive.getIntList("x").isEmpty());
    EXPECT_FALSE(hive.containsKey("x"));
    // The general read returns an optional, so it can tell a missing key from a stored value that
    // equals the default.
    EXPECT_FALSE(hive.value("x").has_value());

    await(hive.setBool("x", false));
    EXPECT_FALSE(hive.getBool("x"));
    // A stored false wins over a default of true; the default applies only when the key is absent.
    EXPECT_FALSE(hive.getBool("x", true));
    EXPECT_TRUE(hive.containsKey("x"));

    // Removing brings the default back; removing again is not an error.
    await(hive.remove("x"));
    EXPECT_TRUE(hive.getBool("x", true));
    EXPECT_FALSE(hive.containsKey("x"));
    EXPECT_NO_THROW(await(hive.remove("x")));
    EXPECT_NO_THROW(await(hive.remove("never-there")));
}

TEST(HiveUtil, AGetterOfAnotherTypeRaisesATypeError)
{
    await(HiveUtil::init());
    HiveUtil hive;
    await(hive.setInt("count", 7));
    await(hive.setDouble("ratio", 2.0));
    // The type stored follows the argument and not the setter's name, so this puts text under the
    // key.
    await(hive.setBool("name", "text stored by the general setter"));
    await(hive.setBool("flag", true));

    EXPECT_THROW(hive.getString("count"), HiveTypeError);
    EXPECT_THROW(hive.getDouble("count"), HiveTypeError); // no silent widening
    EXPECT_THROW(hive.getInt("ratio"), HiveTypeError);    // a whole double stays a double
    EXPECT_THROW(hive.getBool("name"), HiveTypeError);
    EXPECT_THROW(hive.getInt("flag"), HiveTypeError);
    EXPECT_THROW(hive.getStringList("name"), HiveTypeError);
    EXPECT_THROW(hive.getIntList("count"), HiveTypeError);
    try {
        hive.getString("count");
    } catch (const HiveTypeError &error) {
        EXPECT_EQ(error.key(), QStringLiteral("count"));
        EXPECT_TRUE(QString::fromStdString(error.what()).contains(QStringLiteral("count")));
    }
    // The failed reads above left the stored value as it was.
    EXPECT_EQ(hive.getString("name"), QStringLiteral("text stored by the general setter"));

    // The general setter replaces a value of one type by another.
    await(hive.setBool("count", QStringList{QStringLiteral("a")}));
    EXPECT_EQ(hive.getStringList("count"), QStringList{QStringLiteral("a")});
}

TEST(HiveUtil, AReadRightAfterAWriteSeesTheNewValue)
{
    await(HiveUtil::init());
    HiveUtil hive;
    // The tasks are kept without being awaited, so the read below can only succeed if the call
    // itself has already updated memory.
    auto write = hive.setInt("autoSyncDuration", 5);
    auto removal = hive.remove("isDarkMode");
    EXPECT_EQ(hive.getInt("autoSyncDuration"), 5);
    EXPECT_FALSE(hive.containsKey("isDarkMode"));
    // Tasks can only be moved. Awaiting them before the test ends brings out a commit that failed.
    await(std::move(write));
    await(std::move(removal));
}

TEST(HiveUtil, KeysWithPrefixListsOnlyThatFamilyInKeyOrder)
{
    await(HiveUtil::init());
    HiveUtil hive;
    // Holds near misses beside the real family: "pet.notice" lacks the final dot, "pet.noticeX"
    // differs at the dot, and "Pet.notice.1" differs in case.
    const QStringList keys = {
        QStringLiteral("pet.notice.20"), QStringLiteral("pet.notice.3"),  QStringLiteral("pet.notice"),
        QStringLiteral("pet.noticeX"),   QStringLiteral("pet.notice.！"), QStringLiteral("pet.notice.😀"),
        QStringLiteral("pet.notice.B"),  QStringLiteral("hotkey_boss"),   QStringLiteral("Pet.notice.1"),
    };
    // The returned tasks are dropped; the flush below waits for all the writes together.
    for (const QString &key : keys) hive.setInt(key, 1);
    await(HiveUtil::flush());

    // Code-unit order: "😀" (a surrogate pair, 0xD83D…) sorts before "！" (0xFF01).
    const QStringList family = {QStringLiteral("pet.notice.20"), QStringLiteral("pet.notice.3"),
                                QStringLiteral("pet.notice.B"), QStringLiteral("pet.notice.😀"),
                                QStringLiteral("pet.notice.！")};
    EXPECT_EQ(hive.keysWithPrefix("pet.notice."), family);
    EXPECT_EQ(hive.keysWithPrefix("hotkey_"), QStringList{QStringLiteral("hotkey_boss")});
    EXPECT_TRUE(hive.keysWithPrefix("speech_voice_").isEmpty());

    QStringList all = keys;
    // QString's own comparison goes by code units too, so the sorted input is the expected order
    // for the empty prefix, which matches every key.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(hive.keysWithPrefix(""), all);

    restart();
    // Loading from disk must keep the order. Sorting by UTF-8 bytes would swap the last two keys,
    // because "！" starts with 0xEF and "😀" with 0xF0.
    EXPECT_EQ(HiveUtil().keysWithPrefix("pet.notice."), family);
}

TEST(HiveUtil, SetStringsWritesTheWholeMapAndAnEmptyMapNothing)
{
    await(HiveUtil::init());
    HiveUtil hive;
    // Comparing the counter before and after shows that an empty map does not even open a
    // transaction.
    const quint64 before = HiveUtil::diskStatementCount();
    EXPECT_NO_THROW(await(hive.setStrings({})));
    EXPECT_EQ(HiveUtil::diskStatementCount(), before);
    EXPECT_TRUE(hive.keysWithPrefix("").isEmpty());

    await(hive.setStrings({{QStringLiteral("token"), QStringLiteral("t-1")},
                           {QStringLiteral("user"), QStringLiteral("{\"id\":12}")}}));
    restart();
    EXPECT_EQ(HiveUtil().getString("token"), QStringLiteral("t-1"));
    EXPECT_EQ(HiveUtil().getString("user"), QStringLiteral("{\"id\":12}"));
}

TEST(HiveUtil, EveryTypeSurvivesAProcessRestartWithItsType)
{
    // Another process writes the values, so nothing read below can come from this process's
    // memory. It has to finish before the store is opened here.
    QProcess probe;
    probe.start(probePath(), {QStringLiteral("types")});
    ASSERT_TRUE(probe.waitForFinished(30000)) << probe.errorString().toStdString();
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    ASSERT_EQ(probe.readAllStandardOutput().trimmed(), QByteArray("done"));

    await(HiveUtil::init());
    HiveUtil hive;
    EXPECT_TRUE(hive.getBool("bool.true"));
    // The default is the opposite of the stored value, so falling back to it would be noticed.
    EXPECT_FALSE(hive.getBool("bool.false", true));
    EXPECT_EQ(hive.getInt("int.max"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(hive.getInt("int.min"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(hive.getInt("int.zero"), 0);
    // The comparison is exact on purpose: the double has to come back with the same bits, without
    // rounding on its way through the file.
    EXPECT_EQ(hive.getDouble("double.tenth"), 0.1);
    EXPECT_EQ(hive.getDouble("double.whole"), 2.0);
    // Negative zero compares equal to zero, so only the sign bit shows that it survived.
    EXPECT_TRUE(std::signbit(hive.getDouble("double.negativeZero")));
    EXPECT_EQ(hive.getDouble("double.infinity"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(hive.getString("string.text"), QStringLiteral("第一章 风起 👩‍💻 \"quoted\"\n"));
    EXPECT_TRUE(hive.containsKey("string.empty"));
    // Reading the text would give an empty string for a missing key as well, so the presence and
    // the type are checked instead.
    EXPECT_EQ(hive.value("string.empty")->type(), HiveValue::Type::String);
    EXPECT_EQ(hive.getStringList("stringList.values"),
              (QStringList{QStringLiteral("{\"a\":1}"), QString(), QStringLiteral("章")}));
    EXPECT_EQ(hive.value("stringList.empty")->type(), HiveValue::Type::StringList);
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; a list passing
    // through doubles would return 9007199254740992.
    EXPECT_EQ(hive.getIntList("intList.values"),
              (QList<qint64>{std::numeric_limits<qint64>::min(), -1, 0, 9007199254740993LL,
                             std::numeric_limits<qint64>::max()}));
    EXPECT_EQ(hive.value("intList.empty")->type(), HiveValue::Type::IntList);
    EXPECT_EQ(hive.getString("batch.a"), QStringLiteral("A"));
    EXPECT_EQ(hive.getString("batch.b"), QStringLiteral("B"));

    // Each value kept its type: zero, false, empty text and empty lists are not confused.
    EXPECT_THROW(hive.getBool("int.zero"), HiveTypeError);
    EXPECT_THROW(hive.getInt("double.whole"), HiveTypeError);
    EXPECT_THROW(hive.getIntList("stringList.empty"), HiveTypeError);
    EXPECT_THROW(hive.getStringList("intList.empty"), HiveTypeError);
    EXPECT_THROW(hive.getInt("bool.false"), HiveTypeError);
}

TEST(HiveUtil, WritesNotYetAwaitedAreOnDiskAfterClosing)
{
    await(HiveUtil::init());
    HiveUtil hive;
    for (int i = 0; i < 200; ++i) hive.setInt(QStringLiteral("k%1").arg(i), i);
    // Comes after the write of k0, so the queue has to keep call order: run the other way round,
    // k0 would be back after reopening.
    hive.remove("k0");
    core::resetSingletons(); // closes the store without waiting for any write

    await(HiveUtil::init());
    EXPECT_FALSE(HiveUtil().containsKey("k0"));
    EXPECT_EQ(HiveUtil().getInt("k199"), 199);
    // 200 keys written less the removed k0 leaves 199.
    EXPECT_EQ(HiveUtil().keysWithPrefix("k").size(), 199);
}

TEST(HiveUtil, AKilledWriterLeavesTheOldOrTheNewValueNeverABrokenStore)
{
    // Carries the counter from one round to the next, since the rounds share one store file and
    // the writer goes on from what it finds.
    qint64 acknowledged = 0;
    for (int round = 0; round < 3; ++round) {
        QProcess probe;
        probe.start(probePath(), {QStringLiteral("loop")});
        ASSERT_TRUE(probe.waitForStarted(10000));
        QByteArray output;
        qint64 lastCommitted = 0;
        // The distance grows by round, 40, then 64, then 88 commits, so the kills hit the writer
        // at different points of its work.
        const qint64 target = acknowledged + 40 + round * 24;
        const bool progressed = testenv::waitUntil([&] {
            output += probe.readAllStandardOutput();
            // The pattern includes the newline because a read can end in the middle of a line:
            // "committed 12" may be the start of "committed 123". For the same reason the output
            // is collected and scanned again as a whole.
            static const QRegularExpression committed(QStringLiteral("committed (\\d+)\n"));
            auto matches = committed.globalMatch(QString::fromLatin1(output));
            while (matches.hasNext()) lastCommitted = matches.next().captured(1).toLongLong();
            return lastCommitted >= target;
        }, 30000);
        ASSERT_TRUE(progressed) << probe.readAllStandardError().toStdString();
        ::kill(pid_t(probe.processId()), SIGKILL);
        ASSERT_TRUE(probe.waitForFinished(10000));
        // Confirms that the writer was killed and did not end by itself, so it had no chance to
        // close the store in order.
        EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);

        // Checked before init, so the verdict is about the file as the killed writer left it.
        EXPECT_EQ(integrityOf(storePath()), QStringLiteral("ok"));
        await(HiveUtil::init());
        HiveUtil hive;
        const qint64 counter = hive.getInt("counter");
        // Every acknowledged write survived; later ones are there whole or not at all.
        EXPECT_GE(counter, lastCommitted);
        for (const QString &key : hive.keysWithPrefix("payload.")) {
            const QString payload = hive.getString(key);
            // A payload is 2048 filler characters followed by its step number. A length of 2048 or
            // less would mean that the number was cut off.
            ASSERT_EQ(payload.size() > 2048, true);
            const qint64 step = payload.mid(2048).toLongLong();
            // Steps rotate through 16 keys, so step 35 belongs under "payload.3". A mismatch would
            // mean that a value ended up under another key.
            EXPECT_EQ(QStringLiteral("payload.%1").arg(step % 16), key);
            // Allows for a payload committed just before the counter of the same step: with the
            // counter at 50, step 51 may be there but not 52.
            EXPECT_LE(step, counter + 1);
            EXPECT_EQ(payload.left(2048), QString(2048, QLatin1Char('x')));
        }
        acknowledged = counter;
        core::resetSingletons(); // the next round's writer owns the file
    }
}

TEST(HiveUtil, TheStoreIsOwnerOnly)
{
    // A folder and file left readable by an older run are tightened on opening.
    QDir().mkpath(hiveDir());
    ::chmod(QFile::encodeName(hiveDir()).constData(), 0755);
    await(HiveUtil::init());
    // The write makes sure that the write-ahead log exists when its mode is checked. The log holds
    // recent values, so it needs the same protection as the main file.
    await(HiveUtil().setBool("isConfirmAgreement", true));
    EXPECT_EQ(modeOf(hiveDir()), mode_t(0700));
    EXPECT_EQ(modeOf(storePath()), mode_t(0600));
    EXPECT_EQ(modeOf(storePath() + QStringLiteral("-wal")), mode_t(0600));
    EXPECT_EQ(HiveUtil::filePath(), storePath());

    // The store is closed before the mode is loosened, so the second init has to tighten a file
    // that already exists.
    core::resetSingletons();
    ::chmod(QFile::encodeName(storePath()).constData(), 0644);
    await(HiveUtil::init());
    EXPECT_EQ(modeOf(storePath()), mode_t(0600));
}

TEST(HiveUtil, ADamagedStoreIsReportedAndLeftUntouched)
{
    // damage leaves a bad file behind with the store closed; detail is text that the error must
    // contain so that a user can find the bad entry.
    struct Case {
        const char *name;
        std::function<void()> damage;
        const char *detail;
    };
    const std::vector<Case> cases = {
        {"not a database",
         [] {
             // The folder is made by hand because no store has been opened in this case. The bytes
             // written lack the header that every SQLite file starts with.
             QDir().mkpath(hiveDir());
             QFile f(storePath());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, '\x5a'));
         },
         ""},
        {"a value that cannot be read",
         [] {
             // A regular open first creates the table. The sound row added beside the bad one
             // serves the last check of the loop: one bad entry makes the whole store unavailable.
             await(HiveUtil::init());
             await(HiveUtil().setString("customBakPath", QStringLiteral("/home/a/备份")));
             core::resetSingletons();
             rawExec(storePath(), "INSERT INTO settings(key, type, value) VALUES('lastBakTime', 1, 'soon')");
         },
         "lastBakTime"},
        {"a list that is not JSON",
         [] {
             await(HiveUtil::init());
             core::resetSingletons();
             // The stored text is an array that breaks off after the comma, so it cannot be
             // parsed.
             rawExec(storePath(), "INSERT INTO settings(key, type, value) VALUES('importFontList', 4, '[\"a\",')");
         },
         "importFontList"},
        {"an unknown type",
         [] {
             await(HiveUtil::init());
             core::resetSingletons();
             // A type number the store does not know has to be reported, not skipped, or the entry
             // would silently vanish from view.
             rawExec(storePath(), "INSERT INTO settings(key, type, value) VALUES('future', 42, 1)");
         },
         "future"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a folder. The store is closed at this point, because init
        // failed in the case before.
        QDir(hiveDir()).removeRecursively();
        c.damage();
        // Taken after the damage and before init, so the comparison below shows that opening
        // neither repairs nor recreates the file.
        const QByteArray before = readAll(storePath());
        try {
            await(HiveUtil::init());
            ADD_FAILURE() << "a damaged store opened";
        } catch (const HiveError &error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("设置存储已损坏"))) << error.what();
            EXPECT_TRUE(error.message().contains(storePath()));
            EXPECT_TRUE(error.message().contains(QLatin1String(c.detail)));
        }
        EXPECT_FALSE(HiveUtil::isOpen());
        EXPECT_EQ(readAll(storePath()), before);
        // Reading raises an error instead of giving a default, which would pass the damaged store
        // off as an empty one.
        EXPECT_THROW(HiveUtil().getString("customBakPath"), std::logic_error);
    }
}

TEST(HiveUtil, AStoreFromANewerVersionIsNotOpened)
{
    await(HiveUtil::init());
    core::resetSingletons();
    // user_version is an integer that SQLite keeps in the file header for the application's own
    // use. Raising it imitates a file written with a later layout.
    rawExec(storePath(), "PRAGMA user_version=2");
    // Read after the raw edit, so the comparison covers only what the refused init might have
    // written.
    const QByteArray before = readAll(storePath());
    EXPECT_THROW(await(HiveUtil::init()), HiveError);
    EXPECT_EQ(readAll(storePath()), before);
}

TEST(HiveUtil, AFolderThatCannotBeMadeFailsInit)
{
    // Only the parent folder is made. A plain file then takes the name the settings folder needs,
    // so creating that folder must fail.
    QDir().mkpath(FileUtil::directoryPath());
    QFile blocker(hiveDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        await(HiveUtil::init());
        ADD_FAILURE() << "opened over a file";
    } catch (const HiveError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("无法创建设置目录"))) << error.what();
    }
    EXPECT_FALSE(HiveUtil::isOpen());
}

TEST(HiveUtil, UseBeforeInitIsReported)
{
    HiveUtil hive;
    EXPECT_THROW(hive.getBool("isDarkMode"), std::logic_error);
    EXPECT_THROW(hive.keysWithPrefix(""), std::logic_error);
    EXPECT_THROW(await(hive.setInt("autoSyncDuration", 1)), std::logic_error);
    // With an open store an empty map writes nothing, but the check for an open store still comes
    // first.
    EXPECT_THROW(await(hive.setStrings({})), std::logic_error);
}

TEST(HiveUtil, AFailedCommitFailsItsTaskAndPutsBackWhatTheDiskHolds)
{
    // The short wait is set only around init, so it is there when this test's store opens and each
    // commit behind the lock gives up quickly. The longer value is back in place for the restart
    // at the end.
    HiveUtil::setBusyTimeoutMs(20);
    await(HiveUtil::init());
    HiveUtil::setBusyTimeoutMs(2000);
    HiveUtil hive;
    await(hive.setString("customBakPath", QStringLiteral("/old")));
    await(hive.setString("youthHomePendingOperation:1:claim:5", QStringLiteral("{\"requestNo\":\"app-1\"}")));

    // Another process holds the write lock: every commit fails.
    sqlite3 *other = nullptr;
    // SQLite locks belong to a connection, so a second one in the same process blocks the store
    // just as another process would. BEGIN IMMEDIATE takes the write lock at once, without needing
    // a write.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    struct Case {
        const char *what;
        // A function and not a task, so that the write starts inside the loop, with the lock
        // already held.
        std::function<QCoro::Task<>()> write;
    };
    // Each entry needs a different undo: bring back the old value, drop the new key, restore the
    // removed key, and for the batch do two of these together.
    const std::vector<Case> cases{
        {"a replaced value", [&] { return hive.setString("customBakPath", QStringLiteral("/new")); }},
        {"a new key", [&] { return hive.setString("youthHomePendingOperation:1:claim:6", QStringLiteral("{}")); }},
        {"a removal", [&] { return hive.remove("youthHomePendingOperation:1:claim:5"); }},
        {"a batch", [&] { return hive.setStrings({{QStringLiteral("customBakPath"), QStringLiteral("/batch")}, {QStringLiteral("keyboardSoundSetName"), QStringLiteral("b")}}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The call stands outside the try block, so the failure has to arrive through the awaited
        // task and not from the call itself.
        QCoro::Task<> writing = c.write();
        try {
            await(std::move(writing));
            ADD_FAILURE() << "a write behind a held lock reported success";
        } catch (const HiveError &error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("设置写入失败"))) << error.what();
        }
        // The caller that is told of the failure reads what the disk holds.
        EXPECT_EQ(hive.getString("customBakPath"), QStringLiteral("/old"));
        EXPECT_FALSE(hive.containsKey("youthHomePendingOperation:1:claim:6"));
        EXPECT_FALSE(hive.containsKey("keyboardSoundSetName"));
        EXPECT_EQ(hive.getString("youthHomePendingOperation:1:claim:5"), QStringLiteral("{\"requestNo\":\"app-1\"}"));
    }
    // Releases the write lock; without this the commit below would fail like the others.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // A later commit does not carry a failed value to the disk behind its caller's back.
    await(hive.setBool("isInnerFormat", true));
    restart();
    EXPECT_EQ(HiveUtil().getString("customBakPath"), QStringLiteral("/old"));
    EXPECT_FALSE(HiveUtil().containsKey("youthHomePendingOperation:1:claim:6"));
    EXPECT_TRUE(HiveUtil().containsKey("youthHomePendingOperation:1:claim:5"));
    EXPECT_TRUE(HiveUtil().getBool("isInnerFormat"));
}

TEST(HiveUtil, ReadsNeverTouchTheDisk)
{
    await(HiveUtil::init());
    HiveUtil hive;
    for (int i = 0; i < 100; ++i) hive.setInt(QStringLiteral("hotkey_%1").arg(i), i);
    // Without the flush, writes still under way would raise the counter during the reads and spoil
    // the comparison.
    await(HiveUtil::flush());
    const quint64 before = HiveUtil::diskStatementCount();
    qint64 sum = 0;
    for (int i = 0; i < 100; ++i) sum += hive.getInt(QStringLiteral("hotkey_%1").arg(i));
    sum += hive.keysWithPrefix("hotkey_").size() + hive.containsKey("none") + hive.getString("none").size();
    // The numbers 0 to 99 add up to 4950 and the prefix lists 100 keys; the missing key adds 0 for
    // its presence and 0 for the length of its text.
    EXPECT_EQ(sum, 4950 + 100);
    EXPECT_EQ(HiveUtil::diskStatementCount(), before);
}

namespace {
// Qt's message handler is a plain function without a context argument, so the list is reached
// through this pointer. Null means that nothing is collected.
QStringList *g_warnings = nullptr;
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // While this handler is installed it replaces the previous one, so messages of other kinds are
    // dropped.
    if (g_warnings && type == QtWarningMsg) *g_warnings << message;
}
} // namespace

TEST(HiveUtil, APreferenceOfAnotherTypeReadsAsItsDefaultWithOneWarning)
{
    await(HiveUtil::init());
    HiveUtil hive;
    // What another release or a hand edit may have left.
    await(hive.setBool("isDarkMode", "true"));
    // The explicit type makes this a stored integer under a key that is read as text.
    await(hive.setBool("customFontFamily", qint64(3)));
    await(hive.setBool("importFontList", "[]"));
    await(hive.setBool("trashRetention.normalDays.v1", "30"));
    await(hive.setBool("isConfirmAgreement", qint64(1)));
    await(hive.setBool("sound", true));

    QStringList warnings;
    // Set before the handler is installed, so that no warning is lost in between.
    g_warnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    struct Case {
        const char *key;
        std::function<QVariant()> read;
        QVariant expected;
    };
    // The results show that nothing is converted: the text "true" gives whichever default the
    // caller passes, the text "30" gives 7 and not 30, and the integer 1 does not count as true.
    const Case cases[] = {
        {"isDarkMode", [&] { return QVariant(hive.preferenceBool("isDarkMode")); }, false},
        {"isDarkMode", [&] { return QVariant(hive.preferenceBool("isDarkMode", true)); }, true},
        {"customFontFamily", [&] { return QVariant(hive.preferenceString("customFontFamily")); }, QString()},
        {"importFontList", [&] { return QVariant(hive.preferenceStringList("importFontList")); }, QStringList()},
        {"trashRetention.normalDays.v1", [&] { return QVariant(hive.preferenceInt("trashRetention.normalDays.v1", 7)); },
         qint64(7)},
        {"isConfirmAgreement", [&] { return QVariant(hive.preferenceBool("isConfirmAgreement")); }, false},
        // Values of the right type, and missing keys, read as ever.
        {"sound", [&] { return QVariant(hive.preferenceBool("sound")); }, true},
        {"missing", [&] { return QVariant(hive.preferenceString("missing", QStringLiteral("默认"))); }, QStringLiteral("默认")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.read(), c.expected) << c.key;
        EXPECT_EQ(c.read(), c.expected) << c.key; // a second read warns no more
    }
    // The handler goes back first and the pointer is cleared next, both before the local list they
    // refer to goes out of scope.
    qInstallMessageHandler(previous);
    g_warnings = nullptr;

    // One warning for each mistyped key, naming it; nothing for the others.
    EXPECT_EQ(warnings.size(), 5) << warnings.join(QLatin1Char('\n')).toStdString();
    for (const char *key : {"isDarkMode", "customFontFamily", "importFontList", "trashRetention.normalDays.v1",
                            "isConfirmAgreement"}) {
        // The text searched for includes "key=" and the comma after the name, so a key is counted
        // only when it is named in full.
        const auto named = std::count_if(warnings.begin(), warnings.end(),
                                         [key](const QString &w) { return w.contains(QStringLiteral("key=") + QLatin1String(key) + QStringLiteral("，")); });
        EXPECT_EQ(named, 1) << key;
    }
    // The strict getters keep raising: a wrong type there is a programming error.
    EXPECT_THROW(hive.getBool("isDarkMode"), HiveTypeError);
    // Nothing was rewritten.
    EXPECT_EQ(hive.getString("isDarkMode"), QStringLiteral("true"));
}
