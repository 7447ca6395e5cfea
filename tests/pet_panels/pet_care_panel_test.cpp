// The care panel in each situation (egg, hatched, dead with and without its revival
// task, boarded), today's care tiers and their states, the stroke and backpack buttons
// side by side or stacked, the writing note, the growth summary; a rules list with too
// few growth entries.

#include "pet_panel_fixture.h"

#include "data/pet/pet_clock.h"
#include "pages/pet/panels/pet_care_panel.h"

namespace {

// The panel gets its actions as callbacks, and each one only raises a counter here, so a test can
// tell which button reached which action.
class PetCarePanelTest : public PetPanelFixture {
protected:
    PetCarePanel *show(PetHomeEntity home, int width = 400)
    {
        // The home is in place before the panel is built, so the panel's first build already shows
        // it. Tests delete the old panel before calling this again, because the pointer is
        // overwritten.
        fake.homeValue = std::move(home);
        fake.notify();
        panel = new PetCarePanel(scene, [this] { ++strokes; }, [this] { ++backpacks; }, [this] { ++hatches; },
                                 [this] { ++boardings; }, window.get());
        panel->resize(width, 900);
        panel->show();
        vt->runPending();
        return panel;
    }
    static PetHomeEntity careHome()
    {
        PetHomeEntity home = FakePetCoordinator::hatched(100);
        // A fixed server time makes "today" and "yesterday" certain: one day back is 86400000 ms
        // less, whatever the machine's clock says.
        home.serverTime = 1767574800000; // 2026-01-05 09:00 UTC+8
        home.pet.name = QStringLiteral("小墨");
        // Past the 500-word tier and short of 1500.
        home.todayCareWords = 800;
        return home;
    }
    PetCarePanel *panel = nullptr;
    int strokes = 0;
    int backpacks = 0;
    int hatches = 0;
    int boardings = 0;
};

} // namespace

TEST_F(PetCarePanelTest, HatchingWaitsForTheWords)
{
    struct Row {
        qint64 words;
        bool enabled;
    };
    // One word short and exactly enough, to fix the limit at 5000.
    for (const Row row : {Row{4999, false}, Row{5000, true}}) {
        PetHomeEntity egg = careHome();
        egg.status = QStringLiteral("egg");
        egg.pet.hatchedAt = 0;
        egg.hatchWords = row.words;
        // Words waiting to sync are shown on their own line and do not count: 4999 + 120 would
        // pass 5000, yet hatching stays off.
        fake.pending = 120;
        show(egg);
        const QStringList texts = panel->texts();
        EXPECT_TRUE(texts.contains(QStringLiteral("累计有效码字 %1 / 5000 字").arg(row.words)));
        EXPECT_TRUE(texts.contains(QStringLiteral("待同步 120 字")));
        EXPECT_TRUE(texts.contains(QStringLiteral("码字孵化")));
        PetGameButton *hatch = panel->button(QStringLiteral("迎接奎洛"));
        ASSERT_NE(hatch, nullptr);
        EXPECT_EQ(hatch->pressable()->enabledForTap(), row.enabled) << row.words;
        // The tap is sent even when the button is off, to prove that a disabled button does not
        // call the callback.
        hatch->pressable()->tap();
        EXPECT_EQ(hatches, row.enabled ? 1 : 0);
        // No care tiers or actions before hatching.
        EXPECT_EQ(panel->actions(), nullptr);
        delete panel;
        // The counter belongs to the fixture and the next round expects 0 or 1, so it starts again
        // from zero.
        hatches = 0;
    }
}

