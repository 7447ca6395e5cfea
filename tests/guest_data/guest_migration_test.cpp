// Sealing the guest database and merging it into an account on real database files:
// a clean merge, two sealed copies, the store's naming rules, and a table of faults,
// each of which must leave the account database exactly as it was.

#include "guest_data_test_support.h"

#include "core/json/json.h"
#include "data/local/bak_util.h"
#include "data/local/guest_migration/guest_migration_copy.h"
#include "data/local/guest_migration/guest_migration_store.h"
#include "data/local/local_data_progress.h"
#include "data/local/writer_db.h"
#include "utils/id_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace guestdatatest;

namespace {

// Hidden files are listed too, so a leftover of that kind would be counted. A folder that does not
// exist gives an empty list.
QStringList guestStoreEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Needs a non-null error, since rethrowing a null one is undefined. The assertions below may still
// stream it, because gtest evaluates the streamed message only when the assertion fails. An error
// not derived from std::exception passes through to the caller.
QString describeGuestError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Replaces the whole content; empty bytes leave an empty file. The data reaches the disk file when
// `f` is destroyed at the end. ASSERT_TRUE requires a function that returns void.
void writeGuestFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class GuestMerge : public GuestDataTest {};

// Follows one merge to its end: the sealed file, the receipt, the row counts, sort order, BLOBs,
// renewed ids, backup and log lines. With 2 account rows and 3 guest rows per table, a lost or
// doubled row changes a count.
TEST_F(GuestMerge, CopiesEveryGuestRowOnceWithReceiptBackupAndArchive)
{
    makeAccountDatabase(2);
    makeGuestDatabase(QStringLiteral("g"), 3);
    {
        // An unlisted table without rows is not guest data and does not stop the merge.
        auto guest = openFile(WriterDB::databasePath(0));
        testenv::await(guest->execute(QStringLiteral("CREATE TABLE scratch_notes(x TEXT)")));
        testenv::await(guest->close());
    }

    // Seals the guest file and merges it in one call, so no copy has to be sealed beforehand.
    const GuestMigrationResult result = migrate(true);
    ASSERT_FALSE(result.error) << describeGuestError(result.error).toStdString();
    EXPECT_TRUE(result.syncAllowed);
    EXPECT_FALSE(result.archivePending);

    // The guest file was sealed and archived; the working copy is gone.
    EXPECT_FALSE(QFileInfo::exists(WriterDB::databasePath(0)));
    const QStringList entries = guestStoreEntries(storeFolder());
    // One entry also means that no .prepared working copy and no -wal or -journal file stayed
    // behind.
    ASSERT_EQ(entries.size(), 1) << entries.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(entries.front().endsWith(QLatin1String(".source.db.completed")));
    // The archived file still lies in the store, but its .completed ending takes it out of the
    // pending list, so it is not merged again.
    EXPECT_TRUE(WriterDB::_guestMigrationStore().pending(kGuestUser).isEmpty());
    EXPECT_FALSE(WriterDB::hasPendingGuestMigration(kGuestUser));

    auto account = openAccount();
    const core::SqlRows receipts = rowsOf(account, QStringLiteral("SELECT * FROM guest_migration_receipt"));
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts.front().value(QStringLiteral("user_id")).toInt64(), kGuestUser);
    const core::Json counts = core::Json::parse(receipts.front().value(QStringLiteral("row_counts")).toString().toStdString());
    QStringList order;
    // Reads the keys in the order the JSON object keeps them. This relies on core::Json preserving
    // insertion order; an object sorted by key would put book before book_group.
    for (auto it = counts.begin(); it != counts.end(); ++it) order << QString::fromStdString(it.key());
    const QStringList copyOrder = {
        QStringLiteral("book_group"), QStringLiteral("book"), QStringLiteral("book_volume"), QStringLiteral("book_chapter"),
        QStringLiteral("book_statistic"), QStringLiteral("code_word_plan"), QStringLiteral("memo_group"),
        QStringLiteral("memo_note"), QStringLiteral("memo_asset"), QStringLiteral("book_character_group"),
        QStringLiteral("book_character"), QStringLiteral("book_character_relation"), QStringLiteral("book_foreshadow"),
        QStringLiteral("book_mind_map"), QStringLiteral("book_chapter_conflict"), QStringLiteral("book_chapter_history"),
        QStringLiteral("book_character_mention"), QStringLiteral("character_scan_meta"),
        QStringLiteral("content_visibility"), QStringLiteral("book_chapter_replay"),
        QStringLiteral("book_chapter_replay_baseline"), QStringLiteral("book_chapter_replay_piece"),
        QStringLiteral("book_chapter_replay_step")};
    EXPECT_EQ(order, copyOrder); // every table had rows, in the fixed copy order
    for (const QString &table : GuestMigrationCopy::copiedTables()) {
        // The receipt counts only the guest's 3 rows, while the account's table holds its own 2 as
        // well.
        EXPECT_EQ(counts[table.toStdString()].get<qint64>(), 3) << table.toStdString();
        EXPECT_EQ(countOf(account, table), 2 + 3) << table.toStdString();
    }

