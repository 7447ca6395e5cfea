// The daily backup on a real guest database, the real settings store and virtual time:
// which books are written where and how, the once-a-day rule, the shared run, account
// switches, failures per book and of the folder, and the file names.

#include "backup_test_support.h"
#include "test_env.h"

#include "data/local/bak_util.h"
#include "data/local/writer_db.h"
#include "utils/time_util.h"

#include <QFileInfo>
#include <QProcess>

using namespace backuptest;

namespace {

// The fixture adds a fixed library and two shortcuts to BackupTest, whose helpers insert rows,
// drive tasks and hold the virtual clock in time. Tests that call seedLibrary can rely on a full
// run counting 3 books; the others insert just the rows they need.
class DailyBackup : public BackupTest {
protected:
    // Three live books (one with a volume and an outline), one in the trash, one erased.
    void seedLibrary()
    {
        insertBook(QStringLiteral("b1"), QStringLiteral("长夜"));
        // c1 sits in this volume and c2 in none, so b1 covers both places a chapter can have, and
        // the checks on the written files can tell them apart.
        insertVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("卷一"), 1);
        insertChapter(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"), QStringLiteral("甲"), 1,
                      QStringLiteral("v1"));
        insertChapter(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("番外"), QStringLiteral("乙"), 2);
        // The last argument, 1, makes this row an outline; it has to come back under the outlines
        // and not among the chapters.
        insertChapter(QStringLiteral("o1"), QStringLiteral("b1"), QStringLiteral("大纲"), QStringLiteral("丙"), 1, {},
                      1);
        insertBook(QStringLiteral("b2"), QStringLiteral("短歌"));
        // The colon and the asterisk cannot stay in a file name, so this book's files start with
        // a_b_c.
        insertBook(QStringLiteral("b3"), QStringLiteral("a:b*c"));
        // A third argument other than 0 puts a book in the trash, and the fourth marks it erased.
        // Neither row may be written or counted, which is why five rows give a total of 3.
        insertBook(QStringLiteral("trashed"), QStringLiteral("废稿"), 5);
        insertBook(QStringLiteral("erased"), QStringLiteral("删除"), 0, 1);
    }

    // Finds the single run folder under the default backup folder. The size check is an EXPECT
    // because the ASSERT macros cannot be used in a function that returns a value; with no folder
    // the result is an empty string, and with several it is the first one listed.
    static QString onlyRunFolder()
    {
        const QStringList runs = runFolders();
        EXPECT_EQ(runs.size(), 1) << runs.join(QLatin1Char(',')).toStdString();
        return runs.isEmpty() ? QString() : defaultBackupFolder() + QLatin1Char('/') + runs.front();
    }

    // Gives the virtual time in the form in which the last backup time is stored. It equals the
    // stored value only while the clock has not moved since the run ended, so compare before
    // calling advance.
    QString nowText() const { return TimeUtil::format(time->nowMs(), QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
};

} // namespace

TEST_F(DailyBackup, ManualRunWritesOneFilePerLiveBookInTheChosenForm)
{
    struct Case {
        bool dedicated;
        QStringList files;
    };
    // The names stand in the order in which filesIn gives them, not in the order of insertion: a,
    // then 短 (U+77ED), then 长 (U+957F).
    const Case cases[] = {
        {false, {"a_b_c-b3-通用格式.txt", "短歌-b2-通用格式.txt", "长夜-b1-通用格式.txt"}},
        {true, {"a_b_c-b3-专用格式.vrekbook", "短歌-b2-专用格式.vrekbook", "长夜-b1-专用格式.vrekbook"}},
    };
    seedLibrary();
    time->advance(123); // the folder's name carries the milliseconds
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dedicated);
        run(BakUtil::modifyBakFormat(c.dedicated));
        EXPECT_EQ(BakUtil::isDedicatedFormat(), c.dedicated);
        const BookBackupResult result = run(BakUtil::doOnceBak(false));
        EXPECT_EQ(result.message(), QStringLiteral("备份完成，共3本"));
        EXPECT_EQ(result.succeeded, 3);
        // A manual run records its time as well, not just the automatic one.
        EXPECT_EQ(BakUtil::lastBakTime(), nowText());

