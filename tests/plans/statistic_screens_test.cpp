// The statistics page as the author sees it, in both appearances, from 400 fixture days:
// the whole page wide and narrow, the help dialog with partial entries and a line chart
// with a gap (build/shots/statistic_<name>_<light|dark>.png).

#include "plan_screens_support.h"

#include "pages/statistic/calendar/statistic_calendar.h"
#include "pages/statistic/charts/statistic_charts.h"
#include "pages/statistic/page/statistic_page.h"
#include "pages/statistic/sections/statistic_help_dialog.h"
#include "pages/statistic/sections/statistic_sections.h"
#include "utils/motion_preferences.h"

#include <QLayout>
#include <QScrollArea>

using namespace plans;

namespace {

// Builds a repeatable run of day records, feeds it through a real StatisticPageLogic, then checks
// and photographs the widgets that result. SetUp fixes the clock and creates the request guard;
// makePage builds the logic and the page on top of them. The tests then read that page, or
// sections and charts they construct from the same logic. The records end on the day the clock is
// set to, so both dates have to move together. The appearance must be chosen before a picture is
// saved, because the file name takes its suffix from the current theme.
StatisticEntity dayRecord(QDate day, qint64 words, qint64 seconds, std::optional<qint64> total,
                          std::optional<qint64> session, std::optional<qint64> idle)
{
    StatisticEntity r;
    r.id = QStringLiteral("fixture");
    r.inputWordCount = words;
    r.inputSeconds = seconds;
    r.totalInputWordCount = total;
    // Without a session time the timing version, session and idle fields stay at their defaults,
    // even if an idle value was passed.
    if (session) {
        r.timingVersion = 1;
        r.sessionSeconds = session;
        r.idleSeconds = idle;
    }
    r.day = day;
    r.createdAt = QDateTime(day, QTime(10, 0)).toMSecsSinceEpoch();
    return r;
}

// 400 days up to 18 March 2026: the days before March 5 come from an older version (no
// timing, no total), every seventh day and the 11th are days off, the 12th is a long day.
QList<StatisticEntity> fixtureDays()
{
    QList<StatisticEntity> days;
    const QDate last(2026, 3, 18);
    // Counting `back` down lists the days oldest first, from 12 February 2025 to 18 March 2026.
    for (int back = 399; back >= 0; --back) {
        const QDate day = last.addDays(-back);
        // `back > 30` keeps the weekly gaps out of recent days: the newest is at back = 31, 15
        // February 2026. March 2026 therefore lacks just the 7th and the 11th, which the segment
        // count of the line chart test relies on.
        if (day.day() == 11 || (day.month() == 3 && day.day() == 7) || (back % 7 == 3 && back > 30)) continue;
        const int i = 399 - back;
        // The remainder spreads the counts over 900 to 6099 yet repeats on each run: i = 399 gives
        // 900 + 2863 = 3763 words.
        const qint64 words = 900 + (i * 737) % 5200;
        const bool old = day < QDate(2026, 3, 5);
        // The non-null branches spell out std::optional because std::nullopt and a plain number
        // have no common type. Integer division drops fractions: 3763 words give 5644 input
        // seconds and 6773 session seconds. On 12 March 2026, 4541 words give 8173 + 20000 = 28173
        // session seconds.
        days << dayRecord(day, words, words * 3600 / 2400, old ? std::nullopt : std::optional<qint64>(words + 300),
                          old ? std::nullopt : std::optional<qint64>(words * 3600 / 2000 + (day.day() == 12 ? 20000 : 0)),
                          old ? std::nullopt : std::optional<qint64>(600 + (i % 30) * 60));
    }
    return days;
}

class StatisticScreens : public PlanScreensTest {
protected:
    void SetUp() override
    {
        PlanScreensTest::SetUp();
        MotionPreferences::overrideDisableAnimations(true);
        setNow(local(2026, 3, 18, 21));
        guard = std::make_unique<AccountRequestGuard>([] { return 1; }, [] { return true; });
    }
    void TearDown() override
    {
        // The logic is null unless makePage ran. It is closed while the guard still exists,
        // because its account source calls through that guard.
        if (logic) logic->close();
        logic.reset();
        guard.reset();
        // The override is set through a static call, so leaving it in place would carry it into
        // later tests of the same process.
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        PlanScreensTest::TearDown();
    }
    void makePage()
    {
        CodeWordPlanEntity plan;
        plan.id = QStringLiteral("plan");
        // The target lies inside the fixture's range of 900 to 6099 words, so there are days on
        // both sides of it.
        plan.dailyTarget = 3000;
        plan.cycleType = 1;
        plan.cycleTarget = 20000;
        plan.effectiveDate = QStringLiteral("2026-03-01");
        logic = std::make_shared<StatisticPageLogic>(
            StatisticPageLogic::Sources{
                .loadDays = []() -> QCoro::Task<QList<StatisticEntity>> { co_return fixtureDays(); },
                .loadPlan = [plan]() -> QCoro::Task<StatisticPageLogic::PlanLoad> {
                    // The plan is captured by value because the loader is kept by the logic and
                    // may run after makePage has returned.
                    StatisticPageLogic::PlanLoad load;
                    load.plans = {plan};
                    co_return load;
                }},
            StatisticPageLogic::Account{.start = [this](const QString &key) { return guard->start(key); },
                                        .dataReady = [] { return true; }});
        statisticPage = std::make_unique<StatisticPage>(logic);
        eventBus.fire(MainPageTabSwitchEvent(StatisticPageLogic::kTabIndex));
        advance(0);
        advance(0);
    }
    // Takes two rounds: the first, at a generous height, gives the body its real width; the second
    // resizes the page to the height the layout needs at that width, plus 120, so that the picture
    // holds the whole content.
    void shootPage(int width, const QString &name)
    {
        statisticPage->resize(width, 3200);
        statisticPage->show();
        statisticPage->rebuild();
        for (int i = 0; i < 4; ++i) {
            // One pass is not enough for nested layouts, since handling a layout request can post
            // another one to the parent.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            advance(0);
        }
        QWidget *body = statisticPage->scrollArea()->widget();
        // A failed ASSERT leaves this helper but not the calling test, which carries on with its
        // next check.
        ASSERT_NE(body, nullptr);
        const int needed = body->layout()->totalHeightForWidth(body->width());
        statisticPage->resize(width, needed + 120);
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            advance(0);
        }
        save(name, statisticPage.get());
    }
    void save(const QString &name, QWidget *what)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(what->grab().toImage().save(dir + QStringLiteral("/statistic_%1_%2.png").arg(name, suffix)));
    }
    // No two sibling sections overlap.
    void expectNoOverlap()
    {
        QList<QWidget *> sections = {statisticPage->todayOverview(), statisticPage->calendar(),
                                     statisticPage->history(), statisticPage->wordCountChart(),
                                     statisticPage->timeChart(), statisticPage->records()};
        for (int i = 0; i < sections.size(); ++i) {
            ASSERT_NE(sections[i], nullptr);
            // Positions are mapped to the page, because sections with different parents cannot be
            // compared in their own coordinates.
            const QRect a(sections[i]->mapTo(statisticPage.get(), QPoint()), sections[i]->size());
            // A collapsed section would pass the overlap check unnoticed, as an empty rectangle
            // intersects nothing.
            EXPECT_GT(a.height(), 40);
            for (int j = i + 1; j < sections.size(); ++j) {
                const QRect b(sections[j]->mapTo(statisticPage.get(), QPoint()), sections[j]->size());
                EXPECT_FALSE(a.intersects(b)) << i << " and " << j;
            }
        }
    }

    std::unique_ptr<AccountRequestGuard> guard;
    std::shared_ptr<StatisticPageLogic> logic;
    std::unique_ptr<StatisticPage> statisticPage;
};

} // namespace

