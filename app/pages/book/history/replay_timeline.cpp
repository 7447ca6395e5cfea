/*
 * Draws a row of step ticks under a centre mark and turns the mouse, the wheel and assistive
 * technology into requests for a step. The widget never changes its own position: it calls
 * `onSeek`, and the shown step moves when `setParams` brings a new one. While a drag runs,
 * `m_dragValue` holds a fractional position that the ruler paints instead. Clicks, drags and the
 * wheel go through `seekTo`, which rounds and clamps; the accessible interface calls `onSeek` with
 * a step it has already limited.
 */
#include "pages/book/history/replay_timeline.h"

#include "pages/book/history/history_format.h"
#include "utils/theme_util.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The timeline to assistive technology: a slider named by its label, valued by its step,
// with increase and decrease while it can seek.
class ReplayTimelineAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ReplayTimelineAccessible(ReplayTimeline *timeline) : QAccessibleWidget(timeline, QAccessible::Slider) {}

    ReplayTimeline *timeline() const { return static_cast<ReplayTimeline *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) return ReplayTimeline::accessibleLabel();
        if (t == QAccessible::Value) return timeline()->accessibleValue();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Taken from the timeline, not from the widget's enabled flag, so a ruler without steps or
        // without `onSeek` is reported as disabled.
        s.disabled = !timeline()->isInteractive();
        return s;
    }

    QStringList actionNames() const override
    {
        if (!timeline()->isInteractive()) return {};
        return {increaseAction(), decreaseAction()};
    }

    void doAction(const QString &name) override
    {
        if (name == increaseAction()) timeline()->increase();
        else if (name == decreaseAction()) timeline()->decrease();
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return timeline()->params().position; }
    void setCurrentValue(const QVariant &value) override
    {
        // A value outside the range goes to the nearest end: with 10 steps, 14 asks for 10. The
        // step already shown asks for nothing.
        const ReplayTimeline::Params &params = timeline()->params();
        const int step = std::clamp(value.toInt(), 0, params.total);
        if (timeline()->isInteractive() && step != params.position) params.onSeek(step);
    }
    QVariant maximumValue() const override { return timeline()->params().total; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

// Finds the timeline by a cast, not by the class name: `ReplayTimeline` has no `Q_OBJECT`, so Qt
// passes the name of a base class. Null leaves the object to Qt's other factories.
QAccessibleInterface *replayTimelineAccessibleFactory(const QString &, QObject *object)
{
    if (auto *timeline = dynamic_cast<ReplayTimeline *>(object)) return new ReplayTimelineAccessible(timeline);
    return nullptr;
}

void installReplayTimelineAccessible()
{
    // A static local is set up once, so the factory is installed once however many timelines are
    // built.
    static const bool installed = [] {
        QAccessible::installFactory(replayTimelineAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// ---- ruler ----------------------------------------------------------------------------------

QList<ReplayRulerPainter::Tick> ReplayRulerPainter::ticks(double width) const
{
    QList<Tick> out;
    const double d = position;
    // Half the steps that fit, rounded up. For a width of 200, position 7 and total 100 this is 9,
    // so the ticks run from 0 (7 - 9 - 1 is below zero) to 17, step 7 at x 100 and step 8 at x
    // 112.
    const int half = int(std::ceil(width / (2 * kStepWidth)));
    // Both ends are limited to 0 and `total`, so a ruler near either end has ticks on one side of
    // the mark only.
    const int first = std::min(total, std::max(0, int(std::floor(d)) - half - 1));
    const int last = std::min(total, int(std::ceil(d)) + half + 1);
    const int interval = labelInterval();
    for (int i = first; i <= last; ++i)
        out.append(Tick{i, (i - d) * kStepWidth + width / 2, i % interval == 0});
    return out;
}

void ReplayRulerPainter::paint(QPainter &painter, QSizeF size) const
{
    const double w = size.width();
    QFont font = ThemeUtil::uiFont(10);
    // Qt takes only pixel sizes above 0, so a tiny label size becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(labelFontSize))));
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (const Tick &tick : ticks(w)) {
        // Ticks share their lower end at 26; a labelled one is 17 px tall, a plain one 10 px.
        const double top = tick.labelled ? 9 : 16;
        painter.fillRect(QRectF(tick.x - 0.5, top, 1, 26 - top), tickColor);
        if (!tick.labelled) continue;
        const QString label = QString::number(tick.step);
        const double labelWidth = metrics.horizontalAdvance(label);
        painter.setPen(labelColor);
        // One spare pixel on each side, and no clipping, so that rounding of the measured width
        // cannot cut a digit.
        painter.drawText(QRectF(tick.x - labelWidth / 2 - 1, 32, labelWidth + 2, labelFontSize),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, label);
    }
    // Painted last, so the mark covers the tick under it.
    painter.fillRect(QRectF(w / 2 - 1, 5, 2, 23), markerColor);
}

// Compares the inputs `paint` reads apart from the size. A new field that changes the drawing has
// to be compared here too.
bool ReplayRulerPainter::shouldRepaint(const ReplayRulerPainter &previous) const
{
    return position != previous.position || total != previous.total || tickColor != previous.tickColor
        || labelColor != previous.labelColor || markerColor != previous.markerColor
        || labelFontSize != previous.labelFontSize;
}

// ---- timeline -------------------------------------------------------------------------------

QString ReplayTimeline::accessibleLabel()
{
    return QStringLiteral("写作回放时间轴，向左拖动前进，向右拖动后退");
}

ReplayTimeline::ReplayTimeline(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    installReplayTimelineAccessible();
    setObjectName(QStringLiteral("replayTimeline"));
    setAccessibleName(accessibleLabel());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    refreshCursor();
}

double ReplayTimeline::scaledLabelSize()
{
    return HistoryTextScale::scaled(10);
}

QSize ReplayTimeline::sizeHint() const
{
    // Labels start at y 32, so 36 leaves 4 px below them. A label size of 10 gives the minimum of
    // 48, a size of 20 gives 56.
    return {200, int(std::ceil(std::max(48.0, scaledLabelSize() + 36)))};
}

QSize ReplayTimeline::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

bool ReplayTimeline::isInteractive() const
{
    return static_cast<bool>(m_params.onSeek) && m_params.total > 0;
}

void ReplayTimeline::setParams(Params params)
{
    // Compared before the move below replaces the old values.
    const bool moved = params.position != m_params.position || params.total != m_params.total;
    m_params = std::move(params);
    // A press or drag is dropped when the timeline stops being interactive. Otherwise it goes on,
    // since the seeks of a drag may themselves bring new params while the button is down.
    if (!isInteractive() && (m_dragging || m_pressed)) {
        m_pressed = false;
        endDrag();
    }
    refreshCursor();
    if (moved) announceValue();
    update();
}

ReplayRulerPainter ReplayTimeline::painter() const
{
    ReplayRulerPainter ruler;
    // The fraction makes the ruler follow the pointer smoothly, while `m_params.position` moves in
    // whole steps.
    ruler.position = m_dragValue.value_or(double(m_params.position));
    ruler.labelFontSize = scaledLabelSize();
    ruler.total = m_params.total;
    ruler.tickColor = ThemeUtil::containerSeparatorColor();
    ruler.labelColor = ThemeUtil::mutedTextColor();
    ruler.markerColor = isInteractive() ? QColor::fromRgb(0xFF0099FF) : ThemeUtil::disabledTextColor();
    return ruler;
}

QString ReplayTimeline::accessibleValue() const
{
    return QStringLiteral("第 %1 步，共 %2 步").arg(m_params.position).arg(m_params.total);
}

void ReplayTimeline::increase()
{
    if (isInteractive() && m_params.position < m_params.total) m_params.onSeek(m_params.position + 1);
}

void ReplayTimeline::decrease()
{
    if (isInteractive() && m_params.position > 0) m_params.onSeek(m_params.position - 1);
}

// Rounds to the nearest step, so 7.4 gives 7 and 7.5 gives 8, then limits it to the range. Nothing
// is asked when that step is already shown, which keeps small drag moves from repeating a seek.
void ReplayTimeline::seekTo(double value)
{
    if (!m_params.onSeek) return;
    // Halves away from zero.
    const int step = std::clamp(int(std::round(value)), 0, m_params.total);
    if (step != m_params.position) m_params.onSeek(step);
}

// Without the drag value the ruler snaps from its fraction to the whole step in `m_params`.
// `m_pressed` is left to the caller.
void ReplayTimeline::endDrag()
{
    m_dragging = false;
    m_dragValue.reset();
    refreshCursor();
    update();
}

void ReplayTimeline::refreshCursor()
{
    if (!isInteractive()) setCursor(Qt::ArrowCursor);
    else setCursor(m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void ReplayTimeline::announceValue()
{
    QAccessibleValueChangeEvent event(this, m_params.position);
    QAccessible::updateAccessibility(&event);
}

void ReplayTimeline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setClipRect(rect());
    painter().paint(p, QSizeF(size()));
}

void ReplayTimeline::mousePressEvent(QMouseEvent *event)
{
    if (!isInteractive() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // Playback is not paused yet: that waits until the press proves to be a drag or a click.
    m_pressed = true;
    m_pressX = m_lastX = event->position().x();
}

void ReplayTimeline::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    event->accept();
    const double x = event->position().x();
    if (!m_dragging) {
        // Below the slop the press still counts as a click.
        if (std::abs(x - m_pressX) < kDragSlop) return;
        // The drag starts where the press was: its first pixels count too.
        if (m_params.onPause) m_params.onPause();
        // A part step left over from the wheel must not add to a wheel turn made after the drag.
        m_wheelRemainder = 0;
        m_dragValue = double(m_params.position);
        m_dragging = true;
        m_lastX = m_pressX;
        refreshCursor();
    }
    const double dx = x - m_lastX;
    m_lastX = x;
    // Moving left raises the step: 30 px to the left from step 7 gives 9.5, and `seekTo` asks for
    // 10. The limited value is what gets stored, so after pulling past an end the ruler answers at
    // once when the direction turns.
    const double value = std::clamp(m_dragValue.value_or(double(m_params.position)) - dx / ReplayRulerPainter::kStepWidth,
                                     0.0, double(m_params.total));
    m_dragValue = value;
    update();
    seekTo(value);
}

void ReplayTimeline::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    m_pressed = false;
    if (m_dragging) {
        endDrag();
        return;
    }
    if (!isInteractive()) return;
    if (m_params.onPause) m_params.onPause();
    // The distance from the centre in steps: in a width of 200 at step 7, a click at x 136 gives 7
    // + 36 / 12 = 10. A click on the mark pauses without seeking.
    seekTo(m_params.position + (event->position().x() - width() / 2.0) / ReplayRulerPainter::kStepWidth);
}

void ReplayTimeline::wheelEvent(QWheelEvent *event)
{
    if (!isInteractive()) {
        event->ignore();
        return;
    }
    // Claimed: nothing around scrolls with it.
    event->accept();
    if (m_params.onPause) m_params.onPause();
    // Qt counts up and left as positive; the ruler advances on down and right.
    QPointF delta = event->pixelDelta();
    // Devices without pixel deltas report 120 units a notch, which become 53 px, about 4.42 steps.
    if (delta.isNull()) delta = QPointF(event->angleDelta()) / 120.0 * kWheelNotchPixels;
    // A horizontal turn wins over a vertical one when both are present.
    const double amount = delta.x() != 0 ? -delta.x() : -delta.y();
    m_wheelRemainder += amount / ReplayRulerPainter::kStepWidth;
    // Cuts towards zero, so both directions behave alike, and keeps the signed rest. Three notches
    // down move by 4, 4 and 5 steps, as the rests 0.42 and 0.83 add up.
    const double whole = std::trunc(m_wheelRemainder);
    m_wheelRemainder -= whole;
    if (whole != 0) seekTo(m_params.position + whole);
}
