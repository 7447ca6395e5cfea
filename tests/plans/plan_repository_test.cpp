// The plan repository on a real writer database with virtual time: the life cycle of
// a plan's revisions, the snapshot the plan screens show, and failures that must leave
// the table as it was.

#include "plans_test_support.h"

#include "data/local/mapper/tb_code_word_plan.h"
#include "data/local/mapper/tb_statistic.h"
#include "entity/statistic/code_word_plan_util.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <stdexcept>

using namespace plans;
using tables::run;

namespace {

// One step of a scenario. For a save, cycleType 1 is a weekly plan and 2 a monthly one; mode 1 has
// the repository work out the cycle target and mode 2 keeps the given one. The defaults matter to
// nobody when isEnd is set, because perform() returns before it reads them.
struct Action {
    QDateTime at;
    bool isEnd = false;
    qint64 cycleTarget = 0, mode = 1, cycleType = 2, dailyTarget = 2000;
};

Action saveAt(const QDateTime &at, qint64 cycleTarget, qint64 mode, qint64 cycleType, qint64 dailyTarget)
{
    return Action{at, false, cycleTarget, mode, cycleType, dailyTarget};
}

Action endAt(const QDateTime &at)
{
    // The four save values keep their defaults, which an end does not use.
    return Action{at, true};
}

// A stored revision: its series by letter in order of first appearance, and the
// actions (by index) that created and last changed it.
struct Row {
    char series;
    // Counts from 1 within a series. A save on a later day adds the next number, while a save on
    // the same day keeps it.
    qint64 revision;
    const char *effectiveDate;
    // Empty while the revision is still running; otherwise the last day it covers, inclusive.
    const char *endDate;
    // 1 for the running revision, 2 for one that has ended.
    qint64 status;
    // cycleTarget is the stored amount, not the one asked for. With mode 1 and a daily target of
    // 2000 in March it is 31 × 2000 = 62000, even though the save passed 60000.
    qint64 cycleType, dailyTarget, mode, cycleTarget;
    // Both index Scenario::actions and are used without a range check, so they must name an action
    // of the same scenario.
    int createdBy, updatedBy;
};

// A run of actions in one time zone and the full table expected after the last of them. The rows
// must be listed in the order plansInTable() returns them, because the two lists are compared
// index by index.
struct Scenario {
    const char *name;
    const char *zone;
    QList<Action> actions;
    QList<Row> rows;
    const char *appliesAfterwards; // "A1", or nullptr for none, on the last action's day
};

class PlanRepository : public PlanTest {
protected:
    // Runs one action and checks that what a save gives back is what it stored.
    void perform(const Action &action)
    {
        // The clock must stand at the action's time before the call: the effective date, the end
        // date and both timestamps of a row are later checked against it.
        setNow(action.at);
        if (action.isEnd) {
            run(CodeWordPlanRepository().end());
            return;
        }
        // The returned entity is compared with a fresh read by its id, so a value that was changed
        // on the way into the table, or set only in the returned copy, shows up.
        const CodeWordPlanEntity saved = run(CodeWordPlanRepository().save(action.cycleTarget, action.mode,
                                                                           action.cycleType, action.dailyTarget));
        const auto stored = run(TBCodeWordPlan(WriterSession::capture()).findById(saved.id.value()));
        // A failed ASSERT leaves perform() only, not the test that called it; it is here so that
        // the dereference below never meets an empty optional.
        ASSERT_TRUE(stored.has_value());
        // Comparing the JSON text covers all serialised fields at once and prints both rows when
        // they differ.
        EXPECT_EQ(stored->toJson().dump(), saved.toJson().dump());
        EXPECT_TRUE(saved.isActive());
    }

