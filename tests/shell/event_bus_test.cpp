/*
 * Checks the application event bus on a virtual clock: a test installs the clock, subscribes
 * listeners, fires events and then calls runPending to have them delivered. Delivery is deferred,
 * so expectations placed before runPending must see no effect and those after it see the settled
 * result. The returned subscription handles are kept in local variables because a listener stays
 * registered only as long as its handle lives. All tests share the global eventBus, so a handle
 * that outlived its test would disturb the subscription counts of another.
 */
#include "virtual_time.h"

#include "core/async.h"
#include "event/app_events.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

namespace {

// Captures what reaches the uncaught-error path during one test.
class UncaughtErrors {
public:
    // The hook captures a raw pointer to this object, so the object has to stay in place until the
    // destructor clears the hook.
    UncaughtErrors()
    {
        core::setUncaughtErrorHook([this](std::exception_ptr error, const QString &where) {
            // Both lists grow together: the same index in messages and places describes the same
            // error.
            messages << core::describeException(error);
            places << where;
        });
    }
    // Clears the hook instead of restoring an earlier one, so two of these objects must not
    // overlap in time.
    ~UncaughtErrors() { core::setUncaughtErrorHook(nullptr); }
    QStringList messages;
    QStringList places;
};

// A session event of a more specific kind, as a subsystem might define one.
struct GuestSessionChangedEvent : AccountSessionChangedEvent {
    using AccountSessionChangedEvent::AccountSessionChangedEvent;
};

} // namespace

TEST(EventBus, FiringWithoutSubscribersDoesNothing)
{
    auto time = testenv::VirtualTime::install();
    eventBus.fire(LoginSuccessEvent{});
    time->runPending();
    // Zero shows that firing registers nothing and that no handle is still held from elsewhere.
    EXPECT_EQ(eventBus.subscriptionCount(), 0);
}

TEST(EventBus, EventsArriveAfterTheFiringStepInFiringAndSubscriptionOrder)
{
    auto time = testenv::VirtualTime::install();
    QStringList log;
    auto first = eventBus.on<EditorDeleteChapterEvent>(
        [&](const EditorDeleteChapterEvent &e) { log << QStringLiteral("first:") + e.chapterId; });
    // Subscribed between the two typed listeners on purpose: "any" landing between "first" and
    // "second" shows that catch-all and typed listeners share one order instead of running in
    // separate passes.
    auto any = eventBus.onAny([&](const BusEvent &e) {
        // A catch-all listener gets only the base reference, so the concrete event has to be
        // recovered by a cast.
        if (auto *deleted = dynamic_cast<const EditorDeleteChapterEvent *>(&e)) log << QStringLiteral("any:") + deleted->chapterId;
        else if (dynamic_cast<const LogoutSuccessEvent *>(&e)) log << QStringLiteral("any:logout");
    });
    auto second = eventBus.on<EditorDeleteChapterEvent>(
        [&](const EditorDeleteChapterEvent &e) { log << QStringLiteral("second:") + e.chapterId; });

    // Deleting three chapters fires three events, one per chapter id.
    for (const char *id : {"c1", "c2", "c3"}) eventBus.fire(EditorDeleteChapterEvent(QString::fromLatin1(id)));
    eventBus.fire(LogoutSuccessEvent{});
    EXPECT_TRUE(log.isEmpty()) << "delivered inside fire";

    time->runPending();
    // Events form the outer order and subscriptions the inner one: three deletions times three
    // listeners give nine entries, and the logout, which matches only the catch-all, adds the
    // tenth.
    EXPECT_EQ(log, (QStringList{"first:c1", "any:c1", "second:c1", "first:c2", "any:c2", "second:c2",
                                "first:c3", "any:c3", "second:c3", "any:logout"}));
}

