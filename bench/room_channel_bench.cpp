// The room channel, beside its targets:
//   BM_EncodeWordCountReport       encoding a 1010 < 2 µs
//   BM_DecodeRoomUpdate            decoding a 2000 of a 100-member room (≈ 60 KB) < 300 µs
//   BM_RoomFromResponseData        RoomEntity::fromResponseData on that form < 1 ms
//   BM_ThousandPushesInOneSecond   1,000 pushes (chat packets) in 1 s from the fake
//                                  service: longest stall of the UI thread's loop < 4 ms
//                                  (max_stall_ms), heartbeat round trip p99 < 2 ms
//                                  (heartbeat_p99_ms); wall and CPU of the whole run
// The service runs in a thread of its own, so its work does not count as the app's.

#include "bench_support.h"

#include "restored_account.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_room_channel.h"
#include "fake_service/fake_service.h"

#include "data/http/http_settings.h"
#include "data/socket/codec.h"
#include "data/socket/packet.h"
#include "data/socket/socket.h"
#include "entity/room/room_entity.h"
#include "event/app_events.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

using Json = core::Json;

// Times the room channel at three depths: the packet codec alone, the building of a RoomEntity
// from update fields, and a live socket taking a burst of pushes. The codec and entity benchmarks
// need no service. The burst starts a service on its own thread, waits for its address and token,
// stores the address, restores the account and connects the shared socket. Each run then pumps the
// UI thread's event loop while pushes and heartbeat replies reach one event bus handler. Teardown
// closes the socket and drops the account before the service thread ends.
constexpr qint64 kRoomBenchUser = 7;

// Both callers build this before their timed loop, so its cost is not measured. Values depend only
// on the index, so equal counts give equal fields: 100 members get user ids 7 to 106, and the
// room's owner, 7, sits at index 0.
Json roomUpdateFields(int members)
{
    Json room = Json::object();
    room["id"] = 1001;
    room["ownerUserId"] = 7;
    room["name"] = "周末万字冲刺房";
    room["remark"] = "一起写到天亮，互相监督，不许摸鱼";
    room["maxUserCount"] = members;
    room["mode"] = "1";
    room["target"] = 10000;
    room["status"] = "2";
    room["autoStart"] = 0;
    room["allowMidJoin"] = true;
    room["startedAt"] = "2026-01-05 09:00:00";
    room["createdAt"] = "2026-01-05 08:30:00";
    room["updatedAt"] = "2026-01-05 09:12:31";
    Json users = Json::array();
    for (int i = 0; i < members; ++i) {
        Json user = Json::object();
        user["id"] = 50000 + i;
        user["roomId"] = 1001;
        user["userId"] = 7 + i;
        user["userNick"] = "写手" + std::to_string(i) + "号·长夜未眠";
        // True for indexes 0, 3, 6 and so on, 34 of 100 members, so both values occur in the list.
        user["vipActive"] = i % 3 == 0;
        user["userAvatar"] = "https://cdn.example.com/avatar/2026/01/" + std::to_string(7 + i) + "-a1b2c3d4e5f6.png";
        user["userAvatarAvailable"] = true;
        user["deviceId"] = 900 + i;
        user["deviceName"] = "作者的MacBook Pro";
        // Adding 1000 keeps the suffix at four digits, so the last group stays 12 characters long
        // for up to 9,000 members.
        user["deviceUuid"] = "5F1E77AB-0C3D-4E5F-9A8B-7C6D5E4F" + std::to_string(1000 + i);
        user["wordCount"] = 1234 + i * 17;
        user["status"] = "3";
        user["joinIndex"] = i;
        user["lastWriteAt"] = "2026-01-05 09:12:30";
        user["createdAt"] = "2026-01-05 08:31:00";
        user["updatedAt"] = "2026-01-05 09:12:30";
        Json frame = {{"id", 3},           {"itemCode", "frame_spring"}, {"itemName", "春日头像框"},
                      {"itemType", "avatar_frame"}, {"assetFormat", "png"}, {"renderMode", "overlay"},
                      {"iconUrl", "https://cdn.example.com/deco/frame_spring_icon.png"},
                      {"resourceUrl", "https://cdn.example.com/deco/frame_spring.png"}, {"equipped", true}};
        // Each member carries a full copy of the frame, so the decoration text grows with the
        // member count.
        user["decorationMap"] = Json{{"avatar_frame", frame}};
        users.push_back(user);
    }
    Json fields = Json::object();
    fields["room"] = room;
    fields["roomUserList"] = users;
    fields["ownerOrganizerLevel"] = 2;
    fields["ownerOrganizerLevelName"] = "金牌组织者";
    fields["rankingUserIds"] = Json::array();
    fields["settlementRuleVersion"] = 2;
    return fields;
}

