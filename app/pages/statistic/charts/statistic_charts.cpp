/*
 * Draws the bar and line charts and wraps them in the page's sections. The shared base view
 * computes the plot rectangle, places days on the x axis, paints grid and labels, and runs a
 * single reveal animation whose progress scales the heights. The bar and line views supply the
 * days, left labels and chart kind that the base asks for, and paint their data over its frame.
 * Positions are computed again on demand instead of being stored, so resizing and animation need
 * no cache to be updated. The section constructors build the summary, the selectors and the chart.
 */
#include "pages/statistic/charts/statistic_charts.h"

#include "pages/statistic/sections/statistic_help_dialog.h"
#include "pages/statistic/utils/statistic_display.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

// ---- the frame ------------------------------------------------------------------------------

StatisticChartView::StatisticChartView(int animationMs, QWidget *parent) : QWidget(parent), m_animationMs(animationMs)
{
    setFixedHeight(kBaseHeight + StatisticChartLabels::kFontPx);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The charts paint no background of their own, so Qt has to fill it before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool StatisticChartView::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

// Starts the reveal on the first show; hiding the widget and showing it again does not replay it.
void StatisticChartView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    // m_started is already set here, so a chart first shown with animations disabled won't animate
    // later either.
    if (MotionPreferences::disableAnimations() || m_animationMs <= 0) return;
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(m_animationMs);
    animation->setEasingCurve(QEasingCurve::Linear);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
    m_animation = animation;
    // Set before the start so that a paint ahead of the first tick begins at zero height.
    m_progress = 0;
    // The animation deletes itself at its end; having the view as its parent covers a view
    // destroyed while it is still running.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The area inside the labels that all data positions derive from. With a width of 300 and 30
// reserved, a line chart's plot starts at 34 and is 254 wide. The floors at 0 keep a very narrow
// widget from producing a negative size.
QRectF StatisticChartView::plotRect() const
{
    const int reserved = StatisticChartLabels::leftReservedSize(leftLabels());
    // A line's last point lies right on the edge of the plot, so it needs more room there for the
    // hover ring than a bar, which sits in the middle of its slot.
    const double right = isLineChart() ? 12 : 4;
    const double bottom = StatisticChartLabels::kFontPx + 14;
    return QRectF(reserved + 4, 8, std::max(0.0, width() - reserved - 4 - right), std::max(0.0, height() - 8 - bottom));
}

bool StatisticChartView::isCompact() const
{
    return StatisticChartLabels::isCompact(width(), StatisticChartLabels::leftReservedSize(leftLabels()), isLineChart());
}

// Line points span the plot from edge to edge, while bars are centred in equal slots. With the
// plot at 30, a width of 280 and seven days, index 0 is at 30 for a line and at 50 for a bar, and
// index 6 is at 310 or 290.
double StatisticChartView::xAt(int index) const
{
    const QRectF plot = plotRect();
    // At least 1, so that an empty period cannot divide by zero.
    const int n = std::max<qsizetype>(1, days().size());
    // A single day has no interval to divide the width by and goes to the centre.
    if (isLineChart()) return n == 1 ? plot.center().x() : plot.left() + plot.width() * index / (n - 1);
    return plot.left() + plot.width() * (index + 0.5) / n;
}

// Paints the grid lines, the left labels and the dates. It leaves the painter's font and pen
// changed, so callers set their own pen afterwards.
void StatisticChartView::paintFrame(QPainter &p, double maxY, double interval) const
{
    const QRectF plot = plotRect();
    const QFont labelFont = StatisticChartLabels::font();
    p.setFont(labelFont);
    const QFontMetricsF metrics(labelFont);
    const QStringList labels = leftLabels();
    // Rounded because the quotient is a double and truncation could lose the top line. Both 12000
    // / 2000 and 6 / 1 give 6 steps, which means seven lines counting the one at 0.
    const int steps = int(std::round(maxY / interval));
    for (int i = 0; i <= steps; ++i) {
        const double y = plot.bottom() - plot.height() * (i * interval) / maxY;
        // The line is snapped to a whole pixel to stay sharp; the label box below keeps the exact
        // position.
        p.fillRect(QRectF(plot.left(), std::round(y), plot.width(), 1), ThemeUtil::containerSeparatorColor());
        if (i < labels.size()) {
            p.setPen(ThemeUtil::mutedTextColor());
            const QRectF box(0, y - metrics.height() / 2, plot.left() - 6, metrics.height());
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, labels[i]);
        }
    }
    const QList<QDate> shown = days();
    const bool compact = isCompact();
    p.setPen(ThemeUtil::mutedTextColor());
    for (int i = 0; i < shown.size(); ++i) {
        const QString text = StatisticChartLabels::date(i, shown, isWeek(), compact);
        if (text.isEmpty()) continue;
        const double w = metrics.horizontalAdvance(text);
        double x = xAt(i) - w / 2;
        // Keeps the first and last dates inside the widget instead of cutting them at its edge.
        // The inner maximum matters when a label is wider than the widget, since std::clamp
        // requires an upper bound not below the lower one.
        x = std::clamp(x, 0.0, std::max(0.0, width() - w));
        p.drawText(QPointF(x, plot.bottom() + 6 + metrics.ascent()), text);
    }
}

