/*
 * Keeps the home and XDG folders in temporary directories at two levels, one for the process and
 * one for the running test. isolateProcess has to come first, because endTest and testRoot fall
 * back to its directory. beginTest moves the environment variables to a new directory, and endTest
 * moves them back once the test's state is gone. waitUntil stands apart from this and turns the
 * real event loop.
 */
#include "test_env.h"

#include "core/clock.h"
#include "core/singletons.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace testenv {

namespace {
std::unique_ptr<QTemporaryDir> g_processDir;
std::unique_ptr<QTemporaryDir> g_testDir;

void pointFoldersAt(const QString &root)
{
    const QStringList subs = {QStringLiteral("home"), QStringLiteral("config"), QStringLiteral("data"),
                              QStringLiteral("cache"), QStringLiteral("state"), QStringLiteral("runtime"),
                              QStringLiteral("tmp")};
    for (const auto &s : subs) QDir(root).mkpath(s);
    // The XDG base directory specification wants the runtime folder open to its owner alone (mode
    // 0700).
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(root + QStringLiteral("/state")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
}
} // namespace

void isolateProcess()
{
    g_processDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sorv-test-XXXXXX"));
    pointFoldersAt(g_processDir->path());
    // No test reaches the desktop's own session bus (its keyring above all): the
    // session bus address names a socket that does not exist. Tests that need a bus
    // start a private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QFile::encodeName(QStringLiteral("unix:path=") + g_processDir->path() + QStringLiteral("/no-session-bus")));
}

void beginTest()
{
    // Replacing the pointer also deletes the directory of an earlier test that did not reach
    // endTest.
    g_testDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sorv-case-XXXXXX"));
    pointFoldersAt(g_testDir->path());
}

void endTest()
{
    // Let deferred deletions and queued callbacks of this test run before its state goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Singletons go while the test's folders still exist, so one that closes a file in its
    // destructor still finds it.
    core::resetSingletons();
    core::Clock::setInstance(nullptr);
    core::Scheduler::setInstance(nullptr);
    g_testDir.reset();
    if (g_processDir) pointFoldersAt(g_processDir->path());
}

QString testRoot()
{
    return g_testDir ? g_testDir->path() : g_processDir->path();
}

bool waitUntil(const std::function<bool()> &predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so it is checked at least once even with a
    // timeout of 0, and one that came true during the last turn still counts.
    while (!predicate()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace testenv
