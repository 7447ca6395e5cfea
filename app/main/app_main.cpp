#include "main/app_main.h"

#include "core/async.h"
#include "main/startup.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

#include <memory>

namespace appmain {

void installErrorZone()
{
    core::setUncaughtErrorHook([](std::exception_ptr error, const QString &where) {
        LogUtil::e(QStringLiteral("未捕获异步异常: ") + core::describeException(error), where, false);
    });
    // Errors contained by the event dispatch (the host's application object) and by
    // the scheduler: the toolkit's name, "框架异常: " and the error, written at once
    // so that it survives whatever comes next.
    core::setFrameworkErrorHook([](std::exception_ptr error, const QString &where) {
        LogUtil::e(QStringLiteral("Qt框架异常: ") + core::describeException(error), where, false);
        core::spawnDetached(LogUtil::flush(), QStringLiteral("LogUtil.flush"));
    });
}

int runApp(QWidget *mainWindow)
{
    installErrorZone();
    mainWindow->setWindowTitle(QStringLiteral("Sorvantine"));

    // The appearance lives in the settings store; it is first read once the store is open.
    ThemeUtil::setAppearanceStore([] { return HiveUtil().preferenceBool(QStringLiteral("isDarkMode")); },
                                  [](bool dark) { return HiveUtil().setBool(QStringLiteral("isDarkMode"), dark); });

    auto startup = std::make_shared<Startup>(mainWindow);
    core::spawnDetached([](std::shared_ptr<Startup> s) -> QCoro::Task<> { co_await s->run(); }(startup),
                        QStringLiteral("realRunApp"));
    return 0;
}

} // namespace appmain
