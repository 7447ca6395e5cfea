/*
 * Holds the state behind the statistics page: the day records, the code word plans, the chosen
 * metrics and periods, and the calendar's position. Tab, sync and plan events and the page's calls
 * either change that state directly or start a load, and changed() then tells the page through
 * onChanged. The two loads run independently as coroutines and check before and after the wait
 * that their result is still wanted. m_days and m_order are always replaced or cleared together,
 * and the figures are computed from them on request. attach() must follow construction, and
 * close() ends the notifications for good.
 */
#include "pages/statistic/page/statistic_page_logic.h"

#include "core/async.h"
#include "data/local/code_word_plan_repository.h"
#include "data/local/mapper/tb_statistic.h"
#include "data/local/writer_session.h"
#include "entity/statistic/writing_statistic_summary.h"
#include "event/app_events.h"
#include "pages/statistic/calendar/statistic_calendar_model.h"
#include "utils/log_util.h"
#include "utils/time_util.h"
#include "widget/app_jump_util.h"

#include <QDateTime>
#include <QScopeGuard>

namespace {

// Drops the time of day and keeps the order and length, since the day table is keyed by plain
// dates.
QList<QDate> datesOf(const QList<QDateTime> &moments)
{
    QList<QDate> dates;
    dates.reserve(moments.size());
    for (const QDateTime &moment : moments) dates << moment.date();
    return dates;
}

// The session is captured as the call starts, before any wait. The table object is a local of the
// coroutine and so lives until the query has finished.
QCoro::Task<QList<StatisticEntity>> loadDaysFromDatabase()
{
    const TBStatistic statistics(WriterSession::capture());
    auto task = statistics.findStatisticListByDayGroup();
    co_return co_await std::move(task);
}

// Both queries are made from one captured session before either is awaited, so the snapshot and
// the plan list are read for the same session. The repository and session are locals that outlast
// both waits.
QCoro::Task<StatisticPageLogic::PlanLoad> loadPlanFromDatabase()
{
    const WriterSession session = WriterSession::capture();
    const CodeWordPlanRepository repository;
    auto snapshotTask = repository.loadSnapshot(session);
    auto plansTask = repository.findAll(session);
    StatisticPageLogic::PlanLoad load;
    load.snapshot = co_await std::move(snapshotTask);
    load.plans = co_await std::move(plansTask);
    co_return load;
}

} // namespace

StatisticPageLogic::Sources StatisticPageLogic::databaseSources()
{
    return {loadDaysFromDatabase, loadPlanFromDatabase};
}

// Fills in the dates and periods so that a page can be built before any load has finished. It
// cannot subscribe to events, because shared_from_this() does not work until a shared_ptr owns the
// object; attach() does that.
StatisticPageLogic::StatisticPageLogic(Sources sources, Account account)
    : m_sources(std::move(sources)), m_account(std::move(account))
{
    m_focusedMonth = today();
    m_selectedDay = today();
    m_planSnapshot = CodeWordPlanSnapshot::empty();
    recomputePeriods();
}

StatisticPageLogic::~StatisticPageLogic() = default;

void StatisticPageLogic::attach()
{
    // The handlers hold the logic weakly, so a subscription alone does not keep it alive.
    std::weak_ptr<StatisticPageLogic> weak = shared_from_this();
    m_tabSwitch = eventBus.on<MainPageTabSwitchEvent>([weak](const MainPageTabSwitchEvent &event) {
        if (auto self = weak.lock()) self->tabSwitched(event.index);
    });
    m_sync = eventBus.on<SyncStateUpdateEvent>([weak](const SyncStateUpdateEvent &event) {
        if (event.status != SyncStatus::finished) return;
        if (auto self = weak.lock()) self->syncFinished();
    });
    m_planUpdated = eventBus.on<CodeWordPlanUpdatedEvent>([weak](const CodeWordPlanUpdatedEvent &) {
        if (auto self = weak.lock()) self->planUpdated();
    });
}

// m_closed stays set, so a load still waiting gives up when it resumes. onChanged is dropped
// because it refers to the page, which closes the logic from its destructor.
void StatisticPageLogic::close()
{
    m_closed = true;
    m_tabSwitch.cancel();
    m_sync.cancel();
    m_planUpdated.cancel();
    onChanged = nullptr;
}

