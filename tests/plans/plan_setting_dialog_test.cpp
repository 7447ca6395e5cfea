// The writing-plan setting dialog and its target control, offscreen on a real writer
// database: what it shows on opening, how the values follow each other, validation,
// the confirmations, failures of the repository, and the screens in both appearances
// (build/shots/plan_setting_*.png).

#include "plan_screens_support.h"

#include "event/app_events.h"
#include "entity/statistic/code_word_plan_util.h"
#include "pages/statistic/plan/code_word_plan_parts.h"
#include "pages/statistic/plan/code_word_plan_setting_dialog.h"
#include "pages/statistic/plan/code_word_plan_setting_logic.h"
#include "pages/statistic/plan/code_word_plan_target_control.h"
#include "widget/custom_switch.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QLineEdit>
#include <QSlider>

using namespace plans;
using tables::run;

namespace {

using Control = CodeWordPlanTargetControl;

// Opens, reads and answers the dialog for the tests below. The view pointers it hands out are good
// only while the dialog is open; after waitClosed() a test has to call open() again for a new one.
class PlanSetting : public PlanScreensTest {
protected:
    // Opens the dialog and waits until the plan has been read.
    CodeWordPlanSettingView *open()
    {
        // May be called while the dialog is already showing: one test shows it by hand, checks the
        // loading state and then calls open() to wait for the rest.
        CodeWordPlanSettingDialog::show();
        advance(0);
        CodeWordPlanSettingView *view = this->view();
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        waitFor([view] { return !view->logic()->state().loading; }, "the plan is read");
        // Looked up again, because the dialog may have closed during the wait.
        return this->view();
    }
    CodeWordPlanSettingView *view() const
    {
        return dialog<CodeWordPlanSettingView>(CodeWordPlanSettingDialog::kTag);
    }
    bool isOpen() const { return DialogLayer::isShowing(QString::fromLatin1(CodeWordPlanSettingDialog::kTag)); }
    StandardDialogFrame *confirmation() const
    {
        return dialog<StandardDialogFrame>(CodeWordPlanSettingDialog::kConfirmTag);
    }
    void answer(const char *button)
    {
        StandardDialogFrame *frame = confirmation();
        ASSERT_NE(frame, nullptr);
        // Buttons are found by object name, "alertConfirm" or "alertCancel". If the name does not
        // exist, click() reports the null widget.
        click(frame->findChild<QWidget *>(QString::fromLatin1(button)));
        advance(300);
    }
    // Types `text` into a control's field and leaves it with Enter.
    void type(Control *control, const QString &text)
    {
        QLineEdit *field = control->field();
        field->setFocus(Qt::MouseFocusReason);
        // Selecting all makes the keys replace the old number instead of adding digits to it.
        field->selectAll();
        // An empty text sends no key at all, so the selection has to be deleted by hand.
        if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
        else QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        advance(0);
    }
    void press(QWidget *button)
    {
        click(button);
        // 300 ms of virtual time let a dialog or toast started by the click come up. Database
        // replies do not arrive through it, so a save begun here is still running on return.
        advance(300);
    }
    void waitClosed()
    {
        waitFor([this] { return !isOpen(); }, "the dialog closes");
    }
    // Makes every write to the plan table fail (or stop failing).
    static void failPlanWrites(bool fail)
    {
        // Calls must come in pairs: creating a trigger that exists, or dropping one that does not,
        // is an SQL error. Both triggers are needed, since a first save inserts while an end
        // updates.
        if (fail) {
            exec(QStringLiteral("CREATE TRIGGER plan_insert_fails BEFORE INSERT ON code_word_plan "
                                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
            exec(QStringLiteral("CREATE TRIGGER plan_update_fails BEFORE UPDATE ON code_word_plan "
                                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        } else {
            exec(QStringLiteral("DROP TRIGGER plan_insert_fails"));
            exec(QStringLiteral("DROP TRIGGER plan_update_fails"));
        }
    }
};

} // namespace

TEST(PlanTargetControl, TheSliderScaleIsQuadraticAndTypedValuesAreClamped)
{
    struct Position {
        double x;
        qint64 max, step, value;
    };
    // The scale gives small targets more room: half the travel reaches 25100 of 100000, about a
    // quarter, and a tenth reaches only 1100. Positions outside 0 to 1 are held at the ends, so
    // -0.2 gives 100 and 1.4 gives the maximum. The lowest value is 100 even where the step is
    // 500.
    const Position positions[] = {
        {0, 100000, 100, 100},       {0.5, 100000, 100, 25100},   {1, 100000, 100, 100000},
        {0, 3100000, 500, 100},      {1, 3100000, 500, 3100000},  {0.1, 100000, 100, 1100},
        {-0.2, 100000, 100, 100},    {1.4, 3100000, 500, 3100000},
    };
    for (const Position &p : positions) {
        SCOPED_TRACE(p.x);
        EXPECT_EQ(Control::valueForPosition(p.x, p.max, p.step), p.value);
    }
    // A value's position and back: the same value on the step grid.
    for (const qint64 value : {100LL, 2000LL, 25100LL, 99900LL, 100000LL}) {
        SCOPED_TRACE(value);
        // Opening the dialog places the slider from a value and a drag reads the value from the
        // slider; without a clean round trip, touching the slider would shift a stored target.
        EXPECT_EQ(Control::valueForPosition(Control::positionForValue(value, 100000), 100000, 100), value);
    }
    // Values beyond the scale, 50 below it and 500000 above it, rest at its ends.
    EXPECT_DOUBLE_EQ(Control::positionForValue(50, 100000), 0);
    EXPECT_DOUBLE_EQ(Control::positionForValue(500000, 100000), 1);

    struct Typed {
        const char *text;
        qint64 current, max, committed;
    };
    // A number is clamped to 100 and the maximum, so "0" becomes 100. Text with no number in it,
    // empty or "abc", falls back to the current value instead.
    const Typed typed[] = {
        {"50", 2000, 100000, 100},   {"200000", 2000, 100000, 100000}, {"", 2300, 100000, 2300},
        {"0", 2000, 100000, 100},    {"2500", 2000, 100000, 2500},     {"abc", 4000, 3100000, 4000},
        {"9999999", 2000, 3100000, 3100000},
    };
    for (const Typed &t : typed) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(Control::committedValue(QString::fromUtf8(t.text), t.current, t.max), t.committed);
    }
}

TEST_F(PlanSetting, TheTargetControlReportsWhatTheAuthorTypesAndLeavesAFocusedFieldAlone)
{
    // Stands in for the parent: the control reports here, and the test decides whether to hand the
    // value back through setValue().
    QList<qint64> reported;
    auto *control = new Control({.label = QStringLiteral("每日目标"),
                                 .hint = QStringLiteral("提示"),
                                 .value = 2000,
                                 .max = 100000,
                                 .step = 100,
                                 .onChanged = [&](qint64 v) { reported << v; }},
                                page);
    control->setGeometry(20, 20, 492, 100);
    control->show();
    advance(0);
    EXPECT_EQ(control->accessibleName(), QStringLiteral("每日目标，当前2000字"));

    // Typed values: clamped, written back and reported even when unchanged.
    type(control, QStringLiteral("50"));
    EXPECT_EQ(control->field()->text(), QStringLiteral("100"));
    type(control, QStringLiteral("200000"));
    EXPECT_EQ(control->field()->text(), QStringLiteral("100000"));
    type(control, QString());
    // The current value is still 2000 although 100 and 100000 were reported, because the test
    // never passed either back. A report alone does not change the control's value.
    EXPECT_EQ(control->field()->text(), QStringLiteral("2000")) << "empty restores the current value";
    EXPECT_EQ(reported, (QList<qint64>{100, 100000, 2000}));
    EXPECT_FALSE(control->field()->hasFocus()) << "Enter gives the focus up";

    // Only digits, at most seven of them.
    control->field()->setFocus(Qt::MouseFocusReason);
    control->field()->clear();
    QTest::keyClicks(control->field(), QStringLiteral("12a3-45678"));
    // The letter and the dash are dropped, and the 8 finds the field full.
    EXPECT_EQ(control->field()->text(), QStringLiteral("1234567"));

    // The parent's value does not overwrite what the author is typing.
    control->setValue(5000);
    EXPECT_EQ(control->field()->text(), QStringLiteral("1234567"));
    // Losing the focus commits as Enter does: 1234567 goes over the maximum and is reported as
    // 100000.
    control->field()->clearFocus();
    advance(0);
    EXPECT_EQ(reported.last(), 100000) << "leaving the field commits it";
    // The same call that was held back above now reaches the field, since nobody is typing in it.
    control->setValue(5000);
    EXPECT_EQ(control->field()->text(), QStringLiteral("5000"));
    EXPECT_EQ(control->accessibleName(), QStringLiteral("每日目标，当前5000字"));
    // Longer than the 180 ms count, so the shown number has arrived before the next count starts
    // from it.
    advance(200);
    EXPECT_EQ(control->shownValue(), 5000);

    // The number counts up to a new value in 180 ms.
    control->setValue(10000);
    EXPECT_TRUE(control->isCounting());
    advance(48);
    const qint64 midway = control->shownValue();
    EXPECT_GT(midway, 5000);
    EXPECT_LT(midway, 10000);
    // 48 of 180 ms is a little over a quarter; an even count would stand near 6300 here, well
    // short of 7500.
    EXPECT_GT(midway, 5000 + 2500) << "eases out: more than half the way after a quarter of the time";
    advance(200);
    EXPECT_EQ(control->shownValue(), 10000);

    // A drag reports the value under the slider, only when it changes.
    reported.clear();
    control->dragSliderTo(0.5);
    // Plays the parent's part and hands the dragged value back. Only then does the second drag to
    // the same place find nothing changed and report nothing.
    control->setValue(reported.isEmpty() ? 0 : reported.last());
    control->dragSliderTo(0.5);
    EXPECT_EQ(reported, QList<qint64>{25100});
    EXPECT_EQ(control->field()->text(), QStringLiteral("25100"));
}

TEST_F(PlanSetting, WithoutAPlanItOffersAMonthlyPlanOfTheWholeMonth)
{
    // January has 31 days, so the automatic monthly target must come out as 31 × 2000 = 62000.
    setNow(plans::local(2026, 1, 5, 9));
    CodeWordPlanSettingDialog::show();
    advance(0);
    ASSERT_NE(view(), nullptr);
    // advance(0) flushes posted events but does not wait for the database, so the plan has not
    // been read yet.
    EXPECT_TRUE(view()->isShowingLoading());
    // Asked relative to the view, which leaves out whether the windows around it are shown.
    EXPECT_FALSE(view()->primaryButton()->isVisibleTo(view()));
    // Calling show again must not put a second dialog or a fresh load in the way; it only waits
    // for the read that is under way.
    CodeWordPlanSettingView *v = open();
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->isShowingLoading());
    EXPECT_EQ(v->titleText(), QStringLiteral("创建计划"));
    EXPECT_EQ(v->subtitleText(), QString());
    EXPECT_TRUE(v->monthlyPill()->isSelected());
    EXPECT_FALSE(v->weeklyPill()->isSelected());
    EXPECT_EQ(v->cycleNoteText(), QStringLiteral("每月 1 日起"));
    EXPECT_EQ(v->dailyControl()->value(), 2000);
    EXPECT_TRUE(v->autoSwitch()->value());
    EXPECT_EQ(v->autoDetailText(), QStringLiteral("每日目标 × 当月自然天数"));
    EXPECT_EQ(v->cycleControl()->label(), QStringLiteral("每月目标"));
    EXPECT_EQ(v->cycleControl()->hint(), QStringLiteral("当前自动计算；调整此项会切换为自定义"));
    EXPECT_EQ(v->cycleControl()->value(), 62000);
    EXPECT_FALSE(v->endButton()->isVisibleTo(v));
    EXPECT_EQ(v->primaryButton()->text(), QStringLiteral("创建计划"));
    EXPECT_EQ(v->syncNoteText(), QStringLiteral("单机模式，登录后可同步到其他设备"));

    // The weekly cycle in automatic mode: seven days of the daily target.
    press(v->weeklyPill());
    EXPECT_EQ(v->cycleControl()->value(), 14000);
    EXPECT_EQ(v->cycleControl()->label(), QStringLiteral("每周目标"));
    EXPECT_EQ(v->cycleNoteText(), QStringLiteral("周一至周日"));
    EXPECT_EQ(v->autoDetailText(), QStringLiteral("每日目标 × 7 天"));
    type(v->dailyControl(), QStringLiteral("3000"));
    // 7 × 3000.
    EXPECT_EQ(v->cycleControl()->value(), 21000) << "the automatic target follows the daily one";

    // Escape and a click on the mask leave it open; Enter creates the plan.
    key(v, Qt::Key_Escape);
    // The overlay covers the window, and a point 5 pixels from its corner lies on the mask beside
    // the dialog.
    QTest::mouseClick(DialogLayer::find(QString::fromLatin1(CodeWordPlanSettingDialog::kTag)).overlay(), Qt::LeftButton,
                      {}, QPoint(5, 5));
    advance(300);
    ASSERT_TRUE(isOpen());
    EXPECT_TRUE(plansInTable().isEmpty());
    // With no plan stored there is nothing to overwrite, so the save goes through without a
    // question.
    key(v, Qt::Key_Return);
    waitClosed();
    const QList<CodeWordPlanEntity> stored = plansInTable();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.front().cycleType, 1);
    EXPECT_EQ(stored.front().dailyTarget, 3000);
    EXPECT_EQ(stored.front().cycleTargetMode, 1);
    EXPECT_EQ(stored.front().cycleTarget, 21000);
    // One event for the creation; Escape and the click on the mask must not have caused another.
    EXPECT_EQ(events(), 1);
}

TEST_F(PlanSetting, CustomTargetsAreRememberedPerCycleAndASaveIsConfirmedFirst)
{
    // Has to come before the save, or the plan would go into the guest database and the dialog
    // would offer to create one.
    login();
    run(CodeWordPlanRepository().save(20000, 2, 1, 2000));
    const QString stored = planTableText();
    CodeWordPlanSettingView *v = open();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->titleText(), QStringLiteral("调整计划"));
    EXPECT_EQ(v->subtitleText(), QStringLiteral("修改后的目标从今天开始生效"));
    EXPECT_TRUE(v->weeklyPill()->isSelected());
    EXPECT_FALSE(v->autoSwitch()->value());
    EXPECT_EQ(v->cycleControl()->value(), 20000);
    EXPECT_EQ(v->cycleControl()->hint(), QStringLiteral("当前使用自定义周期目标"));
    EXPECT_TRUE(v->endButton()->isVisibleTo(v));
    EXPECT_EQ(v->primaryButton()->text(), QStringLiteral("保存修改"));
    EXPECT_EQ(v->syncNoteText(), QStringLiteral("计划会同步到你的其他设备"));

