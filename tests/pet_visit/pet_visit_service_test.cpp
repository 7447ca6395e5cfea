// A visit against the fake service through the real pet coordinator: the request bodies
// of every social action key by key, the day's visit record once per server day (again
// after the day refresh), the snapshots the logic refuses, and a gift whose answer was
// lost while the friend's courtyard could not load either.

#include "pet_coordinator/pet_coordinator_fixture.h"

#include "entity/pet/pet_home_entity.h"
#include "pages/pet/visit/pet_visit_logic.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/visit/pet_visit_courtyard.h"

#include <QLabel>

namespace pettest {

namespace {

// Joins the visit logic to the real coordinator and the scripted service, so the tests read what
// was really sent and not what the logic meant to send. Tests change the service's state in place,
// and the logic sees it after its next load.
class PetVisitServiceTest : public PetCoordinatorFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the lines below already fill in its service.
        PetCoordinatorFixture::SetUp();
        pet->home["inventory"] = Json::array(
            {Json{{"id", 501}, {"itemType", "pet_food"}, {"name", "小鱼干"}, {"effectValue", 10}, {"quantity", 2},
                  {"giftableQuantity", 1}}});
        pet->visits[8] = Json{{"friend", {{"userId", 8}, {"nick", "远山"}, {"petName", "墨团"}, {"status", "healthy"}}},
                              {"visitDone", false},
                              {"canFeed", true},
                              {"freeFeeds", 1},
                              {"paidFeeds", 2},
                              {"feedGold", 12},
                              {"feedAmount", 8},
                              {"canPlay", true},
                              {"canGift", true},
                              {"giftsRemaining", 1},
                              {"giftAllowance", {{"pet_food", 70}}},
                              {"canEncourage", false}};
        // The service records the day's visit in the snapshot.
        pet->applyAction = [this](Json &, const Json &request, Json &feedback) {
            const std::string action = request.value("action", std::string());
            Json &visit = pet->visits[request.value("targetUserId", qint64(0))];
            if (action == "social_visit") visit["visitDone"] = true;
            if (action == "social_feed") feedback["targetSatiety"] = 8.0;
        };
    }
    void TearDown() override
    {
        // The logic works on the coordinator of the base fixture, so it has to be disposed and
        // released before the base is torn down.
        if (logic) logic->dispose();
        logic.reset();
        PetCoordinatorFixture::TearDown();
    }
    void open(qint64 friendId = 8)
    {
        startPet();
        PetVisitLogic::Services s;
        // Agrees to every price, so a paid snack goes straight on to its request.
        s.confirm = [](PetFeedQuote, QString) -> QCoro::Task<bool> { co_return true; };
        // Picks the first item of the backpack with a fixed note. The parameters are taken by
        // value so that the coroutine owns them for as long as it runs.
        s.gift = [](PetVisitEntity visit, QList<PetItemEntity> items, QString) -> QCoro::Task<std::optional<PetGiftQuote>> {
            if (items.isEmpty()) co_return std::nullopt;
            co_return PetGiftQuote::fromSelection(visit, items.first(), QStringLiteral("thanks"));
        };
        s.toast = [this](const QString &text) { toasts << text; };
        logic = PetVisitLogic::create(friendId, s);
        // Active but not yet shown: the courtyard can load, while the day's visit waits until
        // show().
        logic->setActivity(true, false);
        testenv::await(logic->refresh());
    }
    void show()
    {
        logic->setActivity(std::nullopt, true);
        ASSERT_TRUE(idle());
    }
    // Waits for the logic, the coordinator and a due day refresh together. An action can be
    // followed by reloads, so reading the requests any earlier could catch them halfway; callers
    // have to assert the result.
    bool idle()
    {
        return until([this] { return !logic->busy() && !logic->loading() && !logic->refreshing() && !pet_().acting()
                                   && !pet_().loading() && !logic->dayRefreshDue(); });
    }
    // The keys of the social bodies of `action`, in order, each joined with ",".
    QStringList bodies(const char *action) const
    {
        QStringList out;
        for (const fake::Request &request : pet->requestsTo(fake::PetService::kSocialActionPath)) {
            // The parsed body keeps its keys in the order they were sent, which is what the tests
            // compare.
            const Json body = request.json();
            if (body.value("action", std::string()) != action) continue;
            QStringList keys;
            for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
            out << keys.join(QLatin1Char(','));
        }
        return out;
    }

    std::shared_ptr<PetVisitLogic> logic;
    QStringList toasts;
};

} // namespace

