// Friends' room invitations, beside their targets:
//   BM_HundredPushedInvitations   100 invitations pushed by the fake service's room
//                                 channel, 1 ms apart; the first opens the real dialog,
//                                 the rest queue: longest stall of the UI thread's loop
//                                 < 4 ms (max_stall_ms, runs after the first;
//                                 first_run_stall_ms: the first run, which also opens the
//                                 process's first dialog); wall and CPU of the whole run
//   BM_InvitationMinute           60 s of virtual time, held=0: one invitation on screen
//                                 counting down; held=1: one held behind the app lock and
//                                 looked at every second; < 1 ms of work per simulated
//                                 second (cpu_ms_per_s, wall_ms_per_s)
// The service runs in a thread of its own, so its work does not count as the app's.

#include "bench_support.h"

#include "restored_account.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_room_channel.h"
#include "fake_service/fake_service.h"

#include "core/locator.h"
#include "data/http/http_settings.h"
#include "data/socket/socket.h"
#include "event/app_events.h"
#include "pages/spelling/invitations/spelling_invitation_dialog.h"
#include "pages/spelling/invitations/room_invitation_logic.h"
#include "pages/spelling/spelling_logic.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

using Json = core::Json;

constexpr qint64 kInviteeId = 7;

QCoro::Task<std::optional<QString>> benchNoAnswer()
{
    co_return std::nullopt;
}

nlohmann::ordered_json invitationFields(int n, qint64 expiresAt)
{
    return {{"inviteToken", "tok-" + std::to_string(n)}, {"inviteNo", "inv-" + std::to_string(n)}, {"roomId", 600 + n},
            {"inviterUserId", 8}, {"inviterNick", "远山"}, {"roomName", "晨写"}, {"roomMode", "1"},
            {"roomTarget", 3000}, {"currentUserCount", 2}, {"maxUserCount", 5}, {"expiresAtEpochMillis", expiresAt}};
}

// A window with the dialog layer, and the invitation logic opening the real dialog.
struct InvitationStage {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::shared_ptr<SpellingLogic> rooms;
    std::shared_ptr<RoomInvitationLogic> invitations;

    explicit InvitationStage(std::function<bool()> appLockPending)
    {
        auto *host = new DialogLayerHost(window.get());
        host->setPage(new QWidget);
        window->resize(1150, 800);
        host->setGeometry(0, 0, 1150, 800);
        window->show();
        RoomInvitationLogic::hooks().isAppLockPending = std::move(appLockPending);
        RoomInvitationLogic::hooks().openDialog = [](const RoomInvitationEntity &invitation) {
            SpellingInvitationDialog::show(invitation, benchNoAnswer, benchNoAnswer, [] {});
        };
        rooms = SpellingLogic::registerGlobal();
        invitations = RoomInvitationLogic::registerGlobal();
    }
    ~InvitationStage()
    {
        invitations.reset();
        rooms.reset();
        Get::removeAll();
        RoomInvitationLogic::hooks() = {};
        window.reset();
        QCoreApplication::processEvents();
    }
};

// The fake service with its room channel in a thread of its own.
class InvitationBenchService : public QThread {
public:
    void run() override
    {
        fake::Service service;
        fake::AccountService accounts(service);
        fake::RoomChannels channels(service, accounts);
        accounts.addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"),
                            nlohmann::ordered_json{{"id", kInviteeId}, {"nick", "青山"}});
        m_token = accounts.issueToken(kInviteeId);
        m_baseUrl = service.baseUrl();
        m_channels = &channels;
        m_ready.release();
        exec();
        m_channels = nullptr;
    }
    void waitReady() { m_ready.acquire(); }
    QString baseUrl() const { return m_baseUrl; }
    QString token() const { return m_token; }

    // Pushes `count` invitations to the user, one each `intervalMs`, numbered from `first`.
    void startPushing(int first, int count, int intervalMs)
    {
        QMetaObject::invokeMethod(m_channels, [this, first, count, intervalMs] {
            auto *timer = new QTimer(m_channels);
            auto sent = std::make_shared<int>(0);
            QObject::connect(timer, &QTimer::timeout, m_channels, [this, timer, sent, first, count] {
                const qint64 expiresAt = QDateTime::currentMSecsSinceEpoch() + 600'000;
                m_channels->push(kInviteeId, 2007, invitationFields(first + *sent, expiresAt));
                if (++*sent == count) timer->deleteLater();
            });
            timer->start(intervalMs);
        });
    }

private:
    QSemaphore m_ready;
    QString m_baseUrl;
    QString m_token;
    fake::RoomChannels *m_channels = nullptr;
};

