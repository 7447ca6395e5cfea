// The log files: batching, daily files by the UTC+8 date, size and age limits, the
// serial queue, clearing and export archives. Time is virtual; files are real.

#include "await.h"
#include "log_test_support.h"
#include "test_env.h"
#include "virtual_time.h"

#include "utils/file_util.h"
#include "utils/local_log_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using testenv::await;
using logtest::readBytes;
using logtest::readLines;
using logtest::setModified;
using logtest::writeFile;

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr qint64 kMiB = 1024 * 1024;

class LocalLogWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        dir = testenv::testRoot() + QStringLiteral("/logs/vrek_logs");
    }

    LocalLogWriter &writer()
    {
        if (!m_writer) m_writer = std::make_unique<LocalLogWriter>(dir);
        return *m_writer;
    }

    QString today(int sequence = 0) const
    {
        return dir + QLatin1Char('/') + LocalLogWriter::logFileName(vt->nowMs(), sequence);
    }

    // A line that takes exactly `bytes` bytes in the file, line feed included.
    static QString lineOfBytes(int bytes) { return QString(bytes - 1, QLatin1Char('x')); }

    void makeLogFile(const QString &name, qint64 size, qint64 modifiedMs)
    {
        QDir().mkpath(dir);
        QFile f(dir + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
        f.close();
        setModified(f.fileName(), modifiedMs);
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    QString dir;
    std::unique_ptr<LocalLogWriter> m_writer;
};

TEST_F(LocalLogWriterTest, DefaultFolderIsVrekLogsInTheApplicationDataFolder)
{
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/vrek_logs");
    EXPECT_EQ(LocalLogWriter::defaultLogsDirectory(), expected);
    EXPECT_TRUE(expected.startsWith(testenv::testRoot()));
}

TEST_F(LocalLogWriterTest, FileAndArchiveNamesFollowTheUtc8Calendar)
{
    struct Case {
        const char *utc;
        int sequence;
        QString logName;
        QString exportName;
    };
    const Case cases[] = {
        {"2025-03-07T12:00:00Z", 0, QStringLiteral("2025-03-07.nlg"), QStringLiteral("logs_2025-03-07_20-00-00.zip")},
        {"2025-03-07T15:59:59Z", 2, QStringLiteral("2025-03-07-2.nlg"), QStringLiteral("logs_2025-03-07_23-59-59_2.zip")},
        {"2025-03-07T16:00:00Z", 1, QStringLiteral("2025-03-08-1.nlg"), QStringLiteral("logs_2025-03-08_00-00-00_1.zip")},
        {"2025-12-31T23:30:05Z", 0, QStringLiteral("2026-01-01.nlg"), QStringLiteral("logs_2026-01-01_07-30-05.zip")},
    };
    for (const auto &c : cases) {
        const qint64 ms = QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODate).toMSecsSinceEpoch();
        EXPECT_EQ(LocalLogWriter::logFileName(ms, c.sequence), c.logName) << c.utc;
        EXPECT_EQ(LocalLogWriter::exportFileName(ms, c.sequence), c.exportName) << c.utc;
    }
    EXPECT_TRUE(LocalLogWriter::isTemporaryArchive(QStringLiteral("logs_x.zip")));
    EXPECT_FALSE(LocalLogWriter::isTemporaryArchive(QStringLiteral("mylogs_x.zip")));
    EXPECT_FALSE(LocalLogWriter::isTemporaryArchive(QStringLiteral("logs_x.zip.part")));
}

