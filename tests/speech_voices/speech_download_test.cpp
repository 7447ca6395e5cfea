// Voice package downloads against the fake service: a package archive made here, its
// order, the file route with ranges and cuts, and the folders of user 7.

#include "await.h"
#include "log_capture.h"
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
#include "data/speech/speech_download_service.h"
#include "event/event_bus.h"
#include "event/token_invalid_event.h"
#include "data/speech/speech_download_store.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"
#include "utils/state_error.h"

#include <QDir>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using namespace speechvoices;

// Runs whole downloads against a fake service in the same process and checks the files, task
// records, messages, requested ranges and reports that result. SetUp makes a package, an archive
// and an order that agree with one another; the tests then disturb one of them, the transfer or
// the session. make() builds a new download object that loads its state from user 7's folder,
// which is how a restart is played, and failureOf() turns a failed run into the text a person
// would see. The fake's `ranges` and `reports` grow through a test, so checks on their size or
// last element depend on the runs before.
class SpeechDownloadTest : public testing::Test {
protected:
    static constexpr qint64 kDownloadUser = 7;

    void SetUp() override
    {
        // Installed before the service and the account, so that what they schedule runs on virtual
        // time.
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        // PackageUtil is one instance for the whole process, so an earlier test may have
        // initialised it already.
        if (!PackageUtil::instance().isInitialized()) testenv::await(PackageUtil::instance().init());
        service = std::make_unique<fake::Service>();
        // The address is known once the fake service exists, and it has to be stored before a test
        // sends its first request.
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        speech = std::make_unique<fake::SpeechService>(*service);
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"),
                             nlohmann::ordered_json{{"id", kDownloadUser}, {"nick", "青山"}});
        token = accounts->issueToken(kDownloadUser);
        account = testenv::restoreAccount(kDownloadUser, token);

        // A package whose archive passes 3 MiB: a licence of incompressible bytes.
        std::vector<Entry> entries = goodEntries();
        // The buffer may start uninitialised because fillRange() covers all of it: 4'194'304 bytes
        // are 1'048'576 values of four bytes.
        QByteArray licence(4 * 1024 * 1024, Qt::Uninitialized);
        // The fixed seed gives the same bytes on each run, so the offsets used for cuts and
        // resumes stay valid.
        QRandomGenerator random(7);
        random.fillRange(reinterpret_cast<quint32 *>(licence.data()), licence.size() / 4);
        for (Entry &e : entries)
            if (e.name == "LICENSE") e.data = licence;
        const QString zipPath = testenv::testRoot() + "/made.zip";
        writeZip(zipPath, entries);
        // Read back from disk so that the digest and size in the package describe the very bytes
        // the service sends.
        archive = readAll(zipPath);
        package.id = 3;
        package.name = QStringLiteral("中文女声");
        package.sha256 = QString::fromLatin1(sha(archive));
        package.sizeBytes = archive.size();
        package.unpackedBytes = unpacked(entries);
        package.compatible = true;
        speech->serveFile(QStringLiteral("/files/pkg.zip"), archive);
        // Digest, size and package id have to agree with the package, or the download is refused
        // as not matching its order. The query in the address is there for the log test, which
        // looks for its value.
        speech->order = {{"orderNo", "A1"},
                         {"sha256", package.sha256.toStdString()},
                         {"downloadUrl", (service->baseUrl() + "/files/pkg.zip?token=secret").toStdString()},
                         {"packageId", 3},
                         {"sizeBytes", package.sizeBytes}};
    }
    void TearDown() override
    {
        // Scheduled work runs while the account and the fakes still exist. The service goes last
        // because the two other fakes were built on it.
        vt->runPending();
        account.reset();
        speech.reset();
        accounts.reset();
        service.reset();
    }

    // The free space is a fixed answer, not that of the real disk. The default of 2^40 bytes keeps
    // the space check out of tests that are about something else.
    std::shared_ptr<SpeechDownload> make(qint64 freeBytes = qint64(1) << 40)
    {
        auto d = std::make_shared<SpeechDownload>(std::make_shared<SpeechApi>(), kDownloadUser, [] { return true; },
                                                  SpeechDownload::ClientFactory{},
                                                  [freeBytes](const QString &) { return freeBytes; });
        testenv::await(d->init());
        return d;
    }

    // An empty string means that no exception came out, which holds for a paused run as well as
    // for a finished one.
    QString failureOf(const std::shared_ptr<SpeechDownload> &d, const SpeechPackageEntity &p)
    {
        try {
            testenv::await(d->download(p));
        } catch (const std::exception &) {
            return SpeechDownloadStore::safeError(std::current_exception());
        }
        return QString();
    }

    QString root() const { return SpeechDownloadStore::userRoot(kDownloadUser); }
    // Named by the digest, so a new object finds the partial file of the same package again.
    QString part() const { return root() + "/" + package.sha256 + ".zip.part"; }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::SpeechService> speech;
    std::shared_ptr<Account> account;
    QByteArray archive;
    SpeechPackageEntity package;
    QString token;
};