    // Runs a task that must fail and compares its message to the letter. The repository temporary
    // in the caller's argument lives until this call returns, so the task can still use it. An
    // exception that is not a runtime_error is not caught here and fails the test by itself.
    template<typename T>
    static void expectFailure(QCoro::Task<T> &&task, const char *message)
    {
        try {
            // The task is moved because a QCoro task cannot be copied; its exception comes out
            // here, where it is awaited, and not where the task was made.
            run(std::move(task));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
};

TEST_F(PlanRepository, LifeCycleScenarios)
{
    // Each row reads series, revision, first day, last day, status, cycle type, daily target,
    // mode, cycle target, creating action, last changing action. In the third scenario the save on
    // 6 March closes revision 1 on 5 March and opens revision 2 with 31 × 2500 = 77500; the save
    // on 10 March closes that one on 9 March. Weekly automatic targets are seven days, so 3000
    // gives 21000 and the 99999 passed in is ignored.
    const QList<Scenario> scenarios = {
        {"first save",
         "Asia/Shanghai",
         {saveAt(local(2024, 3, 4, 10), 60000, 1, 2, 2000)},
         {{'A', 1, "2024-03-04", "", 1, 2, 2000, 1, 62000, 0, 0}},
         "A1"},
        {"two saves on one day change the revision in place",
         "Asia/Shanghai",
         {saveAt(local(2024, 3, 4, 0, 0), 60000, 1, 2, 2000), saveAt(local(2024, 3, 4, 23, 59), 50000, 2, 1, 3000)},
         {{'A', 1, "2024-03-04", "", 1, 1, 3000, 2, 50000, 0, 1}},
         "A1"},
        {"saves on later days end the running revision yesterday",
         "Asia/Shanghai",
         {saveAt(local(2024, 3, 4, 10), 1, 1, 2, 2000), saveAt(local(2024, 3, 6, 9), 1, 1, 2, 2500),
          saveAt(local(2024, 3, 10, 20), 40000, 2, 1, 1000)},
         {{'A', 1, "2024-03-04", "2024-03-05", 2, 2, 2000, 1, 62000, 0, 1},
          {'A', 2, "2024-03-06", "2024-03-09", 2, 2, 2500, 1, 77500, 1, 2},
          {'A', 3, "2024-03-10", "", 1, 1, 1000, 2, 40000, 2, 2}},
         "A3"},
        {"automatic weekly target is stored for the week",
         "Asia/Shanghai",
         {saveAt(local(2024, 3, 10, 10), 99999, 1, 1, 3000)},
         {{'A', 1, "2024-03-10", "", 1, 1, 3000, 1, 21000, 0, 0}},
         "A1"},
        {"end then save on the same day starts a new plan that wins today",
         "Asia/Shanghai",
         {saveAt(local(2024, 3, 4, 10), 1, 1, 2, 2000), endAt(local(2024, 3, 8, 15)),
          saveAt(local(2024, 3, 8, 16), 1, 1, 1, 1500)},
         {{'A', 1, "2024-03-04", "2024-03-08", 2, 2, 2000, 1, 62000, 0, 1},
          {'B', 1, "2024-03-08", "", 1, 1, 1500, 1, 10500, 2, 2}},
         "B1"},
        {"end on the day a revision started keeps that day",
         "Asia/Shanghai",
         {saveAt(local(2024, 3, 4, 10), 1, 1, 2, 2000), endAt(local(2024, 3, 4, 11))},
         {{'A', 1, "2024-03-04", "2024-03-04", 2, 2, 2000, 1, 62000, 0, 1}},
         "A1"},
        {"end without a plan changes nothing", "Asia/Shanghai", {endAt(local(2024, 3, 8, 15))}, {}, nullptr},
        {"a daily target of 0 is stored as given",
         "Asia/Shanghai",
         {saveAt(local(2024, 3, 4, 10), 0, 2, 2, 0)},
         {{'A', 1, "2024-03-04", "", 1, 2, 0, 2, 0, 0, 0}},
         "A1"},
        // 1 April 2024 00:30 in Berlin is only 23 hours after 31 March 00:30: the day
        // before is still 31 March.
        {"yesterday across the short night",
         "Europe/Berlin",
         {saveAt(local(2024, 3, 30, 12), 1, 1, 2, 2000), saveAt(local(2024, 4, 1, 0, 30), 1, 1, 1, 3000)},
         {{'A', 1, "2024-03-30", "2024-03-31", 2, 2, 2000, 1, 62000, 0, 1},
          {'A', 2, "2024-04-01", "", 1, 1, 3000, 1, 21000, 1, 1}},
         "A2"},
        {"a save late on the long night",
         "Europe/Berlin",
         {saveAt(local(2024, 10, 26, 12), 1, 1, 1, 2000), saveAt(local(2024, 10, 27, 23, 30), 1, 1, 2, 1000)},
         {{'A', 1, "2024-10-26", "2024-10-26", 2, 1, 2000, 1, 14000, 0, 1},
          {'A', 2, "2024-10-27", "", 1, 2, 1000, 1, 31000, 1, 1}},
         "A2"},
    };
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.name);
        useZone(s.zone);
        // The scenarios share one database, so rows left by the one before would be counted as
        // revisions of this one.
        exec(QStringLiteral("DELETE FROM code_word_plan"));
        // The count runs on over the whole test, so only the difference belongs to this scenario.
        const int eventsBefore = events();
        // An end that finds no plan must also raise its one event, since the difference is
        // compared with the number of actions and not with the number of rows changed.
        for (const Action &action : s.actions) perform(action);
        // One event per save or end, each after its transaction.
        EXPECT_EQ(events() - eventsBefore, s.actions.size());

        const QList<CodeWordPlanEntity> stored = plansInTable();
        // Has to stop the test on a mismatch, because the loop below indexes s.rows by the
        // position in stored.
        ASSERT_EQ(stored.size(), s.rows.size());
        QHash<QString, char> seriesLetter;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            SCOPED_TRACE(i);
            const CodeWordPlanEntity &p = stored[i];
            const Row &r = s.rows[i];
            // Series identifiers are random, so they are renamed in order of appearance: the map
            // is empty for the first one, which gives 'A', and holds one entry for the next, which
            // gives 'B'. Revisions of one series thus have to share a letter.
            if (!seriesLetter.contains(p.seriesId)) seriesLetter.insert(p.seriesId, char('A' + seriesLetter.size()));
            EXPECT_EQ(seriesLetter.value(p.seriesId), r.series);
            EXPECT_EQ(p.revision, r.revision);
            EXPECT_EQ(p.effectiveDate, QString::fromUtf8(r.effectiveDate));
            EXPECT_EQ(p.endDate, QString::fromUtf8(r.endDate));
            EXPECT_EQ(p.status, r.status);
            EXPECT_EQ(p.cycleType, r.cycleType);
            EXPECT_EQ(p.dailyTarget, r.dailyTarget);
            EXPECT_EQ(p.cycleTargetMode, r.mode);
            EXPECT_EQ(p.cycleTarget, r.cycleTarget);
            // Exact to the millisecond, which works because the clock is virtual. With two saves
            // on one day the row is created by action 0 at 00:00 and changed by action 1 at 23:59,
            // so a save in place must leave createdAt alone.
            EXPECT_EQ(p.createdAt, s.actions[r.createdBy].at.toMSecsSinceEpoch());
            EXPECT_EQ(p.updatedAt, s.actions[r.updatedBy].at.toMSecsSinceEpoch());
            // Checked on ended rows as well as on running ones, so closing a revision has to leave
            // the row marked too.
            EXPECT_EQ(p.dirty, 1);
            EXPECT_EQ(p.userId, 0);
            EXPECT_EQ(p.usn, 0);
            // Fresh identifiers, the series one made apart from the row's own.
            static const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
            // 32 lowercase hex digits without dashes or braces.
            EXPECT_TRUE(hex32.match(p.id.value()).hasMatch());
            EXPECT_TRUE(hex32.match(p.seriesId).hasMatch());
            EXPECT_NE(p.seriesId, p.id.value());
        }
        // At most one revision may run at a time; scenarios that finish with an end have none, and
        // findActive() below must agree with this count.
        int active = 0;
        for (const auto &p : stored) active += p.isActive() ? 1 : 0;
        EXPECT_LE(active, 1);