TEST(EventBus, ASubscriptionMatchesItsClassAndSubclassesOnly)
{
    auto time = testenv::VirtualTime::install();
    QList<qint64> sessions;
    int logins = 0;
    auto sub = eventBus.on<AccountSessionChangedEvent>(
        [&](const AccountSessionChangedEvent &e) { sessions << e.generation; });
    auto loginSub = eventBus.on<LoginSuccessEvent>([&](const LoginSuccessEvent &) { ++logins; });

    eventBus.fire(AccountSessionChangedEvent(4));
    eventBus.fire(GuestSessionChangedEvent(5));
    // This event and the next also concern sessions but are not subclasses of the subscribed type.
    // A match on either would add a third entry to the list.
    eventBus.fire(AccountSessionReadyEvent(5));
    eventBus.fire(AccountSessionRestoredEvent(5, 0));
    time->runPending();
    EXPECT_EQ(sessions, (QList<qint64>{4, 5}));
    EXPECT_EQ(logins, 0);
}

TEST(EventBus, ThereIsNoReplay)
{
    auto time = testenv::VirtualTime::install();
    QList<qint64> early;
    QList<qint64> late;
    // Declared outside the listener so that the subscription made inside it outlives the callback.
    EventSubscription lateSub;
    // The listener that subscribes while a session change is being handled receives
    // only later changes.
    auto sub = eventBus.on<AccountSessionChangedEvent>([&](const AccountSessionChangedEvent &e) {
        early << e.generation;
        // Without this check event 2 would replace the handle with a second subscription.
        if (!lateSub.isActive()) {
            lateSub = eventBus.on<AccountSessionChangedEvent>(
                [&](const AccountSessionChangedEvent &later) { late << later.generation; });
        }
    });
    eventBus.fire(AccountSessionChangedEvent(1));
    eventBus.fire(AccountSessionChangedEvent(2)); // queued before the late subscription exists
    time->runPending();
    EXPECT_EQ(early, (QList<qint64>{1, 2}));
    // Event 2 was delivered after the late listener had been registered and still passed it by, so
    // the moment of firing decides who may receive an event, not the moment of delivery.
    EXPECT_TRUE(late.isEmpty());

    eventBus.fire(AccountSessionChangedEvent(3));
    // A subscription made after a fire does not get that event.
    QList<qint64> afterFire;
    auto afterSub = eventBus.on<AccountSessionChangedEvent>(
        [&](const AccountSessionChangedEvent &e) { afterFire << e.generation; });
    time->runPending();
    EXPECT_EQ(late, (QList<qint64>{3}));
    EXPECT_TRUE(afterFire.isEmpty());
}

TEST(EventBus, ACancelledSubscriptionReceivesNothingMore)
{
    auto time = testenv::VirtualTime::install();
    int kept = 0;
    int cancelled = 0;
    int dropped = 0;
    int cancelledByOther = 0;
    auto keep = eventBus.on<HotKeyChangedEvent>([&](const HotKeyChangedEvent &) { ++kept; });
    auto cancel = eventBus.on<HotKeyChangedEvent>([&](const HotKeyChangedEvent &) { ++cancelled; });
    // Starts as an empty handle so that the killer can capture it by reference. It is filled only
    // after the killer has subscribed, which puts the victim later in the delivery order.
    EventSubscription victim;
    auto killer = eventBus.on<HotKeyChangedEvent>([&](const HotKeyChangedEvent &) { victim.cancel(); });
    victim = eventBus.on<HotKeyChangedEvent>([&](const HotKeyChangedEvent &) { ++cancelledByOther; });
    {
        auto scoped = eventBus.on<HotKeyChangedEvent>([&](const HotKeyChangedEvent &) { ++dropped; });
        eventBus.fire(HotKeyChangedEvent{});
    } // the subscription goes with its owner, before delivery
    eventBus.fire(HotKeyChangedEvent{});
    // Both events are already queued here, so cancelling has to take effect at delivery as well as
    // for later fires.
    cancel.cancel();
    EXPECT_FALSE(cancel.isActive());
    time->runPending();

    EXPECT_EQ(kept, 2);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(cancelledByOther, 0); // cancelled by an earlier listener of the same event
    // Five subscriptions were made; the cancelled, the scoped and the victim ones are gone, which
    // leaves keep and killer.
    EXPECT_EQ(eventBus.subscriptionCount(), 2);
}

