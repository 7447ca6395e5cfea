// The statistics tab's state on a real writer database with virtual time and the event
// bus: loads, refresh triggers, dropped answers, aggregates, and the page it builds.

#include "plan_screens_support.h"

#include "event/app_events.h"
#include "pages/statistic/calendar/statistic_calendar.h"
#include "pages/statistic/charts/statistic_charts.h"
#include "pages/statistic/page/statistic_page.h"
#include "pages/statistic/sections/statistic_sections.h"
#include "utils/motion_preferences.h"
#include "widget/app_jump_util.h"

using namespace plans;

namespace {

// One book_statistic row. The time in at is used for both createdAt and updatedAt and so decides
// the day the row counts for; an optional left unset is stored as SQL NULL, which is different
// from 0.
struct Row {
    QDateTime at;
    qint64 words = 0;
    qint64 seconds = 0;
    std::optional<qint64> total{};
    std::optional<qint64> session{};
    std::optional<qint64> idle{};
};

class StatisticPageTest : public PlanScreensTest {
protected:
    void SetUp() override
    {
        PlanScreensTest::SetUp();
        MotionPreferences::overrideDisableAnimations(true);
        // Reads generation when asked, so a test plays an account change by raising the number;
        // answers to requests started before that are then out of date.
        guard = std::make_unique<AccountRequestGuard>([this] { return generation; }, [] { return true; });
    }
    void TearDown() override
    {
        if (logic) drain(); // no load may outlive the database
        if (logic) logic->close();
        // The logic goes before the guard, as its account callbacks use the fixture's guard, and
        // before the base class takes down its part.
        logic.reset();
        guard.reset();
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        PlanScreensTest::TearDown();
    }

    static void insert(const Row &row)
    {
        // Static, so ids stay unique across all rows the test program inserts, whichever test does
        // it.
        static int serial = 0;
        const qint64 ms = row.at.toMSecsSinceEpoch();
        auto opt = [](std::optional<qint64> v) { return v ? core::SqlValue(*v) : core::SqlValue(); };
        // timingVersion is 1 when the row has a session and NULL otherwise, so a row without a
        // session reads as one from before session timing. usn 0 and dirty 1 are the same for all
        // rows.
        exec(QStringLiteral("INSERT INTO book_statistic(id,inputSeconds,timingVersion,sessionSeconds,idleSeconds,"
                            "inputWordCount,totalInputWordCount,usn,dirty,createdAt,updatedAt) VALUES(?,?,?,?,?,?,?,0,1,?,?)"),
             core::sqlArgs(QStringLiteral("page%1").arg(++serial), row.seconds,
                           row.session ? core::SqlValue(qint64(1)) : core::SqlValue(), opt(row.session), opt(row.idle),
                           row.words, opt(row.total), ms, ms));
    }

    StatisticPageLogic::Account account()
    {
        return {.start = [this](const QString &key) { return guard->start(key); }, .dataReady = [] { return true; }};
    }
    void makeLogic(StatisticPageLogic::Sources sources = StatisticPageLogic::databaseSources())
    {
        logic = std::make_shared<StatisticPageLogic>(std::move(sources), account());
        logic->attach();
        logic->onChanged = [this] { ++changes; };
    }
    // Shows the tab and waits for both loads.
    void showTab()
    {
        // The counts are read before the event, because its handlers may start the loads at once.
        // loadsInFlight() == 0 alone would also be true before a load begins, so both counts have
        // to rise first.
        const int stats = logic->statisticLoads();
        const int plans = logic->planLoads();
        eventBus.fire(MainPageTabSwitchEvent(StatisticPageLogic::kTabIndex));
        waitFor([&] { return logic->statisticLoads() > stats && logic->planLoads() > plans && logic->loadsInFlight() == 0; },
                "loads");
    }
    // Lets every load that started end.
    void drain()
    {
        waitFor([&] { return !logic || logic->loadsInFlight() == 0; }, "the loads end");
    }

