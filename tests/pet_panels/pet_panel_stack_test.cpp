// The courtyard's panel stack: opening once, stepping forward and back through care,
// backpack and shop, the catalogue notice and requests, the care panel's titles, the
// journal stepping back inside itself, and using an item (eat / happy / nothing while
// boarded). The stack is built the way the courtyard host builds it: the session's
// panel inside an inline surface, offscreen, under virtual time.

#include "pet_panel_fixture.h"

#include "pages/pet/courtyard/pet_courtyard.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "pages/pet/wardrobe/pet_wardrobe_panel.h"

namespace {

class PetPanelStackTest : public PetPanelFixture {};

// The caller chooses the id, so that a test can find it again in the request that is sent. Effect
// and price stay at their defaults.
PetItemEntity stackItem(const char *type, qint64 id)
{
    PetItemEntity item;
    item.id = id;
    item.itemType = QString::fromLatin1(type);
    item.name = QStringLiteral("小饼");
    item.quantity = 2;
    return item;
}

} // namespace

TEST_F(PetPanelStackTest, StepsBackTheWayItCameAndClosesAtTheFirstPanel)
{
    // The shop is shown only with the catalogue, so this is set before the steps below go there.
    fake.catalog = true;
    PetPanelStack *stack = open(PetScenePanel::care);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(title(stack), QStringLiteral("今日照料"));
    // Inline with nowhere to go back to, the arrow closes.
    stack->open(PetScenePanel::backpack);
    // Each open() puts the panel being left onto the history, so after care, backpack and shop the
    // history holds the first two, oldest first, and not the panel on view.
    stack->open(PetScenePanel::shop);
    EXPECT_EQ(title(stack), QStringLiteral("道具小铺"));
    EXPECT_EQ(stack->history(), (QList<PetScenePanel>{PetScenePanel::care, PetScenePanel::backpack}));

    pressBack(stack);
    EXPECT_EQ(stack->panel(), PetScenePanel::backpack);
    EXPECT_EQ(title(stack), QStringLiteral("奎洛背包"));
    pressBack(stack);
    EXPECT_EQ(stack->panel(), PetScenePanel::care);
    EXPECT_TRUE(stackOpen());
    // The history is empty by now, so the same arrow that stepped back twice closes the stack.
    pressBack(stack);
    EXPECT_FALSE(stackOpen());
}

// Goes through the session's back() instead of the frame's arrow; both have to lead to the same
// steps.
TEST_F(PetPanelStackTest, TheBackKeyStepsBackThroughTheSessionAndASecondOpenChangesNothing)
{
    fake.catalog = true;
    PetPanelStack *stack = open(PetScenePanel::care);
    ASSERT_NE(stack, nullptr);
    // Neither the first panel nor the one asked for next, so a second request that replaced or
    // reset the stack would show.
    stack->open(PetScenePanel::boarding);
    // A second request while the stack is open leaves it as it is.
    core::spawnDetached(showPetScenePanel(scene, PetScenePanel::shop), QStringLiteral("test"));
    EXPECT_EQ(session->panels().size(), 1);
    EXPECT_EQ(stack->panel(), PetScenePanel::boarding);

    // back() gives true both for a step inside the stack and for the step that closes it, so the
    // state has to be checked separately each time.
    EXPECT_TRUE(testenv::await(session->back()));
    EXPECT_EQ(stack->panel(), PetScenePanel::care);
    EXPECT_TRUE(stackOpen());
    EXPECT_TRUE(testenv::await(session->back()));
    EXPECT_FALSE(stackOpen());
}

// The two conditions are tried one at a time: first there is no home, then there is a home but the
// coordinator is not ready.
TEST_F(PetPanelStackTest, NothingOpensWithoutAHomeOrAReadyCoordinator)
{
    fake.homeValue.reset();
    EXPECT_EQ(open(PetScenePanel::care), nullptr);
    fake.homeValue = FakePetCoordinator::hatched(5);
    fake.isReady = false;
    EXPECT_EQ(open(PetScenePanel::care), nullptr);
    EXPECT_FALSE(stackOpen());
}

