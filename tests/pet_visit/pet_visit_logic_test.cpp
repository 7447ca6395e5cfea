// A visit against a scripted coordinator: the guards and the boarding rules, the snack's
// quote and prompt, the gift panel, double presses, an account switch under a prompt,
// a dropped action, failures and their toasts, refused reloads that keep the courtyard,
// and the reaction, day and boarding timers on virtual time.

#include "pet_visit_fixture.h"

namespace pettest {

using Fixture = PetVisitLogicFixture;

// Goes through the four combinations of the two boarding flags. Play and snack need both pets at
// home, while the gift stays possible in every row.
TEST_F(Fixture, EitherPetBoardingStopsPlayAndSnackButNotTheGift)
{
    struct Row {
        bool own;
        bool friendBoards;
        bool feed, play, gift;
    };
    const Row rows[] = {{false, false, true, true, true}, {true, false, false, false, true}, {false, true, false, false, true},
                        {true, true, false, false, true}};
    for (const Row &row : rows) {
        coordinator.homeValue->boarding.active = row.own;
        snapshot.friendEntity.boarding = row.friendBoards;
        open();
        EXPECT_EQ(logic->canFeed(), row.feed) << row.own << row.friendBoards;
        EXPECT_EQ(logic->canPlay(), row.play) << row.own << row.friendBoards;
        EXPECT_EQ(logic->canGift(), row.gift) << row.own << row.friendBoards;
        // Both actions are called even where the guard says no, so the count below proves that the
        // actions check the guard themselves: two requests in the first row, none in the other
        // three.
        testenv::await(logic->play());
        testenv::await(logic->feed());
        EXPECT_EQ(sentActions().size(), (row.play ? 1 : 0) + (row.feed ? 1 : 0));
        // Each row opens a new logic, so the old one is disposed and the sent list emptied;
        // otherwise the next count would include this row's requests.
        logic->dispose();
        coordinator.sent.clear();
    }
}

// Breaks one condition at a time and restores it before the next, so a refusal can be traced to a
// single cause.
TEST_F(Fixture, GuardsFollowTheCoordinatorAndTheScene)
{
    open();
    ASSERT_TRUE(logic->canAct());
    // No notify() follows the change: the guard has to read the coordinator when it is asked and
    // not keep an earlier answer.
    coordinator.pendingAction = true;
    EXPECT_FALSE(logic->canAct());
    coordinator.pendingAction = false;
    coordinator.isStale = true;
    EXPECT_FALSE(logic->canAct());
    coordinator.isStale = false;
    logic->setCovered(true);
    EXPECT_FALSE(logic->active());
    logic->setCovered(false);
    // The two arguments are separate switches and nullopt leaves one as it was. The second
    // therefore stays on here, and turning the first back on is enough to allow play again.
    logic->setActivity(false, std::nullopt);
    EXPECT_FALSE(logic->canPlay());
    logic->setActivity(true, std::nullopt);
    EXPECT_TRUE(logic->canPlay());
    // Encouragement only where the snapshot allows it.
    EXPECT_FALSE(logic->canEncourage());
    testenv::await(logic->encourage());
    EXPECT_TRUE(coordinator.sent.isEmpty());
}

// Follows one visit through free, declined, accepted and unpriced snacks. The sent and prompt
// counts run on through the whole test, so each expectation builds on the steps before it.
TEST_F(Fixture, AFreeSnackGoesWithoutAskingAPaidOneIsAskedFirst)
{
    open();
    testenv::await(logic->feed());
    ASSERT_EQ(coordinator.sent.size(), 1);
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_EQ(coordinator.sent[0].second.dump(), R"({"targetUserId":11,"expectedDay":"2026-01-05","mode":"free"})");

    // No free snacks left: the price and amount are asked; "再想想" sends nothing.
    snapshot.freeFeeds = 0;
    // Changing the scripted snapshot alone does not reach the logic; it has to load before the new
    // snack counts apply.
    testenv::await(logic->load());
    confirmAnswer = false;
    testenv::await(logic->feed());
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_FALSE(prompts[0].free);
    EXPECT_EQ(prompts[0].expectedGold, 12);
    EXPECT_EQ(prompts[0].expectedAmount, 8);
    EXPECT_TRUE(promptTags[0].startsWith(QLatin1String(PetVisitLogic::kTagPrefix)));
    EXPECT_EQ(coordinator.sent.size(), 1);
    // Declining has to give back both the busy state and the cover that the prompt laid over the
    // scene, or the next press would be refused.
    EXPECT_FALSE(logic->busy());
    EXPECT_FALSE(logic->covered());

    confirmAnswer = true;
    testenv::await(logic->feed());
    ASSERT_EQ(coordinator.sent.size(), 2);
    // The price and amount sent are the 12 and 8 shown in the prompt, so the request carries the
    // very terms that were agreed to. The comparison covers the order of the keys as well.
    EXPECT_EQ(coordinator.sent[1].second.dump(),
              R"({"targetUserId":11,"expectedDay":"2026-01-05","mode":"paid","expectedGold":12,"expectedAmount":8})");

    // Paid snacks left but no price: no quote, so nothing, although the guard allows it.
    snapshot.paidFeeds = 3;
    snapshot.feedGold = 0;
    testenv::await(logic->load());
    // The guard and the quote differ on purpose here: three paid snacks satisfy canFeed(), but a
    // price of 0 yields no quote, so feed() stops before the prompt. The prompt count stays at 2,
    // one declined and one accepted.
    EXPECT_TRUE(logic->canFeed());
    testenv::await(logic->feed());
    EXPECT_EQ(coordinator.sent.size(), 2);
    EXPECT_EQ(prompts.size(), 2);
}

TEST_F(Fixture, TheGiftPanelGetsTheBackpackAndItsQuoteIsSent)
{
    open();
    giftChoice.reset(); // closed without a choice
    testenv::await(logic->gift());
    EXPECT_TRUE(coordinator.sent.isEmpty());
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels[0], 2);

