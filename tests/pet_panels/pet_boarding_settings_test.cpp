// The boarding panel (both views, the plan grid, the shown plan's fallback, the start
// button's texts), the settings panel's floating-pet row, and the name rules and sheet.

#include "pet_panel_fixture.h"

#include "pages/pet/courtyard/pet_name_sheet.h"
#include "pages/pet/kit/pet_scene_dialogs.h"
#include "pages/pet/courtyard/pet_name_rules.h"
#include "pages/pet/panels/pet_boarding_panel.h"
#include "pages/pet/panels/pet_settings_panel.h"
#include "utils/business_text.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/custom_switch.h"

#include <QLineEdit>

namespace {

// Tests change the fake's home and call notify() to make a panel read it again; changing the home
// alone tells the panel nothing.
class PetBoardingSettingsTest : public PetPanelFixture {
protected:
    // The panel is a raw pointer built on the window, and a test that wants a second one deletes
    // the first. Pending work runs before it is returned, so its size and contents can be read at
    // once.
    PetBoardingPanel *boardingPanel(int width = 400)
    {
        auto *panel = new PetBoardingPanel(scene, window.get());
        panel->resize(width, 700);
        panel->show();
        vt->runPending();
        return panel;
    }
    QString shownToast()
    {
        // The cast gives null when the current content is not a toast, so the result is an empty
        // string and a comparison fails without a crash.
        if (auto *shown = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content())) return shown->message();
        return {};
    }
};

// The duration follows from the days: 3 days give 259200000 ms. The product is 64-bit, as 25 days
// in milliseconds would already overflow a 32-bit int.
PetBoardingPlanEntity planOf(const char *code, qint64 days, qint64 price, bool available)
{
    PetBoardingPlanEntity p;
    p.code = QString::fromLatin1(code);
    p.days = days;
    p.priceGold = price;
    p.available = available;
    p.durationMillis = days * 86400000LL;
    return p;
}

} // namespace

TEST(PetBoardingPanelRules, ShownPlanAndStartLabel)
{
    // The first plan is closed on purpose, so that "first available" (d3) and "first in the list"
    // (d1) give different answers.
    const QList<PetBoardingPlanEntity> plans = {planOf("d1", 1, 60, false), planOf("d3", 3, 150, true),
                                                planOf("d7", 7, 300, true)};
    EXPECT_EQ(PetBoardingPanel::shownPlan(plans, QString())->code, QStringLiteral("d3"));
    EXPECT_EQ(PetBoardingPanel::shownPlan(plans, QStringLiteral("d7"))->code, QStringLiteral("d7"));
    // A chosen plan that is not available: the first available one.
    EXPECT_EQ(PetBoardingPanel::shownPlan(plans, QStringLiteral("d1"))->code, QStringLiteral("d3"));
    // With no available plan there is nothing to fall back on. The label for that case ignores the
    // points: 999 would pay for any plan here, yet it reads as not open.
    EXPECT_FALSE(PetBoardingPanel::shownPlan({planOf("d1", 1, 60, false)}, QString()).has_value());
    EXPECT_EQ(PetBoardingPanel::startLabel(std::nullopt, 999), QStringLiteral("暂未开放"));
    // Points equal to the price are enough: 150 for 150 starts, 149 is short by one.
    EXPECT_EQ(PetBoardingPanel::startLabel(plans[1], 150), QStringLiteral("150 积分 · 开始托管"));
    EXPECT_EQ(PetBoardingPanel::startLabel(plans[1], 149), QStringLiteral("150 积分 · 积分不足"));
    // Three columns begin at a width of exactly 270; one less gives a single column.
    EXPECT_EQ(PetBoardingPanel::columnsFor(270), 3);
    EXPECT_EQ(PetBoardingPanel::columnsFor(269), 1);
}

