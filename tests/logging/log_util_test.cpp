// The log front end: levels, the JSON line, cutting, the error reporter hook, the
// console filter, and lines reaching the daily file of the running application.

#include "await.h"
#include "log_test_support.h"
#include "test_env.h"
#include "virtual_time.h"

#include "utils/file_util.h"
#include "utils/local_log_writer.h"
#include "utils/log_util.h"

#include "core/json/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

using testenv::await;
using logtest::ConsoleCapture;
using logtest::readLines;

namespace {

using Json = nlohmann::ordered_json;

// Checks log lines where they come out: on the console through ConsoleCapture, or in the daily
// file through fileLines.
class LogUtilTest : public ::testing::Test {
protected:
    // The virtual clock is in place before the test body runs, so timestamps and file names can be
    // compared with exact values.
    void SetUp() override { vt = testenv::VirtualTime::install(); }

    // Worked out from the clock at the moment of the call, so call it on the same virtual day as
    // the logging it checks.
    static QString logFile()
    {
        return LocalLogWriter::defaultLogsDirectory() + QLatin1Char('/')
            + LocalLogWriter::logFileName(core::Clock::instance().nowMs(), 0);
    }

    static QList<Json> fileLines()
    {
        // Lines may still be waiting in the writer, so they are flushed before the file is read. A
        // missing file gives an empty list, which is why callers assert the size before indexing.
        await(LogUtil::flush());
        QList<Json> out;
        for (const QString &line : readLines(logFile())) out << Json::parse(line.toStdString());
        return out;
    }

    // Throws when the value is not a string, so a missing key or wrong type fails the test too.
    static QString text(const Json &value) { return QString::fromStdString(value.get<std::string>()); }

    std::shared_ptr<testenv::VirtualTime> vt;
};

TEST_F(LogUtilTest, TheLineHasItsKeysInOrderAndTheTimeInUtc8)
{
    ConsoleCapture console;
    LogUtil::e(QStringLiteral("出错了 token=abc"), QStringLiteral("at /home/u/app/main.cpp:3"), false);
    LogUtil::i(QStringLiteral("普通信息"));

    const QStringList printed = ConsoleCapture::messages();
    ASSERT_EQ(printed.size(), 2);
    const Json error = Json::parse(printed.at(0).toStdString());
    std::vector<std::string> keys;
    // ordered_json iterates in the order of the text; plain nlohmann::json would sort the keys and
    // hide a wrong order.
    for (auto it = error.begin(); it != error.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "level", "sessionId", "message", "stackTrace"}));
    EXPECT_EQ(text(error["timestamp"]), QStringLiteral("2026-01-05T09:00:00.000+08:00"));
    EXPECT_EQ(text(error["level"]), QStringLiteral("error"));
    // The session id is the clock in microseconds, written in base 36. Time has not moved since
    // SetUp, so the current value still matches.
    EXPECT_EQ(text(error["sessionId"]), QString::number(vt->nowMs() * 1000, 36));
    EXPECT_EQ(text(error["message"]), QStringLiteral("出错了 token=[REDACTED]"));
    // Folder, file name and line number are all gone; just the extension stays.
    EXPECT_EQ(text(error["stackTrace"]), QStringLiteral("at [LOCAL_PATH]/*.cpp"));
    // Non-ASCII text is written as it is.
    EXPECT_TRUE(printed.at(0).contains(QStringLiteral("出错了")));

    const Json info = Json::parse(printed.at(1).toStdString());
    EXPECT_FALSE(info.contains("stackTrace"));
    EXPECT_EQ(text(info["level"]), QStringLiteral("info"));
    EXPECT_EQ(info["sessionId"], error["sessionId"]);
}

TEST_F(LogUtilTest, GetLogFormatRedactsAndCutsItself)
{
    // Shows up as the .123 fraction of the timestamp below.
    vt->advance(123);
    const Json line = Json::parse(LogUtil::getLogFormat(QStringLiteral("call 13812345678"), QStringLiteral("warn"),
                                                        QStringLiteral("token=x"))
                                      .toStdString());
    EXPECT_EQ(text(line["timestamp"]), QStringLiteral("2026-01-05T09:00:00.123+08:00"));
    // The first three and last four digits stay, and the four between them are masked.
    EXPECT_EQ(text(line["message"]), QStringLiteral("call 138****5678"));
    EXPECT_EQ(text(line["stackTrace"]), QStringLiteral("token=[REDACTED]"));
    EXPECT_FALSE(Json::parse(LogUtil::getLogFormat(QStringLiteral("x"), QStringLiteral("info")).toStdString())
                     .contains("stackTrace"));
}