    press(v->monthlyPill());
    EXPECT_EQ(v->cycleControl()->value(), 60000) << "the monthly target remembered at first";
    // Changes the month only. The week must come back with its own 20000 and the month with 80000,
    // so each cycle needs a memory of its own.
    type(v->cycleControl(), QStringLiteral("80000"));
    press(v->weeklyPill());
    EXPECT_EQ(v->cycleControl()->value(), 20000);
    press(v->monthlyPill());
    EXPECT_EQ(v->cycleControl()->value(), 80000);
    press(v->weeklyPill());

    // "暂不修改" saves nothing and keeps the dialog.
    press(v->primaryButton());
    ASSERT_NE(confirmation(), nullptr);
    // Read as a property, so the test does not depend on the class of the button.
    EXPECT_EQ(confirmation()->findChild<QWidget *>(QStringLiteral("alertCancel"))->property("text").toString(),
              QStringLiteral("暂不修改"));
    answer("alertCancel");
    EXPECT_EQ(planTableText(), stored);
    ASSERT_TRUE(isOpen());

    // Confirmed, the custom weekly target is saved in place (the plan started today).
    press(v->primaryButton());
    answer("alertConfirm");
    waitClosed();
    const QList<CodeWordPlanEntity> plans = plansInTable();
    // Still one row, since a save on the starting day changes the revision in place. The stored
    // 20000 also shows that the 80000 tried out for the month did not leak into the weekly plan.
    ASSERT_EQ(plans.size(), 1);
    EXPECT_EQ(plans.front().cycleType, 1);
    EXPECT_EQ(plans.front().cycleTarget, 20000);
    EXPECT_EQ(plans.front().cycleTargetMode, 2);
}

