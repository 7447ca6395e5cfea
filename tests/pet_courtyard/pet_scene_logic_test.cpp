// The courtyard's scene controller against a scripted coordinator: the animation rule,
// what a coordinator change does (hatch and revival, interrupts, lines, progress news,
// the failed state, another account), the speech bubble's timing under covers, and the
// actions' outcomes and toasts.

#include "await.h"
#include "fake_pet_coordinator.h"
#include "virtual_time.h"

#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/panels/pet_purchase_logic.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/art/pet_animation_policy.h"
#include "pages/pet/courtyard/pet_feedback.h"
#include "pages/pet/courtyard/pet_line.h"
#include "utils/hive_util.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A hatched home with the given status and a fixed server time, so that milestones can be dated
// relative to it. With `hatched` false the hatch time is zero, which marks the pet as still an
// egg.
PetHomeEntity sceneHome(const char *status, bool hatched = true)
{
    PetHomeEntity home = FakePetCoordinator::hatched(100);
    home.status = QString::fromLatin1(status);
    if (!hatched) home.pet.hatchedAt = 0;
    home.serverTime = 1700000100000;
    return home;
}

// Each test sets up the first home and then calls make(), since the scene takes its starting
// status from the home it finds. The service lambdas capture the fixture and read its fields when
// called, so a test can change the generation or the name while an action is running.
class PetSceneLogicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The virtual clock goes in before the scene exists, so speech can be timed by advancing
        // it instead of waiting.
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        fake.homeValue = sceneHome("healthy");
    }
    void TearDown() override
    {
        // The scene is disposed and released before the pending timers run, while the coordinator
        // it points to is still alive. A test that never called make() has no scene to dispose.
        if (scene) scene->dispose();
        scene.reset();
        vt->runPending();
    }
    void make()
    {
        PetSceneLogic::Services s;
        s.coordinator = &fake;
        s.sessionGeneration = [this] { return generation; };
        s.userId = [] { return std::optional<qint64>(7); };
        s.toast = [this](const QString &text) { toasts << text; };
        // Stands in for the naming sheet: an empty `name` means the user closed it without an
        // answer.
        s.askName = [this](bool, QString) -> QCoro::Task<std::optional<QString>> { co_return name; };
        s.confirm = [this](QString, QString, QString, QString, QString) -> QCoro::Task<bool> {
            ++confirms;
            co_return true;
        };
        s.progressWriter = [](QString, QString) -> QCoro::Task<> { co_return; };
        s.closeSession = [this] { ++closes; };
        scene = PetSceneLogic::create(PetDialogSession::create(), s);
    }
    void show(PetHomeEntity home)
    {
        // The new home must be in place before the notification, because listeners read it from
        // the coordinator when they are told.
        fake.homeValue = std::move(home);
        fake.notify();
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    FakePetCoordinator fake;
    std::shared_ptr<PetSceneLogic> scene;
    qint64 generation = 3;
    QStringList toasts;
    std::optional<QString> name = QStringLiteral("小墨");
    int confirms = 0;
    int closes = 0;
};

} // namespace