        const QString folder = onlyRunFolder();
        // The time in the folder name has dashes where the stored time has colons, since Windows
        // allows no colon in a name.
        EXPECT_EQ(QFileInfo(folder).fileName(),
                  TimeUtil::format(time->nowMs(), QStringLiteral("yyyy-MM-dd HH-mm-ss")) + QStringLiteral("-123"));
        EXPECT_EQ(filesIn(folder), c.files);
        if (c.dedicated) {
            // The real writer's archive, read back by the archive reader.
            const std::optional<BookArchiveData> read =
                BookArchiveCodec::decode(readUtf8(folder + QStringLiteral("/长夜-b1-专用格式.vrekbook")));
            ASSERT_TRUE(read);
            EXPECT_EQ(read->name, QStringLiteral("长夜"));
            EXPECT_EQ(read->author, QStringLiteral("某人"));
            // The sizes are asserted before an element is read, so a missing outline, volume or
            // chapter ends the test instead of indexing past the end of a list.
            ASSERT_EQ(read->outlines.size(), 1);
            EXPECT_EQ(read->outlines[0].content, QStringLiteral("丙"));
            ASSERT_EQ(read->volumes.size(), 1);
            EXPECT_EQ(read->volumes[0].title, QStringLiteral("卷一"));
            ASSERT_EQ(read->volumes[0].chapters.size(), 1);
            EXPECT_EQ(read->volumes[0].chapters[0].content, QStringLiteral("甲"));
            ASSERT_EQ(read->chapters.size(), 1);
            EXPECT_EQ(read->chapters[0].title, QStringLiteral("番外"));
        } else {
            // The text form puts the outline first, then the volume's chapter with the volume
            // title after a bar, then the chapter without a volume.
            EXPECT_EQ(readUtf8(folder + QStringLiteral("/长夜-b1-通用格式.txt")),
                      QStringLiteral("《长夜》\n作者：某人\n\n大纲\n丙\n第一章 | 卷一\n甲\n番外\n乙\n"));
        }
        // onlyRunFolder accepts exactly one folder, so this one has to go before the second case
        // runs.
        QDir(folder).removeRecursively();
        // A whole second gives the next run a new time but keeps the milliseconds at 123, which
        // the expected folder name relies on.
        time->advance(1000);
    }
}

TEST_F(DailyBackup, AutomaticRunHappensOnceADayWhileManualRunsAlways)
{
    seedLibrary();
    run(BakUtil::modifyBakFormat(false));
    EXPECT_EQ(runAutomatic(*time).message(), QStringLiteral("备份完成，共3本"));
    // Kept because the log line of the refused run has to quote the time of the first run, not the
    // time of the second call.
    const QString stored = BakUtil::lastBakTime();
    EXPECT_EQ(stored, nowText());

    // Three hours on is still the same day here, so the next automatic call must answer without
    // writing. The log capture starts after the first run and holds only what the refused call
    // logs.
    time->advance(3 * 3600 * 1000);
    dbtest::LogCapture log;
    EXPECT_EQ(runAutomatic(*time), BookBackupResult::doneTodayResult());
    EXPECT_EQ(BookBackupResult::doneTodayResult().message(), QStringLiteral("今日已完成自动备份"));
    EXPECT_TRUE(log.contains(QStringLiteral("今日已自动备份，无需重复备份: ") + stored));
    EXPECT_EQ(runFolders().size(), 1);

    EXPECT_EQ(run(BakUtil::doOnceBak(false)).succeeded, 3); // manual: always
    // The clock moved between the two runs, so the manual one got a folder name of its own instead
    // of sharing the first folder.
    EXPECT_EQ(runFolders().size(), 2);

    time->advance(kDayMs); // the next calendar day
    EXPECT_EQ(runAutomatic(*time).succeeded, 3);
    EXPECT_EQ(runFolders().size(), 3);
    EXPECT_EQ(BakUtil::lastBakTime(), nowText());
}

