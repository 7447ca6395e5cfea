// Pet actions: a lost reply keeps the request pending and resends the same request id;
// a mismatched echo settles nothing; refusals; a pending action from before a restart;
// one resolution at a time; social actions and their route; the care message; a
// purchase the service took whose snapshot does not read; a readiness dip inside the
// session while an action or a refresh runs.

#include "pet_coordinator_fixture.h"

#include "entity/pet/pet_catalogue_records.h"
#include "pages/pet/panels/pet_purchase_logic.h"
#include "pages/pet/coordinator/pet_action_queue.h"
#include "pages/pet/courtyard/pet_feedback.h"
#include "pages/pet/courtyard/pet_line.h"

namespace pettest {

// One request is followed through its life: it is kept in storage when its reply is lost, then
// sent again by refresh() under the stored id. The fake's ledger is what tells a resend from a
// second purchase.
TEST_F(PetCoordinatorFixture, ALostReplyIsResentWithTheSameRequestIdAndSettled)
{
    EXPECT_EQ(actFailure(QStringLiteral("stroke")), QStringLiteral("请登录后使用宠物")); // no session adopted yet
    startPet();
    pet->applyThenDrop = true;
    // The hook changes the fake's home only, so a gold of 70 can reach the coordinator only
    // through a later answer. The last check of this test relies on that.
    pet->applyAction = [](Json &home, const Json &, Json &feedback) {
        home["gold"] = 70;
        feedback["satiety"] = 12.0;
    };
    // The payload brings its own requestId on purpose; the stored request below shows that it is
    // replaced while lotId is kept.
    EXPECT_EQ(actFailure(QStringLiteral("use_item"), Json{{"lotId", 9001}, {"requestId", "mine"}}),
              QStringLiteral("上次操作待确认，请刷新"));
    EXPECT_TRUE(pet_().hasPendingAction());
    EXPECT_TRUE(pet_().stale());
    EXPECT_EQ(pet_().error(), QStringLiteral("上次操作待确认，请刷新"));
    // storedJson() gives null for a missing key and a discarded value for broken text. Neither is
    // an object, so the ASSERT ends the test before the lookups that need one.
    const Json stored = storedJson(PetCoordinator::actionKey(7));
    ASSERT_TRUE(stored.is_object());
    EXPECT_NE(stored["requestId"], "mine"); // a new request id wins over the payload's
    EXPECT_EQ(stored["action"], "use_item");
    EXPECT_EQ(stored["lotId"], 9001);
    EXPECT_EQ(pet->actionLedger.size(), 1); // the service applied it

    // The drop has to be off before the refresh, or the resend would lose its reply as well and
    // nothing would be settled.
    pet->applyThenDrop = false;
    EXPECT_TRUE(testenv::await(pet_().refresh()));
    const auto sent = pet->requestsTo(fake::PetService::kActionPath);
    // The first send and the resend make at least two; last() is the resend, and its id is
    // compared with the stored one.
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent.last().json()["requestId"], stored["requestId"]);
    // The ledger is keyed by request id, so a resend under a new id would show up here as a second
    // entry.
    EXPECT_EQ(pet->actionLedger.size(), 1); // applied once
    EXPECT_FALSE(pet_().hasPendingAction());
    // The stored copy has to go together with the pending state in memory, because a stored
    // request is taken up as pending at the next start.
    EXPECT_FALSE(HiveUtil().containsKey(PetCoordinator::actionKey(7)));
    EXPECT_FALSE(pet_().stale());
    EXPECT_TRUE(pet_().error().isEmpty());
    EXPECT_EQ(pet_().home()->gold, 70);
}

