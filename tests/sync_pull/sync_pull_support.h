#pragma once

// Shared set-up of the pull tests: virtual time, the fake service with its sync records
// and trash log on one usn counter, a logged-in account with its real database file,
// and the engine with a deletion keeper the test can switch on (it moves a deleted row
// that is dirty here to a new id, as the real keeper does, so the pulls can be shown
// to leave it alone).

#include "await.h"
#include "log_capture.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_records.h"

#include "data/local/account_session_source.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_engine_neighbours.h"
#include "data/sync/sync_pull_driver.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "entity/statistic/code_word_plan_entity.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pulltest {

class PullNeighbours final : public SyncEngineNeighbours {
public:
    bool isLogin() const override { return account->isLogin(); }
    std::optional<qint64> userId() const override { return account->userId(); }
    qint64 sessionGeneration() const override { return account->sessionGeneration(); }
    bool isSessionReady() const override { return true; }
    bool isAccountDataReady() const override { return true; }
    bool canSyncAccountData() const override { return isLogin(); }
    bool isGuestMergeRunning() const override { return false; }
    std::optional<QString> guestMigrationError() const override { return std::nullopt; }
    std::optional<QString> guestMigrationWarning() const override { return std::nullopt; }
    QCoro::Task<void> restorePendingGuestData() override { co_return; }
    bool wantsGuestMigrationFeedback() const override { return false; }
    void showGuestMigrationFeedback() override {}
    QCoro::Task<void> flushPendingSaves() override;
    void startContentVisibilitySync() override {}
    QCoro::Task<ContentVisibilityRunOutcome> runContentVisibilitySync(bool push) override;

    std::shared_ptr<SimpleAccountSessionSource> account = std::make_shared<SimpleAccountSessionSource>();
    int flushes = 0;
};

// The production steps with a deletion keeper of the test's own: it records each
// deletion map and, when `keepDirtyCharacters` is set, moves dirty characters the map
// deletes to "<id>-kept" with "（本机保留）" after their name.
//
// It also journals every kind it pulls ("_pullBook(0,full)"), can let one kind fail
// (with the error "<name>失败"), can leave one kind out as if it could not be applied
// in full, and gives the
// author's choice of a writing-plan conflict when the test sets one (unset: the
// production step, which leaves it undecided).
class PullSteps final : public SyncRunSteps {
public:
    QCoro::Task<SyncIdentityRepairResult> preserveDeletions(WriterTransaction transaction,
                                                            SyncDeletedIds deletedIds) override;
    QCoro::Task<bool> pullKind(std::shared_ptr<SyncUtil> engine, SyncPullKind kind, qint64 afterUsn, bool isFull,
                               WriterSession session) override;
    QCoro::Task<std::optional<bool>> resolveCodeWordPlanConflict(std::shared_ptr<SyncUtil> engine,
                                                                 CodeWordPlanEntity local, CodeWordPlanEntity cloud,
                                                                 WriterSession session) override;

    bool keepDirtyCharacters = false;
    QList<SyncDeletedIds> deletionMaps;

    QStringList pulls;
    std::optional<SyncPullKind> failing;
    // This kind is left out as one a run could not apply in full.
    std::optional<SyncPullKind> leftOut;
    // The choice (true: keep the local plan); it may throw, as a failed write does.
    using PlanChoice = std::function<bool(const CodeWordPlanEntity &local, const CodeWordPlanEntity &cloud)>;
    PlanChoice planChoice;
    QList<QPair<CodeWordPlanEntity, CodeWordPlanEntity>> planConflicts;
};

// Every SyncStateUpdateEvent delivered while it lives, and the foreshadow notices.
class PullEventLog {
public:
    PullEventLog();
    QList<std::shared_ptr<const SyncStateUpdateEvent>> events;
    QStringList foreshadowBooks;
    QStringList mindMapBooks;
    int planUpdates = 0;
    QStringList errors() const;
    // "category:id,id" of each syncing event, in order.
    QStringList syncing() const;

private:
    EventSubscription m_sync;
    EventSubscription m_foreshadow;
    EventSubscription m_mindMap;
    EventSubscription m_plan;
};

class SyncPullTest : public ::testing::Test {
public:
    static constexpr qint64 kUser = 7;

    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<SyncUtil> engine() { return SyncUtil::instancePtr(); }
    void login(qint64 userId = kUser);
    void logout();
    void deliver() { vt->runPending(); }

    // Runs a pull to its end (the session of the moment) and delivers its events.
    bool pull(std::function<QCoro::Task<bool>(std::shared_ptr<SyncUtil>, qint64, bool, WriterSession)> operation,
              qint64 afterUsn = 0, bool isFull = false);

    // Runs a pull with pulls held, switches to another account while the first page of
    // `kind` is on its way, then lets the page arrive. True when the pull ended with the
    // session-changed error. The other account stays logged in.
    bool pullAcrossAccountSwitch(
        std::function<QCoro::Task<bool>(std::shared_ptr<SyncUtil>, qint64, bool, WriterSession)> operation,
        qint64 afterUsn, bool isFull, const QString &kind);

    void exec(const QString &sql);
    qint64 queryInt(const QString &sql);
    QString queryText(const QString &sql);

    // Pull requests the service received for the kind ("trash" too).
    int requests(const QString &kind) const { return records->pullCount(kind); }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    fake::SyncUsnCounter usn;
    std::unique_ptr<fake::SyncRecords> records;
    std::shared_ptr<PullNeighbours> neighbours = std::make_shared<PullNeighbours>();
    std::shared_ptr<PullSteps> steps = std::make_shared<PullSteps>();
    QStringList toasts;
};

} // namespace pulltest
