// The writing-plan pull against the fake service and a real account database: which
// cloud plan is compared, when the author is asked, what the answer keeps, the usn rule
// of the other rows, and a choice that could not be stored.

#include "sync_pull_support.h"

#include "data/sync/sync_pull_plans.h"
#include "entity/statistic/code_word_plan_conflict_util.h"

#include <stdexcept>

using namespace pulltest;

namespace {

// Seeds writing plans in code_word_plan and in the fake cloud, runs the plan pull, and checks what
// each row holds afterwards and how often the author was asked. A dirty local plan in force
// (status 1) is set against the cloud's active plan with the highest usn; if they conflict,
// steps->planChoice gives the author's answer and steps->planConflicts records the question. True
// keeps the local plan, false takes the cloud's, an exception stops the pull, and no answer leaves
// the conflict undecided. The conflict test and the choice of the cloud plan are also checked
// directly on entities, without a database.
class PullPlans : public SyncPullTest {
protected:
    bool pullPlans() { return pull(SyncPullPlans::pullCodeWordPlan, 0, false); }

    // The fixed columns hold the same values as in putCloud, so a local and a cloud plan of the
    // same id differ in substance only by the daily target, status or date a test passes.
    void addLocal(const QString &id, qint64 status, qint64 rowUsn, qint64 dirty, qint64 dailyTarget,
                  const QString &effectiveDate = QStringLiteral("2026-01-01"))
    {
        exec(QStringLiteral("INSERT INTO code_word_plan(id,userId,seriesId,revision,cycleType,dailyTarget,cycleTargetMode,"
                            "cycleTarget,effectiveDate,endDate,status,usn,dirty,createdAt,updatedAt) "
                            "VALUES('%1',7,'s1',1,2,%2,2,60000,'%3','',%4,%5,%6,1,1)")
                 .arg(id)
                 .arg(dailyTarget)
                 .arg(effectiveDate)
                 .arg(status)
                 .arg(rowUsn)
                 .arg(dirty));
    }
    // The cloud's row under usn `rowUsn`.
    void putCloud(const QString &id, qint64 status, qint64 rowUsn, qint64 dailyTarget)
    {
        // The put takes the next number of the counter, so the counter is set one below the usn
        // wanted.
        usn.set(kUser, rowUsn - 1);
        records->put(kUser, QStringLiteral("codeWordPlan"),
                     {{"id", id.toStdString()}, {"userId", 7}, {"seriesId", "s1"}, {"revision", 1}, {"cycleType", 2},
                      {"dailyTarget", dailyTarget}, {"cycleTargetMode", 2}, {"cycleTarget", 60000},
                      {"effectiveDate", "2026-01-01"}, {"endDate", ""}, {"status", status}, {"createdAt", 1},
                      {"updatedAt", 2}});
    }
    // Gives "dailyTarget/usnN/dirtyN", or "none" if there is no such row. The daily target shows
    // whose version is stored, as the tests give each side a different one.
    QString plan(const QString &id)
    {
        const core::SqlRows rows = testenv::await(
            TBBase(WriterSession::capture())
                .rawQuery(QStringLiteral("SELECT dailyTarget,usn,dirty FROM code_word_plan WHERE id=?"), core::sqlArgs(id)));
        if (rows.empty()) return QStringLiteral("none");
        return QStringLiteral("%1/usn%2/dirty%3")
            .arg(rows.front().value(0).toInt64())
            .arg(rows.front().value(1).toInt64())
            .arg(rows.front().value(2).toInt64());
    }
};

// Fields not set here keep the entity's defaults, so two plans built with the same id differ only
// in usn until a case changes one.
CodeWordPlanEntity pullPlansEntity(const QString &id, qint64 rowUsn, qint64 status = 1)
{
    CodeWordPlanEntity plan;
    plan.id = id;
    plan.seriesId = QStringLiteral("s1");
    plan.effectiveDate = QStringLiteral("2026-01-01");
    plan.usn = rowUsn;
    plan.status = status;
    return plan;
}

} // namespace

