// The memo repairs inside a whole sync run.

#include "memo_repair_support.h"

#include "data/sync/sync_pull_driver.h"
#include "data/sync/sync_pull_kinds.h"

using namespace memosynctest;

namespace {

// The production steps; the pulls and memo and mind-map pushes this build lacks stand
// in as done, so that the run reaches the memo repairs and its end.
class MemoRunSteps final : public SyncRunSteps {
public:
    QCoro::Task<bool> pullKind(std::shared_ptr<SyncUtil> engine, SyncPullKind kind, qint64 afterUsn, bool isFull,
                               WriterSession session) override
    {
        if (!syncPullKindEntry(kind).pull) co_return true;
        QCoro::Task<bool> pulling = SyncRunSteps::pullKind(std::move(engine), kind, afterUsn, isFull, session);
        co_return co_await pulling;
    }
    QCoro::Task<bool> runPushStep(std::shared_ptr<SyncUtil> engine, SyncPushStep step, WriterSession session) override
    {
        switch (step) {
        case SyncPushStep::pushMemoGroup:
        case SyncPushStep::uploadMemoImages:
        case SyncPushStep::pushMemoNote:
        case SyncPushStep::pushMemoAsset:
        case SyncPushStep::pushMemoNoteAgain:
        case SyncPushStep::pushMindMap: co_return true;
        default: break;
        }
        QCoro::Task<bool> pushing = SyncRunSteps::runPushStep(std::move(engine), step, session);
        co_return co_await pushing;
    }
};

using MemoRepairRun = MemoSyncTest;

} // namespace

TEST_F(MemoRepairRun, ARunWithDirtyMemosRepairsThemAndReachesItsEnd)
{
    ASSERT_FALSE(SyncUtil::exists()) << "the steps are installed before the engine is made";
    SyncUtil::installRunSteps(std::make_shared<MemoRunSteps>());
    service->route("POST", QStringLiteral("/app/device/check"), fake::Reply::envelope(200, QStringLiteral("ok")));
    addNote({.id = QStringLiteral("n-orphan"), .groupId = QStringLiteral("g-lost"), .usn = 0});
    addAsset({.id = QStringLiteral("a-orphan"), .noteId = QStringLiteral("n-gone"), .usn = 0});
    testenv::LogCapture log;
    MemoSyncEvents events;

    testenv::await(engine()->doSync(SyncTriggerSource::manual));
    deliver();
    EXPECT_TRUE(events.errors().isEmpty()) << events.errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("云同步步骤尚未接入")));
    int finished = 0;
    for (const auto &event : events.events) finished += event->status == SyncStatus::finished;
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(queryText(QStringLiteral("SELECT groupId||'/'||dirty FROM memo_note WHERE id='n-orphan'")),
              QStringLiteral("/1"));
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM memo_asset")), 0);
}