TEST_F(LogUtilTest, LongTextsAreCutByCodePoints)
{
    const QString emoji = QStringLiteral("😀");
    // The emoji takes two UTF-16 units, so 40000 of them are 80000 units in the QString. The limit
    // counts code points: 32768 emoji (65536 units) stay, where a cut by units would keep 16384.
    EXPECT_EQ(LogUtil::truncate(emoji.repeated(40000), 32768), emoji.repeated(32768) + QStringLiteral("[TRUNCATED]"));
    // A text of exactly the limit is left alone and gets no marker.
    EXPECT_EQ(LogUtil::truncate(emoji.repeated(32768), 32768), emoji.repeated(32768));
    // The marker comes on top of the limit, so the result is longer than 2.
    EXPECT_EQ(LogUtil::truncate(QStringLiteral("abc"), 2), QStringLiteral("ab[TRUNCATED]"));

    ConsoleCapture console;
    // The two limits differ, 32768 for the message and 65536 for the stack trace, and each input
    // is longer than its own.
    LogUtil::e(QStringLiteral("字").repeated(40000), QStringLiteral("s").repeated(70000), false);
    const Json line = Json::parse(ConsoleCapture::messages().value(0).toStdString());
    EXPECT_EQ(text(line["message"]), QStringLiteral("字").repeated(32768) + QStringLiteral("[TRUNCATED]"));
    EXPECT_EQ(text(line["stackTrace"]), QStringLiteral("s").repeated(65536) + QStringLiteral("[TRUNCATED]"));
}

TEST_F(LogUtilTest, LevelsBelowTheMinimumGoNowhere)
{
    ConsoleCapture console;
    LogUtil::setMinimumLevel(LogUtil::Info);
    LogUtil::setFileOutputEnabled(true);
    LogUtil::d(QStringLiteral("debug line"));
    EXPECT_TRUE(ConsoleCapture::messages().isEmpty());
    // Without the flush, a missing file could just mean that the write was still pending.
    await(LogUtil::flush());
    EXPECT_FALSE(QFileInfo::exists(logFile()));

    // Switching logging off silences even an error, which is above the minimum level.
    LogUtil::setEnabled(false);
    LogUtil::e(QStringLiteral("off"));
    EXPECT_TRUE(ConsoleCapture::messages().isEmpty());
}

TEST_F(LogUtilTest, InfoAndAboveReachTheDailyFileInTheApplicationDataFolder)
{
    ConsoleCapture console;
    LogUtil::setFileOutputEnabled(true);
    // Printed but not stored: the console ends with three messages, the file with two lines.
    LogUtil::d(QStringLiteral("console only"));
    LogUtil::i(QStringLiteral("content=第一章正文"));
    LogUtil::w(QStringLiteral("file=abc"));

    // Spelled out here instead of taken from the writer, so that the logFile helper is checked as
    // well.
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/vrek_logs/2026-01-05.nlg");
    EXPECT_EQ(logFile(), expected);
    const auto lines = fileLines();
    ASSERT_EQ(lines.size(), 2);
    // Redacted once: exactly the markers, nothing doubled.
    EXPECT_EQ(text(lines[0]["message"]), QStringLiteral("content=[CONTENT REDACTED]"));
    EXPECT_EQ(text(lines[1]["message"]), QStringLiteral("file=[LOCAL_PATH]"));
    EXPECT_EQ(text(lines[1]["level"]), QStringLiteral("warn"));
    EXPECT_EQ(ConsoleCapture::messages().size(), 3);
}

TEST_F(LogUtilTest, AnErrorIsWrittenWithoutWaitingForTheTimer)
{
    LogUtil::setFileOutputEnabled(true);
    LogUtil::i(QStringLiteral("before"));
    LogUtil::e(QStringLiteral("failure"), {}, false);
    // The error brings the earlier info line with it, so both are in the file, in the order they
    // were logged.
    await(LogUtil::writer().whenIdle()); // no flush, no time passing
    const QStringList lines = readLines(logFile());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("failure")));
}

TEST_F(LogUtilTest, ErrorsGoToTheReporterRedactedUnlessToldNotTo)
{
    QList<QPair<QString, QString>> reported;
    LogUtil::setErrorReporter([&](const QString &message, const QString &stack) { reported.append({message, stack}); });

    LogUtil::e(QStringLiteral("登录失败 password=123"), QStringLiteral("at /home/u/a.cpp:1"));
    LogUtil::e(QStringLiteral("no stack"));
    LogUtil::e(QStringLiteral("not reported"), {}, false);
    LogUtil::w(QStringLiteral("warnings never report"));
    // Of the four calls, the one passing false and the warning stay away from the reporter.
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(reported[0].first, QStringLiteral("登录失败 password=[REDACTED]"));
    EXPECT_EQ(reported[0].second, QStringLiteral("at [LOCAL_PATH]/*.cpp"));
    EXPECT_EQ(reported[1].second, QString());

    // An exception from the reporter must end inside LogUtil::e, or a failed report would break
    // the code that logs.
    LogUtil::setErrorReporter([](const QString &, const QString &) { throw std::runtime_error("reporter broke"); });
    EXPECT_NO_THROW(LogUtil::e(QStringLiteral("still fine")));
}

