// The story of the courtyard: the answer sent as "story_choose", the memory it left, the
// refusals and the missing memory; the story dialog's opening rules, its answers and
// status lines as the home moves on, and the memory shown after a choice.

#include "pet_journal_scene_fixture.h"

#include "pages/pet/journal/pet_story_dialog.h"
#include "pages/pet/journal/pet_story_logic.h"
#include "pages/pet/art/pet_art.h"
#include "pages/pet/journal/pet_journal_views.h"

namespace {

using Json = nlohmann::ordered_json;

// Used both as the home's pending story and as the story given to the logic, so that their codes
// match. The text holds tags on purpose, for the check that it is shown as plain text.
PetStoryEntity story(const QString &code = QStringLiteral("rain"))
{
    PetStoryEntity s;
    s.code = code;
    s.title = QStringLiteral("雨天的小院");
    s.text = QStringLiteral("<b>外面</b>下雨了，奎洛趴在窗边。");
    // Tests tap the second button by index and expect "stay", so the order has to be kept.
    s.choices = {{QStringLiteral("umbrella"), QStringLiteral("撑伞出去")}, {QStringLiteral("stay"), QStringLiteral("陪它看雨")}};
    return s;
}

// The key decides whether the memory counts as the answer: it has to be "story:" followed by the
// story's code. It is a parameter so that a test can pass one that belongs to another story.
PetMemoryEntity storyMemory(const QString &key)
{
    PetMemoryEntity m;
    m.id = 31;
    m.key = key;
    m.title = QStringLiteral("一起看雨");
    m.storyText = QStringLiteral("外面下雨了。");
    m.choiceText = QStringLiteral("陪它看雨");
    m.caption = QStringLiteral("雨声很好听。");
    m.occurredAt = 1767574800000;
    return m;
}

// Tests the story at two levels: the logic alone against the fake coordinator, and the whole
// dialog opened over the scene.
class PetStoryTest : public pettest::PetJournalSceneFixture {
protected:
    void SetUp() override
    {
        // Runs first because the next line reaches into the home, which has to exist by then.
        PetJournalSceneFixture::SetUp();
        coordinator.homeValue->pendingStory = story();
    }
    std::shared_ptr<PetStoryLogic> makeLogic(std::function<bool()> canAct = [] { return true; })
    {
        PetStoryLogic::Services s;
        s.coordinator = &coordinator;
        // Reads the member at each call instead of copying it, so a test can act out an account
        // switch by assigning generation while a choice is under way.
        s.session = [this] { return generation; };
        return PetStoryLogic::create(std::move(canAct), story(), s);
    }
    // An empty memory still yields feedback, only without a memory in it. That is a different case
    // from a coordinator that returns no feedback at all.
    void answerWith(std::optional<PetMemoryEntity> memory)
    {
        coordinator.answer = [memory](const QString &action) {
            PetActionFeedbackEntity feedback;
            feedback.action = action;
            feedback.storyMemory = memory;
            return std::optional<PetActionFeedbackEntity>(feedback);
        };
    }
    // Returns null if the newest surface holds no story dialog, so callers assert before using it.
    PetStoryDialog *openDialog()
    {
        core::spawnDetached(PetStoryDialog::open(scene), QStringLiteral("test"));
        QWidget *surface = mountNewest();
        return findKit<PetStoryDialog>(surface);
    }
    // Lists the states in button order. Once the choices are gone the list is empty, which also
    // differs from two disabled buttons.
    static QList<bool> enabled(PetStoryDialog *dialog)
    {
        QList<bool> out;
        for (PetGameButton *b : dialog->choiceButtons()) out << b->pressable()->enabledForTap();
        return out;
    }
};

} // namespace

TEST_F(PetStoryTest, AChoiceSendsTheStoryAndKeepsTheMemoryItLeft)
{
    answerWith(storyMemory(QStringLiteral("story:rain")));
    auto logic = makeLogic();
    // A code that is not among the story's choices sends nothing.
    testenv::await(logic->choose(QStringLiteral("dance")));
    EXPECT_TRUE(coordinator.sent.isEmpty());
    testenv::await(logic->choose(QStringLiteral("stay")));
    ASSERT_EQ(coordinator.sent.size(), 1);
    EXPECT_EQ(coordinator.sent[0].first, QStringLiteral("story_choose"));
    // The request carries the codes, not the texts shown on the buttons.
    EXPECT_EQ(coordinator.sent[0].second, (Json{{"storyCode", "rain"}, {"choiceCode", "stay"}}));
    ASSERT_TRUE(logic->memory());
    EXPECT_EQ(logic->memory()->id, 31);
    EXPECT_FALSE(logic->busy());
    // Done: no second answer.
    EXPECT_FALSE(logic->canChoose());
    // This is a valid code, unlike "dance" above, so only the finished state can be what stops it.
    testenv::await(logic->choose(QStringLiteral("umbrella")));
    EXPECT_EQ(coordinator.sent.size(), 1);
}