        const QDateTime last = s.actions.back().at;
        // More than one row can cover the day. After an end and a new save on 8 March, A1 runs to
        // 8 March and B1 starts on it, and B1 has to be chosen. An ended row still applies on its
        // own last day, as in the scenario that ends on the starting day.
        const auto applies = CodeWordPlanUtil::revisionForDate(stored, last);
        if (!s.appliesAfterwards) {
            EXPECT_FALSE(applies.has_value());
        } else {
            ASSERT_TRUE(applies.has_value());
            // Letter and number together, for example "A3" for the third revision of the first
            // series.
            const QString name = QChar::fromLatin1(seriesLetter.value(applies->seriesId))
                + QString::number(applies->revision);
            EXPECT_EQ(name, QString::fromUtf8(s.appliesAfterwards));
        }
        const auto found = run(CodeWordPlanRepository().findActive());
        EXPECT_EQ(found.has_value(), active == 1);
    }
}

TEST_F(PlanRepository, Snapshots)
{
    struct Words {
        QDateTime at;
        // A general SQL value rather than a number, so that a case can store a fraction, text or
        // null in the word count.
        core::SqlValue value;
    };
    struct Case {
        const char *name;
        const char *zone;
        QDateTime now;
        // The `at` of this action is left null and never read, since the clock is set from `now`
        // instead.
        std::optional<Action> plan; // saved at `now`
        QList<Words> rows;
        // todayWords and cycleWords are plain sums and may be negative; cycleTarget is the one
        // stored with the plan.
        qint64 todayWords, cycleWords, cycleTarget;
        // Fractions, not percentages, and not cut off at 1: 3000 words against a daily target of
        // 1000 give 3.0.
        double todayProgress, cycleProgress;
    };
    // 10 March 2024 is a Sunday, so its week starts on 4 March: 1000 + 2000 + 300 + 200 = 3500 of
    // 7 × 2000 = 14000 is 0.25. The rows a millisecond before the week and at the midnight after
    // it stay out. Rows later than `now` count while they lie in the cycle: on the long Sunday, 28
    // October adds 1000 to 100 + 5 + 7 for 1112. In the last case 12.9 reads as 12, "abc" and null
    // as 0 and "7" as 7, together with 10 that is 29.
    const QList<Case> cases = {
        {"no plan",
         "Asia/Shanghai",
         local(2024, 3, 10, 15),
         std::nullopt,
         {{local(2024, 3, 10, 9), 500}},
         0, 0, 0, 0, 0},
        {"weekly plan on a Sunday covers Monday to Sunday",
         "Asia/Shanghai",
         local(2024, 3, 10, 15),
         saveAt({}, 1, 1, 1, 2000),
         {{local(2024, 3, 3, 23, 59, 59, 999), 100},
          {local(2024, 3, 4, 0, 0), 1000},
          {local(2024, 3, 6, 12), 2000},
          {local(2024, 3, 10, 0, 0), 300},
          {local(2024, 3, 10, 23, 59, 59, 999), 200},
          {local(2024, 3, 11, 0, 0), 5000}},
         500, 3500, 14000, 0.25, 0.25},
        {"monthly plan covers the month so far",
         "Asia/Shanghai",
         local(2024, 2, 29, 18),
         saveAt({}, 1, 1, 2, 2000),
         {{local(2024, 1, 31, 23, 59, 59, 999), 7},
          {local(2024, 2, 1, 0, 0), 1000},
          {local(2024, 2, 15), 3000},
          {local(2024, 2, 29, 9), 2500},
          {local(2024, 3, 1, 0, 0), 999}},
         2500, 6500, 58000, 1.25, 6500.0 / 58000},
        {"custom target and progress beyond the target",
         "Asia/Shanghai",
         local(2024, 3, 10, 15),
         saveAt({}, 4000, 2, 2, 1000),
         {{local(2024, 3, 10, 9), 3000}, {local(2024, 3, 9, 9), 2000}},
         3000, 5000, 4000, 3.0, 1.25},
        {"the short Sunday ends at its own midnight",
         "Europe/Berlin",
         local(2024, 3, 31, 22),
         saveAt({}, 1, 1, 1, 2000),
         {{local(2024, 3, 25, 0, 0), 10}, {local(2024, 3, 31, 23, 30), 20}, {local(2024, 4, 1, 0, 30), 40}},
         20, 30, 14000, 0.01, 30.0 / 14000},
        {"the long Sunday keeps its last hour",
         "Europe/Berlin",
         local(2024, 10, 27, 23, 45),
         saveAt({}, 1, 1, 2, 2000),
         {{local(2024, 9, 30, 23, 59), 9},
          {local(2024, 10, 1, 0, 0), 100},
          {local(2024, 10, 27, 0, 30), 5},
          {local(2024, 10, 27, 23, 30), 7},
          {local(2024, 10, 28, 0, 0), 1000},
          {local(2024, 11, 1, 0, 0), 50}},
         12, 1112, 62000, 12.0 / 2000, 1112.0 / 62000},
        {"daily and cycle targets of 0 give no progress",
         "Asia/Shanghai",
         local(2024, 3, 10, 15),
         saveAt({}, 0, 2, 2, 0),
         {{local(2024, 3, 10, 9), 100}},
         100, 100, 0, 0, 0},
        {"negative sums count as no words",
         "Asia/Shanghai",
         local(2024, 3, 10, 15),
         saveAt({}, 1000, 2, 1, 2000),
         {{local(2024, 3, 10, 9), -500}, {local(2024, 3, 10, 10), 100}},
         -400, -400, 1000, 0, 0},
        {"stored values read as records read them",
         "Asia/Shanghai",
         local(2024, 3, 10, 15),
         saveAt({}, 1000, 2, 1, 100),
         {{local(2024, 3, 10, 9), 12.9}, {local(2024, 3, 10, 10), "abc"}, {local(2024, 3, 10, 11), 10},
          {local(2024, 3, 10, 12), nullptr}, {local(2024, 3, 10, 13), "7"}},
         29, 29, 1000, 0.29, 0.029},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useZone(c.zone);
        exec(QStringLiteral("DELETE FROM code_word_plan"));
        exec(QStringLiteral("DELETE FROM book_statistic"));
        // The plan is saved at this same moment, yet its cycle reaches back to the start of the
        // week or month. The weekly case counts words from 4 March for a plan that takes effect on
        // 10 March.
        setNow(c.now);
        if (c.plan)
            run(CodeWordPlanRepository().save(c.plan->cycleTarget, c.plan->mode, c.plan->cycleType,
                                              c.plan->dailyTarget));
        // Inserted with or without a plan. The case without one has 500 words today and still
        // expects zeros throughout, because nothing is counted when no plan applies.
        for (const Words &w : c.rows) statisticAt(w.at, w.value);

        const CodeWordPlanSnapshot snapshot = run(CodeWordPlanRepository().loadSnapshot());
        EXPECT_EQ(snapshot.plan().has_value(), c.plan.has_value());
        EXPECT_EQ(snapshot.todayWords(), c.todayWords);
        EXPECT_EQ(snapshot.cycleWords(), c.cycleWords);
        EXPECT_EQ(snapshot.cycleTarget(), c.cycleTarget);
        // Ratios such as 1112 / 62000 have no exact binary form, so these two are compared within
        // a few units in the last place; the word sums above are whole numbers and must match
        // exactly.
        EXPECT_DOUBLE_EQ(snapshot.todayProgress(), c.todayProgress);
        EXPECT_DOUBLE_EQ(snapshot.cycleProgress(), c.cycleProgress);
    }

    // The ready-made empty snapshot has to look the same as one loaded without a plan.
    const CodeWordPlanSnapshot &none = CodeWordPlanSnapshot::empty();
    EXPECT_FALSE(none.plan().has_value());
    EXPECT_EQ(none.todayWords() + none.cycleWords() + none.cycleTarget(), 0);
    EXPECT_EQ(none.todayProgress(), 0);
    EXPECT_EQ(none.cycleProgress(), 0);
}

