// The pet coordinator, beside its targets:
//   accepting a catalogue-size home reply (500 goods, 300 outfits, 100 nests, 200
//   history entries, 60 story chapters): merge, cache and notify   < 5 ms of UI-thread
//     CPU time (ui_cpu_ms; wall_ms waits for the cache write to commit on its thread)
//   recording one observation with its save to the settings store  < 200 µs (wall per
//     record and its committed save)
//   64 pending observations drained                                  in one request (requests)
// The service's routes run in a thread of their own.

#include "bench_support.h"
#include "pet_bench_support.h"

#include "restored_account.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_pet.h"
#include "fake_service/fake_service.h"

#include "data/http/http_settings.h"
#include "data/pet/pet_writing_coordinator.h"
#include "pages/pet/coordinator/pet_coordinator.h"
#include "pages/pet/coordinator/pet_observation_queue.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

// The fake account, its token and the restored login all use this id; they have to name the same
// user.
constexpr qint64 kPetBenchUser = 7;

// Hosts the fake service on a thread with its own event loop, so its work stays out of the calling
// thread's CPU time. The address and token are handed over once through the semaphore.
class PetCoordinatorBenchService : public QThread {
public:
    void run() override
    {
        // Built inside run() so that the objects belong to this thread and not to the one that
        // created the QThread. They live on its stack, each using those before it, and are
        // destroyed in reverse order when run() returns.
        fake::Service service;
        fake::AccountService accounts(service);
        fake::PetService pet(service, accounts);
        accounts.addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"),
                            nlohmann::ordered_json{{"id", kPetBenchUser}, {"nick", "青山"}});
        m_token = accounts.issueToken(kPetBenchUser);
        m_baseUrl = service.baseUrl();
        // Released only after both strings are written, so a caller that has passed waitReady()
        // can read them without a lock.
        m_ready.release();
        // Keeps the service objects alive and serves their events; without it run() would return
        // at once and destroy them.
        exec();
    }
    // Takes the one permit that run() gives, so it can be called once; a second call would block
    // for good. Call it before baseUrl() or token().
    void waitReady() { m_ready.acquire(); }
    QString baseUrl() const { return m_baseUrl; }
    QString token() const { return m_token; }

private:
    QSemaphore m_ready;
    QString m_baseUrl;
    QString m_token;
};