TEST_F(DailyBackup, TheAutomaticRunWritesOneBookPerSliceAndClosesTheDayAfterTheLast)
{
    seedLibrary();
    // The installed archive records what it is asked to encode and at which level, so the test can
    // count books without decoding files. No format is chosen, which leaves the archive form in
    // force.
    auto archive = installArchive();
    // Other timers may already be pending, so a pause is recognised by a count above this baseline
    // rather than by a count above zero.
    const int timersBefore = time->pendingTimers();
    testenv::Running<BookBackupResult> running(BakUtil::doOnceBak(true));
    // Waits until the run has set its pause timer, then checks that it is unfinished and has
    // encoded exactly the given number of books. A finished run also ends the wait, so a run
    // without pauses fails at once instead of spinning on.
    const auto pausedAfter = [&](int books) {
        return dbtest::spinUntil([&] { return time->pendingTimers() > timersBefore || running.done(); })
               && !running.done() && archive->encoded.size() == books;
    };
    // Three books have two pauses between them, so the loop covers books 1 and 2; the third is
    // written after the second pause has ended.
    for (int books = 1; books < 3; ++books) {
        SCOPED_TRACE(books);
        ASSERT_TRUE(pausedAfter(books)) << archive->encoded.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(filesIn(onlyRunFolder()).size(), books);
        EXPECT_EQ(BakUtil::lastBakTime(), QString()) << "the day is done only after the last book";
        // Nothing more is written until the pause is over.
        time->advance(BakUtil::kAutomaticBookPauseMs - 1);
        // One millisecond before the end of the pause the count must be unchanged; the single
        // millisecond that follows lets the next book start. Together the two steps pin the exact
        // length of the pause.
        EXPECT_EQ(archive->encoded.size(), books);
        time->advance(1);
    }
    // The clock is not moved again, so this succeeds only if no pause follows the last book.
    ASSERT_TRUE(running.waitDone());
    EXPECT_EQ(running.value().message(), QStringLiteral("备份完成，共3本"));
    EXPECT_EQ(filesIn(onlyRunFolder()).size(), 3);
    EXPECT_EQ(BakUtil::lastBakTime(), nowText());
    // The daily copies are compressed at the cheaper level.
    EXPECT_EQ(archive->levels, QList<int>(3, BookArchiveCodec::kBackupCompressionLevel));
}

TEST_F(DailyBackup, AManualBackupThatJoinsTheAutomaticRunEndsItsPauses)
{
    seedLibrary();
    run(BakUtil::modifyBakFormat(false));
    const int timersBefore = time->pendingTimers();
    testenv::Running<BookBackupResult> automatic(BakUtil::doOnceBak(true));
    // The manual call must arrive while the automatic run is waiting between two books, and the
    // extra timer shows that it is.
    ASSERT_TRUE(dbtest::spinUntil([&] { return time->pendingTimers() > timersBefore; }));
    // No virtual time passes: the manual caller gets the whole run's result.
    const BookBackupResult manual = run(BakUtil::doOnceBak(false));
    EXPECT_EQ(manual.succeeded, 3);
    ASSERT_TRUE(automatic.waitDone());
    // Both callers get the result of the one shared run, covering the book written before the join
    // as well as the later ones.
    EXPECT_EQ(automatic.value(), manual);
    // The timer of the interrupted pause must be gone too; one left pending would still fire when
    // the clock next moves.
    EXPECT_EQ(time->pendingTimers(), timersBefore);
    EXPECT_EQ(filesIn(onlyRunFolder()).size(), 3);
    EXPECT_EQ(BakUtil::lastBakTime(), nowText());
}

TEST_F(DailyBackup, NoLiveBooksWritesNothing)
{
    insertBook(QStringLiteral("trashed"), QStringLiteral("废稿"), 5);
    // With a known earlier time in the store, the last check can tell a value that was left alone
    // from one that was cleared or replaced.
    run(HiveUtil().setString(QStringLiteral("lastBakTime"), QStringLiteral("2025-12-31 08:00:00")));
    const BookBackupResult result = run(BakUtil::doOnceBak(false));
    EXPECT_EQ(result, BookBackupResult::noBooks());
    EXPECT_EQ(result.message(), QStringLiteral("没有可备份的书籍"));
    // Not even the parent folder may be made when there is nothing to write.
    EXPECT_FALSE(QFileInfo::exists(defaultBackupFolder()));
    EXPECT_EQ(BakUtil::lastBakTime(), QStringLiteral("2025-12-31 08:00:00"));
}

