// A whole sync run that meets two writing plans in force, answered through the real
// conflict dialog on a main window: the author's choice is stored and uploaded, and an
// account switch while the dialog is open ends the run instead of leaving it waiting.

#include "writing_push_support.h"

#include "core/clock.h"
#include "entity/statistic/code_word_plan_util.h"
#include "pages/statistic/plan/code_word_plan_conflict_dialog.h"
#include "pages/statistic/plan/code_word_plan_parts.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QTest>

using conflicttest::WritingPushTest;

namespace {

// The run stops at the conflict until the dialog is answered, so the test cannot simply wait for
// it. It starts the run detached, drives replies and virtual time until the dialog is up, and
// clicks as the author would.
class PlanConflictThroughTheDialog : public WritingPushTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the run needs its account and service; the window
        // and its dialog host must exist before a run can show the dialog.
        WritingPushTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1150, 800);
        host = new DialogLayerHost(window.get());
        host->setPage(new QWidget);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
        CodeWordPlanConflictDialog::install();
    }
    void TearDown() override
    {
        // The window goes while the virtual clock still exists, so that work left pending by its
        // closing can run before the base fixture is taken down.
        window.reset();
        vt->runPending();
        WritingPushTest::TearDown();
    }

    // Starts a whole run without waiting for it.
    void startSync()
    {
        // The test is passed as a parameter and not captured. A coroutine copies its parameters
        // into its own frame, while captures live in the lambda object, which is gone as soon as
        // startSync returns and the run is still going.
        auto runner = [](PlanConflictThroughTheDialog *test) -> QCoro::Task<> {
            QCoro::Task<> syncing = test->engine().doSync(SyncTriggerSource::manual);
            co_await syncing;
            test->runEnded = true;
        };
        core::spawnDetached(runner(this), QStringLiteral("test sync"));
    }
    // Lets the service's replies and the database's answers in, with virtual time moving.
    void until(const std::function<bool()> &done, const char *what)
    {
        // Each check moves the virtual clock by 16 ms and delivers posted events; without that,
        // timers in the run or the dialog would stand still and the condition might never be met.
        const bool met = testenv::waitUntil(
            [&] {
                vt->advance(16);
                QCoreApplication::sendPostedEvents();
                return done();
            },
            20000);
        ASSERT_TRUE(met) << what;
    }
    CodeWordPlanConflictView *dialogView() const
    {
        // Null while no dialog with this tag is open, so the tests use it both to wait for the
        // dialog and to see that it has closed.
        const DialogHandle handle = DialogLayer::find(QString::fromLatin1(CodeWordPlanConflictDialog::kTag));
        return handle.isOpen() ? dynamic_cast<CodeWordPlanConflictView *>(handle.content()) : nullptr;
    }
    void click(QWidget *w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        vt->advance(0);
    }
    QString today() const { return CodeWordPlanUtil::dateKey(core::Clock::instance().now()); }

    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    bool runEnded = false;
};

} // namespace

TEST_F(PlanConflictThroughTheDialog, TheAuthorsChoiceIsStoredAndTheRunFinishes)
{
    for (const bool keepLocal : {false, true}) {
        SCOPED_TRACE(keepLocal ? "local kept" : "cloud kept");
        const QString p = keepLocal ? QStringLiteral("p1") : QStringLiteral("p2");
        const QString q = keepLocal ? QStringLiteral("q1") : QStringLiteral("q2");
        clearPlans();
        // The two plans differ in visible ways: the cloud's has a daily target of 4000, the local
        // one another cycle type. The card texts checked below show that each plan landed on its
        // own side.
        CodeWordPlanEntity theirs = planRow(q, QStringLiteral("cloud-series"), 1);
        theirs.dailyTarget = 4000;
        putCloudPlan(theirs);
        CodeWordPlanEntity mine = planRow(p, QStringLiteral("local-series"), 1);
        mine.cycleType = 1;
        addPlan(mine);
        events.clear();
        runEnded = false;

        startSync();
        until([this] { return dialogView() != nullptr; }, "the dialog asks");
        CodeWordPlanConflictView *view = dialogView();
        EXPECT_EQ(view->localCard()->rows().front().second, QStringLiteral("周计划"));
        EXPECT_EQ(view->cloudCard()->rows().at(1).second, QStringLiteral("4000 字"));
        // Clicking a card only selects it; the choice takes effect with the confirm button.
        click(keepLocal ? view->localCard() : view->cloudCard());
        click(view->confirmButton());
        until([this] { return runEnded; }, "the run ends");
        deliver();

        ASSERT_TRUE(lastEvent(SyncStatus::finished)) << errors().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(lastEvent(SyncStatus::error));
        const CodeWordPlanEntity local = plan(p);
        const CodeWordPlanEntity cloud = plan(q);
        // Exactly one of the two stays in force. If the cloud's plan wins, the local one ends
        // today instead of being deleted, and reaches the cloud with status 2.
        EXPECT_EQ(local.isActive(), keepLocal);
        EXPECT_EQ(cloud.isActive(), !keepLocal);
        if (!keepLocal) EXPECT_EQ(local.endDate, today());
        EXPECT_EQ(count(QStringLiteral("code_word_plan"), QStringLiteral("dirty=1")), 0) << "everything went up";
        EXPECT_EQ(count(QStringLiteral("code_word_plan"), QStringLiteral("status=1")), 1) << "one plan in force";
        const auto cloudP = records->record(kUser, QStringLiteral("codeWordPlan"), p);
        ASSERT_TRUE(cloudP);
        EXPECT_EQ((*cloudP)["status"], keepLocal ? 1 : 2);
    }
}

TEST_F(PlanConflictThroughTheDialog, AnAccountSwitchWhileTheDialogIsOpenEndsTheRun)
{
    putCloudPlan(planRow(QStringLiteral("q"), QStringLiteral("t"), 1));
    const CodeWordPlanEntity mine = planRow(QStringLiteral("p"), QStringLiteral("s"), 1);
    addPlan(mine);

    startSync();
    until([this] { return dialogView() != nullptr; }, "the dialog asks");
    // A card is selected but not confirmed when the account changes, so there is a half-made
    // choice that must not be stored.
    click(dialogView()->localCard());
    login(kOtherUser);
    until([this] { return runEnded; }, "the run ends instead of waiting");
    deliver();
    EXPECT_EQ(dialogView(), nullptr);
    EXPECT_FALSE(lastEvent(SyncStatus::finished));

    // The first account has to be logged in again before its plans can be read. Its own plan is
    // unchanged down to every field in the JSON, and the cloud's plan was not taken in.
    login(kUser);
    EXPECT_EQ(plan(QStringLiteral("p")).toJson(), mine.toJson()) << "nothing of the choice was stored";
    EXPECT_FALSE(findPlan(QStringLiteral("q")));
}