// The settings store, the fake service, user 7 logged in and the coordinator ready.
void readyCoordinator()
{
    // The static initializer runs once per process, so each benchmark can call this first, in
    // whatever order or selection they run.
    static const bool once = [] {
        auto *service = new PetCoordinatorBenchService;
        service->start();
        service->waitReady();
        bench::runTask(HiveUtil::init());
        bench::runTask(PackageUtil::instance().init());
        // Needs the opened store, and comes before the login and the coordinator's start so that
        // their requests find the fake service's address.
        bench::runTask(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        testenv::restoreAccount(kPetBenchUser, service->token());
        PetCoordinator::instance().start();
        bench::runTask(PetCoordinator::instance().refresh());
        return true;
    }();
    (void)once;
}

// Hands the reply straight to _accept, so neither a request nor the building of the catalogue is
// in the measured CPU time.
void BM_PetAcceptCatalogueHome(benchmark::State &state)
{
    readyCoordinator();
    PetCoordinator &pet = PetCoordinator::instance();
    if (!pet.ready()) state.SkipWithError("the pet is not ready");
    core::Json reply = petbench::catalogueHomeJson();
    std::vector<double> ui;
    double wallMs = 0;
    qint64 version = 1000;
    for (auto _ : state) {
        // Gives each iteration a version of its own, 1001 first and so above the document's 812;
        // no reply repeats the one before it.
        reply["stateVersion"] = ++version;
        const qint64 revision = Account::instance().userRevision();
        QElapsedTimer wall;
        wall.start();
        // Counts the calling thread alone: time spent asleep until the store commits shows in the
        // wall time but not here.
        const qint64 cpu = bench::threadCpuNs();
        bench::runTask(pet._accept(reply, revision, [] { return true; }));
        ui.push_back(double(bench::threadCpuNs() - cpu) / 1e6);
        wallMs += double(wall.nsecsElapsed()) / 1e6;
    }
    // Guards against timing a reply that was turned away: the catalogue's 500 goods must have
    // arrived in the home.
    if (!pet.home() || pet.home()->goods.size() != 500) state.SkipWithError("the home was not taken");
    state.counters["ui_cpu_ms"] = bench::percentile(ui, 0.5);
    state.counters["ui_cpu_p99_ms"] = bench::percentile(ui, 0.99);
    state.counters["wall_ms"] = wallMs / double(state.iterations());
    state.counters["target_ms"] = 5;
}
BENCHMARK(BM_PetAcceptCatalogueHome)->Unit(benchmark::kMillisecond)->UseRealTime();

// A queue whose uploads never answer (the drain waits), saving through the real store.
struct BenchQueue {
    std::shared_ptr<PetObservationStorage> storage = std::make_shared<PetObservationStorage>(
        [](QString text) { return HiveUtil().setString(QStringLiteral("pet.observations.bench"), text); });
    // Nothing here completes it, so an upload without an answer function stays suspended and its
    // observations are not acknowledged.
    core::Completer<core::Json> never;
    int requests = 0;
    std::function<core::Json(const core::Json &)> answer;

    PetObservationQueue make(std::optional<core::Json> snapshot = std::nullopt)
    {
        PetObservationQueue::Parts parts;
        parts.sessionCheck = [] { return true; };
        // Captures this, so the harness must outlive the queue made from it; both benchmarks
        // declare the harness first, which destroys it last.
        parts.send = [this](core::Json events) -> QCoro::Task<core::Json> {
            ++requests;
            if (answer) co_return answer(events);
            co_return co_await never;
        };
        parts.save = [storage = storage](core::Json snapshot) { return storage->save(std::move(snapshot), true); };
        return PetObservationQueue(std::move(parts), snapshot);
    }
};

void BM_PetObservationRecordAndSave(benchmark::State &state)
{
    readyCoordinator();
    BenchQueue harness;
    PetObservationQueue queue = harness.make();
    qint64 now = 1767574800000;
    for (auto _ : state) {
        PetObservationQueue::Observation o;
        o.kind = QStringLiteral("home");
        o.mode = QStringLiteral("shown");
        o.anchorId = QStringLiteral("anchor-1");
        o.now = (now += 86400000); // a new day: never a repeat
        queue.record(o);
        // Waits for the store's writes, so an iteration covers the record and its committed save
        // rather than just the queueing.
        bench::runTask(HiveUtil::flush());
    }
    state.counters["pending"] = double(queue.pending().size());
    state.counters["target_us"] = 200;
}
BENCHMARK(BM_PetObservationRecordAndSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PetObservations64Drained(benchmark::State &state)
{
    readyCoordinator();
    // Built once outside the loop, with sequences 1 to 64. Each iteration starts a new queue from
    // this snapshot, because a drained queue would have nothing left to send.
    core::Json pending = core::Json::array();
    for (int i = 0; i < 64; ++i) pending.push_back({{"eventId", "o" + std::to_string(i)}, {"kind", "home"}, {"sequence", i + 1}});
    int requests = 0;
    for (auto _ : state) {
        BenchQueue harness;
        // Acknowledges every event it is sent, which lets the queue empty itself. Were the 64
        // split into batches, each batch would count as another request.
        harness.answer = [](const core::Json &events) {
            core::Json ids = core::Json::array();
            for (const core::Json &e : events) ids.push_back(e["eventId"]);
            return core::Json{{"acknowledged", ids}};
        };
        PetObservationQueue queue = harness.make(core::Json{{"pending", pending}});
        bench::runTask(queue.flush());
        if (!queue.pending().isEmpty()) state.SkipWithError("observations were left");
        // Overwritten and not summed: the counter reports the requests of the last drain, whatever
        // the number of iterations.
        requests = harness.requests;
    }
    state.counters["requests"] = requests;
    state.counters["target_requests"] = 1;
}
BENCHMARK(BM_PetObservations64Drained)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