TEST_F(PetBoardingSettingsTest, ThePlanGridAndTheStartButtonFollowTheHome)
{
    // Exactly the price of the 3-day plan, so the default choice can be paid for and the 7-day
    // plan cannot.
    fake.homeValue->gold = 150;
    fake.homeValue->boardingPlans = {planOf("d1", 1, 60, false), planOf("d3", 3, 150, true), planOf("d7", 7, 300, true)};
    PetBoardingPanel *panel = boardingPanel();
    ASSERT_EQ(panel->tiles().size(), 3);
    EXPECT_EQ(panel->columns(), 3);
    EXPECT_FALSE(panel->tiles()[0]->enabledForTap());
    EXPECT_EQ(panel->startButton()->labelWidget()->text(), QStringLiteral("150 积分 · 开始托管"));
    EXPECT_TRUE(panel->startButton()->pressable()->enabledForTap());
    // Choosing the 7-day plan: 150 points are short.
    panel->tiles()[2]->tap();
    // A plan that costs too much can still be chosen; only the start button refuses, and its text
    // shows the new price.
    EXPECT_EQ(panel->chosen(), QStringLiteral("d7"));
    EXPECT_EQ(panel->startButton()->labelWidget()->text(), QStringLiteral("300 积分 · 积分不足"));
    EXPECT_FALSE(panel->startButton()->pressable()->enabledForTap());
    // The chosen plan closes in a newer home: back to the first available.
    fake.homeValue->boardingPlans[2].available = false;
    // The choice made by the tap was d7, which is now closed, so the button must go back to d3 and
    // its 150 points without another tap.
    fake.notify();
    EXPECT_EQ(panel->startButton()->labelWidget()->text(), QStringLiteral("150 积分 · 开始托管"));
    // Nothing available at all.
    fake.homeValue->boardingPlans[1].available = false;
    fake.notify();
    EXPECT_EQ(panel->startButton()->labelWidget()->text(), QStringLiteral("暂未开放"));
    EXPECT_FALSE(panel->startButton()->pressable()->enabledForTap());
    for (PetPressable *tile : panel->tiles()) EXPECT_FALSE(tile->enabledForTap());
    EXPECT_EQ(visibleTexts(panel).count(QStringLiteral("暂未开放")), 4); // three tiles and the button
    delete panel;

    // A narrow panel: one column.
    panel = boardingPanel(250);
    // 250 is below the 270 that three columns need.
    EXPECT_EQ(panel->columns(), 1);
}

TEST_F(PetBoardingSettingsTest, EggsAndDeadPetsCannotBoard)
{
    struct Row {
        const char *status;
        bool hatched;
        const char *note;
    };
    // The two rows differ in status and in hatchedAt, where 0 stands for not hatched, and each has
    // its own note.
    for (const Row row : {Row{"egg", false, "孵化后可托管"}, Row{"dead", true, "复活后可托管"}}) {
        fake.homeValue->status = QString::fromLatin1(row.status);
        fake.homeValue->pet.hatchedAt = row.hatched ? 1700000000000 : 0;
        // Points and an available plan are both provided, so neither can be what turns the button
        // off: only the pet's state is left.
        fake.homeValue->gold = 1000;
        fake.homeValue->boardingPlans = {planOf("d3", 3, 150, true)};
        fake.notify();
        PetBoardingPanel *panel = boardingPanel();
        EXPECT_TRUE(visibleTexts(panel).contains(QString::fromUtf8(row.note))) << row.status;
        EXPECT_FALSE(panel->startButton()->pressable()->enabledForTap()) << row.status;
        delete panel;
    }
}

TEST_F(PetBoardingSettingsTest, ABoardedPetCanEndEarlyOnlyWhileNothingRuns)
{
    fake.homeValue->boarding.active = true;
    fake.homeValue->boarding.id = QStringLiteral("b1");
    // With an end time of 0 there is no time to show, and the panel says it waits for an update.
    fake.homeValue->boarding.expectedEndAt = 0;
    fake.notify();
    PetBoardingPanel *panel = boardingPanel();
    QStringList texts = visibleTexts(panel);
    EXPECT_TRUE(texts.contains(QStringLiteral("托管中")));
    EXPECT_TRUE(texts.contains(QStringLiteral("等待更新")));
    EXPECT_TRUE(texts.contains(QStringLiteral("属性保持，码字照常记录。\n照料奖励、陪玩和投喂暂停。")));
    // The end button exists only while the pet is boarded, and the start button is null then. The
    // pointer is asserted before it is used.
    ASSERT_NE(panel->endButton(), nullptr);
    EXPECT_TRUE(panel->endButton()->pressable()->enabledForTap());
    // A refresh running: off until it ends.
    fake.isLoading = true;
    fake.notify();
    // The button is asked for again after each notify(), so the test does not depend on the old
    // widget surviving an update.
    EXPECT_FALSE(panel->endButton()->pressable()->enabledForTap());
    fake.isLoading = false;
    fake.notify();
    EXPECT_TRUE(panel->endButton()->pressable()->enabledForTap());
    EXPECT_EQ(panel->startButton(), nullptr);
}