TEST(PetAnimationPolicy, ResolvesStatusRequestAndBoarding)
{
    struct Row {
        const char *status;
        std::optional<QString> requested;
        bool boarding;
        const char *expected;
    };
    // The rows fix the precedence. Dead beats both a request and boarding; sick refuses a sleep
    // request but lets eating play; boarding means sleep when nothing was requested; an egg with
    // no request shows the hatch animation.
    const Row rows[] = {
        {"healthy", QStringLiteral("sleep"), false, "sleep"}, {"sick", QStringLiteral("sleep"), false, "sick"},
        {"healthy", std::nullopt, true, "sleep"},             {"egg", std::nullopt, false, "hatch"},
        {"dead", QStringLiteral("happy"), true, "dead"},      {"sick", QStringLiteral("eat"), false, "eat"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(PetAnimationPolicy::resolve(row.status, row.requested, row.boarding), QLatin1String(row.expected))
            << row.status;
    // Takes the old and the new status. Getting worse, sick to critical, interrupts what is
    // playing, while the same status again does not.
    EXPECT_TRUE(PetAnimationPolicy::interrupts(QStringLiteral("sick"), QStringLiteral("critical")));
    EXPECT_FALSE(PetAnimationPolicy::interrupts(QStringLiteral("sick"), QStringLiteral("sick")));
}

TEST_F(PetSceneLogicTest, CoordinatorChangesPlayAndSpeakByTheSequence)
{
    // Egg → healthy: the hatch plays and the pet says a hatch line.
    fake.homeValue = sceneHome("egg", false);
    // The scene is built while the home is still an egg. Built after the change, it would see no
    // step from egg to healthy and have no hatch to play.
    make();
    show(sceneHome("healthy"));
    EXPECT_EQ(scene->requestedAnimation(), QStringLiteral("hatch"));
    EXPECT_EQ(scene->speech(), petLine(QStringLiteral("hatch"), {}, 0));
    EXPECT_EQ(fake.observed.count(QStringLiteral("home")), 1);

    // Nothing changed: nothing said, the request stays.
    vt->advance(PetSceneLogic::kSpeechMs);
    EXPECT_FALSE(scene->speech());
    show(sceneHome("healthy"));
    EXPECT_FALSE(scene->speech());
    EXPECT_EQ(scene->requestedAnimation(), QStringLiteral("hatch"));
    // Each report carries the version of the animation that ended. A late report for a replaced
    // animation must not cancel the one now playing, so a version one too low is ignored.
    scene->animationFinished(scene->animationVersion() - 1); // an older report
    EXPECT_EQ(scene->requestedAnimation(), QStringLiteral("hatch"));
    scene->animationFinished(scene->animationVersion());
    EXPECT_FALSE(scene->requestedAnimation());

    // Healthy → sick cancels a sleep; sick → sick keeps a request.
    scene->toggleSleep();
    EXPECT_TRUE(scene->sleeping());
    show(sceneHome("sick"));
    EXPECT_FALSE(scene->requestedAnimation());
    EXPECT_EQ(scene->speech(), QStringLiteral("有点不舒服"));
    // The third argument names the animation to request once the action succeeds. A sick pet may
    // eat, so the request holds here, unlike the sleep above.
    testenv::await(scene->run(QStringLiteral("use_item"), core::Json::object(), QStringLiteral("eat")));
    EXPECT_EQ(scene->requestedAnimation(), QStringLiteral("eat"));
    show(sceneHome("sick"));
    EXPECT_EQ(scene->requestedAnimation(), QStringLiteral("eat"));

    // In the failed state nothing new is said and the state stays remembered.
    vt->advance(PetSceneLogic::kSpeechMs);
    // While the state is stale the change to dead is not recorded. Because sick is still
    // remembered, the same home shown after the flag clears counts as a change, and its line is
    // spoken then.
    fake.isStale = true;
    show(sceneHome("dead"));
    EXPECT_FALSE(scene->speech());
    EXPECT_EQ(scene->lastStatus(), QStringLiteral("sick"));
    fake.isStale = false;

    // Dead → egg is no revival.
    show(sceneHome("dead"));
    EXPECT_EQ(scene->speech(), QStringLiteral("等你带我回家"));
    // Coming back as an egg gets the egg's line. A revive animation needs more than leaving the
    // dead status.
    show(sceneHome("egg", false));
    EXPECT_NE(scene->requestedAnimation(), QStringLiteral("revive"));
    EXPECT_EQ(scene->speech(), QStringLiteral("快见面啦"));
}

TEST_F(PetSceneLogicTest, StageMilestoneSaysNewsAndPlaysHappy)
{
    make();
    show(sceneHome("healthy")); // the baseline: nothing said
    EXPECT_FALSE(scene->speech());
    PetHomeEntity grown = sceneHome("healthy");
    // Dated one second before the server time, so it is recent, and absent from the baseline, so
    // it is new. Without the baseline shown first there would be nothing to compare it with.
    grown.pet.milestones["stage_2"] = grown.serverTime - 1000;
    show(grown);
    EXPECT_EQ(scene->speech(), QStringLiteral("记下了新的回忆"));
    EXPECT_EQ(scene->requestedAnimation(), QStringLiteral("happy"));
}

TEST_F(PetSceneLogicTest, AnotherAccountClosesTheSession)
{
    make();
    scene->toggleSleep();
    // The scene was made under generation 3. The next notification finds 4, so the scene drops the
    // sleep request and its line and closes the session instead of showing the new home.
    generation = 4;
    show(sceneHome("healthy"));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(scene->requestedAnimation());
    EXPECT_FALSE(scene->speech());
}

TEST_F(PetSceneLogicTest, SpeechUnderACoverWaitsAndThenStaysFourSeconds)
{
    make();
    core::Completer<bool> answer;
    // Copies of a completer share one result, so completing `answer` below wakes this coroutine.
    // The local copy lives in the coroutine's own frame and does not depend on the lambda object
    // outliving the wait.
    std::function<QCoro::Task<bool>()> open = [answer]() -> QCoro::Task<bool> {
        const core::Completer<bool> waiting = answer;
        co_return co_await waiting;
    };
    // The task is started but not awaited. It runs up to the open question and stops there, which
    // keeps the scene covered for the lines that follow.
    QCoro::Task<std::optional<bool>> covering = scene->surface<bool>(open);
    EXPECT_FALSE(scene->active());
    scene->toggleSleep(); // says a line while covered
    EXPECT_FALSE(scene->speech());
    // Ten seconds is longer than a line stays up. If the timer ran under the cover, the line would
    // be gone before anyone saw it.
    vt->advance(10000);
    EXPECT_FALSE(scene->speech());
    answer.complete(true);
    EXPECT_EQ(testenv::await(std::move(covering)), std::optional<bool>(true));
    ASSERT_TRUE(scene->speech());
    EXPECT_EQ(*scene->speech(), petLine(QStringLiteral("sleep"), {}, 0));
    // The full time counts from the moment the cover goes: the line is still there one millisecond
    // before the end and gone at the end.
    vt->advance(PetSceneLogic::kSpeechMs - 1);
    EXPECT_TRUE(scene->speech());
    vt->advance(1);
    EXPECT_FALSE(scene->speech());
}

TEST_F(PetSceneLogicTest, RunReportsOutcomesAsToasts)
{
    make();
    struct Row {
        const char *action;
        core::Json args;
        std::function<std::optional<PetActionFeedbackEntity>(const QString &)> answer;
        bool result;
        QStringList toasts;
    };
    const auto feedback = [](const QString &action) {
        PetActionFeedbackEntity f;
        f.action = action;
        return std::optional<PetActionFeedbackEntity>(f);
    };
    // A StateError carries text meant for the user and is shown as it is. Another exception gets a
    // general sentence, so "socket" stays out of the toast. An empty answer means failure without
    // a message. The two outfit rows differ in the code alone, which chooses between taken off and
    // put on.
    const std::vector<Row> rows = {
        {"outfit_equip", {{"slot", "head"}, {"code", ""}}, feedback, true, {QStringLiteral("已卸下")}},
        {"outfit_equip", {{"slot", "head"}, {"code", "ink-beret"}}, feedback, true, {QStringLiteral("已穿戴")}},
        {"start_revival", core::Json::object(), feedback, true, {QStringLiteral("任务已开始")}},
        {"stroke", core::Json::object(),
         [](const QString &) -> std::optional<PetActionFeedbackEntity> { throw StateError(QStringLiteral("上一项照料操作正在确认")); },
         false, {QStringLiteral("上一项照料操作正在确认")}},
        {"stroke", core::Json::object(),
         [](const QString &) -> std::optional<PetActionFeedbackEntity> { throw std::runtime_error("socket"); }, false,
         {QStringLiteral("操作未完成，请稍后重试")}},
        {"stroke", core::Json::object(), [](const QString &) { return std::optional<PetActionFeedbackEntity>(); }, false, {}},
    };
    for (const Row &row : rows) {
        // The list is shared by all rows, so it is emptied first; otherwise a row would also see
        // the toasts of the rows before it.
        toasts.clear();
        fake.answer = row.answer;
        EXPECT_EQ(testenv::await(scene->run(QString::fromLatin1(row.action), row.args)), row.result) << row.action;
        EXPECT_EQ(toasts, row.toasts) << row.action;
    }
    // A result after another login is dropped without a word.
    toasts.clear();
    // The gate holds the reply back, so the generation can change between sending and answering.
    // The answer is a StateError on purpose: under the same login it would have raised a toast.
    fake.gate = core::Completer<void>();
    fake.answer = [](const QString &) -> std::optional<PetActionFeedbackEntity> { throw StateError(QStringLiteral("x")); };
    QCoro::Task<bool> running = scene->run(QStringLiteral("stroke"));
    generation = 9;
    fake.gate->complete();
    EXPECT_FALSE(testenv::await(std::move(running)));
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(PetSceneLogicTest, StrokeWhileBoardedSendsNothingAndPlaysPet)
{
    PetHomeEntity boarded = sceneHome("healthy");
    boarded.boarding.active = true;
    fake.homeValue = boarded;
    make();
    testenv::await(scene->stroke());
    // A boarded pet still reacts on screen with the animation and the line, but no action reaches
    // the coordinator.
    EXPECT_TRUE(fake.sent.isEmpty());
    EXPECT_EQ(scene->requestedAnimation(), QStringLiteral("pet"));
    EXPECT_EQ(scene->speech(), petLine(QStringLiteral("stroke"), {}, 0));
    EXPECT_FALSE(scene->canRest());

    // Not boarded: the stroke is sent and its reply spoken.
    show(sceneHome("healthy"));
    testenv::await(scene->stroke());
    ASSERT_EQ(fake.sent.size(), 1);
    EXPECT_EQ(fake.sent[0].first, QStringLiteral("stroke"));
    EXPECT_EQ(scene->requestedAnimation(), QStringLiteral("pet"));
}

TEST_F(PetSceneLogicTest, HatchAsksForANameOnceAndSendsIt)
{
    PetHomeEntity egg = sceneHome("egg", false);
    egg.hatchWords = 5000;
    fake.homeValue = egg;
    make();
    // The closed gate keeps the first hatch under way while the second is tried. The second
    // finishes before the gate opens, so it is refused at once and not queued, and one action is
    // sent.
    fake.gate = core::Completer<void>();
    QCoro::Task<> first = scene->hatch();
    QCoro::Task<> second = scene->hatch(); // refused: a hatch is under way
    testenv::await(std::move(second));
    fake.gate->complete();
    testenv::await(std::move(first));
    ASSERT_EQ(fake.sent.size(), 1);
    EXPECT_EQ(fake.sent[0].first, QStringLiteral("hatch"));
    EXPECT_EQ(fake.sent[0].second["name"], "小墨");
    EXPECT_FALSE(scene->hatching());

    // A closed naming sheet sends nothing.
    fake.sent.clear();
    // The name is asked for before anything is sent, so an empty answer ends the hatch with no
    // request.
    name.reset();
    testenv::await(scene->hatch());
    EXPECT_TRUE(fake.sent.isEmpty());
}

TEST_F(PetSceneLogicTest, DisposalLeavesThePresenceAndSilencesEverything)
{
    make();
    // The coordinator keeps the set of courtyards on screen, keyed by the scene. Creation adds it,
    // and hiding or disposal must take it out, or the coordinator would go on counting a scene
    // that is gone.
    EXPECT_TRUE(fake.courtyards.contains(scene.get()));
    scene->setVisible(false);
    EXPECT_FALSE(fake.courtyards.contains(scene.get()));
    scene->setVisible(true);
    EXPECT_TRUE(fake.courtyards.contains(scene.get()));
    fake.gate = core::Completer<void>();
    fake.answer = [](const QString &) -> std::optional<PetActionFeedbackEntity> { throw StateError(QStringLiteral("x")); };
    QCoro::Task<bool> running = scene->run(QStringLiteral("stroke"));
    // Disposal happens with an action still waiting at the gate. Its error arrives afterwards and
    // must end in a plain false without a toast. TearDown disposes the same scene again, so
    // dispose() has to bear a second call.
    scene->dispose();
    EXPECT_FALSE(fake.courtyards.contains(scene.get()));
    EXPECT_EQ(closes, 1);
    fake.gate->complete();
    EXPECT_FALSE(testenv::await(std::move(running)));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(scene->canAct());
}