    qint64 generation = 1;
    std::unique_ptr<AccountRequestGuard> guard;
    std::shared_ptr<StatisticPageLogic> logic;
    int changes = 0;
};

} // namespace

TEST_F(StatisticPageTest, NoRowsGivesZerosAndTheRecordsShowNoDate)
{
    setNow(local(2026, 3, 18, 10));
    makeLogic();
    showTab();
    drain();
    EXPECT_EQ(logic->dayCount(), 0);
    // With no rows the sums and the best days are still records, filled with zeros, so callers
    // need no special case for an empty database.
    for (const StatisticEntity &sum : {logic->todayStatistic(), logic->yesterdayStatistic(), logic->currentWeekStatistic(),
                                       logic->currentMonthStatistic(), logic->totalStatistic(),
                                       logic->maxWordCountStatistic(), logic->maxTimeStatistic()}) {
        EXPECT_EQ(StatisticDisplay::wordCount(WritingWordCountMetric::writing, sum), 0);
        EXPECT_EQ(StatisticDisplay::duration(sum.inputSeconds), QStringLiteral("00:00:00"));
    }
    StatisticPage page(logic);
    page.resize(1280, 900);
    // The page was created after the tab event and missed it, so the test builds it by hand.
    page.rebuild();
    ASSERT_NE(page.records(), nullptr);
    const auto items = StatisticRecordsSection::items(logic->totalStatistic(), logic->maxWordCountStatistic(),
                                                      logic->maxTimeStatistic(), WritingWordCountMetric::writing);
    for (const auto &item : items) EXPECT_TRUE(item.detail.isEmpty()) << item.label.toStdString();
    EXPECT_EQ(items[1].value, QStringLiteral("00:00:00"));
    for (StatisticCalendarDay *day : page.calendar()->days())
        if (day->isEnabled()) EXPECT_EQ(day->values().count, 0);
}

TEST_F(StatisticPageTest, FiguresFollowCalendarDaysAndTheEarlierBestDayWins)
{
    useZone("Europe/Berlin");
    // Monday 30 March 2026, just after midnight: the 29th had 23 hours (summer time
    // began), so 24 hours ago is still the 28th. Yesterday is the 29th.
    setNow(local(2026, 3, 30, 0, 30));
    // This row is what a yesterday counted as now minus 24 hours would find: 00:30 minus 24 hours
    // is 23:30 on the 28th, since the night lost an hour. It would give 111 in place of 800.
    insert({local(2026, 3, 28, 22), 111, 60});
    // The two rows of the 29th make one day: 500 + 300 = 800 words and 600 + 300 = 900 seconds.
    // The second has no total, so the day's total is 700 and partial.
    insert({local(2026, 3, 29, 9), 500, 600, 700, 900, 100});
    insert({local(2026, 3, 29, 18), 300, 300});
    insert({local(2026, 3, 30, 0, 10), 50, 30, 50, 60, 0});
    insert({local(2026, 3, 2, 10), 800, 1000, std::nullopt});
    insert({local(2026, 3, 10, 10), 800, 7200, 900});
    makeLogic();
    showTab();
    drain();
    EXPECT_EQ(logic->todayStatistic().inputWordCount, 50);
    EXPECT_EQ(logic->yesterdayStatistic().inputWordCount, 800) << "the previous calendar day";
    EXPECT_EQ(logic->weekDays().first(), QDate(2026, 3, 30));
    EXPECT_EQ(logic->currentWeekStatistic().inputWordCount, 50);
    EXPECT_EQ(logic->currentMonthStatistic().inputWordCount, 111 + 800 + 50 + 800 + 800);
    EXPECT_EQ(logic->totalStatistic().inputWordCount, 2561);

    const StatisticEntity best = logic->maxWordCountStatistic();
    ASSERT_TRUE(best.day.has_value());
    EXPECT_EQ(*best.day, QDate(2026, 3, 2)) << "three days with 800: the earliest wins";
    // 7200 s on the 10th beat 1000 s on the 2nd and 900 s on the 29th.
    EXPECT_EQ(*logic->maxTimeStatistic().day, QDate(2026, 3, 10));
    logic->setWordCountMetric(WritingWordCountMetric::total);
    // Under the total metric the 10th has 900 against 700 for the 29th; the 2nd has no total and
    // drops out, although it won the tie by typed words.
    EXPECT_EQ(*logic->maxWordCountStatistic().day, QDate(2026, 3, 10)) << "a day without a total never wins";
    EXPECT_TRUE(logic->totalStatistic().isPartialTotal);
}