TEST_F(SpeechDownloadTest, AFullDownloadInstallsThePackage)
{
    auto d = make();
    int told = 0;
    d->addListener([&] { ++told; });
    testenv::await(d->download(package));
    EXPECT_TRUE(d->installed.contains(package.sha256));
    EXPECT_TRUE(d->tasks.empty());
    EXPECT_FALSE(QFile::exists(part()));
    EXPECT_FALSE(QFileInfo::exists(root() + "/" + package.sha256 + ".staging"));
    EXPECT_TRUE(QFile::exists(root() + "/" + package.sha256 + "/installed.json"));
    EXPECT_EQ(d->statuses.at(3).phase, SpeechDownloadPhase::installed);
    EXPECT_EQ(d->message, QStringLiteral("安装完成，请手动选择音色"));
    EXPECT_FALSE(d->busy);
    // Listeners must not be told of every chunk: 211 calls at most for an archive of more than 3
    // MiB.
    EXPECT_LE(told, 201 + 10);
    ASSERT_EQ(speech->reports.size(), 1);
    EXPECT_EQ(speech->reports[0]["action"], "complete");
    // One request from the beginning, recorded as an empty range.
    EXPECT_EQ(speech->ranges, QList<QByteArray>({QByteArray()}));
    // Installed: another download does nothing; a new object finds it on disk.
    testenv::await(d->download(package));
    // Still the one transfer of the first run.
    EXPECT_EQ(speech->ranges.size(), 1);
    EXPECT_TRUE(make()->installed.contains(package.sha256));
}

TEST_F(SpeechDownloadTest, ARestartResumesFromThePartAndACutStreamGoesOnNextTime)
{
    // Has to exist before the first run, whose start and failure lines are checked below.
    testenv::LogCapture log;
    {
        auto d = make();
        speech->cutAfter = 1'000'000;
        EXPECT_EQ(failureOf(d, package), QStringLiteral("下载未完成，请继续当前任务"));
        EXPECT_EQ(d->statuses.at(3).phase, SpeechDownloadPhase::failed);
        ASSERT_EQ(speech->reports.size(), 1);
        EXPECT_EQ(speech->reports[0]["action"], "failure");
        EXPECT_EQ(speech->reports[0]["body"]["error"], "下载未完成，请继续当前任务");
        // Without this the resumed transfer further down would be cut as well.
        speech->cutAfter.reset();
    }
    // The download address's signed query and the login token never reach the log.
    EXPECT_TRUE(log.contains(QStringLiteral("[speech] 开始下载语音资源：") + service->baseUrl() + "/files/pkg.zip"));
    EXPECT_TRUE(log.contains(QStringLiteral("[speech] 语音资源下载失败：下载未完成，请继续当前任务")));
    for (const QString &line : log.rawLines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("token=secret"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
    }
    // As after a restart: 3 MiB on disk.
    QFile f(part());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // These are the archive's own first bytes, so the finished file still matches the digest after
    // the rest is appended.
    f.write(archive.left(3'145'728));
    f.close();
    auto d = make();
    // The earlier object ended as failed; a new one shows the task as paused, with the count taken
    // from the part's length.
    EXPECT_EQ(d->statuses.at(3).detail(), QStringLiteral("已暂停 · 已下载 3.0 MB，可继续下载"));
    // Read before the run, because a finished download removes its task.
    const QString requestNo = QString::fromStdString(d->tasks.at(3)["requestNo"].get<std::string>());
    testenv::await(d->download(package));
    EXPECT_EQ(speech->ranges.last(), QByteArray("bytes=3145728-"));
    EXPECT_TRUE(d->installed.contains(package.sha256));
    // The order request is looked up third from the end, so a further request late in the run
    // would shift this index. The same number shows that the old task was continued and no new one
    // begun.
    EXPECT_EQ(QString::fromStdString(service->requests()[service->requests().size() - 3].json()["requestNo"].get<std::string>()),
              requestNo);
}

TEST_F(SpeechDownloadTest, RangeAnswersAndSizes)
{
    QFile f(part());
    QDir().mkpath(root());
    const auto writePart = [&](qsizetype n) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(archive.left(n));
        f.close();
    };
    // Bad content ranges keep the part.
    for (auto answer : {fake::SpeechService::RangeAnswer::startElsewhere, fake::SpeechService::RangeAnswer::otherTotal,
                        fake::SpeechService::RangeAnswer::endsEarly}) {
        // Written anew for each answer, so every round asks for the range from byte 1000 and none
        // depends on what the round before left.
        writePart(1000);
        speech->rangeAnswer = answer;
        EXPECT_EQ(failureOf(make(), package), QStringLiteral("下载服务器不支持正确的断点续传"));
        EXPECT_EQ(QFileInfo(part()).size(), 1000);
    }
    // A 200 to a range starts again at 0.
    speech->rangeAnswer = fake::SpeechService::RangeAnswer::whole;
    auto d = make();
    testenv::await(d->download(package));
    // The part still held 1000 bytes when the whole file arrived. Appending to it would have given
    // a file 1000 bytes too long, which could not pass the check.
    EXPECT_TRUE(d->installed.contains(package.sha256));
}

