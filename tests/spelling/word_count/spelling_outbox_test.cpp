// The pieces of word-count reporting on their own: the accumulator's operations, the
// stored outbox's form and its lenient reading, and the repository's serial queue.

#include "await.h"
#include "log_capture.h"
#include "test_env.h"
#include "virtual_time.h"

#include "pages/spelling/word_count/room_word_count_accumulator.h"
#include "pages/spelling/word_count/room_word_count_outbox.h"
#include "pages/spelling/word_count/room_word_count_outbox_repository.h"
#include "utils/hive_util.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using Json = core::Json;

// The whole state of an accumulator in one value, so that a single comparison also catches a field
// that changed when it should not have.
struct Snapshot {
    qint64 total;
    qint64 pending;
    std::optional<qint64> inFlight;
    bool uncertain;
    bool operator==(const Snapshot &) const = default;
};

// The values must stand in the order of the members: total and pending have the same type, so a
// swap would still compile.
Snapshot snapshot(const RoomWordCountAccumulator &a)
{
    return {a.cumulativeWordCount(), a.pendingDelta(), a.inFlightDelta(), a.inFlightUncertain()};
}

// One accumulator goes through all steps, so each expectation depends on those before it.
// Throughout, the total is the confirmed words plus the pending ones plus those in flight.
TEST(RoomWordCountAccumulator, EveryOperationMovesWordsBetweenPendingInFlightAndTheTotal)
{
    RoomWordCountAccumulator a;
    // addChange() returns the words it took. Zero and negative changes count as 0, so deleting
    // text does not lower the total.
    EXPECT_EQ(a.addChange(0), 0);
    EXPECT_EQ(a.addChange(-3), 0);
    EXPECT_EQ(a.addChange(5), 5);
    EXPECT_EQ(snapshot(a), (Snapshot{5, 5, std::nullopt, false}));
    EXPECT_EQ(a.takePendingForSend(), 5);
    EXPECT_EQ(a.takePendingForSend(), std::nullopt); // one difference at a time
    // Words typed while a difference is under way wait as pending and do not join the 5 already
    // taken.
    a.addChange(2);
    EXPECT_EQ(snapshot(a), (Snapshot{7, 2, 5, false}));
    // Confirming empties the flight but leaves the total at 7, so the 2 waiting words can be taken
    // next.
    a.confirmInFlight();
    EXPECT_EQ(a.takePendingForSend(), 2);
    a.rejectInFlight(); // refused: its words leave the total
    EXPECT_EQ(snapshot(a), (Snapshot{5, 0, std::nullopt, false}));
    a.addChange(4);
    a.takePendingForSend();
    // Unlike a refusal, this keeps the words: the 4 go back to pending and the total stays 9.
    a.restoreInFlight(); // not sent after all
    EXPECT_EQ(snapshot(a), (Snapshot{9, 4, std::nullopt, false}));
    a.takePendingForSend();
    a.markDisconnected();
    EXPECT_TRUE(a.inFlightUncertain());
    EXPECT_EQ(a.takePendingForSend(), std::nullopt); // uncertain: nothing more until reconciled
    a.syncServerSnapshotIfIdle(100);                 // not idle: ignored
    EXPECT_EQ(a.cumulativeWordCount(), 9);
    a.addChange(1);
    // Before this the total of 10 was made of 5 confirmed, 4 uncertain and 1 pending. With 7 on
    // the service, 10 - 7 = 3 become pending and the uncertain difference is dropped, so sending
    // is possible again.
    a.reconcile(7); // the service has 7: every word above it is pending again
    EXPECT_EQ(snapshot(a), (Snapshot{10, 3, std::nullopt, false}));
    // The total rises to the service's count and pending stops at 0 instead of becoming 10 - 20.
    a.reconcile(20); // the service knows more than this device
    EXPECT_EQ(snapshot(a), (Snapshot{20, 0, std::nullopt, false}));
    a.syncServerSnapshotIfIdle(25);
    EXPECT_EQ(a.cumulativeWordCount(), 25);
    a.markDisconnected(); // nothing in flight: nothing uncertain
    EXPECT_FALSE(a.inFlightUncertain());
    // A negative count is taken as 0, here and in reconcile() below.
    a.reset(-4);
    EXPECT_EQ(snapshot(a), (Snapshot{0, 0, std::nullopt, false}));
    a.reconcile(-2);
    EXPECT_EQ(a.cumulativeWordCount(), 0);
}

