// A process killed outright (SIGKILL) while it saves the task list or while it transfers
// a package: the next start reads a whole task list and resumes at the part's length.
// The test starts its own program again as the child that is killed.

#include "await.h"
#include "restored_account.h"
#include "speech_package_zip.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"
#include "fake_service/fake_speech.h"

#include "data/http/http_settings.h"
#include "data/speech/speech_api.h"
#include "data/speech/speech_download.h"
#include "data/speech/speech_download_store.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>

#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

using namespace speechvoices;

constexpr qint64 kKillUser = 7;
constexpr qint64 kStallBytes = 1'500'000;
constexpr int kKillRecords = 40;
const char *const kRoleVariable = "SORV_SPEECH_KILL_ROLE";
const char *const kPathVariable = "SORV_SPEECH_KILL_PATH";

// One task record of the list the child keeps saving; `round` tells the saves apart.
core::Json killTaskRecord(qint64 id, int round)
{
    return core::Json{{"packageId", id},
                      {"requestNo", "R" + std::to_string(id)},
                      {"installationId", "install-1"},
                      {"platform", "linux"},
                      {"clientVersion", "1.0.0"},
                      {"expectedSha256", std::string(64, 'a')},
                      {"orderNo", "A" + std::to_string(id)},
                      {"expiresAt", 1767574800000 + round},
                      {"round", round}};
}

// The service, the account of user 7 and a package of a little over 4 MiB whose
// archive the parent wrote.
struct KillWorld {
    std::shared_ptr<testenv::VirtualTime> vt = testenv::VirtualTime::install();
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::SpeechService> speech;
    std::shared_ptr<Account> account;
    QByteArray archive;
    SpeechPackageEntity package;

    explicit KillWorld(const QByteArray &bytes, qint64 unpackedBytes) : archive(bytes)
    {
        testenv::await(HiveUtil::init());
        if (!PackageUtil::instance().isInitialized()) testenv::await(PackageUtil::instance().init());
        service = std::make_unique<fake::Service>();
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        speech = std::make_unique<fake::SpeechService>(*service);
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"),
                             nlohmann::ordered_json{{"id", kKillUser}, {"nick", "青山"}});
        account = testenv::restoreAccount(kKillUser, accounts->issueToken(kKillUser));
        package.id = 3;
        package.name = QStringLiteral("中文女声");
        package.sha256 = QString::fromLatin1(sha(archive));
        package.sizeBytes = archive.size();
        package.unpackedBytes = unpackedBytes;
        package.compatible = true;
        speech->serveFile(QStringLiteral("/files/pkg.zip"), archive);
        speech->order = {{"orderNo", "A1"},
                         {"sha256", package.sha256.toStdString()},
                         {"downloadUrl", (service->baseUrl() + "/files/pkg.zip").toStdString()},
                         {"packageId", 3},
                         {"sizeBytes", package.sizeBytes}};
    }
    ~KillWorld()
    {
        vt->runPending();
        account.reset();
        speech.reset();
        accounts.reset();
        service.reset();
    }

    std::shared_ptr<SpeechDownload> download() const
    {
        auto d = std::make_shared<SpeechDownload>(std::make_shared<SpeechApi>(), kKillUser, [] { return true; },
                                                  SpeechDownload::ClientFactory{},
                                                  [](const QString &) { return qint64(1) << 40; });
        testenv::await(d->init());
        return d;
    }
};