    // The choice is an index into the offered items, so 0 takes the first one, lot 501.
    giftChoice = 0;
    testenv::await(logic->gift());
    ASSERT_EQ(coordinator.sent.size(), 1);
    EXPECT_EQ(coordinator.sent[0].first, QStringLiteral("social_gift"));
    EXPECT_EQ(coordinator.sent[0].second.dump(),
              R"({"targetUserId":11,"expectedDay":"2026-01-05","lotId":501,"noteCode":"rest"})");
    EXPECT_EQ(logic->message(), QStringLiteral("礼物已放入好友背包"));
    // A gift is answered with a message alone; the two pets are not shown together as they are
    // after playing.
    EXPECT_FALSE(logic->duo());
}

// Starts each of the four actions twice while the first request is held open, and expects one
// request both during the wait and after it.
TEST_F(Fixture, ADoublePressSendsOneRequest)
{
    snapshot.friendEntity.status = QStringLiteral("healthy");
    const std::function<QCoro::Task<>(PetVisitLogic &)> actions[] = {
        [](PetVisitLogic &l) { return l.feed(); }, [](PetVisitLogic &l) { return l.play(); },
        [](PetVisitLogic &l) { return l.gift(); }, [](PetVisitLogic &l) { return l.encourage(); }};
    int index = 0;
    for (const auto &action : actions) {
        // Encouraging needs a dead pet and the snapshot's permission, which would not suit the
        // three actions before it. It comes last so that the change does not reach them.
        if (index == 3) {
            snapshot.friendEntity.status = QStringLiteral("dead");
            snapshot.canEncourage = true;
        }
        open();
        coordinator.sent.clear();
        // The gate holds the coordinator's answer back, which keeps the first action unfinished
        // while the second one is started.
        coordinator.gate = core::Completer<void>();
        ASSERT_TRUE(logic->canAct()) << index;
        testenv::Running<void> first(action(*logic));
        testenv::Running<void> second(action(*logic));
        vt->runPending();
        EXPECT_EQ(coordinator.sent.size(), 1) << index;
        coordinator.gate->complete();
        coordinator.gate.reset();
        EXPECT_TRUE(finished(first));
        EXPECT_TRUE(finished(second));
        // Counted again after the gate opens: the second press has to be dropped, not queued
        // behind the first.
        EXPECT_EQ(coordinator.sent.size(), 1) << index;
        logic->dispose();
        ++index;
    }
}