TEST_F(PlanSetting, DraggingTheCycleSliderMakesTheTargetCustom)
{
    CodeWordPlanSettingView *v = open();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->autoSwitch()->value());
    // Goes through the same report as typing: changing the cycle target by hand switches the
    // automatic mode off and remembers the number for the month.
    v->cycleControl()->dragSliderTo(0.2);
    advance(0);
    // Worked out with the control's own scale, using the cycle slider's range and step, so the
    // check does not repeat a rounded number.
    const qint64 dragged = CodeWordPlanTargetControl::valueForPosition(0.2, 3100000, 500);
    EXPECT_FALSE(v->autoSwitch()->value());
    EXPECT_EQ(v->cycleControl()->hint(), QStringLiteral("当前使用自定义周期目标"));
    EXPECT_EQ(v->cycleControl()->value(), dragged);
    EXPECT_EQ(v->logic()->state().rememberedMonthly, dragged);

    // The switch back on: the automatic target again.
    click(v->autoSwitch());
    EXPECT_TRUE(v->autoSwitch()->value());
    // The automatic amount takes the place of the dragged one.
    EXPECT_EQ(v->cycleControl()->value(), 62000);
    // Off again: the last automatic value is where the custom target starts.
    click(v->autoSwitch());
    EXPECT_FALSE(v->autoSwitch()->value());
    // The custom target starts from 62000 and not from the number dragged earlier, so switching
    // off does not make the target jump.
    EXPECT_EQ(v->cycleControl()->value(), 62000);
}

