// The push of writing plans and the author's choice between two plans, against the
// fake service's conflict rules, on a real account database.

#include "writing_push_support.h"

#include "core/clock.h"
#include "data/local/mapper/tb_code_word_plan.h"
#include "data/sync/sync_pull_plans.h"
#include "data/sync/sync_push_plans.h"
#include "entity/statistic/code_word_plan_conflict_util.h"
#include "entity/statistic/code_word_plan_util.h"

using conflicttest::WritingPushTest;

namespace {

// Tests set the local side with addPlan and the cloud side with putCloudPlan, run a step with
// push, then compare both stores. The helpers here supply date keys, a look at one cloud record
// and a canned reply for plan pushes.
class PlanPush : public WritingPushTest {
protected:
    // The clock is read at each call, so an expected date follows the application's clock and not
    // a date written into the test. The choice itself stamps end dates in this same key format.
    QString today() const { return CodeWordPlanUtil::dateKey(core::Clock::instance().now()); }
    QString yesterday() const { return CodeWordPlanUtil::dateKey(core::Clock::instance().now().addDays(-1)); }

    // A plan the cloud does not hold comes back as a null JSON value. Reading a field of it gives
    // null again, so a comparison with a number fails as an ordinary expectation and no empty
    // optional is dereferenced.
    nlohmann::ordered_json cloudPlan(const QString &id)
    {
        const auto found = records->record(kUser, QStringLiteral("codeWordPlan"), id);
        return found ? *found : nlohmann::ordered_json();
    }

    // Answers every plan push with `data`.
    void answerPlanPushesWith(std::function<nlohmann::ordered_json()> data)
    {
        // The gate outlives this call, so it keeps its own copy of `data`. It runs `data` anew for
        // each plan push and stays in place until another gate is assigned, which is how one test
        // can change the answer halfway.
        records->pushGate = [data](qint64, const QString &kind,
                                   const nlohmann::ordered_json &) -> std::optional<fake::Reply> {
            if (kind != QLatin1String("codeWordPlan")) return std::nullopt;
            return fake::Reply::envelope(200, QStringLiteral("ok"), data());
        };
    }
};

// Only identity, series, number and start date are set; status, usn and the rest keep the entity's
// defaults. Nothing here touches a database, so the choice rules can be tested as plain functions
// on two values.
CodeWordPlanEntity utilPlan(const QString &id, const QString &series, qint64 revision, const QString &effective)
{
    CodeWordPlanEntity plan;
    plan.id = id;
    plan.seriesId = series;
    plan.revision = revision;
    plan.effectiveDate = effective;
    return plan;
}

} // namespace

