// A real window on the desktop holding the personal reminder scope, the reminders
// served by the fake service to a restored account, and virtual time that only moves
// on command, so a script can watch the minute poll stop and start as the window
// manager minimises and activates the window. Commands on stdin:
//   state        -> "state active=<0|1> polling=<0|1>"
//   advance <ms> -> moves virtual time on; once the loads it started have ended:
//                   "advanced <count requests> <task requests>"
// Prints "ready" once the window is shown. The window's title is "SorvantineReminders".
#include "await.h"
#include "restored_account.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_reminders.h"
#include "fake_service/fake_service.h"

#include "data/http/http_settings.h"
#include "data/reminder/personal_reminder_controller.h"
#include "data/reminder/personal_reminder_refresher.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"
#include "utils/theme_util.h"
#include "widget/reminder/personal_reminder_scope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void reminderProbeSay(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    auto vt = testenv::VirtualTime::install();
    testenv::await(HiveUtil::init());
    testenv::await(PackageUtil::instance().init());
    fake::Service service;
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service.baseUrl()));
    fake::AccountService accounts(service);
    fake::ReminderService reminders(service, accounts);
    accounts.addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"), {{"id", 7}, {"nick", "青山"}});
    reminders.setCounts(7, {{"user", 2}, {"system", 1}});
    reminders.addTask(7, {{"taskType", "1"}, {"count", 1}, {"currentCount", 0}, {"redDotRemind", true}});
    const auto account = testenv::restoreAccount(7, accounts.issueToken(7));

    // Work the app posts (bus deliveries) runs at once; timers only on "advance".
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&] { vt->advance(0); });
    pump.start(10);

    QWidget window;
    window.setWindowTitle(QStringLiteral("SorvantineReminders"));
    auto *scope = new PersonalReminderScope(true, new QLabel(QStringLiteral("个人提醒")), &window);
    scope->setGeometry(0, 0, 320, 200);
    window.resize(320, 200);
    window.show();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        for (const QString &command : QString::fromUtf8(buffer, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (command == QLatin1String("state")) {
                const PersonalReminderRefresher &refresher = scope->refresher();
                reminderProbeSay(QStringLiteral("state active=%1 polling=%2")
                                     .arg(int(refresher.isActive()))
                                     .arg(int(refresher.isPolling())));
            } else if (command.startsWith(QLatin1String("advance "))) {
                vt->advance(command.mid(8).toLongLong());
                QElapsedTimer waited;
                waited.start();
                while (PersonalReminderController::instance().isLoading() && waited.elapsed() < 5000) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                    vt->advance(0);
                }
                reminderProbeSay(QStringLiteral("advanced %1 %2").arg(reminders.countRequests()).arg(reminders.taskRequests()));
            }
        }
    });

    QTimer::singleShot(0, [&] { reminderProbeSay(QStringLiteral("ready")); });
    return app.exec();
}