TEST_F(DailyBackup, UnreadableBooksCountAsFailedAndKeepTheDayOpen)
{
    seedLibrary();
    run(BakUtil::modifyBakFormat(false));
    // A damaged row: a chapter without its title.
    insertChapter(QStringLiteral("bad"), QStringLiteral("b2"), core::SqlValue(), QStringLiteral("正文"));
    dbtest::LogCapture log;
    const BookBackupResult result = runAutomatic(*time);
    EXPECT_EQ(result.message(), QStringLiteral("已备份2本，1本失败"));
    EXPECT_TRUE(log.contains(QStringLiteral("备份书籍失败: b2, ")));
    // One failed book out of three is enough to leave the time unset, although two files were
    // written. The next automatic call therefore runs again instead of answering that the day is
    // done.
    EXPECT_EQ(BakUtil::lastBakTime(), QString());
    EXPECT_EQ(filesIn(onlyRunFolder()), (QStringList{"a_b_c-b3-通用格式.txt", "长夜-b1-通用格式.txt"}));

    // The automatic run is retried, since the day is not done.
    time->advance(1000);
    // The damaged row is still there, so the retry fails for the same single book. It also leaves
    // a second run folder, and from here on onlyRunFolder no longer fits.
    EXPECT_EQ(runAutomatic(*time).failed, 1);

    // All of them failing.
    exec(QStringLiteral("UPDATE book_chapter SET title=NULL"));
    exec(QStringLiteral("INSERT INTO book_chapter(id, bookId, volumeId, title, type, sort, deletedAt, expunged) "
                        "VALUES('bad3', 'b3', '', NULL, 0, 1, 0, 0)"));
    time->advance(1000);
    // Folders of the two earlier runs remain, so the check compares with their number instead of
    // expecting none.
    const int foldersBefore = int(runFolders().size());
    EXPECT_EQ(run(BakUtil::doOnceBak(false)).message(), QStringLiteral("备份失败，共3本"));
    EXPECT_EQ(runFolders().size(), foldersBefore) << "a run that wrote nothing leaves no empty folder";
}

TEST_F(DailyBackup, UnreadableLastBackupTimeIsRemovedAndTheRunGoesOn)
{
    insertBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    run(BakUtil::modifyBakFormat(false));
    // Three ways to be unreadable: text that is no date, a well-formed date that does not exist
    // (30 February), and a number where a string is expected.
    const std::function<QCoro::Task<>(HiveUtil &)> corrupt[] = {
        [](HiveUtil &h) { return h.setString(QStringLiteral("lastBakTime"), QStringLiteral("昨天")); },
        [](HiveUtil &h) { return h.setString(QStringLiteral("lastBakTime"), QStringLiteral("2026-02-30 10:00:00")); },
        [](HiveUtil &h) { return h.setInt(QStringLiteral("lastBakTime"), 20260105); },
    };
    for (const auto &write : corrupt) {
        // The task returned by write works on this object, so it has to live until run has
        // finished the task.
        HiveUtil hive;
        // Each pass replaces the valid time stored by the pass before; without that the once-a-day
        // rule would stop the second and third runs.
        run(write(hive));
        dbtest::LogCapture log;
        const BookBackupResult result = runAutomatic(*time);
        EXPECT_EQ(result.succeeded, 1);
        EXPECT_TRUE(log.contains(QStringLiteral("备份日期解析失败，已清理异常缓存: ")));
        EXPECT_EQ(BakUtil::lastBakTime(), nowText()); // removed, then set by the run
        time->advance(1000);
    }
}

TEST_F(DailyBackup, ACallDuringARunGetsThatRunsResult)
{
    seedLibrary();
    auto archive = installArchive();
    // While the hold is not completed, the encoding of a book does not finish, which keeps the
    // first run open for as long as the test needs.
    archive->hold = core::Completer<void>();
    bool inTheMiddle = false;
    archive->onEncode = [&inTheMiddle](const BookEntity &) { inTheMiddle = true; };
    QCoro::Task<BookBackupResult> automatic = BakUtil::doOnceBak(true);
    // The second call must come after the first run has reached a book, otherwise it would not be
    // a call during a run.
    ASSERT_TRUE(dbtest::spinUntil([&inTheMiddle] { return inTheMiddle; }));
    QCoro::Task<BookBackupResult> manual = BakUtil::doOnceBak(false);
    // Released before either task is awaited, because the first run could not end while its book
    // is held. The clock need not move for the pauses, since the manual call that joined has ended
    // them.
    archive->hold->complete();
    const BookBackupResult first = run(std::move(automatic));
    const BookBackupResult second = run(std::move(manual));
    EXPECT_EQ(first.succeeded, 3);
    EXPECT_EQ(second, first);
    // Three encodings and not six show that the second call shared the work instead of repeating
    // it.
    EXPECT_EQ(archive->encoded.size(), 3);
    EXPECT_EQ(runFolders().size(), 1);

    // Once it ended, the next call starts a run of its own.
    time->advance(1000);
    EXPECT_EQ(run(BakUtil::doOnceBak(false)).succeeded, 3);
    EXPECT_EQ(runFolders().size(), 2);
}