TEST(RoomWordCountOutbox, IsStoredWithTwelveKeysInOrderAndReadBack)
{
    testenv::VirtualTime::install();
    RoomWordCountOutbox outbox = RoomWordCountOutbox::create(7, 17, QStringLiteral("dev-A"), 120);
    outbox.reportSessionId = QStringLiteral("rs-1");
    outbox.lastIssuedSequence = 3;
    outbox.lastAckedSequence = 2;
    outbox.inFlightSequence = 3;
    // Differs from the target of 120, so the round trip would show the two counts being mixed up.
    outbox.inFlightTargetWordCount = 118;
    const Json json = outbox.toJson();
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys << QString::fromStdString(it.key());
    // The order is not alphabetical, so it holds only as long as toJson() writes the keys in this
    // order and the Json type keeps it.
    EXPECT_EQ(keys, (QStringList{"schemaVersion", "userId", "roomId", "deviceUuid", "targetWordCount", "cumulativeInput",
                                 "reportSessionId", "lastIssuedSequence", "lastAckedSequence", "inFlightSequence",
                                 "inFlightTargetWordCount", "updatedAt"}));
    EXPECT_EQ(json["schemaVersion"], 1);
    EXPECT_EQ(RoomWordCountOutbox::fromJson(json), outbox);
    EXPECT_EQ(RoomWordCountOutbox::create(7, 17, QStringLiteral("d"), 0).toJson()["inFlightSequence"], nullptr);
    // All three must agree; each check below changes just one. The arguments run device, room,
    // user, the reverse of create(), and swapping the two ids would still compile.
    EXPECT_TRUE(outbox.matches(QStringLiteral("dev-A"), 17, 7));
    EXPECT_FALSE(outbox.matches(QStringLiteral("dev-B"), 17, 7));
    EXPECT_FALSE(outbox.matches(QStringLiteral("dev-A"), 18, 7));
    EXPECT_FALSE(outbox.matches(QStringLiteral("dev-A"), 17, 8));
}