    // Groups and books sort after the account's, one consecutive run, groups first.
    const core::SqlRows groupSorts = rowsOf(account, QStringLiteral("SELECT sort FROM book_group ORDER BY rowid"));
    const core::SqlRows bookSorts = rowsOf(account, QStringLiteral("SELECT sort FROM book ORDER BY rowid"));
    // In rowid order the account's own rows come first, at indexes 0 and 1, so at(1) is its last
    // row and the guest's rows start at index 2.
    const qint64 accountMax = std::max(groupSorts.at(1).value(0).toInt64(), bookSorts.at(1).value(0).toInt64());
    // If the account's largest sort is 101, the three groups get 102 to 104 and the three books
    // 105 to 107.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(groupSorts.at(2 + i).value(0).toInt64(), accountMax + 1 + i);
        EXPECT_EQ(bookSorts.at(2 + i).value(0).toInt64(), accountMax + 4 + i);
    }
    // BLOBs arrive byte for byte.
    const core::SqlRows baselines = rowsOf(account, QStringLiteral("SELECT baseline FROM book_chapter_replay ORDER BY sortId"));
    // The last row is the guest's third, made with i = 2: the bytes 00 01 fe followed by "g2". The
    // length 5 is needed because of the zero byte.
    EXPECT_EQ(baselines.back().value(0).toBlob(), QByteArray("\x00\x01\xfeg2", 5));
    // Guest ids were renewed, so none of the guest's own ids is in the account.
    EXPECT_TRUE(rowsOf(account, QStringLiteral("SELECT 1 FROM book WHERE id LIKE 'gbook%'")).empty());

    // Each live book was backed up, with its index.
    const QString mid = entries.front().section(QLatin1Char('_'), 1).section(QLatin1Char('.'), 0, 0);
    const QString bak = testenv::await(BakUtil::getBakDirectory());
    // The backup folder is named after the user and the migration id, the same pair that begins
    // the sealed file's name. The id is cut from that name: 7_aaaa.source.db.completed gives aaaa.
    const QDir backup(bak + QStringLiteral("/登录前备份/7_") + mid);
    EXPECT_EQ(backup.entryList(QDir::Files).filter(QStringLiteral(".vrekbook")).size(), 3);
    EXPECT_TRUE(backup.exists(QStringLiteral("backup.json")));
    const QStringList logs = log->matching(QStringLiteral("登录前作品备份完成 migration=") + mid + QStringLiteral(", books=3"));
    EXPECT_EQ(logs.size(), 1);
    // A merge of one sealed copy logs nine finished phases, so adding or removing a phase means
    // changing this number.
    EXPECT_EQ(log->matching(QStringLiteral("游客迁移阶段完成 migration=")).size(), 9);
    EXPECT_TRUE(log->contains(QStringLiteral("游客数据已导入 migration=") + mid
                              + QStringLiteral(", userId=7, archived=true，原始副本已保留")));

    // A second merge has nothing to do.
    const GuestMigrationResult again = migrate(true);
    EXPECT_FALSE(again.error);
    // The guest file is gone and its copy is archived, so there is nothing to seal or to merge,
    // and the receipt stays the only one.
    EXPECT_EQ(rowsOf(account, QStringLiteral("SELECT COUNT(*) FROM guest_migration_receipt")).front().value(0).toInt64(), 1);
}

