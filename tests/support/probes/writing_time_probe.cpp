// A window with the editor's writing statistics and window observer over the running
// app's window-state source, for the desktop test of writing time under a window manager.
// Commands on stdin:
//   activity  a writing activity (a new stretch of focus starts)
//   time      -> "time <booked session microseconds> eligible=<0|1>"
// Prints "ready" once the window is shown, "eligible <0|1>" on every change the
// observer publishes, and "poll <n> time=<microseconds>" after each 1 s eligibility poll.
#include "core/locator.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"
#include "pages/book/statistics/editor_window_activity_observer.h"
#include "core/async.h"
#include "probe_commands.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

void writingTimeProbeSay(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

qint64 writingTimeProbeBooked(const EditorBottomBarLogic &bar)
{
    return bar.accumulator().focusMicros() + bar.accumulator().idleMicros();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("写作时长"));
    window.setWindowTitle(QStringLiteral("SorvantineWritingTime"));
    window.resize(480, 240);

    bool focused = false;
    EditorBottomBarLogic::Collaborators collaborators;
    collaborators.batchPersister = [](WritingStatisticBatch, WriterSession) -> QCoro::Task<> { co_return; };
    auto bar = Get::put(std::make_shared<EditorBottomBarLogic>(std::move(collaborators)));
    bar->setSessionEligibilityCheck([&focused] { return focused; });
    int polls = 0;
    EditorWindowActivityObserver observer([&](bool value) {
        focused = value;
        bar->setSessionEligible(value);
        writingTimeProbeSay(QStringLiteral("eligible %1").arg(value ? 1 : 0));
    });
    QTimer poll;
    poll.setInterval(int(EditorBottomBarLogic::kEligibilityPollMs));
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        bar->setSessionEligible(bar->checkSessionEligible());
        writingTimeProbeSay(QStringLiteral("poll %1 time=%2").arg(++polls).arg(writingTimeProbeBooked(*bar)));
    });

    onProbeCommands(&window, [&](const QString &command) {
        if (command == QLatin1String("activity")) {
            bar->recordSessionActivity();
        } else if (command == QLatin1String("time")) {
            bar->setSessionEligible(bar->checkSessionEligible());
            writingTimeProbeSay(QStringLiteral("time %1 eligible=%2")
                                    .arg(writingTimeProbeBooked(*bar))
                                    .arg(bar->sessionEligible() ? 1 : 0));
        }
    });

    window.show();
    core::spawnDetached(observer.start(), QStringLiteral("probe"));
    poll.start();
    QTimer::singleShot(0, &window, [] { writingTimeProbeSay(QStringLiteral("ready")); });
    const int code = app.exec();
    observer.dispose();
    Get::remove<EditorBottomBarLogic>();
    return code;
}