// Runs once with the snack prompt and once with the gift panel, as both leave an action suspended
// when the account changes.
TEST_F(Fixture, AnAccountSwitchClosesTheOpenPromptAndSendsNothing)
{
    for (const bool giftPanel : {false, true}) {
        snapshot.freeFeeds = 0; // the snack is paid: asked first
        generation = 4;
        open();
        // The test never completes this gate, so the prompt cannot be answered. The waiting action
        // still has to finish once the logic ends.
        promptGate = core::Completer<void>();
        testenv::Running<void> asking(giftPanel ? logic->gift() : logic->feed());
        ASSERT_TRUE(logic->covered());
        // The host's word that no panel of the courtyard is open does not uncover it.
        logic->setCovered(true);
        logic->setCovered(false);
        ASSERT_TRUE(logic->covered());
        EXPECT_FALSE(logic->active());
        // The logic was opened in generation 4. The new number takes effect when the coordinator
        // notifies, and that closes the prompt under its own tag.
        generation = 5;
        coordinator.notify();
        EXPECT_TRUE(logic->ended());
        ASSERT_FALSE(dismissed.isEmpty());
        EXPECT_EQ(dismissed.last(), logic->confirmTag());
        EXPECT_TRUE(finished(asking));
        EXPECT_TRUE(coordinator.sent.isEmpty()) << giftPanel;
        EXPECT_FALSE(logic->visit());
        EXPECT_FALSE(logic->valid());
        // Ended for good: nothing works any more, even back in the first session.
        generation = 4;
        testenv::await(logic->refresh());
        EXPECT_FALSE(logic->visit());
        promptGate.reset();
        logic->dispose();
    }
}

// An empty answer means that the action was dropped. The request went out, but there is no reload,
// message or reaction, and the busy state still has to be released.
TEST_F(Fixture, AnActionWithoutFeedbackIsNeitherReloadedNorAnswered)
{
    open();
    const int loads = fetched.size();
    coordinator.answer = [](const QString &) { return std::optional<PetActionFeedbackEntity>(); };
    testenv::await(logic->play());
    EXPECT_EQ(coordinator.sent.size(), 1);
    EXPECT_EQ(fetched.size(), loads);
    EXPECT_FALSE(logic->message());
    EXPECT_EQ(logic->reaction(), 0);
    EXPECT_FALSE(logic->busy());
}

TEST_F(Fixture, FailuresReloadAndToastExceptTheQuietVisitRecord)
{
    open();
    // The two kinds of failure part in the toast: the text of a StateError is shown as it stands,
    // any other exception gives the general "请稍后重试".
    coordinator.answer = [](const QString &action) -> std::optional<PetActionFeedbackEntity> {
        if (action == QLatin1String("social_play")) throw StateError(QStringLiteral("上一项操作还在确认中，请刷新后重试"));
        throw std::runtime_error("socket");
    };
    const int loads = fetched.size();
    testenv::await(logic->play());
    testenv::await(logic->feed());
    // One reload for each of the two failed actions, since the courtyard can no longer be sure
    // what the service applied.
    EXPECT_EQ(fetched.size(), loads + 2);
    EXPECT_EQ(toasts, QStringList({QStringLiteral("上一项操作还在确认中，请刷新后重试"), QStringLiteral("请稍后重试")}));

    // The day's visit record fails quietly.
    snapshot.visitDone = false;
    // This snapshot says that the visit is not recorded, so the refresh leads to a "social_visit",
    // which the scripted answer also fails. The toast count stays at 2.
    testenv::await(logic->refresh());
    vt->runPending();
    EXPECT_EQ(sentActions().count(QStringLiteral("social_visit")), 1);
    EXPECT_EQ(toasts.size(), 2);
}