TEST_F(PetStoryTest, FailuresAndAMissingMemoryLeaveTheChoicesOpen)
{
    struct Row {
        const char *name;
        std::function<void()> script;
        QString error;
    };
    // In the first three rows the call returns but brings no memory of this story, so the author
    // is asked to refresh the diary. In the last two it throws.
    const Row rows[] = {
        {"another story's memory", [this] { answerWith(storyMemory(QStringLiteral("story:sun"))); },
         QStringLiteral("请刷新日记，查看这次回应。")},
        {"no memory", [this] { answerWith(std::nullopt); }, QStringLiteral("请刷新日记，查看这次回应。")},
        {"session ended", [this] { coordinator.answer = [](const QString &) { return std::optional<PetActionFeedbackEntity>(); }; },
         QStringLiteral("请刷新日记，查看这次回应。")},
        {"refused", [this] {
             // The return type is written out because a lambda that only throws would be deduced
             // as returning void, which does not convert to the handler's type.
             coordinator.answer = [](const QString &) -> std::optional<PetActionFeedbackEntity> {
                 // The message of a StateError is shown to the author word for word.
                 throw StateError(QStringLiteral("上一项照料操作正在确认"));
             };
         },
         QStringLiteral("上一项照料操作正在确认")},
        {"broken", [this] {
             coordinator.answer = [](const QString &) -> std::optional<PetActionFeedbackEntity> {
                 // Other exceptions get a general text; "socket" must not reach the author.
                 throw std::runtime_error("socket");
             };
         },
         QStringLiteral("操作未完成，请重试")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.script();
        // A new logic for each row, so an error left by the row before cannot pass for this one's.
        auto logic = makeLogic();
        testenv::await(logic->choose(QStringLiteral("stay")));
        EXPECT_EQ(logic->error(), row.error);
        EXPECT_FALSE(logic->memory());
        EXPECT_FALSE(logic->busy());
        // After a failure the same logic can be asked again, without opening the story anew.
        EXPECT_TRUE(logic->canChoose());
    }
}

TEST_F(PetStoryTest, AnAccountSwitchWhileSendingDropsTheResult)
{
    answerWith(storyMemory(QStringLiteral("story:rain")));
    // Holds the coordinator's reply back, so the checks below see the logic while it is still
    // sending.
    coordinator.gate.emplace();
    auto logic = makeLogic();
    // Starts the choice without waiting for its end. Awaiting it here would block, since the gate
    // is opened only further down.
    testenv::Running<void> choosing(logic->choose(QStringLiteral("stay")));
    EXPECT_TRUE(logic->busy());
    EXPECT_FALSE(logic->canChoose());
    // Has to change before the gate opens; otherwise the reply would arrive in the session that
    // asked for it and be kept.
    generation = 9;
    coordinator.gate->complete();
    ASSERT_TRUE(choosing.waitDone());
    EXPECT_FALSE(logic->valid());
    EXPECT_FALSE(logic->memory());
    // The result is dropped silently: neither the memory nor an error message may appear under the
    // new account.
    EXPECT_TRUE(logic->error().isEmpty());
}

TEST_F(PetStoryTest, TheDialogOpensOnlyForAPendingStoryAndOnlyOnce)
{
    struct Row {
        const char *name;
        std::function<void()> setUp;
    };
    // Each row breaks one condition and leaves the others met, so a refusal can be traced to that
    // condition.
    const Row rows[] = {{"no home", [this] { coordinator.homeValue.reset(); }},
                        {"no story", [this] { coordinator.homeValue->pendingStory = PetStoryEntity(); }},
                        {"empty code", [this] { coordinator.homeValue->pendingStory.code.clear(); }},
                        {"not ready", [this] { coordinator.isReady = false; }}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Home, story and readiness are restored before each row, because the rows change the
        // shared coordinator and would otherwise add up.
        coordinator.homeValue = FakePetCoordinator::hatched(100);
        coordinator.homeValue->pendingStory = story();
        coordinator.isReady = true;
        row.setUp();
        // Can be awaited directly, since a refused opening ends by itself. The successful one
        // below goes through openDialog(), which runs it detached.
        testenv::await(PetStoryDialog::open(scene));
        EXPECT_FALSE(session->contains(QStringLiteral("pet.scene.story")));
    }
    // The last row left this false, and the dialog would not open.
    coordinator.isReady = true;
    coordinator.homeValue = FakePetCoordinator::hatched(100);
    coordinator.homeValue->pendingStory = story();
    PetStoryDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(scene->coverCount(), 1);
    // Counted with the first dialog open, so the second call has to leave the number as it is.
    const qsizetype panels = session->panels().size();
    testenv::await(PetStoryDialog::open(scene));
    EXPECT_EQ(session->panels().size(), panels);
    // The story's text is shown as it came, never as markup.
    bool plain = false;
    // The label is found by its exact text, tags included. If none matches, plain stays false and
    // the test fails as well.
    for (QLabel *l : dialog->findChildren<QLabel *>())
        if (l->text() == story().text) plain = l->textFormat() == Qt::PlainText;
    EXPECT_TRUE(plain);
}

TEST_F(PetStoryTest, TheStatusSaysWhyNoAnswerCanBeGiven)
{
    // This one dialog stays open through all the rows, which shows that it follows the home as it
    // changes.
    PetStoryDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(enabled(dialog), (QList<bool>{true, true}));
    EXPECT_EQ(dialog->statusText(), QStringLiteral("不着急，故事会为你留着。"));

    struct Row {
        const char *name;
        std::function<void(PetHomeEntity &)> change;
        QString status;
    };
    const Row rows[] = {
        {"boarding", [](PetHomeEntity &h) { h.boarding.active = true; }, QStringLiteral("结束托管后，再来听小故事。")},
        {"dead", [](PetHomeEntity &h) { h.status = QStringLiteral("dead"); }, QStringLiteral("等它回来，再继续这个故事。")},
        {"answered elsewhere", [](PetHomeEntity &h) { h.pendingStory.code = QStringLiteral("next"); },
         QStringLiteral("这件小事已处理，记录在日记里。")},
        {"refreshing", [this](PetHomeEntity &) { coordinator.isLoading = true; }, QStringLiteral("请先刷新小院，再继续回应。")},
    };
    // Each row starts from a fresh home with the same story, so the status can only come from that
    // row's change.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PetHomeEntity home = FakePetCoordinator::hatched(100);
        home.pendingStory = story();
        row.change(home);
        coordinator.homeValue = home;
        // Sent after the new home is in place, since the dialog reads the home when it is told of
        // a change. Pending work is then run before the buttons and the status are read.
        coordinator.notify();
        vt->runPending();
        EXPECT_EQ(enabled(dialog), (QList<bool>{false, false}));
        EXPECT_EQ(dialog->statusText(), row.status);
        // The "refreshing" row sets this on the coordinator, so building a new home does not clear
        // it.
        coordinator.isLoading = false;
    }
}

