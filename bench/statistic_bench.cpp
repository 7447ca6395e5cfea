// The statistics tab: painting both charts of a 31-day month and building and painting
// one calendar month (targets: under 4 ms each), rebuilding every aggregate of the page
// over 2,000 days (under 2 ms), and loading 100,000 statistic rows over 2,000 days into
// the page with its first paint (under 150 ms); the page shown again on its tab and
// painted, with nothing changed since and after a load that changed a day; one build of the
// body; each of the two turns in which the shown tab builds it (under 16 ms each).

#include "bench_support.h"
#include "core/clock.h"
#include "data/local/tb_base.h"
#include "pages/statistic/calendar/statistic_calendar.h"
#include "pages/statistic/charts/statistic_charts.h"
#include "pages/statistic/page/statistic_page.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/app_jump_util.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr int kRows = 100000;
constexpr int kDays = 2000;

class SetClock final : public core::Clock {
public:
    explicit SetClock(qint64 ms) : m_ms(ms) {}
    qint64 nowMs() const override { return m_ms; }
    qint64 monotonicMs() const override { return m_ms; }

private:
    qint64 m_ms;
};

void useClock()
{
    static const bool once = [] {
        MotionPreferences::overrideDisableAnimations(true);
        // The program's palette, font and application style sheet, which every widget meets.
        ThemeUtil::applyTheme();
        core::Clock::setInstance(
            std::make_shared<SetClock>(QDateTime(QDate(2026, 3, 31), QTime(22, 0)).toMSecsSinceEpoch()));
        return true;
    }();
    (void)once;
}

QHash<QDate, StatisticEntity> monthRows()
{
    QHash<QDate, StatisticEntity> rows;
    for (int d = 1; d <= 31; ++d) {
        StatisticEntity r;
        r.inputWordCount = 1000 + d * 97;
        r.inputSeconds = 1800 + d * 60;
        r.totalInputWordCount = r.inputWordCount + 200;
        if (d % 5) {
            r.timingVersion = 1;
            r.sessionSeconds = r.inputSeconds + 600;
            r.idleSeconds = 300;
        }
        r.day = QDate(2026, 3, d);
        rows.insert(*r.day, r);
    }
    return rows;
}

