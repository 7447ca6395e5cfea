// A process that stored its word-count report and was killed (SIGKILL) before the
// report left: started again, it sends that report, and the service counts the words
// once. And a process that quits right after its room channel dropped ends.

#include "spelling/spelling_fixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace spellingtest {
namespace {

// Runs a probe program as a child process against the fake services held by the test, and judges
// it by its standard output, its exit code and what the services recorded. Probes of one test
// share a temporary home directory, so what a killed probe wrote to its settings is still there
// for the next one. One test kills a probe after its report is stored but before it is sent, then
// starts a second probe with the same token. The other checks that a probe quitting during a
// dropped connection really ends.
class WordCountKillTest : public SpellingFixture {
protected:
    QProcessEnvironment childEnvironment() const
    {
        // Starts from the system environment so that the probe still finds its libraries; the
        // entries below replace those that lead to the user's own files and desktop.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = home.path();
        // mkpath also succeeds when the directory exists, so a second probe finds the first one's
        // files.
        for (const char *sub : {"home", "config", "data", "cache", "state", "runtime"}) QDir(root).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        // Nothing here creates this socket, so the probe cannot reach the desktop's session bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // A failed ASSERT leaves only this helper; the calling test goes on, and its wait then ends at
    // once on NotRunning.
    void startProbe(QProcess &probe, const QStringList &arguments)
    {
        probe.setProcessEnvironment(childEnvironment());
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        probe.start(QStringLiteral(SORV_WORD_COUNT_PROBE), arguments);
        ASSERT_TRUE(probe.waitForStarted(10'000));
    }

    QTemporaryDir home{testenv::testRoot() + QStringLiteral("/probe-XXXXXX")};
};

TEST_F(WordCountKillTest, AReportStoredBeforeTheKillIsSentOnceAfterTheRestart)
{
    rooms->addRoom(17, Json{{"status", "2"}, {"mode", "1"}, {"target", 3000}});
    rooms->addMember(17, kUserId, Json{{"status", "3"}, {"deviceUuid", kDevice}, {"wordCount", 0}});
    const QString token = accounts->issueToken(kUserId);

    QProcess typing;
    startProbe(typing, {QStringLiteral("type"), service->baseUrl(), token, QStringLiteral("3")});
    QByteArray said;
    ASSERT_TRUE(testenv::waitUntil(
        [&] {
            // Output is gathered across reads because the marker may arrive in pieces. An early
            // exit ends the wait too, which is why the marker is asserted again afterwards.
            said += typing.readAllStandardOutput();
            return said.contains("about-to-send") || typing.state() == QProcess::NotRunning;
        },
        60'000))
        << typing.readAllStandardError().toStdString();
    ASSERT_TRUE(said.contains("about-to-send")) << typing.readAllStandardError().right(4000).toStdString();
    typing.kill(); // SIGKILL: no clean-up of any kind
    ASSERT_TRUE(typing.waitForFinished(10'000));
    EXPECT_TRUE(channels->receivedOf(1010).isEmpty()); // it never left
    EXPECT_EQ(rooms->wordCount(17, kUserId), 0);

    QProcess again;
    again.setStandardErrorFile(home.filePath(QStringLiteral("restart.log")));
    startProbe(again, {QStringLiteral("restart"), service->baseUrl(), token});
    // The result is kept instead of asserted here, so that a hanging probe is killed and its log
    // read first.
    const bool finished = testenv::waitUntil([&] { return again.state() == QProcess::NotRunning; }, 60'000);
    if (!finished) {
        again.kill();
        again.waitForFinished(5'000);
    }
    QFile log(home.filePath(QStringLiteral("restart.log")));
    log.open(QIODevice::ReadOnly);
    ASSERT_TRUE(finished) << log.readAll().right(6000).toStdString();
    const QByteArray out = again.readAllStandardOutput();
    EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().right(4000).toStdString();
    EXPECT_TRUE(out.contains("settled 3")) << out.toStdString();
    EXPECT_EQ(rooms->wordCount(17, kUserId), 3);
    ASSERT_EQ(channels->receivedOf(1010).size(), 1);
    EXPECT_EQ(channels->receivedOf(1010)[0].fields["sequence"], 1);
    EXPECT_EQ(channels->receivedOf(1010)[0].fields["targetWordCount"], 3);
    // A count of 3 alone would not show a repeat, because a report carries the total and not a
    // difference; the number of applied reports does.
    EXPECT_EQ(rooms->appliedReports.size(), 1);
}


// The connection drops and the program quits on the same turn, the dropped transport
// still waiting for its later turn: tearing the application down ends the process.
TEST_F(WordCountKillTest, QuittingRightAfterTheChannelDroppedEndsTheProcess)
{
    const QString token = accounts->issueToken(kUserId);
    QProcess quitting;
    quitting.setStandardErrorFile(home.filePath(QStringLiteral("quit.log")));
    startProbe(quitting, {QStringLiteral("quit"), service->baseUrl(), token});
    const bool ended = testenv::waitUntil([&] { return quitting.state() == QProcess::NotRunning; }, 30'000);
    const QByteArray out = quitting.readAllStandardOutput();
    if (!ended) {
        quitting.kill();
        quitting.waitForFinished(5'000);
    }
    QFile log(home.filePath(QStringLiteral("quit.log")));
    log.open(QIODevice::ReadOnly);
    EXPECT_TRUE(out.contains("quitting")) << log.readAll().right(4000).toStdString();
    ASSERT_TRUE(ended) << "the process did not end after quitting";
    // A crash also leaves the process not running, so the kind of exit is checked as well.
    EXPECT_EQ(quitting.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quitting.exitCode(), 0);
}

} // namespace
} // namespace spellingtest