TEST_F(StatisticPageTest, ASyncOnAnotherTabReloadsWithoutBuildingAndThePlanEventReloadsOnlyThePlan)
{
    setNow(local(2026, 3, 18, 10));
    makeLogic();
    StatisticPage page(logic);
    page.resize(1000, 800);
    drain();
    EXPECT_EQ(page.builds(), 0) << "nothing is built before the tab shows";
    const int stats = logic->statisticLoads();
    const int plans = logic->planLoads();

    eventBus.fire(SyncStateUpdateEvent(QStringLiteral("同步中"), SyncStatus::syncing));
    drain();
    EXPECT_EQ(logic->statisticLoads(), stats);
    insert({local(2026, 3, 18, 9), 420, 60});
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::finished));
    waitFor([&] { return logic->dayCount() == 1; }, "the reload after the sync");
    EXPECT_EQ(logic->statisticLoads(), stats + 1);
    // A finished sync reloads the plan too, which is why the plan event below brings the count to
    // plans + 2.
    EXPECT_EQ(logic->planLoads(), plans + 1);
    EXPECT_EQ(page.builds(), 0) << "still another tab";

    eventBus.fire(CodeWordPlanUpdatedEvent());
    waitFor([&] { return logic->planLoads() == plans + 2; }, "the plan reload");
    drain();
    EXPECT_EQ(logic->statisticLoads(), stats + 1) << "the plan event leaves the statistics alone";

    eventBus.fire(MainPageTabSwitchEvent(StatisticPageLogic::kTabIndex));
    waitFor([&] { return page.builds() > 0; }, "the page builds on its tab");
    EXPECT_EQ(page.todayOverview()->timing()->values().size(), 4);
    eventBus.fire(MainPageTabSwitchEvent(3));
    drain();
    EXPECT_EQ(page.todayOverview(), nullptr) << "emptied on another tab";
}

TEST_F(StatisticPageTest, ALoadFinishingAfterAnAccountChangeOrANewerLoadIsDropped)
{
    setNow(local(2026, 3, 18, 10));
    // Holds the open day loads in the order they began, so the test chooses when and in which
    // order they end. The plan still comes from the database.
    QList<core::Completer<QList<StatisticEntity>>> held;
    makeLogic({.loadDays =
                   [&held] {
                       core::Completer<QList<StatisticEntity>> completer;
                       held << completer;
                       return completer.future();
                   },
               .loadPlan = [] { return StatisticPageLogic::databaseSources().loadPlan(); }});
    auto dayOf = [](QDate date, qint64 words) {
        StatisticEntity record;
        record.id = QStringLiteral("d");
        record.inputWordCount = words;
        record.day = date;
        return record;
    };
    core::spawnDetached(logic->loadStatistics(), QStringLiteral("test"));
    ASSERT_EQ(held.size(), 1);
    // The change has to come between the start and the answer; after it, the 999 words belong to
    // the earlier generation.
    ++generation; // the account changed
    held[0].complete({dayOf(QDate(2026, 3, 18), 999)});
    drain();
    EXPECT_EQ(logic->dayCount(), 0) << "an answer for the earlier account";

    core::spawnDetached(logic->loadStatistics(), QStringLiteral("test"));
    core::spawnDetached(logic->loadStatistics(), QStringLiteral("test"));
    ASSERT_EQ(held.size(), 3);
    // held[1] is the older load and held[2] the newer one. The older answer comes last and would
    // leave 10 words if arrival order decided.
    held[2].complete({dayOf(QDate(2026, 3, 18), 20)});
    held[1].complete({dayOf(QDate(2026, 3, 18), 10)});
    drain();
    EXPECT_EQ(logic->todayStatistic().inputWordCount, 20) << "the newest load's answer stays";

    logic->accountInvalidated();
    EXPECT_EQ(logic->dayCount(), 0);
    EXPECT_FALSE(logic->planSnapshot().plan().has_value());
}