TEST(EventBus, AThrowingListenerGoesToTheUncaughtErrorPathAndOthersStillRun)
{
    auto time = testenv::VirtualTime::install();
    UncaughtErrors errors;
    QStringList received;
    // The failing listener subscribes first, so an exception that ended the delivery loop would
    // keep the healthy one from running at all.
    auto failing = eventBus.on<CharacterDataChangedEvent>(
        [&](const CharacterDataChangedEvent &) { throw std::runtime_error("角色列表刷新失败"); });
    auto healthy = eventBus.on<CharacterDataChangedEvent>(
        [&](const CharacterDataChangedEvent &e) { received << e.bookId; });

    // The listener throws during delivery, so the code that fires never sees the exception.
    EXPECT_NO_THROW(eventBus.fire(CharacterDataChangedEvent(QStringLiteral("b1"))));
    eventBus.fire(CharacterDataChangedEvent(QStringLiteral("b2")));
    time->runPending();

    EXPECT_EQ(received, (QStringList{"b1", "b2"}));
    // Each failed delivery is reported on its own: two events, two messages.
    EXPECT_EQ(errors.messages, (QStringList{"角色列表刷新失败", "角色列表刷新失败"}));
    EXPECT_TRUE(errors.places.value(0).contains(QStringLiteral("CharacterDataChangedEvent")));
}

TEST(EventBus, EventsCarryTheirPayloadUnchanged)
{
    auto time = testenv::VirtualTime::install();
    // Optionals tell "never delivered" apart from "delivered with default values", and hold a copy
    // after the listener's reference has gone.
    std::optional<SyncStateUpdateEvent> sync;
    std::optional<WebSocketReceivedDataEvent> packet;
    auto s1 = eventBus.on<SyncStateUpdateEvent>([&](const SyncStateUpdateEvent &e) { sync.emplace(e); });
    auto s2 = eventBus.on<WebSocketReceivedDataEvent>([&](const WebSocketReceivedDataEvent &e) { packet.emplace(e); });

    // Progress total, trigger source and retry flag stay unset here, so the checks below also pin
    // their defaults: no value, manual and false.
    SyncStateUpdateDetails more;
    more.syncDataDirection = SyncDataDirection::push;
    more.syncDataCategory = SyncDataCategory::chapter;
    more.syncDataIdList = QStringList{QStringLiteral("c1"), QStringLiteral("c2")};
    more.errorKind = SyncErrorKind::localData;
    more.requiresInteraction = true;
    eventBus.fire(SyncStateUpdateEvent(QStringLiteral("章节上传失败"), SyncStatus::error, more));
    // The ordered JSON type keeps insertion order, so roomId comes before a in the dump; the
    // sorting type would swap them.
    eventBus.fire(WebSocketReceivedDataEvent(2003, nlohmann::ordered_json{{"roomId", 7}, {"a", "b"}}));
    time->runPending();

    ASSERT_TRUE(sync && packet);
    EXPECT_EQ(sync->message, QStringLiteral("章节上传失败"));
    EXPECT_EQ(sync->status, SyncStatus::error);
    EXPECT_EQ(sync->syncDataIdList, (QStringList{"c1", "c2"}));
    EXPECT_FALSE(sync->syncProgressTotal.has_value());
    EXPECT_EQ(sync->triggerSource, SyncTriggerSource::manual);
    EXPECT_TRUE(sync->requiresInteraction);
    EXPECT_FALSE(sync->canRetry);
    EXPECT_EQ(enumName(sync->errorKind), QStringLiteral("localData"));
    EXPECT_EQ(packet->command, 2003);
    EXPECT_EQ(packet->data.dump(), R"({"roomId":7,"a":"b"})");
}