// ---- bars -----------------------------------------------------------------------------------

StatisticBarChartView::StatisticBarChartView(WritingWordCountMetric metric, QList<QDate> days, bool isWeek,
                                             QList<std::optional<qint64>> values, QWidget *parent)
    : StatisticChartView(150, parent), m_days(std::move(days)), m_isWeek(isWeek), m_values(std::move(values)),
      m_scale(WritingWordCountChartScale::forValues(m_values))
{
    // The scale is built from m_values because the `values` parameter has been moved from by then;
    // this requires m_values to be declared before m_scale in the class.
    setAccessibleName(StatisticChartModel::barAccessibleName(isWeek, metric));
}

QRectF StatisticBarChartView::barRect(int index) const
{
    if (index < 0 || index >= m_values.size() || !m_values[index]) return {};
    const QRectF plot = plotRect();
    const double value = std::min<double>(double(*m_values[index]), m_scale.maxY) * progress();
    const double height = plot.height() * value / m_scale.maxY;
    const double width = StatisticChartModel::barWidth(m_isWeek);
    return QRectF(xAt(index) - width / 2, plot.bottom() - height, width, height);
}

void StatisticBarChartView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Bars are upright rectangles, and without antialiasing their edges stay sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    paintFrame(p, m_scale.maxY, m_scale.interval);
    const QColor accent = statistic_ui::accent();
    for (int i = 0; i < m_values.size(); ++i) {
        const QRectF bar = barRect(i);
        // Skips days without a value and days with a count of 0 alike, as both have no height.
        if (!bar.isEmpty()) p.fillRect(bar, accent);
    }
}

// ---- line -----------------------------------------------------------------------------------

StatisticLineChartView::StatisticLineChartView(WritingTimeMetric metric, QList<QDate> days, bool isWeek,
                                               QList<StatisticLinePoint> points, QWidget *parent)
    : StatisticChartView(250, parent), m_days(std::move(days)), m_isWeek(isWeek), m_points(std::move(points))
{
    setAccessibleName(StatisticChartModel::lineAccessibleName(isWeek, metric));
    // Without tracking, Qt delivers mouse moves only while a button is held, and hovering would
    // show nothing.
    setMouseTracking(true);
}

