// The sync run end to end against the fake service and real database files: its
// order, its events, its refusals, its failures and an account switch in the middle.

#include "sync_run_support.h"

#include "data/local/local_data_progress.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/trash_util.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_pull_driver.h"
#include "utils/hive_util.h"

#include <algorithm>
#include <stdexcept>

using runtest::EventLog;
using runtest::Running;
using runtest::SyncRunTest;

namespace {

// The fixture runs the engine on steps that write their names to a journal, unless a test installs
// the shipped ones. Names of upload steps begin with an underscore, while "bootstrap" and
// "pull(5,part)" do not, and the helpers here rely on that difference.
class SyncRun : public SyncRunTest {
protected:
    // Keeps the order of the journal, so a test can ask for the last upload step that was entered.
    // A journal of "bootstrap", "pull(5,part)" and "_pushGroup" gives just "_pushGroup".
    QStringList pushSteps(const QStringList &journal) const
    {
        QStringList out;
        for (const QString &entry : journal)
            if (entry.startsWith(QLatin1Char('_'))) out << entry;
        return out;
    }
    // Builds the expected names from the push table itself, so a step added to or moved in the
    // table changes the expectation with it and needs no edit here.
    static QStringList allPushSteps()
    {
        QStringList out;
        for (const SyncPushTableEntry &entry : syncPushTable()) out << syncPushStepName(entry.step);
        out.removeAll(QStringLiteral("_pullBook+_pullMindMap")); // only after books went up
        return out;
    }
};

} // namespace

TEST_F(SyncRun, RunsItsStepsInOrderAndReportsProgress)
{
    login();
    // A local usn of 5 is above 0 and below the service's, which makes the run choose a partial
    // pull. With 0 it would be a full one.
    storeLocalUsn(5);
    usn.set(kUser, 9);
    records->put(kUser, QStringLiteral("volume"), {{"id", "v9"}, {"title", "云端卷"}}); // usn 10, still to pull
    addVolume(QStringLiteral("v1"));
    addStatistic(QStringLiteral("s1"));
    EventLog events;
    testenv::LogCapture log;

    sync();

    // The whole list is compared, so an extra request fails the test as much as a missing one. All
    // push steps are entered, yet just the two kinds with a dirty row send a push request.
    EXPECT_EQ(serviceJournal(),
              (QStringList{"device/check", "sync/state", "sync/summary", "sync/state", "sync/push/volume",
                           "sync/push/statistic", "sync/state", "visibility"}));
    QStringList expectedSteps{QStringLiteral("bootstrap"), QStringLiteral("pull(5,part)")};
    expectedSteps << allPushSteps() << QStringLiteral("pull(5,part)");
    EXPECT_EQ(steps->journal, expectedSteps) << "the local usn is read again for the second pull";
    EXPECT_EQ(neighbours->visibilityPushes, QList<bool>{true});

    // The run fires started twice: first before anything is counted, with a total of 0, and again
    // once the amount of work is known. The checks below depend on these positions, hence the
    // ASSERT.
    ASSERT_EQ(events.statuses(), (QList<SyncStatus>{SyncStatus::started, SyncStatus::started, SyncStatus::syncing,
                                                    SyncStatus::syncing, SyncStatus::finished}));
    const auto &e = events.events();
    EXPECT_EQ(e[0]->message, QStringLiteral("同步开始"));
    EXPECT_EQ(e[0]->syncProgressStage, QStringLiteral("准备同步"));
    EXPECT_EQ(e[0]->syncProgressTotal, 0);
    // One record to pull and two dirty rows.
    EXPECT_EQ(e[1]->syncProgressTotal, 3);
    EXPECT_EQ(e[1]->syncProgressCurrent, 0);
    EXPECT_EQ(e[1]->syncProgressStage, QStringLiteral("云同步中"));
    EXPECT_EQ(e[1]->isFullPull, false);
    EXPECT_EQ(e[2]->syncDataCategory, SyncDataCategory::volume);
    EXPECT_EQ(e[2]->syncDataDirection, SyncDataDirection::push);
    EXPECT_EQ(e[2]->syncDataIdList, QStringList{QStringLiteral("v1")});
    EXPECT_EQ(e[3]->syncDataCategory, SyncDataCategory::statistic);
    EXPECT_EQ(e[4]->message, QStringLiteral("同步结束"));
    // The finish stands at 3 of 3 although two syncing events were fired: the record to pull
    // counts towards the total as well.
    EXPECT_EQ(e[4]->syncProgressCurrent, 3);
    EXPECT_EQ(e[4]->syncProgressTotal, 3);
    for (const auto &event : e) {
        EXPECT_EQ(event->triggerSource, SyncTriggerSource::manual);
        EXPECT_EQ(event->errorKind, SyncErrorKind::none);
    }

    // Both rows took the service's usn and are clean.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT usn FROM book_volume WHERE id='v1'")), 11);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book_volume WHERE id='v1'")), 0);
    // The cloud volume took usn 10, so the volume push got 11 and the statistic push after it 12.
    // Swapping the two push steps would swap these numbers.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT usn FROM book_statistic WHERE id='s1'")), 12);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book_statistic WHERE id='s1'")), 0);
    // The service got the user's id, which the rows do not store.
    const auto stored = records->record(kUser, QStringLiteral("volume"), QStringLiteral("v1"));
    // Ends the test when the record is missing, because the next check dereferences the optional.
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["userId"], kUser);

    EXPECT_FALSE(engine().isSyncing());
    EXPECT_EQ(engine().syncCancelToken(), nullptr);
    EXPECT_EQ(engine().activeTrigger(), SyncTriggerSource::manual);
    EXPECT_FALSE(engine().isExistsDirty());
    EXPECT_TRUE(log.contains(QStringLiteral("云同步流程开始 trigger=manual, dirty=false, conflict=false")));
    EXPECT_TRUE(log.contains(QStringLiteral("下载数据 lastSyncUsn=5, serverSyncUsn=10, isFullPull=false")));
    EXPECT_TRUE(log.contains(QStringLiteral("需要上传1条分卷数据")));
    EXPECT_TRUE(log.contains(QStringLiteral("云同步流程结束 trigger=manual, hasError=false, errorKind=none, "
                                            "httpFailureKind=none, status=200, localDataSaved=true")));
}

