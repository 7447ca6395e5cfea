/*
 * Prepares the data and texts of the bar and line charts without drawing anything. Days are turned
 * into values or points through the lookup, the scale is then chosen from the bar values, and the
 * label helpers decide which texts fit. A missing value stays distinct from 0 throughout, so that
 * the line can break at it. An index is a position in the period's list of days, which is how
 * points and date labels end up under the same day.
 */
#include "pages/statistic/charts/statistic_chart_model.h"

#include "utils/theme_util.h"

#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <cmath>

// Splits a sixth of the maximum into a power of ten and a ratio, then rounds the ratio up to 1, 2,
// 5 or 10. A maximum of 12,000 gives 2,000 = 2 × 1,000 and a top of 12,000; 31,000 gives about
// 5,167, whose ratio 5.17 rounds up to 10, so the interval is 10,000 and the top 60,000.
WritingWordCountChartScale WritingWordCountChartScale::forValues(const QList<std::optional<qint64>> &values)
{
    // Starting from a positive floor also keeps log10 away from 0 when the period is empty.
    double max = 12000;
    for (const auto &value : values)
        if (value && *value > max) max = double(*value);
    const double magnitude = std::pow(10.0, std::floor(std::log10(max / 6)));
    const double ratio = max / 6 / magnitude;
    double step = 10;
    if (ratio <= 1) step = 1;
    else if (ratio <= 2) step = 2;
    else if (ratio <= 5) step = 5;
    WritingWordCountChartScale scale;
    scale.interval = step * magnitude;
    scale.maxY = 6 * scale.interval;
    return scale;
}

static QString shortNumber(double value, double unit, QChar suffix)
{
    const double scaled = value / unit;
    // Exact multiples drop the decimal: 2000 becomes "2k", while 2500 becomes "2.5k".
    if (std::fmod(value, unit) == 0) return QString::number(qint64(scaled)) + suffix;
    return QString::number(scaled, 'f', 1) + suffix;
}

QString WritingWordCountChartScale::axisLabel(double value)
{
    if (value == 0) return QStringLiteral("0");
    // Millions are tested first, otherwise 1,400,000 would come out as "1400k".
    if (value >= 1000000) return shortNumber(value, 1000000, QLatin1Char('m'));
    if (value >= 1000) return shortNumber(value, 1000, QLatin1Char('k'));
    return QString::number(qint64(value));
}

QStringList WritingWordCountChartScale::leftLabels() const
{
    QStringList labels;
    for (int i = 0; i <= 6; ++i) labels << axisLabel(interval * i);
    return labels;
}

QList<std::optional<qint64>> StatisticChartModel::barValues(WritingWordCountMetric metric, const QList<QDate> &days,
                                                            const StatisticDayLookup &lookup)
{
    QList<std::optional<qint64>> values;
    values.reserve(days.size());
    for (const QDate &day : days) {
        // Without a lookup function each day is treated like a day without a record.
        std::optional<qint64> value = WritingWordCountMetricValue::words(metric, lookup ? lookup(day) : nullptr);
        if (value && *value < 0) value = 0;
        values << value;
    }
    return values;
}

QList<StatisticLinePoint> StatisticChartModel::linePoints(WritingTimeMetric metric, const QList<QDate> &days,
                                                          const QDate &today, const StatisticDayLookup &lookup)
{
    QList<StatisticLinePoint> points;
    for (int i = 0; i < days.size(); ++i) {
        // Stopping at the first later day relies on `days` being in ascending order.
        if (days[i] > today) break;
        // The index refers to the full period, so a list cut off at today still lines up with the
        // dates on the axis.
        StatisticLinePoint point{i, std::nullopt};
        // 27,000 seconds are 7.5 hours and are held at 6; a negative total becomes 0. The tooltip
        // reads this held value, not the original one.
        if (const auto seconds = WritingTimeMetricValue::seconds(metric, lookup ? lookup(days[i]) : nullptr))
            point.hours = std::min(kMaxHours, std::max<qint64>(0, *seconds) / 3600.0);
        points << point;
    }
    return points;
}

QString StatisticChartModel::barAccessibleName(bool isWeek, WritingWordCountMetric metric)
{
    return (isWeek ? QStringLiteral("本周") : QStringLiteral("本月")) + writingWordCountMetricLabel(metric)
           + QStringLiteral("柱状图，单位字");
}

QString StatisticChartModel::lineAccessibleName(bool isWeek, WritingTimeMetric metric)
{
    return (isWeek ? QStringLiteral("本周") : QStringLiteral("本月")) + writingTimeMetricLabel(metric)
           + QStringLiteral("折线图，单位小时");
}

QString StatisticChartModel::hoursTooltip(const QDate &day, double hours)
{
    return QStringLiteral("%1/%2 %3 小时").arg(day.month()).arg(day.day()).arg(QString::number(hours, 'f', 1));
}

QFont StatisticChartLabels::font()
{
    return ThemeUtil::uiFont(kFontPx);
}

int StatisticChartLabels::leftReservedSize(const QStringList &labels)
{
    const QFontMetricsF metrics(font());
    // An empty list leaves this at 0, and the result is then just the 4 pixels of padding.
    double widest = 0;
    for (const QString &label : labels) widest = std::max(widest, metrics.horizontalAdvance(label));
    return int(std::ceil(widest)) + 4;
}

QStringList StatisticChartLabels::hourLabels()
{
    QStringList labels;
    for (int h = 0; h <= 6; ++h) labels << QString::number(h) + QLatin1Char('h');
    return labels;
}

bool StatisticChartLabels::isCompact(int width, int reserved, bool lineChart)
{
    // One seventh of the free width must hold 3.5 × 11 = 38.5 pixels. A line chart 320 wide with
    // 30 reserved has about 39.7 per day and is not compact; at 300 wide it has about 36.9 and is.
    const double room = (width - reserved - (lineChart ? 12 : 0)) / 7.0;
    return room < 3.5 * kFontPx;
}

QString StatisticChartLabels::date(int index, const QList<QDate> &days, bool isWeek, bool compact)
{
    if (index < 0 || index >= days.size()) return {};
    const bool last = index == days.size() - 1;
    // The last day is labelled in both modes. A compact week shows indexes 0, 2, 4 and 6; a month
    // shows its first, fifteenth and last entry, and ignores `compact`.
    bool shown = last;
    if (isWeek) shown = shown || !compact || index % 2 == 0;
    else shown = shown || index == 0 || index == 14;
    if (!shown) return {};
    return QStringLiteral("%1/%2").arg(days[index].month()).arg(days[index].day());
}