TEST_F(PlanSetting, InvalidTargetsAreRefusedWithAToastAndNothingIsSaved)
{
    CodeWordPlanSettingView *v = open();
    ASSERT_NE(v, nullptr);
    press(v->weeklyPill());
    // In automatic mode this alone would be valid, at 7 × 5000 = 35000 for the week.
    type(v->dailyControl(), QStringLiteral("5000"));
    // The field accepts 1000, because the control checks only its own range. That a week must hold
    // at least one day's target is checked on saving.
    type(v->cycleControl(), QStringLiteral("1000"));
    EXPECT_EQ(v->cycleControl()->value(), 1000);
    press(v->primaryButton());
    EXPECT_EQ(toast(), QStringLiteral("周期目标不能小于每日目标"));
    EXPECT_TRUE(isOpen());
    // A refusal must leave the entered values as they are, so the author can correct them.
    EXPECT_EQ(v->dailyControl()->value(), 5000);
    EXPECT_EQ(v->cycleControl()->value(), 1000);
    // Lets the toast run out. Later checks expect the same wording again, and a toast still on
    // show would pass for a new one.
    advance(3000);

    // A daily target outside 1..100000 (only a stored plan can bring one).
    v->logic()->setDailyTarget(0);
    // Values are set on the logic and the save is requested directly, because the control would
    // have clamped them to its range.
    v->requestSave();
    advance(0);
    EXPECT_EQ(toast(), QStringLiteral("请输入有效的每日目标"));
    advance(3000);
    v->logic()->setDailyTarget(100001);
    v->requestSave();
    advance(0);
    EXPECT_EQ(toast(), QStringLiteral("请输入有效的每日目标"));
    advance(3000);
    // A custom target above the largest a cycle takes.
    v->logic()->setDailyTarget(5000);
    // One above the largest cycle target. Too large gets the same message as too small.
    v->logic()->setCycleTarget(3100001);
    v->requestSave();
    advance(0);
    EXPECT_EQ(toast(), QStringLiteral("周期目标不能小于每日目标"));
    EXPECT_TRUE(plansInTable().isEmpty());
    EXPECT_EQ(events(), 0);
}

