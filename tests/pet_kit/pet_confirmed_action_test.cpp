// The pet's purchase and boarding controllers against a scripted coordinator and the
// real account session: their guards (points, stock, hatched, dead, boarding), a prompt
// that is declined or overtaken by a login change, the re-check after the author
// confirmed, the toasts of success and failure, one action for a double click; and the
// boarding end time in UTC+8.

#include "await.h"
#include "fake_pet_coordinator.h"
#include "restored_account.h"
#include "scoped_time_zone.h"
#include "virtual_time.h"

#include "entity/pet/pet_catalogue_records.h"
#include "pages/pet/kit/pet_scene_dialogs.h"
#include "pages/pet/kit/pet_scene_prompts.h"
#include "pages/pet/panels/pet_boarding_logic.h"
#include "pages/pet/panels/pet_purchase_logic.h"
#include "utils/hive_util.h"
#include "utils/state_error.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Only price and stock vary between tests. The other values are fixed because the purchase test
// compares them literally: id 11 and effect 20 in the request, the name in the prompt's title, and
// the effect again as "+20" in its message.
PetItemEntity item(qint64 price, qint64 stock)
{
    PetItemEntity i;
    i.id = 11;
    i.itemType = QStringLiteral("pet_toy");
    i.name = QStringLiteral("毛线球");
    i.effectValue = 20;
    i.priceGold = price;
    i.stock = stock;
    return i;
}

// days and durationMillis have to agree. The boarding test expects the title to say 3 days and the
// request to carry 3 * 86400000 = 259200000 milliseconds.
PetBoardingPlanEntity plan(qint64 price)
{
    PetBoardingPlanEntity p;
    p.code = QStringLiteral("three_days");
    p.name = QStringLiteral("三天");
    p.days = 3;
    p.durationMillis = 3 * 86400000LL;
    p.priceGold = price;
    p.available = true;
    return p;
}

// The controllers under test get a raw pointer to `fake` and a callback that captures the fixture,
// so none of them may outlive it. Each test steers the prompt through `reply`, `pending` and
// `onPrompt`, then reads the outcome from `fake.sent` and `toasts`.
class PetConfirmedActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        account = testenv::restoreAccount(7, QStringLiteral("token-7"));
        fake.homeValue = FakePetCoordinator::hatched(30);
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        // The window is its parent and deletes it in TearDown, so the raw pointer is never deleted
        // here. No layout sizes the host, which is why it gets the window's geometry by hand.
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 900, 700);
        window->show();
        HUDUtil::init();
    }
    void TearDown() override
    {
        // The window goes first, then the work still queued is run while the fixture's fake and
        // toast list exist; they are destroyed only after TearDown.
        window.reset();
        vt->runPending();
    }
    // `dismiss` stays unset, as the scripted prompts have nothing on screen to close. The login
    // test, which opens a real dialog, sets it.
    PetConfirmedAction::Services services()
    {
        PetConfirmedAction::Services s;
        s.coordinator = &fake;
        s.toast = [this](const QString &text) { toasts << text; };
        return s;
    }
    // A prompt the test answers: records what it asked, answers `reply` (or waits for
    // `pending` when set).
    template<typename Prompt>
    std::function<QCoro::Task<bool>(Prompt)> prompts(QList<Prompt> &asked)
    {
        // `asked` is captured by reference and must outlive the controller. A coroutine lambda
        // reads its captures through the closure object, so they are used only before the wait,
        // not after it.
        return [this, &asked](Prompt prompt) -> QCoro::Task<bool> {
            asked << prompt;
            // Runs between the guard that let the prompt open and the check after confirming, so a
            // test can change the pet's state in exactly that gap.
            if (onPrompt) onPrompt();
            if (pending) {
                // The coroutine waits on its own copy, so the fixture's `pending` can be reset or
                // replaced meanwhile. Completing `pending` still wakes the copy.
                const core::Completer<bool> waiting = *pending;
                co_return co_await waiting;
            }
            co_return reply;
        };
    }
    // Waits for the whole operation. Tests that need the prompt to stay open keep the task in a
    // variable instead.
    void run(QCoro::Task<> &&task) { testenv::await(std::move(task)); }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::shared_ptr<Account> account;
    FakePetCoordinator fake;
    QStringList toasts;
    bool reply = true;
    std::optional<core::Completer<bool>> pending;
    std::function<void()> onPrompt;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
};

} // namespace

