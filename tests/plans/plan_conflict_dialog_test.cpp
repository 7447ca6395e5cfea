// The dialog that asks which of two writing plans continues: its cards and the texts
// that follow the selection, the one answer it gives, an account switch while it is
// open, and its screens in both appearances (build/shots/plan_conflict_*.png).

#include "plan_screens_support.h"

#include "event/app_events.h"
#include "data/sync/code_word_plan_conflict_resolver.h"
#include "pages/statistic/plan/code_word_plan_conflict_dialog.h"
#include "pages/statistic/plan/code_word_plan_parts.h"
#include "utils/time_util.h"
#include "widget/accessible_info.h"

#include <optional>

using namespace plans;

namespace {

using View = CodeWordPlanConflictView;

// Both plans get the same series and first day, so the two cards can differ only in what the
// arguments set. A value of 0 for updatedAt stands for a plan with no recorded change.
CodeWordPlanEntity conflictDialogPlan(const QString &id, qint64 cycleType, qint64 mode, qint64 daily, qint64 cycle,
                                      qint64 updatedAt)
{
    CodeWordPlanEntity plan;
    plan.id = id;
    plan.seriesId = QStringLiteral("s");
    plan.cycleType = cycleType;
    plan.cycleTargetMode = mode;
    plan.dailyTarget = daily;
    plan.cycleTarget = cycle;
    plan.effectiveDate = QStringLiteral("2026-01-05");
    plan.updatedAt = updatedAt;
    return plan;
}

class PlanConflictDialog : public PlanScreensTest {
protected:
    // Asks through the dialog; the answer lands in `kept` or `failure`.
    void ask(const CodeWordPlanEntity &local, const CodeWordPlanEntity &cloud)
    {
        // The lambda captures nothing and takes the plans by value. A coroutine keeps its
        // parameters in its own frame, while captures would live in `runner`, which is gone once
        // ask() returns with the question still open.
        auto runner = [](CodeWordPlanEntity l, CodeWordPlanEntity c, PlanConflictDialog *test) -> QCoro::Task<> {
            try {
                // The dialog object is a temporary that ends with this statement, before the await
                // below. The task returned by show() therefore has to carry on without it.
                QCoro::Task<bool> asking = CodeWordPlanConflictDialog(l, c).show();
                const bool keepLocal = co_await asking;
                test->kept.push_back(keepLocal);
            } catch (const WriterDatabaseSessionChangedException &) {
                // This handler stands before the general one, so a session change is recorded
                // under a fixed word and other exceptions under their own text. The account switch
                // test tells the two apart by it.
                test->failure = QStringLiteral("session");
            } catch (const std::exception &error) {
                test->failure = QString::fromUtf8(error.what());
            }
        };
        // Detached, so ask() returns while the question is still waiting. The coroutine writes to
        // the fixture later, when a test clicks, presses a key or dismisses the dialog.
        core::spawnDetached(runner(local, cloud, this), QStringLiteral("test"));
        advance(300);
    }
    // Looked up again on every call, because each ask() opens another dialog. A pointer taken from
    // it serves just the dialog that was open at that moment.
    View *view() const { return dialog<View>(CodeWordPlanConflictDialog::kTag); }
    bool isOpen() const { return DialogLayer::isShowing(QString::fromLatin1(CodeWordPlanConflictDialog::kTag)); }

    // The two plans differ in every row of the cards except the first day: weekly, custom and
    // never updated here, monthly, automatic and dated for the cloud.
    CodeWordPlanEntity local = conflictDialogPlan(QStringLiteral("l"), 1, 2, 3000, 20000, 0);
    // 2026-01-05 10:30 UTC+8.
    CodeWordPlanEntity cloud = conflictDialogPlan(QStringLiteral("c"), 2, 1, 2000, 60000, 1767580200000);
    // One entry for each answer, true for the local plan and false for the cloud one. Being a
    // list, it would show a second answer to the same question, which a single flag would hide.
    QList<bool> kept;
    // Stays empty unless the awaited question ends in an exception.
    std::optional<QString> failure;
};

} // namespace

