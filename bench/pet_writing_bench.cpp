// The writing pet's feed, beside its targets:
//   a drain of 20,000 waiting events to the service over loopback   < 10 s (wall_s, cpu_s
//     of the process), the UI thread's loop never kept from running for > 4 ms (max_stall_ms;
//     ui_cpu_ms_per_batch is the UI thread's own work per batch of 200)
//   one page of pending() over 200,000 rows                          < 20 ms (time per page;
//     the first page, and one behind 1,000 excluded ids)
//   recordInput of one typed character with the real pet capture     < 10 µs (target_ns)
// The service's routes run in a thread of their own, so its work does not count as the app's.

#include "bench_support.h"

#include "restored_account.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_pet.h"
#include "fake_service/fake_service.h"

#include "core/locator.h"
#include "data/http/cancel_token.h"
#include "data/http/http_settings.h"
#include "data/local/mapper/tb_pet_outbox.h"
#include "data/pet/pet_clock.h"
#include "data/pet/pet_writing_coordinator.h"
#include "data/pet/pet_writing_transport.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kPetBenchUser = 7;

class PetBenchService : public QThread {
public:
    void run() override
    {
        fake::Service service;
        fake::AccountService accounts(service);
        fake::PetService pet(service, accounts);
        accounts.addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"),
                            nlohmann::ordered_json{{"id", kPetBenchUser}, {"nick", "青山"}});
        m_token = accounts.issueToken(kPetBenchUser);
        m_baseUrl = service.baseUrl();
        m_pet = &pet;
        m_ready.release();
        exec();
        m_pet = nullptr;
    }
    void waitReady() { m_ready.acquire(); }
    QString baseUrl() const { return m_baseUrl; }
    QString token() const { return m_token; }
    // Read only once the drain has ended (the service's thread is then idle).
    int ledgerSize() const { return m_pet ? int(m_pet->ledger.size()) : 0; }

private:
    QSemaphore m_ready;
    QString m_baseUrl;
    QString m_token;
    fake::PetService *m_pet = nullptr;
};

PetBenchService &petService()
{
    static PetBenchService *service = [] {
        auto *s = new PetBenchService;
        s->start();
        s->waitReady();
        return s;
    }();
    return *service;
}

// The settings store, the fake service and user 7 logged in, once per process.
void petBenchAccount()
{
    static const bool once = [] {
        bench::runTask(HiveUtil::init());
        bench::runTask(PackageUtil::instance().init());
        bench::runTask(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), petService().baseUrl()));
        testenv::restoreAccount(kPetBenchUser, petService().token());
        return true;
    }();
    (void)once;
}

// `count` waiting, dated events of user 7, in one statement.
void seedOutbox(int count)
{
    bench::runSql(QStringLiteral("DELETE FROM pet_writing_outbox"));
    bench::runSql(QStringLiteral(
        "INSERT INTO pet_writing_outbox(eventId,ownerId,payload,capturedAt) "
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
        "SELECT printf('evt%07d', i), 7, json_object('eventId', printf('evt%07d', i), 'sourceId', 'batch', "
        "'anchorId', 'anchor-1', 'clockId', 'run-1', 'deviceId', 'device-1', 'ownerId', 7, "
        "'anchorTime', 1767574000000, 'offsetMillis', (i * 37) % 500000, 'words', 3, 'captureVersion', 2), "
        "1767574000000 + (i * 37) % 500000 FROM n")
                     .arg(count - 1));
}

void BM_PetDrain20000Events(benchmark::State &state)
{
    petBenchAccount();
    for (auto _ : state) {
        state.PauseTiming();
        seedOutbox(20000);
        state.ResumeTiming();
        const qint64 cpuStart = bench::processCpuNs();
        const qint64 uiStart = bench::threadCpuNs();
        QElapsedTimer wall;
        wall.start();
        bench::UiStallProbe probe;
        const bool drained = bench::runTask(PetWritingTransport::drain(
            CancelToken::create(), std::make_shared<PetClock>(), [] { return true; }, QStringLiteral("device-1"),
            kPetBenchUser, [](QString) {}));
        const qint64 stall = probe.stop();
        // The UI thread's own work per batch of 200 (the stall probe's ticks included).
        state.counters["ui_cpu_ms_per_batch"] = double(bench::threadCpuNs() - uiStart) / 1e6 / 100;
        state.counters["wall_s"] = double(wall.nsecsElapsed()) / 1e9;
        state.counters["cpu_s"] = double(bench::processCpuNs() - cpuStart) / 1e9;
        state.counters["max_stall_ms"] = double(stall);
        if (!drained) state.SkipWithError("the drain did not finish");
        const qint64 left =
            bench::runTask(TBBase(WriterSession::capture()).rawQuery(QStringLiteral("SELECT COUNT(*) FROM pet_writing_outbox")))
                .front()
                .value(0)
                .toInt64();
        if (left != 0) state.SkipWithError("rows were left in the outbox");
    }
    state.counters["target_wall_s"] = 10;
    state.counters["target_stall_ms"] = 4;
}
BENCHMARK(BM_PetDrain20000Events)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PetPendingPageOf200000(benchmark::State &state)
{
    petBenchAccount();
    static const bool seeded = [] {
        seedOutbox(200000);
        return true;
    }();
    (void)seeded;
    QSet<QString> excluded;
    for (int i = 0; i < state.range(0); ++i) excluded.insert(QStringLiteral("evt%1").arg(i, 7, 10, QLatin1Char('0')));
    const TBPetOutbox outbox(WriterSession::capture());
    for (auto _ : state) {
        const QList<PetWritingEventEntity> page = bench::runTask(outbox.pending(kPetBenchUser, excluded));
        if (page.size() != 200) state.SkipWithError("not a full page");
        benchmark::DoNotOptimize(page);
    }
    state.counters["target_ms"] = 20;
}
BENCHMARK(BM_PetPendingPageOf200000)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecordInputPerKeystroke(benchmark::State &state)
{
    petBenchAccount();
    PetWritingCoordinator::instance().start();
    bench::runTask(PetWritingCoordinator::instance().synchronize());
    if (!PetWritingCoordinator::instance().ready()) state.SkipWithError("the pet is not ready");
    if (!Get::isRegistered<EditorTopBarLogic>()) Get::put(std::make_shared<EditorTopBarLogic>());
    EditorBottomBarLogic::Collaborators c;
    c.petCapture = [] { return PetWritingCoordinator::instance().capture(); };
    auto bar = Get::put(std::make_shared<EditorBottomBarLogic>(std::move(c)));
    bar->setSessionEligibilityCheck([] { return true; });
    bar->onReady();
    const QString key = QStringLiteral("字");
    for (auto _ : state) bar->recordInput(key, true);
    state.counters["target_ns"] = 10000;
    Get::remove<EditorBottomBarLogic>();
}
BENCHMARK(BM_RecordInputPerKeystroke)->Unit(benchmark::kNanosecond);

} // namespace