TEST_F(PlanRepository, StatisticSumsOverSeveralRangesInOneRead)
{
    useZone("Asia/Shanghai");
    const TBStatistic statistics(WriterSession::capture());
    // No ranges give an empty list, not a single zero.
    EXPECT_TRUE(run(statistics.sumInputWordCountByDateRanges({})).isEmpty());
    // Day n holds n × 10 words exactly at midnight, so each row sits on a range boundary and shows
    // which side it is counted on.
    for (int day = 1; day <= 5; ++day) statisticAt(local(2024, 3, day, 0, 0), day * 10);
    const auto at = [](int day) { return local(2024, 3, day, 0, 0); };
    // Each range is start-inclusive and end-exclusive; ranges may overlap, nest, be
    // empty or hold no rows, and come in any order.
    const QList<TBStatistic::DateRange> ranges = {
        {at(2), at(4)}, {at(1), at(6)}, {at(3), at(3)}, {at(5), at(2)}, {at(6), at(9)}, {at(5), at(6)},
    };
    // One sum for each range, in the order given. From 2 to 4 March is 20 + 30 = 50, because day 4
    // is shut out, and days 1 to 5 make 150. An empty range, a reversed one and one without rows
    // each keep their place with 0, so the caller can match results by index.
    EXPECT_EQ(run(statistics.sumInputWordCountByDateRanges(ranges)), (QList<qint64>{50, 150, 0, 0, 0, 50}));
}

