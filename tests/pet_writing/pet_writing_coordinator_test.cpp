// The writing coordinator: capture only in a ready session, one synchronization for a
// burst of saves, the requests a synchronization makes by the state of the clock, the
// device id kept for every session, and a switch of account that drops the old session.

#include "pet_writing_fixture.h"

#include "data/pet/pet_writing_coordinator.h"
#include "event/app_events.h"
#include "event/event_bus.h"

namespace pettest {
namespace {

class PetCoordinatorWriting : public PetWritingFixture {
protected:
    PetWritingCoordinator &coordinator() { return PetWritingCoordinator::instance(); }

    // Starts the coordinator and lets its first synchronization end.
    void startAndSettle()
    {
        coordinator().start();
        ASSERT_TRUE(coordinator().ready());
        ASSERT_TRUE(until([&] { return !coordinator().inFlight(); }));
    }
    int uploads() const { return pet->requestCount(fake::PetService::kWritingPath); }
    int clockRequests() const { return pet->requestCount(fake::PetService::kClockPath); }
};

} // namespace

TEST_F(PetCoordinatorWriting, CapturesOnlyInAReadySessionOnTheSessionsDevice)
{
    EXPECT_FALSE(coordinator().capture().has_value()); // not started: no session adopted
    startAndSettle();
    const QString device = HiveUtil().getString(QStringLiteral("pet.device"));
    EXPECT_EQ(device.size(), 32);
    EXPECT_EQ(coordinator().deviceId(), device);
    // The first synchronization found nothing to send and anchored the clock.
    EXPECT_EQ(uploads(), 0);
    EXPECT_EQ(clockRequests(), 1);
    EXPECT_TRUE(coordinator().clock().valid());

    vt->advance(250);
    const auto event = coordinator().capture();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->ownerId, 7);
    EXPECT_EQ(event->deviceId, device);
    EXPECT_EQ(event->clockId, coordinator().clock().clockId());
    EXPECT_FALSE(event->anchorId.isEmpty());
    EXPECT_EQ(event->offsetMillis, 250);
    EXPECT_EQ(event->captureVersion, 2);
    EXPECT_NE(coordinator().capture()->eventId, event->eventId);

    // A session change: nothing is captured until the next session is ready, on a new
    // unanchored clock of the same run, with the same device id.
    const QString clockId = coordinator().clock().clockId();
    eventBus.fire(AccountSessionChangedEvent(account->sessionGeneration()));
    ASSERT_TRUE(until([&] { return !coordinator().ready(); }));
    EXPECT_FALSE(coordinator().clock().hasAnchor());
    EXPECT_EQ(coordinator().clock().clockId(), clockId);
    eventBus.fire(AccountSessionReadyEvent(account->sessionGeneration()));
    ASSERT_TRUE(until([&] { return coordinator().ready(); }));
    EXPECT_EQ(coordinator().deviceId(), device);
    ASSERT_TRUE(until([&] { return !coordinator().inFlight(); }));
}

TEST_F(PetCoordinatorWriting, TenSavesWithinTwoSecondsMakeOneSynchronization)
{
    startAndSettle();
    append({event(QStringLiteral("e1"), 10)});
    for (int i = 0; i < 10; ++i) {
        coordinator().onSaved();
        vt->advance(150);
    }
    EXPECT_EQ(uploads(), 0);
    vt->advance(2000 - 1500);
    ASSERT_TRUE(until([&] { return uploads() == 1 && !coordinator().inFlight(); }));
    append({event(QStringLiteral("e2"), 20)});
    vt->advance(10'000);
    ASSERT_TRUE(until([&] { return !coordinator().inFlight(); }));
    EXPECT_EQ(uploads(), 1);
    // The periodic synchronization, 120 s after the adoption.
    vt->advance(120'000 - 11'500);
    ASSERT_TRUE(until([&] { return uploads() == 2 && !coordinator().inFlight(); }));
    EXPECT_TRUE(storedIds().isEmpty());
}

TEST_F(PetCoordinatorWriting, SharedSynchronizationAndItsRequests)
{
    startAndSettle();
    ASSERT_EQ(clockRequests(), 1);

    // Valid clock: only the upload.
    append({event(QStringLiteral("e1"), 10)});
    pet->holdWriting = true;
    core::Completer<bool> first = petasync::start(coordinator().synchronize(), QStringLiteral("test"));
    core::Completer<bool> second = petasync::start(coordinator().synchronize(), QStringLiteral("test"));
    ASSERT_TRUE(service->waitForRequests(2));
    pet->holdWriting = false;
    service->heldReplies().first()->release(pet->writingReply(service->heldReplies().first()->request()));
    ASSERT_TRUE(until([&] { return first.isCompleted() && second.isCompleted(); }));
    EXPECT_TRUE(testenv::await(first.future()));
    EXPECT_TRUE(testenv::await(second.future()));
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(clockRequests(), 1);

    // No anchor, nothing undated waiting: the calibration follows the drain.
    eventBus.fire(AccountSessionChangedEvent(account->sessionGeneration()));
    eventBus.fire(AccountSessionReadyEvent(account->sessionGeneration()));
    ASSERT_TRUE(until([&] { return coordinator().ready() && !coordinator().inFlight(); }));
    EXPECT_EQ(clockRequests(), 2);
    EXPECT_EQ(uploads(), 1);

    // Undated rows of this run waiting: the drain itself anchors the coordinator's clock
    // for its own device, and no second calibration follows.
    eventBus.fire(AccountSessionChangedEvent(account->sessionGeneration()));
    ASSERT_TRUE(until([&] { return !coordinator().ready(); }));
    // No stored calibration of this run either.
    for (const QString &key : HiveUtil().keysWithPrefix(QStringLiteral("pet.clock.7.")))
        testenv::await(HiveUtil().remove(key));
    const auto captured = [&] {
        PetWritingEventEntity e = event(QStringLiteral("u1"), 0, coordinator().deviceId(), 2, QString(),
                                        coordinator().clock().clockId());
        e.anchorTime = coordinator().clock().processStartedAt();
        e.offsetMillis = coordinator().clock().monotonic();
        return e;
    }();
    append({captured});
    eventBus.fire(AccountSessionReadyEvent(account->sessionGeneration()));
    ASSERT_TRUE(until([&] { return coordinator().ready() && !coordinator().inFlight(); }));
    EXPECT_EQ(clockRequests(), 3);
    EXPECT_EQ(uploads(), 2);
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_TRUE(coordinator().clock().valid());
    EXPECT_TRUE(testenv::await(coordinator().synchronize()));
    EXPECT_EQ(clockRequests(), 3);
}

TEST_F(PetCoordinatorWriting, ASwitchDuringASynchronizationStopsIt)
{
    startAndSettle();
    append({event(QStringLiteral("e1"), 10)});
    pet->holdWriting = true;
    core::Completer<bool> running = petasync::start(coordinator().synchronize(), QStringLiteral("test"));
    ASSERT_TRUE(service->waitForRequests(2));
    eventBus.fire(AccountSessionChangedEvent(account->sessionGeneration()));
    ASSERT_TRUE(until([&] { return running.isCompleted(); })); // its request was cancelled
    EXPECT_FALSE(testenv::await(running.future()));
    EXPECT_EQ(storedIds(), QStringList({"e1"}));
    EXPECT_FALSE(coordinator().capture().has_value());
    EXPECT_FALSE(testenv::await(coordinator().synchronize()));
}

} // namespace pettest
