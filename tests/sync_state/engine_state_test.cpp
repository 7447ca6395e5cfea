// The engine's life: creation, the automatic interval, the failure state, the
// reactions to account events, and the enumerations' text forms and flags.

#include "sync_state_support.h"

#include "restored_account.h"

#include "core/singletons.h"
#include "data/http/cancel_token.h"
#include "data/local/local_data_progress.h"
#include "data/sync/sync_enums.h"
#include "event/app_events.h"
#include "utils/hive_util.h"

using synctest::EventCounter;
using synctest::SyncStateTest;

namespace {

class EngineState : public SyncStateTest {
protected:
    // Puts a recorder in place of the real run, so a trigger leaves an entry in startedRuns and no
    // sync starts. The call creates the engine if there is none yet, and the recorder belongs to
    // that engine: after a reset of the singletons it has to be set again.
    void recordRuns()
    {
        engine().setRunStarter([this](SyncTriggerSource trigger) { startedRuns << trigger; });
    }
    // Builds an error event whose retry and interaction flags are derived from the kind, so they
    // can't contradict the table tested further down.
    static SyncStateUpdateEvent failure(SyncErrorKind kind, const QString &message = QStringLiteral("网络暂时不稳定"))
    {
        SyncStateUpdateDetails more;
        more.errorKind = kind;
        more.canRetry = SyncEnums::canRetry(kind);
        more.requiresInteraction = SyncEnums::requiresInteraction(kind);
        return SyncStateUpdateEvent(message, SyncStatus::error, more);
    }
    // The virtual clock counts milliseconds while the interval is set in minutes, so an interval
    // of 1 is due after 60,000.
    static constexpr qint64 kMinute = 60'000;
};

} // namespace

// The order matters: no engine() call may come before the first three checks, because that
// accessor creates the engine. The repeated exists() shows that the question in between did not
// create one.
TEST_F(EngineState, AskingForAnActiveOperationCreatesNothing)
{
    EXPECT_FALSE(SyncUtil::exists());
    EXPECT_FALSE(SyncUtil::hasActiveOperation());
    EXPECT_FALSE(SyncUtil::exists());
    engine()._setSyncing(true);
    EXPECT_TRUE(SyncUtil::hasActiveOperation());
    engine()._setSyncing(false);
    EXPECT_FALSE(SyncUtil::hasActiveOperation());
}

// The count is read before the first engine() call, which ties the first visibility sync to the
// creation itself.
TEST_F(EngineState, CreationStartsOneVisibilitySyncAndEveryLoginAnother)
{
    EXPECT_EQ(neighbours->visibilitySyncs, 0);
    engine();
    EXPECT_EQ(neighbours->visibilitySyncs, 1);
    eventBus.fire(LoginSuccessEvent());
    deliver();
    EXPECT_EQ(neighbours->visibilitySyncs, 2);
    EXPECT_FALSE(engine().isAutoSyncTimerActive()) << "no interval stored means off";
}

TEST_F(EngineState, TheIntervalRunsAutomaticSyncsWhileLoggedInAndZeroStopsThem)
{
    login(1);
    recordRuns();
    testenv::await(engine().setAutoSyncDuration(1));
    engine().checkAutoSyncTimer();
    // Stops at 59,999 ms, one short of the interval, so that the next single millisecond pins down
    // the exact moment of the run.
    vt->advance(kMinute - 1);
    EXPECT_TRUE(startedRuns.isEmpty());
    vt->advance(1);
    EXPECT_EQ(startedRuns, QList<SyncTriggerSource>{SyncTriggerSource::automatic});

    logout();
    // Three more intervals pass, enough for three further runs if the login were not checked.
    vt->advance(3 * kMinute);
    EXPECT_EQ(startedRuns.size(), 1) << "logged out, the timer starts nothing";

    // Logged in again, so that the silence that follows is due to the zero interval and not to a
    // missing login.
    login(1);
    testenv::await(engine().setAutoSyncDuration(0));
    engine().checkAutoSyncTimer();
    EXPECT_FALSE(engine().isAutoSyncTimerActive());
    vt->advance(120 * kMinute);
    EXPECT_EQ(startedRuns.size(), 1);
    EXPECT_EQ(HiveUtil().getInt(QStringLiteral("autoSyncDuration")), 0);
}

