#include "main/app_main.h"

#include "core/async.h"
#include "core/ui_stall_probe.h"
#include "data/analytics/client_error_log_util.h"
#include "main/startup.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace appmain {

void installErrorZone()
{
    // Both hooks log the error and file it with the client error reports (the log line
    // itself is not reported again).
    core::setUncaughtErrorHook([](std::exception_ptr error, const QString &where) {
        const QString text = core::describeException(error);
        LogUtil::e(QStringLiteral("未捕获异步异常: ") + text, where, false);
        core::spawnDetached(ClientErrorLogUtil::instance().recordUncaughtError(text, where),
                            QStringLiteral("ClientErrorLogUtil.recordUncaughtError"));
    });
    // Errors contained by the event dispatch (the host's application object) and by
    // the scheduler: the toolkit's name, "框架异常: " and the error, written at once
    // so that it survives whatever comes next.
    core::setFrameworkErrorHook([](std::exception_ptr error, const QString &where) {
        const QString text = core::describeException(error);
        LogUtil::e(QStringLiteral("Qt框架异常: ") + text, where, false);
        core::spawnDetached(LogUtil::flush(), QStringLiteral("LogUtil.flush"));
        ClientErrorLogUtil::ToolkitError details;
        details.exception = text;
        details.stackTrace = where;
        details.source = QStringLiteral("QtEventDispatch");
        details.library = QStringLiteral("qt");
        details.context = where;
        core::spawnDetached(ClientErrorLogUtil::instance().recordToolkitError(std::move(details)),
                            QStringLiteral("ClientErrorLogUtil.recordToolkitError"));
    });
    LogUtil::setToolkitErrorReporter([](const QString &category, const QString &message, const QString &context) {
        ClientErrorLogUtil::ToolkitError details;
        details.exception = message;
        details.source = QStringLiteral("QtMessage");
        details.library = category;
        details.context = context;
        core::spawnDetached(ClientErrorLogUtil::instance().recordToolkitError(std::move(details)),
                            QStringLiteral("ClientErrorLogUtil.recordToolkitError"));
    });
    // Creating the reporter installs LogUtil's error reporter: LogUtil::e lines with
    // `report` are filed from the first one on (kept in memory until start-up reads the
    // stored reports).
    ClientErrorLogUtil::instance();
}

bool installQtTranslations()
{
    static QTranslator *installed = nullptr;
    if (installed) return true;
    auto *translator = new QTranslator(qApp);
    // "qt" loads qtbase and the other modules' catalogues that the package ships.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"), folder)
        || !QCoreApplication::installTranslator(translator)) {
        LogUtil::w(QStringLiteral("Qt中文翻译未加载：") + folder);
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

int runApp(QWidget *mainWindow)
{
    // A measuring aid, off unless the environment names its file.
    core::startUiStallProbeIfAsked();
    installErrorZone();
    installQtTranslations();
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