TEST_F(PlanSetting, AFailedSaveOrEndIsToldAndTheDialogCanTryAgain)
{
    CodeWordPlanSettingView *v = open();
    ASSERT_NE(v, nullptr);
    // Typed and not left: the press of the button takes the typed number.
    v->dailyControl()->field()->setFocus(Qt::MouseFocusReason);
    v->dailyControl()->field()->selectAll();
    // No Enter follows, so the number is still only text in the field. The click has to commit it
    // before the values are read for saving, or 2000 would be saved.
    QTest::keyClicks(v->dailyControl()->field(), QStringLiteral("2500"));
    failPlanWrites(true);
    press(v->primaryButton());
    // The failure is a database reply and cannot have arrived yet, since press() moves virtual
    // time only.
    EXPECT_TRUE(v->primaryButton()->isBusy()) << "saving";
    waitFor([v] { return !v->logic()->state().saving; }, "the save fails");
    EXPECT_EQ(toast(), QStringLiteral("保存码字计划失败"));
    ASSERT_TRUE(isOpen());
    EXPECT_FALSE(v->primaryButton()->isBusy());
    EXPECT_TRUE(v->primaryButton()->isEnabled());
    // Kept so that the second attempt below needs no typing.
    EXPECT_EQ(v->dailyControl()->value(), 2500) << "the values are kept";
    EXPECT_TRUE(plansInTable().isEmpty());
    advance(3000);

    failPlanWrites(false);
    // Tries again in the same dialog, which shows that the failed save released its busy state.
    press(v->primaryButton());
    waitClosed();
    ASSERT_EQ(plansInTable().size(), 1);
    EXPECT_EQ(plansInTable().front().dailyTarget, 2500);

    // Ending: asked first ("继续计划" keeps it), then a failure is told, then it ends.
    v = open();
    ASSERT_NE(v, nullptr);
    press(v->endButton());
    ASSERT_NE(confirmation(), nullptr);
    answer("alertCancel");
    // Cancelling the question must not touch the plan.
    EXPECT_TRUE(plansInTable().front().isActive());
    failPlanWrites(true);
    press(v->endButton());
    answer("alertConfirm");
    // Waits for the logic to leave the ending state and not for the toast, so a missing message
    // shows as a wrong text and not as a timeout.
    waitFor([v] { return !v->logic()->state().ending; }, "the end fails");
    EXPECT_EQ(toast(), QStringLiteral("结束码字计划失败"));
    ASSERT_TRUE(isOpen());
    EXPECT_TRUE(plansInTable().front().isActive());
    advance(3000);
    failPlanWrites(false);
    press(v->endButton());
    answer("alertConfirm");
    waitClosed();
    EXPECT_EQ(plansInTable().front().status, 2);
    // The plan was started and ended on one day, and that day is still its end date, not the day
    // before.
    EXPECT_EQ(plansInTable().front().endDate, CodeWordPlanUtil::dateKey(core::Clock::instance().now()));
}

