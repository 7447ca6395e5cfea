#pragma once

// The fake service in a thread of its own, holding the cloud rows a bench puts in, and
// the sync set up against it for one signed-in user. Shared by the memo sync benches.

#include "bench_support.h"
#include "sync_neighbours_double.h"

#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_records.h"

#include "data/http/http_settings.h"
#include "data/local/account_session_source.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/hive_util.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <functional>
#include <memory>

namespace bench {

class MemoSyncServiceThread : public QThread {
public:
    explicit MemoSyncServiceThread(std::function<void(fake::SyncRecords &)> seed) : m_seed(std::move(seed)) {}
    void run() override
    {
        fake::Service service;
        fake::SyncUsnCounter usn;
        fake::SyncRecords records(service, usn);
        m_seed(records);
        m_baseUrl = service.baseUrl();
        m_records = &records;
        m_ready.release();
        exec();
        m_records = nullptr;
    }
    void waitReady() { m_ready.acquire(); }
    QString baseUrl() const { return m_baseUrl; }
    // The pull requests of a kind so far (read from the service's thread).
    int pullCount(const QString &kind)
    {
        int count = 0;
        QMetaObject::invokeMethod(
            m_worker, [this, &kind, &count] { count = m_records->pullCount(kind); }, Qt::BlockingQueuedConnection);
        return count;
    }
    // An object living in the service's thread, to run work there.
    QObject *m_worker = nullptr;

private:
    std::function<void(fake::SyncRecords &)> m_seed;
    QSemaphore m_ready;
    fake::SyncRecords *m_records = nullptr;
    QString m_baseUrl;
};

struct MemoSyncBenchWorld {
    ~MemoSyncBenchWorld()
    {
        if (!service) return;
        service->quit();
        service->wait();
    }
    std::unique_ptr<MemoSyncServiceThread> service;
    std::unique_ptr<QObject> serviceObject;
    std::shared_ptr<testenv::SyncNeighboursDouble> neighbours = std::make_shared<testenv::SyncNeighboursDouble>();
};

// Made once per process: the service seeded by `seed`, `user` signed in.
inline MemoSyncBenchWorld &memoSyncBenchWorld(qint64 user, const std::function<void(fake::SyncRecords &)> &seed)
{
    static MemoSyncBenchWorld world;
    if (world.service) return world;
    world.service = std::make_unique<MemoSyncServiceThread>(seed);
    world.service->start();
    world.service->waitReady();
    world.serviceObject = std::make_unique<QObject>();
    world.serviceObject->moveToThread(world.service.get());
    world.service->m_worker = world.serviceObject.get();
    runTask(HiveUtil::init());
    runTask(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), world.service->baseUrl()));
    AccountSessionSource::install(world.neighbours->account);
    SyncUtil::installNeighbours(world.neighbours);
    SyncUtil::installRunSteps(SyncRunSteps::production());
    SyncUtil::setToastPresenter([](const QString &) {});
    world.neighbours->account->login(user, QStringLiteral("token-%1").arg(user));
    eventBus.fire(AccountSessionChangedEvent(world.neighbours->account->sessionGeneration()));
    QCoreApplication::processEvents();
    return world;
}

} // namespace bench