TEST_F(PetStoryTest, ASuccessfulChoiceShowsTheMemoryAndKnowsItIsDone)
{
    answerWith(storyMemory(QStringLiteral("story:rain")));
    PetStoryDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->choiceButtons()[1]->pressable()->tap();
    ASSERT_TRUE(answered([&] { return dialog->logic().memory().has_value(); }));
    // The logic has the memory before the dialog has been rebuilt; this lets the rebuild happen
    // before its widgets are checked.
    vt->runPending();
    EXPECT_TRUE(dialog->choiceButtons().isEmpty());
    // The story's picture goes together with the choices, and the memory's detail takes their
    // place.
    EXPECT_TRUE(kitChildren<PetArt>(dialog).isEmpty());
    const QList<PetJournalDetail *> details = kitChildren<PetJournalDetail>(dialog);
    // Also guards the index used in the loop below.
    ASSERT_EQ(details.size(), 1);
    // Centred in the story dialog.
    for (QLabel *line : details[0]->bodyLines()) EXPECT_TRUE(line->alignment() & Qt::AlignHCenter);
    const QStringList texts = visibleTexts(dialog);
    EXPECT_TRUE(texts.contains(QStringLiteral("已记入日记")));
    // The choice is quoted from the memory that came back, under a fixed lead-in.
    EXPECT_TRUE(texts.contains(QStringLiteral("你选择了：陪它看雨")));
    ASSERT_NE(dialog->doneButton(), nullptr);
    EXPECT_TRUE(dialog->doneButton()->highlighted());
    dialog->doneButton()->pressable()->tap();
    // Closing is not finished when the tap returns, so the test waits until the session no longer
    // holds the panel. The scene's cover has to be gone by then too.
    pump([&] { return !session->contains(QStringLiteral("pet.scene.story")); });
    EXPECT_EQ(scene->coverCount(), 0);
}