// Crosses three ways to reload with four ways to fail, twelve rounds in all. Each round opens a
// good courtyard, breaks the reload, checks that the old content stays without actions, and then
// lets a plain refresh repair it.
TEST_F(Fixture, ARefusedReloadKeepsTheCourtyardWithItsErrorAndHoldsActionsUntilOneSucceeds)
{
    struct Row {
        const char *name;
        std::function<void()> arrange;
        const char *error;
    };
    // The error text depends on the failure: a snapshot for the wrong friend or without a time
    // counts as not updated, the service's own words are passed on, and an unreadable answer
    // counts as not connected.
    const Row rows[] = {
        {"another friend", [this] { snapshot.friendEntity.userId = 12; }, "小院暂未更新"},
        {"no server time", [this] { snapshot.serverTime = 0; }, "小院暂未更新"},
        {"refused", [this] { fetchError = QStringLiteral("好友已关闭小院"); }, "好友已关闭小院"},
        {"unreadable", [this] { fetchBroken = true; }, "小院暂未连上"},
    };
    // How the reload comes: the refresh button, the boarding poll, the day change.
    struct Trigger {
        const char *name;
        bool boarding; // the friend's pet boards: polled once a minute
        std::function<void()> reload;
    };
    const Trigger triggers[] = {
        {"refresh", false, [this] { testenv::await(logic->refresh()); }},
        {"boarding poll", true, [this] { vt->advance(PetVisitLogic::kBoardingPollMs); }},
        {"midnight", false, [this] { vt->advance(petvisit::dayRefreshDelay(kVisitNow)); }},
    };
    for (const Trigger &trigger : triggers) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(trigger.name) + " / " + row.name);
            // Rows change the shared script, so every round starts again from a fresh snapshot
            // with both fetch failures cleared.
            snapshot = visitSnapshot();
            snapshot.friendEntity.boarding = trigger.boarding;
            fetchError.reset();
            fetchBroken = false;
            coordinator.sent.clear();
            open();
            ASSERT_TRUE(logic->visit());
            // A copy taken before the reload, because the logic's own value could be replaced by
            // it. In the first row the reload brings friend 12, and the shown id still has to be
            // the earlier one.
            const PetVisitEntity shown = *logic->visit();
            row.arrange();
            trigger.reload();
            vt->runPending();
            ASSERT_TRUE(logic->visit());
            EXPECT_EQ(logic->visit()->friendEntity.userId, shown.friendEntity.userId);
            EXPECT_EQ(logic->error(), QString::fromUtf8(row.error));
            EXPECT_FALSE(logic->loading());
            EXPECT_FALSE(logic->canAct());
            EXPECT_FALSE(logic->canGift());
            // Called in spite of the guard, so that an action started by other means than its
            // button is covered as well.
            testenv::await(logic->gift());
            testenv::await(logic->encourage());
            EXPECT_TRUE(coordinator.sent.isEmpty());

            // A reload that succeeds clears the error and lets the actions back.
            snapshot = visitSnapshot();
            snapshot.friendEntity.boarding = trigger.boarding;
            fetchError.reset();
            fetchBroken = false;
            testenv::await(logic->refresh());
            vt->runPending();
            EXPECT_TRUE(logic->error().isEmpty());
            EXPECT_TRUE(logic->canGift());
            logic->dispose();
        }
    }
    // A first load that fails has nothing to keep: the error card.
    fetchError = QStringLiteral("好友已关闭小院");
    // The failure is scripted before the first load, so no earlier snapshot exists that could be
    // kept.
    open();
    EXPECT_FALSE(logic->visit());
    EXPECT_EQ(logic->error(), QStringLiteral("好友已关闭小院"));
    EXPECT_FALSE(logic->canAct());
}