TEST_F(LocalLogWriterTest, LinesWaitForOneTimerThatLaterLinesDoNotRestart)
{
    writer().appendLine(QStringLiteral("a"), false);
    vt->advance(300);
    writer().appendLine(QStringLiteral("b"), false);
    vt->advance(199);
    await(writer().whenIdle());
    EXPECT_FALSE(QFileInfo::exists(today()));
    EXPECT_TRUE(writer().hasPendingFlush());

    vt->advance(1); // 500 ms after the first line
    await(writer().whenIdle());
    EXPECT_EQ(readLines(today()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(writer().hasPendingFlush());
    EXPECT_EQ(writer().bufferedSize(), 0);
}

TEST_F(LocalLogWriterTest, AnErrorLineIsWrittenAtOnceAfterTheLinesBeforeIt)
{
    writer().appendLine(QStringLiteral("first"), false);
    writer().appendLine(QStringLiteral("second"), false);
    await(writer().append(QStringLiteral("error"), true));
    EXPECT_EQ(readLines(today()), (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("error")}));
    EXPECT_FALSE(writer().hasPendingFlush());
}

TEST_F(LocalLogWriterTest, AFullBufferIsWrittenWithoutWaitingForTheTimer)
{
    const QString big(LocalLogWriter::flushThreshold - 1, QLatin1Char('y')); // plus the line feed
    writer().appendLine(big, false);
    EXPECT_EQ(writer().bufferedSize(), 0);
    EXPECT_FALSE(writer().hasPendingFlush());
    await(writer().whenIdle());
    EXPECT_EQ(QFileInfo(today()).size(), LocalLogWriter::flushThreshold);
}

TEST_F(LocalLogWriterTest, LinesFlushedAfterMidnightGoToTheNewDatesFile)
{
    // 23:59:59.800 in UTC+8.
    vt->setWallClock(QDateTime::fromString(QStringLiteral("2026-01-05T15:59:59.800Z"), Qt::ISODateWithMs)
                         .toMSecsSinceEpoch());
    writer().appendLine(QStringLiteral("late"), false);
    vt->advance(500);
    await(writer().whenIdle());
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/2026-01-05.nlg")));
    EXPECT_EQ(readLines(dir + QStringLiteral("/2026-01-06.nlg")), QStringList{QStringLiteral("late")});
}

TEST_F(LocalLogWriterTest, AFileNeverGrowsPastTwoMebibytesByAnAppend)
{
    await(writer().initialize());
    writeFile(today(), QByteArray(2'097'000, 'a'));

    await(writer().append(lineOfBytes(200), true));
    EXPECT_EQ(QFileInfo(today()).size(), 2'097'000);
    EXPECT_EQ(QFileInfo(today(1)).size(), 200);

    await(writer().append(lineOfBytes(100), true)); // still fits the first file
    EXPECT_EQ(QFileInfo(today()).size(), 2'097'100);
    EXPECT_EQ(QFileInfo(today(1)).size(), 200);
}

TEST_F(LocalLogWriterTest, TheFileIsChosenPerBatchNotPerLine)
{
    await(writer().initialize());
    writeFile(today(), QByteArray(int(LocalLogWriter::maxFileBytes - 100), 'a'));
    // Either line alone would still fit today's first file; together they do not.
    writer().appendLine(lineOfBytes(60), false);
    writer().appendLine(lineOfBytes(60), false);
    await(writer().flush());
    EXPECT_EQ(QFileInfo(today()).size(), LocalLogWriter::maxFileBytes - 100);
    EXPECT_EQ(readLines(today(1)), (QStringList{lineOfBytes(60), lineOfBytes(60)}));
}

TEST_F(LocalLogWriterTest, ALineLongerThanAFileGoesWholeIntoTheFirstMissingName)
{
    await(writer().initialize());
    writeFile(today(), "small\n");
    QDir().mkpath(today(1)); // a folder with a log file's name is passed over

    await(writer().append(lineOfBytes(int(3 * kMiB)), true));
    EXPECT_EQ(readBytes(today()), QByteArray("small\n"));
    EXPECT_EQ(QFileInfo(today(2)).size(), 3 * kMiB);
}

TEST_F(LocalLogWriterTest, ALinkWithALogFilesNameIsNeverWrittenThrough)
{
    await(writer().initialize());
    const QString outside = testenv::testRoot() + QStringLiteral("/outside.txt");
    writeFile(outside, "keep\n");
    ASSERT_TRUE(QFile::link(outside, today()));

    await(writer().append(QStringLiteral("line"), true));
    EXPECT_EQ(readBytes(outside), QByteArray("keep\n"));
    EXPECT_EQ(readLines(today(1)), QStringList{QStringLiteral("line")});
}

TEST_F(LocalLogWriterTest, TotalSizeIsBoundedByDeletingTheOldestFilesFirst)
{
    const qint64 now = vt->nowMs();
    makeLogFile(QStringLiteral("2026-01-01.nlg"), 6 * kMiB, now - 4 * kDayMs);
    makeLogFile(QStringLiteral("2026-01-02.nlg"), 5 * kMiB, now - 3 * kDayMs);
    makeLogFile(QStringLiteral("2026-01-03.nlg"), 5 * kMiB, now - 2 * kDayMs);
    makeLogFile(QStringLiteral("2026-01-04.nlg"), 5 * kMiB, now - 1 * kDayMs);
    writeFile(dir + QStringLiteral("/notes.txt"), QByteArray(int(kMiB), 'n')); // not a log file

    await(writer().append(QStringLiteral("now"), true)); // 21 MiB + 4 bytes in all

    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/2026-01-01.nlg")));
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("/2026-01-02.nlg")).size(), 5 * kMiB);
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("/2026-01-03.nlg")).size(), 5 * kMiB);
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("/2026-01-04.nlg")).size(), 5 * kMiB);
    EXPECT_EQ(readLines(today()), QStringList{QStringLiteral("now")});
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/notes.txt")));
}

