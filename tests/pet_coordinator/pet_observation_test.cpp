// Observations and read cursors: de-duplication by day and flags, at most 64 pending,
// a stored snapshot restored, acknowledgements that remove only what they name; the
// read cursors sent once, highest first, and held while an action is pending; and an
// account switch while the service holds a home, an action and an observation.

#include "pet_coordinator_fixture.h"

#include "pages/pet/coordinator/pet_social_read_queue.h"

namespace pettest {
namespace {

using Json = nlohmann::ordered_json;
constexpr qint64 kDay = 86400000;

// A queue with an in-memory service and store.
struct QueueHarness {
    bool current = true;
    QList<Json> uploads;
    std::function<Json(const Json &events)> answer = [](const Json &events) {
        Json ids = Json::array();
        for (const Json &e : events) ids.push_back(e["eventId"]);
        return Json{{"acknowledged", ids}};
    };
    QList<Json> saves;

    PetObservationQueue make(std::optional<Json> snapshot = std::nullopt)
    {
        PetObservationQueue::Parts parts;
        parts.sessionCheck = [this] { return current; };
        parts.send = [this](Json events) -> QCoro::Task<Json> {
            uploads.append(events);
            co_return answer(events);
        };
        parts.save = [this](Json snapshot) -> QCoro::Task<> {
            saves.append(snapshot);
            co_return;
        };
        return PetObservationQueue(std::move(parts), snapshot);
    }
};

PetObservationQueue::Observation seen(const char *kind, qint64 now, bool hatched = true, const char *mode = "shown")
{
    PetObservationQueue::Observation o;
    o.kind = QString::fromUtf8(kind);
    o.mode = QString::fromUtf8(mode);
    o.anchorId = QStringLiteral("a1");
    o.offset = 10;
    o.now = now;
    o.hatched = hatched;
    return o;
}

} // namespace

TEST_F(PetCoordinatorFixture, ObservationsAreQueuedOncePerDayAndFlags)
{
    QueueHarness harness;
    harness.answer = [](const Json &) { return Json{{"acknowledged", Json::array()}}; }; // keep them pending
    PetObservationQueue queue = harness.make();
    const qint64 t = 1767574800000; // 2026-01-05 09:00 UTC+8
    struct Step {
        PetObservationQueue::Observation observation;
        bool queued;
    };
    const std::vector<Step> steps = {
        {seen("home", t, false), true},
        {seen("home", t + 3600000, false), false},  // same day, same flags
        {seen("home", t + 7200000, true), true},    // hatched since
        {seen("visit", t, true), true},
        {seen("home", t + kDay, true), true},       // the next day
        {seen("mode", t, true, "shown"), true},
        {seen("mode", t + 1000, true, "shown"), false},
        {seen("mode", t + 2000, true, "edge"), true},
        {seen("mode", t + 3000, true, "shown"), true}, // only the last mode is remembered
        {seen("mode", t + kDay, true, "shown"), true},
    };
    qsizetype expected = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        queue.record(steps[i].observation);
        if (steps[i].queued) ++expected;
        EXPECT_EQ(queue.pending().size(), expected) << "step " << i;
    }
    EXPECT_EQ(queue.sequence(), expected);
    EXPECT_EQ(queue.pending().last()["sequence"], expected);
    // Keys older than 8 days are forgotten.
    queue.record(seen("diary", t + 9 * kDay, true));
    for (const QString &key : queue.seen()) EXPECT_GE(key.section(QLatin1Char(':'), 1, 1), QStringLiteral("2026-01-06")) << key.toStdString();
    // Nothing once the session ended.
    harness.current = false;
    queue.record(seen("diary", t + 10 * kDay, true));
    EXPECT_EQ(queue.pending().size(), expected + 1);
}

