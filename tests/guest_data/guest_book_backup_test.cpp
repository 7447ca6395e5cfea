// The guest's books written as archive files before a merge, on real files: which
// files a run writes, what a second run rewrites, and that a failure (disk full) never
// leaves a partial file under a final name or a ".writing-" folder behind.

#include "guest_data_test_support.h"

#include "core/json/json.h"
#include "core/worker_task.h"
#include "data/book_io/book_archive_exporter.h"
#include "data/account/account_hooks.h"
#include "data/local/guest_book_backup.h"
#include "data/local/guest_migration/guest_migration_store.h"
#include "data/local/writer_db.h"
#include "utils/book_io/book_archive_codec.h"
#include "utils/file_util.h"
#include "utils/format_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <csignal>
#include <sys/resource.h>

using namespace guestdatatest;

namespace {

// A snapshot of the backup folder, taken after a run and compared with a later one. Both maps have
// the same keys, and QMap keeps them sorted, so keys() lists the file names in a fixed order.
struct GuestBackupFiles {
    QMap<QString, QByteArray> bytes;     // file name → content
    QMap<QString, qint64> inodes;        // file name → inode (a rewrite gives a new one)
};

// Gives -1 when the file cannot be examined, for instance because it is gone; a real inode number
// then compares as different.
qint64 guestBackupInode(const QString &path)
{
    // The word struct is needed here, because stat is also the name of the function called below.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_ino) : -1;
}

} // namespace

// The tests follow one path: seal() captures a guest database, run() backs it up into folder(),
// and files() and hiddenFolders() show what is on disk afterwards.
class GuestBackup : public GuestDataTest {
protected:
    // A sealed copy with the given books (live unless named "trashed").
    GuestMigrationSource seal(const QStringList &names)
    {
        // Database 0 is the one capture() is pointed at below, so the books must be inserted
        // there.
        Database db = testenv::await(WriterDB::_initDB(0));
        // Ids follow the position in the list: the first name becomes book-0, the second book-1.
        // Tests rebuild file names from these ids, so the order of the names matters, and a
        // trashed book uses up a number too.
        int i = 0;
        for (const QString &name : names) {
            // The name doubles as a flag: a book called "trashed" gets deletedAt 5, and any other
            // name gets 0, which makes it live.
            const bool trashed = name == QLatin1String("trashed");
            testenv::await(db->execute(
                QStringLiteral("INSERT INTO book(id, name, sort, createdAt, updatedAt, usn, dirty, expunged, deletedAt) "
                               "VALUES(?,?,?,?,?,0,1,0,?)"),
                core::sqlArgs(QStringLiteral("book-%1").arg(i), name, i, 1, 1, trashed ? 5 : 0)));
            ++i;
        }
        // Closed before the capture, which works from the file's path, so this connection no
        // longer holds the database open while the copy is made.
        testenv::await(db->close());
        // The migration id "m1" comes back in the folder name, the index and the failure log, so
        // changing it here means changing folder() and those checks.
        return WriterDB::_guestMigrationStore().capture(WriterDB::databasePath(0), QStringLiteral("m1"), kGuestUser);
    }

    // Only works out the path and creates nothing, so a test can use it to check that the folder
    // is absent.
    QString folder() const
    {
        const QString bak = testenv::await(BakUtil_getBakDirectory());
        return bak + QStringLiteral("/登录前备份/7_m1");
    }
    // Defined further down, after the header it needs has been included.
    static QCoro::Task<QString> BakUtil_getBakDirectory();

    void run(const GuestMigrationSource &source, const QString &hash)
    {
        testenv::await(GuestBookBackup::run(source, hash, WriterSession::capture()));
    }

