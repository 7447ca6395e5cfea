// The coordinator's refresh: one shared future, none while acting; catalogue lists kept
// or cleared; older snapshots dropped; the points of the account protected; the
// boarding timer; a catalogue older than the cached state; the periodic refresh of a hidden pet; the cache of the snapshot and
// what another user sees; an unreadable reply or cache.

#include "pet_coordinator_fixture.h"

#include "pages/pet/coordinator/pet_courtyard_presence.h"

namespace pettest {

// A refresh has two ways to meet work already running: it joins another refresh and shares its
// result, but it is turned away at once by a running action.
TEST_F(PetCoordinatorFixture, RefreshIsSharedAndRefusedWhileActing)
{
    EXPECT_FALSE(testenv::await(pet_().refresh())); // not started: no session
    startPet();
    EXPECT_TRUE(pet_().home().has_value());
    EXPECT_FALSE(pet_().stale());
    // The first refresh of startPet() has already used this route, so the later counts are
    // relative to this one.
    const int before = requests(fake::PetService::kHomePath);
    // The hold comes before both calls, so the second one surely arrives while the first is still
    // waiting for its reply.
    pet->holdHome = true;
    core::Completer<bool> first = petasync::start(pet_().refresh(), QStringLiteral("test"));
    core::Completer<bool> second = petasync::start(pet_().refresh(), QStringLiteral("test"));
    ASSERT_TRUE(until([&] { return requests(fake::PetService::kHomePath) == before + 1; }));
    EXPECT_TRUE(pet_().loading());
    pet->holdHome = false;
    const auto held = service->heldReplies().last();
    held->release(pet->homeReply(held->request(), false));
    ASSERT_TRUE(until([&] { return first.isCompleted() && second.isCompleted(); }));
    EXPECT_TRUE(testenv::await(first.future()));
    EXPECT_TRUE(testenv::await(second.future()));
    // Counting again after both have ended shows that the second caller did not send a request of
    // its own later on.
    EXPECT_EQ(requests(fake::PetService::kHomePath), before + 1);

    // While an action runs, a refresh answers false without a request.
    pet->holdActions = true;
    core::Completer<std::optional<PetActionFeedbackEntity>> acting =
        petasync::start(pet_().act(QStringLiteral("stroke")), QStringLiteral("test"));
    ASSERT_TRUE(until([&] { return requests(fake::PetService::kActionPath) == 1; }));
    EXPECT_TRUE(pet_().acting());
    // This await returns while the action's reply is still held, so the refresh does not wait for
    // the action; it answers false straight away.
    EXPECT_FALSE(testenv::await(pet_().refresh()));
    EXPECT_EQ(requests(fake::PetService::kHomePath), before + 1);
    pet->holdActions = false;
    const auto action = service->heldReplies().last();
    action->release(pet->actionReply(action->request()));
    ASSERT_TRUE(until([&] { return acting.isCompleted(); }));
    EXPECT_TRUE(testenv::await(acting.future()).has_value());
}

// A list missing from a snapshot says nothing about it, so the held one stays; a list that is
// present but empty is an answer and replaces it.
TEST_F(PetCoordinatorFixture, CatalogueListsAbsentAreKeptAndEmptyOnesClear)
{
    pet->catalog["outfits"] = Json::array({{{"code", "hat"}, {"slot", "head"}}, {{"code", "scarf"}, {"slot", "chest"}}});
    startPet();
    // The first refresh does not bring the catalogue in; it is read once a panel that needs it
    // becomes visible.
    EXPECT_FALSE(pet_().catalogLoaded());
    pet_().setCatalogVisible(true); // a catalogue panel opens: the catalogue is read
    ASSERT_TRUE(until([&] { return pet_().catalogLoaded() && !pet_().loading(); }));
    EXPECT_EQ(pet_().home()->outfits.size(), 2);
    EXPECT_EQ(requests(fake::PetService::kCatalogPath), 1);

    // With the panel closed, the next refresh reads the home and not the catalogue, which is the
    // case where the lists are absent.
    pet_().setCatalogVisible(false);
    EXPECT_TRUE(testenv::await(pet_().refresh())); // the home leaves the lists out
    EXPECT_EQ(pet_().home()->outfits.size(), 2);
    EXPECT_EQ(pet_().home()->outfits[1].code, QStringLiteral("scarf"));

    // homeData takes the place of the normal home reply. It starts as a copy of it, so only the
    // version and the outfits differ.
    pet->homeData = pet->home;
    (*pet->homeData)["stateVersion"] = 9;
    (*pet->homeData)["outfits"] = Json::array();
    EXPECT_TRUE(testenv::await(pet_().refresh()));
    // The two outfits held so far are gone, because the reply named the list and left it empty.
    EXPECT_TRUE(pet_().home()->outfits.isEmpty());
    // The cache holds what is shown.
    EXPECT_EQ(storedJson(PetCoordinator::homeKey(7))["stateVersion"], 9);
}

// Snapshots are ordered by stateVersion. Dropping an older one must leave the home, the account's
// points and the cache alone, while the refresh still counts as a success because the service did
// answer.
TEST_F(PetCoordinatorFixture, AnOlderSnapshotIsDroppedYetTheRefreshSucceeds)
{
    pet->home["stateVersion"] = 5;
    pet->home["gold"] = 40;
    pet->home["progress"] = {{"readId", 3}, {"latestId", 6}, {"unreadCount", 3}};
    startPet();
    ASSERT_EQ(pet_().home()->stateVersion, 5);
    EXPECT_EQ(pet_().readId(), 3);
    EXPECT_EQ(account->user()->gold, 40);
    // The whole text is kept for comparison, so any rewrite of the cache with other content would
    // be noticed. It is taken before the journal is marked as read, which must leave it unchanged
    // too.
    const QString cached = HiveUtil().getString(PetCoordinator::homeKey(7));

    // The journal was read up to the latest entry meanwhile.
    testenv::await(pet_().markJournalRead(6));
    // Entry 6 is the latest one, so the unread count falls from 3 to 0 without a new snapshot.
    EXPECT_EQ(pet_().readId(), 6);
    EXPECT_EQ(pet_().home()->progress.unreadCount, 0);

    // Version 4 lies behind the held 5, and its other values are far from the held ones, so
    // anything taken from it by mistake would stand out.
    pet->home["stateVersion"] = 4;
    pet->home["gold"] = 999;
    pet->home["progress"] = {{"readId", 1}, {"latestId", 9}, {"unreadCount", 8}};
    // The failed refresh sets the stale mark first, so that the next one can be seen clearing it
    // even though its snapshot is dropped.
    pet->homeStatus = 503;
    EXPECT_FALSE(testenv::await(pet_().refresh()));
    EXPECT_TRUE(pet_().stale());
    EXPECT_EQ(pet_().error(), QStringLiteral("宠物服务维护中"));
    pet->homeStatus = 200;
    EXPECT_TRUE(testenv::await(pet_().refresh()));
    EXPECT_FALSE(pet_().stale());
    EXPECT_EQ(pet_().home()->stateVersion, 5);
    EXPECT_EQ(pet_().home()->gold, 40);
    EXPECT_EQ(pet_().readId(), 6);
    EXPECT_EQ(account->user()->gold, 40);
    EXPECT_EQ(HiveUtil().getString(PetCoordinator::homeKey(7)), cached);

    // A newer one with an older read position and the same latest entry: still read.
    pet->home["stateVersion"] = 6;
    // Version 6 is accepted, but the read position does not go back: 6 is kept over 2, and as the
    // latest entry is also 6, the unread count is 0 and not the 4 that was sent.
    pet->home["progress"] = {{"readId", 2}, {"latestId", 6}, {"unreadCount", 4}};
    EXPECT_TRUE(testenv::await(pet_().refresh()));
    EXPECT_EQ(pet_().home()->progress.readId, 6);
    EXPECT_EQ(pet_().home()->progress.unreadCount, 0);
    // The fake has offered 999 since version 4; it reaches the account only now, with a snapshot
    // that is accepted.
    EXPECT_EQ(account->user()->gold, 999);
}

// The version check protects the pet's own state and must not hold back the catalogue lists, which
// come in the same kind of snapshot.
TEST_F(PetCoordinatorFixture, ACatalogueOlderThanTheCachedStateStillLoadsTheCatalogue)
{
    // The cache from an earlier run is ahead of the service's pet state.
    Json cachedHome = pet->home;
    // The cache is at version 8 with 55 gold and the service at 3 with 12, so each value checked
    // below tells which side it came from.
    cachedHome["stateVersion"] = 8;
    cachedHome["gold"] = 55;
    // The cache is read when the session is adopted, so it has to be in place before startPet().
    testenv::await(HiveUtil().setString(PetCoordinator::homeKey(7), QString::fromStdString(cachedHome.dump())));
    pet->home["stateVersion"] = 3;
    pet->home["gold"] = 12;
    pet->catalog["outfits"] = Json::array({{{"code", "hat"}, {"slot", "head"}}});
    pet->catalog["storyChapters"] = Json::array({{{"code", "c1"}}});
    startPet();
    // The first refresh has already brought version 3 by now, and the cached 8 has stayed.
    EXPECT_EQ(pet_().home()->stateVersion, 8);
    EXPECT_FALSE(pet_().catalogLoaded());

    pet_().setCatalogVisible(true); // the journal opens
    // If the reply were dropped as a whole for its older version, catalogLoaded() would stay false
    // and this wait would fail.
    ASSERT_TRUE(until([&] { return pet_().catalogLoaded() && !pet_().loading(); }));
    EXPECT_EQ(requests(fake::PetService::kCatalogPath), 1);
    // The catalogue came; the pet's own state stays the newer one.
    EXPECT_EQ(pet_().home()->outfits.size(), 1);
    EXPECT_EQ(pet_().home()->storyChapters.size(), 1);
    EXPECT_EQ(pet_().home()->stateVersion, 8);
    EXPECT_EQ(pet_().home()->gold, 55);
    EXPECT_FALSE(pet_().stale());
    EXPECT_EQ(storedJson(PetCoordinator::homeKey(7))["stateVersion"], 8);
    // What is saved is the merged result: the cached pet state together with the lists just
    // loaded.
    EXPECT_EQ(storedJson(PetCoordinator::homeKey(7))["outfits"].size(), 1u);
}

// A snapshot can be older than the account's points even if its version is fine. If the points
// change between the request and the reply, the account's value wins.
TEST_F(PetCoordinatorFixture, PointsChangedMeanwhileAreNotOverwritten)
{
    pet->home["gold"] = 100;
    startPet();
    // This sets the baseline: without a change in between, the account takes the gold of the
    // snapshot.
    ASSERT_EQ(account->user()->gold, 100);
    pet->holdHome = true;
    pet->home["gold"] = 80;
    core::Completer<bool> refreshing = petasync::start(pet_().refresh(), QStringLiteral("test"));
    // The list of held replies can contain ones already answered, so isPending() is needed to know
    // that this refresh is waiting.
    ASSERT_TRUE(until([&] { return !service->heldReplies().isEmpty() && service->heldReplies().last()->isPending(); }));
    // The points centre spent some meanwhile.
    testenv::await(account->updateLocalGold(500));
    const auto held = service->heldReplies().last();
    // The reply is built now from the fake's home and carries 80, after the account has moved to
    // 500.
    held->release(pet->homeReply(held->request(), false));
    ASSERT_TRUE(until([&] { return refreshing.isCompleted(); }));
    // The pet's home takes the account's 500 as well, so both places show the same balance.
    EXPECT_EQ(pet_().home()->gold, 500);
    EXPECT_EQ(account->user()->gold, 500);
}

// The delay is the time left until the boarding ends, held between 1000 and 60000 ms. So 300 and
// -5000 both give 1000, ten minutes gives 60000, and 30000 stays as it is.
TEST_F(PetCoordinatorFixture, BoardingRefreshDelays)
{
    struct Case {
        qint64 endsIn;
        qint64 delay;
    };
    startPet();
    for (const Case &c : std::vector<Case>{{300, 1000}, {10 * 60 * 1000, 60000}, {-5000, 1000}, {30000, 30000}}) {
        // A higher version each round keeps the new boarding from being dropped as part of an
        // older snapshot.
        pet->home["stateVersion"] = pet->home.value("stateVersion", 0) + 1;
        // The end is set relative to the fake's own service time; a negative endsIn is a boarding
        // whose end has already passed.
        pet->home["boarding"] = {{"id", "b1"}, {"active", true}, {"expectedEndAt", pet->serverTime + c.endsIn}};
        EXPECT_TRUE(testenv::await(pet_().refresh()));
        EXPECT_EQ(pet_().boardingDelayMs(), c.delay) << c.endsIn;
    }
    // The timer's refresh.
    const int before = requests(fake::PetService::kHomePath);
    // The last case left a delay of 30000, so moving the clock by exactly that much fires the
    // timer once.
    vt->advance(30000);
    ASSERT_TRUE(until([&] { return requests(fake::PetService::kHomePath) == before + 1 && settled(); }));
    // In the background nothing is timed.
    pet_().setForeground(false);
    // No value means that no timer is wanted, which differs from a short delay.
    EXPECT_FALSE(pet_().boardingDelayMs().has_value());
    pet_().setForeground(true);
    // Coming back to the foreground may start work; it is waited for so that nothing is still
    // running when the test ends.
    ASSERT_TRUE(settled());
}

TEST_F(PetCoordinatorFixture, AHiddenPetWithoutACourtyardIsNotRefreshedByTheTimer)
{
    startPet();
    testenv::await(pet_().setOverlay(QStringLiteral("hidden")));
    // Only the mode was passed, so the other fields are the defaults. The text can be compared as
    // a whole because ordered_json keeps the order of insertion.
    EXPECT_EQ(storedJson(PetCoordinator::overlayKey(7)).dump(), R"({"mode":"hidden","right":true,"x":1.0,"y":0.55})");
    const int before = requests(fake::PetService::kHomePath);
    vt->advance(PetCoordinator::kPeriodMs);
    // Waiting for idleness before counting gives a refresh started by the timer the chance to be
    // seen.
    ASSERT_TRUE(settled());
    EXPECT_EQ(requests(fake::PetService::kHomePath), before);
    // With a courtyard on screen it is, and tells the service so.
    int scene = 0;
    // The address of scene serves as the identity of the courtyard, so the same address has to be
    // used to take it off again.
    pet_().presence().setVisible(&scene, true);
    vt->advance(PetCoordinator::kPeriodMs);
    ASSERT_TRUE(until([&] { return requests(fake::PetService::kHomePath) == before + 1 && settled(); }));
    EXPECT_EQ(pet->requestsTo(fake::PetService::kHomePath).last().queryValue(QStringLiteral("courtyard")),
              QStringLiteral("true"));
    pet_().presence().setVisible(&scene, false);

    // A mode outside the three is ignored; a mode alone keeps the position.
    testenv::await(pet_().setOverlay(QStringLiteral("edge"), false, 0.25, 1.7));
    testenv::await(pet_().setOverlay(QStringLiteral("floating")));
    // "floating" changed nothing, and this call names no position, so the side and the coordinates
    // of the "edge" call are still there.
    testenv::await(pet_().setOverlay(QStringLiteral("shown")));
    EXPECT_EQ(pet_().mode(), QStringLiteral("shown"));
    EXPECT_FALSE(pet_().right());
    EXPECT_EQ(pet_().x(), 0.25);
    // The 1.7 passed above was limited to 1.0, while 0.25 was within range and kept.
    EXPECT_EQ(pet_().y(), 1.0);
}

// The switch ends the session of user 7, and nothing of that pet may remain in storage or be shown
// to user 8 while the first reply is outstanding.
TEST_F(PetCoordinatorFixture, ALogoutRemovesTheCacheAndAnotherUserStartsStale)
{
    pet->home["pet"]["name"] = "七号的奎洛";
    startPet();
    ASSERT_TRUE(HiveUtil().containsKey(PetCoordinator::homeKey(7)));
    pet->holdHome = true; // user 8's first refresh waits
    switchTo(8);
    // ready() means that a session is adopted, not that a home is there; the checks below look at
    // exactly that gap.
    ASSERT_TRUE(until([&] { return pet_().ready(); }));
    EXPECT_FALSE(HiveUtil().containsKey(PetCoordinator::homeKey(7)));
    EXPECT_FALSE(pet_().home().has_value());
    EXPECT_TRUE(pet_().stale());
    pet->holdHome = false;
    // Replies already answered remain in the list, so only the pending ones are released.
    for (const auto &held : service->heldReplies())
        if (held->isPending()) held->release(pet->homeReply(held->request(), false));
    ASSERT_TRUE(settled());
}

// Reading is all or nothing: one bad element rejects the whole snapshot, and the home, the cache
// and their version stay as they were.
TEST_F(PetCoordinatorFixture, AnUnreadableReplyOrCacheChangesNothingHeld)
{
    pet->home["stateVersion"] = 3;
    startPet();
    const QString cached = HiveUtil().getString(PetCoordinator::homeKey(7));
    // A copy is needed, since the comparison must be with the home as it was before the bad
    // replies.
    const PetHomeEntity shown = *pet_().home();
    // The first two are not objects at all; the others hold one bad element each. Their version 10
    // is above the held 3, so they cannot have been dropped merely for being older.
    for (const Json &bad : {Json("home"), Json::array(), Json{{"inventory", {nullptr}}, {"stateVersion", 10}},
                            Json{{"history", {{{"eventId", "x"}}}}, {"stateVersion", 10}}}) {
        pet->homeData = bad;
        EXPECT_FALSE(testenv::await(pet_().refresh())) << bad.dump();
        EXPECT_TRUE(pet_().stale());
        EXPECT_EQ(pet_().error(), QStringLiteral("宠物状态暂未更新，请稍后刷新"));
        EXPECT_EQ(*pet_().home(), shown);
        EXPECT_EQ(HiveUtil().getString(PetCoordinator::homeKey(7)), cached);
    }
    // The override has to be removed, or later refreshes would go on receiving the last bad reply.
    pet->homeData.reset();
    pet->homeStatus = 500; // a refusal without a message
    EXPECT_FALSE(testenv::await(pet_().refresh()));
    EXPECT_EQ(pet_().error(), QStringLiteral("暂时无法连接宠物服务"));
    pet->homeStatus = 200;

    // Unreadable stored values are read as absent when a session is adopted.
    switchTo(8);
    // The broken values are written while user 8 is signed in, because leaving user 7 removes that
    // user's cached home and the values are read on the way back.
    testenv::await(HiveUtil().setString(PetCoordinator::homeKey(7), QStringLiteral("{broken")));
    testenv::await(HiveUtil().setString(PetCoordinator::overlayKey(7), QStringLiteral("[1]")));
    testenv::await(HiveUtil().setString(PetCoordinator::actionKey(7), QStringLiteral("not a request")));
    testenv::await(HiveUtil().setString(PetCoordinator::observationsKey(7), QStringLiteral("{{")));
    pet->holdHome = true;
    switchTo(7);
    // Adopted but still loading is the moment at which only stored values can be visible, as the
    // held reply has not arrived.
    ASSERT_TRUE(until([&] { return pet_().ready() && pet_().loading(); }));
    EXPECT_FALSE(pet_().home().has_value());
    // "[1]" is valid JSON but not an object, so the overlay falls back to its default mode.
    EXPECT_EQ(pet_().mode(), QStringLiteral("shown"));
    EXPECT_FALSE(pet_().hasPendingAction());
    // The queue itself exists although its stored text is broken; it just starts empty.
    ASSERT_NE(pet_().observationQueue(), nullptr);
    EXPECT_TRUE(pet_().observationQueue()->pending().isEmpty());
    pet->holdHome = false;
    for (const auto &held : service->heldReplies())
        if (held->isPending()) held->release(pet->homeReply(held->request(), false));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(pet_().home().has_value());
}

// Each bad cache is tried with a full change of user and back, since the stored home is read when
// a session is adopted.
TEST_F(PetCoordinatorFixture, ACachedHomeCutShortWrongOrNestedTooDeepIsReadAsAbsent)
{
    startPet();
    const std::string good = HiveUtil().getString(PetCoordinator::homeKey(7)).toStdString();
    // The length check makes sure that half of the text is a real cut through the data and not an
    // empty string.
    ASSERT_GT(good.size(), 100u);
    // The brackets are balanced and the gold is valid, so the depth of 200 arrays is the reason
    // for rejecting this text, not its syntax.
    const std::string deep = R"({"gold":3,"extra":)" + std::string(200, '[') + std::string(200, ']') + "}";
    for (const std::string &bad : {good.substr(0, good.size() / 2), deep, std::string(R"({"goods":"none"})")}) {
        switchTo(8);
        testenv::await(HiveUtil().setString(PetCoordinator::homeKey(7), QString::fromStdString(bad)));
        pet->holdHome = true;
        switchTo(7);
        ASSERT_TRUE(until([&] { return pet_().ready() && pet_().loading(); })) << bad;
        EXPECT_FALSE(pet_().home().has_value()) << bad;
        EXPECT_EQ(pet_().mode(), QStringLiteral("shown"));
        pet->holdHome = false;
        for (const auto &held : service->heldReplies())
            if (held->isPending()) held->release(pet->homeReply(held->request(), false));
        ASSERT_TRUE(settled());
        // The service's reply fills the gap, so a bad cache costs only the early display and the
        // next round starts from a working state.
        EXPECT_TRUE(pet_().home().has_value());
    }
}

TEST_F(PetCoordinatorFixture, SocialSettingsAndTheWritingNotice)
{
    // The notice is stored under a key ending in the user id and is read at the start, so it is
    // written first.
    testenv::await(HiveUtil().setString(QStringLiteral("pet.notice.7"), QStringLiteral("2 笔码字未计入：重复。")));
    startPet();
    EXPECT_EQ(pet_().writingNotice(), QStringLiteral("2 笔码字未计入：重复。"));
    // A dismissal names the text it is meant for. A different text leaves the notice in place, so
    // one notice cannot be removed in place of another.
    testenv::await(pet_().dismissWritingNotice(QStringLiteral("another notice")));
    EXPECT_FALSE(pet_().writingNotice().isEmpty());
    testenv::await(pet_().dismissWritingNotice(QStringLiteral("2 笔码字未计入：重复。")));
    EXPECT_TRUE(pet_().writingNotice().isEmpty());
    EXPECT_FALSE(HiveUtil().containsKey(QStringLiteral("pet.notice.7")));

    testenv::await(pet_().updateSocialSettings({.allowVisits = false, .allowFeed = false, .allowGifts = true, .noticeEnabled = true}));
    ASSERT_EQ(pet->socialSettings.size(), 1);
    // All four switches are sent each time, not just the ones that changed.
    EXPECT_EQ(pet->socialSettings[0].dump(), R"({"allowVisits":false,"allowFeed":false,"allowGifts":true,"noticeEnabled":true})");
    EXPECT_FALSE(pet_().home()->social.allowVisits);
    EXPECT_FALSE(pet_().acting());
    // Not while an action is pending.
    pet->applyThenDrop = true;
    // The lost reply leaves this stroke pending, which is the state the next call has to meet.
    EXPECT_EQ(actFailure(QStringLiteral("stroke")), QStringLiteral("上次操作待确认，请刷新"));
    EXPECT_EQ(failure(pet_().updateSocialSettings(PetSocialSettings{})), QStringLiteral("请稍后再试"));
    // The count is still one: the second change was refused before any request for it reached the
    // service.
    EXPECT_EQ(pet->socialSettings.size(), 1);
}

} // namespace pettest
