#include "host_application.h"

#include "channel/app_entry_abi.h"
#include "channel/method_channel.h"
#include "channel/startup_failure_notice.h"
#include "host_log.h"
#include "frame_throttle.h"
#include "main_window.h"
#include "plugins.h"
#include "single_instance.h"

#include <QCoreApplication>
#include <QLibrary>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <exception>

namespace host {

namespace {

// Whether the web-view module lies beside the program (before any Qt object exists, so
// from the executable's own path). Unknown counts as present: sharing is then kept.
bool webViewModuleBesideProgram()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return true;
    return std::filesystem::exists(program.parent_path() / "libSorvWebAuth.so", error) || error;
}

HostApplication::ErrorHandler g_errorHandler = nullptr;

QByteArray whereOf(QObject *receiver, QEvent *event)
{
    QByteArray where = receiver ? QByteArray(receiver->metaObject()->className()) : QByteArray("?");
    if (receiver && !receiver->objectName().isEmpty()) where += " \"" + receiver->objectName().toUtf8() + '"';
    if (event) where += " event " + QByteArray::number(int(event->type()));
    return where;
}

void handle(const QByteArray &description, const QByteArray &where)
{
    if (g_errorHandler) {
        try {
            g_errorHandler(description.constData(), where.constData());
            return;
        } catch (...) {
            // A failing handler must not take the process down: the system log below.
        }
    }
    systemLog(QStringLiteral("框架异常: ") + QString::fromUtf8(description) + QStringLiteral(" (")
              + QString::fromUtf8(where) + QLatin1Char(')'));
}

// The notice of a start that failed before the application library ran: standard
// error, and a message box where a display is named (an application object is made
// for it; without a display Qt could not make one).
void showFailure(int &argc, char **argv, const channel::StartupFailure &failure)
{
    const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                         || qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!display) {
        channel::showStartupFailure(failure);
        return;
    }
    QApplication app(argc, argv);
    channel::showStartupFailure(failure);
}

} // namespace

HostApplication::HostApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool HostApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        handle(QByteArray(e.what()), whereOf(receiver, event));
    } catch (...) {
        handle(QByteArray("non-standard exception"), whereOf(receiver, event));
    }
    return false;
}

void HostApplication::setErrorHandler(ErrorHandler handler)
{
    g_errorHandler = handler;
}

int runHost(int argc, char **argv, const HostHooks &hooks)
{
    // The lock comes first, so a second copy ends before any window or application
    // code exists.
    const QString folder = dataFolderPath();
    QString unusable;
    LockOutcome lock;
    if (preparePrivateDataFolder(folder, &unusable)) {
        lock = acquireSingleInstanceLock(folder);
        if (lock.kind == LockOutcome::Kind::Failed)
            unusable = QStringLiteral("无法创建单实例锁（%1）").arg(QString::fromLocal8Bit(std::strerror(lock.error)));
    }
    if (lock.kind == LockOutcome::Kind::Failed) {
        systemLog(kLockFailedText);
        showFailure(argc, argv, {kDataFolderUnusableText + unusable, folder});
        return 1;
    }
    if (lock.kind == LockOutcome::Kind::AlreadyRunning) {
        QCoreApplication core(argc, argv);
        // Only a delivered request is reported as a wake-up.
        systemLog(activateExistingInstance(folder) ? kAlreadyRunningText : kWakeFailedText);
        return 0;
    }
    // The descriptor stays open (and locked) for the life of the process.

    QApplication::setApplicationName(QStringLiteral("Sorvantine"));
    // The optional web-view module (QQ and WeChat authorisation) needs contexts shared
    // before the application object exists. Only when it is there: sharing makes Qt
    // create a global GL context at start, which loads a software GL stack (about 50 MB
    // and a handful of threads) into a program that otherwise never draws with GL.
    if (webViewModuleBesideProgram()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    HostApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);

    ActivationServer activation;
    if (!activation.listen(folder)) systemLog(QStringLiteral("无法监听唤醒请求：") + folder);
    QObject::connect(&activation, &ActivationServer::activationRequested, &app, &revealMainWindow);

    // The registry outlives the window: the application's widgets may call a channel
    // while they are torn down.
    channel::ChannelRegistry registry;
    MainWindow window;
    FrameThrottle frames(&window);
    registerPlugins(registry, &window);

    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/libApp.so"));
    auto entry = reinterpret_cast<SorvantineAppEntry>(library.resolve(SORVANTINE_APP_ENTRY_SYMBOL));
    if (!entry) {
        systemLog(QStringLiteral("无法加载应用库：") + library.errorString());
        channel::showStartupFailure({QStringLiteral("无法加载应用库：") + library.errorString(),
                                     QCoreApplication::applicationDirPath()});
        return 1;
    }
    // From here on the library's log takes the errors raised in event handlers.
    HostApplication::setErrorHandler(reinterpret_cast<SorvantineAppErrorHandler>(library.resolve(SORVANTINE_APP_ERROR_SYMBOL)));
    SorvantineHostContext context{SORVANTINE_APP_ABI_VERSION, &registry, &window};
    const int started = entry(&context);
    if (started != 0) {
        systemLog(QStringLiteral("应用启动失败：%1").arg(started));
        channel::showStartupFailure({QStringLiteral("应用库拒绝启动（代码 %1）").arg(started),
                                     QCoreApplication::applicationDirPath()});
        return started;
    }
    if (hooks.started) hooks.started(&window);
    const int status = app.exec();
    HostApplication::setErrorHandler(nullptr);
    return status;
}

} // namespace host
