// Changing, buying and claiming nests against a scripted coordinator: which requests do
// nothing (in use, not owned, the default nest, too few points, a declined prompt),
// which arguments go out, the toasts of each outcome, the re-check after the prompt, a
// session change while the prompt is open and a coordinator that answers nothing.

#include "await.h"
#include "fake_pet_coordinator.h"
#include "virtual_time.h"

#include "entity/pet/pet_catalogue_records.h"
#include "pages/pet/wardrobe/pet_nest_logic.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

namespace {

// Always unlocked and available, so the outcomes in these tests turn on the type, the price and
// the ownership alone.
PetNestEntity nestOf(const char *code, const char *type, qint64 price, bool owned)
{
    PetNestEntity n;
    n.code = code;
    n.name = QStringLiteral("小窝") + code;
    n.unlockType = type;
    n.priceGold = price;
    n.owned = owned;
    n.unlocked = true;
    n.available = true;
    return n;
}

// The fake coordinator records each request, while `asked`, `toasts` and `dismissed` record what
// the user would see. Every logic made here points back into the fixture and must not be used
// after it.
class PetNestLogicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        // The home starts from hatched(100), against which lamplit-book at 80 can be bought and
        // moon-boat at 500 counts as too few points.
        PetHomeEntity home = FakePetCoordinator::hatched(100);
        home.nest.code = "bamboo-basket";
        // The version goes out as `expectedVersion` when a nest is put into use, so the table
        // below expects 4.
        home.nest.version = 4;
        home.nests = {nestOf("paper-nest", "default", 0, true), nestOf("bamboo-basket", "points", 50, true),
                      nestOf("lamplit-book", "points", 80, false), nestOf("star-letter", "growth", 0, false),
                      nestOf("moon-boat", "points", 500, false)};
        fake.homeValue = home;
    }
    std::shared_ptr<PetNestLogic> make()
    {
        PetConfirmedAction::Services s;
        s.coordinator = &fake;
        // Read through the fixture on each call, so raising `session` while a prompt is open is
        // visible to a logic made earlier.
        s.sessionGeneration = [this] { return session; };
        s.dismiss = [this](const QString &tag) { dismissed << tag; };
        s.toast = [this](const QString &text) { toasts << text; };
        return PetNestLogic::create(
            [this](QString name, qint64 price, QString tag) -> QCoro::Task<bool> {
                // Stands in for the prompt: it records what was asked, runs `onAsk` while the
                // logic is still waiting for the answer, then answers with `reply`. Changing the
                // fake in `onAsk` is how a test alters the state between question and answer.
                asked << QStringLiteral("%1|%2|%3").arg(name).arg(price).arg(tag);
                if (onAsk) onAsk();
                co_return reply;
            },
            s);
    }
    // Returns a copy from the current home. An unknown code gives an unowned nest priced at 0
    // instead of failing.
    PetNestEntity catalogue(const char *code) const
    {
        for (const PetNestEntity &n : fake.homeValue->nests) {
            if (n.code == QLatin1String(code)) return n;
        }
        return nestOf(code, "points", 0, false);
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    FakePetCoordinator fake;
    qint64 session = 1;
    bool reply = true;
    std::function<void()> onAsk;
    QStringList asked, toasts, dismissed;
};

} // namespace

TEST_F(PetNestLogicTest, SelectAndAcquireTable)
{
    struct Case {
        const char *name;
        std::function<QCoro::Task<>(PetNestLogic &)> run;
        const char *action; // "" when nothing is sent
        core::Json args;
        const char *toast;
        bool asks;
    };
    // Each row is decided by one thing. The default nest is passed as not owned, so its type alone
    // stops the request. A purchase sends the price shown as `expectedGold`, here 80, and is the
    // only row that prompts; a gift is claimed without asking.
    const std::vector<Case> cases = {
        {"select the nest in use", [](PetNestLogic &l) { return l.select("bamboo-basket"); }, "", {}, "", false},
        {"select one not owned", [](PetNestLogic &l) { return l.select("lamplit-book"); }, "", {}, "", false},
        {"select the default", [](PetNestLogic &l) { return l.select("paper-nest"); }, "nest_equip",
         {{"code", "paper-nest"}, {"expectedVersion", 4}}, "已恢复默认小窝", false},
        {"acquire the default", [this](PetNestLogic &l) { return l.acquire(nestOf("paper-nest", "default", 0, false)); },
         "", {}, "", false},
        {"acquire an owned nest", [this](PetNestLogic &l) { return l.acquire(catalogue("bamboo-basket")); }, "", {}, "",
         false},
        {"too few points", [this](PetNestLogic &l) { return l.acquire(catalogue("moon-boat")); }, "", {}, "", false},
        {"buy with points", [this](PetNestLogic &l) { return l.acquire(catalogue("lamplit-book")); }, "nest_buy",
         {{"code", "lamplit-book"}, {"expectedGold", 80}}, "已获得小窝", true},
        {"claim a gift", [this](PetNestLogic &l) { return l.acquire(catalogue("star-letter")); }, "nest_claim",
         {{"code", "star-letter"}}, "已获得小窝", false},
    };
    for (const Case &c : cases) {
        // The fake and the lists outlive each case, so they are emptied here, or an earlier
        // request would be counted again.
        fake.sent.clear();
        toasts.clear();
        asked.clear();
        auto logic = make();
        testenv::await(c.run(*logic));
        // Checked for the refused rows too: too few points must be noticed before the user is
        // asked, not after.
        EXPECT_EQ(!asked.isEmpty(), c.asks) << c.name;
        if (*c.action) {
            // Stops the test when the count is wrong, because the next lines read the first
            // element.
            ASSERT_EQ(fake.sent.size(), 1) << c.name;
            EXPECT_EQ(fake.sent[0].first, QString(c.action)) << c.name;
            EXPECT_EQ(fake.sent[0].second, c.args) << c.name;
            EXPECT_EQ(toasts, QStringList{c.toast}) << c.name;
        } else {
            EXPECT_TRUE(fake.sent.isEmpty()) << c.name;
            EXPECT_TRUE(toasts.isEmpty()) << c.name;
        }
        EXPECT_FALSE(logic->busy()) << c.name;
        logic->dispose();
    }
    // Another nest put into use says so.
    PetHomeEntity home = *fake.homeValue;
    // With paper-nest in use, the owned bamboo-basket is no longer the current nest and can be
    // selected. Its toast differs from the one for going back to the default.
    home.nest.code = "paper-nest";
    fake.homeValue = home;
    toasts.clear();
    auto logic = make();
    testenv::await(logic->select("bamboo-basket"));
    EXPECT_EQ(toasts, QStringList{"已换好小窝"});
}