// Two rules meet here: plans with different ids conflict whatever their usn, and plans with the
// same id conflict only if the cloud's usn is higher and a field that shapes the plan differs.
TEST(CodeWordPlanConflict, OnlyANewerCloudCopyThatShapesThePlanOtherwiseConflicts)
{
    struct Case {
        const char *name;
        std::function<void(CodeWordPlanEntity &local, CodeWordPlanEntity &cloud)> change;
        bool conflict;
    };
    // Each case starts from plan p with usn 3 here and usn 9 in the cloud. A changed value must
    // differ from the entity's default, or the case changes nothing.
    const std::vector<Case> cases = {
        {"same row, nothing differs", [](auto &, auto &) {}, false},
        {"another row", [](auto &, auto &cloud) { cloud.id = QStringLiteral("other"); }, true},
        {"another row, same content, older", [](auto &local, auto &cloud) {
             cloud.id = QStringLiteral("other");
             // Local usn 99 against 9: being newer doesn't prevent the conflict when the ids
             // differ.
             local.usn = 99;
         }, true},
        {"local not older", [](auto &local, auto &cloud) {
             // 9 against 9: an equal usn already counts as not older, so the changed daily target
             // is ignored.
             local.usn = 9;
             cloud.dailyTarget = 1;
         }, false},
        {"series", [](auto &, auto &cloud) { cloud.seriesId = QStringLiteral("s2"); }, true},
        {"revision", [](auto &, auto &cloud) { cloud.revision = 2; }, true},
        {"cycle", [](auto &, auto &cloud) { cloud.cycleType = 1; }, true},
        {"daily target", [](auto &, auto &cloud) { cloud.dailyTarget = 3000; }, true},
        {"target mode", [](auto &, auto &cloud) { cloud.cycleTargetMode = 2; }, true},
        {"cycle target", [](auto &, auto &cloud) { cloud.cycleTarget = 1; }, true},
        {"effective date", [](auto &, auto &cloud) { cloud.effectiveDate = QStringLiteral("2026-02-01"); }, true},
        {"end date", [](auto &, auto &cloud) { cloud.endDate = QStringLiteral("2026-02-01"); }, true},
        {"status", [](auto &, auto &cloud) { cloud.status = 2; }, true},
        {"who and when only", [](auto &, auto &cloud) {
             // Owner, dirty mark and times don't shape the plan. The usn itself doesn't either,
             // since the first case differs only in that.
             cloud.userId = 8;
             cloud.dirty = 1;
             cloud.createdAt = 5;
             cloud.updatedAt = 6;
         }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CodeWordPlanEntity local = pullPlansEntity(QStringLiteral("p"), 3);
        CodeWordPlanEntity cloud = pullPlansEntity(QStringLiteral("p"), 9);
        c.change(local, cloud);
        EXPECT_EQ(CodeWordPlanConflictUtil::hasConflict(local, cloud), c.conflict);
    }
}

TEST(CodeWordPlanConflict, ThePagesPlanInForceIsTheActiveRowWithTheHighestUsnTheEarlierOnATie)
{
    // "ended" has the highest usn, 20, but status 2 rules it out. Then b and c tie at 9 and b,
    // being earlier in the list, wins over a with 7.
    const QList<CodeWordPlanEntity> rows = {
        pullPlansEntity(QStringLiteral("a"), 7), pullPlansEntity(QStringLiteral("ended"), 20, 2),
        pullPlansEntity(QStringLiteral("b"), 9), pullPlansEntity(QStringLiteral("c"), 9)};
    EXPECT_EQ(SyncPullPlans::cloudActivePlan(rows)->id.value(), QStringLiteral("b"));
    // With no active row there is no plan to compare, so the result is empty rather than the
    // newest ended one.
    EXPECT_FALSE(SyncPullPlans::cloudActivePlan({pullPlansEntity(QStringLiteral("x"), 3, 2)}).has_value());
}

// The local plan (usn 2, dirty) is compared with the cloud's "mine" at usn 9: a is active but only
// at 7, and old has usn 10 but has ended.
TEST_F(PullPlans, TheAuthorIsAskedAboutTheNewestCloudPlanInForceAndKeepingLocalSkipsOnlyItsRow)
{
    addLocal(QStringLiteral("mine"), 1, 2, 1, 1500);
    putCloud(QStringLiteral("a"), 1, 7, 2000);
    putCloud(QStringLiteral("mine"), 1, 9, 4000);
    putCloud(QStringLiteral("old"), 2, 10, 1000);
    // True means that the local plan is kept.
    steps->planChoice = [](const CodeWordPlanEntity &, const CodeWordPlanEntity &) { return true; };
    PullEventLog log;
    EXPECT_TRUE(pullPlans());
    ASSERT_EQ(steps->planConflicts.size(), 1);
    // The first of the pair is the local plan and the second the cloud's.
    EXPECT_EQ(steps->planConflicts.front().first.id.value(), QStringLiteral("mine"));
    EXPECT_EQ(steps->planConflicts.front().second.id.value(), QStringLiteral("mine")) << "usn 9 over usn 7";
    EXPECT_EQ(plan(QStringLiteral("mine")), QStringLiteral("1500/usn2/dirty1")) << "kept as the author chose";
    EXPECT_EQ(plan(QStringLiteral("a")), QStringLiteral("2000/usn7/dirty0"));
    EXPECT_EQ(plan(QStringLiteral("old")), QStringLiteral("1000/usn10/dirty0"));
    // The notice names all rows of the page, including "mine", which was not stored.
    EXPECT_EQ(log.syncing(), QStringList{QStringLiteral("codeWordPlan:a,mine,old")});
    // One update for the page, not one for each row.
    EXPECT_EQ(log.planUpdates, 1);
}

TEST_F(PullPlans, RowsWithoutAConflictFollowTheUsnRule)
{
    struct Case {
        const char *name;
        qint64 localUsn;
        qint64 localDirty;
        qint64 localStatus;
        const char *expected;
    };
    // The cloud's row: usn 5, daily target 3000. The local one holds 1000.
    const Case cases[] = {
        {"clean and equal usn: overwritten", 5, 0, 2, "3000/usn5/dirty0"},
        {"clean and older: overwritten", 4, 0, 1, "3000/usn5/dirty0"},
        {"clean and newer: left", 6, 0, 1, "1000/usn6/dirty0"},
        {"dirty ended plan: left", 4, 1, 2, "1000/usn4/dirty1"},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for every round, so that no round meets the row of an earlier one.
        const QString id = QStringLiteral("p%1").arg(++round);
        addLocal(id, c.localStatus, c.localUsn, c.localDirty, 1000);
        putCloud(id, 1, 5, 3000);
        EXPECT_TRUE(pull(SyncPullPlans::pullCodeWordPlan, 4, false));
        EXPECT_EQ(plan(id), QString::fromLatin1(c.expected));
        EXPECT_TRUE(steps->planConflicts.isEmpty()) << "no dirty plan in force: nobody is asked";
        exec(QStringLiteral("DELETE FROM code_word_plan"));
        // The cloud row has to go too: at usn 5 it lies after the starting point 4 and would come
        // down again in the next round.
        records->erase(kUser, QStringLiteral("codeWordPlan"), id);
    }
}

// The ids differ, so the two plans conflict although the local one is merely another row. Taking
// the cloud's adds "theirs"; "mine" isn't in the page, so it keeps its target, usn and dirty mark.
TEST_F(PullPlans, TakingTheCloudPlanStoresTheWholePage)
{
    addLocal(QStringLiteral("mine"), 1, 2, 1, 1500);
    putCloud(QStringLiteral("theirs"), 1, 8, 2500);
    steps->planChoice = [](const CodeWordPlanEntity &, const CodeWordPlanEntity &) { return false; };
    EXPECT_TRUE(pullPlans());
    EXPECT_EQ(steps->planConflicts.size(), 1);
    EXPECT_EQ(plan(QStringLiteral("theirs")), QStringLiteral("2500/usn8/dirty0"));
    EXPECT_EQ(plan(QStringLiteral("mine")), QStringLiteral("1500/usn2/dirty1"));
}

TEST_F(PullPlans, AChoiceThatCannotBeStoredStopsThePullWithNothingStored)
{
    addLocal(QStringLiteral("mine"), 1, 2, 1, 1500);
    putCloud(QStringLiteral("theirs"), 1, 8, 2500);
    // The return type must be written out: a lambda that only throws is deduced as void and
    // couldn't stand for a choice returning bool.
    steps->planChoice = [](const CodeWordPlanEntity &, const CodeWordPlanEntity &) -> bool {
        throw std::runtime_error("计划已修改，请重新同步");
    };
    PullEventLog log;
    EXPECT_FALSE(pullPlans());
    EXPECT_EQ(log.errors(), QStringList{QString::fromUtf8(SyncPullPlans::kChoiceFailed)});
    // The choice comes before anything is written, so a failure there leaves both plans as they
    // were and sends no update.
    EXPECT_EQ(plan(QStringLiteral("theirs")), QStringLiteral("none"));
    EXPECT_EQ(plan(QStringLiteral("mine")), QStringLiteral("1500/usn2/dirty1"));
    EXPECT_EQ(log.planUpdates, 0);
}

// No planChoice is set, so the question is raised and recorded but gets no answer. Unlike a choice
// that throws, this doesn't fail the pull: only the contested row is held back.
TEST_F(PullPlans, WithoutTheDialogAConflictStaysUndecidedAndThePlansAreLeftOutOfTheRun)
{
    addLocal(QStringLiteral("mine"), 1, 2, 1, 1500);
    putCloud(QStringLiteral("ended"), 2, 6, 900);
    putCloud(QStringLiteral("theirs"), 1, 8, 2500);
    // Created before the pull, so that it catches the line about the step left out.
    testenv::LogCapture capture;
    PullEventLog log;
    EXPECT_TRUE(pullPlans()) << "the pull goes on";
    EXPECT_TRUE(log.errors().isEmpty());
    EXPECT_EQ(steps->planConflicts.size(), 1);
    EXPECT_TRUE(capture.contains(QString::fromUtf8(SyncRunSteps::kStepLeftOutLog) +
                                 QStringLiteral("_resolveCodeWordPlanConflict")));
    EXPECT_EQ(plan(QStringLiteral("theirs")), QStringLiteral("none")) << "nobody chose it";
    EXPECT_EQ(plan(QStringLiteral("mine")), QStringLiteral("1500/usn2/dirty1")) << "nor against it";
    EXPECT_EQ(plan(QStringLiteral("ended")), QStringLiteral("900/usn6/dirty0")) << "the rest of the page is stored";
    // The run keeps a note of what it left out, with the kind of data, so the undecided plans
    // aren't taken for fully pulled.
    ASSERT_EQ(engine()->runGaps().size(), 1);
    EXPECT_EQ(engine()->runGaps().front().what, QStringLiteral("码字计划"));
    EXPECT_EQ(engine()->runGaps().front().pulledKind, std::optional<SyncPullKind>(SyncPullKind::codeWordPlan));
}

TEST_F(PullPlans, ARefusedPageAndAFailingTransactionEachReportOnce)
{
    putCloud(QStringLiteral("theirs"), 1, 8, 2500);
    // First failure: the request is refused before any row arrives, and the server's message is
    // both reported and logged.
    records->faults.refusePulls = true;
    testenv::LogCapture capture;
    PullEventLog refused;
    EXPECT_FALSE(pullPlans());
    EXPECT_EQ(refused.errors(), QStringList{QStringLiteral("服务器繁忙")});
    EXPECT_TRUE(capture.contains(QStringLiteral("下载码字计划失败:服务器繁忙")));

    // The fault must be lifted, or the second pull would stop at the request and never reach the
    // trigger.
    records->faults = {};
    // Second failure: the page arrives but every insert is refused, so the error is
    // kTransactionFailed and no plan is stored.
    exec(QStringLiteral("CREATE TRIGGER pull_plans_refuse BEFORE INSERT ON code_word_plan BEGIN "
                        "SELECT RAISE(ABORT, 'disk full'); END"));
    PullEventLog failed;
    EXPECT_FALSE(pullPlans());
    EXPECT_EQ(failed.errors(), QStringList{QString::fromUtf8(SyncPullPlans::kTransactionFailed)});
    EXPECT_EQ(plan(QStringLiteral("theirs")), QStringLiteral("none"));
}