TEST_F(StatisticPageTest, AfterMidnightTheChartsMoveOnlyOnTheTabOrAFinishedSync)
{
    setNow(local(2026, 3, 22, 23, 50)); // a Sunday
    makeLogic();
    showTab();
    EXPECT_EQ(logic->weekDays().first(), QDate(2026, 3, 16));
    setNow(local(2026, 3, 23, 0, 10));
    // The plan reload runs after midnight, but it leaves the date range alone, so the week is
    // still the one that began on the 16th.
    eventBus.fire(CodeWordPlanUpdatedEvent());
    drain();
    EXPECT_EQ(logic->weekDays().first(), QDate(2026, 3, 16)) << "the charts keep their week";
    EXPECT_EQ(logic->monthDays().size(), 31);
    showTab();
    EXPECT_EQ(logic->weekDays().first(), QDate(2026, 3, 23));
    setNow(local(2026, 4, 1, 0, 5));
    // This time no tab event comes: the finished sync alone moves the month from the 31 days of
    // March to the 30 of April.
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::finished));
    drain();
    EXPECT_EQ(logic->monthDays().first(), QDate(2026, 4, 1));
    EXPECT_EQ(logic->monthDays().size(), 30);
}

TEST_F(StatisticPageTest, CalendarDaysAndMonthsFollowTheRange)
{
    setNow(local(2026, 3, 18, 10));
    makeLogic();
    showTab();
    logic->changeFocusedMonth(1);
    EXPECT_EQ(logic->focusedMonth().month(), 3) << "no month after the current one";
    // Two months back from March gives January, as a first of the month. Selecting a day instead
    // puts that day itself into focusedMonth(), as the 24th below shows.
    logic->changeFocusedMonth(-2);
    EXPECT_EQ(logic->focusedMonth(), QDate(2026, 1, 1));
    const int before = changes;
    // Today is selected from the start, so this repeats the selection and must not tell a change.
    logic->selectCalendarDay(QDate(2026, 3, 18));
    EXPECT_EQ(changes, before) << "the selected day again does nothing";
    logic->selectCalendarDay(QDate(2025, 12, 24));
    EXPECT_EQ(logic->selectedDay(), QDate(2025, 12, 24));
    EXPECT_EQ(logic->focusedMonth(), QDate(2025, 12, 24)) << "its month shows";
    logic->selectCalendarDay(QDate(2026, 3, 19));
    EXPECT_EQ(logic->selectedDay(), QDate(2025, 12, 24)) << "tomorrow cannot be selected";
}

TEST_F(StatisticPageTest, ReloadsThatFindTheSameRowsTellNothingAndAChangedRowOrANewWeekDoes)
{
    setNow(local(2026, 3, 22, 23, 50)); // a Sunday
    insert({local(2026, 3, 22, 9), 420, 60});
    makeLogic();
    StatisticPage page(logic);
    // Replaces the counting handler from makeLogic(), so it has to count as well as rebuild the
    // page.
    logic->onChanged = [this, &page] {
        ++changes;
        page.rebuild();
    };
    page.resize(1280, 900);
    showTab();
    drain();
    ASSERT_EQ(logic->dayCount(), 1);
    const int builds = page.builds();
    const int told = changes;

    // A visit of the tab tells once (the page shows again); its loads find the same rows and plan.
    eventBus.fire(MainPageTabSwitchEvent(3));
    showTab();
    drain();
    // One change is told for leaving and one for returning. Leaving empties the page, which does
    // not count as a build, so builds rises by one.
    EXPECT_EQ(changes, told + 2) << "leaving and coming back, nothing for the loads";
    EXPECT_EQ(page.builds(), builds + 1);
    eventBus.fire(CodeWordPlanUpdatedEvent());
    drain();
    EXPECT_EQ(changes, told + 2) << "a plan event that found the same plan";

    // A row that grew, and a finished sync after midnight that found no new row but a new week.
    insert({local(2026, 3, 22, 21), 80, 30});
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::finished));
    // The new row falls on the same day, so the day count stays 1 and the sum 420 + 80 = 500 is
    // the sign that the load is done.
    waitFor([&] { return logic->todayStatistic().inputWordCount == 500; }, "the grown day");
    drain();
    EXPECT_EQ(changes, told + 3);
    EXPECT_EQ(page.builds(), builds + 2);
    // Sunday turns into Monday. The rows are the same, yet the change has to be told because the
    // week shown is another one.
    setNow(local(2026, 3, 23, 0, 10));
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::finished));
    drain();
    EXPECT_EQ(changes, told + 4) << "the charts move to the new week";
    EXPECT_EQ(logic->weekDays().first(), QDate(2026, 3, 23));
    EXPECT_EQ(page.builds(), builds + 3);
}