void BM_PaintBothChartsOfAMonth(benchmark::State &state)
{
    useClock();
    const QHash<QDate, StatisticEntity> rows = monthRows();
    const StatisticDayLookup lookup = [&rows](const QDate &day) -> const StatisticEntity * {
        auto it = rows.constFind(day);
        return it == rows.constEnd() ? nullptr : &it.value();
    };
    QList<QDate> days;
    for (int d = 1; d <= 31; ++d) days << QDate(2026, 3, d);
    QImage image(600, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        StatisticBarChartView bars(WritingWordCountMetric::writing, days, false,
                                   StatisticChartModel::barValues(WritingWordCountMetric::writing, days, lookup));
        StatisticLineChartView line(WritingTimeMetric::session, days, false,
                                    StatisticChartModel::linePoints(WritingTimeMetric::session, days, QDate(2026, 3, 31),
                                                                    lookup));
        bars.resize(600, 271);
        line.resize(600, 271);
        bars.render(&image);
        line.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_PaintBothChartsOfAMonth)->Unit(benchmark::kMillisecond);

void BM_CalendarMonth(benchmark::State &state)
{
    useClock();
    const QHash<QDate, StatisticEntity> rows = monthRows();
    CodeWordPlanEntity plan;
    plan.id = QStringLiteral("plan");
    plan.dailyTarget = 2500;
    plan.effectiveDate = QStringLiteral("2026-01-01");
    QImage image(480, 640, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        StatisticCalendar calendar({
            .focusedMonth = QDate(2026, 3, 1),
            .selectedDay = QDate(2026, 3, 12),
            .today = QDate(2026, 3, 31),
            .plans = {plan},
            .currentPlan = plan,
            .lookup = [&rows](const QDate &day) -> const StatisticEntity * {
                auto it = rows.constFind(day);
                return it == rows.constEnd() ? nullptr : &it.value();
            },
        });
        calendar.resize(480, 640);
        calendar.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_CalendarMonth)->Unit(benchmark::kMillisecond);

QList<StatisticEntity> spreadDays()
{
    QList<StatisticEntity> days;
    const QDate last(2026, 3, 31);
    for (int i = kDays - 1; i >= 0; --i) {
        StatisticEntity r;
        r.id = QStringLiteral("d%1").arg(i);
        r.inputWordCount = 2000 + i % 700;
        r.inputSeconds = 3600 + i % 900;
        r.totalInputWordCount = r.inputWordCount + 50;
        r.timingVersion = 1;
        r.sessionSeconds = 4000;
        r.idleSeconds = 200;
        r.day = last.addDays(-i);
        days << r;
    }
    return days;
}

void BM_RebuildAllAggregates(benchmark::State &state)
{
    useClock();
    auto logic = std::make_shared<StatisticPageLogic>(
        StatisticPageLogic::Sources{.loadDays = []() -> QCoro::Task<QList<StatisticEntity>> { co_return spreadDays(); },
                                    .loadPlan = []() -> QCoro::Task<StatisticPageLogic::PlanLoad> { co_return {}; }},
        StatisticPageLogic::Account{});
    bench::runTask(logic->loadStatistics());
    if (logic->dayCount() != kDays) state.SkipWithError("days not loaded");
    for (auto _ : state) {
        benchmark::DoNotOptimize(logic->todayStatistic());
        benchmark::DoNotOptimize(logic->yesterdayStatistic());
        benchmark::DoNotOptimize(logic->currentWeekStatistic());
        benchmark::DoNotOptimize(logic->currentMonthStatistic());
        benchmark::DoNotOptimize(logic->totalStatistic());
        benchmark::DoNotOptimize(logic->maxWordCountStatistic());
        benchmark::DoNotOptimize(logic->maxTimeStatistic());
    }
}
BENCHMARK(BM_RebuildAllAggregates)->Unit(benchmark::kMillisecond);

void seed()
{
    static bool done = false;
    if (done) return;
    done = true;
    const qint64 end = core::Clock::instance().nowMs();
    const bool ok = bench::runTask(TBBase::runTransaction([end](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const QString rows = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_statistic(id,inputSeconds,timingVersion,sessionSeconds,idleSeconds,inputWordCount,"
            "totalInputWordCount,usn,dirty,createdAt,updatedAt) "
            "SELECT printf('pst%06d',i),30,1,60,10,40+i%50,60+i%50,i,0,?-i*?,?-i*? FROM n");
        const qint64 step = qint64(kDays) * 86400000 / kRows;
        co_await db.rawInsert(rows, core::sqlArgs(kRows - 1, end, step, end, step));
    }, TBTransactionOptions{false, WriterSession::capture()}));
    if (!ok) throw std::runtime_error("seeding failed");
}

// The part of the page load spent reading and merging the rows (the table mapper).
void BM_LoadMergedDays(benchmark::State &state)
{
    useClock();
    seed();
    for (auto _ : state) {
        auto logic = std::make_shared<StatisticPageLogic>(StatisticPageLogic::databaseSources(),
                                                          StatisticPageLogic::Account{});
        bench::runTask(logic->loadStatistics());
        if (logic->dayCount() < kDays) state.SkipWithError("days not loaded");
    }
}
BENCHMARK(BM_LoadMergedDays)->Unit(benchmark::kMillisecond);

void BM_PageLoadAndFirstPaint(benchmark::State &state)
{
    useClock();
    seed();
    QImage image(1280, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // One load, as on the tab's selection: the page's own triggers find the account
        // not ready once it is in.
        auto ready = std::make_shared<bool>(true);
        auto logic = std::make_shared<StatisticPageLogic>(
            StatisticPageLogic::databaseSources(),
            StatisticPageLogic::Account{.start = {}, .dataReady = [ready] { return *ready; }});
        bench::runTask(logic->loadStatistics());
        *ready = false;
        StatisticPage page(logic);
        page.resize(1280, 900);
        logic->tabSwitched(StatisticPageLogic::kTabIndex);
        if (logic->dayCount() < kDays) state.SkipWithError("days not loaded");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_PageLoadAndFirstPaint)->Unit(benchmark::kMillisecond);

// The tab selected again, as on every visit: the page shows the merged days it holds
// (the loads that follow find the same rows, or one day grown), laid out and painted.
void BM_PageShownAgain(benchmark::State &state)
{
    useClock();
    const QList<StatisticEntity> days = spreadDays();
    auto grownBy = std::make_shared<int>(0);
    auto logic = std::make_shared<StatisticPageLogic>(
        StatisticPageLogic::Sources{
            .loadDays = [days, grownBy]() -> QCoro::Task<QList<StatisticEntity>> {
                QList<StatisticEntity> rows = days;
                rows.last().inputWordCount += *grownBy;
                co_return rows;
            },
            .loadPlan = []() -> QCoro::Task<StatisticPageLogic::PlanLoad> { co_return {}; }},
        StatisticPageLogic::Account{});
    StatisticPage page(logic);
    page.resize(1280, 900);
    page.show();
    QImage image(1280, 900, QImage::Format_ARGB32_Premultiplied);
    const bool grown = state.range(0) != 0;
    for (auto _ : state) {
        logic->tabSwitched(0);
        logic->tabSwitched(StatisticPageLogic::kTabIndex);
        if (grown) ++*grownBy;
        bench::runTask(logic->loadStatistics());
        bench::runTask(logic->loadPlan());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page.render(&image);
        // What the event loop would do next: the old body's deletion and the posted updates.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["builds"] = double(page.builds()) / double(state.iterations());
}
BENCHMARK(BM_PageShownAgain)->Arg(0)->Arg(1)->ArgName("grown")->Unit(benchmark::kMillisecond);

// One build of the page's body from the state it holds (what a visit of the tab or a
// changed load costs on the UI thread), laid out and painted.
void BM_PageBuild(benchmark::State &state)
{
    useClock();
    const QList<StatisticEntity> days = spreadDays();
    auto logic = std::make_shared<StatisticPageLogic>(
        StatisticPageLogic::Sources{
            .loadDays = [days]() -> QCoro::Task<QList<StatisticEntity>> { co_return days; },
            .loadPlan = []() -> QCoro::Task<StatisticPageLogic::PlanLoad> { co_return {}; }},
        StatisticPageLogic::Account{});
    bench::runTask(logic->loadStatistics());
    StatisticPage page(logic);
    page.resize(1280, 900);
    page.show();
    logic->tabSwitched(StatisticPageLogic::kTabIndex);
    QImage image(1280, 900, QImage::Format_ARGB32_Premultiplied);
    const int part = int(state.range(0));
    for (auto _ : state) {
        page.rebuild();
        if (part > 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (part > 1) page.render(&image);
        state.PauseTiming();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_PageBuild)->Arg(0)->Arg(1)->Arg(2)->ArgName("built_laid_painted")->Unit(benchmark::kMillisecond);

// The tab shown: its first turn (the top sections built, laid out and painted) and its
// second (the charts and records added, laid out and painted), each one stall of the UI.
void BM_PageShowTurn(benchmark::State &state)
{
    useClock();
    const QList<StatisticEntity> days = spreadDays();
    auto logic = std::make_shared<StatisticPageLogic>(
        StatisticPageLogic::Sources{
            .loadDays = [days]() -> QCoro::Task<QList<StatisticEntity>> { co_return days; },
            .loadPlan = []() -> QCoro::Task<StatisticPageLogic::PlanLoad> { co_return {}; }},
        StatisticPageLogic::Account{});
    bench::runTask(logic->loadStatistics());
    bench::runTask(logic->loadPlan());
    // Laid out as on screen but painted by render only, so a turn's figure holds one paint.
    StatisticPage page(logic);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(1280, 900);
    page.show();
    QImage image(1280, 900, QImage::Format_ARGB32_Premultiplied);
    const bool second = state.range(0) != 0;
    const auto settle = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page.render(&image);
    };
    bool staged = true;
    for (auto _ : state) {
        state.PauseTiming();
        logic->tabSwitched(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (second) {
            logic->tabSwitched(StatisticPageLogic::kTabIndex);
            settle();
            staged = staged && page.records() == nullptr;
        }
        state.ResumeTiming();
        if (second) QCoreApplication::processEvents(); // the posted second turn
        else logic->tabSwitched(StatisticPageLogic::kTabIndex);
        settle();
        state.PauseTiming();
        staged = staged && (page.records() != nullptr) == second;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (!staged) state.SkipWithError("the tab was not built in two turns");
}
BENCHMARK(BM_PageShowTurn)->Arg(0)->Arg(1)->ArgName("turn")->Unit(benchmark::kMillisecond);

// A change while the tab shows (here the word chart's period, as a load that changed the
// days does too): the top sections replaced, then the charts and records on the next turn.
void BM_PageChangeTurn(benchmark::State &state)
{
    useClock();
    const QList<StatisticEntity> days = spreadDays();
    auto logic = std::make_shared<StatisticPageLogic>(
        StatisticPageLogic::Sources{
            .loadDays = [days]() -> QCoro::Task<QList<StatisticEntity>> { co_return days; },
            .loadPlan = []() -> QCoro::Task<StatisticPageLogic::PlanLoad> { co_return {}; }},
        StatisticPageLogic::Account{});
    bench::runTask(logic->loadStatistics());
    bench::runTask(logic->loadPlan());
    StatisticPage page(logic);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(1280, 900);
    page.show();
    logic->tabSwitched(StatisticPageLogic::kTabIndex);
    QCoreApplication::processEvents();
    QImage image(1280, 900, QImage::Format_ARGB32_Premultiplied);
    const bool second = state.range(0) != 0;
    const auto settle = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page.render(&image);
    };
    bool week = true;
    for (auto _ : state) {
        week = !week;
        if (second) {
            state.PauseTiming();
            logic->setWordCountChartIsWeek(week);
            settle();
            state.ResumeTiming();
            QCoreApplication::processEvents(); // the posted second turn
        } else {
            logic->setWordCountChartIsWeek(week);
        }
        settle();
        state.PauseTiming();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PageChangeTurn)->Arg(0)->Arg(1)->ArgName("turn")->Unit(benchmark::kMillisecond);

} // namespace
