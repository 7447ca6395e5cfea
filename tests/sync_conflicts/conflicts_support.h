#pragma once

// Shared set-up of the identity-conflict and deletion-keeping tests: virtual time, the
// fake service with its sync records and id rules, user 7 logged in on a real account
// database, the engine with the real push of volumes and statistics, the real id
// repair and the real preserver (the other steps of a run succeed without work).

#include "await.h"
#include "log_capture.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_identity.h"
#include "fake_service/fake_sync_records.h"

#include "core/sqlite/sql_value.h"
#include "data/local/account_session_source.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_engine_neighbours.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include "settled_sync_neighbours.h"

#include <gtest/gtest.h>

#include <memory>

namespace conflicttest {

using ConflictNeighbours = testenv::SettledSyncNeighbours;

// Pulls and the steps of other kinds succeed at once; volumes and statistics are
// pushed for real. The preserver and the id repair are the engine's own.
class ConflictSteps final : public SyncRunSteps {
public:
    QCoro::Task<bool> bootstrapNewSyncFeatures(std::shared_ptr<SyncUtil>, WriterSession) override { co_return true; }
    QCoro::Task<bool> doPull(std::shared_ptr<SyncUtil>, qint64, bool, WriterSession) override { co_return true; }
    QCoro::Task<bool> runPushStep(std::shared_ptr<SyncUtil> engine, SyncPushStep step, WriterSession session) override;
};

using Columns = QList<QPair<QString, core::SqlValue>>;

class ConflictTest : public ::testing::Test {
protected:
    static constexpr qint64 kUser = 7;
    static constexpr qint64 kOtherUser = 8;

    void SetUp() override;
    void TearDown() override;

    SyncUtil &engine() { return SyncUtil::instance(); }
    std::shared_ptr<SyncUtil> enginePtr() { return SyncUtil::instancePtr(); }

    void login(qint64 userId);
    void logout();
    void deliver() { vt->runPending(); }

    // A row of `table` on the current database, values bound.
    void insert(const QString &table, const Columns &columns);
    void exec(const QString &sql);
    qint64 count(const QString &table, const QString &where);
    QString text(const QString &sql);
    // Book-tree rows: synced and clean (usn 3) unless told.
    void addBook(const QString &id, const QString &name, int dirty = 0);
    void addVolume(const QString &id, const QString &bookId, int dirty = 0);
    void addChapter(const QString &id, const QString &bookId, const QString &volumeId, int dirty = 0, int conflict = 0,
                    int expunged = 0);

    // An open view that records every repair published to it in `heard`.
    void listenAsView();
    QObject view;
    QList<SyncIdentityRepairResult> heard;

    // The SyncStateUpdateEvents delivered since the test began.
    QList<std::shared_ptr<const SyncStateUpdateEvent>> events;
    std::shared_ptr<const SyncStateUpdateEvent> lastEvent(SyncStatus status) const;

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    fake::SyncUsnCounter usn;
    std::unique_ptr<fake::SyncRecords> records;
    std::unique_ptr<fake::SyncIdentityRules> idRules;
    std::shared_ptr<ConflictNeighbours> neighbours = std::make_shared<ConflictNeighbours>();
    QStringList toasts;
    // Error lines handed to the client error reports: message, then trace.
    QList<QPair<QString, QString>> reported;

private:
    EventSubscription m_events;
};

} // namespace conflicttest