    // Reads just the folder's top level. Hidden files are listed as well, so a leftover temporary
    // file would show up in the size checks.
    GuestBackupFiles files() const
    {
        GuestBackupFiles out;
        const QDir dir(folder());
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::ReadOnly);
            out.bytes[name] = f.readAll();
            // The inode is kept beside the content because a rewrite with identical bytes cannot
            // be seen in the content alone.
            out.inodes[name] = guestBackupInode(dir.filePath(name));
        }
        return out;
    }
    // Lists every subfolder, hidden or not, and an absent folder gives an empty list. A finished
    // or failed run should leave none.
    QStringList hiddenFolders() const
    {
        return QDir(folder()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

#include "data/local/bak_util.h"

QCoro::Task<QString> GuestBackup::BakUtil_getBakDirectory()
{
    // The task is held in a local of this coroutine, so it lives until the await has finished.
    QCoro::Task<QString> locating = BakUtil::getBakDirectory();
    co_return co_await locating;
}

// A book in the trash does not count as live, so the run has nothing to write. The second check
// goes one level up: even the parent folder shared by all migrations must not have been made.
TEST_F(GuestBackup, NoLiveBooksWritesNoFolder)
{
    const GuestMigrationSource source = seal({QStringLiteral("trashed")});
    run(source, QStringLiteral("h1"));
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(folder()).absolutePath()));
}