TEST_F(SpeechDownloadTest, RefusalsBeforeAnyTransfer)
{
    // Space: 100 MB archive, 300 MB unpacked, 40 MB on disk: 360 MB + 16 MiB.
    SpeechPackageEntity big = package;
    big.sizeBytes = 100'000'000;
    big.unpackedBytes = 300'000'000;
    QDir().mkpath(root());
    QFile f(part());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Just the length counts here, so the content does not matter.
    ASSERT_TRUE(f.resize(40'000'000));
    f.close();
    // Missing archive bytes plus unpacked size plus reserve: (100'000'000 - 40'000'000) +
    // 300'000'000 + 16'777'216 = 376'777'216.
    const qint64 needed = 360'000'000 + 16 * 1024 * 1024;
    EXPECT_EQ(failureOf(make(needed - 1), big), QStringLiteral("空间不足，请先预留下载和解压所需空间"));
    // Exactly the needed space is enough. The run then stops because the order still carries the
    // real archive's size, not the 100'000'000 of `big`.
    EXPECT_EQ(failureOf(make(needed), big), QStringLiteral("下载任务与资源不一致")); // past the check
    // `big` kept the digest of `package`, so this file would otherwise count as a part of the real
    // archive.
    QFile::remove(part());

    SpeechPackageEntity closed = package;
    closed.compatible = false;
    EXPECT_EQ(failureOf(make(), closed), QStringLiteral("当前资源不可下载"));

    // A corrupt task list refuses every download.
    SpeechDownloadStore::saveTasks(root(), {});
    // The JSON is broken off on purpose. It has to be in place before make(), since the list is
    // read during init().
    QFile tasks(root() + "/tasks.json");
    ASSERT_TRUE(tasks.open(QIODevice::WriteOnly | QIODevice::Truncate));
    tasks.write("{\"3\":");
    tasks.close();
    auto d = make();
    EXPECT_TRUE(d->tasksUnreadable);
    EXPECT_EQ(d->message, QStringLiteral("下载记录读取失败，请联系管理员核对订单后重试"));
    EXPECT_EQ(failureOf(d, package), QStringLiteral("下载记录读取失败，请联系管理员核对订单后重试"));
}

TEST_F(SpeechDownloadTest, AVerificationFailureDeletesThePartAndTheNextRunStartsAtZero)
{
    SpeechPackageEntity wrong = package;
    wrong.unpackedBytes += 1; // the archive's files add up to one byte less
    auto d = make();
    // The mismatch shows when the files are unpacked, after a complete transfer.
    EXPECT_EQ(failureOf(d, wrong), QStringLiteral("资源大小与目录不一致"));
    EXPECT_FALSE(QFile::exists(part()));
    // The task outlives the deleted part: at() would throw if the record were gone.
    const QString orderNo = QString::fromStdString(d->tasks.at(3)["orderNo"].get<std::string>());
    testenv::await(d->download(package));
    // Two empty ranges: the second run did not try to continue the deleted file.
    EXPECT_EQ(speech->ranges, QList<QByteArray>({QByteArray(), QByteArray()}));
    EXPECT_EQ(orderNo, QStringLiteral("A1"));
    EXPECT_TRUE(d->installed.contains(package.sha256));
}

