// The real program (host and application library) with a line of commands on stdin, so
// a script can switch the writing lock's kiosk mode as the editor does:
//   enable   kiosk mode on, then the kiosk hot keys   -> "enabled" or "failed <reason>"
//   disable  kiosk mode off, then the kiosk hot keys  -> "disabled" or "failed <reason>"
//   second   opens a second window of the program ("SorvantineSecond", one text field)
//   read     -> "text <what the second window's field holds>"
//   close    closes the second window
//   focus    -> "focus <title of the window that has the program's focus>"
//   geometry -> "geometry x,y wxh state=… flags=…" of the main window, as the program sees it
//   quit     the exit sequence
// Prints "ready" once the window is shown and the boss key is registered.
#include "host_application.h"
#include "probe_commands.h"

#include "core/async.h"
#include "core/channels/desktop_kiosk_mode.h"
#include "platform/hot_key_util.h"
#include "utils/app_exit_util.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

void kioskProbeSay(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QCoro::Task<> kioskProbeSwitch(bool on)
{
    try {
        if (on) {
            auto enabling = core::DesktopKioskMode::enableKioskMode();
            co_await std::move(enabling);
            auto keys = HotKeyUtil::instance().registerKioskHotKey();
            co_await std::move(keys);
        } else {
            auto disabling = core::DesktopKioskMode::disableKioskMode();
            co_await std::move(disabling);
            auto keys = HotKeyUtil::instance().unregisterKioskHotKey();
            co_await std::move(keys);
        }
        kioskProbeSay(on ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    } catch (const std::exception &e) {
        kioskProbeSay(QStringLiteral("failed ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

int main(int argc, char **argv)
{
    host::HostHooks hooks;
    hooks.started = [](QWidget *window) {
        auto *ready = new QTimer(window);
        ready->setInterval(20);
        QObject::connect(ready, &QTimer::timeout, window, [window, ready] {
            if (!window->isVisible() || !HotKeyUtil::instance().isRegistered(HotKeyUtil::getHotKey(HotKeyType::boos)))
                return;
            ready->stop();
            kioskProbeSay(QStringLiteral("ready"));
        });
        ready->start();
        auto second = std::make_shared<QPointer<QLineEdit>>();
        onProbeCommands(window, [second](const QString &command) {
            if (command == QLatin1String("enable")) core::spawnDetached(kioskProbeSwitch(true), QStringLiteral("probe"));
            else if (command == QLatin1String("disable")) core::spawnDetached(kioskProbeSwitch(false), QStringLiteral("probe"));
            else if (command == QLatin1String("quit")) core::spawnDetached(AppExitUtil::destroyWindow(), QStringLiteral("probe"));
            else if (command == QLatin1String("second")) {
                auto *field = new QLineEdit;
                field->setAttribute(Qt::WA_DeleteOnClose);
                field->setWindowTitle(QStringLiteral("SorvantineSecond"));
                field->resize(320, 40);
                field->show();
                field->activateWindow();
                *second = field;
            } else if (command == QLatin1String("close")) {
                if (*second) (*second)->close();
            } else if (command == QLatin1String("geometry")) {
                QWidget *main = nullptr;
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->windowTitle() == QLatin1String("Sorvantine")) main = w;
                if (main)
                    kioskProbeSay(QStringLiteral("geometry %1,%2 %3x%4 state=%5 flags=%6")
                                      .arg(main->x()).arg(main->y()).arg(main->width()).arg(main->height())
                                      .arg(int(main->windowState())).arg(int(main->windowFlags())));
            } else if (command == QLatin1String("focus")) {
                QWindow *focus = QGuiApplication::focusWindow();
                kioskProbeSay(QStringLiteral("focus ") + (focus ? focus->title() : QString()));
            } else if (command == QLatin1String("read")) {
                kioskProbeSay(QStringLiteral("text ") + (*second ? (*second)->text() : QString()));
            }
        });
    };
    return host::runHost(argc, argv, hooks);
}