TEST_F(GuestMerge, TwoSealedCopiesMergeInMigrationIdOrder)
{
    // The first seal takes bbbb and the second aaaa, so the order of sealing is the reverse of the
    // id order. A merge that followed the order of sealing would fail the checks below.
    IDUtil::setSourceForTesting(IDUtil::scriptedSource({QStringLiteral("bbbb"), QStringLiteral("aaaa")}, 5));
    makeAccountDatabase(1);
    makeGuestDatabase(QStringLiteral("first"), 2, QStringLiteral("甲"));
    testenv::await(WriterDB::instance().sealGuestData(kGuestUser));
    // Sealing moved the first guest file away, so this fills a new database and not the old one.
    makeGuestDatabase(QStringLiteral("second"), 1, QStringLiteral("乙"));
    testenv::await(WriterDB::instance().sealGuestData(kGuestUser));

    const QList<GuestMigrationSource> pending = WriterDB::_guestMigrationStore().pending(kGuestUser);
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending.at(0).migrationId, QStringLiteral("aaaa"));
    EXPECT_EQ(pending.at(1).migrationId, QStringLiteral("bbbb"));

    // Both copies are sealed already, so the merge is told not to seal.
    const GuestMigrationResult result = migrate(false);
    ASSERT_FALSE(result.error) << describeGuestError(result.error).toStdString();
    auto account = openAccount();
    // rowid settles the order when both receipts carry the same completed_at.
    const core::SqlRows receipts =
        rowsOf(account, QStringLiteral("SELECT migration_id FROM guest_migration_receipt ORDER BY completed_at, rowid"));
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(receipts.at(0).value(0).toString(), QStringLiteral("aaaa"));
    // One book of the account, two of the first copy and one of the second make 4.
    EXPECT_EQ(countOf(account, QStringLiteral("book")), 1 + 2 + 1);
    // The second copy ("乙") was merged first: it sorts before the first copy's books.
    const core::SqlRows names = rowsOf(account, QStringLiteral("SELECT name FROM book ORDER BY sort"));
    // Index 0 is the account's own book. 乙0 comes next because aaaa was merged first; 甲0 and 甲1
    // follow it.
    EXPECT_EQ(names.at(1).value(0).toString(), QStringLiteral("乙0"));
    EXPECT_TRUE(QFileInfo::exists(sealedPath(QStringLiteral("aaaa")) + QStringLiteral(".completed")));
    EXPECT_TRUE(QFileInfo::exists(sealedPath(QStringLiteral("bbbb")) + QStringLiteral(".completed")));
}

