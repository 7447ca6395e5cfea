// Room word counting on the UI thread, beside its targets:
//   BM_SyncChangedLengthPerKeystroke          SpellingLogic::syncChangedLength of one typed
//                                             word in a running room (protocol 2, the fake
//                                             service answering): the call itself, whose
//                                             settings-store commit runs on the store's own
//                                             thread, median < 20 µs, p99 < 100 µs over
//                                             10,000 keystrokes (p50_us, p99_us); cycle_us
//                                             is the UI thread's CPU per keystroke with the
//                                             report's continuation included
//   BM_RecordInputPerKeystrokeWithRoomSink    the editor statistics' recordInput of one typed
//                                             character with the writing-room sink wired to
//                                             that controller: mean < 25 µs (the same bench
//                                             without the sink: BM_RecordInputPerKeystroke,
//                                             target 5 µs)
// The service runs in a thread of its own.

#include "bench_support.h"

#include "restored_account.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_room_channel.h"
#include "fake_service/fake_rooms.h"
#include "fake_service/fake_service.h"

#include "core/host_channel.h"
#include "core/locator.h"
#include "core/singletons.h"
#include "data/http/http_settings.h"
#include "data/socket/socket.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"
#include "pages/spelling/spelling_logic.h"
#include "utils/device_util.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

using Json = nlohmann::ordered_json;

class WordCountBenchService : public QThread {
public:
    void run() override
    {
        fake::Service service;
        fake::AccountService accounts(service);
        fake::RoomChannels channels(service, accounts);
        fake::RoomService rooms(service, accounts, channels);
        accounts.addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"), Json{{"id", 7}, {"nick", "青山"}});
        rooms.addRoom(17, Json{{"status", "2"}, {"mode", "2"}, {"target", 600}});
        rooms.addMember(17, 7, Json{{"status", "3"}, {"deviceUuid", "dev-bench"}, {"wordCount", 0}});
        m_token = accounts.issueToken(7);
        m_baseUrl = service.baseUrl();
        m_ready.release();
        exec();
    }
    void waitReady() { m_ready.acquire(); }
    QString baseUrl() const { return m_baseUrl; }
    QString token() const { return m_token; }

private:
    QSemaphore m_ready;
    QString m_baseUrl;
    QString m_token;
};

// User 7 writing in room 17 on this device, the channel logged in by protocol 2.
struct WritingRoom {
    WordCountBenchService service;
    channel::ChannelRegistry host;
    std::shared_ptr<Account> account;
    std::shared_ptr<SpellingLogic> logic;

    bool open()
    {
        service.start();
        service.waitReady();
        host.setHandler(QStringLiteral("platform_device_id"), [](const channel::MethodCall &, const channel::Reply &reply) {
            reply.success(QStringLiteral("dev-bench"));
        });
        core::setHostRegistry(&host);
        DeviceUtil::setIdentifierResolver(DeviceUtil::plainResolve);
        bench::runTask(HiveUtil::init());
        if (!PackageUtil::instance().isInitialized()) bench::runTask(PackageUtil::instance().init());
        bench::runTask(DeviceUtil::instance().init());
        bench::runTask(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service.baseUrl()));
        account = testenv::restoreAccount(7, service.token());
        SpellingLogic::hooks().showToast = [](const QString &) {};
        logic = SpellingLogic::registerGlobal();
        Socket::instance().connectSocket(true);
        return spinUntil([&] { return Socket::instance().supportsWordCountV2() && logic->canReportWordCount(); });
    }

    void close()
    {
        // The reports still on their way land (and their outbox saves run) while the store is open.
        if (logic)
            spinUntil([&] { return logic->confirmedWordCount() == logic->wordCountAccumulator().cumulativeWordCount(); },
                      5'000);
        Socket::instance().closeSocket();
        Get::remove<SpellingLogic>();
        logic.reset();
        account.reset();
        service.quit();
        service.wait();
        core::setHostRegistry(nullptr);
        // The next benchmark opens its own room against a service of its own: nothing made
        // for this one (the request descriptors with this service's address among them) stays.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        core::resetSingletons();
    }

    static bool spinUntil(const std::function<bool()> &done, int timeoutMs = 10'000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
};

void BM_SyncChangedLengthPerKeystroke(benchmark::State &state)
{
    WritingRoom room;
    if (!room.open()) {
        state.SkipWithError("the room did not open");
        room.close();
        return;
    }
    std::vector<double> call;
    std::vector<double> cycle;
    call.reserve(10'000);
    for (auto _ : state) {
        for (int key = 0; key < 10'000; ++key) {
            const qint64 cpuStart = bench::threadCpuNs();
            QElapsedTimer timer;
            timer.start();
            room.logic->syncChangedLength(1);
            call.push_back(double(timer.nsecsElapsed()) / 1e3);
            // The report's continuation (after the commit) and the reply, as typing goes on.
            QCoreApplication::processEvents();
            cycle.push_back(double(bench::threadCpuNs() - cpuStart) / 1e3);
        }
        const qint64 typed = room.logic->wordCountAccumulator().cumulativeWordCount();
        WritingRoom::spinUntil([&] { return room.logic->confirmedWordCount() == typed; });
        state.counters["confirmed"] = double(room.logic->confirmedWordCount());
    }
    state.counters["keystrokes"] = double(call.size());
    state.counters["p50_us"] = bench::percentile(call, 0.5);
    state.counters["p99_us"] = bench::percentile(call, 0.99);
    state.counters["cycle_p50_us"] = bench::percentile(cycle, 0.5);
    state.counters["cycle_p99_us"] = bench::percentile(cycle, 0.99);
    room.close();
}
BENCHMARK(BM_SyncChangedLengthPerKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RecordInputPerKeystrokeWithRoomSink(benchmark::State &state)
{
    WritingRoom room;
    if (!room.open()) {
        state.SkipWithError("the room did not open");
        room.close();
        return;
    }
    if (!Get::isRegistered<EditorTopBarLogic>()) Get::put(std::make_shared<EditorTopBarLogic>());
    auto bar = Get::put(std::make_shared<EditorBottomBarLogic>());
    bar->setSessionEligibilityCheck([] { return true; });
    bar->onReady();
    std::weak_ptr<SpellingLogic> sink = room.logic;
    bar->setWritingRoomSink([sink](qint64 words) {
        if (auto logic = sink.lock()) logic->syncChangedLength(words);
    });
    const QString key = QStringLiteral("字");
    int sinceDrain = 0;
    for (auto _ : state) {
        bar->recordInput(key, true);
        if (++sinceDrain == 100) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }
    state.counters["target_ns"] = 25000;
    state.counters["room_words"] = double(room.logic->wordCountAccumulator().cumulativeWordCount());
    Get::remove<EditorBottomBarLogic>();
    room.close();
}
BENCHMARK(BM_RecordInputPerKeystrokeWithRoomSink)->Iterations(20'000)->Unit(benchmark::kNanosecond);

} // namespace