TEST_F(LocalLogWriterTest, TotalSizeDeletesOnlyWhileOverTheLimit)
{
    const qint64 now = vt->nowMs();
    makeLogFile(QStringLiteral("a.nlg"), 10 * kMiB, now - 2 * kDayMs);
    makeLogFile(QStringLiteral("b.nlg"), 10 * kMiB - 3, now - 1 * kDayMs);
    await(writer().append(QStringLiteral("ok"), true)); // exactly 20 MiB: nothing goes
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/a.nlg")));

    await(writer().append(QString(), true)); // one byte more
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/a.nlg")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/b.nlg")));
}

TEST_F(LocalLogWriterTest, FilesOlderThanSevenDaysGoAtTheFirstJobOfTheProcessOnly)
{
    const qint64 now = vt->nowMs();
    makeLogFile(QStringLiteral("old.nlg"), 10, now - 8 * kDayMs);
    makeLogFile(QStringLiteral("recent.nlg"), 10, now - 6 * kDayMs);
    makeLogFile(QStringLiteral("old.txt"), 10, now - 30 * kDayMs);

    await(writer().initialize());
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/old.nlg")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/recent.nlg")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/old.txt")));

    // Once maintained, later jobs do not look at ages again.
    makeLogFile(QStringLiteral("old2.nlg"), 10, now - 9 * kDayMs);
    await(writer().append(QStringLiteral("x"), true));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/old2.nlg")));
}

TEST_F(LocalLogWriterTest, AFileInPlaceOfTheFolderFailsThatJobOnly)
{
    QDir().mkpath(QFileInfo(dir).path());
    writeFile(dir, "not a folder");

    try {
        await(writer().append(QStringLiteral("lost"), true));
        FAIL() << "the write should fail";
    } catch (const FileSystemError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("存储目录不是普通目录"));
        EXPECT_EQ(e.path(), dir);
    }
    EXPECT_THROW(await(writer().initialize()), FileSystemError);
    // The front end's path drops the failure.
    writer().appendLine(QStringLiteral("also lost"), true);
    await(writer().whenIdle());

    QFile::remove(dir);
    makeLogFile(QStringLiteral("stale.nlg"), 10, vt->nowMs() - 8 * kDayMs); // maintenance has not run yet
    await(writer().append(QStringLiteral("kept"), true));
    EXPECT_EQ(readLines(today()), QStringList{QStringLiteral("kept")});
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/stale.nlg")));
}

TEST_F(LocalLogWriterTest, AFailedWriteLeavesNoHalfLineBehind)
{
    await(writer().append(QStringLiteral("good"), true));
    ASSERT_EQ(QFileInfo(today()).size(), 5);

    // A file size limit makes the next write stop part-way, as a full disk would.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    getrlimit(RLIMIT_FSIZE, &original);
    rlimit limited = original;
    limited.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &limited);
    EXPECT_THROW(await(writer().append(lineOfBytes(200), true)), FileSystemError);
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(readBytes(today()), QByteArray("good\n"));
    await(writer().append(QStringLiteral("after"), true));
    EXPECT_EQ(readLines(today()), (QStringList{QStringLiteral("good"), QStringLiteral("after")}));
}

TEST_F(LocalLogWriterTest, ClearDeletesLogsAndUnusedArchivesButKeepsActiveOnes)
{
    await(writer().append(QStringLiteral("one"), true));
    auto active = await(writer().createExport());
    ASSERT_TRUE(active);
    const QString stray = dir + QStringLiteral("/exports/logs_2020-01-01_00-00-00.zip");
    writeFile(stray, "old");
    writeFile(dir + QStringLiteral("/exports/keep.txt"), "mine");
    writer().appendLine(QStringLiteral("buffered"), false);

    await(writer().clear());
    EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("*.nlg")}, QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(stray));
    EXPECT_TRUE(QFileInfo::exists(active->file()));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/exports/keep.txt")));
    EXPECT_FALSE(writer().hasPendingFlush());
}