TEST_F(PlanSetting, APlanThatCannotBeReadClosesTheDialogWithAToast)
{
    // Renaming the table makes the read itself fail, which an empty table would not do.
    exec(QStringLiteral("ALTER TABLE code_word_plan RENAME TO code_word_plan_away"));
    CodeWordPlanSettingDialog::show();
    advance(0);
    // open() is no use here: it keeps asking the view whether it is loading, and this view goes
    // away with the dialog.
    waitFor([this] { return !isOpen(); }, "the dialog gives up");
    EXPECT_EQ(toast(), QStringLiteral("读取码字计划失败，请稍后重试"));
    // Gives the table its name back before the fixture is torn down.
    exec(QStringLiteral("ALTER TABLE code_word_plan_away RENAME TO code_word_plan"));
}

TEST_F(PlanSetting, CancelAndCloseWriteNothingAndAnAccountSwitchClosesIt)
{
    run(CodeWordPlanRepository().save(20000, 2, 1, 2000));
    const QString stored = planTableText();
    for (const char *way : {"planCancelButton", "planSettingClose"}) {
        SCOPED_TRACE(way);
        CodeWordPlanSettingView *v = open();
        ASSERT_NE(v, nullptr);
        // Puts an unsaved change into the dialog, so that there is something a cancel could
        // wrongly write.
        type(v->dailyControl(), QStringLiteral("4000"));
        click(v->findChild<QWidget *>(QString::fromLatin1(way)));
        waitClosed();
        EXPECT_EQ(planTableText(), stored);
    }

    // The dialog belongs to the account it was opened for: a switch closes it with its
    // open question, and nothing reaches either database.
    CodeWordPlanSettingView *v = open();
    ASSERT_NE(v, nullptr);
    // Leaves the question open, so the switch has two dialogs to close.
    press(v->primaryButton());
    ASSERT_NE(confirmation(), nullptr);
    account->login(9, QStringLiteral("token-9"));
    // Fired after the login, so the event carries the generation of the new session.
    eventBus.fire(AccountSessionChangedEvent(account->sessionGeneration()));
    advance(0);
    advance(300);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(confirmation(), nullptr);
    // The plan lives in the guest database, and account 9 must not have received a copy.
    EXPECT_TRUE(plansInTable().isEmpty()) << "the new account's database";
    // Returns to the guest database, where the plan was saved, so the table can be compared with
    // its first state.
    account->logout();
    EXPECT_EQ(planTableText(), stored);
}