TEST_F(EngineState, TheIntervalSurvivesARestart)
{
    login(1);
    testenv::await(engine().setAutoSyncDuration(3));
    // The interval has to be on disk before the singletons are dropped, since the new ones can
    // only learn it from the files.
    testenv::await(HiveUtil::flush());

    // A new process: fresh services over the same files.
    core::resetSingletons();
    testenv::await(HiveUtil::init());
    // The reset also dropped what had been installed, so the test's own account and neighbours are
    // put back before engine() builds a new engine on them.
    AccountSessionSource::install(neighbours->account);
    SyncUtil::installNeighbours(neighbours);
    // Confirms that the next line really creates an engine. The timer is then active without a
    // call to checkAutoSyncTimer(), so creation alone picks up the stored interval.
    EXPECT_FALSE(SyncUtil::exists());
    EXPECT_EQ(engine().autoSyncDuration(), 3);
    EXPECT_TRUE(engine().isAutoSyncTimerActive());
    recordRuns();
    // Three minutes at an interval of 3 give exactly one run, which shows that the stored number
    // is still taken as minutes.
    vt->advance(3 * kMinute);
    EXPECT_EQ(startedRuns, QList<SyncTriggerSource>{SyncTriggerSource::automatic});

    // Off survives too.
    testenv::await(engine().setAutoSyncDuration(0));
    testenv::await(HiveUtil::flush());
    core::resetSingletons();
    testenv::await(HiveUtil::init());
    SyncUtil::installNeighbours(neighbours);
    EXPECT_EQ(engine().autoSyncDuration(), 0);
    EXPECT_FALSE(engine().isAutoSyncTimerActive());
}

TEST_F(EngineState, AStoredIntervalOfAnotherTypeReadsAsOff)
{
    // Written before the engine exists, so creation meets the wrong type. The text "5" is not
    // converted to five minutes; it reads as 0 and no timer starts.
    testenv::await(HiveUtil().setString(QStringLiteral("autoSyncDuration"), QStringLiteral("5")));
    EXPECT_EQ(engine().autoSyncDuration(), 0);
    EXPECT_FALSE(engine().isAutoSyncTimerActive());
}

TEST_F(EngineState, FailureStateFollowsTheFiredEventsAndShowsOnlyWhileLoggedIn)
{
    login(1);
    // The event goes straight to the engine instead of over the bus, so the state can be checked
    // at once, without deliver().
    engine()._noteFiredEvent(failure(SyncErrorKind::network));
    EXPECT_TRUE(engine().hasSyncError());
    EXPECT_EQ(engine().lastErrorKind(), SyncErrorKind::network);
    // An assert rather than an expect, because the next line dereferences the failure.
    ASSERT_TRUE(engine().lastFailure());
    EXPECT_EQ(engine().lastFailure()->message, QStringLiteral("网络暂时不稳定"));

    // A start clears only the flag; the failure stays until a run finishes.
    engine()._noteFiredEvent(SyncStateUpdateEvent(QStringLiteral("同步开始"), SyncStatus::started));
    // The flag and the stored failure are separate: after a start there is no current error, yet
    // the last failure can still be looked up.
    EXPECT_FALSE(engine().hasSyncError());
    EXPECT_TRUE(engine().lastFailure());
    engine()._noteFiredEvent(SyncStateUpdateEvent(QStringLiteral("上传章节"), SyncStatus::syncing));
    EXPECT_TRUE(engine().lastFailure());
    engine()._noteFiredEvent(failure(SyncErrorKind::server, QStringLiteral("云同步服务暂时不可用")));
    // A newer failure replaces the older one; they are not collected.
    EXPECT_EQ(engine().lastFailure()->message, QStringLiteral("云同步服务暂时不可用"));
    engine()._noteFiredEvent(SyncStateUpdateEvent(QStringLiteral("同步结束"), SyncStatus::finished));
    // Finishing clears the flag, the failure and the kind together, so no stale kind outlives its
    // failure.
    EXPECT_FALSE(engine().hasSyncError());
    EXPECT_FALSE(engine().lastFailure());
    EXPECT_EQ(engine().lastErrorKind(), SyncErrorKind::none);

    // Stored, but not shown to nobody.
    engine()._noteFiredEvent(failure(SyncErrorKind::network));
    neighbours->account->logout();
    EXPECT_FALSE(engine().hasSyncError());
    EXPECT_FALSE(engine().lastFailure());
}

