// A writer process that committed statistics with pet events is killed (SIGKILL),
// before its drain or while the reply to its upload was on its way; after the restart
// the events are sent from the outbox and the service counts each of them once.

#include "pet_writing_fixture.h"

#include "data/pet/pet_writing_transport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

namespace pettest {
namespace {

class PetWriterKilled : public PetWritingFixture {
protected:
    // Starts the writer, waits until it committed its batch (and, with `drain`, until its
    // upload reached the service) and kills it.
    void runAndKillWriter(bool drain)
    {
        QProcess writer;
        writer.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        writer.start(QStringLiteral(SORV_BIN_DIR "/pet_writer"),
                     {QStringLiteral("--base-url"), service->baseUrl(), QStringLiteral("--user"), QStringLiteral("7"),
                      QStringLiteral("--token"), accounts->issueToken(7), QStringLiteral("--drain"),
                      drain ? QStringLiteral("yes") : QStringLiteral("no")});
        ASSERT_TRUE(writer.waitForStarted(10000));
        QByteArray out;
        ASSERT_TRUE(testenv::waitUntil(
            [&] {
                out += writer.readAllStandardOutput();
                return out.contains("\"saved\"") || writer.state() == QProcess::NotRunning;
            },
            60000))
            << writer.readAllStandardError().toStdString();
        ASSERT_TRUE(out.contains("kill-2")) << out.toStdString() << writer.readAllStandardError().toStdString();
        if (drain) ASSERT_TRUE(testenv::waitUntil([&] { return pet->uploads.size() == 1; }, 30000));
        ::kill(pid_t(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(10000));
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
    }

    void restartAndDrain()
    {
        auto clock = std::make_shared<PetClock>();
        EXPECT_TRUE(testenv::await(PetWritingTransport::drain(CancelToken::create(), clock, [] { return true; },
                                                              QStringLiteral("writer-device"), 7, [](QString) {})));
    }
};

} // namespace

TEST_F(PetWriterKilled, BeforeItsDrain)
{
    runAndKillWriter(false);
    EXPECT_EQ(storedIds(), QStringList({"kill-0", "kill-1", "kill-2"}));
    restartAndDrain();
    EXPECT_EQ(pet->ledger.size(), 3);
    for (const QString &id : {QStringLiteral("kill-0"), QStringLiteral("kill-1"), QStringLiteral("kill-2")})
        EXPECT_EQ(pet->receipts.value(id), 1) << id.toStdString();
    EXPECT_TRUE(storedIds().isEmpty());
}

TEST_F(PetWriterKilled, WhileTheReplyWasOnItsWay)
{
    pet->applyThenHoldWriting = true;
    runAndKillWriter(true);
    EXPECT_EQ(pet->ledger.size(), 3);
    EXPECT_EQ(storedIds(), QStringList({"kill-0", "kill-1", "kill-2"}));
    pet->applyThenHoldWriting = false;
    restartAndDrain();
    // Sent again with the same ids, counted once.
    EXPECT_EQ(pet->ledger.size(), 3);
    for (const QString &id : {QStringLiteral("kill-0"), QStringLiteral("kill-1"), QStringLiteral("kill-2")})
        EXPECT_EQ(pet->receipts.value(id), 2) << id.toStdString();
    EXPECT_EQ(pet->uploads.last()["events"][0]["eventId"], "kill-0");
    EXPECT_TRUE(storedIds().isEmpty());
}

} // namespace pettest
