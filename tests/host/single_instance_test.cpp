// One running copy per user, across real processes.

#include "main_window.h"
#include "single_instance.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kHost = QStringLiteral(SORV_BIN_DIR "/Sorvantine");

QString lockPath()
{
    return host::singleInstanceFolder() + QLatin1Char('/') + QLatin1String(host::kLockFileName);
}

// True while some other process holds the lock (lockf locks belong to processes).
int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

bool lockHeldElsewhere()
{
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR);
    if (fd < 0) return false;
    const bool held = ::lockf(fd, F_TEST, 0) != 0;
    ::close(fd);
    return held;
}

void startHost(QProcess &p)
{
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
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

} // namespace

TEST(SingleInstance, LockFolderIsPrivateAndLockIsExclusivePerProcess)
{
    const QString folder = host::singleInstanceFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    EXPECT_EQ(modeOf(folder), 0700);

    const auto first = host::acquireSingleInstanceLock(folder);
    ASSERT_EQ(first.kind, host::LockOutcome::Kind::Acquired);
    EXPECT_EQ(modeOf(lockPath()), 0600);
    ::close(first.fd);

    EXPECT_EQ(host::acquireSingleInstanceLock(QString()).kind, host::LockOutcome::Kind::Failed);
}

TEST(SingleInstance, SecondCopyWakesTheFirstAndExitsAtOnce)
{
    // This test process is the running copy: it holds the lock and listens.
    const QString folder = host::singleInstanceFolder();
    const auto lock = host::acquireSingleInstanceLock(folder);
    ASSERT_EQ(lock.kind, host::LockOutcome::Kind::Acquired);
    host::ActivationServer server;
    ASSERT_TRUE(server.listen(folder));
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

TEST(SingleInstance, UnusableLockFolderEndsWithStatusOneAndTheLogText)
{
    // A file where the runtime folder should be: the lock cannot be set up (this
    // holds even for root, unlike a read-only folder).
    const QString blocker = testenv::testRoot() + QStringLiteral("/not-a-folder");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), blocker);
    p.setProcessEnvironment(env);
    p.start(kHost, {});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(host::kLockFailedText));
}

TEST(SingleInstance, ACrashedCopyDoesNotBlockTheNextStart)
{
    QProcess crashed;
    startHost(crashed);
    ASSERT_TRUE(testenv::waitUntil(lockHeldElsewhere, 10000));
    ::kill(pid_t(crashed.processId()), SIGKILL);
    ASSERT_TRUE(crashed.waitForFinished(5000));
    EXPECT_FALSE(lockHeldElsewhere());

    // The next start takes the stale lock file and replaces the stale socket...
    QProcess next;
    startHost(next);
    ASSERT_TRUE(testenv::waitUntil(lockHeldElsewhere, 10000));
    EXPECT_EQ(next.state(), QProcess::Running);

    // ...so a further copy reaches it and ends with status 0.
    QProcess third;
    startHost(third);
    ASSERT_TRUE(third.waitForFinished(5000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(next.state(), QProcess::Running);
    stop(next);
}