TEST_F(PetBoardingSettingsTest, TheFloatingPetRowSavesAndSaysWhenStoringFailed)
{
    // Set before the panel is built, so its very first state is the one before hatching.
    fake.homeValue->pet.hatchedAt = 0;
    auto *settings = new PetSettingsPanel(scene, window.get());
    settings->resize(360, 400);
    settings->show();
    vt->runPending();
    // Before hatching: off.
    EXPECT_FALSE(settings->rowEnabled());
    EXPECT_FALSE(settings->overlayRow()->enabledForTap());
    EXPECT_FALSE(settings->overlaySwitch()->isInteractive());
    // The disabled switch still shows on: it displays the mode, while hatching decides only
    // whether it can be changed.
    EXPECT_TRUE(settings->overlaySwitch()->value());

    fake.homeValue->pet.hatchedAt = 1700000000000;
    fake.notify();
    ASSERT_TRUE(settings->overlayRow()->enabledForTap());
    // The whole row is the tap target and the switch follows it. Saving runs as a task, so pending
    // work runs before the mode is read.
    settings->overlayRow()->tap();
    vt->runPending();
    EXPECT_EQ(fake.mode, QStringLiteral("hidden"));
    EXPECT_FALSE(settings->overlaySwitch()->value());
    EXPECT_EQ(settings->overlayRow()->accessibleName(), QStringLiteral("应用内浮窗，已关闭"));

    // Storing fails: the toast, and the switch shows the mode the coordinator holds.
    fake.overlayFails = true;
    // The mode was hidden, so this tap turns it to shown even though storing it fails. The panel
    // keeps the new mode and does not roll back, and saving() must end as false after a failure
    // too.
    settings->overlayRow()->tap();
    vt->runPending();
    EXPECT_EQ(fake.mode, QStringLiteral("shown"));
    EXPECT_TRUE(settings->overlaySwitch()->value());
    EXPECT_FALSE(settings->saving());
    EXPECT_EQ(shownToast(), QStringLiteral("显示已切换，偏好保存失败"));
    // A change made elsewhere shows here.
    fake.mode = QStringLiteral("hidden");
    fake.notify();
    EXPECT_FALSE(settings->overlaySwitch()->value());
}

TEST(PetNameRules, TrimmedLengthAndControlCharacters)
{
    struct Row {
        QString name;
        const char *error; // empty: valid
    };
    // Three emoji held together by two joiners: 5 code points and 8 UTF-16 units, but one
    // grapheme. After eleven characters it makes 12, while counting units would give 19 and refuse
    // the name.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // ZWJ family
    // The control characters stand inside the name, where trimming cannot remove them. 0x7F, 0x85
    // and 0x9F are refused, and 0xA0, the first value past that range, is allowed.
    const Row rows[] = {
        {QStringLiteral("  小墨  "), ""},
        {QStringLiteral("一二三四五六七八九十一") + family, ""},          // 12 graphemes
        {QStringLiteral("一二三四五六七八九十一二三"), "名字需为 1～12 个字"}, // 13
        {QStringLiteral("   "), "名字需为 1～12 个字"},
        {QString(), "名字需为 1～12 个字"},
        {QStringLiteral("小\t墨"), "名字不能包含控制字符"},
        {QStringLiteral("小\n墨"), "名字不能包含控制字符"},
        {QStringLiteral("小") + QChar(0x7F) + QStringLiteral("墨"), "名字不能包含控制字符"},
        {QStringLiteral("小") + QChar(0x85) + QStringLiteral("墨"), "名字不能包含控制字符"},
        {QStringLiteral("小") + QChar(0x9F) + QStringLiteral("墨"), "名字不能包含控制字符"},
        {QStringLiteral("小") + QChar(0xA0) + QStringLiteral("墨"), ""},
    };
    for (const Row &row : rows) {
        // A valid name gives no error, and value_or turns that into the empty string used in the
        // table.
        const std::optional<QString> error = petNameError(row.name);
        EXPECT_EQ(error.value_or(QString()), QString::fromUtf8(row.error)) << row.name.toStdString();
    }
}