TEST_F(PetNestLogicTest, PromptRecheckSessionAndFeedback)
{
    // The prompt names the nest, its price and the controller's tag.
    auto logic = make();
    // The answer is no, so the prompt is seen but neither a request nor a toast may follow, and
    // the logic must be free again.
    reply = false;
    testenv::await(logic->acquire(catalogue("lamplit-book")));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("小窝lamplit-book|80|") + logic->tag());
    EXPECT_TRUE(logic->tag().startsWith("pet.scene.nest.confirm."));
    EXPECT_TRUE(fake.sent.isEmpty()) << "declined";
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(logic->busy());

    struct Case {
        const char *name;
        // Runs inside the prompt through `onAsk`, after the checks made before asking have passed.
        // Only the check after the answer can catch what it changes.
        std::function<void()> duringPrompt;
        const char *toast; // "" none
        bool sends;
    };
    // The first four rows block the request and ask for a refresh. A home that is no longer ready
    // and a session change stop it silently. The last three pass the check, so the request is sent
    // and the answer decides the toast: none for null feedback, the error's own text for a
    // StateError, a general one for other exceptions.
    const std::vector<Case> cases = {
        {"refreshing after the prompt", [this] { fake.isLoading = true; }, "状态已更新，请刷新", false},
        {"another action running", [this] { fake.isActing = true; }, "状态已更新，请刷新", false},
        {"failed", [this] { fake.isStale = true; }, "状态已更新，请刷新", false},
        {"unconfirmed action", [this] { fake.pendingAction = true; }, "状态已更新，请刷新", false},
        {"no longer ready", [this] { fake.isReady = false; }, "", false},
        {"session change", [this] { ++session; fake.notify(); }, "", false},
        {"null feedback", [this] { fake.answer = [](const QString &) { return std::nullopt; }; }, "", true},
        {"state error", [this] {
             // The return type is spelled out because a body that only throws would be deduced as
             // returning void and would not fit the function type of `answer`.
             fake.answer = [](const QString &) -> std::optional<PetActionFeedbackEntity> {
                 throw StateError(QStringLiteral("上一项照料操作正在确认"));
             };
         }, "上一项照料操作正在确认", true},
        {"other failure", [this] {
             fake.answer = [](const QString &) -> std::optional<PetActionFeedbackEntity> {
                 throw std::runtime_error("network");
             };
         }, "操作未完成，请重试", true},
    };
    reply = true;
    for (const Case &c : cases) {
        // Every flag goes back to its ready value, so a row is judged only by what it changes
        // itself. `session` is left raised, as each row makes a new logic.
        fake.isLoading = fake.isActing = fake.isStale = fake.pendingAction = false;
        fake.isReady = true;
        fake.answer = nullptr;
        fake.sent.clear();
        toasts.clear();
        dismissed.clear();
        auto l = make();
        onAsk = c.duringPrompt;
        testenv::await(l->acquire(catalogue("lamplit-book")));
        // Cleared at once, so the change made for this row cannot run in another prompt.
        onAsk = nullptr;
        EXPECT_EQ(fake.sent.size(), c.sends ? 1 : 0) << c.name;
        EXPECT_EQ(toasts, *c.toast ? QStringList{c.toast} : QStringList{}) << c.name;
        EXPECT_FALSE(l->busy()) << c.name;
        // notify() tells the logic of the new session while its prompt is still open, and the
        // logic has to dismiss that prompt by its own tag.
        if (QLatin1String(c.name) == QLatin1String("session change")) {
            EXPECT_TRUE(dismissed.contains(l->tag())) << "the prompt is closed";
        }
        l->dispose();
    }
}