TEST_F(PetConfirmedActions, PurchaseGuardsAndArguments)
{
    struct Case {
        const char *name;
        qint64 gold, price, stock;
        bool sends;
    };
    // The points limit is inclusive: 30 points buy an item for 30, 29 do not. Stock 0 refuses
    // while -1 passes, so the guard cannot simply ask for stock above zero.
    const Case cases[] = {{"30 points for 30", 30, 30, 3, true},
                          {"29 points for 30", 29, 30, 3, false},
                          {"sold out", 100, 30, 0, false},
                          {"no stock limit", 30, 30, -1, true}};
    for (const Case &c : cases) {
        fake.sent.clear();
        toasts.clear();
        fake.homeValue->gold = c.gold;
        QList<PetPurchasePrompt> asked;
        // A new controller for each case, so that no busy state carries over from the one before.
        auto logic = PetPurchaseLogic::create(prompts(asked), services());
        run(logic->buy(item(c.price, c.stock)));
        ASSERT_EQ(fake.sent.size(), c.sends ? 1 : 0) << c.name;
        EXPECT_EQ(asked.size(), c.sends ? 1 : 0) << c.name;
        // A failed guard stops before the prompt and says nothing, unlike the check after the
        // prompt, which shows a toast.
        if (!c.sends) {
            EXPECT_TRUE(toasts.isEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(fake.sent[0].first, QStringLiteral("buy"));
        // The request repeats the price, type and effect the author confirmed. The comparison is
        // on the dumped text, so the order of the keys counts too.
        EXPECT_EQ(fake.sent[0].second.dump(),
                  R"({"goodsId":11,"expectedGold":30,"expectedItemType":"pet_toy","expectedEffectValue":20})");
        EXPECT_EQ(asked[0].title, QStringLiteral("购买毛线球"));
        EXPECT_EQ(asked[0].message, QStringLiteral("放入背包，使用后心情最多 +20。"));
        EXPECT_EQ(asked[0].confirmLabel, QStringLiteral("30 积分 · 购买"));
        // Only the prefix is fixed, since the rest of the tag differs between controllers.
        EXPECT_TRUE(asked[0].tag.startsWith(QStringLiteral("pet.scene.purchase.confirm.")));
        EXPECT_EQ(toasts, QStringList{QStringLiteral("已放入背包")});
        EXPECT_FALSE(logic->busy());
    }
    // Not hatched, or the coordinator busy: nothing.
    fake.homeValue = FakePetCoordinator::hatched(100);
    // 100 points and one in stock would be enough, so the missing hatch time alone has to stop
    // this purchase.
    fake.homeValue->pet.hatchedAt = 0;
    fake.sent.clear();
    QList<PetPurchasePrompt> unused;
    auto logic = PetPurchaseLogic::create(prompts(unused), services());
    run(logic->buy(item(10, 1)));
    fake.homeValue = FakePetCoordinator::hatched(100);
    fake.isLoading = true;
    run(logic->buy(item(10, 1)));
    EXPECT_TRUE(fake.sent.isEmpty());
    // The dialog layer looks prompts up by tag, so two controllers with the same one could be
    // taken for each other.
    EXPECT_NE(logic->tag(), PetPurchaseLogic::create(prompts(unused), services())->tag());
}

TEST_F(PetConfirmedActions, DeclinedOrDoubleClickedOrOvertaken)
{
    QList<PetPurchasePrompt> asked;
    auto logic = PetPurchaseLogic::create(prompts(asked), services());
    int told = 0;
    auto sub = logic->listen([&] { ++told; });

    // Declined: nothing sent, nothing said, free again.
    reply = false;
    run(logic->buy(item(10, 1)));
    EXPECT_TRUE(fake.sent.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(logic->canAct());
    // Exactly two notifications, which fits one for turning busy and one for turning free.
    EXPECT_EQ(told, 2);

    // A second buy while the prompt is open does nothing; one action is sent.
    reply = true;
    pending = core::Completer<bool>();
    // A QCoro task starts running when it is called, up to its first real wait. `first` therefore
    // already has its prompt open when `second` reaches the guard.
    QCoro::Task<> first = logic->buy(item(10, 1));
    QCoro::Task<> second = logic->buy(item(10, 1));
    EXPECT_TRUE(logic->busy());
    EXPECT_FALSE(logic->canAct());
    // One prompt from the declined purchase and one from `first`; `second` asked nothing.
    EXPECT_EQ(asked.size(), 2);
    pending->complete(true);
    vt->runPending();
    EXPECT_EQ(fake.sent.size(), 1);
    EXPECT_FALSE(logic->busy());

    // A refusal of the coordinator shows its own message; any other error a fixed text;
    // an answer without feedback shows nothing.
    pending.reset();
    fake.answer = [](const QString &) -> std::optional<PetActionFeedbackEntity> {
        throw StateError(QStringLiteral("上一项照料操作正在确认"));
    };
    toasts.clear();
    run(logic->buy(item(10, 1)));
    fake.answer = [](const QString &) -> std::optional<PetActionFeedbackEntity> { throw std::runtime_error("socket"); };
    run(logic->buy(item(10, 1)));
    fake.answer = [](const QString &) { return std::optional<PetActionFeedbackEntity>(); };
    run(logic->buy(item(10, 1)));
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("上一项照料操作正在确认"), QStringLiteral("操作未完成，请重试")}));
    EXPECT_FALSE(logic->busy());

    // The state changed while the author looked at the prompt: no request.
    fake.answer = {};
    fake.sent.clear();
    toasts.clear();
    // Set from inside the prompt, so the first guard still passes and only the check after
    // confirming can catch it.
    onPrompt = [&] { fake.pendingAction = true; };
    run(logic->buy(item(10, 1)));
    EXPECT_TRUE(fake.sent.isEmpty());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("状态已更新，请重新确认")});
    // Both are undone so that the next purchase stops because of dispose() and not because of a
    // pending action.
    onPrompt = {};
    fake.pendingAction = false;

    // Disposed while the prompt is open: the operation ends silently.
    pending = core::Completer<bool>();
    QCoro::Task<> late = logic->buy(item(10, 1));
    logic->dispose();
    pending->complete(true);
    vt->runPending();
    EXPECT_TRUE(fake.sent.isEmpty());
    // The single toast is left from the previous step; the disposed controller added none, even
    // though the prompt was answered with yes.
    EXPECT_EQ(toasts.size(), 1);
}