void BM_EncodeWordCountReport(benchmark::State &state)
{
    Json fields = Json::object();
    fields["roomId"] = 1001;
    fields["userId"] = 7;
    fields["deviceUuid"] = "5F1E77AB-0C3D-4E5F-9A8B-7C6D5E4F3A2B";
    fields["reportSessionId"] = "rs-6f1d2c3b4a5e";
    fields["sequence"] = 42;
    fields["targetWordCount"] = 12345;
    // Built once outside the loop, so that only the encoding is timed.
    const Packet packet = Packet::createPacket(fields, SocketCommand::wordCountCumulative);
    for (auto _ : state) benchmark::DoNotOptimize(CodeC::encode(packet));
}
BENCHMARK(BM_EncodeWordCountReport);

void BM_DecodeRoomUpdate(benchmark::State &state)
{
    // The input comes from the same codec's encoder, so the two directions must stay in step for
    // this to measure a valid packet.
    const QByteArray bytes = CodeC::encode(Packet::createPacket(roomUpdateFields(100), SocketCommand::roomChanged));
    for (auto _ : state) benchmark::DoNotOptimize(CodeC::decode(bytes));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_DecodeRoomUpdate)->Unit(benchmark::kMicrosecond);

void BM_RoomFromResponseData(benchmark::State &state)
{
    // Starts from ready fields, so the figure leaves out the packet decoding that
    // BM_DecodeRoomUpdate covers.
    const Json fields = roomUpdateFields(100);
    for (auto _ : state) benchmark::DoNotOptimize(RoomEntity::fromResponseData(fields));
}
BENCHMARK(BM_RoomFromResponseData)->Unit(benchmark::kMicrosecond);