TEST_F(DailyBackup, AnAccountSwitchDuringTheRunEndsItAsSwitched)
{
    seedLibrary();
    auto archive = installArchive();
    // The login happens while a book is being encoded, so the run that began for the guest finds
    // another account in the middle of its work.
    archive->onEncode = [this](const BookEntity &) { account->login(7, QStringLiteral("token")); };
    dbtest::LogCapture log;
    const BookBackupResult result = runAutomatic(*time);
    EXPECT_EQ(result.message(), QStringLiteral("账号已切换，请重新备份"));
    EXPECT_EQ(BakUtil::lastBakTime(), QString());
    // A switch ends the whole run and must not be reported as the failure of the book that was
    // being written.
    EXPECT_FALSE(log.contains(QStringLiteral("备份书籍失败")));
}

TEST_F(DailyBackup, BusyLocalDataGivesTheBusyResultAtOnce)
{
    seedLibrary();
    WriterDB::instance().setGuestDataBusy(true);
    const BookBackupResult result = run(BakUtil::doOnceBak(false));
    EXPECT_EQ(result.message(), QStringLiteral("本机数据正在处理，请稍后备份"));
    EXPECT_FALSE(QFileInfo::exists(defaultBackupFolder()));
    // The database object is shared by the whole process, so the flag has to be lowered again or
    // later tests would get the busy result. The checks above are EXPECTs, which do not leave the
    // test before this line.
    WriterDB::instance().setGuestDataBusy(false);
}

TEST_F(DailyBackup, BooksOfOneNameGetFilesOfTheirOwn)
{
    insertBook(QStringLiteral("x1"), QStringLiteral("同名"));
    // Equal names are told apart by the id in the file name, so x1 and x2 need no number.
    insertBook(QStringLiteral("x2"), QStringLiteral("同名"));
    // Two ids that sanitise alike still give two files.
    insertBook(QStringLiteral("a/b"), QStringLiteral("同名"));
    // Both a/b and a:b become a_b, which would give two books the same file. The second one
    // written gets -2 before the extension; which of the two that is remains open here.
    insertBook(QStringLiteral("a:b"), QStringLiteral("同名"));
    run(BakUtil::modifyBakFormat(false));
    EXPECT_EQ(run(BakUtil::doOnceBak(false)).succeeded, 4);
    const QStringList files = filesIn(onlyRunFolder());
    EXPECT_EQ(files.size(), 4) << files.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("同名-x1-通用格式.txt")));
    EXPECT_TRUE(files.contains(QStringLiteral("同名-x2-通用格式.txt")));
    EXPECT_TRUE(files.contains(QStringLiteral("同名-a_b-通用格式.txt")));
    EXPECT_TRUE(files.contains(QStringLiteral("同名-a_b-通用格式-2.txt")));
}

TEST_F(DailyBackup, AnArchiveFailureOtherThanSizeIsAFailureOfThatBook)
{
    auto archive = installArchive();
    insertBook(QStringLiteral("small"), QStringLiteral("短篇"));
    insertChapter(QStringLiteral("s1"), QStringLiteral("small"), QStringLiteral("第一章"), QStringLiteral("短"));
    insertBook(QStringLiteral("other"), QStringLiteral("长篇"));
    // Only the book small throws, and with a format error that has nothing to do with size. It
    // must count as failed and not fall back to the text form, while the other book is still
    // written.
    archive->onEncode = [](const BookEntity &b) {
        if (b.id.value() == QStringLiteral("small")) throw FormatError(QStringLiteral("书籍归档章节类型无效"));
    };
    EXPECT_EQ(run(BakUtil::doOnceBak(false)).message(), QStringLiteral("已备份1本，1本失败"));
    // The exact list also shows that no text file was written in place of the failed archive.
    EXPECT_EQ(filesIn(onlyRunFolder()), QStringList{"长篇-other-专用格式.vrekbook"});
}