// Two kinds of failure are set against each other. A wrong echo leaves the outcome unknown, so the
// request stays pending; a refusal is a definite answer, so the request leaves both memory and
// storage and the next action can go out.
TEST_F(PetCoordinatorFixture, MismatchedEchoesAndRefusals)
{
    startPet();
    pet->mismatchEcho = true;
    EXPECT_EQ(actFailure(QStringLiteral("stroke")), QStringLiteral("上次操作待确认，请刷新"));
    EXPECT_TRUE(pet_().hasPendingAction());
    // The next action is refused while one is pending, and resends the pending one first.
    EXPECT_EQ(actFailure(QStringLiteral("stroke")), QStringLiteral("上次操作待确认，请刷新"));
    EXPECT_TRUE(pet_().hasPendingAction());
    // The pending stroke must be settled before the refusal cases, or each buy below would end
    // with the pending message instead of the refusal's own.
    pet->mismatchEcho = false;
    EXPECT_TRUE(testenv::await(pet_().refresh()));
    EXPECT_FALSE(pet_().hasPendingAction());

    // A message from the service is shown as it came; an empty one is replaced by a general text.
    struct Case {
        const char *message;
        const char *shown;
    };
    pet->rejectActions = true;
    for (const Case &c : std::vector<Case>{{"积分不足", "积分不足"}, {"", "操作未完成，请重试"}}) {
        pet->rejectMessage = QString::fromUtf8(c.message);
        // Both cases run on the same coordinator, so the second one also shows that the first
        // refusal left nothing behind that blocks an action.
        EXPECT_EQ(actFailure(QStringLiteral("buy"), Json{{"goodsId", 3}}), QString::fromUtf8(c.shown));
        EXPECT_FALSE(pet_().hasPendingAction()) << c.message;
        EXPECT_FALSE(HiveUtil().containsKey(PetCoordinator::actionKey(7)));
        EXPECT_FALSE(pet_().acting());
    }
}

// The stored request is picked up at the start, so it has to be written before startPet(). An
// action and a request id are enough for it to count as pending.
TEST_F(PetCoordinatorFixture, APendingActionFromBeforeARestartIsSettledFirst)
{
    const Json request{{"action", "stroke"}, {"requestId", "from-before"}};
    testenv::await(HiveUtil().setString(PetCoordinator::actionKey(7), QString::fromStdString(request.dump())));
    // With 503 the attempt to settle fails and the request survives the first refresh. startPet()
    // still passes, since settled() waits for idleness and not for success.
    pet->actionStatus = 503; // the service cannot settle it yet
    startPet();
    EXPECT_TRUE(pet_().hasPendingAction());
    EXPECT_TRUE(pet_().stale());
    EXPECT_EQ(actFailure(QStringLiteral("stroke")), QStringLiteral("上次操作待确认，请刷新"));
    // An empty ledger shows that neither the old stroke nor the new one was applied.
    EXPECT_EQ(pet->actionLedger.size(), 0);

    // Once it goes through, the action that settled it is not sent: the author looks first.
    pet->actionStatus = 200;
    EXPECT_EQ(actFailure(QStringLiteral("feed")), QStringLiteral("上次操作已确认，请查看结果"));
    // The ledger holds the old id alone, so "feed" was dropped although the call that carried it
    // settled the old request.
    EXPECT_EQ(pet->actionLedger.keys(), QList<QString>({"from-before"}));
    EXPECT_FALSE(pet_().hasPendingAction());
    const auto feedback = testenv::await(pet_().act(QStringLiteral("stroke")));
    ASSERT_TRUE(feedback.has_value());
    EXPECT_EQ(feedback->action, QStringLiteral("stroke"));
    // Two entries: "from-before" and the stroke just sent, which went through because nothing was
    // pending any more.
    EXPECT_EQ(pet->actionLedger.size(), 2);
}

// A stored request makes the first refresh begin with a resend. Holding its reply keeps that
// resolution open while another refresh and an action arrive.
TEST_F(PetCoordinatorFixture, OneResolutionAtATime)
{
    const Json request{{"action", "stroke"}, {"requestId", "from-before"}};
    testenv::await(HiveUtil().setString(PetCoordinator::actionKey(7), QString::fromStdString(request.dump())));
    pet->holdActions = true;
    // startPet() cannot be used here: it waits until nothing runs, which cannot happen while the
    // reply is held.
    pet_().start();
    ASSERT_TRUE(until([&] { return requests(fake::PetService::kActionPath) == 1; }));
    // A second refresh joins the first; an action waits for it.
    core::Completer<bool> again = petasync::start(pet_().refresh(), QStringLiteral("test"));
    // Both calls are started and kept as completers. Awaiting either one here would wait for a
    // reply that is released only further down.
    core::Completer<std::optional<PetActionFeedbackEntity>> acting =
        petasync::start(pet_().act(QStringLiteral("stroke")), QStringLiteral("test"));
    // These rounds handle events without moving the virtual clock, so a wrongly sent second
    // request has time to appear before the count is checked.
    for (int i = 0; i < 20; ++i) vt->advance(0), QCoreApplication::processEvents();
    EXPECT_EQ(requests(fake::PetService::kActionPath), 1);
    pet->holdActions = false;
    const auto held = service->heldReplies().last();
    // The reply is built from the held request itself, so its echo matches and the resolution can
    // end.
    held->release(pet->actionReply(held->request()));
    ASSERT_TRUE(until([&] { return again.isCompleted() && acting.isCompleted(); }));
    EXPECT_TRUE(testenv::await(again.future()));
    // The joined refresh reports success, while the action that waited ends with the "confirmed"
    // message and is not sent; the request count below therefore stays at one.
    EXPECT_EQ(failure(acting.future()), QStringLiteral("上次操作已确认，请查看结果"));
    EXPECT_EQ(requests(fake::PetService::kActionPath), 1);
}

