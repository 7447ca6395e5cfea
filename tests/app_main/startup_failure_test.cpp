// What a person is told when a start-up step fails: the reason, the folder, the order
// of notice and exit.

#include "await.h"
#include "channel/startup_failure_notice.h"
#include "core/async.h"
#include "main/startup.h"
#include "main/startup_failure_notice.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"

#include <QDir>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QString appDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace

// The expected folder depends on the disk as well as on the error: each case lays out the folders
// that should exist, then has its error described and both fields compared. The errors are built
// up front and handed over as exception pointers, so one table can hold different types.
TEST(StartupFailureNotice, NamesTheReasonAndTheFolderInvolved)
{
    const QString data = appDataFolder();
    const QString hive = data + QStringLiteral("/hive");
    struct Case {
        const char *name;
        std::function<void()> arrange;
        std::exception_ptr error;
        QString reason;
        QString folder;
    };
    // Two cases carry a HiveError and differ in what exists: with the hive folder on disk that
    // folder is named, with only its parent there the parent is. For the path a/b below the data
    // folder neither level exists, so the answer climbs to the data folder. The last case creates
    // nothing and still gets the data folder.
    const std::vector<Case> cases = {
        {"settings store damaged: its folder", [&] { QDir().mkpath(hive); },
         std::make_exception_ptr(HiveError(QStringLiteral("设置存储已损坏，未作任何改动：%1/settings.sqlite（file is not a database）").arg(hive))),
         QStringLiteral("设置存储已损坏，未作任何改动：%1/settings.sqlite（file is not a database）").arg(hive), hive},
        {"settings folder not made: the data folder", [&] { QDir().mkpath(data); },
         std::make_exception_ptr(HiveError(QStringLiteral("无法创建设置目录：%1（Permission denied）").arg(hive))),
         QStringLiteral("无法创建设置目录：%1（Permission denied）").arg(hive), data},
        {"a file-system error: the nearest folder that exists", [&] { QDir().mkpath(data); },
         std::make_exception_ptr(FileSystemError(QStringLiteral("无法创建应用目录"), data + QStringLiteral("/a/b"),
                                                 QStringLiteral("No space left on device"))),
         QStringLiteral("无法创建应用目录（No space left on device）"), data},
        {"any other error: the step and its message", [] {},
         std::make_exception_ptr(std::runtime_error("设备信息读取失败")),
         QStringLiteral("启动步骤 deviceInfo 失败：设备信息读取失败"), data},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Start from nothing, or the hive folder made by the first case would still be there in
        // the second, which expects its parent because hive is missing.
        QDir(data).removeRecursively();
        c.arrange();
        const channel::StartupFailure failure = appmain::describeStartupFailure(QStringLiteral("deviceInfo"), c.error);
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_EQ(failure.folder, c.folder);
    }
    // Describing creates nothing: the folder may be what failed.
    QDir(data).removeRecursively();
    appmain::describeStartupFailure(QStringLiteral("settingsStore"),
                                    std::make_exception_ptr(HiveError(QStringLiteral("x"))));
    EXPECT_FALSE(QDir(data).exists());
}

TEST(StartupFailureNotice, TextPutsTheFolderOnItsOwnLineAndNeedsADisplayForTheBox)
{
    EXPECT_EQ(channel::startupFailureText({QStringLiteral("设置存储无法打开"), QStringLiteral("/home/a/数据")}),
              QStringLiteral("Sorvantine 无法启动：设置存储无法打开\n文件夹：/home/a/数据"));
    // An empty folder drops the whole second line, newline and label included.
    EXPECT_EQ(channel::startupFailureText({QStringLiteral("应用库无法加载"), QString()}),
              QStringLiteral("Sorvantine 无法启动：应用库无法加载"));
    // The tests run on the offscreen platform: no one could see a box there.
    EXPECT_FALSE(channel::canShowStartupFailureBox());
}

TEST(StartupFailureNotice, AFailingStepIsShownOnceBeforeTheProgramIsAskedToExit)
{
    // Notices and exits share one list, so it shows their order as well as their number.
    QStringList events;
    appmain::Startup::setExitHandler([&](int code) { events << QStringLiteral("exit %1").arg(code); });
    appmain::setStartupFailurePresenter([&](const channel::StartupFailure &f) {
        events << QStringLiteral("shown ") + f.reason;
    });
    core::setUncaughtErrorHook([](std::exception_ptr, const QString &) {});
    QWidget window;
    // Start-up with every step empty but `failing`, which throws.
    const auto runFailing = [&window](const QString &failing, const char *message) {
        appmain::Startup startup(&window);
        // Blank first, replace second: the other way round this loop would wipe out the failing
        // step.
        for (auto &step : startup.steps()) step.run = []() -> QCoro::Task<> { co_return; };
        // The co_return that is never reached makes this lambda a coroutine. Without it the body
        // would be a plain function that throws when called, not when its task is awaited.
        startup.replaceStep(failing, [message]() -> QCoro::Task<> {
            throw std::runtime_error(message);
            co_return;
        });
        return testenv::await(startup.run());
    };
    EXPECT_FALSE(runFailing(QStringLiteral("settingsStore"), "磁盘已满"));
    // A tolerant step that fails shows nothing.
    EXPECT_TRUE(runFailing(QStringLiteral("logStorage"), "日志目录不可写"));
    // The exit handler and the presenter refer to the local list, so they are cleared before it
    // goes out of scope.
    appmain::Startup::setExitHandler({});
    appmain::setStartupFailurePresenter({});
    core::setUncaughtErrorHook({});
    EXPECT_EQ(events, (QStringList{QStringLiteral("shown 启动步骤 settingsStore 失败：磁盘已满"), QStringLiteral("exit 1")}));
    EXPECT_FALSE(window.isVisible());
}