TEST_F(PlanRepository, FailedTransactionsChangeNothingAndFireNothing)
{
    useZone("Asia/Shanghai");
    setNow(local(2024, 3, 4, 10));
    // The only good save before the faults. It starts on 4 March, which decides whether a later
    // action changes the row or adds one.
    run(CodeWordPlanRepository().save(1, 1, 2, 2000));
    events();

    struct Case {
        const char *name;
        const char *setUp;    // run before the action, undone after it
        const char *tearDown;
        // Chooses the path that is hit: on 4 March a save changes the running row in place, on 6
        // March it has to close that row and insert a new one.
        QDateTime at;
        bool isEnd;
        const char *logged; // a fragment of the error log: why it failed
    };
    // The first case matters most: the insert is refused, and the closing of the old revision in
    // the same save must be undone with it. The last case needs no trigger, since the row already
    // carries the highest revision number and there is no next one.
    const Case cases[] = {
        {"the new revision cannot be inserted",
         "CREATE TRIGGER refuse BEFORE INSERT ON code_word_plan BEGIN SELECT RAISE(ABORT,'no insert'); END",
         "DROP TRIGGER refuse", local(2024, 3, 6, 9), false, "no insert"},
        {"the revision cannot be changed in place",
         "CREATE TRIGGER refuse BEFORE UPDATE ON code_word_plan BEGIN SELECT RAISE(ABORT,'no update'); END",
         "DROP TRIGGER refuse", local(2024, 3, 4, 11), false, "no update"},
        {"the plan cannot be ended",
         "CREATE TRIGGER refuse BEFORE UPDATE ON code_word_plan BEGIN SELECT RAISE(ABORT,'no update'); END",
         "DROP TRIGGER refuse", local(2024, 3, 6, 9), true, "no update"},
        {"the series has used up its revision numbers",
         "UPDATE code_word_plan SET revision=2147483647", "UPDATE code_word_plan SET revision=1",
         local(2024, 3, 6, 9), false, "计划版本过多，请新建计划"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QString::fromUtf8(c.setUp));
        // Taken after the set-up, because one set-up changes the plan row itself and would
        // otherwise look like a change made by the action.
        const QString before = planTableText();
        setNow(c.at);
        // Made anew for each case, so a fragment logged by an earlier case cannot satisfy this
        // one.
        dbtest::LogCapture log;
        if (c.isEnd) expectFailure(CodeWordPlanRepository().end(), "结束码字计划失败");
        else expectFailure(CodeWordPlanRepository().save(1, 1, 1, 3000), "保存码字计划失败");
        EXPECT_EQ(planTableText(), before);
        // Still the event of the first save; a failed action must add none.
        EXPECT_EQ(events(), 1);
        // The caller gets one general message for all causes, so the actual reason has to be found
        // in the log.
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged)));
        // The trigger name is used again by the next case, so it must be dropped before that case
        // can create it.
        exec(QString::fromUtf8(c.tearDown));
    }
    // Once the fault is gone the same save goes through.
    run(CodeWordPlanRepository().save(1, 1, 1, 3000));
    // The clock still stands on 6 March, so the save closes the revision of 4 March and adds a
    // second row.
    EXPECT_EQ(plansInTable().size(), 2);
    EXPECT_EQ(events(), 2);
}

