#pragma once

// The statistics tab of the main page: the header with the word-metric switch over a
// scrolling body with the today overview and the dashboard (calendar, history, the two
// charts, records). It builds nothing while another tab shows; its state lives in
// StatisticPageLogic and every change builds the body's sections again from it, the
// charts and records a turn after the rest.

#include "pages/statistic/page/statistic_page_logic.h"

#include <QWidget>

#include <memory>

class AccountRefreshBinding;
class QGridLayout;
class QLayout;
class QScrollArea;
class StatisticCalendar;
class StatisticHistorySection;
class StatisticRecordsSection;
class StatisticTimeChart;
class StatisticTodayOverview;
class StatisticWordCountChart;

class StatisticPage : public QWidget {
public:
    explicit StatisticPage(std::shared_ptr<StatisticPageLogic> logic = {}, QWidget *parent = nullptr);
    ~StatisticPage() override;

    StatisticPageLogic *logic() const { return m_logic.get(); }
    AccountRefreshBinding *binding() const { return m_binding; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // How often the body was built (0 while the tab never showed).
    int builds() const { return m_builds; }
    // Whether the dashboard sits in two columns at the current width.
    bool isWide() const { return m_wide; }

    StatisticTodayOverview *todayOverview() const { return m_today; }
    StatisticCalendar *calendar() const { return m_calendar; }
    StatisticHistorySection *history() const { return m_history; }
    StatisticWordCountChart *wordCountChart() const { return m_wordChart; }
    StatisticTimeChart *timeChart() const { return m_timeChart; }
    StatisticRecordsSection *records() const { return m_records; }

    // Rebuilds from the logic's state now.
    void rebuild();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Builds the body afresh; `staged` leaves the charts and records to the next turn.
    void build(bool staged);
    // After a change of the logic's state.
    void refreshFromLogic();
    void addLowerSections();
    template<typename Section> void replaceSection(Section *&current, Section *next, QLayout *layout);
    int availableWidth() const;
    static bool isWideAt(int width);
    void clear();

    std::function<const StatisticEntity *(const QDate &)> dayLookup() const;
    QWidget *makeHeader() const;
    StatisticTodayOverview *makeTodayOverview() const;
    StatisticCalendar *makeCalendar() const;
    StatisticHistorySection *makeHistory() const;
    StatisticWordCountChart *makeWordCountChart() const;
    StatisticTimeChart *makeTimeChart() const;
    StatisticRecordsSection *makeRecords() const;

    std::shared_ptr<StatisticPageLogic> m_logic;
    AccountRefreshBinding *m_binding = nullptr;
    QWidget *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    int m_builds = 0;
    bool m_wide = false;
    StatisticTodayOverview *m_today = nullptr;
    StatisticCalendar *m_calendar = nullptr;
    StatisticHistorySection *m_history = nullptr;
    StatisticWordCountChart *m_wordChart = nullptr;
    StatisticTimeChart *m_timeChart = nullptr;
    StatisticRecordsSection *m_records = nullptr;
    QGridLayout *m_dashboardGrid = nullptr;
};