TEST_F(LocalLogWriterTest, LeftoverArchivesGoWithTheFirstMaintenance)
{
    const QString stray = dir + QStringLiteral("/exports/logs_2020-01-01_00-00-00_3.zip");
    QDir().mkpath(dir + QStringLiteral("/exports"));
    writeFile(stray, "old");
    await(writer().initialize());
    EXPECT_FALSE(QFileInfo::exists(stray));
}

TEST_F(LocalLogWriterTest, NothingToExportGivesNoArchive)
{
    EXPECT_EQ(await(writer().createExport()), nullptr); // no files at all

    makeLogFile(QStringLiteral("2026-01-04.nlg"), 0, vt->nowMs() - kDayMs);
    EXPECT_EQ(await(writer().createExport()), nullptr); // only an empty file

    writeFile(today(), "line\n");
    setModified(today(), vt->nowMs() - 8 * kDayMs); // maintenance already ran: the file stays
    EXPECT_EQ(await(writer().createExport()), nullptr); // nothing from the last 7 days
    EXPECT_TRUE(QFileInfo::exists(today()));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/exports")));
}

TEST_F(LocalLogWriterTest, ExportZipsTheRecentFilesInNameOrder)
{
    await(writer().initialize());
    const qint64 now = vt->nowMs();
    writeFile(dir + QStringLiteral("/2026-01-04.nlg"), "{\"n\":1}\n");
    writeFile(dir + QStringLiteral("/2026-01-03-1.nlg"), "{\"n\":2}\n");
    writeFile(dir + QStringLiteral("/2026-01-02.nlg"), "");
    writeFile(dir + QStringLiteral("/2025-12-01.nlg"), "{\"n\":0}\n");
    setModified(dir + QStringLiteral("/2025-12-01.nlg"), now - 10 * kDayMs);
    writer().appendLine(QStringLiteral("{\"n\":3}"), false); // buffered lines are written first

    auto exported = await(writer().createExport());
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->file(), dir + QStringLiteral("/exports/") + LocalLogWriter::exportFileName(now, 0));
    EXPECT_EQ(exported->logsDirectory(), dir);

    const QString listing = logtest::run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), exported->file()});
    EXPECT_EQ(listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("2026-01-03-1.nlg"), QStringLiteral("2026-01-04.nlg"),
                           QStringLiteral("2026-01-05.nlg")}));
    const QString table = logtest::run(QStringLiteral("unzip"), {QStringLiteral("-l"), exported->file()});
    EXPECT_TRUE(table.contains(QStringLiteral("3 files"))) << table.toStdString();
    const QString details = logtest::run(QStringLiteral("unzip"), {QStringLiteral("-Z"), exported->file()});
    EXPECT_EQ(details.count(QStringLiteral("-rw-r--r--")), 3) << details.toStdString();
    EXPECT_EQ(logtest::run(QStringLiteral("unzip"), {QStringLiteral("-p"), exported->file(), QStringLiteral("2026-01-05.nlg")}),
              QStringLiteral("{\"n\":3}\n"));
}

TEST_F(LocalLogWriterTest, TwoExportsInOneSecondGetNumberedNamesUntilReleased)
{
    await(writer().append(QStringLiteral("x"), true));
    auto first = await(writer().createExport());
    auto second = await(writer().createExport());
    ASSERT_TRUE(first && second);
    const qint64 now = vt->nowMs();
    EXPECT_EQ(QFileInfo(first->file()).fileName(), LocalLogWriter::exportFileName(now, 0));
    EXPECT_EQ(QFileInfo(second->file()).fileName(), LocalLogWriter::exportFileName(now, 1));
    EXPECT_TRUE(QFileInfo::exists(first->file()));

    await(first->release());
    EXPECT_FALSE(QFileInfo::exists(first->file()));
    await(first->release()); // idempotent
    auto third = await(writer().createExport());
    ASSERT_TRUE(third);
    EXPECT_EQ(QFileInfo(third->file()).fileName(), LocalLogWriter::exportFileName(now, 0));
    EXPECT_TRUE(QFileInfo::exists(second->file()));
}