TEST_F(StatisticPageTest, TheTabShowsItsTopSectionsAtOnceAndTheChartsAndRecordsOnTheNextTurn)
{
    setNow(local(2026, 3, 18, 10));
    insert({local(2026, 3, 18, 9), 420, 60});
    makeLogic();
    StatisticPage page(logic);
    page.resize(1280, 900);
    // A child widget's isVisible() is true just when its parents are shown too, so the page is
    // shown for the checks below.
    page.show();
    drain();

    // Called directly and not through the event bus, so the page can be looked at between its two
    // turns.
    logic->tabSwitched(StatisticPageLogic::kTabIndex);
    ASSERT_NE(page.todayOverview(), nullptr);
    EXPECT_NE(page.calendar(), nullptr);
    EXPECT_NE(page.history(), nullptr);
    EXPECT_EQ(page.wordCountChart(), nullptr) << "the lower sections wait a turn";
    advance(0);
    ASSERT_NE(page.wordCountChart(), nullptr);
    ASSERT_NE(page.records(), nullptr);
    EXPECT_TRUE(page.timeChart()->isVisible());
    EXPECT_TRUE(page.records()->isVisible());
    EXPECT_EQ(page.wordCountChart()->chart()->values().size(), 7);

    // A switch on the page replaces its sections in the same two turns, the old charts
    // shown until their successors come, in the same places.
    QWidget *body = page.scrollArea()->widget();
    const StatisticTodayOverview *today = page.todayOverview();
    const QRect chartPlace = page.wordCountChart()->geometry();
    const int builds = page.builds();
    logic->setWordCountChartIsWeek(false);
    // The build counts once, on the first turn; the charts and records that follow belong to it.
    EXPECT_EQ(page.builds(), builds + 1);
    EXPECT_EQ(page.scrollArea()->widget(), body) << "the body stays";
    EXPECT_NE(page.todayOverview(), today);
    ASSERT_NE(page.wordCountChart(), nullptr);
    EXPECT_TRUE(page.wordCountChart()->isVisible());
    EXPECT_EQ(page.wordCountChart()->chart()->values().size(), 7) << "the old chart until the next turn";
    advance(0);
    EXPECT_EQ(page.wordCountChart()->chart()->values().size(), 31);
    // Qt lays widgets out again on a posted LayoutRequest, so these events are delivered before
    // the position is compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(page.wordCountChart()->geometry().topLeft(), chartPlace.topLeft());
    EXPECT_TRUE(page.records()->isVisible());

    // Leaving before the second turn: nothing is added to the emptied page.
    logic->tabSwitched(3);
    logic->tabSwitched(StatisticPageLogic::kTabIndex);
    // The middle visit queued its second turn; this switch has to make that turn do nothing.
    logic->tabSwitched(3);
    advance(0);
    EXPECT_EQ(page.todayOverview(), nullptr);
    EXPECT_EQ(page.records(), nullptr);
    drain();
}