// The catalogue is left off at the start, so the shop has a reason to show its notice. The last
// entry in catalogRequests tells what the coordinator was last asked for.
TEST_F(PetPanelStackTest, CatalogPanelsWaitForTheCatalogueAndTellTheCoordinator)
{
    PetPanelStack *stack = open(PetScenePanel::backpack);
    ASSERT_NE(stack, nullptr);
    // After the first frame: the backpack needs no catalogue.
    EXPECT_EQ(fake.catalogRequests, (QList<bool>{false}));
    stack->open(PetScenePanel::shop);
    EXPECT_EQ(fake.catalogRequests.last(), true);
    ASSERT_NE(stack->catalogNotice(), nullptr);
    // Notice and body take each other's place: while one is there the other is null, and the test
    // sees them swap further down.
    EXPECT_EQ(stack->body(), nullptr);
    auto buttons = stack->catalogNotice()->findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *l : buttons) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("加载内容"))) << texts.join('|').toStdString();

    // A refresh running: "正在整理…", not pressable.
    fake.isLoading = true;
    fake.notify();
    // The labels are collected again from the current notice, since the earlier ones may have been
    // replaced and the old texts would hide a missing change.
    texts.clear();
    for (QLabel *l : stack->catalogNotice()->findChildren<QLabel *>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("正在整理…")));

    // A home with the catalogue: the shop itself.
    fake.isLoading = false;
    fake.catalog = true;
    fake.notify();
    EXPECT_EQ(stack->catalogNotice(), nullptr);
    EXPECT_NE(stack->body(), nullptr);

    // Leaving the shop turns the request off; closing the stack as well.
    stack->back();
    EXPECT_EQ(fake.catalogRequests.last(), false);
    stack->open(PetScenePanel::boarding);
    EXPECT_EQ(fake.catalogRequests.last(), true);
    stack->close();
    vt->runPending();
    EXPECT_FALSE(stackOpen());
    // The withdrawal is checked once the surface and everything in it are destroyed, so it must
    // have happened by then at the latest.
    delete surface.data();
    EXPECT_EQ(fake.catalogRequests.last(), false);

    // The courtyard closing with the shop open: the scene goes first, then the panel.
    PetPanelStack *again = open(PetScenePanel::shop);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(fake.catalogRequests.last(), true);
    // The reverse of the usual order: the panel is destroyed after its scene has been disposed and
    // must still manage to withdraw its request.
    scene->dispose();
    delete surface.data();
    EXPECT_EQ(fake.catalogRequests.last(), false);
}

// Checks the title function by itself for each state first, and then that a stack already open
// takes on the new title when it is notified.
TEST_F(PetPanelStackTest, TheCarePanelIsTitledByThePetsState)
{
    struct Row {
        const char *status;
        bool hatched;
        const char *title;
    };
    const Row rows[] = {{"dead", true, "迎回奎洛"}, {"healthy", true, "今日照料"}, {"egg", false, "孵化奎洛"}};
    for (const Row &row : rows) {
        PetHomeEntity home = FakePetCoordinator::hatched(0);
        home.status = QString::fromLatin1(row.status);
        // An egg needs both its status and a hatching time of 0, since the home starts out as a
        // hatched one.
        if (!row.hatched) home.pet.hatchedAt = 0;
        EXPECT_EQ(petScenePanelTitle(PetScenePanel::care, &home), QString::fromUtf8(row.title)) << row.status;
    }
    // The open stack follows the pet: it dies while the care panel is shown.
    fake.catalog = true;
    PetPanelStack *stack = open(PetScenePanel::care);
    ASSERT_NE(stack, nullptr);
    fake.homeValue->status = QStringLiteral("dead");
    fake.notify();
    EXPECT_EQ(title(stack), QStringLiteral("迎回奎洛"));
    // Another account session: the stack shows nothing.
    generation = 4;
    fake.notify();
    EXPECT_TRUE(stack->showsNothing());
}