TEST_F(EngineState, AnAccountChangeCancelsTheRequestsAndForgetsTheFailure)
{
    login(1);
    // The test keeps its own handle to the token it gives the engine, which is how it can see the
    // cancellation and its reason afterwards.
    const auto syncToken = CancelToken::create();
    engine()._setSyncCancelToken(syncToken);
    engine()._noteFiredEvent(failure(SyncErrorKind::localData));
    // Set to true so that the false after the login shows a real reset and not just the starting
    // value.
    engine()._setGuestContent(true);

    login(2);
    EXPECT_TRUE(syncToken->isCancelled());
    EXPECT_EQ(syncToken->reason(), QStringLiteral("账号会话已变更"));
    EXPECT_FALSE(engine().lastFailure());
    EXPECT_FALSE(engine().hasSyncError());
    EXPECT_EQ(engine().lastErrorKind(), SyncErrorKind::none);
    EXPECT_FALSE(engine().guestContent());
    // The guest content value is stamped with the session it belongs to. After the switch that
    // must be the new generation, or the false would still count for the previous account.
    EXPECT_EQ(engine().guestContentSession(), neighbours->sessionGeneration());
}

TEST_F(EngineState, FlagSettersAnnounceOnlyChanges)
{
    EventCounter<DirtyDataUpdateEvent> dirty;
    EventCounter<ConflictDataUpdateEvent> conflict;
    // Both flags start as false, so the first value announces nothing. Only the second, fourth and
    // sixth values differ from the one before, which makes three events for six calls.
    for (bool value : {false, true, true, false, false, true}) {
        engine().setIsExistsDirty(value);
        engine().setIsExistsConflict(value);
    }
    deliver();
    EXPECT_EQ(dirty.count(), 3);
    EXPECT_EQ(conflict.count(), 3);
}

// This test leaves out recordRuns(), so startSync() takes the real path up to the login check.
TEST_F(EngineState, WithoutAStarterTheRealRunStartsAndTheLoginPromptIsOnlyLogged)
{
    synctest::LogLines log;
    // Logged out, a manual run asks for a login; without the screens that is a log line.
    engine().startSync(SyncTriggerSource::manual);
    // The log collects over the whole test, so the direct prompt further down brings the count to
    // two.
    EXPECT_EQ(log.matching(QStringLiteral("未登录，无法使用云同步功能")).size(), 1);
    engine().showLoginPrompt();
    EXPECT_EQ(log.matching(QStringLiteral("未登录，无法使用云同步功能")).size(), 2);
}

TEST_F(EngineState, ProductionNeighboursReadTheAccountAndItsFlush)
{
    // Tests the real neighbours, not the fixture's fakes, so the answers come from the account and
    // from the shared local data progress.
    const auto production = SyncEngineNeighbours::production();
    // A guest owes nothing.
    EXPECT_FALSE(production->isLogin());
    EXPECT_TRUE(production->isSessionReady());
    EXPECT_TRUE(production->isAccountDataReady());
    EXPECT_TRUE(production->canOpenLocalContent());
    EXPECT_FALSE(production->canSyncAccountData());
    // Running local data work blocks opening content even for a guest. The progress is global
    // state, so it is cleared again before the next checks.
    LocalDataProgress::setCurrent(LocalDataProgress::make(QStringLiteral("正在准备数据库诊断包"), QString()));
    EXPECT_FALSE(production->canOpenLocalContent());
    LocalDataProgress::clear();

    // A session restored at start-up may sync at once: no ready event ever comes for it.
    const auto account = testenv::restoreAccount(4, QStringLiteral("token-4"));
    EXPECT_TRUE(production->isLogin());
    EXPECT_EQ(production->userId(), std::optional<qint64>(4));
    // Restoring a session does not count as a session change, so the generation is still 0.
    EXPECT_EQ(production->sessionGeneration(), 0);
    EXPECT_TRUE(production->canSyncAccountData());
    // The same progress also holds back syncing, even for a logged-in account whose data is ready.
    LocalDataProgress::setCurrent(LocalDataProgress::make(QStringLiteral("正在整理本机数据"), QString()));
    EXPECT_FALSE(production->canSyncAccountData());
    LocalDataProgress::clear();

    // While a guest merge runs the session is ready but its data is not.
    core::Completer<void> merging;
    // The coroutine reads the captured completer from the closure stored in the hook, so this hook
    // must stay in place until the merge has ended; the hooks are put back only at the end of the
    // test.
    account->hooks().migrateGuestData = [merging](bool, qint64) -> QCoro::Task<GuestMigrationResult> {
        co_await merging;
        co_return GuestMigrationResult{};
    };
    // Started but not awaited: the merge ends only after merging.complete() below, so waiting here
    // would block the test. deliver() lets it get as far as the hook.
    QCoro::Task<bool> merge = account->mergeData(false);
    deliver();
    EXPECT_TRUE(production->isSessionReady());
    EXPECT_FALSE(production->isAccountDataReady());
    EXPECT_FALSE(production->canSyncAccountData());
    // Only after this can the merge be awaited; once it is through, the account data counts as
    // ready and syncing is allowed again.
    merging.complete();
    EXPECT_TRUE(testenv::await(std::move(merge)));
    EXPECT_TRUE(production->canSyncAccountData());

    // The editors' saves go through the account's one flush slot.
    int flushes = 0;
    account->hooks().flushPendingSaves = [&flushes]() -> QCoro::Task<> {
        ++flushes;
        co_return;
    };
    testenv::await(production->flushPendingSaves());
    EXPECT_EQ(flushes, 1);
    // The flush hook refers to the local counter, so it must be gone before the test returns, or a
    // later save would write to a dead variable.
    account->hooks() = AccountHooks::defaults();
}