// The guest's database writes through a log: the file sealed right after a write holds
// it itself, and no log is left beside the sealed file.
TEST_F(GuestMerge, TheSealedFileHoldsTheWritesMadeJustBeforeIt)
{
    makeGuestDatabase(QStringLiteral("g"), 1, QStringLiteral("甲"));
    // About 900 KB as UTF-8, so the value spreads over many pages, and the closing words show
    // whether its very end arrived.
    const QString latest = QString(300000, QChar(u'夜')) + QStringLiteral("最后一句");
    {
        // Through the handle the program itself writes with, still open when sealing.
        const Database guest = testenv::await(WriterDB::instance()._getOfflineDatabase());
        testenv::await(guest->execute(QStringLiteral("UPDATE book SET name=?"), {core::SqlValue(latest)}));
        // Checks the premise: the update must still lie in the log when sealing begins. With an
        // empty log the rest of the test would prove nothing about it.
        ASSERT_GT(QFileInfo(WriterDB::databasePath(0) + QStringLiteral("-wal")).size(), 0) << "written through the log";
    }
    testenv::await(WriterDB::instance().sealGuestData(kGuestUser));

    const QList<GuestMigrationSource> pending = WriterDB::_guestMigrationStore().pending(kGuestUser);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(pending.front().file + QStringLiteral("-wal")));
    // The copy gets another name in another folder, so SQLite finds no log beside it. What it
    // reads must come from the sealed file itself.
    const QString alone = QDir(testenv::testRoot()).filePath(QStringLiteral("sealed-alone.db"));
    ASSERT_TRUE(QFile::copy(pending.front().file, alone));
    const Database copy = openFile(alone);
    EXPECT_EQ(rowsOf(copy, QStringLiteral("SELECT name FROM book")).front().value(0).toString(), latest);
    // Reading the right name does not show that the other pages are sound; quick_check goes
    // through the database's structure as well.
    EXPECT_EQ(rowsOf(copy, QStringLiteral("PRAGMA quick_check")).front().value(0).toString(), QStringLiteral("ok"));
}

// The refusals have to come before any work on files: the source file stays where it is and the
// store's folder is not even created.
TEST_F(GuestMerge, StoreRefusesUnsafeIdsAndListsOnlyTheUsersSealedFiles)
{
    const GuestMigrationStore store = WriterDB::_guestMigrationStore();
    const QString file = QDir(testenv::testRoot()).filePath(QStringLiteral("guest.db"));
    writeGuestFileBytes(file, "x");
    // Covers a climb to the parent folder, a space, an empty id, a path separator and a dot. The
    // id becomes part of a file name, so each of these must be refused.
    for (const QString &id : {QStringLiteral("../up"), QStringLiteral("a b"), QString(), QStringLiteral("a/b"),
                             QStringLiteral("abc.def")}) {
        EXPECT_THROW(store.capture(file, id, kGuestUser), GuestMigrationArgumentError) << id.toStdString();
    }
    // The id is valid here; user 0, the guest, is what gets refused as the owner of a sealed copy.
    EXPECT_THROW(store.capture(file, QStringLiteral("ok"), 0), GuestMigrationArgumentError);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(QDir(store.directory()).exists());

    QDir().mkpath(store.directory());
    for (const QString &name : {QStringLiteral("7_m1.source.db"), QStringLiteral("8_m2.source.db"),
                               QStringLiteral("7_m3.source.db.prepared"), QStringLiteral("7_m4.source.db.completed"),
                               QStringLiteral("7_m_5.source.db"), QStringLiteral("07_m6.source.db")})
        writeGuestFileBytes(QDir(store.directory()).filePath(name), "x");
    // Two of the six names qualify. 8_m2 belongs to another user, .prepared and .completed are not
    // sealed sources, and m_5 has an underscore in its id. 07 is read as the number 7, so m6 is
    // listed.
    QStringList ids;
    for (const GuestMigrationSource &s : store.pending(kGuestUser)) ids << s.migrationId;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("m1"), QStringLiteral("m6")}));

    // A sealed name that exists (or was archived) is never overwritten.
    EXPECT_THROW(store.capture(file, QStringLiteral("m1"), kGuestUser), GuestMigrationStateError);
    // For m4 only the .completed name exists, and that alone is enough to refuse the id.
    EXPECT_THROW(store.capture(file, QStringLiteral("m4"), kGuestUser), GuestMigrationStateError);
    EXPECT_TRUE(QFileInfo::exists(file));
}

