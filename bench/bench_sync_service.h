#pragma once

// The tests' fake sync service in a thread of its own, for the sync benchmarks over
// loopback: its inflating and parsing is then not counted as the app's stall.

#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_records.h"

#include <QSemaphore>
#include <QThread>

#include <functional>

namespace bench {

class SyncServiceThread : public QThread {
public:
    // `routes` adds the service's further routes, in its thread, before it answers.
    explicit SyncServiceThread(std::function<void(fake::Service &)> routes = {}) : m_routes(std::move(routes)) {}

    void run() override
    {
        fake::Service service;
        fake::SyncUsnCounter usn;
        fake::SyncRecords records(service, usn);
        if (m_routes) m_routes(service);
        m_service = &service;
        m_records = &records;
        m_baseUrl = service.baseUrl();
        m_ready.release();
        exec();
        m_service = nullptr;
        m_records = nullptr;
    }
    void waitReady() { m_ready.acquire(); }
    QString baseUrl() const { return m_baseUrl; }
    // Runs `work` in the service's thread and waits for it.
    void inService(const std::function<void(fake::Service &, fake::SyncRecords &)> &work)
    {
        QMetaObject::invokeMethod(
            m_service, [this, &work] { work(*m_service, *m_records); }, Qt::BlockingQueuedConnection);
    }

private:
    std::function<void(fake::Service &)> m_routes;
    QSemaphore m_ready;
    fake::Service *m_service = nullptr;
    fake::SyncRecords *m_records = nullptr;
    QString m_baseUrl;
};

} // namespace bench