TEST_F(PlanConflictDialog, TheConfirmButtonWaitsForAChoiceAndTheTextsFollowIt)
{
    ask(local, cloud);
    View *v = view();
    ASSERT_NE(v, nullptr);

    // The cards: this device's plan on the left, the account's on the right.
    using Rows = QList<QPair<QString, QString>>;
    // A custom plan shows its stored cycle target, 20000, and not 7 times the daily 3000, which
    // would be 21000. The updatedAt of 0 is shown as no record instead of a date in 1970.
    EXPECT_EQ(v->localCard()->rows(), (Rows{{"计划周期", "周计划"},
                                            {"每日目标", "3000 字"},
                                            {"每周目标", "20000 字"},
                                            {"生效日期", "2026-01-05"},
                                            {"目标方式", "自定义"},
                                            {"最近更新", "暂无记录"}}));
    // An automatic plan shows the computed target: 2000 a day over a month of 31 days is 62000,
    // although 60000 is stored. The time in the last row is the local one, so the expectation
    // holds in UTC+8.
    EXPECT_EQ(v->cloudCard()->rows(), (Rows{{"计划周期", "月计划"},
                                            {"每日目标", "2000 字"},
                                            {"每月目标", "62000 字（自动）"},
                                            {"生效日期", "2026-01-05"},
                                            {"目标方式", "自动计算"},
                                            {"最近更新", "2026-01-05 10:30"}}));
    EXPECT_LT(v->localCard()->geometry().right(), v->cloudCard()->geometry().left());
    EXPECT_EQ(AccessibleInfo::role(v->localCard()), QAccessible::Button);
    EXPECT_EQ(v->localCard()->accessibleName(), QStringLiteral("选择本机计划"));
    EXPECT_EQ(v->cloudCard()->accessibleName(), QStringLiteral("选择云端计划"));

    // Nothing chosen: the confirm button is disabled, and neither it nor Enter answers.
    EXPECT_EQ(v->choice(), View::Choice::none);
    EXPECT_EQ(v->noteText(), QStringLiteral("未被选择的计划只会结束，不会删除。已有的码字统计和计划历史都会完整保留。"));
    EXPECT_EQ(v->confirmButton()->text(), QStringLiteral("请先选择一份计划"));
    EXPECT_FALSE(v->confirmButton()->isEnabled());
    click(v->confirmButton());
    key(v, Qt::Key_Return);
    // Escape and the mask do not close it.
    key(v, Qt::Key_Escape);
    click(DialogLayer::find(QString::fromLatin1(CodeWordPlanConflictDialog::kTag)).overlay(), QPoint(5, 5));
    // Gives a close that was started by mistake time to finish. Without the wait the dialog could
    // still count as showing, and the answer, which comes after closing, would not have arrived
    // yet.
    advance(300);
    ASSERT_TRUE(isOpen());
    EXPECT_TRUE(kept.isEmpty());

    click(v->localCard());
    EXPECT_EQ(v->choice(), View::Choice::local);
    EXPECT_TRUE(v->localCard()->isSelected());
    EXPECT_TRUE(AccessibleInfo::isSelected(v->localCard()));
    EXPECT_EQ(v->noteText(), QStringLiteral("确认后，本机计划将上传并继续生效；云端计划会结束并保留在历史记录中。"));
    EXPECT_EQ(v->confirmButton()->text(), QStringLiteral("确认使用本机计划"));
    EXPECT_TRUE(v->confirmButton()->isEnabled());

    click(v->cloudCard());
    EXPECT_EQ(v->choice(), View::Choice::cloud);
    EXPECT_FALSE(v->localCard()->isSelected());
    EXPECT_TRUE(v->cloudCard()->isSelected());
    EXPECT_EQ(v->noteText(), QStringLiteral("确认后，云端计划将同步到本机并继续生效；本机计划会结束并保留在历史记录中。"));
    EXPECT_EQ(v->confirmButton()->text(), QStringLiteral("确认使用云端计划"));
    click(v->cloudCard());
    EXPECT_EQ(v->choice(), View::Choice::cloud) << "a click on the chosen card keeps it";

    // Confirmed twice: one answer, after the dialog closed.
    click(v->confirmButton());
    // The second click and Enter come before time is advanced for closing, so they test that a
    // confirmed dialog takes no further answer. `v` is not used after that wait.
    click(v->confirmButton());
    key(v, Qt::Key_Return);
    advance(300);
    EXPECT_FALSE(isOpen());
    // The cloud card was chosen last, hence false. A single entry shows that the repeated
    // confirmations added nothing.
    EXPECT_EQ(kept, QList<bool>{false});
    EXPECT_FALSE(failure);

    // The keyboard way: the arrows choose, Enter confirms.
    ask(local, cloud);
    ASSERT_NE(view(), nullptr);
    // Right and then Left ends on the left card, so Enter keeps the local plan. `kept` was not
    // cleared, and the new true follows the false of the first round.
    key(view(), Qt::Key_Right);
    key(view(), Qt::Key_Left);
    key(view(), Qt::Key_Return);
    advance(300);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(kept, (QList<bool>{false, true}));
}

