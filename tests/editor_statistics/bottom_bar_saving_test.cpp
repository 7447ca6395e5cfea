// Saving the statistics into the guest's real writer database: batches with their pet
// events in one transaction, retries that never count twice, failures that keep the
// batches, closing with the database unavailable, and an account switch during a save.

#include "statistics_support.h"

#include "data/local/code_word_plan_snapshot.h"
#include "scoped_time_zone.h"
#include "utils/pending_save_util.h"
#include "utils/state_error.h"

#include <QSet>

using namespace editorstats;

namespace {

// Runs saves against the real tables while the test decides how each attempt ends. The persister
// logs the attempt, asks fault for an outcome, waits on hold if one is set, and then stores
// through EditorBottomBarLogic::persistBatch. Tests compare attempts, the accumulator's failed
// batches and the row counts to see what was retried, kept or stored. Batch and pet ids are
// numbered in order, so retries can be recognised by name.
class BottomBarSavingTest : public StatisticsTest {
protected:
    // A bar that stores through the real table, asking `fault` first whether this
    // attempt of a batch fails before or after the commit.
    enum class Fault { none, before, afterCommit };
    std::shared_ptr<EditorBottomBarLogic> bar()
    {
        EditorBottomBarLogic::Collaborators c;
        c.batchPersister = [this](WritingStatisticBatch batch, WriterSession session) -> QCoro::Task<> {
            // Logged before any fault, so failed attempts are listed too.
            attempts << batch.id;
            const Fault f = fault ? fault(batch) : Fault::none;
            // Nothing has been written at this point.
            if (f == Fault::before) throw StateError(QStringLiteral("数据库暂不可用"));
            if (hold) {
                // The coroutine awaits its own copy, so a test may reset hold later without
                // destroying what is being awaited.
                core::Completer<void> wait = *hold;
                co_await wait;
            }
            QCoro::Task<> save = EditorBottomBarLogic::persistBatch(batch, session);
            co_await std::move(save);
            // The row is already committed here; the caller sees a failure although the data is
            // stored.
            if (f == Fault::afterCommit) throw StateError(QStringLiteral("提交后连接断开"));
        };
        c.petCapture = [this] {
            PetWritingEventEntity e;
            e.eventId = QStringLiteral("pet-%1").arg(++pets);
            e.anchorTime = kStatisticsStartMs;
            // Captures are 6000 ms apart (6000, 12000 and so on), which is beyond the five-second
            // window, so they never merge and each gives one outbox row.
            e.offsetMillis = pets * 6000; // one window each
            return std::optional<PetWritingEventEntity>(e);
        };
        c.idGenerator = [this] { return QStringLiteral("batch-%1").arg(++ids); };
        c.afterSave = [this] { ++afterSaves; };
        return putBar(std::move(c));
    }
    // Returns the message of a failed save, or an empty string when it succeeded.
    QString saveError(const std::shared_ptr<EditorBottomBarLogic> &logic)
    {
        try {
            testenv::await(logic->saveStatistic());
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
    static qint64 rows() { return scalar(QStringLiteral("SELECT COUNT(*) FROM book_statistic")); }
    static qint64 outbox() { return scalar(QStringLiteral("SELECT COUNT(*) FROM pet_writing_outbox")); }

    // When empty, no attempt fails.
    std::function<Fault(const WritingStatisticBatch &)> fault;
    // When set, a save stops just before persistBatch until the test completes it.
    std::optional<core::Completer<void>> hold;
    QStringList attempts;
    int pets = 0;
    int ids = 0;
    int afterSaves = 0;
};

} // namespace

TEST_F(BottomBarSavingTest, ABatchThatCommittedBeforeItsErrorIsStoredOnceWithItsPetEvents)
{
    auto logic = bar();
    logic->recordInput(QStringLiteral("第一句"));
    advance(7000);
    logic->recordInput(QStringLiteral("第二句话"));
    int calls = 0;
    // Only the first attempt fails, and it does so after its commit.
    fault = [&](const WritingStatisticBatch &) { return ++calls == 1 ? Fault::afterCommit : Fault::none; };
    EXPECT_EQ(saveError(logic), QStringLiteral("提交后连接断开"));
    EXPECT_EQ(logic->accumulator().failedBatches().size(), 1);
    EXPECT_TRUE(logic->hasPending());

    EXPECT_EQ(saveError(logic), QString());
    // The retry carries the same id, so the row and its two pet events are not stored again: one
    // row with 3 + 4 = 7 words.
    EXPECT_EQ(attempts, (QStringList{QStringLiteral("batch-1"), QStringLiteral("batch-1")}));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(outbox(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT inputWordCount FROM book_statistic")), 7);
    EXPECT_EQ(scalar(QStringLiteral("SELECT timingVersion FROM book_statistic")), 1);
    // The failed first save did not trigger the callback.
    EXPECT_EQ(afterSaves, 1);
    EXPECT_FALSE(logic->hasPending());
    EXPECT_EQ(logic->accumulator().savedTypedWordsByDay().value(QDate(2026, 1, 5)), 7);
}

TEST_F(BottomBarSavingTest, WhenTheSecondOfThreeBatchesFailsItAndTheThirdAreRetriedFirst)
{
    testenv::ScopedTimeZone zone("Asia/Shanghai");
    auto logic = bar();
    // Three days with words: three batches.
    for (int day = 0; day < 3; ++day) {
        // Moving the wall clock to another day puts the next word into a batch of its own.
        time->setWallClock(localMs(2026, 1, 5 + day, 10, 0));
        logic->recordInput(QStringLiteral("字"));
    }
    fault = [](const WritingStatisticBatch &b) { return b.id == QStringLiteral("batch-2") ? Fault::before : Fault::none; };
    EXPECT_EQ(saveError(logic), QStringLiteral("数据库暂不可用"));
    // Saving stops at the first failure, so batch-3 is never attempted but is still kept, after
    // batch-2, for the retry.
    EXPECT_EQ(attempts, (QStringList{QStringLiteral("batch-1"), QStringLiteral("batch-2")}));
    QStringList failed;
    for (const auto &b : logic->accumulator().failedBatches()) failed << b.id;
    EXPECT_EQ(failed, (QStringList{QStringLiteral("batch-2"), QStringLiteral("batch-3")}));
    EXPECT_EQ(rows(), 1);

    fault = nullptr;
    attempts.clear();
    // New words must not overtake the kept batches. The four rows are batch-1 from the first save,
    // the two retries and this one.
    logic->recordInput(QStringLiteral("新"));
    EXPECT_EQ(saveError(logic), QString());
    EXPECT_EQ(attempts.mid(0, 2), (QStringList{QStringLiteral("batch-2"), QStringLiteral("batch-3")}));
    EXPECT_EQ(rows(), 4);
    EXPECT_FALSE(logic->hasPending());
}

TEST_F(BottomBarSavingTest, ClosedWithTheDatabaseUnavailableItStaysRegisteredUntilAGoodFlush)
{
    auto logic = bar();
    logic->recordInput(QStringLiteral("关窗之前"));
    fault = [](const WritingStatisticBatch &) { return Fault::before; };
    // The raw pointer serves just as the key for isRegistered(), and the weak pointer watches the
    // lifetime without extending it.
    EditorBottomBarLogic *raw = logic.get();
    std::weak_ptr<EditorBottomBarLogic> weak = logic;
    // The test gives up its own reference, otherwise the bar would stay alive whatever the
    // registry does.
    logic.reset();
    Get::remove<EditorBottomBarLogic>(); // the page closes; the last checkpoint fails
    settle();
    EXPECT_TRUE(PendingSaveUtil::isRegistered(raw));
    EXPECT_FALSE(weak.expired()) << "the registry keeps the unsaved statistics";
    EXPECT_TRUE(logs->contains(QStringLiteral("保存写作时长失败，将保留批次重试：")));
    EXPECT_EQ(rows(), 0);

    // A failing flush passes its error on and must leave the bar registered.
    EXPECT_ANY_THROW(testenv::await(PendingSaveUtil::flushAll()));
    EXPECT_TRUE(PendingSaveUtil::isRegistered(raw));

    fault = nullptr;
    testenv::await(PendingSaveUtil::flushAll());
    EXPECT_FALSE(PendingSaveUtil::isRegistered(raw));
    EXPECT_EQ(rows(), 1);
    // The last references may be released by work still queued, so the expiry is checked after
    // settling.
    settle();
    EXPECT_TRUE(weak.expired());
}

TEST_F(BottomBarSavingTest, AnAccountSwitchDuringASaveWritesNothingAndKeepsTheBatches)
{
    testenv::ScopedTimeZone zone("Asia/Shanghai");
    auto logic = bar();
    time->setWallClock(localMs(2026, 1, 5, 10, 0));
    logic->recordInput(QStringLiteral("昨天"));
    time->setWallClock(localMs(2026, 1, 6, 10, 0));
    logic->recordInput(QStringLiteral("今天"));
    hold = core::Completer<void>();
    // A marker distinct from both results: an empty string means success, any other text is the
    // error.
    QString error = QStringLiteral("running");
    auto saving = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<> save = logic->saveStatistic();
            co_await std::move(save);
            error.clear();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    };
    // The coroutine uses the lambda's references to locals of this test, so the test must not end
    // before error has changed.
    core::spawnDetached(saving(), QStringLiteral("test"));
    settle();
    ASSERT_EQ(attempts.size(), 1);
    // The first batch is suspended before persistBatch, so it resumes with a session whose owner
    // is no longer current.
    account->switchTo(42, QStringLiteral("token")); // the first batch is half way
    hold->complete();
    ASSERT_TRUE(testenv::waitUntil([&] { return error != QStringLiteral("running"); }));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(attempts.size(), 1) << "the second batch is refused before it is tried";
    // Both batches are kept: the one that was attempted and the one that was refused.
    EXPECT_EQ(logic->accumulator().failedBatches().size(), 2);

    // Another account's save fails with the account message and still writes nothing.
    hold.reset();
    EXPECT_EQ(saveError(logic), QString::fromUtf8(EditorBottomBarLogic::kAccountSwitched));

    account->switchTo(std::nullopt, std::nullopt);
    EXPECT_EQ(rows(), 0);
    // With the guest back, the kept batches are accepted: two rows, and one pet event for each of
    // the two inputs.
    EXPECT_EQ(saveError(logic), QString());
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(outbox(), 2);
}

TEST_F(BottomBarSavingTest, PlanSnapshotsWaitForTheSaveBeforeThem)
{
    auto logic = bar();
    logic->recordInput(QStringLiteral("计划"));
    hold = core::Completer<void>();
    bool saved = false;
    auto saving = [&]() -> QCoro::Task<> {
        QCoro::Task<> save = logic->saveStatistic();
        co_await std::move(save);
        saved = true;
    };
    // Started before the load, so the save is ahead of it on the chain.
    core::spawnDetached(saving(), QStringLiteral("test"));
    // Empty means the loader has not run, which a count of zero could not express.
    std::optional<qint64> rowsSeen;
    auto loading = [&]() -> QCoro::Task<> {
        auto loader = [&]() -> QCoro::Task<CodeWordPlanSnapshot> {
            QCoro::Task<core::SqlRows> count =
                TBBase(WriterSession::unscoped()).rawQuery(QStringLiteral("SELECT COUNT(*) FROM book_statistic"));
            const core::SqlRows found = co_await std::move(count);
            // Counting inside the loader shows what the database held at the moment of the load; 1
            // proves that the save had committed.
            rowsSeen = found.front().value(0).toInt64();
            co_return CodeWordPlanSnapshot();
        };
        QCoro::Task<CodeWordPlanSnapshot> load = logic->loadCodeWordPlanSnapshot(loader);
        co_await std::move(load);
    };
    core::spawnDetached(loading(), QStringLiteral("test"));
    settle();
    EXPECT_FALSE(rowsSeen.has_value()) << "the load waits for the save on the chain";
    hold->complete();
    ASSERT_TRUE(testenv::waitUntil([&] { return saved && rowsSeen.has_value(); }));
    EXPECT_EQ(*rowsSeen, 1);
    // The two saved words are now part of the snapshot, so keeping them here as well would count
    // them twice.
    EXPECT_TRUE(logic->accumulator().savedTypedWordsByDay().isEmpty()) << "the snapshot holds the saved words";
}
