#pragma once

// Shared set-up of the sync run tests: virtual time, a fake service with the sync
// records and the device check, a connectivity source the test switches, an account
// the test drives, and the engine's neighbours and run steps as doubles that write
// what they are asked into one journal beside the service's own request log.

#include "await.h"
#include "test_env.h"
#include "log_capture.h"
#include "running_task.h"
#include "virtual_time.h"

#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_records.h"

#include "core/async.h"
#include "data/local/account_session_source.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_engine_neighbours.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace runtest {

// The account and the rest of the engine's surroundings, as the test sets them.
class RunNeighbours final : public SyncEngineNeighbours {
public:
    bool isLogin() const override { return account->isLogin(); }
    std::optional<qint64> userId() const override { return account->userId(); }
    qint64 sessionGeneration() const override { return account->sessionGeneration(); }
    bool isSessionReady() const override { return true; }
    bool isAccountDataReady() const override { return true; }
    bool canSyncAccountData() const override { return isLogin() && canOpenLocalContent() && !guestMerge && syncAllowed; }
    bool isGuestMergeRunning() const override { return guestMerge; }
    std::optional<QString> guestMigrationError() const override { return guestError; }
    std::optional<QString> guestMigrationWarning() const override { return guestWarning; }
    QCoro::Task<void> restorePendingGuestData() override;
    bool wantsGuestMigrationFeedback() const override { return wantsFeedback; }
    void showGuestMigrationFeedback() override { ++feedbackShown; }
    QCoro::Task<void> flushPendingSaves() override;
    void startContentVisibilitySync() override {}
    QCoro::Task<ContentVisibilityRunOutcome> runContentVisibilitySync(bool push) override;

    std::shared_ptr<SimpleAccountSessionSource> account = std::make_shared<SimpleAccountSessionSource>();
    bool guestMerge = false;
    bool syncAllowed = true;
    std::optional<QString> guestError;
    std::optional<QString> guestWarning;
    bool wantsFeedback = false;
    int feedbackShown = 0;
    int restores = 0;
    // Runs inside the restore when set (it may clear the notices).
    std::function<void()> onRestore;
    int flushes = 0;
    // Runs inside every flush when set (a failure, or a wait the test controls).
    std::function<QCoro::Task<void>()> onFlush;
    // Each visibility sync asks the service (GET /app/sync/pull/contentVisibility) and
    // ends with this outcome.
    ContentVisibilityRunOutcome visibility{true, {}};
    QList<bool> visibilityPushes;
};

// The steps the rest of the engine provides: the pull asks the service for its usn as
// the real one does first, the push steps of the plain kinds are the real ones, every
// other step succeeds, and one step can be made to fail.
class RunSteps final : public SyncRunSteps {
public:
    QCoro::Task<bool> bootstrapNewSyncFeatures(std::shared_ptr<SyncUtil> engine, WriterSession session) override;
    QCoro::Task<bool> doPull(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                             WriterSession session) override;
    QCoro::Task<bool> runPushStep(std::shared_ptr<SyncUtil> engine, SyncPushStep step, WriterSession session) override;
    QCoro::Task<SyncIdentityRepairResult> preserveDeletions(WriterTransaction transaction,
                                                            SyncDeletedIds deletedIds) override;

    // "pull(afterUsn,isFull)", "bootstrap" and the push steps' names, in order.
    QStringList journal;
    std::optional<SyncPushStep> failingStep;
    QString failingMessage = QStringLiteral("上传统计失败");
    bool bootstrapOk = true;
    bool bootstrapThrows = false;
    bool pullOk = true;
    // Runs inside every pull when set (pages the test applies); its result is the pull's.
    std::function<QCoro::Task<bool>(std::shared_ptr<SyncUtil> engine, WriterSession session)> onPull;
    // Gaps the bootstrap notes in the run, as steps the build lacks would.
    QList<SyncRunGap> gaps;
    // What the preserver reports for the next pull pages.
    SyncIdentityRepairResult preserved;
    QList<SyncDeletedIds> preserverCalls;
};

// Every SyncStateUpdateEvent delivered while it lives.
class EventLog {
public:
    EventLog();
    const QList<std::shared_ptr<const SyncStateUpdateEvent>> &events() const { return m_events; }
    QList<SyncStatus> statuses() const;
    std::shared_ptr<const SyncStateUpdateEvent> last(SyncStatus status) const;
    int count(SyncStatus status) const;

private:
    QList<std::shared_ptr<const SyncStateUpdateEvent>> m_events;
    EventSubscription m_subscription;
};

using testenv::Running;

class SyncRunTest : public ::testing::Test {
protected:
    static constexpr qint64 kUser = 7;

    void SetUp() override;
    void TearDown() override;

    SyncUtil &engine() { return SyncUtil::instance(); }
    std::shared_ptr<SyncUtil> enginePtr() { return SyncUtil::instancePtr(); }

    void login(qint64 userId = kUser);
    void logout();
    // Switches the device's connectivity report.
    void setOnline(bool online);
    // Delivers queued bus events.
    void deliver() { vt->runPending(); }
    // One run to its end, its events delivered.
    void sync(SyncTriggerSource trigger = SyncTriggerSource::manual);

    // Statements on the current database (the account's when logged in).
    void exec(const QString &sql);
    qint64 queryInt(const QString &sql);
    QString queryText(const QString &sql);
    void storeLocalUsn(qint64 usn);

    // Rows the plain pushes upload.
    void addVolume(const QString &id, qint64 usn = 0, qint64 dirty = 1, qint64 expunged = 0,
                   const QString &title = QStringLiteral("第一卷"));
    void addStatistic(const QString &id, qint64 usn = 0, qint64 dirty = 1, qint64 words = 120);

    // The paths the service was asked for, in order, with the visibility sync's
    // request shown as "visibility".
    QStringList serviceJournal() const;

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    fake::SyncUsnCounter usn;
    std::unique_ptr<fake::SyncRecords> records;
    std::shared_ptr<RunNeighbours> neighbours = std::make_shared<RunNeighbours>();
    std::shared_ptr<RunSteps> steps = std::make_shared<RunSteps>();
    int loginPrompts = 0;
    QStringList toasts;
};

} // namespace runtest