TEST_F(SyncRun, TheLocalUsnDecidesBetweenAFullPullAPullAndNone)
{
    struct Case {
        const char *name;
        qint64 local;
        qint64 server;
        QString firstPull; // empty: none
        bool full;
    };
    // A local usn of 0 asks for everything, 2 against 3 asks for the part since 2, and a local usn
    // equal to or above the service's skips the first pull.
    const Case cases[] = {
        {"never synced", 0, 3, QStringLiteral("pull(0,full)"), true},
        {"behind", 2, 3, QStringLiteral("pull(2,part)"), false},
        {"level", 3, 3, QString(), false},
        {"ahead", 4, 3, QString(), false},
    };
    login();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeLocalUsn(c.local);
        usn.set(kUser, c.server);
        // The steps object is shared by the cases, and the check on entry 1 below needs a journal
        // that starts with this case's run.
        steps->journal.clear();
        EventLog events;
        // The request list grows over all cases. The summary check looks from this position on, or
        // it would find the request of an earlier case.
        const qsizetype before = service->requests().size();

        sync();

        ASSERT_EQ(events.count(SyncStatus::started), 2);
        const auto second = events.events()[1];
        EXPECT_EQ(second->isFullPull, c.full);
        EXPECT_EQ(second->syncProgressStage, c.full ? QStringLiteral("加载云端数据") : QStringLiteral("云同步中"));
        // Entry 0 is the bootstrap, so entry 1 is the pull or, without one, the first push step.
        // QStringList::value gives an empty string for a journal that is too short, so the check
        // fails instead of reading past the end.
        EXPECT_EQ(steps->journal.value(1), c.firstPull.isEmpty() ? QStringLiteral("_pushGroup") : c.firstPull);
        // The summary is asked for only when there is something to pull.
        const bool summaryAsked = serviceJournal().mid(before).contains(QStringLiteral("sync/summary"));
        EXPECT_EQ(summaryAsked, !c.firstPull.isEmpty());
        EXPECT_EQ(events.count(SyncStatus::finished), 1);
    }
}

TEST_F(SyncRun, ASecondRunWhileOneIsUnderWayOnlyLogs)
{
    login();
    // The device check is the first request of a run. Holding its reply keeps the first run under
    // way for as long as the test needs it.
    service->route("POST", QStringLiteral("/app/device/check"), fake::Reply::hold());
    testenv::LogCapture log;
    Running<void> first(engine().doSync(SyncTriggerSource::manual));
    ASSERT_TRUE(service->waitForRequests(1));
    EXPECT_TRUE(engine().isSyncing());
    EXPECT_TRUE(SyncUtil::hasActiveOperation());
    EXPECT_NE(engine().syncCancelToken(), nullptr);

    // This call has to come back while the first run is still held. If the second trigger waited
    // for the first run, the test would hang here, since the reply is released further down.
    sync(SyncTriggerSource::automatic);
    EXPECT_EQ(log.matching(QStringLiteral("忽略重复云同步 trigger=automatic, activeTrigger=manual")).size(), 1);
    // The one flush belongs to the first run, which saves the editors before its first request.
    // The ignored trigger gives up before it gets to that point.
    EXPECT_EQ(neighbours->flushes, 1);
    EXPECT_EQ(engine().activeTrigger(), SyncTriggerSource::manual);

    service->heldReplies().first()->release(fake::Reply::envelope(200, QStringLiteral("ok")));
    ASSERT_TRUE(first.waitDone());
    EXPECT_FALSE(engine().isSyncing());
}

