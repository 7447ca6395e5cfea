// One running copy per data folder, across real processes.

#include "main_window.h"
#include "single_instance.h"
#include "test_env.h"

#include "utils/file_util.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kHost = QStringLiteral(SORV_BIN_DIR "/Sorvantine");

int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

QString lockPathIn(const QString &dataFolder)
{
    return dataFolder + QLatin1Char('/') + QLatin1String(host::kLockFileName);
}

// True while some other process holds the lock of `dataFolder` (lockf locks belong to
// processes).
bool lockHeldElsewhere(const QString &dataFolder)
{
    const int fd = ::open(QFile::encodeName(lockPathIn(dataFolder)).constData(), O_RDWR);
    if (fd < 0) return false;
    const bool held = ::lockf(fd, F_TEST, 0) != 0;
    ::close(fd);
    return held;
}

void startHost(QProcess &p, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    p.setProcessEnvironment(env);
    p.start(kHost, {});
    ASSERT_TRUE(p.waitForStarted(5000));
}

void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// Ends a second copy and gives what it wrote.
QString finishedOutput(QProcess &p)
{
    EXPECT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return QString::fromUtf8(p.readAllStandardError());
}

// Starts a later copy with `env`: it wakes `first`, says so, and ends with status 0
// while `first` runs on.
void expectALaterCopyWakes(const QProcess &first, const QProcessEnvironment &env)
{
    QProcess later;
    startHost(later, env);
    const QString output = finishedOutput(later);
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_TRUE(output.contains(host::kAlreadyRunningText)) << output.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A killed copy leaves its socket file; sockets outside the test's folders are removed
// when the test ends.
struct SocketSweep {
    QString dataFolder;
    ~SocketSweep()
    {
        for (const QString &path : host::activationSocketCandidates(dataFolder)) QLocalServer::removeServer(path);
    }
};

} // namespace

TEST(SingleInstance, TheLockLivesInThePrivateDataFolder)
{
    // A data folder of an older release, readable by others, is tightened.
    const QString expected = FileUtil::directoryPath(DirectoryType::applicationSupport);
    ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0755), 0);
    QFile old(lockPathIn(expected));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    ASSERT_EQ(::chmod(QFile::encodeName(lockPathIn(expected)).constData(), 0644), 0);

    const QString folder = host::dataFolder();
    EXPECT_EQ(folder, expected) << "host and application must agree on the data folder";
    EXPECT_EQ(modeOf(folder), 0700);
    const auto first = host::acquireSingleInstanceLock(folder);
    ASSERT_EQ(first.kind, host::LockOutcome::Kind::Acquired);
    EXPECT_EQ(modeOf(lockPathIn(folder)), 0600);
    ::close(first.fd);

    EXPECT_EQ(host::acquireSingleInstanceLock(QString()).kind, host::LockOutcome::Kind::Failed);
}

TEST(SingleInstance, SocketPathsFitAnAddressAndBelongToOneDataFolder)
{
    const QString folder = host::dataFolder();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString tooLong = testenv::testRoot() + QLatin1Char('/') + QString(120, QLatin1Char('r'));
    ASSERT_TRUE(QDir().mkpath(tooLong));
    const QString other = testenv::testRoot() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    const QString link = testenv::testRoot() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(folder, link));

    struct Case {
        const char *what;
        QString runtime; // empty: no runtime folder in the environment
        bool firstInRuntime;
    };
    const Case cases[] = {
        {"runtime folder", runtime, true},
        {"runtime folder too long for an address", tooLong, false},
        {"no runtime folder", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.runtime.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
        else qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.runtime));
        const QStringList paths = host::activationSocketCandidates(folder);
        ASSERT_FALSE(paths.isEmpty());
        for (const QString &p : paths) EXPECT_LE(QFile::encodeName(p).size(), 107) << p.toStdString();
        const QString looked = c.runtime.isEmpty() ? runtime : c.runtime;
        EXPECT_EQ(paths.first().startsWith(looked + QLatin1Char('/')), c.firstInRuntime);
        EXPECT_TRUE(paths.last().startsWith(QStringLiteral("/tmp/sorvantine-%1/").arg(::getuid())));
        // One name per data folder, the same through a link to it.
        EXPECT_EQ(host::activationSocketCandidates(link), paths);
        EXPECT_NE(host::activationSocketCandidates(other).first(), paths.first());
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

