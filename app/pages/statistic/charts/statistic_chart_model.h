#pragma once

// What the two charts of the statistics page draw, apart from the drawing: the bar
// chart's scale and axis labels, the line's points, the date labels under both and the
// room the left labels need.

#include "entity/statistic/writing_metric.h"

#include <QDate>
#include <QFont>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct WritingWordCountChartScale {
    double maxY = 12000;
    double interval = 2000;

    // The scale over the values of the shown days: at least 12,000 at the top, six
    // steps of 1, 2, 5 or 10 times a power of ten. Missing and negative values never
    // move it.
    static WritingWordCountChartScale forValues(const QList<std::optional<qint64>> &values);
    // 0, "500", "2k", "2.5k", "12k", "1.4m".
    static QString axisLabel(double value);
    // The seven labels from 0 to maxY.
    QStringList leftLabels() const;
    bool operator==(const WritingWordCountChartScale &) const = default;
};

// Looks a day's merged record up (none when the day has no rows).
using StatisticDayLookup = std::function<const StatisticEntity *(const QDate &)>;

struct StatisticLinePoint {
    int index = 0;
    // None: a gap in the line at that day.
    std::optional<double> hours;
};

class StatisticChartModel {
public:
    static constexpr double kMaxHours = 6;

    // One value per day: the metric's words, none for a total the day lacks. Negative
    // counts read as 0.
    static QList<std::optional<qint64>> barValues(WritingWordCountMetric metric, const QList<QDate> &days,
                                                  const StatisticDayLookup &lookup);
    // One point per day up to today (the days after it have none): hours held at 6, a
    // gap where the metric has no value.
    static QList<StatisticLinePoint> linePoints(WritingTimeMetric metric, const QList<QDate> &days,
                                                const QDate &today, const StatisticDayLookup &lookup);
    static double barWidth(bool isWeek) { return isWeek ? 25 : 5; }

    // "本周码字统计柱状图，单位字" / "本月码字时长折线图，单位小时".
    static QString barAccessibleName(bool isWeek, WritingWordCountMetric metric);
    static QString lineAccessibleName(bool isWeek, WritingTimeMetric metric);
    // "3.5 小时" for the hover tooltip.
    static QString hoursTooltip(const QDate &day, double hours);
};

class StatisticChartLabels {
public:
    static constexpr int kFontPx = 11;
    static QFont font();
    // The width of the widest left label plus 4.
    static int leftReservedSize(const QStringList &labels);
    static QStringList hourLabels();
    // Whether the chart area is too narrow for a label under every weekday.
    static bool isCompact(int width, int reserved, bool lineChart);
    // The label under day `index` of `days` ("3/15"), or empty.
    static QString date(int index, const QList<QDate> &days, bool isWeek, bool compact);
};