TEST_F(PlanConflictDialog, AnAccountSwitchWhileItIsOpenEndsTheQuestionWithTheSessionError)
{
    ask(local, cloud);
    ASSERT_TRUE(isOpen());
    // A card is selected but not confirmed. When the session ends, `kept` must stay empty, which
    // shows that a selection alone is never passed on as an answer.
    click(view()->localCard());
    // Another session event of the same session changes nothing.
    eventBus.fire(AccountSessionChangedEvent(account->sessionGeneration()));
    advance(300);
    ASSERT_TRUE(isOpen());

    // The login comes before the event, so that the event carries the generation of the new
    // session. The event fired earlier carried the unchanged generation and had to leave the
    // dialog open.
    account->login(9, QStringLiteral("token-9"));
    eventBus.fire(AccountSessionChangedEvent(account->sessionGeneration()));
    advance(0);
    advance(300);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(failure, QStringLiteral("session"));
    EXPECT_TRUE(kept.isEmpty());

    // Closed any other way without a choice, the question fails rather than waits.
    failure.reset();
    ask(local, cloud);
    ASSERT_TRUE(isOpen());
    // Closes the dialog from outside with nothing selected. The waiting coroutine must then be
    // resumed with an exception; otherwise it would hang and `failure` would stay empty.
    settle(DialogLayer::dismissAll(false));
    EXPECT_TRUE(failure.has_value());
    // An empty optional also differs from the text, so this check means something only together
    // with has_value() above.
    EXPECT_NE(failure, QStringLiteral("session"));
    EXPECT_TRUE(kept.isEmpty());
}

TEST_F(PlanConflictDialog, InstalledItIsTheQuestionSyncAsks)
{
    // Emptied first, so that the chooser read back below can only come from install().
    CodeWordPlanConflictResolver::setChooser({});
    CodeWordPlanConflictDialog::install();
    const CodeWordPlanConflictResolver::Chooser chooser = CodeWordPlanConflictResolver::chooser();
    ASSERT_TRUE(chooser);
    std::optional<bool> answer;
    auto runner = [](CodeWordPlanConflictResolver::Chooser choose, CodeWordPlanEntity l, CodeWordPlanEntity c,
                     std::optional<bool> *out) -> QCoro::Task<> {
        // Goes through the stored chooser instead of the dialog class, the way a caller that knows
        // nothing of the dialog would ask.
        QCoro::Task<bool> asking = choose(l, c);
        *out = co_await asking;
    };
    core::spawnDetached(runner(chooser, local, cloud, &answer), QStringLiteral("test"));
    advance(300);
    ASSERT_TRUE(isOpen());
    click(view()->localCard());
    click(view()->confirmButton());
    advance(300);
    // An optional without a value is not equal to true, so a question that never got its answer
    // fails here too.
    EXPECT_EQ(answer, true);
    // The chooser is static and outlives the test. It is emptied again so that a later test in the
    // same process does not open this dialog.
    CodeWordPlanConflictResolver::setChooser({});
}

TEST_F(PlanConflictDialog, Screens)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useDarkMode(dark);
        ask(local, cloud);
        ASSERT_NE(view(), nullptr);
        shoot(QStringLiteral("conflict_none"));
        click(view()->localCard());
        shoot(QStringLiteral("conflict_local"));
        click(view()->cloudCard());
        shoot(QStringLiteral("conflict_cloud"));
        // Nothing overlaps: the cards stand side by side above the note.
        View *v = view();
        // Only the top edge of the note matters, so its corner is mapped into the view and given a
        // size of one pixel. Mapping makes it comparable with the cards even if their parents
        // differ.
        const QRect note = QRect(v->findChild<QWidget *>(QStringLiteral("planConflictNote"))->mapTo(v, QPoint()),
                                 QSize(1, 1));
        // The mapped point lies just below the card's last row of pixels. The strict comparison
        // therefore demands a gap between card and note, not merely that they do not overlap.
        EXPECT_LT(v->localCard()->mapTo(v, QPoint(0, v->localCard()->height())).y(), note.top());
        // Answers the question so that the next appearance starts with a fresh dialog. The cloud
        // card was selected last in both rounds, which gives the two false entries checked at the
        // end.
        click(view()->confirmButton());
        advance(300);
    }
    EXPECT_EQ(kept, (QList<bool>{false, false}));
}