TEST_F(StatisticScreens, TheWholePageWideAndNarrowInBothAppearances)
{
    makePage();
    // The skip rules drop at most 53 weekly days, 13 elevenths and two 7ths of March, so at least
    // 332 of the 400 days remain.
    ASSERT_GT(logic->dayCount(), 300);
    for (bool dark : {false, true}) {
        useDarkMode(dark);
        shootPage(1280, QStringLiteral("page_wide"));
        EXPECT_TRUE(statisticPage->isWide());
        // The calendar stands beside the taller history card: its month follows its title
        // with the card's usual spacing, the room left over lies at the bottom.
        {
            StatisticCalendar *calendar = statisticPage->calendar();
            const int titleBottom = calendar->titleBar()->mapTo(calendar, QPoint(0, calendar->titleBar()->height())).y();
            const int monthTop = calendar->previousMonth()->mapTo(calendar, QPoint(0, 0)).y();
            EXPECT_LE(monthTop - titleBottom, 30) << "a gap of " << monthTop - titleBottom << " px under the title";
            EXPECT_EQ(calendar->height(), statisticPage->history()->height());
        }
        EXPECT_TRUE(statisticPage->todayOverview()->isSplit());
        expectNoOverlap();
        shootPage(800, QStringLiteral("page_narrow"));
        EXPECT_FALSE(statisticPage->isWide());
        EXPECT_FALSE(statisticPage->todayOverview()->isSplit());
        expectNoOverlap();
    }
    // The switches reach the state.
    logic->setTimeMetric(WritingTimeMetric::input);
    logic->setWordCountChartIsWeek(false);
    advance(0);
    // The month view has one value for each of March's 31 days, including the 13 after today.
    EXPECT_EQ(statisticPage->wordCountChart()->chart()->values().size(), 31);
    // The name still says "this week": the metric changed to input time, while the period switch
    // above belongs to the word count chart alone.
    EXPECT_EQ(statisticPage->timeChart()->chart()->accessibleName(), QStringLiteral("本周输入时长折线图，单位小时"));
}