TEST_F(Fixture, AReactionEndsAfterFourSecondsOrWithItsClip)
{
    open();
    coordinator.answer = [](const QString &action) {
        PetActionFeedbackEntity f;
        f.action = action;
        f.mood = 2;
        f.targetMood = 2;
        f.targetSatiety = 8;
        return std::optional<PetActionFeedbackEntity>(f);
    };
    testenv::await(logic->play());
    // Both moods rose by the same 2, so the text names them together instead of listing two
    // amounts.
    EXPECT_EQ(logic->message(), QStringLiteral("一起玩真开心\n双方心情 +2"));
    EXPECT_EQ(logic->animation(), QStringLiteral("happy"));
    EXPECT_TRUE(logic->duo());
    // One millisecond short of the limit everything still stands; the next one ends message, clip
    // and duo together.
    vt->advance(PetVisitLogic::kReactionMs - 1);
    EXPECT_TRUE(logic->message());
    EXPECT_TRUE(logic->duo());
    vt->advance(1);
    EXPECT_FALSE(logic->message());
    EXPECT_FALSE(logic->animation());
    EXPECT_FALSE(logic->duo());

    // The clip's end: an older number is ignored, the current one ends the animation;
    // the bubble keeps its own 4 s.
    testenv::await(logic->feed());
    EXPECT_EQ(logic->message(), QStringLiteral("谢谢你的点心\n饱食 +8"));
    EXPECT_EQ(logic->animation(), QStringLiteral("eat"));
    // Each reaction has a number, and a clip reports its end with the number it was started for. A
    // late report from an earlier clip therefore cannot cut off the current one.
    logic->finish(logic->reaction() - 1);
    EXPECT_EQ(logic->animation(), QStringLiteral("eat"));
    logic->finish(logic->reaction());
    EXPECT_FALSE(logic->animation());
    EXPECT_TRUE(logic->message());
    vt->advance(PetVisitLogic::kReactionMs);
    EXPECT_FALSE(logic->message());

    // Hiding the scene drops a reaction at once.
    testenv::await(logic->play());
    ASSERT_TRUE(logic->message());
    // Hiding does not wait for the four seconds, so a reaction cannot reappear when the scene is
    // shown again.
    logic->setActivity(std::nullopt, false);
    EXPECT_FALSE(logic->message());
    EXPECT_FALSE(logic->duo());
}

// A sick own pet may still play and appear with the friend's, but without the happy clip. Turning
// critical ends the pair as soon as the coordinator notifies, with no need for the timer to run
// out.
TEST_F(Fixture, PlayingWithACaredForPetShowsBothWithoutTheHappyClip)
{
    coordinator.homeValue->status = QStringLiteral("sick");
    open();
    testenv::await(logic->play());
    EXPECT_EQ(logic->message(), QStringLiteral("有你陪着真好"));
    EXPECT_FALSE(logic->animation());
    EXPECT_TRUE(logic->duo());
    // The own pet falling ill meanwhile sends it home.
    coordinator.homeValue->status = QStringLiteral("critical");
    coordinator.notify();
    EXPECT_FALSE(logic->duo());
}

TEST_F(Fixture, TheDayRefreshComesTwoHundredMillisecondsAfterMidnightInUtcPlus8)
{
    // 09:00 in UTC+8: 15 h to midnight, then 200 ms.
    const qint64 wait = 15LL * 3600 * 1000 + 200;
    EXPECT_EQ(petvisit::dayRefreshDelay(kVisitNow), wait);
    open();
    // Counted apart from the fetches because the day change renews two things, the own home
    // through the coordinator and the friend's snapshot.
    const int refreshes = coordinator.refreshes;
    const int loads = fetched.size();
    vt->advance(wait - 1);
    EXPECT_EQ(fetched.size(), loads);
    vt->advance(1);
    EXPECT_EQ(coordinator.refreshes, refreshes + 1);
    EXPECT_EQ(fetched.size(), loads + 1);

    // Due while hidden or busy: waits, blocks the actions, then runs once shown and idle.
    snapshot.serverTime = kVisitNow + 86400000LL;
    // Loading the next day's snapshot sets the timer for another 15 h and 200 ms. It is also the
    // second load since the count was taken, hence loads + 2 below.
    testenv::await(logic->load());
    logic->setActivity(std::nullopt, false);
    vt->advance(wait);
    EXPECT_TRUE(logic->dayRefreshDue());
    EXPECT_EQ(fetched.size(), loads + 2);
    // Showing the scene removes one obstacle while the acting coordinator remains the other, so
    // the refresh stays due and the actions stay blocked.
    coordinator.isActing = true;
    logic->setActivity(std::nullopt, true);
    EXPECT_FALSE(logic->canAct());
    EXPECT_EQ(fetched.size(), loads + 2);
    coordinator.isActing = false;
    // Nothing but this notice tells the logic that the coordinator is idle again, and it is what
    // lets the waiting refresh run.
    coordinator.notify();
    EXPECT_EQ(fetched.size(), loads + 3);
    EXPECT_FALSE(logic->dayRefreshDue());
}