// The fake service with its room channel in a thread of its own.
class RoomBenchService : public QThread {
public:
    // The service objects are locals here, so they are created on this thread, live as long as
    // exec() runs and are destroyed in reverse order once quit() ends it.
    void run() override
    {
        fake::Service service;
        fake::AccountService accounts(service);
        fake::RoomChannels channels(service, accounts);
        accounts.addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"),
                            nlohmann::ordered_json{{"id", kRoomBenchUser}, {"nick", "青山"}});
        m_token = accounts.issueToken(kRoomBenchUser);
        m_baseUrl = service.baseUrl();
        m_channels = &channels;
        // Released only after the token, address and channel pointer are set, so a caller past
        // waitReady() can read them.
        m_ready.release();
        exec();
        m_channels = nullptr;
    }
    // Call it once after start() and before the getters or startPushing(). The semaphore gets a
    // single permit, so a second call would block.
    void waitReady() { m_ready.acquire(); }
    QString baseUrl() const { return m_baseUrl; }
    QString token() const { return m_token; }

    // Pushes `count` chat packets to the user, one each `intervalMs`, from the service's thread.
    void startPushing(int count, int intervalMs)
    {
        QMetaObject::invokeMethod(m_channels, [this, count, intervalMs] {
            // Created inside the queued call because a QTimer must be started from its own thread.
            // The parent deletes it if the service ends in mid-burst.
            auto *timer = new QTimer(m_channels);
            auto sent = std::make_shared<int>(0);
            QObject::connect(timer, &QTimer::timeout, m_channels, [this, timer, sent, count] {
                Json fields = Json::object();
                fields["content"] = "第" + std::to_string(*sent) + "条：今天的字数终于过万了，大家加油！";
                fields["fromUser"] = Json{{"id", 8}, {"nick", "远山"}, {"avatar", "https://cdn.example.com/a/8.png"}};
                fields["type"] = "1";
                fields["time"] = "2026-01-05 09:12:31";
                m_channels->push(kRoomBenchUser, SocketCommand::chatMessageReceived, fields);
                // With a count of 1000 the messages numbered 0 to 999 go out. deleteLater() is
                // used because the timer is still emitting its signal here.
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

void BM_ThousandPushesInOneSecond(benchmark::State &state)
{
    RoomBenchService service;
    service.start();
    service.waitReady();
    bench::runTask(HiveUtil::init());
    if (!PackageUtil::instance().isInitialized()) bench::runTask(PackageUtil::instance().init());
    bench::runTask(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service.baseUrl()));
    auto account = testenv::restoreAccount(kRoomBenchUser, service.token());

    Socket &socket = Socket::instance();
    socket.connectSocket(true);
    {
        // Login completes through events, so the loop is pumped in slices of about 5 ms, for 5 s
        // at most.
        QElapsedTimer waiting;
        waiting.start();
        while (!socket.isReady() && waiting.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (!socket.isReady()) {
        state.SkipWithError("the channel did not log in");
        // SkipWithError does not leave the function, and a QThread must not be destroyed while it
        // runs, so the thread is stopped before returning.
        service.quit();
        service.wait();
        return;
    }

    // Each run overwrites these, so the counters show the last run, not a mean or a maximum over
    // all three.
    double wallMs = 0, cpuMs = 0, p99 = 0, p50 = 0;
    qint64 maxStallMs = 0;
    int chats = 0;
    for (auto _ : state) {
        int received = 0;
        std::vector<double> roundTrips;
        QElapsedTimer sinceHeartbeat;
        bool waitingForReply = false;
        // Declared after the locals it captures by reference, so it is destroyed before them at
        // the end of the run.
        auto subscription = eventBus.on<WebSocketReceivedDataEvent>([&](const WebSocketReceivedDataEvent &e) {
            if (e.command == SocketCommand::chatMessageReceived) ++received;
            // Only a reply to a heartbeat sent below counts; the flag keeps one measurement open
            // at a time.
            if (e.command == SocketCommand::heartbeatReply && waitingForReply) {
                roundTrips.push_back(double(sinceHeartbeat.nsecsElapsed()) / 1e6);
                waitingForReply = false;
            }
        });
        QTimer heartbeat;
        heartbeat.setInterval(5);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            if (waitingForReply) return;
            // The clock starts before sending, so the cost of sending is included. If the send
            // returns false, the flag stays clear and the next tick tries again.
            sinceHeartbeat.start();
            waitingForReply = socket.sendPacket(Packet::createPacket(Json::object(), SocketCommand::heartbeat));
        });
        QElapsedTimer wall;
        wall.start();
        const qint64 cpuStart = bench::processCpuNs();
        bench::UiStallProbe probe;
        heartbeat.start();
        // 1,000 pushes at 1 ms take about a second, which leaves room for at most about 200
        // heartbeats, so the p99 rests on the slowest few.
        service.startPushing(1000, 1);
        while (received < 1000 && wall.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        heartbeat.stop();
        maxStallMs = probe.stop();
        wallMs = double(wall.nsecsElapsed()) / 1e6;
        cpuMs = double(bench::processCpuNs() - cpuStart) / 1e6;
        p99 = bench::percentile(roundTrips, 0.99);
        p50 = bench::percentile(roundTrips, 0.5);
        chats = received;
        // The library expects seconds: a run of 1,050 ms is reported as 1.05.
        state.SetIterationTime(wallMs / 1000.0);
        // A run that hits the 10 s limit is marked as an error, so lost pushes do not pass for a
        // slow result.
        if (received < 1000) state.SkipWithError("not every push arrived");
    }
    socket.closeSocket();
    account.reset();
    service.quit();
    service.wait();
    state.counters["pushes"] = chats;
    state.counters["wall_ms"] = wallMs;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["max_stall_ms"] = double(maxStallMs);
    state.counters["heartbeat_p50_ms"] = p50;
    state.counters["heartbeat_p99_ms"] = p99;
}
// Manual time makes the library use the value from SetIterationTime, which leaves out the setup
// within each run. The fixed count stops it from repeating a run of a second or more many times.
BENCHMARK(BM_ThousandPushesInOneSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