// Swaps in a small journal to test the agreement between the stack and a body that has steps of
// its own. The first back() is used up by the journal and the second finds nothing left inside and
// closes the stack.
TEST_F(PetPanelStackTest, TheJournalStepsBackInsideItselfFirst)
{
    fake.catalog = true;
    bool deep = false;
    std::optional<PetJournalTarget> given;
    // A journal of the test's own, which steps back inside itself while it is deep.
    PetPanelBodies bodies = [&](PetScenePanel panel, PetPanelStack &stack) {
        // Every other panel keeps its usual body, so only the journal is replaced.
        if (panel != PetScenePanel::journal) return petPanelBody(panel, stack);
        given = stack.takeJournalTarget();
        PetPanelBody body;
        body.widget = new QLabel(QStringLiteral("日记"));
        // The answer tells the stack who took the step: true means the body handled it and the
        // stack stays put, false means the stack goes on with its own history.
        body.back = [&deep, &stack] {
            if (!deep) return false;
            deep = false;
            stack.setJournalDeep(false);
            return true;
        };
        return body;
    };
    PetPanelStack *stack =
        open(PetScenePanel::journal, PetJournalTarget{QStringLiteral("keepsakes"), QStringLiteral("k1")}, bodies);
    ASSERT_NE(stack, nullptr);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->rewardKey, QStringLiteral("k1"));
    EXPECT_FALSE(stack->takeJournalTarget()); // handed out once
    deep = true;
    // Set by hand together with the flag above, because this journal is only a label and does not
    // report its depth by itself.
    stack->setJournalDeep(true);
    EXPECT_TRUE(testenv::await(session->back()));
    EXPECT_FALSE(deep);
    EXPECT_TRUE(stackOpen());
    EXPECT_TRUE(testenv::await(session->back()));
    EXPECT_FALSE(stackOpen());
}

// Runs through opening the backpack, using an item and clearing up once for each row, and each
// round has to leave nothing behind for the next.
TEST_F(PetPanelStackTest, UsingAnItemClosesTheStackAndPlaysItsAnimation)
{
    struct Row {
        const char *type;
        bool boarding;
        const char *animation; // empty: nothing is sent
    };
    const Row rows[] = {{"pet_food", false, "eat"}, {"pet_toy", false, "happy"}, {"pet_medicine", false, "happy"},
                        {"pet_food", true, ""}};
    qint64 id = 40;
    for (const Row &row : rows) {
        // The fake keeps its records over the whole test, so they are emptied for the size of 1 to
        // mean this row's request.
        fake.sent.clear();
        fake.homeValue->boarding.active = row.boarding;
        PetPanelStack *stack = open(PetScenePanel::backpack);
        ASSERT_NE(stack, nullptr);
        // Called directly and awaited, with an item that is not in the home's backpack. What
        // counts is that its id arrives as the lot id.
        testenv::await(stack->_use(stackItem(row.type, ++id)));
        vt->runPending();
        if (!*row.animation) {
            EXPECT_TRUE(fake.sent.isEmpty()) << row.type;
            // Nothing was sent, so the stack has not closed itself. It is closed by hand to make
            // the check after the branches hold for this row too.
            stack->close();
        } else {
            ASSERT_EQ(fake.sent.size(), 1) << row.type;
            EXPECT_EQ(fake.sent[0].first, QStringLiteral("use_item"));
            EXPECT_EQ(fake.sent[0].second["lotId"].get<qint64>(), id);
            EXPECT_EQ(scene->requestedAnimation().value_or(QString()), QString::fromLatin1(row.animation));
        }
        vt->runPending();
        EXPECT_FALSE(stackOpen()) << row.type;
        delete surface.data();
        // Reports the animation as finished under its current version. The toy and the medicine
        // both ask for the same one, so a request left over from one row could pass for that of
        // the next.
        scene->animationFinished(scene->animationVersion());
    }
}

TEST_F(PetPanelStackTest, TheCourtyardOpensEachPanelThroughTheStack)
{
    fake.catalog = true;
    fake.homeValue->inventory = {stackItem("pet_food", 1)};
    // Lives on the stack and has no parent, so it is destroyed when the test returns, before
    // TearDown disposes the scene it uses.
    PetCourtyard courtyard(scene, [] {}, [] {});
    courtyard.resize(440, 720);
    struct Row {
        const char *name;
        std::function<void()> press;
        PetScenePanel panel;
    };
    // Tile 2 is left out because it calls back to the host instead of opening a panel; the next
    // test covers it.
    const Row rows[] = {
        {"settings", [&] { courtyard.header()->settings()->pressable()->tap(); }, PetScenePanel::settings},
        {"vitals", [&] { courtyard.vitals()->pressable()->tap(); }, PetScenePanel::care},
        {"backpack", [&] { courtyard.dock()->tile(0)->tap(); }, PetScenePanel::backpack},
        {"wardrobe", [&] { courtyard.dock()->tile(1)->tap(); }, PetScenePanel::wardrobe},
        {"journal", [&] { courtyard.dock()->tile(3)->tap(); }, PetScenePanel::journal},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.press();
        // mount() and not open(), since the press itself has to have made the request; open()
        // would add one of its own and hide a dead button.
        PetPanelStack *stack = mount();
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->panel(), row.panel);
        stack->close();
        vt->runPending();
        delete surface.data();
    }
}