TEST_F(StatisticScreens, TheHelpDialogListsPartialEntriesOnceAtATime)
{
    makePage();
    for (bool dark : {false, true}) {
        useDarkMode(dark);
        StatisticHistorySection history(logic->yesterdayStatistic(), logic->currentWeekStatistic(),
                                        logic->currentMonthStatistic(), WritingWordCountMetric::total);
        click(history.titleBar()->helpAction());
        auto *view = dialog<StatisticHelpView>(StatisticHelpDialog::kTag);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->title(), QStringLiteral("历史记录说明"));
        // Just the month is partial, because 1 to 4 March have neither totals nor timing;
        // yesterday and the current week hold complete records.
        EXPECT_EQ(view->partialLines(),
                  QStringList({"本月：字数、码字时长、专注时间、摸鱼时间仅覆盖已采集的记录。"}));
        EXPECT_TRUE(view->hasClosing());
        // A second one does not open over it.
        StatisticHelpDialog::show({}, QStringLiteral("别的说明"), {});
        advance(300);
        // The same pointer shows that the first dialog stayed, rather than being replaced by the
        // one with the other title.
        EXPECT_EQ(dialog<StatisticHelpView>(StatisticHelpDialog::kTag), view);
        save(QStringLiteral("help"), window.get());
        // The dialog has to be gone before the next appearance opens its own under the same tag.
        key(view, Qt::Key_Escape);
        advance(300);
        EXPECT_EQ(dialog<StatisticHelpView>(StatisticHelpDialog::kTag), nullptr);
    }
}

TEST_F(StatisticScreens, ALineChartWithAGap)
{
    makePage();
    const QList<QDate> days = logic->monthDays();
    const StatisticDayLookup lookup = [this](const QDate &day) { return logic->dayRecord(day); };
    for (bool dark : {false, true}) {
        useDarkMode(dark);
        StatisticTimeChart chart(WritingTimeMetric::session, logic->currentMonthStatistic(), days, false,
                                 StatisticChartModel::linePoints(WritingTimeMetric::session, days, logic->today(), lookup),
                                 [](bool) {}, [](WritingTimeMetric) {});
        chart.resize(640, chart.sizeHint().height());
        chart.show();
        advance(0);
        const auto segments = chart.chart()->segments();
        // Timed days form three runs: 5 to 6, 8 to 10 and 12 to 18 March.
        EXPECT_GE(segments.size(), 3) << "the older days and the day off break the line";
        // Days without a value still count as points: 1 to 18 March gives 18, although `days`
        // holds the full month.
        EXPECT_EQ(chart.chart()->points().size(), 18) << "no points after today";
        save(QStringLiteral("line_gap"), &chart);
        StatisticWordCountChart bars(WritingWordCountMetric::writing, logic->currentWeekStatistic(), logic->weekDays(),
                                     true, StatisticChartModel::barValues(WritingWordCountMetric::writing,
                                                                          logic->weekDays(), lookup),
                                     [](bool) {});
        // The narrow width is what brings out the compact form checked below.
        bars.resize(300, bars.sizeHint().height());
        bars.show();
        advance(0);
        EXPECT_TRUE(bars.chart()->isCompact());
        save(QStringLiteral("bars_compact"), &bars);
    }
}