void StatisticPageLogic::changed()
{
    if (!m_closed && onChanged) onChanged();
}

// Read from the clock at each call, in local time, so it moves on at midnight by itself. The
// stored week and month lists do not, and need recomputePeriods().
QDate StatisticPageLogic::today() const
{
    return QDateTime::fromMSecsSinceEpoch(TimeUtil::currentMilliseconds()).date();
}

// ---- loading --------------------------------------------------------------------------------

void StatisticPageLogic::refresh()
{
    core::spawnDetached(loadStatistics(), QStringLiteral("StatisticPage.loadStatistics"));
    core::spawnDetached(loadPlan(), QStringLiteral("StatisticPage.loadPlan"));
}

QCoro::Task<> StatisticPageLogic::loadStatistics()
{
    // Keeps the object alive across the wait; the caller does not hold on to the spawned task.
    auto self = shared_from_this();
    if (m_closed || (m_account.dataReady && !m_account.dataReady())) co_return;
    // The check tells whether this request still counts for the account. Without an account hook
    // it always answers true.
    const AccountRequestGuard::Check current =
        m_account.start ? m_account.start(QStringLiteral("_getAllStatisticList")) : AccountRequestGuard::Check([] { return true; });
    if (!current()) co_return;
    ++m_statisticLoads;
    ++m_inFlight;
    // Runs on each way out from here, the failed load included. It is declared after self, so it
    // is destroyed first and the counter is still there to lower.
    const auto done = qScopeGuard([this] { --m_inFlight; });
    QList<StatisticEntity> days;
    try {
        auto task = m_sources.loadDays();
        days = co_await std::move(task);
    } catch (const std::exception &error) {
        // A failed load keeps the rows already shown and does not notify the page.
        LogUtil::e(QStringLiteral("statistics load failed: %1").arg(QString::fromUtf8(error.what())));
        co_return;
    }
    // The page may have closed or the account changed during the wait; rows of an outdated request
    // must not reach the state.
    if (m_closed || !current()) co_return;
    QHash<QDate, StatisticEntity> merged;
    QList<QDate> order;
    merged.reserve(days.size());
    for (const StatisticEntity &record : days) {
        // A record without a day of its own is filed under the local date of its creation time.
        const QDate day = record.day ? *record.day : QDateTime::fromMSecsSinceEpoch(record.createdAt).date();
        // A day that comes twice keeps its first place in the order but takes the later record.
        // Rows Monday A, Tuesday B, Monday C give the order Monday, Tuesday with C for Monday, so
        // the totals count each day once.
        if (!merged.contains(day)) order << day;
        merged.insert(day, record);
    }
    // Every visit of the tab reloads: rows as they were change nothing on the page, which
    // then need not be built again.
    if (order == m_order && sameDays(merged, m_days)) co_return;
    // From here on each day in m_order has a record in m_days, which the maximum searches rely on
    // when they dereference dayRecord() unchecked.
    m_days = std::move(merged);
    m_order = std::move(order);
    changed();
}

// With equal sizes, finding each day of one table in the other is enough; no second pass is
// needed. The fields are listed by hand, so a new field shown on the page must be added here, or a
// change in it alone would not be noticed.
bool StatisticPageLogic::sameDays(const QHash<QDate, StatisticEntity> &a, const QHash<QDate, StatisticEntity> &b)
{
    if (a.size() != b.size()) return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.constEnd()) return false;
        const StatisticEntity &x = it.value();
        const StatisticEntity &y = other.value();
        if (!(x.id == y.id) || x.inputSeconds != y.inputSeconds || x.timingVersion != y.timingVersion
            || x.sessionSeconds != y.sessionSeconds || x.idleSeconds != y.idleSeconds
            || x.inputWordCount != y.inputWordCount || x.totalInputWordCount != y.totalInputWordCount
            || x.createdAt != y.createdAt || x.updatedAt != y.updatedAt || x.isPartialTime != y.isPartialTime
            || x.isPartialTotal != y.isPartialTotal || x.day != y.day)
            return false;
    }
    return true;
}

