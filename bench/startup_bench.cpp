// Process start to main window shown: offline, as a guest, with fresh folders each run.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Launches the application's binary once per iteration and reports the time from just before the
// spawn until its output contains the window-shown message. Each launch gets its own temporary
// home folders and the offscreen platform.
static void BM_StartupToWindowShown(benchmark::State &state)
{
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/Sorvantine");
    for (auto _ : state) {
        QTemporaryDir root;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        app.start(binary, {});
        QByteArray output;
        QDeadlineTimer deadline(20000);
        bool shown = false;
        // A child that exits early ends the wait at once instead of using up the 20 s.
        while (!deadline.hasExpired() && app.state() != QProcess::NotRunning) {
            app.waitForReadyRead(50);
            // Accumulated, since one read may end in the middle of the message.
            output += app.readAll();
            if (output.contains("主窗口已显示")) {
                shown = true;
                break;
            }
        }
        // Taken before the kill, so teardown isn't counted; 1,500,000,000 ns becomes 1.5 s, shown
        // as 1500 ms.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        app.kill();
        app.waitForFinished(5000);
        if (!shown) {
            state.SkipWithError("the window was not shown");
            // SkipWithError doesn't leave a range-based loop by itself.
            break;
        }
    }
}
BENCHMARK(BM_StartupToWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