TEST_F(PetCoordinatorFixture, AtMost64PendingAndOnlyAcknowledgedOnesLeave)
{
    QueueHarness harness;
    harness.answer = [](const Json &) { return Json{{"acknowledged", Json::array({"not-sent"})}}; };
    PetObservationQueue queue = harness.make();
    const qint64 t = 1767574800000;
    for (int i = 0; i < 65; ++i) queue.record(seen("home", t + i * kDay));
    ASSERT_TRUE(until([&] { return !harness.uploads.isEmpty(); }));
    testenv::await(queue.flush());
    EXPECT_EQ(queue.pending().size(), 64);
    EXPECT_EQ(queue.pending().first()["sequence"], 2); // the oldest went
    EXPECT_EQ(queue.pending().last()["sequence"], 65);
    // An acknowledgement of something not sent removes nothing.
    EXPECT_EQ(queue.pending().size(), 64);

    // A stored snapshot of 100 restores the last 64; all of them leave in one request.
    Json pending = Json::array();
    for (int i = 1; i <= 100; ++i) pending.push_back({{"eventId", "e" + std::to_string(i)}, {"sequence", i}});
    QueueHarness second;
    PetObservationQueue restored = second.make(Json{{"sequence", 100}, {"mode", "m"}, {"seen", {"home:2026-01-05:true:false:0"}},
                                                    {"pending", pending}});
    EXPECT_EQ(restored.pending().size(), 64);
    EXPECT_EQ(restored.pending().first()["eventId"], "e37");
    EXPECT_EQ(restored.sequence(), 100);
    testenv::await(restored.flush());
    EXPECT_EQ(second.uploads.size(), 1);
    EXPECT_EQ(second.uploads.first().size(), 64u);
    EXPECT_TRUE(restored.pending().isEmpty());
    ASSERT_FALSE(second.saves.isEmpty());
    EXPECT_TRUE(second.saves.last()["pending"].empty());

    // A subset acknowledged: the rest stays for the next flush.
    QueueHarness third;
    third.answer = [](const Json &events) { return Json{{"acknowledged", Json::array({events.back()["eventId"]})}}; };
    PetObservationQueue partly = third.make(Json{{"pending", Json::array({{{"eventId", "a"}}, {{"eventId", "b"}}, {{"eventId", "c"}}})}});
    testenv::await(partly.flush());
    ASSERT_EQ(partly.pending().size(), 0); // c, then b, then a: one a round
    EXPECT_EQ(third.uploads.size(), 3);
}

TEST_F(PetCoordinatorFixture, ObserveStampsWhatTheAuthorSawAndTheServiceAcknowledges)
{
    pet->home["hatchWords"] = 6000;
    pet->home["pet"]["hatchedAt"] = 0;
    startPet();
    ASSERT_TRUE(until([&] { return pet->observationUploads.size() >= 1 && settled(); })); // the refresh's "mode"
    pet_().observe(QStringLiteral("home"));
    ASSERT_TRUE(until([&] { return pet->observationLedger.size() == 2; }));
    const Json last = pet->observationUploads.last();
    EXPECT_EQ(last["deviceId"], PetWritingCoordinator::instance().deviceId().toStdString());
    const Json home = last["events"].back();
    EXPECT_EQ(home["kind"], "home");
    EXPECT_EQ(home["eligible"], true);
    EXPECT_EQ(home["deathAt"], 0);
    EXPECT_EQ(home["anchorId"], PetWritingCoordinator::instance().clock().anchorId().toStdString());
    // The store is written after the queue empties, on its own turn.
    ASSERT_TRUE(until([&] {
        return pet_().observationQueue()->pending().isEmpty()
               && storedJson(PetCoordinator::observationsKey(7))["pending"].empty();
    }));

    // In the background nothing is recorded.
    pet_().setForeground(false);
    pet_().observe(QStringLiteral("diary"));
    EXPECT_TRUE(pet_().observationQueue()->pending().isEmpty());
    pet_().setForeground(true);
    ASSERT_TRUE(settled());
}