// A -wal or -journal file beside the database may hold data the database lacks. Sealing goes ahead
// when the companion is spent and otherwise stops, leaving the database in place.
TEST_F(GuestMerge, CaptureRefusesLiveCompanionFiles)
{
    struct Companion {
        const char *suffix;
        QByteArray bytes;
        bool sealed;
    };
    // The last two cases sit at the edge of the 28-byte journal header. 27 zero bytes are one too
    // few to judge by; 27 zeros and an "x" fill the header, but it is no longer all zero.
    const Companion cases[] = {
        {"-wal", QByteArray(), true},                           // empty: spent
        {"-wal", QByteArray("frames"), false},                  // a writer's frames not yet in the file
        {"-journal", QByteArray(), true},
        {"-journal", QByteArray(28, '\0') + "old pages", true}, // zeroed header: no longer live
        {"-journal", QByteArray(27, '\0'), false},              // header cannot be read whole
        {"-journal", QByteArray(27, '\0') + "x", false},
    };
    int n = 0;
    for (const Companion &c : cases) {
        // The bytes are shown in hex, since the zeros in them would be unreadable in a failure
        // message.
        SCOPED_TRACE(std::string(c.suffix) + " " + c.bytes.toHex().toStdString());
        const QString file = QDir(testenv::testRoot()).filePath(QStringLiteral("guest%1.db").arg(n));
        writeGuestFileBytes(file, "database");
        writeGuestFileBytes(file + QLatin1String(c.suffix), c.bytes);
        // The counter moves on only after the file name has used it, so guest0.db goes with m0 and
        // guest1.db with m1. No case meets the files or the sealed name of an earlier one.
        const QString id = QStringLiteral("m%1").arg(n++);
        if (c.sealed) {
            const GuestMigrationSource source = WriterDB::_guestMigrationStore().capture(file, id, kGuestUser);
            EXPECT_TRUE(QFileInfo::exists(source.file));
            EXPECT_FALSE(QFileInfo::exists(file));
        } else {
            // A try block instead of EXPECT_THROW, because the message is compared too.
            // ADD_FAILURE marks the case as failed if capture returns normally.
            try {
                WriterDB::_guestMigrationStore().capture(file, id, kGuestUser);
                ADD_FAILURE() << "sealed";
            } catch (const GuestMigrationStateError &e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("游客数据库尚未完成落盘"));
            }
            EXPECT_TRUE(QFileInfo::exists(file));
        }
    }
}

// ---- faults ------------------------------------------------------------------------

struct GuestFaultCase {
    // Becomes part of the gtest name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char *name;
    // Prepares the files (the account database exists, with rows, and the guest's is
    // filled with "g" rows); gives whether the merge should seal the guest file.
    std::function<bool(GuestDataTest &, const QString &storeFolder)> arrange;
    QString error;          // the failure's text; empty: the merge succeeds
    // True when the error must be a GuestMigrationHistoryConflict and not just carry the expected
    // text.
    bool historyConflict = false;
    bool accountUnchanged = true;
    bool archivePending = false;
    // When set, it replaces the default check that one sealed copy is still pending after a
    // failure.
    std::function<void(const QString &storeFolder)> check = {};
};

class GuestMergeFault : public GuestDataTest, public ::testing::WithParamInterface<GuestFaultCase> {
public:
    using GuestDataTest::makeGuestDatabase;
    using GuestDataTest::makeAccountDatabase;
    using GuestDataTest::openFile;
};

const QString kSealedNameForFaults = QStringLiteral("fault1");

// Seals during the arrange step, so that a case can tamper with the store before the merge. The
// merge must then run without sealing, hence false.
bool guestFaultSealFirst(GuestDataTest &)
{
    testenv::await(WriterDB::instance().sealGuestData(kGuestUser));
    return false;
}