// Splits the points into unbroken runs, so the line is never drawn across a gap. Hours of 1, 2,
// none, 3 give one run of two points and one of a single point.
QList<QList<QPointF>> StatisticLineChartView::segments() const
{
    const QRectF plot = plotRect();
    QList<QList<QPointF>> runs;
    QList<QPointF> run;
    for (const StatisticLinePoint &point : m_points) {
        if (!point.hours) {
            // Gaps at the start or next to each other add no empty run; paintEvent relies on this
            // when it takes a run's first and last point.
            if (!run.isEmpty()) runs << run;
            run.clear();
            continue;
        }
        const double hours = *point.hours * progress();
        run << QPointF(xAt(point.index), plot.bottom() - plot.height() * hours / StatisticChartModel::kMaxHours);
    }
    if (!run.isEmpty()) runs << run;
    return runs;
}

QString StatisticLineChartView::tooltipAt(int index) const
{
    // Searched by the stored index, not by position in the list. A gap or a day after the last
    // point yields an empty text, which mouseMoveEvent reads as nothing to hover. The hours are
    // the full ones, not scaled by the animation.
    for (const StatisticLinePoint &point : m_points)
        if (point.index == index && point.hours && index < m_days.size())
            return StatisticChartModel::hoursTooltip(m_days[index], *point.hours);
    return {};
}

void StatisticLineChartView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintFrame(p, StatisticChartModel::kMaxHours, 1);
    // Switched on after the frame, so the grid lines stay crisp while the curve is smoothed.
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    QColor fill = statistic_ui::accent();
    fill.setAlphaF(0.08);
    QPen pen(statistic_ui::accent(), 2);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    for (const QList<QPointF> &run : segments()) {
        if (run.size() > 1) {
            // The outline goes from the baseline up along the points and back down, so the tint
            // ends exactly under the run and leaves gaps blank.
            QPainterPath area;
            area.moveTo(run.first().x(), plot.bottom());
            for (const QPointF &point : run) area.lineTo(point);
            area.lineTo(run.last().x(), plot.bottom());
            area.closeSubpath();
            p.fillPath(area, fill);
        }
        p.setPen(pen);
        // A polyline needs two points to be visible. A lone day is drawn as a point instead, which
        // the round cap turns into a dot as wide as the pen.
        if (run.size() == 1) p.drawPoint(run.first());
        else p.drawPolyline(run.data(), int(run.size()));
    }
    if (m_hover >= 0) {
        // Runs no longer carry day indexes, so the hovered point is found by its x position, with
        // half a pixel of tolerance for rounding. Taking the points from segments() keeps the ring
        // on the line while the animation runs.
        for (const QList<QPointF> &run : segments())
            for (const QPointF &point : run)
                if (std::abs(point.x() - xAt(m_hover)) < 0.5) {
                    p.setPen(QPen(statistic_ui::accent(), 2));
                    p.setBrush(ThemeUtil::containerColor());
                    p.drawEllipse(point, 4, 4);
                }
    }
}

// Maps the pointer to the nearest day. With the plot at 30 and 40 pixels between days, a pointer
// at 115 gives 2.125 and so day 2. The height of the pointer plays no part.
void StatisticLineChartView::mouseMoveEvent(QMouseEvent *event)
{
    const QRectF plot = plotRect();
    const int n = int(m_days.size());
    int index = -1;
    if (n > 0 && plot.width() > 0) {
        // For one day n - 1 would be 0, so the whole width serves as the step.
        const double step = n == 1 ? plot.width() : plot.width() / (n - 1);
        index = int(std::lround((event->position().x() - plot.left()) / step));
        if (index < 0 || index >= n) index = -1;
    }
    const QString text = tooltipAt(index);
    // A day without a value counts as no hover, so paintEvent has no ring to look for there.
    if (text.isEmpty()) index = -1;
    // Repaints when the day changes, not on each mouse move; the tooltip call below still runs
    // every time, so the tip can follow the pointer.
    if (index != m_hover) {
        m_hover = index;
        update();
    }
    if (index >= 0) QToolTip::showText(event->globalPosition().toPoint(), text, this);
    else QToolTip::hideText();
}