TEST_F(PetVisitServiceTest, RequestBodiesHoldTheKeysOfEachActionInOrder)
{
    open();
    show();
    // The logic's own arguments come first, and the request id and the action name are added
    // behind them. The same pattern holds for the other actions below.
    EXPECT_EQ(bodies("social_visit"), QStringList({QStringLiteral("targetUserId,expectedDay,requestId,action")}));

    testenv::await(logic->feed());
    ASSERT_TRUE(idle());
    EXPECT_EQ(logic->message(), QStringLiteral("谢谢你的点心\n饱食 +8"));
    // The service does not count the free snack down here, so the test does it and reloads; the
    // second snack then becomes a paid one with its price and amount.
    pet->visits[8]["freeFeeds"] = 0;
    testenv::await(logic->refresh());
    testenv::await(logic->feed());
    ASSERT_TRUE(idle());
    EXPECT_EQ(bodies("social_feed"),
              QStringList({QStringLiteral("targetUserId,expectedDay,mode,requestId,action"),
                           QStringLiteral("targetUserId,expectedDay,mode,expectedGold,expectedAmount,requestId,action")}));

    testenv::await(logic->play());
    ASSERT_TRUE(idle());
    EXPECT_EQ(bodies("social_play"), QStringList({QStringLiteral("targetUserId,expectedDay,requestId,action")}));

    testenv::await(logic->gift());
    ASSERT_TRUE(idle());
    EXPECT_EQ(bodies("social_gift"),
              QStringList({QStringLiteral("targetUserId,expectedDay,lotId,noteCode,requestId,action")}));
    const Json gift = pet->requestsTo(fake::PetService::kSocialActionPath).last().json();
    EXPECT_EQ(gift["lotId"], 501);
    EXPECT_EQ(gift["noteCode"], "thanks");
    EXPECT_EQ(gift["targetUserId"], 8);
    // The day is taken from the service's clock, so the request matches the service's day whatever
    // the local clock says.
    EXPECT_EQ(gift["expectedDay"], PetClock::day(pet->serverTime).toStdString());

    // Encouraging comes last, because the friend's pet has to be dead for it and that would get in
    // the way of the earlier actions.
    pet->visits[8]["friend"]["status"] = "dead";
    pet->visits[8]["canEncourage"] = true;
    testenv::await(logic->refresh());
    testenv::await(logic->encourage());
    ASSERT_TRUE(idle());
    EXPECT_EQ(bodies("social_encourage"), QStringList({QStringLiteral("targetUserId,expectedDay,requestId,action")}));
    EXPECT_EQ(logic->message(), QStringLiteral("等你回来"));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(pet->visitRequests.first(), 8);
}

TEST_F(PetVisitServiceTest, TheVisitIsRecordedOncePerServerDayAlsoAfterTheDayRefresh)
{
    // Ties the snapshot to the service's clock, so the delay worked out below is the same one the
    // logic set its timer to.
    pet->visits[8]["serverTime"] = pet->serverTime;
    open();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(bodies("social_visit").isEmpty()); // not before the scene shows
    show();
    EXPECT_EQ(bodies("social_visit").size(), 1);
    // The reloaded snapshot already says that the visit is done, so an ordinary refresh on the
    // same day does not record it again.
    testenv::await(logic->refresh());
    ASSERT_TRUE(idle());
    EXPECT_EQ(bodies("social_visit").size(), 1);

    // The service's next day: a new snapshot that does not know today's visit yet.
    const qint64 wait = petvisit::dayRefreshDelay(pet->serverTime);
    // The service moves on to the next day before the timer fires, so the reload that the timer
    // starts finds the new day and not the old one.
    pet->serverTime += wait;
    pet->visits[8]["serverTime"] = pet->serverTime;
    pet->visits[8]["visitDone"] = false;
    vt->advance(wait);
    ASSERT_TRUE(idle());
    // The record of the new day follows the reload in a later turn, so the pending work is run and
    // the idle state awaited a second time.
    vt->runPending();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(logic->dayRefreshDue());
    EXPECT_FALSE(logic->visitPending());
    EXPECT_TRUE(logic->canAct());
    EXPECT_FALSE(pet_().stale()) << pet_().error().toStdString();
    EXPECT_EQ(logic->visit()->serverTime, pet->serverTime);
    EXPECT_EQ(logic->error(), QString());
    ASSERT_EQ(bodies("social_visit").size(), 2);
    const Json last = pet->requestsTo(fake::PetService::kSocialActionPath).last().json();
    EXPECT_EQ(last["expectedDay"], PetClock::day(pet->serverTime).toStdString());
    // Differing from the day before the wait proves that the second record was sent for the new
    // day and is no repeat of the first.
    EXPECT_NE(last["expectedDay"], PetClock::day(pet->serverTime - wait).toStdString());
}