TEST(CodeWordPlanChoice, TheChosenPlanContinuesAndTheOtherOneEnds)
{
    // A fixed moment turns the dates that depend on "now" into literals: a cloud plan that loses
    // may end the day before, 2024-06-09, and a local plan that loses ends on the day itself,
    // 2024-06-10.
    const QDateTime now(QDate(2024, 6, 10), QTime(9, 30));
    struct Case {
        const char *name;
        CodeWordPlanEntity local;
        CodeWordPlanEntity cloud;
        bool keepLocal;
        qint64 localRevision;
        qint64 localStatus;
        QString localEnd;
        qint64 cloudStatus;
        QString cloudEnd;
    };
    // In one series the kept local plan must outrank the cloud's: 3 against 4 becomes 5, while 6
    // is already ahead and stays. Across two series the numbers do not compete, so 3 stays. The
    // losing cloud plan ends the day before the local start, 2024-03-05 giving 2024-03-04, but
    // only in one series and with a readable date; otherwise it ends the day before now.
    const Case cases[] = {
        {"local, one series, behind", utilPlan("l", "s", 3, "2024-03-05"), utilPlan("c", "s", 4, "2024-01-01"), true, 5,
         1, "", 2, "2024-03-04"},
        {"local, one series, ahead", utilPlan("l", "s", 6, "2024-03-05"), utilPlan("c", "s", 4, "2024-01-01"), true, 6,
         1, "", 2, "2024-03-04"},
        {"local, two series", utilPlan("l", "s", 3, "2024-03-05"), utilPlan("c", "t", 4, "2024-01-01"), true, 3, 1, "",
         2, "2024-06-09"},
        {"local, unreadable start", utilPlan("l", "s", 3, "三月五日"), utilPlan("c", "s", 4, "2024-01-01"), true, 5, 1,
         "", 2, "2024-06-09"},
        {"cloud, one series", utilPlan("l", "s", 3, "2024-03-05"), utilPlan("c", "s", 4, "2024-01-01"), false, 5, 2,
         "2024-06-10", 1, ""},
        {"cloud, same row", utilPlan("c", "s", 3, "2024-03-05"), utilPlan("c", "s", 4, "2024-01-01"), false, 3, 1, "",
         1, ""},
    };
    // Each case is copied because the two apply functions change their plans in place and the
    // table is const.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        if (c.keepLocal) CodeWordPlanConflictUtil::applyLocalChoice(c.local, c.cloud, now);
        else CodeWordPlanConflictUtil::applyCloudChoice(c.local, c.cloud, now);
        EXPECT_EQ(c.local.revision, c.localRevision);
        EXPECT_EQ(c.local.status, c.localStatus);
        EXPECT_EQ(c.local.endDate, c.localEnd);
        EXPECT_EQ(c.cloud.status, c.cloudStatus);
        EXPECT_EQ(c.cloud.endDate, c.cloudEnd);
        EXPECT_EQ(c.cloud.revision, 4) << "the cloud's number is never moved";
    }

    // The same row kept here: only the usn moves, so the local content goes up over it.
    CodeWordPlanEntity local = utilPlan("p", "s", 3, "2024-03-05");
    // The local usn 2 is behind the cloud's 9. Taking over 9 marks the local row as based on the
    // cloud's latest version, while revision 3 and the target 3000 stay as the author left them.
    local.usn = 2;
    local.dailyTarget = 3000;
    CodeWordPlanEntity cloud = utilPlan("p", "s", 4, "2024-01-01");
    cloud.usn = 9;
    // The copy is taken before the call, so comparing the whole JSON afterwards shows that no
    // serialised field of the cloud plan moved, not just the few a test would name.
    const CodeWordPlanEntity cloudBefore = cloud;
    CodeWordPlanConflictUtil::applyLocalChoice(local, cloud, now);
    EXPECT_EQ(local.usn, 9);
    EXPECT_EQ(local.revision, 3);
    EXPECT_EQ(local.dailyTarget, 3000);
    EXPECT_EQ(cloud.toJson(), cloudBefore.toJson());
}