TEST_F(PetCarePanelTest, TiersStrokingAndProtectionFollowTheHome)
{
    PetHomeEntity home = careHome();
    // One bit for each tier, lowest first. 3 marks the first two as reached, and the reward mask 1
    // marks only the first as paid. So the second reads as reached but not given, even though 800
    // words are below its 1500, and the third is still waiting.
    home.todayProcessedMask = 3;
    home.todayRewardMask = 1;
    // Protection ends 1000 ms after the home's server time, so it still holds at that time.
    home.pet.protectedUntil = home.serverTime + 1000;
    show(home);
    QStringList texts = panel->texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("小墨 · 状态不错")));
    EXPECT_TRUE(texts.contains(QStringLiteral("保护中，属性暂不衰减。")));
    EXPECT_TRUE(texts.contains(QStringLiteral("今日照料进度 800 字")));
    // The three tiers in order, each followed by its state.
    const int first = texts.indexOf(QStringLiteral("500 字 · 基础照料"));
    const int second = texts.indexOf(QStringLiteral("1500 字 · 额外奖励"));
    const int third = texts.indexOf(QStringLiteral("3000 字 · 额外奖励"));
    // indexOf gives -1 for a missing text, and -1 + 1 would then read the first entry as the
    // tier's state. The asserts stop the test before that.
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_GE(third, 0);
    EXPECT_EQ(texts.value(first + 1), QStringLiteral("已达标"));
    EXPECT_EQ(texts.value(second + 1), QStringLiteral("已达标 · 未发放"));
    EXPECT_EQ(texts.value(third + 1), QStringLiteral("待达标"));
    EXPECT_EQ(texts.value(first + 2), QStringLiteral("饱食 +40 · 心情 +16 · 成长 +10"));
    EXPECT_TRUE(texts.contains(QStringLiteral("未发放的档位不补发；托管、待复活时写作仍计成长。")));
    // Not stroked today: "摸摸它" with the hint; it strokes.
    ASSERT_NE(panel->button(QStringLiteral("摸摸它")), nullptr);
    EXPECT_TRUE(texts.contains(QStringLiteral("今日抚摸：心情最多 +8")));
    panel->button(QStringLiteral("摸摸它"))->pressable()->tap();
    panel->button(QStringLiteral("打开背包"))->pressable()->tap();
    EXPECT_EQ(strokes, 1);
    EXPECT_EQ(backpacks, 1);

    // Stroked today: "再摸摸它", no hint. Boarded while protected: the boarding line wins.
    fake.homeValue->pet.strokeDay = PetClock::day(home.serverTime);
    // protectedUntil is left as it was, so both conditions hold and the test shows which line is
    // chosen.
    fake.homeValue->boarding.active = true;
    fake.notify();
    texts = panel->texts();
    EXPECT_NE(panel->button(QStringLiteral("再摸摸它")), nullptr);
    EXPECT_FALSE(texts.contains(QStringLiteral("今日抚摸：心情最多 +8")));
    EXPECT_TRUE(texts.contains(QStringLiteral("托管中，属性保持。")));
    EXPECT_FALSE(texts.contains(QStringLiteral("保护中，属性暂不衰减。")));
    EXPECT_TRUE(texts.contains(QStringLiteral("写作仍计成长、故事和约定；属性恢复暂歇。")));
    EXPECT_TRUE(texts.contains(QStringLiteral("查看托管")));
    panel->boardingRow()->tap();
    EXPECT_EQ(boardings, 1);

    // While the scene cannot act the stroke button is off.
    fake.isActing = true;
    // isActing comes from the coordinator, so the button changes only after the notify.
    fake.notify();
    EXPECT_FALSE(panel->button(QStringLiteral("再摸摸它"))->pressable()->enabledForTap());
}

TEST_F(PetCarePanelTest, ADeadPetShowsItsRevivalTask)
{
    PetHomeEntity dead = careHome();
    dead.status = QStringLiteral("dead");
    dead.gold = 299;
    show(dead);
    QStringList texts = panel->texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("累计 3 天，每天有效码字 500 字。开始任务后计入，中断保留进度。")));
    // No task has been started in this home, so the button offers to begin one.
    EXPECT_TRUE(panel->button(QStringLiteral("开始码字任务"))->pressable()->enabledForTap());
    // 299 points for a 300-point revival: off.
    EXPECT_FALSE(panel->button(QStringLiteral("300 积分 · 立即复活"))->pressable()->enabledForTap());
    EXPECT_EQ(panel->actions(), nullptr);
    delete panel;

    // The task runs; its day is yesterday's: today counts 0.
    dead.gold = 300;
    // Started two days ago with one day completed, so the task is still running and its button
    // cannot be pressed.
    dead.pet.taskStartedAt = dead.serverTime - 2 * 86400000LL;
    dead.pet.taskDays = 1;
    dead.pet.taskRequiredDays = 3;
    dead.pet.taskWords = 500;
    dead.pet.taskDayWords = 420;
    // The 420 words belong to the day stored here. That day is yesterday, so they must not be
    // shown as today's, while the completed day still counts.
    dead.pet.taskWordDay = PetClock::day(dead.serverTime - 86400000LL);
    show(dead);
    texts = panel->texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("累计达标 1 / 3 天\n今日 0 / 500 字"))) << texts.join('|').toStdString();
    EXPECT_FALSE(panel->button(QStringLiteral("任务进行中"))->pressable()->enabledForTap());
    // 300 points for a price of 300: equal is enough.
    EXPECT_TRUE(panel->button(QStringLiteral("300 积分 · 立即复活"))->pressable()->enabledForTap());
    delete panel;
    // The same day: its words.
    dead.pet.taskWordDay = PetClock::day(dead.serverTime);
    // show() takes the home by value, so this local can be changed and shown again without
    // touching the earlier panel's data.
    show(dead);
    EXPECT_TRUE(panel->texts().contains(QStringLiteral("累计达标 1 / 3 天\n今日 420 / 500 字")));
}