TEST_F(PetPanelStackTest, TheTaskCardOpensItsPanelAndTheFriendsTileTheFriendsView)
{
    fake.catalog = true;
    int friendsOpened = 0;
    PetCourtyard courtyard(scene, [] {}, [&] { ++friendsOpened; });
    courtyard.resize(440, 720);
    struct Row {
        const char *name;
        std::function<void(PetHomeEntity &)> home;
        const char *label;
        PetScenePanel panel;
    };
    const Row rows[] = {
        {"dead: revive through care", [](PetHomeEntity &h) { h.status = QStringLiteral("dead"); }, "复活", PetScenePanel::care},
        {"boarded: the boarding panel", [](PetHomeEntity &h) { h.boarding.active = true; }, "查看托管", PetScenePanel::boarding},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A copy of the home before this row changes it. It is put back at the end of the round,
        // so that death from the first row does not carry over into the boarding row.
        PetHomeEntity home = *fake.homeValue;
        row.home(*fake.homeValue);
        fake.notify();
        vt->runPending();
        PetGameButton *button = courtyard.task()->button();
        // Stops the test if the card offers something else, because the tap below would then open
        // a panel for the wrong reason.
        ASSERT_EQ(button->labelWidget()->text(), QString::fromUtf8(row.label));
        button->pressable()->tap();
        PetPanelStack *stack = mount();
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->panel(), row.panel);
        stack->close();
        vt->runPending();
        delete surface.data();
        *fake.homeValue = home;
        // Announced again so that the card leaves the row's state before the next one is set.
        fake.notify();
    }
    courtyard.dock()->tile(2)->tap();
    EXPECT_EQ(friendsOpened, 1);
    EXPECT_FALSE(stackOpen());
}

// A reward that lacks one outfit should lead to the wardrobe opened at that outfit's section, as a
// step forward that can be taken back.
TEST_F(PetPanelStackTest, AKeepsakeRewardOpensTheWardrobeOnWhatItLacks)
{
    fake.catalog = true;
    PetOutfitEntity clip;
    clip.code = QStringLiteral("moon-clip");
    clip.name = QStringLiteral("月牙胸针");
    clip.slot = QStringLiteral("chest");
    clip.theme = QStringLiteral("moon");
    clip.available = true;
    clip.priceGold = 60;
    fake.homeValue->outfits = {clip};
    PetKeepsakeRewardEntity reward;
    reward.key = QStringLiteral("r1");
    reward.code = clip.code;
    reward.theme = clip.theme;
    // The reward lacks the same code that the home has on sale, so the wardrobe can find the
    // outfit and its slot.
    reward.missingCodes = {clip.code};
    PetPanelStack *stack = open(PetScenePanel::care);
    ASSERT_NE(stack, nullptr);
    stack->openCollection(reward);
    vt->runPending();
    EXPECT_EQ(stack->panel(), PetScenePanel::wardrobe);
    PetWardrobePanel *wardrobe = nullptr;
    if (stack->body()) {
        // The wardrobe may be the body itself or sit inside it, for example in a scroll area, so
        // the body is tried first and then its children. The first match is kept.
        wardrobe = dynamic_cast<PetWardrobePanel *>(stack->body());
        for (QWidget *w : stack->body()->findChildren<QWidget *>())
            if (!wardrobe) wardrobe = dynamic_cast<PetWardrobePanel *>(w);
    }
    ASSERT_NE(wardrobe, nullptr);
    EXPECT_TRUE(wardrobe->state().focus);
    // The section comes from the slot of the missing outfit, set to chest above.
    EXPECT_EQ(wardrobe->state().section, QStringLiteral("chest"));
    // Back to the panel it came from.
    EXPECT_TRUE(stack->back());
    EXPECT_EQ(stack->panel(), PetScenePanel::care);
}
