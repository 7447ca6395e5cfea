// The Sorvantine executable: keeps one running copy per user, owns the main window,
// registers the host channels and starts the application library.

#include "channel/app_entry_abi.h"
#include "channel/method_channel.h"
#include "channel/startup_failure_notice.h"
#include "host_log.h"
#include "main_window.h"
#include "plugins.h"
#include "single_instance.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <cstdlib>

int main(int argc, char *argv[])
{
    // The lock comes first, so a second copy ends before any window or application
    // code exists.
    const QString folder = host::singleInstanceFolder();
    const host::LockOutcome lock = host::acquireSingleInstanceLock(folder);
    if (lock.kind == host::LockOutcome::Kind::Failed) {
        host::systemLog(host::kLockFailedText);
        return 1;
    }
    if (lock.kind == host::LockOutcome::Kind::AlreadyRunning) {
        QCoreApplication core(argc, argv);
        host::activateExistingInstance(folder);
        host::systemLog(host::kAlreadyRunningText);
        return 0;
    }
    // The descriptor stays open (and locked) for the life of the process.

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvantine"));
    QApplication::setQuitOnLastWindowClosed(true);

    host::ActivationServer activation;
    if (!activation.listen(folder))
        host::systemLog(QStringLiteral("无法监听唤醒请求：") + folder);
    QObject::connect(&activation, &host::ActivationServer::activationRequested, &app, &host::revealMainWindow);

    // The registry outlives the window: the application's widgets may call a channel
    // while they are torn down.
    channel::ChannelRegistry registry;
    host::MainWindow window;
    host::registerPlugins(registry, &window);

    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/libApp.so"));
    auto entry = reinterpret_cast<SorvantineAppEntry>(library.resolve(SORVANTINE_APP_ENTRY_SYMBOL));
    if (!entry) {
        host::systemLog(QStringLiteral("无法加载应用库：") + library.errorString());
        channel::showStartupFailure({QStringLiteral("无法加载应用库：") + library.errorString(),
                                     QCoreApplication::applicationDirPath()});
        return 1;
    }
    SorvantineHostContext context{SORVANTINE_APP_ABI_VERSION, &registry, &window};
    const int started = entry(&context);
    if (started != 0) {
        host::systemLog(QStringLiteral("应用启动失败：%1").arg(started));
        channel::showStartupFailure({QStringLiteral("应用库拒绝启动（代码 %1）").arg(started),
                                     QCoreApplication::applicationDirPath()});
        return started;
    }
    return app.exec();
}
