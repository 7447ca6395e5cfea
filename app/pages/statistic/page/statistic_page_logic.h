#pragma once

// The state of the statistics tab: every stored statistic merged per calendar day, the
// writing plan, the periods the charts show and the switches of the page, with the
// figures computed from them. Loads run on the account's request guard, so an answer
// that arrives after a newer load, an account change or the page's end is dropped; one
// that brings what the state holds already tells nobody.

#include "data/account/account_request_guard.h"
#include "data/local/code_word_plan_snapshot.h"
#include "entity/statistic/writing_metric.h"
#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>

class StatisticPageLogic : public std::enable_shared_from_this<StatisticPageLogic> {
public:
    static constexpr int kTabIndex = 1;
    static constexpr double kMaxHours = 6;

    struct PlanLoad {
        CodeWordPlanSnapshot snapshot;
        QList<CodeWordPlanEntity> plans;
    };
    // Where the data comes from (the writer database unless replaced).
    struct Sources {
        std::function<QCoro::Task<QList<StatisticEntity>>()> loadDays;
        std::function<QCoro::Task<PlanLoad>()> loadPlan;
    };
    // How a load asks the account whether it may run and stays current.
    struct Account {
        std::function<AccountRequestGuard::Check(const QString &key)> start;
        std::function<bool()> dataReady;
    };

    static Sources databaseSources();

    StatisticPageLogic(Sources sources, Account account);
    ~StatisticPageLogic();
    // Listens to the tab switches, finished syncs and plan updates.
    void attach();
    void close();

    std::function<void()> onChanged;

    // Both loads (page created, account refreshed).
    void refresh();
    QCoro::Task<> loadStatistics();
    QCoro::Task<> loadPlan();
    void accountInvalidated();

    // The events, as the bus delivers them.
    void tabSwitched(int index);
    void syncFinished();
    void planUpdated();

    // ---- state -----------------------------------------------------------------------
    int tabIndex() const { return m_tabIndex; }
    bool isShown() const { return m_tabIndex == kTabIndex; }
    QDate focusedMonth() const { return m_focusedMonth; }
    QDate selectedDay() const { return m_selectedDay; }
    const QList<QDate> &weekDays() const { return m_weekDays; }
    const QList<QDate> &monthDays() const { return m_monthDays; }
    bool wordCountChartIsWeek() const { return m_wordChartWeek; }
    bool timeChartIsWeek() const { return m_timeChartWeek; }
    WritingTimeMetric timeMetric() const { return m_timeMetric; }
    WritingWordCountMetric wordCountMetric() const { return m_wordMetric; }
    const CodeWordPlanSnapshot &planSnapshot() const { return m_planSnapshot; }
    const QList<CodeWordPlanEntity> &plans() const { return m_plans; }
    int dayCount() const { return int(m_order.size()); }
    int statisticLoads() const { return m_statisticLoads; }
    int planLoads() const { return m_planLoads; }
    // Loads started and not yet ended (applied or dropped).
    int loadsInFlight() const { return m_inFlight; }

    // The merged record of a calendar day, or null.
    const StatisticEntity *dayRecord(const QDate &day) const;
    QDate today() const;

    // ---- figures ---------------------------------------------------------------------
    StatisticEntity todayStatistic() const;
    // The previous calendar day, whatever the clock change in between.
    StatisticEntity yesterdayStatistic() const;
    StatisticEntity currentWeekStatistic() const;
    StatisticEntity currentMonthStatistic() const;
    StatisticEntity totalStatistic() const;
    // The earliest day with the greatest count for the page's metric (days without a
    // count never win); an empty record when none has one.
    StatisticEntity maxWordCountStatistic() const;
    StatisticEntity maxTimeStatistic() const;
    StatisticEntity wordCountChartStatistic() const;
    StatisticEntity timeChartStatistic() const;
    const QList<QDate> &wordCountChartDays() const { return m_wordChartWeek ? m_weekDays : m_monthDays; }
    const QList<QDate> &timeChartDays() const { return m_timeChartWeek ? m_weekDays : m_monthDays; }

    // ---- operations ------------------------------------------------------------------
    void recomputePeriods();
    void selectCalendarDay(const QDate &date);
    void changeFocusedMonth(int delta);
    void setWordCountMetric(WritingWordCountMetric metric);
    void setTimeMetric(WritingTimeMetric metric);
    void setWordCountChartIsWeek(bool week);
    void setTimeChartIsWeek(bool week);

private:
    void changed();
    StatisticEntity sumOf(const QList<QDate> &days) const;
    static bool sameDays(const QHash<QDate, StatisticEntity> &a, const QHash<QDate, StatisticEntity> &b);
    // Whether a plan load holds what the page shows already.
    bool samePlans(const PlanLoad &load) const;

    Sources m_sources;
    Account m_account;
    bool m_closed = false;
    EventSubscription m_tabSwitch;
    EventSubscription m_sync;
    EventSubscription m_planUpdated;

    QDate m_focusedMonth;
    QDate m_selectedDay;
    QHash<QDate, StatisticEntity> m_days;
    QList<QDate> m_order; // the order the mapper gave the days in
    QList<QDate> m_weekDays;
    QList<QDate> m_monthDays;
    bool m_wordChartWeek = true;
    bool m_timeChartWeek = true;
    WritingTimeMetric m_timeMetric = WritingTimeMetric::session;
    WritingWordCountMetric m_wordMetric = WritingWordCountMetric::writing;
    CodeWordPlanSnapshot m_planSnapshot;
    QList<CodeWordPlanEntity> m_plans;
    bool m_planLoaded = false; // a plan load was applied since the start or the account change
    int m_tabIndex = 0;
    int m_statisticLoads = 0;
    int m_planLoads = 0;
    int m_inFlight = 0;
};