// Rows are filled by position: name, arrange, error, historyConflict, accountUnchanged,
// archivePending, check. Fields left out keep their defaults, so a new field belongs at the end.
// The lambdas run inside the test, when the fixture's databases exist.
const GuestFaultCase kGuestFaultCases[] = {
    {"DuplicateIdWithoutReceipt",
     [](GuestDataTest &t, const QString &) {
         // The guest is rebuilt with the account's tag, so its ids, such as acctbook0, already
         // exist in the account. No receipt explains them, which makes this a history conflict.
         QFile::remove(WriterDB::databasePath(0));
         static_cast<GuestMergeFault &>(t).makeGuestDatabase(QStringLiteral("acct"), 1);
         return true;
     },
     QStringLiteral("游客数据与账号库存在相同标识，但没有迁移回执；已停止自动导入并保留原始副本"), true},
    {"FlippedBytesInTemporaryCopy",
     [](GuestDataTest &, const QString &) {
         // The hook gets the path of the temporary copy and overwrites four bytes in it. The
         // sealed file stays intact, so comparing the two must show the difference.
         GuestMigrationSource::setCopyHookForTesting([](const QString &tmp) {
             QFile f(tmp);
             f.open(QIODevice::ReadWrite);
             f.seek(200);
             f.write("\xff\xff\xff\xff", 4);
         });
         return true;
     },
     QStringLiteral("游客恢复副本校验失败"), false, true, false,
     [](const QString &store) {
         const QStringList entries = guestStoreEntries(store);
         EXPECT_EQ(entries.filter(QStringLiteral(".prepared.tmp")).size(), 1);
         // The pattern is anchored at the end, as a plain search for .prepared would also find the
         // .prepared.tmp file counted above.
         EXPECT_EQ(entries.filter(QRegularExpression(QStringLiteral("\\.prepared$"))).size(), 0);
     }},
    {"DamagedWorkingCopy",
     [](GuestDataTest &t, const QString &store) {
         guestFaultSealFirst(t);
         const QString sealed = QDir(store).filePath(guestStoreEntries(store).front());
         // A working copy that already exists is the one under test here; its damage must be
         // caught by the database's integrity check.
         QFile::copy(sealed, sealed + QStringLiteral(".prepared"));
         QFile f(sealed + QStringLiteral(".prepared"));
         f.open(QIODevice::ReadWrite);
         const qint64 size = f.size();
         // The first 4096 bytes stay, SQLite's header among them, so the file still looks like a
         // database. Everything after them is overwritten and the size does not change.
         f.seek(4096);
         f.write(QByteArray(int(size - 4096), '\x55'));
         return false;
     },
     QStringLiteral("本地数据库完整性检查失败，已保留游客恢复副本")},
    {"UnknownTableWithRows",
     [](GuestDataTest &t, const QString &) {
         auto guest = static_cast<GuestMergeFault &>(t).openFile(WriterDB::databasePath(0));
         // The table is named odd"name, so the merge must also quote a name with a quotation mark
         // in it. The row inserted next matters: an unlisted table without rows does not stop the
         // merge.
         testenv::await(guest->execute(QStringLiteral("CREATE TABLE \"odd\"\"name\"(x TEXT)")));
         testenv::await(guest->execute(QStringLiteral("INSERT INTO \"odd\"\"name\" VALUES('row')")));
         testenv::await(guest->close());
         return true;
     },
     QStringLiteral("发现尚未支持的游客数据表，已保留恢复副本")},
    {"TableMissingInAccount",
     [](GuestDataTest &t, const QString &) {
         auto account = static_cast<GuestMergeFault &>(t).openFile(WriterDB::databasePath(kGuestUser));
         // The table is dropped before the test takes its dump of the account, so the dump
         // compared later lacks it too.
         testenv::await(account->execute(QStringLiteral("DROP TABLE book_mind_map")));
         testenv::await(account->close());
         return true;
     },
     QStringLiteral("账号库缺少迁移表 book_mind_map")},
    {"JournalWithZeroHeaderIsSealed",
     [](GuestDataTest &, const QString &) {
         // The header is 28 zero bytes, so the journal is spent and sealing goes ahead despite the
         // text after it.
         writeGuestFileBytes(WriterDB::databasePath(0) + QStringLiteral("-journal"), QByteArray(28, '\0') + "tail");
         return true;
     },
     QString(), false, false},
    {"ExistingCompletedNameLeavesArchivePending",
     [](GuestDataTest &t, const QString &store) {
         guestFaultSealFirst(t);
         const QString sealed = QDir(store).filePath(guestStoreEntries(store).front());
         // Takes the name the archive step needs. The import itself succeeds and only the renaming
         // is left over, which the result reports as archivePending.
         writeGuestFileBytes(sealed + QStringLiteral(".completed"), "older");
         return false;
     },
     QString(), false, false, true,
     [](const QString &store) {
         // Imported, but the sealed file stays for a later archive.
         EXPECT_EQ(guestStoreEntries(store).filter(QRegularExpression(QStringLiteral("\\.source\\.db$"))).size(), 1);
     }},
};