// Here the same rules run through resolve, which asks the chooser and then writes to the real
// tables. Each case starts from local plan p and a cloud plan that is either p itself or q, and
// the stored rows are checked afterwards.
TEST_F(PlanPush, EachChoiceIsStoredInOneTransactionAndAnEditMeanwhileDropsIt)
{
    struct Case {
        const char *name;
        CodeWordPlanEntity local;
        CodeWordPlanEntity cloud;
        bool keepLocal;
        bool editWhileOpen = false;
    };
    CodeWordPlanEntity sameLocal = planRow(QStringLiteral("p"), QStringLiteral("s"), 3);
    sameLocal.usn = 2;
    sameLocal.dailyTarget = 3000;
    CodeWordPlanEntity sameCloud = planRow(QStringLiteral("p"), QStringLiteral("s"), 3);
    sameCloud.usn = 7;
    sameCloud.dailyTarget = 2500;
    sameCloud.dirty = 0;
    // A recognisable timestamp: if the cloud's row is stored as it came, 4444 is found again
    // below, whereas a row stamped on saving would carry another time.
    sameCloud.updatedAt = 4444;
    CodeWordPlanEntity laterCloud = planRow(QStringLiteral("q"), QStringLiteral("s"), 5, QStringLiteral("2024-01-01"));
    laterCloud.usn = 8;
    laterCloud.dirty = 0;
    // This differs from laterCloud in its series alone, so any difference between the two "local
    // kept" results comes from the series.
    CodeWordPlanEntity otherSeries = laterCloud;
    otherSeries.seriesId = QStringLiteral("t");
    const Case cases[] = {
        {"same row, local kept", sameLocal, sameCloud, true},
        {"same row, cloud kept", sameLocal, sameCloud, false},
        {"one series, local kept", planRow(QStringLiteral("p"), QStringLiteral("s"), 3), laterCloud, true},
        {"two series, local kept", planRow(QStringLiteral("p"), QStringLiteral("s"), 3), otherSeries, true},
        {"two rows, cloud kept", planRow(QStringLiteral("p"), QStringLiteral("s"), 3), laterCloud, false},
        {"edited while the question is open", planRow(QStringLiteral("p"), QStringLiteral("s"), 3), laterCloud, true,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the ids p, q and old, so the rows of the previous case have to go first.
        exec(QStringLiteral("DELETE FROM code_word_plan"));
        addPlan(c.local);
        // An older revision of the series that this device holds.
        CodeWordPlanEntity older = planRow(QStringLiteral("old"), QStringLiteral("s"), 7, QStringLiteral("2023-01-01"));
        // Ended and clean, this row is neither in force nor waiting for upload, but its number
        // still counts. With 3 on the local plan, 5 in the cloud and 7 here, the kept plan has to
        // become 7 + 1 = 8.
        older.status = 2;
        older.dirty = 0;
        addPlan(older);
        const WriterSession session = WriterSession::capture();
        const bool edit = c.editWhileOpen;
        // The captures of a coroutine lambda live in the closure and not in the coroutine's frame.
        // A named chooser that lasts until await returns keeps them valid across the suspension in
        // updatePlan.
        CodeWordPlanConflictResolver::Chooser choose = [edit, keep = c.keepLocal, session](
                                                           CodeWordPlanEntity local, CodeWordPlanEntity) -> QCoro::Task<bool> {
            if (edit) {
                local.dailyTarget = 9999;
                QCoro::Task<qint64> saving = TBCodeWordPlan(session).updatePlan(local);
                co_await saving;
            }
            co_return keep;
        };

        // The chooser saves an edit before it answers, so the stored row no longer matches the one
        // the question was about. resolve then throws instead of applying an answer given for
        // older content, and neither the new number nor plan q may be left behind.
        if (c.editWhileOpen) {
            EXPECT_THROW(testenv::await(CodeWordPlanConflictResolver::resolve(c.local, c.cloud, choose, session)),
                         CodeWordPlanChoiceError);
            EXPECT_EQ(plan(QStringLiteral("p")).dailyTarget, 9999) << "the edit stays";
            EXPECT_EQ(plan(QStringLiteral("p")).revision, 3);
            EXPECT_FALSE(findPlan(QStringLiteral("q"))) << "nothing of the choice is stored";
            continue;
        }
        const bool kept = testenv::await(CodeWordPlanConflictResolver::resolve(c.local, c.cloud, choose, session));
        EXPECT_EQ(kept, c.keepLocal);
        const CodeWordPlanEntity local = plan(QStringLiteral("p"));
        const bool sameRow = c.local.id == c.cloud.id;
        // With the local version kept, the row takes the cloud's usn but keeps its own content and
        // stays dirty, so that the next push sends 3000 over the cloud's 2500.
        if (sameRow && c.keepLocal) {
            EXPECT_EQ(local.usn, 7);
            EXPECT_EQ(local.dailyTarget, 3000);
            EXPECT_TRUE(local.isDirty());
        } else if (sameRow) {
            // With the cloud version kept, the row becomes the cloud's row as it came: its target,
            // its usn, its timestamp and no dirty mark, since there is nothing to send back.
            EXPECT_EQ(local.dailyTarget, 2500);
            EXPECT_EQ(local.usn, 7);
            EXPECT_FALSE(local.isDirty());
            EXPECT_EQ(local.updatedAt, 4444);
        } else if (c.keepLocal) {
            // Both rows changed against what the service knows: p has a new number and q an end.
            // Both must therefore be dirty, or the cloud would go on showing q in force.
            const CodeWordPlanEntity cloud = plan(QStringLiteral("q"));
            EXPECT_TRUE(local.isActive());
            EXPECT_TRUE(local.isDirty());
            EXPECT_EQ(cloud.status, 2);
            EXPECT_TRUE(cloud.isDirty()) << "the ended cloud plan goes up";
            if (c.cloud.seriesId == c.local.seriesId) {
                EXPECT_EQ(local.revision, 8) << "past the cloud's 5 and the 7 stored here";
                // One series is continuous, so q ends the day before p takes effect. Plans of
                // different series have no such link, and q then ends the day before the present
                // one.
                EXPECT_EQ(cloud.endDate, QStringLiteral("2024-03-04"));
            } else {
                EXPECT_EQ(local.revision, 8) << "after every revision of its own series";
                EXPECT_EQ(cloud.endDate, yesterday());
            }
        } else {
            // The local plan loses but is not thrown away. Its stored form ends today and starts a
            // new series at revision 1, so its number cannot clash with those of the series s that
            // the cloud's plan continues.
            const CodeWordPlanEntity cloud = plan(QStringLiteral("q"));
            EXPECT_EQ(local.status, 2);
            EXPECT_EQ(local.endDate, today());
            EXPECT_NE(local.seriesId, QStringLiteral("s")) << "a series of its own";
            EXPECT_EQ(local.revision, 1);
            EXPECT_TRUE(local.isDirty());
            EXPECT_TRUE(cloud.isActive());
            EXPECT_FALSE(cloud.isDirty());
        }
    }
}

// A conflict without the service's plan cannot be settled: the plan is left behind,
// unchanged and dirty, counted in the run's ending, and the push goes on.
TEST_F(PlanPush, NothingDirtyAsksNothingAndAConflictWithoutACloudPlanLeavesThePlanBehind)
{
    EXPECT_TRUE(push(SyncPushStep::pushCodeWordPlan));
    EXPECT_EQ(pushes(QStringLiteral("codeWordPlan")), 0);

    // Synced once, erased in the cloud since: the service has no plan to show.
    CodeWordPlanEntity p = planRow(QStringLiteral("p"), QStringLiteral("s"), 1);
    p.usn = 5;
    addPlan(p);
    // The engine's counter goes on growing, so the test measures the difference. Both rounds below
    // leave the same plan behind, and the expected difference of 1 shows that plans are counted,
    // not attempts.
    const int skipped = engine().skippedRowCount();
    // The service may or may not give a reason. Both forms must end the same way, so the decision
    // cannot hang on the wording.
    for (const QString &reason : {QString(), QStringLiteral("计划已在云端删除")}) {
        SCOPED_TRACE(reason.toStdString());
        records->conflictFaults.conflictReason = reason;
        EXPECT_TRUE(push(SyncPushStep::pushCodeWordPlan));
    }
    EXPECT_EQ(engine().skippedRowCount() - skipped, 1) << "the one plan, counted once";
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(plan(QStringLiteral("p")).toJson(), p.toJson());
    EXPECT_EQ(planUpdates, 0);
}

// The cloud holds revisions 2 and 4 of series s, and the local plan also claims 2. The free number
// is 4 + 1 = 5, not 2 + 1 = 3. The push stores 5 locally and sends the plan again in the same
// step, so it meets one conflict and ends clean.
TEST_F(PlanPush, ARevisionClashTakesTheNumberTheServiceExpects)
{
    CodeWordPlanEntity taken = planRow(QStringLiteral("q"), QStringLiteral("s"), 2, QStringLiteral("2024-01-01"));
    // The cloud's plans are ended so that only the number is in dispute. A cloud plan in force
    // would bring up the question to the author, and `asked` must stay empty here.
    taken.status = 2;
    putCloudPlan(taken);
    CodeWordPlanEntity later = planRow(QStringLiteral("r"), QStringLiteral("s"), 4, QStringLiteral("2024-02-01"));
    later.status = 2;
    putCloudPlan(later);
    addPlan(planRow(QStringLiteral("p"), QStringLiteral("s"), 2));

    ASSERT_TRUE(push(SyncPushStep::pushCodeWordPlan));
    EXPECT_EQ(records->conflicts(QStringLiteral("codeWordPlan")), 1);
    EXPECT_EQ(plan(QStringLiteral("p")).revision, 5);
    EXPECT_FALSE(plan(QStringLiteral("p")).isDirty());
    EXPECT_EQ(cloudPlan(QStringLiteral("p"))["revision"], 5);
    EXPECT_EQ(planUpdates, 1);
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(PlanPush, ANextRevisionThatIsNotAPositiveIntegerLeavesThePlanAlone)
{
    CodeWordPlanEntity taken = planRow(QStringLiteral("q"), QStringLiteral("s"), 2);
    taken.status = 2;
    putCloudPlan(taken);
    const CodeWordPlanEntity mine = planRow(QStringLiteral("p"), QStringLiteral("s"), 2);
    addPlan(mine);
    // Zero, a negative number, a string and a fraction all fail as revisions. The last value is
    // whole and positive but one past the signed 32-bit maximum of 2147483647, so the range is
    // checked as well as the type.
    const nlohmann::ordered_json bad[] = {0, -1, "3", 2.5, 2147483648LL};
    const int skipped = engine().skippedRowCount();
    for (const auto &value : bad) {
        SCOPED_TRACE(value.dump());
        records->conflictFaults.nextRevision = value;
        // Events and log are fresh in each round; otherwise a message from an earlier value could
        // satisfy or spoil the checks for this one.
        events.clear();
        const testenv::LogCapture log;
        EXPECT_TRUE(push(SyncPushStep::pushCodeWordPlan)) << "the plan is left behind, the push goes on";
        EXPECT_TRUE(errors().isEmpty());
        EXPECT_TRUE(log.contains(QString::fromUtf8(SyncPushPlans::kBadNextRevision)));
        // The whole row is compared, so the plan is still dirty with revision 2 and is tried again
        // in the next round. That is why five rounds meet it and yet add one to the skipped count.
        EXPECT_EQ(plan(QStringLiteral("p")).toJson(), mine.toJson());
    }
    EXPECT_EQ(engine().skippedRowCount() - skipped, 1) << "the one plan, counted once";
}

TEST_F(PlanPush, AnUploadThatComesBackUnchangedOrTooOftenLeavesTheLocalPlanBehind)
{
    addPlan(planRow(QStringLiteral("p"), QStringLiteral("s"), 1));
    // A clash named for a plan this device no longer holds: nothing to change, the same
    // upload again.
    answerPlanPushesWith([] {
        // The reply names "gone", not p, so no local row takes the number 3. The next upload would
        // equal the one just refused, and the push stops after a single request.
        return nlohmann::ordered_json{{"conflict", true}, {"conflictId", "gone"}, {"conflictType", "revision"},
                                      {"nextRevision", 3}, {"cloudPlan", {{"id", "x"}, {"seriesId", "s"}}}};
    });
    const int skipped = engine().skippedRowCount();
    EXPECT_TRUE(push(SyncPushStep::pushCodeWordPlan)) << "the plan is left behind, the push goes on";
    EXPECT_EQ(pushes(QStringLiteral("codeWordPlan")), 1) << "the same upload is not sent again";
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(engine().skippedRowCount() - skipped, 1);

    // A clash that moves the plan every time: 32 different uploads, then it stops.
    events.clear();
    // This reply names p itself, and each answer leads to an upload that differs from the ones
    // before. The check for a repeated upload therefore never ends the loop, and the limit
    // kMaxUploadStates has to.
    answerPlanPushesWith([] {
        return nlohmann::ordered_json{{"conflict", true}, {"conflictId", "p"}, {"conflictType", "revision"},
                                      {"nextRevision", 1}, {"cloudPlan", {{"id", "x"}, {"seriesId", "s"}}}};
    });
    EXPECT_TRUE(push(SyncPushStep::pushCodeWordPlan));
    // The count covers the whole test: one request from the first part plus the full limit from
    // this one, 1 + 32 = 33.
    EXPECT_EQ(pushes(QStringLiteral("codeWordPlan")), 1 + SyncPushPlans::kMaxUploadStates);
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(engine().skippedRowCount() - skipped, 1) << "the same plan, counted once";
    EXPECT_TRUE(plan(QStringLiteral("p")).isDirty());
}

TEST_F(PlanPush, ANewerCloudVersionOfAPlanEndedHereIsKeptBesideItWithoutAsking)
{
    // The chooser is installed although no question is expected: if one were asked, it would be
    // recorded in `asked` and fail the test.
    installChooser(true);
    CodeWordPlanEntity base = planRow(QStringLiteral("p"), QStringLiteral("s"), 1);
    base.dailyTarget = 2000;
    // The order makes the conflict. The first put gives the usn that the local row carries, and
    // the second moves the cloud past it, so the local edit is based on a version the cloud has
    // since replaced.
    const qint64 baseUsn = putCloudPlan(base);
    CodeWordPlanEntity theirs = base;
    theirs.dailyTarget = 2500;
    putCloudPlan(theirs);
    CodeWordPlanEntity mine = base;
    mine.usn = baseUsn;
    mine.status = 2;
    mine.endDate = QStringLiteral("2024-03-10");
    mine.dailyTarget = 3000;
    addPlan(mine);

    ASSERT_TRUE(push(SyncPushStep::pushCodeWordPlan));
    EXPECT_TRUE(asked.isEmpty()) << "no question for a plan that has ended";
    EXPECT_EQ(cloudPlan(QStringLiteral("p"))["dailyTarget"], 3000) << "the local version went up";
    // The copy gets a generated id, so it is found as the one row that is not p.
    const QString copyId = text(QStringLiteral("SELECT id FROM code_word_plan WHERE id<>'p'"));
    ASSERT_FALSE(copyId.isEmpty());
    const CodeWordPlanEntity copy = plan(copyId);
    EXPECT_EQ(copy.dailyTarget, 2500) << "the cloud's content, kept";
    // The copy is ended like the local plan, with the same end date and a series of its own. It
    // therefore cannot become a second plan in force, nor take a number in series s.
    EXPECT_EQ(copy.status, 2);
    EXPECT_EQ(copy.revision, 1);
    EXPECT_NE(copy.seriesId, QStringLiteral("s"));
    EXPECT_EQ(copy.endDate, QStringLiteral("2024-03-10"));
    EXPECT_EQ(cloudPlan(copyId)["dailyTarget"], 2500) << "both went up";
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(PlanPush, AnotherPlanInForceAsksTheAuthorAndUploadsTheChoice)
{
    for (const bool keepLocal : {true, false}) {
        SCOPED_TRACE(keepLocal ? "local kept" : "cloud kept");
        // Each round has its own ids, so a record from the first round cannot pass for one of the
        // second.
        const QString p = keepLocal ? QStringLiteral("p1") : QStringLiteral("p2");
        const QString q = keepLocal ? QStringLiteral("q1") : QStringLiteral("q2");
        clearPlans();
        putCloudPlan(planRow(q, QStringLiteral("cloud-series"), 1));
        addPlan(planRow(p, QStringLiteral("local-series"), 1));
        asked.clear();
        installChooser(keepLocal);

        ASSERT_TRUE(push(SyncPushStep::pushCodeWordPlan));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.front().first.id.value(), p);
        EXPECT_EQ(asked.front().second.id.value(), q);
        // The statuses mirror each other: the chosen plan is 1 and the other 2. Seeing both in the
        // cloud shows that the losing plan's end was uploaded too, not just stored here.
        EXPECT_EQ(cloudPlan(p)["status"], keepLocal ? 1 : 2);
        EXPECT_EQ(cloudPlan(q)["status"], keepLocal ? 2 : 1);
        EXPECT_EQ(count(QStringLiteral("code_word_plan"), QStringLiteral("dirty=1")), 0);
        EXPECT_EQ(count(QStringLiteral("code_word_plan"), QStringLiteral("status=1")), 1) << "one plan in force";
    }
    EXPECT_TRUE(errors().isEmpty());
}

// Nobody can decide without the dialog: the plans are left out of the run (both kept,
// nothing overwritten, the local one still to send), and the run still pushes the rest.
TEST_F(PlanPush, WithoutAChooserThePlanConflictIsLeftOutAndTheRunGoesOn)
{
    putCloudPlan(planRow(QStringLiteral("q"), QStringLiteral("t"), 1));
    const CodeWordPlanEntity mine = planRow(QStringLiteral("p"), QStringLiteral("s"), 1);
    addPlan(mine);
    // This row belongs to a later step of the run. It is clean at the end only if the unsettled
    // plan did not stop the steps that follow.
    addForeshadow(QStringLiteral("f1"), QStringLiteral("b1"), QStringLiteral("玉佩的来历"), 0, 1);

    // The push step on its own, then a whole run (whose pull meets the same conflict).
    EXPECT_TRUE(push(SyncPushStep::pushCodeWordPlan));
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('|')).toStdString();
    // The unsettled plan becomes a gap of the run, not an error. The finished event below carries
    // the notice built from that same gap, so the author still learns what was left out.
    ASSERT_EQ(engine().runGaps().size(), 1);
    EXPECT_EQ(engine().runGaps().front().what, QStringLiteral("码字计划"));
    sync();
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(lastEvent(SyncStatus::finished));
    EXPECT_EQ(lastEvent(SyncStatus::finished)->message,
              SyncUtil::_runGapsNotice({SyncRunGap{QStringLiteral("码字计划"), std::nullopt}}));
    EXPECT_EQ(plan(QStringLiteral("p")).toJson(), mine.toJson()) << "kept as it was, still to send";
    EXPECT_FALSE(findPlan(QStringLiteral("q"))) << "the cloud's plan did not replace it";
    EXPECT_EQ(cloudPlan(QStringLiteral("q"))["status"], 1);
    EXPECT_EQ(count(QStringLiteral("book_foreshadow"), QStringLiteral("dirty=1")), 0) << "the steps after it ran";
}

TEST_F(PlanPush, APlanEditedWhileTheAuthorChoosesEndsTheRunWithTheError)
{
    putCloudPlan(planRow(QStringLiteral("q"), QStringLiteral("t"), 1));
    addPlan(planRow(QStringLiteral("p"), QStringLiteral("s"), 1));
    // The chooser picks the cloud's plan, which would end p and store q. Finding p active and q
    // absent at the end therefore proves that the answer was dropped.
    installChooser(false);
    whileOpen = [this]() -> QCoro::Task<void> {
        CodeWordPlanEntity edited = plan(QStringLiteral("p"));
        edited.dailyTarget = 4321;
        QCoro::Task<qint64> saving = TBCodeWordPlan(WriterSession::capture()).updatePlan(edited);
        co_await saving;
    };

    // The push step on its own, then a whole run (whose pull meets the same conflict).
    EXPECT_FALSE(push(SyncPushStep::pushCodeWordPlan));
    EXPECT_EQ(errors(), QStringList{QString::fromUtf8(CodeWordPlanConflictResolver::kChoiceFailed)});
    EXPECT_EQ(plan(QStringLiteral("p")).dailyTarget, 4321);
    // The second round writes a value of its own, 4322, so its edit can be told from the 4321 left
    // by the first.
    whileOpen = [this]() -> QCoro::Task<void> {
        CodeWordPlanEntity edited = plan(QStringLiteral("p"));
        edited.dailyTarget = 4322;
        QCoro::Task<qint64> saving = TBCodeWordPlan(WriterSession::capture()).updatePlan(edited);
        co_await saving;
    };
    sync();
    // One question came from the single push step and one from the whole run. The run stops with
    // the error at its first question, so there is no third.
    EXPECT_EQ(asked.size(), 2);
    ASSERT_TRUE(lastEvent(SyncStatus::error));
    EXPECT_EQ(lastEvent(SyncStatus::error)->message, QString::fromUtf8(CodeWordPlanConflictResolver::kChoiceFailed));
    EXPECT_FALSE(lastEvent(SyncStatus::finished));
    EXPECT_EQ(plan(QStringLiteral("p")).dailyTarget, 4322);
    EXPECT_TRUE(plan(QStringLiteral("p")).isActive());
    EXPECT_FALSE(findPlan(QStringLiteral("q"))) << "the dropped choice stored nothing";
}

// The pull settles the conflict by the same choice as the push. The cloud's plan is stored in
// force and clean, and the local one is ended today but left dirty, since its end has yet to reach
// the service.
TEST_F(PlanPush, APlanPullMeetingAConflictStoresTheChoice)
{
    putCloudPlan(planRow(QStringLiteral("q"), QStringLiteral("t"), 1));
    addPlan(planRow(QStringLiteral("p"), QStringLiteral("s"), 1));
    installChooser(false);

    const std::shared_ptr<SyncUtil> engine = enginePtr();
    ASSERT_TRUE(testenv::await(SyncPullPlans::pullCodeWordPlan(engine, 0, false, WriterSession::capture())));
    deliver();
    EXPECT_EQ(asked.size(), 1);
    const CodeWordPlanEntity local = plan(QStringLiteral("p"));
    EXPECT_EQ(local.status, 2);
    EXPECT_EQ(local.endDate, today());
    EXPECT_TRUE(local.isDirty());
    EXPECT_TRUE(plan(QStringLiteral("q")).isActive());
    EXPECT_FALSE(plan(QStringLiteral("q")).isDirty());
    EXPECT_TRUE(errors().isEmpty());
}