TEST_F(PetBoardingSettingsTest, TheNameSheetHandsOverOneTrimmedName)
{
    // Three states: an empty outer optional while the sheet is open, an inner nullopt if it closes
    // without a name, and otherwise the name.
    auto result = std::make_shared<std::optional<std::optional<QString>>>();
    PetNameSheet *sheet = nullptr;
    auto ask = [](std::shared_ptr<std::optional<std::optional<QString>>> into, PetNameSheet **made) -> QCoro::Task<> {
        std::function<QWidget *()> build = [made] {
            *made = new PetNameSheet(QStringLiteral("奎洛"), QStringLiteral("pet.scene.hatch"), PetRulesEntity());
            return *made;
        };
        // The builder is a local of this coroutine, so it stays alive through the wait. It also
        // records the sheet it makes, because name() hands back only the text.
        QCoro::Task<std::optional<QString>> asking = PetSceneDialogs::name(QStringLiteral("pet.scene.hatch"), build);
        *into = co_await std::move(asking);
    };
    core::spawnDetached(ask(result, &sheet), QStringLiteral("test"));
    vt->runPending();
    ASSERT_NE(sheet, nullptr);
    QStringList texts = visibleTexts(sheet);
    EXPECT_TRUE(texts.contains(QStringLiteral("初次见面")));
    // The 500 words and 3 days come from the default PetRulesEntity passed to the sheet.
    EXPECT_TRUE(texts.contains(QStringLiteral("每天写满 500 字，自动照料。\n长期不照料会生病、死亡。\n可累计 3 天每天写满 500 字，或用积分复活。")));
    EXPECT_EQ(sheet->submitButton()->labelWidget()->text(), QStringLiteral("开始孵化"));
    // An invalid name: its rule under the field, nothing handed over.
    sheet->field()->lineEdit()->setText(QStringLiteral("   "));
    // Three spaces trim to a length of 0. submitting() must stay false after the refusal, or the
    // corrected name could not be sent.
    sheet->submit();
    EXPECT_EQ(sheet->errorLabel()->text(), QStringLiteral("名字需为 1～12 个字"));
    EXPECT_FALSE(sheet->submitting());
    // Typing does not clear it; a valid submit, pressed twice, gives one result.
    sheet->field()->lineEdit()->setText(QStringLiteral("  小墨 "));
    EXPECT_EQ(sheet->errorLabel()->text(), QStringLiteral("名字需为 1～12 个字"));
    sheet->submitButton()->pressable()->tap();
    // No pending work runs between the two taps, so the second can arrive while the first submit
    // is still under way. It must not hand over another result.
    sheet->submitButton()->pressable()->tap();
    vt->runPending();
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, std::optional<QString>(QStringLiteral("小墨")));
}

TEST_F(PetBoardingSettingsTest, TheRenameSheetLimitsTheFieldToTwelveCharacters)
{
    // Without rules the sheet takes its renaming texts. It lives on the stack and no dialog is
    // opened, since only the field is tested.
    PetNameSheet sheet(QStringLiteral("小墨"), QStringLiteral("pet.scene.name"), std::nullopt);
    EXPECT_TRUE(visibleTexts(&sheet).contains(QStringLiteral("属于它的名字")));
    EXPECT_EQ(sheet.submitButton()->labelWidget()->text(), QStringLiteral("就叫这个名字"));
    QLineEdit *edit = sheet.field()->lineEdit();
    edit->setFocus();
    edit->end(false);
    // Thirteen characters go in at the cursor, after the current name. The check is an upper
    // limit, so it holds whether the field cuts the text or refuses it whole.
    edit->insert(QStringLiteral("一二三四五六七八九十一二三"));
    EXPECT_LE(BusinessText::length(edit->text()), 12);
}