TEST_F(LocalLogWriterTest, SaveToCopiesTheArchiveAndRefusesUnsafeTargets)
{
    await(writer().append(QStringLiteral("line"), true));
    auto exported = await(writer().createExport());
    ASSERT_TRUE(exported);
    const QByteArray archive = readBytes(exported->file());

    auto messageOf = [&](const QString &target) -> QString {
        try {
            await(exported->saveTo(target));
            return {};
        } catch (const FileSystemError &e) {
            return e.message();
        }
    };
    const QString inside = QStringLiteral("请选择日志目录以外的位置保存");
    const QString link = QStringLiteral("导出目标不能是日志文件的链接");
    EXPECT_EQ(messageOf(dir), inside);
    EXPECT_EQ(messageOf(dir + QStringLiteral("/mine.zip")), inside);
    EXPECT_EQ(messageOf(dir + QStringLiteral("/exports/copy.zip")), inside);
    EXPECT_EQ(messageOf(dir + QStringLiteral("/../vrek_logs/x/y.zip")), inside);

    const QString outsideDir = testenv::testRoot() + QStringLiteral("/home/Desktop");
    QDir().mkpath(outsideDir);
    const QString viaLink = outsideDir + QStringLiteral("/logs-link");
    ASSERT_TRUE(QFile::link(dir, viaLink));
    EXPECT_EQ(messageOf(viaLink + QStringLiteral("/a.zip")), inside); // links are resolved first

    const QString symlinkTarget = outsideDir + QStringLiteral("/link.zip");
    ASSERT_TRUE(QFile::link(testenv::testRoot() + QStringLiteral("/elsewhere.zip"), symlinkTarget));
    EXPECT_EQ(messageOf(symlinkTarget), link);
    const QString hardLink = outsideDir + QStringLiteral("/hard.zip");
    ASSERT_EQ(::link(QFile::encodeName(exported->file()).constData(), QFile::encodeName(hardLink).constData()), 0);
    EXPECT_EQ(messageOf(hardLink), link);

    const QString target = outsideDir + QStringLiteral("/日志.zip");
    writeFile(target, "an older file");
    EXPECT_EQ(messageOf(target), QString());
    EXPECT_EQ(readBytes(target), archive);
    EXPECT_EQ(readBytes(exported->file()), archive);
}

TEST_F(LocalLogWriterTest, ReleaseWaitsForPendingSavesAndThenRefusesMore)
{
    await(writer().append(QStringLiteral("line"), true));
    auto exported = await(writer().createExport());
    ASSERT_TRUE(exported);
    const QString target = testenv::testRoot() + QStringLiteral("/saved.zip");

    auto save = exported->saveTo(target);
    auto release = exported->release();
    await(std::move(save));
    await(std::move(release));
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(exported->file()));
    EXPECT_TRUE(exported->isReleased());

    try {
        await(exported->saveTo(testenv::testRoot() + QStringLiteral("/again.zip")));
        FAIL() << "saving a released export should fail";
    } catch (const LogStateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("日志导出快照已释放"));
    }
}

TEST_F(LocalLogWriterTest, AFailedSaveDoesNotStopTheNextOne)
{
    await(writer().append(QStringLiteral("line"), true));
    auto exported = await(writer().createExport());
    ASSERT_TRUE(exported);
    auto bad = exported->saveTo(dir + QStringLiteral("/inside.zip"));
    auto good = exported->saveTo(testenv::testRoot() + QStringLiteral("/ok.zip"));
    EXPECT_THROW(await(std::move(bad)), FileSystemError);
    EXPECT_NO_THROW(await(std::move(good)));
    EXPECT_TRUE(QFileInfo::exists(testenv::testRoot() + QStringLiteral("/ok.zip")));
}

TEST_F(LocalLogWriterTest, JobsRunInTheOrderQueued)
{
    writer().appendLine(QStringLiteral("before clear"), false);
    auto cleared = writer().clear();
    writer().appendLine(QStringLiteral("after clear"), true);
    auto exported = writer().createExport();
    await(std::move(cleared));
    auto archive = await(std::move(exported));
    ASSERT_TRUE(archive);
    EXPECT_EQ(readLines(today()), QStringList{QStringLiteral("after clear")});
}

} // namespace
