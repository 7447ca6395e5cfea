// The real program, started as a user would: the log it writes and how it ends.

#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "core/json/json.h"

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

} // namespace

TEST(AppProcess, WritesTheStartupRecordFirstThenShowsTheWindow)
{
    QProcess app;
    app.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    app.start(QStringLiteral(SORV_BIN_DIR "/Sorvantine"), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    const qint64 pid = app.processId();
    const bool shown = testenv::waitUntil([] {
        const auto lines = logLines();
        return std::any_of(lines.begin(), lines.end(),
                           [](const QString &l) { return messageOf(l) == QStringLiteral("主窗口已显示"); });
    }, 20000);
    app.terminate();
    app.waitForFinished(5000);
    ASSERT_TRUE(shown) << app.readAllStandardError().toStdString();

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
