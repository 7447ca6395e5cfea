// A voice package download over loopback, beside its targets:
//   200 MB transferred at ≥ 150 MB/s (transfer_MBps)
//   resident memory grows by < 16 MB (rss_growth_MB: peak during the run over the start)
//   the UI thread's loop never kept from running for ≥ 8 ms (max_stall_ms over the whole
//   run, transfer_stall_ms while the bytes come in)
//   ≤ 201 progress notifications while transferring (progress_notes)
// The whole run (order, transfer, verification, extraction, install) is timed as wall_ms
// and cpu_ms (the process's). The service's API routes run in a thread of their own; the
// archive comes from a separate file server process (python3 -m http.server), so neither
// the server's buffers nor its work count as the app's.

#include "bench_support.h"
#include "speech_package_bench_support.h"

#include "restored_account.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"
#include "fake_service/fake_speech.h"

#include "data/http/http_settings.h"
#include "data/speech/speech_api.h"
#include "data/speech/speech_download.h"
#include "data/speech/speech_download_store.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// One id ties together the fake account, its token, the restored account and the download folder,
// so the client's requests come from a user the service knows.
constexpr qint64 kSpeechBenchUser = 7;

// The API routes of the fake service in their own thread.
class SpeechBenchService : public QThread {
public:
    // Must be assigned before start(): run() passes it to the fake service once, and a later
    // change would not get there.
    nlohmann::ordered_json order;

    void run() override
    {
        // These live on the stack of run() rather than as members, so Qt objects they create
        // belong to this thread and are served by exec() below. They last until quit() ends that
        // loop.
        fake::Service service;
        fake::AccountService accounts(service);
        fake::SpeechService speech(service);
        accounts.addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"),
                            nlohmann::ordered_json{{"id", kSpeechBenchUser}, {"nick", "青山"}});
        m_token = accounts.issueToken(kSpeechBenchUser);
        speech.order = order;
        m_baseUrl = service.baseUrl();
        // Released only after both strings are written, so a return from waitReady() means
        // baseUrl() and token() can be read from the other thread without a lock. Nothing writes
        // them afterwards.
        m_ready.release();
        exec();
    }
    // Takes the single permit that run() releases, so a second call would block.
    void waitReady() { m_ready.acquire(); }
    QString baseUrl() const { return m_baseUrl; }
    QString token() const { return m_token; }

private:
    QSemaphore m_ready;
    QString m_baseUrl;
    QString m_token;
};