TEST_F(DailyBackup, AThirtyMillionCharacterBookNeverFailsTheBackup)
{
    auto archive = installArchive(); // caps at twelve million characters, like the real archive
    insertBook(QStringLiteral("epic"), QStringLiteral("巨著"));
    // One chapter of 1,000,000 characters, shared by all 30 rows. Each character is U+5B57, which
    // takes three bytes in UTF-8.
    const QString chapterText(1'000'000, QChar(0x5B57));
    for (int i = 0; i < 30; ++i)
        insertChapter(QStringLiteral("e%1").arg(i), QStringLiteral("epic"), QStringLiteral("第%1章").arg(i + 1),
                      chapterText, i + 1);
    const BookBackupResult result = runAutomatic(*time);
    EXPECT_EQ(result.succeeded, 1);
    EXPECT_EQ(result.failed, 0);
    // A book moved to the text form is listed by name but still counts as succeeded.
    EXPECT_EQ(result.textFormBooks, QStringList{"巨著"});
    const QString file = onlyRunFolder() + QStringLiteral("/巨著-epic-通用格式.txt");
    // Header, then per chapter: title line and 1,000,000 characters of three bytes each.
    qint64 expected = QStringLiteral("《巨著》\n作者：某人\n\n").toUtf8().size();
    for (int i = 0; i < 30; ++i) expected += QStringLiteral("第%1章\n").arg(i + 1).toUtf8().size() + 3'000'000 + 1;
    EXPECT_EQ(QFileInfo(file).size(), expected);
}

TEST_F(DailyBackup, ABookTooLargeForTheArchiveIsWrittenInTheTextFormAndTheOthersAsArchives)
{
    insertBook(QStringLiteral("a"), QStringLiteral("短篇"));
    insertChapter(QStringLiteral("a1"), QStringLiteral("a"), QStringLiteral("第一章"), QStringLiteral("短"));
    // 35,000,000 characters of three UTF-8 bytes: over the payload limit.
    insertBook(QStringLiteral("b"), QStringLiteral("长篇"));
    // No archive is installed in this test, so the real writer has to find the book too large: 35
    // chapters of 3,000,000 bytes are 105,000,000 bytes of content.
    const QString chapterText(1'000'000, QChar(0x5B57));
    for (int i = 0; i < 35; ++i)
        insertChapter(QStringLiteral("b%1").arg(i), QStringLiteral("b"), QStringLiteral("第%1章").arg(i + 1), chapterText,
                      i + 1);
    insertBook(QStringLiteral("c"), QStringLiteral("中篇"));
    // The title is two spaces, which the archive does not keep as it is; the decoded chapter below
    // carries the placeholder title instead.
    insertChapter(QStringLiteral("c1"), QStringLiteral("c"), QStringLiteral("  "), QStringLiteral("中"));

    dbtest::LogCapture log;
    const BookBackupResult result = runAutomatic(*time);
    EXPECT_EQ(result.succeeded, 3);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(result.textFormBooks, QStringList{"长篇"});
    EXPECT_EQ(result.message(), QStringLiteral("备份完成，共3本；《长篇》内容过大，已改用通用格式备份"));
    EXPECT_TRUE(log.contains(QStringLiteral("书籍超出专用格式大小上限，改用通用格式备份: b")));
    EXPECT_EQ(BakUtil::lastBakTime(), nowText());
    const QString folder = onlyRunFolder();
    // The large book lies between the two small ones by id, and its change of form must not spill
    // over to either of them.
    EXPECT_EQ(filesIn(folder), (QStringList{"中篇-c-专用格式.vrekbook", "短篇-a-专用格式.vrekbook", "长篇-b-通用格式.txt"}));
    const std::optional<BookArchiveData> c = BookArchiveCodec::decode(readUtf8(folder + QStringLiteral("/中篇-c-专用格式.vrekbook")));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, QStringLiteral("中篇"));
    ASSERT_EQ(c->chapters.size(), 1);
    EXPECT_EQ(c->chapters[0].title, QStringLiteral("未命名章节")); // read back by the codec's rules before writing
    EXPECT_EQ(c->chapters[0].content, QStringLiteral("中"));
    EXPECT_TRUE(BookArchiveCodec::decode(readUtf8(folder + QStringLiteral("/短篇-a-专用格式.vrekbook"))));
}