// The action name decides the route: "social_feed" reaches the social path and leaves the ordinary
// action path untouched.
TEST_F(PetCoordinatorFixture, SocialActionsGoToTheirOwnRouteAndEchoTheTarget)
{
    startPet();
    const auto feedback = testenv::await(pet_().act(
        QStringLiteral("social_feed"), Json{{"targetUserId", 8}, {"expectedDay", "2026-01-05"}, {"mode", "free"}}));
    ASSERT_TRUE(feedback.has_value());
    EXPECT_EQ(feedback->targetUserId, 8);
    EXPECT_EQ(requests(fake::PetService::kSocialActionPath), 1);
    EXPECT_EQ(requests(fake::PetService::kActionPath), 0);
    const Json body = pet->requestsTo(fake::PetService::kSocialActionPath).last().json();
    // The payload names no expectedGold, and the coordinator adds none to this social request.
    EXPECT_FALSE(body.contains("expectedGold"));
    // An echo that names another friend settles nothing.
    EXPECT_TRUE(PetActionQueue::echoMatches(Json{{"requestId", "r"}, {"action", "social_feed"}, {"targetUserId", 8}},
                                            Json{{"requestId", "r"}, {"action", "social_feed"}, {"targetUserId", 8}}));
    // The id and the action agree, yet 9 against 8 is a mismatch: the request id alone does not
    // settle a social action.
    EXPECT_FALSE(PetActionQueue::echoMatches(Json{{"requestId", "r"}, {"action", "social_feed"}, {"targetUserId", 9}},
                                             Json{{"requestId", "r"}, {"action", "social_feed"}, {"targetUserId", 8}}));
    // A target missing on one side counts as a mismatch too, just like a different one.
    EXPECT_FALSE(PetActionQueue::echoMatches(Json{{"requestId", "r"}, {"action", "social_feed"}},
                                             Json{{"requestId", "r"}, {"action", "social_feed"}, {"targetUserId", 8}}));
    EXPECT_FALSE(PetActionQueue::echoMatches(Json{{"requestId", "r"}, {"action", "stroke"}},
                                             Json{{"requestId", "r"}, {"action", "social_feed"}}));
}