TEST_F(SyncRun, LoggedOutOnlyAManualTriggerAsksToLogIn)
{
    struct Case {
        SyncTriggerSource trigger;
        bool prompts;
    };
    // Four of the triggers lead to a login prompt. The automatic and the login trigger write a log
    // line instead, and the loop checks that exactly one of the two happens.
    const Case cases[] = {
        {SyncTriggerSource::manual, true},    {SyncTriggerSource::retry, true},
        {SyncTriggerSource::recovery, true},  {SyncTriggerSource::beforeExit, true},
        {SyncTriggerSource::automatic, false}, {SyncTriggerSource::login, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(enumName(c.trigger).toStdString());
        testenv::LogCapture log;
        // The prompt counter is not reset between cases, so the check uses the difference.
        const int before = loginPrompts;
        sync(c.trigger);
        EXPECT_EQ(loginPrompts - before, c.prompts ? 1 : 0);
        EXPECT_EQ(log.contains(QStringLiteral("忽略未登录状态下的后台云同步 trigger=") + enumName(c.trigger)), !c.prompts);
    }
    // Holds after all six triggers: the login check comes before the editors are saved and before
    // any request is sent.
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_EQ(neighbours->flushes, 0);
}

TEST_F(SyncRun, NothingStartsWhileLocalDataIsBusyOrTheAccountCannotSync)
{
    login();
    service->route("POST", QStringLiteral("/app/sync/clearFragment"), fake::Reply::hold());
    struct Case {
        const char *name;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    // Declared outside the table because the cleanup starts in one lambda and ends in another. It
    // must stay alive, with its reply held, while the refused run is tried in between.
    std::optional<Running<ResponseEntity>> cleanup;
    // Every case sets up one obstacle and takes it away again. An obstacle left in place would
    // make the later cases pass for the wrong reason.
    const Case cases[] = {
        {"a cloud-fragment cleanup runs",
         [&] {
             cleanup.emplace(engine().clearCloudFragments());
             ASSERT_TRUE(service->waitForRequests(1));
         },
         [&] {
             service->heldReplies().first()->release(fake::Reply::envelope(200, QStringLiteral("ok")));
             ASSERT_TRUE(cleanup->waitDone());
         }},
        {"a local-data progress shows",
         [] { LocalDataProgress::setCurrent(LocalDataProgress::make(QStringLiteral("正在导入"), QString())); },
         [] { LocalDataProgress::clear(); }},
        {"guest data is being merged", [&] { neighbours->guestMerge = true; }, [&] { neighbours->guestMerge = false; }},
        {"the account may not sync yet", [&] { neighbours->syncAllowed = false; },
         [&] { neighbours->syncAllowed = true; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EventLog events;
        c.arrange();
        // Taken after the arrangement, since the cleanup case sends a request of its own that must
        // not be charged to the refused run.
        const qsizetype before = service->requests().size();
        sync();
        EXPECT_EQ(service->requests().size(), before);
        EXPECT_TRUE(events.events().isEmpty());
        EXPECT_FALSE(engine().isSyncing());
        c.undo();
    }
    EXPECT_EQ(neighbours->flushes, 1) << "only the cleanup saved the editors";
}

TEST_F(SyncRun, TheTimerRunsAutomaticSyncsAndZeroMinutesStopsThem)
{
    login();
    testenv::await(engine().setAutoSyncDuration(1));
    // Storing the duration comes first, then this call makes the timer follow the stored value.
    // The same pair is used below to switch it off.
    engine().checkAutoSyncTimer();
    EventLog events;
    // One minute of virtual time, 60,000 ms, matches the duration of 1 set above, so the test does
    // not wait in real time.
    vt->advance(60'000);
    // Waiting for the engine to be idle is not enough, as it is also idle before the timer's run
    // begins. A request on the service shows that a run took place.
    ASSERT_TRUE(testenv::waitUntil([&] { return !engine().isSyncing() && !service->requests().isEmpty(); }, 20000));
    deliver();
    ASSERT_FALSE(events.events().isEmpty());
    EXPECT_EQ(events.events().last()->status, SyncStatus::finished);
    EXPECT_EQ(events.events().last()->triggerSource, SyncTriggerSource::automatic);

    testenv::await(engine().setAutoSyncDuration(0));
    engine().checkAutoSyncTimer();
    EXPECT_FALSE(engine().isAutoSyncTimerActive());
    const qsizetype before = service->requests().size();
    // Ten times the earlier interval passes without a run, so a timer that was still armed would
    // show up here.
    vt->advance(10 * 60'000);
    EXPECT_FALSE(engine().isSyncing());
    EXPECT_EQ(service->requests().size(), before);
    EXPECT_EQ(HiveUtil().getInt(QString::fromLatin1(SyncUtil::kAutoSyncDurationKey)), 0);
}

TEST_F(SyncRun, AFailingPushStepStopsThePushButVisibilityAndTheIndicatorStillRun)
{
    login();
    storeLocalUsn(3);
    // Both usns are 3, so there is no first pull and the run goes from the bootstrap to the push.
    // A pull at the end of the journal could then only be the one that follows a complete push.
    usn.set(kUser, 3);
    addVolume(QStringLiteral("v1"));
    addStatistic(QStringLiteral("s1"));
    steps->failingStep = SyncPushStep::pushStatistic;
    EventLog events;

    sync();

    // The failing step writes its name before it fails, so it is the last upload entry when the
    // push stops there.
    EXPECT_EQ(pushSteps(steps->journal).last(), QStringLiteral("_pushStatistic")) << "no later push";
    EXPECT_FALSE(steps->journal.last().startsWith(QStringLiteral("pull"))) << "no second pull";
    // The flag tells the visibility sync how the content run went. It is still called after a
    // failed push, but with false.
    EXPECT_EQ(neighbours->visibilityPushes, QList<bool>{false});
    EXPECT_EQ(events.count(SyncStatus::finished), 0);
    ASSERT_EQ(events.count(SyncStatus::error), 1);
    const auto failure = events.last(SyncStatus::error);
    EXPECT_EQ(failure->message, QStringLiteral("上传统计失败"));
    EXPECT_TRUE(engine().hasSyncError());
    EXPECT_EQ(engine().lastFailure()->message, QStringLiteral("上传统计失败"));
    // The volume before it went up; the statistic stays dirty and the indicator says so.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book_volume WHERE id='v1'")), 0);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book_statistic WHERE id='s1'")), 1);
    EXPECT_TRUE(engine().isExistsDirty());
}

TEST_F(SyncRun, AGoodRunWithAFailedVisibilitySyncSaysSoWhenItFinishes)
{
    login();
    // This is the outcome of the visibility sync itself: not ok, with its text. It is separate
    // from the flag passed in, which is true below because the content run went well.
    neighbours->visibility = {false, QStringLiteral("显隐设置未同步，请稍后重试")};
    EventLog events;
    sync();
    ASSERT_EQ(events.count(SyncStatus::finished), 1);
    // The finishing text is "正文同步完成，" followed by the visibility error. The failure changes the
    // wording, not the status, so no error is remembered.
    EXPECT_EQ(events.last(SyncStatus::finished)->message, QStringLiteral("正文同步完成，显隐设置未同步，请稍后重试"));
    EXPECT_EQ(events.count(SyncStatus::error), 0);
    EXPECT_EQ(neighbours->visibilityPushes, QList<bool>{true});
    EXPECT_FALSE(engine().hasSyncError());
}

TEST_F(SyncRun, AnAccountSwitchDuringAHeldUploadWritesNothingAndFiresNothing)
{
    login();
    addVolume(QStringLiteral("v1"));
    records->faults.holdPushes = true;
    testenv::LogCapture log;
    Running<void> run(engine().doSync(SyncTriggerSource::manual));
    ASSERT_TRUE(testenv::waitUntil([&] { return !service->heldReplies().isEmpty(); }, 20000));
    // The events fired up to the held upload are delivered before the log below is created, so
    // whatever that log holds was fired after the switch.
    deliver();

    EventLog events;
    login(kUser + 1);
    // The held reply is never released. The run has to end because the session changed, not
    // because the service answered.
    ASSERT_TRUE(run.waitDone());
    deliver();

    EXPECT_TRUE(events.events().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("账号会话已变更，已停止旧会话云同步")));
    EXPECT_FALSE(engine().isSyncing());
    EXPECT_FALSE(engine().hasSyncError());
    EXPECT_EQ(engine().lastFailure(), nullptr);
    EXPECT_FALSE(records->record(kUser, QStringLiteral("volume"), QStringLiteral("v1")).has_value());

    // The row belongs to the first account, so that account is logged in again before the database
    // is queried. Still dirty and at usn 0, the row remains due for upload.
    login(kUser);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book_volume WHERE id='v1'")), 1);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT CAST(usn AS INTEGER) FROM book_volume WHERE id='v1'")), 0);
}

TEST_F(SyncRun, EditorWorkThatCannotBeSavedStopsTheRunBeforeAnythingIsSent)
{
    login();
    neighbours->onFlush = []() -> QCoro::Task<void> {
        throw std::runtime_error("disk full");
        // Never reached, but it makes the lambda a coroutine. The exception is then stored in the
        // task and comes out where the flush is awaited, as it would from a real one.
        co_return;
    };
    EventLog events;
    testenv::LogCapture log;
    sync();
    EXPECT_TRUE(service->requests().isEmpty());
    // There is one started event and not two: the run ends before it has counted any work, so the
    // second one is never fired.
    ASSERT_EQ(events.statuses(), (QList<SyncStatus>{SyncStatus::started, SyncStatus::error}));
    const auto failure = events.last(SyncStatus::error);
    EXPECT_EQ(failure->message, QStringLiteral("本地数据保存失败，请稍后重试"));
    EXPECT_EQ(failure->errorKind, SyncErrorKind::localData);
    EXPECT_TRUE(failure->requiresInteraction);
    // Retry is not offered here and interaction is required, unlike the unexpected error further
    // down, which can be retried.
    EXPECT_FALSE(failure->canRetry);
    EXPECT_TRUE(log.contains(QStringLiteral("云同步前保存本地数据失败: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("localDataSaved=false")));
    EXPECT_TRUE(neighbours->visibilityPushes.isEmpty());
}

TEST_F(SyncRun, EarlyFailuresEndTheRunWithTheirOwnText)
{
    login();
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString text;
        SyncErrorKind kind;
    };
    // The error kind follows the place of the failure: a refused device check keeps the service's
    // own text, a bootstrap that reports failure has kind unknown, and a state answer with status
    // 200 but an unusable value counts as a server error.
    const Case cases[] = {
        {"device refused",
         [&] { service->route("POST", QStringLiteral("/app/device/check"), fake::Reply::envelope(403, QStringLiteral("设备已失效"))); },
         QStringLiteral("设备已失效"), SyncErrorKind::device},
        {"bootstrap failed", [&] { steps->bootstrapOk = false; }, QStringLiteral("下载备忘录失败"), SyncErrorKind::unknown},
        {"server usn not an integer",
         [&] { service->route("GET", QStringLiteral("/app/sync/state"), fake::Reply::envelope(200, QStringLiteral("ok"), "12")); },
         QStringLiteral("服务器响应格式异常"), SyncErrorKind::server},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every route as the fixture set it up.
        records = std::make_unique<fake::SyncRecords>(*service, usn);
        // Set again because the first case replaced this route with a refusal, which would
        // otherwise end the later cases too.
        service->route("POST", QStringLiteral("/app/device/check"), fake::Reply::envelope(200, QStringLiteral("ok")));
        steps->bootstrapOk = true;
        steps->journal.clear();
        c.arrange();
        EventLog events;
        sync();
        EXPECT_EQ(events.count(SyncStatus::finished), 0);
        ASSERT_EQ(events.count(SyncStatus::error), 1);
        EXPECT_EQ(events.last(SyncStatus::error)->message, c.text);
        EXPECT_EQ(events.last(SyncStatus::error)->errorKind, c.kind);
        // Differs from a failing push step, after which the visibility sync is still called with
        // false.
        EXPECT_TRUE(neighbours->visibilityPushes.isEmpty()) << "no visibility sync after an early failure";
        // This is the first push step, so its absence shows that the push was never begun.
        EXPECT_FALSE(steps->journal.contains(QStringLiteral("_pushGroup")));
    }
}

TEST_F(SyncRun, AnUnexpectedErrorIsReportedAsOneGeneralFailure)
{
    login();
    // The step throws here instead of reporting failure. The user then sees one general text, and
    // the details go to the log.
    steps->bootstrapThrows = true;
    EventLog events;
    testenv::LogCapture log;
    sync();
    ASSERT_EQ(events.count(SyncStatus::error), 1);
    const auto failure = events.last(SyncStatus::error);
    EXPECT_EQ(failure->message, QStringLiteral("同步发生异常，请稍后重试"));
    EXPECT_EQ(failure->errorKind, SyncErrorKind::unknown);
    EXPECT_TRUE(failure->canRetry);
    EXPECT_TRUE(log.contains(QStringLiteral("同步过程发生异常: ")));
    // The failure did not come from an HTTP reply, so the log shows status -1 where a normal run
    // has 200.
    EXPECT_TRUE(log.contains(QStringLiteral("httpFailureKind=unknown, status=-1")));
    EXPECT_FALSE(engine().isSyncing());
}

TEST_F(SyncRun, GuestDataNoticesAreSettledBeforeAManualRun)
{
    struct Case {
        const char *name;
        SyncTriggerSource trigger;
        std::optional<QString> error;
        std::optional<QString> warning;
        bool feedback;
        // Whether the account may sync once the restore is over. The run decides on this later
        // value, not on the one from before the restore.
        bool canSyncAfter;
        int restores;
        QStringList toasts;
        int feedbackShown;
        bool runs;
    };
    const QString failed = QStringLiteral("本地游客数据暂未恢复，原始数据已保留，请稍后重试");
    const QString tidy = QStringLiteral("本机数据已导入，恢复副本整理未完成");
    // A failure outranks a tidying notice, so one toast appears even when both are set. The suffix
    // about going on is added when the run does go on; while sync stays blocked, the toast is the
    // bare notice. The account's dialog replaces the toast altogether.
    const Case cases[] = {
        {"failure notice", SyncTriggerSource::manual, failed, std::nullopt, false, true, 1,
         {failed + QStringLiteral("；继续同步账号已有数据")}, 0, true},
        {"tidying notice", SyncTriggerSource::retry, std::nullopt, tidy, false, true, 1,
         {tidy + QStringLiteral("；继续同步账号已有数据")}, 0, true},
        {"failure first", SyncTriggerSource::manual, failed, tidy, false, true, 1,
         {failed + QStringLiteral("；继续同步账号已有数据")}, 0, true},
        {"sync still blocked", SyncTriggerSource::manual, failed, std::nullopt, false, false, 1, {failed}, 0, false},
        {"the account's dialog", SyncTriggerSource::manual, failed, std::nullopt, true, true, 1, {}, 1, true},
        {"the timer leaves it alone", SyncTriggerSource::automatic, failed, std::nullopt, false, true, 0, {}, 0, true},
        {"so does the login", SyncTriggerSource::login, failed, std::nullopt, false, true, 0, {}, 0, true},
    };
    login();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        neighbours->guestError = c.error;
        neighbours->guestWarning = c.warning;
        neighbours->wantsFeedback = c.feedback;
        neighbours->restores = 0;
        neighbours->feedbackShown = 0;
        neighbours->onRestore = [&] { neighbours->syncAllowed = c.canSyncAfter; };
        // The blocked case leaves this false, which would stop the cases after it.
        neighbours->syncAllowed = true;
        toasts.clear();
        const qsizetype before = service->requests().size();
        sync(c.trigger);
        EXPECT_EQ(neighbours->restores, c.restores);
        EXPECT_EQ(toasts, c.toasts);
        EXPECT_EQ(neighbours->feedbackShown, c.feedbackShown);
        EXPECT_EQ(service->requests().size() > before, c.runs);
    }
}

TEST_F(SyncRun, ALogoutDuringTheGuestRestoreEndsTheRequest)
{
    login();
    neighbours->guestError = QStringLiteral("本地游客数据暂未恢复，原始数据已保留，请稍后重试");
    // The session ends while the restore is awaited. The run has to look at the session again
    // afterwards, before it shows the notice or asks for a login as it would for a manual trigger
    // without an account.
    neighbours->onRestore = [&] { neighbours->account->logout(); };
    sync();
    EXPECT_EQ(neighbours->restores, 1);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(loginPrompts, 0) << "the request belonged to the session that ended";
    EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(SyncRun, TheShippedStepsLeaveOutWhatIsNotBuiltAndEveryEditStillReachesTheService)
{
    SyncUtil::installRunSteps(SyncRunSteps::production());
    login();
    // A record on the service gives the first run something to pull as well as something to push.
    records->put(kUser, QStringLiteral("group"), {{"id", "g1"}, {"name", "云端分组"}});
    const WriterSession session = WriterSession::capture();
    BookEntity book;
    book.id = QStringLiteral("b1");
    book.name = QStringLiteral("星河");
    testenv::await(TBBook(session).createBook(book));
    ChapterEntity chapter;
    chapter.id = QStringLiteral("c1");
    chapter.bookId = QStringLiteral("b1");
    chapter.title = QStringLiteral("第一章");
    testenv::await(TBChapter(session).createChapter(chapter));
    // Reads the row again before each edit, so the new text is saved on top of whatever the last
    // run changed in it.
    const auto write = [&](const QString &text) {
        ChapterEntity edited = *testenv::await(TBChapter(session).findChapter(QStringLiteral("c1")));
        edited.content = text;
        testenv::await(TBChapter(session).saveEditorText(edited));
    };
    const auto onService = [&]() -> QString {
        const auto record = records->record(kUser, QStringLiteral("chapter"), QStringLiteral("c1"));
        // "none" stands for a chapter the service does not have. A record without content gives an
        // empty string, so the two can be told apart when a check fails.
        return record ? QString::fromStdString(record->value("content", std::string())) : QStringLiteral("none");
    };

    write(QStringLiteral("第一次写下的开头。"));
    EventLog first;
    testenv::LogCapture log;
    sync();
    // The streamed part is evaluated only when the check fails, and then there is an error event
    // to read the message from.
    EXPECT_EQ(first.count(SyncStatus::error), 0) << first.last(SyncStatus::error)->message.toStdString();
    ASSERT_EQ(first.count(SyncStatus::finished), 1);
    EXPECT_EQ(onService(), QStringLiteral("第一次写下的开头。"));
    EXPECT_GT(queryInt(QStringLiteral("SELECT MAX(lastSyncUsn) FROM book_sync")), 0);
    EXPECT_TRUE(engine().runGaps().isEmpty());
    EXPECT_EQ(first.last(SyncStatus::finished)->message, QStringLiteral("同步结束"));
    EXPECT_FALSE(log.contains(QString::fromUtf8(SyncRunSteps::kStepLeftOutLog)));

    // The second edit after the first upload goes up as well, also in a background run.
    write(QStringLiteral("第二次改写的开头。"));
    // Drops what the manual run may have shown, so the last check covers the background run alone.
    toasts.clear();
    EventLog second;
    sync(SyncTriggerSource::automatic);
    EXPECT_EQ(second.count(SyncStatus::error), 0);
    EXPECT_EQ(second.count(SyncStatus::finished), 1);
    EXPECT_EQ(onService(), QStringLiteral("第二次改写的开头。"));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book_chapter WHERE id='c1'")), 0);
    EXPECT_TRUE(toasts.isEmpty()) << "a background run tells nobody";
}

TEST_F(SyncRun, AChapterErasedAfterItsAcknowledgementWasLostDoesNotComeBack)
{
    SyncUtil::installRunSteps(SyncRunSteps::production());
    login();
    const WriterSession session = WriterSession::capture();
    BookEntity book;
    book.id = QStringLiteral("b1");
    book.name = QStringLiteral("星河");
    testenv::await(TBBook(session).createBook(book));
    // The book goes up first. The chapter is then free to be uploaded in the next run and does not
    // have to wait for its book.
    sync();
    ChapterEntity chapter;
    chapter.id = QStringLiteral("c1");
    chapter.bookId = QStringLiteral("b1");
    chapter.title = QStringLiteral("第一章");
    chapter.content = QStringLiteral("传上去了，回执丢了。");
    testenv::await(TBChapter(session).createChapter(chapter));

    // The service stores the chapter; its acknowledgement never arrives.
    records->faults.applyThenReset = true;
    sync();
    records->faults.applyThenReset = false;
    ASSERT_TRUE(records->record(kUser, QStringLiteral("chapter"), QStringLiteral("c1")).has_value());
    // The service has the chapter, but here it still looks like a row that was never uploaded.
    // That is the trap: erasing it by simply dropping the row would let the next pull bring it
    // back.
    ASSERT_EQ(queryInt(QStringLiteral("SELECT usn FROM book_chapter WHERE id='c1'")), 0);

    // Trashed and erased here: the deletion waits for the service.
    testenv::await(TBChapter(session).softDeleteChapter(QStringLiteral("c1")));
    const ChapterEntity trashed = *testenv::await(TBChapter(session).findChapter(QStringLiteral("c1")));
    ASSERT_TRUE(testenv::await(TrashUtil::instance().hardDeleteChapter(trashed, session)));
    // Expunged and dirty, written as "1/1": the row stays in the table to carry the deletion to
    // the service.
    EXPECT_EQ(queryText(QStringLiteral("SELECT expunged||'/'||dirty FROM book_chapter WHERE id='c1'")),
              QStringLiteral("1/1"));

    // The next runs pull the chapter the service still has, push the deletion, and the
    // row goes once the service confirmed it; it never comes back.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        sync();
        // The second pass matters as much as the first, because by then no local row is left to
        // hold off a chapter that a pull might bring in again.
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE id='c1'")), 0);
        const auto record = records->record(kUser, QStringLiteral("chapter"), QStringLiteral("c1"));
        ASSERT_TRUE(record.has_value());
        // The service keeps the record and marks it expunged, so the check asks for the mark and
        // not for a missing record.
        EXPECT_EQ(record->value("expunged", 0), 1);
    }
}

TEST_F(SyncRun, TheNoticeOfWhatWasLeftOutJoinsTheOtherEndings)
{
    // A run with rows refused on their own, a visibility sync that failed and a gap.
    struct Case {
        const char *name;
        bool refuseRow;
        bool visibilityOk;
        SyncStatus status;
        QString message;
    };
    // The parts are joined by "；" in a fixed order: on a good ending the gap comes before the
    // visibility error, and on an error ending the rows left behind come before the gap.
    const Case cases[] = {
        {"the gap alone", false, true, SyncStatus::finished, QStringLiteral("备忘录、角色暂不支持同步，其余内容已同步")},
        {"with the visibility error", false, false, SyncStatus::finished,
         QStringLiteral("备忘录、角色暂不支持同步，其余内容已同步；可见性同步失败")},
        {"with a row left behind", true, true, SyncStatus::error,
         QStringLiteral("有 1 条内容未能上传，已保留在本机，其余内容已同步；备忘录、角色暂不支持同步")},
    };
    login();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        neighbours->visibility = ContentVisibilityRunOutcome{c.visibilityOk, c.visibilityOk ? QString() : QStringLiteral("可见性同步失败")};
        const QString id = QStringLiteral("v%1").arg(++n);
        addVolume(id);
        records->faults.refusedIds = c.refuseRow ? QSet<QString>{id} : QSet<QString>{};
        // The first name is given twice, with and without a pull kind, while the expected messages
        // show it once: names are listed without repeats, in the order they first appear.
        steps->gaps = {SyncRunGap{QStringLiteral("备忘录"), SyncPullKind::memoNote},
                       SyncRunGap{QStringLiteral("角色"), std::nullopt},
                       SyncRunGap{QStringLiteral("备忘录"), std::nullopt}};
        EventLog events;
        sync();
        ASSERT_EQ(events.count(c.status), 1);
        EXPECT_EQ(events.last(c.status)->message, c.message);
        // Each case starts without volumes, so the count of 1 in the last message covers just the
        // row added there.
        exec(QStringLiteral("DELETE FROM book_volume"));
    }
}

TEST_F(SyncRun, ProductionNeighboursRunTheContentVisibilitySync)
{
    // Logged out there is nothing of the account to sync: the visibility step succeeds
    // without a request, and the run reports no visibility error.
    const auto production = SyncEngineNeighbours::production();
    const ContentVisibilityRunOutcome outcome = testenv::await(production->runContentVisibilitySync(true));
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.error.isEmpty());
    EXPECT_FALSE(production->isGuestMergeRunning());
    EXPECT_FALSE(production->guestMigrationError().has_value());
}

TEST_F(SyncRun, StartSyncWithoutAStarterRunsTheRealRun)
{
    engine().startSync(SyncTriggerSource::manual);
    // startSync gives nothing to await, so the test polls. Logged out, a manual run ends in the
    // login prompt, and that prompt shows that the real run was entered.
    ASSERT_TRUE(testenv::waitUntil([&] { return loginPrompts == 1; }, 5000));
}

TEST_F(SyncRun, RefreshingTheDirtyIndicatorReadsTheDatabaseOnlyWhileLoggedIn)
{
    // Added before the login, so the row belongs to the guest. It must not count as unsynced data
    // of the account that logs in next.
    addVolume(QStringLiteral("guest-v"));
    EXPECT_FALSE(testenv::await(engine().refreshExistsDirtyData())) << "a guest has nothing to sync";
    login();
    EXPECT_FALSE(testenv::await(engine().refreshExistsDirtyData()));
    addStatistic(QStringLiteral("s1"));
    EXPECT_TRUE(testenv::await(engine().refreshExistsDirtyData()));
    EXPECT_TRUE(engine().isExistsDirty());
    logout();
    // The account still has its dirty statistic, but nobody is logged in, so the answer is false
    // and the remembered indicator drops from true to false with it.
    EXPECT_FALSE(testenv::await(engine().refreshExistsDirtyData()));
    EXPECT_FALSE(engine().isExistsDirty());
}