TEST_F(SpeechDownloadTest, APauseDuringTheTransferOrTheInstallEndsThePausedRunAndTheNextGoesOn)
{
    auto d = make();
    bool asked = false;
    const quint64 id = d->addListener([&] {
        // Waiting for received bytes ensures there is a part to resume from. `asked` limits this
        // to one pause, as the listener is called again while the run winds down.
        if (!asked && d->phase == SpeechDownloadPhase::transferring && d->receivedBytes > 0) {
            asked = true;
            EXPECT_TRUE(d->canPause());
            d->pause();
        }
    });
    // A paused run ends without an exception, so a plain wait is enough.
    testenv::await(d->download(package));
    EXPECT_TRUE(asked);
    EXPECT_EQ(d->statuses.at(3).phase, SpeechDownloadPhase::paused);
    EXPECT_EQ(d->message, QStringLiteral("下载已暂停，可在同一任务内继续"));
    const qint64 kept = QFileInfo(part()).size();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, package.sizeBytes);
    EXPECT_TRUE(speech->reports.isEmpty()); // a pause is no failure
    // Both listeners share `asked`. Once it is false again, this one would pause the next run
    // during its transfer, before installing is reached.
    d->removeListener(id);

    // Paused while installing: the extraction finishes, the run ends paused, the next run
    // checks the complete file again without transferring.
    asked = false;
    // This listener may stay for the last run, because `asked` remains true after its pause.
    d->addListener([&] {
        if (!asked && d->phase == SpeechDownloadPhase::installing) {
            asked = true;
            d->pause();
        }
    });
    testenv::await(d->download(package));
    EXPECT_TRUE(asked);
    EXPECT_EQ(speech->ranges.last(), QByteArray("bytes=") + QByteArray::number(kept) + "-");
    EXPECT_EQ(d->statuses.at(3).phase, SpeechDownloadPhase::paused);
    // The whole archive is kept although the extraction was done, which lets the next run install
    // without a transfer.
    EXPECT_EQ(QFileInfo(part()).size(), package.sizeBytes);
    EXPECT_FALSE(d->installed.contains(package.sha256));
    const int transfers = int(speech->ranges.size());
    testenv::await(d->download(package));
    EXPECT_EQ(int(speech->ranges.size()), transfers);
    EXPECT_TRUE(d->installed.contains(package.sha256));
}

TEST_F(SpeechDownloadTest, TheServiceHoldsOneObjectPerAccountSession)
{
    SpeechDownloadService &service = SpeechDownloadService::instance();
    // The service is one object for the process, so anything held from an earlier test is let go
    // first.
    testenv::await(service.reset());
    const qint64 generation = Account::instance().sessionGeneration();
    auto api = std::make_shared<SpeechApi>();
    const auto first = testenv::await(service.acquire(api, kDownloadUser, generation));
    const auto again = testenv::await(service.acquire(api, kDownloadUser, generation));
    EXPECT_EQ(first, again);
    // The first pair has the right user with a later session, the second another user with the
    // current session; either difference is enough for a refusal.
    for (const auto &[user, gen] : {std::pair<qint64, qint64>{kDownloadUser, generation + 1}, {8, generation}}) {
        try {
            testenv::await(service.acquire(api, user, gen));
            ADD_FAILURE() << "no error";
        } catch (const StateError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("登录状态已变更，请重新打开语音朗读"));
        }
    }

    // An expired login of this session in the middle of a run: the run stops, the service
    // lets the object go, and no failure is reported for a session that is gone.
    bool fired = false;
    first->addListener([&] {
        if (!fired && first->phase == SpeechDownloadPhase::transferring && first->receivedBytes > 0) {
            fired = true;
            eventBus.fire(TokenInvalidEvent(generation));
            // Delivering the event inside the listener makes the login expire while the transfer
            // is still under way.
            vt->runPending(); // the bus delivers through the (virtual) scheduler
        }
    });
    // The run may end with this error or without one; both are accepted, and the state checked
    // afterwards decides.
    try {
        testenv::await(first->download(package));
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("登录状态已变更，请重新打开语音朗读"));
    }
    EXPECT_TRUE(fired);
    // Letting go takes further scheduled steps, so virtual time is pushed on at each look until
    // nothing is held.
    EXPECT_TRUE(testenv::waitUntil([&] {
        vt->runPending();
        return service.held() == nullptr;
    }));
    // `first` shares ownership, so the object can still be examined after the service has dropped
    // it.
    EXPECT_TRUE(first->disposed);
    EXPECT_FALSE(first->busy);
    EXPECT_FALSE(first->installed.contains(package.sha256));
    for (const auto &report : speech->reports) EXPECT_NE(report["action"], "failure");
    // Leaves the shared service empty before TearDown takes the account and the fakes away.
    testenv::await(service.reset());
}

} // namespace