// Fills both databases, lets the case arrange its fault, dumps the account, merges, and then
// compares error, flags and account. The dump comes after arrange, so changes the case made to the
// account itself do not count as changes by the merge.
TEST_P(GuestMergeFault, StopsWithItsErrorAndKeepsTheAccountAsItWas)
{
    const GuestFaultCase &c = GetParam();
    makeAccountDatabase(2);
    makeGuestDatabase(QStringLiteral("g"), 2);
    const bool capture = c.arrange(*this, storeFolder());
    QString before;
    {
        auto account = openFile(WriterDB::databasePath(kGuestUser));
        before = dumpOf(account);
        testenv::await(account->close());
    }

    const GuestMigrationResult result = migrate(capture);
    if (c.error.isEmpty()) {
        EXPECT_FALSE(result.error) << describeGuestError(result.error).toStdString();
    } else {
        // ASSERT and not EXPECT: the lines below rethrow the error, which must not be null.
        ASSERT_TRUE(result.error);
        EXPECT_EQ(describeGuestError(result.error), c.error);
        bool conflict = false;
        // The type is checked apart from the text. Other exceptions are swallowed here, as their
        // text has been compared already.
        try {
            std::rethrow_exception(result.error);
        } catch (const GuestMigrationHistoryConflict &) {
            conflict = true;
        } catch (...) {
        }
        EXPECT_EQ(conflict, c.historyConflict);
    }
    EXPECT_EQ(result.archivePending, c.archivePending);
    // The program's own connection is closed first, so the dump below reads what the merge left in
    // the file and not the state of an open handle.
    testenv::await(WriterDB::instance().closeOnlineDB());
    auto account = openFile(WriterDB::databasePath(kGuestUser));
    if (c.accountUnchanged) {
        EXPECT_EQ(dumpOf(account), before);
        // A sealed copy that failed stays pending, untouched, for the next attempt.
        if (!c.check) {
            EXPECT_EQ(WriterDB::_guestMigrationStore().pending(kGuestUser).size(), 1);
        }
    } else {
        // A successful case must have written its receipt, even when archiving the sealed file is
        // still pending.
        EXPECT_EQ(countOf(account, QStringLiteral("guest_migration_receipt")), 1);
    }
    if (c.check) c.check(storeFolder());
}

INSTANTIATE_TEST_SUITE_P(Faults, GuestMergeFault, ::testing::ValuesIn(kGuestFaultCases),
                         [](const ::testing::TestParamInfo<GuestFaultCase> &info) { return std::string(info.param.name); });

// A replay piece is known by its content: the same text written as a guest and in the
// account is one piece, stored once; a piece of that key with other bytes stops the
// merge with the account as it was.
class GuestMergeReplayPiece : public GuestDataTest, public ::testing::WithParamInterface<bool> {};