TEST_F(LogUtilTest, LinesFromOtherThreadsAreWrittenOnTheMainThread)
{
    LogUtil::setFileOutputEnabled(true);
    QList<QString> reported;
    LogUtil::setErrorReporter([&](const QString &message, const QString &) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        reported << message;
    });
    QThread *thread = QThread::create([] {
        LogUtil::i(QStringLiteral("from a worker"));
        LogUtil::e(QStringLiteral("worker failed"));
    });
    thread->start();
    // Blocks the main thread without running its event loop, so work the worker posted to it stays
    // queued. The thread must also have ended before it is deleted.
    thread->wait();
    delete thread;
    // Delivers that queued work here, on the main thread, before the file and the reported list
    // are checked.
    QCoreApplication::sendPostedEvents(); // the hand-over to the main thread
    const auto lines = fileLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(text(lines[0]["message"]), QStringLiteral("from a worker"));
    EXPECT_EQ(reported, QList<QString>{QStringLiteral("worker failed")});
}

TEST_F(LogUtilTest, TheConsoleFilterWrapsOnceAndRedactsEveryMessage)
{
    // Must come before the sanitizer, which then wraps this handler and passes redacted text to
    // it. The other way round, the capture would replace the sanitizer and see raw text. Its
    // destructor puts back the handler from before both.
    ConsoleCapture console;
    LogUtil::installGlobalConsoleSanitizer();
    // The second call must change nothing: a handler that took itself as the previous one would
    // call itself without end.
    LogUtil::installGlobalConsoleSanitizer();

    qWarning("request failed: token=abc phone 13812345678");
    qInfo(R"({"token":"x","n":1})");
    LogUtil::i(QStringLiteral("own line content=正文"));

    const QStringList printed = ConsoleCapture::messages();
    ASSERT_EQ(printed.size(), 3);
    EXPECT_EQ(printed[0], QStringLiteral("request failed: token=[REDACTED] phone 138****5678"));
    // Just the token's value is replaced, so the message is still valid JSON and n keeps its
    // number.
    EXPECT_EQ(printed[1], QStringLiteral(R"({"token":"[REDACTED]","n":1})"));
    // Our own line was built from redacted text and passes unchanged.
    EXPECT_EQ(QString::fromStdString(Json::parse(printed[2].toStdString())["message"].get<std::string>()),
              QStringLiteral("own line content=[CONTENT REDACTED]"));
}

TEST_F(LogUtilTest, StorageCallsGoThroughTheWriter)
{
    LogUtil::setFileOutputEnabled(true);
    const QString directory = await(LogUtil::getLogsDirectory());
    EXPECT_EQ(directory, LocalLogWriter::defaultLogsDirectory());
    // The folder exists by the time its path is handed out.
    EXPECT_TRUE(QFileInfo(directory).isDir());

    // With nothing logged there is nothing to export, and the result is null, not an exception.
    EXPECT_EQ(await(LogUtil::exportLogs()), nullptr);
    LogUtil::i(QStringLiteral("one line"));
    // The test does no flush of its own between logging the line and exporting it.
    auto exported = await(LogUtil::exportLogs());
    ASSERT_TRUE(exported);
    EXPECT_TRUE(QFileInfo::exists(exported->file()));
    await(exported->release());

    await(LogUtil::clearLogs());
    EXPECT_FALSE(QFileInfo::exists(logFile()));

    LogUtil::i(QStringLiteral("at exit"));
    // A plain blocking call with no await, fit for a moment when the event loop no longer runs.
    // The single line in the file also shows that the cleared one does not come back.
    EXPECT_TRUE(LogUtil::flushBeforeExit());
    EXPECT_EQ(readLines(logFile()).size(), 1);
}

TEST_F(LogUtilTest, StorageFailuresReachTheCallerButNeverTheLoggingCode)
{
    const QString directory = LocalLogWriter::defaultLogsDirectory();
    // Creates just the parent, because writeFile makes no folders and would silently write
    // nothing.
    QDir().mkpath(QFileInfo(directory).path());
    // A plain file now has the name the log folder needs, so the folder can't be created.
    logtest::writeFile(directory, "in the way");
    EXPECT_THROW(await(LogUtil::initializeStorage()), FileSystemError);
    EXPECT_THROW(await(LogUtil::getLogsDirectory()), FileSystemError);

    LogUtil::setFileOutputEnabled(true);
    EXPECT_NO_THROW(LogUtil::e(QStringLiteral("lost"), {}, false));
    // The writer becomes idle normally even though the line could not be stored; the failure
    // surfaces just in the storage calls above.
    EXPECT_NO_THROW(await(LogUtil::writer().whenIdle()));
}

} // namespace