TEST(SingleInstance, SecondCopyWakesTheFirstAndExitsAtOnce)
{
    // This test process is the running copy: it holds the lock and listens.
    const QString folder = host::dataFolder();
    const auto lock = host::acquireSingleInstanceLock(folder);
    ASSERT_EQ(lock.kind, host::LockOutcome::Kind::Acquired);
    host::ActivationServer server;
    ASSERT_TRUE(server.listen(folder));
    EXPECT_EQ(modeOf(QFileInfo(server.socketPath()).absolutePath()), 0700);
    QObject::connect(&server, &host::ActivationServer::activationRequested, &host::revealMainWindow);

    host::MainWindow window;
    window.resize(400, 300);
    window.showMinimized();
    window.hide();
    ASSERT_FALSE(window.isVisible());

    QProcess second;
    QElapsedTimer clock;
    clock.start();
    startHost(second);
    ASSERT_TRUE(testenv::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 5000));
    // The one-second bound is checked by the desktop test, which runs alone; here other
    // test programs share the machine, so only a hang is caught.
    EXPECT_LT(clock.elapsed(), 3000) << "the second copy must end at once";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(host::kAlreadyRunningText));

    ASSERT_TRUE(testenv::waitUntil([&] { return window.isVisible(); }, 3000));
    EXPECT_FALSE(window.isMinimized());
    ::close(lock.fd);
}

TEST(SingleInstance, CopiesThatSeeOtherRuntimeFoldersStillShareOneDataFolder)
{
    const QString folder = host::dataFolder();
    SocketSweep sweep{folder};
    auto envWith = [](const QString &runtime) {
        auto env = QProcessEnvironment::systemEnvironment();
        if (runtime.isEmpty()) {
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        } else {
            QDir().mkpath(runtime);
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        }
        return env;
    };
    QProcess first;
    startHost(first, envWith(testenv::testRoot() + QStringLiteral("/desktop-session")));
    ASSERT_TRUE(testenv::waitUntil([&] { return lockHeldElsewhere(folder); }, 10000));

    // A shell with another runtime folder, and one with none (su, ssh, a launcher
    // that clears it): each wakes the first copy and ends with status 0.
    for (const QString &runtime : {testenv::testRoot() + QStringLiteral("/ssh-session"), QString()}) {
        SCOPED_TRACE(runtime.toStdString());
        expectALaterCopyWakes(first, envWith(runtime));
    }
    stop(first);
}

TEST(SingleInstance, ALongHomeWithoutARuntimeFolderStillWakes)
{
    // A 100-character home: the data folder's own path is far beyond a socket address.
    QString home = testenv::testRoot() + QStringLiteral("/h");
    home += QString(100 - home.size(), QLatin1Char('x'));
    ASSERT_EQ(home.size(), 100);
    ASSERT_TRUE(QDir().mkpath(home));
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString folder = home + QStringLiteral("/.local/share/Sorvantine");
    SocketSweep sweep{folder};

    QProcess first;
    startHost(first, env);
    ASSERT_TRUE(testenv::waitUntil([&] { return lockHeldElsewhere(folder); }, 10000));
    expectALaterCopyWakes(first, env);
    stop(first);
}

TEST(SingleInstance, AWakeUpThatReachesNobodyIsNotReportedAsOne)
{
    // The lock is held, but nobody listens: the second copy says so.
    const QString folder = host::dataFolder();
    const auto lock = host::acquireSingleInstanceLock(folder);
    ASSERT_EQ(lock.kind, host::LockOutcome::Kind::Acquired);
    QProcess second;
    startHost(second);
    const QString output = finishedOutput(second);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(output.contains(host::kWakeFailedText)) << output.toStdString();
    EXPECT_FALSE(output.contains(host::kAlreadyRunningText));
    ::close(lock.fd);
}

TEST(SingleInstance, UnusableDataFolderEndsWithStatusOneAndTheLogText)
{
    // A file where the data folder should be: the lock cannot be set up (this holds
    // even for root, unlike a read-only folder).
    const QString blocker = testenv::testRoot() + QStringLiteral("/not-a-folder");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), blocker);
    startHost(p, env);
    const QString output = finishedOutput(p);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(output.contains(host::kLockFailedText)) << output.toStdString();
}

TEST(SingleInstance, ACrashedCopyDoesNotBlockTheNextStart)
{
    const QString folder = host::dataFolder();
    QProcess crashed;
    startHost(crashed);
    ASSERT_TRUE(testenv::waitUntil([&] { return lockHeldElsewhere(folder); }, 10000));
    ::kill(pid_t(crashed.processId()), SIGKILL);
    ASSERT_TRUE(crashed.waitForFinished(5000));
    EXPECT_FALSE(lockHeldElsewhere(folder));

    // The next start takes the stale lock file and replaces the stale socket...
    QProcess next;
    startHost(next);
    ASSERT_TRUE(testenv::waitUntil([&] { return lockHeldElsewhere(folder); }, 10000));
    EXPECT_EQ(next.state(), QProcess::Running);

    // ...so a further copy reaches it and ends with status 0.
    QProcess third;
    startHost(third);
    const QString output = finishedOutput(third);
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(output.contains(host::kAlreadyRunningText)) << output.toStdString();
    EXPECT_EQ(next.state(), QProcess::Running);
    stop(next);
}