// Both sides get a piece with the same key. The parameter decides whether the guest's last byte is
// 0d instead of 0c, which turns a shared piece into a clash.
TEST_P(GuestMergeReplayPiece, AReplayPieceBothHoldIsKeptOnceAndAClashingOneStopsTheMerge)
{
    const bool clash = GetParam();
    {
        makeAccountDatabase(2);
        makeGuestDatabase(QStringLiteral("g"), 3);
        const QString key = QStringLiteral("4a2-0badf00d-0123456789abcdef");
        {
            auto account = openAccount();
            testenv::await(account->execute(
                QStringLiteral("INSERT INTO book_chapter_replay_piece(pieceKey, bytes) VALUES(?, x'0a0b0c')"),
                core::sqlArgs(key)));
            auto guest = openFile(WriterDB::databasePath(0));
            testenv::await(guest->execute(QStringLiteral("INSERT INTO book_chapter_replay_piece(pieceKey, bytes) VALUES(?, ?)"),
                                          core::sqlArgs(key, clash ? QByteArray("\x0a\x0b\x0d", 3)
                                                                   : QByteArray("\x0a\x0b\x0c", 3))));
            // Both connections are closed before the merge, which seals the guest's file and opens
            // the account itself.
            testenv::await(account->close());
            testenv::await(guest->close());
        }
        const GuestMigrationResult result = migrate(true);
        auto account = openAccount();
        const auto pieces =
            rowsOf(account, QStringLiteral("SELECT hex(bytes) FROM book_chapter_replay_piece WHERE pieceKey=?"), core::sqlArgs(key));
        ASSERT_EQ(pieces.size(), 1u);
        // The account's bytes are expected in both runs; SQLite's hex() writes them in capitals.
        // In a clash the guest's 0A0B0D must not replace them.
        EXPECT_EQ(pieces.front().value(0).toString(), QStringLiteral("0A0B0C"));
        if (clash) {
            EXPECT_TRUE(result.error);
            // The account's 2 filled rows and its one added piece: nothing of the guest's came in,
            // not even the pieces that do not clash.
            EXPECT_EQ(countOf(account, QStringLiteral("book_chapter_replay_piece")), 2 + 1);
        } else {
            ASSERT_FALSE(result.error) << describeGuestError(result.error).toStdString();
            // 2 account rows, 3 guest rows and the shared piece once make 6; storing it twice
            // would make 7.
            EXPECT_EQ(countOf(account, QStringLiteral("book_chapter_replay_piece")), 2 + 3 + 1);
        }
    }
}
INSTANTIATE_TEST_SUITE_P(SameOrOtherBytes, GuestMergeReplayPiece, ::testing::Bool());

TEST_F(GuestMerge, NothingToSealWhenTheGuestHasNoData)
{
    makeAccountDatabase(1);
    // The guest's database exists with its tables but has no rows, which is not the same as a
    // missing file. It must be left in place and not sealed.
    Database guest = testenv::await(WriterDB::_initDB(0));
    testenv::await(guest->close());
    const GuestMigrationResult result = migrate(true);
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.syncAllowed);
    EXPECT_TRUE(QFileInfo::exists(WriterDB::databasePath(0)));
    // Holds whether the store's folder is empty or was not created at all.
    EXPECT_TRUE(guestStoreEntries(storeFolder()).isEmpty());
}

TEST_F(GuestMerge, RefusesAnotherUserAndClearsTheBusyFlag)
{
    makeGuestDatabase(QStringLiteral("g"), 1);
    // The session belongs to user 7, so a merge for user 8 is refused before the guest's file is
    // touched.
    EXPECT_THROW(testenv::await(WriterDB::instance().migrateGuestData(8, true)), WriterDatabaseSessionChangedException);
    // `session` is the object installed in SetUp, so the logout takes effect for the code under
    // test. After it even user 7 is refused.
    session->logout();
    EXPECT_THROW(testenv::await(WriterDB::instance().sealGuestData(kGuestUser)), WriterDatabaseSessionChangedException);
    // Checked after both refusals: a call that ends in an exception must clear the flag just like
    // one that finishes.
    EXPECT_FALSE(WriterDB::instance().guestDataBusy());
    EXPECT_TRUE(QFileInfo::exists(WriterDB::databasePath(0)));
}