// Plans are compared through their JSON form, and two absent plans count as equal. The list is
// compared position by position, so the same plans in another order count as a change.
bool StatisticPageLogic::samePlans(const PlanLoad &load) const
{
    const auto samePlan = [](const std::optional<CodeWordPlanEntity> &x, const std::optional<CodeWordPlanEntity> &y) {
        return x.has_value() == y.has_value() && (!x || x->toJson() == y->toJson());
    };
    if (!samePlan(load.snapshot.plan(), m_planSnapshot.plan()) || load.snapshot.todayWords() != m_planSnapshot.todayWords()
        || load.snapshot.cycleWords() != m_planSnapshot.cycleWords()
        || load.snapshot.cycleTarget() != m_planSnapshot.cycleTarget() || load.plans.size() != m_plans.size())
        return false;
    for (qsizetype i = 0; i < m_plans.size(); ++i)
        if (load.plans.at(i).toJson() != m_plans.at(i).toJson()) return false;
    return true;
}

QCoro::Task<> StatisticPageLogic::loadPlan()
{
    auto self = shared_from_this();
    if (m_closed || (m_account.dataReady && !m_account.dataReady())) co_return;
    const AccountRequestGuard::Check current =
        m_account.start ? m_account.start(QStringLiteral("_loadCodeWordPlan")) : AccountRequestGuard::Check([] { return true; });
    if (!current()) co_return;
    ++m_planLoads;
    ++m_inFlight;
    const auto done = qScopeGuard([this] { --m_inFlight; });
    PlanLoad load;
    try {
        auto task = m_sources.loadPlan();
        load = co_await std::move(task);
    } catch (const std::exception &error) {
        LogUtil::e(QStringLiteral("plan load failed: %1").arg(QString::fromUtf8(error.what())));
        co_return;
    }
    if (m_closed || !current()) co_return;
    // The first load is always announced, even when it brings nothing: an empty result equals the
    // empty starting state and would otherwise pass for no change.
    if (m_planLoaded && samePlans(load)) co_return;
    m_planLoaded = true;
    m_planSnapshot = load.snapshot;
    m_plans = load.plans;
    changed();
}

// Drops the account's rows and plans but keeps the view choices such as metric, period and
// selected day. It does not call changed(); the page gives its account binding a rebuild callback
// of its own. Resetting m_planLoaded makes the next plan load be announced even if it is empty.
void StatisticPageLogic::accountInvalidated()
{
    m_days.clear();
    m_order.clear();
    m_planSnapshot = CodeWordPlanSnapshot::empty();
    m_plans.clear();
    m_planLoaded = false;
}

void StatisticPageLogic::tabSwitched(int index)
{
    if (m_closed) return;
    if (index == kTabIndex) {
        // The day may have changed while another tab was open, so the periods are renewed before
        // the page is drawn from them.
        recomputePeriods();
        refresh();
    }
    m_tabIndex = index;
    // Also called when the user moves to another tab, which lets the page take its body down.
    changed();
}

void StatisticPageLogic::syncFinished()
{
    if (m_closed) return;
    // Copies from before the recomputation, to compare with afterwards.
    const QList<QDate> week = m_weekDays;
    const QList<QDate> month = m_monthDays;
    recomputePeriods();
    refresh();
    // The loads tell only of rows that changed: a new week or month is told here.
    if (week != m_weekDays || month != m_monthDays) changed();
}

void StatisticPageLogic::planUpdated()
{
    if (m_closed) return;
    core::spawnDetached(loadPlan(), QStringLiteral("StatisticPage.loadPlan"));
}

// ---- figures --------------------------------------------------------------------------------

const StatisticEntity *StatisticPageLogic::dayRecord(const QDate &day) const
{
    // The pointer leads into m_days and is good only until the table next changes; callers here
    // copy the record or use it at once.
    const auto it = m_days.constFind(day);
    return it == m_days.constEnd() ? nullptr : &it.value();
}

// Gives the sections a default record for a missing day, so they need no null case.
static StatisticEntity copyOrEmpty(const StatisticEntity *record)
{
    return record ? *record : StatisticEntity();
}

StatisticEntity StatisticPageLogic::todayStatistic() const
{
    return copyOrEmpty(dayRecord(today()));
}

StatisticEntity StatisticPageLogic::yesterdayStatistic() const
{
    return copyOrEmpty(dayRecord(today().addDays(-1)));
}

