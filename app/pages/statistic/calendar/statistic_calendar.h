#pragma once

// The writing calendar ("码字日历"): a month in weeks from Monday, each enabled day with
// its count and a check mark when the plan's daily target was reached, the month bar,
// and the selected day's detail below.

#include "pages/statistic/calendar/statistic_calendar_model.h"
#include "pages/statistic/charts/statistic_chart_model.h"
#include "pages/statistic/sections/statistic_pieces.h"

#include <QAbstractButton>

class StatisticCalendarDay : public QAbstractButton {
public:
    struct Values {
        QDate date;
        bool enabled = false;
        bool selected = false;
        bool today = false;
        bool achieved = false;
        qint64 count = 0;
    };
    StatisticCalendarDay(Values values, WritingWordCountMetric metric, QWidget *parent = nullptr);
    const Values &values() const { return m_values; }
    bool showsCheckMark() const { return m_values.achieved && m_values.count > 0; }
    QString firstLine() const;
    QSize sizeHint() const override { return {40, 52}; }
    QSize minimumSizeHint() const override { return {20, 52}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Values m_values;
    bool m_hover = false;
};

class StatisticCalendar : public StatisticSection {
public:
    struct Inputs {
        QDate focusedMonth;
        QDate selectedDay;
        QDate today;
        WritingWordCountMetric metric = WritingWordCountMetric::writing;
        QList<CodeWordPlanEntity> plans;
        std::optional<CodeWordPlanEntity> currentPlan;
        StatisticDayLookup lookup;
        std::function<void(const QDate &)> onSelectDay;
        std::function<void(int delta)> onChangeMonth;
    };
    explicit StatisticCalendar(Inputs inputs, QWidget *parent = nullptr);

    QList<StatisticCalendarDay *> days() const { return m_days; }
    StatisticCalendarDay *dayCell(const QDate &date) const;
    StatisticIconAction *previousMonth() const { return m_previous; }
    StatisticIconAction *nextMonth() const { return m_next; }
    int rowCount() const { return m_rows; }
    // The selected day's plan line ("码字目标 … 完成 …%"), empty without a plan.
    QString targetLine() const { return m_targetLine; }

private:
    QList<StatisticCalendarDay *> m_days;
    StatisticIconAction *m_previous = nullptr;
    StatisticIconAction *m_next = nullptr;
    int m_rows = 0;
    QString m_targetLine;
};