void StatisticLineChartView::leaveEvent(QEvent *event)
{
    m_hover = -1;
    QToolTip::hideText();
    update();
    QWidget::leaveEvent(event);
}

// ---- sections -------------------------------------------------------------------------------

QWidget *statisticChartSummary(bool isWeek, QWidget *value)
{
    auto *label = statistic_ui::label(isWeek ? QStringLiteral("本周合计") : QStringLiteral("本月合计"), 12,
                                      ThemeUtil::mutedTextColor());
    // Created without a parent: the layout makes the label and the value children of this box, and
    // whoever places the box takes over all three.
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(label);
    row->addWidget(value);
    return box;
}

static QWidget *chartBody(QWidget *bar, QWidget *chart)
{
    // Has no parent until the section's layout adopts it, and takes the selector bar and the chart
    // as its children.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(bar);
    column->addWidget(chart);
    return body;
}

StatisticWordCountChart::StatisticWordCountChart(WritingWordCountMetric metric, const StatisticEntity &periodSum,
                                                 QList<QDate> days, bool isWeek, QList<std::optional<qint64>> values,
                                                 std::function<void(bool)> onPeriod, QWidget *parent)
    : StatisticSection(
          writingWordCountMetricLabel(metric), nullptr,
          [metric, periodSum, isWeek] {
              // The sum is captured by value, so opening the help does not depend on the caller's
              // record outliving the constructor.
              StatisticHelpDialog::show({{isWeek ? QStringLiteral("本周") : QStringLiteral("本月"), periodSum}},
                                        writingWordCountMetricLabel(metric) + QStringLiteral("说明"),
                                        {.timeMetrics = {}, .wordCountMetric = metric});
          },
          statisticChartSummary(isWeek, new StatisticMetricValue(
                                            QString::number(StatisticDisplay::wordCount(metric, periodSum)),
                                            StatisticDisplay::wordCount(metric, periodSum) == 0, QStringLiteral("字"),
                                            {.valuePx = 14})),
          parent)
{
    m_chart = new StatisticBarChartView(metric, days, isWeek, std::move(values));
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(statisticPeriodSelector(isWeek, std::move(onPeriod)));
    layout()->addWidget(chartBody(bar, m_chart));
}

StatisticTimeChart::StatisticTimeChart(WritingTimeMetric metric, const StatisticEntity &periodSum, QList<QDate> days,
                                       bool isWeek, QList<StatisticLinePoint> points, std::function<void(bool)> onPeriod,
                                       std::function<void(WritingTimeMetric)> onMetric, QWidget *parent)
    : StatisticSection(
          QStringLiteral("时长统计"), nullptr,
          [metric, periodSum, isWeek] {
              StatisticHelpDialog::show({{isWeek ? QStringLiteral("本周") : QStringLiteral("本月"), periodSum}},
                                        writingTimeMetricLabel(metric) + QStringLiteral("说明"),
                                        {.explanation = StatisticHelpRules::timeChartExplanation(),
                                         .timeMetrics = {metric}});
          },
          [&] {
              // This lambda is called on the spot while the base class is being built, so
              // capturing by reference is enough, unlike in the help callback above. A missing
              // total and a total of 0 set the same flag, but the duration text still receives the
              // missing value as such.
              const auto seconds = WritingTimeMetricValue::seconds(metric, &periodSum);
              return statisticChartSummary(isWeek, new StatisticMetricValue(StatisticDisplay::duration(seconds),
                                                                            seconds.value_or(0) <= 0, {},
                                                                            {.valuePx = 14}));
          }(),
          parent)
{
    // The days and points are moved into the view, so neither parameter may be read after this
    // line.
    m_chart = new StatisticLineChartView(metric, days, isWeek, std::move(points));
    auto *bar = new StatisticPushApart(writingTimeMetricSelector(metric, std::move(onMetric)),
                                       statisticPeriodSelector(isWeek, std::move(onPeriod)));
    layout()->addWidget(chartBody(bar, m_chart));
}