// Whether the service took the purchase and whether its snapshot can be read are judged apart: the
// echo settles the request, and the unreadable home only leaves the state stale.
TEST_F(PetCoordinatorFixture, AnAcceptedPurchaseWhoseSnapshotDoesNotReadIsDoneAndNotRetried)
{
    pet->home["gold"] = 100;
    startPet();
    // The service takes the purchase; the snapshot it answers with holds an element
    // that does not read.
    pet->applyAction = [](Json &home, const Json &, Json &) {
        // A price of 30 takes the gold from 100 to 70. The null element goes into the fake's own
        // home, so the refresh that follows meets the same unreadable list.
        home["gold"] = 70;
        home["inventory"] = Json::array({nullptr});
    };
    QStringList toasts;
    PetConfirmedAction::Services services;
    services.toast = [&toasts](const QString &text) { toasts << text; };
    // The prompt callback answers true at once, so buy() goes on to the request without a dialog.
    const auto shop = PetPurchaseLogic::create([](PetPurchasePrompt) -> QCoro::Task<bool> { co_return true; }, services);
    ASSERT_TRUE(shop->canAct());
    PetItemEntity item;
    item.id = 3;
    item.name = QStringLiteral("小鱼干");
    item.itemType = QStringLiteral("pet_food");
    item.effectValue = 10;
    item.priceGold = 30;
    item.stock = 5;
    testenv::await(shop->buy(item));
    ASSERT_TRUE(settled());
    EXPECT_EQ(requests(fake::PetService::kActionPath), 1);
    EXPECT_EQ(toasts, QStringList({QStringLiteral("已放入背包")})); // its result, no retry prompt
    EXPECT_FALSE(pet_().hasPendingAction());
    EXPECT_FALSE(HiveUtil().containsKey(PetCoordinator::actionKey(7)));
    // The home is behind and a refresh followed (it cannot read the snapshot either).
    EXPECT_GE(requests(fake::PetService::kHomePath), 2);
    EXPECT_TRUE(pet_().stale());
    EXPECT_EQ(pet_().error(), QStringLiteral("宠物状态暂未更新，请稍后刷新"));
    // A stale home blocks the shop although no action is pending, so nothing more is bought on an
    // outdated balance.
    EXPECT_FALSE(shop->canAct());

    pet->home["inventory"] = Json::array();
    EXPECT_TRUE(testenv::await(pet_().refresh()));
    EXPECT_FALSE(pet_().stale());
    EXPECT_EQ(pet_().home()->gold, 70);
    // The counts have not moved: this refresh had no pending request to settle and only read the
    // home.
    EXPECT_EQ(requests(fake::PetService::kActionPath), 1);
    EXPECT_EQ(pet->actionLedger.size(), 1);

    // The same, settled by a refresh after a lost answer: the home that follows catches up.
    pet->applyThenDrop = true;
    item.priceGold = 20;
    testenv::await(shop->buy(item));
    ASSERT_TRUE(settled());
    EXPECT_EQ(toasts.last(), QStringLiteral("上次操作待确认，请刷新"));
    EXPECT_TRUE(pet_().hasPendingAction());
    pet->applyThenDrop = false;
    // The purchase put the null element back into the home. Clearing it here leaves it only in the
    // answer kept for the resend, so the resend settles the request and the home read afterwards
    // supplies the state.
    pet->home["inventory"] = Json::array(); // the kept answer still holds the unreadable one
    EXPECT_TRUE(testenv::await(pet_().refresh()));
    EXPECT_FALSE(pet_().hasPendingAction());
    EXPECT_FALSE(pet_().stale());
    EXPECT_TRUE(pet_().error().isEmpty());
    // Two purchases, one entry each, although the second was sent twice.
    EXPECT_EQ(pet->actionLedger.size(), 2);
    shop->dispose();
}

// The account stops being ready while its session generation stays the same. An operation caught
// in that gap has to end by itself and leave no acting or loading flag set.
TEST_F(PetCoordinatorFixture, AReadinessDipInsideTheSessionEndsTheActionAndTheRefresh)
{
    startPet();
    for (const bool action : {true, false}) {
        SCOPED_TRACE(action ? "action" : "refresh");
        // A retried guest merge: the account's data is not ready for a while, in the same
        // session.
        core::Completer<void> mergeGate;
        account->hooks().migrateGuestData = [mergeGate](bool, qint64) -> QCoro::Task<GuestMigrationResult> {
            // A lambda's captures live in the lambda object and not in the coroutine's frame. The
            // local copy keeps the gate alive across the suspension, and it shares its state with
            // mergeGate, so completing that one wakes this wait.
            const core::Completer<void> waiting = mergeGate;
            co_await waiting;
            co_return GuestMigrationResult{};
        };
        const char *path = action ? fake::PetService::kActionPath : fake::PetService::kHomePath;
        // startPet() has already used the home route, so requests are counted from here and not
        // from zero.
        const int before = requests(path);
        (action ? pet->holdActions : pet->holdHome) = true;
        core::Completer<bool> refreshing;
        core::Completer<std::optional<PetActionFeedbackEntity>> acting;
        if (action) acting = petasync::start(pet_().act(QStringLiteral("stroke")), QStringLiteral("test"));
        else refreshing = petasync::start(pet_().refresh(), QStringLiteral("test"));
        // The request must have reached the service before the merge begins, otherwise its reply
        // would not fall inside the dip.
        ASSERT_TRUE(until([&] { return requests(path) == before + 1; }));
        const qint64 generation = account->sessionGeneration();
        core::Completer<bool> merging = petasync::start(account->mergeData(false), QStringLiteral("test"));
        ASSERT_TRUE(until([&] { return !account->accountDataReady(); }));
        (action ? pet->holdActions : pet->holdHome) = false;
        const auto held = service->heldReplies().last();
        held->release(action ? pet->actionReply(held->request()) : pet->homeReply(held->request(), false));
        // The gate is still closed here, so the operation has to end during the dip and not after
        // the account is ready again.
        ASSERT_TRUE(until([&] { return action ? acting.isCompleted() : refreshing.isCompleted(); }));
        mergeGate.complete();
        ASSERT_TRUE(until([&] { return merging.isCompleted() && account->accountDataReady(); }));
        // An equal generation proves that this was a dip inside one session and not a change of
        // session.
        ASSERT_EQ(account->sessionGeneration(), generation);
        ASSERT_TRUE(pet_().ready());
        EXPECT_FALSE(pet_().acting());
        EXPECT_FALSE(pet_().loading());
        // The action whose answer came during the dip is waiting to be confirmed.
        EXPECT_EQ(pet_().hasPendingAction(), action);
        EXPECT_TRUE(testenv::await(pet_().refresh()));
        EXPECT_FALSE(pet_().hasPendingAction());
        const auto feedback = testenv::await(pet_().act(QStringLiteral("stroke")));
        EXPECT_TRUE(feedback.has_value());
    }
    // The action round adds two entries, the held stroke and the stroke at its end; the refresh
    // round adds one, which makes three.
    EXPECT_EQ(pet->actionLedger.size(), 3);
}