TEST(SyncEnumerations, ErrorKindsDecideRetryAndInteraction)
{
    struct Row {
        SyncErrorKind kind;
        const char *text;
        bool canRetry;
        bool requiresInteraction;
    };
    // Retry and interaction are independent of each other: security has both, while none,
    // authentication and storage have neither. One can't be worked out from the other, so each
    // kind is listed with both.
    const Row rows[] = {
        {SyncErrorKind::none, "SyncErrorKind.none", false, false},
        {SyncErrorKind::network, "SyncErrorKind.network", true, false},
        {SyncErrorKind::authentication, "SyncErrorKind.authentication", false, false},
        {SyncErrorKind::device, "SyncErrorKind.device", false, true},
        {SyncErrorKind::server, "SyncErrorKind.server", true, false},
        {SyncErrorKind::storage, "SyncErrorKind.storage", false, false},
        {SyncErrorKind::conflict, "SyncErrorKind.conflict", false, true},
        {SyncErrorKind::localData, "SyncErrorKind.localData", false, true},
        {SyncErrorKind::security, "SyncErrorKind.security", true, true},
        {SyncErrorKind::unknown, "SyncErrorKind.unknown", true, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(SyncEnums::text(r.kind), QString::fromLatin1(r.text));
        EXPECT_EQ(SyncEnums::canRetry(r.kind), r.canRetry);
        EXPECT_EQ(SyncEnums::requiresInteraction(r.kind), r.requiresInteraction);
    }
}

TEST(SyncEnumerations, TextFormsAndLogNames)
{
    // text() gives the type and the value joined by a dot, while enumName() gives the bare value,
    // so the two are not interchangeable where a text is compared or logged.
    EXPECT_EQ(SyncEnums::text(SyncStatus::error), QStringLiteral("SyncStatus.error"));
    EXPECT_EQ(enumName(SyncStatus::error), QStringLiteral("error"));
    EXPECT_EQ(SyncEnums::text(SyncTriggerSource::beforeExit), QStringLiteral("SyncTriggerSource.beforeExit"));
    EXPECT_EQ(enumName(SyncTriggerSource::beforeExit), QStringLiteral("beforeExit"));
    EXPECT_EQ(SyncEnums::text(SyncDataDirection::pull), QStringLiteral("SyncDataDirection.pull"));
    EXPECT_EQ(SyncEnums::text(SyncDataCategory::characterRelation),
              QStringLiteral("SyncDataCategory.characterRelation"));
    // The leading underscore is part of the type name and has to appear in the text form too.
    EXPECT_EQ(SyncEnums::text(_MindMapPushBatchStatus::restart), QStringLiteral("_MindMapPushBatchStatus.restart"));
    EXPECT_EQ(SyncEnums::text(_IdentityRepairStatus::notConflict), QStringLiteral("_IdentityRepairStatus.notConflict"));
    // SyncEnums::name() also leaves out the type, like enumName() above.
    EXPECT_EQ(SyncEnums::name(_IdentityRepairStatus::repaired), QStringLiteral("repaired"));
}