TEST_F(PlanSetting, Screens)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useDarkMode(dark);
        // The light pass leaves a plan behind, and with it the dark pass would open on adjusting
        // instead of creating.
        exec(QStringLiteral("DELETE FROM code_word_plan"));
        CodeWordPlanSettingView *v = open();
        ASSERT_NE(v, nullptr);
        advance(300);
        shoot(QStringLiteral("setting_create"));
        // Nothing overlaps: the rows of the body stand one below the other.
        const QList<QWidget *> rows = {v->weeklyPill(), v->dailyControl(), v->autoSwitch(), v->cycleControl()};
        for (int i = 1; i < rows.size(); ++i) {
            const QRect above = rows[i - 1]->geometry().translated(rows[i - 1]->parentWidget()->mapTo(v, QPoint()));
            const QRect below = rows[i]->geometry().translated(rows[i]->parentWidget()->mapTo(v, QPoint()));
            // QRect::bottom() is the last pixel row inside: a row from 0 with height 40 ends at
            // 39, and the next may start at 40.
            EXPECT_LE(above.bottom(), below.top()) << i;
        }
        click(v->findChild<QWidget *>(QStringLiteral("planSettingClose")));
        waitClosed();

        // Saved past the dialog to get the adjusting screen straight away, with a custom target.
        run(CodeWordPlanRepository().save(20000, 2, 1, 2000));
        v = open();
        ASSERT_NE(v, nullptr);
        advance(300);
        shoot(QStringLiteral("setting_adjust"));
        press(v->primaryButton());
        shoot(QStringLiteral("setting_confirm"));
        // Declined, so the plan stays as it is and the dialog remains for the close button.
        answer("alertCancel");
        click(v->findChild<QWidget *>(QStringLiteral("planSettingClose")));
        // The next pass changes the theme and opens anew, so no dialog may be left from this one.
        waitClosed();
    }
}
