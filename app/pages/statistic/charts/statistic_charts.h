#pragma once

// The word-count chart (a bar per day) and the time chart (a line of hours per day) of
// the statistics page, drawn with QPainter, each in its section with the period switch
// and the period's total.

#include "pages/statistic/charts/statistic_chart_model.h"
#include "pages/statistic/sections/statistic_pieces.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class StatisticChartView : public QWidget {
public:
    static constexpr int kBaseHeight = 260;

    explicit StatisticChartView(int animationMs, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {400, kBaseHeight + StatisticChartLabels::kFontPx}; }
    QSize minimumSizeHint() const override { return {120, kBaseHeight + StatisticChartLabels::kFontPx}; }
    // 0 … 1 while the chart grows in; 1 when still.
    double progress() const { return m_progress; }
    int animationMs() const { return m_animationMs; }
    bool isAnimating() const;
    // The plot area at the current size.
    QRectF plotRect() const;
    bool isCompact() const;

protected:
    virtual QStringList leftLabels() const = 0;
    virtual bool isLineChart() const = 0;
    virtual QList<QDate> days() const = 0;
    virtual bool isWeek() const = 0;
    // Draws the grid, the left labels and the date labels.
    void paintFrame(QPainter &p, double maxY, double interval) const;
    double xAt(int index) const;
    void showEvent(QShowEvent *event) override;

private:
    int m_animationMs;
    double m_progress = 1;
    bool m_started = false;
    QPointer<QVariantAnimation> m_animation;
};

class StatisticBarChartView : public StatisticChartView {
public:
    StatisticBarChartView(WritingWordCountMetric metric, QList<QDate> days, bool isWeek,
                          QList<std::optional<qint64>> values, QWidget *parent = nullptr);
    const WritingWordCountChartScale &scale() const { return m_scale; }
    const QList<std::optional<qint64>> &values() const { return m_values; }
    // The bar of day `index` at the current size (empty without a bar).
    QRectF barRect(int index) const;

protected:
    QStringList leftLabels() const override { return m_scale.leftLabels(); }
    bool isLineChart() const override { return false; }
    QList<QDate> days() const override { return m_days; }
    bool isWeek() const override { return m_isWeek; }
    void paintEvent(QPaintEvent *) override;

private:
    QList<QDate> m_days;
    bool m_isWeek;
    QList<std::optional<qint64>> m_values;
    WritingWordCountChartScale m_scale;
};

class StatisticLineChartView : public StatisticChartView {
public:
    StatisticLineChartView(WritingTimeMetric metric, QList<QDate> days, bool isWeek, QList<StatisticLinePoint> points,
                           QWidget *parent = nullptr);
    const QList<StatisticLinePoint> &points() const { return m_points; }
    // The runs of consecutive points that the line joins (a gap ends a run).
    QList<QList<QPointF>> segments() const;
    int hoverIndex() const { return m_hover; }
    // The tooltip text for day `index` (empty where it has no value).
    QString tooltipAt(int index) const;

protected:
    QStringList leftLabels() const override { return StatisticChartLabels::hourLabels(); }
    bool isLineChart() const override { return true; }
    QList<QDate> days() const override { return m_days; }
    bool isWeek() const override { return m_isWeek; }
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QList<QDate> m_days;
    bool m_isWeek;
    QList<StatisticLinePoint> m_points;
    int m_hover = -1;
};

// "本周合计" / "本月合计" in the muted colour, then the value; wraps when narrow.
QWidget *statisticChartSummary(bool isWeek, QWidget *value);

class StatisticWordCountChart : public StatisticSection {
public:
    StatisticWordCountChart(WritingWordCountMetric metric, const StatisticEntity &periodSum, QList<QDate> days,
                            bool isWeek, QList<std::optional<qint64>> values, std::function<void(bool)> onPeriod,
                            QWidget *parent = nullptr);
    StatisticBarChartView *chart() const { return m_chart; }

private:
    StatisticBarChartView *m_chart;
};

class StatisticTimeChart : public StatisticSection {
public:
    StatisticTimeChart(WritingTimeMetric metric, const StatisticEntity &periodSum, QList<QDate> days, bool isWeek,
                       QList<StatisticLinePoint> points, std::function<void(bool)> onPeriod,
                       std::function<void(WritingTimeMetric)> onMetric, QWidget *parent = nullptr);
    StatisticLineChartView *chart() const { return m_chart; }

private:
    StatisticLineChartView *m_chart;
};