// The archive file and its unpacked size, as both processes use them.
std::pair<QByteArray, qint64> makeKillArchive(const QString &path)
{
    std::vector<Entry> entries = goodEntries();
    QByteArray licence(4 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator random(11);
    random.fillRange(reinterpret_cast<quint32 *>(licence.data()), licence.size() / 4);
    for (Entry &e : entries)
        if (e.name == "LICENSE") e.data = licence;
    writeZip(path, entries);
    return {readAll(path), unpacked(entries)};
}

void tellParent(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// The child: started by the tests below with the role and a path in its environment.
// Never run on its own (a disabled test).
TEST(SpeechDownloadKill, DISABLED_ChildProcess)
{
    const QByteArray role = qgetenv(kRoleVariable);
    const QString path = QString::fromLocal8Bit(qgetenv(kPathVariable));
    const pid_t parent = getppid();
    if (role == "tasks") {
        // Saves the list over and over until it is killed (or its parent is gone).
        for (int round = 1; round < 1'000'000 && getppid() == parent; ++round) {
            std::map<qint64, core::Json> records;
            for (qint64 id = 1; id <= kKillRecords; ++id) records[id] = killTaskRecord(id, round);
            SpeechDownloadStore::saveTasks(path, records);
            tellParent("saved " + QByteArray::number(round));
        }
    } else if (role == "transfer") {
        const QByteArray archive = readAll(path);
        KillWorld world(archive, QByteArray(qgetenv("SORV_SPEECH_KILL_UNPACKED")).toLongLong());
        world.speech->stallAfter = kStallBytes;
        auto d = world.download();
        tellParent("root " + QFile::encodeName(d->root));
        auto downloading = d->download(world.package);
        // The transfer stalls; the parent kills this process while it waits.
        testenv::waitUntil([&] { return getppid() != parent; }, 120000);
        Q_UNUSED(downloading);
    }
}

class SpeechDownloadKillTest : public testing::Test {
protected:
    // Starts the child with `role`; its lines of output go to `lines`.
    void start(const QByteArray &role, const QString &path, const QByteArray &unpacked = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRoleVariable), QString::fromLatin1(role));
        env.insert(QString::fromLatin1(kPathVariable), path);
        env.insert(QStringLiteral("SORV_SPEECH_KILL_UNPACKED"), QString::fromLatin1(unpacked));
        child.setProcessEnvironment(env);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--gtest_also_run_disabled_tests"),
                            QStringLiteral("--gtest_filter=SpeechDownloadKill.DISABLED_ChildProcess")});
        child.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&child, &QProcess::readyReadStandardOutput, [this] {
            while (child.canReadLine()) lines.append(QString::fromLocal8Bit(child.readLine()).trimmed());
        });
        child.start();
        ASSERT_TRUE(child.waitForStarted(10000));
    }
    void killChild()
    {
        child.kill(); // SIGKILL: nothing of the child's runs afterwards
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    }
    int lastSavedRound() const
    {
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines[i].startsWith(QStringLiteral("saved "))) return lines[i].mid(6).toInt();
        return 0;
    }
    void TearDown() override
    {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(10000);
        }
    }

    QProcess child;
    QStringList lines;
};

TEST_F(SpeechDownloadKillTest, AKillWhileSavingTasksLeavesAWholeList)
{
    const QString root = testenv::testRoot() + QStringLiteral("/kill-tasks");
    // Kills after more and more saves, so they land at different points of a save.
    for (int after : {1, 2, 5, 17, 40, 101}) {
        SCOPED_TRACE(after);
        QDir(root).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root));
        lines.clear();
        start("tasks", root);
        ASSERT_TRUE(testenv::waitUntil([&] { return lastSavedRound() >= after; }, 60000));
        killChild();
        const int reported = lastSavedRound();

        const auto loaded = SpeechDownloadStore::loadTasks(root);
        ASSERT_FALSE(loaded.unreadable);
        ASSERT_EQ(int(loaded.records.size()), kKillRecords);
        // One save's whole list: every record of the same round, no older than the last
        // one the child saw finish (the one under way may already have taken the name).
        const int round = loaded.records.begin()->second["round"].get<int>();
        EXPECT_GE(round, reported);
        EXPECT_LE(round, reported + 1);
        for (const auto &[id, record] : loaded.records) EXPECT_EQ(record, killTaskRecord(id, round));
    }
}

TEST_F(SpeechDownloadKillTest, AKillDuringTheTransferResumesAtThePartsLength)
{
    const QString archivePath = testenv::testRoot() + QStringLiteral("/kill.zip");
    const auto [archive, unpackedBytes] = makeKillArchive(archivePath);
    start("transfer", archivePath, QByteArray::number(unpackedBytes));
    ASSERT_TRUE(testenv::waitUntil(
        [&] { return lines.filter(QRegularExpression(QStringLiteral("^root "))).size() == 1; }, 60000));
    const QString childRoot = lines.filter(QRegularExpression(QStringLiteral("^root ")))[0].mid(5);
    const QString sha256 = QString::fromLatin1(sha(archive));
    const QString childPart = childRoot + QLatin1Char('/') + sha256 + QStringLiteral(".zip.part");
    ASSERT_TRUE(testenv::waitUntil([&] { return QFileInfo(childPart).size() == kStallBytes; }, 60000));
    killChild();

    // This process starts where the child's files are: its folder of user 7 takes them.
    KillWorld world(archive, unpackedBytes);
    const QString root = SpeechDownloadStore::userRoot(kKillUser);
    ASSERT_TRUE(QDir().mkpath(root));
    for (const QString &name : QDir(childRoot).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(childRoot + QLatin1Char('/') + name, root + QLatin1Char('/') + name)) << name.toStdString();

    auto d = world.download();
    ASSERT_FALSE(d->tasksUnreadable);
    ASSERT_EQ(d->tasks.size(), 1u);
    EXPECT_EQ(d->statuses.at(3).phase, SpeechDownloadPhase::paused);
    EXPECT_EQ(d->statuses.at(3).receivedBytes, kStallBytes);
    testenv::await(d->download(world.package));
    ASSERT_FALSE(world.speech->ranges.isEmpty());
    EXPECT_EQ(world.speech->ranges.last(), QByteArray("bytes=") + QByteArray::number(kStallBytes) + "-");
    EXPECT_TRUE(d->installed.contains(sha256));
    EXPECT_FALSE(QFile::exists(root + QLatin1Char('/') + sha256 + QStringLiteral(".zip.part")));
}

} // namespace