TEST_F(Fixture, ABoardingFriendIsPolledEveryMinuteOnlyWhileShown)
{
    snapshot.friendEntity.boarding = true;
    open();
    EXPECT_TRUE(logic->boardingPollRunning());
    const int loads = fetched.size();
    for (int minute = 1; minute <= 3; ++minute) {
        vt->advance(PetVisitLogic::kBoardingPollMs);
        EXPECT_EQ(fetched.size(), loads + minute);
    }
    logic->setActivity(std::nullopt, false);
    EXPECT_FALSE(logic->boardingPollRunning());
    // Three hidden minutes are not made up for later: the count stays where the last shown minute
    // left it.
    vt->advance(PetVisitLogic::kBoardingPollMs * 3);
    EXPECT_EQ(fetched.size(), loads + 3);
    logic->setActivity(std::nullopt, true);
    EXPECT_TRUE(logic->boardingPollRunning());

    // Back home: the friend no longer boards, the poll ends.
    snapshot.friendEntity.boarding = false;
    // The poll learns of the return from its own fetch. That is the fourth one, after which it
    // stops itself, so two more minutes add nothing.
    vt->advance(PetVisitLogic::kBoardingPollMs);
    EXPECT_FALSE(logic->boardingPollRunning());
    vt->advance(PetVisitLogic::kBoardingPollMs * 2);
    EXPECT_EQ(fetched.size(), loads + 4);
}

// What counts is the change of the boarding flag, not the notice: start and end bring one fetch
// each, and a repeated notice with the same flag brings none.
TEST_F(Fixture, TheOwnPetStartingOrEndingBoardingRefreshesOnce)
{
    open();
    const int loads = fetched.size();
    coordinator.homeValue->boarding.active = true;
    coordinator.notify();
    EXPECT_EQ(fetched.size(), loads + 1);
    coordinator.notify(); // the same state again
    EXPECT_EQ(fetched.size(), loads + 1);
    coordinator.homeValue->boarding.active = false;
    coordinator.notify();
    EXPECT_EQ(fetched.size(), loads + 2);
}

TEST_F(Fixture, TheDaysVisitIsRecordedOnceTheSceneShows)
{
    snapshot.visitDone = false;
    // The first load is done by hand so that it finishes while the scene is still hidden; the
    // visit is then pending but must not be sent.
    make();
    testenv::await(logic->refresh());
    vt->runPending();
    EXPECT_TRUE(logic->visitPending());
    EXPECT_TRUE(coordinator.sent.isEmpty()); // hidden behind the transition card
    logic->setActivity(std::nullopt, true);
    logic->setActivity(std::nullopt, true); // a burst in one turn
    vt->runPending();
    ASSERT_EQ(sentActions(), QStringList({QStringLiteral("social_visit")}));
    EXPECT_EQ(coordinator.sent[0].second.dump(), R"({"targetUserId":11,"expectedDay":"2026-01-05"})");
    EXPECT_FALSE(logic->message());
    // The reload said not yet recorded (the scripted snapshot stays): a load without
    // recording does not ask again.
    vt->runPending();
    EXPECT_EQ(sentActions().size(), 1);
}

// Disposal has to dismiss the gift panel exactly once and let the suspended action finish without
// a request, even though the panel was never answered.
TEST_F(Fixture, DisposalClosesTheOpenPanelAndEndsSilently)
{
    open();
    promptGate = core::Completer<void>();
    testenv::Running<void> asking(logic->gift());
    logic->dispose();
    EXPECT_EQ(dismissed, QStringList({logic->confirmTag()}));
    EXPECT_TRUE(finished(asking));
    EXPECT_TRUE(coordinator.sent.isEmpty());
    promptGate.reset();
}

} // namespace pettest