TEST_F(DailyBackup, ABookWithADamagedMindMapIsWrittenInTheTextFormEveryDayAndTheMapLogged)
{
    // The real archive writer: it refuses to leave a damaged map out of an archive.
    insertBook(QStringLiteral("m"), QStringLiteral("长夜"));
    insertChapter(QStringLiteral("m1"), QStringLiteral("m"), QStringLiteral("第一章"), QStringLiteral("风从北方来。"));
    // The map's document is broken JSON, while the book's chapter is intact and can still be saved
    // as text.
    exec(QStringLiteral("INSERT INTO book_mind_map(id, bookId, title, documentJson, sort, usn, dirty, expunged, createdAt, "
                        "updatedAt, deletedAt) VALUES('map1', 'm', '人物', '{坏了', 1, 0, 1, 0, 1, 1, 0)"));
    insertBook(QStringLiteral("s"), QStringLiteral("短歌"));
    insertChapter(QStringLiteral("s1"), QStringLiteral("s"), QStringLiteral("第一章"), QStringLiteral("短"));

    // The second day shows that the damaged map neither blocks the next daily run nor is passed
    // over in silence later: result and log entries are the same again.
    for (int day = 0; day < 2; ++day) {
        SCOPED_TRACE(day);
        dbtest::LogCapture log;
        const BookBackupResult result = runAutomatic(*time);
        EXPECT_EQ(result.succeeded, 2);
        EXPECT_EQ(result.failed, 0);
        EXPECT_EQ(result.damagedMapBooks, QStringList{"长夜"});
        EXPECT_EQ(result.message(), QStringLiteral("备份完成，共2本；《长夜》的脑图内容异常，已改用通用格式备份"));
        EXPECT_EQ(BakUtil::automaticRunNotice(result), std::nullopt) << "every book was written";
        EXPECT_TRUE(log.contains(QStringLiteral("导出书籍时发现内容损坏的脑图: map1")));
        EXPECT_TRUE(log.contains(QStringLiteral("书籍含有内容异常的脑图，改用通用格式备份: m")));
        EXPECT_EQ(BakUtil::lastBakTime(), nowText()) << "the day's backup is complete";
        const QString folder = onlyRunFolder();
        EXPECT_EQ(filesIn(folder), (QStringList{"短歌-s-专用格式.vrekbook", "长夜-m-通用格式.txt"}));
        EXPECT_TRUE(readUtf8(folder + QStringLiteral("/长夜-m-通用格式.txt")).contains(QStringLiteral("风从北方来。")));
        // Removed so that the next day's run is again the only folder.
        QDir(folder).removeRecursively();
        time->advance(kDayMs);
    }
}

TEST_F(DailyBackup, ARunThatWritesNoBookLeavesNoEmptyDatedFolder)
{
    insertBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    auto archive = installArchive();
    // This is a plain runtime error and not a format error; it too counts as a failure of the
    // book, and the folder prepared for the run must not stay behind.
    archive->onEncode = [](const BookEntity &) { throw std::runtime_error("no space left on device"); };
    const BookBackupResult result = run(BakUtil::doOnceBak(false)); // the archive form is the default
    EXPECT_EQ(result.message(), QStringLiteral("备份失败，共1本"));
    EXPECT_EQ(runFolders(), QStringList()) << "no empty dated folder is left";
    EXPECT_EQ(BakUtil::lastBakTime(), QString());
}

