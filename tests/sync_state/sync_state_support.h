#pragma once

// Shared set-up of the sync engine tests: virtual time, an open settings store whose
// API base URL points at a fake service, a connectivity source that reports Wi-Fi, an
// account the test drives (session source and readiness flags) and the engine's other
// neighbours as doubles that count what they are asked.

#include "await.h"
#include "log_capture.h"
#include "sync_neighbours_double.h"
#include "virtual_time.h"

#include "fake_service/fake_service.h"

#include "data/local/account_session_source.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_engine_neighbours.h"
#include "data/sync/sync_util.h"
#include "event/event_bus.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace synctest {

using LogLines = testenv::LogCapture;

using TestNeighbours = testenv::SyncNeighboursDouble;

// Counts the events of one type fired while it lives (delivered by runPending).
template<typename E>
class EventCounter {
public:
    EventCounter() : m_subscription(eventBus.on<E>([this](const E &) { ++m_count; })) {}
    int count() const { return m_count; }

private:
    int m_count = 0;
    EventSubscription m_subscription;
};

class SyncStateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    SyncUtil &engine() { return SyncUtil::instance(); }

    // A login (or a switch) to `userId`, announced as the account does it.
    void login(qint64 userId);
    void logout();
    // Delivers queued bus events.
    void deliver() { vt->runPending(); }
    // One second passes; the local-data check it starts runs to its end and its events
    // are delivered.
    void tick();
    // Lets a check that is under way finish (its database work runs on another thread).
    void finishCheck();

    // A statement on the current database (the account's when logged in).
    void exec(const QString &sql);
    qint64 queryInt(const QString &sql);

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::shared_ptr<TestNeighbours> neighbours = std::make_shared<TestNeighbours>();
    QList<SyncTriggerSource> startedRuns;
};

} // namespace synctest