// Covers first loads that fail: there is no courtyard to keep, so each leaves an empty visit and
// its text. None of them raises a toast, since the text is already shown in place of the
// courtyard.
TEST_F(PetVisitServiceTest, SnapshotsOfAnotherUserWithoutTimeOrRefusedGiveTheirTexts)
{
    struct Row {
        const char *name;
        std::function<void(fake::PetService &)> arrange;
        const char *error;
    };
    const Row rows[] = {
        {"another user", [](fake::PetService &p) { p.visits[8]["friend"]["userId"] = 9; }, "小院暂未更新"},
        {"server time 0", [](fake::PetService &p) { p.visits[8]["serverTime"] = 0; }, "小院暂未更新"},
        {"status 500",
         [](fake::PetService &p) {
             p.visitStatus = 500;
             p.visitMessage = QStringLiteral("服务繁忙");
         },
         "服务繁忙"},
        {"not an object", [](fake::PetService &p) { p.visitData = Json::array({1, 2}); }, "小院暂未连上"},
    };
    startPet();
    for (const Row &row : rows) {
        // The rows spoil the service itself, so its snapshot is kept here and put back together
        // with the status and the answer at the end of each round.
        const Json keep = pet->visits[8];
        row.arrange(*pet);
        PetVisitLogic::Services s;
        s.toast = [this](const QString &text) { toasts << text; };
        auto visit = PetVisitLogic::create(8, s);
        testenv::await(visit->refresh());
        EXPECT_FALSE(visit->visit()) << row.name;
        EXPECT_EQ(visit->error(), QString::fromUtf8(row.error)) << row.name;
        visit->dispose();
        pet->visits[8] = keep;
        pet->visitStatus = 200;
        pet->visitData.reset();
    }
    EXPECT_TRUE(toasts.isEmpty());
}

// Separates what was sent from what was applied: a lost answer may lead to a repeated request, but
// it must carry the same id and the gift may be applied once only.
TEST_F(PetVisitServiceTest, AGiftWhoseAnswerWasLostIsFollowedUpAndGivenOnce)
{
    open();
    show();
    // Counts the actions the service has carried out. The requests would not do for this, because
    // a repeated one appears there a second time.
    const auto ledgerOf = [this](const char *action) {
        int n = 0;
        for (const Json &data : pet->actionLedger)
            if (data["actionFeedback"].value("action", std::string()) == action) ++n;
        return n;
    };
    PetVisitCourtyard page(logic, [] {});
    page.resize(440, 688);
    page.show();
    // The service takes the gift and the connection closes before its answer; the
    // friend's courtyard does not load either.
    pet->applyThenDrop = true;
    pet->visitStatus = 503;
    pet->visitMessage = QStringLiteral("服务繁忙");
    testenv::await(logic->gift());
    ASSERT_TRUE(idle());
    pet->applyThenDrop = false;
    EXPECT_EQ(ledgerOf("social_gift"), 1);
    EXPECT_TRUE(pet_().hasPendingAction());
    EXPECT_TRUE(pet_().stale());
    EXPECT_EQ(toasts, QStringList({QStringLiteral("上次操作待确认，请刷新")}));
    EXPECT_FALSE(logic->message().has_value());
    // The courtyard stays, telling the author the gift waits to be confirmed.
    ASSERT_TRUE(logic->visit().has_value());
    EXPECT_EQ(logic->error(), QStringLiteral("服务繁忙"));
    EXPECT_FALSE(logic->canGift());
    EXPECT_TRUE(page.noticeLine()->isVisibleTo(&page));
    // Two things are wrong at once, the failed load and the open gift. The line speaks of the
    // gift, although error() holds the service's own text.
    EXPECT_EQ(page.noticeLine()->text(), QStringLiteral("上次互动待确认，请刷新"));
    EXPECT_FALSE(page.placeholderText()->isVisibleTo(&page));
    EXPECT_FALSE(page.giftButton()->pressable()->enabledForTap());

    // The courtyard's refresh settles the same request: given once, nothing more asked.
    pet->visitStatus = 200;
    // The visit's refresh also brings the coordinator to settle its pending action; afterwards the
    // notice, the pending mark and the stale mark are gone.
    testenv::await(logic->refresh());
    ASSERT_TRUE(idle());
    EXPECT_FALSE(page.noticeLine()->isVisibleTo(&page));
    EXPECT_FALSE(pet_().hasPendingAction());
    EXPECT_FALSE(pet_().stale());
    EXPECT_EQ(ledgerOf("social_gift"), 1);
    const QStringList gifts = [this] {
        QStringList ids;
        for (const fake::Request &request : pet->requestsTo(fake::PetService::kSocialActionPath))
            if (request.json().value("action", std::string()) == "social_gift")
                ids << QString::fromStdString(request.json()["requestId"].get<std::string>());
        return ids;
    }();
    // At least the first attempt and its follow-up have to be there, or the comparison of the ids
    // below would prove nothing.
    ASSERT_GE(gifts.size(), 2);
    EXPECT_EQ(gifts.count(gifts.first()), gifts.size()); // one request id throughout
    EXPECT_TRUE(logic->error().isEmpty());
}

} // namespace pettest
