// The real program, started as a user would: the log it writes and how it ends.

#include "await.h"
#include "test_env.h"

#include "core/singletons.h"
#include "utils/hive_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "core/json/json.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

namespace {

QString logsFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Sorvantine/vrek_logs");
}

QStringList logLines()
{
    QStringList lines;
    const QDir dir(logsFolder());
    for (const QString &name : dir.entryList({QStringLiteral("*.nlg")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            lines += QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return lines;
}

QString messageOf(const QString &line)
{
    const auto j = nlohmann::ordered_json::parse(line.toStdString(), nullptr, false);
    return j.is_object() && j.contains("message") ? QString::fromStdString(j["message"].get<std::string>()) : QString();
}

// Starts the real program, waits until its log says the window shows, and ends it.
bool runUntilTheWindowShows(QProcess &app, qint64 *pid = nullptr)
{
    app.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    app.start(QStringLiteral(SORV_BIN_DIR "/Sorvantine"), {});
    if (!app.waitForStarted(5000)) return false;
    if (pid) *pid = app.processId();
    const bool shown = testenv::waitUntil([] {
        const auto lines = logLines();
        return std::any_of(lines.begin(), lines.end(),
                           [](const QString &l) { return messageOf(l) == QStringLiteral("主窗口已显示"); });
    }, 20000);
    app.terminate();
    app.waitForFinished(5000);
    return shown;
}

} // namespace

TEST(AppProcess, WritesTheStartupRecordFirstThenShowsTheWindow)
{
    QProcess app;
    qint64 pid = 0;
    ASSERT_TRUE(runUntilTheWindowShows(app, &pid)) << app.readAllStandardError().toStdString();

    const QStringList lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    const QString first = messageOf(lines.first());
    ASSERT_TRUE(first.startsWith(QStringLiteral("客户端启动 "))) << first.toStdString();
    const auto record = nlohmann::ordered_json::parse(first.mid(6).toStdString());
    std::vector<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"appVersion", "buildNumber", "compiledAppVersion",
                                              "compiledBuildNumber", "compiledIdentity", "buildMode", "platform",
                                              "osVersion", "pid"}));
    EXPECT_EQ(record["pid"].get<qint64>(), pid);
    const auto line = nlohmann::ordered_json::parse(lines.first().toStdString());
    EXPECT_EQ(line["level"], "info");
}

TEST(AppProcess, ASlotThatThrowsIsLoggedAndTheProgramGoesOnToAnOrderlyClose)
{
    // The real program whose slot throws once the window shows; the probe then closes
    // the window as a user does.
    QProcess app;
    app.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    app.start(QStringLiteral(SORV_BIN_DIR "/throwing_host_probe"), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    ASSERT_TRUE(app.waitForFinished(30000)) << "the window did not close";
    const QString output = QString::fromUtf8(app.readAllStandardOutput());
    const QString errors = QString::fromUtf8(app.readAllStandardError());

    // The window outlived the error, and closing it went through the exit sequence:
    // the close is only let through once that sequence has finished, and the process
    // ends with status 0.
    EXPECT_TRUE(output.contains(QStringLiteral("alive"))) << errors.toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << errors.toStdString();
    const QStringList lines = logLines();
    const auto framework = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
        return messageOf(l).contains(QStringLiteral("框架异常: 探针槽函数抛出的异常"));
    });
    ASSERT_NE(framework, lines.end()) << errors.toStdString();
    EXPECT_EQ(nlohmann::ordered_json::parse(framework->toStdString())["level"], "error");
}

TEST(AppProcess, AFirstStartUnderAnOpenUmaskKeepsTheManuscriptsPrivate)
{
    QProcess app;
    app.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    app.setChildProcessModifier([] { ::umask(022); });
    app.start(QStringLiteral(SORV_BIN_DIR "/Sorvantine"), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    // The trash's first check opens the guest database five seconds after start-up.
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Sorvantine");
    const QString database = folder + QStringLiteral("/vrek_db/writer_database_0.db");
    const bool opened = testenv::waitUntil([&] { return QFile::exists(database) && QFileInfo(database).size() > 0; }, 30000);
    app.terminate();
    app.waitForFinished(5000);
    ASSERT_TRUE(opened) << app.readAllStandardError().toStdString();

    auto modeOf = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/vrek_db")), 0700);
    const QDir db(folder + QStringLiteral("/vrek_db"));
    const QStringList files = db.entryList(QDir::Files);
    EXPECT_FALSE(files.isEmpty());
    for (const QString &name : files) EXPECT_EQ(modeOf(db.filePath(name)), 0600) << name.toStdString();
}

TEST(AppProcess, AMistypedPreferenceDoesNotStopStartUp)
{
    // "isDarkMode" as text, as a hand edit or another release may leave it.
    testenv::await(HiveUtil::init());
    testenv::await(HiveUtil().setString(QStringLiteral("isDarkMode"), QStringLiteral("true")));
    testenv::await(HiveUtil::flush());
    core::resetSingletons(); // closes the store before the program opens it

    QProcess app;
    ASSERT_TRUE(runUntilTheWindowShows(app)) << app.readAllStandardError().toStdString();
    const QStringList lines = logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
        return messageOf(l).contains(QStringLiteral("key=isDarkMode")) && messageOf(l).contains(QStringLiteral("已按默认值处理"));
    }));
}