TEST_F(PetCoordinatorFixture, ReadCursorsAreSentOnceHighestFirstAndHeldWhileAnActionIsPending)
{
    startPet();
    pet->holdHome = true; // keep a refresh running: cursors wait for it
    core::Completer<bool> refreshing = petasync::start(pet_().refresh(), QStringLiteral("test"));
    ASSERT_TRUE(until([&] { return pet_().loading() && !service->heldReplies().isEmpty(); }));
    core::Completer<void> five = petasync::start(pet_().markJournalRead(5), QStringLiteral("test"));
    core::Completer<void> three = petasync::start(pet_().markJournalRead(3), QStringLiteral("test"));
    EXPECT_TRUE(pet->journalCursors.isEmpty());
    pet->holdHome = false;
    const auto held = service->heldReplies().last();
    held->release(pet->homeReply(held->request(), false));
    // The service notes a cursor when it arrives; the answer is read a turn or more later.
    ASSERT_TRUE(until([&] { return refreshing.isCompleted() && pet->journalCursors.size() == 1 && pet_().readId() != 0; }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(pet->journalCursors, QList<qint64>({5}));
    EXPECT_EQ(pet_().readId(), 5);

    // While an action is pending they are held, and sent after the next refresh.
    pet->applyThenDrop = true;
    EXPECT_EQ(actFailure(QStringLiteral("stroke")), QStringLiteral("上次操作待确认，请刷新"));
    testenv::await(pet_().markSocialRead(12));
    testenv::await(pet_().markJournalRead(7));
    EXPECT_TRUE(pet->socialCursors.isEmpty());
    EXPECT_EQ(pet->journalCursors.size(), 1);
    pet->applyThenDrop = false;
    EXPECT_TRUE(testenv::await(pet_().refresh()));
    ASSERT_TRUE(until([&] { return pet->socialCursors.size() == 1 && pet->journalCursors.size() == 2; }));
    EXPECT_EQ(pet->socialCursors, QList<qint64>({12}));
    EXPECT_EQ(pet->journalCursors.last(), 7);
}

TEST_F(PetCoordinatorFixture, ASwitchLetsNoHeldHomeOrObservationIntoTheNewSession)
{
    pet->home["gold"] = 10;
    startPet();
    ASSERT_EQ(account->user()->gold, 10);
    // The refresh's own observation has gone first.
    ASSERT_TRUE(until([&] { return pet->observationLedger.size() == 1 && pet_().observationQueue()->pending().isEmpty(); }));
    // The service holds an observation and a home of user 7.
    pet->holdObservations = true;
    pet_().observe(QStringLiteral("home"));
    ASSERT_TRUE(until([&] { return requests(fake::PetService::kObservationsPath) >= 2; }));
    pet->holdHome = true;
    core::Completer<bool> refreshing = petasync::start(pet_().refresh(), QStringLiteral("test"));
    ASSERT_TRUE(until([&] { return requests(fake::PetService::kHomePath) == 2; }));
    const QList<std::shared_ptr<fake::HeldReply>> held = service->heldReplies();

    // User 8 logs in; the service answers user 8 with user 8's pet.
    Json sevens = pet->home;
    sevens["gold"] = 999;
    sevens["stateVersion"] = 50;
    sevens["pet"]["name"] = "七号的奎洛";
    pet->holdHome = false;
    pet->holdObservations = false;
    pet->home["gold"] = 20;
    pet->home["pet"]["name"] = "八号的奎洛";
    switchTo(8);
    ASSERT_TRUE(until([&] { return refreshing.isCompleted(); }));
    EXPECT_FALSE(testenv::await(refreshing.future()));
    ASSERT_TRUE(until([&] { return pet_().ready() && pet_().home().has_value() && settled(); }));
    // User 7's replies come late: they reach nobody.
    for (const auto &h : held) {
        if (!h->isPending()) continue;
        if (h->request().path == QLatin1String(fake::PetService::kHomePath))
            h->release(fake::Reply::envelope(200, QStringLiteral("ok"), sevens));
        else
            h->release(pet->observationsReply(h->request()));
    }
    for (int i = 0; i < 20; ++i) until([] { return true; });
    ASSERT_TRUE(settled());
    EXPECT_EQ(account->userId(), 8);
    EXPECT_EQ(account->user()->gold, 20);
    EXPECT_EQ(pet_().home()->pet.name, QStringLiteral("八号的奎洛"));
    EXPECT_FALSE(HiveUtil().containsKey(PetCoordinator::homeKey(7)));
    EXPECT_EQ(storedJson(PetCoordinator::homeKey(8)).dump().find("七号"), std::string::npos);
    // User 7's observation waits for user 7 (in memory for this run, and stored).
    EXPECT_EQ(storedJson(PetCoordinator::observationsKey(8)).dump().find("\"home\""), std::string::npos);
    EXPECT_EQ(storedJson(PetCoordinator::observationsKey(7))["pending"].size(), 1u);
}

TEST_F(PetCoordinatorFixture, ASwitchLetsNoHeldActionIntoTheNewSession)
{
    pet->home["gold"] = 10;
    startPet();
    pet->holdActions = true;
    core::Completer<std::optional<PetActionFeedbackEntity>> acting =
        petasync::start(pet_().act(QStringLiteral("buy"), Json{{"goodsId", 5}}), QStringLiteral("test"));
    ASSERT_TRUE(until([&] { return requests(fake::PetService::kActionPath) == 1; }));
    const auto held = service->heldReplies().last();
    pet->holdActions = false;
    pet->home["gold"] = 20;
    switchTo(8);
    ASSERT_TRUE(until([&] { return acting.isCompleted(); }));
    EXPECT_FALSE(testenv::await(acting.future()).has_value()); // the ended session's action ends with none
    ASSERT_TRUE(until([&] { return pet_().ready() && pet_().home().has_value() && settled(); }));
    // User 7's action was applied, and its reply comes too late.
    const Json request = held->request().json();
    Json sevens = pet->home;
    sevens["gold"] = 999;
    sevens["stateVersion"] = 50;
    sevens["actionFeedback"] = {{"requestId", request["requestId"]}, {"action", "buy"}};
    held->release(fake::Reply::envelope(200, QStringLiteral("ok"), sevens));
    for (int i = 0; i < 20; ++i) until([] { return true; });
    ASSERT_TRUE(settled());
    EXPECT_EQ(account->userId(), 8);
    EXPECT_EQ(account->user()->gold, 20);
    EXPECT_EQ(pet_().home()->stateVersion, pet->home["stateVersion"].get<qint64>());
    EXPECT_FALSE(pet_().hasPendingAction());
    EXPECT_FALSE(HiveUtil().containsKey(PetCoordinator::actionKey(8)));
    // User 7's action stays pending for user 7, to be resent when user 7 is back.
    EXPECT_EQ(storedJson(PetCoordinator::actionKey(7))["requestId"], request["requestId"]);
}

} // namespace pettest