TEST_F(PlanRepository, AccountSwitchDuringAWriteWritesIntoNeitherDatabase)
{
    useZone("Asia/Shanghai");
    auto account = dbtest::installAccount();
    for (const bool isEnd : {false, true}) {
        SCOPED_TRACE(isEnd ? "end" : "save");
        account->login(1, QStringLiteral("token-1"));
        setNow(local(2024, 3, 4, 10));
        // The second pass comes back to the first account's database, which still holds the plan
        // of the first pass.
        exec(QStringLiteral("DELETE FROM code_word_plan"));
        run(CodeWordPlanRepository().save(1, 1, 2, 2000));
        const QString before = planTableText();
        const int eventsBefore = events();

        // Two days on, so the save has both a row to close and a row to insert when the switch
        // cuts in.
        setNow(local(2024, 3, 6, 9));
        // The switch lands while the transaction is under way: each of its statements
        // needs a turn of this thread's event loop, and the switch takes the first.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [account] { account->login(2, QStringLiteral("token-2")); },
            Qt::QueuedConnection);
        // The queued call cannot run before the event loop turns, which happens inside the wait
        // for the task; by then the repository has begun work for account 1.
        if (isEnd) expectFailure(CodeWordPlanRepository().end(), "结束码字计划失败");
        else expectFailure(CodeWordPlanRepository().save(1, 1, 1, 3000), "保存码字计划失败");
        EXPECT_EQ(events(), eventsBefore);

        EXPECT_TRUE(plansInTable().isEmpty()); // the second account's database
        // planTableText() reads the database of the current account, so the first account must be
        // back before its table can be compared.
        account->login(1, QStringLiteral("token-1"));
        EXPECT_EQ(planTableText(), before);
    }
}