TEST(RoomWordCountOutbox, ReadsIntegersLenientlyAndRefusesWhatItCannotTake)
{
    auto vt = testenv::VirtualTime::install();
    // Numbers lose their fraction (7.9 reads as 7), whole numbers are also taken from text ("17"),
    // and a number serves as the device's text. Fields that are missing or unreadable fall back to
    // 0, to unset or to the current time, provided they are not among the required ones.
    const Json lenient = Json::parse(R"({"schemaVersion":"1","userId":7.9,"roomId":"17","deviceUuid":5,
        "targetWordCount":-4,"cumulativeInput":"true","lastIssuedSequence":"x","inFlightSequence":2.0})");
    const RoomWordCountOutbox read = RoomWordCountOutbox::fromJson(lenient);
    EXPECT_EQ(read.userId, 7);
    EXPECT_EQ(read.roomId, 17);
    EXPECT_EQ(read.deviceUuid, QStringLiteral("5"));
    EXPECT_EQ(read.targetWordCount, 0);       // negative becomes 0
    EXPECT_FALSE(read.cumulativeInput);       // only exactly true counts
    EXPECT_EQ(read.lastIssuedSequence, 0);    // unreadable reads as 0
    EXPECT_EQ(read.inFlightSequence, 2);
    EXPECT_FALSE(read.inFlightTargetWordCount);
    EXPECT_FALSE(read.reportSessionId);
    EXPECT_EQ(read.updatedAt, vt->nowMs()); // missing: now

    struct Case {
        const char *json;
        const char *error;
    };
    // The schema is checked first, so the array, which has no version, gets that message too.
    // User, room, device and target are required: a target of -4 above became 0, but one that
    // cannot be read is refused. Text must be a whole number, so "1.5" fails where the number 7.9
    // was cut to 7.
    const std::vector<Case> cases = {
        {R"({"userId":7,"roomId":1,"deviceUuid":"d","targetWordCount":1})", "unsupported room word-count outbox schema"},
        {R"({"schemaVersion":2,"userId":7,"roomId":1,"deviceUuid":"d","targetWordCount":1})", "unsupported room word-count outbox schema"},
        {R"({"schemaVersion":1,"roomId":1,"deviceUuid":"d","targetWordCount":1})", "invalid room word-count outbox"},
        {R"({"schemaVersion":1,"userId":7,"deviceUuid":"d","targetWordCount":1})", "invalid room word-count outbox"},
        {R"({"schemaVersion":1,"userId":7,"roomId":1,"targetWordCount":1})", "invalid room word-count outbox"},
        {R"({"schemaVersion":1,"userId":7,"roomId":1,"deviceUuid":"","targetWordCount":1})", "invalid room word-count outbox"},
        {R"({"schemaVersion":1,"userId":7,"roomId":1,"deviceUuid":"d","targetWordCount":"多"})", "invalid room word-count outbox"},
        {R"({"schemaVersion":1,"userId":7,"roomId":"1.5","deviceUuid":"d","targetWordCount":1})", "invalid room word-count outbox"},
        {R"([1])", "unsupported room word-count outbox schema"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        try {
            RoomWordCountOutbox::fromJson(Json::parse(c.json));
            // Reached only when nothing was thrown, so a record that is wrongly accepted fails the
            // test.
            ADD_FAILURE() << "read";
        } catch (const RoomWordCountOutboxFormatError &e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

// cumulativeInput being false is what marks a record as older. Migration keeps the larger of the
// stored target and the given count, and drops the session together with its sequence numbers.
TEST(RoomWordCountOutbox, AnOlderRecordIsTakenOverWithoutItsSession)
{
    RoomWordCountOutbox old;
    old.cumulativeInput = false;
    old.targetWordCount = 30;
    old.reportSessionId = QStringLiteral("rs-9");
    old.lastIssuedSequence = 4;
    old.inFlightSequence = 4;
    old.inFlightTargetWordCount = 30;
    RoomWordCountOutbox raised = old;
    // The larger of 30 and 45 becomes the target.
    raised.migrateToCumulativeInput(45);
    EXPECT_TRUE(raised.cumulativeInput);
    EXPECT_EQ(raised.targetWordCount, 45);
    EXPECT_FALSE(raised.reportSessionId);
    EXPECT_EQ(raised.lastIssuedSequence, 0);
    EXPECT_FALSE(raised.inFlightSequence);
    RoomWordCountOutbox kept = old;
    // 10 is below the stored 30, so words already recorded are not lost.
    kept.migrateToCumulativeInput(10);
    EXPECT_EQ(kept.targetWordCount, 30);
    RoomWordCountOutbox current = old;
    current.cumulativeInput = true;
    current.migrateToCumulativeInput(45);
    EXPECT_EQ(current.targetWordCount, 30); // a current record is left alone
    EXPECT_EQ(current.reportSessionId, QStringLiteral("rs-9"));
}

class OutboxRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        // The settings store has to be ready before a repository loads or saves.
        testenv::await(HiveUtil::init());
    }
    std::shared_ptr<testenv::VirtualTime> vt;
};

// Replaces the store's write with one that can be slow or fail and that notes the order in which
// writes really happen.
TEST_F(OutboxRepositoryTest, WritesInTheOrderOfTheSavesEvenAfterAFailure)
{
    QStringList order;
    bool failNext = false;
    RoomWordCountOutboxStore store = RoomWordCountOutboxStore::settings();
    // The real write is copied out before the member is replaced; calling store.write from inside
    // the replacement would call itself.
    const auto write = store.write;
    // Key and text are taken by value because the coroutine suspends, and references to the
    // caller's strings might not last until it resumes.
    store.write = [&, write](QString key, QString text) -> QCoro::Task<> {
        // Read and cleared before the first suspension, so the failure belongs to this write alone
        // and not to one queued behind it.
        const bool fail = failNext;
        failNext = false;
        // The first write takes a while; the ones queued behind it wait for it.
        if (order.isEmpty()) {
            QCoro::Task<> slow = core::Scheduler::instance().delay(50);
            co_await std::move(slow);
        }
        // Noted after the delay, so a second write overtaking the slow first one would put "2"
        // ahead of "1".
        order << QString::fromStdString(Json::parse(text.toStdString())["targetWordCount"].dump());
        // Thrown before the real write, so the store keeps what it held.
        if (fail) throw std::runtime_error("磁盘已满");
        QCoro::Task<> writing = write(key, text);
        co_await std::move(writing);
    };
    RoomWordCountOutboxRepository repository(store);
    RoomWordCountOutbox outbox = RoomWordCountOutbox::create(7, 17, QStringLiteral("dev-A"), 1);
    auto first = repository.save(outbox);
    // The same object is changed right after save(), while the first write is still waiting. The
    // expected 1, 2, 3 holds only if each save keeps the contents it was called with.
    outbox.targetWordCount = 2;
    failNext = false;
    auto second = repository.save(outbox);
    outbox.targetWordCount = 3;
    auto third = repository.save(outbox);
    bool flushed = false;
    // Repository and flag are parameters, not captures: the lambda object is gone at the end of
    // this statement, while its coroutine still runs and would read captures from a dead object.
    auto flushing = [](RoomWordCountOutboxRepository &r, bool *done) -> QCoro::Task<> {
        co_await r.flush();
        *done = true;
    }(repository, &flushed);
    // The first write still sits in its 50 ms delay, and flush() has to wait for all three.
    EXPECT_FALSE(flushed);
    vt->advance(50);
    QCoreApplication::processEvents();
    // Once the delay is over, the remaining writes may need both the event loop and due work, so
    // every try advances the clock by 0.
    ASSERT_TRUE(testenv::waitUntil([&] {
        vt->advance(0);
        return flushed;
    }));
    EXPECT_EQ(order, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(repository.load(7)->targetWordCount, 3);

    // A failed write fails its own save only; the next one is still written.
    failNext = true;
    outbox.targetWordCount = 4;
    bool failed = false;
    auto failing = [](QCoro::Task<> t, bool *flag) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            *flag = true;
        }
    }(repository.save(outbox), &failed);
    // Queued behind the failing save of 4. Writes are serial, so by the time this one is done the
    // other has already reported its error.
    outbox.targetWordCount = 5;
    testenv::await(repository.save(outbox));
    EXPECT_TRUE(failed);
    EXPECT_EQ(repository.load(7)->targetWordCount, 5);
}