void BM_HundredPushedInvitations(benchmark::State &state)
{
    InvitationBenchService service;
    service.start();
    service.waitReady();
    bench::runTask(HiveUtil::init());
    if (!PackageUtil::instance().isInitialized()) bench::runTask(PackageUtil::instance().init());
    bench::runTask(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service.baseUrl()));
    auto account = testenv::restoreAccount(kInviteeId, service.token());
    auto stage = std::make_unique<InvitationStage>([] { return false; });

    Socket &socket = Socket::instance();
    socket.connectSocket(true);
    {
        QElapsedTimer waiting;
        waiting.start();
        while (!socket.isReady() && waiting.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (!socket.isReady()) {
        state.SkipWithError("the channel did not log in");
        stage.reset();
        service.quit();
        service.wait();
        return;
    }

    double wallMs = 0, cpuMs = 0;
    qint64 maxStallMs = 0, firstStallMs = 0;
    int received = 0, queued = 0;
    int first = 0;
    for (auto _ : state) {
        int arrived = 0;
        auto subscription = eventBus.on<WebSocketReceivedDataEvent>([&](const WebSocketReceivedDataEvent &e) {
            if (e.command == 2007) ++arrived;
        });
        // Each run starts with no invitation on screen.
        stage->invitations->clear();
        QCoreApplication::processEvents();
        QElapsedTimer wall;
        wall.start();
        const qint64 cpuStart = bench::processCpuNs();
        bench::UiStallProbe probe;
        service.startPushing(first, 100, 1);
        while (arrived < 100 && wall.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The dialog's opening frames belong to the run too.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 stall = probe.stop();
        // The first run also pays for the first dialog of the process (fonts, glyphs).
        if (first == 0) firstStallMs = stall;
        else maxStallMs = std::max(maxStallMs, stall);
        wallMs = double(wall.nsecsElapsed()) / 1e6;
        cpuMs = double(bench::processCpuNs() - cpuStart) / 1e6;
        received = arrived;
        queued = int(stage->invitations->queue().size());
        first += 100;
        state.SetIterationTime(wallMs / 1000.0);
        if (arrived < 100) state.SkipWithError("not every push arrived");
        if (!stage->invitations->isShowing()) state.SkipWithError("no invitation on screen");
    }
    socket.closeSocket();
    stage.reset();
    account.reset();
    service.quit();
    service.wait();
    state.counters["pushes"] = received;
    state.counters["queued"] = queued;
    state.counters["wall_ms"] = wallMs;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["max_stall_ms"] = double(maxStallMs);
    state.counters["first_run_stall_ms"] = double(firstStallMs);
}
BENCHMARK(BM_HundredPushedInvitations)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_InvitationMinute(benchmark::State &state)
{
    const bool held = state.range(0) == 1;
    bench::runTask(HiveUtil::init());
    if (!PackageUtil::instance().isInitialized()) bench::runTask(PackageUtil::instance().init());
    auto account = testenv::restoreAccount(kInviteeId, QStringLiteral("bench-token"));
    auto vt = testenv::VirtualTime::install();
    auto stage = std::make_unique<InvitationStage>([held] { return held; });
    constexpr int kSeconds = 60;
    double cpu = 0, wall = 0;
    int n = 0;
    for (auto _ : state) {
        // A fresh invitation of two minutes each run: on screen, or held.
        stage->invitations->clear();
        vt->advance(400);
        stage->invitations->handlePacket(2007, Json(invitationFields(n++, vt->nowMs() + 120'000)));
        vt->advance(400);
        QCoreApplication::processEvents();
        if (stage->invitations->isShowing() == held || stage->invitations->isCheckRunning() != held) {
            state.SkipWithError("the invitation is not where it should be");
            break;
        }
        QElapsedTimer timer;
        timer.start();
        const qint64 c0 = bench::processCpuNs();
        for (int s = 0; s < kSeconds; ++s) {
            vt->advance(1000);
            QCoreApplication::processEvents();
        }
        cpu += double(bench::processCpuNs() - c0) / 1e6;
        wall += double(timer.nsecsElapsed()) / 1e6;
    }
    const double seconds = double(kSeconds) * double(state.iterations());
    state.counters["cpu_ms_per_s"] = cpu / seconds;
    state.counters["wall_ms_per_s"] = wall / seconds;
    stage.reset();
    account.reset();
    core::Clock::setInstance(nullptr);
    core::Scheduler::setInstance(nullptr);
}
BENCHMARK(BM_InvitationMinute)->Arg(0)->Arg(1)->ArgNames({"held"})->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