TEST_F(GuestBackup, ArchivesHoldTheGuestsBookAndReadBack)
{
    Database db = testenv::await(WriterDB::_initDB(0));
    // Waits for each statement before returning, so the rows go in one after another in the order
    // written.
    const auto execute = [&db](const QString &sql, core::SqlArgs args) { testenv::await(db->execute(sql, std::move(args))); };
    execute(QStringLiteral("INSERT INTO book(id, name, author, sort, createdAt, updatedAt, usn, dirty, expunged, deletedAt) "
                           "VALUES('g1', '长夜', '某人', 0, 1, 1, 0, 1, 0, 0)"), {});
    execute(QStringLiteral("INSERT INTO book_chapter(id, bookId, volumeId, title, content, wordCount, type, sort, usn, "
                           "conflict, dirty, expunged, createdAt, updatedAt, deletedAt) "
                           "VALUES(?, 'g1', '', ?, ?, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0)"),
            core::sqlArgs(QStringLiteral("gc1"), QStringLiteral("第一章"), QStringLiteral("游客写的正文")));
    // The three JSON columns hold valid empty lists, so nothing in this row gives the archive a
    // reason to refuse the book.
    execute(QStringLiteral("INSERT INTO book_character(id, bookId, groupId, name, aliasesJson, tagsJson, attributesJson, "
                           "sort, usn, dirty, expunged, createdAt, updatedAt, deletedAt) "
                           "VALUES('k1', 'g1', '', '林', '[]', '[]', '[]', 1, 0, 1, 0, 1, 1, 0)"), {});
    testenv::await(db->close());
    // Captured by hand because seal() inserts books alone, while this test needs a chapter and a
    // character as well.
    const GuestMigrationSource source =
        WriterDB::_guestMigrationStore().capture(WriterDB::databasePath(0), QStringLiteral("m1"), kGuestUser);
    run(source, QStringLiteral("h1"));

    // The name is worked out from the book's name and id by the same function the other tests use,
    // so the check does not depend on the naming scheme itself.
    QFile file(folder() + QLatin1Char('/') + GuestBookBackup::fileNameFor(QStringLiteral("长夜"), QStringLiteral("g1")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<BookArchiveData> read = BookArchiveCodec::decode(QString::fromUtf8(file.readAll()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, QStringLiteral("长夜"));
    // Stops the test when the count is wrong, since the next line indexes the first element.
    ASSERT_EQ(read->chapters.size(), 1);
    EXPECT_EQ(read->chapters[0].content, QStringLiteral("游客写的正文"));
    ASSERT_EQ(read->characterData.characters.size(), 1);
    EXPECT_EQ(read->characterData.characters[0].name, QStringLiteral("林"));
}

// Counts the probe's calls by thread. Work named "GuestBookBackup.write" must turn up three times
// off the test's own thread, and no probed work at all on it.
TEST_F(GuestBackup, EachFileIsWrittenAndCheckedOnAWorkerNotOnTheUiThread)
{
    const GuestMigrationSource source = seal({QStringLiteral("甲"), QStringLiteral("乙")});
    QMutex mutex;
    QStringList offThread;
    QStringList onUiThread;
    QThread *const ui = QThread::currentThread();
    // The probe is set for the whole process and captures this test's locals by reference, so it
    // has to be cleared before they go out of scope.
    core::setWorkerProbe([&](const char *what) {
        // Workers may call the probe at the same time, and both lists are shared between them.
        const QMutexLocker lock(&mutex);
        (QThread::currentThread() == ui ? onUiThread : offThread) << QString::fromLatin1(what ? what : "");
    });
    run(source, QStringLiteral("h1"));
    // Cleared before the lists are read, so a later probed call cannot write to them.
    core::setWorkerProbe(nullptr);
    EXPECT_TRUE(onUiThread.isEmpty()) << onUiThread.join(u',').toStdString();
    EXPECT_EQ(offThread.count(QStringLiteral("GuestBookBackup.write")), 3) << "two books and the index";
    EXPECT_EQ(files().bytes.size(), 3);
}

TEST_F(GuestBackup, EqualNamesGetDistinctFilesAndAnIndex)
{
    const QString longName = QString(40, QChar(0x4E66)); // 40 code points
    // The two equal names differ in id alone (book-0 and book-1), so the id has to find its way
    // into the file name. "  / " tests a name made of blanks and a path separator.
    const GuestMigrationSource source =
        seal({QStringLiteral("同名"), QStringLiteral("同名"), longName, QStringLiteral("  / "), QStringLiteral("trashed")});
    run(source, QStringLiteral("h1"));
    const GuestBackupFiles written = files();
    const QStringList names = written.bytes.keys();
    EXPECT_EQ(names.size(), 5) << names.join(QLatin1Char(',')).toStdString(); // 4 books + backup.json
    // The name is followed by 64 lowercase hex digits and the archive suffix. Finding two such
    // files shows that neither of the equally named books overwrote the other.
    EXPECT_EQ(names.filter(QRegularExpression(QStringLiteral("^同名-[0-9a-f]{64}-专用格式\\.vrekbook$"))).size(), 2);
    EXPECT_EQ(names.filter(QString(36, QChar(0x4E66)) + QStringLiteral("-")).size(), 1);
    // Accepts either form for the blank-and-slash name, the slash turned into "_" or the
    // placeholder for an unnamed book, as long as exactly one file results.
    EXPECT_EQ(names.filter(QRegularExpression(QStringLiteral("^_-"))).size() + names.filter(QStringLiteral("未命名-")).size(), 1);
    // A name of blanks alone gets the placeholder; left(4) covers its three characters and the
    // dash after them.
    EXPECT_EQ(GuestBookBackup::fileNameFor(QStringLiteral("   "), QStringLiteral("x")).left(4), QStringLiteral("未命名-"));

    const core::Json index = core::Json::parse(written.bytes.value(QStringLiteral("backup.json")).toStdString());
    EXPECT_EQ(index["userId"].get<qint64>(), kGuestUser);
    EXPECT_EQ(index["migrationId"].get<std::string>(), "m1");
    EXPECT_EQ(index["sourceHash"].get<std::string>(), "h1");
    // The index lists the four books that were written, leaving out the trashed one and
    // backup.json itself.
    EXPECT_EQ(index["files"].size(), 4u);
    // "files" maps a file name to its hash. Each hash is computed again from the file on disk, so
    // an index describing anything but the final bytes would fail.
    for (auto it = index["files"].begin(); it != index["files"].end(); ++it)
        EXPECT_EQ(QString::fromStdString(it.value().get<std::string>()),
                  fileHash(folder() + QLatin1Char('/') + QString::fromStdString(it.key())));
    EXPECT_TRUE(hiddenFolders().isEmpty());
}

// One thing that can happen between two runs, and which files the second run must then write
// again.
struct GuestRerunCase {
    const char *name;
    // Called after the first run with the backup folder and the file name of the first book; it
    // may do nothing, as when just the source hash differs.
    std::function<void(const QString &folder, const QString &firstBook)> change;
    QString hash;                 // of the second run
    // When this is true the flag below has no effect, because every book is expected to be
    // rewritten.
    bool rewritesAll;
    bool rewritesFirstBook;
};

class GuestBackupRerun : public GuestBackup, public ::testing::WithParamInterface<GuestRerunCase> {};

TEST_P(GuestBackupRerun, RewritesOnlyWhatIsMissingOrChanged)
{
    const GuestRerunCase &c = GetParam();
    const GuestMigrationSource source = seal({QStringLiteral("甲"), QStringLiteral("乙")});
    run(source, QStringLiteral("h1"));
    const GuestBackupFiles first = files();
    // 甲 is first in seal(), so its id is book-0. The ASSERT below stops the test if that
    // assumption no longer holds, before a change is applied to a wrong name.
    const QString firstBook = GuestBookBackup::fileNameFor(QStringLiteral("甲"), QStringLiteral("book-0"));
    ASSERT_TRUE(first.bytes.contains(firstBook));
    // The change falls between the two snapshots, so `first` still holds the good content that the
    // second run has to restore.
    c.change(folder(), firstBook);
    run(source, c.hash);
    const GuestBackupFiles second = files();
    for (const QString &name : first.bytes.keys()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(second.bytes.value(name), first.bytes.value(name) == second.bytes.value(name)
                                                ? first.bytes.value(name)
                                                : second.bytes.value(name));
        // A deleted file's inode number may be handed to its replacement: there the
        // file being back is the rewrite.
        const bool deleted = QLatin1String(c.name) == QLatin1String("DeletedArchive") && name == firstBook;
        // A new inode means the file was replaced and not edited in place. The edits in the cases
        // below append or truncate, which keeps the inode, so a difference here comes from the
        // second run and not from the edit.
        const bool rewritten = deleted ? second.bytes.contains(name) : second.inodes.value(name) != first.inodes.value(name);
        // The index is expected to be written anew by every run, even when no book changed.
        if (name == QLatin1String("backup.json")) {
            EXPECT_TRUE(rewritten);
        } else if (c.rewritesAll || (name == firstBook && c.rewritesFirstBook)) {
            EXPECT_TRUE(rewritten);
            EXPECT_EQ(second.bytes.value(name), first.bytes.value(name)); // restored to the archive text
        } else {
            // An intact book keeps its inode: the run must leave the file alone, not write the
            // same bytes again.
            EXPECT_FALSE(rewritten);
        }
    }
    EXPECT_TRUE(hiddenFolders().isEmpty());
}

// The columns are name, change, second run's hash, rewrites all, rewrites first book. A row such
// as EditedArchive, with false and true, expects 甲 to be rewritten and 乙 to stay.
const GuestRerunCase kGuestRerunCases[] = {
    {"Unchanged", [](const QString &, const QString &) {}, QStringLiteral("h1"), false, false},
    {"EditedArchive",
     [](const QString &folder, const QString &book) {
         // Appending leaves the file in place under its name, so its presence is not enough for
         // the run to keep it: the content has to be checked.
         QFile f(folder + QLatin1Char('/') + book);
         f.open(QIODevice::Append);
         f.write("edited");
     },
     QStringLiteral("h1"), false, true},
    {"DeletedArchive",
     [](const QString &folder, const QString &book) { QFile::remove(folder + QLatin1Char('/') + book); },
     QStringLiteral("h1"), false, true},
    {"OtherSourceHash", [](const QString &, const QString &) {}, QStringLiteral("h2"), true, true},
    {"MalformedIndex",
     [](const QString &folder, const QString &) {
         QFile f(folder + QStringLiteral("/backup.json"));
         f.open(QIODevice::WriteOnly | QIODevice::Truncate);
         // The text is cut off inside "files" although it carries the matching source hash. All
         // books are expected to be rewritten, so nothing is to be taken from an index that does
         // not parse.
         f.write("{\"sourceHash\": \"h1\", \"files\": {");
     },
     QStringLiteral("h1"), true, true},
};

// The case name becomes the end of the test's name, as in .../EditedArchive, so it has to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Reruns, GuestBackupRerun, ::testing::ValuesIn(kGuestRerunCases),
                         [](const ::testing::TestParamInfo<GuestRerunCase> &info) { return std::string(info.param.name); });

TEST_F(GuestBackup, FailuresLeaveNoPartialFileAndNoWritingFolder)
{
    installArchiveFailingOnBadBook();
    // The failing book comes second, after one that can be archived, so the failure strikes in the
    // middle of a run.
    const GuestMigrationSource source = seal({QStringLiteral("甲"), QStringLiteral("坏书")});
    EXPECT_THROW(run(source, QStringLiteral("h1")), GuestBookBackupFailure);
    EXPECT_TRUE(log->contains(QStringLiteral("登录前作品备份失败 migration=m1: ")));
    // With one book failed the run must not leave an index, which would describe a backup that is
    // not complete.
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/backup.json")));
    EXPECT_TRUE(hiddenFolders().isEmpty());

    // A disk that fills up while a file is written: the process may not grow any file
    // beyond a few bytes (writes then fail with EFBIG instead of a signal).
    const QString target = folder() + QStringLiteral("/big.vrekbook");
    // Keeps the current limit so that it can be put back; it holds for the whole process,
    // including the tests that follow.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // code under test can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit goes down to 64 bytes. The hard limit stays, so an ordinary process may
    // raise the soft one again. The 4096 characters written below are far beyond it.
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The outcome is kept in a flag and checked once the limit is lifted, since the limit also
    // applies to any file the test's own output goes to.
    bool failed = false;
    try {
        GuestBookBackup::_writeAtomically(target, QString(4096, QLatin1Char('x')));
    } catch (const FileSystemError &) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(failed);
    // Neither the target nor a temporary folder may remain: a reader of the folder finds a whole
    // file or none.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(hiddenFolders().isEmpty());
}

TEST_F(GuestBackup, WriteAtomicallyReplacesTheTargetInOneStep)
{
    QDir().mkpath(testenv::testRoot() + QStringLiteral("/w"));
    const QString target = testenv::testRoot() + QStringLiteral("/w/file.txt");
    // The function returns the hash of what it wrote, so two different contents must give two
    // different values, and the later one must match the file on disk.
    const QString first = GuestBookBackup::_writeAtomically(target, QStringLiteral("旧内容"));
    const QString second = GuestBookBackup::_writeAtomically(target, QStringLiteral("新内容"));
    EXPECT_NE(first, second);
    EXPECT_EQ(second, fileHash(target));
    QFile f(target);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("新内容"));
    // Lists hidden entries too. The single entry is the target, so both writes cleaned up their
    // temporary files.
    EXPECT_EQ(QDir(testenv::testRoot() + QStringLiteral("/w")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}

namespace {

// The real archive writer, except that the book named "巨著" is over the archive's bound.
class GuestArchiveOverBound final : public BookArchiveExporter {
public:
    QCoro::Task<QString> encodeFromDatabase(BookEntity book, std::shared_ptr<core::SqliteDatabase> database) override
    {
        // Runs inside a coroutine, so the exception reaches the caller when it awaits the task.
        // The name is read before the book is moved into the real writer below.
        if (book.name.value() == QStringLiteral("巨著")) throw FormatError(QStringLiteral("书籍归档压缩数据过大"));
        QCoro::Task<QString> encoding = BookArchiveExporter::encodeFromDatabase(std::move(book), std::move(database));
        co_return co_await encoding;
    }
};

} // namespace

// Two books fall back to text for different reasons: g1 holds a broken mind map and g2 is refused
// by the installed writer. g3 stays an archive, which shows that the fallback is decided book by
// book.
TEST_F(GuestBackup, ABookTheArchiveCannotTakeIsBackedUpInTheTextFormAndTheMergeGoesOn)
{
    // Has to be installed before the run, which is when the books are encoded.
    BookArchiveExporter::install(std::make_shared<GuestArchiveOverBound>());
    Database db = testenv::await(WriterDB::_initDB(0));
    const auto execute = [&db](const QString &sql, core::SqlArgs args) { testenv::await(db->execute(sql, std::move(args))); };
    // Gives the book one chapter whose text follows from its name: addBook("g1", "长夜", 0) stores
    // chapter "g1-c" with "长夜的正文", the text looked for in the backup below.
    const auto addBook = [&execute](const QString &id, const QString &name, qint64 sort) {
        execute(QStringLiteral("INSERT INTO book(id, name, author, sort, createdAt, updatedAt, usn, dirty, expunged, deletedAt) "
                               "VALUES(?, ?, '某人', ?, 1, 1, 0, 1, 0, 0)"),
                core::sqlArgs(id, name, sort));
        execute(QStringLiteral("INSERT INTO book_chapter(id, bookId, volumeId, title, content, wordCount, type, sort, usn, "
                               "conflict, dirty, expunged, createdAt, updatedAt, deletedAt) "
                               "VALUES(?, ?, '', '第一章', ?, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0)"),
                core::sqlArgs(id + QStringLiteral("-c"), id, name + QStringLiteral("的正文")));
    };
    addBook(QStringLiteral("g1"), QStringLiteral("长夜"), 0);
    addBook(QStringLiteral("g2"), QStringLiteral("巨著"), 1);
    addBook(QStringLiteral("g3"), QStringLiteral("短歌"), 2);
    // 长夜 holds a mind map the archive refuses to carry: its document is no mind map.
    execute(QStringLiteral("INSERT INTO book_mind_map(id, bookId, title, documentJson, sort, usn, dirty, expunged, createdAt, "
                           "updatedAt, deletedAt) VALUES('map1', 'g1', '人物', '{坏了', 1, 0, 1, 0, 1, 1, 0)"), {});
    testenv::await(db->close());
    const GuestMigrationSource source =
        WriterDB::_guestMigrationStore().capture(WriterDB::databasePath(0), QStringLiteral("m1"), kGuestUser);

    // A refused book must not end the run, unlike the failure tested above, which throws
    // GuestBookBackupFailure.
    EXPECT_NO_THROW(run(source, QStringLiteral("h1")));
    const GuestBackupFiles first = files();
    const QString darkText = GuestBookBackup::textFileNameFor(QStringLiteral("长夜"), QStringLiteral("g1"));
    const QString epicText = GuestBookBackup::textFileNameFor(QStringLiteral("巨著"), QStringLiteral("g2"));
    const QString songArchive = GuestBookBackup::fileNameFor(QStringLiteral("短歌"), QStringLiteral("g3"));
    // In the order of their names: 巨 < 短 < 长.
    EXPECT_EQ(first.bytes.keys(), (QStringList{QStringLiteral("backup.json"), epicText, songArchive, darkText}));
    EXPECT_TRUE(darkText.endsWith(QStringLiteral("-通用格式.txt")));
    // The text form holds the book's header and every chapter.
    EXPECT_TRUE(QString::fromUtf8(first.bytes.value(darkText)).contains(QStringLiteral("《长夜》")));
    EXPECT_TRUE(QString::fromUtf8(first.bytes.value(darkText)).contains(QStringLiteral("长夜的正文")));
    EXPECT_TRUE(QString::fromUtf8(first.bytes.value(epicText)).contains(QStringLiteral("巨著的正文")));
    EXPECT_TRUE(BookArchiveCodec::decode(QString::fromUtf8(first.bytes.value(songArchive))));
    // The log names the book and the reason, so the two fallbacks can be told apart.
    EXPECT_TRUE(log->contains(QStringLiteral("登录前作品备份改用通用格式 book=g1: 脑图《人物》内容异常")));
    EXPECT_TRUE(log->contains(QStringLiteral("登录前作品备份改用通用格式 book=g2: 书籍归档压缩数据过大")));
    const core::Json index = core::Json::parse(first.bytes.value(QStringLiteral("backup.json")).toStdString());
    // Text forms are entered in the index with their hashes just as archives are, and this is what
    // a later run can check them against.
    EXPECT_EQ(index["files"].size(), 3u);
    EXPECT_EQ(QString::fromStdString(index["files"][darkText.toStdString()].get<std::string>()),
              fileHash(folder() + QLatin1Char('/') + darkText));

    // A retry keeps the text forms it wrote, as it keeps archives.
    run(source, QStringLiteral("h1"));
    // The source hash is the same "h1", so all three books must keep their inodes. backup.json is
    // left out of the comparison, because a rerun writes it again.
    const GuestBackupFiles second = files();
    EXPECT_EQ(second.inodes.value(darkText), first.inodes.value(darkText));
    EXPECT_EQ(second.inodes.value(epicText), first.inodes.value(epicText));
    EXPECT_EQ(second.inodes.value(songArchive), first.inodes.value(songArchive));
    EXPECT_TRUE(hiddenFolders().isEmpty());
}