// The field is given with its colon. For "VmRSS:" a line such as "VmRSS:   5120 kB" is cut after
// the name, trimmed to "5120 kB" and split at the space, giving 5120. An unreadable file or an
// absent field gives 0.
qint64 procStatusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Starts the peak-RSS count afresh (the kernel's "clear_refs" 5).
void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

quint16 freePort()
{
    // Port 0 lets the system choose a port. The listener closes when probe goes out of scope,
    // which leaves the number for the file server to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The archive, the file server, the API thread and the restored account are prepared once. Each
// iteration then repeats the complete download into an emptied folder.
void BM_SpeechPackageDownload200MB(benchmark::State &state)
{
    QTemporaryDir files;
    // The licence takes 199,000,000 bytes uncompressed; the deflated entries and the zip's own
    // structures come on top of that.
    const bench::SpeechBenchPackage archive =
        bench::writeSpeechBenchPackage(files.filePath(QStringLiteral("pkg.zip")), 200'000'000 - 1'000'000);

    const quint16 port = freePort();
    QProcess server;
    server.setProgram(QStringLiteral("python3"));
    server.setArguments({QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(port), QStringLiteral("--bind"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), files.path()});
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.start();
    bool listening = false;
    // Python needs a moment before it listens. A refused connection fails quickly and is followed
    // by a 10 ms sleep; at the full 20 ms wait per attempt, 500 attempts take about 15 s.
    for (int attempt = 0; attempt < 500 && !listening; ++attempt) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        listening = socket.waitForConnected(20);
        if (!listening) QThread::msleep(10);
    }
    if (!listening) {
        state.SkipWithError("the file server did not start");
        return;
    }

    SpeechBenchService service;
    // Digest, size and package id are the same as in the entity below, so the order and the
    // requested package describe one archive.
    service.order = {{"orderNo", "A1"},
                     {"sha256", archive.sha256.toStdString()},
                     {"downloadUrl", QStringLiteral("http://127.0.0.1:%1/pkg.zip").arg(port).toStdString()},
                     {"packageId", 3},
                     {"sizeBytes", archive.sizeBytes}};
    service.start();
    service.waitReady();
    bench::runTask(HiveUtil::init());
    if (!PackageUtil::instance().isInitialized()) bench::runTask(PackageUtil::instance().init());
    // The setting needs the store opened above, and it has to point at the fake service before the
    // download sends its first request.
    bench::runTask(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service.baseUrl()));
    auto account = testenv::restoreAccount(kSpeechBenchUser, service.token());

    SpeechPackageEntity package;
    package.id = 3;
    package.name = QStringLiteral("中文女声");
    package.sha256 = archive.sha256;
    package.sizeBytes = archive.sizeBytes;
    package.unpackedBytes = archive.unpackedBytes;
    package.compatible = true;

    // Declared outside the loop because the counters are set after it. Each iteration overwrites
    // them, so they show the last iteration and not an average.
    double wallMs = 0, cpuMs = 0, transferMs = 0, rssGrowthMb = 0;
    qint64 maxStallMs = 0, transferStallMs = 0;
    int progressNotes = 0;
    for (auto _ : state) {
        // Removes what the previous iteration installed, before init() looks at the folder, so the
        // archive is transferred again.
        QDir(SpeechDownloadStore::userRoot(kSpeechBenchUser)).removeRecursively();
        auto download = std::make_shared<SpeechDownload>(std::make_shared<SpeechApi>(), kSpeechBenchUser, [] { return true; },
                                                         SpeechDownload::ClientFactory{},
                                                         [](const QString &) { return qint64(1) << 40; });
        bench::runTask(download->init());
        QElapsedTimer wall;
        // -1 means that the moment has not been seen yet.
        qint64 transferStartNs = -1, transferEndNs = -1;
        int notes = 0;
        // Added after init(), so notifications from the start-up are not counted. The first one in
        // the transferring phase stamps the start, and the first one in another phase after that
        // stamps the end; later phase changes leave both stamps alone.
        download->addListener([&] {
            const bool transferring = download->phase == SpeechDownloadPhase::transferring;
            if (transferring) {
                ++notes;
                if (transferStartNs < 0) transferStartNs = wall.nsecsElapsed();
            } else if (transferStartNs >= 0 && transferEndNs < 0) {
                transferEndNs = wall.nsecsElapsed();
            }
        });
        // The current size is read first and the peak count then restarted, so the growth below
        // covers this run and not the making of the archive. A start of 100,000 kB and a peak of
        // 108,192 kB give 8 MB.
        const qint64 rssBeforeKb = procStatusKb("VmRSS:");
        resetPeakRss();
        const qint64 cpuStart = bench::processCpuNs();
        wall.start();
        bench::UiStallProbe probe;
        // The same heartbeat, counted only while the bytes come in.
        QElapsedTimer tick;
        tick.start();
        qint64 transferStall = 0;
        QTimer heartbeat;
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            // The tick is restarted in every phase, although only gaps in the transfer count.
            // Otherwise the first gap of the transfer would include all the time spent before it.
            const qint64 gap = tick.restart();
            if (download->phase == SpeechDownloadPhase::transferring) transferStall = std::max(transferStall, gap);
        });
        heartbeat.start();
        bench::runTask(download->download(package));
        heartbeat.stop();
        maxStallMs = probe.stop();
        transferStallMs = transferStall;
        wallMs = double(wall.nsecsElapsed()) / 1e6;
        cpuMs = double(bench::processCpuNs() - cpuStart) / 1e6;
        rssGrowthMb = double(procStatusKb("VmHWM:") - rssBeforeKb) / 1024.0;
        transferMs = double(transferEndNs - transferStartNs) / 1e6;
        progressNotes = notes;
        // A download that fails early would look fast, so the digest must be among the installed
        // packages for the timing to count.
        if (!download->installed.contains(package.sha256)) state.SkipWithError("the package was not installed");
        // Only the span from wall.start() is reported; clearing the folder and init() stay out of
        // it.
        state.SetIterationTime(wallMs / 1000.0);
    }
    account.reset();
    service.quit();
    // A QThread must have finished before it is destroyed, so the loop is ended and the thread
    // joined here.
    service.wait();
    // The file server runs until it is killed. Waiting for its exit keeps it from outliving the
    // temporary folder it serves.
    server.kill();
    server.waitForFinished();

    state.counters["archive_MB"] = double(archive.sizeBytes) / 1e6;
    state.counters["wall_ms"] = wallMs;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["transfer_ms"] = transferMs;
    // Without a transfer both stamps are -1 and the difference is 0; with a start but no end it is
    // negative. Both cases report 0 instead of dividing. Otherwise 200 MB in 1,000 ms gives 200.
    state.counters["transfer_MBps"] = transferMs > 0 ? double(archive.sizeBytes) / 1e6 / (transferMs / 1000.0) : 0;
    state.counters["rss_growth_MB"] = rssGrowthMb;
    state.counters["max_stall_ms"] = double(maxStallMs);
    state.counters["transfer_stall_ms"] = double(transferStallMs);
    state.counters["progress_notes"] = progressNotes;
}
// The count is fixed at two so that the library does not choose its own number of 200 MB
// transfers.
BENCHMARK(BM_SpeechPackageDownload200MB)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