TEST_F(DailyBackup, TheAutomaticRunTellsOnlyOfBooksItCouldNotWrite)
{
    struct Case {
        const char *name;
        BookBackupResult result;
        std::optional<QString> notice;
    };
    // Builds a result from the two counts alone, leaving the other fields at their defaults.
    const auto counted = [](int succeeded, int failed) {
        BookBackupResult r;
        r.succeeded = succeeded;
        r.failed = failed;
        return r;
    };
    // A notice is due when a book failed or the folder could not be used, and it is the result's
    // message behind a prefix. The other outcomes give no value at all, which is not the same as
    // an empty text.
    const Case cases[] = {
        {"every book written", counted(3, 0), std::nullopt},
        {"nothing to back up", BookBackupResult::noBooks(), std::nullopt},
        {"done today", BookBackupResult::doneTodayResult(), std::nullopt},
        {"local data busy", BookBackupResult::busy(), std::nullopt},
        {"account switched", BookBackupResult::switched(), std::nullopt},
        {"one of three failed", counted(2, 1), QStringLiteral("自动备份：已备份2本，1本失败")},
        {"all failed", counted(0, 4), QStringLiteral("自动备份：备份失败，共4本")},
        {"unusable folder", BookBackupResult::folderFailure(), QStringLiteral("自动备份：备份失败，请检查备份目录后重试")},
    };
    for (const Case &c : cases) EXPECT_EQ(BakUtil::automaticRunNotice(c.result), c.notice) << c.name;
}

TEST_F(DailyBackup, AnUnusableFolderGivesTheFolderFailure)
{
    insertBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    // An ordinary file stands at the chosen path, so no folder can be made there.
    const QString blocker = testenv::testRoot() + QStringLiteral("/not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    run(BakUtil::modifyBakDirectory(blocker));
    dbtest::LogCapture log;
    // The failure concerns the folder and not a book, so the message speaks of the backup folder
    // and gives no count.
    const BookBackupResult result = run(BakUtil::doOnceBak(false));
    EXPECT_EQ(result.message(), QStringLiteral("备份失败，请检查备份目录后重试"));
    EXPECT_TRUE(log.contains(QStringLiteral("执行书籍备份失败: ")));

    // A folder of the user's choice that does not exist yet is made.
    const QString chosen = testenv::testRoot() + QStringLiteral("/我的备份/深处");
    run(BakUtil::modifyBakDirectory(chosen));
    EXPECT_EQ(run(BakUtil::getBakDirectory()), chosen);
    run(BakUtil::modifyBakFormat(false));
    EXPECT_EQ(run(BakUtil::doOnceBak(false)).succeeded, 1);
    EXPECT_EQ(runFolders(chosen).size(), 1);

    // An empty choice is not taken as a path; it brings the default folder back.
    run(BakUtil::modifyBakDirectory(QString()));
    EXPECT_EQ(run(BakUtil::getBakDirectory()), defaultBackupFolder());
}

TEST_F(DailyBackup, AProcessKilledMidWriteLeavesNoFileUnderItsFinalName)
{
    insertBook(QStringLiteral("small"), QStringLiteral("短篇"));
    // The sort values put the small book before the big one, so its file is complete by the time
    // the process dies while writing the other.
    exec(QStringLiteral("UPDATE book SET sort=1 WHERE id='small'"));
    insertChapter(QStringLiteral("s1"), QStringLiteral("small"), QStringLiteral("第一章"), QStringLiteral("短"));
    insertBook(QStringLiteral("big"), QStringLiteral("长篇"));
    exec(QStringLiteral("UPDATE book SET sort=2 WHERE id='big'"));
    // The text is 9,000,000 bytes in UTF-8, long enough for the write to be cut off part of the
    // way.
    insertChapter(QStringLiteral("b1"), QStringLiteral("big"), QStringLiteral("第一章"), QString(3'000'000, QChar(0x5B57)));
    run(BakUtil::modifyBakFormat(false));
    // The probe is a process of its own and cannot see settings held in this one's memory, so the
    // chosen format has to be on disk before it starts.
    run(HiveUtil::flush());

    QProcess probe;
    probe.start(QStringLiteral(SORV_BIN_DIR "/backup_probe"), {QStringLiteral("1048576")});
    ASSERT_TRUE(probe.waitForFinished(60000));
    // Only a crash proves that the write was interrupted; a normal exit would make the checks
    // below meaningless.
    ASSERT_EQ(probe.exitStatus(), QProcess::CrashExit) << probe.readAllStandardError().toStdString();

    const QString folder = onlyRunFolder();
    // The big book must not appear at all, since a truncated file under its final name would look
    // like a finished backup.
    EXPECT_EQ(filesIn(folder), QStringList{"短篇-small-通用格式.txt"});
    EXPECT_EQ(readUtf8(folder + QStringLiteral("/短篇-small-通用格式.txt")),
              QStringLiteral("《短篇》\n作者：某人\n\n第一章\n短\n"));
}