TEST_F(PetConfirmedActions, ALoginChangeClosesTheOpenPrompt)
{
    // The scene's own prompt on the dialog layer, closed by the scene's dismissal.
    PetConfirmedAction::Services s = services();
    s.dismiss = &PetScenePrompts::dismiss;
    // confirm() takes four strings in the order label, message, tag, title, so the compiler would
    // not notice a swap.
    PetPurchaseLogic::Confirm onTheDialogLayer = [](PetPurchasePrompt prompt) {
        return PetSceneDialogs::confirm(prompt.confirmLabel, prompt.message, prompt.tag, prompt.title);
    };
    auto logic = PetPurchaseLogic::create(onTheDialogLayer, s);
    bool done = false;
    // The lambda is a named local because its coroutine reads `logic` and `done` through it until
    // the purchase ends.
    auto buying = [&]() -> QCoro::Task<> {
        QCoro::Task<> buy = logic->buy(item(10, 1));
        co_await std::move(buy);
        done = true;
    };
    QCoro::Task<> running = buying();
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return DialogLayer::isShowing(logic->tag()); }));
    EXPECT_TRUE(logic->busy());
    // The login changes before the coordinator notifies, so whoever reacts to the notification
    // already sees the new state.
    testenv::await(account->clear());
    fake.notify();
    EXPECT_FALSE(logic->busy()) << "free at once";
    // The waiting purchase must finish as well. If the closed prompt never gave an answer, `done`
    // would stay false.
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return done && !DialogLayer::isShowing(logic->tag()); }));
    EXPECT_TRUE(fake.sent.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(PetConfirmedActions, OutfitsAndPaidRevival)
{
    QList<PetPurchasePrompt> asked;
    auto logic = PetPurchaseLogic::create(prompts(asked), services());
    PetOutfitEntity hat;
    hat.code = QStringLiteral("hat-1");
    hat.name = QStringLiteral("小草帽");
    hat.priceGold = 20;
    hat.available = true;
    hat.owned = true;
    run(logic->buyOutfit(hat)); // owned already
    hat.owned = false;
    run(logic->buyOutfit(hat));
    // Counts both calls: the owned hat sent nothing, although the points were sufficient.
    ASSERT_EQ(fake.sent.size(), 1);
    EXPECT_EQ(fake.sent[0].second.dump(), R"({"code":"hat-1","expectedGold":20})");
    EXPECT_EQ(asked.last().message, QStringLiteral("永久拥有，仅改变外观。"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已放入衣橱")});

    // Paid revival: only a dead pet with enough points; no toast of its own.
    fake.sent.clear();
    toasts.clear();
    run(logic->revivePaid()); // alive
    fake.homeValue->status = QStringLiteral("dead");
    fake.homeValue->pet.diedAt = 5000;
    fake.homeValue->gold = 300;
    run(logic->revivePaid());
    ASSERT_EQ(fake.sent.size(), 1);
    EXPECT_EQ(fake.sent[0].second.dump(), R"({"expectedGold":300,"expectedDeathAt":5000})");
    EXPECT_EQ(asked.last().confirmLabel, QStringLiteral("300 积分 · 复活"));
    EXPECT_TRUE(toasts.isEmpty());

    // Revived on another device while the prompt was open: told to look again.
    fake.sent.clear();
    // The points and the time of death stay as they were, so the changed status is what the check
    // has to notice.
    onPrompt = [&] { fake.homeValue->status = QStringLiteral("healthy"); };
    run(logic->revivePaid());
    EXPECT_TRUE(fake.sent.isEmpty());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("状态已更新，请重新确认")});
}

TEST_F(PetConfirmedActions, Boarding)
{
    QList<PetBoardingPrompt> asked;
    auto logic = PetBoardingLogic::create(prompts(asked), services());
    // An egg or a dead pet cannot board.
    fake.homeValue->pet.hatchedAt = 0;
    EXPECT_FALSE(logic->canStart());
    fake.homeValue = FakePetCoordinator::hatched(100);
    fake.homeValue->status = QStringLiteral("dead");
    EXPECT_FALSE(logic->canStart());
    // start() applies the guard itself and does not rely on the caller having asked canStart().
    run(logic->start(plan(50)));
    EXPECT_TRUE(fake.sent.isEmpty());
    fake.homeValue->status = QStringLiteral("healthy");
    EXPECT_TRUE(logic->canStart());
    EXPECT_FALSE(logic->canEnd());

    run(logic->start(plan(50)));
    ASSERT_EQ(fake.sent.size(), 1);
    // expectedGold is the plan's price of 50, not the pet's balance of 100.
    EXPECT_EQ(fake.sent[0].second.dump(), R"({"code":"three_days","expectedGold":50,"expectedDurationMillis":259200000})");
    EXPECT_EQ(asked[0].title, QStringLiteral("3 天托管"));
    EXPECT_EQ(asked[0].message, QStringLiteral("属性保持，暂停照料奖励。\n提前结束不退积分。"));
    EXPECT_EQ(asked[0].confirmLabel, QStringLiteral("50 积分 · 开始托管"));
    EXPECT_EQ(asked[0].cancelLabel, QStringLiteral("再想想"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("托管已开始")});

    // Boarding elsewhere meanwhile: "状态已更新，请刷新" and no request.
    fake.sent.clear();
    toasts.clear();
    onPrompt = [&] { fake.homeValue->boarding.active = true; };
    run(logic->start(plan(50)));
    EXPECT_TRUE(fake.sent.isEmpty());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("状态已更新，请刷新")});
    // Only the hook is cleared. boarding.active stays true, and the steps for ending a stay build
    // on that.
    onPrompt = {};

    // Ending: only while boarding and not while a refresh runs; another boarding after
    // the prompt is refused.
    fake.homeValue->boarding.id = QStringLiteral("b1");
    fake.isLoading = true;
    EXPECT_FALSE(logic->canEnd());
    fake.isLoading = false;
    EXPECT_TRUE(logic->canEnd());
    toasts.clear();
    // The pet is still boarding, but under another id, so looking at `active` alone would not
    // reveal the change.
    onPrompt = [&] { fake.homeValue->boarding.id = QStringLiteral("b2"); };
    run(logic->end());
    EXPECT_TRUE(fake.sent.isEmpty());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("状态已更新，请刷新")});
    onPrompt = {};
    toasts.clear();
    run(logic->end());
    ASSERT_EQ(fake.sent.size(), 1);
    EXPECT_EQ(fake.sent[0].second.dump(), R"({"boardingId":"b2"})");
    EXPECT_EQ(asked.last().cancelLabel, QStringLiteral("继续托管"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("托管已结束")});
}

TEST(PetBoardingTime, AlwaysInUtcPlus8)
{
    PetBoardingEntity boarding;
    // Without an end time the text says that an update is awaited, instead of formatting zero as a
    // date.
    EXPECT_EQ(petBoardingTime(boarding), QStringLiteral("等待更新"));
    boarding.expectedEndAt = 1700000000000;
    // The instant is 22:13 UTC on 14 November, hence 06:13 on the 15th in UTC+8. New York would
    // show 17:13 on the 14th if local time leaked in; Shanghai alone could not reveal that, as its
    // offset is the same.
    for (const char *zone : {"America/New_York", "Asia/Shanghai"}) {
        testenv::ScopedTimeZone tz(zone);
        EXPECT_EQ(petBoardingTime(boarding), QStringLiteral("11月15日 06:13 结束")) << zone;
    }
}