TEST_F(PlanRepository, WorkOfAnEndedSessionIsRefused)
{
    useZone("Asia/Shanghai");
    auto account = dbtest::installAccount();
    account->login(1, QStringLiteral("token-1"));
    setNow(local(2024, 3, 4, 10));
    run(CodeWordPlanRepository().save(1, 1, 2, 2000));
    // Captured before the second login, so it keeps standing for account 1 and goes stale with the
    // next line.
    const WriterSession old = WriterSession::capture();
    account->login(2, QStringLiteral("token-2"));

    // Reads of the old session fail with the session error; writes with their message.
    EXPECT_THROW(run(CodeWordPlanRepository().findActive(old)), WriterDatabaseSessionChangedException);
    EXPECT_THROW(run(CodeWordPlanRepository().loadSnapshot(old)), WriterDatabaseSessionChangedException);
    // Passing the old session makes the mismatch certain without any timing. The session error is
    // turned into the ordinary save message here, while the two reads above let it through.
    expectFailure(CodeWordPlanRepository().save(1, 1, 1, 3000, old), "保存码字计划失败");
    expectFailure(CodeWordPlanRepository().end(old), "结束码字计划失败");
    // Looks into the second account's database, where the refused writes must not have landed.
    EXPECT_TRUE(plansInTable().isEmpty());
    // The current session's own work goes on.
    EXPECT_FALSE(run(CodeWordPlanRepository().loadSnapshot(WriterSession::capture())).plan().has_value());
}

} // namespace