// The message is a spoken line and, if there are gains to show, a second row with them. The kind
// of line follows from the action and, for "use_item", from which value it raised.
TEST(PetCareMessage, LineAndGains)
{
    struct Case {
        const char *action;
        double health, satiety, mood;
        const char *kind;
        const char *gains;
    };
    // Gains are rounded to one decimal and a trailing zero is dropped: 1.26 gives +1.3 and 12.04
    // gives +12. A gain of 0.04 rounds to nothing and is left out, yet the line is still
    // "medicine". Satiety wins over mood in choosing "food", and the loss of 3 is not listed.
    const std::vector<Case> cases = {
        {"use_item", 0, 0, 5, "toy", "心情 +5"},
        {"use_item", 1.26, 0, 0, "medicine", "健康 +1.3"},
        {"use_item", 0, 12.04, 2.5, "food", "饱食 +12 · 心情 +2.5"},
        {"use_item", 0.04, 0, 0, "medicine", ""},
        {"stroke", 0, 0, 8, "stroke", "心情 +8"},
        {"hatch", 100, 100, 100, "hatch", "健康 +100 · 饱食 +100 · 心情 +100"},
        {"revive_paid", 0, 0, 0, "revive", ""},
        {"buy", -3, 0, 0, "toy", ""},
    };
    for (const Case &c : cases) {
        PetActionFeedbackEntity feedback;
        feedback.action = QString::fromUtf8(c.action);
        feedback.requestId = QStringLiteral("req-42");
        feedback.health = c.health;
        feedback.satiety = c.satiety;
        feedback.mood = c.mood;
        // The request id is the seed, so the same feedback gives the same line each time it is
        // shown.
        const QString line = petLine(QString::fromUtf8(c.kind), QStringLiteral("req-42"));
        // The first character tells whether a gains text is expected; without one the message must
        // not end in a line break.
        const QString expected = *c.gains ? line + QLatin1Char('\n') + QString::fromUtf8(c.gains) : line;
        EXPECT_EQ(petCareMessage(feedback), expected) << c.action << " " << c.gains;
    }
    // The line table: the seed walks the list; unknown kinds speak as "idle".
    EXPECT_EQ(petLine(QStringLiteral("hatch"), QStringLiteral("abc")), QStringLiteral("这里暖暖的"));
    // With an empty seed the number picks the line, here from the "idle" list because the kind is
    // unknown.
    EXPECT_EQ(petLine(QStringLiteral("nonsense"), QString(), 9), QStringLiteral("这一页慢慢写"));
    EXPECT_EQ(petLine(QStringLiteral("food")), QStringLiteral("真香！"));
    EXPECT_EQ(petLine(QStringLiteral("writing"), QString(), 1), QStringLiteral("字里也有我的位置"));
}

} // namespace pettest