TEST_F(OutboxRepositoryTest, AnUnreadableRecordIsLoggedAndDeleted)
{
    struct Case {
        const char *name;
        // A function instead of a text, since the last case stores an integer under the key.
        std::function<void(const QString &key)> store;
    };
    const std::vector<Case> cases = {
        {"not JSON", [](const QString &key) { testenv::await(HiveUtil().setString(key, QStringLiteral("{"))); }},
        {"not an object", [](const QString &key) { testenv::await(HiveUtil().setString(key, QStringLiteral("[1]"))); }},
        {"another schema", [](const QString &key) {
             testenv::await(HiveUtil().setString(key, QStringLiteral(R"({"schemaVersion":2,"userId":7,"roomId":1,"deviceUuid":"d","targetWordCount":1})")));
         }},
        {"no device", [](const QString &key) {
             testenv::await(HiveUtil().setString(key, QStringLiteral(R"({"schemaVersion":1,"userId":7,"roomId":1,"targetWordCount":1})")));
         }},
        {"not a text", [](const QString &key) { testenv::await(HiveUtil().setInt(key, 5)); }},
    };
    RoomWordCountOutboxRepository repository;
    const QString key = RoomWordCountOutboxRepository::storageKey(7);
    // Records are found by this exact key; with another one, those already stored would no longer
    // be read.
    EXPECT_EQ(key, QStringLiteral("roomWordCountOutboxV2:7"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a message from an earlier case cannot satisfy the check.
        testenv::LogCapture log;
        c.store(key);
        EXPECT_FALSE(repository.load(7));
        EXPECT_TRUE(log.contains(QStringLiteral("读取拼字房字数补报缓存失败: ")));
        // load() gives up on the record at once, but its deletion may still be queued in the
        // repository, so the key is checked only after the flush.
        testenv::await(repository.flush());
        EXPECT_FALSE(HiveUtil().containsKey(key));
    }
    testenv::await(HiveUtil().setString(key, QString()));
    EXPECT_FALSE(repository.load(7)); // empty: none, nothing logged
    EXPECT_FALSE(repository.load(8)); // absent
}

} // namespace