TEST_F(PetCarePanelTest, TooFewGrowthEntriesLeaveTheirGrowthOut)
{
    PetRulesEntity rules;
    // Entry 0 belongs to the first tier and entry 1 to the second; the third tier has none. Its
    // reward consists only of growth, so its text is empty, while the tier itself stays in the
    // list.
    rules.growthByTier = {10, 3};
    const QList<PetCareTier> tiers = petCareTiers(rules);
    ASSERT_EQ(tiers.size(), 3);
    EXPECT_EQ(tiers[1].reward, QStringLiteral("心情 +10 · 成长 +3"));
    EXPECT_EQ(tiers[2].reward, QString());
    rules.growthByTier = {};
    // With no entries at all the first tier loses only its growth part and keeps the food and mood
    // values.
    EXPECT_EQ(petCareTiers(rules)[0].reward, QStringLiteral("饱食 +40 · 心情 +16"));

    PetHomeEntity home = careHome();
    home.rules.growthByTier = {10, 3};
    show(home);
    // The panel still shows the row of a tier whose reward text is empty.
    EXPECT_TRUE(panel->texts().contains(QStringLiteral("3000 字 · 额外奖励")));
}

TEST_F(PetCarePanelTest, NarrowPanelsStackTheButtons)
{
    // One below the 280 at which the buttons fit side by side.
    show(careHome(), 279);
    ASSERT_NE(panel->actions(), nullptr);
    EXPECT_TRUE(panel->actions()->stacked());
    panel->resize(420, 900);
    // The new width takes effect in pending work, so that runs before the layout is read again.
    vt->runPending();
    EXPECT_FALSE(panel->actions()->stacked());
    EXPECT_TRUE(PetCareActions::sideBySide(280));
    EXPECT_FALSE(PetCareActions::sideBySide(279));
}

TEST_F(PetCarePanelTest, TheWritingNoteOpensAndIsDismissedWithItsText)
{
    fake.notice = QStringLiteral("有 120 字来自另一台设备");
    show(careHome());
    PetWritingNotice *note = panel->writingNotice();
    ASSERT_TRUE(note->isVisibleTo(panel));
    // The dismiss button exists only while the note is open, so it has to be fetched after the
    // toggle.
    EXPECT_EQ(note->dismissButton(), nullptr);
    note->toggle()->tap();
    EXPECT_TRUE(note->expanded());
    ASSERT_NE(note->dismissButton(), nullptr);
    // A rebuild of the panel keeps it open.
    fake.notify();
    // The open state must survive the update, and so must the widget: the lines below go on using
    // the earlier note pointer.
    EXPECT_TRUE(panel->writingNotice()->expanded());
    EXPECT_TRUE(visibleTexts(note).contains(QStringLiteral("有 120 字来自另一台设备\n不影响普通码字统计。")));
    note->dismissButton()->pressable()->tap();
    vt->runPending();
    // The coordinator gets the notice's own text, without the extra line the panel adds below it.
    EXPECT_EQ(fake.dismissedNotices, QStringList{QStringLiteral("有 120 字来自另一台设备")});
    EXPECT_FALSE(note->isVisibleTo(panel));
}

TEST(PetGrowthSummary, BarAndLastStage)
{
    PetProgressEntity p;
    // The share is the growth since the stage's floor over the stage's length. With 100 to 200, a
    // growth of 250 gives 1.5, held at 1.0, and 150 gives 0.5.
    p.stageFloor = 100;
    p.nextGrowth = 200;
    p.growth = 250;
    EXPECT_DOUBLE_EQ(*PetGrowthSummary::barShare(p), 1.0);
    p.growth = 150;
    EXPECT_DOUBLE_EQ(*PetGrowthSummary::barShare(p), 0.5);
    // A next growth of 0 marks the last stage. There is no length to divide by, so the share is
    // none and the summary shows its closing text.
    p.nextGrowth = 0;
    EXPECT_FALSE(PetGrowthSummary::barShare(p).has_value());
    PetGrowthSummary last(p);
    QStringList texts;
    for (QLabel *l : last.findChildren<QLabel *>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("已经长伴，故事还在继续")));
}