// Days without a record are skipped, so a period with no rows gives a default record.
StatisticEntity StatisticPageLogic::sumOf(const QList<QDate> &days) const
{
    StatisticEntity sum;
    for (const QDate &day : days)
        if (const StatisticEntity *record = dayRecord(day)) WritingStatisticSummary::add(sum, *record);
    return sum;
}

StatisticEntity StatisticPageLogic::currentWeekStatistic() const
{
    return sumOf(m_weekDays);
}

StatisticEntity StatisticPageLogic::currentMonthStatistic() const
{
    return sumOf(m_monthDays);
}

StatisticEntity StatisticPageLogic::totalStatistic() const
{
    return sumOf(m_order);
}

// Days whose count is unknown for the chosen metric are passed over, but a known zero may win.
// Only a strictly larger count takes over, so a tie stays with the day earlier in m_order:
// unknown, 0, 300, 300 picks the third.
StatisticEntity StatisticPageLogic::maxWordCountStatistic() const
{
    const StatisticEntity *best = nullptr;
    qint64 bestCount = 0;
    for (const QDate &day : m_order) {
        const StatisticEntity &record = *dayRecord(day);
        const std::optional<qint64> count = WritingWordCountMetricValue::words(m_wordMetric, &record);
        if (!count) continue;
        if (!best || *count > bestCount) {
            best = &record;
            bestCount = *count;
        }
    }
    return copyOrEmpty(best);
}

// Starts from zero and needs strictly more, so unlike the word maximum a day of zero seconds never
// wins and the result is then a default record. Ties again stay with the earlier day in the order.
StatisticEntity StatisticPageLogic::maxTimeStatistic() const
{
    const StatisticEntity *best = nullptr;
    qint64 bestSeconds = 0;
    for (const QDate &day : m_order) {
        const StatisticEntity &record = *dayRecord(day);
        if (record.inputSeconds > bestSeconds) {
            best = &record;
            bestSeconds = record.inputSeconds;
        }
    }
    return copyOrEmpty(best);
}

StatisticEntity StatisticPageLogic::wordCountChartStatistic() const
{
    return m_wordChartWeek ? currentWeekStatistic() : currentMonthStatistic();
}

StatisticEntity StatisticPageLogic::timeChartStatistic() const
{
    return m_timeChartWeek ? currentWeekStatistic() : currentMonthStatistic();
}

// ---- operations -----------------------------------------------------------------------------

void StatisticPageLogic::recomputePeriods()
{
    // Read once, so that the week and the month are worked out from the same day even around
    // midnight.
    const QDate now = today();
    m_weekDays = datesOf(TimeUtil::daysInWeek(now));
    m_monthDays = datesOf(TimeUtil::daysInMonth(now));
}

// Ignores the day already selected and days the calendar model does not enable. The focused month
// follows the selection, so picking a day of a neighbouring month turns the calendar to it.
void StatisticPageLogic::selectCalendarDay(const QDate &date)
{
    if (date == m_selectedDay || !StatisticCalendarModel::isDayEnabled(date, today())) return;
    m_selectedDay = date;
    m_focusedMonth = date;
    changed();
}

void StatisticPageLogic::changeFocusedMonth(int delta)
{
    // No target means the model refuses the step, and nothing is redrawn. The selected day stays
    // as it is while the months are turned.
    const std::optional<QDate> target = StatisticCalendarModel::changedMonth(m_focusedMonth, delta, today());
    if (!target) return;
    m_focusedMonth = *target;
    changed();
}

void StatisticPageLogic::setWordCountMetric(WritingWordCountMetric metric)
{
    // A change of this metric replaces sections all over the page, so choosing the current one
    // again is ignored.
    if (metric == m_wordMetric) return;
    m_wordMetric = metric;
    changed();
}

void StatisticPageLogic::setTimeMetric(WritingTimeMetric metric)
{
    m_timeMetric = metric;
    changed();
}

// Each chart has its own period flag, so one can show the week while the other shows the month.
void StatisticPageLogic::setWordCountChartIsWeek(bool week)
{
    m_wordChartWeek = week;
    changed();
}

void StatisticPageLogic::setTimeChartIsWeek(bool week)
{
    m_timeChartWeek = week;
    changed();
}
